// The program's own comment markers in imported HTML: with them a page
// comes back with its paragraph-style table, the style of each paragraph,
// the layout of each table, its language and its annotations, instead of
// what the HTML alone suggests. Every other comment becomes an annotation.
#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

#include "convert/uOKWhtmlImport.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace st = rec::style;
namespace tb = rec::table;

namespace {

bool StartsAt(const std::string& s, std::size_t p, std::string_view word) {
    return p <= s.size() && s.compare(p, word.size(), word) == 0;
}

// A decimal number (optional "-") that is the whole text.
bool WholeInt(std::string_view text, long long& value) {
    if (text.empty()) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

namespace {

// Reads the items of one attribute line of a style-table marker into the
// style's record; line is the text of the line (no line break).
class TStyleLineReader {
public:
    TStyleLineReader(std::string_view line, TObjectRecord& r, const std::function<void(bool)>& truncated)
        : line_(line), r_(r), truncated_(truncated) {}

    void Read() {
        Colour('c', st::Color::offset);
        Face();
        Number<st::Size>('s');
        Bits('y', st::StyleBits::offset);
        Number<st::Position>('p');
        Number<st::AttributeP>('P');
        Number<st::Alignment>('A');
        Number<st::Numbering>('N');
        Number<st::Unit>('M');
        Number<st::LineHeight>('L');
        Number<st::FirstIndent>('I');
        Number<st::LeftIndent>('l');
        Number<st::RightIndent>('r');
        Number<st::SpaceBefore>('t');
        Number<st::SpaceAfter>('b');
        Colour('C', st::LinkColor::offset);
        Number<st::LinkSize>('S');
        Bits('Y', st::LinkStyle::offset);
    }

private:
    bool Letter(char letter) {
        if (p_ < line_.size() && line_[p_] == letter) {
            ++p_;
            return true;
        }
        return false;
    }
    // The value up to the next blank; false (the rest of the line read over)
    // when the line ends first.
    bool Value(std::string_view& value, bool asFace) {
        const std::size_t blank = line_.find(' ', p_);
        if (blank == std::string_view::npos) {
            p_ = line_.size();
            truncated_(asFace);
            return false;
        }
        value = line_.substr(p_, blank - p_);
        p_ = blank + 1;
        return true;
    }
    void Colour(char letter, std::size_t offset) {
        std::string_view v;
        if (!Letter(letter) || !Value(v, false)) return;
        r_.SetAt<std::uint32_t>(offset, HexColorToColor(v));
    }
    void Face() {
        if (!Letter('F')) return;
        // F + quote + name + quote + blank.
        const std::size_t close =
            p_ < line_.size() && line_[p_] == '"' ? line_.find('"', p_ + 1) : std::string_view::npos;
        if (close == std::string_view::npos || close + 1 >= line_.size() || line_[close + 1] != ' ') {
            p_ = line_.size();
            truncated_(true);
            return;
        }
        r_.SetStr<st::FontName>(std::string(line_.substr(p_ + 1, close - p_ - 1)).substr(0, 32));
        p_ = close + 2;
    }
    template <typename F>
    void Number(char letter) {
        std::string_view v;
        if (!Letter(letter) || !Value(v, false)) return;
        long long n = 0;
        if (!WholeInt(v, n)) n = 0;
        using T = typename F::type;
        n = std::clamp<long long>(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        r_.Set<F>(static_cast<T>(n));
    }
    void Bits(char letter, std::size_t offset) {
        std::string_view v;
        if (!Letter(letter) || !Value(v, false)) return;
        long long n = 0;
        if (!WholeInt(v, n)) n = 0;
        r_.SetByte(offset, MergeStyleBits(static_cast<std::uint8_t>(n & 0xFF), r_.Byte(offset)));
    }

    std::string_view line_;
    std::size_t p_ = 0;
    TObjectRecord& r_;
    const std::function<void(bool)>& truncated_;
};

}  // namespace

void THtmlImport::TranslateComment(std::size_t tag) {
    const std::string& s = Source();
    const std::size_t m = tag + 2;  // the marker's name
    // The document type declaration says how to read the page; it is no
    // comment of the page's author.
    if (NameIs(m, "doctype", false)) return;
    if (StartsAt(s, m, "ONDIX")) {
        OwnMarkers = true;
        return;
    }
    if (StartsAt(s, m, "lisnum>")) {
        // A list number the page writer added: dropped with its text.
        const std::size_t end = FindAhead("!/lisnum>", m);
        if (end != std::string::npos) SetPos(end);
        return;
    }
    if (StartsAt(s, m, "ox_z")) {
        const auto lineEnd = [&](std::size_t p) {
            const std::size_t e = s.find_first_of("\r\n", p);
            return e == std::string::npos ? s.size() : e;
        };
        const auto skipBreaks = [&](std::size_t p) {
            while (p < s.size() && (s[p] == '\r' || s[p] == '\n')) ++p;
            return p;
        };
        const std::function<void(bool)> truncated = [this](bool asFace) {
            if (TruncationShown) return;  // one box per file, however damaged the table
            TruncationShown = true;
            if (asFace)
                ShowInfo("Truncated line!");
            else
                ShowError("Truncated line!");
        };
        std::size_t p = lineEnd(m);
        for (std::int32_t pair = 0;; ++pair) {
            p = skipBreaks(p);
            if (p >= s.size() || s[p] == '>' || s[p] == '\0') break;
            const std::size_t nameEnd = lineEnd(p);
            const std::string name = s.substr(p, nameEnd - p).substr(0, 32);
            p = skipBreaks(nameEnd);
            if (p >= s.size() || s[p] == '>' || s[p] == '\0') break;
            const std::size_t attrEnd = lineEnd(p);
            std::unique_ptr<TOKWoggetto> style = set_.NewObjectOfKind(stileParagrafo);
            style->SetName(name);
            TStyleLineReader(std::string_view(s).substr(p, attrEnd - p), style->Rec(), truncated).Read();
            p = attrEnd;
            // The style in that slot takes the new content; it stays the same
            // object, so whatever holds on to it stays valid.
            if (TOKWoggetto* held = set_.GetObjectAt(stileParagrafo, pair)) {
                held->Rec() = style->Rec();
            } else {
                TOKWoggetto* raw = style.get();
                raw->Register(pair);
                if (raw->Registered()) (void)style.release();
            }
        }
        SetPos(std::min(p, s.size()));
        return;
    }
    const char which = StartsAt(s, m, "ox_") ? At(m + 3) : '\0';
    if (which == 's' || which == 'l' || which == 't' || which == 'c') {
        if (!OwnMarkers) return;  // produces nothing outside the mode
        const std::size_t gt = Find('>', m);
        if (which == 's' || which == 'l') {
            if (gt == std::string::npos || gt < m + 5) return;
            // The number between the name and the one character before ">".
            const std::string_view number = std::string_view(s).substr(m + 4, gt - 1 - (m + 4));
            long long n = 0;
            if (which == 'l') {
                Language = static_cast<std::uint16_t>(WholeInt(number, n) && n >= 0 && n <= 0xFFFF ? n : 1033);
                return;
            }
            // Only a style number makes a paragraph head: the marker's text
            // never reaches the tagged text as it stands.
            if (!WholeInt(number, n) || n < 0 || n > 0xFFFFFF) return;
            Out += "<Z S" + std::to_string(n) + " >";
            State().StyleIndex = static_cast<std::int32_t>(n);
            State().ClassStyle = false;
            if (TOKWoggetto* style = set_.GetObjectAt(stileParagrafo, static_cast<std::int32_t>(n))) {
                State().TakeStyleRecord(style->Rec());
                State().Numbering = style->Rec().Byte(st::Numbering::offset);
            }
            ParCount = 0;
            return;
        }
        if (which == 't') {
            ReadAttributes(tag);
            std::unique_ptr<TOKWoggetto> made =
                set_.NewObjectOfKind(tabellaHtml, std::make_unique<THt2TabOKWoggetto>());
            auto* table = static_cast<THt2TabOKWoggetto*>(made.get());
            TObjectRecord& r = table->Rec();
            // Clamped to what the record holds before the cells are counted.
            const int rows = std::clamp(Attr.GetInt("R", 1), 0, MaxImportTableRows);
            const int columns = std::clamp(Attr.GetInt("C", 1), 0, tb::MaxColumns);
            r.Set<tb::Rows>(static_cast<std::uint8_t>(rows));
            r.Set<tb::Columns>(static_cast<std::uint8_t>(columns));
            for (int n = 0; n < columns; ++n) {
                const int width = Attr.GetInt("W" + std::to_string(n), 30);
                r.SetAt<std::int16_t>(tb::ColumnWidthsOffset + 2 * std::size_t(n),
                                      static_cast<std::int16_t>(std::clamp(width, -32768, 32767)));
                r.SetByte(tb::WidthModesOffset + std::size_t(n),
                          static_cast<std::uint8_t>(std::clamp(Attr.GetInt("P" + std::to_string(n), 0), 0, 255)));
            }
            r.Set<tb::Border>(1);
            table->CellsExpected = rows * columns;
            table->FromMarker = true;
            table->RefPos = Out.size();
            table->SetMainBlock(std::make_unique<TMemoryStream>());
            if (!RegisterAndReference(std::move(made))) return;
            CurrentTable = table;
            WaitingTable = table;
            ParCount = 0;
            return;
        }
        if (which == 'c') {
            std::unique_ptr<TOKWoggetto> note = set_.NewObjectOfKind(shortObj);
            note->SetStatus(status::small::Comment);
            auto block = std::make_unique<TMemoryStream>();
            if (gt != std::string::npos) {
                block->Bytes() = s.substr(m + 4, gt + 1 - (m + 4));
                EncodeStreamInPlace(*block);
            }
            note->SetMainBlock(std::move(block));
            RegisterAndReference(std::move(note));
            return;
        }
        return;
    }
    ImportComment(tag);
}

}  // namespace tavora
