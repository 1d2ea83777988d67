// The document file on disk: an open file read with positioned reads only,
// the layout of its kind table, the seams through which tests watch reads
// and fail writes, and the writing of one object's record and data blocks.
//
// File layout (little-endian): header (1978 bytes), kind table (N entries of
// offset, record size, count), i32 record-area length L, the record area at
// D = 1982 + 12 N, then the data area at D + L. Records hold their blocks'
// positions relative to the data area.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <ctime>
#include <vector>

#include "document/uOKWrecord.h"
#include "platform/Streams.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;

// What tells a file apart from one written over it or put in its place:
// device, inode, size, modification time and change time. A writer may put
// the modification time back; the change time moves with every write and
// only the system sets it.
struct TFileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const TFileIdentity& other) const;
};

// Every look at a document file's identity goes through this seam with the
// path and what the system answered; a test may change the answer to fake
// a file rewritten behind the program's back. nullptr: the system's answer.
using TDocumentStatSeam = std::function<void(const std::string& path, struct stat& st)>;
void SetDocumentStatSeam(TDocumentStatSeam seam);
// The identity of the file a path names now (links followed).
TFileIdentity IdentityOf(const std::string& path);

// A document file opened read-only. Reads name their offset (pread), so
// there is no shared position and any thread may read at any time. The
// hypertext and the objects whose data still lies in the file share it; it
// closes with the last of them.
class TDocumentFile {
public:
    // nullptr when the path cannot be opened or is not a regular file (a
    // pipe or a device is refused at once, never waited on); `reason` then
    // says why.
    static std::shared_ptr<TDocumentFile> Open(const std::string& path, std::string* reason = nullptr);
    // Opens the file at `path` as the file that `name` is about to name (a
    // save's new file, read back before its rename): Path(), the messages,
    // the read hook and the identity seam all see `name`.
    static std::shared_ptr<TDocumentFile> Open(const std::string& path, const std::string& name,
                                               std::string* reason = nullptr);
    ~TDocumentFile();
    TDocumentFile(const TDocumentFile&) = delete;
    TDocumentFile& operator=(const TDocumentFile&) = delete;

    const std::string& Path() const { return path_; }
    // The file as it was when opened, or as last found to hold the same
    // bytes where the document still reads it.
    TFileIdentity Identity() const;
    // True once bytes the document relies on are no longer those it was
    // opened with: a kept stretch (see Keep) differs or lies beyond the
    // file's end now, or another file was put in its place. A touch, or the
    // same bytes written again, is no change: when the size, modification
    // or change time moves, the kept stretches are read again and compared
    // with their fingerprints, those found changed before included, so a
    // stretch that reads as it was again (a file rewritten whole with the
    // same bytes, read from while it was cut short) is the document's again.
    bool Changed() const;
    // Whether [offset, offset + count) can still be read as the document's
    // bytes: false once the file changed there, and, once the file's date or
    // size moved, for every byte outside the kept stretches (nothing vouches
    // for those any more).
    bool Unchanged(std::int64_t offset, std::int64_t count) const;
    // Keeps a fingerprint of each stretch (offset, count) that the document
    // will read again later (data it leaves in the file, the part of the file
    // another save would replace). Only bytes read while the file is as it
    // was opened count: a stretch that cannot be vouched for is taken as
    // changed. False when the file could not be read.
    bool Keep(std::vector<std::pair<std::int64_t, std::int64_t>> stretches);
    // After this program renamed the file into place: the change time the
    // rename gave it is taken as the file's own, where nothing else moved.
    void NoteOwnRename();
    // A stretch already read into memory, with the fingerprint of the bytes read.
    struct TPrinted {
        std::int64_t at = 0;
        std::int64_t size = 0;
        std::uint64_t print = 0;
    };
    // Keeps stretches whose bytes the document read into memory (its pages'
    // text and the other blocks it holds), fingerprinted as they were read,
    // so that another program's change of them is told before a save
    // writes over it. Taken as changed when the file moved since the open.
    void KeepRead(const std::vector<TPrinted>& stretches);
    // Whether `count` bytes that a copy put at `at` of `copy` (a save's new
    // file) are the document's bytes at [from, from + count): each kept
    // stretch the copy holds whole is fingerprinted where it landed and
    // compared; the rest counts as Unchanged() says. A write into the file
    // while the kernel copied it shows here, whatever its dates say. False
    // (errno ESTALE, or the read's error) when they are not.
    bool CopiedIntact(int copy, std::int64_t at, std::int64_t from, std::int64_t count) const;
    // True the first time it is asked about a changed kept stretch that
    // [offset, offset + count) overlaps, false after that: a loss is told
    // once, not at every repaint that tries to show it.
    bool FirstToldOfChange(std::int64_t offset, std::int64_t count) const;
    // An advisory lock that tells other windows and programs that the
    // document is open; false (errno EWOULDBLOCK) when one holds it already.
    bool Lock();
    // Size when it was opened; the reader trusts nothing beyond it.
    std::int64_t Size() const { return size_; }
    // Absolute position of the data area, once the kind table is read.
    std::int64_t DataStart() const { return dataStart_; }
    void SetDataStart(std::int64_t position) { dataStart_ = position; }

