#include "shell/uStartup.h"

#include "foundation/uDataFolders.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QWidget>
#include <cctype>

#include "foundation/u3Const.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/TextBytes.h"
#include "shell/u3FormTips.h"
#include "shell/u3abouts.h"
#include "shell/uInstall.h"
#include "shell/uOptionDefaults.h"

#ifndef TAVORA_VERSION
#define TAVORA_VERSION "3.0"
#endif

namespace tavora {

std::string AppTitle;
std::string ProgramVersionText(VersionText);

namespace {

TCommandLine startCommandLine;
std::string programFolderOverride;
QPointer<QWidget> aboutWindow;
QPointer<QWidget> tipWindow;

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The switch words a first argument may carry. "INIT" counts by its first
// four letters (what follows still makes an install run).
bool IsSwitchWord(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return word.rfind("INIT", 0) == 0 || word == "DEINST" || word == "HELP" || word == "PRINT" || word == "PONDIX" ||
           word == "PFTP";
}

// Arguments from `first` joined by one blank, stopping at the first empty one.
std::string Join(const std::vector<std::string>& arguments, std::size_t first) {
    if (first >= arguments.size()) return {};
    std::string text = arguments[first];
    for (std::size_t i = first + 1; i < arguments.size() && !arguments[i].empty(); ++i) text += ' ' + arguments[i];
    return text;
}

// The document named from `first` on. The system keeps a path with blanks in
// one argument, so when the joined text is no file but the single argument
// is, the single argument is the document.
std::string DocumentFrom(const std::vector<std::string>& arguments, std::size_t first,
                         const std::function<bool(const std::string&)>& fileExists) {
    std::string joined = Join(arguments, first);
    if (first < arguments.size() && joined != arguments[first] && !fileExists(joined) && fileExists(arguments[first]))
        return arguments[first];
    return joined;
}

const std::string builtInTips =
#include "shell/uStartupTips.inc"

}  // namespace

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                             const std::function<bool(const std::string&)>& fileExists) {
    TCommandLine line;
    if (arguments.empty()) return line;
    line.hasArguments = true;
    const std::string& first = arguments.front();

    const bool isSwitch =
        !first.empty() && first[0] == '/' && !fileExists(first) && IsSwitchWord(Upper(first.substr(1)));
    if (!isSwitch) {
        // An empty first argument stands for nothing: the name follows it.
        line.documentName =
            first.empty() ? DocumentFrom(arguments, 1, fileExists) : DocumentFrom(arguments, 0, fileExists);
        return line;
    }

    line.switchWord = Upper(first.substr(1));
    line.installRun = line.switchWord.rfind("INIT", 0) == 0;
    line.uninstallRun = line.switchWord == "DEINST";
    line.setupRun = line.installRun || line.uninstallRun;
    line.presentation = line.switchWord == "INIT";
    line.helpMode = line.switchWord == "HELP";
    if (line.switchWord == "PRINT") line.pendingAction = paPrint;
    if (line.switchWord == "PONDIX") line.pendingAction = paPublishServer;
    if (line.switchWord == "PFTP") line.pendingAction = paPublishFtp;
    line.documentName = DocumentFrom(arguments, 1, fileExists);
    return line;
}

TCommandLine ReadProgramCommandLine() {
    std::vector<std::string> arguments;
    for (int i = 1; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
    return ReadCommandLine(arguments, [](const std::string& path) {
        const QFileInfo info(FromFileName(path));
        return !path.empty() && info.exists() && info.isFile();
    });
}

const TCommandLine& StartCommandLine() { return startCommandLine; }

std::uint32_t PackVersion(std::string_view version, std::string* text) {
    std::uint32_t parts[4] = {0, 0, 0, 0};
    int index = 0;
    for (char c : version) {
        if (c == '.') {
            if (++index >= 4) break;
        } else if (c >= '0' && c <= '9') {
            parts[index] = parts[index] * 10 + std::uint32_t(c - '0');
        }
    }
    if (text)
        *text = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
                std::to_string(parts[3]);
    return (parts[0] & 0xFF) << 24 | (parts[1] & 0xFF) << 16 | (parts[2] & 0xFF) << 8 | (parts[3] & 0xFF);
}

std::string ProgramFolder() {
    if (!programFolderOverride.empty()) return programFolderOverride;
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!dir.endsWith(u'/')) dir += u'/';
    return ToFileName(dir);
}

