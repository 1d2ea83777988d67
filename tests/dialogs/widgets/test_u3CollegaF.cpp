// The link dialog run standalone: the fake host stands for the main window,
// a frameset over the open hypertext for its editor, a manual clock for the
// timers and a recording responder for the message boxes.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/widgets/u3CollegaF.h"
#include "foundation/controls/KeptDialog.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWboxView.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uflview.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/ItemEditorKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

// Opens the link dialog in its various modes over a small hypertext and checks what the user would
// see and what is made. The LinkDialog fixture builds and saves a document of two pages, shows its
// cover in an editor and installs the fake host, the scripted responder and a manual clock as
// global hooks. A test then calls Open, works the dialog's controls or calls its handlers
// directly, and reads the outcome from the dialog, the hypertext, the editor, the host and the
// recorded messages. Options and template folders are redirected through the environment before
// the option store is reopened, and TearDown takes all of this back.
class ScriptedAnswers : public IMessageResponder {
public:
    // Notes the text of the request, then takes the front of the queue if the request is a
    // question. The test kind >= YesNo relies on the order of the MessageKind values: a plain
    // notice is recorded but uses up no answer, so a script lists answers to questions alone. With
    // the queue empty a question gets the default answer of its kind.
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        if (!answers.empty() && request.kind >= MessageKind::YesNo) {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
    std::vector<int> answers;
};

// Gives the text in the bytes of the page's code page, so expectations outside ASCII are written
// as single bytes. A view with no page box gives an empty string, which also passes a check that
// some word is absent.
std::string BodyText(TOKWCustomFrameSet& view) {
    std::string text;
    if (TOKWboxView* box = view.GetMainPageBox()) box->GetPlainText(text);
    return text;
}

// Returns the raw bytes, for comparing the document on disk before and after a dialog. A file that
// cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Holds the hypertext, the editor and the dialog of one test, together with the replacements for
// the global services they reach. A test may call Open several times; the document, the options
// and the recorded messages carry over between those calls, so tests clear or re-count what they
// compare.
class LinkDialog : public ::testing::Test {
protected:
    // The environment and the installed data folder are set before ReopenOptionStore, so the store
    // opens in the temporary folder rather than in the user's own settings. The hooks for messages
    // and clock follow before a document or window exists, and the host is registered last, when
    // the set and the editor it points to are ready.
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        SetInstalledDataFolder(installed.path().toStdString() + "/");
        ReopenOptionStore();
        SetMessageResponder(&responder);
        SetClock(&clock);
        SharedTimer().SetEnabled(true);
        set.NewDocument();
        coverId = testkit::AddPage(set, "<Z S0 >Cover words")->Index();
        secondId = testkit::AddPage(set, "<Z S0 >Second words")->Index();
        Page(coverId)->SetName("Cover");
        Page(secondId)->SetName("Second");
        // The cover is recorded by page index in the header, and the set is saved after that, so
        // the file on disk carries it too.
        set.Header().SetI32(hdr::CoverPage, coverId);
        document = folder.path().toStdString() + "/site.okw";
        // The document needs a real place on disk: links to other hypertexts are made relative to
        // its folder, and a test compares the file's bytes before and after a preview.
        ASSERT_TRUE(set.SaveToFile(document));
        set.OKWFileName = document;
        editor = std::make_unique<TOKWCustomFrameSet>();
        editor->SetLinkedOKWset(&set);
        editor->resize(500, 400);
        editor->show();
        editor->SetMainPageNumber(coverId);
        host.Set = &set;
        host.EditorView = editor.get();
        host.DocumentName = document;
        SetDialogHost(&host);
    }
    // The dialog goes first, while the host, clock and responder it may still call are in place.
    // The editor is emptied before it is destroyed, and the set it shows outlives it as a member.
    // The variables are unset before the store is reopened, so the store no longer points into the
    // temporary folder.
    void TearDown() override {
        dialog.reset();
        SetDialogHost(nullptr);
        editor->Clear();
        editor.reset();
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        SetInstalledDataFolder("");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    // Mode, StartObject and Anchor are assigned before show, because showing the window is what
    // puts them to use. The new dialog replaces the one from an earlier call, which is destroyed
    // here, so a reference returned before is no longer valid. An anchor of -1 means none.
    TFCollega& Open(TCollegaMode mode, TOKWoggetto* start = nullptr, std::int32_t anchor = -1) {
        dialog = std::make_unique<TFCollega>();
        dialog->Mode = mode;
        dialog->StartObject = start;
        dialog->Anchor = anchor;
        dialog->show();
        clock.Advance(600);  // the start object is taken once the window is up
        return *dialog;
    }
    // Builds a hypertext in a local set, saves it under the fixture's folder and returns the path;
    // the set is gone on return, so the file is what remains. The first text becomes the cover, so
    // the list must not be empty. Pages are numbered from 0 in the order given: the second text is
    // page 1 in the links the tests build. A subfolder in the name has to exist already.
    std::string SavedHypertext(const char* name, const std::vector<std::string>& pages) {
        TOKWset other;
        other.NewDocument();
        TOKWtesto* first = nullptr;
        for (const std::string& p : pages) {
            TOKWtesto* page = testkit::AddPage(other, p);
            if (!first) first = page;
        }
        other.Header().SetI32(hdr::CoverPage, first->Index());
        const std::string path = folder.path().toStdString() + "/" + name;
        EXPECT_TRUE(other.SaveToFile(path));
        return path;
    }

    // Separate folders keep the sources apart: options, the user's data, installed data and the
    // documents. They are declared first and so destroyed last, after the objects that may have
    // files in them.
    QTemporaryDir config, home, installed, folder;
    ScriptedAnswers responder;
    ManualClock clock;
    TOKWset set;
    std::int32_t coverId = -1, secondId = -1;
    // Looks the page up by its index on each call, so tests keep the number rather than a pointer.
    TOKWoggetto* Page(std::int32_t id) { return set.GetObjectAt(testoHtml, id); }
    std::string document;
    std::unique_ptr<TOKWCustomFrameSet> editor;
    testkit::FakeDialogHost host;
    // Declared last, so it would be destroyed before the editor, host and set it refers to, even
    // without the reset in TearDown.
    std::unique_ptr<TFCollega> dialog;
};

// Compares the window with CollegaModeLayout, the table that gives the caption, tabs and active
// tab of a mode, so a changed table entry needs no change here.
TEST_F(LinkDialog, TheWindowShowsTheTabsOfItsMode) {
    using enum TCollegaMode;
    for (const TCollegaMode mode :
         {LinkSelection, EditLink, PickReference, GoToPage, NewPage, PasteTemplate, ChooseFile}) {
        SCOPED_TRACE(int(mode));
        TFCollega& d = Open(mode);
        const TCollegaModeLayout layout = CollegaModeLayout(mode);
        EXPECT_EQ(d.windowTitle().toStdString(), layout.caption);
        int shown = 0;
        // Counts the visible tabs over the whole range. Together with the loop below, which finds
        // the listed tabs visible, an equal count means that no tab outside the layout is shown.
        for (int t = 0; t < ctTabCount; ++t) shown += d.TabShown(TCollegaTab(t)) ? 1 : 0;
        EXPECT_EQ(shown, int(layout.tabs.size()));
        for (const auto& [tab, caption] : layout.tabs) {
            EXPECT_TRUE(d.TabShown(tab));
            EXPECT_EQ(d.TabCaption(tab).toStdString(), TabCaptionIndent + caption);
        }
        EXPECT_EQ(d.ActiveTab(), layout.activeTab);
        EXPECT_EQ(d.BokNotChange->isVisible(), mode == LinkSelection);
        d.BCancelClick();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
}

TEST_F(LinkDialog, ChooseAnchorWaitsForAnAnchorClickedInThePreview) {
    // No anchor is known yet: -1 marks that, the box is red and Ok is disabled, although a page is
    // already selected. In this mode the page alone is not a complete choice.
    TFCollega& d = Open(TCollegaMode::ChooseAnchor, Page(coverId), -1);
    EXPECT_EQ(d.OKWListViewPag->GetSelectedId(), coverId);
    EXPECT_EQ(d.EditAncor->Value(), -1);
    EXPECT_TRUE(d.EditAncor->styleSheet().contains("red"));
    EXPECT_FALSE(d.BOk->isEnabled());
    EXPECT_TRUE(d.LabelChoose->isVisible());

    // Stands in for the anchor the preview would report: a small object with the anchor status and
    // reference number 5, tied to the open hypertext. PreviewDoLink is called directly, so no
    // position in the preview has to be found and clicked.
    TOKWoggetto anchor;
    anchor.SetKind(shortObj);
    anchor.SetHypertext(&set);
    anchor.SetStatus(status::small::Anchor);
    anchor.Rec().Set<rec::small::Reference>(5);
    d.PreviewDoLink(&anchor);
    EXPECT_EQ(d.EditAncor->Value(), 5);
    EXPECT_TRUE(d.BOk->isEnabled());
    // The box blinks three times on the clock, then stays in the window colour.
    clock.Advance(1000);
    // The blinking runs on the manual clock, so one advance of 1000 ms plays it to its end without
    // waiting. The count and the final style show that it stopped rather than being caught between
    // two blinks.
    EXPECT_EQ(d.AnchorBlinkCount(), 3);
    EXPECT_EQ(d.EditAncor->styleSheet(), "background-color: palette(base);");
    d.BOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_NE(d.ChosenObject, nullptr);
    EXPECT_EQ(d.ChosenObject->Index(), coverId);
    EXPECT_FALSE(d.JumpNow);
    // The dialog's Anchor field still holds the -1 it was opened with; the clicked 5 is what
    // EditAncor shows.
    EXPECT_EQ(d.Anchor, -1);
}

// An anchor clicked in the preview belongs to its page: another page chosen
// empties the anchor box (a link would otherwise go to that page at an
// anchor of the first); an anchor the opener gave stays through the start.
TEST_F(LinkDialog, AnAnchorClickedGoesWhenAnotherPageIsChosen) {
    TOKWoggetto anchor;
    anchor.SetKind(shortObj);
    anchor.SetHypertext(&set);
    anchor.SetStatus(status::small::Anchor);
    anchor.Rec().Set<rec::small::Reference>(5);

    // Opens with anchor 3 of the link itself. Taking the start page at opening also selects a
    // page, and that selection must not empty the box, or an existing link would lose its anchor
    // just by being edited.
    TFCollega& d = Open(TCollegaMode::NewSpecialLink, Page(coverId), 3);
    EXPECT_EQ(d.OKWListViewPag->GetSelectedId(), coverId);
    EXPECT_EQ(d.EditAncor->Value(), 3) << "the link's own anchor";
    d.PreviewDoLink(&anchor);
    EXPECT_EQ(d.EditAncor->Value(), 5);
    // Choosing the page already chosen is no change, so 5 stays; moving to the second page resets
    // the box to -1 and turns it red again.
    d.SelectPage(coverId);
    EXPECT_EQ(d.EditAncor->Value(), 5) << "the same page keeps it";
    d.SelectPage(secondId);
    EXPECT_EQ(d.EditAncor->Value(), -1);
    EXPECT_TRUE(d.EditAncor->styleSheet().contains("red"));
    d.PreviewDoLink(&anchor);
    // The rule holds for pages reached inside the preview as well: the anchor 5 was clicked on the
    // second page, and following the link to the cover drops it.
    d.PreviewDoLink(Page(coverId));  // a page link followed in the preview
    EXPECT_EQ(d.EditAncor->Value(), -1);
    d.BCancelClick();
}

// A page open in the editor with unsaved edits previews those edits; the
// open hypertext gets no page for it, stays unmodified, and its file on
// disk is not touched.
TEST_F(LinkDialog, UnsavedEditsArePreviewedWithoutTouchingTheDocument) {
    TOKWboxView* body = editor->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    // Typing goes through real key events, so the words stay in the editor's box and are not yet
    // saved into the page. That gap between editor and hypertext is what the dialog has to
    // preview.
    body->FocusAtStart();
    QTest::keyClicks(body, "Fresh ");
    std::string edited;
    body->GetPlainText(edited);
    ASSERT_NE(edited.find("Fresh"), std::string::npos);
    // Counts the page slots, not just the pages in use: a temporary page added for the preview and
    // deleted afterwards could leave a slot behind, which CountUsed would not be expected to show.
    const std::int32_t pageSlots = set.Count(testoHtml);
    const bool setModified = set.Modified;
    const std::string saved = ReadAll(document);

    TFCollega& d = Open(TCollegaMode::GoToPage, Page(coverId));
    EXPECT_TRUE(d.CopyPreviewShown());
    EXPECT_TRUE(d.LabelUpdated->isVisible());
    // The copy has its own view, PreviewTmp, while Preview shows pages as the hypertext holds
    // them. The typed word stands before the old text because the caret was at the start.
    EXPECT_NE(BodyText(*d.PreviewTmp).find("Fresh Cover words"), std::string::npos) << BodyText(*d.PreviewTmp);
    EXPECT_EQ(set.Count(testoHtml), pageSlots);
    EXPECT_EQ(set.Modified, setModified);
    // The editor's own text is read again, since making the copy must not move, save or drop what
    // the user has typed.
    std::string after;
    body->GetPlainText(after);
    EXPECT_EQ(after, edited);

    // Another page: back to the normal preview.
    d.SelectPage(secondId);
    EXPECT_FALSE(d.CopyPreviewShown());
    EXPECT_NE(BodyText(*d.Preview).find("Second words"), std::string::npos);
    // Showing the edited page again and closing changes nothing either.
    d.SelectPage(coverId);
    EXPECT_TRUE(d.CopyPreviewShown());
    d.BOkClick();
    // Accepting is checked as well as browsing: confirming a page with unsaved edits leaves the
    // slots, the modified flag and the bytes on disk as they were.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(set.Count(testoHtml), pageSlots);
    EXPECT_EQ(set.Modified, setModified);
    EXPECT_EQ(ReadAll(document), saved);
}

// The copy of the edited page reads its bytes as the hypertext does: a
// Central European page previews in code page 1250.
TEST_F(LinkDialog, TheEditedPagesPreviewReadsItInTheHypertextsCodePage) {
    // Charset 238 is the Windows East European set, whose code page is 1250. It is set before
    // typing, so the letters are stored as bytes of that page.
    set.SetFontCharSet(238);
    TOKWboxView* body = editor->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->FocusAtStart();
    // A committed input method string brings in letters that simple key clicks may not produce, in
    // one event and without a keyboard layout.
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8("Prohl\u00e9dn\u011bte "));
    QApplication::sendEvent(body, &typed);
    TFCollega& d = Open(TCollegaMode::GoToPage, Page(coverId));
    ASSERT_TRUE(d.CopyPreviewShown());
    TOKWboxView* copy = d.PreviewTmp->GetMainPageBox();
    ASSERT_NE(copy, nullptr);
    // In code page 1250 the two accented letters are the bytes E9 and EC. The plain d is written
    // as \x64 because a hex escape takes in all hex digits that follow it: \xE9 followed directly
    // by d would be read as one number, E9D.
    EXPECT_NE(BodyText(*d.PreviewTmp).find("Prohl\xE9\x64n\xECte Cover"), std::string::npos) << BodyText(*d.PreviewTmp);
    EXPECT_EQ(copy->TextCodePage(), 1250);
}

// The three blocks share one document, so the counts build on each other: used after Cancel, used
// + 1 after the empty page, used + 2 after the copy.
TEST_F(LinkDialog, NewPageMakesAnEmptyOrACopiedPageAndCancelMakesNothing) {
    const std::int32_t used = set.CountUsed(testoHtml);
    {
        TFCollega& d = Open(TCollegaMode::NewPage);
        EXPECT_EQ(d.ActiveTab(), ctEmpty);
        d.BCancelClick();
        EXPECT_EQ(set.CountUsed(testoHtml), used);
    }
    {
        TFCollega& d = Open(TCollegaMode::NewPage);
        d.BOkClick();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // The dialog makes the page itself and moves the editor to it, so an accepted run gives
        // the opener no object to act on. Callers must not take a null ChosenObject for a cancel
        // here; result() tells the two apart.
        EXPECT_EQ(d.ChosenObject, nullptr);
        ASSERT_EQ(set.CountUsed(testoHtml), used + 1);
        const std::int32_t shown = editor->MainPageNumber();
        EXPECT_NE(shown, coverId);
        // Both fixture pages contain the word "words", so its absence shows that the new page
        // copied neither of them.
        EXPECT_EQ(BodyText(*editor).find("words"), std::string::npos);
    }
    {
        TFCollega& d = Open(TCollegaMode::NewPage);
        // Copying needs a source page, so the test picks one and checks that Ok is enabled before
        // pressing it.
        d.SetActiveTab(ctCopyPage);
        d.SelectPage(secondId);
        ASSERT_TRUE(d.BOk->isEnabled());
        d.BOkClick();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        ASSERT_EQ(set.CountUsed(testoHtml), used + 2);
        EXPECT_NE(BodyText(*editor).find("Second words"), std::string::npos) << BodyText(*editor);
    }
}

// Unlike a new page, a paste changes the page in the editor: the number of pages and the page
// shown stay the same, and both texts are found there afterwards.
TEST_F(LinkDialog, PastePagePastesTheTextOnlyAtTheCaret) {
    const std::int32_t used = set.CountUsed(testoHtml);
    TOKWboxView* body = editor->GetMainPageBox();
    body->FocusAtStart();
    // The paste goes to the editor's active control at its caret, so both are set before the
    // dialog opens and takes the focus.
    editor->SetActiveControl(body);
    TFCollega& d = Open(TCollegaMode::PastePage);
    EXPECT_EQ(d.ActiveTab(), ctCopyPage);
    EXPECT_TRUE(d.CBsfondo->isVisible());
    EXPECT_FALSE(d.CBsfondo->isChecked());
    d.SelectPage(secondId);
    d.BOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(set.CountUsed(testoHtml), used);
    EXPECT_EQ(editor->MainPageNumber(), coverId);
    const std::string text = BodyText(*editor);
    EXPECT_NE(text.find("Second words"), std::string::npos) << text;
    EXPECT_NE(text.find("Cover words"), std::string::npos) << text;
}

// A page exported from a hypertext names it in its page marker; a copy of
// the hypertext beside the page is found even when the marker names a
// folder of another machine, and "From hypertext..." moves to its page.
TEST_F(LinkDialog, AHandWrittenMarkerReachesItsPage) {
    const std::string book = SavedHypertext("book.okw", {"<Z S0 >Book cover", "<Z S0 >Book chapter"});
    const std::string html = folder.path().toStdString() + "/chapter.htm";
    {
        QFile f(QString::fromStdString(html));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The marker holds the page number, a semicolon and the path of the hypertext, here page 1
        // of a file on drive D. That folder does not exist for the test, so only the file name can
        // lead to the book.okw lying beside the page.
        f.write(
            "<html><head>\n<!-- pagOndix=\"1;D:\\old\\place\\book.okw\" "
            "-->\n</head><body><p>Exported</p></body></html>\n");
    }
    // The list of Html files starts in the folder of this option, so it is written before the tab
    // is opened.
    WriteOptionString("LinkFromH", folder.path().toStdString());
    TFCollega& d = Open(TCollegaMode::NewPage);
    d.SetActiveTab(ctHtml);
    d.HtmlFiles->setCurrentItem(d.HtmlFiles->FindCaption("chapter.htm"));
    EXPECT_TRUE(d.BHyp->isVisible());
    EXPECT_TRUE(d.LabelHtmlSource->text().contains("book.okw"));
    d.FromHypertextClick();
    EXPECT_EQ(d.ActiveTab(), ctCopyOther);
    // The selection is the 1 from the marker, and page 1 is the second text given to
    // SavedHypertext, "Book chapter". Landing on the cover instead would give 0.
    EXPECT_EQ(d.OKWListViewAI->GetSelectedId(), 1);
    EXPECT_NE(BodyText(*d.PreviewAI).find("Book chapter"), std::string::npos);
    d.BOkClick();
    EXPECT_NE(BodyText(*editor).find("Book chapter"), std::string::npos) << BodyText(*editor);
    // The folder is stored again with a closing slash, although the option was written without
    // one.
    EXPECT_EQ(ReadOptionString("LinkFromH"), folder.path().toStdString() + "/");
}

TEST_F(LinkDialog, AnotherHypertextPageBecomesARelativeLink) {
    // Saving does not have to create folders, so the subfolder is made before the hypertext is
    // saved into it.
    QDir().mkpath(folder.path() + "/sub");
    const std::string other = SavedHypertext("sub/other.okw", {"<Z S0 >Other cover", "<Z S0 >Other page"});
    std::vector<TOKWoggetto*> linked;
    TFCollega& d = Open(TCollegaMode::EditLink);
    d.OnLink = [&](QObject*, TOKWoggetto* o) { linked.push_back(o); };
    d.ShowHypertextPage(other, 1, false);
    EXPECT_EQ(d.ActiveTab(), ctOther);
    // The link is relative to the document's folder: site.okw lies in the folder itself and the
    // target in its sub, which leaves sub\other.okw. Folders are parted by a backslash whatever
    // the platform, and the page number follows the bar.
    EXPECT_EQ(d.BuildHypertextLink(), "ondix://sub\\other.okw|1");
    d.BOkClick();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // The callback runs once for one Ok. The object it gets is not registered: the dialog hands
    // over a link without adding an address to the hypertext's own lists.
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0]->GetName(), "ondix://sub\\other.okw|1");
    EXPECT_FALSE(linked[0]->Registered());
    EXPECT_EQ(ReadOptionString("LinkFromAI"), folder.path().toStdString() + "/sub/");
}

