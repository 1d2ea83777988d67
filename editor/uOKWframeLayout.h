// The layout of a frameset: the 58-byte frame record, the stream that carries
// a tree of them (".frm" layout files, a page's frame map object) and the
// FRAMESET text of the generated site.
//
// The tree travels in pre-order: a frame's record, then its children, each
// followed at once by its own descendants. Records name their parent by its
// identity; the reader hangs a record under the frame it is reading while the
// record names that frame, and steps back up otherwise.
//
// Everything read here is outside input (a layout file someone sent, a
// damaged document): the readers work on a fresh tree, bound the depth and
// the number of frames, and hand the result over only when the whole tree was
// read, so a damaged stream leaves the tree that was there before.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

class TStream;
class TOKWoggetto;
class TOKWset;

// The first i32 of a layout stream.
inline constexpr std::int32_t FrameLayoutSignature = 4660;  // 0x1234
// The bytes of a record as this program writes and holds it.
inline constexpr std::int32_t FrameRecordBytes = 58;
// Records shorter than this cannot carry the identity and the parent
// identity that the tree is built from.
inline constexpr std::int32_t MinFrameRecordBytes = 8;
// Frames nested deeper, or more frames in one tree, make a stream damaged.
// Real framesets nest a handful of levels and hold a few dozen frames.
inline constexpr int MaxFrameDepth = 32;
inline constexpr std::size_t MaxFrameCount = 4096;
// The splitter colour of a new frame: the system colour of button faces.
inline constexpr std::uint32_t FrameColorBtnFace = 0x8000000Fu;

// Size modes (byte 57).
enum TFrameSizeMode : std::uint8_t { fsPercent = 0, fsPixels = 1, fsFree = 2 };

namespace frec {

// A little-endian field of the frame record.
template <std::size_t Offset, typename T>
struct Field {
    static_assert(Offset + sizeof(T) <= std::size_t(FrameRecordBytes), "field lies past the frame record");
    static constexpr std::size_t offset = Offset;
    using type = T;
};

using Identity = Field<0, std::int32_t>;
using ParentIdentity = Field<4, std::int32_t>;
inline constexpr std::size_t NameOffset = 8;  // length byte and up to 19 characters
inline constexpr std::size_t NameMax = 19;
using Kind = Field<28, std::uint8_t>;
using MarginWidth = Field<29, std::uint8_t>;
using MarginHeight = Field<30, std::uint8_t>;
using Scrolling = Field<31, std::uint8_t>;
using HasChildren = Field<32, std::uint8_t>;
using Resizable = Field<33, std::uint8_t>;
using PageNumber = Field<34, std::int32_t>;
using Percent = Field<38, std::int32_t>;
using Reserved42 = Field<42, std::int32_t>;  // never interpreted, kept as read
using Color = Field<46, std::uint32_t>;
using Reserved50 = Field<50, std::uint8_t>;  // never interpreted, kept as read
using Border = Field<51, std::uint8_t>;
using Pixels = Field<52, std::int32_t>;
using Spacing = Field<56, std::uint8_t>;
using SizeMode = Field<57, std::uint8_t>;

}  // namespace frec

static_assert(std::endian::native == std::endian::little, "frame records are stored little-endian as in memory");

// One frame's record, byte for byte as stored. A value-initialised record is
// all zero, which is what a frame of the non-visual tree holds before a
// record is read into it.
struct TFrameLayoutRecord {
    std::array<std::uint8_t, FrameRecordBytes> bytes{};

    template <typename F>
    typename F::type Get() const {
        typename F::type v;
        std::memcpy(&v, bytes.data() + F::offset, sizeof v);
        return v;
    }
    template <typename F>
    void Set(typename F::type v) {
        std::memcpy(bytes.data() + F::offset, &v, sizeof v);
    }

    // The name (8-bit); a damaged length byte reads at most 19 characters.
    std::string Name() const;
    // Keeps the first 19 characters; the unused bytes of the field become 0.
    void SetName(std::string_view name);

