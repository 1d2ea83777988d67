// The main window's edit commands: undo (one step or several from the
// drop-down), cut, copy and paste routed to the editor's active object, the
// window-wide Ctrl keys, and the enabling of the undo and paste controls.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QShortcut>
#include <QToolBar>

#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/uTB97ext.h"
#include "shell/uMainForm.h"

namespace tavora {

void TMainForm::ConnectEditCommands() {
    mainOKWset_->UndoList().SetDepth(UndoDeepOption());
    // Redo is not offered: nothing records redo steps for these controls.
    for (const char* name : {"RedoButton", "RedoDrop"})
        if (QAction* action = Action(name)) action->setProperty("tavoraFeature", QStringLiteral("redo"));
    SetFeatureBuilt("clipboard");
    auto bind = [this](const char* name, void (TMainForm::*handler)()) {
        if (QAction* action = Action(name)) connect(action, &QAction::triggered, this, handler);
    };
    bind("EditUndo", &TMainForm::UndoButtonClick);
    bind("UndoButton", &TMainForm::UndoButtonClick);
    bind("UndoDrop", &TMainForm::UndoDropClick);
    bind("EditCut", &TMainForm::EditCutClick);
    bind("CutButton", &TMainForm::EditCutClick);
    bind("EditCopy", &TMainForm::EditCopyClick);
    bind("CopyButton", &TMainForm::EditCopyClick);
    bind("EditPaste", &TMainForm::EditPasteClick);
    bind("PasteButton", &TMainForm::EditPasteClick);
    // Ctrl+C, V, X, Z and U are the window's own keys (FormKeyDown).
    connect(this, &TMainForm::clipboardChanged, this, &TMainForm::UpdatePasteEnabled);
    if (TOKWCustomFrameSet* frameSet = FrameSet())
        frameSet->OnSelectionChange = [this](TOKWCustomFrameSet&, QObject*) { UpdateUndoEnabled(); };
    UpdateUndoEnabled();
    UpdatePasteEnabled();
}

void TMainForm::UpdateUndoEnabled() {
    const bool can = mainOKWset_->UndoList().CanUndo();
    for (const char* name : {"UndoDrop", "UndoButton", "EditUndo"}) {
        QAction* action = Action(name);
        if (!action) continue;
        action->setEnabled(can);
        // The drop-down box disables its button itself as it closes; the
        // action may not change state then, so the button would stay off.
        for (TRvToolBar97* bar : toolbars_)
            if (QWidget* button = bar->widgetForAction(action)) button->setEnabled(action->isEnabled());
    }
}

void TMainForm::UpdatePasteEnabled() {
    for (const char* name : {"PasteButton", "EditPaste"})
        if (QAction* action = Action(name)) action->setEnabled(FeatureBuilt("clipboard"));
}

void TMainForm::UndoButtonClick() {
    if (!CommandReady || !Ready) return;
    // Nothing to undo (the steps went with a window that could not keep
    // them): the caret and the keys stay where they are.
    if (!mainOKWset_->UndoList().CanUndo()) {
        UpdateUndoEnabled();
        return;
    }
    CommandReady = false;
    Ready = false;
    TOKWCustomFrameSet* frameSet = FrameSet();
    // The step may take the control away (a table cell of an inserted table).
    QPointer<QObject> previous = frameSet ? frameSet->ActiveControl() : nullptr;
    if (frameSet && previous) {
        frameSet->ClearSelection();
        setFocus();
    }
    if (frameSet) frameSet->SetActiveWidget(nullptr);
    void* focus = mainOKWset_->UndoList().Undo();
    AfterUndo(focus, previous);
    CommandReady = true;
    Ready = true;
}

void TMainForm::UndoDropClick() {
    if (!CommandReady || !Ready) return;
    TOKWundoList& list = mainOKWset_->UndoList();
    if (list.Busy) return;
    if (!list.CanUndo()) {
        UpdateUndoEnabled();
        return;
    }
    CommandReady = false;
    Ready = false;
    TOKWCustomFrameSet* frameSet = FrameSet();
    QPointer<QObject> previous = frameSet ? frameSet->ActiveControl() : nullptr;
    if (frameSet && previous) {
        frameSet->ClearSelection();
        setFocus();
    }
    if (frameSet) frameSet->SetActiveWidget(nullptr);
    QWidget* button = nullptr;
    if (TRvToolBar97* bar = Toolbar("ToolbarEdit")) button = bar->widgetForAction(Action("UndoDrop"));
    void* focus = list.ShowDropDown(false, button);
    AfterUndo(focus, previous);
    CommandReady = true;
    Ready = true;
}

void TMainForm::AfterUndo(void* focus, QObject* previous) {
    if (HelpMode) return;
    Ready = false;
    UpdateUndoEnabled();
    // The marks show what the step changed, also on a page it showed again.
    ShowModifiedPanels();
    auto focusable = [](QObject* object) -> QWidget* {
        auto* widget = qobject_cast<QWidget*>(object);
        return widget && widget->isVisible() && widget->isEnabled() ? widget : nullptr;
    };
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (focus != RestoredMarker()) {
        // A step answers the control it restored (a text box, a page object).
        QWidget* target = nullptr;
        if (focus) target = dynamic_cast<QWidget*>(static_cast<TObjectControl*>(focus));
        if (target && target->isVisible() && target->isEnabled()) {
            target->setFocus();
        } else if (QWidget* before = focusable(previous)) {
            before->setFocus();
        }
    } else if (QWidget* before = focusable(previous)) {
        // A step that names no control (a style, how a page is framed) gives
        // the keys back to the control the user was in: the command took
        // them away before it ran.
        if (frameSet) frameSet->SetActiveWidget(before);
        before->setFocus();
    } else if (frameSet) {
        // That control went with the step (the page was shown again).
        frameSet->FocusFrameSet();
    }
    Ready = true;
}

void TMainForm::EditCutClick() {
    if (!CommandReady || !Ready) return;
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->CutToClipboard();
    UpdateUndoEnabled();
}

void TMainForm::EditCopyClick() {
    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        frameSet->CopyToClipboard();
        frameSet->FocusFrameSet();
    }
}

void TMainForm::EditPasteClick() {
    if (!CommandReady || !Ready) return;
    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        frameSet->PasteFromClipboard();
        frameSet->FocusFrameSet();
    }
    UpdateUndoEnabled();
}

void TMainForm::ToggleUnderline() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || !frameSet->GetActiveBox()) return;
    TOKWTextAttributes* attributes = frameSet->GetTextAttributes();
    if (!attributes) return;
    if (attributes->GetStyle() & fsUnderline)
        attributes->ChangeStyle(0, fsUnderline);
    else
        attributes->ChangeStyle(fsUnderline, 0);
}

}  // namespace tavora