// A link is document text: a hypertext whose name is outside ASCII is shown
// by its name and stored in the document's code page, and the link finds
// the file again.
TEST_F(LinkDialog, AHypertextNamedOutsideAsciiIsLinkedInTheDocumentsCodePage) {
    // The name on disk is UTF-8, where the accented letter takes the two bytes C3 A9. In the link
    // the same letter is the single byte E9, so comparing a link with a file name byte by byte
    // would fail.
    const std::string other = SavedHypertext("caf\xC3\xA9.okw", {"<Z S0 >Cover", "<Z S0 >Menu"});
    std::vector<TOKWoggetto*> linked;
    TFCollega& d = Open(TCollegaMode::EditLink);
    d.OnLink = [&](QObject*, TOKWoggetto* o) { linked.push_back(o); };
    d.ShowHypertextPage(other, 1, false);
    EXPECT_EQ(d.EditFileAI->text(), QString::fromStdString(other));
    EXPECT_EQ(d.ElinkAI->text(), QString::fromUtf8("ondix://caf\u00E9.okw|1"));
    d.BOkClick();
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0]->GetName(), "ondix://caf\xE9.okw|1");
    std::string file;
    bool self = false;
    std::int32_t page = -1;
    // Reads the stored link back the way the document does: the byte E9 turns into C3 A9 again and
    // the document's folder is put in front, giving the full path the file was saved under, with
    // page 1.
    ASSERT_TRUE(set.ParseHypertextLink(linked[0]->GetName(), file, self, page));
    EXPECT_EQ(file, other);
    EXPECT_EQ(page, 1);
}

