// Deleting library objects: the usage report, the two modes, the first page,
// OK while the search still runs, and files on disk.
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/uOKWprototype.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/TestMain.h"

// Drives the dialog that deletes library objects and checks its report, its list and what is left
// afterwards. The fixture builds a small document in which a page uses one image as background and
// nothing uses the other, then gives the set and an editor to the dialog through a fake host.
// Tests open the dialog through Run, which by default waits for the usage search to end, then
// press OK or Cancel. The dialog works on the same set the fixture holds, so its effects are read
// straight from the objects, page texts, records and files on disk.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace fs = std::filesystem;

using testkit::WaitUntil;

TEST(UsageLines, ReportAndSummaryText) {
    // The number beside each user picks the words in braces: 1 gives "in text", 2 gives "in text
    // background".
    EXPECT_EQ(UsageReportLines("Logo.gif", {{"Home", 1}, {"Shop", 2}}),
              (std::vector<std::string>{"+ \"LOGO.GIF\" is present in/ linked from/ used by:", "    - Home   {in text}",
                                        "    - Shop   {in text background}"}));
    // Only the ASCII letters are raised: t and b become capitals while the bytes E8 and E9 stay as
    // they are. An empty list of users gives the "seems unused" line.
    EXPECT_EQ(UsageReportLines("\xe8t\xe9 b", {}), std::vector<std::string>{"- \"\xe8T\xe9 B\" seems unused"});
    EXPECT_EQ(UsageUserLine("P", 12), "    - P   {in \"open window\" object}");
    // The first pair is the count and bytes of the objects chosen, the second the count and bytes
    // of those that would go.
    EXPECT_EQ(UsageSummaryLine(2, 500, 1, 200), "2(500) -1(200)");
}

class DeleteObjects : public ::testing::Test {
protected:
    // The first folder holds the option store for the test; the second stands for a place of the
    // user's, outside the document's own temporary files.
    QTemporaryDir config, folder;
    TOKWset set;
    testkit::FakeDialogHost host;
    std::unique_ptr<TOKWCustomFrameSet> editor;
    // These stay readable after a deletion: the tests ask a deleted object IsFree() through the
    // same pointer.
    TOKWtesto* cover = nullptr;
    TOKWtesto* page = nullptr;
    TOKWoggetto* used = nullptr;
    TOKWoggetto* unused = nullptr;

