/*
 * Covers the rows that lists show for document objects: which objects ListEntries picks, what
 * caption, columns and icon ReloadEntry and AddedEntry give them, how SortListEntries orders them
 * and how RenameListObject settles a new name. The fixture pairs one Environment with one TOKWset,
 * and Add puts the objects into that set. The last tests deal with the code page of a document and
 * with lower-casing bytes in a given code page.
 */
#include "document/uOKWlistItems.h"

#include "DocumentTestKit.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/uMsgDir.h"

namespace tavora {
namespace {

using testkit::TestEnv;

using testkit::Add;

std::vector<std::string> Captions(const std::vector<TListEntry>& entries) {
    std::vector<std::string> out;
    for (const TListEntry& e : entries) out.push_back(e.caption);
    return out;
}

class ListItemsTest : public ::testing::Test {
protected:
    Environment env = TestEnv();
    TOKWset set{&env};
};

TEST_F(ListItemsTest, LinksToHypertextsAndDbObjectsOfOtherRolesAreLeftOutUnlessTheFilterTakesThem) {
    Add(set, internetLink, "http://example.org/");
    Add(set, internetLink, "ondix://other.okw|3");
    Add(set, internetLink, "mailto:a@b.c")->Release();  // free: never listed
    EXPECT_EQ(Captions(ListEntries(set, internetLink, {})), (std::vector<std::string>{"http://example.org/"}));
    // The filter receives the object and may change accept. Raising it brings back the hypertext
    // link that is left out by default, while the released mailto link stays out.
    EXPECT_EQ(Captions(ListEntries(set, internetLink, [](TOKWoggetto&, bool& accept) { accept = true; })),
              (std::vector<std::string>{"http://example.org/", "ondix://other.okw|3"}));

    TOKWoggetto* listed = Add(set, dbloc, "Shop");
    // Role 11 is listed without a filter, role 2 is not.
    listed->Rec().Set<rec::db::Role>(11);
    Add(set, dbloc, "Other")->Rec().Set<rec::db::Role>(2);
    EXPECT_EQ(Captions(ListEntries(set, dbloc, {})), (std::vector<std::string>{"Shop"}));
}

TEST_F(ListItemsTest, RowsCarryIdSizeFileNameAndForPagesTheIndexTwice) {
    std::vector<TOKWtesto*> pages;
    // Twenty-eight pages bring the last one to index 27, where the decimal column 27 and the
    // hexadecimal column 00001B differ in their digits.
    for (int i = 0; i < 28; ++i) pages.push_back(Add<TOKWtesto>(set, testoHtml, "P" + std::to_string(i)));
    const TListEntry page = ReloadEntry(*pages[27], testoHtml);
    EXPECT_EQ(page.id, pages[27]->GetId());
    ASSERT_EQ(page.subItems.size(), 4u);
    EXPECT_EQ(page.subItems[0], std::to_string(pages[27]->GetDataSize()));
    EXPECT_EQ(page.subItems[2], "27");
    EXPECT_EQ(page.subItems[3], "00001B");
    EXPECT_EQ(page.icon, FileIconIndex("i.txt"));

    TOKWoggetto* image = Add(set, immagine, "Logo");
    image->SetFileName("logo.png");
    const TListEntry row = ReloadEntry(*image, immagine);
    EXPECT_EQ(row.subItems, (std::vector<std::string>{std::to_string(image->GetDataSize()), "logo.png"}));
    EXPECT_EQ(row.icon, FileIconIndex("logo.png"));
    EXPECT_EQ(ReloadEntry(*Add(set, keyword, "kw"), keyword).icon, -1);
}

TEST_F(ListItemsTest, InternetLinkIconsFollowTheAddress) {
    struct Case {
        const char* address;
        int icon;
    };
    // The ending counts as well as the scheme: .HTML gives an ftp address the web page icon
    // despite its capitals, while the .zip and news addresses fall back to 3.
    const Case cases[] = {
        {"ftp://host/file.zip", 3},
        {"http://host/", FileIconIndex("i.htm")},
        {"mailto:a@b.c", FileIconIndex("i.msg")},
        {"ftp://host/page.HTML", FileIconIndex("i.htm")},
        {"news:group", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReloadEntry(*Add(set, internetLink, c.address), internetLink).icon, c.icon) << c.address;

    // Added one by one, a link to a hypertext shows its short description.
    TOKWoggetto* okw = Add(set, internetLink, "ondix://other.okw|3");
    const TListEntry added = AddedEntry(*okw, internetLink);
    const std::string description = okw->GetDescription();
    // When there is no bar, find returns npos and substr takes the whole description.
    EXPECT_EQ(added.caption, description.substr(0, description.find('|')));
    EXPECT_EQ(added.icon, FileIconIndex("i.okw"));
}

TEST_F(ListItemsTest, ColumnsSortAscendingAndStably) {
    auto entry = [](std::string caption, std::string size, std::string file, std::string page = "") {
        TListEntry e;
        e.caption = std::move(caption);
        e.subItems = {std::move(size), std::move(file)};
        if (!page.empty()) e.subItems.push_back(std::move(page));
        return e;
    };
    std::vector<TListEntry> rows = {entry("beta", "100", "Zeta.gif", "10"), entry("\xC9t\xE9", "", "alpha.gif", "9"),
                                    entry("Alpha", "25", "b.gif"), entry("\xE9poque", "x", "B.GIF", "2")};
    SortListEntries(rows, 0, 1252);  // lower-cased bytes: "alpha" < "beta" < E9 "poque" < E9 "t" E9
    EXPECT_EQ(Captions(rows), (std::vector<std::string>{"Alpha", "beta", "\xE9poque", "\xC9t\xE9"}));
    // The rows start from the order of the previous sort, so the two that count 0 stay with E9
    // "poque" first, followed by 25 and 100.
    SortListEntries(rows, 1, 1252);  // "x" and "" count 0
    EXPECT_EQ(Captions(rows), (std::vector<std::string>{"\xE9poque", "\xC9t\xE9", "Alpha", "beta"}));
    SortListEntries(rows, 2, 1252);  // "B.GIF" and "b.gif" are equal: they keep their order
    EXPECT_EQ(Captions(rows), (std::vector<std::string>{"\xC9t\xE9", "\xE9poque", "Alpha", "beta"}));
    std::vector<TListEntry> pagesOnly = {entry("a", "0", "", "10"), entry("b", "0", "", "9"), entry("c", "0", "", "2")};
    // Pages are compared as numbers: as text, 10 would come before 2 and 9.
    SortListEntries(pagesOnly, 3, 1252);
    EXPECT_EQ(Captions(pagesOnly), (std::vector<std::string>{"c", "b", "a"}));
    // The second entry has no page column, and the comparison calls the two equal instead of
    // setting 9 against 0.
    EXPECT_EQ(CompareListEntries(rows[0], entry("z", "1", "f"), 3, 1252), 0);
}

TEST_F(ListItemsTest, RenamingKeepsKeywordAndStyleNamesUniqueButTakesACaseChangeAsTyped) {
    TOKWoggetto* apple = Add(set, keyword, "Apple");
    Add(set, keyword, "Pear");
    set.Modified = false;
    // Names are compared without regard to case, so "pear" collides with "Pear" and gets a number.
    // "PEAR 1" next matches just the object's own name, which is no collision.
    EXPECT_EQ(RenameListObject(*apple, "pear"), "pear 1");
    EXPECT_TRUE(set.Modified);
    EXPECT_EQ(RenameListObject(*apple, "PEAR 1"), "PEAR 1");  // only the case differs
    EXPECT_EQ(RenameListObject(*apple, "Fig"), "Fig");

    TOKWoggetto* link = Add(set, internetLink, "http://a/");
    Add(set, internetLink, "http://b/");
    EXPECT_EQ(RenameListObject(*link, "http://b/"), "http://b/");  // other kinds take the text itself
}

// Lists, the editor, the dialogs and the exports all read a hypertext's
// bytes in one code page: a font character set other than the default one
// names it, otherwise the environment does.
TEST(DocumentCodePage, TheFontCharacterSetNamesTheCodePageForEveryReader) {
    // Font set 1 leaves the choice to the environment; 204, 161, 0 and 2 override it with 1251,
    // 1253, 1252 and 1252. Code page 437 with set 1 ends at DefaultCodePage.
    struct Case {
        int environment;
        int fontCharSet;
        int expected;
    } cases[] = {
        {1252, 1, 1252}, {1250, 1, 1250}, {1252, 204, 1251},         {1250, 161, 1253},
        {1250, 0, 1252}, {1251, 2, 1252}, {437, 1, DefaultCodePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.environment << ", font set " << c.fontCharSet);
        Environment env = TestEnv();
        env.codePage = c.environment;
        TOKWset set{&env};
        set.SetFontCharSet(c.fontCharSet);
        EXPECT_EQ(DocumentCodePage(set), c.expected);
        EXPECT_EQ(HypertextCodePage(&set), c.expected);
    }
}

TEST(LowerBytes, LowersLettersOfTheCodePageOnly) {
    // D7 is the multiplication sign in 1252 and has no lower case; adding 0x20 to it, as works for
    // C9 and DE, would turn it into the division sign.
    EXPECT_EQ(LowerBytes("AbC\xC9\xD7\xDE", 1252), "abc\xE9\xD7\xFE");
    EXPECT_EQ(LowerBytes("\xC0", 1251), "\xE0");  // Cyrillic A
}

}  // namespace
}  // namespace tavora
