// Opening what is not a good hypertext, from the commands and from the
// command line: the open document stays exactly as it was, a start ends with
// a blank hypertext to edit, a folder and the switches that are not built
// yet say so; and the window's title names the document shown, alone.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/RvSpin.h"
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

class MainFormOpenFailure : public testkit::MainWindowFixture {
protected:
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    std::string Path(const std::string& name) const { return data.path().toStdString() + "/" + name; }
    std::string BodyText() {
        TOKWboxView* body = Body();
        return body ? body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text : std::string("<no page>");
    }
    static void Write(const std::string& path, const QByteArray& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A good hypertext of two pages, the second with a remark, and the
    // damaged files made from it.
    void MakeFiles() {
        TOKWset set;
        set.NewDocument();
        testkit::AddPage(set, "<Z S0 >Cover");
        testkit::AddPage(set, "<Z S0 >Second");
        set.SetSiteOption("remark1", "note on the second page");
        ASSERT_TRUE(set.SaveToFile(good, 2, TSaveMode::Copy));
        QFile f(QString::fromStdString(good));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ASSERT_GT(bytes.size(), 200);
        Write(Path("truncated.okw"), bytes.left(bytes.size() / 2));
        QByteArray noise;
        std::uint32_t x = 12345;
        for (int i = 0; i < 3000; ++i) noise.append(char((x = x * 1103515245u + 12345u) >> 24));
        Write(Path("noise.okw"), noise);
        Write(Path("empty.okw"), QByteArray());
    }
    const std::vector<std::string> damaged = {"truncated.okw", "noise.okw", "empty.okw"};
    std::string good = Path("good.okw");
};

// With a document open, edited and with undo steps, on its second page:
// opening a damaged file says so and changes nothing.
TEST_F(MainFormOpenFailure, ADamagedFileKeepsTheOpenDocumentAsItWas) {
    MakeFiles();
    std::string chosen;
    form->ChooseOpenFile = [&](std::string& name) {
        name = chosen;
        return true;
    };
    chosen = good;
    form->Action("BFileOpen")->trigger();
    ASSERT_EQ(form->FileName, good);
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    frameSet->SetMainPageNumber(1);
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClick(body, Qt::Key_End);
    QTest::keyClicks(body, " edited");
    ASSERT_EQ(BodyText(), "Second edited");
    ASSERT_TRUE(form->IsModified());
    ASSERT_TRUE(form->Action("UndoButton")->isEnabled());
    ASSERT_EQ(form->RemarksMemo->toPlainText().toStdString(), "note on the second page");
    const QString title = form->windowTitle();

    struct Way {
        const char* name;
        std::function<void(const std::string&)> open;
    };
    const std::vector<Way> ways = {
        {"open command",
         [&](const std::string& file) {
             chosen = file;
             form->Action("BFileOpen")->trigger();
         }},
        {"drop", [&](const std::string& file) { frameSet->DropFiles({file}, Body()); }},
    };
    for (const Way& way : ways)
        for (const std::string& name : damaged) {
            SCOPED_TRACE(std::string(way.name) + ", " + name);
            responder.messages.clear();
            responder.answers = {idNo};  // the save question
            way.open(Path(name));
            // The save question, what the reader found, and the refusal.
            ASSERT_GE(responder.messages.size(), 2u);
            EXPECT_EQ(responder.messages.front(), "Save modifications to " + good + "?");
            // The reader's reason, where it has one, follows on a line of its own.
            EXPECT_TRUE(responder.messages.back().starts_with("Error reading file: " + Path(name)))
                << responder.messages.back();
            EXPECT_EQ(form->FileName, good);
            EXPECT_EQ(form->windowTitle(), title);
            EXPECT_EQ(frameSet->MainPageNumber(), 1);
            EXPECT_EQ(form->PageNumberBox()->Value(), 1);
            EXPECT_EQ(BodyText(), "Second edited");
            EXPECT_TRUE(form->IsModified());
            EXPECT_TRUE(form->Action("UndoButton")->isEnabled());
            EXPECT_EQ(form->RemarksMemo->toPlainText().toStdString(), "note on the second page");
            EXPECT_TRUE(form->CommandReady);
            EXPECT_TRUE(form->Ready);
            for (const auto& entry : form->RecentFiles) EXPECT_NE(entry.first, Path(name));
        }
    testkit::KeepPicture(*form, "open_failure_document_kept.png");
    // The undo steps still work.
    form->Action("UndoButton")->trigger();
    EXPECT_EQ(BodyText(), "Second");
}

// A damaged file on the command line: the message, then a blank hypertext
// with its first page, ready for typing.
TEST_F(MainFormOpenFailure, ADamagedFileOnTheCommandLineStartsWithABlankHypertext) {
    MakeFiles();
    for (const std::string& name : damaged) {
        SCOPED_TRACE(name);
        responder.messages.clear();
        Start({"tavora", Path(name)});
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_TRUE(responder.messages.back().starts_with("Error reading file: " + Path(name)))
            << responder.messages.back();
        EXPECT_EQ(form->FileName, "Untitled");
        EXPECT_GE(form->FrameSet()->MainPageNumber(), 0);
        EXPECT_TRUE(form->RemarksMemo->toPlainText().isEmpty());
        TOKWboxView* body = Body();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "typed");
        EXPECT_EQ(BodyText(), "typed");
        testkit::KeepPicture(*form, QString::fromStdString("start_with_damaged_" + name + ".png"));
    }
}

