// The desktop as the program sees it on Linux: the command line, starting
// programs and opening documents, icons by file type, the user's folders, and
// the few file-system operations that must not follow symbolic links or leave
// half-written files behind. QtCore and QtGui only; no widgets.
//
// File paths in the std::string functions are file-system bytes (what the
// kernel takes), "/" separated.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// ---- Command line --------------------------------------------------------

// main() hands its arguments over once; the program name comes first.
void SetCommandLine(std::vector<std::string> arguments);
void SetCommandLine(int argc, const char* const* argv);
// Number of arguments after the program name.
int ParamCount();
// Argument `index`; 0 is the program; "" outside the list.
std::string ParamStr(int index);

// ---- Starting programs and opening documents -----------------------------

// Starts a program with an argument list (never through a shell) without
// waiting for it; true when it started.
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;

// Replaces the launcher; an empty one restores QProcess::startDetached.
// Tests install a recording launcher so nothing is ever started.
void SetProgramLauncher(ProgramLauncher launcher);
bool LaunchDetached(const QString& program, const QStringList& arguments);

// Opens a file, folder or address with the desktop's default application
// (xdg-open). False for an empty argument or when it could not be started.
bool OpenWithDesktop(const QString& pathOrUrl);

// ---- Icons ---------------------------------------------------------------

// The program keeps one process-wide list of icons, each an icon-theme name
// with a more generic fallback; an icon index is a position in it and stays
// valid for the whole run. The first entries are fixed; DefaultIconIndex is
// the icon of programs and of files whose type is unknown to the program.
inline constexpr int DefaultIconIndex = 3;

// Index of the icon for a file's type, decided by its extension alone (the
// file is neither read nor needed).
int IconIndexForExtension(const QString& fileName);
// Index of the icon for a folder.
int IconIndexForFolder(const QString& path);
int IconCount();
// Theme name and fallback name of an index; "" outside the list.
QString IconName(int index);
QString IconFallbackName(int index);

// ---- Folders -------------------------------------------------------------

// The system's temporary folder (the environment's temp root), without a
// trailing "/".
QString TempPath();

enum class UserFolder {
    Desktop,       // XDG desktop folder
    Documents,     // XDG documents folder
    Applications,  // where per-user launchers live (~/.local/share/applications)
    Autostart,     // programs started at log-in (~/.config/autostart)
};
// The folder without a trailing "/"; it may not exist yet.
QString UserFolderPath(UserFolder folder);

// ---- File system ---------------------------------------------------------

// True for paths a tree removal must never touch: "", the root folder, the
// user's home folder and every folder that contains it, also when written
// with trailing separators, "." or ".." segments, or reached through links.
bool IsProtectedFolder(const std::string& path);

// Removes a folder with everything in it. Symbolic links are removed as
// links; nothing outside the folder is ever touched. Entries that cannot be
// removed are left; protected folders (above) are refused. A path that is
// itself a symbolic link loses only the link.
void RemoveTree(const std::string& path);

// Copies a regular file over `destination`: the copy is written completely
// under a temporary name beside it, synced and renamed into place, so a
// failed copy leaves any previous destination as it was. Keeps the source's
// permission bits and modification time.
bool CopyFileReplacing(const std::string& source, const std::string& destination);

// The file a path leads to once its symbolic links are followed, also when
// that file does not exist yet (a dangling link leads to the name it
// holds), the way the kernel follows them: a relative link is taken from
// the folder the kernel found it in, as that folder really is (reached
// through a linked folder, its ".." is the real folder's parent). The path
// itself when it is no link; otherwise the file in its real folder, or the
// name the link holds when that folder is missing. Only the last component
// is followed: the folders on the way are the system's to resolve. Where
// the links go round in a circle (or too deep) the last link reached comes
// back, which is still a link: writers refuse it.
std::string FollowLinks(const std::string& path);

// Why the file at `path` must not be written over: EACCES for a regular
// file with none of its write permission bits set (the user made it
// read-only; the system would let root write it all the same, the program
// does not), or the system's answer when it does not let this user write it
// (EACCES, EPERM, EROFS); EPERM also where the folder is sticky (shared, as
// /tmp) and neither the file nor the folder is the user's: the system lets
// such a file be written but never replaced by a new one, and a save that
// went ahead would fail only at its last step. 0 when nothing is there, when
// it is no regular file, or when it may be written. A link is followed.
// Every writer that replaces a file asks this first, so that a folder the
// user may write does not let a read-only file in it be replaced without a
// word, and a save that cannot end leaves nothing behind.
int ReadOnlyFileError(const std::string& path);

// Gives the new file open at `fd`, about to replace a file, that file's
// owner and group where the system allows it, each on its own: root keeps
// both; a member of the old file's group who cannot give the file away
// still gives it that group, so that a file shared by a group stays the
// group's whoever wrote it last. Call it before setting the mode, which a
// change of owner may clear. Nothing is reported: what cannot be kept is
// left as the system made it.
void KeepOwnerAndGroup(int fd, unsigned owner, unsigned group);