    void SetUp() override {
        // The variable has to be set before the store is reopened, so that the options come from
        // the temporary folder.
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        set.NewDocument();
        // Added first, so it gets id 0 and counts as the first page; a page added before it would
        // take that place.
        cover = testkit::AddPage(set, "<Z S0 >Cover");
        cover->SetName("Cover");
        page = testkit::AddPage(set, "<Z S0 >Words");
        page->SetName("Shop");
        used = Image("used.gif", 300);
        unused = Image("spare.gif", 200);
        // This is the single reference to either image. The background field holds the image's
        // index, whereas link targets in the tests below hold ids.
        page->Rec().Set<rec::page::BackImage>(used->Index());
        editor = std::make_unique<TOKWCustomFrameSet>();
        editor->SetLinkedOKWset(&set);
        editor->resize(400, 300);
        host.Set = &set;
        host.EditorView = editor.get();
        // The host goes in last, once its set and editor are filled in, and must be in place
        // before a dialog is opened.
        SetDialogHost(&host);
    }
    void TearDown() override {
        // The host is a member of the fixture, so the global pointer to it is withdrawn before the
        // fixture goes. The variable is likewise cleared before the store is reopened, or the
        // store would look in a folder about to be removed.
        SetDialogHost(nullptr);
        editor->Clear();
        editor.reset();
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    TOKWoggetto* Image(const std::string& name, std::size_t bytes) {
        TOKWoggetto* image = testkit::Add(set, immagine, name);
        // The content is just repeated letters, not a picture; only its length matters, for the
        // byte totals in the summary.
        image->SetMainBlock(std::make_unique<TMemoryStream>(std::string(bytes, 'x')));
        return image;
    }
    std::unique_ptr<TFCancella> Run(const std::vector<TOKWoggetto*>& objects, bool unusedOnly,
                                    bool waitForSearch = true) {
        auto dialog = std::make_unique<TFCancella>();
        // The mode and the objects are given before show(), and the mode comes first. The caller
        // owns the dialog and may destroy it while the search still runs.
        dialog->UnusedOnly = unusedOnly;
        dialog->SetObjects(objects);
        dialog->show();
        // The search goes on after show() returns, so the report and the unused list are complete
        // only once Searching() turns false.
        if (waitForSearch) WaitUntil([&] { return !dialog->Searching(); });
        return dialog;
    }
};

TEST_F(DeleteObjects, UnusedModeReportsAndDeletesOnlyTheUnused) {
    auto dialog = Run({used, unused}, true);
    // The report closes with a separator and the number of unused objects, here 1 of the 2 chosen.
    EXPECT_EQ(dialog->ReportText(),
              "+ \"USED.GIF\" is present in/ linked from/ used by:\n    - Shop   {in text background}\n"
              "- \"SPARE.GIF\" seems unused\n---\n1");
    EXPECT_EQ(dialog->SelectedTitle(), "Unused");
    // In this mode the list holds only the unused image, then the summary: 300 + 200 = 500 bytes
    // chosen, of which 200 can go.
    EXPECT_EQ(dialog->SelectedLines(), (std::vector<std::string>{"spare.gif", "--", "2(500) -1(200)"}));
    dialog->BOkClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(unused->IsFree());
    EXPECT_FALSE(used->IsFree());
    EXPECT_EQ(page->Rec().Get<rec::page::BackImage>(), used->Index());
    // The mark is added to the object's own line, so the line keeps its place in the list.
    EXPECT_EQ(dialog->SelectedLines()[0], "spare.gif [X] Deleted");
}

// Being used does not protect an object in this mode; the places that name it are cleared instead.
TEST_F(DeleteObjects, NormalModeDeletesEverythingWithItsReferences) {
    auto dialog = Run({used, unused}, false);
    EXPECT_EQ(dialog->SelectedTitle(), "Selected");
    dialog->BOkClick();
    EXPECT_TRUE(used->IsFree());
    EXPECT_TRUE(unused->IsFree());
    // The background held the image's index and is reset to -1, so it cannot point at whatever
    // might later take that index.
    EXPECT_EQ(page->Rec().Get<rec::page::BackImage>(), -1);
    EXPECT_EQ(dialog->SelectedLines(), (std::vector<std::string>{"used.gif [X] Deleted", "spare.gif [X] Deleted"}));
}

TEST_F(DeleteObjects, TheFirstPageIsNeverDeletedAndTheEditorFallsBackToIt) {
    // The test only means something if the cover really is the page with id 0.
    ASSERT_EQ(cover->GetId(), 0);
    // The editor shows the very page about to be deleted, so it has to move to another one, and
    // page 0 is sure to remain.
    editor->SetMainPageNumber(page->Index());
    auto dialog = Run({cover, page}, false);
    dialog->BOkClick();
    EXPECT_FALSE(cover->IsFree());
    EXPECT_TRUE(page->IsFree());
    EXPECT_EQ(editor->MainPageNumber(), 0);
    // The cover is still listed, but without the mark, which tells the user that it was passed
    // over.
    EXPECT_EQ(dialog->SelectedLines(), (std::vector<std::string>{"Cover", "Shop [X] Deleted"}));
}

TEST_F(DeleteObjects, ADeletedPageLeavesThePageTree) {
    // The second field of a tree row is an object id. The row carrying the page's id goes together
    // with its line end, while the rows with -2 and -3 must survive byte for byte.
    const std::string kept = "a0,-2,R\r\na1,-3,Chapter A\r\n";
    set.GetPageTreeObject()->SetMainBlock(
        std::make_unique<TMemoryStream>(kept + "a2," + std::to_string(page->GetId()) + ",x\r\n"));
    auto dialog = Run({page}, false);
    dialog->BOkClick();
    ASSERT_TRUE(page->IsFree());
    EXPECT_EQ(set.GetPageTreeObject()->MainBlock()->Bytes(), kept);
}

TEST_F(DeleteObjects, AccentedNamesAreShownAndGivenBackInTheDocumentsCodePage) {
    // Names are kept as single bytes in the document: E9 is a small accented e, C9 the capital
    // one. The list widget has to show them as Unicode, and SelectedLines() has to return the
    // original bytes.
    TOKWoggetto* cafe = Image("Caf\xe9.gif", 10);
    TOKWoggetto* step = Image("\xc9tape 2.png", 10);
    auto dialog = Run({cafe, step}, true);
    const auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ListSelected"));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Caf\u00e9.gif"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("\u00c9tape 2.png"));
    // Both images are unused, so the two halves of the summary agree: 2 objects and 10 + 10 = 20
    // bytes.
    EXPECT_EQ(dialog->SelectedLines(),
              (std::vector<std::string>{"Caf\xe9.gif", "\xc9tape 2.png", "--", UsageSummaryLine(2, 20, 2, 20)}));
    // Capitals are again made of ASCII letters only, so E9 stays small in the report.
    EXPECT_EQ(dialog->ReportText(), "- \"CAF\xe9.GIF\" seems unused\n- \"\xc9TAPE 2.PNG\" seems unused\n---\n2");
}