    // True when [offset, offset + count) lies inside the file.
    bool Holds(std::int64_t offset, std::int64_t count) const;
    // Reads exactly count bytes at offset; false on a short read or an error.
    bool ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const;
    // Copies count bytes from offset to the stream in bounded chunks; false
    // when not all of them could be read, or a kept stretch the copy holds
    // whole did not read as the document's (its parts are fingerprinted as
    // they pass and compared once the last is read). The copy appends to
    // the stream; when it fails, the stream is cut back to where it began.
    bool CopyTo(std::int64_t offset, std::int64_t count, TStream& out) const;
    // Whether `path` names this very file (same device and inode).
    bool IsSameFile(const std::string& path) const;
    // Whether `st` (as stat or fstat gave it) is this very file.
    bool IsSameFileAs(const struct stat& st) const;
    // Runs the checks every read makes (the read hook, Changed()) for a read
    // of [offset, offset + count) that the kernel does on our behalf; false
    // (errno set) when the read must not happen.
    bool MayRead(std::int64_t offset, std::int64_t count) const;
    // The descriptor, for the kernel's copies out of the file.
    int Descriptor() const { return fd_; }

private:
    TDocumentFile(int fd, std::string path, const TFileIdentity& identity);
    // A stretch the document reads again, with the fingerprint of its bytes at open.
    struct TKept {
        std::int64_t at = 0;
        std::int64_t size = 0;
        std::uint64_t print = 0;
        bool lost = false;
        bool told = false;     // the user heard of its loss
        bool printed = false;  // its fingerprint is of the bytes at open
    };
    // Looks at the file's identity; when it moved, checks the kept stretches
    // against their fingerprints. False when the file was replaced whole or
    // is still being written to. Called with mutex_ held.
    bool Refresh() const;
    // Compares the fingerprint of each kept stretch that [offset, offset +
    // count) holds whole with `bytes`, read from there; a stretch that
    // differs is taken as changed. False when one differs.
    bool Vouch(std::int64_t offset, const char* bytes, std::int64_t count) const;
    // The same for stretches read in parts: `read` holds, for kept stretches
    // as KeptWithin gave them, the fingerprints of the bytes read there.
    bool Vouch(const std::vector<TPrinted>& read) const;
    // The kept stretches [offset, offset + count) holds whole, print 0.
    std::vector<TPrinted> KeptWithin(std::int64_t offset, std::int64_t count) const;
    // The identity fstat gives now; false when fstat fails.
    bool CurrentIdentity(TFileIdentity& now) const;
    // The fingerprint of [at, at + size) as it lies in the file now, read
    // through `window` (a buffer reused across calls); false when unreadable.
    bool PrintOf(std::int64_t at, std::int64_t size, std::string& window, std::int64_t& windowAt,
                 std::uint64_t& print) const;
    int fd_ = -1;
    std::string path_;
    std::int64_t size_ = 0;
    std::int64_t dataStart_ = 0;
    mutable std::mutex mutex_;
    mutable TFileIdentity identity_;
    mutable std::vector<TKept> kept_;           // by position
    mutable bool moved_ = false;                // the identity moved since the open
    mutable std::atomic<bool> changed_{false};  // replaced whole: nothing is trusted
};

