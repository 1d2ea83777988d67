// The open document file, the writer's output, and the kind table checks.
#include "document/uOKWfile.h"

#include "foundation/uNamedFile.h"

#include "document/uOKWheader.h"
#include "platform/Desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

namespace tavora {

namespace {

TDocumentReadHook& ReadHook() {
    static TDocumentReadHook hook;
    return hook;
}

TDocumentWriteSeam& WriteSeam() {
    static TDocumentWriteSeam seam;
    return seam;
}

TDocumentStatSeam& StatSeam() {
    static TDocumentStatSeam seam;
    return seam;
}

TDocumentStepSeam& StepSeam() {
    static TDocumentStepSeam seam;
    return seam;
}

TDocumentCopySeam& CopySeam() {
    static TDocumentCopySeam seam;
    return seam;
}

// Answers of copy_file_range that say the kernel cannot copy between these
// two files at all (another file system, a file system or kernel without
// it); the bytes are then read and written.
bool KernelCannotCopy(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

TFileIdentity IdentityFrom(const struct stat& st) {
    TFileIdentity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

// Runs a step of the save unless the seam fails it; false with errno set.
bool Step(const std::string& step, const std::string& path, const std::function<int()>& run) {
    if (const int fault = InjectedFault(step, path)) {
        errno = fault;
        return false;
    }
    return run() == 0;
}

bool LockedByOthers(int fd) {
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r != 0;
}

constexpr std::int64_t CopyChunk = 1 << 20;

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);  // some file systems refuse it on folders; the rename stands either way
    ::close(fd);
}

// Below this a file's blocks are given back quickly enough.
constexpr std::int64_t HoldReplacedFrom = std::int64_t(64) << 20;

// A large file that a rename is about to take its last name from, held
// open across the rename; -1 for anything else. The file system gives a
// file's blocks back once its last name and its last descriptor are gone,
// which for a file of a gigabyte took most of a second in the rename (more
// where the file system discards released blocks): ReleaseLater lets a
// worker thread bear that instead of the save.
int HoldReplaced(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < HoldReplacedFrom) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void ReleaseLater(int fd) {
    if (fd < 0) return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);  // no thread to be had: the save bears it
    }
}

}  // namespace

// ---- TDocumentFile ----

bool TFileIdentity::operator==(const TFileIdentity& o) const {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return device == o.device && inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

void SetDocumentStatSeam(TDocumentStatSeam seam) { StatSeam() = std::move(seam); }
void SetDocumentStepSeam(TDocumentStepSeam seam) { StepSeam() = std::move(seam); }

int InjectedFault(const std::string& step, const std::string& path) {
    const auto& seam = StepSeam();
    return seam ? seam(step, path) : 0;
}

std::string ReasonText(int error) { return std::strerror(error); }

TFileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (const auto& seam = StatSeam()) seam(path, st);
    return IdentityFrom(st);
}

TDocumentFile::TDocumentFile(int fd, std::string path, const TFileIdentity& identity)
    : fd_(fd), path_(std::move(path)), size_(identity.size), identity_(identity) {}

TDocumentFile::~TDocumentFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<TDocumentFile> TDocumentFile::Open(const std::string& path, std::string* reason) {
    return Open(path, path, reason);
}

std::shared_ptr<TDocumentFile> TDocumentFile::Open(const std::string& path, const std::string& name,
                                                   std::string* reason) {
    std::string refusal;
    const int fd = OpenNamedFile(path, refusal);
    if (fd < 0) {
        if (reason) *reason = refusal;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (reason) *reason = ReasonText(errno);
        ::close(fd);
        return nullptr;
    }
    if (const auto& seam = StatSeam()) seam(name, st);
    return std::shared_ptr<TDocumentFile>(new TDocumentFile(fd, name, IdentityFrom(st)));
}

TFileIdentity TDocumentFile::Identity() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return identity_;
}

bool TDocumentFile::CurrentIdentity(TFileIdentity& now) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    if (const auto& seam = StatSeam()) seam(path_, st);
    now = IdentityFrom(st);
    return true;
}

bool TDocumentFile::PrintOf(std::int64_t at, std::int64_t size, std::string& window, std::int64_t& windowAt,
                            std::uint64_t& print) const {
    // Stretches are looked at in file order through one window, so that many
    // small ones lying close together cost one read between them.
    constexpr std::int64_t WindowBytes = std::int64_t(1) << 20;
    TFingerprint fingerprint;
    for (std::int64_t pos = at, end = at + size; pos < end;) {
        const std::int64_t windowEnd = windowAt + static_cast<std::int64_t>(window.size());
        if (pos < windowAt || pos >= windowEnd) {
            if (const auto& hook = ReadHook(); hook && !hook(path_, pos, WindowBytes)) return false;
            window.resize(static_cast<std::size_t>(WindowBytes));
            windowAt = pos;
            std::int64_t got = 0;  // less at the end of the file as it is now
            while (got < WindowBytes) {
                const ssize_t r = ::pread(fd_, window.data() + got, static_cast<std::size_t>(WindowBytes - got),
                                          static_cast<off_t>(pos + got));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += r;
            }
            window.resize(static_cast<std::size_t>(got));
            if (got == 0) return false;
            continue;
        }
        const std::int64_t n = std::min(end, windowEnd) - pos;
        fingerprint.Add(window.data() + (pos - windowAt), static_cast<std::size_t>(n));
        pos += n;
    }
    print = fingerprint.Value();
    return true;
}

