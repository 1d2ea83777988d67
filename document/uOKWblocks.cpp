// An object's data blocks: where each kind keeps them in its record, reading
// one object from the document file (with the upgrade of older, shorter
// records), writing it into a new file, and the object stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <set>
#include <string_view>

#include "document/uOKWfile.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "foundation/uNamedFile.h"

namespace tavora {

bool WriteAllVeryLargeObjects = false;

namespace {

// Offsets of a kind's block fields in its record; -1 where it has none.
struct BlockPlaces {
    int mainPos = -1, mainSize = -1, secondPos = -1, secondSize = -1;
    constexpr bool HasMain() const { return mainPos >= 0; }
    constexpr bool HasSecond() const { return secondPos >= 0; }
};

template <typename MP, typename MS, typename SP, typename SS>
constexpr BlockPlaces Both() {
    return {int(MP::offset), int(MS::offset), int(SP::offset), int(SS::offset)};
}
template <typename MP, typename MS>
constexpr BlockPlaces MainOnly() {
    return {int(MP::offset), int(MS::offset), -1, -1};
}
template <typename SP, typename SS>
constexpr BlockPlaces SecondOnly() {
    return {-1, -1, int(SP::offset), int(SS::offset)};
}

constexpr BlockPlaces PlacesOf(int kind) {
    using namespace rec;
    switch (kind) {
        case testoHtml: return Both<page::MainPos, page::MainSize, page::SecondPos, page::SecondSize>();
        case zipLink:
        case genLink: return MainOnly<file::MainPos, file::MainSize>();
        case immagine:
        case mappaClic: return MainOnly<image::MainPos, image::MainSize>();
        case tabellaHtml: return Both<table::MainPos, table::MainSize, table::SecondPos, table::SecondSize>();
        case mappaFrame: return MainOnly<fmap::MainPos, fmap::MainSize>();
        case speclink: return Both<slink::MainPos, slink::MainSize, slink::SecondPos, slink::SecondSize>();
        case shortObj: return Both<small::MainPos, small::MainSize, small::SecondPos, small::SecondSize>();
        case custom: return Both<proto::MainPos, proto::MainSize, proto::SecondPos, proto::SecondSize>();
        case dbloc: return Both<db::MainPos, db::MainSize, db::SecondPos, db::SecondSize>();
        case immagineNew: return SecondOnly<pimg::SecondPos, pimg::SecondSize>();
        case inputStat: return Both<field::MainPos, field::MainSize, field::SecondPos, field::SecondSize>();
        case inputDin: return Both<dyn::MainPos, dyn::MainSize, dyn::SecondPos, dyn::SecondSize>();
        case bottoneCGI: return SecondOnly<button::SecondPos, button::SecondSize>();
        case inizioForm: return SecondOnly<form::SecondPos, form::SecondSize>();
        case multiMedia: return Both<media::MainPos, media::MainSize, media::SecondPos, media::SecondSize>();
        default: return {};
    }
}

// File links and images keep their bytes in the document file until needed.
constexpr bool MainStaysInFile(int kind) {
    return kind == zipLink || kind == genLink || kind == immagine || kind == mappaClic;
}

// The stored main block, relative to the data area.
void StoredMain(const TObjectRecord& r, int kind, std::int64_t& size, std::int64_t& position) {
    size = position = 0;
    const BlockPlaces p = PlacesOf(kind);
    if (!p.HasMain()) return;
    position = r.At<std::int32_t>(static_cast<std::size_t>(p.mainPos));
    if (kind == tabellaHtml) {
        // Older files mark a table whose cell data is to be taken as empty.
        size = r.Get<rec::table::EmptyMainMark>() == 0 ? 0 : r.Get<rec::table::MainSize>();
    } else {
        size = r.At<std::int32_t>(static_cast<std::size_t>(p.mainSize));
    }
    if (kind == multiMedia) {
        if (position == -1) position = 0;
        if (size == -1) size = 0;
    }
}

// The stored second block, relative to the data area; none when a value is negative.
void StoredSecond(const TObjectRecord& r, int kind, std::int64_t& position, std::int64_t& size) {
    position = size = 0;
    const BlockPlaces p = PlacesOf(kind);
    if (!p.HasSecond()) return;
    position = r.At<std::int32_t>(static_cast<std::size_t>(p.secondPos));
    size = r.At<std::int32_t>(static_cast<std::size_t>(p.secondSize));
    if (position < 0 || size < 0) position = size = 0;
}

// Whether a record as read from a file describes a free object. The
// version-1 kinds count as free by their status byte, like the kinds they
// become.
bool FreeInFile(const TOKWoggetto& o) {
    if (o.Kind() == zipLink) return o.Status() == status::file::Free;
    if (o.Kind() == mappaClic) return o.Status() == status::image::Free;
    return o.IsFree();
}

// Brings a record of an older, shorter layout up to date. `missing` is set
// for an image that lost its file.
void UpgradeRecord(TOKWoggetto& o, int storedSize, bool& missing) {
    TObjectRecord& r = o.Rec();
    TOKWset* set = o.Hypertext();
    // The counter wraps as a 32-bit number: a file may hold any value.
    const auto lastSave = static_cast<std::int32_t>(static_cast<std::uint32_t>(set ? set->SaveCounter() : 0) - 1u);
    const auto unique = [set](const std::string& name) { return set ? set->UniqueArchiveName(name) : name; };
    switch (o.Kind()) {
        case testoHtml:
            if (storedSize < 243) {
                r.Set<rec::page::Language>(1033);
                r.Set<rec::page::TextVersion>(1);
                r.Set<rec::page::ChangeStamp>(lastSave);
                r.Set<rec::page::Byte200>(0);
                r.Set<rec::page::SlideInterval>(5);
                r.Set<rec::page::SlidePage>(-1);
                r.Set<rec::page::HeaderPage>(-1);
                r.Set<rec::page::FooterPage>(-1);
                r.Set<rec::page::Field223>(-1);
                r.Set<rec::page::Protection>(0);
            }
            break;
        case internetLink: {
            const std::uint8_t status = r.Get<rec::link::Status>();
            if (status < status::link::Free || status > status::link::Mail) {
                const std::string address = r.GetStr<rec::link::Address>();
                if (address.starts_with("ondix:")) r.Set<rec::link::Status>(status::link::Hypertext);
                if (address.starts_with("http:")) r.Set<rec::link::Status>(status::link::Http);
                if (address.starts_with("mailto:")) r.Set<rec::link::Status>(status::link::Mail);
            }
            break;
        }
        case zipLink:
        case genLink:
            if (storedSize < 93) {
                r.Set<rec::file::ChangeStamp>(lastSave);
                r.SetStr<rec::file::ArchiveName>(unique(r.GetStr<rec::file::ArchiveName>()));
            }
            break;
        case immagine:
            if (storedSize < 667) {
                if (r.GetStr<rec::image::ArchiveName>().empty()) missing = true;
                r.SetStr<rec::image::ArchiveName>(unique(r.GetStr<rec::image::ArchiveName>()));
                r.Set<rec::image::OldMapId>(-1);
                r.Set<rec::image::ZonesMark>(0);
                r.Set<rec::image::ChangeStamp>(lastSave);
            }
            break;
        case mappaClic: r.SetStr<rec::image::ArchiveName>(unique(r.GetStr<rec::image::ArchiveName>())); break;
        case tabellaHtml:
            if (storedSize < 220) {
                r.Set<rec::table::CellDataVersion>(1);
                r.Set<rec::table::WidthPixels>(300);
                // Column widths were bytes; they become i16, each value kept.
                std::uint8_t widths[rec::table::MaxColumns];
                std::memcpy(widths, r.data() + rec::table::ColumnWidthsOffset, sizeof widths);
                for (int i = 0; i < rec::table::MaxColumns; ++i) {
                    r.SetByte(rec::table::WidthModesOffset + i, 0);
                    r.SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * i, widths[i]);
                }
                r.Set<rec::table::WidthInPercent>(1);
            }
            break;
        case bottoneCGI:
            if (storedSize < 195) r.Set<rec::button::NaturalWidth>(-1);
            break;
        case multiMedia: {
            const std::uint8_t status = r.Get<rec::media::Status>();
            const std::int32_t media = r.Get<rec::media::Media>();
            // Older files stored the index of the file object; it becomes its id.
            if (status != status::media::Embedded && status != status::media::Instance && media != -1)
                r.Set<rec::media::Media>(static_cast<std::int32_t>(static_cast<std::uint32_t>(media) | 0x03000000u));
            break;
        }
        default: break;
    }
}

// Why a block is refused, for the user, and whose it is.
std::string OutsideText(std::int64_t at, std::int64_t size, const TOKWoggetto& owner) {
    return "An object's data (" + std::to_string(size) + " bytes at " + std::to_string(at) +
           ") lies outside the file: the file is damaged or cut short. It belongs to " + ObjectDescription(owner) + ".";
}
std::string NegativeSizeText(std::int64_t at, std::int64_t size, const TOKWoggetto& owner) {
    return "An object's data has an impossible size (" + std::to_string(size) + " bytes at " + std::to_string(at) +
           "): the file is damaged. It belongs to " + ObjectDescription(owner) + ".";
}

// Whether a save can pack a floating picture's placement in front of what
// follows its block's own leading part: the block must say where that part
// ends, within it.
bool PackableSecondBlock(const TMemoryStream& block) {
    const std::string& bytes = block.Bytes();
    if (bytes.size() < 4) return bytes.empty();
    std::int32_t lead = 0;
    std::memcpy(&lead, bytes.data(), sizeof lead);
    return lead >= 0 && static_cast<std::uint64_t>(lead) <= bytes.size() - 4;
}
std::string MissingPlacementText(const TOKWoggetto& owner) {
    return "A picture is marked as floating, but its data holds no place on the page for it: the file is damaged, "
           "and a save would change the picture. It belongs to " +
           ObjectDescription(owner) + ".";
}
std::string DamagedLeadText(const TOKWoggetto& owner) {
    return "The settings of a floating picture are damaged: their leading part runs past their end, and a save "
           "would lose what follows it. It belongs to " +
           ObjectDescription(owner) + ".";
}

// The pair of block fields an older writer left as it found them (all bits
// set): no block, whatever kind.
constexpr bool Unwritten(std::int64_t position, std::int64_t size) { return position == -1 && size == -1; }

// Whether a field of `width` bytes at `offset` lies wholly in the stored
// part of a record of `storedSize` bytes: an older, shorter record has no
// block where it has no field for one.
constexpr bool FieldStored(int offset, int width, int storedSize) {
    return offset >= 0 && offset + width <= storedSize;
}

// Notes a stretch of the data area (position relative to it) that an
// object's record claims, for the check that every byte of the data area is
// some object's (FindUnclaimedData).
// A claim of no bytes marks where an object stores nothing, for naming it
// should bytes that no object claims lie there.
void NoteClaim(TReadContext& context, const TOKWoggetto& o, std::int64_t position, std::int64_t size,
               bool main = true) {
    if (!context.claims || !context.file || size < 0 || position < 0) return;
    context.claims->push_back({context.file->DataStart() + position, size, o.Kind(), o.Index(), main});
}
std::string SharedText(const TReadContext& context) {
    const std::int64_t area = context.file ? context.file->Size() - context.file->DataStart() : 0;
    return "Its objects' data claim more bytes than its data area holds (" + std::to_string(area) +
           " bytes): several objects claim the same bytes, which a document never does.";
}

// Notes a stretch at `at` read into memory, given in the parts it was read
// in, for the document file to keep with the fingerprint of its bytes
// (TDocumentFile::KeepRead), so that another program's change of it is told
// before a save writes the document's bytes over it.
void NoteRead(TReadContext& context, std::int64_t at, std::initializer_list<std::string_view> parts) {
    if (!context.read) return;
    TFingerprint fingerprint;
    std::int64_t size = 0;
    for (const std::string_view part : parts) {
        fingerprint.Add(part.data(), part.size());
        size += static_cast<std::int64_t>(part.size());
    }
    context.read->push_back({at, size, fingerprint.Value()});
}

// Reads one block into memory. False in `ok` when it lies outside the file,
// exceeds what the reader may still copy, or cannot be read. With a list of
// pending blocks in the context the block comes back empty and is filled
// when the list is read, unless `now` asks for its bytes at once.
std::unique_ptr<TMemoryStream> ReadBlock(TReadContext& context, const TOKWoggetto& owner, std::int64_t position,
                                         std::int64_t size, bool& ok, bool now = false, bool main = true) {
    const TDocumentFile* file = context.file.get();
    if (!file || size <= 0) return nullptr;
    const std::int64_t at = file->DataStart() + position;
    if (position < 0 || !file->Holds(at, size)) {
        context.refusal = OutsideText(at, size, owner);
        ok = false;
        return nullptr;
    }
    NoteClaim(context, owner, position, size, main);
    if (size > context.memoryBudget) {
        context.refusal = SharedText(context);
        ok = false;
        return nullptr;
    }
    if (context.pending && !now) {
        context.memoryBudget -= size;
        auto block = std::make_unique<TMemoryStream>();
        context.pending->push_back({at, size, block.get()});
        return block;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!file->ReadAt(at, bytes.data(), size)) {
        ok = false;
        return nullptr;
    }
    NoteRead(context, at, {bytes});
    context.memoryBudget -= size;
    return std::make_unique<TMemoryStream>(std::move(bytes));
}

// A file the document names, by its exact name or with "\" read as "/".
std::string ExistingFile(const std::string& name) {
    struct stat st {};
    if (name.empty()) return {};
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
    const std::string slashed = BackslashesToSlashes(name);
    if (slashed != name && ::stat(slashed.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return slashed;
    return {};
}

// Reads a whole outside file into memory; false when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    TMemoryStream in;
    if (!in.LoadFromFile(path)) return false;
    bytes = std::move(in.Bytes());
    return true;
}

// Copies an outside file to the stream in bounded chunks; `copied` counts
// the bytes passed on. False when it cannot be opened or read to its end.
bool CopyFileInto(const std::string& path, TStream& out, std::int64_t& copied) {
    copied = 0;
    std::string reason;
    const int fd = OpenNamedFile(path, reason);  // the document names it: a pipe is never waited on
    if (fd < 0) return false;
    std::string buffer(1 << 20, '\0');
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        try {
            out.Write(buffer.data(), n);
        } catch (...) {
            ::close(fd);
            throw;
        }
        copied += n;
    }
    ::close(fd);
    return ok;
}

std::string VeryLargeText(const TOKWoggetto& o, std::int64_t bytes) {
    return "(object #,size,name):(" + std::to_string(o.Index()) + " , " + std::to_string(bytes) + " , " + o.GetName() +
           ")";
}

// Asks whether an object of more than VeryLargeObjectBytes is to be written;
// false cancels the save. Nothing is ever deleted for it.
bool ConfirmVeryLargeObject(const TOKWoggetto& o, std::int64_t bytes, std::vector<std::string>& errors) {
    if (WriteAllVeryLargeObjects) return true;
    const int answer = AskYesNoAll(
        "An object is very large, and this could be an error: do you really want to save it? "
        "Choose \"No\" to cancel the save.\r" +
        VeryLargeText(o, bytes));
    if (answer == idYes) return true;
    if (answer == idAll && AskYesNo("Save all \"too big\" objects?") == idYes) {
        WriteAllVeryLargeObjects = true;
        return true;
    }
    errors.push_back("Save cancelled: an object is very large " + VeryLargeText(o, bytes));
    return false;
}

TFrameMapHtmlWriter& FrameMapHtml() {
    static TFrameMapHtmlWriter writer;
    return writer;
}

// Reads a link's long-address block that checked out so far into the link.
// False when its text does not continue the record's, the reader may copy
// no more, or (`ok` false) the file cannot be read.
bool TakeLongAddress(const TLongAddressBlock& block, TReadContext& context, bool& ok) {
    if (block.size > context.memoryBudget) return false;
    std::string whole(static_cast<std::size_t>(block.size), '\0');
    if (!context.file->ReadAt(block.at + 2 * std::int64_t(sizeof(std::int32_t)), whole.data(), block.size)) {
        ok = false;
        return false;
    }
    if (!whole.starts_with(block.link->Rec().GetStr<rec::link::Address>())) return false;
    // The head read before, (length, 0), and the address.
    const std::int32_t head[2] = {static_cast<std::int32_t>(block.size), 0};
    NoteRead(context, block.at, {std::string_view(reinterpret_cast<const char*>(head), sizeof head), whole});
    context.memoryBudget -= block.size;
    block.link->SetMainBlock(std::make_unique<TMemoryStream>(std::move(whole)));
    return true;
}

// The whole address of a link whose record holds only its start. Records
// of files that never stored one carry -1; an older writer that keeps a
// record's unused first bytes as they were can leave any place there. A
// block that does not check out is no long address: the link keeps what its
// record holds, and the reader names it among the links cut. Here only what
// the record and the file say of the block itself is checked; that no other
// block claims its bytes is checked once every record is read
// (SettleLongAddresses).
void ReadLongAddress(TOKWoggetto& link, TReadContext& context, bool& ok) {
    const TObjectRecord& r = link.Rec();
    const std::int32_t position = r.Get<rec::link::LongAddressPos>();
    const std::string start = r.GetStr<rec::link::Address>();
    const TDocumentFile* file = context.file.get();
    if (!file || position == -1 || start.size() != rec::link::Address::max) return;
    TLongAddressBlock block{&link, -1, 0};
    std::int32_t head[2] = {0, 0};
    const std::int64_t at = file->DataStart() + position;
    if (position >= 0 && file->Holds(at, sizeof head)) {
        if (!file->ReadAt(at, head, sizeof head)) {
            ok = false;  // the file could not be read, which is no damage of the document
            return;
        }
        if (head[1] == 0 && head[0] > static_cast<std::int32_t>(start.size()) &&
            file->Holds(at + std::int64_t(sizeof head), head[0])) {
            block.at = at;
            block.size = head[0];
        }
    }
    if (context.longAddresses) {
        context.longAddresses->push_back(block);
        return;
    }
    // Read on its own, the object has no other blocks to be checked against.
    if (block.at >= 0) TakeLongAddress(block, context, ok);
}

// The whole action and encoding of a form start, under the same rules as a
// link's whole address: a block whose head is unsound, or that does not
// continue the record's texts, is no longer the form's and is left unread;
// the form keeps the texts its record holds, and is named among the damage
// the open tells of.
void ReadLongFormValues(TOKWoggetto& form, TReadContext& context, bool& ok) {
    const TObjectRecord& r = form.Rec();
    const std::int32_t position = r.Get<rec::form::LongValuesPos>();
    const TDocumentFile* file = context.file.get();
    if (!file || position < 0) return;
    if (r.GetStr<rec::form::Action>().size() != rec::form::Action::max &&
        r.GetStr<rec::form::Encoding>().size() != rec::form::Encoding::max)
        return;
    const auto cut = [&] {
        if (context.cutForms) context.cutForms->push_back(r.GetStr<rec::form::Action>());
        if (context.cutObjects) context.cutObjects->push_back(&form);
    };
    const std::int64_t at = file->DataStart() + position;
    std::int32_t head[2] = {0, 0};
    if (!file->Holds(at, sizeof head)) return cut();
    if (!file->ReadAt(at, head, sizeof head)) {
        ok = false;  // the file could not be read, which is no damage of the document
        return;
    }
    if (head[1] != 0 || head[0] <= 4) return cut();
    // A length past the file's end is damage of this block only: the form
    // keeps the texts its record holds, and the document still opens.
    if (!file->Holds(at + std::int64_t(sizeof head), head[0]) || head[0] > context.memoryBudget) return cut();
    std::string whole(static_cast<std::size_t>(head[0]), '\0');
    if (!file->ReadAt(at + std::int64_t(sizeof head), whole.data(), head[0])) {
        ok = false;
        return;
    }
    form.SetMainBlock(std::make_unique<TMemoryStream>(std::move(whole)));
    // FormAction reads the block only when it continues the record.
    if (form.FormAction() == r.GetStr<rec::form::Action>() && form.FormEncoding() == r.GetStr<rec::form::Encoding>()) {
        form.DropMainBlock();
        return cut();
    }
    // Taken, its bytes are the form's, kept or lost with it.
    NoteClaim(context, form, position, std::int64_t(sizeof head) + head[0]);
    NoteRead(context, at,
             {std::string_view(reinterpret_cast<const char*>(head), sizeof head), form.MainBlock()->Bytes()});
    context.memoryBudget -= head[0];
}

constexpr const char* NotFreeError = "Error: the object already holds data!";
constexpr const char* OtherKindError = "A registered object can only load an object of its own kind!";

}  // namespace