void SetProgramFolder(const std::string& folder) {
    programFolderOverride = folder;
    if (!programFolderOverride.empty() && programFolderOverride.back() != '/') programFolderOverride += '/';
}

bool ParseCommandLine() {
    startCommandLine = ReadProgramCommandLine();
    InstallRun = startCommandLine.installRun;
    UninstallRun = startCommandLine.uninstallRun;
    SetupRun = startCommandLine.setupRun;
    HelpRun = startCommandLine.helpMode;

    // The title goes into window captions; Qt's application name stays the
    // program's own, as the desktop's recent-documents list and paths use it.
    const char* title = InstallRun ? "TAVORA INST" : UninstallRun ? "TAVORA DEINST" : "TAVORA DIZA";
    // The program carries its version in the build, not in a resource.
    ProgramVersionNumber = PackVersion(TAVORA_VERSION, &ProgramVersionText);
    AppTitle = title;

    if (InstallRun) {
        // The install history beside the examples.
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        const QString folder = FromFileName(UserDataFolder() + "es_okw");
        if (QDir().mkpath(folder)) {
            QSettings history((folder + "/" + program + ".tip").toLower(), QSettings::IniFormat);
            history.beginGroup("history");
            history.setValue("num", QStringLiteral("1"));
            history.setValue("progress", QString::number(ProgramVersionNumber));
            history.endGroup();
        }
    }
    // There are no system resources to run short of here: the check passes.

    const bool result = DoInit();
    if (UninstallRun) DoDeinst();
    WriteOptionString("TryRun", "1");
    return result;
}

void EndOfRun() {
    WriteOptionString("TryRun", "0");
    // Removing the program's own folder is left to the package manager.
}

// ---- Start screen --------------------------------------------------------

TStartWindows& StartWindowMakers() {
    static TStartWindows makers{[] { return static_cast<QWidget*>(new TFabout); },
                                [](const std::string& tips) {
                                    auto* form = new TTipForm;
                                    form->setWindowTitle("Loading in progress");
                                    form->Header->setText("Welcome to TAVORA!");
                                    form->ShowAtStart->setChecked(true);
                                    form->SetTipsText(tips);
                                    return static_cast<QWidget*>(form);
                                }};
    return makers;
}

TStartScreen ChooseStartScreen(bool hasArguments) {
    if (hasArguments) return TStartScreen::None;
    return FlagOn(opt::TipOfTheDay) ? TStartScreen::Tips : TStartScreen::About;
}

void ShowStartScreen() {
    switch (ChooseStartScreen(ParamCount() > 0)) {
        case TStartScreen::None: break;
        case TStartScreen::Tips: ShowTipWindow(); break;
        case TStartScreen::About:
            if (StartWindowMakers().makeAboutWindow) {
                aboutWindow = StartWindowMakers().makeAboutWindow();
                if (aboutWindow) {
                    aboutWindow->show();
                    aboutWindow->repaint();
                }
            }
            break;
    }
}

QWidget* AboutWindow() { return aboutWindow; }
QWidget* TipWindow() { return tipWindow; }

void FreeStartWindows() {
    delete aboutWindow.data();
    delete tipWindow.data();
}

// ---- Tips ---------------------------------------------------------------

const std::string& BuiltInTips() { return builtInTips; }

void ShowTipWindow() {
    if (ReadOptionString("TipPassed") == "KO") return;
    WriteOptionString("TipPassed", "KO");
    if (!StartWindowMakers().makeTipWindow) return;
    tipWindow = StartWindowMakers().makeTipWindow(builtInTips);
    if (tipWindow) {
        tipWindow->show();
        tipWindow->repaint();
    }
}

std::string ProductSite() { return ReadOptionString("ProductSite"); }

}  // namespace tavora