bool TDocumentFile::Refresh() const {
    if (changed_) return false;
    TFileIdentity now;
    if (!CurrentIdentity(now)) return true;  // nothing known to have changed
    if (now == identity_) return true;
    if (now.device != identity_.device || now.inode != identity_.inode) {
        changed_ = true;  // another file in its place: nothing of it is the document's
        return false;
    }
    // The dates or size moved: the bytes decide, for every stretch, also
    // one found changed before. A file cut short and written again with the
    // same bytes (a copy onto itself) was only missing them for a while;
    // nothing was read from a stretch while it differed. One never
    // fingerprinted stays changed.
    std::string window;
    std::int64_t windowAt = 0;
    for (TKept& kept : kept_) {
        if (!kept.printed) continue;
        std::uint64_t print = 0;
        const bool same = kept.at + kept.size <= now.size && PrintOf(kept.at, kept.size, window, windowAt, print) &&
                          print == kept.print;
        if (same && kept.lost) kept.told = false;  // a later loss is told again
        kept.lost = !same;
    }
    // Written to while it was being compared: compare again at the next look.
    TFileIdentity after;
    if (!CurrentIdentity(after) || !(after == now)) return false;
    identity_ = now;
    moved_ = true;
    return true;
}

bool TDocumentFile::Changed() const {
    if (changed_) return true;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!Refresh()) return true;  // replaced, or still being written
    return std::any_of(kept_.begin(), kept_.end(), [](const TKept& k) { return k.lost; });
}

bool TDocumentFile::Unchanged(std::int64_t offset, std::int64_t count) const {
    if (changed_) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!Refresh()) return false;  // replaced, or still being written
    // After a move only the kept stretches are vouched for; a read may span
    // several that follow each other (a save copies neighbours in one go).
    const std::int64_t end = offset + count;
    std::int64_t covered = offset;
    for (const TKept& kept : kept_) {
        if (kept.at >= end && count > 0) break;
        const std::int64_t keptEnd = kept.at + kept.size;
        if (kept.lost && kept.at < end && offset < keptEnd) return false;
        if (kept.at <= covered && keptEnd > covered) covered = keptEnd;
    }
    return !moved_ || covered >= end;
}

bool TDocumentFile::FirstToldOfChange(std::int64_t offset, std::int64_t count) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    bool overlaps = false, first = false;
    for (TKept& kept : kept_)
        if (kept.at < offset + count && offset < kept.at + kept.size && (kept.lost || changed_)) {
            overlaps = true;
            first = first || !kept.told;
            kept.told = true;
        }
    return first || !overlaps;  // a stretch never kept is told each time
}

bool TDocumentFile::Keep(std::vector<std::pair<std::int64_t, std::int64_t>> stretches) {
    std::sort(stretches.begin(), stretches.end());
    const std::lock_guard<std::mutex> lock(mutex_);
    TFileIdentity before;
    const bool vouched = Refresh() && !moved_ && CurrentIdentity(before) && before == identity_;
    std::vector<TKept> added;
    std::string window;
    std::int64_t windowAt = 0;
    bool ok = true;
    for (const auto& [at, size] : stretches) {
        if (size <= 0 || !Holds(at, size)) continue;
        TKept kept{at, size, 0, !vouched};
        if (!kept.lost && !PrintOf(at, size, window, windowAt, kept.print)) {
            kept.lost = true;
            ok = false;
        }
        kept.printed = !kept.lost;
        added.push_back(kept);
    }
    // Bytes read while someone wrote to the file vouch for nothing.
    TFileIdentity after;
    if (!CurrentIdentity(after) || !(after == before))
        for (TKept& kept : added) kept.lost = true, kept.printed = false;
    kept_.insert(kept_.end(), added.begin(), added.end());
    std::sort(kept_.begin(), kept_.end(), [](const TKept& a, const TKept& b) { return a.at < b.at; });
    return ok;
}

void TDocumentFile::NoteOwnRename() {
    const std::lock_guard<std::mutex> lock(mutex_);
    TFileIdentity now;
    if (changed_ || !CurrentIdentity(now)) return;
    TFileIdentity same = now;
    same.ctime = identity_.ctime;
    if (same == identity_) identity_ = now;
}

void TDocumentFile::KeepRead(const std::vector<TPrinted>& stretches) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The bytes were read while the file was as it was opened (every read
    // checks that), and it still is: their fingerprints vouch for them.
    TFileIdentity now;
    const bool vouched = Refresh() && !moved_ && CurrentIdentity(now) && now == identity_;
    for (const TPrinted& read : stretches) {
        if (read.size <= 0 || !Holds(read.at, read.size)) continue;
        TKept kept{read.at, read.size, read.print, !vouched};
        kept.printed = vouched;
        kept_.push_back(kept);
    }
    std::sort(kept_.begin(), kept_.end(), [](const TKept& a, const TKept& b) { return a.at < b.at; });
}

