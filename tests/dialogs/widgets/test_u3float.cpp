// The floating frame dialog run standalone over a hypertext of three pages.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/widgets/u3float.h"
#include "document/uOKWrecord.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

// Each request's text is kept in order, then answered with the default for its kind, so a dialog
// that asks something carries on without a user and the test can check what was said.
struct Recorder : IMessageResponder {
    int Answer(const MessageRequest& r) override {
        messages.push_back(r.text);
        return DefaultAnswer(r.kind);
    }
    std::vector<std::string> messages;
};

class FloatingFrameDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to be set before the option store is reopened; in the other order the
        // store would open without the temporary folder. TearDown keeps the same order when it
        // unsets it.
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        SetClock(&clock);
        SharedTimer().SetEnabled(true);
        set.NewDocument();
        while (set.CountUsed(testoHtml) < 3) testkit::AddPage(set, "<Z S0 >Page text");
        host.Set = &set;
        SetDialogHost(&host);
    }
    // The runner, host, clock and responder are global hooks, and the last three point at members
    // of this fixture, so they are cleared before those members are destroyed.
    void TearDown() override {
        SetModalRunner({});
        SetDialogHost(nullptr);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    // The object and the page are set before show(), because the tests read the filled window
    // straight afterwards. A null object asks for a new frame, and -1 says that no opener gave its
    // page.
    std::unique_ptr<TFFloat> Open(TOKWoggetto* object, std::int32_t ownPage = -1) {
        auto d = std::make_unique<TFFloat>();
        d->FloatObject = object;
        d->OwnPage = ownPage;
        d->show();
        return d;
    }

    ManualClock clock;
    QTemporaryDir config;
    Recorder responder;
    testkit::FakeDialogHost host;
    TOKWset set;
};

TEST_F(FloatingFrameDialog, ANewFrameNeverShowsItsOwnPage) {
    // Without an opener's page a new frame counts as sitting on page 0 and
    // starts on page 1; page 0 is refused and nothing is made.
    auto d = Open(nullptr);
    EXPECT_EQ(d->windowTitle(), "Insert independent frame");
    EXPECT_EQ(d->PagePreview->MainPageNumber(), 1);
    d->PagePreview->SetMainPageNumber(0);
    d->BOkClick();
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Can't insert page in self."});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->FloatObject, nullptr);

    // Put on page 1 by its opener, it starts on page 0.
    d = Open(nullptr, 1);
    EXPECT_EQ(d->PagePreview->MainPageNumber(), 0);
    d->BOkClick();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    // An accepted new frame belongs to the caller, so it is taken over here to be freed at the end
    // of the test.
    std::unique_ptr<TOKWoggetto> frame(d->FloatObject);
    EXPECT_EQ(frame->Kind(), inputStat);
    EXPECT_EQ(frame->Status(), 18);
    EXPECT_EQ(frame->Rec().Get<rec::field::FramePage>(), 0);
    EXPECT_EQ(frame->Rec().At<std::int32_t>(104), 1);
    EXPECT_EQ(frame->Rec().Get<rec::field::FrameInPercent>(), 1);
}

// Keyboard only: a name typed as soon as the window is up goes into the
// name field, and Enter presses Ok.
TEST_F(FloatingFrameDialog, ANameTypedAtOnceAndEnterMakeTheFrame) {
    auto d = Open(nullptr, 1);
    d->activateWindow();
    // Qt reports no focus widget while the application has no active window, so the focus check
    // has to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // The manual clock moves only when told to. This step, with the event loop after it, lets work
    // the window has put off run before the focus is read.
    clock.Advance(1000);
    QCoreApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, d->Ename) << (focused ? focused->metaObject()->className() : "no focus");
    QTest::keyClicks(focused, "side");
    // The focus is asked for again, so Enter goes wherever typing has left it and not to a
    // remembered field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(d->result(), QDialog::Accepted);
    std::unique_ptr<TOKWoggetto> frame(d->FloatObject);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Rec().GetStr<rec::field::Name>(), "side");
}

