#include "dialogs/uDialogHost.h"

namespace tavora {

namespace {

TDialogHost*& InstalledHost() {
    static TDialogHost* host = nullptr;
    return host;
}

TFileSearchRunner& InstalledRunner() {
    static TFileSearchRunner runner;
    return runner;
}

}  // namespace

TDialogHost& DialogHost() {
    static TDialogHost none;
    TDialogHost* host = InstalledHost();
    return host ? *host : none;
}

void SetDialogHost(TDialogHost* host) { InstalledHost() = host; }

void SetFileSearchRunner(TFileSearchRunner runner) { InstalledRunner() = std::move(runner); }

const TFileSearchRunner& FileSearchRunner() { return InstalledRunner(); }

}  // namespace tavora