    // The record a frame has when it is made, before any record is read into
    // it: "Frame" and six (or more) lower-case hexadecimal digits of the
    // identity as name, no parent, no page, 100 percent, 20 pixels, a thin
    // border, scroll bars, splitters 3 pixels wide in the colour of buttons.
    static TFrameLayoutRecord NewFrame(std::int32_t identity);

    // The fields that bytes beyond the stored size of an older, shorter
    // record get once it has been read.
    void ApplyShortRecordDefaults();

    bool operator==(const TFrameLayoutRecord&) const = default;
};

static_assert(sizeof(TFrameLayoutRecord) == FrameRecordBytes);

// A fresh run-time identity for a frame: unique in this program run, never -1.
std::int32_t NewFrameIdentity();

// ---- kinds (byte 28) ----

enum class TFrameAlign { None, Top, Left, Client };
enum class TFrameDirection { None, Rows, Columns };

// How a frame of this kind sits in its parent: kinds 0 and 2 at the top,
// 1 and 4 at the left, 3 and 5 fill what is left; other kinds not at all.
TFrameAlign FrameAlignOfKind(std::uint8_t kind);
// How the children of a frame of this kind are arranged: rows for 1, 4 and
// 5, columns for 0, 2 and 3, neither for other kinds.
TFrameDirection FrameDirectionOfKind(std::uint8_t kind);
// Which striped bars a frame offers. A frame inside another is sized by its
// bar mode too: Top along the width, Left along the height.
enum class TFrameBarMode : std::uint8_t { Top = 0, Left = 1, Both = 2, None = 3 };
// The split bar a frame of this kind offers: Top for kinds 1, 4 and 5, Left
// for kinds 0, 2 and 3, none for other kinds.
TFrameBarMode FrameBarModeOfKind(std::uint8_t kind);

// ---- reading ----

enum class TFrameReadResult {
    Ok,
    Empty,         // nothing to read; nothing changed
    BadSignature,  // the first i32 is not 4660; nothing changed
    Damaged,       // a record cut short, a bad record size, too deep or too many frames; nothing changed
};

// The system's text for a layout that cannot be read; "" for Ok and Empty.
std::string FrameReadMessage(TFrameReadResult result);

// Reads one stored record of `recordSize` bytes over `record`: at most 58
// bytes are taken, the rest of a longer record is stepped over, bytes past a
// shorter one keep what `record` held. False (record and stream position as
// they were) when the stream ends inside the record.
bool ReadFrameRecord(TStream& stream, std::int32_t recordSize, TFrameLayoutRecord& record);

// A page's own frameset read into one frame of another frameset: the frame
// keeps its record and takes from the root record read only its identity,
// kind, has children, page number, spacing and size mode.
void TakeNestedRootFields(TFrameLayoutRecord& held, const TFrameLayoutRecord& read);

// Whether a record size from a stream header or a frame map can be read.
constexpr bool ValidFrameRecordSize(std::int32_t recordSize) { return recordSize >= MinFrameRecordBytes; }

// ---- the non-visual frame tree ----

// Page names for the FRAMESET text of the generated site: the site
// generator's output file name of a page in its file-name mode 1.
class IFramePageNamer {
public:
    virtual ~IFramePageNamer() = default;
    virtual std::string PageFileName(TOKWoggetto& page) = 0;
};

// One node of a frame tree read from a record stream, as the site generator
// and the document writer use it to turn a stored layout into HTML, and as
// the frameset editor's dialogs hold a layout they edit.
class TNonVisCornice {
public:
    // A node that appends itself to owner's children when owner is given.
    explicit TNonVisCornice(TNonVisCornice* owner = nullptr);
    ~TNonVisCornice();
    TNonVisCornice(const TNonVisCornice&) = delete;
    TNonVisCornice& operator=(const TNonVisCornice&) = delete;

    TNonVisCornice* Owner() const { return owner_; }
    const std::vector<std::unique_ptr<TNonVisCornice>>& Children() const { return children_; }
    bool HasChildren() const { return !children_.empty(); }
    TNonVisCornice* AddChild() { return new TNonVisCornice(this); }
    // Removes and frees all children.
    void ClearChildren();