bool TDocumentFile::Vouch(std::int64_t offset, const char* bytes, std::int64_t count) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    bool same = true;
    const std::int64_t end = offset + count;
    auto k = std::lower_bound(kept_.begin(), kept_.end(), offset,
                              [](const TKept& kept, std::int64_t at) { return kept.at < at; });
    for (; k != kept_.end() && k->at < end; ++k) {
        if (k->at + k->size > end) continue;  // read in part: the dates vouch for it
        TFingerprint fingerprint;
        fingerprint.Add(bytes + (k->at - offset), static_cast<std::size_t>(k->size));
        if (!k->printed || fingerprint.Value() != k->print) {
            k->lost = true;
            same = false;
        }
    }
    return same;
}

std::vector<TDocumentFile::TPrinted> TDocumentFile::KeptWithin(std::int64_t offset, std::int64_t count) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TPrinted> within;
    const std::int64_t end = offset + count;
    auto k = std::lower_bound(kept_.begin(), kept_.end(), offset,
                              [](const TKept& kept, std::int64_t at) { return kept.at < at; });
    for (; k != kept_.end() && k->at < end; ++k)
        if (k->at + k->size <= end) within.push_back({k->at, k->size, 0});
    return within;
}

bool TDocumentFile::Vouch(const std::vector<TPrinted>& read) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    bool same = true;
    for (const TPrinted& r : read) {
        auto k = std::lower_bound(kept_.begin(), kept_.end(), r.at,
                                  [](const TKept& kept, std::int64_t at) { return kept.at < at; });
        for (; k != kept_.end() && k->at == r.at; ++k)
            if (k->size == r.size && (!k->printed || k->print != r.print)) {
                k->lost = true;
                same = false;
            }
    }
    return same;
}

bool TDocumentFile::CopiedIntact(int copy, std::int64_t at, std::int64_t from, std::int64_t count) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (changed_ || !Refresh()) {
        errno = ESTALE;
        return false;
    }
    const std::int64_t end = from + count;
    std::int64_t covered = from;
    std::string window(static_cast<std::size_t>(std::min<std::int64_t>(count, CopyChunk)), '\0');
    for (const TKept& kept : kept_) {
        if (kept.at >= end) break;
        const std::int64_t keptEnd = kept.at + kept.size;
        if (keptEnd <= from) continue;
        if (kept.lost) {
            errno = ESTALE;
            return false;
        }
        if (kept.at < from || keptEnd > end) continue;  // copied in part: the dates vouch for it
        // What landed in the new file, fingerprinted there.
        TFingerprint fingerprint;
        for (std::int64_t pos = kept.at; pos < keptEnd;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(keptEnd - pos, std::int64_t(window.size())));
            const ssize_t r = ::pread(copy, window.data(), n, static_cast<off_t>(at + (pos - from)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                if (r == 0) errno = EIO;
                return false;
            }
            fingerprint.Add(window.data(), static_cast<std::size_t>(r));
            pos += r;
        }
        if (fingerprint.Value() != kept.print) {
            errno = ESTALE;
            return false;
        }
        if (kept.at <= covered && keptEnd > covered) covered = keptEnd;
    }
    // Bytes no fingerprint vouches for count while the file has not moved.
    if (moved_ && covered < end) {
        errno = ESTALE;
        return false;
    }
    return true;
}

// ---- TFingerprint ----

namespace {

constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t Prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t Prime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t Prime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t Prime5 = 0x27D4EB2F165667C5ull;

inline std::uint64_t Rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

inline std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint64_t Mix(std::uint64_t acc, std::uint64_t input) { return Rotl(acc + input * Prime2, 31) * Prime1; }

}  // namespace

void TFingerprint::Round(const unsigned char* block) {
    lanes_[0] = Mix(lanes_[0], Load64(block));
    lanes_[1] = Mix(lanes_[1], Load64(block + 8));
    lanes_[2] = Mix(lanes_[2], Load64(block + 16));
    lanes_[3] = Mix(lanes_[3], Load64(block + 24));
}

void TFingerprint::Add(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    total_ += count;
    if (carried_ > 0) {
        const std::size_t n = std::min(count, sizeof carry_ - carried_);
        std::memcpy(carry_ + carried_, p, n);
        carried_ += n;
        p += n;
        count -= n;
        if (carried_ < sizeof carry_) return;
        Round(carry_);
        carried_ = 0;
    }
    for (; count >= 32; p += 32, count -= 32) Round(p);
    std::memcpy(carry_, p, count);
    carried_ = count;
}

std::uint64_t TFingerprint::Value() const {
    std::uint64_t h;
    if (total_ >= 32) {
        h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) + Rotl(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) h = (h ^ Mix(0, lane)) * Prime1 + Prime4;
    } else {
        h = Prime5;
    }
    h += total_;
    std::size_t i = 0;
    for (; i + 8 <= carried_; i += 8) h = Rotl(h ^ Mix(0, Load64(carry_ + i)), 27) * Prime1 + Prime4;
    for (; i < carried_; ++i) h = Rotl(h ^ (carry_[i] * Prime5), 11) * Prime1;
    h ^= h >> 33;
    h *= Prime2;
    h ^= h >> 29;
    h *= Prime3;
    h ^= h >> 32;
    return h;
}

bool TDocumentFile::Lock() { return !LockedByOthers(fd_); }