std::string KindNoun(int kind) {
    switch (kind) {
        case testoHtml: return "page";
        case internetLink: return "link";
        case zipLink:
        case genLink: return "file";
        case keyword: return "keyword";
        case immagine:
        case mappaClic: return "picture";
        case programma: return "program";
        case tabellaHtml: return "table";
        case mappaFrame: return "frame map";
        case speclink: return "special link";
        case shortObj: return "small object";
        case custom: return "component";
        case dbloc: return "database block";
        case immagineNew: return "picture on a page";
        case stileParagrafo: return "paragraph style";
        case fontFace: return "font";
        case formato: return "format";
        case inputStat: return "form field";
        case inputDin: return "server field";
        case bottoneCGI: return "button";
        case inizioForm: return "form";
        case multiMedia: return "multimedia object";
        default: return "object";
    }
}

void SetFrameMapHtmlWriter(TFrameMapHtmlWriter writer) { FrameMapHtml() = std::move(writer); }

std::string ObjectDescription(const TOKWoggetto& object) {
    std::string text = "the " + KindNoun(object.Kind()) + " #" + std::to_string(object.Index());
    const std::string name = object.GetName();
    if (!name.empty()) text += " \"" + name + "\"";
    return text;
}

namespace {

// How many bytes at `from` (before `to`) are the block of a link or form the
// open names as cut: a stretch that begins where one's record places its
// block is its own (to the end of the block its head gives, or of the gap
// when that head is damaged); elsewhere, a block whose sound head is
// followed by the start of one's text. 0 when none is there.
class TCutBlocks {
public:
    TCutBlocks(const TDocumentFile& file, const std::vector<const TOKWoggetto*>& cut) : file_(file) {
        for (const TOKWoggetto* o : cut) {
            const TObjectRecord& r = o->Rec();
            const bool link = o->Kind() == internetLink;
            const std::int32_t position = link ? r.Get<rec::link::LongAddressPos>() : r.Get<rec::form::LongValuesPos>();
            if (position >= 0) places_.insert(file.DataStart() + position);
            (link ? links_ : forms_).insert(link ? r.GetStr<rec::link::Address>() : r.GetStr<rec::form::Action>());
        }
    }
    std::int64_t At(std::int64_t from, std::int64_t to) const {
        if (places_.empty() && links_.empty() && forms_.empty()) return 0;
        std::int32_t head[2] = {0, 0};
        const bool sound = to - from >= std::int64_t(sizeof head) && file_.ReadAt(from, head, sizeof head) &&
                           head[1] == 0 && head[0] > 0 && head[0] <= to - from - std::int64_t(sizeof head);
        const std::int64_t block = sound ? std::int64_t(sizeof head) + head[0] : to - from;
        if (places_.contains(from)) return block;
        if (!sound) return 0;
        const std::int64_t text = from + std::int64_t(sizeof head);
        if (head[0] > std::int32_t(rec::link::Address::max) && links_.contains(Read(text, rec::link::Address::max)))
            return block;
        // A form's block: the action's length, the action, the encoding. The
        // record holds the action's start, or all of it when it is short.
        std::uint32_t n = 0;
        if (head[0] >= std::int32_t(sizeof n) && file_.ReadAt(text, &n, sizeof n) &&
            n <= std::uint32_t(head[0]) - sizeof n &&
            forms_.contains(Read(text + std::int64_t(sizeof n), std::min<std::int64_t>(n, rec::form::Action::max))))
            return block;
        return 0;
    }

private:
    std::string Read(std::int64_t at, std::int64_t size) const {
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (!file_.ReadAt(at, bytes.data(), size)) return {};
        return bytes;
    }
    const TDocumentFile& file_;
    std::set<std::int64_t> places_;
    std::set<std::string> links_, forms_;
};

}  // namespace

