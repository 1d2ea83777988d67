#include "foundation/uSafePath.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <vector>

namespace tavora {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveStart(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') return false;
    const char c = name[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool SplitSafe(std::string_view name, std::vector<std::string_view>& parts) {
    if (name.empty() || IsSeparator(name.front()) || IsDriveStart(name)) return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsSeparator(name[i])) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            if (c < 32 || c == 127) return false;
            continue;
        }
        const std::string_view part = name.substr(start, i - start);
        if (part.empty() || part == "." || part == ".." || part.size() > MaxPathComponentBytes) return false;
        parts.push_back(part);
        start = i + 1;
    }
    return !parts.empty();
}

}  // namespace

std::string SafeFileName(std::string_view name) {
    // Long enough for any name people give; room is left for the "re..."
    // names that make a copy unique.
    constexpr std::size_t MaxNameBytes = 200;
    constexpr std::size_t MaxExtensionBytes = 16;
    const std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    std::string out;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
    if (out.empty() || out == "." || out == "..") return "file";
    if (out.size() > MaxNameBytes) {
        const std::size_t dot = out.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : out.substr(dot);
        if (extension.size() > MaxExtensionBytes) extension.clear();
        out = out.substr(0, MaxNameBytes - extension.size()) + extension;
    }
    return out;
}

bool SafeRelativeName(std::string_view name, std::string* normalized) {
    std::vector<std::string_view> parts;
    if (!SplitSafe(name, parts)) return false;
    if (normalized) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) out += '/';
            out.append(parts[i]);
        }
        *normalized = std::move(out);
    }
    return true;
}

std::string SafeJoin(const std::string& root, std::string_view relative, bool makeFolders) {
    return SafeJoin(root, relative, makeFolders, nullptr);
}

std::string SafeJoin(const std::string& root, std::string_view relative, bool makeFolders,
                     const std::function<bool(const std::string& path)>& knownNoLink) {
    std::vector<std::string_view> parts;
    if (root.empty() || !SplitSafe(relative, parts)) return {};
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        path += '/';
        path.append(parts[i]);
        const bool last = i + 1 == parts.size();
        if (last && knownNoLink && knownNoLink(path)) break;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) return {};
            if (!last && !S_ISDIR(st.st_mode)) return {};
            continue;
        }
        if (errno != ENOENT) return {};
        if (last || !makeFolders) continue;
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    }
    return path;
}

}  // namespace tavora
