// The insert commands without a dialog of their own: the Flash movie made
// from the shipped template, the anchor and the "(continue...)" link.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "convert/uOKWtoHtml.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWwrapperStream.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWparag.h"
#include <QMenu>
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uDataFolders.h"
#include "platform/Streams.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

// Drives the main window's insert, template, jump and quick-link commands and reads the results
// back from page objects, character link ids, user messages and saved or exported text. Dialogs
// never wait for a person: a test installs the answer first, through the modal runner or the
// save-file callback, then fires the command. Focus and selection are shared state of the window,
// so they must be set before a command runs. Message lists are cleared where earlier steps could
// have added to them. The Flash text function is checked first without a window, using this
// template.
const std::string FlashTemplate = "<embed src=\"!RefL:xx000000\" name=\"OndixName\">OndixName!RefL:xx000000";

TEST(FlashMovieText, FillsReferenceAndSafeName) {
    // The top byte is 5 here but the expected reference starts with 03: only the low 24 bits of
    // the id reach the text, as six hex digits, 00ab12.
    const std::int32_t id = (5 << 24) | 0x00ab12;
    // Characters that could break the markup become one space each: in "a<b>=c?" the ">" and "="
    // give the two spaces before "c" and the "?" gives the trailing one. The extension is dropped
    // in either case, and a file named exactly like the placeholder gets HyperName instead.
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"clip.swf", "clip"},
        {"OndixName.swf", "HyperName"},
        // The name holds the placeholder: replaced once, no endless loop.
        {"OndixName2.swf", "OndixName2"},
        {"my clip-v2.swf", "my clip v2"},
        {"a<b>=c?.SWF", "a b  c "},
    };
    for (const auto& c : cases) {
        const std::string n = c.name;
        // Both occurrences of the reference and both of the name must be filled, inside the tag
        // and after it.
        EXPECT_EQ(FlashMovieText(FlashTemplate, c.file, id),
                  "<embed src=\"!RefF:0300ab12\" name=\"" + n + "\">" + n + "!RefF:0300ab12")
            << c.file;
    }
}

