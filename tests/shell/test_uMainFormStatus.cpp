// What the main window shows of the document's state and how it answers the
// window-wide keys: the status panels while typing and after a save, the
// size texts of pictures, the save reminder on a hand-moved clock, and the
// Ctrl keys that must leave text-entry controls alone.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeySequence>
#include <QMenuBar>
#include <QSet>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <string>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/RvRuler.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/uRegOptions.h"
#include "platform/Clock.h"
#include "shell/uMainForm.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormStatus : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        SetClock(&clock);
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        form->Action("FileNew")->trigger();
        ASSERT_NE(Body(), nullptr);
        Body()->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SetClock(nullptr);
    }
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    std::string Text() { return Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]->Text; }
    std::string Path(const char* name) const { return data.path().toStdString() + "/" + name; }
    int Questions(const std::string& text) const {
        return int(std::count(responder.messages.begin(), responder.messages.end(), text));
    }
    // Reminds every two minutes from now on.
    void RemindEveryTwoMinutes() {
        WriteOptionString("PromemSave", "1");
        WriteOptionString("TimeSave", "2");
        form->ApplyOptions();
    }

    ManualClock clock;
};

constexpr const char* kReminder = "Remember: do you want to save?";

TEST(MainFormStatusText, PictureSizes) {
    struct Case {
        int width, height, recordedWidth, recordedHeight;
        bool inPercent;
        const char* text;
    } cases[] = {
        {120, 80, 120, 80, false, "120x80"},
        {120, 80, 240, 160, false, "120x80 (240x160)"},
        {120, 80, 240, 160, true, "50x50 % (240x160)"},
        {100, 100, 100, 100, true, "100x100 %"},
        {120, 80, 0, 0, true, "120x80 (0x0)"},  // no recorded size: no division
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMainForm::ImageSizeText(c.width, c.height, c.recordedWidth, c.recordedHeight, c.inPercent), c.text)
            << c.text;
}

// The number boxes keep their width when the bars beside them hide (as
// they do while an object is selected), instead of stretching across the row.
TEST_F(MainFormStatus, NumberBoxesKeepTheirWidthWhenTheBarsBesideThemHide) {
    for (const char* name : {"PageNumber", "FontSize"}) {
        SCOPED_TRACE(name);
        auto* box = form->findChild<TRvSpinEdit*>(name);
        ASSERT_NE(box, nullptr);
        QApplication::processEvents();
        const int before = box->width();
        std::vector<TRvToolBar97*> hidden;
        for (TRvToolBar97* bar : form->findChildren<TRvToolBar97*>())
            if (bar->isVisible() && !bar->isAncestorOf(box)) {
                bar->hide();
                hidden.push_back(bar);
            }
        QApplication::processEvents();
        EXPECT_EQ(box->width(), before);
        for (TRvToolBar97* bar : hidden) bar->show();
    }
}

TEST_F(MainFormStatus, TypingShowsTheModifiedPanelsAndTheCaretAndASaveClearsThem) {
    EXPECT_EQ(form->PanelText(1), "");
    EXPECT_EQ(form->PanelText(2), "");
    QTest::keyClicks(Body(), "abc");
    EXPECT_EQ(form->PanelText(1), "HY modified");
    EXPECT_EQ(form->PanelText(2), "P modified");
    EXPECT_EQ(form->PanelText(0), QStringLiteral("%1: 3").arg(Body()->FirstBodyIndex()));
    EXPECT_TRUE(form->PanelText(3).startsWith("Text: \"")) << form->PanelText(3).toStdString();
    testkit::KeepPicture(*form, "typing-status.png");

    saveAs = Path("typed.okw");
    QTest::keyClick(Body(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(saveAs)));
    EXPECT_EQ(form->PanelText(1), "");
    EXPECT_EQ(form->PanelText(2), "");
    testkit::KeepPicture(*form, "status-panels.png");
}

