/*
 * Checks a colour combo box and a font combo box: which entry a value selects, what an entry draws
 * and when the callbacks run. Colour entries are painted into an image through DrawItem and
 * compared by single pixels, so no window is shown. Most font tests use a subclass with a fixed
 * font list, which a test can replace before it calls Reload. Both boxes run OnChange when code
 * sets a new value, but not when it sets the one they already have.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/controls/Fontcomb.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Red sits in the lowest byte: Rgb(0x12, 0x34, 0x56) is 0x563412, the reverse of the usual #123456
// notation.
TColor Rgb(int r, int g, int b) { return TColor(r) | TColor(g) << 8 | TColor(b) << 16; }

// The image starts out white, so pixels the combo does not paint can be told from the swatch and
// its frame.
QImage DrawColorItem(const TFColorComboBox& combo, int index, QSize size = {120, 18}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    combo.DrawItem(p, QRect(QPoint(0, 0), size), index, false);
    return image;
}

TEST(ColorCombo, SixteenNamedColoursAndTheCustomEntry) {
    struct Entry {
        const char* name;
        int r, g, b;
    };
    const Entry table[] = {
        {"Black", 0, 0, 0},        {"Maroon", 128, 0, 0},    {"Green", 0, 128, 0},  {"Olive", 128, 128, 0},
        {"Navy", 0, 0, 128},       {"Purple", 128, 0, 128},  {"Teal", 0, 128, 128}, {"Gray", 128, 128, 128},
        {"Silver", 192, 192, 192}, {"Red", 255, 0, 0},       {"Lime", 0, 255, 0},   {"Yellow", 255, 255, 0},
        {"Blue", 0, 0, 255},       {"Fuchsia", 255, 0, 255}, {"Aqua", 0, 255, 255}, {"White", 255, 255, 255}};
    TFColorComboBox combo;
    ASSERT_EQ(combo.count(), 17);
    for (int i = 0; i < 16; ++i) {
        const TColor c = Rgb(table[i].r, table[i].g, table[i].b);
        EXPECT_EQ(combo.itemText(i).toStdString(), table[i].name);
        EXPECT_EQ(combo.ItemColor(i), c) << table[i].name;
        EXPECT_EQ(ColorDisplayName(c), table[i].name);
        combo.SetColorValue(c);
        // White must select entry 15, although the custom entry after it starts out white too.
        EXPECT_EQ(combo.currentIndex(), i) << table[i].name;
    }
    EXPECT_EQ(combo.itemText(16), QString::fromUtf8("\u00A7 Custom / +"));
    EXPECT_EQ(combo.ItemColor(16), Rgb(255, 255, 255));
    // A colour without a name is written with red first, unlike the byte order of the value
    // itself.
    EXPECT_EQ(ColorDisplayName(Rgb(0x12, 0x34, 0x56)), "#123456");
}

TEST(ColorCombo, ColourOutsideTheListSelectsTheCustomEntry) {
    TFColorComboBox combo;
    int changes = 0;
    combo.OnChange = [&](QObject*) { ++changes; };
    const TColor odd = Rgb(0x12, 0x34, 0x56);
    combo.SetColorValue(odd);
    EXPECT_EQ(combo.currentIndex(), TFColorComboBox::CustomIndex);
    EXPECT_EQ(combo.ColorValue(), odd);
    EXPECT_EQ(combo.ItemColor(TFColorComboBox::CustomIndex), odd);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(DrawColorItem(combo, TFColorComboBox::CustomIndex).pixelColor(10, 9), QColor(0x12, 0x34, 0x56))
        << "the custom swatch shows the colour";

    combo.SetColorValue(odd);
    EXPECT_EQ(changes, 1) << "the value it already has fires nothing";
    combo.SetColorValue(Rgb(255, 0, 0));
    EXPECT_EQ(combo.currentText(), "Red");
    EXPECT_EQ(changes, 2);
}

TEST(ColorCombo, SwatchWithAndWithoutNames) {
    TFColorComboBox combo;
    const int red = 9;
    // The item is 18 pixels high, so row 9 runs through its middle, clear of the frame's upper and
    // lower edges.
    QImage named = DrawColorItem(combo, red);
    EXPECT_EQ(named.pixelColor(3, 9), QColor(Qt::red));
    EXPECT_EQ(named.pixelColor(22, 9), QColor(Qt::red));
    EXPECT_EQ(named.pixelColor(23, 9), QColor(Qt::black)) << "swatch ends 24 pixels from the left";
    EXPECT_NE(named.pixelColor(40, 9), QColor(Qt::red)) << "the name follows the swatch";

    combo.SetDisplayNames(false);
    QImage plain = DrawColorItem(combo, red);
    EXPECT_EQ(plain.pixelColor(40, 9), QColor(Qt::red));
    EXPECT_EQ(plain.pixelColor(115, 9), QColor(Qt::red));
    EXPECT_EQ(plain.pixelColor(116, 9), QColor(Qt::black)) << "frame ends 3 pixels inside the right edge";
    // The item is 120 wide: with the frame's edge at 116, columns 117 to 119 keep the white
    // background.
    EXPECT_EQ(plain.pixelColor(117, 9), QColor(Qt::white));
}

TEST(ColorCombo, PickingTheCustomEntryAsksForAColourFirst) {
    TFColorComboBox combo;
    std::vector<std::string> events;
    combo.OnCustomColor = [&](QObject*) {
        events.push_back("custom");
        // Sets the colour from inside the callback; the expected events hold a single "change", so
        // this must not add one to that of the pick itself.
        combo.SetColorValue(Rgb(1, 2, 3));
    };
    combo.OnChange = [&](QObject*) { events.push_back("change"); };
    combo.OnClick = [&](QObject*) { events.push_back("click"); };
    combo.setCurrentIndex(TFColorComboBox::CustomIndex);
    // setCurrentIndex does not emit activated, which stands for a pick by the user, so the test
    // emits it.
    emit combo.activated(TFColorComboBox::CustomIndex);
    EXPECT_EQ(events, (std::vector<std::string>{"custom", "change", "click"}));
    EXPECT_EQ(combo.ColorValue(), Rgb(1, 2, 3));
}

// A font list of its own instead of the machine's.
class FixedFonts : public TFFontComboBox {
public:
    // Unsorted and in mixed case on purpose: ignoring case "alpha" comes first, while a plain
    // comparison would put "Beta" before it.
    QStringList fonts{"Gamma", "alpha", "Beta"};
    // While the base constructor runs, a virtual call cannot reach this class's ScreenFonts and
    // fonts does not exist yet, so the list is loaded again here.
    FixedFonts() { Reload(FontName()); }

protected:
    QStringList ScreenFonts() const override { return fonts; }
};

TEST(FontCombo, NamesMatchIgnoringCaseAndMissingFontsSelectNothing) {
    FixedFonts combo;
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "alpha") << "sorted";
    int changes = 0;
    combo.OnChange = [&](QObject*) { ++changes; };
    combo.SetFontName("gAMMA");
    EXPECT_EQ(combo.FontName(), "Gamma");
    EXPECT_EQ(changes, 1);
    combo.SetFontName("Gamma");
    EXPECT_EQ(changes, 1) << "the name shown exactly: nothing happens";
    EXPECT_EQ(combo.placeholderText(), "");
    combo.SetFontName("Delta");
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.FontName(), "");
    // Going from Gamma to no selection counts as a change as well.
    EXPECT_EQ(changes, 2);
    // Not installed, yet named: the box is not blank.
    EXPECT_EQ(combo.placeholderText(), "Delta");
    combo.SetFontName("beta");
    EXPECT_EQ(combo.placeholderText(), "");
}

TEST(FontCombo, FontListChangeKeepsTheChoiceAndReportsALostFont) {
    FixedFonts combo;
    combo.SetFontName("Beta");
    int changes = 0;
    combo.OnChange = [&](QObject*) { ++changes; };
    combo.fonts = {"Beta", "Epsilon"};
    // The name is read before the list is rebuilt and passed in as the choice to restore; Beta is
    // in both lists, so nothing is reported.
    combo.Reload(combo.FontName());
    EXPECT_EQ(combo.FontName(), "Beta");
    EXPECT_EQ(changes, 0);
    combo.fonts = {"Epsilon"};
    combo.Reload(combo.FontName());
    EXPECT_EQ(combo.FontName(), "");
    EXPECT_EQ(changes, 1);
}

TEST(FontCombo, ListsTheScreenFonts) {
    TFFontComboBox combo;
    EXPECT_GT(combo.count(), 0);
    // Uses the real font list, so DejaVu Sans has to be installed where this test runs.
    combo.SetFontName("dejavu sans");
    EXPECT_EQ(combo.FontName(), "DejaVu Sans");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