TEST_F(LinkDialog, AnUntitledDocumentIsOfferedASaveBeforeLinkingToAnotherHypertext) {
    // The name given by the host decides whether the document counts as untitled, so changing it
    // is enough, although the set itself was saved in SetUp.
    host.DocumentName = "Untitled";
    for (const int answer : {idYes, idNo}) {
        SCOPED_TRACE(answer);
        responder.answers = {answer};
        responder.messages.clear();
        TFCollega& d = Open(TCollegaMode::EditLink);
        // Opening the tab asks the question, not Ok: without a folder of its own the document has
        // nothing a link could be relative to. The queued answer must therefore be in place before
        // this call.
        d.SetActiveTab(ctOther);
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages[0], "To establish correct references you should save the hypertext.");
        if (answer == idYes) {
            // The save as fails here (the fake answers false): the window
            // still closes without a choice, and nothing was made.
            EXPECT_EQ(host.SaveAsCalls, 1);
            EXPECT_EQ(d.ChosenObject, nullptr);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(d.result(), QDialog::Rejected);
        } else {
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.FileListAI->Directory(), "");  // the drives
            d.BCancelClick();
        }
    }
}

TEST_F(LinkDialog, AnEmailAddressIsStoredWithItsSchemeAndAnEmptyChoiceStaysOpen) {
    TFCollega& d = Open(TCollegaMode::EditLink);
    d.SetActiveTab(ctInternet);
    // An empty notepad starts an address at once.
    ASSERT_EQ(set.CountUsed(internetLink), 1);
    // Switching the kind to Mail applies to the address that is being started, which is still in
    // its caption editor.
    d.RGkind->setCurrentIndex(int(TAddressKind::Mail));
    TOKWoggetto* typed = d.OKWListViewInt->GetSelectedObject();
    ASSERT_NE(typed, nullptr);
    // What the user types ends the caption edit, which calls back.
    d.OKWListViewInt->StopEditing(true);
    // The selected object is asked for again because ending the edit calls back into the dialog,
    // which may have changed the selection.
    typed = d.OKWListViewInt->GetSelectedObject();
    typed->SetName("me@example.org");
    // The name was typed without a scheme; AddressEdited adds mailto: for the chosen kind, so the
    // stored address is a complete link.
    d.AddressEdited();
    EXPECT_EQ(d.OKWListViewInt->GetSelectedObject()->GetName(), "mailto:me@example.org");

    // The current item and the selection are separate in a Qt item view, so both are cleared to
    // leave nothing chosen. Ok then has no address to return and keeps the window open.
    d.OKWListViewInt->setCurrentItem(nullptr);
    d.OKWListViewInt->clearSelection();
    d.BOkClick();
    EXPECT_TRUE(d.isVisible());
    d.OKWListViewInt->SelectObject(typed->GetId());
    d.BOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_NE(d.ChosenObject, nullptr);
    EXPECT_EQ(d.ChosenObject->GetName(), "mailto:me@example.org");
    EXPECT_FALSE(d.ChosenObject->Registered());
    // TakeLinkObject passes ownership of the unregistered link to the caller. ChosenObject still
    // points to the same object, so it is valid just as long as the taken pointer lives.
    std::unique_ptr<TOKWoggetto> link = d.TakeLinkObject();
    EXPECT_EQ(link.get(), d.ChosenObject);
}