// A fingerprint of bytes, for telling whether a stretch of a file still
// holds what it held: 64 bits, every byte and its place count.
class TFingerprint {
public:
    void Add(const void* bytes, std::size_t count);
    std::uint64_t Value() const;

private:
    std::uint64_t lanes_[4] = {0x60EA27EEADC0B5D6ull, 0xC2B2AE3D27D4EB4Full, 0, 0x61C8864E7A143579ull};
    std::uint64_t total_ = 0;
    unsigned char carry_[32] = {};
    std::size_t carried_ = 0;
    void Round(const unsigned char* block);
};

// Called before every read of a document file with its path, offset and
// byte count; returning false makes that read fail. Tests count with it.
using TDocumentReadHook = std::function<bool(const std::string& path, std::int64_t offset, std::int64_t count)>;
void SetDocumentReadHook(TDocumentReadHook hook);

// Every byte a save writes from memory goes through this seam, with pwrite's contract:
// bytes written, or -1 with errno set. Tests fail chosen writes with it;
// nullptr restores pwrite.
using TDocumentWriteSeam = std::function<long(int fd, const void* buffer, std::size_t count, std::int64_t offset)>;
void SetDocumentWriteSeam(TDocumentWriteSeam seam);

// Every copy the kernel makes from an open document file into a save's new
// file goes through this seam, with copy_file_range's contract (offsets
// given, no flags): bytes copied, 0 at the end of the source, or -1 with
// errno set. Tests fail, shorten or refuse chosen copies with it; nullptr
// restores copy_file_range.
using TDocumentCopySeam =
    std::function<long(int inFd, std::int64_t inOffset, int outFd, std::int64_t outOffset, std::size_t count)>;
void SetDocumentCopySeam(TDocumentCopySeam seam);

// The other steps of a save that can fail ("fsync", "rename", "link" and
// "copy" of the backup) ask this seam first with the step and the path;
// a non-zero answer is taken as the errno the system gave. Tests fail
// chosen steps with it; nullptr lets every step run. It is always asked on
// the thread that saves, also for a flush that then runs on a worker thread
// (TAtomicFile::StartFlush), so a test's seam needs no locking.
using TDocumentStepSeam = std::function<int(const std::string& step, const std::string& path)>;
void SetDocumentStepSeam(TDocumentStepSeam seam);
// 0, or the errno the seam makes the step fail with.
int InjectedFault(const std::string& step, const std::string& path);

// The system's reason for an errno, for messages.
std::string ReasonText(int error);

// Raised by the writer's streams when the system refuses a write.
class TWriteFailed : public std::runtime_error {
public:
    explicit TWriteFailed(int error);
    int Error() const { return error_; }

private:
    int error_;
};

// One entry of the kind table.
struct TKindEntry {
    std::int32_t offset = 0;  // of the kind's first record, from the start of the record area
    std::int32_t size = 0;    // stored record size
    std::int32_t count = 0;   // slots, free ones included
};

// The kind table as read and checked.
struct TFileLayout {
    int kinds = 0;                  // N
    std::vector<TKindEntry> table;  // N entries
    std::int64_t recordStart = 0;   // D
    std::int64_t recordLength = 0;  // L
    std::int64_t dataStart = 0;     // D + L
};

