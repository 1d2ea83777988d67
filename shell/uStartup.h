// Start-up and the end of a run: the command line, the run mode, the version,
// the "TryRun" marker, the start screen and the built-in tips.
//
// The command line is read in two stages. The first (ParseCommandLine) runs
// before any window and looks only at the first argument: install, uninstall
// or ordinary run. The second runs when the main window is first shown and
// takes the switches that act on a document and the document name
// (ReadCommandLine gives both stages' answers from one argument list, so the
// rules live in one place).
//
// On this system an absolute path starts with "/" just as a switch does. A
// first argument is therefore a switch only when it does not name an existing
// file and its word is one of the switch words below; anything else is the
// start of a document name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace tavora {

// Deferred start-up actions asked for by the command line.
inline constexpr std::uint8_t paNone = 0;
inline constexpr std::uint8_t paPrint = 1;
inline constexpr std::uint8_t paPublishServer = 2;
inline constexpr std::uint8_t paPublishFtp = 3;
// Set after an activation on a palette screen: the shown pages repaint.
inline constexpr std::uint8_t paRepaintPages = 6;

// What the command line asks of a run.
struct TCommandLine {
    // First stage.
    bool installRun = false;    // the word starts with "INIT"
    bool uninstallRun = false;  // the word is "DEINST"
    bool setupRun = false;      // either of them
    // Second stage.
    std::string switchWord;     // upper-cased word of a switch; "" without one
    bool helpMode = false;      // "HELP"
    bool presentation = false;  // the word is exactly "INIT"
    std::uint8_t pendingAction = paNone;
    // Arguments joined by one blank up to the first empty one; "" when none
    // is given. With help mode and no name the examples start file is used
    // (the main window's job: it knows the folder).
    std::string documentName;
    bool hasArguments = false;
};

// Reads the arguments after the program name. fileExists tells whether a path
// names an existing file; it decides whether "/..." is a document or a switch.
TCommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                             const std::function<bool(const std::string&)>& fileExists);
// The same for the arguments main() handed over (SetCommandLine).
TCommandLine ReadProgramCommandLine();

// The command line as read by ParseCommandLine; all false before.
const TCommandLine& StartCommandLine();

// "TAVORA INST", "TAVORA DEINST" or "TAVORA DIZA" once ParseCommandLine ran.
extern std::string AppTitle;
// "a.b.c.d" of the program's version once ParseCommandLine ran; VersionText
// of the shared constants until then.
extern std::string ProgramVersionText;
// Parses "a.b.c[.d]" (missing parts count 0) into a.b.c.d and its packed form
// a << 24 | b << 16 | c << 8 | d.
std::uint32_t PackVersion(std::string_view version, std::string* text = nullptr);

// The folder the program lies in, with a trailing "/". Tests may set another.
std::string ProgramFolder();
// The product's web site ("ProductSite" option; "" when none is set): the
// online help, forum, contact and plug-in pages live under it.
std::string ProductSite();
void SetProgramFolder(const std::string& folder);

// First step of a run: sets the run-mode flags, the title and the version,
// runs the install or uninstall step and writes "TryRun" = "1". False ends the
// run before any window.
bool ParseCommandLine();
// Last step of every run that got past the command line: "TryRun" = "0".
void EndOfRun();

// ---- Start screen --------------------------------------------------------

// The windows shown before the main window: the about box as a splash and the
// tip window. Tests may put their own makers here.
struct TStartWindows {
    std::function<QWidget*()> makeAboutWindow;  // shown without modality as a splash
    std::function<QWidget*(const std::string& tips)> makeTipWindow;
};
TStartWindows& StartWindowMakers();

enum class TStartScreen { None, Tips, About };
// Which start screen a run shows: none when the program got arguments, the
// tips when "tipOfTheDay" is "1", else the about window.
TStartScreen ChooseStartScreen(bool hasArguments);
// Shows the chosen start screen (when its window can be made).
void ShowStartScreen();
// The about window while it is shown as a splash, else nullptr.
QWidget* AboutWindow();
QWidget* TipWindow();
// Frees the about and tip windows when they still exist.
void FreeStartWindows();

// ---- Tips ---------------------------------------------------------------

// The built-in tips, one a line, each line ended by CR LF.
const std::string& BuiltInTips();
// Offers the tip window once until another step writes "TipPassed" again.
void ShowTipWindow();

}  // namespace tavora
