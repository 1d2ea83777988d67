#include "document/uOKWtagscan.h"

#include "platform/Streams.h"

namespace tavora {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void WriteHex8(char* at, std::uint32_t id) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        at[i] = digits[id & 0xF];
        id >>= 4;
    }
}

}  // namespace

bool ParseRefTag(std::string_view text, std::size_t offset, TTagInfo& tag) {
    if (offset >= text.size() || text[offset] != '<') return false;
    std::size_t hex = offset + 1;
    if (hex < text.size() && text[hex] == '$') ++hex;
    // 8 digits and the ">" must lie inside the text.
    if (hex > text.size() || text.size() - hex < 9) return false;
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const int v = HexValue(text[hex + i]);
        if (v < 0) return false;
        id = (id << 4) | static_cast<std::uint32_t>(v);
    }
    if (text[hex + 8] != '>') return false;
    tag.offset = offset;
    tag.length = hex + 9 - offset;
    tag.letter = '$';
    tag.isRef = true;
    tag.hexOffset = hex;
    tag.id = id;
    return true;
}

std::size_t TaggedTextEnd(std::string_view text) {
    const std::size_t z = text.find('\0');
    return z == std::string_view::npos ? text.size() : z;
}

TTagScanner::TTagScanner(std::string_view text, std::size_t start, bool stopAtZero)
    : text_(text), end_(stopAtZero ? TaggedTextEnd(text) : text.size()) {
    Seek(start);
}

TTagScanner::TTagScanner(const TMemoryStream& stream, std::size_t start, bool stopAtZero)
    : TTagScanner(std::string_view(stream.Bytes()), start, stopAtZero) {}

bool TTagScanner::Next(TTagInfo& tag) {
    const std::string_view text = text_.substr(0, end_);
    const std::size_t open = text.find('<', pos_);
    if (open == std::string_view::npos) {
        pos_ = end_;
        return false;
    }
    TTagInfo found;
    if (ParseRefTag(text, open, found)) {
        tag = found;
        pos_ = found.End();
        return true;
    }
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) {
        // A tag left open at the end of the text ends the walk.
        pos_ = end_;
        return false;
    }
    found.offset = open;
    found.length = close + 1 - open;
    found.letter = close == open + 1 ? '\0' : text[open + 1];
    tag = found;
    pos_ = close + 1;
    return true;
}

bool TTagScanner::NextRef(TTagInfo& tag) {
    TTagInfo t;
    while (Next(t)) {
        if (t.isRef) {
            tag = t;
            return true;
        }
    }
    return false;
}

std::string MakeRefTag(std::uint32_t id) {
    std::string s = "<$00000000>";
    WriteHex8(&s[2], id);
    return s;
}

bool PatchRefId(std::string& text, const TTagInfo& tag, std::uint32_t id) {
    if (!tag.isRef || tag.hexOffset > text.size() || text.size() - tag.hexOffset < 8) return false;
    WriteHex8(&text[tag.hexOffset], id);
    return true;
}

bool PatchRefId(TMemoryStream& stream, const TTagInfo& tag, std::uint32_t id) {
    return PatchRefId(stream.Bytes(), tag, id);
}

bool FillTag(std::string& text, const TTagInfo& tag, char fill) {
    if (tag.offset > text.size() || text.size() - tag.offset < tag.length) return false;
    text.replace(tag.offset, tag.length, tag.length, fill);
    return true;
}

}  // namespace tavora
