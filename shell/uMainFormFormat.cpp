// The main window's format commands and the feedback that shows the editor's
// state: the character commands (font dialog, font name, colour and size
// boxes, superscript and subscript), the paragraph commands (alignment,
// lists, indents, the ruler, paragraph styles), the tool bars and menus that
// follow the object being edited, and the ruler that follows the edited box.
//
// The style windows themselves are opened from uMainFormTextTools.cpp.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QAbstractItemView>
#include <algorithm>
#include <cmath>

#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWfloating.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "platform/TextBytes.h"
#include "foundation/controls/AlignLayout.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/Fontcomb.h"
#include "foundation/controls/RvRuler.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "foundation/uRvTimer.h"
#include "platform/Environment.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// The commands built here; the style dialogs keep "paragraph".
constexpr const char* fCharFormat = "charformat";
constexpr const char* fParaFormat = "paraformat";
// The style box's entry that makes a new style.
const std::string NewStyleEntry = "\xA7 Custom / +";

// Runs a function for the events of a control (Enter in a box, a list
// dropping down) before the control sees them.
class TEventHook : public QObject {
public:
    // The watched control is also the hook's parent, so Qt deletes the hook with it and the
    // callers can drop the pointer that new returns.
    TEventHook(QObject* watched, std::function<bool(QEvent*)> hook) : QObject(watched), hook_(std::move(hook)) {
        watched->installEventFilter(this);
    }
    // True ends the event here and the control never gets it; false passes it on unchanged.
    bool eventFilter(QObject*, QEvent* event) override { return hook_(event); }

private:
    std::function<bool(QEvent*)> hook_;
};

// Takes the main Return key and the keypad's Enter alike. The type test has to come first, because
// the cast to QKeyEvent is valid only for a key event.
bool IsEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Clears Ready for the command and restores it on every path.
struct TReadyOnly {
    // The flag is cleared for as long as the object lives, so its scope decides which calls run
    // with Ready off. The destructor writes true whatever the flag held before.
    explicit TReadyOnly(TMainForm& form) : form_(form) { form_.Ready = false; }
    ~TReadyOnly() { form_.Ready = true; }
    TMainForm& form_;
};

// Handlers use this to tell a choice still being made in an open list from one that is finished. A
// null box counts as closed.
bool Dropped(QComboBox* box) { return box && box->view() && box->view()->isVisible(); }

}  // namespace

// ---- wiring ------------------------------------------------------------------