// Checks a kind table against the file size in 64 bits: the record area
// inside the file, every kind's records inside the record area, no records
// for the kinds that store nothing, record sizes the reader knows.
bool ValidLayout(const TFileLayout& layout, std::int64_t fileSize);
// A record size the reader accepts for the kind: the current one, or one
// of the shorter sizes older files used for the kinds it upgrades.
bool KnownRecordSize(TOggettiHel kind, std::int32_t size);

// What one record of the kind becomes in memory when read: its object,
// before any block.
std::int64_t ObjectMemoryBytes(TOggettiHel kind);

// A data block to be read into memory together with the others the reader
// collects: its place in the file and the block its bytes go into.
struct TPendingBlock {
    std::int64_t at = 0;
    std::int64_t size = 0;
    TMemoryStream* block = nullptr;
};

// The block a link's record names for its whole address, as far as the
// record and the file tell: at < 0 when there is none that could be one.
struct TLongAddressBlock {
    TOKWoggetto* link = nullptr;
    std::int64_t at = -1;   // the block's head: i32 length, i32 0
    std::int64_t size = 0;  // the address's length
};

// A stretch of the data area that an object's record claims as its own.
struct TClaim {
    std::int64_t at = 0;  // from the start of the file
    std::int64_t size = 0;
    TOggettiHel kind{};
    std::int32_t index = 0;
    bool main = true;  // the object's main block, not its second one
};

// What the reader carries from object to object.
struct TReadContext {
    std::shared_ptr<TDocumentFile> file;
    bool skipData = false;
    // Bytes of the data area the objects' blocks may still claim, those read
    // into memory and those left in the file alike: the data area's length,
    // so that blocks claiming the same bytes over and over are refused
    // rather than read, or written by every save, once each.
    std::int64_t memoryBudget = 0;
    // Where the blocks read into memory are collected, to be read by
    // ReadPendingBlocks once every record is read; nullptr: each block is
    // read as its object is.
    std::vector<TPendingBlock>* pending = nullptr;
    // Where the links' long-address blocks are collected, to be checked
    // against every other block by SettleLongAddresses; nullptr: each is
    // read as its link is.
    std::vector<TLongAddressBlock>* longAddresses = nullptr;
    // Where every stretch read into memory is noted with the fingerprint of
    // the bytes read (pending blocks, long addresses and form values, a page
    // image's block), for TDocumentFile::KeepRead; nullptr: not noted.
    std::vector<TDocumentFile::TPrinted>* read = nullptr;
    // Why the reader refused the file, when it knows, for the user.
    std::string refusal;
    // Where every stretch of the data area a record claims is noted, for
    // FindUnclaimedData; nullptr: not noted.
    std::vector<TClaim>* claims = nullptr;
    // Where the forms whose whole action and encoding could not be read are
    // named (their records' action), for the open to tell; nullptr: not named.
    std::vector<std::string>* cutForms = nullptr;
};

// How a message names an object: its kind as the user knows it, its index
// and its name ("the picture #2 "photo"").
std::string ObjectDescription(const TOKWoggetto& object);

// Bytes of the data area that no record claims, which a saved document
// never has (a save writes every block behind the one before it, with at
// most zeros between them to keep a page's alignment): an object's size or
// place was damaged, and the next save would lose them. The first such
// stretch (its first byte that is not zero to the end of its gap), and how
// many such bytes there are in all; `count` 0 when every byte is claimed.
// Where an object stores no data at the place that stretch's gap begins,
// it is named (`owned`): the likeliest owner of those bytes. False when the
// file cannot be read.
struct TUnclaimed {
    std::int64_t at = 0;
    std::int64_t size = 0;
    std::int64_t count = 0;
    bool owned = false;
    TOggettiHel kind{};
    std::int32_t index = 0;
};
bool FindUnclaimedData(const TDocumentFile& file, std::vector<TClaim>& claims, TUnclaimed& found);

// Reads the collected blocks in the order they lie in the file, those near
// each other with one read. False when any of them cannot be read. Each
// stretch read goes into `read` with the fingerprint of its bytes, when given.
bool ReadPendingBlocks(const TDocumentFile& file, std::vector<TPendingBlock>& pending,
                       std::vector<TDocumentFile::TPrinted>* read = nullptr);