// Window fixture whose helpers work on the main page box. Helpers that return a value yield null
// or an empty list when there is no box, so tests assert on the result before using it.
class MainFormQuickInsert : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        // Installed before the base setup, so the factory is already in place for whatever that
        // setup builds.
        InstallPageObjectFactory();
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        // The runner from ChooseFile holds a raw object pointer, so it is dropped before the base
        // teardown runs and does not stay installed for a later test.
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    // The box gets the focus before the action is looked up and its enabled state checked. A
    // failed ASSERT here leaves only this helper; the calling test goes on, so it still has to
    // check the outcome itself.
    void Trigger(const char* action) {
        form->activateWindow();
        if (TOKWboxView* box = Body()) form->FrameSet()->FocusBox(*box);
        QAction* item = form->Action(action);
        ASSERT_NE(item, nullptr) << action;
        ASSERT_TRUE(item->isEnabled()) << action;
        item->trigger();
    }
    // Walks the paragraphs in order, so the result is in page order, not in order of insertion.
    // Empty object slots are skipped.
    std::vector<TOKWoggetto*> PageObjects(TOggettiHel kind) {
        std::vector<TOKWoggetto*> found;
        if (TOKWboxView* box = Body())
            for (const auto& p : box->Paragraphs)
                for (TOKWoggetto* o : p->Objects)
                    if (o && o->Kind() == kind) found.push_back(o);
        return found;
    }
    // The link dialog picks `file` (nullptr: cancelled).
    void ChooseFile(TOKWoggetto* file) {
        // The pointer is captured by value, so the runner stays usable after this helper returns.
        SetModalRunner([file](QDialog& dialog) {
            auto* link = dynamic_cast<TFCollega*>(&dialog);
            // A dialog of another type is answered as cancelled, so it cannot block the run.
            if (!link) return int(QDialog::Rejected);
            EXPECT_EQ(link->Mode, TCollegaMode::ChooseFile);
            link->ChosenObject = file;
            return int(file ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    TOKWoggetto* AddFile(const std::string& name) {
        const std::string path = data.path().toStdString() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is handed to AddFileObject.
        std::ofstream(path, std::ios::binary) << "FWS";
        return form->mainOKWset().AddFileObject(path, nullptr);
    }
    void WriteTemplate(const std::string& text) {
        const std::filesystem::path utils = program.path().toStdString() + "/share/Utils";
        std::filesystem::create_directories(utils);
        // Binary mode keeps the template's "\r\n" as written, which the movie test compares byte
        // for byte.
        std::ofstream(utils / "flash.txt", std::ios::binary) << text;
    }
};

TEST_F(MainFormQuickInsert, FlashMovieFromTheTemplate) {
    WriteTemplate(FlashTemplate + "\r\n");
    TOKWoggetto* file = AddFile("OndixName2.swf");
    ASSERT_NE(file, nullptr);

    // The cancelled run comes first, while the page holds no movie, so an empty list proves that
    // cancelling inserts nothing.
    ChooseFile(nullptr);
    Trigger("InsertFlash");
    EXPECT_TRUE(PageObjects(multiMedia).empty());

    ChooseFile(file);
    Trigger("InsertFlash");
    const auto movies = PageObjects(multiMedia);
    ASSERT_EQ(movies.size(), 1u);
    TOKWoggetto& movie = *movies[0];
    EXPECT_EQ(movie.Status(), 5);
    // The record refers to the file object by its full id; only the text reference below is cut to
    // 24 bits.
    EXPECT_EQ(movie.Rec().Get<rec::media::Media>(), file->GetId());
    // The size is 50 by 50 with InPercent set, so these are percentages, not pixels.
    EXPECT_EQ(movie.Rec().Get<rec::media::Width>(), 50);
    EXPECT_EQ(movie.Rec().Get<rec::media::Height>(), 50);
    EXPECT_EQ(movie.Rec().Get<rec::media::InPercent>(), 1);
    char ref[16];
    // The mask keeps the number within six digits: 6 characters of prefix, 2 of "03" and 6 digits
    // make 14, which fits the 16-byte buffer with its terminator.
    std::snprintf(ref, sizeof ref, "!RefF:03%06x", unsigned(file->GetId()) & 0xFFFFFFu);
    const std::string r = ref;
    // The code goes where the multimedia dialog and the site export read it.
    ASSERT_NE(movie.SecondBlock(), nullptr);
    EXPECT_EQ(WrapperStreamCode(movie.SecondBlock()->Bytes()),
              "<embed src=\"" + r + "\" name=\"OndixName2\">OndixName2" + r + "\r\n");
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(MainFormQuickInsert, FlashWarnsButStillInserts) {
    // Another extension and no template: both are told, the movie still goes in.
    TOKWoggetto* file = AddFile("movie.avi");
    ChooseFile(file);
    Trigger("InsertFlash");
    const auto movies = PageObjects(multiMedia);
    ASSERT_EQ(movies.size(), 1u);
    ASSERT_NE(movies[0]->SecondBlock(), nullptr);
    // The second block exists even without a template; it just carries empty code.
    EXPECT_EQ(WrapperStreamCode(movies[0]->SecondBlock()->Bytes()), "");
    ASSERT_EQ(responder.messages.size(), 2u);
    EXPECT_EQ(responder.messages[0], "Flash file extension should be .swf!");
    // A result of 0 from rfind with start 0 means the message begins with this text. The rest is a
    // path that differs between machines, so only the file name is looked for in it.
    EXPECT_EQ(responder.messages[1].rfind("File not found: ", 0), 0u) << responder.messages[1];
    EXPECT_NE(responder.messages[1].find("flash.txt"), std::string::npos);
}

TEST_F(MainFormQuickInsert, AnchorsAreNumberedOnThePage) {
    Trigger("InsertAnchor");
    Trigger("InsertAnchor");
    const auto anchors = PageObjects(shortObj);
    ASSERT_EQ(anchors.size(), 2u);
    for (TOKWoggetto* a : anchors) EXPECT_EQ(a->Status(), 14);
    const std::int32_t first = anchors[0]->Rec().Get<rec::small::Reference>();
    const std::int32_t second = anchors[1]->Rec().Get<rec::small::Reference>();
    EXPECT_NE(first, second);
    // The list is in page order and the second anchor may stand before the first, so the last
    // number is compared with the larger of the two.
    EXPECT_EQ(form->LastAnchorNumber, std::max(first, second));
}

TEST_F(MainFormQuickInsert, ContinueLinksTheFollowingUsedPage) {
    // Pages are counted from 0. With six pages, 3 and 4 deleted and page 2 shown, the link must go
    // to 5. When no used page follows, the link goes to page 0 and the user gets one message.
    const struct {
        const char* what;
        int pages;
        std::vector<int> deleted;
        int shown;
        int target;
        bool told;
    } cases[] = {
        {"next page", 3, {}, 0, 1, false},
        {"deleted pages skipped", 6, {3, 4}, 2, 5, false},
        {"last page", 3, {}, 2, 0, true},
        {"only deleted pages after", 4, {2, 3}, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh, so the document reference is taken only after this call.
        Start({"tavora"});
        TOKWset& set = form->mainOKWset();
        while (set.Count(testoHtml) < c.pages) testkit::AddPage(set, "<Z S0 >Text");
        // A deleted page keeps its place in the set and is only marked free, so the indices of the
        // pages behind it do not shift.
        for (int d : c.deleted) set.GetObjectAt(testoHtml, d)->SetStatus(status::page::Free);
        form->FrameSet()->SetMainPageNumber(c.shown);
        // Drops anything reported while the case was set up, so the count below belongs to the
        // command alone.
        responder.messages.clear();
        Trigger("Linktofollowingpage1");
        EXPECT_EQ(responder.messages.size(), c.told ? 1u : 0u);
        // Without this flag the loop would pass silently if no paragraph had the link text.
        bool found = false;
        for (const auto& p : Body()->Paragraphs)
            if (p->Text == "(continue...)") {
                found = true;
                EXPECT_EQ(p->Chars[0].LinkId, c.target);
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(MainFormQuickInsert, CopyToTemplateSavesTheSelectionAlone) {
    ASSERT_NE(Body(), nullptr);
    Body()->setFocus();
    QApplication::clipboard()->setText("Hello template");
    form->Action("EditPaste")->trigger();
    QApplication::processEvents();
    // Used both as the paragraph in the selection positions and as the index into Paragraphs.
    const std::int32_t first = Body()->FirstBodyIndex();
    const std::string templates = UserDataFolder() + "Templates/";
    std::vector<std::string> proposed;
    std::string answer;
    // Captures the locals by reference: while answer is empty the call counts as cancelled, and
    // filling it later turns the same callback into a confirmation.
    form->ChooseSaveFile = [&](std::string& name, int&) {
        proposed.push_back(name);
        if (answer.empty()) return false;
        name = answer;
        return true;
    };
    // Calls the handler directly, so the case without a selection is reached whatever the enabled
    // state of the action.
    const auto copy = [&] {
        form->FrameSet()->FocusBox(*Body());
        form->Copytotemplate1Click();
    };

    // Without a selection the user is told and nothing is asked.
    Body()->SetSelection({first, 0}, {first, 0});
    copy();
    EXPECT_TRUE(proposed.empty());
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Select a text block or image first!"});

    // Cancelled: nothing written.
    form->FrameSet()->FocusBox(*Body());
    // The end position is exclusive: 0 to 5 covers "Hello" and leaves out the space and
    // "template".
    Body()->SetSelection({first, 0}, {first, 5});
    // The selection was set by code, so the tools are refreshed before the action's enabled state
    // is read.
    form->UpdateTextTools();
    ASSERT_TRUE(form->Action("Copytotemplate1")->isEnabled());
    form->Action("Copytotemplate1")->trigger();
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0], templates + "Template_Untitled_1.okw");
    EXPECT_FALSE(std::filesystem::exists(proposed[0]));

    // Confirmed: a hypertext whose page holds the selection only.
    answer = proposed[0];
    // The selection of the cancelled run is still in place and is used again.
    copy();
    ASSERT_TRUE(std::filesystem::exists(answer));
    TOKWset saved;
    ASSERT_TRUE(saved.LoadFromFile(answer));
    TOKWoggetto* page = saved.GetObjectAt(testoHtml, 0);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->MainBlock(), nullptr);
    const std::string& bytes = page->MainBlock()->Bytes();
    EXPECT_NE(bytes.find("Hello"), std::string::npos);
    EXPECT_EQ(bytes.find("template"), std::string::npos);
    // The open document keeps its text.
    EXPECT_EQ(Body()->Paragraphs[std::size_t(first)]->Text, "Hello template");
}

TEST_F(MainFormQuickInsert, HeaderAndFooterJumpsFollowThePage) {
    TOKWset& set = form->mainOKWset();
    TOKWtesto* body = testkit::AddPage(set, "<Z S0 >Body");
    const std::int32_t head = testkit::AddPage(set, "<Z S0 >Head")->Index();
    const std::int32_t foot = testkit::AddPage(set, "<Z S0 >Foot")->Index();
    // Gives the document a default footer, which the case with footer -1 must reach.
    set.Header().SetI32(hdr::FooterPage, foot);
    // In a page record -1 falls back to the document's own page and -2 means none, so a jump with
    // -2 must leave the shown page alone.
    const struct {
        const char* what;
        std::int32_t header, footer;
        bool toFooter;
        bool jumps;
    } cases[] = {
        {"own header", head, -2, false, true},
        {"the document's footer", -2, -1, true, true},
        {"no header: stays", -2, -1, false, false},
        {"no footer: stays", head, -2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The editor lets go of the page first: leaving it writes back what
        // it showed, record and all.
        form->FrameSet()->SetMainPageNumber(head);
        body->Rec().Set<rec::page::HeaderPage>(c.header);
        body->Rec().Set<rec::page::FooterPage>(c.footer);
        form->FrameSet()->SetMainPageNumber(body->Index());
        ASSERT_EQ(form->FrameSet()->MainPageNumber(), body->Index());
        form->FrameSet()->FocusBox(*Body());
        if (c.toFooter)
            form->VaiAPie1Click();
        else
            form->VaiATestata1Click();
        const std::int32_t expected = !c.jumps ? body->Index() : c.toFooter ? foot : head;
        // Polls the page number, since the jump need not be finished when the handler returns.
        testkit::WaitUntil([&] { return form->FrameSet()->MainPageNumber() == expected; });
        EXPECT_EQ(form->FrameSet()->MainPageNumber(), expected);
    }
}

TEST_F(MainFormQuickInsert, QuickSpecialLinkNeedsASelection) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t target = testkit::AddPage(set, "<Z S0 >Target")->Index();
    // Run after the page is added, so the quick link menu has an entry for it.
    form->FillGoMenus();
    ASSERT_NE(Body(), nullptr);
    Body()->setFocus();
    QApplication::clipboard()->setText("Linked words");
    form->Action("EditPaste")->trigger();
    QApplication::processEvents();
    const std::int32_t first = Body()->FirstBodyIndex();
    // Looks the character up again on every call, so it reads the current state; -1 means no link.
    const auto link = [&](int at) { return Body()->Paragraphs[std::size_t(first)]->Chars[std::size_t(at)].LinkId; };

    // The caret alone: the user is asked to select, nothing is linked.
    form->FrameSet()->FocusBox(*Body());
    Body()->SetSelection({first, 0}, {first, 0});
    responder.messages.clear();
    form->QuickSpecialLinkClick(target);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Select a text block or image first!"});
    EXPECT_EQ(link(0), -1);

    // A selection: its characters carry a special link to the page, the rest none.
    Body()->SetSelection({first, 0}, {first, 6});
    QAction* entry = nullptr;
    QMenu* quick = form->Menu("Collegamentospecialevelocea1");
    ASSERT_NE(quick, nullptr);
    // An absent property converts to 0 and would pass for page 0, hence the validity test first.
    for (QAction* item : quick->actions())
        if (item->property("tavoraGoPage").isValid() && item->property("tavoraGoPage").toInt() == target) entry = item;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    const std::int32_t id = link(0);
    ASSERT_NE(id, -1);
    EXPECT_EQ(link(5), id);
    EXPECT_EQ(link(6), -1);
    TOKWtesto* text = Body()->WorkingText();
    ASSERT_NE(text, nullptr);
    // Two steps lead to the page: the character's id refers to the special link object, and that
    // object's Target is a reference resolved through the same text.
    TOKWoggetto* special = text->GetObjectByRef(id);
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->Kind(), speclink);
    EXPECT_EQ(special->Rec().Get<rec::slink::Action>(), 1);
    EXPECT_EQ(special->Rec().Get<rec::slink::Anchor>(), -1);
    TOKWoggetto* page = text->GetObjectByRef(special->Rec().Get<rec::slink::Target>());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Index(), target);
    EXPECT_EQ(page->Kind(), testoHtml);
    // The site export writes it as a link to that page, in the same window.
    TOKWtoHtml html;
    html.SetLinkedOKWset(&set);
    int flags = 0;
    THtmlContext ctx;
    // The expected address comes from the converter's own PageHref, so the check does not depend
    // on how exported pages are named.
    EXPECT_EQ(html.LinkHref(*special, flags, ctx), "target=\"_self\" href=\"" + html.PageHref(page, wmVariant) + "\"");
}

}  // namespace
}  // namespace tavora
// The tests use widgets and the clipboard, which need a full QApplication.
TAVORA_TEST_APPLICATION(QApplication);
