// Saving from the main window under faults: the name the user chose is the
// name written, a failed save leaves the document and its undo steps as they
// were, and a document open elsewhere opens as a read-only copy.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/uOKWfile.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/Messages.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MainFormSave : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        form->ShowErrorList = [this](const std::vector<std::string>& lines) { errors = lines; };
    }
    void TearDown() override {
        SetDocumentWriteSeam(nullptr);
        MainWindowFixture::TearDown();
    }
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    std::string Text() {
        TOKWboxView* body = Body();
        return body ? body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text : "(no page)";
    }
    void Type(const char* text) {
        TOKWboxView* body = Body();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, text);
    }
    std::string Path(const char* name) const { return data.path().toStdString() + "/" + name; }

    std::vector<std::string> errors;
};

TEST_F(MainFormSave, TheDocumentIsSavedUnderTheNameTheUserChose) {
    const std::string chosen = Path("my site.okw"), other = Path("my_site.okw");
    std::ofstream(other, std::ios::binary) << "another document";
    Type("first");
    saveAs = chosen;
    form->Action("FileSaveAs")->trigger();
    EXPECT_EQ(form->FileName, chosen);
    EXPECT_TRUE(std::filesystem::exists(chosen));
    // Only the export prefix is made safe.
    EXPECT_EQ(form->mainOKWset().GetExpPrefix(), "my_site");

    Type(" second");
    const std::string before = Slurp(chosen);
    form->Action("BfileSave")->trigger();
    EXPECT_FALSE(Slurp(chosen) == before);
    EXPECT_EQ(form->FileName, chosen);
    EXPECT_EQ(Slurp(other), "another document");
    EXPECT_FALSE(form->IsModified());
}

TEST_F(MainFormSave, AFailedSaveKeepsTheUndoStepsAndTheModifiedState) {
    Type("kept");
    saveAs = Path("doc.okw");
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    Type(" more");
    ASSERT_TRUE(form->IsModified());
    ASSERT_TRUE(form->Action("UndoButton")->isEnabled());
    const std::string before = Slurp(saveAs);

    // The disk is full.
    SetDocumentWriteSeam([](int, const void*, std::size_t, std::int64_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    form->Action("BfileSave")->trigger();
    SetDocumentWriteSeam(nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find(saveAs), std::string::npos) << errors[0];
    EXPECT_TRUE(Slurp(saveAs) == before);
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(Text(), "kept more");
    EXPECT_TRUE(form->Action("UndoButton")->isEnabled());

    // The typing is still undone as one step.
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "kept");
}

// The window that lists why a save failed is titled in the interface's
// language.
TEST_F(MainFormSave, TheSaveFailureWindowIsTitledInEnglish) {
    form->ShowErrorList = nullptr;
    std::string title;
    int rows = 0;
    SetModalRunner([&](QDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        if (auto* list = dialog.findChild<QListWidget*>("ListaErr")) rows = list->count();
        return int(QDialog::Accepted);
    });
    Type("kept");
    saveAs = Path("doc.okw");
    SetDocumentWriteSeam([](int, const void*, std::size_t, std::int64_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    form->Action("FileSaveAs")->trigger();
    SetDocumentWriteSeam(nullptr);
    SetModalRunner({});
    EXPECT_EQ(title, "Saving failed!");
    EXPECT_GT(rows, 0);
}

// "Save current page in HTML" from Save as writes the page as the user sees
// it: the words typed since the page was shown are in the file.
TEST_F(MainFormSave, TheCurrentPageSavedAsHtmlHoldsTheWordsJustTyped) {
    Type("words just typed");
    const std::string folder = Path("site");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    form->ChooseSaveFile = [&](std::string& name, int& filter) {
        name = folder + "/page.htm";
        filter = 3;  // "Save current page in HTML"
        return true;
    };
    form->Action("FileSaveAs")->trigger();
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".htm" &&
            Slurp(entry.path().string()).find("words just typed") != std::string::npos)
            found = true;
    EXPECT_TRUE(found);
}

// A read-only copy saved over the file another window still holds asks
// first (No the default) and, on Yes, stays a read-only copy of what it
// wrote: never a second window writing the same file.
TEST_F(MainFormSave, AReadOnlyCopySavedOverTheFileAnotherWindowHoldsStaysReadOnly) {
    const std::string path = Path("shared.okw");
    Type("shared text");
    saveAs = path;
    form->Action("FileSaveAs")->trigger();
    form->Action("FileNew")->trigger();
    TOKWset elsewhere;
    ASSERT_TRUE(elsewhere.LoadFromFile(path));
    responder.answers = {idYes};
    form->OpenByExtension(path, false);
    ASSERT_TRUE(form->mainOKWset().ReadOnlyCopy);
    form->Action("EditButton")->trigger();
    Type(" mine");
    for (const int answer : {idNo, idYes}) {
        SCOPED_TRACE(answer == idYes ? "Yes" : "No");
        const std::string before = Slurp(path);
        responder.messages.clear();
        responder.defaults.clear();
        responder.answers = {answer};
        form->Action("FileSaveAs")->trigger();
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_NE(responder.messages[0].find("is open in another window or program"), std::string::npos);
        EXPECT_EQ(responder.defaults, std::vector<int>{idNo});
        EXPECT_EQ(form->FileName, "Untitled");
        EXPECT_TRUE(form->mainOKWset().ReadOnlyCopy);
        EXPECT_EQ(form->IsModified(), answer == idNo);
        if (answer == idNo) EXPECT_TRUE(Slurp(path) == before);
        if (answer == idYes) EXPECT_FALSE(Slurp(path) == before);
    }
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("shared.okw [read-only] - ")))
        << form->windowTitle().toStdString();
}