// The panel that names the chosen page object speaks the interface's
// language.
TEST_F(MainFormStatus, TheObjectPanelNamesFormAndMultimediaObjectsInEnglish) {
    InstallPageObjectFactory();
    TOKWset& set = form->mainOKWset();
    const struct {
        TOggettiHel kind;
        std::uint8_t status;
        const char* text;
    } cases[] = {
        {inputStat, 1, "Form element. "}, {inputDin, 1, "Dynamic form element. "}, {bottoneCGI, 1, "Form button. "},
        {inizioForm, 1, "Form start. "},  {multiMedia, 1, "Multimedia object. "},
    };
    std::string tags;
    std::vector<TOKWoggetto*> objects;
    for (const auto& c : cases) {
        auto o = std::make_unique<TOKWoggetto>();
        o->SetKind(c.kind);
        o->SetHypertext(&set);
        o->Release();
        o->InitNew();
        o->SetStatus(c.status);
        if (c.kind == bottoneCGI) {
            o->Rec().Set<rec::button::Image>(-1);
            o->Rec().Set<rec::button::Link>(-1);
        }
        if (c.kind == multiMedia) o->Rec().Set<rec::media::Media>(-1);
        TOKWoggetto* r = o.release();
        r->Register(-1);
        objects.push_back(r);
        char tag[16];
        std::snprintf(tag, sizeof tag, "<$%08X>", unsigned(r->GetId()));
        tags += tag;
    }
    const std::int32_t page = testkit::AddPage(set, "<Z S0 >" + tags)->Index();
    form->FrameSet()->SetMainPageNumber(page);
    QApplication::processEvents();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        TZadVisual* visual = nullptr;
        for (auto* v : form->FrameSet()->findChildren<TZadVisual*>())
            if (v->Object() && v->Object()->GetId() == objects[i]->GetId()) visual = v;
        ASSERT_NE(visual, nullptr);
        form->FrameSet()->SetActiveWidget(visual);
        EXPECT_EQ(form->PanelText(3), cases[i].text);
    }
}

TEST_F(MainFormStatus, TheReminderAsksOnlyWhenModifiedAndIdleAndASaveRestartsIt) {
    RemindEveryTwoMinutes();
    // Nothing modified: no question.
    clock.Advance(120000);
    EXPECT_EQ(Questions(kReminder), 0);

    QTest::keyClicks(Body(), "abc");
    clock.Advance(119999);
    EXPECT_EQ(Questions(kReminder), 0);
    // No: nothing written, the document stays modified, the reminder goes on.
    responder.answers = {idNo};
    clock.Advance(1);
    EXPECT_EQ(Questions(kReminder), 1);
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->TimerSave->isActive());

    // While a command runs, the reminder waits for the next round.
    form->Ready = false;
    clock.Advance(120000);
    EXPECT_EQ(Questions(kReminder), 1);
    form->Ready = true;

    // Yes, and the save dialog cancelled: nothing lost, asked again later.
    saveAs.clear();
    responder.answers = {idYes};
    clock.Advance(120000);
    EXPECT_EQ(Questions(kReminder), 2);
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(Text(), "abc");
    EXPECT_TRUE(form->CommandReady);
    EXPECT_TRUE(form->Ready);

    // Yes with a name: saved, and the reminder counts from the save.
    saveAs = Path("reminded.okw");
    responder.answers = {idYes};
    clock.Advance(120000);
    EXPECT_EQ(Questions(kReminder), 3);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(saveAs)));
    EXPECT_FALSE(form->IsModified());

    QTest::keyClicks(Body(), "d");
    clock.Advance(60000);
    form->Action("FileSave")->trigger();  // restarts the count
    QTest::keyClicks(Body(), "e");
    clock.Advance(60000);
    EXPECT_EQ(Questions(kReminder), 3);
    responder.answers = {idNo};
    clock.Advance(60000);
    EXPECT_EQ(Questions(kReminder), 4);
}

TEST_F(MainFormStatus, TheReminderIsSilentInHelpMode) {
    RemindEveryTwoMinutes();
    QTest::keyClicks(Body(), "abc");
    form->HelpMode = true;
    clock.Advance(240000);
    form->HelpMode = false;
    EXPECT_EQ(Questions(kReminder), 0);
}