bool FindUnclaimedData(const TDocumentFile& file, std::vector<TClaim>& claims, TUnclaimed& found,
                       const std::vector<const TOKWoggetto*>& cut) {
    found = {};
    // In order of their places; at one place, the claims of no bytes first.
    std::sort(claims.begin(), claims.end(),
              [](const TClaim& a, const TClaim& b) { return a.at != b.at ? a.at < b.at : a.size < b.size; });
    const TCutBlocks cutBlocks(file, cut);
    const std::int64_t end = file.Size();
    std::string window;
    // An object that stores no data at the place where the gap begins: the
    // likeliest owner of what lies there.
    const TClaim* opener = nullptr;
    // The claim that reaches farthest so far: the one a gap lies behind, and
    // the one a later claim that begins inside it overlaps.
    const TClaim* farthest = nullptr;
    const auto note = [&](std::int64_t at, std::int64_t to) {
        if (found.count == 0) {
            found.at = at;
            found.size = to - at;
            const TClaim* owner = opener ? opener : farthest;
            found.owned = opener != nullptr;
            found.behind = !opener && farthest;
            if (owner) {
                found.kind = owner->kind;
                found.index = owner->index;
            }
        }
        found.count += to - at;
    };
    // Looks at the gap [from, to) for bytes that are not zero. A hole the
    // file system keeps (nothing ever written there) is passed over without
    // reading it, and zeros with a hole among them are the file system's,
    // never a save's. Other zeros are let through only where a save pads:
    // in front of data copied from the file (`next`), less than a page of
    // them. Anywhere else they are an object's, such as a text's closing
    // zero cut off by a damaged size.
    const auto gap = [&](std::int64_t from, std::int64_t to, const TClaim* next) {
        for (std::int64_t n; from < to && (n = cutBlocks.At(from, to)) > 0; from += n) found.excused += n;
        if (from >= to) return true;
        bool hole = false;
        for (std::int64_t at = from; at < to;) {
            const off_t data = ::lseek(file.Descriptor(), static_cast<off_t>(at), SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                hole = true;  // to the end of the file
                break;
            }
            if (data >= to) {
                hole = true;
                break;
            }
            if (data > at) {
                hole = true;
                at = data;
            }
            const std::int64_t n = std::min<std::int64_t>(to - at, 1 << 16);
            window.resize(static_cast<std::size_t>(n));
            if (!file.ReadAt(at, window.data(), n)) return false;
            const std::size_t nonZero = window.find_first_not_of('\0');
            if (nonZero == std::string::npos) {
                at += n;
                continue;
            }
            note(at + static_cast<std::int64_t>(nonZero), to);
            return true;
        }
        const bool padding = next && next->main && MainStaysInFile(next->kind) && next->size > 0 &&
                             to - from < TFileAppendStream::PageBytes;
        if (!hole && !padding) note(from, to);
        return true;
    };
    std::int64_t covered = file.DataStart();
    for (const TClaim& claim : claims) {
        if (claim.at >= end) break;
        if (claim.at > covered) {
            if (!gap(covered, claim.at, &claim)) return false;
            covered = claim.at;
            opener = nullptr;
        }
        if (claim.size == 0) {
            if (claim.at == covered && (!opener || claim.main)) opener = &claim;
            continue;
        }
        // Two claims of the very same bytes each keep them whole: a save
        // writes them once for each, and neither object changes.
        const bool same = farthest && claim.at == farthest->at && claim.size == farthest->size;
        if (claim.at < covered && farthest && !same && !found.overlap) {
            // Data that begins inside another's: one's size or place is
            // damaged, and a save would write the shared bytes into both,
            // changing one.
            found.overlap = true;
            found.overlapKind = claim.kind;
            found.overlapIndex = claim.index;
            found.otherKind = farthest->kind;
            found.otherIndex = farthest->index;
            found.overlapAt = claim.at;
            found.overlapSize = claim.size;
        }
        if (claim.at + claim.size > covered) {
            covered = claim.at + claim.size;
            farthest = &claim;
        }
        opener = nullptr;
    }
    return covered >= end || gap(covered, end, nullptr);
}