// An address is typed into the notepad's caption editor; one longer than the
// link record's field is kept whole, never cut short nor refused.
TEST_F(LinkDialog, AnAddressLongerThanItsFieldIsKeptWhole) {
    TFCollega& d = Open(TCollegaMode::EditLink);
    d.SetActiveTab(ctInternet);
    // The empty notepad has already started an address; its edit is ended first, so the loop's own
    // additions open the caption editor in a known state.
    d.OKWListViewInt->StopEditing(true);
    const struct {
        TAddressKind kind;
        std::string typed;
    } rows[] = {
        {TAddressKind::Http, "http://" + std::string(120, 'a')},  // 127 characters: the field's own length
        {TAddressKind::Http, "http://" + std::string(121, 'a')},  // 128
        {TAddressKind::Http, "http://example.org/?q=" + std::string(300, 'q')},  // far beyond it
        {TAddressKind::Mail, std::string(115, 'm') + "@e.org"},                  // "mailto:" + 121
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed.size());
        d.RGkind->setCurrentIndex(int(row.kind));
        d.AddAddress(row.kind);
        TOKWoggetto* added = d.OKWListViewInt->GetSelectedObject();
        ASSERT_NE(added, nullptr);
        responder.messages.clear();
        // Types into the caption editor that AddAddress opened. The object was fetched before
        // this, so the checks below also show that the edit kept the same object instead of
        // replacing it.
        ASSERT_TRUE(testkit::TypeIntoOpenEditor(*d.OKWListViewInt, QString::fromLatin1(row.typed.c_str())));
        const std::string expected = row.kind == TAddressKind::Mail ? "mailto:" + row.typed : row.typed;
        // The whole address is read through LinkAddress and compared with the row's caption, so
        // neither the stored nor the shown form is shortened.
        EXPECT_EQ(added->LinkAddress(), expected);
        ASSERT_NE(d.OKWListViewInt->currentItem(), nullptr);
        EXPECT_EQ(d.OKWListViewInt->currentItem()->text(0).toStdString(), expected);
        EXPECT_TRUE(responder.messages.empty());
    }
}

