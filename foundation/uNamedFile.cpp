#include "foundation/uNamedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavora {

namespace {

// What the name points at, said in the terms a user knows.
std::string KindRefusal(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISFIFO(mode)) return "Is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device, not a file";
    if (S_ISSOCK(mode)) return "Is a socket, not a file";
    return "Is not a regular file";
}

}  // namespace

std::string NamedFileRefusal(const std::string& path) {
    if (path.empty()) return "No file is named";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    return KindRefusal(st.st_mode);
}

int OpenNamedFile(const std::string& path, std::string& reason) {
    // Looked at first, so that a device is not even opened (opening some
    // has effects of its own); looked at again on what was opened.
    reason = NamedFileRefusal(path);
    if (!reason.empty()) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    reason = KindRefusal(st.st_mode);
    if (!reason.empty()) {
        ::close(fd);
        return -1;
    }
    // A regular file is read as usual from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ReadNamedFile(const std::string& path, std::string& bytes, std::string& reason, std::int64_t limit) {
    bytes.clear();
    const int fd = OpenNamedFile(path, reason);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (limit >= 0 && st.st_size > limit) {
        reason = "Is larger than " + std::to_string(limit) + " bytes";
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return true;
}

}  // namespace tavora