// The remarks pane follows each change of document.
TEST_F(MainFormOpenFailure, TheRemarksPaneFollowsTheDocument) {
    MakeFiles();
    TOKWset set;
    set.NewDocument();
    testkit::AddPage(set, "<Z S0 >Other");
    set.SetSiteOption("remark0", "other cover remark");
    ASSERT_TRUE(set.SaveToFile(Path("other.okw"), 2, TSaveMode::Copy));

    form->OpenByExtension(good, false);
    form->FrameSet()->SetMainPageNumber(1);
    EXPECT_EQ(form->RemarksMemo->toPlainText().toStdString(), "note on the second page");
    form->OpenByExtension(Path("other.okw"), false);
    EXPECT_EQ(form->RemarksMemo->toPlainText().toStdString(), "other cover remark");
    form->Action("FileNew")->trigger();
    EXPECT_TRUE(form->RemarksMemo->toPlainText().isEmpty());
}

// The title is the document's name and the program's title, whatever was
// open before; no document name reaches the application's display name,
// which Qt would append to every window's title.
TEST_F(MainFormOpenFailure, TheTitleNamesTheDocumentShownAlone) {
    MakeFiles();
    TOKWset set;
    set.NewDocument();
    ASSERT_TRUE(set.SaveToFile(Path("second.okw"), 2, TSaveMode::Copy));
    form->OpenByExtension(good, false);
    EXPECT_EQ(form->windowTitle().toStdString(), "good.okw - TAVORA DIZA - ");
    form->OpenByExtension(Path("second.okw"), false);
    EXPECT_EQ(form->windowTitle().toStdString(), "second.okw - TAVORA DIZA - ");
    form->OpenByExtension(Path("noise.okw"), false);
    EXPECT_EQ(form->windowTitle().toStdString(), "second.okw - TAVORA DIZA - ");
    EXPECT_FALSE(QGuiApplication::applicationDisplayName().contains(".okw"))
        << QGuiApplication::applicationDisplayName().toStdString();
}

// A folder on the command line is no hypertext: the user is told, and the
// start document rule runs.
TEST_F(MainFormOpenFailure, AFolderOnTheCommandLineIsNamedAsSuch) {
    MakeFiles();
    WriteOptionString("LastFile", good);
    const std::string folder = Path("site");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    responder.messages.clear();
    Start({"tavora", folder});
    ASSERT_FALSE(responder.messages.empty());
    EXPECT_EQ(responder.messages.front(), folder + " is a folder, not a hypertext file.");
    EXPECT_EQ(form->FileName, good);
}

// The server-extension switch opens its document and then says that the
// action is not there yet.
TEST_F(MainFormOpenFailure, SwitchesNotBuiltYetSaySo) {
    MakeFiles();
    struct Case {
        const char* word;
        const char* message;
    };
    for (const Case& c : {Case{"/pondix",
                               "Publishing through the server extension from the command line (/PONDIX) is "
                               "not available yet."}}) {
        SCOPED_TRACE(c.word);
        responder.messages.clear();
        Start({"tavora", c.word, good});
        EXPECT_EQ(form->FileName, good);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->PendingAction == 7; }, 120000));
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_EQ(responder.messages.front(), c.message);
    }
    // Without a switch the deferred action says nothing.
    responder.messages.clear();
    Start({"tavora", good});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PendingAction == 7; }, 120000));
    EXPECT_TRUE(responder.messages.empty());
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