void TMainForm::ConnectFormatCommands() {
    // Stores the feature's name on the action, where SetTextMenus and EnableCopyCut read it before
    // they enable anything. A name with no action is skipped.
    auto feature = [this](const char* name, const char* value) {
        if (QAction* action = Action(name)) action->setProperty("tavoraFeature", FromUtf8(value));
    };
    for (const char* name :
         {"Carattere1", "FontButton", "FontName", "FontColor", "FontSize", "ScriptNormal", "ScriptSuper", "ScriptSub"})
        feature(name, fCharFormat);
    for (const char* name : {"LeftAlign", "CenterAlign", "RightAlign", "Justify", "BulletsButton", "NumberButton",
                             "RiduciRientroButton", "AumentaRientroButton", "ParStyle", "Riformatta1"})
        feature(name, fParaFormat);
    // Once the two names are marked as built, the FeatureBuilt test in SetTextMenus can let the
    // actions tagged above be enabled.
    SetFeatureBuilt(fCharFormat);
    SetFeatureBuilt(fParaFormat);

    // Character commands.
    for (const char* name : {"Carattere1", "FontButton"})
        if (QAction* action = Action(name)) connect(action, &QAction::triggered, this, &TMainForm::SelectFont);
    // The number is what SetPosition receives: 0 for normal, 1 for subscript, 2 for superscript.
    // The lambda below copies it, since the loop variable is gone by the time the action fires.
    const std::pair<const char*, std::uint8_t> positions[] = {
        {"ScriptNormal", 0}, {"ScriptSuper", 2}, {"ScriptSub", 1}};
    for (const auto& [name, position] : positions)
        if (QAction* action = Action(name))
            connect(action, &QAction::triggered, this, [this, p = position] { SetCharPosition(p); });
    fontName_->OnClick = [this](QObject*) { FontNameClick(); };
    // The hook sits on the list's view and not on the box, because the view gets the Show event
    // when the list opens. It returns false so that the list still appears.
    new TEventHook(fontName_->view(), [this](QEvent* event) {
        if (event->type() == QEvent::Show) FontNameDropDown();
        return false;
    });
    // With the list open, Enter belongs to the list and is passed on. With it closed, the typed
    // name is applied and the key is swallowed, so the box does not act on it as well.
    new TEventHook(fontName_, [this](QEvent* event) {
        if (!IsEnter(event) || Dropped(fontName_)) return false;
        FontNameKeyPress();
        return true;
    });
    fontColor_->OnCustomColor = [this](QObject*) { FontColorCustomColor(); };
    fontColor_->OnClick = [this](QObject*) { FontColorClick(); };
    // The same split as for the font name: Enter in an open list picks an entry, and Enter in the
    // closed box applies the colour.
    new TEventHook(fontColor_, [this](QEvent* event) {
        if (!IsEnter(event) || Dropped(fontColor_)) return false;
        FontColorClick();
        return true;
    });
    fontSize_->OnReturn = [this](QObject*) { FontSizeReturn(); };
    fontSize_->OnBtnClick = [this](QObject*) { FontSizeReturn(); };
    // Bold and italic have their handlers; the tool bars follow them.
    for (const char* name : {"BoldButton", "ItalicButton"})
        if (QAction* action = Action(name)) connect(action, &QAction::triggered, this, &TMainForm::UpdateTextTools);
    // The shortcuts are found by their keys among the form's children, so they must exist before
    // this runs. Qt calls slots in the order they were connected, so a bold or italic handler
    // connected earlier has changed the text by the time the tools are refreshed.
    for (QShortcut* shortcut : findChildren<QShortcut*>()) {
        const QKeySequence key = shortcut->key();
        if (key == QKeySequence(Qt::CTRL | Qt::Key_B) || key == QKeySequence(Qt::CTRL | Qt::Key_I))
            connect(shortcut, &QShortcut::activated, this, &TMainForm::UpdateTextTools);
    }
    // UpdateTextTools shows by the checked state that the text at the caret is a link, and an
    // action that is not checkable would ignore it.
    if (QAction* link = Action("LinkButton")) link->setCheckable(true);

    // Paragraph commands: one group of four alignments, and the two lists
    // of which at most one is down.
    auto* alignGroup = new QActionGroup(this);
    // The number serves twice: it goes to SetAlignment on a click, and it is kept as the action's
    // data so that UpdateTextTools can find the button for a paragraph's alignment.
    const std::pair<const char*, int> alignments[] = {
        {"LeftAlign", 0}, {"RightAlign", 1}, {"CenterAlign", 2}, {"Justify", 3}};
    for (const auto& [name, tag] : alignments) {
        QAction* action = Action(name);
        if (!action) continue;
        action->setCheckable(true);
        action->setData(tag);
        alignGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, t = tag] { AlignButtonClick(t); });
    }
    auto* listGroup = new QActionGroup(this);
    // With the optional policy a click on the button that is down releases it, which leaves both
    // up. BulletsButtonClick reads that state as no list.
    listGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const char* name : {"BulletsButton", "NumberButton"}) {
        QAction* action = Action(name);
        if (!action) continue;
        action->setCheckable(true);
        listGroup->addAction(action);
        connect(action, &QAction::triggered, this, &TMainForm::BulletsButtonClick);
    }
    if (QAction* a = Action("RiduciRientroButton"))
        connect(a, &QAction::triggered, this, &TMainForm::RiduciRientroButtonClick);
    if (QAction* a = Action("AumentaRientroButton"))
        connect(a, &QAction::triggered, this, &TMainForm::AumentaRientroButtonClick);
    if (QAction* a = Action("Riformatta1"))
        connect(a, &QAction::triggered, this, [this] {
            if (!HelpMode) ApplyStyle();
        });
    // Qt sends activated only for a choice by the user, so the setCurrentIndex calls in
    // UpdateTextTools and UpdateStyleList do not come back through ParStyleClick.
    connect(parStyle_, &QComboBox::activated, this, &TMainForm::ParStyleClick);
    // Enter in the closed style box has three outcomes: the entry for a new style opens the style
    // editor with a unique "Untitled" name, a known name is applied, and an unknown one opens the
    // editor with that name already filled in. Without a text box being edited the key is left to
    // the control.
    new TEventHook(parStyle_, [this](QEvent* event) {
        if (!IsEnter(event) || Dropped(parStyle_) || HelpMode) return false;
        TOKWCustomFrameSet* frameSet = FrameSet();
        if (!frameSet || !dynamic_cast<TOKWboxView*>(frameSet->ActiveControl())) return false;
        {
            // While the flag is up, UpdateTextTools returns at once, so it cannot overwrite the
            // typed name before it has been used. The enclosing block ends before the
            // UpdateTextTools call below, which would otherwise do nothing.
            UpdatingTools = true;
            struct Clear {
                bool& flag;
                ~Clear() { flag = false; }
            } clear{UpdatingTools};
            // A new style's name the hypertext cannot hold is refused, named.
            std::string typed;
            // A refused name still counts as handled: returning true keeps the combo box from
            // acting on the Enter.
            if (!AcceptFieldText(mainOKWset_.get(), parStyle_->currentText(), "Style", typed)) return true;
            if (typed == NewStyleEntry)
                EditNewStyle(mainOKWset().UniqueStyleName("Untitled"), true);
            else if (mainOKWset().GetStyleByName(typed))
                ApplyStyleFromCombo();
            else
                EditNewStyle(typed, true);
        }
        UpdateTextTools();
        return true;
    });

    // The ruler.
    Ruler->OnIndentChangedAfterMove = [this](QObject*) { RulerChangedAfterMove(TRulerMark::FirstIndent); };
    Ruler->OnLeftChangedAfterMove = [this](QObject*) { RulerChangedAfterMove(TRulerMark::LeftIndent); };
    Ruler->OnIAndLChangedAfterMove = [this](QObject*) { RulerChangedAfterMove(TRulerMark::BothIndents); };
    Ruler->OnRightChangedAfterMove = [this](QObject*) { RulerChangedAfterMove(TRulerMark::RightIndent); };
    // The target is left as the ruler passed it unless a text box on a page is being edited.
    Ruler->OnGetTarget = [this](QObject*, QWidget*& target) {
        if (HelpMode || !FrameSet()) return;
        if (auto* box = dynamic_cast<TOKWboxView*>(FrameSet()->ActiveControl()))
            if (auto* page = dynamic_cast<TOKWpage*>(box->Page)) target = page;
    };
    // The caret is hidden during the drag and its state remembered. The flag is cleared first, so
    // a drag that starts with no box leaves nothing for OnMoveStop to restore.
    Ruler->OnMoveStart = [this](QObject*) {
        if (HelpMode) return;
        RulerCaretShown = false;
        auto* box = FrameSet() ? dynamic_cast<TOKWboxView*>(FrameSet()->ActiveControl()) : nullptr;
        if (!box) return;
        RulerCaretShown = box->CaretShown;
        if (RulerCaretShown) box->CaretControl()->Show(false);
    };
    Ruler->OnMoveStop = [this](QObject*) {
        if (HelpMode) return;
        auto* box = FrameSet() ? dynamic_cast<TOKWboxView*>(FrameSet()->ActiveControl()) : nullptr;
        // The caret comes back only if the start of the drag hid it; one that was already hidden
        // stays hidden.
        if (box && RulerCaretShown) box->CaretControl()->Show(true);
    };
    RulerTimer->SetOnTimer([this](TRvSingleTimer*) { RulerTimerTick(); });

    // The editor's events. The edit commands already follow the selection
    // for the undo controls; the feedback comes after them.
    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        // The handler already installed is kept and called first, as it would be lost by the
        // assignment. The four events below are simply assigned, so a handler set on them earlier
        // is replaced.
        auto previous = frameSet->OnSelectionChange;
        frameSet->OnSelectionChange = [this, previous](TOKWCustomFrameSet& sender, QObject* control) {
            if (previous) previous(sender, control);
            EditorSelectionChange(control);
        };
        frameSet->OnEditStart = [this](TOKWCustomFrameSet&, QObject* control) { EditorEditStart(control); };
        frameSet->OnEditStop = [this](TOKWCustomFrameSet&, QObject* control) { EditorEditStop(control); };
        frameSet->OnRulerPosChanged = [this](TOKWCustomFrameSet&, QObject* control) { EditorRulerPosChanged(control); };
        frameSet->OnAddStyle = [this](TOKWCustomFrameSet&) {
            if (!HelpMode) UpdateStyleList();
        };
    }
}