bool SettleLongAddresses(const TOKWset& set, std::vector<TLongAddressBlock>& blocks, TReadContext& context,
                         std::vector<std::string>& cut) {
    if (blocks.empty() || !context.file) return true;
    const std::int64_t dataStart = context.file->DataStart();
    // Every stretch of the file a block claims; `link` is the index of the
    // long-address block it is, -1 for the blocks of other objects.
    struct Claim {
        std::int64_t from, to;
        std::ptrdiff_t link;
    };
    std::vector<Claim> claims;
    const auto claim = [&](std::int64_t position, std::int64_t size) {
        if (position >= 0 && size > 0) claims.push_back({dataStart + position, dataStart + position + size, -1});
    };
    for (int kind = 0; kind < KindCount; ++kind) {
        if (kind == internetLink) continue;
        for (std::int32_t i = 0; i < set.Count(AsKind(kind)); ++i) {
            const TOKWoggetto* o = set.GetObjectAt(AsKind(kind), i);
            if (!o || FreeInFile(*o)) continue;  // a free object's block fields are left-overs
            std::int64_t size = 0, position = 0;
            StoredMain(o->Rec(), kind, size, position);
            claim(position, size);
            StoredSecond(o->Rec(), kind, position, size);
            claim(position, size);
            if (kind == mappaFrame) claim(o->Rec().Get<rec::fmap::HtmlPos>(), o->Rec().Get<rec::fmap::HtmlSize>());
        }
    }
    for (std::size_t n = 0; n < blocks.size(); ++n)
        if (blocks[n].at >= 0)
            claims.push_back({blocks[n].at, blocks[n].at + 2 * std::int64_t(sizeof(std::int32_t)) + blocks[n].size,
                              static_cast<std::ptrdiff_t>(n)});
    // In order of their starts, a stretch that begins before the farthest
    // end so far overlaps the stretch with that end: both are marked. Every
    // stretch that overlaps another is marked so (two links naming the same
    // place included).
    std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.from < b.from; });
    std::vector<bool> shared(blocks.size(), false);
    const Claim* farthest = nullptr;
    for (const Claim& c : claims) {
        if (farthest && c.from < farthest->to) {
            if (c.link >= 0) shared[static_cast<std::size_t>(c.link)] = true;
            if (farthest->link >= 0) shared[static_cast<std::size_t>(farthest->link)] = true;
        }
        if (!farthest || c.to > farthest->to) farthest = &c;
    }
    bool ok = true;
    for (std::size_t n = 0; n < blocks.size() && ok; ++n) {
        const TLongAddressBlock& block = blocks[n];
        if (block.at >= 0 && !shared[n] && TakeLongAddress(block, context, ok)) {
            NoteClaim(context, *block.link, block.at - dataStart, 2 * std::int64_t(sizeof(std::int32_t)) + block.size);
            continue;
        }
        // A block not taken is no claim: what of its bytes is the link's is
        // told apart from other damage by FindUnclaimedData.
        if (!ok) break;
        cut.push_back(block.link->Rec().GetStr<rec::link::Address>());
        if (context.cutObjects) context.cutObjects->push_back(block.link);
    }
    return ok;
}