TEST_F(LinkDialog, AnUnregisteredStartAddressFindsItsRowByTheDocumentsCodePage) {
    // A second address is added before the wanted one, so a dialog that merely selected the first
    // row would fail.
    testkit::Add(set, internetLink, "http://example.org/a");
    TOKWoggetto* cafe = testkit::Add(set, internetLink, "http://example.org/Caf\xe9");
    // This object has the same address as the row but is not registered, so no id leads to the row
    // and the text has to match. The byte E9 must be compared in the document's code page; the row
    // itself shows the letter as Unicode.
    std::unique_ptr<TOKWoggetto> start = set.NewLinkObject("http://example.org/Caf\xe9");
    ASSERT_FALSE(start->Registered());
    TFCollega& d = Open(TCollegaMode::LinkSelection, start.get());
    EXPECT_EQ(d.ActiveTab(), ctInternet);
    EXPECT_EQ(d.OKWListViewInt->GetSelectedId(), cafe->GetId());
    ASSERT_NE(d.OKWListViewInt->currentItem(), nullptr);
    EXPECT_EQ(d.OKWListViewInt->currentItem()->text(0), QStringLiteral("http://example.org/Caf\u00e9"));
}

TEST_F(LinkDialog, PasteTemplateListsTheTemplatesAndCopiesTheOneShown) {
    QDir().mkpath(home.path() + "/tavora/Templates");
    TOKWset t;
    t.NewDocument();
    TOKWtesto* page = testkit::AddPage(t, "<Z S0 >Template body");
    t.Header().SetI32(hdr::CoverPage, page->Index());
    // The templates are looked up below XDG_DATA_HOME, which the fixture points at its home
    // folder. The file is saved before the dialog opens, so the list finds it.
    ASSERT_TRUE(t.SaveToFile(home.path().toStdString() + "/tavora/Templates/Letter.okw"));
    TOKWboxView* body = editor->GetMainPageBox();
    body->FocusAtStart();
    editor->SetActiveControl(body);
    TFCollega& d = Open(TCollegaMode::PasteTemplate);
    EXPECT_EQ(d.ActiveTab(), ctTemplate);
    EXPECT_EQ(d.ModelliList->Directory(), home.path().toStdString() + "/tavora/Templates/");
    // No row was picked by the test: the dialog previews a template on opening, and Ok is enabled
    // at once.
    EXPECT_NE(BodyText(*d.PreviewMod).find("Template body"), std::string::npos);
    ASSERT_TRUE(d.BOk->isEnabled());
    d.BOkClick();
    EXPECT_NE(BodyText(*editor).find("Template body"), std::string::npos);
}