// ---- feedback ----------------------------------------------------------------

void TMainForm::EditorSelectionChange(QObject* control) {
    // The first cast that matches decides which tools are refreshed, so a new kind of object must
    // be tested before any class it derives from. A null control only clears PopupControl.
    PopupControl = nullptr;
    if (!control) return;
    if (dynamic_cast<TOKWboxView*>(control))
        UpdateTextTools();
    else if (dynamic_cast<TZadImage*>(control) || dynamic_cast<TZadZona*>(control))
        UpdateImageTools();
    else if (dynamic_cast<TZadFloating*>(control))
        UpdateFloatingTools();
    else if (dynamic_cast<TZadVisual*>(control))
        UpdateObjectTools();
}

void TMainForm::EditorEditStop(QObject*) {}

void TMainForm::EditorEditStart(QObject* control) {
    if (HelpMode) return;
    // Takes enabled where the tool bar takes disabled, hence the negation. A tool bar that does
    // not exist is skipped.
    auto bar = [this](const char* name, bool enabled) {
        if (TRvToolBar97* b = Toolbar(name)) b->SetDisabled(!enabled);
    };
    bar("ToolbarEdit", true);
    auto* box = dynamic_cast<TOKWboxView*>(control);
    auto* table = dynamic_cast<TZadTable*>(control);
    // Says whether the ruler shows its indent marks at the end: yes for a text box or a table, no
    // for pictures, floating frames and other objects.
    bool markers = false;
    // A click area is edited with its picture's tools: its own commands
    // (delete, front, back, link) are on the picture's tool bar and menu.
    if (dynamic_cast<TZadImage*>(control) || dynamic_cast<TZadZona*>(control)) {
        for (const char* name :
             {"ToolbarInserimenti", "ToolbarFormato", "ToolbarParag", "ToolbarTable", "ToolbarFloating"})
            bar(name, false);
        bar("ToolBarImage", true);
        SetTextMenus(false);
        ShowObjectMenu(Menu("Immagine2"));
        UpdateImageTools();
    } else if (table) {
        markers = true;
        bar("ToolBarImage", false);
        bar("ToolbarTable", true);
        bar("ToolbarFloating", false);
        SetTextMenus(true);
        ShowObjectMenu(Menu("Tabella2"));
        // The whole table has no cell to add or delete rows and columns at.
        EnableRowColumnCommands(false);
        UpdateTextTools();
    } else if (dynamic_cast<TZadFloating*>(control)) {
        for (const char* name :
             {"ToolbarInserimenti", "ToolbarFormato", "ToolbarParag", "ToolBarImage", "ToolbarTable"})
            bar(name, false);
        bar("ToolbarFloating", true);
        SetTextMenus(false);
        ShowObjectMenu(Menu("Cornicelibera1"));
        UpdateFloatingTools();
    } else if (box) {
        markers = true;
        for (const char* name : {"ToolbarInserimenti", "ToolbarFormato", "ToolbarParag"}) bar(name, true);
        bar("ToolBarImage", false);
        // A table cell is a text box too, so it keeps the text tool bars and gets the table's tool
        // bar and menu besides. For text outside a table the null menu hides all the object menus.
        bar("ToolbarTable", box->IsTableCell());
        bar("ToolbarFloating", false);
        SetTextMenus(true);
        ShowObjectMenu(box->IsTableCell() ? Menu("Tabella2") : nullptr);
        if (box->IsTableCell()) EnableRowColumnCommands(true);
        KeywordsFollowBox(control);
        UpdateTextTools();
    } else {
        // This branch also takes a null control: the casts then give null, everything specific to
        // an object is switched off and no object menu is shown.
        for (const char* name : {"ToolbarInserimenti", "ToolbarFormato", "ToolbarParag", "ToolBarImage", "ToolbarTable",
                                 "ToolbarFloating"})
            bar(name, false);
        SetTextMenus(false);
        auto* visual = dynamic_cast<TZadVisual*>(control);
        // A button object has its own menu. The tests run left to right, so Object() is looked at
        // only when there is a visual control and it holds something.
        if (visual && visual->Object() && visual->Object()->Kind() == bottoneCGI)
            ShowObjectMenu(Menu("Bottone2"));
        else
            ShowObjectMenu(visual ? Menu("Oggetto1") : nullptr);
        if (visual) UpdateObjectTools();
    }
    Ruler->SetShowControls(markers);
    // isHidden is true only when the ruler itself was hidden, not when a parent is. The realign
    // follows show() so that the layout makes room for it, and it is skipped once the ruler is
    // there.
    if (Ruler->isHidden()) {
        Ruler->show();
        Realign(PanelSottoInsiemeCornici);
    }
    menuBar()->update();
}

