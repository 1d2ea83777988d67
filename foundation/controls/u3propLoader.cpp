#include "foundation/controls/u3propLoader.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "platform/Streams.h"

namespace tavora {

namespace {

constexpr std::array<const char*, 10> KindTexts = {
    "",
    "String",
    "Number",
    "Color",
    "Font name",
    "Font style",
    "Page",
    "Image",
    "File from internal archive",
    "External file or http://",
};

// Splits at CR LF, CR or LF; a break at the very end opens no further line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// A decimal integer filling the whole line; def otherwise.
int DecimalOr(std::string_view line, int def) {
    std::size_t i = 0;
    if (i < line.size() && line[i] == '+') ++i;
    int value = 0;
    const char* first = line.data() + i;
    const char* last = line.data() + line.size();
    if (first == last) return def;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return def;
    return value;
}

}  // namespace

bool IsKnownPropKind(TPropKind kind) { return kind >= pkString && kind <= pkExternalFile; }

std::string PropKindText(TPropKind kind) { return IsKnownPropKind(kind) ? KindTexts[kind] : ""; }

std::string LowerPropName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string OneLinePropText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool ReadCustomPropertyBlock(TStream& stream, TPropLines& pairs) {
    pairs.clear();
    const std::int64_t left = stream.Size() - stream.Position();
    if (left < 4) return false;
    unsigned char head[4];
    if (!stream.ReadExact(head, 4)) return false;
    const std::int32_t n = static_cast<std::int32_t>(std::uint32_t{head[0]} | std::uint32_t{head[1]} << 8 |
                                                     std::uint32_t{head[2]} << 16 | std::uint32_t{head[3]} << 24);
    std::string text(static_cast<std::size_t>(left - 4), '\0');
    text.resize(static_cast<std::size_t>(stream.Read(text.data(), static_cast<std::int64_t>(text.size()))));
    const std::vector<std::string> lines = SplitLines(text);
    const std::size_t count = n <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), lines.size());
    for (std::size_t i = 0; i + 1 < count; i += 2) pairs.emplace_back(lines[i], lines[i + 1]);
    return true;
}

void WriteCustomPropertyBlock(TStream& stream, const TPropLines& pairs) {
    const auto n = static_cast<std::uint32_t>(pairs.size() * 2);
    const unsigned char head[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    stream.Write(head, 4);
    std::string text;
    for (const auto& [first, second] : pairs) {
        text += OneLinePropText(first);
        text += "\r\n";
        text += OneLinePropText(second);
        text += "\r\n";
    }
    stream.WriteBytes(text);
}

void TRvPropLoader::LoadDefinitions(TStream& stream) {
    TPropLines pairs;
    if (!ReadCustomPropertyBlock(stream, pairs)) return;
    entries_.clear();
    for (auto& [name, kind] : pairs) {
        auto prop = std::make_unique<TProp>();
        prop->Kind = TPropKind(DecimalOr(kind, pkUnknown));
        prop->Name = name;
        entries_.push_back({LowerPropName(name), std::move(prop)});
    }
}

void TRvPropLoader::LoadValues(TStream& stream) {
    TPropLines pairs;
    if (!ReadCustomPropertyBlock(stream, pairs)) return;
    for (auto& [name, value] : pairs)
        if (TProp* prop = FindProp(name)) prop->Value = value;
}

TProp* TRvPropLoader::FindProp(std::string_view name) const {
    const std::string lower = LowerPropName(name);
    for (const Entry& e : entries_)
        if (e.lowerName == lower) return e.prop.get();
    return nullptr;
}

}  // namespace tavora