// The report comes in parts as the search goes: every object once, in the
// order chosen, and a name is shown as it is written, markup and all.
TEST_F(DeleteObjects, AManyObjectReportListsEachObjectOnceAsWritten) {
    // One used image and 250 unused ones give 251 entries, enough to show an entry lost, doubled
    // or out of order between parts of the report.
    std::vector<TOKWoggetto*> objects{used};
    std::string expected = "+ \"USED.GIF\" is present in/ linked from/ used by:\n    - Shop   {in text background}\n";
    for (int i = 0; i < 250; ++i) {
        // The tags in the name must come through as plain characters; if the report took them for
        // markup, they would be missing from its text.
        objects.push_back(Image("<b>pic " + std::to_string(i) + "</b>.gif", 1));
        expected += "- \"<B>PIC " + std::to_string(i) + "</B>.GIF\" seems unused\n";
    }
    auto dialog = Run(objects, true);
    EXPECT_EQ(dialog->ReportText(), expected + "---\n250");
}

TEST_F(DeleteObjects, CancelDeletesNothing) {
    // The search has ended and both objects are listed for deletion, so only the choice of button
    // keeps them.
    auto dialog = Run({used, unused}, false);
    dialog->BAnnullaClick();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(used->IsFree());
    EXPECT_FALSE(unused->IsFree());
}

// The deletion cannot be undone: Enter cancels, only OK itself deletes.
TEST_F(DeleteObjects, EnterCancels) {
    auto dialog = Run({used, unused}, false);
    // The key goes to the dialog itself, not to a button, so this checks what the dialog takes as
    // its default.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(used->IsFree());
    EXPECT_FALSE(unused->IsFree());
}

TEST_F(DeleteObjects, OkWhileTheSearchRunsStopsItFirst) {
    // The many pages give the search enough work that OK is likely to come while it is still
    // running.
    for (int i = 0; i < 5000; ++i) testkit::AddPage(set, "<Z S0 >filler page text");
    std::vector<TOKWoggetto*> images;
    for (int i = 0; i < 4; ++i) images.push_back(Image("img" + std::to_string(i) + ".gif", 10));
    // Unused mode has to come first: it may delete some of the images, and those left serve the
    // second pass. Normal mode would leave nothing to test with.
    for (const bool unusedOnly : {true, false}) {
        SCOPED_TRACE(unusedOnly ? "unused mode" : "normal mode");
        auto dialog = Run(images, unusedOnly, false);
        QCoreApplication::processEvents();  // perhaps a report or two
        dialog->BOkClick();
        // The report is taken right after OK and compared once pending events have run, so a late
        // result from the search would show as a difference.
        const std::string report = dialog->ReportText();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(dialog->ReportText(), report);  // nothing arrives after OK
        // Normal mode does not depend on what the search found, so stopping it early must not
        // spare an object.
        if (!unusedOnly)
            for (TOKWoggetto* image : images) EXPECT_TRUE(image->IsFree());
        // Events are run once more after the dialog is destroyed, so that anything still queued by
        // the search is dealt with while the test watches.
        dialog.reset();
        QCoreApplication::processEvents();
        if (unusedOnly) {
            // Only what was found unused before OK went; the rest is still there.
            images.erase(std::remove_if(images.begin(), images.end(), [](TOKWoggetto* o) { return o->IsFree(); }),
                         images.end());
            for (TOKWoggetto* image : images) EXPECT_FALSE(image->IsFree());
        }
    }
    // Closing mid-search without OK.
    auto dialog = Run({used}, true, false);
    dialog.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(used->IsFree());
}

