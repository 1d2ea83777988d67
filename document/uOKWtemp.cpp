// The hypertext's temporary folder: where files are copied before they
// become part of the document, where pictures are extracted to be shown and
// where the writer may stage its output.
//
// The folder is made with mkdtemp, so it is new, ours and private (0700)
// whatever already lies in the temp root, and it is removed without
// following links. Names that come from documents never choose a place:
// only their last name part is used, inside this folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>

#include "document/uOKWset.h"
#include "foundation/uMsgDir.h"
#include "foundation/uSafePath.h"

namespace tavora {

namespace {

// Every temp folder of a hypertext alive in this program.
std::set<std::string>& LiveTempFolders() {
    static std::set<std::string> folders;
    return folders;
}

std::string ExtensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// Anything at the path, a dangling link included.
bool Occupied(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool RegularNotLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder part of a path that names an entry directly inside it.
bool SplitEntry(const std::string& path, std::string& folder) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    folder = path.substr(0, slash);
    return true;
}

}  // namespace

std::string TOKWset::GetTempFolder() {
    if (!tempFolder_.empty()) return tempFolder_;
    std::string root = Env().tempRoot.empty() ? std::string("/tmp/") : Env().tempRoot;
    if (root.back() != '/') root += '/';
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    // The process and the instance in the name tell people whose folder it
    // is; mkdtemp's six characters make it new.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%08x_%08x_", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFFFFu));
    std::string folder = root + prefix + "XXXXXX";
    if (!::mkdtemp(folder.data())) return {};
    tempFolder_ = folder;
    LiveTempFolders().insert(tempFolder_);
    return tempFolder_;
}

std::string TOKWset::UniqueTempFileName(const std::string& fileName) {
    const std::string folder = GetTempFolder();
    if (folder.empty()) return {};
    const std::string name = SafeFileName(fileName);
    const std::string extension = ExtensionOf(name);
    std::string path = folder + "/" + name;
    std::uniform_int_distribution<unsigned> pick(0, 0xFFF);
    while (Occupied(path)) {
        char random[16];
        const unsigned a = pick(random_), b = pick(random_);
        std::snprintf(random, sizeof random, "re%03x%03x", a, b);
        path = folder + "/" + random + extension;
    }
    return path;
}

std::string TOKWset::TempFilePath(const std::string& fileName) const {
    if (tempFolder_.empty()) return {};
    return tempFolder_ + "/" + SafeFileName(fileName);
}

bool TOKWset::IsOwnTempFile(const std::string& path) const {
    std::string folder;
    return !tempFolder_.empty() && SplitEntry(path, folder) && folder == tempFolder_ && RegularNotLink(path);
}

bool TOKWset::IsProgramTempFile(const std::string& path) {
    std::string folder;
    return SplitEntry(path, folder) && LiveTempFolders().count(folder) != 0 && RegularNotLink(path);
}

bool TOKWset::RemoveProgramTempFile(const std::string& path) {
    if (path.empty() || !IsProgramTempFile(path)) return false;
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

void TOKWset::RemoveTempFolder() {
    if (tempFolder_.empty()) return;
    DeleteFolderTree(tempFolder_ + "/tmpa");
    DeleteFolderTree(tempFolder_);
    LiveTempFolders().erase(tempFolder_);
    tempFolder_.clear();
}

}  // namespace tavora
