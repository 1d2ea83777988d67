// The about box (splash clicks, the two scrollers) and the tip window (tip
// choice, the options it writes, the contact line), alone and as the start
// screen makes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "shell/u3FormTips.h"
#include "shell/u3abouts.h"
#include "shell/uStartup.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Drives the about box and the tip window with mouse and key events and checks what they show,
// store and launch. The fixture points the option store at a temporary directory and replaces the
// program launcher with a recorder, so each test starts with its own options and opens no real
// browser. Where time or chance would decide the result, a test takes over: it calls ScrollStep
// itself instead of waiting for the timer and puts a scripted function in place of the random tip
// draw. The last test goes through ShowStartScreen, which picks one of the two windows from a
// stored option.
class AboutAndTips : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        // The directory has to be named before the store is reopened; in the other order the
        // reopened store could not know about it.
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        // Reports success without starting anything. Program and arguments are joined with single
        // spaces, and the contact test compares that whole string.
        SetProgramLauncher([this](const QString& program, const QStringList& arguments) {
            launched.push_back(program + " " + arguments.join(' '));
            return true;
        });
    }
    // The recorder captures this fixture, so it must be taken out before the fixture is destroyed.
    // The temporary directory still exists here, because members are destroyed only after
    // TearDown.
    void TearDown() override {
        SetProgramLauncher({});
        ReopenOptionStore();
    }
    QTemporaryDir config;
    std::vector<QString> launched;
};

// The first row of the scroller picture that holds a dark pixel; -1 for none.
int FirstInkRow(const QImage& image) {
    // Rows are scanned from the top and the first hit returns, so the result is the topmost row
    // with ink. A pixel counts as dark when its grey value lies in the lower half of 0 to 255.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return y;
    return -1;
}

TEST_F(AboutAndTips, ALogoClickDuringTheSplashPhaseClosesTheWindow) {
    if (FewColoursScreen()) GTEST_SKIP() << "the click area is armed at once on this screen";
    TFabout about;
    about.show();
    ASSERT_TRUE(about.ImageLogo->isVisible());
    EXPECT_FALSE(about.ClickArea->isVisible());
    // The same click means something else later: once ArmShape has run, clicking the logo starts
    // the credits scroller instead of closing the window.
    QTest::mouseClick(about.ImageLogo, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.Scrolling());
}

