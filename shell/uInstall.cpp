#include "shell/uInstall.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <string>
#include <vector>

#include "foundation/ATShell.h"
#include "foundation/u3Const.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"

namespace tavora {
namespace {

std::string ProgramPath() { return QCoreApplication::applicationFilePath().toLocal8Bit().toStdString(); }
std::string ProgramFileName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit().toStdString();
}

constexpr const char* kDesktopLink = "TAVORA";

// The key a file type of this program is registered under.
std::string KeyNameOf(const std::string& extension) {
    return extension == ".ftpc" ? "ftp" + ProgramFileName() : ProgramFileName();
}

// Removes the file types this program registered; returns the extensions
// whose type went.
std::vector<std::string> UnregisterFileTypes() {
    std::vector<std::string> removed;
    for (const char* extension : {".okw", ".ftpc"}) {
        TATShell shell;
        shell.SetExtension(extension);
        // Only a type this program wrote is removed; another program's
        // association of the extension, or the desktop's own type, stays.
        if (shell.KeyName.empty() || shell.KeyName != KeyNameOf(extension)) continue;
        shell.Unregister(true, true);
        removed.push_back(extension);
    }
    return removed;
}

// The desktop link the install step offered, when it still leads to this
// program; true when it was removed.
bool RemoveDesktopLink() {
    const std::string folder = GetShellFolder(TShellFolder::Desktop);
    if (folder.empty()) return false;
    const QString link = QFile::decodeName(QByteArray::fromStdString(folder + "/" + kDesktopLink));
    if (!QFileInfo(link).isSymLink()) return false;
    if (QFileInfo(link).canonicalFilePath() != QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return false;
    return QFile::remove(link);
}

void RegisterFileType(const std::string& extension, const std::string& keyName, const std::string& typeName,
                      bool showInNew) {
    TATShell shell;
    shell.SetExtension(extension);
    shell.KeyName = keyName;
    shell.TypeName = typeName;
    shell.IconPath = ProgramPath();
    shell.PathToApp = ProgramPath();
    shell.ShowInNew = showInNew;
    shell.ParamPos = ppBefore;
    shell.ShellCommands.clear();
    shell.Register();
}

}  // namespace

bool DoInit() {
    if (ParamCount() == 0 || !SetupRun || UninstallRun) return true;
    try {
        WriteOptionString("demoShown", "0");
        WriteOptionString("wizOk", "");
        WriteOptionString("LastFile", "");
        WriteOptionString("FolderMonitor", "0");

        UnregisterFileTypes();
        RegisterFileType(".ftpc", KeyNameOf(".ftpc"), "Ondix FTP configuration", false);
        RegisterFileType(".okw", KeyNameOf(".okw"), "Ondix OKW hypertext", true);

        if (AskYesNo("Can I add an icon on the desktop?") == idYes)
            CreateShortcut(ProgramPath(), kDesktopLink, TShellFolder::Desktop, "");
    } catch (const std::exception&) {
        ShowInfo("Warning in DoInit. Make sure you are installing as ADMINISTRATOR, or you may have to reinstall.");
    }
    return true;
}

bool DoDeinst() {
    try {
        // The package manager removes the program and its folders; what the
        // install step registered for this user is what goes here.
        if (AskYesNo("Are you sure you want to uninstall? This removes the file types .okw and .ftpc and the "
                     "desktop link that TAVORA registered for you. Your documents and settings stay; the program "
                     "itself is removed by the package manager.",
                     idNo) != idYes)
            return true;
        std::string removed;
        for (const std::string& extension : UnregisterFileTypes())
            removed += (removed.empty() ? "" : ", ") + std::string("the file type ") + extension;
        if (RemoveDesktopLink()) removed += (removed.empty() ? "" : ", ") + std::string("the desktop link");
        ShowInfo(removed.empty() ? std::string("Nothing was registered by TAVORA: nothing removed.")
                                 : "Removed: " + removed + ".");
    } catch (const std::exception&) {
        ShowInfo("Error in DoDeinst.");
    }
    return true;
}

}  // namespace tavora
