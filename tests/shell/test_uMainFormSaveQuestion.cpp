// The save question as every command that asks it meets it: a save that is
// cancelled or fails stops the command and nothing of the typed work is
// lost; and a run whose window closes after the question ends its loop.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormSaveQuestion : public testkit::MainWindowFixture {
protected:
    // As the program runs: the main window decides when the run ends.
    MainFormSaveQuestion() { QApplication::setQuitOnLastWindowClosed(false); }
    ~MainFormSaveQuestion() override { QApplication::setQuitOnLastWindowClosed(true); }
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    std::string Path(const char* name) const { return data.path().toStdString() + "/" + name; }
    std::string BodyText() {
        TOKWboxView* body = Body();
        return body ? body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text : std::string("<no page>");
    }
    // A second hypertext on disk, which the commands would open.
    std::string OtherDocument() {
        const std::string other = Path("other.okw");
        if (!QFile::exists(QString::fromStdString(other))) {
            TOKWset set;
            set.NewDocument();
            EXPECT_TRUE(set.SaveToFile(other, 2, TSaveMode::Copy));
        }
        return other;
    }
};

// Every command that asks the save question x a save dialog that is
// cancelled, a writer that fails, and a folder question answered Cancel.
TEST_F(MainFormSaveQuestion, ACancelledOrFailedSaveStopsEveryCommandThatAsks) {
    const std::string other = OtherDocument();
    // A path below a plain file cannot be written by anyone.
    QFile plain(QString::fromStdString(Path("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const std::string examples = program.path().toStdString() + "/share/es_okw";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(examples)));

    struct Command {
        const char* name;
        std::function<void()> run;
    };
    int openDialogs = 0;
    form->ChooseOpenFile = [&](std::string& name) {
        ++openDialogs;
        name = other;
        return true;
    };
    const std::vector<Command> commands = {
        {"new hypertext", [&] { form->Action("FileNew")->trigger(); }},
        {"open", [&] { form->Action("BFileOpen")->trigger(); }},
        {"recent file",
         [&] {
             form->AddRecentFile(other);
             ASSERT_FALSE(form->RecentFiles.empty());
             form->RecentFiles.back().second->trigger();
         }},
        {"drop", [&] { form->FrameSet()->DropFiles({other}, Body()); }},
        {"exit", [&] { form->Action("FileExit")->trigger(); }},
        {"close box", [&] { form->windowHandle()->close(); }},
    };
    struct Save {
        const char* name;
        std::string saveAs;
        std::vector<int> answers;  // after the Yes to the save question
    };
    const std::vector<Save> saves = {
        {"save dialog cancelled", "", {}},
        {"writer fails", Path("plain.txt") + "/doc.okw", {}},
        {"examples folder question cancelled", examples + "/doc.okw", {idCancel}},
    };
    std::vector<std::vector<std::string>> errorLists;
    form->ShowErrorList = [&](const std::vector<std::string>& lines) { errorLists.push_back(lines); };

    // The work is on a second page.
    testkit::AddPage(form->mainOKWset(), "<Z S0 >");
    form->FrameSet()->SetMainPageNumber(1);
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "work");
    for (const Command& command : commands)
        for (const Save& save : saves) {
            SCOPED_TRACE(std::string(command.name) + ", " + save.name);
            responder.messages.clear();
            responder.answers = {idYes};
            responder.answers.insert(responder.answers.end(), save.answers.begin(), save.answers.end());
            saveAs = save.saveAs;
            openDialogs = 0;
            command.run();
            QApplication::processEvents();

            ASSERT_FALSE(responder.messages.empty());
            EXPECT_EQ(responder.messages.front(), "Save modifications to Untitled?");
            EXPECT_EQ(openDialogs, 0);
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->FileName, "Untitled");
            EXPECT_EQ(form->FrameSet()->MainPageNumber(), 1);
            EXPECT_EQ(BodyText(), "work");
            EXPECT_TRUE(form->IsModified());
            EXPECT_TRUE(form->CommandReady);
            EXPECT_TRUE(form->Ready);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(save.saveAs)));
        }
    testkit::KeepPicture(*form, "save_cancelled_work_kept.png");
    EXPECT_FALSE(errorLists.empty());  // the failed writer said why

    // A save that works lets the command go on.
    responder.answers = {idYes};
    saveAs = Path("work.okw");
    form->Action("BFileOpen")->trigger();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(saveAs)));
    EXPECT_EQ(openDialogs, 1);
    EXPECT_EQ(form->FileName, other);
}

