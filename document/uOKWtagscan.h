// A small walker over tagged page text: finds every tag "<...>" and every
// reference tag "<$" + 8 hexadecimal digits + ">" without ever reading past
// the end of the buffer, and patches reference ids in place.
//
// The text ends at the buffer's end or at its first zero byte (a page's text
// block is ended by one). Every "<" opens a tag, because characters of the
// text never hold a raw "<" (it is written as an entity). A tag whose ">" is
// missing before the end of the text ends the walk: it is not reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavora {

class TMemoryStream;

struct TTagInfo {
    std::size_t offset = 0;     // position of the "<"
    std::size_t length = 0;     // bytes up to and including the ">"
    char letter = 0;            // the byte after "<"; '$' for every reference tag
    bool isRef = false;         // a reference tag with a valid 8-digit id
    std::size_t hexOffset = 0;  // first of the 8 hexadecimal digits (reference tags)
    std::uint32_t id = 0;       // the reference id (reference tags)

    std::uint8_t Top() const { return static_cast<std::uint8_t>(id >> 24); }
    std::uint32_t Low24() const { return id & 0xFFFFFFu; }
    std::size_t End() const { return offset + length; }
    // The tag's bytes inside the buffer it was found in.
    std::string_view In(std::string_view text) const { return text.substr(offset, length); }
};

// Reads the reference tag that starts at `offset` ("<$" + 8 hex digits + ">",
// the "$" optional, digits in either case). False, and tag untouched, for
// anything else or when the tag would reach past `text`.
bool ParseRefTag(std::string_view text, std::size_t offset, TTagInfo& tag);

// Length of the text up to its first zero byte (or the whole buffer).
std::size_t TaggedTextEnd(std::string_view text);

class TTagScanner {
public:
    // Walks `text` from `start`. The view must stay valid while scanning.
    explicit TTagScanner(std::string_view text, std::size_t start = 0, bool stopAtZero = true);
    // Walks a memory stream's bytes from `start` (not its position).
    explicit TTagScanner(const TMemoryStream& stream, std::size_t start = 0, bool stopAtZero = true);

    // The next tag at or after the current position; the position moves
    // behind it. False at the end of the text or at a tag left open there.
    bool Next(TTagInfo& tag);
    // The next reference tag (other tags are stepped over).
    bool NextRef(TTagInfo& tag);

    std::size_t Position() const { return pos_; }
    // Moves the walk (clamped to the end of the text).
    void Seek(std::size_t pos) { pos_ = pos < end_ ? pos : end_; }
    // Where the text ends: the first zero byte or the buffer's end.
    std::size_t End() const { return end_; }
    std::string_view Text() const { return text_.substr(0, end_); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// "<$" + 8 lower-case hexadecimal digits + ">".
std::string MakeRefTag(std::uint32_t id);

// Overwrites the 8 digits of a reference tag found in `text` with `id` in
// lower case; the tag keeps its length. False (nothing written) when the
// digits would not lie inside the buffer.
bool PatchRefId(std::string& text, const TTagInfo& tag, std::uint32_t id);
bool PatchRefId(TMemoryStream& stream, const TTagInfo& tag, std::uint32_t id);
// The same by top byte and low 24 bits.
inline bool PatchRef(std::string& text, const TTagInfo& tag, std::uint8_t top, std::uint32_t low24) {
    return PatchRefId(text, tag, (std::uint32_t(top) << 24) | (low24 & 0xFFFFFFu));
}

// Overwrites every byte of a tag with `fill` (e.g. eleven '!' for a reference
// to an object that is gone). False when the tag does not lie inside `text`.
bool FillTag(std::string& text, const TTagInfo& tag, char fill);

}  // namespace tavora