// Menus are hidden outright when text is not being edited, while single commands stay visible and
// are greyed.
void TMainForm::SetTextMenus(bool on) {
    for (const char* name : {"Inserisci1", "Inserisci2", "Collegamentospecialevelocea1"})
        if (QMenu* menu = Menu(name)) menu->menuAction()->setVisible(on);
    for (const char* name : {"Incollapaginada1", "Pastefromtemplate1", "Carattere1", "Stileparagrafo1", "ApiciPedici1",
                             "Nuovostile1", "Riformatta1"}) {
        QAction* action = Action(name);
        if (!action) continue;
        // Commands whose handlers are not built stay disabled.
        const QString feature = action->property("tavoraFeature").toString();
        // An action with no feature name follows "on" alone; one with a name also needs that
        // feature built. Carattere1 carries "charformat", which ConnectFormatCommands marks as
        // built, so it is enabled with the text.
        action->setEnabled(on && (feature.isEmpty() || FeatureBuilt(feature)));
    }
}

// At most one of the five menus is left visible. A null argument matches none of them, so all are
// hidden.
void TMainForm::ShowObjectMenu(QMenu* shown) {
    for (const char* name : {"Immagine2", "Bottone2", "Tabella2", "Cornicelibera1", "Oggetto1"})
        if (QMenu* menu = Menu(name)) menu->menuAction()->setVisible(menu == shown);
}

// A true value is only a permission: a command tagged with a feature that is not built stays
// disabled even with a selection.
void TMainForm::EnableCopyCut(bool value) {
    for (const char* name : {"CopyButton", "EditCopy", "CutButton", "EditCut", "Copytotemplate1"}) {
        QAction* action = Action(name);
        if (!action) continue;
        const QString feature = action->property("tavoraFeature").toString();
        action->setEnabled(value && (feature.isEmpty() || FeatureBuilt(feature)));
    }
    // Redo is not offered (see the edit commands); undo follows the list.
    UpdateUndoEnabled();
}

