// The link dialog's window-free rules: the mode table, link texts to other
// hypertexts read back by the document, the notepad's e-mail rule and where
// an exported page's hypertext is looked for.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "dialogs/u3CollegaLinks.h"
#include "document/uOKWset.h"
#include "foundation/uDataFolders.h"

namespace tavora {
namespace {

// Only the tabs are taken, in their order, so comparing the result with a case's list also checks
// the order shown. The captions are the second half of each pair and are checked by index at the
// end of the mode test.
std::vector<TCollegaTab> TabsOf(const TCollegaModeLayout& l) {
    std::vector<TCollegaTab> tabs;
    for (const auto& t : l.tabs) tabs.push_back(t.first);
    return tabs;
}

TEST(CollegaModes, EachModeShowsItsTabsCaptionAndStartTab) {
    using enum TCollegaMode;
    struct Case {
        TCollegaMode mode;
        int startTab;
        const char* caption;
        std::vector<TCollegaTab> tabs;
        TCollegaTab active;
        // The six flags at the end of each row stand in this order. There is no column for
        // takesStartObject, because it is expected to be the opposite of makesPages in each mode.
        bool notJump, anchor, makesPages, paste, linkText, topLine;
    };
    const std::vector<TCollegaTab> all = {ctPage,     ctOther,     ctInternet, ctFile, ctTemplate,
                                          ctCopyPage, ctCopyOther, ctHtml,     ctEmpty};
    const std::vector<TCollegaTab> make = {ctTemplate, ctCopyPage, ctCopyOther, ctHtml, ctEmpty};
    const std::vector<TCollegaTab> paste = {ctTemplate, ctCopyPage, ctCopyOther, ctHtml};
    const std::vector<TCollegaTab> edit = {ctPage, ctOther, ctInternet, ctFile};
    const std::vector<TCollegaTab> window = {ctPage, ctOther, ctInternet};
    const std::vector<TCollegaTab> reference = {ctPage, ctInternet, ctFile};
    // The row built from this value expects the page tab alone with all six flags off. That sets
    // it apart from ChoosePage, which shows the same single tab but keeps linkText on.
    const TCollegaMode noSuchMode = TCollegaMode(8);
    // The start tab is varied only for LinkSelection, where it picks the active tab and nothing
    // else: 0 gives ctPage, 1 gives ctInternet, 2 gives ctFile, and 3 gives ctInternet again. The
    // other modes are tried with 0 alone.
    const Case cases[] = {
        {LinkSelection, 0, "Link to...", all, ctPage, true, false, false, false, true, true},
        {LinkSelection, 1, "Link to...", all, ctInternet, true, false, false, false, true, true},
        {LinkSelection, 2, "Link to...", all, ctFile, true, false, false, false, true, true},
        {LinkSelection, 3, "Link to...", all, ctInternet, true, false, false, false, true, true},
        {NewSpecialLink, 0, "Link to...", all, ctPage, true, true, false, false, true, true},
        {EditLink, 0, "Link to...", edit, ctPage, false, true, false, false, true, true},
        {ChooseAnchor, 0, "Link to...", {ctPage}, ctPage, false, true, false, false, true, false},
        {PickReference, 0, "Link to...", reference, ctPage, false, false, false, false, true, true},
        {ChoosePage, 0, "Link to...", {ctPage}, ctPage, false, false, false, false, true, false},
        {GoToPage, 0, "Show...", {ctPage}, ctPage, false, false, false, false, true, false},
        {ChooseWindowTarget, 0, "Link to...", window, ctPage, false, false, false, false, true, true},
        // no such mode: a harmless chooser
        {noSuchMode, 0, "Link to...", {ctPage}, ctPage, false, false, false, false, false, false},
        {NewPage, 0, "New...", make, ctEmpty, false, false, true, false, false, true},
        {PastePage, 0, "Paste...", paste, ctCopyPage, false, false, true, true, false, true},
        {PasteTemplate, 0, "Paste...", paste, ctTemplate, false, false, true, true, false, true},
        {ChooseFile, 0, "Choose file...", {ctFile}, ctFile, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " start tab " << c.startTab);
        const TCollegaModeLayout l = CollegaModeLayout(c.mode, std::uint8_t(c.startTab));
        EXPECT_EQ(l.caption, c.caption);
        EXPECT_EQ(TabsOf(l), c.tabs);
        EXPECT_EQ(l.activeTab, c.active);
        EXPECT_EQ(l.notJumpButton, c.notJump);
        EXPECT_EQ(l.anchorBox, c.anchor);
        EXPECT_EQ(l.makesPages, c.makesPages);
        EXPECT_EQ(l.pasteMode, c.paste);
        EXPECT_EQ(l.takesStartObject, !c.makesPages);
        EXPECT_EQ(l.linkText, c.linkText);
        EXPECT_EQ(l.topLine, c.topLine);
    }
    // The copy tabs are named by what they make in the link modes, by where
    // the page comes from in the page-making modes.
    EXPECT_EQ(CollegaModeLayout(LinkSelection).tabs[1].second, "Other hypertext page");
    // Index 1 is ctOther in both LinkSelection and EditLink, so the same tab has a different
    // caption in each of these modes.
    EXPECT_EQ(CollegaModeLayout(EditLink).tabs[1].second, "Another hypertext page");
    EXPECT_EQ(CollegaModeLayout(LinkSelection).tabs[5].second, "New page by copying existing one");
    // Index 1 of this mode is ctCopyPage, the tab found at index 5 in LinkSelection. A change in
    // the order of the tabs shifts these indexes too.
    EXPECT_EQ(CollegaModeLayout(NewPage).tabs[1].second, "From existing one");
    EXPECT_EQ(CollegaModeLayout(NewPage).tabs[3].second, "New page by copying Html page");
    // Index 3 is ctHtml in NewPage and in PastePage; only the caption depends on the mode.
    EXPECT_EQ(CollegaModeLayout(PastePage).tabs[3].second, "From Html file");
}

// Link texts from a document to hypertexts around it, read back by the
// document itself: each must name the file it was made for.
TEST(CollegaLinks, LinkTextsReadBackToTheirFiles) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string base = root.path().toStdString();
    for (const char* folder : {"/a/b/docs/sub", "/a/other", "/a/b/docs/Sub2"}) QDir().mkpath(root.path() + folder);
    const std::string doc = base + "/a/b/docs/site.okw";
    // This document exists only to put real hypertexts on disk, the same empty one under each
    // name. They are needed because a link with ".." is followed only to a hypertext that exists.
    TOKWset maker;
    maker.NewDocument();
    for (const std::string& f : {doc, base + "/a/b/docs/same.okw", base + "/a/b/docs/sub/deep.okw",
                                 base + "/a/other/up.okw", base + "/a/b/docs/Sub2/case.okw"})
        ASSERT_TRUE(maker.SaveToFile(f));