// Answers like a real modal box: its own loop runs while it is up.
class ModalResponder : public testkit::ScriptedResponder {
public:
    int Answer(const MessageRequest& request) override {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        return ScriptedResponder::Answer(request);
    }
};

// The run ends when the window closes after the save question, whatever
// the answer and however the close was asked for.
TEST_F(MainFormSaveQuestion, ClosingAfterTheSaveQuestionEndsTheRun) {
    ModalResponder modal;
    SetMessageResponder(&modal);
    struct Case {
        const char* name;
        int answer;
        bool closeBox;
    };
    for (const Case& c : {Case{"Exit, No", idNo, false}, Case{"close box, No", idNo, true},
                          Case{"Exit, Yes", idYes, false}, Case{"close box, Yes", idYes, true}}) {
        SCOPED_TRACE(c.name);
        WriteOptionString("LastFile", "");
        Start({"tavora"});
        saveAs = Path((std::string(c.closeBox ? "box" : "exit") + ".okw").c_str());
        TOKWboxView* body = Body();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "unsaved");
        ASSERT_TRUE(form->IsModified());
        ASSERT_EQ(ReadOptionString("TryRun"), "1");
        modal.messages.clear();
        modal.answers = {c.answer};

        QTimer::singleShot(0, form.get(), [this, closeBox = c.closeBox] {
            if (closeBox)
                form->windowHandle()->close();
            else
                form->Action("FileExit")->trigger();
        });
        bool hung = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&hung] {
            hung = true;
            QCoreApplication::quit();
        });
        guard.start(10000);
        form->RunUntilClosed();
        guard.stop();
        EXPECT_FALSE(hung) << "the loop went on with no window";
        EXPECT_FALSE(form->isVisible());
        ASSERT_FALSE(modal.messages.empty());
        EXPECT_EQ(modal.messages.front(), "Save modifications to Untitled?");
        EXPECT_EQ(QFile::exists(QString::fromStdString(saveAs)), c.answer == idYes);
        EndOfRun();
        EXPECT_EQ(ReadOptionString("TryRun"), "0");
        ASSERT_TRUE(ParseCommandLine());
    }
    SetMessageResponder(&responder);
}

// Cancel keeps the run going: the loop does not end.
TEST_F(MainFormSaveQuestion, CancelAtTheCloseKeepsTheRunGoing) {
    ModalResponder modal;
    SetMessageResponder(&modal);
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "unsaved");
    modal.answers = {idCancel};
    bool stillUp = false;
    QTimer::singleShot(0, form.get(), [&] {
        form->windowHandle()->close();
        // The loop is still running: a later close, answered No, ends it.
        QTimer::singleShot(0, form.get(), [&] {
            stillUp = form->isVisible();
            modal.answers = {idNo};
            form->close();
        });
    });
    form->RunUntilClosed();
    EXPECT_TRUE(stillUp);
    EXPECT_EQ(modal.messages.size(), 2u);
    SetMessageResponder(&responder);
}