bool TDocumentFile::Holds(std::int64_t offset, std::int64_t count) const {
    return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
}

bool TDocumentFile::MayRead(std::int64_t offset, std::int64_t count) const {
    if (const auto& hook = ReadHook(); hook && !hook(path_, offset, count)) {
        errno = EIO;
        return false;
    }
    if (!Unchanged(offset, count)) {
        errno = ESTALE;
        return false;
    }
    return true;
}

bool TDocumentFile::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const {
    if (offset < 0 || count < 0) return false;
    if (count == 0) return true;
    if (!MayRead(offset, count)) return false;
    const std::int64_t first = offset, total = count;
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 30));
        const ssize_t n = ::pread(fd_, out, chunk, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;  // the file ends before the bytes asked for
        out += n;
        offset += n;
        count -= n;
    }
    // Written to while it was read: the bytes count only where they are still
    // the document's. Where the read holds a kept stretch whole its bytes
    // are compared too: a write that came and went while they were read
    // leaves the file as it was, but not what was read.
    if (!Unchanged(first, total) || !Vouch(first, static_cast<const char*>(buffer), total)) {
        errno = ESTALE;
        return false;
    }
    return true;
}

bool TDocumentFile::CopyTo(std::int64_t offset, std::int64_t count, TStream& out) const {
    if (!Holds(offset, count)) return false;
    // ReadAt compares only the kept stretches a chunk holds whole: the bytes
    // of one read in several chunks are fingerprinted as they pass and
    // compared once the last is read, so that a write that came and went
    // while they were read (the dates move, the file reads the same again)
    // is not taken for the document's.
    std::vector<TPrinted> within = KeptWithin(offset, count);
    std::vector<TFingerprint> prints(within.size());
    // The copy appends; when it fails, what it passed on is taken back.
    const std::int64_t start = out.Position();
    const auto fail = [&out, start] {
        const int error = errno;
        out.SetSize(start);
        errno = error;
        return false;
    };
    std::size_t first = 0;  // the first stretch not read to its end yet
    std::string buffer(static_cast<std::size_t>(std::min(count, CopyChunk)), '\0');
    for (std::int64_t at = offset, end = offset + count; at < end;) {
        const std::int64_t n = std::min<std::int64_t>(end - at, static_cast<std::int64_t>(buffer.size()));
        if (!ReadAt(at, buffer.data(), n)) return fail();
        for (std::size_t i = first; i < within.size() && within[i].at < at + n; ++i) {
            const std::int64_t from = std::max(at, within[i].at), to = std::min(at + n, within[i].at + within[i].size);
            if (from < to) prints[i].Add(buffer.data() + (from - at), static_cast<std::size_t>(to - from));
            if (i == first && within[i].at + within[i].size <= at + n) ++first;
        }
        out.Write(buffer.data(), n);
        at += n;
    }
    for (std::size_t i = 0; i < within.size(); ++i) within[i].print = prints[i].Value();
    if (!Vouch(within)) {
        errno = ESTALE;
        return fail();
    }
    return true;
}

bool TDocumentFile::IsSameFile(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && IsSameFileAs(st);
}

bool TDocumentFile::IsSameFileAs(const struct stat& st) const {
    return st.st_dev == identity_.device && st.st_ino == identity_.inode;
}

void SetDocumentReadHook(TDocumentReadHook hook) { ReadHook() = std::move(hook); }
void SetDocumentWriteSeam(TDocumentWriteSeam seam) { WriteSeam() = std::move(seam); }
void SetDocumentCopySeam(TDocumentCopySeam seam) { CopySeam() = std::move(seam); }

TWriteFailed::TWriteFailed(int error) : std::runtime_error(std::strerror(error)), error_(error) {}

bool ReadPendingBlocks(const TDocumentFile& file, std::vector<TPendingBlock>& pending,
                       std::vector<TDocumentFile::TPrinted>* read) {
    const auto note = [read](std::int64_t at, const std::string& bytes, std::size_t size) {
        if (!read) return;
        TFingerprint fingerprint;
        fingerprint.Add(bytes.data(), size);
        read->push_back({at, static_cast<std::int64_t>(size), fingerprint.Value()});
    };
    // Blocks are read a span at a time into one buffer and copied out: one
    // read for a run of small blocks that follow each other (as a saved
    // document's page texts do), where a read of each cost two system calls
    // per page. Bytes between blocks are never read along: they may be a
    // picture's, which stays in the file.
    constexpr std::int64_t SpanBytes = 1 << 20;
    std::sort(pending.begin(), pending.end(),
              [](const TPendingBlock& a, const TPendingBlock& b) { return a.at < b.at; });
    std::string span;
    for (std::size_t first = 0; first < pending.size();) {
        const TPendingBlock& lead = pending[first];
        if (lead.size >= SpanBytes) {
            // A large block is read straight into its own memory.
            std::string& bytes = lead.block->Bytes();
            bytes.resize(static_cast<std::size_t>(lead.size));
            if (!file.ReadAt(lead.at, bytes.data(), lead.size)) return false;
            note(lead.at, bytes, bytes.size());
            ++first;
            continue;
        }
        std::int64_t end = lead.at + lead.size;
        std::size_t last = first + 1;
        for (; last < pending.size(); ++last) {
            const TPendingBlock& next = pending[last];
            const std::int64_t nextEnd = std::max(end, next.at + next.size);
            if (next.at > end || nextEnd - lead.at > SpanBytes) break;
            end = nextEnd;
        }
        span.resize(static_cast<std::size_t>(end - lead.at));
        if (!file.ReadAt(lead.at, span.data(), end - lead.at)) return false;
        note(lead.at, span, span.size());
        for (std::size_t i = first; i < last; ++i)
            pending[i].block->Bytes().assign(span, static_cast<std::size_t>(pending[i].at - lead.at),
                                             static_cast<std::size_t>(pending[i].size));
        first = last;
    }
    pending.clear();
    return true;
}