// Writes `bytes` to `path` the same way: a complete file beside it, synced
// and renamed into place, so a failed write leaves the previous file as it
// was. An existing regular file keeps its permission bits and, where the
// system allows it, its owner and group; a new one is made asking for
// `newFileMode` (UserFileMode for the files the user names), which the
// user's umask cuts as it cuts every program's. A symbolic link at the
// place is followed (FollowLinks): the file it leads to is written with
// that file's own safety (the new file is made beside it, its permissions
// are asked), and the link stays as it was. A dangling link gets its file
// made; a circle of links is refused (NotCreated, ELOOP); no folder is
// ever made. A file ReadOnlyFileError refuses is left as it is
// (NotCreated, errno set). Every file the user names goes through here;
// the many files of an export into a folder go through TAtomicWriteBatch,
// which follows no link.
enum class TAtomicWrite { Written, NotCreated, NotWritten };
// What a new file the user names asks for, as every program asks it: the
// umask leaves 0644 of it under the usual 022, 0600 under 077. Files the
// program keeps for the user alone ask for 0600.
inline constexpr unsigned UserFileMode = 0666;
TAtomicWrite WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode);

// The many files of one export, each written as WriteFileAtomically writes
// it (a complete file beside it, put into place under its name) but without
// a sync of its own. A file whose bytes are already there is left alone (not
// rewritten, its time kept). The batch's own files are made durable by a
// thread beside the writer: it starts each written file's writing out and
// waits for its data, so that the export does not wait for the disk page by
// page. Finish waits for that thread, then syncs each folder written into,
// which also commits the files' metadata. Nothing of other programs is
// waited for, and a syncing write per file is not paid.
// How durable a batch makes its files.
enum class TDurability {
    // As the user's own files: on the disk when Finish returns true.
    Durable,
    // For a folder the program makes for itself and throws away after use
    // (the export a publication sends, a browser preview): each file is still
    // complete before it takes its name and every write and close is
    // checked, but nothing is flushed to the disk. After a crash the folder
    // is of no use to anyone, so waiting for the disk buys nothing.
    Scratch,
};

class TAtomicWriteBatch {
public:
    explicit TAtomicWriteBatch(TDurability durability = TDurability::Durable);
    // Syncs what was written when Finish was not called; the result is lost,
    // so a caller that must know calls Finish.
    ~TAtomicWriteBatch();
    TAtomicWriteBatch(const TAtomicWriteBatch&) = delete;
    TAtomicWriteBatch& operator=(const TAtomicWriteBatch&) = delete;

    TAtomicWrite Write(const std::string& path, std::string_view bytes, unsigned newFileMode);
    // True when no link can be at `path` but one another program put there
    // meanwhile: when the batch first came to its folder (it lists it then,
    // or now) the name was free or a regular file, or the batch has written
    // it since. A free name is not looked up again before its file is made.
    bool IsKnownNoLink(const std::string& path);
    // From here on Write only takes a copy of the bytes and returns: the
    // comparison with what is there and the writing are done by `threads`
    // writer threads, each file as Write does it (a file is complete before
    // it takes its name; the same name always goes to the same thread, in
    // the order written). A failure is then known later: once one is, Write
    // takes nothing more and fails with its errno, FailedPathSoFar names
    // that file, and Finish reports it (FailedWriting true). A batch of many
    // files spends its time in the system's file calls; this lets the caller
    // make the next file meanwhile. Without a thread to be had, Write goes
    // on writing itself.
    void WriteBehind(unsigned threads);
    // True when everything written is on the disk. Otherwise FailedPath
    // names the first file or folder that could not be synced (errno set):
    // what was written there may be lost in a crash.
    bool Finish();
    const std::string& FailedPath() const { return failedPath_; }
    // True when the failure FailedPath names was the writing of the file
    // (behind the caller), not its sync.
    bool FailedWriting() const { return failedWriting_; }
    // While writing behind: the file a writer thread failed on so far, ""
    // when none has (the failure Write last reported is this one).
    std::string FailedPathSoFar() const;
    // The files handed to Write that are not there as handed: their writing
    // failed, or came after a failure while writing behind. Complete once
    // Finish has run.
    const std::vector<std::string>& NotWritten() const { return notWritten_; }
    // How many files were written, and how many were found unchanged.
    std::size_t WrittenCount() const { return writtenCount_; }
    std::size_t UnchangedCount() const { return unchangedCount_; }

private:
    struct TFlusher;  // the thread that writes the files out, in the .cpp
    void Fail(const std::string& path, int error);
    std::unique_ptr<TFlusher> flusher_;
    struct TFolders;  // the folders written into, in the .cpp
    std::unique_ptr<TFolders> folders_;
    struct TWriters;  // the threads writing behind the caller, in the .cpp
    std::unique_ptr<TWriters> writers_;
    struct TFolderState;
    TFolderState& FolderState(const std::string& path);
    TAtomicWrite WriteNow(const std::string& path, std::string_view bytes, unsigned newFileMode, bool free,
                          std::atomic<bool>& written);
    void StopWriters();
    std::string failedPath_;
    std::vector<std::string> notWritten_;
    int firstError_ = 0;
    std::size_t writtenCount_ = 0, unchangedCount_ = 0;
    bool finished_ = false;
    bool failedWriting_ = false;
    TDurability durability_;
};

// The steps of the atomic writers ("create", "write", "rename", "sync",
// and in a batch's Finish "flush" per file and "sync" per folder) ask this
// seam first with the step and the path; a
// non-zero answer is taken as the errno the system gave. Tests fail chosen
// steps with it; nullptr lets every step run.
using TFileStepSeam = std::function<int(const std::string& step, const std::string& path)>;
void SetFileStepSeam(TFileStepSeam seam);

// Makes `link` a symbolic link to `target`, replacing a link of that name;
// false when another kind of file has the name or the link cannot be made.
bool MakeSymbolicLink(const std::string& target, const std::string& link);
// The target a symbolic link points at; "" when `link` is not one.
std::string ReadSymbolicLink(const std::string& link);

}  // namespace tavora
