// The about box of the Help menu and the two list dialogs of the Tools menu:
// the windows list and the tool-bar visibility.
#include <QAction>
#include <QPushButton>

#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "platform/widgets/WindowLoss.h"
#include "shell/u3abouts.h"
#include "shell/u3finestre.h"
#include "shell/u3toolbarsF.h"
#include "shell/uMainForm.h"

namespace tavora {

void TMainForm::ConnectWindowCommands() {
    // Each command gets a feature of its own: the rest of its menu comes
    // with other dialogs.
    if (QAction* info = Action("HelpInfo")) {
        info->setProperty("tavoraFeature", QStringLiteral("about"));
        connect(info, &QAction::triggered, this, [this] { HelpAbout(nullptr); });
    }
    for (const char* name : {"ToolsToolbars", "ToolsWindows"})
        if (QAction* action = Action(name)) action->setProperty("tavoraFeature", QStringLiteral("windowlists"));
    if (QAction* toolbars = Action("ToolsToolbars"))
        connect(toolbars, &QAction::triggered, this, &TMainForm::Toolbars1Click);
    if (QAction* windows = Action("ToolsWindows"))
        connect(windows, &QAction::triggered, this, &TMainForm::Finestre1Click);
    SetFeatureBuilt("about");
    SetFeatureBuilt("windowlists");
    // A main window destroyed from outside closes as if asked to: a help
    // reader ends, an editor asks about unsaved work, rather than the
    // process running on with no window.
    WatchNativeWindowLoss(*this, [this] {
        if (close()) return;
        // The work stays open (the save question was cancelled): the window
        // comes back on screen as a new native window.
        destroy(true, true);
        hide();
        show();
    });
}

void TMainForm::HelpAbout(QObject* sender) {
    Ready = false;
    try {
        TFabout about(this);
        about.BOk->show();
        if (sender == this) about.BOk->setText("Close");
        RunModal(about);
    } catch (...) {
        Ready = true;
        throw;
    }
    Ready = true;
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
}

namespace {

// The frame of the Tools menu's list dialogs: nothing in help mode or when
// resources are short; the window is not ready while the dialog runs, also
// when it fails.
template <class Dialog, class... Args>
void RunToolsDialog(TMainForm& form, Args&&... args) {
    if (LowResourcesStop(true) || form.HelpMode) return;
    form.Ready = false;
    try {
        Dialog dialog(std::forward<Args>(args)...);
        RunModal(dialog);
    } catch (...) {
        form.Ready = true;
        throw;
    }
    form.Ready = true;
    if (TOKWCustomFrameSet* frameSet = form.FrameSet()) frameSet->FocusFrameSet();
}

}  // namespace

void TMainForm::Toolbars1Click() { RunToolsDialog<TFtoolbar>(*this, this); }

void TMainForm::Finestre1Click() { RunToolsDialog<TFFinestre>(*this); }

}  // namespace tavora