// ---- kind table ----

bool KnownRecordSize(TOggettiHel kind, std::int32_t size) {
    if (size <= 0 || size > static_cast<std::int32_t>(ObjectRecordBytes)) return false;
    const std::int32_t current = ObjectRecordSize(kind);
    if (size == current) return true;
    // Older files wrote shorter records of the kinds the reader upgrades; the
    // shortest accepted still holds every field the reader needs of them.
    std::int32_t shortest = current;
    switch (kind) {
        case testoHtml: shortest = 189; break;  // main block size at 185
        case zipLink:
        case genLink: shortest = 89; break;  // main block size at 85
        case immagine:
        case mappaClic: shortest = 178; break;    // main block size at 174
        case tabellaHtml: shortest = 147; break;  // byte column widths up to 146
        case bottoneCGI: shortest = 186; break;
        default: break;
    }
    return size >= shortest && size < current;
}

std::string LayoutFault(const TFileLayout& layout, std::int64_t fileSize) {
    const std::string damaged = "Its table of object kinds is damaged: ";
    if (layout.kinds <= 0 || static_cast<int>(layout.table.size()) != layout.kinds || layout.recordLength < 0 ||
        layout.recordStart < 0)
        return damaged + "it gives its records a negative length.";
    struct Area {
        std::int64_t from, to;
        int kind;
    };
    std::vector<Area> areas;
    for (int k = 0; k < layout.kinds; ++k) {
        const TKindEntry& e = layout.table[static_cast<std::size_t>(k)];
        const std::string whose = "the " + KindNoun(k) + " records (kind " + std::to_string(k) + ")";
        if (e.count < 0) return damaged + "it gives " + whose + " a negative count.";
        if (e.count == 0) continue;
        // Kinds that store nothing have no records to read; a count there is damage.
        if (k >= KindCount || !KindHoldsObjects(AsKind(k)))
            return damaged + "it gives " + std::to_string(e.count) + " records to kind " + std::to_string(k) +
                   ", which stores none.";
        // Ids hold 24 bits of index.
        if (e.count > 0x1000000) return damaged + "it counts more " + whose + " than a document can hold.";
        if (!KnownRecordSize(AsKind(k), e.size))
            return damaged + "it gives " + whose + " a size this program does not know (" + std::to_string(e.size) +
                   " bytes).";
        if (e.offset < 0) return damaged + "it places " + whose + " before its record area.";
        const std::int64_t end = std::int64_t(e.offset) + std::int64_t(e.count) * std::int64_t(e.size);
        if (end > layout.recordLength) return damaged + "it places " + whose + " past the end of its record area.";
        areas.push_back({e.offset, end, k});
    }
    // The kinds' records fill the record area from end to end, each byte
    // one record's: bytes no kind covers are records a damaged count left
    // out, which the next save would drop; records two kinds share would be
    // read as two objects each.
    std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.from < b.from; });
    std::int64_t covered = 0;
    const Area* last = nullptr;
    for (const Area& a : areas) {
        if (a.from < covered)
            return damaged + "the " + KindNoun(last->kind) + " records and the " + KindNoun(a.kind) +
                   " records lie over each other.";
        if (a.from > covered)
            return damaged + std::to_string(a.from - covered) + " bytes of its records at " +
                   std::to_string(layout.recordStart + covered) +
                   " belong to no kind of object: a count of objects is damaged.";
        covered = a.to;
        last = &a;
    }
    if (covered < layout.recordLength)
        return damaged + std::to_string(layout.recordLength - covered) + " bytes of its records at " +
               std::to_string(layout.recordStart + covered) +
               " belong to no kind of object: a count of objects is damaged.";
    if (layout.recordStart > fileSize || layout.recordLength > fileSize - layout.recordStart)
        return "It ends inside its records (" +
               std::to_string(std::max<std::int64_t>(0, fileSize - layout.recordStart)) + " of their " +
               std::to_string(layout.recordLength) + " bytes are there): the file is cut short.";
    return {};
}

bool ValidLayout(const TFileLayout& layout, std::int64_t fileSize) { return LayoutFault(layout, fileSize).empty(); }

// ---- TAtomicFile ----

namespace {

// The hidden name of a temporary file beside `name` in `folder`: the
// process id and a random part, so that neither two saves nor two programs
// meet and a leftover tells which process made it.
std::string HiddenName(const std::string& folder, const std::string& name, std::mt19937& random) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned>(random()));
    return folder + "/." + name + suffix;
}

std::mt19937& Random() {
    static std::mt19937 random{std::random_device{}()};
    return random;
}

}  // namespace