// ---- block places ----

TDocumentFile* TOKWoggetto::DocumentFile() const {
    if (docFile_) return docFile_.get();
    return set_ ? set_->DocumentFile().get() : nullptr;
}

void TOKWoggetto::GetMainBlockPos(std::int64_t& size, std::int64_t& position) const {
    StoredMain(rec_, kind_, size, position);
    if (!PlacesOf(kind_).HasMain()) return;
    if (const TDocumentFile* file = DocumentFile()) position += file->DataStart();
}

void TOKWoggetto::GetSecondBlockPos(std::int64_t& position, std::int64_t& size) const {
    StoredSecond(rec_, kind_, position, size);
    if (size == 0 && position == 0) return;
    if (const TDocumentFile* file = DocumentFile()) position += file->DataStart();
}

// ---- reading ----

bool TOKWoggetto::ReadFromFile(const std::shared_ptr<TDocumentFile>& file, std::int64_t recordPos, bool skipData,
                               int storedSize, std::int64_t /*recordStart*/) {
    if (!file) return false;
    const int n = std::clamp(storedSize, 0, static_cast<int>(ObjectRecordBytes));
    std::uint8_t stored[ObjectRecordBytes];
    if (!file->ReadAt(recordPos, stored, n)) return false;
    TReadContext context{
        file, skipData, std::max<std::int64_t>(0, file->Size() - file->DataStart()), nullptr, nullptr, nullptr, {}};
    return ReadFromRecord(stored, n, context);
}

