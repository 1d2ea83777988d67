// Two small text stores that ride on document objects:
//  - the property list of a dbloc object (the site options live in the one of
//    the global-properties object): name line, value line, ... in the main
//    data block, each line ended by CR LF;
//  - the attribute list in the second data block of most kinds: i32 L, L bytes
//    of a leading block, then name="value" entries, several of which may share
//    a line.
// Inside stored values CR and LF travel as the bytes 2 and 3 so that a value
// never splits a line.
#include <algorithm>
#include <exception>
#include <string_view>

#include "document/uOKWobjectTexts.h"
#include "document/uOKWoggetto.h"

namespace tavora {

namespace {

constexpr char StoredCR = '\x02';
constexpr char StoredLF = '\x03';

// Names are compared after lower-casing the letters A-Z only: the stored bytes
// are in the document's code page, whose upper half must stay as it is.
std::string LowerNameAZ(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Lines as a string list reads them: CR LF, a lone CR or a lone LF ends a
// line; a final line break does not start another (empty) line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
        lines.emplace_back(text, i, j - i);
        if (j < n) j += (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ? 2 : 1;
        i = j;
    }
    return lines;
}

// Index of the value line of `lowerName` in a property list, or -1. Only the
// name lines (even indices) are compared; the first match decides, and a
// name on the last line has no value.
std::ptrdiff_t FindValueLine(const std::vector<std::string>& list, const std::string& lowerName) {
    for (std::size_t i = 0; i < list.size(); i += 2) {
        if (list[i] == lowerName) return i + 1 < list.size() ? static_cast<std::ptrdiff_t>(i + 1) : -1;
    }
    return -1;
}

// Offset of the attribute text in a second data block, or false when the
// block is too short or its leading length does not fit in it.
bool AttributeTextStart(const std::string& block, std::size_t& start) {
    if (block.size() < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(block.data());
    const std::int32_t leading = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                                           std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    if (leading < 0 || static_cast<std::size_t>(leading) > block.size() - 4) return false;
    start = 4 + static_cast<std::size_t>(leading);
    return true;
}

enum class Quote { Off, Double, Single };

// One completed entry: lower-cased name, value as stored, and the bytes of the
// text it was read from ([start, end)), so that it can be replaced in place.
struct ScannedEntry {
    std::string name;
    std::string value;
    std::size_t start;
    std::size_t end;
};

// The attribute parser. Calls done(ScannedEntry&&) for each entry and returns
// how many bytes it consumed (up to and including a stopping zero byte).
template <typename Done>
std::size_t ScanEntries(std::string_view text, Done&& done) {
    constexpr std::size_t unset = std::string_view::npos;
    Quote quote = Quote::Off;
    bool afterEquals = false;
    std::string name;
    std::string value;
    std::size_t start = unset;

    auto begin = [&](std::size_t i) {
        if (start == unset) start = i;
    };
    auto complete = [&](std::size_t end) {
        done(ScannedEntry{LowerNameAZ(name), value, start == unset ? end : start, end});
        name.clear();
        value.clear();
        afterEquals = false;
        start = unset;
    };
    auto addText = [&](char c) { (afterEquals ? value : name) += c; };

    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0 || c == '\n' || c == '\r' || c == ' ') {
            if (quote == Quote::Off) {
                if (afterEquals || !name.empty()) complete(i);
                if (c == 0) return i + 1;
                ++i;
                while (i < n && static_cast<unsigned char>(text[i]) >= 9 && static_cast<unsigned char>(text[i]) <= 32)
                    ++i;
                continue;
            }
            // Inside quotes a blank is text; line breaks (and a zero) are dropped.
            if (c == ' ') value += ' ';
            ++i;
            continue;
        }
        switch (c) {
            case '"':
            case '\'': {
                const Quote mine = c == '"' ? Quote::Double : Quote::Single;
                if (quote == Quote::Off) {
                    begin(i);
                    quote = mine;
                } else if (quote == mine) {
                    quote = Quote::Off;
                    complete(i + 1);
                } else {
                    value += static_cast<char>(c);
                }
                break;
            }
            case '=':
                if (quote == Quote::Off) {
                    begin(i);
                    afterEquals = true;
                } else {
                    addText('=');
                }
                break;
            default:
                // Other control bytes are dropped, but inside quotes the bytes that
                // stand for stored line breaks are part of the value.
                if (c >= 32 || (quote != Quote::Off && (c == StoredCR || c == StoredLF))) {
                    begin(i);
                    addText(static_cast<char>(c));
                }
                break;
        }
        ++i;
    }
    if (afterEquals) complete(n);
    return n;
}

}  // namespace

