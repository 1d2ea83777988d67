// The one rule for what a link in a document may start on this machine.
//
// Every window that follows links (the editor, the reader windows, the
// presentation, the link dialogs and the link explorer) hands the link text
// and the place of the asking document to DecideLink and does what the
// request says:
//
//   Open    web and mail addresses ("http:", "https:", "ftp:", "mailto:" in
//           any case) go straight to the desktop, mail addresses without
//           attachment fields; "ondix:" links to hypertexts are the caller's
//           own business (How::Hypertext).
//   Ask     "run:", "runm:", "prog:" (a program of the program options or
//           one beside the document), "dump:", "save:" and plain file names
//           beside the document: show Question() (program, arguments, the
//           document that asks) and go on only after Yes. LinkApproved tells
//           whether the user said Yes to the same request before in this run.
//   Refuse  everything else, with Reason for the user.
//
// Files named by a link must lie, with symbolic links followed, inside the
// hypertext's folder (or, for "cddrive:" names, the CD folder); absolute
// paths are refused. Programs are started with an argument list, never a
// shell string. A file the desktop opens (rather than one started as a
// program) must not be a program, a script or a desktop entry.
//
// Widget-free: QtCore only (content types).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

enum class TLinkVerdict { Open, Ask, Refuse };

// What the link text starts with.
enum class TLinkKind { Web, Hypertext, Run, RunM, Save, Prog, Dump, Other };

// How the caller carries out an Open or Ask request.
enum class TLaunchHow {
    None,       // refused
    Desktop,    // OpenWithDesktop(Target), or the parameter file when ParameterFile is set
    Program,    // LaunchDetached(Target, Arguments + the parameter file's path when set)
    Copy,       // "save:": a save dialog, then Target copied over the chosen file
    Hypertext,  // an "ondix:" link: load the document and show its page
};

// Where the asking document lives. Paths are file-system paths ("/").
struct TLinkPlace {
    // The asking document's full file name, as the question shows it.
    std::string Document;
    // The folder relative names are read in; "" for an untitled document.
    std::string HypertextFolder;
    // The folder "cddrive:" stands for; "" when none is set.
    std::string CdFolder;
    // Reads a registry value ("\key\...\value") for "prog:\key\value"
    // links. Empty: the program's option store (AccessRegString).
    std::function<std::string(const std::string& path)> RegistryValue;
};

struct TLaunchRequest {
    TLinkVerdict Verdict = TLinkVerdict::Refuse;
    TLinkKind Kind = TLinkKind::Other;
    TLaunchHow How = TLaunchHow::None;
    // Desktop: the address or file; Program: the program (a path, or a name
    // looked up on PATH when it came from the registry); Copy: the source.
    std::string Target;
    // Program: the arguments after the program, without the parameter file.
    std::vector<std::string> Arguments;
    // The name of a parameter file to make (mode 0600, in the hypertext's
    // temporary folder): its path goes last on a program's argument list, or
    // it is what the desktop opens. "" for none.
    std::string ParameterFile;
    // The parameter file holds the text of the page clicked ("dump:")
    // instead of the link's attributes.
    bool DumpPage = false;
    // "runm:": tell the user a program is loading once it started.
    bool ShowLoading = false;
    // Refuse: what to tell the user.
    std::string Reason;
    // The asking document (for the question and the approvals).
    std::string Document;

    // The question for Ask: what runs or opens, its arguments (or for "save:"
    // the file copied) and the document that asks. CR separated lines.
    std::string Question() const;
};

// Decides what a link text may do. Never starts anything and never asks.
TLaunchRequest DecideLink(std::string_view linkText, const TLinkPlace& place);

// "http://", "https://", "ftp://" or "mailto:" in any case, and nothing in
// the text that a command line or an address would read as a break.
bool IsWebAddress(std::string_view text);

// What a document-chosen file may be to open without the question: a
// picture, plain text, PDF, audio or video, by its name and by its content.
// Anything else (pages with scripts, vector images, archives, packages,
// macro documents, PostScript, disc images, ...) is asked about first.
bool OpensWithoutQuestion(const std::string& path);

// A "mailto:" address without its "attach" and "attachment" fields, which
// would have the mail program attach a file of this machine; other
// addresses unchanged.
std::string MailtoWithoutAttachments(std::string_view address);

// "prog:\<key>\<value>" may name only the programs the user set in the
// program options: the browser option, a preview browser or the program of
// a file extension. Any other key is refused.
bool IsConfiguredProgramKey(std::string_view path);

// True when a file is a program, a script or a desktop entry. byNameOnly
// decides by the name alone (for a file not written yet); otherwise the
// content is read too, and an executable bit counts as a program.
bool IsProgramContent(const std::string& path, bool byNameOnly);

// The Yes of the question holds for the same program, arguments (or copied
// file) and asking document until the program ends.
bool LinkApproved(const TLaunchRequest& request);
void ApproveLink(const TLaunchRequest& request);
void ForgetLinkApprovals();

}  // namespace tavora
