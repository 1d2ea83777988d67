/*
 * Builds two drop-down boxes, one listing the installed font families and one listing sixteen
 * named colours plus a custom entry, both painted by their own code. A shared delegate sends every
 * row of the open list to the box's DrawItem, and paintEvent sends the closed field through the
 * same method, so both views look alike. The user's choices arrive through the activated signal
 * and end in OnClick and OnChange, while the setters notify through OnChange alone. Rebuilding the
 * font list holds notifications back until the old choice has been looked up again.
 */
#include "foundation/controls/Fontcomb.h"
#include "platform/TextBytes.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>
#include <type_traits>

#include "foundation/u3Utils.h"
#include "platform/Environment.h"

namespace tavora {

namespace {

// Red sits in the lowest byte: 0x000080 gives (128, 0, 0), which is maroon.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

struct NamedColor {
    const char* name;
    TColor color;  // 0x00BBGGRR
};

// The order here is the order of the list, and the first entry must stay black because the
// constructor selects index 0.
constexpr NamedColor Colors[TFColorComboBox::ColorCount] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// Equal to White in the table above. Searches run from the top, so white selects the named entry
// and not the custom one.
constexpr TColor CustomStartColor = 0xFFFFFF;
constexpr const char* CustomText = "\u00A7 Custom / +";

// A two-letter "TT" mark for faces drawn with outlines.
QPixmap MakeTrueTypeGlyph() {
    QPixmap glyph(14, 11);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(128, 128, 128));
    p.drawText(QRect(0, 0, 10, 11), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("T"));
    p.setPen(Qt::black);
    p.drawText(QRect(4, 1, 10, 10), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("T"));
    return glyph;
}

// The combo box is the delegate's parent and so outlives it, which keeps the raw pointer valid.
template <class Combo>
class ComboDelegate : public QStyledItemDelegate {
public:
    explicit ComboDelegate(Combo* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        // The two DrawItem methods take different arguments, so the branch must be settled at
        // compile time. The false marks a list row, which gets the glyph column.
        if constexpr (std::is_same_v<Combo, TFFontComboBox>)
            combo_->DrawItem(*painter, option.rect, index.row(), selected, false);
        else
            combo_->DrawItem(*painter, option.rect, index.row(), selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width follows the item's text as usual; only the height is replaced, so that rows
        // fit what DrawItem paints.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), combo_->ItemHeight());
    }

private:
    Combo* combo_;
};

// Leaves the painter's pen in the text colour, which the DrawItem methods rely on.
void FillItem(const QWidget& w, QPainter& painter, const QRect& rect, bool selected) {
    painter.fillRect(rect, w.palette().brush(selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(w.palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
}

}  // namespace

std::string ColorDisplayName(TColor color) {
    for (const NamedColor& c : Colors)
        if (c.color == color) return c.name;
    return "#" + ColorToHex(color);
}

// ---- TFFontComboBox --------------------------------------------------------

TFFontComboBox::TFFontComboBox(QWidget* parent) : QComboBox(parent), glyph_(MakeTrueTypeGlyph()) {
    setItemDelegate(new ComboDelegate<TFFontComboBox>(this));
    // activated is sent for the user's choices only, not for setCurrentIndex, so SetFontName has
    // to call Change itself.
    connect(this, &QComboBox::activated, this, [this] {
        if (OnClick) OnClick(this);
        Change();
    });
    connect(qApp, &QGuiApplication::fontDatabaseChanged, this, [this] { Reload(FontName()); });
    // The list exists from the start, so it is filled here, as when a
    // window is created.
    Reload(QString());
}

QStringList TFFontComboBox::ScreenFonts() const { return QFontDatabase::families(); }

bool TFFontComboBox::IsTrueType(const QString& family) { return QFontDatabase::isSmoothlyScalable(family); }

QString TFFontComboBox::FontName() const { return currentText(); }

void TFFontComboBox::SetFontName(const QString& wanted) {
    // This test is exact but the search ignores case: with "Arial" current, "arial" passes it,
    // finds the same entry and still reports a change.
    if (currentText() == wanted) return;
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    // With no match this is -1, after which FontName returns an empty string, not the wanted name.
    setCurrentIndex(found);
    // A font this machine lacks is no entry to choose, but the box still
    // names the text's font instead of standing blank.
    setPlaceholderText(found < 0 ? wanted : QString());
    Change();
}

void TFFontComboBox::Change() {
    if (!reloading_ && OnChange) OnChange(this);
}

void TFFontComboBox::SetOptions(TFontListOptions options) {
    if (options == options_) return;
    options_ = options;
    Reload(FontName());
}

void TFFontComboBox::SetTrueTypeOnly(bool value) {
    // foTrueTypeOnly is a bit position, so it is shifted into a mask; the other options keep their
    // state.
    const auto bit = static_cast<TFontListOptions>(1u << foTrueTypeOnly);
    SetOptions(value ? (options_ | bit) : (options_ & ~bit));
}

void TFFontComboBox::Reload(const QString& fontName) {
    // Clearing, filling and selecting all happen under this flag, so OnChange never sees a
    // half-built list.
    reloading_ = true;
    QStringList fonts = ScreenFonts();
    std::sort(fonts.begin(), fonts.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    clear();
    addItems(fonts);
    SetFontName(fontName);
    reloading_ = false;
    // Reports once, and only if the earlier font could not be restored, for example because it was
    // uninstalled.
    if (FontName() != fontName) Change();
}

// The glyph is 11 pixels high and so asks for at least 10; the 9 only counts without a glyph.
int TFFontComboBox::ItemHeight() const { return std::max({fontMetrics().height() + 1, glyph_.height() - 1, 9}); }

void TFFontComboBox::DrawItem(QPainter& painter, const QRect& rect, int index, bool selected, bool inField) const {
    FillItem(*this, painter, rect, selected);
    if (index < 0 || index >= count()) return;
    const QString name = itemText(index);
    int textLeft = rect.left();
    if (!inField) {
        const int glyphWidth = glyph_.isNull() ? 20 : glyph_.width();
        if (!glyph_.isNull() && IsTrueType(name))
            painter.drawPixmap(rect.left() + 2, rect.top() + (rect.height() - glyph_.height()) / 2, glyph_);
        // The column is reserved for every row, with or without a mark, so names line up: a
        // 14-pixel glyph puts the text 20 pixels in.
        textLeft += glyphWidth + 6;
    }
    painter.setFont(font());
    // QRect::right() is the last pixel inside, hence the + 1 in the width.
    painter.drawText(QRect(textLeft, rect.top(), rect.right() - textLeft + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
}

void TFFontComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Text and icon are emptied so that the style draws only the frame and arrow; the content is
    // painted afterwards by DrawItem.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0) {
        DrawItem(p, field, currentIndex(), false, true);
    } else if (!placeholderText().isEmpty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(field.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   placeholderText());
    }
}

void TFFontComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Row height depends on the font, so both the box's size and the list's layout must be
        // worked out again.
        updateGeometry();
        view()->doItemsLayout();
    }
}

// ---- TFColorComboBox -------------------------------------------------------

TFColorComboBox::TFColorComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new ComboDelegate<TFColorComboBox>(this));
    FillColors();
    setCurrentIndex(0);  // ColorValue 0 is black
    connect(this, &QComboBox::activated, this, &TFColorComboBox::Picked);
}

void TFColorComboBox::FillColors() {
    clear();
    // The colour is stored as uint, the type ItemColor reads back.
    for (const NamedColor& c : Colors) addItem(FromUtf8(ColorDisplayName(c.color)), QVariant::fromValue<uint>(c.color));
    addItem(FromUtf8(CustomText), QVariant::fromValue<uint>(CustomStartColor));
}

TColor TFColorComboBox::ItemColor(int index) const { return itemData(index).value<uint>(); }

void TFColorComboBox::SetColorValue(TColor color) {
    // The index is tested too, so that a box without a selection still gets one when the colour is
    // unchanged.
    if (currentIndex() >= 0 && color == colorValue_) return;
    int found = CustomIndex;
    for (int i = 0; i < count(); ++i) {
        if (ItemColor(i) == color) {
            found = i;
            break;
        }
    }
    // Set before the index moves, so that anything reacting to the index change already reads the
    // new colour.
    colorValue_ = color;
    setCurrentIndex(found);
    if (found == CustomIndex) {
        // The custom entry takes on the colour. If it was already current, setCurrentIndex changes
        // nothing, so the repaints are asked for here.
        setItemData(CustomIndex, QVariant::fromValue<uint>(color));
        update();
        view()->viewport()->update();
    }
    if (OnChange) OnChange(this);
}

void TFColorComboBox::Picked(int index) {
    // The handler runs first and may call SetColorValue. If it sets 0x0000FF, Red becomes current
    // and the next line finds nothing left to change. OnClick comes last and sees the final
    // colour.
    if (index == CustomIndex && OnCustomColor) OnCustomColor(this);
    if (currentIndex() >= 0) SetColorValue(ItemColor(currentIndex()));
    if (OnClick) OnClick(this);
}

void TFColorComboBox::SetDisplayNames(bool value) {
    if (value == displayNames_) return;
    displayNames_ = value;
    update();
    view()->viewport()->update();
}

int TFColorComboBox::ItemHeight() const { return std::max(fontMetrics().height() + 1, 9); }

void TFColorComboBox::DrawItem(QPainter& painter, const QRect& rect, int index, bool selected) const {
    FillItem(*this, painter, rect, selected);
    if (index < 0 || index >= count()) return;
    // With rect.left() at 0 the swatch covers pixels 2 to 23 and the name starts at 28; without
    // names it stretches to nearly the full width.
    const int right = displayNames_ ? rect.left() + 23 : rect.right() - 3;
    const QRect swatch(QPoint(rect.left() + 2, rect.top() + 2), QPoint(right, rect.bottom() - 2));
    // FillItem's pen is kept because the black frame replaces it before the name is drawn.
    const QPen textPen = painter.pen();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle given, so it is shrunk here to end
    // on the swatch's edge; the fill then stays inside the frame.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.fillRect(swatch.adjusted(1, 1, -1, -1), ToQColor(ItemColor(index)));
    if (displayNames_) {
        painter.setPen(textPen);
        painter.setFont(font());
        const int left = rect.left() + 28;
        painter.drawText(QRect(left, rect.top(), rect.right() - left + 1, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, itemText(index));
    }
}

void TFColorComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // The field is drawn as unselected, so the highlight colours appear in the list only.
    if (currentIndex() >= 0) DrawItem(p, field, currentIndex(), false);
}

void TFColorComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        view()->doItemsLayout();
    }
}

}  // namespace tavora
