#include <QApplication>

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
            EXPECT_EQ(!bar.isHidden(), r.shown) << r.mode << r.disabled << modeFirst;
            EXPECT_EQ(bar.isEnabled(), r.enabled) << r.mode << r.disabled << modeFirst;
        }
    }
}

TEST(RvToolBar97, SettingTheSameModeAppliesTheRowAgain) {
    QWidget window;
    TRvToolBar97 bar(&window);
    EXPECT_EQ(bar.VisibleMode(), vmAuto);
    bar.hide();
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