void TMainForm::UpdateTextTools() {
    if (HelpMode || UpdatingTools) return;
    // Data goes one way here, from the text to the controls. Setting a control may fire its
    // handler, and the click handlers return while this flag is up; without it a refresh could
    // write the shown values back into the text. The guard clears the flag on the early returns as
    // well.
    UpdatingTools = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{UpdatingTools};

    QAction* link = Action("LinkButton");
    // A hint may hold two parts split at the first bar: "Link|Opens a page" gives the tool tip
    // "Link" and the status text "Opens a page". A hint without a bar serves as both.
    auto setLinkHint = [link](const QString& hint) {
        if (!link) return;
        link->setProperty("tavoraHint", hint);
        link->setToolTip(hint.section(u'|', 0, 0));
        link->setStatusTip(hint.contains(u'|') ? hint.section(u'|', 1) : hint);
    };
    // Reset first, so that the address of the last link does not linger when the text has none or
    // when one of the returns below is taken.
    setLinkHint("Link");
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;

    if (TOKWParaAttributes* para = frameSet->GetParaAttributes()) {
        // Leaves before the character tools and the modified state are looked at, so everything
        // but the link hint keeps its last state.
        if (para->IsUnavailable()) return;
        // The ruler measures in its own unit; the paragraph may use another.
        const TUnitOfMeasure from = para->GetUnit(), to = Ruler->UnitOfMeasure();
        Ruler->SetIndent(ConvertUnit(from, to, para->GetFirstIndent()));
        Ruler->SetMargLeft(ConvertUnit(from, to, para->GetLeftIndent()));
        Ruler->SetMargRight(ConvertUnit(from, to, para->GetRightIndent()));
        const int alignment = para->GetAlignment();
        // Alignment 2, for instance, checks CenterAlign, whose data is 2. setChecked does not emit
        // triggered, so AlignButtonClick is not run by this.
        for (const char* name : {"LeftAlign", "RightAlign", "CenterAlign", "Justify"})
            if (QAction* action = Action(name)) action->setChecked(action->data().toInt() == alignment);
        // The two values are those BulletsButtonClick writes: 10 for bullets and 6 for numbers.
        // Any other value leaves both buttons up.
        const int numbering = para->GetNumbering();
        if (QAction* a = Action("BulletsButton")) a->setChecked(numbering == 10);
        if (QAction* a = Action("NumberButton")) a->setChecked(numbering == 6);
        // The box holds each style and one more entry for making a new one, so 5 styles should
        // give 6 entries. Another count means styles came or went, and the list is rebuilt before
        // the name is looked up.
        if (parStyle_->count() != qsizetype(mainOKWset().GetStyleNames().size()) + 1) UpdateStyleList();
        // A name that is not in the list gives -1, which leaves no style selected.
        parStyle_->setCurrentIndex(parStyle_->findText(ShownText(mainOKWset_.get(), para->GetStyleName())));
    }

    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    if (TOKWTextAttributes* text = frameSet->GetTextAttributes()) {
        const TFontStyles style = text->GetStyle();
        if (QAction* a = Action("BoldButton")) a->setChecked(style & fsBold);
        if (QAction* a = Action("ItalicButton")) a->setChecked(style & fsItalic);
        TOKWoggetto* linkObject = text->GetLink();
        if (link) link->setChecked(linkObject != nullptr);
        if (linkObject) setLinkHint("Link to: " + ShownText(mainOKWset_.get(), linkObject->GetDescription()));
        fontSize_->setText(QString::number(text->GetSize()));
        fontName_->SetFontName(ShownText(mainOKWset_.get(), text->GetName()));
        fontColor_->SetColorValue(text->GetColor());
        // Copy and cut need a selection in a text box; a caret alone is not enough. The link
        // commands also get the link found at the text, if there is one.
        EnableCopyCut(box && box->HasSelection);
        EnableLinkItems(box && box->HasSelection, linkObject);
    } else {
        EnableCopyCut(false);
    }

    // Only a change is worth reporting: with nothing modified every flag is
    // clear already.
    bool modified = frameSet->Modified() || mainOKWset().Modified;
    // One modified page is enough to mark the whole as modified. Null entries among the shown
    // pages are passed over.
    for (TOKWpage* page : frameSet->GetShownPages()) modified = modified || (page && page->Modified);
    SetModified(modified);
    ShowTextPanels();
    if (box && box->IsTableCell() && box->Table) EnableTableDeletes(*box->Table);
}

// ---- the ruler follows the edited box ------------------------------------------

