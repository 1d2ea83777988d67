#include "foundation/uflviewCore.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/TextConvert.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"

namespace tavora {

int FolderMonitorOption = 1;
bool SuppressDriveOption = true;

namespace {

char FoldAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string FoldAZ(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldAZ(c);
    return out;
}

std::string BaseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The extension as the platform reads it: from the last "." on.
std::string_view ExtensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

int Sign(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareText(const std::string& a, const std::string& b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Digits and decimal exponent of a value rounded to `precision` significant
// digits: value = 0.D * 10^(exponent + 1), D without trailing zeros.
void Decimal(double value, int precision, std::string& digits, int& exponent) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
    const std::string text = buffer;
    const std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    exponent = std::atoi(text.c_str() + e + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// Fixed notation with `precision` significant digits and exactly `decimals`
// digits after the point (fewer significant digits leave zeros).
std::string FormatFloatFixed(double value, int precision, int decimals) {
    std::string digits;
    int exponent = 0;
    Decimal(value, precision, digits, exponent);
    if (exponent + 1 > precision) return FormatFloatGeneral(value, precision);
    const int allowed = std::max(0, std::min(decimals, precision - (exponent + 1)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", allowed, value);
    std::string text = buffer;
    if (decimals > 0) {
        if (allowed == 0) text += '.';
        text.append(static_cast<std::size_t>(decimals - allowed), '0');
    }
    return text;
}

}  // namespace

// ---- Attributes and searches ---------------------------------------------------

bool ReadSearchRec(const std::string& path, TSearchRec& rec) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    rec = TSearchRec{};
    rec.name = BaseName(path);
    rec.link = S_ISLNK(st.st_mode);
    if (S_ISDIR(st.st_mode))
        rec.attr |= faDirectory;
    else if (!S_ISREG(st.st_mode) && !rec.link)
        rec.attr |= faSysFile;
    if (!rec.name.empty() && rec.name[0] == '.' && rec.name != "." && rec.name != "..") rec.attr |= faHidden;
    if (!rec.link && (st.st_mode & S_IWUSR) == 0) rec.attr |= faReadOnly;
    rec.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    rec.modifiedMs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
}

bool FindFiles(const std::string& folder, const std::string& pattern, std::uint32_t attributes,
               std::vector<TSearchRec>& found) {
    std::string dir = folder.empty() ? std::string("./") : folder;
    if (dir.back() != '/') dir += '/';
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), {".", ".."});

    const std::uint32_t excluded = ~attributes & (faHidden | faSysFile | faDirectory);
    for (const std::string& name : names) {
        if (!MatchesFileMask(name, pattern)) continue;
        TSearchRec rec;
        if (!ReadSearchRec(dir + name, rec)) continue;  // gone meanwhile
        rec.name = name;
        if (rec.attr & excluded) continue;
        found.push_back(std::move(rec));
    }
    return true;
}

std::vector<std::string> SplitMask(std::string_view mask) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    while (start <= mask.size()) {
        std::size_t end = mask.find(';', start);
        if (end == std::string_view::npos) end = mask.size();
        if (end > start) patterns.emplace_back(mask.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

// ---- Texts ----------------------------------------------------------------------

std::string FormatFloatGeneral(double value, int precision) {
    if (precision < 1) precision = 1;
    if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : std::string("NAN");
    std::string digits;
    int exponent = 0;
    Decimal(value, precision, digits, exponent);
    std::string text = value < 0 ? "-" : "";
    if (exponent + 1 > precision || std::fabs(value) < 0.00001) {
        text += digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        text += "E" + std::to_string(exponent);
        return text;
    }
    if (exponent < 0) {
        text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        return text;
    }
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) return text + digits + std::string(whole - digits.size(), '0');
    return text + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string FormatFileSize(std::int64_t bytes, std::uint32_t attributes) {
    if (attributes & faDirectory) return {};
    if (bytes < 100000) return std::to_string(bytes);
    if (bytes / 1024 < 1024) return std::to_string(bytes / 1024) + " KB";
    // Single precision, as the sizes have always been worked out.
    const float megabytes = static_cast<float>(bytes) / 1048576.0f;
    if (megabytes < 1024.0f) return FormatFloatGeneral(megabytes, 3) + " MB";
    const float gigabytes = static_cast<float>(bytes) / 1073741824.0f;
    return FormatFloatFixed(gigabytes, 4, 2) + " GB";
}

std::string FormatDiskSize(std::int64_t bytes) {
    if (bytes < 0) return {};
    if (bytes <= 99999) return std::to_string(bytes) + " Byte(s)";
    const double b = static_cast<double>(bytes);
    if (bytes <= 103809023) return FormatFloatGeneral(b / 1024.0, 3) + " KByte";
    if (bytes > 1073741823) return FormatFloatGeneral(b / 1073741824.0, 3) + " GByte";
    return FormatFloatGeneral(b / 1048576.0, 3) + " MByte";
}

QString FormatFileTime(std::int64_t modifiedMs) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(modifiedMs).toLocalTime();
    const QLocale locale = QLocale::system();
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Some locales put seconds into the short format as well.
    for (const char* seconds : {":ss", ".ss", ":s", ".s"}) time.remove(FromUtf8(seconds));
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), time);
}

// ---- Shell names and icons --------------------------------------------------------

QString DriveDisplayName(const std::string& root) {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return FromFileName(r);
}

TShellInfo GetShellInfo(const std::string& path) {
    ++ShellIconLookups;
    TShellInfo info;
    const QFileInfo file(FromFileName(path));
    if (path.empty() || !file.exists()) return info;
    info.ok = true;
    static const QMimeDatabase mimes;
    if (file.isDir()) {
        // A drive is named by its root; a folder by its own name.
        info.displayName = (path.back() == '/' || path == "/") ? DriveDisplayName(path) : FromFileName(BaseName(path));
        info.typeName = mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment();
        info.icon = IconIndexForFolder(file.filePath());
    } else {
        info.displayName = FromFileName(BaseName(path));
        const QMimeType type = mimes.mimeTypeForFile(info.displayName, QMimeDatabase::MatchExtension);
        info.typeName = type.isDefault() ? QString() : type.comment();
        info.icon = IconIndexForExtension(info.displayName);
    }
    return info;
}

// ---- Order ---------------------------------------------------------------------

namespace {

int CompareSameKind(const TFileListKey& a, const TFileListKey& b, int order) {
    const bool drives = a.kind == "drive";
    switch (order < 0 ? -order : order) {
        case 0: return CompareText(FoldAZ(a.caption), FoldAZ(b.caption));
        case 1: return drives ? CompareText(FoldAZ(a.typeName), FoldAZ(b.typeName)) : Sign(a.size, b.size);
        case 2: {
            if (drives) return Sign(a.size, b.size);
            const int byExtension = CompareText(FoldAZ(ExtensionOf(a.caption)), FoldAZ(ExtensionOf(b.caption)));
            return byExtension != 0 ? byExtension : CompareText(FoldAZ(a.caption), FoldAZ(b.caption));
        }
        case 3:
            // Newer first; entries listed without a date come after the dated ones.
            if (a.modified && b.modified) return Sign(*b.modified, *a.modified);
            return a.modified ? -1 : (b.modified ? 1 : 0);
        case 4: return drives ? Sign(a.freeBytes, b.freeBytes) : 0;
        default: return 0;
    }
}

}  // namespace

int CompareFileListEntries(const TFileListKey& a, const TFileListKey& b, int order) {
    const int result = CompareText(a.kind, b.kind) != 0 ? CompareText(a.kind, b.kind) : CompareSameKind(a, b, order);
    return order < 0 ? -result : result;
}

// ---- Changing the file system ------------------------------------------------------

std::string FirstFreeFolderName(const std::string& folder, const std::string& base) {
    std::string candidate = folder + base;
    // Any entry of that name blocks it: a file named like the folder would
    // make creating the folder fail.
    for (int n = 1; EntryExists(candidate); ++n) candidate = folder + base + " (" + std::to_string(n) + ")";
    return candidate;
}

bool IsValidEntryName(const std::string& name) {
    static const std::string separatorsAndNul("/\\\0", 3);
    return !name.empty() && name != "." && name != ".." && name.find_first_of(separatorsAndNul) == std::string::npos;
}

bool RenameEntry(const std::string& oldPath, const std::string& newName, std::string& newPath) {
    if (!IsValidEntryName(newName)) return false;
    std::string old = oldPath;
    while (old.size() > 1 && old.back() == '/') old.pop_back();
    if (!EntryExists(old)) return false;
    const std::string target = FolderOf(old) + newName;
    if (target == old) {
        newPath = old;
        return true;
    }
    // Renaming here would silently replace an existing entry: ask the kernel
    // to refuse instead, so no other program can slip a file in between.
    if (renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        newPath = target;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that flag: check, then rename.
    if (EntryExists(target) || rename(old.c_str(), target.c_str()) != 0) return false;
    newPath = target;
    return true;
}

std::vector<std::string> MissingFolders(const std::string& folder) {
    std::vector<std::string> missing;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    while (!path.empty() && path != "/") {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) break;
        missing.insert(missing.begin(), path);
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) break;
        path.resize(slash);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
    }
    return missing;
}

void RemoveEmptyFolders(const std::vector<std::string>& made) {
    const int saved = errno;
    // rmdir removes only an empty folder: anything put there meanwhile stays.
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
    errno = saved;
}

bool ProbeWritableFolder(const std::string& folder, std::string* reason) {
    auto fail = [&](int error, const std::string& what) {
        if (reason) *reason = std::string(std::strerror(error ? error : EIO)) + " " + what;
        return false;
    };
    if (reason) reason->clear();
    if (folder.empty()) return fail(ENOENT, "(no folder named)");
    std::string dir = folder;
    if (dir.back() != '/') dir += '/';
    const std::vector<std::string> missing = MissingFolders(dir);
    std::vector<std::string> made;
    struct Cleanup {
        std::vector<std::string>& made;
        ~Cleanup() { RemoveEmptyFolders(made); }
    } cleanup{made};
    for (const std::string& level : missing) {
        if (::mkdir(level.c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;
            return fail(errno, "making the folder " + level);
        }
        made.push_back(level);
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return fail(errno, "opening the folder " + dir);
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR, "opening the folder " + dir);
    // A fresh name: a fixed one could be a file of the user's.
    std::string name = dir + "_tmp.test.XXXXXX.txt";
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) return fail(errno, "writing in the folder " + dir);
    static const char line[] = "test\n";
    errno = 0;
    const bool written = write(fd, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
    int error = written ? 0 : errno;
    const bool closed = close(fd) == 0;
    if (written && !closed) error = errno;
    const bool found = EntryExists(name);
    unlink(name.c_str());
    if (!written || !closed) return fail(error, "writing " + name);
    if (!found) return fail(ENOENT, "reading back " + name);
    return true;
}

}  // namespace tavora
