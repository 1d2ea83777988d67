// The main window's two modes: editor mode, where the pages are editable
// and every editing command is offered, and reader mode, where the frameset
// editor is read-only and the window offers reading, navigation, printing
// and search. The Edit / Preview button holds the mode (down = editor); the
// "Read only / Preview" item is checked exactly in reader mode. A hypertext
// with an edit password asks for it on the way into editor mode and compares
// digests only. Cover and Contents show those pages in either mode.
#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <string>

#include "document/uDocText.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/AlignLayout.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

constexpr const char* featureProperty = "tavoraFeature";
constexpr const char* hiddenProperty = "tavoraHidden";

// Commands offered only in editor mode: tool buttons and menu items. Items
// of pop-up menus join this list as those menus are built.
constexpr const char* EditorOnlyActions[] = {
    // tool bars
    "NewButton",
    "BFileExport",
    "BfileSave",
    "BInternet",
    // File
    "FileSave",
    "FileSaveAs",
    "FileSaveTemplate",
    "FileImportPages",
    // Edit
    "EditCut",
    "EditPaste",
    "EditUndo",
    "Incollapaginada1",
    "Pastefromtemplate1",
    // Hypertext
    "HypertextProperties",
    "FileAllPages",
    "HypertextDeletePages",
    "FileAddPage",
    "SearchReplace",
    "GoToPage",
    "HypertextAllPages",
    "HypertextAlbum",
    "HypertextKeywords",
    "HypertextSearch",
    "HypertextLinkDiagram",
    "HypertextPageOrder",
    // view
    "HypertextShowFrames",
    "PagePlus",
    "PageMinus",
    // frame commands
    "Proprietpagina1",
    "Caricadisposizionecornici1",
    "Collegamentospecialevelocea1",
    "SalvaDispCornici",
    "CaricaDispCorniciPopup",
    "PscegliPag1",
};

// Menus of the menu bar offered only in editor mode.
constexpr const char* EditorOnlyMenus[] = {"Inserisci1", "Inserisci2", "Formato1", "Internet1", "Opzioni1"};

// The object menus: one at a time in editor mode, as the edited object asks;
// none in reader mode.
constexpr const char* ObjectMenus[] = {"Immagine2", "Bottone2", "Tabella2", "Cornicelibera1", "Oggetto1"};

// The letter digest the document keeps of its edit password: characters 3
// to 16 of the 16-byte letter digest.
std::string EditPasswordDigest(const std::string& password) { return DigestLetters(password, 16).substr(2, 14); }

// Digests are compared without stopping at the first difference, so the time
// taken says nothing about how much of a guess was right.
bool SameDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Overwrites a typed password before its memory is given back.
void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = '\0';
    text.clear();
}

// True when editor mode may be entered: the document has no edit password
// (or is an old one whose password was never kept), or the user types the
// right one. A cancelled box checks the empty text.
bool EditPasswordGranted(TOKWset& set) {
    const std::string stored = set.GetEditPasswordHash();
    if (stored.empty() || stored == ".") return true;
    // The digest was made of the password's bytes in the code page the
    // hypertext had then, which a charset switch since has not changed: the
    // typed text goes into that page, and a letter it cannot hold matches
    // nothing (it would only have become "?").
    QString typed;
    PasswordQuery("Editor mode", "Please insert edit password", "", typed);
    std::string bytes;
    const bool fits = EditPasswordBytes(set, typed, bytes);
    typed.fill(QChar(0));
    typed.clear();
    const std::string digest = EditPasswordDigest(bytes);
    Wipe(bytes);
    if (fits && SameDigest(digest, stored)) return true;
    ShowError("Password KO!");
    return false;
}

// The text of the page a text box belongs to; nullptr when none.
TOKWtesto* PageTextOf(TOKWboxView* box) {
    auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
    if (!page) return nullptr;
    return page->WorkText ? page->WorkText : page->DocText;
}

}  // namespace

void TMainForm::ConnectModeCommands() {
    // The query view has no function here: its two hidden controls stay
    // disabled under a feature of their own.
    for (const char* name : {"BDBloc", "ShowQuery"})
        if (QAction* action = Action(name)) action->setProperty(featureProperty, QStringLiteral("query"));
    if (QAction* edit = Action("EditButton")) {
        edit->setCheckable(true);
        connect(edit, &QAction::triggered, this, [this] { EditButtonClick(); });
    }
    if (QAction* readOnly = Action("HypertextReadOnly")) {
        readOnly->setCheckable(true);
        connect(readOnly, &QAction::triggered, this, &TMainForm::Sololettura1Click);
    }
    if (QAction* reload = Action("Ricaricapagina1"))
        connect(reload, &QAction::triggered, this, &TMainForm::Ricaricapagina1Click);
    for (const char* name : {"CoverButton", "HypertextCover"})
        if (QAction* action = Action(name)) connect(action, &QAction::triggered, this, &TMainForm::CoverButtonClick);
    for (const char* name : {"SummaryButton", "HypertextContents"})
        if (QAction* action = Action(name)) connect(action, &QAction::triggered, this, &TMainForm::SummaryButtonClick);
    SetFeatureBuilt("mode");
}

