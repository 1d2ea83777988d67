#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/controls/ComCtrls95.h"
#include "foundation/controls/XPButton.h"
#include "foundation/controls/XPColorExtra.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

TEST(BlendColors, MovesEachChannelTruncatingTowardTheFirstColour) {
    struct Case {
        TColor c1, c2;
        int position, range;
        TColor expected;
    } cases[] = {
        {0x000000, 0xFFFFFF, 25, 100, 0x3F3F3F},  // 63.75 -> 63
        {0xFFFFFF, 0x000000, 25, 100, 0xC0C0C0},  // 191.25 -> 192
        {0x123456, 0xABCDEF, 0, 100, 0x123456},      {0x123456, 0xABCDEF, 100, 100, 0xABCDEF},
        {0x0000FF, 0x00FF00, 50, 100, 0x007F80},      // channels move on their own
        {0xFF123456, 0x00123456, 50, 100, 0x123456},  // bits above the channels are ignored
        {0x123456, 0xABCDEF, 7, 0, 0x000000},         // range 0 gives black
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendColors(c.c1, c.c2, c.position, c.range), c.expected) << std::hex << c.c1 << " " << c.c2;
}

TEST(GradientFillRect, PaintsRowsFromTheTopColour) {
    QImage image(4, 5, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        GradientFillRect(p, QRect(0, 0, 4, 1), 0x0000FF, 0xFF0000);
        GradientFillRect(p, QRect(0, 1, 4, 4), 0x000000, 0xFFFFFF);
    }
    EXPECT_EQ(image.pixelColor(2, 0), ToQColor(0x0000FF));  // one row: all top colour
    EXPECT_EQ(image.pixelColor(2, 1), ToQColor(0x000000));
    EXPECT_EQ(image.pixelColor(2, 3), ToQColor(BlendColors(0x000000, 0xFFFFFF, 2, 4)));
    EXPECT_EQ(image.pixelColor(2, 4), ToQColor(BlendColors(0x000000, 0xFFFFFF, 3, 4)));
}

// Saves and restores the palette globals around each test.
struct Palette : ::testing::Test {
    TColor base = XPBaseColor, tab = XPTabSample, accent = XPAccentSample, tint = XPTint50;
    bool sampled = XPColorSampled, look = XPLookOn, display = PaletteDisplay;
    int minBottom = XPMinTabBottom;

    void SetUp() override {
        XPEnsureStarted();
        XPLookOn = true;
        PaletteDisplay = false;
    }
    void TearDown() override {
        XPBaseColor = base;
        XPTabSample = tab;
        XPAccentSample = accent;
        XPTint50 = tint;
        XPColorSampled = sampled;
        XPLookOn = look;
        PaletteDisplay = display;
        XPMinTabBottom = minBottom;
    }
    void Pin() {
        XPColorSampled = true;
        XPTabSample = 0x0000FF;
        XPBaseColor = 0xFF0000;
        XPAccentSample = 0x00FF00;
        XPTint50 = 0x00FFFF;
    }
};

TEST_F(Palette, APanelBelowTheTabsFadesFromTheTabColourIntoTheBase) {
    Pin();
    QWidget window;
    auto* pc = new TPage95Control(&window);
    pc->setGeometry(0, 0, 300, 200);
    pc->SetTabHeight(20);
    auto* page = new TTab95Sheet(pc);
    auto* top = new TXPPanel(page);
    auto* low = new TXPPanel(page);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    top->setGeometry(0, 0, 50, 40);
    low->setGeometry(0, 40, 50, 40);

    const int y0 = top->mapTo(pc, QPoint(0, 0)).y();
    ASSERT_GE(y0, 20);
    ASSERT_LE(y0, 31) << "the page should begin inside the fade";
    const QImage image = top->grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 0), ToQColor(BlendColors(0x0000FF, 0xFF0000, y0 - 20, 12)));
    EXPECT_EQ(image.pixelColor(10, 31 - y0), ToQColor(BlendColors(0x0000FF, 0xFF0000, 11, 12)));
    EXPECT_EQ(image.pixelColor(10, 32 - y0), ToQColor(0xFF0000));
    EXPECT_EQ(image.pixelColor(10, 39), ToQColor(0xFF0000));

    // Rows 20 and more below the tab line show only the base colour.
    const QImage lower = low->grab().toImage();
    EXPECT_EQ(lower.pixelColor(10, 0), ToQColor(0xFF0000));

    // With 256 colours there is no fade at all.
    PaletteDisplay = true;
    EXPECT_EQ(top->grab().toImage().pixelColor(10, 0), ToQColor(0xFF0000));
}