TEST_F(LinkDialog, OkWhileACaptionIsEditedEndsTheEditAndStaysOpen) {
    TFCollega& d = Open(TCollegaMode::EditLink);
    d.SetActiveTab(ctInternet);  // the empty notepad starts an address at once
    // The caption editor is a line edit inside the list, so finding one proves that an edit is in
    // progress when Ok is pressed.
    ASSERT_NE(d.OKWListViewInt->findChild<QLineEdit*>(), nullptr);
    d.BOkClick();
    EXPECT_TRUE(d.isVisible());
    // The first Ok was spent on closing the caption editor; with no edit left, the second confirms
    // the address.
    d.BOkClick();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(LinkDialog, NextSlideFollowsThePagesSlideTarget) {
    // The slide target is an object id that combines the kind of object with its index, so it is
    // built with MakeObjectId rather than from the bare page number. The value -1 means there is
    // no next slide.
    Page(coverId)->Rec().Set<rec::page::SlidePage>(MakeObjectId(testoHtml, secondId));
    Page(secondId)->Rec().Set<rec::page::SlidePage>(-1);
    TFCollega& d = Open(TCollegaMode::ChoosePage, Page(coverId));
    ASSERT_TRUE(d.CopyPreviewShown());  // the editor shows the cover: its copy is previewed
    // NextSlide is given the view it comes from. For the cover that is PreviewTmp; after the step
    // the second page, which is not open in the editor, is shown in Preview, so later calls pass
    // that one.
    d.NextSlide(d.PreviewTmp);
    EXPECT_EQ(d.OKWListViewPag->GetSelectedId(), secondId);
    EXPECT_FALSE(d.CopyPreviewShown());
    EXPECT_NE(BodyText(*d.Preview).find("Second words"), std::string::npos);
    // A page without a next slide stays.
    d.NextSlide(d.Preview);
    EXPECT_EQ(d.OKWListViewPag->GetSelectedId(), secondId);
    Page(secondId)->Rec().Set<rec::page::SlidePage>(MakeObjectId(testoHtml, coverId));
    // Following the target back to the cover returns to the page the editor has open, so the
    // preview switches to the copy again.
    d.NextSlide(d.Preview);
    EXPECT_EQ(d.OKWListViewPag->GetSelectedId(), coverId);
    EXPECT_TRUE(d.CopyPreviewShown());
}

// A click on a page selects it (preview and both Ok buttons); a double
// click confirms it.
TEST_F(LinkDialog, AClickedPageIsChosenAndADoubleClickConfirms) {
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice);
        TFCollega& d = Open(TCollegaMode::LinkSelection);
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.SetActiveTab(ctPage);
        // Starts without a selection and with Ok disabled, so the enabled buttons checked later
        // can only come from the click.
        d.OKWListViewPag->clearSelection();
        ASSERT_FALSE(d.BOk->isEnabled());
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < d.OKWListViewPag->topLevelItemCount(); ++i)
            if (TOKWListView::ItemId(d.OKWListViewPag->topLevelItem(i)) == secondId)
                item = d.OKWListViewPag->topLevelItem(i);
        ASSERT_NE(item, nullptr);
        // The rectangle is in the coordinates of the list's viewport, so the mouse events below
        // are sent to the viewport and not to the list widget.
        const QPoint at = d.OKWListViewPag->visualItemRect(item).center();
        if (twice) {
            // What a mouse sends: a click, then the double click.
            QTest::mouseClick(d.OKWListViewPag->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(d.OKWListViewPag->viewport(), Qt::LeftButton, {}, at);
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.ChosenObject, Page(secondId));
        } else {
            QTest::mouseClick(d.OKWListViewPag->viewport(), Qt::LeftButton, {}, at);
            EXPECT_EQ(d.PreviewedPage(), secondId);
            EXPECT_TRUE(d.BOk->isEnabled());
            EXPECT_TRUE(d.BokNotChange->isEnabled());
            EXPECT_TRUE(d.isVisible());
        }
    }
}

TEST_F(LinkDialog, ConfirmingInASearchBoxOnlySearches) {
    TFCollega& d = Open(TCollegaMode::GoToPage, Page(coverId));
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Setting the focus takes effect in an active window, hence the wait above. With the focus in
    // the search box, Ok means search: the page found is selected and previewed, and the window
    // stays open.
    d.EditPag->setFocus();
    d.EditPag->setText("Second");
    d.BOkClick();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.OKWListViewPag->GetSelectedId(), secondId);
    EXPECT_EQ(d.PreviewedPage(), secondId);
}

// Each list remembers its folder, and only a list that was opened.
TEST_F(LinkDialog, OnlyTheFoldersOfOpenedListsAreStored) {
    // The options are emptied first, so a value found later must have been written by the dialog.
    for (const char* option : {"LinkFromDisk", "LinkFromAI", "LinkFromH"}) WriteOptionString(option, "");
    TFCollega& d = Open(TCollegaMode::LinkSelection);
    d.BCancelClick();
    for (const char* option : {"LinkFromDisk", "LinkFromAI", "LinkFromH"}) EXPECT_EQ(ReadOptionString(option), "");
    WriteOptionString("LinkFromDisk", folder.path().toStdString());
    TFCollega& again = Open(TCollegaMode::LinkSelection);
    // Opening the tab is what makes the disk list count as used. Its folder is then stored even
    // though the window is cancelled, while the two lists left alone keep their empty options.
    again.SetActiveTab(ctFile);
    again.BCancelClick();
    EXPECT_EQ(ReadOptionString("LinkFromDisk"), folder.path().toStdString() + "/");
    EXPECT_EQ(ReadOptionString("LinkFromAI"), "");
    EXPECT_EQ(ReadOptionString("LinkFromH"), "");
}

