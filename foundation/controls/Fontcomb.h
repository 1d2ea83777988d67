// Two drop-down lists the format tool bar and several dialogs share: one of
// the screen fonts and one of sixteen named colours plus a custom entry.
//
// Names and texts are bytes in the user's code page; the lists convert them
// where they show them.
#pragma once

#include <QComboBox>
#include <QPixmap>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/VclFont.h"

namespace tavora {

enum TFontListOption : std::uint8_t {
    foAnsiOnly,
    foTrueTypeOnly,
    foFixedPitchOnly,
    foNoOEMFonts,
    foOEMFontsOnly,
    foScalableOnly,
};
// A set of TFontListOption, one bit each (1 << option).
using TFontListOptions = std::uint8_t;

// The screen fonts, sorted, TrueType faces marked with a small glyph.
class TFFontComboBox : public QComboBox {
    Q_OBJECT
public:
    using TNotify = std::function<void(QObject* sender)>;

    explicit TFFontComboBox(QWidget* parent = nullptr);

    // The text of the chosen entry; "" when none is chosen. Font names are
    // the system's Unicode: a window that keeps one in a hypertext passes it
    // through the hypertext's seam.
    QString FontName() const;
    // Selects the first entry equal to the name ignoring case, or none when
    // the font is not installed (the box then shows the name greyed as its
    // placeholder), then reports the change. Nothing happens
    // when the name is already shown exactly.
    void SetFontName(const QString& name);

    // The options are kept and reload the list; the list always holds every
    // screen font whatever they say.
    TFontListOptions Options() const { return options_; }
    void SetOptions(TFontListOptions options);
    bool TrueTypeOnly() const { return (options_ & (1u << foTrueTypeOnly)) != 0; }
    void SetTrueTypeOnly(bool value);

    // Refills the list from the screen fonts and selects fontName; OnChange
    // fires once at the end, and only when the name shown changed.
    virtual void Reload(const QString& fontName);

    // Draws one entry; the closed box's own field (inField) goes without the
    // glyph and its indentation.
    void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected, bool inField) const;
    int ItemHeight() const;
    // True for faces drawn with outlines, which the glyph marks.
    static bool IsTrueType(const QString& family);

    TNotify OnChange;
    TNotify OnClick;

protected:
    // The installed font families; tests give a list of their own.
    virtual QStringList ScreenFonts() const;
    void Change();

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool reloading_ = false;
    QPixmap glyph_;
    TFontListOptions options_ = 0;
};

// The colour of each entry is held as item data (TColor, 0x00BBGGRR).
class TFColorComboBox : public QComboBox {
    Q_OBJECT
public:
    using TNotify = std::function<void(QObject* sender)>;

    static constexpr int ColorCount = 16;  // named colours before the custom entry
    static constexpr int CustomIndex = 16;

    explicit TFColorComboBox(QWidget* parent = nullptr);

    TColor ColorValue() const { return colorValue_; }
    // Selects the first entry of that colour, else the custom entry, which
    // then takes the colour; OnChange fires unless an entry was selected and
    // the value is the one already held.
    void SetColorValue(TColor color);

    bool DisplayNames() const { return displayNames_; }
    void SetDisplayNames(bool value);

    // The colour an entry stands for.
    TColor ItemColor(int index) const;

    // Clears the list and adds the sixteen colours and the custom entry.
    virtual void FillColors();

    void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected) const;
    int ItemHeight() const;

    // The user picked the custom entry: the handler normally asks for a
    // colour and stores it through SetColorValue.
    TNotify OnCustomColor;
    TNotify OnChange;
    TNotify OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Picked(int index);

    TColor colorValue_ = 0;
    bool displayNames_ = true;
};

// The name of a colour as the lists show it: "Black" ... "White" for the
// sixteen named colours, "#RRGGBB" for any other.
std::string ColorDisplayName(TColor color);

}  // namespace tavora