// A page that goes lists every use (links, jumps, the hypertext's header)
// and leaves no link without a target: text that reached it directly or
// through a jump, from any page, becomes plain text. Cancel changes nothing.
TEST_F(DeleteObjects, ADeletedPageLeavesNoLinkToItAndListsEveryUse) {
    TOKWtesto* gone = testkit::AddPage(set, "<Z S0 >Target");
    gone->SetName("Gone");
    const std::int32_t goneId = gone->GetId();
    set.Header().SetI32(hdr::HeaderPage, goneId);
    // The jump is a separate object whose target is the page's id, so text can reach the page
    // without naming it.
    TOKWoggetto* jump = testkit::Add(set, speclink, "jump");
    jump->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
    jump->Rec().Set<rec::slink::Target>(goneId);
    const auto ref = [](std::int32_t id) { return MakeRefTag(std::uint32_t(id)); };
    // This page reaches the target both ways, directly and through the jump; the second page uses
    // only the jump.
    const std::string first = "<Z S0 >a " + ref(goneId) + "direct<%> " + ref(jump->GetId()) + "special<%>";
    const std::string second = "<Z S0 >" + ref(jump->GetId()) + "again<%>";
    TOKWtesto* linking = testkit::AddPage(set, first);
    linking->SetName("Linking");
    TOKWtesto* other = testkit::AddPage(set, second);
    other->SetName("Other");
    // A jump to a page that stays, beside them, stays.
    TOKWoggetto* stays = testkit::Add(set, speclink, "stays");
    stays->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
    stays->Rec().Set<rec::slink::Target>(other->GetId());
    // The jump needs the id of this page, so the text naming it can only be written now. Assign
    // replaces the whole block, hence the closing zero byte is added by hand.
    other->MainBlock()->Assign(second + ref(stays->GetId()) + "on<%>" + std::string(1, '\0'));
    // Compares the text up to the zero byte that ends it; without one, find gives npos and the
    // whole block is returned.
    const auto text = [](TOKWoggetto* page) {
        const std::string bytes = page->MainBlock()->Bytes();
        return bytes.substr(0, bytes.find('\0'));
    };
    // Cancel runs first, on the untouched document; after OK the page would be gone and there
    // would be nothing left to cancel.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "ok" : "cancel");
        auto dialog = Run({gone}, false);
        const std::string report = dialog->ReportText();
        EXPECT_NE(report.find("    - Linking   {"), std::string::npos) << report;
        EXPECT_NE(report.find("    - Other   {"), std::string::npos) << report;
        EXPECT_NE(report.find("    - Hypertext   {as header or footer}"), std::string::npos) << report;
        const auto* label = dialog->findChild<QLabel*>(QStringLiteral("LMode"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().endsWith(QStringLiteral("This cannot be undone.")));
        if (!ok) {
            dialog->BAnnullaClick();
            EXPECT_FALSE(gone->IsFree());
            // The search has read these texts by now, and Cancel must leave them, the jump's
            // target and the header as they were.
            EXPECT_EQ(text(linking), first);
            EXPECT_EQ(text(other), second + ref(stays->GetId()) + "on<%>");
            EXPECT_EQ(jump->Rec().Get<rec::slink::Target>(), goneId);
            EXPECT_EQ(set.Header().I32(hdr::HeaderPage), goneId);
            continue;
        }
        dialog->BOkClick();
        EXPECT_TRUE(gone->IsFree());
        // The tag that opened each link is replaced by a closing <%>, and the old closing tag
        // stays, so the words between belong to no link.
        EXPECT_EQ(text(linking), "<Z S0 >a <%>direct<%> <%>special<%>");
        EXPECT_EQ(text(other), "<Z S0 ><%>again<%>" + ref(stays->GetId()) + "on<%>");
        // The record of a freed object can still be read, and it no longer names the deleted page.
        EXPECT_EQ(jump->Rec().Get<rec::slink::Target>(), -1);
        // The jump no page links through any more is not left stored.
        EXPECT_TRUE(jump->IsFree());
        EXPECT_FALSE(stays->IsFree());
        EXPECT_EQ(stays->Rec().Get<rec::slink::Target>(), other->GetId());
        EXPECT_EQ(set.Header().I32(hdr::HeaderPage), -1);
        // Nothing about the deletion may be left on the undo list, as the dialog tells the user it
        // is final.
        EXPECT_FALSE(set.UndoList().CanUndo());
        // Shown again, the text is what it was, with no link and no blank
        // where a link began.
        editor->SetMainPageNumber(linking->Index());
        TOKWboxView* body = editor->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->Paragraphs.size(), 1u);
        const TOKWparag& shown = *body->Paragraphs[0];
        // The leftover <%> tags must add no characters, and -1 at each position means that no link
        // covers it.
        EXPECT_EQ(shown.Text, "a direct special");
        for (std::size_t i = 0; i < shown.Text.size(); ++i) EXPECT_EQ(shown.Chars.LinkIdAt(i), -1) << i;
        editor->SetMainPageNumber(-1);
    }
}