// ---- line breaks and attribute values ----

std::string EncodeLineBreaks(std::string text) {
    for (char& c : text) {
        if (c == '\r')
            c = StoredCR;
        else if (c == '\n')
            c = StoredLF;
    }
    return text;
}

std::string DecodeLineBreaks(std::string text) {
    for (char& c : text) {
        if (c == StoredCR)
            c = '\r';
        else if (c == StoredLF)
            c = '\n';
    }
    return text;
}

// A double quote would end the value early and let the rest of it pose as
// further attributes (in the list and in exported HTML), so it is stored as
// &quot;. An ampersand is escaped only where it would otherwise read as the
// start of one of the two escapes, which keeps ordinary "&" (addresses with
// parameters) as it always was and still decodes exactly.
std::string EncodeAttributeValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    const std::string_view v(value);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"') {
            out += "&quot;";
        } else if (c == '&' && (v.substr(i + 1).starts_with("quot;") || v.substr(i + 1).starts_with("amp;"))) {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    return EncodeLineBreaks(std::move(out));
}

std::string DecodeAttributeValue(const std::string& stored) {
    std::string out;
    out.reserve(stored.size());
    const std::string_view s(stored);
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i).starts_with("&quot;")) {
            out += '"';
            i += 6;
        } else if (s.substr(i).starts_with("&amp;")) {
            out += '&';
            i += 5;
        } else {
            out += s[i++];
        }
    }
    return DecodeLineBreaks(std::move(out));
}

// ---- parser ----

void ParseAttributes(TStream& stream, ParsedAttributes& target) {
    const std::int64_t from = stream.Position();
    const std::int64_t size = stream.Size();
    std::string text;
    if (size > from) {
        text.resize(static_cast<std::size_t>(size - from));
        text.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, stream.Read(text.data(), size - from))));
    }
    const std::string pick = LowerNameAZ(target.pick);
    const std::size_t used = ScanEntries(text, [&](ScannedEntry&& e) {
        if (target.objects) {
            target.objects->emplace_back(std::move(e.name), TOKWobjData{std::move(e.value), 0, true});
        } else if (target.lines) {
            target.lines->push_back(e.name + "=\"" + e.value + "\"");
        } else if (e.name == pick) {
            target.picked = std::move(e.value);
            target.found = true;
        }
    });
    stream.SetPosition(from + static_cast<std::int64_t>(used));
}

void RecodeAttributeText(std::string& block, const TTextRecode& recode) {
    std::size_t start = 0;
    if (!AttributeTextStart(block, start)) return;
    // The entries are ASCII markup around their values; only the file name
    // a copied page image keeps its outside picture under is the file
    // system's, not the hypertext's, and crosses as it is.
    const std::string_view text = std::string_view(block).substr(start);
    std::string out = block.substr(0, start);
    std::size_t done = 0;
    ScanEntries(text, [&](ScannedEntry&& e) {
        if (e.name != "externalfile" || e.end > text.size()) return;
        out += recode(text.substr(done, e.start - done));
        out.append(text, e.start, e.end - e.start);
        done = e.end;
    });
    out += recode(text.substr(done));
    block = std::move(out);
}

// ---- property list (dbloc objects) ----

std::vector<std::string>& TOKWoggetto::PropertyList() {
    if (!properties_) {
        // Data still in the document file is read first, so that a change
        // never replaces properties that were only not read yet.
        if (!main_ && mainInFile_) LoadMainBlock();
        properties_ = std::make_unique<std::vector<std::string>>();
        if (main_) *properties_ = SplitLines(main_->Bytes());
    }
    return *properties_;
}

std::string TOKWoggetto::GetProperty(const std::string& name) {
    if (kind_ != dbloc) return {};
    const auto& list = PropertyList();
    const std::ptrdiff_t at = FindValueLine(list, LowerNameAZ(name));
    return at < 0 ? std::string() : DecodeLineBreaks(list[static_cast<std::size_t>(at)]);
}

