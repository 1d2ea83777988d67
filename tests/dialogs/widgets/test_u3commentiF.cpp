// The special-objects dialog run standalone: the fake host for the main
// window, an editor showing a page (the show-window link lives in its text)
// and scripted answers for the window-name question.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3datiFinestra.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWstatus.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

// Runs the dialog for annotations, html, programs and show-window links without a main window, and
// checks the records and blocks it writes. The fixture supplies a host, an editor showing a page,
// a fixed user name and ready answers for questions, so that no test waits for a person. Open with
// nullptr makes a new object, which the test takes over from SpecialObject after OK; with an
// object it changes that one. A show-window object keeps its settings in a separate link object,
// found by a reference in the page's working text, so the editor must show a page before such a
// dialog opens.
class SpecialObjects : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        // The responder goes in early, so a message raised during the rest of the setup is
        // answered rather than shown.
        SetMessageResponder(&responder);
        SetClock(&clock);
        SharedTimer().SetEnabled(true);
        // The user name is global and serves as the default author of an annotation, so it is
        // fixed for the test and put back in TearDown.
        savedUser = CurrentEnvironment().userName;
        CurrentEnvironment().userName = "tester";
        set.NewDocument();
        host.Set = &set;
        SetDialogHost(&host);
        TOKWtesto* page = testkit::AddPage(set, "<Z S0 >Here");
        target = testkit::AddPage(set, "<Z S0 >There");
        target->SetName("Target page");
        editor = std::make_unique<TOKWCustomFrameSet>();
        editor->SetLinkedOKWset(&set);
        editor->resize(400, 300);
        editor->show();
        // The page can only be shown once the editor knows the set; from here on the host has an
        // active page for PageText() to ask for.
        editor->SetMainPageNumber(page->Index());
        host.EditorView = editor.get();
    }
    void TearDown() override {
        // The runner captures the fixture, and the host, clock and responder are its members, so
        // the global pointers to them are cleared before the fixture is destroyed.
        SetModalRunner({});
        SetDialogHost(nullptr);
        editor->Clear();
        editor.reset();
        CurrentEnvironment().userName = savedUser;
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    // Opens the dialog on the object (nullptr: a new one, on the sheet of tag).
    std::unique_ptr<TFcommenti> Open(TOKWoggetto* object, int tag = TFcommenti::stShowWindow) {
        auto d = std::make_unique<TFcommenti>();
        // The object and the starting sheet are handed over as fields, so they are filled in
        // before show().
        d->SpecialObject = object;
        d->StartTab = tag;
        d->show();
        return d;
    }
    // Tells whether the sheet is offered at all, not whether it is the one in front.
    static bool TabShown(TFcommenti& d, QWidget* sheet) { return d.Tabs->isTabVisible(d.Tabs->indexOf(sheet)); }
    // Answers the window-name question: an empty entry, Cancel, or a name.
    void AnswerNames(std::vector<std::string> answers) {
        // The runner keeps its own copy of the answers and uses them from the front. Once they run
        // out it rejects, so a dialog that goes on asking cannot loop for ever.
        SetModalRunner([this, answers = std::move(answers)](QDialog& box) mutable {
            ++questions;
            if (answers.empty()) return int(QDialog::Rejected);
            const std::string answer = answers.front();
            answers.erase(answers.begin());
            if (answer == "<cancel>") return int(QDialog::Rejected);
            // The entry is found by its object name, so a box shown through this runner with an
            // answer left must contain a line edit called ValueEdit.
            box.findChild<QLineEdit*>("ValueEdit")->setText(QString::fromStdString(answer));
            return int(QDialog::Accepted);
        });
    }
    // The working copy the editor edits (and the dialog puts the link in).
    TOKWtesto* PageText() {
        TOKWpage* page = host.ActivePage();
        // The working copy comes first because the editor's changes are made there; the stored
        // text serves only when there is none.
        return page->WorkText ? page->WorkText : page->DocText;
    }

    ManualClock clock;
    QTemporaryDir config;
    testkit::FakeDialogHost host;
    struct : IMessageResponder {
        int Answer(const MessageRequest& r) override { return DefaultAnswer(r.kind); }
    } responder;
    std::string savedUser;
    // Declared before the editor, so that the set is destroyed after the editor that uses it.
    TOKWset set;
    TOKWtesto* target = nullptr;
    std::unique_ptr<TOKWCustomFrameSet> editor;
    // Counts the questions put, rejected ones included. AnswerNames does not reset it, so a test
    // with several rounds has to.
    int questions = 0;
};

