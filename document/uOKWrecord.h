// The object record: 668 bytes every document object carries in memory, of
// which the first ObjectRecordSize(kind) bytes are what the document file,
// undo copies and the object stream store. Offsets below are the file format.
//
// Fields are declared as types so that every access names its kind and the
// compiler checks that a stored field lies inside that kind's stored bytes
// (in-memory-only fields are declared with MemField/MemStr instead).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/u3Const.h"

namespace tavora {

inline constexpr std::size_t ObjectRecordBytes = 668;

// Stored record size by kind; the kind is taken modulo 128.
constexpr int ObjectRecordSize(TOggettiHel kind) {
    constexpr int sizes[KindCount] = {292, 133, 93,  93,  80, 667, 667, 465, 220, 112, 47, 28, 80, 67,
                                      0,   0,   553, 103, 38, 75,  192, 460, 203, 364, 46, 0,  0};
    const int k = kind & 0x7F;
    return k < KindCount ? sizes[k] : 0;
}

namespace rec {

// A little-endian integer field of a kind, inside its stored bytes.
template <TOggettiHel Kind, std::size_t Offset, typename T>
struct Field {
    static_assert(Offset + sizeof(T) <= std::size_t(ObjectRecordSize(Kind)), "field lies past the stored record");
    static constexpr std::size_t offset = Offset;
    using type = T;
};
// A short string: a length byte and up to Max characters.
template <TOggettiHel Kind, std::size_t Offset, std::size_t Max>
struct Str {
    static_assert(Offset + 1 + Max <= std::size_t(ObjectRecordSize(Kind)), "string lies past the stored record");
    static constexpr std::size_t offset = Offset;
    static constexpr std::size_t max = Max;
};
// Fields that live in the in-memory record only (past the stored size).
template <std::size_t Offset, typename T>
struct MemField {
    static_assert(Offset + sizeof(T) <= ObjectRecordBytes);
    static constexpr std::size_t offset = Offset;
    using type = T;
};

// Shared by every kind that has them.
inline constexpr std::size_t MainPosOffset = 0;
inline constexpr std::size_t StatusOffset = 4;

namespace page {  // testoHtml
using MainPos = Field<testoHtml, 0, std::int32_t>;
using Status = Field<testoHtml, 4, std::uint8_t>;
using Title = Str<testoHtml, 5, 71>;
using BrowseGroup = Field<testoHtml, 77, std::int16_t>;
using BrowseNumber = Field<testoHtml, 79, std::int16_t>;
using FrameMap = Field<testoHtml, 81, std::int32_t>;
using BackImage = Field<testoHtml, 85, std::int32_t>;
using TextColor = Field<testoHtml, 89, std::uint32_t>;
using LinkColor = Field<testoHtml, 93, std::uint32_t>;
using VisitedColor = Field<testoHtml, 97, std::uint32_t>;
using BackColor = Field<testoHtml, 101, std::uint32_t>;
inline constexpr std::size_t KeywordsOffset = 105;  // 20 x i32
inline constexpr int KeywordSlots = 20;
using MainSize = Field<testoHtml, 185, std::int32_t>;
using OutOfSequence = Field<testoHtml, 189, std::uint8_t>;
using Language = Field<testoHtml, 191, std::int16_t>;
using NoSingleFrame = Field<testoHtml, 193, std::uint8_t>;
using Protection = Field<testoHtml, 194, std::uint8_t>;
using TextVersion = Field<testoHtml, 195, std::uint8_t>;
using ChangeStamp = Field<testoHtml, 196, std::int32_t>;
using Byte200 = Field<testoHtml, 200, std::uint8_t>;
using SlideInterval = Field<testoHtml, 221, std::int16_t>;
using Field223 = Field<testoHtml, 223, std::int32_t>;
using SlidePage = Field<testoHtml, 227, std::int32_t>;
using HeaderPage = Field<testoHtml, 231, std::int32_t>;
using FooterPage = Field<testoHtml, 235, std::int32_t>;
using SecondPos = Field<testoHtml, 239, std::int32_t>;
using SecondSize = Field<testoHtml, 243, std::int32_t>;
using ExportName = Str<testoHtml, 247, 40>;
using BackMode = Field<testoHtml, 288, std::int32_t>;
}  // namespace page

namespace link {  // internetLink
// Where the whole address of a link longer than Address holds lies in the
// data area: i32 length, i32 0, the address; -1 for none. The record keeps
// the address's first characters, which the block must begin with.
using LongAddressPos = Field<internetLink, 0, std::int32_t>;
using Status = Field<internetLink, 4, std::uint8_t>;
// Read and written through TOKWoggetto::LinkAddress and SetLinkAddress.
using Address = Str<internetLink, 5, 127>;
}  // namespace link

namespace file {  // zipLink and genLink share the layout
using MainPos = Field<genLink, 0, std::int32_t>;
using Status = Field<genLink, 4, std::uint8_t>;
using ArchiveName = Str<genLink, 5, 78>;
using MainSize = Field<genLink, 85, std::int32_t>;
using ChangeStamp = Field<genLink, 89, std::int32_t>;
}  // namespace file

namespace kw {  // keyword
using Name = Str<keyword, 0, 79>;
}

namespace image {  // immagine and mappaClic share the layout
using MainPos = Field<immagine, 0, std::int32_t>;
using Status = Field<immagine, 4, std::uint8_t>;
using Name = Str<immagine, 5, 71>;
using ChangeStamp = Field<immagine, 77, std::int32_t>;
using Width = Field<immagine, 85, std::int16_t>;
using Height = Field<immagine, 87, std::int16_t>;
using Alignment = Field<immagine, 89, std::uint8_t>;
using ArchiveName = Str<immagine, 94, 75>;
using Transparency = Field<immagine, 170, std::int32_t>;  // -1 transparent, -2 opaque
using MainSize = Field<immagine, 174, std::int32_t>;
inline constexpr std::size_t ZonesOffset = 182;  // 30 x 16 bytes
using OldMapId = Field<immagine, 662, std::int32_t>;
using ZonesMark = Field<immagine, 666, std::uint8_t>;
}  // namespace image

namespace prog {  // programma
using Status = Field<programma, 4, std::uint8_t>;
using Name = Str<programma, 5, 75>;
using FileName = Str<programma, 81, 127>;
}  // namespace prog

namespace table {  // tabellaHtml
using MainPos = Field<tabellaHtml, 0, std::int32_t>;
using Status = Field<tabellaHtml, 4, std::uint8_t>;
inline constexpr std::size_t WidthModesOffset = 5;  // 50 x u8
inline constexpr int MaxColumns = 50;
using WidthInPercent = Field<tabellaHtml, 55, std::uint8_t>;
using WidthPixels = Field<tabellaHtml, 56, std::int16_t>;
using SecondPos = Field<tabellaHtml, 58, std::int32_t>;
using SecondSize = Field<tabellaHtml, 62, std::int32_t>;
using PresetStyle = Field<tabellaHtml, 66, std::uint8_t>;
using EmptyMainMark = Field<tabellaHtml, 81, std::int32_t>;
using MainSize = Field<tabellaHtml, 85, std::int16_t>;
using Byte88 = Field<tabellaHtml, 88, std::uint8_t>;
using WidthPercent = Field<tabellaHtml, 89, std::uint8_t>;
using Padding = Field<tabellaHtml, 90, std::uint8_t>;
using Spacing = Field<tabellaHtml, 91, std::uint8_t>;
using Border = Field<tabellaHtml, 92, std::uint8_t>;
using Rows = Field<tabellaHtml, 93, std::uint8_t>;
using Columns = Field<tabellaHtml, 94, std::uint8_t>;
using Alignment = Field<tabellaHtml, 95, std::uint8_t>;
using Byte96 = Field<tabellaHtml, 96, std::uint8_t>;
inline constexpr std::size_t ColumnWidthsOffset = 97;  // 50 x i16
using Field197 = Field<tabellaHtml, 197, std::int32_t>;
using Field201 = Field<tabellaHtml, 201, std::int32_t>;
using Field205 = Field<tabellaHtml, 205, std::int16_t>;
// The table's background (and each cell's, in the cell data): 0 for none,
// else BackgroundPicture | the index of a picture.
using Background = Field<tabellaHtml, 207, std::int32_t>;
inline constexpr std::int32_t BackgroundPicture = 0x03000000;
constexpr bool IsBackgroundPicture(std::int32_t code) { return (static_cast<std::uint32_t>(code) >> 24) == 3; }
using BorderLight = Field<tabellaHtml, 211, std::uint32_t>;
using BorderDark = Field<tabellaHtml, 215, std::uint32_t>;
using CellDataVersion = Field<tabellaHtml, 219, std::uint8_t>;
}  // namespace table

namespace fmap {  // mappaFrame
using MainPos = Field<mappaFrame, 0, std::int32_t>;
using Status = Field<mappaFrame, 4, std::uint8_t>;
using Name = Str<mappaFrame, 5, 79>;
using MainSize = Field<mappaFrame, 85, std::int32_t>;
using FrameRecordSize = Field<mappaFrame, 89, std::int32_t>;
using HtmlSize = Field<mappaFrame, 97, std::int32_t>;
using HtmlPos = Field<mappaFrame, 101, std::int32_t>;
}  // namespace fmap

namespace slink {  // speclink
using MainPos = Field<speclink, 0, std::int32_t>;
using Action = Field<speclink, 4, std::uint8_t>;
using MainSize = Field<speclink, 5, std::int32_t>;
using Anchor = Field<speclink, 9, std::int32_t>;
using Target = Field<speclink, 13, std::int32_t>;
using TargetKind = Field<speclink, 17, std::uint8_t>;
using OpenMode = Field<speclink, 18, std::uint8_t>;
using WindowName = Str<speclink, 19, 19>;
using SecondPos = Field<speclink, 39, std::int32_t>;
using SecondSize = Field<speclink, 43, std::int32_t>;
}  // namespace slink

namespace small {  // shortObj
using MainPos = Field<shortObj, 0, std::int32_t>;
using Status = Field<shortObj, 4, std::uint8_t>;
using Reference = Field<shortObj, 5, std::int32_t>;
using MainSize = Field<shortObj, 13, std::int32_t>;
using Imported = Field<shortObj, 17, std::uint8_t>;
using SecondPos = Field<shortObj, 20, std::int32_t>;
using SecondSize = Field<shortObj, 24, std::int32_t>;
}  // namespace small

namespace proto {  // custom
using MainPos = Field<custom, 0, std::int32_t>;
using Status = Field<custom, 4, std::uint8_t>;
using MainSize = Field<custom, 13, std::int32_t>;
using Name = Str<custom, 17, 40>;
using SecondPos = Field<custom, 72, std::int32_t>;
using SecondSize = Field<custom, 76, std::int32_t>;
}  // namespace proto

namespace db {  // dbloc
using MainPos = Field<dbloc, 0, std::int32_t>;
using Status = Field<dbloc, 4, std::uint8_t>;
using MainSize = Field<dbloc, 13, std::int32_t>;
using Name = Str<dbloc, 17, 15>;
using SecondPos = Field<dbloc, 38, std::int32_t>;
using SecondSize = Field<dbloc, 42, std::int32_t>;
using Role = Field<dbloc, 46, std::uint8_t>;
using Image = Field<dbloc, 47, std::int32_t>;
inline constexpr std::size_t LinksOffset = 51;  // 4 x i32
}  // namespace db

namespace pimg {  // immagineNew
using MainPicture = Field<immagineNew, 0, std::int32_t>;
using Status = Field<immagineNew, 4, std::uint8_t>;
using LowResPicture = Field<immagineNew, 5, std::int32_t>;
using RolloverPicture = Field<immagineNew, 9, std::int32_t>;
using Alignment = Field<immagineNew, 13, std::uint8_t>;
using Byte14 = Field<immagineNew, 14, std::uint8_t>;
using NaturalWidth = Field<immagineNew, 15, std::int16_t>;
using NaturalHeight = Field<immagineNew, 17, std::int16_t>;
using Width = Field<immagineNew, 19, std::int16_t>;
using Height = Field<immagineNew, 21, std::int16_t>;
using Byte23 = Field<immagineNew, 23, std::uint8_t>;
using Color24 = Field<immagineNew, 24, std::uint32_t>;
using AltText = Str<immagineNew, 28, 32>;
using SecondPos = Field<immagineNew, 61, std::int32_t>;
using SecondSize = Field<immagineNew, 65, std::int32_t>;
using Link = Field<immagineNew, 69, std::int32_t>;
inline constexpr std::size_t ZonesOffset = 73;   // 30 x 16 bytes
inline constexpr std::size_t FloatOffset = 553;  // 20 in-memory bytes of floating placement
inline constexpr std::size_t FloatBytes = 20;
static_assert(FloatOffset + FloatBytes <= ObjectRecordBytes);
}  // namespace pimg

// A picture's size in pixels as the 16-bit size fields keep it: never below
// 0, and a larger picture kept at the largest size the field holds, so that
// no size wraps round to a negative number.
constexpr std::int16_t StoredPictureSize(std::int64_t pixels) {
    return static_cast<std::int16_t>(pixels < 0 ? 0 : pixels > 32767 ? 32767 : pixels);
}

// Click zone entry, 16 bytes, inside images (182) and page images (73).
namespace zone {
inline constexpr std::size_t Bytes = 16;
inline constexpr int Count = 30;
inline constexpr std::size_t Link = 0, Extra = 4, Left = 8, Top = 10, Width = 12, Height = 14;
}  // namespace zone

namespace style {  // stileParagrafo
using Status = Field<stileParagrafo, 4, std::uint8_t>;
using Name = Str<stileParagrafo, 5, 32>;
using FontName = Str<stileParagrafo, 39, 32>;
using Size = Field<stileParagrafo, 72, std::int16_t>;
using Color = Field<stileParagrafo, 74, std::uint32_t>;
using StyleBits = Field<stileParagrafo, 78, std::uint8_t>;
using LinkSize = Field<stileParagrafo, 79, std::int16_t>;
using LinkColor = Field<stileParagrafo, 81, std::uint32_t>;
using LinkStyle = Field<stileParagrafo, 85, std::uint8_t>;
using LeftIndent = Field<stileParagrafo, 86, std::int16_t>;
using RightIndent = Field<stileParagrafo, 88, std::int16_t>;
using SpaceBefore = Field<stileParagrafo, 90, std::int16_t>;
using SpaceAfter = Field<stileParagrafo, 92, std::int16_t>;
using LineHeight = Field<stileParagrafo, 94, std::int16_t>;
using FirstIndent = Field<stileParagrafo, 96, std::int16_t>;
using Unit = Field<stileParagrafo, 98, std::uint8_t>;
using Alignment = Field<stileParagrafo, 99, std::uint8_t>;
using Numbering = Field<stileParagrafo, 100, std::uint8_t>;
using AttributeP = Field<stileParagrafo, 101, std::uint8_t>;
using Position = Field<stileParagrafo, 102, std::uint8_t>;
// The compared attribute range runs 12 bytes past the stored record.
inline constexpr std::size_t AttributesOffset = 72;
inline constexpr std::size_t AttributesBytes = 43;
static_assert(AttributesOffset + AttributesBytes <= ObjectRecordBytes);
}  // namespace style

namespace face {  // fontFace
using Status = Field<fontFace, 4, std::uint8_t>;
using Name = Str<fontFace, 5, 32>;
}  // namespace face

namespace fmt {  // formato
using Status = Field<formato, 4, std::uint8_t>;
}

namespace field {  // inputStat
using MainPos = Field<inputStat, 0, std::int32_t>;
using Element = Field<inputStat, 4, std::uint8_t>;
using MainSize = Field<inputStat, 13, std::int32_t>;
using Name = Str<inputStat, 17, 79>;
using Value = Str<inputStat, 97, 79>;
using Columns = Field<inputStat, 177, std::uint8_t>;
using Rows = Field<inputStat, 178, std::uint8_t>;
using FieldSize = Field<inputStat, 179, std::uint8_t>;
using InitialValue = Field<inputStat, 180, std::uint8_t>;
using Checked = Field<inputStat, 181, std::uint8_t>;
using Multiple = Field<inputStat, 182, std::uint8_t>;
using SecondPos = Field<inputStat, 184, std::int32_t>;
using SecondSize = Field<inputStat, 188, std::int32_t>;
// A floating frame (status::field::Floating) reuses bytes of the value and after it.
using FramePage = Field<inputStat, 108, std::int32_t>;
using FrameImage = Field<inputStat, 112, std::int32_t>;
using FrameShowFrameset = Field<inputStat, 116, std::uint8_t>;
using FrameFollowLinks = Field<inputStat, 177, std::uint8_t>;
using FrameInPercent = Field<inputStat, 178, std::uint8_t>;
using FrameHeight = Field<inputStat, 180, std::int16_t>;
using FrameWidth = Field<inputStat, 182, std::int16_t>;
}  // namespace field

namespace dyn {  // inputDin
using MainPos = Field<inputDin, 0, std::int32_t>;
using Element = Field<inputDin, 4, std::uint8_t>;
using MainSize = Field<inputDin, 13, std::int32_t>;
using Name = Str<inputDin, 17, 79>;
using Columns = Field<inputDin, 177, std::uint8_t>;
using Rows = Field<inputDin, 178, std::uint8_t>;
using ShownRows = Field<inputDin, 179, std::uint8_t>;  // list; the width of an old box
using Multiple = Field<inputDin, 182, std::uint8_t>;
using Reserved = Field<inputDin, 183, std::uint8_t>;
using ServerFile = Str<inputDin, 320, 127>;
using RowSpacing = Field<inputDin, 448, std::uint8_t>;
using RemarkRows = Field<inputDin, 449, std::uint8_t>;
using SecondPos = Field<inputDin, 452, std::int32_t>;
using SecondSize = Field<inputDin, 456, std::int32_t>;
}  // namespace dyn

namespace button {  // bottoneCGI
using Type = Field<bottoneCGI, 4, std::uint8_t>;
using Name = Str<bottoneCGI, 17, 79>;
using Caption = Str<bottoneCGI, 97, 79>;
using Image = Field<bottoneCGI, 177, std::int32_t>;
using Link = Field<bottoneCGI, 181, std::int32_t>;
using NaturalWidth = Field<bottoneCGI, 186, std::int16_t>;
using NaturalHeight = Field<bottoneCGI, 188, std::int16_t>;
using Width = Field<bottoneCGI, 190, std::int16_t>;
using Height = Field<bottoneCGI, 192, std::int16_t>;
using InPercent = Field<bottoneCGI, 194, std::uint8_t>;
using SecondPos = Field<bottoneCGI, 195, std::int32_t>;
using SecondSize = Field<bottoneCGI, 199, std::int32_t>;
}  // namespace button

namespace form {  // inizioForm
// Where the whole action and encoding lie in the data area when one of them
// is longer than its field holds: i32 length, i32 0, then i32 the action's
// length, the action, the encoding; -1 for none. Read and written through
// TOKWoggetto::FormAction, FormEncoding and SetFormValues.
using LongValuesPos = Field<inizioForm, 0, std::int32_t>;
using Method = Field<inizioForm, 4, std::uint8_t>;
using Action = Str<inizioForm, 17, 255>;
using HasEncoding = Field<inizioForm, 273, std::uint8_t>;
using Encoding = Str<inizioForm, 276, 79>;
using SecondPos = Field<inizioForm, 356, std::int32_t>;
using SecondSize = Field<inizioForm, 360, std::int32_t>;
}  // namespace form

namespace media {  // multiMedia
using MainPos = Field<multiMedia, 0, std::int32_t>;
using Status = Field<multiMedia, 4, std::uint8_t>;
using MainSize = Field<multiMedia, 13, std::int32_t>;
using Media = Field<multiMedia, 17, std::int32_t>;
using Preview = Field<multiMedia, 21, std::int32_t>;
using AutoStart = Field<multiMedia, 25, std::uint8_t>;
using Plays = Field<multiMedia, 27, std::int16_t>;
using PlaysLeft = Field<multiMedia, 31, std::int16_t>;
using Width = Field<multiMedia, 33, std::int16_t>;
using Height = Field<multiMedia, 35, std::int16_t>;
using InPercent = Field<multiMedia, 37, std::uint8_t>;
using SecondPos = Field<multiMedia, 38, std::int32_t>;
using SecondSize = Field<multiMedia, 42, std::int32_t>;
}  // namespace media

}  // namespace rec

// The 668 in-memory bytes with typed little-endian access.
class TObjectRecord {
public:
    std::array<std::uint8_t, ObjectRecordBytes> bytes{};

