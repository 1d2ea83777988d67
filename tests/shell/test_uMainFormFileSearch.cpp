// "Search &file...": the file search finds a hypertext, which opens through
// the usual open path: the save question first, each answer, and the steps
// after it failing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/widgets/u3TrovaFileF.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormFileSearch : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        folder = data.path().toStdString() + "/found/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "sub")));
        TOKWset set;
        set.NewDocument();
        ASSERT_TRUE(set.SaveToFile(folder + "other.okw", 2, TSaveMode::Copy));
        QFile damaged(QString::fromStdString(folder + "sub/damaged.okw"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a hypertext");
        damaged.close();
        SetModalRunner([this](QDialog& dialog) {
            auto* search = dynamic_cast<TFTrovaFile*>(&dialog);
            if (!search) return int(QDialog::Rejected);
            ++searches;
            questionsBeforeSearch = responder.messages.size();
            search->show();
            EXPECT_EQ(search->Mode, TFileSearchMode::Hypertexts);
            search->FileList->SetDirectory(folder);
            search->BCerca->click();
            QElapsedTimer guard;
            guard.start();
            while (search->Searching() && guard.elapsed() < 20000) {
                QApplication::processEvents();
                QThread::msleep(1);
            }
            const std::vector<std::string> hits = search->Hits();
            const auto at = std::find(hits.begin(), hits.end(), folder + choose);
            if (choose.empty() || at == hits.end()) {
                search->BChiudi->click();
            } else {
                search->FoundFiles->item(int(at - hits.begin()))->setSelected(true);
                search->BApri->click();
            }
            return search->result();
        });
    }
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }
    std::string BodyText() {
        TOKWboxView* body = form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr;
        return body ? body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text : std::string("<no page>");
    }
    void TypeWork() {
        TOKWboxView* body = form->FrameSet()->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "work");
        ASSERT_TRUE(form->IsModified());
    }

    std::string folder;
    std::string choose;  // the hit to open, relative to the folder; "" closes the window
    int searches = 0;
    std::size_t questionsBeforeSearch = 0;
};

TEST_F(MainFormFileSearch, TheCommandIsThereAndOpensTheFoundHypertext) {
    ASSERT_TRUE(form->Action("FileSearchFile")->isEnabled());
    choose = "other.okw";
    QTest::keyClick(form.get(), Qt::Key_F10, Qt::ControlModifier);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(form->FileName, folder + "other.okw");
    EXPECT_FALSE(form->IsModified());
    EXPECT_TRUE(responder.messages.empty());  // nothing to save, nothing asked
    EXPECT_TRUE(form->CommandReady);
    EXPECT_TRUE(form->Ready);
}

TEST_F(MainFormFileSearch, TheSaveQuestionComesAfterTheSearchWithEveryAnswer) {
    struct Case {
        const char* name;
        std::string choose;
        std::vector<int> answers;
        std::string saveAs;  // the save dialog's answer, "" cancels it
        bool opened;
        bool asked;
    };
    const std::string work = data.path().toStdString() + "/work.okw";
    const std::vector<Case> cases = {
        {"Yes: saved, then opened", "other.okw", {idYes}, work, true, true},
        {"No: opened, the work dropped", "other.okw", {idNo}, "", true, true},
        {"Cancel: nothing more", "other.okw", {idCancel}, "", false, true},
        {"Yes, the save dialog cancelled: nothing opened", "other.okw", {idYes}, "", false, true},
        {"the search closed: no question", "", {}, "", false, false},
        {"No, the found file unreadable: the work stays", "sub/damaged.okw", {idNo}, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteOptionString("LastFile", "");
        QFile::remove(QString::fromStdString(work));
        Start({"tavora"});
        TypeWork();
        responder.messages.clear();
        responder.answers = c.answers;
        saveAs = c.saveAs;
        choose = c.choose;
        searches = 0;
        form->Action("FileSearchFile")->trigger();
        QApplication::processEvents();

        EXPECT_EQ(searches, 1);
        EXPECT_EQ(questionsBeforeSearch, 0u);
        // (The preview of a damaged hit has its own error before the question.)
        const auto& m = responder.messages;
        EXPECT_EQ(std::count(m.begin(), m.end(), "Save modifications to Untitled?"), c.asked ? 1 : 0);
        EXPECT_EQ(QFile::exists(QString::fromStdString(work)), !c.saveAs.empty());
        if (c.opened) {
            EXPECT_EQ(form->FileName, folder + "other.okw");
            EXPECT_FALSE(form->IsModified());
        } else {
            // Whatever stopped the command, the work is where it was.
            EXPECT_EQ(form->FileName, "Untitled");
            EXPECT_EQ(BodyText(), "work");
            EXPECT_TRUE(form->IsModified());
        }
        EXPECT_TRUE(form->CommandReady);
        EXPECT_TRUE(form->Ready);
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
