/*
 * Carries zones between three forms: numbered slots inside an object record, TZoneEntry values,
 * and byte strings. Slots and strings use the same rec::zone offsets, so a change to that layout
 * affects both. A clip is the encoded entry behind a four-byte marker, which decoding checks
 * before it reads the fields. Scaling and placing work on plain numbers and leave writing the
 * result back to the caller.
 */
#include "editor/uOKWzone.h"

#include <algorithm>
#include <cstring>

namespace tavora {

namespace {

std::size_t SlotOffset(int slot) { return rec::pimg::ZonesOffset + std::size_t(slot) * rec::zone::Bytes; }

// Get and Put copy through memcpy because a field may lie at an address not aligned for its type.
// Neither checks bounds, so the caller must have made sure that at + sizeof(T) lies within the
// bytes.
template <typename T>
T Get(std::string_view bytes, std::size_t at) {
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}

template <typename T>
void Put(std::string& bytes, std::size_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof(T));
}

// Limits the value before narrowing, since a plain cast would wrap: 40000 becomes 32767, not
// -25536.
std::int16_t Clamp16(std::int64_t v) { return std::int16_t(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// A slot out of range answers an entry with Link -1, the same Link that a cleared slot reads back.
TZoneEntry ReadZoneEntry(const TObjectRecord& record, int slot) {
    TZoneEntry e;
    if (slot < 0 || slot >= MaxZones) {
        e.Link = -1;
        return e;
    }
    const std::size_t at = SlotOffset(slot);
    e.Link = record.At<std::int32_t>(at + rec::zone::Link);
    e.Mark = record.At<std::int32_t>(at + rec::zone::Extra);
    e.Left = record.At<std::int16_t>(at + rec::zone::Left);
    e.Top = record.At<std::int16_t>(at + rec::zone::Top);
    e.Width = record.At<std::int16_t>(at + rec::zone::Width);
    e.Height = record.At<std::int16_t>(at + rec::zone::Height);
    return e;
}

void WriteZoneEntry(TObjectRecord& record, int slot, const TZoneEntry& entry) {
    if (slot < 0 || slot >= MaxZones) return;
    const std::size_t at = SlotOffset(slot);
    record.SetAt<std::int32_t>(at + rec::zone::Link, entry.Link);
    record.SetAt<std::int32_t>(at + rec::zone::Extra, entry.Mark);
    record.SetAt<std::int16_t>(at + rec::zone::Left, entry.Left);
    record.SetAt<std::int16_t>(at + rec::zone::Top, entry.Top);
    record.SetAt<std::int16_t>(at + rec::zone::Width, entry.Width);
    record.SetAt<std::int16_t>(at + rec::zone::Height, entry.Height);
}

void ClearZoneEntry(TObjectRecord& record, int slot) {
    if (slot < 0 || slot >= MaxZones) return;
    const std::size_t at = SlotOffset(slot);
    // Zeroes the whole slot, including any bytes no field covers. Link must be set afterwards, or
    // it would stay 0 instead of -1.
    std::memset(record.data() + at, 0, rec::zone::Bytes);
    record.SetAt<std::int32_t>(at + rec::zone::Link, -1);
}

std::string EncodeZoneEntry(const TZoneEntry& entry) {
    std::string b(rec::zone::Bytes, '\0');
    Put<std::int32_t>(b, rec::zone::Link, entry.Link);
    Put<std::int32_t>(b, rec::zone::Extra, entry.Mark);
    Put<std::int16_t>(b, rec::zone::Left, entry.Left);
    Put<std::int16_t>(b, rec::zone::Top, entry.Top);
    Put<std::int16_t>(b, rec::zone::Width, entry.Width);
    Put<std::int16_t>(b, rec::zone::Height, entry.Height);
    return b;
}

std::optional<TZoneEntry> DecodeZoneEntry(std::string_view bytes) {
    // Longer input is accepted and its tail ignored; only input too short for a full entry is
    // refused.
    if (bytes.size() < rec::zone::Bytes) return std::nullopt;
    TZoneEntry e;
    e.Link = Get<std::int32_t>(bytes, rec::zone::Link);
    e.Mark = Get<std::int32_t>(bytes, rec::zone::Extra);
    e.Left = Get<std::int16_t>(bytes, rec::zone::Left);
    e.Top = Get<std::int16_t>(bytes, rec::zone::Top);
    e.Width = Get<std::int16_t>(bytes, rec::zone::Width);
    e.Height = Get<std::int16_t>(bytes, rec::zone::Height);
    return e;
}

std::string EncodeZoneClip(const TZoneEntry& entry) {
    std::string b(4, '\0');
    Put<std::int32_t>(b, 0, ZoneClipMarker);
    return b + EncodeZoneEntry(entry);
}

std::optional<TZoneEntry> DecodeZoneClip(std::string_view body) {
    // The size test has to come first: it keeps Get from reading a marker beyond the end of a
    // short body.
    if (body.size() < ZoneClipBytes || Get<std::int32_t>(body, 0) != ZoneClipMarker) return std::nullopt;
    return DecodeZoneEntry(body.substr(4));
}

TZoneEntry ScaleZone(const TZoneEntry& zone, int oldWidth, int oldHeight, int newWidth, int newHeight) {
    TZoneEntry z = zone;
    // Offscreen and freshly made images often report a size of 0: that axis
    // keeps its zones as they are rather than dividing by it.
    if (oldWidth != 0) {
        // The factor is kept in thousandths and both divisions truncate. Going from width 200 to
        // 300 gives fx 1500, so a Left of 11 becomes 16500 / 1000 = 16.
        const std::int64_t fx = std::int64_t(newWidth) * 1000 / oldWidth;
        z.Left = Clamp16(fx * zone.Left / 1000);
        z.Width = Clamp16(fx * zone.Width / 1000);
    }
    if (oldHeight != 0) {
        const std::int64_t fy = std::int64_t(newHeight) * 1000 / oldHeight;
        z.Top = Clamp16(fy * zone.Top / 1000);
        z.Height = Clamp16(fy * zone.Height / 1000);
    }
    return z;
}

void NewZoneOrigin(int x, int y, int width, int height, int& left, int& top) {
    left = 0;
    top = 0;
    // A negative x leaves the origin at 0, 0 whatever y is.
    if (x < 0) return;
    // A point beyond the far edge is pulled back to 10 short of it: x 250 in a width of 200 gives
    // 190, while x 200 stays as it is.
    left = x > width ? width - 10 : x;
    top = y > height ? height - 10 : y;
}

}  // namespace tavora