TAtomicFile::~TAtomicFile() {
    if (flush_.valid()) flush_.wait();  // the worker still uses the descriptor
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    if (fd_ >= 0) ::close(fd_);  // after the unlink: the lock keeps cleaners off until the name is gone
}

bool TAtomicFile::Create(const std::string& path) {
    // A link the user named stays; the file it leads to is replaced, from
    // beside it, with its own folder's rules.
    const std::string target = FollowLinks(path);
    target_ = target;
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        errno = ELOOP;
        return false;
    }
    // A file the user made read-only is not renamed over: the folder alone
    // would allow it.
    if (const int refused = ReadOnlyFileError(target)) {
        errno = refused;
        return false;
    }
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = HiddenName(folder, NameOf(target), Random());
        // 0666 less the umask, like any new file; an existing target's mode is kept below. Read
        // and write: what a copy put there is read back to be checked.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held until the file has its final name: a running save's file is never taken for a leftover.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            fd_ = fd;
            temp_ = std::move(candidate);
            struct stat st {};
            if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                // The file stays its owner's where the system allows it (a save
                // by root); the mode after, as a change of owner may clear bits.
                KeepOwnerAndGroup(fd_, st.st_uid, st.st_gid);
                (void)::fchmod(fd_, st.st_mode & 07777);
            }
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

void TAtomicFile::WriteAt(const void* buffer, std::size_t count, std::int64_t offset) {
    const auto* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        const auto& seam = WriteSeam();
        const long n = seam ? seam(fd_, bytes, count, offset)
                            : static_cast<long>(::pwrite(fd_, bytes, count, static_cast<off_t>(offset)));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw TWriteFailed(errno);
        }
        if (n == 0) throw TWriteFailed(ENOSPC);
        bytes += n;
        count -= static_cast<std::size_t>(n);
        offset += n;
    }
}

bool TAtomicFile::CopyAt(const TDocumentFile& source, std::int64_t from, std::int64_t count, std::int64_t offset) {
    if (!source.Holds(from, count)) {
        errno = EINVAL;
        return false;
    }
    if (count == 0) return true;
    if (!source.MayRead(from, count)) return false;
    const std::int64_t firstFrom = from, firstOffset = offset, total = count;
    while (count > 0 && kernelCopy_) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 30));
        long n = 0;
        if (const auto& seam = CopySeam()) {
            n = seam(source.Descriptor(), from, fd_, offset, chunk);
        } else {
            loff_t in = from, out = offset;
            n = static_cast<long>(::copy_file_range(source.Descriptor(), &in, fd_, &out, chunk, 0));
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!KernelCannotCopy(errno)) throw TWriteFailed(errno);
            kernelCopy_ = false;  // not between these files: every later run is read and written
            break;
        }
        if (n == 0) {
            errno = EIO;  // the source ends before the bytes asked for
            return false;
        }
        from += n;
        offset += n;
        count -= n;
    }
    // Read and written, from where the kernel stopped.
    std::string buffer(static_cast<std::size_t>(std::min(count, CopyChunk)), '\0');
    while (count > 0) {
        const std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
        if (!source.ReadAt(from, buffer.data(), n)) return false;
        WriteAt(buffer.data(), static_cast<std::size_t>(n), offset);
        from += n;
        offset += n;
        count -= n;
    }
    // What the copy read was checked before it ran, not what it wrote: another
    // program's write while the kernel copied lands in the new file with the
    // dates telling nothing yet. The bytes where they landed decide.
    return source.CopiedIntact(fd_, firstOffset, firstFrom, total);
}

bool TAtomicFile::StartFlush() {
    if (fd_ < 0 || committed_ || flush_.valid()) {
        errno = EBADF;
        return false;
    }
    // The seam is asked here, on the saving thread; the worker only waits for the disk.
    if (const int fault = InjectedFault("fsync", temp_)) {
        failedStep_ = "fsync";
        errno = fault;
        return false;
    }
    const int fd = fd_;
    try {
        flush_ = std::async(std::launch::async, [fd] {
            const int result = ::fsync(fd);
            return std::pair<int, int>{result, result == 0 ? 0 : errno};
        });
    } catch (const std::system_error&) {
        // No thread to be had: the flush runs here and now.
        std::promise<std::pair<int, int>> done;
        const int result = ::fsync(fd);
        done.set_value({result, result == 0 ? 0 : errno});
        flush_ = done.get_future();
    }
    return true;
}

bool TAtomicFile::FinishFlush() {
    if (!flush_.valid()) {
        errno = EBADF;
        return false;
    }
    const auto [result, error] = flush_.get();
    if (result != 0) {
        failedStep_ = "fsync";
        errno = error;
        return false;
    }
    flushed_ = true;
    return true;
}

std::shared_ptr<TDocumentFile> TAtomicFile::OpenForReading(const std::string& name) const {
    if (fd_ < 0 || committed_) {
        errno = EBADF;
        return nullptr;
    }
    std::shared_ptr<TDocumentFile> file = TDocumentFile::Open(temp_, name);
    struct stat own {};
    if (file && (::fstat(fd_, &own) != 0 || !file->IsSameFileAs(own))) {
        errno = ESTALE;  // the hidden name was given to another file meanwhile
        return nullptr;
    }
    return file;
}

