// The hypertext header: 1978 bytes of document-wide settings with which the
// document file begins. Offsets are the file format.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tavora {

inline constexpr std::size_t HeaderBytes = 1978;

namespace hdr {
inline constexpr std::size_t Signature = 0;   // 4 bytes "RAVO"
inline constexpr std::size_t Title = 4;       // string[79]
inline constexpr std::size_t OtherInfo = 84;  // 1258 bytes, zero-terminated, <= 1257 characters
inline constexpr std::size_t OtherInfoBytes = 1258;
inline constexpr std::size_t PageTreeId = 1342;     // i32
inline constexpr std::size_t ExportPrefix = 1346;   // string[16]
inline constexpr std::size_t EditPassword = 1363;   // string[16]
inline constexpr std::size_t Company = 1380;        // string[79]
inline constexpr std::size_t Copyright = 1460;      // string[79]
inline constexpr std::size_t Authors = 1540;        // string[79]
inline constexpr std::size_t LastKind = 1620;       // u8
inline constexpr std::size_t Version = 1621;        // i16
inline constexpr std::size_t EditProtected = 1623;  // u8
inline constexpr std::size_t ContentsPage = 1624;   // i32
inline constexpr std::size_t CoverPage = 1628;      // i32
inline constexpr std::size_t SaveCounter = 1632;    // i32
inline constexpr std::size_t ContentsButton = 1636;
inline constexpr std::size_t SearchButton = 1637;
inline constexpr std::size_t GuideButton = 1638;
inline constexpr std::size_t NoCoverButton = 1639;
inline constexpr std::size_t NoButtons = 1641;
inline constexpr std::size_t FixedFont = 1642;         // string[39]
inline constexpr std::size_t PropFont = 1682;          // string[39]
inline constexpr std::size_t PixelsPerInch = 1722;     // i16
inline constexpr std::size_t HeaderPage = 1724;        // i32
inline constexpr std::size_t FooterPage = 1728;        // i32
inline constexpr std::size_t CustomTreeId = 1732;      // i32
inline constexpr std::size_t NewPageBackColor = 1736;  // i32 colour
inline constexpr std::size_t NewPageBackImage = 1740;  // i32 image index
inline constexpr std::size_t Language = 1744;          // u16
inline constexpr std::size_t TextColor = 1746;
inline constexpr std::size_t LinkColor = 1750;
inline constexpr std::size_t VisitedColor = 1754;
inline constexpr std::size_t GlobalPropsId = 1758;  // i32
inline constexpr std::size_t CoverAsIndex = 1762;
inline constexpr std::size_t ReaderShowsContents = 1783;
inline constexpr std::size_t TableImagesAtOrigin = 1784;
inline constexpr std::size_t ReaderFullScreen = 1785;
inline constexpr std::size_t ReaderWindowMode = 1786;
}  // namespace hdr

// "tamber3" 09 08 01 0D "a": the password digest lives in the site option "NewPHa_h".
inline constexpr std::string_view EditPasswordMarker{
    "tamber3\x09\x08\x01\x0D"
    "a",
    12};

class THypertextHeader {
public:
    std::array<std::uint8_t, HeaderBytes> bytes{};

    template <typename T>
    T At(std::size_t offset) const {
        T v;
        std::memcpy(&v, bytes.data() + offset, sizeof(T));
        return v;
    }
    template <typename T>
    void SetAt(std::size_t offset, T v) {
        std::memcpy(bytes.data() + offset, &v, sizeof(T));
    }
    std::int32_t I32(std::size_t offset) const { return At<std::int32_t>(offset); }
    void SetI32(std::size_t offset, std::int32_t v) { SetAt(offset, v); }
    std::uint8_t Byte(std::size_t offset) const { return bytes[offset]; }
    void SetByte(std::size_t offset, std::uint8_t v) { bytes[offset] = v; }
    // Short strings: length byte (clamped to max) and characters.
    std::string Str(std::size_t offset, std::size_t max) const;
    void SetStr(std::size_t offset, std::size_t max, std::string_view s);

    std::string OtherInfo() const;
    void SetOtherInfo(std::string_view text);

    bool operator==(const THypertextHeader&) const = default;
};

}  // namespace tavora
