/*
 * Turns font descriptions into Qt fonts and answers, in whole pixels, how wide text of the
 * document's code page is. FontId hands out an index into the measurer's own font list, and the
 * calls that take an id look the font up by that index. Qt's widths are computed once per
 * character or pair and then come from tables, so only new combinations reach QFontMetricsF. The
 * fixed measurer follows the same id scheme but computes its numbers from the font key alone.
 */
#include "editor/uTextMeasure.h"

#include <QFontMetricsF>
#include <QString>

#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "foundation/CodePage.h"
#include "platform/Environment.h"

namespace tavora {

namespace {

// The NUL ends the face name, so digits at its end cannot run into the size; the slashes keep the
// numbers apart in the same way.
std::string KeyString(const TFontKey& k) {
    std::string s = k.Name;
    s.push_back('\0');
    s += std::to_string(k.Size);
    s.push_back('/');
    s += std::to_string(int(k.Style));
    s.push_back('/');
    s += std::to_string(k.CodePage);
    return s;
}

// A pair advance can be zero or negative after kerning, so neither 0 nor -1 could mark an empty
// slot.
constexpr std::int32_t Unmeasured = std::numeric_limits<std::int32_t>::min();

}  // namespace

QFont ToQFont(const TFontKey& key) {
    QFont font(ToUnicode(key.Name, key.CodePage));
    // The size in points becomes the em height in pixels at the screen
    // resolution, as the document's pixel lengths assume.
    const int ppi = CurrentEnvironment().pixelsPerInch > 0 ? CurrentEnvironment().pixelsPerInch : 96;
    // Example: 10 points at 96 pixels per inch give 13.33, so 13 pixels. Qt accepts only pixel
    // sizes above 0, hence the floor of 1 below.
    int px = int(std::lround(double(key.Size) * ppi / 72.0));
    font.setPixelSize(px > 0 ? px : 1);
    font.setBold((key.Style & fsBold) != 0);
    font.setItalic((key.Style & fsItalic) != 0);
    font.setUnderline((key.Style & fsUnderline) != 0);
    font.setStrikeOut((key.Style & fsStrikeOut) != 0);
    // Layout is in whole pixels; hinting and sub-pixel positions would make
    // the drawn text drift from the measured one.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// ---------------------------------------------------------------------------

struct TQtTextMeasurer::Entry {
    // The members are initialised in declaration order: fm is built from font and must stay
    // declared after it. Ascent and descent are rounded separately, so 11.6 and 3.4 give 12 + 3 =
    // 15.
    explicit Entry(const TFontKey& k) : key(k), font(ToQFont(k)), fm(font) {
        metrics.Ascent = int(std::lround(fm.ascent()));
        metrics.Height = metrics.Ascent + int(std::lround(fm.descent()));
        for (int i = 0; i < 256; ++i) chars[i] = ByteToUnicode(static_cast<unsigned char>(i), k.CodePage);
    }
    TFontKey key;
    QFont font;
    QFontMetricsF fm;
    TFontMetrics metrics;
    QChar chars[256];
    // rows[0]: the extent of a character alone; rows[p + 1]: the pair advance after byte p.
    std::array<std::unique_ptr<std::array<std::int32_t, 256>>, 257> rows;

    // Makes the row on first use, 1 KB each, so a font costs memory only for the preceding bytes
    // that really occur.
    std::array<std::int32_t, 256>& Row(int r) {
        auto& row = rows[r];
        if (!row) {
            row = std::make_unique<std::array<std::int32_t, 256>>();
            row->fill(Unmeasured);
        }
        return *row;
    }
    std::int32_t Single(unsigned char ch) {
        auto& row = Row(0);
        if (row[ch] == Unmeasured) row[ch] = std::int32_t(std::lround(fm.horizontalAdvance(QString(chars[ch]))));
        return row[ch];
    }
};

TQtTextMeasurer::TQtTextMeasurer() = default;
TQtTextMeasurer::~TQtTextMeasurer() = default;

// An id out of range falls back to font 0; with no fonts yet, a default key is registered first
// and gets that id. The entries sit behind unique_ptr, so the reference survives later growth of
// fonts_.
TQtTextMeasurer::Entry& TQtTextMeasurer::At(TFontId font) {
    if (font < 0 || font >= TFontId(fonts_.size())) font = 0;
    if (fonts_.empty()) FontId(TFontKey{});
    return *fonts_[std::size_t(font)];
}

// Entries are never removed, so an id stays valid as long as the measurer lives.
TFontId TQtTextMeasurer::FontId(const TFontKey& font) {
    auto& index = index_;
    const std::string k = KeyString(font);
    auto it = index.find(k);
    if (it != index.end()) return it->second;
    fonts_.push_back(std::make_unique<Entry>(font));
    const TFontId id = TFontId(fonts_.size() - 1);
    index.emplace(k, id);
    return id;
}

// Unlike At, an unknown id yields the default key here, not that of font 0.
const TFontKey& TQtTextMeasurer::KeyOf(TFontId font) const {
    static const TFontKey none;
    if (font < 0 || font >= TFontId(fonts_.size())) return none;
    return fonts_[std::size_t(font)]->key;
}

TFontMetrics TQtTextMeasurer::Metrics(TFontId font) { return At(font).metrics; }

std::int32_t TQtTextMeasurer::Advance(TFontId font, int previous, unsigned char ch) {
    Entry& e = At(font);
    if (previous < 0 || previous > 255) return e.Single(ch);
    auto& row = e.Row(previous + 1);
    std::int32_t& slot = row[ch];
    if (slot == Unmeasured) {
        QString pair;
        pair.append(e.chars[previous]);
        pair.append(e.chars[ch]);
        const std::int32_t both = std::int32_t(std::lround(e.fm.horizontalAdvance(pair)));
        // Example: a pair 15 wide after a character 8 wide stores 7. Single may allocate row 0 at
        // this point, but that does not move the row slot refers to.
        slot = both - e.Single(static_cast<unsigned char>(previous));
    }
    return slot;
}

// Measures the run as one string and rounds once, so the result can differ by some pixels from the
// sum of the Advance values. Nothing is cached.
std::int32_t TQtTextMeasurer::TextWidth(TFontId font, std::string_view bytes) {
    Entry& e = At(font);
    QString s;
    s.reserve(qsizetype(bytes.size()));
    for (unsigned char c : bytes) s.append(e.chars[c]);
    return std::int32_t(std::lround(e.fm.horizontalAdvance(s)));
}

// ---------------------------------------------------------------------------

TFixedTextMeasurer::TFixedTextMeasurer() {
    for (auto& w : widths_) w = 0;
}

TFontId TFixedTextMeasurer::FontId(const TFontKey& font) {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == font) return TFontId(i);
    keys_.push_back(font);
    return TFontId(keys_.size() - 1);
}

const TFontKey& TFixedTextMeasurer::KeyOf(TFontId font) const {
    static const TFontKey none;
    if (font < 0 || font >= TFontId(keys_.size())) return none;
    return keys_[std::size_t(font)];
}

TFontMetrics TFixedTextMeasurer::Metrics(TFontId font) {
    const TFontKey& k = KeyOf(font);
    TFontMetrics m;
    m.Height = 2 * k.Size;
    // Integer division truncates: Size 8 gives height 16 and ascent 12.
    m.Ascent = m.Height * 4 / 5;
    return m;
}

std::int32_t TFixedTextMeasurer::Advance(TFontId font, int previous, unsigned char ch) {
    const TFontKey& k = KeyOf(font);
    // A width set for the byte wins over size and bold alike; previous plays no part.
    if (widths_[ch] > 0) return widths_[ch];
    return k.Size + ((k.Style & fsBold) ? 1 : 0);
}

std::int32_t TFixedTextMeasurer::TextWidth(TFontId font, std::string_view bytes) {
    std::int32_t w = 0;
    for (unsigned char c : bytes) w += Advance(font, NoPreviousChar, c);
    return w;
}

}  // namespace tavora
