// Links to pages of other hypertexts ("ondix:" file "|" page), the folder
// that "cddrive:" stands for, and the few values read straight from another
// hypertext file.
#include "document/uOKWlinks.h"

#include "foundation/CodePage.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "document/uOKWlistItems.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "foundation/TextConvert.h"
#include "foundation/u3Utils.h"
#include "foundation/uRegOptions.h"

namespace tavora {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view LinkScheme = "ondix:";
constexpr std::string_view CdPrefix = "cddrive:";
constexpr int MaxKinds = 27;

TCdFolderPicker& CdFolderPicker() {
    static TCdFolderPicker picker;
    return picker;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameNameAZ(text.substr(0, prefix.size()), prefix);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Stored paths may use "\"; this system reads "/".
std::string LocalSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool HasDrive(std::string_view path) {
    if (!path.empty() && IsSeparator(path.front())) return true;
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool GoesUp(std::string_view localPath) {
    for (std::string_view part : Components(localPath))
        if (part == "..") return true;
    return false;
}

// The file itself, else a file of the same name in another case in the same
// folder; "" when neither exists.
std::string LocateFile(const std::string& localPath) {
    std::error_code ec;
    if (fs::is_regular_file(localPath, ec)) return localPath;
    const fs::path wanted(localPath);
    const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    const std::string name = wanted.filename().string();
    if (name.empty()) return {};
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!SameNameAZ(it->path().filename().string(), name)) continue;
        std::error_code ec2;
        if (it->is_regular_file(ec2))
            return (wanted.has_parent_path() ? folder / it->path().filename() : it->path().filename()).string();
    }
    return {};
}

bool HasHypertextExtension(const std::string& path) {
    return path.size() >= 4 && SameNameAZ(std::string_view(path).substr(path.size() - 4), ".okw");
}

// ".." taken as the folder above: the path a relative link to a hypertext
// in a folder above the document names. Empty when ".." would climb above
// the path's start.
std::string FollowUpLinkPath(const std::string& local) {
    std::vector<std::string> parts;
    for (std::string_view part : Components(local)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return {};
            parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    std::string out = !local.empty() && local.front() == '/' ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// A path taken from a link. A link that climbs with ".." to an existing
// hypertext file (".okw") reaches it. Otherwise "." and ".." parts are
// dropped so that it names something inside the folders it lists, never
// above them; then the file that exists under that name (another case in
// the same folder) is taken.
std::string ReduceLinkPath(const std::string& path) {
    const std::string local = LocalSeparators(path);
    if (GoesUp(local)) {
        const std::string up = FollowUpLinkPath(local);
        if (!up.empty() && HasHypertextExtension(up)) {
            const std::string found = LocateFile(up);
            if (!found.empty() && HasHypertextExtension(found)) return found;
        }
    }
    std::string reduced;
    if (!local.empty() && local.front() == '/') reduced = "/";
    for (std::string_view part : Components(local)) {
        if (part.empty() || part == "." || part == "..") continue;
        if (!reduced.empty() && reduced.back() != '/') reduced += '/';
        reduced += part;
    }
    const std::string found = LocateFile(reduced);
    return found.empty() ? reduced : found;
}

// Up to 12 characters after "|" as a decimal number: 0 when they are not
// one or are negative.
std::int32_t PageNumber(std::string_view text) {
    text = text.substr(0, 12);
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return 0;
    return value < 0 ? 0 : value;
}

bool ReadAt(THypertextTables& work, std::int64_t position, void* buffer, std::int64_t count) {
    if (position < 0 || count < 0 || position > work.fileSize || work.fileSize - position < count) return false;
    work.file.clear();
    work.file.seekg(position);
    if (!work.file) return false;
    work.file.read(static_cast<char*>(buffer), count);
    return work.file.gcount() == count;
}

bool ReadHeaderOnly(THypertextTables& work) {
    if (work.fileSize < static_cast<std::int64_t>(HeaderBytes)) return false;
    if (!ReadAt(work, 0, work.header.bytes.data(), HeaderBytes)) return false;
    const std::string signature(reinterpret_cast<const char*>(work.header.bytes.data()), 4);
    return UpperAZ(signature) == "RAVO";
}

}  // namespace

void SetCdFolderPicker(TCdFolderPicker picker) { CdFolderPicker() = std::move(picker); }

// ---- links ----

bool TOKWset::ParseHypertextLink(const std::string& link, std::string& file, bool& isThisDocument,
                                 std::int32_t& page) const {
    file.clear();
    if (!StartsWithNoCase(link, LinkScheme)) return false;
    const bool ask = page == -2;
    isThisDocument = false;

    const std::string_view rest = std::string_view(link).substr(StartsWithNoCase(link, "ondix://") ? 8 : 6);
    const std::size_t bar = rest.find('|');
    const std::string stored(rest.substr(0, bar));

    // The path is document text, in the hypertext's code page; the file it
    // names is spelled in the file system's bytes. A link that already holds
    // them (as older versions wrote links to names outside ASCII) is taken
    // as it is when only it names an existing file.
    const int codePage = DocumentCodePage(const_cast<TOKWset&>(*this));
    auto resolve = [&](std::string part, bool& self) {
        if (StartsWithNoCase(part, CdPrefix)) ResolveCdDrive(part, ask, part);
        self = !OKWFileName.empty() && LowerAZ(part) == LowerAZ(OKWFileName);
        if (!self && !part.empty()) {
            if (!HasDrive(part)) part = FolderOf(OKWFileName) + part;
            part = ReduceLinkPath(part);
        }
        return part;
    };
    std::string part = resolve(ToFileName(ToUnicode(stored, codePage)), isThisDocument);
    const bool outsideAscii =
        std::any_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (outsideAscii && !part.empty() && !isThisDocument) {
        std::error_code ec;
        bool rawSelf = false;
        std::string raw = resolve(stored, rawSelf);
        if (raw != part && !fs::exists(part, ec) && fs::exists(raw, ec)) {
            part = std::move(raw);
            isThisDocument = rawSelf;
        }
    }
    file = part;

    // Without a page the caller shows the cover page of the document it ends up on.
    if (bar == std::string_view::npos || bar + 1 == rest.size()) {
        page = -2;
    } else {
        page = PageNumber(rest.substr(bar + 1));
    }
    return true;
}

void TOKWset::ResolveCdDrive(const std::string& path, bool ask, std::string& result) const {
    std::string folder = ReadRegString(CdDriveKey, CdDriveValue);
    if (folder == "notfound") folder.clear();  // the key was never written
    if (folder.empty() && ask) {
        std::string chosen;
        if (CdFolderPicker() && CdFolderPicker()("Please Select CD path / Change CD:", chosen) && !chosen.empty()) {
            folder = chosen;
            WriteRegString(CdDriveKey, CdDriveValue, folder);
        }
    }
    if (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();

    std::string out = path;
    // The search goes on after each folder put in, so a folder whose own name
    // holds the prefix is not replaced again.
    for (std::size_t from = 0;;) {
        const std::size_t at = LowerAZ(out).find(CdPrefix, from);
        if (at == std::string::npos) break;
        const std::string after = out.substr(at + CdPrefix.size());
        const std::string separator = !after.empty() && IsSeparator(after.front()) ? "" : "\\";
        out = out.substr(0, at) + folder + separator + after;
        from = at + folder.size() + separator.size();
    }
    result = out;
}

// ---- another hypertext file ----

bool OpenHypertextFile(const std::string& path, THypertextTables& work) {
    const std::string local = LocalSeparators(path);
    if (local.empty() || GoesUp(local)) return false;
    const std::string found = LocateFile(local);
    if (found.empty()) return false;
    work.file.open(found, std::ios::binary);
    if (!work.file) return false;
    std::error_code ec;
    const auto size = fs::file_size(found, ec);
    if (ec) return false;
    work.fileSize = static_cast<std::int64_t>(size);
    return true;
}

bool ReadHypertextTables(THypertextTables& work) {
    if (!work.file.is_open() || !ReadHeaderOnly(work)) return false;
    if (work.header.At<std::int16_t>(hdr::Version) > 2) return false;
    const int lastKind = work.header.Byte(hdr::LastKind);
    if (lastKind + 1 > MaxKinds) return false;
    const int kinds = lastKind + 1;

    std::vector<std::int32_t> table(static_cast<std::size_t>(kinds) * 3);
    const std::int64_t tablePos = static_cast<std::int64_t>(HeaderBytes);
    if (!ReadAt(work, tablePos, table.data(), static_cast<std::int64_t>(table.size() * 4))) return false;
    std::int32_t length = 0;
    const std::int64_t lengthPos = tablePos + 12LL * kinds;
    if (!ReadAt(work, lengthPos, &length, 4)) return false;
    const std::int64_t start = lengthPos + 4;
    if (length < 0 || start + length > work.fileSize) return false;

    work.offsets.clear();
    work.sizes.clear();
    work.counts.clear();
    for (int k = 0; k < kinds; ++k) {
        const std::int64_t offset = table[3 * std::size_t(k)];
        const std::int64_t size = table[3 * std::size_t(k) + 1];
        const std::int64_t count = table[3 * std::size_t(k) + 2];
        if (offset < 0 || size < 0 || count < 0) return false;
        if (count > 0 && offset + count * size > length) return false;
        work.offsets.push_back(static_cast<std::int32_t>(offset));
        work.sizes.push_back(static_cast<std::int32_t>(size));
        work.counts.push_back(static_cast<std::int32_t>(count));
    }
    work.recordStart = start;
    work.recordLength = length;
    return true;
}

void OtherHypertextPageName(const std::string& file, std::int32_t page, const std::string& suffix, std::string& name) {
    name.clear();
    if (page < 0) return;
    THypertextTables work;
    if (!OpenHypertextFile(file, work) || !ReadHeaderOnly(work)) return;
    if (work.header.At<std::int16_t>(hdr::Version) < 2) {
        name = "LinkToOldHypertext" + suffix;
        return;
    }
    const std::string prefix = work.header.Str(hdr::ExportPrefix, 16);
    if (page == work.header.I32(hdr::CoverPage)) {
        name = prefix + "_index" + suffix;
    } else {
        name = prefix + "_" + IntToHexLower(static_cast<std::uint32_t>(page), 6) + suffix;
    }
}

std::string OtherHypertextPageName(const std::string& file, std::int32_t page, const std::string& suffix) {
    std::string name;
    OtherHypertextPageName(file, page, suffix, name);
    return name;
}

void ReadPageTitleInFile(const std::string& file, std::int32_t id, std::string& title) {
    title.clear();
    if (id < 0) return;
    THypertextTables work;
    if (!OpenHypertextFile(file, work) || !ReadHypertextTables(work)) return;
    const int kind = IdKind(id);
    const std::int32_t index = IdIndex(id);
    if (kind >= static_cast<int>(work.counts.size()) || index >= work.counts[std::size_t(kind)]) return;
    if (kind != testoHtml) return;

    const std::int64_t size = std::min<std::int64_t>(work.sizes[std::size_t(kind)], ObjectRecordBytes);
    const std::int64_t position =
        work.recordStart + work.offsets[std::size_t(kind)] + std::int64_t(index) * work.sizes[std::size_t(kind)];
    std::string record(static_cast<std::size_t>(size), '\0');
    if (size <= static_cast<std::int64_t>(rec::page::Title::offset) || !ReadAt(work, position, record.data(), size))
        return;
    // The title's length byte, clamped to its field and to the bytes read.
    const std::size_t at = rec::page::Title::offset;
    const std::size_t n =
        std::min<std::size_t>({static_cast<unsigned char>(record[at]), rec::page::Title::max, record.size() - at - 1});
    title = record.substr(at + 1, n);
}

std::string ReadPageTitleInFile(const std::string& file, std::int32_t id) {
    std::string title;
    ReadPageTitleInFile(file, id, title);
    return title;
}

}  // namespace tavora