// A document saved into a templates folder with "Save as" asks first; each
// answer x the step after it failing (the second dialog cancelled). The
// template command itself saves there without asking, in the user's folder.
TEST_F(MainFormSaveQuestion, TemplatesFolderAsksAndTheTemplateSaveGoesToTheUsersFolder) {
    const std::string templates = home.path().toStdString() + "/tavora/Templates";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(templates)));
    const std::string inTemplates = templates + "/doc.okw";
    const std::string elsewhere = Path("elsewhere.okw");
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "work");
    const struct {
        const char* name;
        std::vector<int> answers;
        std::string secondDialog;  // after No: "" cancels it
        std::string written;
    } cases[] = {
        {"cancel", {idCancel}, "", ""},
        {"no, then the dialog cancelled", {idNo}, "", ""},
        {"no, then another name", {idNo}, elsewhere, elsewhere},
        {"yes", {idYes}, "", inTemplates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(inTemplates));
        QFile::remove(QString::fromStdString(elsewhere));
        form->SetModified(true);
        responder.messages.clear();
        responder.defaults.clear();
        responder.answers = c.answers;
        int dialogs = 0;
        form->ChooseSaveFile = [&](std::string& name, int& filter) {
            filter = 1;
            name = dialogs++ == 0 ? inTemplates : c.secondDialog;
            return !name.empty();
        };
        form->Action("FileSaveAs")->trigger();
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages.front(),
                  "Are you sure you want to save this file as a template? Choose No to change file path.");
        EXPECT_EQ(responder.defaults.front(), idNo);
        EXPECT_EQ(QFile::exists(QString::fromStdString(inTemplates)), c.written == inTemplates);
        EXPECT_EQ(QFile::exists(QString::fromStdString(elsewhere)), c.written == elsewhere);
        EXPECT_EQ(form->IsModified(), c.written.empty());
        EXPECT_EQ(BodyText(), "work");
        EXPECT_TRUE(form->CommandReady);
        EXPECT_TRUE(form->Ready);
    }

    // The template command proposes the document's name in the user's
    // "HypTemplates" and writes there without the question.
    std::string proposed;
    const std::string hypTemplates = home.path().toStdString() + "/tavora/HypTemplates/";
    form->ChooseSaveFile = [&](std::string& name, int& filter) {
        proposed = name;
        filter = 1;
        return true;
    };
    responder.messages.clear();
    form->Action("FileSaveTemplate")->trigger();
    EXPECT_EQ(proposed, hypTemplates + "doc.okw");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(proposed)));
    EXPECT_TRUE(responder.messages.empty());
    EXPECT_FALSE(QFileInfo::exists(program.path() + "/HypTemplates"));
    EXPECT_TRUE(form->CommandReady);
}