bool TAtomicFile::Commit(const std::function<void()>& beforeRename) {
    if (fd_ < 0 || committed_) {
        errno = EBADF;
        return false;
    }
    if (flush_.valid() && !FinishFlush()) return false;
    if (!flushed_ && !Step("fsync", temp_, [this] { return ::fsync(fd_); })) {
        failedStep_ = "fsync";
        return false;
    }
    flushed_ = true;
    if (beforeRename) beforeRename();
    const int replaced = HoldReplaced(target_);
    if (!Step("rename", target_, [this] { return ::rename(temp_.c_str(), target_.c_str()); })) {
        const int error = errno;
        if (replaced >= 0) ::close(replaced);
        errno = error;
        failedStep_ = "rename";
        return false;
    }
    ReleaseLater(replaced);
    committed_ = true;
    // The bytes are on disk already (fsync above); closing now only lets the lock go.
    ::close(fd_);
    fd_ = -1;
    SyncFolder(FolderOf(target_));
    return true;
}

// ---- TFileAppendStream ----

TFileAppendStream::TFileAppendStream(TAtomicFile& file, std::int64_t base, std::size_t bufferBytes)
    : file_(file), base_(base), bufferBytes_(std::max<std::size_t>(bufferBytes, 1)) {}

std::int64_t TFileAppendStream::Read(void*, std::int64_t) { return 0; }

std::int64_t TFileAppendStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    FlushRun();
    if (count >= static_cast<std::int64_t>(bufferBytes_)) {
        // A large block goes out as it is, not through the buffer.
        FlushBuffer();
        file_.WriteAt(buffer, static_cast<std::size_t>(count), base_ + flushed_);
        flushed_ += count;
        position_ += count;
        return count;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
        const auto room = static_cast<std::int64_t>(bufferBytes_ - buffer_.size());
        const std::int64_t n = std::min(left, room);
        buffer_.append(bytes, static_cast<std::size_t>(n));
        bytes += n;
        left -= n;
        if (buffer_.size() >= bufferBytes_) FlushBuffer();
    }
    position_ += count;
    return count;
}

std::int64_t TFileAppendStream::Seek(std::int64_t, SeekOrigin) { return position_; }

void TFileAppendStream::SetSize(std::int64_t) {}

void TFileAppendStream::Flush() {
    FlushBuffer();  // nothing is buffered while a copy is pending
    FlushRun();
}

void TFileAppendStream::FlushBuffer() {
    if (buffer_.empty()) return;
    file_.WriteAt(buffer_.data(), buffer_.size(), base_ + flushed_);
    flushed_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
}

bool TFileAppendStream::CopyFrom(const TDocumentFile& source, std::int64_t offset, std::int64_t count) {
    if (!source.Holds(offset, count)) {
        errno = EINVAL;
        return false;
    }
    if (count < KernelCopyFrom) {
        // A system call of its own would cost more than the bytes.
        FlushRun();
        const std::size_t had = buffer_.size();
        buffer_.resize(had + static_cast<std::size_t>(count));
        if (!source.ReadAt(offset, buffer_.data() + had, count)) {
            const int error = errno;
            buffer_.resize(had);
            errno = error;
            return false;
        }
        position_ += count;
        if (buffer_.size() >= bufferBytes_) FlushBuffer();
        return true;
    }
    // Whether the bytes may be read is decided now, for this object; the
    // copy itself may join the next one's.
    if (!source.MayRead(offset, count)) return false;
    FlushBuffer();
    if (runLength_ > 0 && runFile_ == &source && runFrom_ + runLength_ == offset) {
        runLength_ += count;
    } else {
        FlushRun();
        runFile_ = &source;
        runFrom_ = offset;
        runLength_ = count;
    }
    position_ += count;
    return true;
}

std::int64_t TFileAppendStream::AlignForCopy(const TDocumentFile& source, std::int64_t offset, std::int64_t count) {
    if (count < KernelCopyFrom || !source.Holds(offset, count)) return 0;
    if (runLength_ > 0 && runFile_ == &source && runFrom_ + runLength_ == offset) return 0;  // in step already
    const std::int64_t pad = ((offset - (base_ + position_)) % PageBytes + PageBytes) % PageBytes;
    if (pad == 0) return 0;
    static const char zeros[PageBytes] = {};
    Write(zeros, pad);
    return pad;
}

void TFileAppendStream::FlushRun() {
    if (runLength_ == 0) return;
    // Written over since the bytes were let in: they are not the ones meant.
    if (!runFile_->Unchanged(runFrom_, runLength_)) throw TWriteFailed(ESTALE);
    errno = 0;
    if (!file_.CopyAt(*runFile_, runFrom_, runLength_, base_ + flushed_)) throw TWriteFailed(errno ? errno : EIO);
    flushed_ += runLength_;
    runLength_ = 0;
    runFile_ = nullptr;
}

std::string BackupFileName(const std::string& fileName) {
    return std::filesystem::path(fileName).replace_extension(".bak").string();
}