TEST_F(MainFormSave, ADocumentOpenElsewhereOpensAsAReadOnlyCopyOrNotAtAll) {
    const std::string path = Path("shared.okw");
    Type("shared text");
    saveAs = path;
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, path);
    form->Action("FileNew")->trigger();

    // Another window holds the document.
    TOKWset elsewhere;
    ASSERT_TRUE(elsewhere.LoadFromFile(path));

    for (const int answer : {idNo, idYes}) {
        SCOPED_TRACE(answer == idYes ? "Yes" : "No");
        responder.messages.clear();
        responder.answers = {answer};
        form->OpenByExtension(path, false);
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_NE(responder.messages[0].find("is open in another window or program"), std::string::npos);
        EXPECT_EQ(form->FileName, "Untitled");
        // One question, asked before the open document is touched.
        EXPECT_EQ(responder.messages.size(), 1u);
        if (answer == idNo) {
            EXPECT_EQ(Text(), "");
            // Declining is no fault of the file: it stays a recent file.
            bool listed = false;
            for (const auto& entry : form->RecentFiles) listed = listed || entry.first == path;
            EXPECT_TRUE(listed);
        }
        if (answer == idYes) {
            EXPECT_TRUE(form->mainOKWset().ReadOnlyCopy);
            EXPECT_EQ(Text(), "shared text");
            // The title names the file shown and says it is a read-only copy.
            EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("shared.okw [read-only] - ")))
                << form->windowTitle().toStdString();
            EXPECT_FALSE(form->Action("EditButton")->isChecked());
            // So does the address box: the pages shown are the file's.
            EXPECT_EQ(form->HistoryCombo()->currentText().toStdString(),
                      "ondix://" + path + "|" + std::to_string(form->FrameSet()->MainPageNumber()));
            // Changed, its exit question names the file it was read from,
            // the path as it stands (no mark inside it), and says that Yes
            // saves under another name.
            form->Action("EditButton")->trigger();
            Type(" changed");
            ASSERT_TRUE(form->IsModified());
            responder.messages.clear();
            responder.answers = {idCancel};
            EXPECT_FALSE(form->FormCloseQuery());
            EXPECT_EQ(responder.messages, std::vector<std::string>{"Save modifications as a hypertext (Save as...)? " +
                                                                   path + " itself is not written over."});
        }
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
