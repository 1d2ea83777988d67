/*
 * Exercises the paragraph-style table of a TOKWset: the two styles a new set holds, unique naming,
 * lookup, merging and the search for an equal style. Each test starts from a fresh set, so slots 0
 * and 1 are taken and the first style a test adds lands in slot 2; the index literals rest on
 * that. Styles go in through one fixture helper, which sets up the object before it registers it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"

namespace tavora {
namespace {

class TOKWstylesTest : public ::testing::Test {
protected:
    Environment env = [] {
        Environment e;
        e.userName = "tester";
        e.pixelsPerInch = 96;
        return e;
    }();
    // Takes the address of env, so env must stay declared before it: it is then built first and
    // destroyed last.
    TOKWset set{&env};

    template <typename T = TOKWoggetto>
    T* Add(TOggettiHel kind, const std::string& name, std::uint8_t status) {
        auto* object = new T;
        object->SetKind(kind);
        object->SetHypertext(&set);
        // Release comes before SetStatus because a released object counts as free; the status the
        // test asks for has to be written afterwards.
        object->Release();
        object->SetStatus(status);
        object->SetName(name);
        object->Register(-1);
        return object;
    }
    TOKWoggetto* AddStyle(const std::string& name, bool inUse = true) {
        // For a style, status 1 means in use and 0 free. Pages differ: below, those with status 0
        // are the ones in use.
        return Add(stileParagrafo, name, inUse ? 1 : 0);
    }
    std::string NameAt(std::int32_t index) { return set.GetObjectAt(stileParagrafo, index)->GetName(); }
};

// A page that notes the style renumbering asked of it.
struct RecordingPage : TOKWtesto {
    // Must be set before a merge reaches the page, as RenumberStyle writes through it unchecked.
    std::vector<std::pair<std::int32_t, std::int32_t>>* calls = nullptr;
    bool RenumberStyle(std::int32_t from, std::int32_t to) override {
        calls->emplace_back(from, to);
        return true;
    }
};

TEST_F(TOKWstylesTest, ANewDocumentHasTheTwoDefaultStyles) {
    ASSERT_EQ(set.Count(stileParagrafo), 2);
    EXPECT_EQ(NameAt(0), "[no style]");
    EXPECT_EQ(NameAt(1), "[no style intab]");
    EXPECT_EQ(set.DefaultStyle(), set.GetObjectAt(stileParagrafo, 0));
    EXPECT_EQ(set.DefaultTableStyle(), set.GetObjectAt(stileParagrafo, 1));
    EXPECT_EQ(set.DefaultStyle()->Status(), 1);
    EXPECT_EQ(set.DefaultTableStyle()->Rec().Get<rec::style::LeftIndent>(), 0);
    EXPECT_EQ(set.DefaultTableStyle()->Rec().Get<rec::style::RightIndent>(), 0);
    EXPECT_EQ(set.FindStyle("[NO STYLE]"), 0);
    EXPECT_TRUE(set.StyleExists("[no style intab]"));
}

TEST_F(TOKWstylesTest, UniqueStyleNameNeverGivesTheNewStyleEntry) {
    // The space after \xA7 also ends the hex escape; a C right behind it would be read as a
    // further hex digit.
    const std::string entry = "\xA7 Custom / +";
    EXPECT_EQ(set.UniqueStyleName(entry), "AA" + entry);
    AddStyle("AA" + entry);
    EXPECT_EQ(set.UniqueStyleName(entry), "AA" + entry + " 1");
    EXPECT_EQ(set.UniqueStyleName("[No Style]"), "[No Style] 1");
    EXPECT_EQ(set.UniqueStyleName("Body"), "Body");
}

TEST_F(TOKWstylesTest, FixStyleNamesRenamesLaterDuplicates) {
    AddStyle("Title");
    AddStyle("title");
    AddStyle("Title");
    AddStyle("Title", false);  // free: keeps its name, counts for nothing
    // Names are compared without regard to case, and each keeps its own spelling. Slot 3 takes the
    // suffix 1, so slot 4 has to move on to 2.
    set.FixStyleNames();
    EXPECT_EQ(NameAt(2), "Title");
    EXPECT_EQ(NameAt(3), "title 1");
    EXPECT_EQ(NameAt(4), "Title 2");
    EXPECT_EQ(NameAt(5), "Title");
}

TEST_F(TOKWstylesTest, FreeStylesAreNotFoundNorListed) {
    AddStyle("Extra", false);  // the last style of the table
    EXPECT_EQ(set.GetStyleByName("Extra"), nullptr);
    EXPECT_EQ(set.FindStyle("extra"), -1);
    EXPECT_FALSE(set.StyleExists("Extra"));

    TOKWoggetto* twin = AddStyle("[no style]");
    EXPECT_EQ(set.GetStyleByName("[no style]"), set.DefaultStyle());
    EXPECT_NE(twin, set.DefaultStyle());
    // The list is in name order, not slot order: slot 1 comes first because its space sorts before
    // the closing bracket.
    EXPECT_EQ(set.GetStyleNames(), (std::vector<std::string>{"[no style intab]", "[no style]", "[no style]"}));
}

TEST_F(TOKWstylesTest, MergeStyleRenumbersEveryPageInUseThenFreesTheStyle) {
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    for (std::uint8_t status : {0, 3, 0}) Add<RecordingPage>(testoHtml, "page", status)->calls = &calls;
    // The kind says text but the type is the plain base class, so the merge can't rely on the kind
    // alone before it calls RenumberStyle.
    Add(testoHtml, "not a text object", 0);
    TOKWoggetto* heading = AddStyle("Heading");

    // Refused merges return 0 and touch nothing: a style into itself, a target past the last slot
    // (2), and a negative source.
    EXPECT_EQ(set.MergeStyle(2, 2), 0);
    EXPECT_EQ(set.MergeStyle(2, 3), 0);
    EXPECT_EQ(set.MergeStyle(-1, 0), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(heading->IsFree());

    EXPECT_EQ(set.MergeStyle(2, 0), 2);
    EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 0}, {2, 0}}));
    EXPECT_TRUE(heading->IsFree());
    EXPECT_EQ(set.GetObjectAt(stileParagrafo, 2), heading);  // the slot stays

    calls.clear();
    EXPECT_EQ(set.MergeStyle(2, 0), 0);  // now free
    EXPECT_EQ(set.MergeStyle(0, 2), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TOKWstylesTest, FindSameStyleComparesOnlyTheStoredAttributes) {
    TOKWoggetto copy;
    copy.SetKind(stileParagrafo);
    copy.Rec() = set.DefaultStyle()->Rec();
    copy.SetName("Another name");
    // What a style read from a file holds past its stored record.
    std::memset(copy.Rec().data() + ObjectRecordSize(stileParagrafo), 0xFF, 12);
    EXPECT_EQ(set.FindSameStyle(copy), set.DefaultStyle());

    // This byte lies inside the stored record, so the comparison has to run to the record's end to
    // notice it.
    copy.Rec().Set<rec::style::Position>(1);  // the last stored attribute byte
    EXPECT_EQ(set.FindSameStyle(copy), nullptr);

    TOKWoggetto* freeTwin = AddStyle("twin", false);
    freeTwin->Rec() = copy.Rec();
    // Written after the record copy, so the twin matches in content and is passed over just for
    // being free.
    freeTwin->SetStatus(status::inuse::Free);
    EXPECT_EQ(set.FindSameStyle(copy), nullptr);
}

}  // namespace
}  // namespace tavora