TEST_F(DeleteObjects, OnlyFilesOfOurTemporaryFolderLeaveTheDisk) {
    const std::string outside = folder.path().toStdString() + "/outside.bin";
    std::ofstream(outside) << "keep me";
    // Two objects involve the outside file: one made from it by the set, the other given its path
    // directly. Deleting both must leave the file itself alone.
    TOKWoggetto* external = set.AddFileObject(outside, nullptr);
    ASSERT_NE(external, nullptr);
    TOKWoggetto* pointing = testkit::Add(set, genLink, "pointing");
    pointing->ExternalFileName = outside;  // a damaged or hostile document names a file of the user's
    // The name comes from the set, so the file lies among the document's own temporary files and
    // may be removed with its object.
    const std::string inside = set.UniqueTempFileName("data.bin");
    std::ofstream(inside) << "ours";
    TOKWoggetto* own = testkit::Add(set, genLink, "own");
    own->ExternalFileName = inside;
    auto dialog = Run({external, pointing, own}, false);
    dialog->BOkClick();
    EXPECT_TRUE(pointing->IsFree());
    EXPECT_TRUE(own->IsFree());
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(inside));
}

// A deleted prototype's own files go with it, as the component library
// frees them; a file another prototype still lists stays.
TEST_F(DeleteObjects, ADeletedPrototypeTakesItsOwnFilesAlong) {
    // EXPECT_NE is used because the ASSERT macros return without a value, which a function
    // returning a pointer does not allow.
    const auto file = [&](const std::string& name) {
        const std::string path = folder.path().toStdString() + "/" + name;
        std::ofstream(path) << name;
        TOKWoggetto* made = set.AddFileObject(path, nullptr);
        EXPECT_NE(made, nullptr);
        return made;
    };
    TOKWoggetto* own = file("proto.js");
    TOKWoggetto* shared = file("shared.js");
    const auto prototype = [&](const std::string& name, std::vector<std::int32_t> files) {
        TOKWoggetto* made = testkit::Add(set, custom, name);
        TPrototypeBlock block;
        // A prototype names its files by id inside its block, and this list decides which files go
        // along with it.
        block.Files = std::move(files);
        made->SetMainBlock(std::make_unique<TMemoryStream>(WritePrototypeBlock(block)));
        return made;
    };
    TOKWoggetto* first = prototype("First", {own->GetId(), shared->GetId()});
    TOKWoggetto* second = prototype("Second", {shared->GetId()});
    // The path is copied before the deletion, since it is needed to look for the file once the
    // object is free.
    const std::string ownCopy = own->ExternalFileName;
    ASSERT_TRUE(fs::exists(ownCopy));

    // The first prototype was the only one to list proto.js, so that goes from the set and from
    // disk; shared.js is still listed by the second.
    Run({first}, false)->BOkClick();
    EXPECT_TRUE(first->IsFree());
    EXPECT_TRUE(own->IsFree());
    EXPECT_FALSE(fs::exists(ownCopy));
    EXPECT_FALSE(shared->IsFree());

    // With the last prototype that lists it gone, the shared file is freed as well.
    Run({second}, false)->BOkClick();
    EXPECT_TRUE(shared->IsFree());
}

}  // namespace
}  // namespace tavora