TEST_F(SpecialObjects, AnnotationIsStoredEscapedAndShownBack) {
    auto d = Open(nullptr, TFcommenti::stAnnotation);
    EXPECT_EQ(d->Tabs->currentWidget(), d->TSannotazione);
    EXPECT_EQ(d->windowTitle(), "Insert object");
    // A program to run on the server is never made anew.
    EXPECT_FALSE(TabShown(*d, d->TSProgramma));
    EXPECT_TRUE(TabShown(*d, d->TShtml));
    // A new annotation starts with the current user as author, here the name set by the fixture.
    EXPECT_EQ(d->Eannot->text(), "tester");
    d->Eannot->setText("Ann");
    d->MemoAnn->setPlainText("a <b>bold</b> & more\nsecond");
    d->CBinhtml->setChecked(true);
    d->BOkClick();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    // The new object is not registered with the set, so the test owns it and has to free it.
    std::unique_ptr<TOKWoggetto> note(d->SpecialObject);
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->Registered());
    EXPECT_EQ(note->Status(), 10);
    // The block is the author's line, then the text with each line ended by CR LF. The angle
    // brackets become &lt; and &gt;, the ampersand becomes &#38;, so a typed tag stays text.
    EXPECT_EQ(note->MainBlock()->Bytes(), "Ann\r\na &lt;b&gt;bold&lt;/b&gt; &#38; more\r\nsecond\r\n");
    EXPECT_EQ(note->Rec().Get<rec::small::Imported>(), 1);

    // Reopened: the tag is shown as typed; Cancel leaves the escaped block.
    const std::string stored = note->MainBlock()->Bytes();
    // The new dialog is opened before the old one is destroyed; the note belongs to the test and
    // outlives both.
    d = Open(note.get());
    EXPECT_EQ(d->windowTitle(), "Modify annotation");
    EXPECT_FALSE(TabShown(*d, d->TShtml));
    EXPECT_FALSE(TabShown(*d, d->TSlancia));
    EXPECT_EQ(d->Eannot->text(), "Ann");
    EXPECT_EQ(d->MemoAnn->toPlainText(), "a <b>bold</b> & more\nsecond");
    EXPECT_TRUE(d->CBinhtml->isChecked());
    d->reject();
    // The memo showed the text unescaped, and Cancel must not write that form back.
    EXPECT_EQ(note->MainBlock()->Bytes(), stored);

    // An older block whose author runs past 48 characters has no author
    // line: the user's name stays and the whole text is the annotation.
    const std::string longAuthor(60, 'x');
    // The first line has 60 characters, over the limit of 48, so it counts as text. The memo then
    // shows both lines, without the final line break.
    note->SetMainBlock(std::make_unique<TMemoryStream>(longAuthor + "\r\nrest\r\n"));
    d = Open(note.get());
    EXPECT_EQ(d->Eannot->text(), "tester");
    EXPECT_EQ(d->MemoAnn->toPlainText().toStdString(), longAuthor + "\nrest");
}

