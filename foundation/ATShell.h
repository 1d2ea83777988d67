// File-type association: one file extension tied to a program, so that the
// desktop opens files of that type with it.
//
// On this system an association lives in the user's XDG data folder:
//   mime/packages/tavora-<id>.xml  a shared-mime-info type: the type's
//                                   description, icon name and one glob
//                                   "*<extension>" per extension of the type;
//   applications/tavora-<id>.desktop the handler: the program quoted in Exec
//                                   with "%f", the icon, the MIME type, one
//                                   desktop action per extra verb, and the
//                                   type key name and flags in X-Tavora-* keys.
// <id> is KeyName in lower case with anything but letters, digits, ".", "+"
// and "-" turned into "-"; the MIME type is "application/x-<id>". After a
// change the desktop's caches are rebuilt with update-mime-database and
// update-desktop-database when those tools are installed. Types the program
// did not write (".jpg") are read through the desktop's MIME database and
// `xdg-mime query default`; they are never changed or removed.
//
// Extensions, key names, type names and verbs are bytes in the user's code
// page; PathToApp and IconPath are file-system bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// ---- External desktop tools ------------------------------------------------------

// Runs a desktop tool with an argument list (never through a shell), waits
// for it and returns its exit code, with its standard output in *output when
// asked; -1 when the tool is not installed or did not finish.
using TShellCommandRunner =
    std::function<int(const QString& program, const QStringList& arguments, QByteArray* output)>;
// Tests install a fake; an empty function restores running the real tools.
void SetShellCommandRunner(TShellCommandRunner runner);
int RunShellCommand(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

// ---- Helpers ---------------------------------------------------------------------

// Every non-empty text between commas, in order.
std::vector<std::string> SplitCommaList(std::string_view text);

// A Windows-style command line cut after its program: up to and including
// the first ".EXE" (any case) when at least two characters follow it;
// otherwise the whole command.
std::string CutAfterExe(const std::string& command);

// ---- The association component -----------------------------------------------------

enum TParamPos : std::uint8_t { ppBefore, ppAfter };

class TATShell {
public:
    // The settings record of SaveToFile and LoadFromFile.
    static constexpr std::size_t RecordSize = 1539;

    TATShell() = default;
    virtual ~TATShell() = default;

    std::string KeyName;            // names the type (its MIME type and files)
    std::string IconPath;           // icon file or icon-theme name
    std::string TypeName;           // the type's description
    bool ShowInNew = false;         // offered by the desktop's "New document" menu
    std::string PathToApp;          // the program, without arguments
    std::string ShellCommands;      // extra verbs: verb "|" parameters "," ...
    TParamPos ParamPos = ppBefore;  // a verb's parameters before or after the file
    bool QuickView = false;

    const std::string& Extension() const { return extension_; }
    // Stores the extension and reads its current association.
    void SetExtension(const std::string& extension);

    // Normalises Extension (lower case, leading ".") and fills the other
    // properties from the desktop; clears them and returns false when the
    // extension is not registered.
    bool ReadAssociation();
    // The program that opens files of Extension, or the type's description
    // when no program is set for it; "" for an unregistered extension.
    void GetAssociatedApp(std::string& path);

    // KeyName and Extension set (and not "."), IconPath and TypeName set,
    // and the program file exists.
    bool CanRegister() const;
    // Writes the association when CanRegister, then rebuilds the caches.
    void Register();
    // removeKeys: the type and its files go; otherwise only the extension
    // leaves the type. notify: rebuild the caches afterwards.
    void Unregister(bool removeKeys, bool notify);

    // The record of 1539 bytes in a file (written in one piece). False, with
    // the error box "Could not open " + name, when the file cannot be written.
    virtual bool SaveToFile(const std::string& fileName);
    // Reads the record, then ReadAssociation for the loaded extension and
    // returns its result. A file that cannot be opened or is shorter than a
    // record shows "Could not open " + name and changes nothing.
    virtual bool LoadFromFile(const std::string& fileName);
    // Copies the registered association of Extension into a backup kept
    // under the key path; false when the extension is not registered.
    virtual bool BackupToKey(const std::string& keyPath);
    // Registers the association kept under the key path for Extension again;
    // false when there is no such backup.
    virtual bool RestoreFromKey(const std::string& keyPath);

    // The record itself. Strings are a length byte and 255 bytes (longer
    // values are cut; unused bytes are 0).
    std::string SettingsRecord() const;
    // Takes the properties from a record; false, changing nothing, for data
    // of another size.
    bool ApplySettingsRecord(std::string_view record);

    // Where an association of the given key name is written in the user's
    // XDG data folder, and its MIME type.
    static QString MimeTypeFor(const std::string& keyName);
    static QString PackagePathFor(const std::string& keyName);
    static QString DesktopPathFor(const std::string& keyName);

protected:
    // Writes the association under the data folder `root`, after checking
    // the program (a missing one shows "Error: Program not found: " + path
    // and writes nothing). False when nothing could be written.
    bool WriteAssociation(const QString& root, const std::string& extension, const std::string& program, bool showInNew,
                          const std::string& typeName, const std::string& keyName, const std::string& iconPath);
    void DeleteAssociation();
    void UnlinkExtension();
    // Rebuilds the desktop's MIME and handler caches of the data folder.
    void NotifyDesktop();

private:
    bool ReadFrom(const QString& root);
    void ClearAssociation();
    void NormaliseExtension();

    std::string extension_;
};

}  // namespace tavora