    void Fill(std::uint8_t b) { bytes.fill(b); }
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }

    // Raw access by offset, for loops over zones, keywords and columns.
    template <typename T>
    T At(std::size_t offset) const {
        T v;
        std::memcpy(&v, bytes.data() + offset, sizeof(T));  // the format is little-endian, as is the host
        return v;
    }
    template <typename T>
    void SetAt(std::size_t offset, T v) {
        std::memcpy(bytes.data() + offset, &v, sizeof(T));
    }
    std::uint8_t Byte(std::size_t offset) const { return bytes[offset]; }
    void SetByte(std::size_t offset, std::uint8_t v) { bytes[offset] = v; }

    // A short string at offset: length byte (clamped to max) and characters.
    std::string StrAt(std::size_t offset, std::size_t max) const;
    // Stores the first max characters of s.
    void SetStrAt(std::size_t offset, std::size_t max, std::string_view s);

    template <typename F>
    typename F::type Get() const {
        return At<typename F::type>(F::offset);
    }
    template <typename F>
    void Set(typename F::type v) {
        SetAt<typename F::type>(F::offset, v);
    }
    template <typename F>
    std::string GetStr() const {
        return StrAt(F::offset, F::max);
    }
    template <typename F>
    void SetStr(std::string_view s) {
        SetStrAt(F::offset, F::max, s);
    }

    bool operator==(const TObjectRecord&) const = default;
};

static_assert(std::endian::native == std::endian::little, "records are stored little-endian as in memory");

}  // namespace tavora