int TOKWoggetto::SetProperty(const std::string& name, const std::string& value) {
    if (kind_ != dbloc) return 0;
    auto& list = PropertyList();
    const std::string lowerName = LowerNameAZ(name);
    const std::ptrdiff_t at = FindValueLine(list, lowerName);
    if (at >= 0) {
        if (!value.empty()) {
            list[static_cast<std::size_t>(at)] = EncodeLineBreaks(value);
        } else {
            list.erase(list.begin() + (at - 1), list.begin() + (at + 1));
        }
    } else if (!value.empty()) {
        // A name left on the last line without its value reads as absent;
        // appending after it would shift every later pair by one line and
        // lose the new one, so it goes.
        if (list.size() % 2 != 0) list.pop_back();
        list.push_back(lowerName);
        list.push_back(EncodeLineBreaks(value));
    }

    std::string text;
    for (const std::string& line : list) {
        text += line;
        text += "\r\n";
    }
    if (main_) {
        main_->Clear();
        main_->WriteBytes(text);
    } else {
        auto block = std::make_unique<TMemoryStream>();
        block->WriteBytes(text);
        SetMainBlock(std::move(block));
    }
    return 1;
}

// ---- attribute list (second data block) ----

bool TOKWoggetto::SetAttribute(const std::string& name, const std::string& value) {
    if (kind_ == custom) return true;  // a prototype's second block is its HTML code
    const std::string lowerName = LowerNameAZ(name);
    const std::string entry = lowerName + "=\"" + EncodeAttributeValue(value) + "\"";

    std::size_t textStart = 0;
    if (!second_ || !AttributeTextStart(second_->Bytes(), textStart)) {
        // No block, or one no reader can make sense of: start a fresh list.
        auto block = std::make_unique<TMemoryStream>();
        const std::int32_t noLeading = 0;
        block->Write(&noLeading, 4);
        block->WriteBytes(entry);
        second_ = std::move(block);
        return true;
    }

    std::string& bytes = second_->Bytes();
    // Readers take the last entry of a name, so that is the one to replace;
    // every other entry, on the same line or not, stays byte for byte.
    bool found = false;
    std::size_t from = 0;
    std::size_t to = 0;
    ScanEntries(std::string_view(bytes).substr(textStart), [&](ScannedEntry&& e) {
        if (e.name == lowerName) {
            found = true;
            from = e.start;
            to = e.end;
        }
    });
    if (found) {
        bytes.replace(textStart + from, to - from, entry);
    } else {
        bytes += entry;
    }
    second_->SetPosition(0);
    return true;
}

std::string TOKWoggetto::GetAttribute(const std::string& name) const {
    if (kind_ == custom || !second_) return {};
    try {
        const std::string& bytes = second_->Bytes();
        std::size_t textStart = 0;
        if (!AttributeTextStart(bytes, textStart)) return {};
        const std::string_view text = std::string_view(bytes).substr(textStart);
        const std::string lowerName = LowerNameAZ(name);
        if (lowerName == "allfields") return std::string(text);
        std::string picked;
        ScanEntries(text, [&](ScannedEntry&& e) {
            if (e.name == lowerName) picked = std::move(e.value);
        });
        return DecodeAttributeValue(picked);
    } catch (const std::exception&) {
        return {};
    }
}

void TOKWoggetto::WriteAttributes(TStream& out) {
    if (kind_ == dbloc) {
        const auto& list = PropertyList();
        if (list.empty()) return;
        // Values are written as stored (line breaks stay 2 and 3); a double
        // quote in them is escaped like an attribute value so that the
        // exported tag keeps its shape.
        std::string text;
        for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
            text += list[i] + "=\"" + EncodeAttributeValue(list[i + 1]) + "\"\r\n";
        }
        text += "_idname=\"" + EncodeAttributeValue(GetIdName()) + "\"\r\n";
        out.WriteBytes(text);
    }
    if (second_) {
        std::size_t textStart = 0;
        if (AttributeTextStart(second_->Bytes(), textStart))
            out.WriteBytes(std::string_view(second_->Bytes()).substr(textStart));
    }
}

}  // namespace tavora
