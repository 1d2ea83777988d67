// What the file browser controls (file list, drive combo, folder tree) know
// without a window: file attributes and folder searches as the browsers see
// them, size and date texts, the entry order, shell names and icons, new
// folder names, renaming, and the test whether a folder takes new files.
//
// File attributes keep the numbering callers compare against. On this system
// a name starting with "." is hidden, a file without the owner's write
// permission is read-only, and anything that is neither a regular file, a
// folder nor a symbolic link (devices, pipes, sockets) counts as a system
// file. There is no archive attribute here. Symbolic links are the
// shortcuts: they are never followed by a search.
//
// Paths are file-system bytes, "/" separated.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// ---- Unit options ----------------------------------------------------------------

// 1: file lists re-read their folder every 5000 ms and ask the shell for the
// full details of the first 200 files of each search. The program options
// set it from the setting "FolderMonitor".
extern int FolderMonitorOption;
// True: the drive list does not ask slow drives (removable, optical,
// network) for their size. The program options set it from "SuppressDrive".
extern bool SuppressDriveOption;

// ---- Attributes and searches ---------------------------------------------------

inline constexpr std::uint32_t faReadOnly = 0x01;
inline constexpr std::uint32_t faHidden = 0x02;
inline constexpr std::uint32_t faSysFile = 0x04;
inline constexpr std::uint32_t faDirectory = 0x10;
inline constexpr std::uint32_t faArchive = 0x20;
inline constexpr std::uint32_t faNormal = 0x80;

struct TSearchRec {
    std::string name;             // the entry's name in its folder
    std::uint32_t attr = 0;       // fa* bits; 0 for a plain file
    std::int64_t size = 0;        // bytes (of the link itself for a link)
    std::int64_t modifiedMs = 0;  // last write, ms since 1970 UTC
    bool link = false;            // a symbolic link (a shortcut)
};

// Attributes of a directory entry; a link is looked at itself, not followed.
// False when the entry does not exist.
bool ReadSearchRec(const std::string& path, TSearchRec& rec);

// Searches a folder as the platform's search does: "." and ".." first, then
// the other entries in name order whose names match the pattern (letters
// compared without case; "*.*" takes every name). Hidden, system and folder
// entries are left out unless the attribute set asks for them; read-only
// entries are always returned. False when the folder cannot be read.
bool FindFiles(const std::string& folder, const std::string& pattern, std::uint32_t attributes,
               std::vector<TSearchRec>& found);

// The patterns of a mask: every non-empty text between ";".
std::vector<std::string> SplitMask(std::string_view mask);

// ---- Texts ----------------------------------------------------------------------

// A number in the general format with `precision` significant digits: fixed
// notation without trailing zeros, or scientific ("1.02E3") when the number
// has more digits before the point than the precision. "." separates.
std::string FormatFloatGeneral(double value, int precision);

// A file's size for the list: "" for a folder, the bare number below 100000,
// whole kilobytes below 1024 KB ("97 KB"), then megabytes ("1 MB", "1.5 MB")
// and gigabytes with two decimals ("1.50 GB").
std::string FormatFileSize(std::int64_t bytes, std::uint32_t attributes);
// A disk's size: "" when negative, "n Byte(s)", then KByte, MByte, GByte.
std::string FormatDiskSize(std::int64_t bytes);
// Local time in the user's short date format, two blanks and the user's time
// format without seconds.
QString FormatFileTime(std::int64_t modifiedMs);

// ---- Shell names and icons --------------------------------------------------------

// What the shell tells about a path: the name to show, the type's name and
// the icon's index in the desktop icon list (platform/Desktop.h). A drive's
// root shows its path; a folder or file its own name. Counts one
// ShellIconLookups. ok is false when the path does not exist.
struct TShellInfo {
    bool ok = false;
    QString displayName;
    QString typeName;
    int icon = 0;
};
TShellInfo GetShellInfo(const std::string& path);

// The name a drive shows: its root without the trailing "/" ("/" for the
// root folder).
QString DriveDisplayName(const std::string& root);

// ---- Order ---------------------------------------------------------------------

// What the entry order looks at. Kinds are "dir", "drive", "file", "link".
struct TFileListKey {
    std::string kind;
    std::string caption;                   // the caption's bytes
    std::int64_t size = 0;                 // file size; a drive's disk size
    std::int64_t freeBytes = 0;            // a drive's free space
    std::string typeName;                  // a drive's type name
    std::optional<std::int64_t> modified;  // shown modification time, if any
};

// Compares two entries for the order value (negative: the whole result
// reversed, kinds included). Kinds come first ("dir" < "drive" < "file" < "link"), then
//   0 the captions with A to Z folded to lower case, byte by byte;
//   1 the sizes, smaller first (drives: the type names);
//   2 the extensions folded, then the captions folded (drives: disk sizes);
//   3 the modification times, newer first; entries without one last;
//   4 drives' free space, smaller first;
// any other value: equal. Returns <0, 0 or >0.
int CompareFileListEntries(const TFileListKey& a, const TFileListKey& b, int order);

// ---- Changing the file system ------------------------------------------------------

// The first of folder + base, folder + base + " (1)", " (2)" ... that does
// not exist yet. folder ends with "/".
std::string FirstFreeFolderName(const std::string& folder, const std::string& base);

// True for a name a file or folder may be renamed to: not empty, no "/" or
// "\" (read as a separator elsewhere), no NUL, and neither "." nor "..".
bool IsValidEntryName(const std::string& name);

// Renames the entry at oldPath to newName in the same folder. Refuses an
// invalid name and a name that already exists (it is never replaced, not
// even by a rename racing with another program). True and newPath set on
// success.
bool RenameEntry(const std::string& oldPath, const std::string& newName, std::string& newPath);

// The folders a path names that are not there yet, the outermost first:
// the ones making the path would add.
std::vector<std::string> MissingFolders(const std::string& folder);
// Removes the folders of such a list that are still empty, innermost first:
// what a failed step made, and nothing it did not.
void RemoveEmptyFolders(const std::vector<std::string>& made);

// Proves the folder takes new files: its missing folders are made, a
// one-line file under a fresh unique name is written there, found again and
// removed, and the folders made for the check are removed again (the check
// leaves nothing; the step that writes makes them). True when that worked;
// otherwise `reason`, when given, says what happened and where, in the
// system's words.
bool ProbeWritableFolder(const std::string& folder, std::string* reason = nullptr);

}  // namespace tavora
