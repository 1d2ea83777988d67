// Running external programs on a work file: the user's image editor and the
// registered plug-ins. A program is started with an argument list (never a
// command string), detached from us, and a waiting thread reports its end on
// the GUI thread. Giving up the wait detaches the end event; the program may
// go on running.
//
// Program paths, parameters and file names are bytes (file-system bytes for
// paths, the user's code page for texts); nothing is re-encoded on the way to
// the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/uProcDone.h"
#include "platform/Process.h"

namespace tavora {

// The process a runner started; no process after a failure.
struct TProcessInfo {
    TProcessHandle process = InvalidProcessHandle;
};

// ---- seams ------------------------------------------------------------------------

// Starts a program as StartProcess does (platform/Process.h). Tests install
// a fake that records the argument vectors; an empty function restores it.
using TProcessStarter = std::function<TStartResult(
    const std::string& program, const std::vector<std::string>& arguments, const std::string& workingDir)>;
void SetProcessStarter(TProcessStarter starter);

// The "Choose application:" file dialog: the chosen program, "" on cancel.
// The windows install the dialog; without one nothing is chosen.
using TApplicationChooser = std::function<std::string()>;
void SetApplicationChooser(TApplicationChooser chooser);
std::string ChooseApplication();

// ---- the runner -------------------------------------------------------------------

// The program to open the file with, by the extension's setting in the
// program options (default: the desktop's association): ask the user; the
// desktop's handler of the file's type (a missing file gives none, a type
// without a handler asks the user); or the program stored for the
// extension. "" when there is none.
std::string FindApplicationFor(const std::string& file);

// The fixed parameters of a plug-in as arguments: split like a command line
// (blanks separate, double quotes group, a tripled quote is a literal one).
std::vector<std::string> SplitParameters(const std::string& parameters);

// Starts program with the split parameters, then the extra arguments (one
// each, as they stand), then the file (when given), in the file's folder
// (without a file, the program's). nullptr, with no process in info, when
// the program is empty or cannot be started; otherwise the waiting thread,
// which runs onEnd when the program has ended and frees itself.
TProcDoneThread* RunApplication(const std::string& program, const std::string& parameters,
                                const std::vector<std::string>& extraArguments, const std::string& file,
                                TProcessInfo& info, TProcDoneThread::TEndEvent onEnd);
// The same with FindApplicationFor(file) and the file alone.
TProcDoneThread* OpenWithApplication(const std::string& file, TProcessInfo& info, TProcDoneThread::TEndEvent onEnd);

// Gives up the wait: the thread's end event is detached and the thread
// forgotten (it frees itself later); the program is not stopped. True when
// no process is held or the process is still there.
bool StopProcessWait(TProcessInfo& info, TProcDoneThread*& thread);

// The caption, font and colours of a text handed to a text or object
// plug-in, one argument each: "/Icaption=", "/Ifont=", "/Isize=",
// "/Icolor=#RRGGBB", "/Ibg=#RRGGBB", "/Ib=0|1", "/Ii=0|1". Colours are
// 0x00BBGGRR values.
std::vector<std::string> GraphicTextParams(const std::string& caption, const std::string& fontName, int size,
                                           std::uint32_t color, std::uint32_t background, bool bold, bool italic);

// The program path "debug" (any case) makes the plug-in openers show what
// they would run instead of running it.
bool IsDebugProgram(const std::string& program);
// The text shown then: the program, " | " and the parameters.
std::string DebugProgramText(const std::string& program, const std::string& parameters);

}  // namespace tavora
