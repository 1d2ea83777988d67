/*
 * Picks a program for a work file, turns its parameters into an argument list, starts it and hands
 * the wait for its end to a thread. OpenWithApplication goes through FindApplicationFor and then
 * RunApplication, which also serves callers that already know the program. The starter and the
 * chooser are process-wide functions that can be replaced, so they have to be set before the calls
 * meant to use them. A TProcessInfo carries the process handle from the start to StopProcessWait.
 */
#include "dialogs/u3RunApp.h"

#include <signal.h>

#include <QProcess>
#include <QString>

#include <cerrno>
#include <filesystem>

#include "foundation/ATShell.h"
#include "foundation/u3Utils.h"
#include "foundation/uRegOptions.h"

namespace tavora {

namespace {

// Held in a function so that it is constructed on first use, even if a setter runs during static
// initialisation. Empty means StartProcess.
TProcessStarter& Starter() {
    static TProcessStarter starter;
    return starter;
}

TApplicationChooser& Chooser() {
    static TApplicationChooser chooser;
    return chooser;
}

// A bare name such as "image.png" has no parent and gives "", while "/a/b.png" gives "/a".
std::string FolderOf(const std::string& path) {
    const std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : std::string();
}

// The dot stays in the result: "Photo.JPG" gives ".jpg". Just A to Z are folded, so other bytes
// pass untouched.
std::string LowerExtension(const std::string& file) {
    std::string ext = std::filesystem::path(file).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

}  // namespace

void SetProcessStarter(TProcessStarter starter) { Starter() = std::move(starter); }
void SetApplicationChooser(TApplicationChooser chooser) { Chooser() = std::move(chooser); }

std::string ChooseApplication() { return Chooser() ? Chooser()() : std::string(); }

std::string FindApplicationFor(const std::string& file) {
    const std::string ext = LowerExtension(file);
    switch (ExtensionAction(ext, extRunRegistered)) {
        case extAsk: return ChooseApplication();
        case extSave:
        case extRunRegistered: {
            // With an error code a failed lookup reads as false instead of throwing, so it ends
            // like a missing file.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file, ec)) return {};
            TATShell shell;
            shell.SetExtension(ext);
            if (shell.PathToApp.empty()) return ChooseApplication();
            return shell.PathToApp;
        }
        default: return ExtensionAppPath(ext);
    }
}

std::vector<std::string> SplitParameters(const std::string& parameters) {
    // Split on the bytes as a command line is split: blanks separate, double
    // quotes group, three quotes in a row stand for one. The separators are
    // ASCII, so every other byte goes through as it is, whatever text it is.
    std::vector<std::string> result;
    std::string part;
    // Length of the current run of quotes. Its meaning is settled at the next other character: one
    // toggles grouping, two cancel out; a third makes a literal quote at once. The text -a "b c"
    // """x""" gives -a, then b c, then "x" with its quotes.
    int quotes = 0;
    bool quoted = false;
    for (const char c : parameters) {
        if (c == '"') {
            if (++quotes == 3) {
                quotes = 0;
                part += c;
            }
            continue;
        }
        // Comes before the blank test: in "b c" d the closing quote must end the grouping before
        // the blank after it is judged.
        if (quotes) {
            if (quotes == 1) quoted = !quoted;
            quotes = 0;
        }
        if (!quoted && (c == ' ' || (c >= '\t' && c <= '\r'))) {
            // Empty parts are dropped, so repeated blanks add nothing and a bare "" yields no
            // argument.
            if (!part.empty()) result.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) result.push_back(std::move(part));
    return result;
}

TProcDoneThread* RunApplication(const std::string& program, const std::string& parameters,
                                const std::vector<std::string>& extraArguments, const std::string& file,
                                TProcessInfo& info, TProcDoneThread::TEndEvent onEnd) {
    // Reset before the first return, so a failed start leaves no stale handle.
    info.process = InvalidProcessHandle;
    if (program.empty()) return nullptr;
    std::vector<std::string> arguments = SplitParameters(parameters);
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    if (!file.empty()) arguments.push_back(file);
    const std::string folder = FolderOf(file.empty() ? program : file);
    const TStartResult started =
        Starter() ? Starter()(program, arguments, folder) : StartProcess(program, arguments, folder);
    if (!started.Started()) return nullptr;
    info.process = started.process;
    return TProcDoneThread::Create(started.process, std::move(onEnd));
}

TProcDoneThread* OpenWithApplication(const std::string& file, TProcessInfo& info, TProcDoneThread::TEndEvent onEnd) {
    // Reset here too, because a cancelled choice returns before RunApplication is reached.
    info.process = InvalidProcessHandle;
    const std::string program = FindApplicationFor(file);
    if (program.empty()) return nullptr;
    return RunApplication(program, std::string(), {}, file, info, std::move(onEnd));
}

bool StopProcessWait(TProcessInfo& info, TProcDoneThread*& thread) {
    if (thread) {
        thread->Detach();
        thread = nullptr;
    }
    if (!IsValidProcess(info.process)) return true;
    // Signal 0 delivers nothing and just tests for existence; EPERM means the process exists but
    // may not be signalled.
    return ::kill(info.process, 0) == 0 || errno == EPERM;
}

std::vector<std::string> GraphicTextParams(const std::string& caption, const std::string& fontName, int size,
                                           std::uint32_t color, std::uint32_t background, bool bold, bool italic) {
    // A word picked by a double click brings its trailing blank along: the
    // picture shows the word alone.
    std::string trimmed = caption;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
    // Each string is a complete argument, so a caption with blanks stays whole when passed as
    // extraArguments, which are not split.
    return {"/Icaption=" + trimmed,
            "/Ifont=" + fontName,
            "/Isize=" + std::to_string(size),
            "/Icolor=#" + ColorToHex(color),
            "/Ibg=#" + ColorToHex(background),
            std::string("/Ib=") + (bold ? "1" : "0"),
            std::string("/Ii=") + (italic ? "1" : "0")};
}

bool IsDebugProgram(const std::string& program) {
    if (program.size() != 5) return false;
    std::string lower = program;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower == "debug";
}

std::string DebugProgramText(const std::string& program, const std::string& parameters) {
    return program + " | " + parameters;
}

}  // namespace tavora
