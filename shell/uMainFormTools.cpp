// Files dropped on the main window, and the Tools menu's settings dialogs
// and spell checks.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusTipEvent>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "editor/widgets/uOKWframeSet.h"
#include "foundation/RvSpellers.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/TextBytes.h"
#include "shell/u3email.h"
#include "shell/u3opzProg.h"
#include "shell/uMainForm.h"
#include "shell/uOptionDefaults.h"
#include "foundation/controls/DialogsNew.h"

namespace tavora {

namespace {

std::string LowerExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

// ---- drops ------------------------------------------------------------------

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(ToFileName(url.toLocalFile()));
    if (files.empty()) return;
    event->acceptProposedAction();
    EditorDropFile(files, nullptr);
}

bool TMainForm::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            if (event->isAccepted()) return true;
            break;
        case QEvent::DragMove:
            if (static_cast<QDragMoveEvent*>(event)->mimeData()->hasUrls()) {
                static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::Drop:
            if (static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
                dropEvent(static_cast<QDropEvent*>(event));
                return true;
            }
            break;
        case QEvent::StatusTip:
            // The window's own hint rule replaces the default one.
            AppShowHint(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        case QEvent::WindowActivate: FormActivate(); break;
        case QEvent::WindowDeactivate: FormDeactivate(); break;
        case QEvent::WindowStateChange:
        case QEvent::Resize: FormResize(); break;
        default: break;
    }
    return QMainWindow::event(event);
}

void TMainForm::EditorDropFile(const std::vector<std::string>& files, void*) {
    if (files.empty() || HelpMode) return;
    // A hypertext replaces the open one, after the save question; pictures
    // and texts belong to the insert and import commands.
    const std::string ext = LowerExtension(files.front());
    if (ext == ".okw")
        RunCommand(
            [&] {
                AskSaveModifications();
                LoadDocument(files.front(), false);
            },
            false);
    else if (ext == ".gif" || ext == ".jpg" || ext == ".wmf" || ext == ".jpeg" || ext == ".bmp")
        RunCommand([&] { DropPicture(files.front()); }, false);
    else if (ext == ".txt" || ext == ".ini" || ext == ".asc" || ext == ".pas" || ext == ".c" || ext == ".cpp" ||
             ext == ".htm" || ext == ".html")
        RunCommand([&] { DropImport(files); }, false);
}

// ---- Tools ---------------------------------------------------------------------

void TMainForm::ConnectToolCommands() {
    for (const char* name : {"PageSpellCheck", "HypertextSpellCheck"})
        if (QAction* action = Action(name)) action->setProperty("tavoraFeature", QStringLiteral("spell"));
    for (const char* name : {"ToolsProgramOptions", "ToolsEmailOptions", "PreviewOptions"})
        if (QAction* action = Action(name)) action->setProperty("tavoraFeature", QStringLiteral("options"));
    SetFeatureBuilt("options");
    if (QAction* a = Action("PageSpellCheck"))
        connect(a, &QAction::triggered, this, &TMainForm::Controlloortografia1Click);
    if (QAction* a = Action("HypertextSpellCheck"))
        connect(a, &QAction::triggered, this, &TMainForm::Controlloortografiaondixtesto1Click);
    if (QAction* a = Action("ToolsProgramOptions"))
        connect(a, &QAction::triggered, this, [this] { Opzionidelprogramma1Click(0); });
    if (QAction* a = Action("PreviewOptions"))
        connect(a, &QAction::triggered, this, [this] { Opzionidelprogramma1Click(3); });
    if (QAction* a = Action("ToolsEmailOptions")) connect(a, &QAction::triggered, this, &TMainForm::Emailoptions1Click);
    UpdateSpellItems();
}

void TMainForm::UpdateSpellItems() {
    // The items stay enabled without a dictionary: a disabled item would not
    // say what is missing, the command does (SpellCheckUnavailable).
    SetFeatureBuilt("spell", true);
    for (const char* name : {"PageSpellCheck", "HypertextSpellCheck"})
        if (QAction* action = Action(name)) action->setEnabled(true);
}

bool TMainForm::SpellCheckUnavailable() {
    if (Speller.IsOpen()) return false;
    if (FlagOn(opt::SpellDisable))
        ShowInfo("Spell checking is switched off. Switch it on under Tools > Program options > Spell.");
    else
        ShowInfo(MissingDictionaryText(Speller.Language()));
    return true;
}

void TMainForm::Controlloortografia1Click() {
    if (HelpMode || SpellCheckUnavailable()) return;
    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        RunCommand([frameSet] { frameSet->SpellCheckPage(); });
        frameSet->FocusFrameSet();
    }
}

void TMainForm::Controlloortografiaondixtesto1Click() {
    if (HelpMode || SpellCheckUnavailable()) return;
    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        RunCommand([frameSet] { frameSet->SpellCheckDocument(); });
        frameSet->FocusFrameSet();
    }
}

void TMainForm::Opzionidelprogramma1Click(int page) {
    if (LowResourcesStop(true)) return;
    Ready = false;
    struct After {
        TMainForm* form;
        ~After() {
            // Whatever the answer (and after a failure), the engine starts
            // again unless spelling was switched off.
            form->Ready = true;
            form->InitSpellChecker();
            form->UpdateSpellItems();
            if (TOKWCustomFrameSet* frameSet = form->FrameSet()) frameSet->FocusFrameSet();
        }
    } after{this};
    TFopzProg dialog(*this, nullptr);
    dialog.SetPage(page);
    RunModal(dialog);
}

void TMainForm::Emailoptions1Click() {
    if (LowResourcesStop(true)) return;
    Ready = false;
    struct After {
        TMainForm* form;
        ~After() {
            form->Ready = true;
            if (TOKWCustomFrameSet* frameSet = form->FrameSet()) frameSet->FocusFrameSet();
        }
    } after{this};
    TFemail dialog(nullptr);
    RunModal(dialog);
}

}  // namespace tavora
