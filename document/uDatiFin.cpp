/*
 * Turns the window-settings record into its fixed byte form and back, and carries that form
 * through streams and object blocks. Encode and Decode hold the same byte offsets and must change
 * together: EncodeString and WriteDatiFin rest on the first, ReadDatiFin and WindowSettingsOf on
 * the second. Values are not range-checked on the way, so whatever the bytes hold reaches the
 * fields.
 */
#include "document/uDatiFin.h"

#include <cstring>

#include "document/uOKWoggetto.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// The unsigned copy keeps sign bits out of the shift: -20000 is 0xB1E0 and is stored as E0 B1.
void PutI16(std::uint8_t* at, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    at[0] = static_cast<std::uint8_t>(u & 0xFF);
    at[1] = static_cast<std::uint8_t>(u >> 8);
}

std::int16_t GetI16(const unsigned char* at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

}  // namespace

std::array<std::uint8_t, TDatiFinRec::Size> TDatiFinRec::Encode() const {
    std::array<std::uint8_t, Size> b{};
    PutI16(&b[0], left);
    PutI16(&b[2], top);
    PutI16(&b[4], width);
    PutI16(&b[6], height);
    PutI16(&b[8], screenX);
    PutI16(&b[10], screenY);
    // The defaulted == compares the reserved fields too, so a record read with a non-zero one
    // differs from its own re-read copy.
    b[12] = 0;
    b[13] = dependent;
    b[14] = 0;
    b[15] = fullscreen;
    b[16] = location;
    b[17] = menubar;
    b[18] = resizable;
    b[19] = scrollbars;
    b[20] = status;
    b[21] = toolbar;
    return b;
}

std::string TDatiFinRec::EncodeString() const {
    const auto b = Encode();
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

bool TDatiFinRec::Decode(std::string_view bytes, TDatiFinRec& out) {
    if (bytes.size() < Size) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    TDatiFinRec r;
    r.left = GetI16(b + 0);
    r.top = GetI16(b + 2);
    r.width = GetI16(b + 4);
    r.height = GetI16(b + 6);
    r.screenX = GetI16(b + 8);
    r.screenY = GetI16(b + 10);
    r.reserved12 = b[12];
    r.dependent = b[13];
    r.reserved14 = b[14];
    r.fullscreen = b[15];
    r.location = b[16];
    r.menubar = b[17];
    r.resizable = b[18];
    r.scrollbars = b[19];
    r.status = b[20];
    r.toolbar = b[21];
    out = r;
    return true;
}

std::int64_t WriteDatiFin(TStream& stream, const TDatiFinRec& record) {
    // Emptied first, so a longer old block leaves no tail behind the record.
    stream.SetSize(0);
    stream.SetPosition(0);
    const auto b = record.Encode();
    stream.Write(b.data(), static_cast<std::int64_t>(b.size()));
    return stream.Size();
}

bool ReadDatiFin(TStream& stream, TDatiFinRec& out) {
    stream.SetPosition(0);
    char b[TDatiFinRec::Size];
    const std::int64_t got = stream.Read(b, sizeof b);
    // After a short read the rest of `b` is unset and must not reach Decode.
    if (got < static_cast<std::int64_t>(sizeof b)) return false;
    return TDatiFinRec::Decode(std::string_view(b, sizeof b), out);
}

bool WindowSettingsOf(TOKWoggetto& object, TDatiFinRec& out) {
    if (!object.HasMainBlock()) return false;
    // Loading leaves the block in the object's memory, hence the non-const object.
    if (!object.MainBlock() && !object.LoadMainBlock()) return false;
    const TMemoryStream* block = object.MainBlock();
    return block && TDatiFinRec::Decode(block->Bytes(), out);
}

}  // namespace tavora