// Gives each collected link its whole address where its block checks out:
// inside the file, claimed by no other block of the document (nor by another
// link), its text continuing the record's. The other links keep what their
// records hold and are named in `cut`. False only when the file cannot be read.
bool SettleLongAddresses(const TOKWset& set, std::vector<TLongAddressBlock>& blocks, TReadContext& context,
                         std::vector<std::string>& cut);

// ---- writing ----

// The bytes one object may write without the user confirming.
inline constexpr std::int64_t VeryLargeObjectBytes = 50'000'000;
// The "All" answer to the very-large-object question: every later object is
// written without asking, for the rest of the program run.
extern bool WriteAllVeryLargeObjects;

// Writes the object's data blocks into `data` and then its stored record
// (the first ObjectRecordSize bytes, with the new block positions) into
// `records`; the object's own record keeps the positions of the file it was
// read from. Messages go into `errors`. False when the user cancels the save.
bool StoreObject(TOKWoggetto& object, TStream& records, TStream& data, std::vector<std::string>& errors);
// The block part of StoreObject: writes the blocks and puts their positions
// and sizes into `record`. False when the user cancels the save.
bool WriteObjectBlocks(TOKWoggetto& object, TObjectRecord& record, TStream& data, std::vector<std::string>& errors);

// A frame map's frameset HTML, written into the data area at every save by
// the frameset code once it installs itself; without it nothing is written.
using TFrameMapHtmlWriter = std::function<void(TOKWoggetto& map, TStream& out)>;
void SetFrameMapHtmlWriter(TFrameMapHtmlWriter writer);

// A floating page image's second block as it travels in the file: i32 20,
// the 20 placement bytes of the record, then what followed the block's own
// leading block.
std::string PackFloatingPlacement(const TObjectRecord& record, const TMemoryStream* second);
// The reverse on reading: a block beginning with i32 20 gives its 20 bytes
// to the record and becomes i32 0 and the rest. True when it did.
bool UnpackFloatingPlacement(TObjectRecord& record, TMemoryStream& second);

// The file a save writes: a new file beside the target, renamed into place
// when complete. Until Commit succeeds the target is not touched, and the
// temporary file is removed when the object goes. Its hidden name carries
// the process id and the file stays locked while the save runs, so that a
// later open can tell a leftover of a killed save from a save at work.
class TAtomicFile {
public:
    TAtomicFile() = default;
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Creates the temporary file in the folder of the file `path` names, its
    // symbolic links followed (FollowLinks: the link stays, the file it leads
    // to is replaced); false (errno set) when it cannot, when the links go
    // round in a circle, or when the target is a file the user may not write
    // (ReadOnlyFileError): the rename would replace it all the same.
    bool Create(const std::string& path);
    // Writes through the seam; raises TWriteFailed.
    void WriteAt(const void* buffer, std::size_t count, std::int64_t offset);
    // Has the kernel copy count bytes at `from` of an open document file to
    // `offset` here, without passing them through this process; where the
    // kernel cannot copy between the two files (another file system, no
    // support) they are read and written instead. False (errno set) when the
    // source could not be read; raises TWriteFailed when the copy fails.
    bool CopyAt(const TDocumentFile& source, std::int64_t from, std::int64_t count, std::int64_t offset);
    // The new file's descriptor, for reading back what was copied into it.
    int Descriptor() const { return fd_; }
    // Flushes to disk, runs `beforeRename` (the backup), renames the file
    // over the target and flushes the folder. False (errno set) on failure,
    // the target then untouched. After StartFlush it waits for that flush
    // instead of flushing again.
    bool Commit(const std::function<void()>& beforeRename = {});
    // The flush of Commit on its own, for a caller with work to do while the
    // bytes go to disk: StartFlush asks the step seam here and has a worker
    // thread run the system's fsync; FinishFlush waits for it. Nothing may be
    // written in between. False (errno set, FailedStep() "fsync") when the
    // flush failed; the target is untouched then.
    bool StartFlush();
    bool FinishFlush();
    // The new file opened for reading under `name`, the name the rename will
    // give it; nullptr (errno set) when it cannot be opened or the temporary
    // name no longer leads to the file written here.
    std::shared_ptr<TDocumentFile> OpenForReading(const std::string& name) const;
    // Which step failed last ("fsync", "rename"), for messages.
    const std::string& FailedStep() const { return failedStep_; }
    const std::string& TempPath() const { return temp_; }

private:
    int fd_ = -1;
    std::string target_;
    std::string temp_;
    std::string failedStep_;
    bool committed_ = false;
    bool kernelCopy_ = true;  // until the kernel refuses to copy into this file
    bool flushed_ = false;
    // The flush running on a worker thread: fsync's result and errno.
    std::future<std::pair<int, int>> flush_;
};