bool TOKWoggetto::ReadFromRecord(const std::uint8_t* stored, int storedSize, TReadContext& context) {
    const int n = std::clamp(storedSize, 0, static_cast<int>(ObjectRecordBytes));
    rec_.Fill(0xFF);
    if (n > 0) std::memcpy(rec_.data(), stored, static_cast<std::size_t>(n));
    bool missing = false;
    UpgradeRecord(*this, n, missing);

    const bool fromDocumentFile = context.file != nullptr;
    if (HasMainBlock()) {
        ShowError(NotFreeError);
        registered_ = fromDocumentFile;
        if (registered_) NoteRecordWrite();
        return true;
    }

    bool ok = true;
    // A free object's block fields are left-overs: nothing of them is read,
    // and nothing of them is written again. Every other object's stored
    // sizes and places are checked against the file: a block that cannot be
    // read as stored refuses the file, saying why, rather than opening as
    // "no data" that the next save would write.
    if (!FreeInFile(*this)) {
        const BlockPlaces places = PlacesOf(kind_);
        std::int64_t size = 0, position = 0;
        StoredMain(rec_, kind_, size, position);
        if (Unwritten(position, size) ||
            (places.HasMain() && !FieldStored(places.mainSize, kind_ == tabellaHtml ? 2 : 4, n)))
            size = position = 0;
        if (size < 0) {
            ok = false;
            context.refusal =
                NegativeSizeText(context.file ? context.file->DataStart() + position : position, size, *this);
        } else if (MainStaysInFile(kind_)) {
            if (!context.skipData) {
                const TDocumentFile* file = context.file.get();
                if (position >= 0) {
                    if (!file || !file->Holds(file->DataStart() + position, size)) {
                        if (file) context.refusal = OutsideText(file->DataStart() + position, size, *this);
                        ok = false;
                    } else if (size > context.memoryBudget) {
                        // Data left in the file claims the data area as data read does:
                        // pictures sharing one block would be written once each by every save.
                        context.refusal = SharedText(context);
                        ok = false;
                    } else {
                        context.memoryBudget -= size;
                        NoteClaim(context, *this, position, size);
                        docFile_ = context.file;
                        mainInFile_ = true;
                    }
                } else if (size > 0) {
                    ok = false;  // bytes claimed at a place before the data area
                    context.refusal = OutsideText(position, size, *this);
                }
            }
        } else if (kind_ == internetLink) {
            ReadLongAddress(*this, context, ok);
        } else if (kind_ == inizioForm) {
            ReadLongFormValues(*this, context, ok);
        } else if (size > 0) {
            if (auto block = ReadBlock(context, *this, position, size, ok)) main_ = std::move(block);
        } else if (places.HasMain()) {
            NoteClaim(context, *this, position, 0);
        }
        if (kind_ == tabellaHtml && rec_.Get<rec::table::EmptyMainMark>() == 0) {
            // Older files mark cell data to be taken as empty: its bytes are
            // still the table's, not shown by that rule and not lost to
            // damage. Those the file holds are kept, to be written back as
            // they were.
            const std::int64_t hiddenPos = rec_.Get<rec::table::MainPos>();
            const std::int64_t hiddenSize = rec_.Get<rec::table::MainSize>();
            const TDocumentFile* file = context.file.get();
            if (ok && !context.skipData && hiddenSize > 0 && hiddenPos >= 0 && file &&
                file->Holds(file->DataStart() + hiddenPos, hiddenSize))
                hiddenCells_ = ReadBlock(context, *this, hiddenPos, hiddenSize, ok);
            else
                NoteClaim(context, *this, hiddenPos, hiddenSize);
        }
        if (kind_ == mappaFrame) {
            // The frameset's HTML is made anew by every save and never read;
            // its bytes are the map's all the same.
            NoteClaim(context, *this, rec_.Get<rec::fmap::HtmlPos>(), rec_.Get<rec::fmap::HtmlSize>());
        }

        if (ok && places.HasSecond()) {
            position = rec_.At<std::int32_t>(static_cast<std::size_t>(places.secondPos));
            size = rec_.At<std::int32_t>(static_cast<std::size_t>(places.secondSize));
            if (Unwritten(position, size) || !FieldStored(places.secondPos, 4, n) ||
                !FieldStored(places.secondSize, 4, n))
                size = position = 0;
            if (size < 0) {
                ok = false;
                context.refusal =
                    NegativeSizeText(context.file ? context.file->DataStart() + position : position, size, *this);
            } else if (size > 0) {
                // A page image's placement is taken out of its second block right here.
                if (auto block = ReadBlock(context, *this, position, size, ok, kind_ == immagineNew, false))
                    second_ = std::move(block);
            } else {
                NoteClaim(context, *this, position, 0, false);
            }
        }
        // Only a floating picture carries its placement in front of its
        // block, and only its block is packed again by a save: the block of
        // any other is kept as it is. A picture marked floating whose data
        // has no placement in front (an alignment byte damaged) would gain
        // one, and lose a leading part of its own, at the next save.
        if (ok && IsFloating()) {
            if (!second_) {
                // A save would make it a placement it never had.
                ok = false;
                context.refusal = MissingPlacementText(*this);
            } else if (!UnpackFloatingPlacement(rec_, *second_)) {
                // Every save puts it there: a block without it was not
                // written for a floating picture.
                ok = false;
                context.refusal = PackableSecondBlock(*second_) ? MissingPlacementText(*this) : DamagedLeadText(*this);
            }
        }
    }
    // A page of an older file that came without its text cannot be shown.
    if (kind_ == testoHtml && n < 243 && !HasMainBlock()) missing = true;

    registered_ = fromDocumentFile;
    if (registered_) NoteRecordWrite();
    if (registered_ && missing) {
        // Blocks still to be read go with the object.
        if (context.pending)
            std::erase_if(*context.pending, [this](const TPendingBlock& p) {
                return p.block == main_.get() || p.block == second_.get();
            });
        Clear();
        DropMainBlock();
        docFile_.reset();
        second_.reset();
        properties_.reset();
    }
    return ok;
}

bool TOKWoggetto::ReadMainData(std::string& out) const {
    if (main_) {
        out = main_->Bytes();
        return true;
    }
    if (mainInFile_) {
        const TDocumentFile* file = DocumentFile();
        std::int64_t size = 0, position = 0;
        GetMainBlockPos(size, position);
        if (!file || size < 0 || !file->Holds(position, size)) return false;
        out.assign(static_cast<std::size_t>(size), '\0');
        return file->ReadAt(position, out.data(), size);
    }
    // The block went out to one of the program's own temporary files when
    // it was extracted; a name from anywhere else is not read.
    if (kind_ != genLink && kind_ != immagine && kind_ != immagineNew) return false;
    return TOKWset::IsProgramTempFile(ExternalFileName) && ReadWholeFile(ExternalFileName, out);
}

bool TOKWoggetto::LoadMainBlock() {
    if (main_) return true;
    if (!mainInFile_) return false;
    const TDocumentFile* file = DocumentFile();
    std::int64_t size = 0, position = 0;
    GetMainBlockPos(size, position);
    if (!file || size < 0 || !file->Holds(position, size)) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!file->ReadAt(position, bytes.data(), size)) return false;
    main_ = std::make_unique<TMemoryStream>(std::move(bytes));
    mainInFile_ = false;
    docFile_.reset();
    properties_.reset();
    return true;
}

// ---- writing ----

std::int64_t TOKWoggetto::WriteMainBlock(TStream& stream, int withSize, std::vector<std::string>& errors) {
    const bool prefixed = (withSize & 1) != 0;
    const auto prefix = [&](std::int64_t n) {
        if (!prefixed) return;
        const std::int32_t head[2] = {static_cast<std::int32_t>(n), 0};
        stream.Write(head, sizeof head);
    };
    const auto writeAll = [&](const std::string& bytes) {
        prefix(static_cast<std::int64_t>(bytes.size()));
        stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return static_cast<std::int64_t>(bytes.size());
    };

    if (main_) return writeAll(main_->Bytes());

    if (mainInFile_) {
        const TDocumentFile* file = DocumentFile();
        std::int64_t size = 0, position = 0;
        GetMainBlockPos(size, position);
        if (file && size >= 0 && file->Holds(position, size)) {
            if (prefixed) {
                // The size goes first, so the bytes are all read before any is written.
                std::string bytes(static_cast<std::size_t>(size), '\0');
                if (file->ReadAt(position, bytes.data(), size)) return writeAll(bytes);
            } else if (auto* saving = dynamic_cast<TFileAppendStream*>(&stream)) {
                // Into a file being saved: the kernel copies the bytes file to file.
                if (saving->CopyFrom(*file, position, size)) return size;
            } else if (file->CopyTo(position, size, stream)) {
                return size;
            }
        }
        if (file && !file->Unchanged(position, size) && set_) {
            // The file was written over behind the program's back: what lies at
            // the old place is not this object's data. The rest of the document
            // is still saved; the object goes without its data, and is named.
            set_->LostData.push_back("#" + std::to_string(index_) + " " + GetName());
        } else {
            const std::string source = file ? file->Path() : set_ ? set_->OKWFileName : std::string();
            errors.push_back("Error in file opening: " + source + " (" + ReasonText(errno ? errno : EIO) + ")");
        }
        prefix(0);
        return 0;
    }

    if (kind_ == genLink || kind_ == immagine || kind_ == immagineNew) {
        const std::string path = ExistingFile(ExternalFileName);
        if (!path.empty()) {
            if (prefixed) {
                std::string bytes;
                if (ReadWholeFile(path, bytes)) return writeAll(bytes);
            } else {
                std::int64_t copied = 0;
                if (CopyFileInto(path, stream, copied)) return copied;
            }
            errors.push_back("Error in file opening: " + ExternalFileName + " (" + ReasonText(errno ? errno : EIO) +
                             ")");
            prefix(0);
            return 0;
        }
    }
    prefix(0);
    return 0;
}

