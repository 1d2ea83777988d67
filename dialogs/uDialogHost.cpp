/*
 * Keeps the installed dialog host and file search runner for the whole program. Both are looked up
 * at each call, so a newly installed one serves the next request.
 */
#include "dialogs/uDialogHost.h"

#include "document/uOKWlistItems.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// The pointer lives inside the function, so it is initialised even when asked for during static
// start-up.
TDialogHost*& InstalledHost() {
    static TDialogHost* host = nullptr;
    return host;
}

TFileSearchRunner& InstalledRunner() {
    static TFileSearchRunner runner;
    return runner;
}

}  // namespace

// An empty heading adds no leading line break: lines "a" and "b" give "a\nb". The caption is not
// shown here.
void TDialogHost::ShowReport(const std::string& caption, const std::string& heading,
                             const std::vector<std::string>& lines) {
    std::string text = heading;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    ShowError(text);
}

TDialogHost& DialogHost() {
    static TDialogHost none;
    TDialogHost* host = InstalledHost();
    return host ? *host : none;
}

void SetDialogHost(TDialogHost* host) { InstalledHost() = host; }

int MainHypertextCodePage() { return HypertextCodePage(DialogHost().MainHypertext()); }

bool SaveLocallyFirst(TDialogHost& host) {
    if (!host.HypertextModified()) return true;
    switch (AskYesNoCancel("You must save the file locally first.")) {
        case idYes: return host.FileSave();
        case idNo: return true;
        default: return false;
    }
}

void SetFileSearchRunner(TFileSearchRunner runner) { InstalledRunner() = std::move(runner); }

const TFileSearchRunner& FileSearchRunner() { return InstalledRunner(); }

}  // namespace tavora
