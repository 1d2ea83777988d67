// Message boxes and the file and shell helpers every subsystem uses.
//
// All boxes go through the responder of platform/Messages.h: the application
// installs the Qt one at start, tests a scripted one. None of these routines
// passes an error on to its caller: a box shows the message and returns; a
// helper answers a neutral value ("", 0, false, the default icon) when the
// system refuses.
//
// Paths are file-system bytes. "\" is accepted as a separator and read as "/"
// (documents and older callers write Windows paths); folder results end with
// "/" where noted.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/Messages.h"

namespace tavora {

// ---- Message boxes -------------------------------------------------------

// Caption of the question boxes; "" until the main window sets it to "TAVORA".
extern std::string QuestionCaption;

void ShowInfo(const std::string& text);     // "Information"; never throws
void ShowWarning(const std::string& text);  // "Warning!"
void ShowError(const std::string& text);    // "Error!"
void ShowMessage(const std::string& text);  // the plain box, the program's title
// idYes or idNo. A question whose Yes loses data passes idNo as the button
// Enter presses.
int AskYesNo(const std::string& text, int defaultButton = idYes);
// idYes, idNo or idCancel; the button Enter presses as for AskYesNo.
int AskYesNoCancel(const std::string& text, int defaultButton = idYes);
int AskYesNoAll(const std::string& text);  // idYes, idNo or idAll
// The same boxes for text in UTF-8: messages that name files (see
// FileNameUnicode) show each letter of the names.
// Details: the whole of a long list the text names in part, shown on
// demand (see MessageRequest).
void ShowWarningUnicode(const std::string& text, const std::string& details = {});
int AskYesNoUnicode(const std::string& text, int defaultButton = idYes);
int AskYesNoCancelUnicode(const std::string& text, int defaultButton = idYes);

// ---- Files and folders ---------------------------------------------------

// Removes the folder with everything in it, read-only entries included.
// Symbolic links are removed as links and never followed, so nothing outside
// the folder is touched. "" does nothing; the root folder, the home folder and
// the folders that contain it are refused. What the system refuses to remove
// stays, silently.
void DeleteFolderTree(const std::string& path);

// Removes the files (and links) directly in the folder; subfolders stay.
void DeleteFolderFiles(const std::string& path);

// True when a file name matches a mask of "*" (any run of characters) and
// "?" (one character), letters compared without case. A mask ending in ".*"
// also takes names without an extension, so "*.*" takes every name.
bool MatchesFileMask(const std::string& name, const std::string& mask);

// The folder plus "/" plus the first name (in name order) matching the mask
// that is not a folder; "" when there is none.
std::string FirstFileMatching(const std::string& folder, const std::string& mask);

// Copies a file over the destination (written under a temporary name and
// renamed into place); true on success.
bool CopyFileOverwrite(const std::string& source, const std::string& destination);

// Size in bytes of the file at `path` (its last part may hold a mask: the
// first match in name order); 0 for a folder or when nothing matches.
std::int64_t FileSizeOf(const std::string& path);

// Command-line argument `firstIndex` followed by each later argument after one
// blank, up to the first empty one; the argument at the index alone when it
// is the last one or beyond. Arguments come from SetCommandLine (main).
std::string JoinParams(int firstIndex);

// ---- Icons ---------------------------------------------------------------
// Icon indexes are positions in the desktop icon list of platform/Desktop.h;
// 3 is the program icon.

// Lower-case extension (with its dot) to icon index; only grows.
extern std::map<std::string, int> FileIconCache;
// Icon look-ups asked of the desktop so far (the program options show it).
extern int ShellIconLookups;

// The folder icon, looked up on the first call.
int FolderIconIndex();
// The icon of a file by its extension alone: 3 for "", ".exe" and names
// without extension; otherwise the cached index, or one look-up that is then
// cached. Nothing is read or written on disk.
int FileIconIndex(const std::string& fileName);
// Stores the index for the file's extension unless it is already known.
void RegisterExtensionIcon(const std::string& fileName, int index);

// ---- Special folders -----------------------------------------------------

// The temporary folder with a trailing "/", created when missing; when it
// still does not exist, an error box says so (the path is returned anyway).
std::string GetTempFolder();
// There is no Windows folder on this system: always "".
std::string GetWindowsFolder();
// The folder of the user's program launchers, with a trailing "/".
std::string GetStartMenuProgramsFolder();

// The special folders of the user, numbered as the callers know them.
enum class TShellFolder : std::uint8_t {
    Desktop = 1,       // XDG desktop folder
    QuickLaunch = 2,   // "" (no such thing)
    SendTo = 3,        // "" (no such thing)
    StartMenu = 4,     // ~/.local/share/applications
    Documents = 5,     // XDG documents folder
    Startup = 6,       // ~/.config/autostart
    Programs = 7,      // ~/.local/share/applications
    Favourites = 8,    // "" (bookmarks belong to the browser)
    ProgramsRoot = 9,  // /opt (one folder per add-on program)
};

// A special folder of the user, without a trailing "/"; "" for a kind that
// has no counterpart here and for any other number.
std::string GetShellFolder(TShellFolder kind);

// ---- Shortcuts -----------------------------------------------------------
// A shortcut is a symbolic link named after the shortcut without the ".lnk"
// that Windows callers give it: "Tavora.lnk" and "Tavora" name the same link.

// Makes folder + name a link to the target. An empty folder means
// GetShellFolder(folderKind); when that is "" nothing is saved. False when
// nothing was saved.
bool CreateShortcut(const std::string& target, const std::string& name, TShellFolder folderKind,
                    const std::string& folder);
// The target of a link; a link path without a folder is taken in
// GetShellFolder(folderKind). "" when it is not a link.
std::string ResolveShortcut(const std::string& linkPath, TShellFolder folderKind);

}  // namespace tavora