    TFrameLayoutRecord Record;
    // The hypertext whose pages the frames show; children get their
    // parent's when they are made.
    TOKWset* Hypertext = nullptr;

    // Reads this node's record at the stream's position and then its
    // children. A new child starts from `newRecord` (all zero unless the
    // caller gives the defaults of a new frame); this node starts from the
    // record it holds. On anything but Ok the node, its children and the
    // stream position are as before.
    TFrameReadResult LoadFromStream(TStream& stream, std::int32_t recordSize, const TFrameLayoutRecord& newRecord = {});
    // A whole layout stream (header, then the tree) from position 0. An
    // empty stream changes nothing.
    TFrameReadResult LoadLayout(TStream& stream, const TFrameLayoutRecord& newRecord = {});
    // The tree a frame map object holds: its main data block from the start,
    // with the record size the map's record names. Empty when the map has no
    // data block.
    TFrameReadResult LoadFrameMap(TOKWoggetto& map, const TFrameLayoutRecord& newRecord = {});

    // Writes the records of this node's tree in pre-order, renumbered so the
    // tree reads back as it stands: identities 1, 2, 3... in writing order,
    // parent identities to match (-1 for this node), has children from the
    // children held. Everything else is written as held.
    void SaveToStream(TStream& stream) const;
    // The header (4660, 58) and then SaveToStream: the content of a ".frm"
    // file. A node without children writes nothing.
    void SaveLayout(TStream& stream) const;

    // Writes the tree as FRAMESET and FRAME lines; `count` grows by the bytes
    // written. With a namer each frame's source is its page's file name and
    // `pages`, when given, collects the page looked up for every frame (a
    // nullptr entry for a frame without one); without a namer a source is
    // "$" and the page number as 8 lower-case hexadecimal digits.
    void WriteHtml(TStream& stream, IFramePageNamer* namer, std::int64_t& count,
                   std::vector<TOKWoggetto*>* pages) const;

    // The number of nodes in this tree, this node included.
    std::size_t CountNodes() const;

private:
    TNonVisCornice* owner_ = nullptr;
    std::vector<std::unique_ptr<TNonVisCornice>> children_;
};

// A new frame map object of `set` holding the records of root's tree (record
// size 58), unregistered and owned by the caller; nullptr when root has no
// children.
std::unique_ptr<TOKWoggetto> CreateFrameMapObject(TOKWset* set, const TNonVisCornice& root);
// Replaces a frame map's records by root's tree (record size 58).
void StoreFrameMapRecords(TOKWoggetto& map, const TNonVisCornice& root);

// The frameset HTML that the document writer stores beside a frame map:
// the map's tree written without a namer. A map whose records cannot be read
// writes nothing.
void WriteFrameMapHtml(TOKWoggetto& map, TStream& out);
// Lets the document writer store that HTML at every save.
void InstallFrameMapHtmlWriter();

// ---- sizes of child frames ----

// The widths (children side by side) or heights (stacked) of a frame's
// children in a free extent of `extent` pixels (the frame's extent less its
// splitters), in child order. Pixel children shrink in proportion when the
// children ask more than the extent and get their percent recorded; free
// children share what percent and pixel children leave; percent children
// share the rest by their percents (evenly when their percents add up to
// nothing). An extent of 0 or less gives every child 0 and changes no record;
// no size is below 0.
std::vector<std::int32_t> LayoutChildSizes(std::int32_t extent, std::span<TFrameLayoutRecord* const> children);

// Keeps a child's record in step with its size on screen: bar mode 0 (side
// by side) or 1 (stacked) records `size` as pixels and as a percent of the
// parent's free extent (kept as it was when that extent is 0 or less); any
// other bar mode records 100 percent.
void RecordFrameSize(TFrameLayoutRecord& record, TFrameBarMode barMode, std::int32_t size, std::int32_t parentExtent);

}  // namespace tavora