// Saving as a template writes a copy: the open document keeps its file, its
// modified state and its undo steps, and the next save goes to its own file.
TEST_F(MainFormSaveQuestion, TheTemplateSaveWritesACopyAndTheDocumentKeepsItsFile) {
    const std::string mine = Path("mine.okw");
    saveAs = mine;
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, mine);
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "work");
    ASSERT_TRUE(form->IsModified());
    const int steps = form->mainOKWset().UndoList().UndoCount();
    const QString caption = form->windowTitle();
    const auto bytes = [](const std::string& name) {
        QFile file(QString::fromStdString(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray saved = bytes(mine);

    const std::string templ = home.path().toStdString() + "/tavora/HypTemplates/mine.okw";
    saveAs = templ;
    form->Action("FileSaveTemplate")->trigger();
    const QByteArray written = bytes(templ);
    EXPECT_TRUE(written.contains("work"));
    EXPECT_EQ(form->FileName, mine);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(form->mainOKWset().UndoList().UndoCount(), steps);
    EXPECT_EQ(bytes(mine), saved);
    EXPECT_EQ(BodyText(), "work");

    form->Action("FileSave")->trigger();
    EXPECT_FALSE(form->IsModified());
    EXPECT_TRUE(bytes(mine).contains("work"));
    EXPECT_EQ(bytes(templ), written);
}

// A template saved into the examples folder asks first; each answer x the
// step after it failing, and a template that cannot be written. No is
// another place for the template, not the document saved as: whatever
// happens, the document keeps its file, its changes and its undo steps.
TEST_F(MainFormSaveQuestion, ATemplateSaveKeepsTheDocumentWhateverItsAnswersAndOutcome) {
    const std::string mine = Path("mine.okw");
    saveAs = mine;
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, mine);
    const auto bytes = [](const std::string& name) {
        QFile file(QString::fromStdString(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray saved = bytes(mine);
    const std::string examples = program.path().toStdString() + "/share/es_okw";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(examples)));
    const std::string inExamples = examples + "/mine.okw";
    const std::string elsewhere = Path("elsewhere.okw");
    const std::string proposed = home.path().toStdString() + "/tavora/HypTemplates/mine.okw";
    // A path below a plain file cannot be written by anyone.
    QFile plain(QString::fromStdString(Path("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const std::string unwritable = Path("plain.txt") + "/mine.okw";
    const std::string question =
        "Are you sure you want to save this file in the examples directory? Choose No to change file path.";
    std::vector<std::vector<std::string>> errorLists;
    form->ShowErrorList = [&](const std::vector<std::string>& lines) { errorLists.push_back(lines); };
    // Nothing real may open: a window the test did not script fails it.
    std::vector<QString> unscripted;
    const struct LetGo {
        ~LetGo() { SetModalRunner({}); }
    } letGo;
    SetModalRunner([&](QDialog& dialog) {
        unscripted.push_back(dialog.objectName());
        return int(QDialog::Rejected);
    });
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    const struct {
        const char* name;
        std::vector<std::string> chosen;  // per chooser opened; "" cancels it
        std::vector<int> answers;
        std::string written;
        bool fails;
    } cases[] = {
        {"cancel", {inExamples}, {idCancel}, "", false},
        {"no, then the chooser cancelled", {inExamples, ""}, {idNo}, "", false},
        {"no, then another place", {inExamples, elsewhere}, {idNo}, elsewhere, false},
        {"no, then a place that cannot be written", {inExamples, unwritable}, {idNo}, "", true},
        {"yes", {inExamples}, {idYes}, inExamples, false},
        {"the write fails", {unwritable}, {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& file : {inExamples, elsewhere}) QFile::remove(QString::fromStdString(file));
        body->setFocus();
        QTest::keyClicks(body, "work");
        ASSERT_EQ(BodyText(), "work");
        const int steps = form->mainOKWset().UndoList().UndoCount();
        ASSERT_GT(steps, 0);
        responder.messages.clear();
        responder.defaults.clear();
        responder.answers = c.answers;
        errorLists.clear();
        std::vector<std::string> proposals;
        form->ChooseSaveFile = [&](std::string& name, int& filter) {
            proposals.push_back(name);
            name = proposals.size() <= c.chosen.size() ? c.chosen[proposals.size() - 1] : std::string();
            filter = 1;
            return !name.empty();
        };
        form->Action("FileSaveTemplate")->trigger();

        // Every chooser is the template chooser, in the user's folder.
        EXPECT_EQ(proposals, std::vector<std::string>(c.chosen.size(), proposed));
        EXPECT_EQ(responder.messages, c.answers.empty() ? std::vector<std::string>{} : std::vector{question});
        // Return asks for another place, never writes among the examples.
        EXPECT_EQ(responder.defaults, c.answers.empty() ? std::vector<int>{} : std::vector{int(idNo)});
        EXPECT_EQ(errorLists.empty(), !c.fails);
        EXPECT_TRUE(unscripted.empty());
        EXPECT_EQ(QFile::exists(QString::fromStdString(inExamples)), c.written == inExamples);
        EXPECT_EQ(QFile::exists(QString::fromStdString(elsewhere)), c.written == elsewhere);
        if (!c.written.empty()) EXPECT_TRUE(bytes(c.written).contains("work"));
        EXPECT_EQ(bytes(mine), saved);
        EXPECT_EQ(form->FileName, mine);
        EXPECT_TRUE(form->IsModified());
        EXPECT_EQ(form->mainOKWset().UndoList().UndoCount(), steps);
        EXPECT_TRUE(form->CommandReady);
        EXPECT_TRUE(form->Ready);
        // One Ctrl+Z still takes back what was typed.
        QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(BodyText(), "");
    }
}

// With "Virgolette" on, typed straight quotes become typographic ones.
TEST_F(MainFormSaveQuestion, TypographicQuotesFollowTheOption) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        WriteOptionString("Virgolette", on ? "1" : "0");
        form->ApplyOptions();
        TOKWboxView* body = Body();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "\"a\" ");
        const std::string text = BodyText();
        ASSERT_GE(text.size(), 4u);
        const std::string typed = text.substr(text.size() - 4);
        EXPECT_EQ(typed, on ? std::string("\x93"
                                          "a\x94 ")
                            : std::string("\"a\" "));
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
