// Reading and writing a whole hypertext file.
//
// A document is read into a hypertext of its own and taken over only when
// every record and block checked out, so a damaged file never costs the
// document in memory. A save writes a complete new file beside the target
// and renames it into place; the previous file becomes the backup only then.
// A save that switches the document to the new file reads it back first,
// while it goes to disk: a new file that does not read back replaces nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>

#include "document/uDocText.h"
#include "document/uOKWfile.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWnewdoc.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/TextConvert.h"
#include "foundation/u3Utils.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Memory.h"

namespace tavora {

namespace {

constexpr const char* UnsupportedFile =
    "Unsupported file.\rPlease get a more recent release of the program from its maker's web site.";
constexpr const char* TooOldFile =
    "Warning: this file was saved by a version of the program\rolder than 0.98. It is no longer supported. "
    "UNSUPPORTED\r";
constexpr const char* ShareError =
    "Share error, readonly or out of disk space.\rPlease close application(s) that make access to file, then "
    "choose \"Yes\" to retry.\r(";
constexpr const char* WriteError = "Error writing file ";
constexpr const char* CannotCreate = "The program can not create (or the system does not allow you to touch): ";
constexpr const char* TooLargeError = "The document is too large to be saved: its data exceed 2 GB.";

// What the writer always writes: the kinds from testoHtml to none.
constexpr int WrittenKinds = 26;
constexpr std::int64_t KindTableAt = static_cast<std::int64_t>(HeaderBytes);
constexpr std::int64_t MaxPosition = std::numeric_limits<std::int32_t>::max();

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file's name as the hypertext's text: the name is Unicode, the
// hypertext keeps its own code page's bytes.
std::string NameAsText(TOKWset& set, const std::string& fileName) {
    return DocumentBytes(set, FromFileName(BaseName(fileName)));
}

// An export prefix made from a file name: letters and digits, the rest "_".
std::string PrefixFromName(TOKWset& set, const std::string& fileName, std::size_t cut) {
    return LowerAZ(UnderscoreUnsafe(LettersDigitsBlank(NameAsText(set, fileName))).substr(0, cut));
}

// A title made from a file name: its extension replaced by ".". Letters the
// hypertext cannot hold are counted in `unmapped`.
std::string TitleFromName(TOKWset& set, const std::string& fileName, int& unmapped) {
    const std::string base = DocumentBytes(set, FromFileName(BaseName(fileName)), &unmapped);
    const std::size_t dot = base.rfind('.');
    return (dot == std::string::npos || dot == 0 ? base : base.substr(0, dot)) + ".";
}

// A target the user would have to unlock first: read-only, or not a file.
// The system's reason, or "" when the target may be written.
std::string ReadOnlyTarget(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return ReasonText(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const int refused = ReadOnlyFileError(path);
    return refused ? ReasonText(refused) : std::string();
}

// Whether two paths name one place, links and "." or ".." followed; a
// place that does not exist yet counts by its folder.
bool SamePlace(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ea, eb;
    const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
    const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// Whether another window or program holds the document lock of `path`.
bool OpenElsewhere(const std::string& path) {
    const std::shared_ptr<TDocumentFile> file = TDocumentFile::Open(path);
    return file && !file->Lock();
}

// Complete documents that killed saves of `fileName` left beside it: the
// user keeps each under a visible name or lets it go.
void OfferSaveLeftovers(const std::string& document) {
    // Saves write beside the file a link names, so their leftovers lie there.
    const std::string fileName = ResolveSaveTarget(document);
    for (const std::string& leftover : RemoveSaveLeftovers(fileName)) {
        const std::filesystem::path name(fileName);
        std::string kept;
        for (int n = 1; n < 1000 && kept.empty(); ++n) {
            const std::string candidate =
                (name.parent_path() / (name.stem().string() + "-recovered" + (n > 1 ? "-" + std::to_string(n) : "") +
                                       name.extension().string()))
                    .string();
            struct stat st {};
            if (::lstat(candidate.c_str(), &st) != 0) kept = candidate;
        }
        const int answer =
            AskYesNo("A save of " + FileNameText(fileName) + " that was interrupted left a complete document:\r" +
                     FileNameText(leftover) + "\rKeep it as " + FileNameText(kept) + "? Choose \"No\" to delete it.");
        if (answer == idYes && !kept.empty() && ::rename(leftover.c_str(), kept.c_str()) == 0) continue;
        if (answer == idYes) {
            ShowWarning("The document " + FileNameText(leftover) + " could not be kept as " + FileNameText(kept) +
                        ": " + ReasonText(errno));
            continue;
        }
        ::unlink(leftover.c_str());
    }
}

// One message, once the document is open and before anything can save it,
// for the damage the open let the document open with: the links whose whole
// address and the forms whose whole action could not be read (each keeps
// what its record holds), and the bytes of data no object claims that go
// with them. A long list is shortened to fit a box.
void ReportDamage(const std::string& fileName, const std::vector<std::string>& links,
                  const std::vector<std::string>& forms, std::int64_t unclaimed) {
    if (links.empty() && forms.empty()) return;
    constexpr std::size_t Listed = 10;
    const auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t n = 0; n < names.size() && n < Listed; ++n) text += "\r" + names[n];
        if (names.size() > Listed) text += "\r... and " + std::to_string(names.size() - Listed) + " more";
        return text;
    };
    const std::string lost = unclaimed > 0 ? " " + std::to_string(unclaimed) +
                                                 " bytes of its data that no object claims are not kept either."
                                           : std::string();
    std::string text;
    if (!links.empty())
        text = "The whole address of " + std::to_string(links.size()) + (links.size() == 1 ? " link" : " links") +
               " could not be read from " + FileNameText(fileName) + ", where it is damaged." +
               (forms.empty() ? lost : std::string()) + " Each keeps the first " +
               std::to_string(rec::link::Address::max) + " characters of its address:" + list(links);
    if (!forms.empty())
        text += (text.empty() ? "" : "\r\r") + std::string("The whole action of ") + std::to_string(forms.size()) +
                (forms.size() == 1 ? " form" : " forms") + " could not be read from " + FileNameText(fileName) +
                ", where it is damaged." + lost + " Each keeps what its record holds:" + list(forms);
    ShowWarning(text);
}

// A version-1 object that its file marks free: it is not converted.
bool FreeVersion1Object(const TOKWoggetto& object) {
    return object.Kind() == zipLink ? object.Status() == status::file::Free : object.Status() == status::image::Free;
}

// Names for a box, one a line after its text. A long list would make the
// box taller than the screen: the first ones are named, the rest counted.
std::string NameLines(const std::vector<std::string>& names) {
    constexpr std::size_t Shown = 12;
    const std::size_t named = names.size() > Shown + 1 ? Shown : names.size();
    std::string lines;
    for (std::size_t i = 0; i < named; ++i) lines += "\r" + names[i];
    if (named < names.size()) lines += "\rand " + std::to_string(names.size() - named) + " more";
    return lines;
}

static_assert(sizeof(TKindEntry) == 12, "kind table entries are written as they lie in memory");

}  // namespace

// ---- reading ----

std::int64_t ObjectMemoryBytes(TOggettiHel kind) {
    // The object, its place in the table and what the allocator adds.
    constexpr std::int64_t Overhead = sizeof(std::unique_ptr<TOKWoggetto>) + 16;
    return (kind == testoHtml ? std::int64_t(sizeof(TOKWtesto)) : std::int64_t(sizeof(TOKWoggetto))) + Overhead;
}

bool TOKWset::ReadHeader(TDocumentFile& file, TFileLayout& layout) {
    try {
        if (file.Size() < static_cast<std::int64_t>(HeaderBytes)) {
            refusal_ = "It is too short to be a document (" + std::to_string(file.Size()) + " bytes).";
            return false;
        }
        if (!file.ReadAt(0, header_.bytes.data(), HeaderBytes)) return false;
        const std::string signature(reinterpret_cast<const char*>(header_.bytes.data() + hdr::Signature), 4);
        if (UpperAZ(signature) != "RAVO") {
            ShowInfo("Unrecognized format.");
            refusalShown_ = true;
            return false;
        }
        const int version = header_.At<std::int16_t>(hdr::Version);
        const int lastKind = header_.Byte(hdr::LastKind);
        if (version == 1) {
            if (lastKind <= 7) {
                ShowInfo(TooOldFile);
                refusalShown_ = true;
                return false;
            }
            UpgradeVersion1Header(header_, OKWFileName);
        } else if (version >= 3) {
            ShowError(UnsupportedFile);
            refusalShown_ = true;
            return false;
        }
        if (lastKind >= 27) {
            ShowInfo(UnsupportedFile);
            refusalShown_ = true;
            return false;
        }

        layout.kinds = lastKind + 1;
        std::vector<std::int32_t> raw(static_cast<std::size_t>(layout.kinds) * 3 + 1);
        const auto tableBytes = static_cast<std::int64_t>(raw.size() * sizeof(std::int32_t));
        if (!file.Holds(KindTableAt, tableBytes)) {
            refusal_ = "It ends inside its table of object kinds (" + std::to_string(file.Size() - KindTableAt) +
                       " of its " + std::to_string(tableBytes) + " bytes are there): the file is cut short.";
            return false;
        }
        if (!file.ReadAt(KindTableAt, raw.data(), tableBytes)) return false;
        layout.table.resize(static_cast<std::size_t>(layout.kinds));
        for (std::size_t k = 0; k < layout.table.size(); ++k)
            layout.table[k] = {raw[3 * k], raw[3 * k + 1], raw[3 * k + 2]};
        layout.recordLength = raw.back();
        layout.recordStart = KindTableAt + 12 * std::int64_t(layout.kinds) + 4;
        layout.dataStart = layout.recordStart + layout.recordLength;
        refusal_ = LayoutFault(layout, file.Size());
        return refusal_.empty();
    } catch (...) {
        return false;
    }
}

bool TOKWset::ReadDocument(const std::shared_ptr<TDocumentFile>& file, const std::string& fileName) {
    Clear();
    OKWFileName = fileName;
    TFileLayout layout;
    if (!ReadHeader(*file, layout)) return false;
    file->SetDataStart(layout.dataStart);
    docFile_ = file;
    oldIds_.clear();
    newIds_.clear();

    const auto countInFile = [&layout](int kind) {
        return kind < layout.kinds ? layout.table[static_cast<std::size_t>(kind)].count : 0;
    };
    if (countInFile(stileParagrafo) == 0) CreateDefaultStyles();

    // What is read here stays: its memory is had in one go. The objects and
    // blocks of a document take about twice its file's size.
    const TBulkAllocationScope bulk(static_cast<std::size_t>(file->Size()) * 2);
    // The blocks the objects keep in memory are read after their records, in
    // file order and many at a time.
    std::vector<TPendingBlock> pending;
    std::vector<TLongAddressBlock> longAddresses;
    // The open's memory budget is what the system can give the program now.
    // The records become objects of several hundred bytes each, whatever
    // the records' size: counted before any is made. The blocks read into
    // memory are counted once all are claimed, before any is read. A file
    // that would not fit is refused, saying so, rather than run the machine
    // out of memory. (That no two blocks claim the same bytes is the data
    // area's budget, in the context.)
    const std::int64_t available = MemoryAvailableToProgram();
    const auto megabytes = [](std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
    const auto tooLarge = [&](std::int64_t needed) {
        refusal_ = "Opening it would take about " + megabytes(needed) +
                   " MB of memory; the system can give the program " + megabytes(available) + " MB now.";
        return false;
    };
    std::int64_t objectBytes = 0;
    for (int kind = 0; kind < std::min(layout.kinds, KindCount); ++kind)
        objectBytes +=
            std::int64_t(layout.table[static_cast<std::size_t>(kind)].count) * ObjectMemoryBytes(AsKind(kind));
    if (objectBytes > available) return tooLarge(objectBytes);
    // Every stretch read into memory, with the fingerprint of its bytes.
    std::vector<TDocumentFile::TPrinted> read;
    std::vector<TClaim> claims;
    std::vector<std::string> cutForms;
    std::vector<const TOKWoggetto*> cutObjects;
    TReadContext context{
        file,      false,      file->Size() - layout.dataStart, &pending, &longAddresses, &read, {}, &claims,
        &cutForms, &cutObjects};
    std::vector<std::uint8_t> buffer;
    for (int kind = 0; kind < std::min(layout.kinds, KindCount); ++kind) {
        const TKindEntry& entry = layout.table[static_cast<std::size_t>(kind)];
        if (entry.count == 0) continue;
        Table& table = TableOf(AsKind(kind));
        table.reserve(table.size() + static_cast<std::size_t>(entry.count));
        // Records are read a chunk at a time, never all at once, into one
        // buffer small enough to stay in the heap: a larger one would be
        // memory of its own, new to the process page by page.
        const std::int64_t perChunk = std::max<std::int64_t>(1, (64 << 10) / entry.size);
        for (std::int64_t first = 0; first < entry.count; first += perChunk) {
            const std::int64_t n = std::min<std::int64_t>(perChunk, entry.count - first);
            buffer.resize(static_cast<std::size_t>(n * entry.size));
            const std::int64_t at = layout.recordStart + entry.offset + first * entry.size;
            if (!file->ReadAt(at, buffer.data(), static_cast<std::int64_t>(buffer.size()))) return false;
            for (std::int64_t i = 0; i < n; ++i) {
                std::unique_ptr<TOKWoggetto> object =
                    kind == testoHtml ? std::make_unique<TOKWtesto>() : std::make_unique<TOKWoggetto>();
                object->SetKind(AsKind(kind));
                object->SetHypertext(this);
                object->SetIndex(static_cast<std::int32_t>(first + i));
                const bool ok = object->ReadFromRecord(buffer.data() + i * entry.size, entry.size, context);
                table.push_back(std::move(object));
                if (!ok) {
                    refusal_ = context.refusal;
                    return false;
                }
            }
        }
    }
    cutLinks_.clear();
    if (!SettleLongAddresses(*this, longAddresses, context, cutLinks_)) return false;
    cutForms_ = std::move(cutForms);
    // Every byte of the data area is one object's: bytes none claims are
    // what an object lost to a damaged size or place, and bytes two claim
    // would be written into both; the next save would keep neither as it
    // is. The file is refused, saying where and whose. Only the blocks of
    // the links and forms the open tells of, as cut, are let through.
    TUnclaimed unclaimed;
    if (!FindUnclaimedData(*file, claims, unclaimed, cutObjects)) return false;
    unclaimedBytes_ = unclaimed.excused;
    const auto named = [this](TOggettiHel kind, std::int32_t index) {
        const TOKWoggetto* o = GetObjectAt(kind, index);
        return o ? ObjectDescription(*o) : KindNoun(kind) + " #" + std::to_string(index);
    };
    if (unclaimed.overlap) {
        const std::string whose = named(unclaimed.overlapKind, unclaimed.overlapIndex);
        const std::string other = named(unclaimed.otherKind, unclaimed.otherIndex);
        refusal_ = "The data of " + whose + " (" + std::to_string(unclaimed.overlapSize) + " bytes at " +
                   std::to_string(unclaimed.overlapAt) + ") lies over " +
                   (other == whose ? "its other data" : "that of " + other) +
                   ": the size or place stored for one of them is damaged.";
        return false;
    }
    if (unclaimed.count > 0) {
        refusal_ = std::to_string(unclaimed.size) + (unclaimed.size == 1 ? " byte" : " bytes") + " of its data at " +
                   std::to_string(unclaimed.at) + (unclaimed.size == 1 ? " belongs" : " belong") +
                   " to no object: the size or place stored for an object's data is damaged";
        if (unclaimed.owned)
            refusal_ += " (" + named(unclaimed.kind, unclaimed.index) + " stores no data there)";
        else if (unclaimed.behind)
            refusal_ += std::string(unclaimed.size == 1 ? " (it lies" : " (they lie") + " behind the data of " +
                        named(unclaimed.kind, unclaimed.index) + ")";
        refusal_ += ".";
        return false;
    }
    std::int64_t blockBytes = 0;
    for (const TPendingBlock& block : pending) blockBytes += block.size;
    if (objectBytes + blockBytes > available) return tooLarge(objectBytes + blockBytes);
    if (!ReadPendingBlocks(*file, pending, &read)) return false;
    // What the document reads from its file from now on (the data it leaves
    // there, and the part of the file that tells a save whether someone else
    // wrote it) is fingerprinted now, so that a touch or the same bytes
    // written again are told apart from a change.
    std::vector<std::pair<std::int64_t, std::int64_t>> kept{{0, layout.dataStart}};
    for (const Table& table : tables_)
        for (const auto& object : table)
            if (object && object->MainInDocumentFile() && object->DocumentFile() == file.get()) {
                std::int64_t size = 0, position = 0;
                object->GetMainBlockPos(size, position);
                kept.emplace_back(position, size);
            }
    if (!file->Keep(std::move(kept))) return false;
    // And what it read into memory, so that another program's change of a
    // page's text, a long address or any other block is told before a save
    // writes over it.
    file->KeepRead(read);

    if (GetVersion() == 1) {
        // Clickable maps become images and old file links file objects; their
        // old ids keep leading to them.
        const auto convert = [this](TOggettiHel from, TOggettiHel to) {
            Table old;
            old.swap(TableOf(from));
            for (auto& held : old) {
                if (!held || FreeVersion1Object(*held)) continue;
                TOKWoggetto* object = held.get();
                const std::int32_t oldId = MakeObjectId(from, object->Index());
                object->SetKind(to);
                object->SetRegistered(false);
                object->Register(-1);
                if (!object->Registered()) continue;
                (void)held.release();  // the new table owns it now
                if (to == immagine) {
                    object->Rec().Set<rec::image::OldMapId>(oldId & 0xFFFFFF);
                    object->Rec().Set<rec::image::ZonesMark>(0);
                    object->Rec().Set<rec::image::ChangeStamp>(
                        static_cast<std::int32_t>(static_cast<std::uint32_t>(SaveCounter()) - 1u));
                }
                oldIds_.push_back(oldId);
                newIds_.push_back(object->GetId());
            }
        };
        convert(mappaClic, immagine);
        convert(zipLink, genLink);
    }

    if (countInFile(stileParagrafo) > 0) {
        const Table& styles = TableOf(stileParagrafo);
        SetDefaultStyles(styles[0].get(), styles.size() > 1 ? styles[1].get() : nullptr);
    }
    const std::int32_t pages = Count(testoHtml);
    for (std::size_t field : {hdr::CoverPage, hdr::ContentsPage}) {
        const std::int32_t page = header_.I32(field);
        if (page < 0 || page >= pages) header_.SetI32(field, 0);
    }
    return true;
}

void TOKWset::TakeDocumentFrom(TOKWset& other, bool sameDocument) {
    // The other hypertext's objects change hands: what it kept of them goes.
    other.ObjectsGoing();
    std::vector<bool> retired;
    if (sameDocument) retired.swap(retiredPages_);
    Clear();
    retiredPages_.swap(retired);
    for (std::size_t k = 0; k < tables_.size(); ++k) {
        tables_[k] = std::move(other.tables_[k]);
        other.tables_[k].clear();
        for (auto& object : tables_[k])
            if (object) object->SetHypertext(this);
    }
    header_ = other.header_;
    oldIds_ = std::move(other.oldIds_);
    newIds_ = std::move(other.newIds_);
    other.oldIds_.clear();
    other.newIds_.clear();
    defaultStyle_ = other.defaultStyle_;
    defaultTableStyle_ = other.defaultTableStyle_;
    other.SetDefaultStyles(nullptr, nullptr);
    docFile_ = std::move(other.docFile_);
    random_ = other.random_;
    OKWFileName = other.OKWFileName;
}

bool TOKWset::LoadFromFile(const std::string& fileName) {
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) {
        ShowWarning(FileNameText(fileName) + " doesn't exist");
        return false;
    }
    bool ok = false;
    bool readOnlyCopy = false;
    bool ownFile = false;
    std::shared_ptr<TDocumentFile> file;
    std::unique_ptr<TOKWset> staging;
    LoadDeclined = false;
    refusal_.clear();
    try {
        file = TDocumentFile::Open(fileName, &refusal_);
        // Our own earlier open of the same file holds its lock until it goes.
        ownFile = docFile_ && docFile_->IsSameFile(fileName);
        if (file && !ClaimFile(*file, fileName, ownFile, readOnlyCopy))
            return false;  // the user's choice: nothing else is said, nothing changes
        if (file && file->Size() == 0) {
            // An empty file is a new document that is to be saved there.
            NewDocument();
            SetExpPrefix(PrefixFromName(*this, fileName, 8));
            docFile_ = file;
            ok = true;
        } else if (file) {
            staging = ReadStaged(file, fileName);
            ok = staging != nullptr;
        }
    } catch (...) {
        ok = false;
    }
    if (!ok || !AdoptReadDocument(staging.get(), *file, fileName, ownFile, readOnlyCopy)) {
        ShowInfo(ReadErrorText(FileNameText(fileName)));
        return false;
    }
    if (staging) ReportDamage(fileName, staging->cutLinks_, staging->cutForms_, staging->unclaimedBytes_);
    return true;
}

std::unique_ptr<TOKWset> TOKWset::ReadStaged(const std::shared_ptr<TDocumentFile>& file, const std::string& fileName) {
    auto staging = std::make_unique<TOKWset>(env_);
    staging->random_ = random_;
    refusal_.clear();
    errno = 0;
    if (!staging->ReadDocument(file, fileName)) {
        const int error = errno;
        refusal_ = staging->refusal_;
        // A refusal the reader told in its own box gets no second reason,
        // least of all a failure of the system that never happened.
        if (staging->refusalShown_) return nullptr;
        if (refusal_.empty() && error == ESTALE)
            refusal_ = "Another program wrote to the file while it was being read.";
        // A read the system refused says so: every refusal has its reason.
        else if (refusal_.empty())
            refusal_ = "It could not be read: " + ReasonText(error ? error : EIO) + ".";
        return nullptr;
    }
    return staging;
}

bool TOKWset::ClaimFile(TDocumentFile& file, const std::string& fileName, bool ownFile, bool& readOnlyCopy) {
    readOnlyCopy = false;
    if (LockOnLoad && !file.Lock() && !ownFile) {
        if (AskYesNo("The document " + FileNameText(fileName) +
                     " is open in another window or program.\r"
                     "Open a read-only copy of it?") != idYes) {
            LoadDeclined = true;
            return false;
        }
        readOnlyCopy = true;
    }
    return true;
}

bool TOKWset::AdoptReadDocument(TOKWset* staging, TDocumentFile& file, const std::string& fileName, bool ownFile,
                                bool readOnlyCopy, bool announce) {
    try {
        if (staging) TakeDocumentFrom(*staging, !announce);
        if (ownFile && LockOnLoad && !readOnlyCopy) file.Lock();  // the earlier open has let go now
    } catch (...) {
        return false;
    }
    OKWFileName = fileName;
    ReadOnlyCopy = readOnlyCopy;
    if (announce && OnAfterNew) OnAfterNew(*this);
    Modified = false;
    if (!readOnlyCopy) OfferSaveLeftovers(fileName);
    // An edit password kept in clear by an older program goes now; the
    // document then counts as changed so that the next save drops it on disk too.
    SecureEditPassword();
    return true;
}

void TOKWset::AdoptLoadedDocument(TOKWset& loaded) {
    DocumentGoing();
    const bool modified = loaded.Modified;
    const bool readOnlyCopy = loaded.ReadOnlyCopy;
    TakeDocumentFrom(loaded);
    // Our own earlier open of the same file let go of its lock just now.
    if (docFile_ && LockOnLoad && !readOnlyCopy) docFile_->Lock();
    ReadOnlyCopy = readOnlyCopy;
    if (OnAfterNew) OnAfterNew(*this);
    Modified = modified;
}

std::string TOKWset::ReadErrorText(const std::string& fileName) const {
    return "Error reading file: " + fileName + (refusal_.empty() ? "" : "\r" + refusal_);
}

bool TOKWset::HoldsFile(const std::string& fileName) const { return docFile_ && docFile_->IsSameFile(fileName); }

void TOKWset::SetOKWFileName(const std::string& fileName) {
    DocumentGoing();
    LoadFromFile(fileName);
}

// ---- writing ----

std::vector<std::string> TOKWset::DataInChangedFile() const {
    std::vector<std::string> names;
    for (const Table& table : tables_)
        for (const auto& object : table) {
            if (!object || object->IsFree() || !object->MainInDocumentFile()) continue;
            const TDocumentFile* file = object->DocumentFile();
            if (!file) continue;
            std::int64_t size = 0, position = 0;
            object->GetMainBlockPos(size, position);
            if (!file->Unchanged(position, size))
                names.push_back("#" + std::to_string(object->Index()) + " " + object->GetName());
        }
    return names;
}

bool TOKWset::SaveToFile(const std::string& fileName, int version, TSaveMode mode) {
    ErrorList.clear();
    LostData.clear();
    if (fileName.empty()) {
        ShowError("Invalid file name!");
        return false;
    }
    // Whatever the way out, those told of the save hear that it ended, once
    // the frameset editors have their pages back.
    if (OnBeforeSave) OnBeforeSave(*this);
    struct TSaveEnd {
        TOKWset& set;
        ~TSaveEnd() {
            if (set.OnAfterSave) try {
                    set.OnAfterSave(set);
                } catch (...) {
                }
        }
    } saveEnd{*this};

    for (const auto& page : TableOf(testoHtml)) {
        if (!page || page->IsFree()) continue;
        const std::uint8_t protection = page->Rec().Get<rec::page::Protection>();
        if (protection != 0 && protection != 255) {
            if (AskYesNo("Are you sure? Some pages with password may be lost if you save.", idNo) != idYes)
                return false;
            break;
        }
    }

    // A link is followed, also one whose file does not exist yet: the file it
    // names is written, the link stays. No folder is made for it: a missing
    // one fails the save with the system's reason, and leaves nothing.
    const std::string target = ResolveSaveTarget(fileName);

    for (std::string reason; !(reason = ReadOnlyTarget(target)).empty();) {
        if (AskYesNo(ShareError + FileNameText(target) + ": " + reason + ")") != idYes) {
            ErrorList.push_back(WriteError + target + ": " + reason);
            return false;
        }
    }

    // Someone else's work at the target is never replaced unasked: the
    // document's own file changed or replaced since it was read or saved,
    // or a file another window or program holds open.
    // The file this copy read is compared with what it read whatever name
    // the save goes under and whichever copy saves: a read-only copy keeps
    // no name of its own, but it read that file all the same.
    const bool ownTarget =
        docFile_ && ((!OKWFileName.empty() && (fileName == OKWFileName || ResolveSaveTarget(OKWFileName) == target)) ||
                     SamePlace(ResolveSaveTarget(docFile_->Path()), target));
    // A touch, or the same bytes written again, is no change: the file's
    // bytes decide where the document still reads them (see TDocumentFile::Keep).
    const bool bytesChanged = ownTarget && (docFile_->Changed() || docFile_->Identity().size != docFile_->Size());
    const TFileIdentity now = IdentityOf(target);
    if (ownTarget && now.exists && (bytesChanged || !(now == docFile_->Identity()))) {
        if (AskYesNo("The file " + FileNameText(target) +
                         " was changed or replaced by another program since this document was "
                         "opened or last saved.\rReplace it with this document?",
                     idNo) != idYes)
            return false;
    }
    // Another copy still at work on the file hears of the replacement at its
    // own next save; this one asks first, and stays a read-only copy of what
    // it wrote (below): two copies must never both write one file.
    const bool heldElsewhere = now.exists && !(ownTarget && !ReadOnlyCopy) && OpenElsewhere(target);
    if (heldElsewhere && AskYesNo("The document " + FileNameText(target) +
                                      " is open in another window or program.\r"
                                      "Replace it with this document?",
                                  idNo) != idYes)
        return false;

    // Data still in a document file that another program wrote over since
    // cannot be saved: what lies at its place is not the object's. The user
    // hears which objects before anything is written and chooses.
    const std::vector<std::string> unreadable = DataInChangedFile();
    if (!unreadable.empty()) {
        const TDocumentFile* changed = docFile_ ? docFile_.get() : nullptr;
        if (AskYesNo("The file " + FileNameText(changed ? changed->Path() : OKWFileName) +
                         " was written over by another program while it was open. The data of these objects can "
                         "no longer be read from it:" +
                         NameLines(unreadable) + "\rSave the document without their data?",
                     idNo) != idYes)
            return false;
    }

    // Frameset editors let go of their pages while the document is written;
    // one that saves on leaving a page writes it back into the document now.
    std::vector<std::pair<IFrameSetEditor*, std::int32_t>> shown;
    // Until the document is read back from the new file, nothing of it is
    // lost: a failed save gives the pages back with their undo steps.
    TOKWundoList* undo = undo_.get();
    undo->KeepStepsOfClosingPages(true);
    if (mode == TSaveMode::Save) {
        for (std::int32_t i = 0; i <= frameSets_.LastIndex(); ++i)
            if (auto* editor = static_cast<IFrameSetEditor*>(frameSets_.Get(i))) {
                shown.emplace_back(editor, editor->MainPageNumber());
                editor->SetMainPageNumber(-1);
            }
    }
    // A title made from the file name that lost letters is told once the
    // file is written: the file keeps its name, the title says what it could
    // not take.
    int titleUnmapped = 0;
    std::string madeTitle;
    const auto finish = [&shown, undo, &titleUnmapped, &madeTitle, this](bool result) {
        for (auto& [editor, page] : shown) editor->SetMainPageNumber(page);
        if (result && titleUnmapped > 0)
            ShowWarning("The title \"" + madeTitle + "\" was made from the file name: " +
                        std::to_string(titleUnmapped) + (titleUnmapped == 1 ? " letter" : " letters") +
                        " of it cannot be held by the hypertext's character set (code page " +
                        std::to_string(DocumentCodePage(*this)) +
                        ") and became \"?\". Change it in the hypertext's properties.");
        // A reload made a new list; the kept one is still this document's after a failure.
        if (undo_.get() == undo) undo->KeepStepsOfClosingPages(false);
        return result;
    };

    THypertextHeader header = header_;
    header.SetByte(hdr::LastKind, WrittenKinds - 1);
    header.SetAt<std::int16_t>(hdr::Version, static_cast<std::int16_t>(version));
    // The counter wraps as a 32-bit number: a file may hold any value.
    header.SetI32(hdr::SaveCounter, static_cast<std::int32_t>(static_cast<std::uint32_t>(SaveCounter()) + 1u));
    header.SetAt<std::int16_t>(hdr::PixelsPerInch, static_cast<std::int16_t>(Env().pixelsPerInch));
    if (GetExpPrefix().empty()) header.SetStr(hdr::ExportPrefix, 16, PrefixFromName(*this, fileName, 16));
    if (header.Str(hdr::Title, 79) == "Untitled") {
        header.SetStr(hdr::Title, 79, TitleFromName(*this, fileName, titleUnmapped));
        madeTitle = header.Str(hdr::Title, 79);
    }

    // Every slot writes one record of its kind's size, so the kind table and
    // the record area's length are known before any block is written, and
    // the blocks can stream straight to their place behind the records.
    std::vector<TKindEntry> table(WrittenKinds);
    std::int64_t recordLength = 0;
    for (int kind = 0; kind < WrittenKinds; ++kind) {
        const std::int32_t size = ObjectRecordSize(AsKind(kind));
        const std::int32_t count = size > 0 ? Count(AsKind(kind)) : 0;  // kinds that store nothing keep no slots
        table[static_cast<std::size_t>(kind)] = {static_cast<std::int32_t>(std::min(recordLength, MaxPosition)), size,
                                                 count};
        recordLength += std::int64_t(count) * size;
    }
    if (recordLength > MaxPosition) {
        ErrorList.push_back(TooLargeError);
        return finish(false);
    }
    const std::int64_t recordStart = KindTableAt + 12 * WrittenKinds + 4;

    TAtomicFile out;
    if (!out.Create(target)) {
        ErrorList.push_back(CannotCreate + target + " (" + ReasonText(errno) + ")");
        ErrorList.push_back("Maybe you should save within the Documents folder, or: " +
                            GetShellFolder(TShellFolder::Documents));
        return finish(false);
    }

    try {
        TFileAppendStream data(out, recordStart + recordLength);
        TMemoryStream records;
        bool go = true;
        for (int kind = 0; go && kind < WrittenKinds; ++kind) {
            const TKindEntry& entry = table[static_cast<std::size_t>(kind)];
            for (std::int32_t i = 0; go && i < entry.count; ++i) {
                TOKWoggetto* object = TableOf(AsKind(kind))[static_cast<std::size_t>(i)].get();
                if (!object) {
                    // An emptied slot is written free, so counts and records stay in step.
                    TOKWoggetto blank;
                    blank.SetKind(AsKind(kind));
                    blank.SetHypertext(this);
                    blank.Clear();
                    records.Write(blank.Rec().data(), entry.size);
                    continue;
                }
                if (!StoreObject(*object, records, data, ErrorList)) go = false;
                if (data.Position() > MaxPosition) {
                    ErrorList.push_back(TooLargeError);
                    go = false;
                }
            }
        }
        // A file written over while this save ran loses data nobody agreed to lose.
        for (const std::string& name : LostData)
            if (std::find(unreadable.begin(), unreadable.end(), name) == unreadable.end()) {
                ErrorList.push_back(WriteError + target + ": the file " + (docFile_ ? docFile_->Path() : OKWFileName) +
                                    " was written over by another program during the save; the data of " + name +
                                    " could not be read from it");
                break;
            }
        if (!ErrorList.empty() && ErrorList.front().rfind("Error in file opening: ", 0) == 0)
            // The lines name the files that could not be read; this one names the file not written.
            ErrorList.insert(ErrorList.begin(), WriteError + target + ": the data of some objects could not be read");
        if (ErrorList.empty()) {
            // A record of another size than its table's would shift every later one.
            if (records.Size() != recordLength) throw TWriteFailed(EIO);
            data.Flush();
            std::string head(reinterpret_cast<const char*>(header.bytes.data()), HeaderBytes);
            for (const TKindEntry& entry : table) head.append(reinterpret_cast<const char*>(&entry), sizeof entry);
            const auto length = static_cast<std::int32_t>(recordLength);
            head.append(reinterpret_cast<const char*>(&length), sizeof length);
            // The header goes last: a file with a header is a whole one.
            out.WriteAt(records.Bytes().data(), records.Bytes().size(), recordStart);
            out.WriteAt(head.data(), head.size(), 0);
        }
    } catch (const TWriteFailed& failure) {
        if (failure.Error() == ESTALE)
            // Checked where they landed, the copied bytes were not the document's.
            ErrorList.push_back(WriteError + target + ": the file " + (docFile_ ? docFile_->Path() : OKWFileName) +
                                " was written to by another program during the save; nothing was replaced. Save "
                                "again to see what changed.");
        else
            ErrorList.push_back(WriteError + target + ": " + ReasonText(failure.Error()));
    }
    // From here a failure puts no new file in place (the temporary file goes
    // with `out`), so no data is reported lost on the way.
    const auto failed = [&](std::string line) {
        if (!line.empty()) ErrorList.push_back(std::move(line));
        LostData.clear();
        return finish(false);
    };
    if (!ErrorList.empty()) return failed({});

    // A save that reloads reads the document back from the new file while
    // the file goes to disk, and takes it over only once the file has its
    // name: the previous file and the document in memory stay as they were
    // until then. A new file that cannot be read back does not replace the
    // previous one.
    const bool reload = mode == TSaveMode::Save;
    std::shared_ptr<TDocumentFile> reread;
    std::unique_ptr<TOKWset> staging;
    if (reload) {
        if (!out.StartFlush()) return failed(WriteError + target + ": " + ReasonText(errno));
        try {
            reread = out.OpenForReading(fileName);
            if (reread) staging = ReadStaged(reread, fileName);
        } catch (...) {
            staging.reset();
        }
        if (!out.FinishFlush()) return failed(WriteError + target + ": " + ReasonText(errno));
        if (!staging) {
            ShowInfo(ReadErrorText(FileNameText(fileName)));
            return failed(ReadErrorText(fileName));
        }
    }

    const bool keepBackup = MakeBackup;
    std::string backupProblem;
    if (!out.Commit([&] {
            if (keepBackup) backupProblem = KeepBackup(target);
        }))
        return failed(WriteError + target + ": " + ReasonText(errno));
    // The rename moved the new file's change time; nothing else wrote to it.
    if (reread) reread->NoteOwnRename();
    if (!backupProblem.empty())
        ShowWarning("No backup of the previous version of " + FileNameText(target) + " was kept (" +
                    FileNameText(BackupFileName(target)) + "): " + backupProblem);

    if (mode == TSaveMode::Template) {
        // A copy beside the document (a template): the document stays as it
        // was, with its own file, header and modified state.
        OfferSaveLeftovers(target);
        return finish(true);
    }
    if (!reload) {
        // A copy: the document keeps its own file and is not read again.
        header_ = header;
        expPrefixCache_.clear();
        Modified = false;
        OfferSaveLeftovers(target);
        return finish(true);
    }
    // The document takes over what was read back, so that its objects point
    // into the new file. Should that fail, the document stays as it is in
    // memory and the save counts as failed.
    LoadDeclined = false;
    const bool ownFile = docFile_ && docFile_->IsSameFile(fileName);
    bool readOnlyCopy = heldElsewhere;
    if (!heldElsewhere && !ClaimFile(*reread, fileName, ownFile, readOnlyCopy)) {
        ErrorList.push_back("Error reading file: " + fileName);
        return finish(false);
    }
    if (!AdoptReadDocument(staging.get(), *reread, fileName, ownFile, readOnlyCopy, false)) {
        ShowInfo("Error reading file: " + FileNameText(fileName));
        ErrorList.push_back("Error reading file: " + fileName);
        return finish(false);
    }
    return finish(true);
}

}  // namespace tavora
