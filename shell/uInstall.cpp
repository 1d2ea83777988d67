#include "shell/uInstall.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <exception>
#include <string>

#include "foundation/ATShell.h"
#include "foundation/u3Const.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"

namespace tavora {
namespace {

std::string ProgramPath() { return QCoreApplication::applicationFilePath().toLocal8Bit().toStdString(); }
std::string ProgramFileName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit().toStdString(); }

void UnregisterFileTypes() {
    for (const char* extension : {".okw", ".ftpc"}) {
        TATShell shell;
        shell.SetExtension(extension);
        std::string app;
        shell.GetAssociatedApp(app);
        // Only a type this program wrote is removed; another program's
        // association of the extension stays.
        if (!shell.KeyName.empty()) shell.Unregister(true, true);
    }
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
        RegisterFileType(".ftpc", "ftp" + ProgramFileName(), "Ondix FTP configuration", false);
        RegisterFileType(".okw", ProgramFileName(), "Ondix OKW hypertext", true);

        if (AskYesNo("Can I add an icon on the desktop?") == idYes) CreateShortcut(ProgramPath(), "TAVORA", 1, "");
    } catch (const std::exception&) {
        ShowInfo("Warning in DoInit. Make sure you are installing as ADMINISTRATOR, or you may have to reinstall.");
    }
    return true;
}

bool DoDeinst() {
    try {
        // No folder is removed, so the parentheses stay empty.
        if (AskYesNo("Are you sure you want to uninstall? This will delete all TAVORA folder. ()") != idYes) return true;
        UnregisterFileTypes();
    } catch (const std::exception&) {
        ShowInfo("Error in DoDeinst.");
    }
    return true;
}

}  // namespace tavora