    TOKWset set;
    // The document is never loaded or saved here. Its file name alone gives the folder that
    // relative links are resolved against.
    set.OKWFileName = doc;
    struct Case {
        std::string target, text;
    };
    const Case cases[] = {
        {base + "/a/b/docs/same.okw", "ondix://same.okw|7"},
        {base + "/a/b/docs/sub/deep.okw", "ondix://sub\\deep.okw|7"},
        {base + "/a/other/up.okw", "ondix://..\\..\\other\\up.okw|7"},
        {base + "/a/b/docs/Sub2/case.okw", "ondix://Sub2\\case.okw|7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string text = BuildHypertextLinkText(doc, c.target, 7);
        EXPECT_EQ(text, c.text);
        std::string file;
        // The results start with values the checks below reject, so a parser that returns true
        // without filling them in fails the test.
        bool self = true;
        std::int32_t page = -1;
        ASSERT_TRUE(set.ParseHypertextLink(text, file, self, page));
        EXPECT_EQ(file, c.target);
        EXPECT_FALSE(self);
        EXPECT_EQ(page, 7);
    }
    // An untitled document has no folder to be relative to: the full path.
    const std::string untitled = BuildHypertextLinkText("Untitled", base + "/a/other/up.okw", 0);
    // A search that may match only at position 0 is a test for "begins with": the full path
    // follows the scheme at once, with its leading slash turned into a backslash.
    EXPECT_EQ(untitled.rfind("ondix://\\", 0), 0u) << untitled;
    // A document without a file name has no folder to add, so the link has to lead to its target
    // by itself.
    TOKWset fresh;
    std::string file;
    bool self = true;
    std::int32_t page = -1;
    ASSERT_TRUE(fresh.ParseHypertextLink(untitled, file, self, page));
    EXPECT_EQ(file, base + "/a/other/up.okw");
    EXPECT_EQ(page, 0);
    // ".." leads above the document's folder only to a hypertext that is there.
    ASSERT_TRUE(set.ParseHypertextLink("ondix://..\\..\\other\\missing.okw|1", file, self, page));
    // The link still parses, but its steps up are dropped and the rest is taken below the
    // document's folder: "..\..\other\missing.okw" becomes docs/other/missing.okw.
    EXPECT_EQ(file, base + "/a/b/docs/other/missing.okw");
    ASSERT_TRUE(
        set.ParseHypertextLink("ondix://..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd|1", file, self, page));
    // Here the steps up lead to a file that Unix systems do have, but it is no hypertext. It is
    // handled like the missing one.
    EXPECT_EQ(file, base + "/a/b/docs/etc/passwd");
}

// A scheme already there is recognised in any case and left as typed, so "MAILTO:" is neither
// doubled nor turned into small letters.
TEST(CollegaLinks, EmailAddressesGetTheirSchemeOnce) {
    EXPECT_EQ(MailAddressName("me@example.org"), "mailto:me@example.org");
    EXPECT_EQ(MailAddressName("MAILTO:me@example.org"), "MAILTO:me@example.org");
    EXPECT_EQ(std::string(AddressPrefix(TAddressKind::Mail)), "mailto:");
}

// The same call is made before and after book.okw is saved beside the page. Without a neighbour
// the recorded path comes back with forward slashes; with one, only its last part, the file name,
// counts. An empty record gives an empty result, not the page's folder.
TEST(CollegaLinks, AnExportedPagesHypertextIsLookedForBesideThePageFirst) {
    QTemporaryDir root;
    const std::string site = root.path().toStdString() + "/site";
    QDir().mkpath(QString::fromStdString(site));
    const std::string html = site + "/page.htm";
    // Written on another machine: the drive and folders no longer exist.
    EXPECT_EQ(MarkerSourceFile(html, "C:\\work\\docs\\book.okw"), "C:/work/docs/book.okw");
    TOKWset maker;
    maker.NewDocument();
    ASSERT_TRUE(maker.SaveToFile(site + "/book.okw"));
    EXPECT_EQ(MarkerSourceFile(html, "C:\\work\\docs\\book.okw"), site + "/book.okw");
    EXPECT_EQ(MarkerSourceFile(html, ""), "");
}

// The folders are created one at a time, so each step shows the next rule: none gives an empty
// string, the installed one is used alone, and the user's own wins once both exist. The variable
// and the installed folder are shared by the whole process and are reset at the end. The checks
// are EXPECTs, so a failed one doesn't skip that.
TEST(CollegaLinks, TemplatesComeFromTheUsersDataFolderFirst) {
    QTemporaryDir home, installed;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    SetInstalledDataFolder(installed.path().toStdString() + "/");
    EXPECT_EQ(TemplatesFolder(), "");
    QDir().mkpath(installed.path() + "/Templates");
    EXPECT_EQ(TemplatesFolder(), installed.path().toStdString() + "/Templates/");
    QDir().mkpath(home.path() + "/tavora/Templates");
    EXPECT_EQ(TemplatesFolder(), home.path().toStdString() + "/tavora/Templates/");
    SetInstalledDataFolder("");
    qunsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tavora