// An appending stream over a TAtomicFile from a base offset, buffered;
// Position() counts from the base. Raises TWriteFailed.
class TFileAppendStream : public TStream {
public:
    TFileAppendStream(TAtomicFile& file, std::int64_t base, std::size_t bufferBytes = 1 << 20);
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Only reports the position: the stream never moves back.
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() const override { return position_; }
    void SetSize(std::int64_t size) override;
    // Writes what is buffered and has the kernel make the pending copy.
    void Flush();
    // Appends count bytes at `offset` of an open document file: small runs
    // are read into the buffer, larger ones copied by the kernel. Copies of
    // runs that follow each other in the source are made as one, at the next
    // write or flush. False (errno set, nothing appended) when the bytes may
    // not be read now; raises TWriteFailed, also when a pending copy fails.
    bool CopyFrom(const TDocumentFile& source, std::int64_t offset, std::int64_t count);
    // Runs shorter than this are read into the buffer rather than copied by the kernel.
    static constexpr std::int64_t KernelCopyFrom = 64 * 1024;
    // Before CopyFrom of a run the kernel will copy: pads with zeros so the
    // bytes land at the same offset within a page as they lie in the source.
    // Copied out of step, every page of the new file is filled in two halves,
    // which made the copy and its flush about half again as slow. Does
    // nothing for small runs or one that joins the pending copy; the caller
    // takes the block's position after this. Result: the bytes of padding.
    std::int64_t AlignForCopy(const TDocumentFile& source, std::int64_t offset, std::int64_t count);
    static constexpr std::int64_t PageBytes = 4096;

private:
    TAtomicFile& file_;
    std::int64_t base_;
    std::int64_t position_ = 0;
    std::int64_t flushed_ = 0;
    std::size_t bufferBytes_;
    std::string buffer_;
    // The kernel copy still to make, behind the buffered bytes.
    const TDocumentFile* runFile_ = nullptr;
    std::int64_t runFrom_ = 0;
    std::int64_t runLength_ = 0;
    void FlushBuffer();
    void FlushRun();
};

// The backup name of a document: the same name with the extension ".bak".
std::string BackupFileName(const std::string& fileName);

// Keeps the file now at `target` as its backup, before a new file takes its
// name: a second name for it when the file system allows, else a copy. ""
// when the backup is in place, else why not; then no older backup is left
// behind to pass for the previous version.
std::string KeepBackup(const std::string& target);

// Where a save onto `path` must write: a symbolic link, even one whose
// target does not exist yet, is followed to the file it names.
std::string ResolveSaveTarget(const std::string& path);

// Leftovers of saves of `target` that were killed (temporary files and
// backup links beside it) that no running save holds. Incomplete ones are
// removed; the complete ones, whole documents, are returned for the user
// to keep or drop.
std::vector<std::string> RemoveSaveLeftovers(const std::string& target);
// Whether a file holds a whole document: signature, kind table and areas
// within its size.
bool LooksLikeCompleteDocument(const std::string& path);

}  // namespace tavora