TEST_F(MainFormStatus, WindowKeys) {
    QTest::keyClicks(Body(), "ab");
    // Ctrl+Shift+Z is no window key: nothing is undone.
    QTest::keyClick(Body(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Text(), "ab");
    // Ctrl+Z undoes the typing.
    QTest::keyClick(Body(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "");

    // Ctrl+U without a text box does nothing but is used up.
    form->FrameSet()->SetActiveWidget(nullptr);
    QKeyEvent ctrlU(QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(form->FormKeyDown(form.get(), &ctrlU));
    QKeyEvent ctrlAltC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(form->FormKeyDown(form.get(), &ctrlAltC));
    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->FormKeyDown(form.get(), &ctrlQ));
}

// A first run's window on a 1280 px wide screen is 1024 px wide.
class MainFormFirstStart : public testkit::MainWindowFixture {
public:
    MainFormFirstStart() { windowSize = {1024, 768}; }
};

TEST_F(MainFormFirstStart, ThePageHasTheCaretAndTheEditingBarsWithoutAClick) {
    TOKWboxView* body = form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr;
    ASSERT_NE(body, nullptr);
    testkit::WaitUntil([&] { return body->hasFocus() && form->Toolbar("ToolbarFormato")->isVisible(); });
    EXPECT_TRUE(body->hasFocus());
    EXPECT_TRUE(form->Toolbar("ToolbarFormato")->isVisible());
    EXPECT_TRUE(form->Ruler->isVisible());
    // The boxes of the format and paragraph bars all show, none folded away.
    for (const char* name : {"FontName", "FontColor", "FontSize", "ParStyle"}) {
        SCOPED_TRACE(name);
        QWidget* box = form->ToolControl(name);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(form->rect().contains(QRect(box->mapTo(form.get(), QPoint()), box->size())));
    }
    // Typed at once, the keys reach the page.
    QTest::keyClicks(QApplication::focusWidget(), "hi");
    EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, "hi");
}

TEST_F(MainFormStatus, NoShortcutIsAMenuTitlesLetterAndAltXExitsFromThePage) {
    // Alt plus a menu title's letter opens that menu: no command may use it.
    QSet<int> letters;
    for (QAction* title : form->menuBar()->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
        if (!mnemonic.isEmpty()) letters.insert(mnemonic[0].toCombined());
    }
    ASSERT_FALSE(letters.isEmpty());
    for (QAction* action : form->findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts()) {
            SCOPED_TRACE(action->text().toStdString());
            EXPECT_FALSE(letters.contains(key[0].toCombined())) << key.toString().toStdString();
        }
    // Alt+X, typed with the caret in the page, is "&Exit".
    int exits = 0;
    QObject::disconnect(form->Action("FileExit"), &QAction::triggered, form.get(), nullptr);  // the window stays
    QObject::connect(form->Action("FileExit"), &QAction::triggered, [&] { ++exits; });
    Body()->setFocus();
    QTest::keyClick(Body(), Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MainFormStatus, CtrlVInTheRemarksMemoPastesIntoTheMemo) {
    QTest::keyClicks(Body(), "page");
    form->Action("HypertextRemarks")->trigger();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QPlainTextEdit* memo = form->RemarksMemo;
    ASSERT_FALSE(memo->isHidden());
    memo->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(memo->hasFocus());
    QApplication::clipboard()->setText("note");
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), "note");
    EXPECT_EQ(Text(), "page");
    // Ctrl+Z in the memo undoes the memo's paste, not the page's typing.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), "");
    EXPECT_EQ(Text(), "page");
}

TEST_F(MainFormStatus, InReaderModePageDownFromTheHistoryBoxScrollsThePage) {
    for (int i = 0; i < 80; ++i) {
        QTest::keyClicks(Body(), "line");
        QTest::keyClick(Body(), Qt::Key_Return);
    }
    form->Action("EditButton")->trigger();  // reader mode
    QApplication::processEvents();
    ASSERT_TRUE(form->FrameSet()->IsReadOnly());
    auto* page = dynamic_cast<QAbstractScrollArea*>(Body()->Page);
    ASSERT_NE(page, nullptr);
    page->verticalScrollBar()->setValue(0);
    auto* history = qobject_cast<QComboBox*>(form->ToolControl("HistoryCombo"));
    ASSERT_NE(history, nullptr);
    history->setFocus();
    QApplication::processEvents();
    QTest::keyClick(history, Qt::Key_PageDown);
    QApplication::processEvents();
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(form->FrameSet()->isAncestorOf(QApplication::focusWidget()));
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