TEST_F(LinkDialog, AFileFromDiskIsEmbeddedAndChosen) {
    {
        QFile f(folder.path() + "/notes.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("some notes");
    }
    WriteOptionString("LinkFromDisk", folder.path().toStdString());
    TFCollega& d = Open(TCollegaMode::ChooseFile);
    // An empty archive shows the disk.
    EXPECT_EQ(d.PageControlZip->currentIndex(), 0);
    EXPECT_FALSE(d.LabelZipSel->isVisible());
    d.RvFileListViewZip->setCurrentItem(d.RvFileListViewZip->FindCaption("notes.txt"));
    ASSERT_TRUE(d.BOk->isEnabled());
    d.BOkClick();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    ASSERT_NE(d.ChosenObject, nullptr);
    EXPECT_EQ(d.ChosenObject->Kind(), genLink);
    // A file is embedded in the hypertext and registered there, unlike an internet address, which
    // is returned as an unregistered object.
    EXPECT_TRUE(d.ChosenObject->Registered());
    EXPECT_EQ(d.ChosenObject->Rec().Byte(84), 0);  // a run is confirmed first
    EXPECT_NE(d.ChosenObject->GetName().find("notes"), std::string::npos) << d.ChosenObject->GetName();
    // The next showing starts on the archive, which now holds it.
    TFCollega& again = Open(TCollegaMode::ChooseFile);
    // Page 0 of the control is the disk and page 1 the archive. The first run started on 0 because
    // nothing was embedded yet; now the archive holds the notes.
    EXPECT_EQ(again.PageControlZip->currentIndex(), 1);
    again.BCancelClick();
}

// A file the window adds for another window, from the disk list or with
// Browse..., goes when that one is cancelled (nothing uses it yet), and
// stays when it is confirmed.
TEST_F(LinkDialog, AFileAddedForAnotherWindowGoesWhenThatWindowIsCancelled) {
    const QString notes = folder.path() + "/notes.txt";
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("some notes");
    }
    WriteOptionString("LinkFromDisk", folder.path().toStdString());
    for (const bool browse : {false, true})
        for (const bool confirmed : {true, false}) {
            SCOPED_TRACE(std::string(browse ? "Browse..." : "the disk list") +
                         (confirmed ? ", the opener confirmed" : ", the opener cancelled"));
            TKeptDialog opener(nullptr, "Opener");
            opener.show();
            // Counted anew in each round, because the files of confirmed rounds stay in the
            // hypertext and raise the starting number.
            const std::int32_t files = set.CountUsed(genLink);
            {
                // The chooser is destroyed at the end of this block, before the opener is closed.
                // The count after the block shows that the file outlives its chooser, and that its
                // fate hangs on the opener's result.
                TFCollega chooser(&opener);
                chooser.Mode = TCollegaMode::ChooseFile;
                chooser.show();
                clock.Advance(600);
                // The disk page is chosen explicitly: once a confirmed round has left a file in
                // the archive, the window starts on the archive instead.
                chooser.PageControlZip->setCurrentIndex(0);
                if (browse) {
                    // Browse opens a modal file dialog, which the runner answers by selecting the
                    // notes. A dialog of another type is rejected, so an unexpected window makes
                    // the test fail instead of hanging.
                    SetModalRunner([&](QDialog& dialog) {
                        auto* files = qobject_cast<QFileDialog*>(&dialog);
                        if (!files) return int(QDialog::Rejected);
                        files->selectFile(notes);
                        return int(QDialog::Accepted);
                    });
                    chooser.BbrowseImage->click();
                    SetModalRunner({});
                } else {
                    chooser.RvFileListViewZip->setCurrentItem(chooser.RvFileListViewZip->FindCaption("notes.txt"));
                    chooser.BOkClick();
                }
                ASSERT_EQ(chooser.result(), QDialog::Accepted);
                ASSERT_NE(chooser.ChosenObject, nullptr);
            }
            EXPECT_EQ(set.CountUsed(genLink), files + 1);
            if (confirmed)
                opener.accept();
            else
                opener.reject();
            EXPECT_EQ(set.CountUsed(genLink), confirmed ? files + 1 : files);
        }
}

// The browse button embeds the file it is given and closes at once, as the
// choice of the window, whatever the mode; a cancelled browse changes nothing.
TEST_F(LinkDialog, BrowsingEmbedsTheChosenFileInEveryFileMode) {
    const std::string path = folder.path().toStdString() + "/movie.swf";
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("FWS");
    }
    for (const TCollegaMode mode : {TCollegaMode::ChooseFile, TCollegaMode::PickReference}) {
        SCOPED_TRACE(int(mode));
        const std::int32_t files = set.CountUsed(genLink);
        TFCollega& d = Open(mode);
        d.SetActiveTab(ctFile);
        // The cancelled browse comes first: the window stays open and the count is unchanged, so
        // the single file counted later belongs to the second browse.
        SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        d.BbrowseImage->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(set.CountUsed(genLink), files);
        std::vector<TOKWoggetto*> linked;
        d.OnLink = [&](QObject*, TOKWoggetto* o) { linked.push_back(o); };
        SetModalRunner([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files) return int(QDialog::Rejected);
            files->selectFile(QString::fromStdString(path));
            return int(QDialog::Accepted);
        });
        d.BbrowseImage->click();
        SetModalRunner({});
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.JumpNow);
        ASSERT_NE(d.ChosenObject, nullptr);
        EXPECT_EQ(d.ChosenObject->Kind(), genLink);
        EXPECT_EQ(set.CountUsed(genLink), files + 1);
        // The choice is reported through OnLink once, with the same object as ChosenObject,
        // although Ok was never pressed.
        ASSERT_EQ(linked.size(), 1u);
        EXPECT_EQ(linked[0], d.ChosenObject);
    }
}

TEST_F(LinkDialog, DeleteSelectedAsksTheMainWindowOnlyWhenItCanDelete) {
    auto link = set.NewLinkObject("http://example.org/");
    link->Register(-1);
    // Register has entered the address in the hypertext, so release gives up the pointer without
    // deleting an object the set still lists.
    TOKWoggetto* address = link.release();
    TFCollega& d = Open(TCollegaMode::EditLink);
    d.SetActiveTab(ctInternet);
    EXPECT_FALSE(d.BcestinaInternet->isVisible());
    d.BCancelClick();

    // Set before the second dialog is opened, and the button is there from the start.
    host.DeleteAvailable = true;
    TFCollega& again = Open(TCollegaMode::EditLink);
    again.SetActiveTab(ctInternet);
    ASSERT_TRUE(again.BcestinaInternet->isVisible());
    again.OKWListViewInt->SelectObject(address->GetId());
    again.BcestinaInternet->click();
    // The dialog deletes nothing itself: it passes the selected objects to the host, which here
    // just records them.
    ASSERT_EQ(host.Deleted.size(), 1u);
    EXPECT_EQ(host.Deleted[0], std::vector<TOKWoggetto*>{address});
    // F1 is the main window's help for the dialog.
    QTest::keyClick(&again, Qt::Key_F1);
    EXPECT_EQ(host.HelpCalls, 1);
}

TEST_F(LinkDialog, TheHtmlImportWarningIsShownOnce) {
    const std::string html = folder.path().toStdString() + "/plain.htm";
    {
        QFile f(QString::fromStdString(html));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p>Imported words</p></body></html>\n");
    }
    WriteOptionString("LinkFromH", folder.path().toStdString());
    const std::int32_t used = set.CountUsed(testoHtml);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        responder.messages.clear();
        TFCollega& d = Open(TCollegaMode::NewPage);
        d.SetActiveTab(ctHtml);
        d.HtmlFiles->setCurrentItem(d.HtmlFiles->FindCaption("plain.htm"));
        EXPECT_FALSE(d.BHyp->isVisible());  // no page marker
        ASSERT_TRUE(d.BOk->isEnabled());
        d.BOkClick();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // The first run gets the one warning and the second none. Both runs import the page, so
        // the count is used + 1 after run 0 and used + 2 after run 1.
        EXPECT_EQ(responder.messages.size(), run == 0 ? 1u : 0u);
        EXPECT_EQ(set.CountUsed(testoHtml), used + run + 1);
        EXPECT_NE(BodyText(*editor).find("Imported words"), std::string::npos) << BodyText(*editor);
    }
    // The option remembers that the warning was shown, which is why other tests write "1" here to
    // keep it out of their messages.
    EXPECT_EQ(ReadOptionString("impHTML"), "1");
}

