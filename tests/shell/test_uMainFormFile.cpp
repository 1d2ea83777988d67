// The main window with a document, driven as a user drives it: start with no
// document, make a new hypertext, type, make a word bold, save it, close,
// start again with the file on the command line and find the text; the save
// question when closing; recent files and backups.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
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

class MainFormFile : public testkit::MainWindowFixture {
protected:
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }

    std::string Path(const char* name) const { return data.path().toStdString() + "/" + name; }
};

// Two copies sharing one settings folder: the list stored at close is
// the other copy's as it stands then, with this run's files last (newest)
// and the files this run found gone left out, five at most.
TEST_F(MainFormFile, TheRecentFilesOfTwoCopiesAreMergedAtClose) {
    ASSERT_TRUE(form->close());
    form.reset();
    for (int i = 0; i < 5; ++i) WriteProgramString("RecentFile", std::to_string(i), "");
    WriteProgramString("RecentFile", "0", Path("a.okw"));
    WriteProgramString("RecentFile", "1", Path("b.okw"));
    Start({"tavora"});
    form->AddRecentFile(Path("c.okw"));
    form->AddRecentFile(Path("b.okw"));
    // The other copy closes meanwhile with a list of its own.
    WriteProgramString("RecentFile", "0", Path("a.okw"));
    WriteProgramString("RecentFile", "1", Path("d.okw"));
    WriteProgramString("RecentFile", "2", Path("e.okw"));
    WriteProgramString("RecentFile", "3", Path("f.okw"));
    WriteProgramString("RecentFile", "4", Path("b.okw"));
    form->RemoveRecentFile(Path("a.okw"));
    ASSERT_TRUE(form->close());
    form.reset();
    std::vector<std::string> stored;
    for (int i = 0; i < 5; ++i) stored.push_back(ReadProgramString("RecentFile", std::to_string(i)));
    EXPECT_EQ(stored,
              (std::vector<std::string>{Path("d.okw"), Path("e.okw"), Path("f.okw"), Path("c.okw"), Path("b.okw")}));
}

TEST_F(MainFormFile, ANewHypertextIsTypedSavedAndOpenedAgain) {
    // Started without a document: a blank hypertext in the editor.
    ASSERT_NE(Body(), nullptr);
    EXPECT_EQ(form->FileName, "Untitled");
    form->Action("FileNew")->trigger();
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->TOKWbox::ReadOnly);

    body->setFocus();
    QTest::keyClicks(body, "Plain and strong words");
    EXPECT_TRUE(form->IsModified());
    // "strong" made bold with Ctrl+B.
    body->SetSelectionAndRepaint({body->FirstBodyIndex(), 10}, {body->FirstBodyIndex(), 16});
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->FontAt(12).Style & fsBold);

    saveAs = Path("words.okw");
    form->Action("FileSaveAs")->trigger();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(saveAs)))
        << (responder.messages.empty() ? "" : responder.messages.back());
    EXPECT_EQ(form->FileName, saveAs);
    EXPECT_FALSE(form->IsModified());
    EXPECT_TRUE(form->windowTitle().startsWith("words.okw"));
    EXPECT_TRUE(form->close());
    form.reset();
    EXPECT_EQ(ReadOptionString("LastFile"), saveAs);
    EXPECT_EQ(ReadProgramString("RecentFile", "0"), saveAs);

    // Started again with the file on the command line.
    Start({"tavora", saveAs});
    EXPECT_EQ(form->FileName, saveAs);
    body = Body();
    ASSERT_NE(body, nullptr);
    const TOKWparag& p = *body->Paragraphs[std::size_t(body->FirstBodyIndex())];
    EXPECT_EQ(p.Text, "Plain and strong words");
    EXPECT_TRUE(p.FontAt(12).Style & fsBold);
    EXPECT_FALSE(p.FontAt(3).Style & fsBold);
    EXPECT_FALSE(p.FontAt(18).Style & fsBold);
}

TEST_F(MainFormFile, ClosingWithUnsavedChangesAsksAndCancelKeepsTheWindow) {
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "unsaved");
    responder.answers = {idCancel};
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_FALSE(responder.messages.empty());
    EXPECT_EQ(responder.messages.back(), "Save modifications to Untitled?");

    // No: closes without writing anything.
    responder.answers = {idNo};
    EXPECT_TRUE(form->close());
}

TEST_F(MainFormFile, AnUntitledDocumentAsksForANameAndACancelledDialogKeepsTheProgram) {
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "x");
    responder.answers = {idYes};
    saveAs.clear();  // the save dialog is cancelled
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormFile, CtrlZUndoesTypingAndTheUndoButtonFollowsTheList) {
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(form->Action("UndoButton")->isEnabled());
    body->setFocus();
    QTest::keyClicks(body, "typed");
    EXPECT_TRUE(form->Action("UndoButton")->isEnabled());
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    body = Body();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, "");
    EXPECT_FALSE(form->Action("UndoButton")->isEnabled());
    // Ctrl+U underlines the selection.
    QTest::keyClicks(body, "under");
    body->SetSelectionAndRepaint({body->FirstBodyIndex(), 0}, {body->FirstBodyIndex(), 5});
    QTest::keyClick(body, Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->FontAt(2).Style & fsUnderline);
}

TEST_F(MainFormFile, RecentFilesMoveToTheEndAndKeepFive) {
    std::vector<std::string> files;
    for (const char* name : {"a.okw", "b.okw", "c.okw", "d.okw", "e.okw", "f.okw"}) {
        files.push_back(Path(name));
        form->AddRecentFile(files.back());
    }
    ASSERT_EQ(form->RecentFiles.size(), 5u);
    EXPECT_EQ(form->RecentFiles.front().first, files[1]);  // the oldest went
    form->AddRecentFile(files[2]);
    EXPECT_EQ(form->RecentFiles.size(), 5u);
    EXPECT_EQ(form->RecentFiles.back().first, files[2]);
    // Letter case: one entry; removal needs the exact spelling.
    std::string upper = files[3];
    upper.replace(upper.size() - 5, 1, "D");
    form->AddRecentFile(upper);
    EXPECT_EQ(form->RecentFiles.size(), 5u);
    form->RemoveRecentFile(upper);
    EXPECT_EQ(form->RecentFiles.size(), 5u);
    form->RemoveRecentFile(files[3]);
    EXPECT_EQ(form->RecentFiles.size(), 4u);
    // Only hypertexts are listed.
    form->AddRecentFile(Path("notes.txt"));
    EXPECT_EQ(form->RecentFiles.size(), 4u);
    EXPECT_EQ(form->LastFileName, Path("notes.txt"));
}

TEST_F(MainFormFile, ABackupOpensAsARestoredCopy) {
    saveAs = Path("doc.okw");
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "kept");
    form->Action("FileSaveAs")->trigger();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(saveAs), QString::fromStdString(Path("doc.bak"))));
    form->OpenByExtension(Path("doc.bak"), false);
    EXPECT_NE(form->FileName.find("doc-restored-backup"), std::string::npos) << form->FileName;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(form->FileName)));
    body = Body();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, "kept");
}

TEST_F(MainFormFile, AFileThatIsNoHypertextIsRefusedCleanly) {
    const std::string bad = Path("broken.okw");
    QFile f(QString::fromStdString(bad));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RAVO but nothing else");
    f.close();
    form->OpenByExtension(bad, false);
    EXPECT_EQ(form->FileName, "Untitled");
    for (const auto& entry : form->RecentFiles) EXPECT_NE(entry.first, bad);
    EXPECT_FALSE(responder.messages.empty());
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
