// Reader and editor mode of the main window, driven as a user drives it: the
// Edit / Preview button and the "Read only / Preview" item switch the page
// between editable and read-only with the menus following; a hypertext with
// an edit password opens as a reader and asks for the password before
// editing; Cover and Contents show their pages in either mode.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/u3opzHyp.h"
#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormMode : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        // The password box: records what it shows, types the scripted text
        // and confirms or cancels.
        SetModalRunner([this](QDialog& dialog) {
            ++passwordBoxes;
            boxCaption = dialog.windowTitle().toStdString();
            if (auto* label = dialog.findChild<QLabel*>()) boxPrompt = label->text().toStdString();
            if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("ValueEdit"))) {
                masked = edit->echoMode() == QLineEdit::Password;
                edit->setText(QString::fromStdString(typed));
            }
            return confirm ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    void TearDown() override {
        // The window goes before the password box it may still reach.
        form.reset();
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }

    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    bool BodyReadOnly() {
        TOKWboxView* body = Body();
        return body && body->TOKWbox::ReadOnly;
    }
    bool EditorMode() const { return form->Action("EditButton")->isChecked(); }
    bool ReadOnlyItemChecked() const { return form->Action("HypertextReadOnly")->isChecked(); }
    bool MenuShown(const char* name) const { return form->Menu(name)->menuAction()->isVisible(); }

    // A page added to the open hypertext; its index.
    std::int32_t AddPage() {
        TOKWset& set = form->mainOKWset();
        auto* page = new TOKWtesto;
        page->SetKind(testoHtml);
        page->SetHypertext(&set);
        page->Release();
        page->InitNew();
        page->Register(-1);
        return page->Index();
    }

    // Saves the open hypertext with a contents page of its own and, when
    // given, an edit password kept in the header as older files keep it,
    // then opens it as a user would.
    void SaveAndOpen(const std::string& password) {
        TOKWset& set = form->mainOKWset();
        contentsPage = AddPage();
        set.Header().SetI32(hdr::ContentsPage, contentsPage);
        if (!password.empty()) {
            set.Header().SetByte(hdr::EditProtected, 1);
            set.Header().SetStr(hdr::EditPassword, 16, password);
        }
        saveAs = data.path().toStdString() + "/site.okw";
        form->Action("FileSaveAs")->trigger();
        ASSERT_FALSE(form->IsModified()) << (responder.messages.empty() ? "" : responder.messages.back());
        form->OpenByExtension(saveAs, false);
        ASSERT_EQ(form->FileName, saveAs);
        QApplication::processEvents();
    }

    std::int32_t contentsPage = -1;
    // The password box.
    int passwordBoxes = 0;
    std::string typed, boxCaption, boxPrompt;
    bool confirm = true;
    bool masked = false;
};