// "New page by copying Html page" reads the page into the dialog's own
// hypertext in the code page of the open one: a UTF-8 page keeps every
// letter in the preview, in the imported title and in the new page, and
// nothing is counted as lost.
TEST_F(LinkDialog, AnHtmlPageIsReadInTheOpenHypertextsCodePage) {
    struct Case {
        int charset;
        const char* title;  // UTF-8
        const char* text;
        const char* titleBytes;  // in the hypertext's code page
        const char* textBytes;
    };
    // Charset 238 stands for code page 1250 and 204 for 1251. The first Cyrillic letter of the
    // second title, for example, is CF in 1251. Plain letters after an escape are again written as
    // \x65\x63 so that they are not read as part of the hex number.
    const Case cases[] = {
        {238, "V\u00fdlet do \u010cech", "P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148",
         "V\xFDlet do \xC8\x65\x63h", "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2"},
        {204, "\u041f\u0440\u0438\u0432\u0435\u0442", "\u0421\u044a\u0435\u0448\u044c \u0435\u0449\u0451",
         "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD1\xFA\xE5\xF8\xFC \xE5\xF9\xB8"},
    };
    WriteOptionString("LinkFromH", folder.path().toStdString());
    // Suppresses the import warning, so any message in the loop would be about the page itself,
    // such as letters lost.
    WriteOptionString("impHTML", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        // The code page is set before the dialog opens, since the dialog's own hypertext has to
        // take it over for the preview.
        set.SetFontCharSet(c.charset);
        {
            QFile f(folder.path() + "/page.htm");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QString::fromUtf8("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body><p>%2</p>"
                                      "</body></html>\n")
                        .arg(QString::fromUtf8(c.title), QString::fromUtf8(c.text))
                        .toUtf8());
        }
        responder.messages.clear();
        TFCollega& d = Open(TCollegaMode::NewPage);
        d.SetActiveTab(ctHtml);
        d.CBpreview->setChecked(true);
        d.CBfast->setChecked(false);
        d.HtmlFiles->setCurrentItem(d.HtmlFiles->FindCaption("page.htm"));
        EXPECT_NE(BodyText(*d.PreviewHtml).find(c.textBytes), std::string::npos) << BodyText(*d.PreviewHtml);
        // The imported page lives in the dialog's own hypertext, so its index is looked up in
        // HtmlSet and not in the open document.
        TOKWoggetto* imported = d.HtmlSet().GetObjectAt(testoHtml, d.PreviewHtml->MainPageNumber());
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(imported->Rec().GetStr<rec::page::Title>(), c.titleBytes);
        // Taken after the preview, so the + 1 below counts just the page that Ok makes.
        const std::int32_t used = set.CountUsed(testoHtml);
        ASSERT_TRUE(d.BOk->isEnabled());
        d.BOkClick();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(set.CountUsed(testoHtml), used + 1);
        EXPECT_NE(BodyText(*editor).find(c.textBytes), std::string::npos) << BodyText(*editor);
        // The part after << is evaluated when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();
    }
}

// "New page by copying Html page" with a page whose picture lies outside
// its folder: the previews that follow each click in the list ask nothing
// and warn of nothing; OK asks as the Import window asks, Cancel (the
// default) makes nothing and keeps the window, No copies the page read
// without the picture and says so once, Yes reads it with the picture.
TEST_F(LinkDialog, PicturesOutsideThePagesFolderAreAskedAboutAtOk) {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The picture lies one level above the html folder that holds both pages, so ../pic.jpg leaves
    // the folder the pages are read from.
    ASSERT_TRUE(picture.save(folder.path() + "/pic.jpg", "JPG"));
    QDir().mkpath(folder.path() + "/html");
    for (const char* name : {"/html/page.htm", "/html/other.htm"}) {
        QFile f(folder.path() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p>Imported words <img src=\"../pic.jpg\" alt=Alt></p></body></html>\n");
    }
    WriteOptionString("LinkFromH", folder.path().toStdString() + "/html");
    WriteOptionString("impHTML", "1");
    const std::int32_t used = set.CountUsed(testoHtml);
    for (const int answer : {idCancel, idNo, idYes}) {
        SCOPED_TRACE(answer);
        responder.messages.clear();
        TFCollega& d = Open(TCollegaMode::NewPage);
        d.SetActiveTab(ctHtml);
        d.CBpreview->setChecked(true);
        // With fast reading off the preview reads the whole page, picture included, which makes it
        // the case where a question would most likely be asked.
        d.CBfast->setChecked(false);  // the whole page in the preview
        for (const char* name : {"page.htm", "other.htm", "page.htm"})
            d.HtmlFiles->setCurrentItem(d.HtmlFiles->FindCaption(name));
        EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();
        // Counted after the previews and before Ok, so the difference is what the answer brought
        // about.
        const std::int32_t pages = set.CountUsed(testoHtml);
        // One answer is enough for each round; a message after the question falls back to the
        // default answer.
        responder.answers = {answer};
        d.BOkClick();
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_NE(responder.messages[0].find("Allow the folder"), std::string::npos) << responder.messages[0];
        if (answer == idCancel) {
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(set.CountUsed(testoHtml), pages);
            EXPECT_EQ(responder.messages.size(), 1u);
            // The cancelled question left the window open, so the test closes it before the next
            // round.
            d.BCancelClick();
            continue;
        }
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(set.CountUsed(testoHtml), pages + 1);
        EXPECT_NE(BodyText(*editor).find("Imported words"), std::string::npos) << BodyText(*editor);
        // The page copied is the one read at OK: without the picture its
        // alternative text stands in the text.
        EXPECT_EQ(BodyText(*editor).find("Alt") != std::string::npos, answer == idNo) << BodyText(*editor);
        // No gives two messages, the question and then one notice naming the picture and the page
        // it was left out of. Yes gives the question alone, as nothing is missing.
        if (answer == idNo) {
            ASSERT_EQ(responder.messages.size(), 2u);
            EXPECT_NE(responder.messages[1].find("the picture ../pic.jpg (page.htm)"), std::string::npos)
                << responder.messages[1];
        } else {
            EXPECT_EQ(responder.messages.size(), 1u);
        }
    }
    // Over the three rounds Cancel adds no page, and No and Yes add one each.
    EXPECT_EQ(set.CountUsed(testoHtml), used + 2);
}

}  // namespace
}  // namespace tavora

// The application ends before the program's statics do.
TAVORA_TEST_APPLICATION(QApplication);