void TMainForm::EditorRulerPosChanged(QObject* control) {
    if (HelpMode) return;
    // A retry still waiting is cancelled first, since this call does its work. If the box is still
    // not placed, the timer is started again below.
    RulerTimer->SetEnabled(false);
    auto* box = dynamic_cast<TOKWboxView*>(control);
    if (!box) return;
    auto* page = dynamic_cast<TOKWpage*>(box->Page);
    // Adding the page's scroll cancels the shift it gives the box. With the page scrolled by 100
    // and the box therefore at -60 from the ruler's edge, x is 40, the same as before scrolling. A
    // table cell is measured from where it stands.
    const int scroll = box->IsTableCell() || !page ? 0 : page->HScrollPos();
    const int x = Ruler->mapFromGlobal(box->mapToGlobal(QPoint(scroll, 0))).x();
    if (x < 0 || !box->isVisible()) {
        // Not placed yet: try again shortly.
        RulerTarget = box;
        RulerTimer->SetEnabled(true);
        return;
    }
    Ruler->SetWindowStartOfs(x);
    // A cell's ruler spans only the cell; text directly on a page gets the visible width of the
    // page.
    Ruler->SetWindowSize(box->IsTableCell() || !page ? box->width() : page->ClientWidth());
}

// The timer is switched off first, so each tick is a single try; EditorRulerPosChanged starts it
// again if another is needed. Nothing is measured once the form or the frame set is closing.
void TMainForm::RulerTimerTick() {
    RulerTimer->SetEnabled(false);
    const TOKWCustomFrameSet* frameSet = FrameSet();
    if (ProgramClosing || (frameSet && frameSet->ProgramClosing)) return;
    if (RulerTarget) EditorRulerPosChanged(RulerTarget);
}

// ---- character commands --------------------------------------------------------

namespace {

// The text attributes of the active text box when it may be changed.
TOKWTextAttributes* TextTarget(TMainForm& form) {
    // Null means there is nothing to change: help mode, no frame set, an active control that is
    // not a text box, or a read-only box. Commands that get null skip the change but still refresh
    // the tools or return the focus.
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    if (form.HelpMode || !frameSet) return nullptr;
    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    if (!box || box->TOKWbox::ReadOnly) return nullptr;
    return frameSet->GetTextAttributes();
}

// Applies the same conditions as TextTarget, so character and paragraph commands are refused in
// the same places.
TOKWParaAttributes* ParaTarget(TMainForm& form) {
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    if (form.HelpMode || !frameSet) return nullptr;
    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    if (!box || box->TOKWbox::ReadOnly) return nullptr;
    return frameSet->GetParaAttributes();
}

void FocusEditor(TMainForm& form) {
    if (TOKWCustomFrameSet* frameSet = form.FrameSet()) frameSet->FocusFrameSet();
}

}  // namespace