TEST_F(MainFormMode, TheButtonAndTheItemSwitchBetweenReaderAndEditor) {
    // A new hypertext starts in editor mode, no question asked.
    ASSERT_TRUE(EditorMode());
    ASSERT_NE(Body(), nullptr);
    EXPECT_FALSE(BodyReadOnly());
    EXPECT_FALSE(ReadOnlyItemChecked());
    EXPECT_TRUE(MenuShown("Inserisci1"));
    EXPECT_FALSE(form->Toolbar("ToolbarEdit")->isHidden());

    // The button: reader mode, read-only page, reading commands only.
    form->Action("EditButton")->trigger();
    EXPECT_FALSE(EditorMode());
    EXPECT_TRUE(BodyReadOnly());
    EXPECT_TRUE(ReadOnlyItemChecked());
    for (const char* menu : {"Inserisci1", "Formato1", "Internet1", "Opzioni1", "Tabella2", "Immagine2"})
        EXPECT_FALSE(MenuShown(menu)) << menu;
    for (const char* action : {"FileSave", "EditPaste", "NewButton", "BfileSave", "PagePlus"})
        EXPECT_FALSE(form->Action(action)->isVisible()) << action;
    EXPECT_TRUE(form->Action("EditCopy")->isVisible());
    EXPECT_TRUE(form->Toolbar("ToolbarEdit")->isHidden());
    TOKWboxView* body = Body();
    const std::string before = body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text;
    body->setFocus();
    QTest::keyClicks(body, "ignored");
    EXPECT_EQ(Body()->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, before);

    // The item (F11) takes the window back to editor mode; typing works.
    QTest::keyClick(form.get(), Qt::Key_F11);
    EXPECT_TRUE(EditorMode());
    EXPECT_FALSE(ReadOnlyItemChecked());
    EXPECT_FALSE(BodyReadOnly());
    EXPECT_TRUE(MenuShown("Inserisci1"));
    EXPECT_TRUE(form->Action("FileSave")->isVisible());
    EXPECT_FALSE(form->Toolbar("ToolbarEdit")->isHidden());
    // The bars above the page hold their row before anything is chosen.
    for (const char* bar : {"ToolbarFormato", "ToolbarParag"}) EXPECT_FALSE(form->Toolbar(bar)->isHidden()) << bar;
    body = Body();
    body->setFocus();
    QTest::keyClicks(body, "typed");
    EXPECT_EQ(Body()->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, "typed");
    EXPECT_EQ(passwordBoxes, 0);

    // The item again: reader mode.
    form->Action("HypertextReadOnly")->trigger();
    EXPECT_FALSE(EditorMode());
    EXPECT_TRUE(ReadOnlyItemChecked());
    EXPECT_TRUE(BodyReadOnly());
}

TEST_F(MainFormMode, AnEditPasswordOpensAReaderAndGuardsEditorMode) {
    SaveAndOpen("secret");
    // Opened read-only; nothing typed into a reader counts as a change.
    EXPECT_FALSE(EditorMode());
    EXPECT_TRUE(ReadOnlyItemChecked());
    EXPECT_TRUE(BodyReadOnly());
    EXPECT_EQ(passwordBoxes, 0);
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "reader keys");
    EXPECT_FALSE(form->IsModified());
    EXPECT_FALSE(form->EditorModeEntered);

    struct Case {
        const char* via;  // the button or the menu item
        std::string typed;
        bool confirm;
        bool enters;
    } cases[] = {
        {"EditButton", "Secret", true, false},  // letter case counts
        {"HypertextReadOnly", "wrong", true, false},
        {"EditButton", "secret", false, false},  // cancelled: the empty text is checked
        {"EditButton", "", true, false},
        {"HypertextReadOnly", "secret", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.via) + " '" + c.typed + "'");
        typed = c.typed;
        confirm = c.confirm;
        const int boxesBefore = passwordBoxes;
        responder.messages.clear();
        form->Action(c.via)->trigger();
        EXPECT_EQ(passwordBoxes, boxesBefore + 1);
        EXPECT_EQ(boxCaption, "Editor mode");
        EXPECT_EQ(boxPrompt, "Please insert edit password");
        EXPECT_TRUE(masked);
        EXPECT_EQ(EditorMode(), c.enters);
        EXPECT_EQ(ReadOnlyItemChecked(), !c.enters);
        EXPECT_EQ(BodyReadOnly(), !c.enters);
        EXPECT_EQ(MenuShown("Inserisci1"), c.enters);
        EXPECT_EQ(form->EditorModeEntered, c.enters);
        if (c.enters)
            EXPECT_TRUE(responder.messages.empty());
        else
            EXPECT_EQ(responder.messages, std::vector<std::string>{"Password KO!"});
        EXPECT_TRUE(form->Ready);
    }
    // In editor mode typing is a change; back to reader mode asks nothing.
    body = Body();
    body->setFocus();
    QTest::keyClicks(body, "x");
    EXPECT_TRUE(form->IsModified());
    form->Action("EditButton")->trigger();
    EXPECT_FALSE(EditorMode());
    EXPECT_EQ(passwordBoxes, 5);
}