std::int64_t TOKWoggetto::WriteSecondBlock(TStream& stream) {
    if (!second_) return 0;
    const std::string& bytes = second_->Bytes();
    stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return static_cast<std::int64_t>(bytes.size());
}

std::string PackFloatingPlacement(const TObjectRecord& record, const TMemoryStream* second) {
    constexpr std::int32_t lead = static_cast<std::int32_t>(rec::pimg::FloatBytes);
    std::string out(sizeof lead, '\0');
    std::memcpy(out.data(), &lead, sizeof lead);
    out.append(reinterpret_cast<const char*>(record.data() + rec::pimg::FloatOffset), rec::pimg::FloatBytes);
    if (second) {
        const std::string& bytes = second->Bytes();
        if (bytes.size() >= 4) {
            std::int32_t own = 0;
            std::memcpy(&own, bytes.data(), sizeof own);
            // A leading block that runs past the end leaves nothing to keep.
            if (own >= 0 && static_cast<std::uint64_t>(own) <= bytes.size() - 4)
                out.append(bytes, 4 + static_cast<std::size_t>(own));
        }
    }
    return out;
}

bool UnpackFloatingPlacement(TObjectRecord& record, TMemoryStream& second) {
    const std::string& bytes = second.Bytes();
    constexpr std::size_t head = 4 + rec::pimg::FloatBytes;
    if (bytes.size() < head) return false;
    std::int32_t lead = 0;
    std::memcpy(&lead, bytes.data(), sizeof lead);
    if (lead != static_cast<std::int32_t>(rec::pimg::FloatBytes)) return false;
    std::memcpy(record.data() + rec::pimg::FloatOffset, bytes.data() + 4, rec::pimg::FloatBytes);
    std::string rest(4, '\0');
    rest.append(bytes, head);
    second.Assign(std::move(rest));
    return true;
}

namespace {

// Main data the kernel will copy from the open file starts in step with its
// place there (see TFileAppendStream::AlignForCopy).
// Result: the bytes of padding.
std::int64_t AlignForKernelCopy(const TOKWoggetto& o, TStream& data) {
    if (o.MainBlock() || !o.MainInDocumentFile()) return 0;
    auto* saving = dynamic_cast<TFileAppendStream*>(&data);
    const TDocumentFile* file = o.DocumentFile();
    if (!saving || !file) return 0;
    std::int64_t size = 0, position = 0;
    o.GetMainBlockPos(size, position);
    return saving->AlignForCopy(*file, position, size);
}

}  // namespace

bool WriteObjectBlocks(TOKWoggetto& o, TObjectRecord& r, TStream& data, std::vector<std::string>& errors) {
    if (o.Kind() == testoHtml && o.Rec().Get<rec::page::TextVersion>() == 1) {
        if (auto* text = dynamic_cast<TOKWtesto*>(&o)) {
            text->ConvertOldTags();
            r = o.Rec();
        }
    }

    const std::int64_t start = data.Position();
    std::int64_t padding = 0;  // not the object's bytes
    const BlockPlaces p = PlacesOf(o.Kind());
    const auto at32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(v);
    };  // the caller keeps positions in range
    const auto writeMain = [&] {
        padding += AlignForKernelCopy(o, data);
        const std::int64_t at = data.Position();
        const std::int64_t n = o.WriteMainBlock(data, 0, errors);
        r.SetAt<std::int32_t>(static_cast<std::size_t>(p.mainPos), at32(at));
        r.SetAt<std::int32_t>(static_cast<std::size_t>(p.mainSize), at32(n));
    };
    const auto writeSecond = [&] {
        const std::int64_t at = data.Position();
        const std::int64_t n = o.WriteSecondBlock(data);
        r.SetAt<std::int32_t>(static_cast<std::size_t>(p.secondPos), at32(at));
        r.SetAt<std::int32_t>(static_cast<std::size_t>(p.secondSize), at32(n));
    };

    switch (o.Kind()) {
        case testoHtml:
        case genLink:
        case immagine:
        // Older kinds that only version-1 files use: should a newer file
        // hold one in use, its bytes are kept as they are.
        case zipLink:
        case mappaClic:
        case speclink:
        case shortObj:
        case custom:
        case dbloc:
        case inputStat:
        case inputDin:
        case multiMedia:
            writeMain();
            if (p.HasSecond()) writeSecond();
            break;
        case tabellaHtml: {
            const std::int64_t at = data.Position();
            std::int64_t n = o.WriteMainBlock(data, 0, errors);
            // Cells an older file marks as empty go back as they were read
            // while the table has none of its own; the mark keeps them unshown.
            const bool hidden = n == 0 && r.Get<rec::table::EmptyMainMark>() == 0 && o.HiddenCells();
            if (hidden) {
                const std::string& cells = o.HiddenCells()->Bytes();
                data.Write(cells.data(), static_cast<std::int64_t>(cells.size()));
                n = static_cast<std::int64_t>(cells.size());
            }
            if (n > std::numeric_limits<std::int16_t>::max()) {
                // Its size field holds 16 bits: written, the table would come back cut.
                errors.push_back("A table holds more cell data than a document file can store (object #,size):(" +
                                 std::to_string(o.Index()) + " , " + std::to_string(n) + ")");
                return true;
            }
            r.Set<rec::table::MainPos>(at32(at));
            r.Set<rec::table::MainSize>(static_cast<std::int16_t>(n));
            // A mark of older files that reads the cell data as empty must not
            // hide the cells just written.
            if (n > 0 && !hidden && r.Get<rec::table::EmptyMainMark>() == 0) r.Set<rec::table::EmptyMainMark>(-1);
            writeSecond();
            break;
        }
        case mappaFrame: {
            const std::int64_t at = data.Position();
            if (const auto& html = FrameMapHtml()) html(o, data);
            r.Set<rec::fmap::HtmlPos>(at32(at));
            r.Set<rec::fmap::HtmlSize>(at32(data.Position() - at));
            writeMain();
            break;
        }
        case immagineNew: {
            const std::int64_t at = data.Position();
            std::int64_t n = 0;
            if (o.IsFloating()) {
                const std::string packed = PackFloatingPlacement(o.Rec(), o.SecondBlock());
                data.Write(packed.data(), static_cast<std::int64_t>(packed.size()));
                n = static_cast<std::int64_t>(packed.size());
            } else {
                n = o.WriteSecondBlock(data);
            }
            r.Set<rec::pimg::SecondPos>(at32(at));
            r.Set<rec::pimg::SecondSize>(at32(n));
            break;
        }
        case bottoneCGI: writeSecond(); break;
        case inizioForm:
            writeSecond();
            // As for a link: only values longer than the record holds have a
            // block, and every other form's place field is cleared.
            if (o.MainBlock() && (o.FormAction().size() > rec::form::Action::max ||
                                  o.FormEncoding().size() > rec::form::Encoding::max)) {
                r.Set<rec::form::LongValuesPos>(at32(data.Position()));
                o.WriteMainBlock(data, 1, errors);
            } else {
                r.Set<rec::form::LongValuesPos>(-1);
            }
            break;
        case internetLink:
            // Only an address longer than the record holds has a block; the
            // place field of every other link is cleared of what older files
            // left in it.
            if (o.MainBlock() && o.LinkAddress().size() > rec::link::Address::max) {
                r.Set<rec::link::LongAddressPos>(at32(data.Position()));
                o.WriteMainBlock(data, 1, errors);
            } else {
                r.Set<rec::link::LongAddressPos>(-1);
            }
            break;
        default: break;  // the kinds without blocks write nothing
    }

    const std::int64_t written = data.Position() - start - padding;
    if (written > VeryLargeObjectBytes) return ConfirmVeryLargeObject(o, written, errors);
    return true;
}