// A comment taken from an imported page goes back as it came: Ok without a
// change keeps it byte for byte, and an edit keeps it unescaped, with the
// page's line ends and no line break added at its end.
TEST_F(SpecialObjects, AnImportedCommentStaysAsThePageHadIt) {
    const struct {
        std::string block, edited, expected;
    } cases[] = {
        {"n.n.\r\n IE hack ", " IE fix ", "n.n.\r\n IE fix "},
        {"n.n.\r\n a <b>x</b> &amp; y ", " a <b>x</b> &amp; z ", "n.n.\r\n a <b>x</b> &amp; z "},
        {"n.n.\r\n\nline one\nline two\n", "\nline one\nline 2", "n.n.\r\n\nline one\nline 2\n"},
        {"n.n.\r\n#include virtual=\"/f.html\" ", "#include virtual=\"/g.html\" ",
         "n.n.\r\n#include virtual=\"/g.html\" "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // The object lives on the stack and is only told which set it belongs to, so both dialogs
        // of the round must be done with it before the round ends.
        TOKWoggetto note;
        note.SetKind(shortObj);
        note.SetHypertext(&set);
        note.SetStatus(status::small::Comment);
        note.Rec().Set<rec::small::Imported>(1);
        note.SetMainBlock(std::make_unique<TMemoryStream>(c.block));
        auto d = Open(&note);
        d->BOkClick();
        // An untouched text must not go through escaping or a change of line ends: even the
        // trailing space and the bare line feeds count in this comparison.
        EXPECT_EQ(note.MainBlock()->Bytes(), c.block);
        d = Open(&note);
        d->MemoAnn->setPlainText(QString::fromStdString(c.edited));
        d->BOkClick();
        EXPECT_EQ(note.MainBlock()->Bytes(), c.expected);
    }
}

TEST_F(SpecialObjects, ExistingObjectsKeepTheirSheet) {
    const struct {
        std::uint8_t status;
        const char* caption;
    } cases[] = {{11, "Modify Html/script"}, {12, "Modify program"}, {13, "Modify show window"}};
    for (const auto& c : cases) {
        TOKWoggetto object;
        object.SetKind(shortObj);
        object.SetHypertext(&set);
        object.SetStatus(c.status);
        // -1 means that there is no link yet, so the show-window case also checks that the dialog
        // opens without one.
        object.Rec().Set<rec::small::Reference>(-1);
        // Only the program gets a block; the other two kinds are opened with none.
        if (c.status == 12) object.SetMainBlock(std::make_unique<TMemoryStream>("prog.cgi\r\n-a\r\n"));
        auto d = Open(&object);
        EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
        int shown = 0;
        // Adds one for each sheet on offer, so a total of 1 proves that an existing object cannot
        // be turned into another kind.
        for (QWidget* sheet : {d->TShtml, d->TSProgramma, d->TSannotazione, d->TSlancia}) shown += TabShown(*d, sheet);
        EXPECT_EQ(shown, 1) << c.caption;
        EXPECT_EQ(d->Bedita->isVisible(), c.status == 13);
        if (c.status == 12) {
            EXPECT_EQ(d->MemoProg->toPlainText(), "prog.cgi\n-a");
            d->MemoProg->setPlainText("other.cgi");
            d->BOkClick();
            EXPECT_EQ(object.Status(), 12);
            // The memo hides the final line break and OK puts it back; the old argument line is
            // gone because the whole text is replaced.
            EXPECT_EQ(object.MainBlock()->Bytes(), "other.cgi\r\n");
        }
    }
}

TEST_F(SpecialObjects, ShowWindowAsksForANameAndWritesItsLink) {
    // Cancel in the name question goes back to the dialog; nothing is made.
    auto d = Open(nullptr);
    EXPECT_EQ(d->Tabs->currentWidget(), d->TSlancia);
    EXPECT_TRUE(d->WindowData->isVisible());
    // With no name in the window data, OK has to ask for one.
    d->WindowData->SetNome("");
    // The empty answer makes the dialog ask again and the second one cancels, which gives the two
    // questions counted below.
    AnswerNames({"", "<cancel>"});
    d->BOkClick();
    EXPECT_EQ(questions, 2);
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->SpecialObject, nullptr);

    // A name of 25 characters is stored cut to 19.
    questions = 0;
    // The same dialog is used again after the failed OK. Of the letters a to y the first 19 are
    // kept, so the stored name ends in s.
    AnswerNames({"abcdefghijklmnopqrstuvwxy"});
    d->TargetObject = target;
    d->BOkClick();
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(d->result(), QDialog::Accepted);
    std::unique_ptr<TOKWoggetto> show(d->SpecialObject);
    EXPECT_EQ(show->Status(), 13);
    // The object itself holds just a reference; the window's settings go into the block of the
    // link.
    EXPECT_FALSE(show->HasMainBlock());
    // The object was not inserted in the page, so the text it belongs to is set by hand, for the
    // reopened dialog to look up the link there.
    show->OwnerText = PageText();
    TOKWoggetto* link = PageText()->GetObjectByRef(show->Rec().Get<rec::small::Reference>());
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(link->Kind(), speclink);
    EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 1);
    EXPECT_EQ(link->Rec().Get<rec::slink::OpenMode>(), 2);
    EXPECT_EQ(link->Rec().GetStr<rec::slink::WindowName>(), "abcdefghijklmnopqrs");
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), target->GetId());
    ASSERT_NE(link->MainBlock(), nullptr);
    EXPECT_EQ(link->MainBlock()->Size(), 22);
    // Kept for comparison: choosing a frame later must leave this record as it is.
    const std::string settings = link->MainBlock()->Bytes();

    // Reopened: the link is shown; the frame case keeps the settings record.
    d = Open(show.get());
    EXPECT_EQ(d->LinkObject, link);
    EXPECT_EQ(d->LabelPag->text(), "(Target page)");
    EXPECT_TRUE(d->Bedita->isEnabled());
    EXPECT_EQ(d->WindowData->Nome(), "abcdefghijklmnopqrs");
    d->RGsep->SetItemIndex(1);
    // The handler is called directly after the choice is set, and it is what brings up the field
    // for the frame's name.
    d->RGsepClick();
    EXPECT_TRUE(d->EditN->isVisible());
    d->EditN->setText("frameA");
    d->BOkClick();
    // The same link object is changed in place: the open mode goes from 2 to 1 and the name is
    // replaced, while the settings block stays for a later return to a window.
    EXPECT_EQ(link->Rec().Get<rec::slink::OpenMode>(), 1);
    EXPECT_EQ(link->Rec().GetStr<rec::slink::WindowName>(), "frameA");
    EXPECT_EQ(link->MainBlock()->Bytes(), settings);

    // Closing the main window.
    d = Open(show.get());
    EXPECT_TRUE(d->EditN->isVisible());
    d->WindowTabs->setCurrentWidget(d->TSchiudi);
    EXPECT_FALSE(d->RGappare->isVisible());
    d->EfinNome->setEditText("win");
    d->CBchiudi->setChecked(true);
    d->BOkClick();
    // The action goes from 1 to 2 for closing, and the ticked box is stored as -2 in the anchor
    // field.
    EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 2);
    EXPECT_EQ(link->Rec().Get<rec::slink::Anchor>(), -2);
    EXPECT_EQ(link->Rec().GetStr<rec::slink::WindowName>(), "win");
    // Opening once more checks the way back: the action selects the closing sheet and the anchor
    // value ticks the box.
    d = Open(show.get());
    EXPECT_EQ(d->WindowTabs->currentWidget(), d->TSchiudi);
    EXPECT_TRUE(d->CBchiudi->isChecked());
}

}  // namespace
}  // namespace tavora

// The tests create widgets, which Qt allows only once a QApplication exists, so that class is
// named here.
TAVORA_TEST_APPLICATION(QApplication);