// The password opens the hypertext whatever charset it is given later, and a
// word of the new charset that happens to have the same bytes does not: the
// password set in the properties window (its code page kept beside the
// digest), one kept in clear by an older file, and a digest of an older file
// that says no code page.
TEST_F(MainFormMode, TheEditPasswordSurvivesACharsetSwitch) {
    const QString reka = QString::fromUtf8("\u0159eka");                   // the password, Czech
    const QString sameBytes[] = {QString::fromUtf8("\u0448eka"),           // its 1250 bytes read as 1251
                                 QString::fromUtf8("\u00F8eka"), "?eka"};  // ... as 1252; the lost letter
    const std::string bytes1250 =
        "\xF8"
        "eka";
    enum How { Dialog, ClearInOldFile, DigestWithoutCodePage };
    for (const How how : {Dialog, ClearInOldFile, DigestWithoutCodePage}) {
        for (const int charset : {204, 0}) {
            SCOPED_TRACE(std::to_string(int(how)) + " to charset " + std::to_string(charset));
            form->SetModified(false);
            form->NewBlankDocument();
            TOKWset& set = form->mainOKWset();
            set.SetFontCharSet(238);
            if (how == Dialog) {
                ASSERT_TRUE(ApplyEditPassword(set, bytes1250, 1250));
            } else if (how == DigestWithoutCodePage) {
                set.Header().SetByte(hdr::EditProtected, 1);
                set.Header().SetStr(hdr::EditPassword, 16, EditPasswordMarker);
                set.SetSiteOption("NewPHa_h", DigestLetters(bytes1250, 16).substr(2, 14));
            }
            // The older file's clear text goes into the header on saving.
            SaveAndOpen(how == ClearInOldFile ? bytes1250 : "");
            ASSERT_FALSE(EditorMode());
            form->mainOKWset().SetFontCharSet(charset);
            for (const QString& word : sameBytes) {
                typed = word.toStdString();
                responder.messages.clear();
                form->Action("EditButton")->trigger();
                EXPECT_FALSE(EditorMode()) << typed;
                EXPECT_EQ(responder.messages, std::vector<std::string>{"Password KO!"}) << typed;
            }
            typed = reka.toStdString();
            form->Action("EditButton")->trigger();
            EXPECT_TRUE(EditorMode());
            // Saved under the new charset and opened again: still the same.
            form->SetModified(true);
            form->Action("FileSave")->trigger();
            form->OpenByExtension(saveAs, false);
            ASSERT_FALSE(EditorMode());
            EXPECT_EQ(form->mainOKWset().GetFontCharSet(), charset);
            form->Action("EditButton")->trigger();
            EXPECT_TRUE(EditorMode());
        }
    }
}

TEST_F(MainFormMode, CoverAndContentsShowTheirPagesInBothModes) {
    SaveAndOpen("");
    TOKWset& set = form->mainOKWset();
    const std::int32_t cover = set.GetCoverPage();
    ASSERT_EQ(set.GetContentsPage(), contentsPage);
    ASSERT_NE(cover, contentsPage);
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    ASSERT_TRUE(EditorMode());
    for (bool editor : {true, false}) {
        SCOPED_TRACE(editor ? "editor" : "reader");
        if (EditorMode() != editor) form->Action("EditButton")->trigger();
        form->Action("HypertextContents")->trigger();
        EXPECT_EQ(frameSet->MainPageNumber(), contentsPage);
        form->Action("CoverButton")->trigger();
        EXPECT_EQ(frameSet->MainPageNumber(), cover);
        form->Action("SummaryButton")->trigger();  // hidden, but its command works
        EXPECT_EQ(frameSet->MainPageNumber(), contentsPage);
        form->Action("HypertextCover")->trigger();
        EXPECT_EQ(frameSet->MainPageNumber(), cover);
        EXPECT_EQ(BodyReadOnly(), !editor);
    }
    // Not while another command runs.
    form->CommandReady = false;
    form->Action("HypertextContents")->trigger();
    EXPECT_EQ(frameSet->MainPageNumber(), cover);
    form->CommandReady = true;
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
