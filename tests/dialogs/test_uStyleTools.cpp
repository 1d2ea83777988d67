// Style lengths in pixels, new style names, copying styles between
// hypertexts, and the keyword slots of pages.
#include <gtest/gtest.h>

#include "dialogs/uKeywordTools.h"
#include "dialogs/uStyleTools.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora {
namespace {

namespace S = rec::style;

// Expected values follow from 96 pixels per inch: 0.390625 in is exactly 37.5 px and goes to the
// even 38, just as 2.5 px goes down to 2 and 3.5 px up to 4. 12 points and 1 pica are both a sixth
// of an inch, so 16 px.
TEST(StyleLengths, TypedLengthsBecomeWholePixelsHalvesToEven) {
    ASSERT_EQ(ScreenPixelsPerInch, 96);
    struct Case {
        double value;
        TUnitOfMeasure unit;
        int pixels;
    };
    // The last case overflows on purpose: the result stops at 32767, the largest signed 16-bit
    // value, instead of wrapping round.
    const Case cases[] = {
        {1.0, umInches, 96},      {0.5, umInches, 48}, {1.0, umCentimetres, 38},  // 37.795
        {2.5, umPixel, 2},        {3.5, umPixel, 4},   {-2.5, umPixel, -2},
        {0.390625, umInches, 38},  // 37.5 px: to the even 38
        {0.401041, umInches, 38},  // 38.49999
        {12.0, umPoints, 16},     {1.0, umPica, 16},   {99999.0, umInches, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(StyleLengthToPixels(c.value, c.unit), c.pixels);
    }
    // Every pixel value survives being shown in any unit with three decimals.
    for (int unit = umCentimetres; unit <= umPixel; ++unit)
        for (int px = -400; px <= 400; ++px) {
            // Three decimals of an inch are off by at most 0.0005 in, which is 0.048 px and far
            // below the half pixel that would change the rounded result.
            const double shown = std::round(StylePixelsToLength(std::int16_t(px), TUnitOfMeasure(unit)) * 1000) / 1000;
            ASSERT_EQ(StyleLengthToPixels(shown, TUnitOfMeasure(unit)), px) << unit;
        }
    // The sign of a size is dropped: 12 and -12 both give 12 * 96 / 72 = 16.
    EXPECT_EQ(InterlineForSize(12), 16);
    EXPECT_EQ(InterlineForSize(-12), 16);
    EXPECT_EQ(InterlineForSize(10), 13);  // 13.33
}

TEST(StyleNames, TheFirstFreeNewStyleNumberIsProposed) {
    TOKWset set;
    set.NewDocument();
    EXPECT_EQ(FreeNewStyleName(set), "New style 0");
    testkit::Add<TOKWoggetto>(set, stileParagrafo, "New style 0");
    // With 0 and 2 taken, the proposal must be the gap at 1, neither the count of styles (2) nor
    // the highest number plus one (3).
    testkit::Add<TOKWoggetto>(set, stileParagrafo, "new STYLE 2");
    EXPECT_EQ(FreeNewStyleName(set), "New style 1");
}

// The target starts with one known style, "Heading" at size 20. Each test adds source styles whose
// size decides whether they match it.
class StyleImport : public ::testing::Test {
protected:
    void SetUp() override {
        target.NewDocument();
        source.NewDocument();
        heading = testkit::Add<TOKWoggetto>(target, stileParagrafo, "Heading");
        heading->Rec().Set<S::Size>(20);
    }
    TOKWoggetto* SourceStyle(const std::string& name, std::int16_t size) {
        TOKWoggetto* s = testkit::Add<TOKWoggetto>(source, stileParagrafo, name);
        s->Rec().Set<S::Size>(size);
        return s;
    }
    TOKWset target, source;
    TOKWoggetto* heading = nullptr;
};

// "Title" has the same size 20 as "Heading", so the import treats it as already present. A null
// result here means that nothing was added, and the count and the name lookup confirm it.
TEST_F(StyleImport, SameAttributesUnderAnotherNameImportNothing) {
    const std::int32_t before = target.CountUsed(stileParagrafo);
    EXPECT_EQ(ImportStyle(target, *SourceStyle("Title", 20)), nullptr);
    EXPECT_EQ(target.CountUsed(stileParagrafo), before);
    EXPECT_EQ(target.GetStyleByName("Title"), nullptr);
}

// Sizes 30 and 40 differ from 20 and from each other. With equal sizes the second import would
// match the first one and return null instead of reaching "Heading 2".
TEST_F(StyleImport, ATakenNameGetsTheNextFreeNumber) {
    // A copy of the record, not a reference, so the comparison after both imports can detect a
    // change to the existing style.
    const TObjectRecord headingBefore = heading->Rec();
    TOKWoggetto* first = ImportStyle(target, *SourceStyle("Heading", 30));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "Heading 1");
    EXPECT_TRUE(first->Registered());
    EXPECT_EQ(first->Hypertext(), &target);
    EXPECT_EQ(first->Rec().Get<S::Size>(), 30);
    TOKWoggetto* second = ImportStyle(target, *SourceStyle("Heading", 40));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName(), "Heading 2");
    // Existing styles keep their slot and bytes.
    EXPECT_EQ(target.GetStyleByName("Heading"), heading);
    EXPECT_EQ(heading->Rec(), headingBefore);
    EXPECT_EQ(target.GetObjectAt(stileParagrafo, heading->Index()), heading);
}