TEST_F(Palette, PanelFillsOutsideTabControls) {
    Pin();
    TXPPanel panel;
    panel.resize(20, 30);
    EXPECT_EQ(panel.grab().toImage().pixelColor(5, 29), ToQColor(0xFF0000));

    panel.SetTopGradientTrick(true);
    const QImage gradient = panel.grab().toImage();
    EXPECT_EQ(gradient.pixelColor(5, 0), ToQColor(0x0000FF));
    EXPECT_EQ(gradient.pixelColor(5, 29), ToQColor(BlendColors(0x0000FF, SysBtnFaceRGB, 29, 30)));

    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(1, 2, 3));
    panel.setPalette(palette);
    panel.SetDefaultToXColor(false);  // an ordinary panel
    EXPECT_EQ(panel.grab().toImage().pixelColor(5, 5), QColor(1, 2, 3));
    panel.SetDefaultToXColor(true);
    XPLookOn = false;
    EXPECT_EQ(panel.grab().toImage().pixelColor(5, 5), QColor(1, 2, 3));
}

TEST_F(Palette, TheFirstPaintedTabControlSamplesUnlessNested) {
    QWidget window;
    auto* outer = new TPage95Control(&window);
    outer->setGeometry(0, 0, 300, 200);
    auto* outerPage = new TTab95Sheet(outer);
    outerPage->SetCaption("outer");
    auto* inner = new TPage95Control(outerPage);
    inner->setGeometry(0, 0, 200, 100);
    (new TTab95Sheet(inner))->SetCaption("inner");
    inner->SetUseMSDrawing(true);
    outer->SetUseMSDrawing(true);
    QPalette palette = outer->palette();
    palette.setColor(QPalette::Window, QColor(200, 100, 50));
    palette.setColor(QPalette::Highlight, QColor(0, 0, 250));
    outer->setPalette(palette);
    inner->setPalette(palette);

    XPColorSampled = false;
    inner->grab();  // nested: never samples
    EXPECT_FALSE(XPColorSampled);
    outer->grab();
    EXPECT_TRUE(XPColorSampled);
    EXPECT_EQ(XPTabSample, ToTColor(QColor(200, 100, 50)));
    EXPECT_EQ(XPAccentSample, ToTColor(QColor(0, 0, 250)));
    EXPECT_EQ(XPBaseColor, BlendColors(XPTabSample, SysBtnFaceRGB, 50, 100));
    EXPECT_EQ(XPTint50, BlendColors(XPAccentSample, XPBaseColor, 50, 100));

    // Once sampled, a control with other colours changes nothing.
    palette.setColor(QPalette::Window, QColor(1, 1, 1));
    outer->setPalette(palette);
    outer->grab();
    EXPECT_EQ(XPTabSample, ToTColor(QColor(200, 100, 50)));
}

TEST_F(Palette, APaletteChangeMakesTheNextTabPaintSampleAgain) {
    Pin();
    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(90, 91, 92));
    QApplication::setPalette(changed);
    EXPECT_FALSE(XPColorSampled);
    EXPECT_EQ(SysBtnFaceRGB, ToTColor(QColor(90, 91, 92)));
    EXPECT_EQ(XPBaseColor, 0xFF0000u);  // kept until a tab paints

    TTab95Control strip;
    strip.SetTabs({"a"});
    strip.SetUseMSDrawing(true);
    strip.resize(100, 30);
    strip.grab();
    EXPECT_TRUE(XPColorSampled);
    const TColor window = ToTColor(changed.color(QPalette::Window));
    EXPECT_EQ(XPBaseColor, BlendColors(window, ToTColor(QColor(90, 91, 92)), 50, 100));
    QApplication::setPalette(saved);
}

TEST_F(Palette, OnlyAFlatEnabledButtonShowsTheHotFrame) {
    Pin();
    struct Case {
        bool flat, enabled, frame;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases) {
        TXPspeedButton button;
        button.resize(24, 24);
        button.SetFlat(c.flat);
        button.setEnabled(c.enabled);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        EXPECT_EQ(button.Hot(), c.flat && c.enabled);
        const QImage image = button.grab().toImage();
        EXPECT_EQ(image.pixelColor(0, 0) == ToQColor(XPTint50), c.frame) << c.flat << c.enabled;
        EXPECT_EQ(image.pixelColor(1, 12) == ToQColor(XPAccentSample), c.frame) << c.flat << c.enabled;
        EXPECT_EQ(image.pixelColor(23, 23) == ToQColor(XPTint50), c.frame) << c.flat << c.enabled;
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
