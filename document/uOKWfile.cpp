// The open document file, the writer's output, and the kind table checks.
#include "document/uOKWfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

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

}  // namespace

// ---- TDocumentFile ----

TDocumentFile::TDocumentFile(int fd, std::string path, std::int64_t size, dev_t device, ino_t inode)
    : fd_(fd), path_(std::move(path)), size_(size), device_(device), inode_(inode) {}

TDocumentFile::~TDocumentFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<TDocumentFile> TDocumentFile::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    return std::shared_ptr<TDocumentFile>(
        new TDocumentFile(fd, path, static_cast<std::int64_t>(st.st_size), st.st_dev, st.st_ino));
}

bool TDocumentFile::Holds(std::int64_t offset, std::int64_t count) const {
    return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
}

bool TDocumentFile::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const {
    if (offset < 0 || count < 0) return false;
    if (count == 0) return true;
    if (const auto& hook = ReadHook(); hook && !hook(path_, offset, count)) {
        errno = EIO;
        return false;
    }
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
    return true;
}

bool TDocumentFile::CopyTo(std::int64_t offset, std::int64_t count, TStream& out) const {
    if (!Holds(offset, count)) return false;
    std::string buffer(static_cast<std::size_t>(std::min(count, CopyChunk)), '\0');
    while (count > 0) {
        const std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
        if (!ReadAt(offset, buffer.data(), n)) return false;
        out.Write(buffer.data(), n);
        offset += n;
        count -= n;
    }
    return true;
}

bool TDocumentFile::IsSameFile(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

void SetDocumentReadHook(TDocumentReadHook hook) { ReadHook() = std::move(hook); }
void SetDocumentWriteSeam(TDocumentWriteSeam seam) { WriteSeam() = std::move(seam); }

TWriteFailed::TWriteFailed(int error) : std::runtime_error(std::strerror(error)), error_(error) {}

// ---- kind table ----

bool KnownRecordSize(int kind, std::int32_t size) {
    if (size <= 0 || size > static_cast<std::int32_t>(ObjectRecordBytes)) return false;
    const std::int32_t current = ObjectRecordSize(kind);
    if (size == current) return true;
    // Older files wrote shorter records of the kinds the reader upgrades; the
    // shortest accepted still holds every field the reader needs of them.
    std::int32_t shortest = current;
    switch (kind) {
        case testoHtml: shortest = 189; break;                 // main block size at 185
        case zipLink: case genLink: shortest = 89; break;      // main block size at 85
        case immagine: case mappaClic: shortest = 178; break;  // main block size at 174
        case tabellaHtml: shortest = 147; break;               // byte column widths up to 146
        case bottoneCGI: shortest = 186; break;
        default: break;
    }
    return size >= shortest && size < current;
}

bool ValidLayout(const TFileLayout& layout, std::int64_t fileSize) {
    if (layout.kinds <= 0 || static_cast<int>(layout.table.size()) != layout.kinds) return false;
    if (layout.recordLength < 0 || layout.recordStart < 0) return false;
    if (layout.recordStart > fileSize || layout.recordLength > fileSize - layout.recordStart) return false;
    for (int k = 0; k < layout.kinds; ++k) {
        const TKindEntry& e = layout.table[static_cast<std::size_t>(k)];
        if (e.count < 0) return false;
        if (e.count == 0) continue;
        // Kinds that store nothing have no records to read; a count there is damage.
        if (k >= KindCount || !KindHoldsObjects(static_cast<TOggettiHel>(k))) return false;
        // Ids hold 24 bits of index.
        if (e.count > 0x1000000) return false;
        if (!KnownRecordSize(k, e.size)) return false;
        if (e.offset < 0) return false;
        const std::int64_t end = std::int64_t(e.offset) + std::int64_t(e.count) * std::int64_t(e.size);
        if (end > layout.recordLength) return false;
    }
    return true;
}

// ---- TAtomicFile ----

TAtomicFile::~TAtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool TAtomicFile::Create(const std::string& target) {
    target_ = target;
    const std::string folder = FolderOf(target);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        std::string candidate = folder + "/." + NameOf(target) + suffix;
        // 0666 less the umask, like any new file; an existing target's mode is kept below.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(candidate);
            struct stat st {};
            if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd_, st.st_mode & 07777);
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

bool TAtomicFile::Commit(const std::function<void()>& beforeRename) {
    if (fd_ < 0 || committed_) {
        errno = EBADF;
        return false;
    }
    if (::fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
    if (beforeRename) beforeRename();
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    SyncFolder(FolderOf(target_));
    return true;
}

// ---- TFileAppendStream ----

TFileAppendStream::TFileAppendStream(TAtomicFile& file, std::int64_t base, std::size_t bufferBytes)
    : file_(file), base_(base), bufferBytes_(std::max<std::size_t>(bufferBytes, 1)) {}

std::int64_t TFileAppendStream::Read(void*, std::int64_t) { return 0; }

std::int64_t TFileAppendStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
        const auto room = static_cast<std::int64_t>(bufferBytes_ - buffer_.size());
        const std::int64_t n = std::min(left, room);
        buffer_.append(bytes, static_cast<std::size_t>(n));
        bytes += n;
        left -= n;
        if (buffer_.size() >= bufferBytes_) Flush();
    }
    position_ += count;
    return count;
}

std::int64_t TFileAppendStream::Seek(std::int64_t, SeekOrigin) { return position_; }

void TFileAppendStream::SetSize(std::int64_t) {}

void TFileAppendStream::Flush() {
    if (buffer_.empty()) return;
    file_.WriteAt(buffer_.data(), buffer_.size(), base_ + flushed_);
    flushed_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
}

std::string BackupFileName(const std::string& fileName) {
    return std::filesystem::path(fileName).replace_extension(".bak").string();
}

}  // namespace tavora