void TMainForm::EditButtonClick() {
    QAction* button = Action("EditButton");
    if (!button) return;
    // A help reader stays a reader whatever asks for editing.
    if (HelpMode && button->isChecked()) button->setChecked(false);
    Ready = false;
    // Nothing may interrupt the switch, the password box included; Ready
    // comes back however the switch ends.
    struct ReadyAgain {
        TMainForm* form;
        ~ReadyAgain() { form->Ready = true; }
    } readyAgain{this};
    QAction* readOnlyItem = Action("HypertextReadOnly");

    if (button->isChecked() && !EditPasswordGranted(*mainOKWset_)) {
        // Refused: the mode stays as it was, and the item agrees with the
        // button again (choosing it has already toggled it).
        button->setChecked(false);
        if (readOnlyItem) readOnlyItem->setChecked(true);
        return;
    }

    TOKWCustomFrameSet* frameSet = FrameSet();
    if (frameSet) frameSet->DefocusActiveControl();
    const bool edit = button->isChecked();
    if (edit) EditorModeEntered = true;

    // Menus and tool bars for the mode.
    if (readOnlyItem) readOnlyItem->setChecked(!edit);
    if (QAction* reload = Action("Ricaricapagina1")) reload->setVisible(!edit);
    for (const char* name : EditorOnlyActions) {
        QAction* action = Action(name);
        if (action && !action->property(hiddenProperty).toBool()) action->setVisible(edit);
    }
    for (const char* name : EditorOnlyMenus)
        if (QMenu* menu = Menu(name)) menu->menuAction()->setVisible(edit);
    if (edit) {
        if (TRvToolBar97* bar = Toolbar("ToolbarEdit")) {
            bar->SetDisabled(false);
            bar->show();
        }
        // The other editing bars, hidden by the reader mode, take their
        // places again as their modes have it (a bar above the page holds
        // its row), so the page does not move when a selection brings them.
        for (const char* name : {"ToolbarFormato", "ToolbarParag", "ToolBarImage", "ToolbarTable", "ToolbarInserimenti",
                                 "ToolbarFloating"})
            if (TRvToolBar97* bar = Toolbar(name)) bar->SetVisibleMode(bar->VisibleMode());
        Realign(PanelSottoInsiemeCornici);
    } else {
        HideEditingToolbars();
        for (const char* name : ObjectMenus)
            if (QMenu* menu = Menu(name)) menu->menuAction()->setVisible(false);
        statusBar()->clearMessage();
    }
    if (!frameSet) return;

    // The editor follows; text boxes drop their spell-check markers as they
    // become read-only. A failure here leaves the menus in the new mode.
    try {
        frameSet->SwitchingPreview = !edit;
        frameSet->SetReadOnly(!edit);
    } catch (...) {
    }
    frameSet->SwitchingPreview = false;

    if (edit) {
        frameSet->FocusFrameSet();
        if (auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl())) box->FocusAtStart();
        UpdateTextTools();
        return;
    }
    frameSet->DefocusActiveControl();
    if (TOKWboxView* box = frameSet->GetActiveBox()) {
        // A page with a timed follow-up starts its timer again; a page that
        // gained a click area goes back into the hypertext.
        const TOKWtesto* text = PageTextOf(box);
        if (text && text->Rec().Get<rec::page::SlidePage>() != -1) {
            Ricaricapagina1Click();
            ZoneAdded = false;
        }
        if (ZoneAdded) {
            CommitPage();
            ZoneAdded = false;
        }
    }
}

void TMainForm::Sololettura1Click() {
    // The item has toggled already: it was checked (reader mode) when it is
    // unchecked now, and then editor mode is asked for.
    QAction* item = Action("HypertextReadOnly");
    QAction* button = Action("EditButton");
    if (!item || !button) return;
    button->setChecked(!item->isChecked());
    EditButtonClick();
}

void TMainForm::CoverButtonClick() {
    // Reading commands: they work in either mode and in help mode, but not
    // while another command runs.
    if (!CommandReady) return;
    CommandReady = false;
    Ready = false;
    struct Restore {
        TMainForm* form;
        ~Restore() {
            form->Ready = true;
            form->CommandReady = true;
        }
    } restore{this};
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->GoToCoverPage();
}

void TMainForm::SummaryButtonClick() {
    if (!CommandReady) return;
    CommandReady = false;
    Ready = false;
    struct Restore {
        TMainForm* form;
        ~Restore() {
            form->Ready = true;
            form->CommandReady = true;
        }
    } restore{this};
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->GoToContentsPage();
}

}  // namespace tavora