bool StoreObject(TOKWoggetto& object, TStream& records, TStream& data, std::vector<std::string>& errors) {
    const int size = ObjectRecordSize(object.Kind());
    if (object.IsFree()) {
        records.Write(object.Rec().data(), size);
        return true;
    }
    // The new positions go into a copy: the object's own record keeps the
    // places of the file it was read from, so its data can still be found
    // there if this save fails or only writes a copy.
    TObjectRecord record = object.Rec();
    if (!WriteObjectBlocks(object, record, data, errors)) return false;
    records.Write(record.data(), size);
    return true;
}

// ---- object stream ----

void TOKWoggetto::SaveToStream(TStream& stream) {
    const std::int32_t index = index_;
    const std::uint8_t kind = kind_;
    stream.Write(&index, sizeof index);
    stream.Write(&kind, sizeof kind);
    stream.Write(rec_.data(), ObjectRecordBytes);
    const auto nameLength = static_cast<std::int32_t>(ExternalFileName.size());
    stream.Write(&nameLength, sizeof nameLength);
    stream.Write(ExternalFileName.data(), nameLength);
    std::vector<std::string> ignored;
    WriteMainBlock(stream, 1, ignored);
    const auto secondSize = static_cast<std::int32_t>(second_ ? second_->Size() : 0);
    stream.Write(&secondSize, sizeof secondSize);
    if (second_) stream.Write(second_->Bytes().data(), secondSize);
}

bool TOKWoggetto::LoadFromStream(TStream& stream) {
    const auto left = [&stream] { return std::max<std::int64_t>(0, stream.Size() - stream.Position()); };

    // Index, kind, record and name are all read before anything is taken, so
    // a stream cut short there leaves the object as it was.
    std::int32_t index = 0;
    std::uint8_t kind = 0;
    if (!stream.ReadExact(&index, sizeof index) || !stream.ReadExact(&kind, sizeof kind)) return false;
    if (registered_ && kind != kind_) {
        // Its table could not hold it under another kind: nothing is taken.
        ShowError(OtherKindError);
        return false;
    }
    if (kind >= KindCount) return false;
    TObjectRecord record;
    if (!stream.ReadExact(record.data(), ObjectRecordBytes)) return false;
    std::int32_t nameLength = 0;
    if (!stream.ReadExact(&nameLength, sizeof nameLength) || nameLength < 0 || nameLength > left()) return false;
    std::string name(static_cast<std::size_t>(nameLength), '\0');
    if (!stream.ReadExact(name.data(), nameLength)) return false;

    if (!registered_) index_ = index;
    if (kind != kind_) SetKind(AsKind(kind));
    rec_ = record;
    ExternalFileName = std::move(name);
    if (registered_) NoteRecordWrite();

    // A block whose size is 0 keeps the block the object has.
    const auto readBlock = [&](std::int32_t size, std::unique_ptr<TMemoryStream>& out) {
        if (size <= 0) return true;
        if (size > left()) return false;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (!stream.ReadExact(bytes.data(), size)) return false;
        out = std::make_unique<TMemoryStream>(std::move(bytes));
        return true;
    };
    std::int32_t mainSize = 0, reserved = 0, secondSize = 0;
    std::unique_ptr<TMemoryStream> main, second;
    bool ok = stream.ReadExact(&mainSize, sizeof mainSize) && stream.ReadExact(&reserved, sizeof reserved) &&
              readBlock(mainSize, main) && stream.ReadExact(&secondSize, sizeof secondSize) &&
              readBlock(secondSize, second);
    if (!ok) {
        // Blocks that cannot be trusted are dropped, not half kept.
        DropMainBlock();
        docFile_.reset();
        second_.reset();
        properties_.reset();
        return false;
    }
    if (main) {
        main_ = std::move(main);
        mainInFile_ = false;
        docFile_.reset();
        properties_.reset();
    }
    if (second) second_ = std::move(second);
    return true;
}

// ---- copying the data out ----

bool TOKWoggetto::SaveDataToFile(const std::string& fileName, bool /*flag*/) {
    // The caller names the reason (errno): the temporary file's clean-up
    // must not change it.
    int error = 0;
    const bool written = [&] {
        const auto failed = [&error](int fallback = EIO) {
            error = errno ? errno : fallback;
            return false;
        };
        try {
            const std::string path = BackslashesToSlashes(fileName);
            // Into a folder that is there: none is made that the user did not ask for.
            if (path.empty()) return failed(ENOENT);

            std::string external;
            if (!main_ && !mainInFile_) {
                external = ExistingFile(ExternalFileName);
                if (external.empty()) return failed(ENOENT);
            }
            errno = 0;
            // A read-only file at the place is refused here, as every writer refuses it.
            TAtomicFile out;
            if (!out.Create(path)) return failed();
            TFileAppendStream stream(out, 0);
            if (main_) {
                stream.Write(main_->Bytes().data(), main_->Size());
            } else if (mainInFile_) {
                const TDocumentFile* file = DocumentFile();
                std::int64_t size = 0, position = 0;
                GetMainBlockPos(size, position);
                if (!file || size < 0 || !stream.CopyFrom(*file, position, size)) return failed();
            } else {
                std::int64_t copied = 0;
                if (!CopyFileInto(external, stream, copied)) return failed();
            }
            stream.Flush();
            return out.Commit() || failed();
        } catch (const TWriteFailed& e) {
            errno = e.Error();
            return failed();
        } catch (...) {
            return failed();
        }
    }();
    if (!written) errno = error;
    return written;
}

}  // namespace tavora