TEST(KeywordSlots, AddRemoveAndList) {
    TOKWset set;
    set.NewDocument();
    TOKWtesto* page = testkit::AddPage(set, "<Z S0 >x");
    // Each slot is a 4-byte keyword index and -1 marks it as empty, so all slots are emptied
    // before the first add.
    for (int i = 0; i < rec::page::KeywordSlots; ++i)
        page->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * i, -1);
    std::vector<TOKWoggetto*> words;
    // One keyword more than a page can hold, so that the last one meets a full page.
    for (int i = 0; i < 21; ++i) words.push_back(testkit::Add<TOKWoggetto>(set, keyword, "w" + std::to_string(i)));
    EXPECT_TRUE(AddKeywordToPage(*page, words[3]->Index()));
    EXPECT_FALSE(AddKeywordToPage(*page, words[3]->Index()));  // already there
    // Keyword 3 is already on the page and would be refused again; the other 19 fill the remaining
    // slots.
    for (int i = 0; i < 20; ++i)
        if (i != 3) EXPECT_TRUE(AddKeywordToPage(*page, words[i]->Index()));
    const TObjectRecord full = page->Rec();
    EXPECT_FALSE(AddKeywordToPage(*page, words[20]->Index()));  // a 21st
    EXPECT_EQ(page->Rec(), full);
    EXPECT_EQ(PageKeywords(set, *page).size(), 20u);

    // A slot naming no keyword of the table is left out.
    ASSERT_TRUE(ClearKeywordSlot(*page, 5));
    // Index 5000 lies far beyond the 21 keywords added here. The listing must skip slot 5 and
    // return 19 entries, each still paired with its own slot number.
    page->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * 5, 5000);
    const auto listed = PageKeywords(set, *page);
    EXPECT_EQ(listed.size(), 19u);
    for (const auto& [name, slot] : listed) EXPECT_NE(slot, 5);
    // Slots run from 0 to 19, so 20 is the first number out of range and is refused.
    EXPECT_FALSE(ClearKeywordSlot(*page, 20));
}

TEST(KeywordSlots, DeletingAGlobalKeywordEmptiesEveryPage) {
    TOKWset set;
    set.NewDocument();
    TOKWoggetto* word = testkit::Add<TOKWoggetto>(set, keyword, "green");
    TOKWoggetto* other = testkit::Add<TOKWoggetto>(set, keyword, "blue");
    std::vector<TOKWtesto*> pages;
    for (int i = 0; i < 3; ++i) {
        TOKWtesto* page = testkit::AddPage(set, "<Z S0 >x");
        for (int s = 0; s < rec::page::KeywordSlots; ++s)
            page->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * s, -1);
        AddKeywordToPage(*page, other->Index());
        // Page 1 never gets the word, which lets the returned count tell changed pages from
        // visited ones.
        if (i != 1) AddKeywordToPage(*page, word->Index());
        pages.push_back(page);
    }
    TOKWtesto working;  // the open page's working copy, not in the document
    for (int s = 0; s < rec::page::KeywordSlots; ++s)
        working.Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * s, -1);
    AddKeywordToPage(working, word->Index());
    // The three are pages 0 and 2 and the working copy, which is passed separately because the set
    // does not contain it.
    EXPECT_EQ(DeleteGlobalKeyword(set, word->Index(), &working), 3);
    for (TOKWtesto* page : pages) {
        EXPECT_FALSE(PageHasKeyword(*page, word->Index()));
        EXPECT_TRUE(PageHasKeyword(*page, other->Index()));
    }
    EXPECT_FALSE(PageHasKeyword(working, word->Index()));
    // The keyword's object is marked free but not destroyed, so the pointer can still be asked.
    EXPECT_TRUE(word->IsFree());
}

}  // namespace
}  // namespace tavora
