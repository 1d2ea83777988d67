// Measuring text for the page editor's layout.
//
// Layout works in whole pixels on the bytes of the document's code page. A
// character's advance is measured together with the character before it (the
// extent of the pair minus the extent of the previous one), so kerning pairs
// come out as the text is actually drawn. The measurer hands out a small font
// id per distinct font so that the per-character calls do not hash a font
// description each time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QFont>

#include "platform/VclFont.h"

namespace tavora {

// What a measurement depends on: face, size in points, style bits and the
// code page through which bytes become characters.
struct TFontKey {
    std::string Name;
    std::int32_t Size = 10;
    TFontStyles Style = 0;
    int CodePage = 1252;

    bool operator==(const TFontKey& o) const {
        return Size == o.Size && Style == o.Style && CodePage == o.CodePage && Name == o.Name;
    }
};

struct TFontMetrics {
    std::int32_t Height = 0;  // ascent + descent
    std::int32_t Ascent = 0;  // top of the cell to the baseline
};

struct TSizeI {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

using TFontId = std::int32_t;
inline constexpr int NoPreviousChar = -1;

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // A stable id for the font; the same key always answers the same id.
    virtual TFontId FontId(const TFontKey& font) = 0;
    virtual const TFontKey& KeyOf(TFontId font) const = 0;
    virtual TFontMetrics Metrics(TFontId font) = 0;
    // Advance of `ch` drawn right after `previous` (a byte, or NoPreviousChar).
    virtual std::int32_t Advance(TFontId font, int previous, unsigned char ch) = 0;
    // Extent of a whole run of bytes.
    virtual std::int32_t TextWidth(TFontId font, std::string_view bytes) = 0;
};

// The Qt font for a font key (pixel-exact: the size is in points at the
// screen resolution the QFont carries).
QFont ToQFont(const TFontKey& key);

// Measures through QFontMetricsF. Pair advances are cached per font in a
// 257 x 256 table filled on demand (row 0 = no previous character).
class TQtTextMeasurer : public ITextMeasurer {
public:
    TQtTextMeasurer();
    ~TQtTextMeasurer() override;
    TFontId FontId(const TFontKey& font) override;
    const TFontKey& KeyOf(TFontId font) const override;
    TFontMetrics Metrics(TFontId font) override;
    std::int32_t Advance(TFontId font, int previous, unsigned char ch) override;
    std::int32_t TextWidth(TFontId font, std::string_view bytes) override;

private:
    struct Entry;
    Entry& At(TFontId font);
    std::vector<std::unique_ptr<Entry>> fonts_;
    std::unordered_map<std::string, TFontId> index_;
};

// A fixed-width stand-in for tests and tools: every character is `Size`
// pixels wide (bold one more) unless given its own width; the height is
// 2 x Size and the ascent 4/5 of that. Pairs do not kern.
class TFixedTextMeasurer : public ITextMeasurer {
public:
    TFixedTextMeasurer();
    // A width for one byte at every size (0 = back to the default).
    void SetCharWidth(unsigned char ch, std::int32_t width) { widths_[ch] = width; }

    TFontId FontId(const TFontKey& font) override;
    const TFontKey& KeyOf(TFontId font) const override;
    TFontMetrics Metrics(TFontId font) override;
    std::int32_t Advance(TFontId font, int previous, unsigned char ch) override;
    std::int32_t TextWidth(TFontId font, std::string_view bytes) override;

private:
    std::vector<TFontKey> keys_;
    std::int32_t widths_[256];
};

}  // namespace tavora