void TMainForm::SelectFont() {
    // The dialog runs its own event loop, in which the command could be triggered again;
    // CommandReady stays down until the end to stop a second dialog.
    if (HelpMode || !CommandReady) return;
    TOKWTextAttributes* text = TextTarget(*this);
    if (!text) {
        FocusEditor(*this);
        return;
    }
    CommandReady = false;
    Ready = false;
    struct Restore {
        TMainForm& form;
        ~Restore() {
            form.CommandReady = true;
            form.Ready = true;
        }
    } restore{*this};
    // The dialog lists the installed families only: a face the system lacks
    // (Arial on many Linux desktops) is shown as the face that stands in for
    // it on the screen, not as whatever the dialog falls back on.
    QFont font(ShownText(mainOKWset_.get(), text->GetName()));
    font.setFamily(QFontInfo(font).family());
    // Qt accepts only point sizes above zero, so a stored size of 0 is shown as 1.
    font.setPointSize(std::max<std::int32_t>(1, text->GetSize()));
    const TFontStyles style = text->GetStyle();
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    QFontDialog dialog(this);
    dialog.setCurrentFont(font);
    // pointSize() gives -1 for a font sized in pixels, so the rounded fractional size is the
    // fallback. The result is at least 1, the smallest size FontSizeReturn accepts too.
    const auto sizeOf = [](const QFont& f) {
        return f.pointSize() > 0 ? f.pointSize() : std::max(1, int(std::lround(f.pointSizeF())));
    };
    const auto styleOf = [](const QFont& f) {
        return TFontStyles((f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
                           (f.strikeOut() ? fsStrikeOut : 0));
    };
    // Only what the user changed in the dialog is applied: the stored face
    // name, the size and the style bits nobody touched stay as they are, on
    // every run of the selection.
    const QFont shown = dialog.currentFont();
    if (RunModal(dialog) == QDialog::Accepted) {
        const QFont chosen = dialog.currentFont();
        // A face whose name the hypertext cannot hold is refused, named.
        std::string face;
        if (chosen.family() != shown.family() && AcceptFieldText(mainOKWset_.get(), chosen.family(), "Font", face))
            text->SetName(face);
        if (sizeOf(chosen) != sizeOf(shown)) text->SetSize(sizeOf(chosen));
        // The exclusive or leaves the bits that differ. Going from bold to italic gives both bits:
        // italic is passed as newly set, bold as newly cleared. Underline is in neither mask, so
        // runs with and without it keep what they have.
        const TFontStyles changed = TFontStyles(styleOf(chosen) ^ styleOf(shown));
        if (changed) text->ChangeStyle(TFontStyles(styleOf(chosen) & changed), TFontStyles(styleOf(shown) & changed));
        UpdateTextTools();
    }
    FocusEditor(*this);
}

// Opening the list forgets an earlier choice, so a later Enter is judged only by what was picked
// since.
void TMainForm::FontNameDropDown() { FontNameTag = 0; }

void TMainForm::FontNameClick() {
    if (UpdatingTools || Dropped(fontName_)) return;
    TOKWTextAttributes* text = TextTarget(*this);
    // A font whose name the hypertext cannot hold is refused, named.
    std::string name;
    if (text && AcceptFieldText(mainOKWset_.get(), fontName_->FontName(), "Font", name)) {
        TReadyOnly ready(*this);
        text->SetName(name);
    }
    // The refresh runs even when the name was refused or no text could be changed, which puts the
    // box back to the name the text really has.
    UpdateTextTools();
    FocusEditor(*this);
    // Tells FontNameKeyPress that the name was just handled. With no text to change the tag stays
    // as it was.
    if (text) FontNameTag = 1;
}

void TMainForm::FontNameKeyPress() {
    // The Enter that closes a choice from the list must not apply it again.
    if (FontNameTag == 1)
        FontNameTag = 0;
    else
        FontNameClick();
}

void TMainForm::FontColorCustomColor() {
    TReadyOnly ready(*this);
    std::uint32_t color = fontColor_->ColorValue();
    // The colour goes in as the box's present value and is written back only if ChooseColor
    // returns true, so a cancelled choice leaves the box alone.
    if (ChooseColor(color, this)) fontColor_->SetColorValue(color);
}

void TMainForm::FontColorClick() {
    if (UpdatingTools || Dropped(fontColor_)) return;
    // The guard ends with this block, so Ready is back on before the tools are refreshed and the
    // focus moves.
    if (TOKWTextAttributes* text = TextTarget(*this)) {
        TReadyOnly ready(*this);
        text->SetColor(fontColor_->ColorValue());
    }
    UpdateTextTools();
    FocusEditor(*this);
}

void TMainForm::FontSizeReturn() {
    if (UpdatingTools) return;
    TOKWTextAttributes* text = TextTarget(*this);
    if (!text) {
        FocusEditor(*this);
        return;
    }
    // A text that is no number reads as 0; sizes start at 1.
    std::int32_t size = fontSize_->Value();
    if (size <= 0) size = 1;
    {
        TReadyOnly ready(*this);
        text->SetSize(size);
    }
    // Writes back the size really used: "abc" reads as 0, becomes 1, and the box then shows 1.
    fontSize_->setText(QString::number(size));
    FocusEditor(*this);
    UpdateTextTools();
}

void TMainForm::SetCharPosition(std::uint8_t position) {
    if (HelpMode) return;
    if (TOKWTextAttributes* text = TextTarget(*this)) {
        TReadyOnly ready(*this);
        text->SetPosition(position);
    }
    UpdateTextTools();
    FocusEditor(*this);
}

// ---- paragraph commands --------------------------------------------------------

void TMainForm::AlignButtonClick(int alignment) {
    if (HelpMode || UpdatingTools) return;
    if (TOKWParaAttributes* para = ParaTarget(*this)) {
        TReadyOnly ready(*this);
        para->SetAlignment(std::uint8_t(alignment));
    }
    UpdateTextTools();
    FocusEditor(*this);
}

void TMainForm::BulletsButtonClick() {
    if (HelpMode || UpdatingTools) return;
    if (TOKWParaAttributes* para = ParaTarget(*this)) {
        TReadyOnly ready(*this);
        // The group has settled the buttons before this runs, so their state is the wish of the
        // user. Clicking bullets while bullets are on leaves both up and gives 0, which removes
        // the list.
        const bool bullets = Action("BulletsButton") && Action("BulletsButton")->isChecked();
        const bool numbers = Action("NumberButton") && Action("NumberButton")->isChecked();
        para->SetNumbering(bullets ? 10 : numbers ? 6 : 0);
    }
    UpdateTextTools();
    FocusEditor(*this);
}

void TMainForm::RiduciRientroButtonClick() {
    if (HelpMode) return;
    if (TOKWParaAttributes* para = ParaTarget(*this)) {
        TReadyOnly ready(*this);
        // One centimetre in the paragraph's own unit, which its values use.
        const float step = ConvertUnit(umMillimeters, para->GetUnit(), 10.0f);
        // The indent stops at zero. In millimetres, 15 becomes 5 and 7 becomes 0.
        const float left = para->GetLeftIndent() - step > 0 ? para->GetLeftIndent() - step : 0.0f;
        para->SetLeftIndent(left);
        // The first line's indent may not exceed the new left indent: with left now 5 and first at
        // 8 the difference is -3, and the first indent goes to 0.
        if (left - para->GetFirstIndent() < 0) para->SetFirstIndent(0);
    }
    UpdateTextTools();
    FocusEditor(*this);
}

void TMainForm::AumentaRientroButtonClick() {
    if (HelpMode) return;
    if (TOKWParaAttributes* para = ParaTarget(*this)) {
        TReadyOnly ready(*this);
        // The step matches the one RiduciRientroButtonClick takes away. There is no upper limit,
        // and the first line's indent is left alone.
        para->SetLeftIndent(para->GetLeftIndent() + ConvertUnit(umMillimeters, para->GetUnit(), 10.0f));
    }
    UpdateTextTools();
    FocusEditor(*this);
}

void TMainForm::RulerChangedAfterMove(TRulerMark which) {
    if (HelpMode) return;
    if (TOKWParaAttributes* para = ParaTarget(*this)) {
        TReadyOnly ready(*this);
        // The unit is set first because the numbers that follow are in the ruler's unit. Fractions
        // are then cut toward zero, so 12.7 is stored as 12. BothIndents writes the first and the
        // left indent, and the right one has its own mark.
        para->SetUnit(Ruler->UnitOfMeasure());
        if (which == TRulerMark::FirstIndent || which == TRulerMark::BothIndents)
            para->SetFirstIndent(std::trunc(Ruler->Indent()));
        if (which == TRulerMark::LeftIndent || which == TRulerMark::BothIndents)
            para->SetLeftIndent(std::trunc(Ruler->MargLeft()));
        if (which == TRulerMark::RightIndent) para->SetRightIndent(std::trunc(Ruler->MargRight()));
    }
    UpdateTextTools();
}

void TMainForm::ApplyStyle() {
    // An empty box names no style, so the command does nothing then, not even move the focus.
    if (HelpMode || parStyle_->currentText().isEmpty()) return;
    {
        TReadyOnly ready(*this);
        if (TOKWParaAttributes* para = ParaTarget(*this)) {
            // DocumentBytes turns the shown text into the form the style names are kept in, the
            // opposite way to ShownText, which filled the list.
            para->SetStyle(DocumentBytes(mainOKWset_.get(), parStyle_->currentText()));
            UpdateTextTools();
        }
    }
    FocusEditor(*this);
}

void TMainForm::ParStyleClick() {
    // The Enter hook raises UpdatingTools itself and would be stopped here, which is why it calls
    // ApplyStyleFromCombo directly.
    if (HelpMode || UpdatingTools || Dropped(parStyle_)) return;
    ApplyStyleFromCombo();
}

void TMainForm::ApplyStyleFromCombo() {
    if (HelpMode || LowResourcesStop(true)) return;
    TReadyOnly ready(*this);
    TOKWParaAttributes* para = ParaTarget(*this);
    if (!para) return;
    const std::string chosen = DocumentBytes(mainOKWset_.get(), parStyle_->currentText());
    if (chosen == NewStyleEntry) {
        EditNewStyle(mainOKWset().UniqueStyleName("Untitled"), true);
        return;
    }
    // A different style is simply applied. Only choosing the style the paragraph already has goes
    // on to the question below.
    if (chosen != para->GetStyleName()) {
        ApplyStyle();
        return;
    }
    // The same style again: when the text looks different, redefine the
    // style after it or reformat it.
    TOKWTextAttributes* text = FrameSet() ? FrameSet()->GetTextAttributes() : nullptr;
    // Text that matches its style needs no question, so only the focus goes back to the editor.
    if (text && text->DiffersFromStyle(chosen)) {
        AskRestyle(chosen);
        return;
    }
    FocusEditor(*this);
}

void TMainForm::UpdateStyleList() {
    if (HelpMode) return;
    // Clearing and filling the box changes its current index several times; the block keeps those
    // signals from any listener until the list is complete.
    const QSignalBlocker block(parStyle_);
    parStyle_->clear();
    // The names are put in order before they are read, so the box lists them as they stand
    // afterwards.
    mainOKWset().FixStyleNames();
    QStringList names;
    for (const std::string& name : mainOKWset().GetStyleNames()) names << ShownText(mainOKWset_.get(), name);
    // The sort comes before the entry for a new style is added, which keeps that entry last
    // whatever the styles are called.
    names.sort(Qt::CaseInsensitive);
    names << ShownText(mainOKWset_.get(), NewStyleEntry);
    parStyle_->addItems(names);
    // Qt selects the first entry when an empty box is filled. Undoing that leaves no style shown
    // until UpdateTextTools picks the paragraph's own.
    parStyle_->setCurrentIndex(-1);
}

}  // namespace tavora