TEST_F(AboutAndTips, EachClosingClickClosesWithOk) {
    struct Case {
        const char* name;
        std::function<void(TFabout&)> click;
    };
    // The click area gets only a press, so the window has to close without waiting for the
    // release. The other three get a press and a release.
    const std::vector<Case> cases{
        {"click area", [](TFabout& a) { QTest::mousePress(a.ClickArea, Qt::LeftButton); }},
        {"splash picture", [](TFabout& a) { QTest::mouseClick(a.ImageSplash, Qt::LeftButton); }},
        {"version label", [](TFabout& a) { QTest::mouseClick(a.labelv, Qt::LeftButton); }},
        {"button", [](TFabout& a) { QTest::mouseClick(a.BOk, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFabout about;
        about.BOk->show();
        about.show();
        // The splash picture is clicked while the splash phase still lasts; the other targets are
        // clicked after it. The name is compared as a std::string because comparing two char
        // pointers would compare addresses.
        if (c.name != std::string("splash picture")) about.ArmShape();
        // The scroller is running: a closing click stops it too.
        if (about.ClickArea->isVisible()) about.LogoClick();
        c.click(about);
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(about.result(), QDialog::Accepted);
        EXPECT_FALSE(about.Scrolling());
        EXPECT_EQ(about.Bitmap, nullptr);
    }
}

TEST_F(AboutAndTips, AScrollerMovesTheTextUpAndEndsByItself) {
    struct Case {
        const char* name;
        bool credits;
        int lineHeight;
    };
    for (const Case& c : {Case{"credits", true, 12}, Case{"maker", false, 16}}) {
        SCOPED_TRACE(c.name);
        TFabout about;
        about.show();
        about.ArmShape();
        // The test steps the scroller itself: no events are served between
        // the steps, so the window's own 18 ms timer never fires.
        QTest::mouseClick(c.credits ? about.ImageLogo : about.ImageMaker, Qt::LeftButton);
        ASSERT_TRUE(about.Scrolling());
        EXPECT_FALSE(about.ImageLogo->isVisible());
        EXPECT_FALSE(about.ImageSplash->isVisible());
        const QStringList& list = c.credits ? about.Credits : about.MakerText;
        // Addresses are compared: the scroller must point at the window's own list, not at a copy
        // of it.
        EXPECT_EQ(about.ScrollList, &list);
        EXPECT_EQ(about.LineHeight, c.lineHeight);
        // A step moves the text 2 pixels, so a line takes half its height in steps: 6 for the
        // credits and 8 for the maker text. Ten credit lines would need 60 steps.
        ASSERT_EQ(about.NumTicks, int(list.size()) * (c.lineHeight / 2));
        ASSERT_NE(about.Bitmap, nullptr);
        EXPECT_EQ(about.Bitmap->size(), QSize(345, 121));

        about.ScrollStep();
        const int first = FirstInkRow(*about.Bitmap);
        ASSERT_GE(first, 0) << "no text drawn";
        about.ScrollStep();
        const int second = FirstInkRow(*about.Bitmap);
        // 2 pixels up per step (the top line may leave the picture).
        if (first >= 2) {
            EXPECT_EQ(second, first - 2);
        }

        // The last step that draws takes the count past the number of steps.
        while (about.TickCount <= about.NumTicks) about.ScrollStep();
        // The count is now past NumTicks, yet the scroller still runs and the logo is still
        // hidden. One further call is needed to notice the end, free the picture and bring the
        // logo back.
        EXPECT_TRUE(about.Scrolling());
        EXPECT_FALSE(about.ImageLogo->isVisible());
        about.ScrollStep();
        EXPECT_FALSE(about.Scrolling());
        EXPECT_TRUE(about.ImageLogo->isVisible());
        EXPECT_EQ(about.Bitmap, nullptr);
        // Reaching the end of the text stops only the scroller; a closing click is still needed to
        // close the window.
        EXPECT_TRUE(about.isVisible());
    }
}

TEST_F(AboutAndTips, TheTipListDecidesWhatIsShownAndWhetherNextWorks) {
    struct Case {
        QStringList tips;
        bool nextEnabled;
        QString first;
    };
    const std::vector<Case> cases{
        {{}, false, "No tips available !"},
        {{"Only one"}, false, "Only one"},
        {{"A", "B", "C"}, true, "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        TTipForm tips;
        tips.Tips = c.tips;
        // With three tips the first draw, 2, shows "C" and the click on Next draws 0 and shows
        // "A". For a shorter list 2 is out of range and becomes 0. The script holds three draws,
        // so a case must not ask for more.
        std::vector<int> draws{2, 0, 0};
        std::vector<int> counts;
        // Stands in for the window's random source: it gets the number of choices and must return
        // an index below it. An empty list is drawn as one choice, so the count is not 0 even
        // then.
        tips.Random = [&](int count) {
            counts.push_back(count);
            const int draw = draws.front() < count ? draws.front() : 0;
            draws.erase(draws.begin());
            return draw;
        };
        tips.show();
        EXPECT_EQ(tips.Next->isEnabled(), c.nextEnabled);
        EXPECT_EQ(tips.TipText->text(), c.first);
        if (c.nextEnabled) {
            QTest::mouseClick(tips.Next, Qt::LeftButton);
            EXPECT_EQ(tips.TipText->text(), "A");
        }
        // Every draw is over the whole list.
        for (int count : counts) EXPECT_EQ(count, std::max<int>(1, int(c.tips.size())));
        tips.close();
    }
}

TEST_F(AboutAndTips, ClosingTheTipWindowWritesItsOptions) {
    struct Case {
        const char* how;
        bool checked;
        const char* tipOfTheDay;
    };
    for (const Case& c : {Case{"close button, ticked", true, "1"}, Case{"close button, not ticked", false, "0"},
                          Case{"close box", true, "unchanged"}, Case{"escape", true, "unchanged"}}) {
        SCOPED_TRACE(c.how);
        // Both options start with values that no way of closing writes, so an option left alone
        // can be told from one written again. Only the close button stores the tick, but all four
        // cases store TipPassed.
        WriteOptionString("TipOfTheDay", "unchanged");
        WriteOptionString("TipPassed", "KO");
        TTipForm tips;
        tips.Tips << "A tip";
        tips.ShowAtStart->setChecked(c.checked);
        tips.show();
        const std::string how = c.how;
        // Finding the text at position 0 is a prefix test, so this branch serves both the ticked
        // and the unticked case.
        if (how.rfind("close button", 0) == 0)
            QTest::mouseClick(tips.CloseBtn, Qt::LeftButton);
        else if (how == "close box")
            tips.close();
        else
            QTest::keyClick(&tips, Qt::Key_Escape);
        EXPECT_FALSE(tips.isVisible());
        EXPECT_EQ(ReadOptionString("TipOfTheDay"), c.tipOfTheDay);
        EXPECT_EQ(ReadOptionString("TipPassed"), "44");
    }
}

TEST_F(AboutAndTips, TheContactLineOpensTheContactPageWithTheVersion) {
    TTipForm tips;
    tips.show();
    // No product site set: nothing to open.
    QTest::mouseClick(tips.LabelAV, Qt::LeftButton);
    EXPECT_TRUE(launched.empty());
    WriteOptionString("ProductSite", "https://site.test");
    QTest::mouseClick(tips.LabelAV, Qt::LeftButton);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], "xdg-open https://site.test/contact/?version=" + QString::fromStdString(ProgramVersionText));
}

TEST_F(AboutAndTips, TheStartScreenShowsTheTipsOrTheAboutBox) {
    SetCommandLine({"tavora"});
    WriteOptionString("tipOfTheDay", "1");
    ShowStartScreen();
    // The cast gives null both for a missing window and for one of another type, so the next check
    // covers both.
    auto* tips = qobject_cast<TTipForm*>(TipWindow());
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->isVisible());
    EXPECT_EQ(tips->windowTitle(), "Loading in progress");
    EXPECT_EQ(tips->Header->text(), "Welcome to TAVORA!");
    EXPECT_TRUE(tips->ShowAtStart->isChecked());
    // The size together with the first and last tip shows that the list is complete at both ends.
    ASSERT_EQ(tips->Tips.size(), 58);
    EXPECT_TRUE(tips->Tips[0].startsWith("To start the spell check, press F7."));
    EXPECT_TRUE(tips->Tips[57].endsWith("more than one browser."));
    // The tip shown here is drawn at random, so only its membership in the list can be checked.
    EXPECT_TRUE(tips->Tips.contains(tips->TipText->text()));
    FreeStartWindows();
    EXPECT_EQ(TipWindow(), nullptr);

    WriteOptionString("tipOfTheDay", "0");
    ShowStartScreen();
    auto* about = qobject_cast<TFabout*>(AboutWindow());
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->BOk->isVisible());
    EXPECT_EQ(about->labelv->text().toStdString(), ProgramVersionText);
    FreeStartWindows();
    EXPECT_EQ(AboutWindow(), nullptr);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