TEST_F(FloatingFrameDialog, OkRewritesEveryFieldOfAnExistingFrame) {
    TOKWoggetto* frame = testkit::Add(set, inputStat, "");
    frame->SetStatus(status::field::Floating);
    // The reference stays good for the whole test because Ok writes into this same record; the
    // checks at the end read through it.
    TObjectRecord& r = frame->Rec();
    r.Set<rec::field::FramePage>(2);
    r.Set<rec::field::FrameWidth>(150);
    r.Set<rec::field::FrameHeight>(40);
    r.Set<rec::field::FrameFollowLinks>(1);
    r.SetAt<std::int32_t>(104, 1);
    r.SetByte(97, 0);  // no scroll bars
    // Sixty bytes, 117 to 176, are filled with a pattern so that the zeros found after Ok prove
    // they were written.
    for (std::size_t i = 117; i < 177; ++i) r.SetByte(i, 0xAA);

    auto d = Open(frame);
    EXPECT_EQ(d->windowTitle(), "Independent frame properties");
    EXPECT_EQ(d->PagePreview->MainPageNumber(), 2);
    EXPECT_EQ(d->EditX->value(), 150);
    // Ticking "Scrolling" while "Percent" is ticked brings the size to 100.
    d->CBpercent->setChecked(true);
    // click() also emits clicked(), which setChecked() does not. The width goes from 150 to 100,
    // while the height of 40 stays.
    d->CBscroll->click();
    EXPECT_EQ(d->EditX->value(), 100);
    EXPECT_EQ(d->EditY->value(), 40);
    d->Ename->setText(QString(90, QLatin1Char('n')));
    d->BOkClick();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    // Ninety characters were typed and 79 are stored: a longer name is cut without refusing Ok.
    EXPECT_EQ(r.GetStr<rec::field::Name>(), std::string(79, 'n'));
    EXPECT_EQ(r.Get<rec::field::FrameWidth>(), 100);
    EXPECT_EQ(r.Get<rec::field::FrameFollowLinks>(), 0);
    EXPECT_EQ(r.Byte(97), 1);
    for (std::size_t i = 117; i < 177; ++i) ASSERT_EQ(r.Byte(i), 0) << i;
    EXPECT_EQ(r.Get<rec::field::FramePage>(), 2);
}

TEST_F(FloatingFrameDialog, TheNameIsReadAndWrittenInTheHypertextsCodePage) {
    // A Cyrillic hypertext: its names are bytes of code page 1251.
    Environment cyrillic;
    // The code page is set before the hypertext is built on this environment, which is declared
    // first and so outlives it.
    cyrillic.codePage = 1251;
    TOKWset other(&cyrillic);
    other.NewDocument();
    while (other.CountUsed(testoHtml) < 3) testkit::AddPage(other, "<Z S0 >Page text");
    host.Set = &other;
    TOKWoggetto* frame = testkit::Add(other, inputStat, "");
    frame->SetStatus(status::field::Floating);
    frame->Rec().Set<rec::field::FramePage>(2);
    frame->Rec().SetStr<rec::field::Name>("\xEB\xE5\xE2\xE0\xFF");  // "левая"

    auto d = Open(frame);
    EXPECT_EQ(d->Ename->text(), QString::fromUtf8("левая"));
    d->Ename->setText(QString::fromUtf8("правая"));
    d->BOkClick();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    // Six letters give six bytes, one each in code page 1251; UTF-8 would have given twelve.
    EXPECT_EQ(frame->Rec().GetStr<rec::field::Name>(), "\xEF\xF0\xE0\xE2\xE0\xFF");
    // The window goes while its hypertext is still the host's. The host then returns to the
    // fixture's set, since the local one dies with this test.
    d.reset();
    host.Set = &set;
}

}  // namespace
}  // namespace tavora

// Widgets need a full QApplication; a QCoreApplication would not do.
TAVORA_TEST_APPLICATION(QApplication);