std::string KeepBackup(const std::string& target) {
    const std::string backup = BackupFileName(target);
    if (backup == target) return {};
    struct stat now {
    }, old{};
    if (::stat(target.c_str(), &now) != 0) return {};  // nothing to keep
    if (::stat(backup.c_str(), &old) == 0 && old.st_dev == now.st_dev && old.st_ino == now.st_ino) return {};
    // A second name for the previous file, put in place in one step.
    const std::string folder = FolderOf(backup);
    int error = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string link = HiddenName(folder, NameOf(backup), Random());
        if (Step("link", link, [&] { return ::link(target.c_str(), link.c_str()); })) {
            const int older = HoldReplaced(backup);
            if (Step("rename", backup, [&] { return ::rename(link.c_str(), backup.c_str()); })) {
                ReleaseLater(older);
                return {};
            }
            error = errno;
            if (older >= 0) ::close(older);
            ::unlink(link.c_str());
            break;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    // No second name possible here (no hard links on this file system): a copy will do.
    if (Step("copy", backup, [&] { return CopyFileReplacing(target, backup) ? 0 : (errno ? errno : EIO); })) return {};
    error = errno ? errno : error;
    // An older backup must not stay and pass for the previous version.
    std::string reason = ReasonText(error);
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
        reason += "; the older backup could not be removed either (" + ReasonText(errno) + ")";
    return reason;
}

// The same rule as every other writer of a file the user names; a loop of
// links comes back as a link, and the save fails on it with the system's reason.
std::string ResolveSaveTarget(const std::string& path) { return FollowLinks(path); }

bool LooksLikeCompleteDocument(const std::string& path) {
    const std::shared_ptr<TDocumentFile> file = TDocumentFile::Open(path);
    if (!file || file->Size() < static_cast<std::int64_t>(HeaderBytes)) return false;
    std::string header(HeaderBytes, '\0');
    if (!file->ReadAt(0, header.data(), static_cast<std::int64_t>(header.size()))) return false;
    std::string signature = header.substr(hdr::Signature, 4);
    for (char& c : signature) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (signature != "RAVO") return false;
    TFileLayout layout;
    layout.kinds = static_cast<unsigned char>(header[hdr::LastKind]) + 1;
    if (layout.kinds > 27) return false;
    std::vector<std::int32_t> raw(static_cast<std::size_t>(layout.kinds) * 3 + 1);
    if (!file->ReadAt(static_cast<std::int64_t>(HeaderBytes), raw.data(),
                      static_cast<std::int64_t>(raw.size() * sizeof(std::int32_t))))
        return false;
    layout.table.resize(static_cast<std::size_t>(layout.kinds));
    for (std::size_t k = 0; k < layout.table.size(); ++k)
        layout.table[k] = {raw[3 * k], raw[3 * k + 1], raw[3 * k + 2]};
    layout.recordLength = raw.back();
    layout.recordStart = static_cast<std::int64_t>(HeaderBytes) + 12 * std::int64_t(layout.kinds) + 4;
    layout.dataStart = layout.recordStart + layout.recordLength;
    return ValidLayout(layout, file->Size());
}

namespace {

// "<digits>-<8 hex>.tmp" as this program names its temporary files now, or
// "<8 hex>.tmp" (and "<8 hex>" for backup links) as it did before. The
// process id, 0 when the name carries none; false when it is not ours.
bool LeftoverSuffix(const std::string& rest, bool backupLink, long& pid) {
    const auto hex8 = [](const std::string& s) {
        return s.size() == 8 &&
               std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    };
    pid = 0;
    std::string stem = rest;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".tmp") == 0)
        stem.resize(stem.size() - 4);
    else if (!backupLink)
        return false;
    const std::size_t dash = stem.find('-');
    if (dash == std::string::npos) return hex8(stem);
    const std::string digits = stem.substr(0, dash);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    pid = std::stol(digits);
    return hex8(stem.substr(dash + 1));
}

bool ProcessRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

std::vector<std::string> RemoveSaveLeftovers(const std::string& target) {
    std::vector<std::string> complete;
    const std::string folder = FolderOf(target);
    const std::string ownPrefix = "." + NameOf(target) + ".";
    const std::string backupPrefix = "." + NameOf(BackupFileName(target)) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return complete;
    std::vector<std::pair<std::string, bool>> found;  // name, is a backup link
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        for (const auto& [prefix, backupLink] : {std::pair{ownPrefix, false}, std::pair{backupPrefix, true}}) {
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            long pid = 0;
            if (LeftoverSuffix(name.substr(prefix.size()), backupLink, pid)) found.emplace_back(name, backupLink);
            break;
        }
    }
    ::closedir(dir);
    for (const auto& [name, backupLink] : found) {
        const std::string path = folder + "/" + name;
        long pid = 0;
        LeftoverSuffix(name.substr((backupLink ? backupPrefix : ownPrefix).size()), backupLink, pid);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (backupLink) {
            // A second name of an older version, made and renamed in one go by
            // its save: stale once that process is gone.
            if (pid != 0 && pid != ::getpid() && ProcessRuns(pid)) continue;
            ::unlink(path.c_str());
            continue;
        }
        // A running save holds its file locked.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        const bool held = LockedByOthers(fd);
        if (!held && LooksLikeCompleteDocument(path))
            complete.push_back(path);
        else if (!held)
            ::unlink(path.c_str());
        ::close(fd);
    }
    return complete;
}

}  // namespace tavora
