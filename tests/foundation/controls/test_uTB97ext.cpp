/*
 * Checks how a tool bar's visible mode and its disabled flag together decide whether it is hidden,
 * greyed or blanked. The table test and the tests of repeated settings work on a bar in a window
 * that is never shown, so they look only at the bar's own state. The docking test needs an exposed
 * main window with a real layout, because it compares the geometry of the central widget before,
 * during and after the bar is disabled.
 */
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/controls/uTB97ext.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

TEST(RvToolBar97, VisibleModeAndDisabledDecideShownAndEnabled) {
    struct Row {
        TVisibleMode mode;
        bool disabled, shown, enabled;
    } rows[] = {
        {vmEverInvisible, false, false, true}, {vmEverInvisible, true, false, false},
        {vmEverVisible, false, true, true},    {vmEverVisible, true, true, false},
        {vmAuto, false, true, true},           {vmAuto, true, false, true},
    };
    for (const Row& r : rows) {
        // Both orders of setting the two properties end in the same row.
        for (bool modeFirst : {true, false}) {
            QWidget window;
            TRvToolBar97 bar(&window);
            if (modeFirst) {
                bar.SetVisibleMode(r.mode);
                bar.SetDisabled(r.disabled);
            } else {
                bar.SetDisabled(r.disabled);
                bar.SetVisibleMode(r.mode);
            }
            // isHidden() reports the bar's own explicit state, whereas isVisible() would be false
            // here because the parent is never shown. For example, vmAuto with disabled gives a
            // hidden bar that is still enabled, and vmEverVisible with disabled gives a shown,
            // greyed one.
            EXPECT_EQ(!bar.isHidden(), r.shown) << r.mode << r.disabled << modeFirst;
            EXPECT_EQ(bar.isEnabled(), r.enabled) << r.mode << r.disabled << modeFirst;
        }
    }
}

// Docked above or left of the centre, a bar that automatic mode takes out of
// sight keeps its place, so the centre (the page) does not move; below or
// right of it, the bar goes and its room with it.
TEST(RvToolBar97, AnAutomaticBarAboveOrLeftOfTheCentreKeepsItsPlaceWhenDisabled) {
    struct Row {
        Qt::ToolBarArea area;
        bool keepsPlace;
    } rows[] = {{Qt::TopToolBarArea, true},
                {Qt::LeftToolBarArea, true},
                {Qt::BottomToolBarArea, false},
                {Qt::RightToolBarArea, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.area);
        QMainWindow window;
        window.setCentralWidget(new QLabel("page"));
        auto* bar = new TRvToolBar97(&window);
        bar->addAction("Bold");
        window.addToolBar(r.area, bar);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Taken after exposure, when the layout has settled; the later comparisons rest on it.
        const QRect centre = window.centralWidget()->geometry();

        bar->SetDisabled(true);
        QApplication::processEvents();
        EXPECT_EQ(bar->Blanked(), r.keepsPlace);
        EXPECT_EQ(bar->isHidden(), !r.keepsPlace);
        EXPECT_FALSE(bar->isVisible() && bar->isEnabled());  // nothing there to click
        // childAt() gives the topmost child at the middle of the Bold button, so this is true only
        // if a widget named BarCover lies over the button. No child at that point counts as
        // uncovered.
        auto covered = [&] {
            const QWidget* top = bar->childAt(bar->widgetForAction(bar->actions().front())->geometry().center());
            return top && top->objectName() == "BarCover";
        };
        EXPECT_EQ(covered(), r.keepsPlace);  // the buttons are out of sight
        if (r.keepsPlace) EXPECT_EQ(window.centralWidget()->geometry(), centre);

        bar->SetDisabled(false);
        QApplication::processEvents();
        EXPECT_FALSE(bar->Blanked());
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->isEnabled());
        EXPECT_FALSE(covered());
        EXPECT_EQ(window.centralWidget()->geometry(), centre);
    }
}

TEST(RvToolBar97, SettingTheSameModeAppliesTheRowAgain) {
    QWidget window;
    TRvToolBar97 bar(&window);
    EXPECT_EQ(bar.VisibleMode(), vmAuto);
    bar.hide();
    // hide() went behind the mode's back, so a setter that returned early on an equal value would
    // leave the bar hidden.
    bar.SetVisibleMode(vmAuto);
    EXPECT_FALSE(bar.isHidden());

    bar.SetVisibleMode(vmEverVisible);
    bar.hide();
    bar.SetVisibleMode(vmEverVisible);
    EXPECT_FALSE(bar.isHidden());
}

TEST(RvToolBar97, SettingTheSameDisabledChangesNothing) {
    QWidget window;
    TRvToolBar97 bar(&window);
    bar.SetVisibleMode(vmEverVisible);
    bar.hide();
    // Applying the row again would show the bar, since the mode is vmEverVisible; the equal value
    // must therefore leave the direct hide() in force.
    bar.SetDisabled(false);
    EXPECT_TRUE(bar.isHidden());
}

TEST(RvToolBar97, AHiddenBarThatBecomesDisabledShowsGreyedWhenMadeVisible) {
    QWidget window;
    TRvToolBar97 bar(&window);
    bar.SetVisibleMode(vmEverInvisible);
    bar.SetDisabled(true);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_FALSE(bar.isEnabled());
    bar.SetVisibleMode(vmEverVisible);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_FALSE(bar.isEnabled());
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
