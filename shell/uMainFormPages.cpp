// The main window's page and frame commands that need no dialog: browsing
// pages by number (the page-number box of the "Page" tool bar) and by steps
// of one, "No header" and "No footer", the frames view, and select all.
//
// Page numbers are slots of the hypertext's page table; deleted pages leave
// free slots, which browsing skips in the direction of the move. A number
// that names no page is refused: the box turns red and shows it, and the
// page shown stays. (Asking the editor for such a number would only clear
// the view, leaving the user on no page at all.)
//
// The commands that open the page, frameset and hypertext dialogs come with
// those dialogs: they keep their own feature and stay disabled.
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QMenu>
#include <QPalette>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWframeLayout.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWsfondo.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uDataFolders.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Streams.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// The commands built here; everything else of the page family keeps "page".
constexpr const char* fPages = "pages";

// A slot of the page table that holds a page that can be shown.
bool IsShowablePage(const TOKWset& set, std::int32_t index) {
    if (index < 0 || index >= set.Count(testoHtml)) return false;
    const TOKWoggetto* page = set.GetObjectAt(testoHtml, index);
    return page && !page->IsFree();
}

// Clears CommandReady and Ready for a command and restores both on every
// path, also when the work throws.
struct TCommandBusy {
    explicit TCommandBusy(TMainForm& form) : form_(form) {
        form_.CommandReady = false;
        form_.Ready = false;
    }
    ~TCommandBusy() {
        form_.Ready = true;
        form_.CommandReady = true;
    }
    TMainForm& form_;
};

// The editable page that holds a text box: the working copy while the page
// is open, else the registered page; nullptr when none.
TOKWtesto* PageTextOf(TOKWboxView* box) {
    auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
    if (!page) return nullptr;
    return page->WorkText ? page->WorkText : page->DocText;
}

}  // namespace

// ---- wiring ------------------------------------------------------------------

void TMainForm::ConnectPageCommands() {
    for (const char* name : {"PageNumber", "PagePlus", "PageMinus", "NoHeader", "NoFooter", "HypertextShowFrames",
                             "NestedButton", "EditSelectAll", "TableSelectCellText"})
        if (QAction* action = Action(name)) action->setProperty("tavoraFeature", QString::fromLatin1(fPages));
    SetFeatureBuilt(fPages);

    if (auto* box = PageNumberBox()) {
        // No clamping: a number past the table must be seen as such.
        box->SetMinValue(0);
        box->SetMaxValue(0);
        box->OnReturn = [this](QObject*) { PageNumberReturn(); };
        box->OnBtnClick = [this](QObject*) { PageNumberBtnClick(); };
    }
    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        // The box shows the page shown, however it came (cover, contents,
        // links, history, undo, a load); whatever else listens keeps
        // listening.
        auto changed = std::move(frameSet->OnPageChanged);
        frameSet->OnPageChanged = [this, changed](TOKWCustomFrameSet& sender) {
            if (sender.MainPageNumber() >= 0)
                if (TRvSpinEdit* box = PageNumberBox()) {
                    SetPageNumberRed(false);
                    box->SetValue(sender.MainPageNumber());
                }
            if (changed) changed(sender);
        };
    }
    if (QAction* plus = Action("PagePlus")) connect(plus, &QAction::triggered, this, [this] { Pagina11Click(1); });
    if (QAction* minus = Action("PageMinus")) connect(minus, &QAction::triggered, this, [this] { Pagina11Click(-1); });
    if (QAction* item = Action("NoHeader"))
        connect(item, &QAction::triggered, this, &TMainForm::Nessunaintestazione1Click);
    if (QAction* item = Action("NoFooter"))
        connect(item, &QAction::triggered, this, &TMainForm::Nessunpidipagina1Click);

    // The frames view: the button is down and the item checked while frames
    // are shown, as the editor starts.
    const bool nested = FrameSet() ? FrameSet()->ShowNested() : true;
    if (QAction* button = Action("NestedButton")) {
        button->setCheckable(true);
        button->setChecked(nested);
        connect(button, &QAction::triggered, this, &TMainForm::NestedButtonClick);
    }
    if (QAction* item = Action("HypertextShowFrames")) {
        item->setCheckable(true);
        item->setChecked(nested);
        connect(item, &QAction::triggered, this, &TMainForm::Mostracornici1Click);
    }
    if (QAction* frames = Action("PropCorn")) frames->setVisible(nested);

    if (QAction* item = Action("EditSelectAll"))
        connect(item, &QAction::triggered, this, &TMainForm::Selezionabrano1Click);
    if (QAction* item = Action("TableSelectCellText"))
        connect(item, &QAction::triggered, this, &TMainForm::Selezionatutto3Click);
    ConnectFramePopup();
}

void TMainForm::ConnectFramePopup() {
    // The frame pop-up: what acts on the page under the mouse rather than on
    // the selection. The page-properties item is the Format menu's own.
    PopupMenuCornice = new QMenu(this);
    PopupMenuCornice->setObjectName("PopupMenuCornice");
    if (QAction* properties = Action("Proprietpagina1")) PopupMenuCornice->addAction(properties);
    const struct {
        const char* name;
        const char* caption;
        void (TMainForm::*handler)();
    } items[] = {
        {"Editacornicedasola1", "&Edit frame...", &TMainForm::Editacornicedasola1Click},
        {nullptr, nullptr, nullptr},
        {"Selezionatutto3", "&Select all", &TMainForm::Selezionatutto3Click},
        {"CopiaSfondoincartellaappunti", "Copy &background in clipboard",
         &TMainForm::CopiaSfondoincartellaappuntiClick},
    };
    for (const auto& item : items) {
        if (!item.name) {
            PopupMenuCornice->addSeparator();
            continue;
        }
        QAction* action = AddItem(PopupMenuCornice, item.name, item.caption, fPages);
        connect(action, &QAction::triggered, this, item.handler);
    }
    // The frames' insert entry shows the main "&Insert" menu's own items:
    // they are placed in it each time it opens, never taken from the main
    // menu, so both show them in their menu order.
    QMenu* entry = nullptr;
    if (QMenu* insert = Menu("Inserisci1")) {
        entry = new QMenu(insert->title(), this);
        entry->setObjectName("Inserisci2");
        PopupMenuCornice->insertMenu(PopupMenuCornice->actions().value(1), entry);
        connect(entry, &QMenu::aboutToShow, this, [this, entry] { MoveInsertItems(entry); });
        MoveInsertItems(entry);
    }
    PopupMenuCornice->addSeparator();
    QAction* save = AddItem(PopupMenuCornice, "SalvaDispCornici", "Save &frameset layout...", fPages);
    connect(save, &QAction::triggered, this, &TMainForm::SalvaDispCorniciClick);
    QAction* load = AddItem(PopupMenuCornice, "CaricaDispCorniciPopup", "&Load frameset layout...", fPages);
    connect(load, &QAction::triggered, this, &TMainForm::CaricaDispCorniciPopupClick);
    // The quick special links and the plug-in links, as in the picture
    // pop-up.
    for (const char* name : {"Collegamentospecialevelocea1", "Pluginlink1"})
        if (QMenu* sub = Menu(name)) PopupMenuCornice->addAction(sub->menuAction());

    // A frame of a frameset: the same commands with the choice of the page
    // the frame shows, and the clipboard; the insert entry second, the quick
    // special links and the plug-in links last (indexes 1, 12 and 13).
    PopupMenuCorniceFiglia = new QMenu(this);
    PopupMenuCorniceFiglia->setObjectName("PopupMenuCorniceFiglia");
    QMenu* child = PopupMenuCorniceFiglia;
    auto share = [this, child](const char* name) {
        if (QAction* action = Action(name)) child->addAction(action);
    };
    share("Proprietpagina1");
    if (entry) child->addAction(entry->menuAction());
    share("Editacornicedasola1");
    QAction* choose = AddItem(child, "PscegliPag1", "&Choose page in frame...", fPages);
    connect(choose, &QAction::triggered, this, [this] { DiPagina1Click(1); });
    child->addSeparator();
    share("EditCut");
    share("EditPaste");
    child->addSeparator();
    share("Selezionatutto3");
    share("CopiaSfondoincartellaappunti");
    share("SalvaDispCornici");
    share("CaricaDispCorniciPopup");
    for (const char* name : {"Collegamentospecialevelocea1", "Pluginlink1"})
        if (QMenu* sub = Menu(name)) child->addAction(sub->menuAction());
    for (QMenu* menu : {PopupMenuCornice, PopupMenuCorniceFiglia})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { PopupDefocusFormPopup(menu); });

    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    // Pages shown from now on take the menu from their frame; the pages
    // already shown are given it here.
    if (!frameSet->MenuFrame) frameSet->MenuFrame = PopupMenuCornice;
    if (!frameSet->MenuFrameChild) frameSet->MenuFrameChild = PopupMenuCorniceFiglia;
    for (TOKWpage* page : frameSet->GetShownPages()) {
        auto* frame = dynamic_cast<TOKWFrame*>(page->Frame);
        QMenu* menu = frame && frame->ParentFrame() ? frameSet->MenuFrameChild : frameSet->MenuFrame;
        if (frame && !frame->PopupMenu) frame->PopupMenu = menu;
        if (!page->PopupMenu) page->PopupMenu = menu;
        if (page->Body && !page->Body->PopupMenu) page->Body->PopupMenu = menu;
    }
}

void TMainForm::SalvaDispCorniciClick() {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    const bool wasReady = Ready;
    Ready = false;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{Ready, wasReady};
    TRvSaveDialog save;
    save.OwnerControl = this;
    save.Filter = "Frameset layout (*.frm)|*.frm;";
    save.DefaultExt = "frm";
    save.Options |= Opt(ofOverwritePrompt);
    if (!UserDataFolder().empty()) save.InitialDir = UserDataFolder() + "FrameTemplates";
    if (!save.Execute()) return;
    TMemoryStream layout;
    frameSet->SaveLayout(layout, TLayoutPages::RegisteredOnly);
    // Written beside and renamed into place: a failed write keeps the layout
    // the user meant to replace.
    if (WriteFileAtomically(save.FileName, layout.Bytes(), UserFileMode) != TAtomicWrite::Written) {
        const std::string why = std::strerror(errno);
        ShowError("Cannot create file " + FileNameText(save.FileName) + ": " + why);
    }
}

void TMainForm::CaricaDispCorniciPopupClick() {
    if (HelpMode) return;
    if (AskYesNo("Are you sure?", idNo) != idYes) return;
    PropCornClick(true);
}

TRvSpinEdit* TMainForm::PageNumberBox() const { return qobject_cast<TRvSpinEdit*>(ToolControl("PageNumber")); }

// ---- browsing ------------------------------------------------------------------

void TMainForm::SetPageNumberRed(bool red) {
    TRvSpinEdit* box = PageNumberBox();
    if (!box) return;
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, red ? QColor(Qt::red) : QApplication::palette(box).color(QPalette::Text));
    box->setPalette(palette);
}

bool TMainForm::ShowPageOrRefuse(std::int32_t page) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TRvSpinEdit* box = PageNumberBox();
    if (!frameSet || !box) return false;
    const std::int32_t count = mainOKWset_->Count(testoHtml);
    if (!IsShowablePage(*mainOKWset_, page)) {
        // Past the table the box says so with the first number after it.
        box->SetValue(std::min(page, count));
        SetPageNumberRed(true);
        return false;
    }
    SetPageNumberRed(false);
    box->SetValue(page);
    frameSet->SetMainPageNumber(page);
    return true;
}

void TMainForm::GoToPageNumber() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TRvSpinEdit* box = PageNumberBox();
    // Not from inside the editor's own page change (the box follows it).
    if (!frameSet || !box || !CommandReady || frameSet->ChangingPage()) return;
    TCommandBusy busy(*this);
    std::int32_t page = std::max<std::int32_t>(box->Value(), 0);
    const std::int32_t count = mainOKWset_->Count(testoHtml);
    if (page >= count) {
        // Refused: the typed number stays, in red.
        SetPageNumberRed(true);
        return;
    }
    // Free slots are skipped in the direction of the move, as far as the
    // table goes. A move of zero (the shown page itself) skips nothing.
    const std::int32_t step = page - frameSet->MainPageNumber();
    while (step != 0 && page != 0 && !IsShowablePage(*mainOKWset_, page) && page + step >= 0 && page + step < count)
        page += step;
    ShowPageOrRefuse(page);
}

void TMainForm::PageNumberReturn() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || frameSet->AutoAdvancing) return;
    GoToPageNumber();
}

void TMainForm::PageNumberBtnClick() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TRvSpinEdit* box = PageNumberBox();
    if (!frameSet || !box || frameSet->IsReadOnly()) return;
    // An arrow held down must not start a second move inside the first.
    box->setEnabled(false);
    struct EnableAgain {
        TRvSpinEdit* box;
        ~EnableAgain() { box->setEnabled(true); }
    } enableAgain{box};
    if (!frameSet->AutoAdvancing) GoToPageNumber();
}

void TMainForm::Pagina11Click(int step) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TRvSpinEdit* box = PageNumberBox();
    if (!frameSet || !box || frameSet->IsReadOnly() || !CommandReady || frameSet->ChangingPage()) return;
    TCommandBusy busy(*this);
    const std::int32_t count = mainOKWset_->Count(testoHtml);
    // The step starts from the page shown. The box follows every page shown,
    // but after a refused number it holds that number: stepping from it,
    // "Page -1" past the last page would only come back to the page shown.
    const std::int32_t from = frameSet->MainPageNumber() >= 0 ? frameSet->MainPageNumber() : box->Value();
    std::int32_t page = std::max<std::int32_t>(from + step, 0);
    while (page < count && page != 0 && !IsShowablePage(*mainOKWset_, page) && page + step < count) page += step;
    ShowPageOrRefuse(page);
}

// ---- header and footer -------------------------------------------------------------

namespace {

// The page of the active box loses its header or footer for good (-2, not
// the hypertext's default): the page is shown again without it and the
// change goes back into the hypertext as the page is left.
template <typename TField>
void DropHeaderOrFooter(TMainForm& form) {
    if (form.HelpMode) return;
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    TOKWtesto* text = frameSet ? PageTextOf(frameSet->GetActiveBox()) : nullptr;
    if (!text) return;
    text->Rec().Set<TField>(-2);
    frameSet->MarkModified();
    // Shown again as the user left it (caret, undo steps, marks), once the
    // menu of the page's own box that asked has closed.
    QMetaObject::invokeMethod(
        frameSet,
        [&form] {
            TMainForm::TPageAside aside;
            form.PutPageAside(aside);
            form.BringPageBack(aside);
        },
        Qt::QueuedConnection);
}

}  // namespace

void TMainForm::Nessunaintestazione1Click() { DropHeaderOrFooter<rec::page::HeaderPage>(*this); }

void TMainForm::Nessunpidipagina1Click() { DropHeaderOrFooter<rec::page::FooterPage>(*this); }

// ---- the frames view ----------------------------------------------------------------

void TMainForm::Mostracornici1Click() {
    // The item has toggled already: checked now means it was not, and the
    // frames are to be shown.
    QAction* item = Action("HypertextShowFrames");
    QAction* button = Action("NestedButton");
    if (!item || !button) return;
    button->setChecked(item->isChecked());
    NestedButtonClick();
}

void TMainForm::NestedButtonClick() {
    QAction* button = Action("NestedButton");
    if (!button) return;
    const bool nested = button->isChecked();
    if (QAction* item = Action("HypertextShowFrames")) item->setChecked(nested);
    if (QAction* frames = Action("PropCorn")) frames->setVisible(nested);
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    frameSet->SetShowNested(nested);
    frameSet->FocusFrameSet();
}

// ---- the page's frame and background ------------------------------------------------

void TMainForm::Editacornicedasola1Click() {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWboxView* box = frameSet ? frameSet->GetActiveBox() : nullptr;
    auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
    // A page not stored yet has no number to show it by.
    if (!page || page->IsNew || !page->DocText) return;
    auto* frame = dynamic_cast<TOKWFrame*>(page->Frame);
    const std::int32_t number = frame ? frame->Record.Get<frec::PageNumber>() : page->DocText->Index();
    if (QAction* button = Action("NestedButton")) button->setChecked(false);
    NestedButtonClick();
    // Through link following, so that Back returns to the frameset.
    frameSet->JumpToPage(number >= 0 ? number : page->DocText->Index());
}

void TMainForm::CopiaSfondoincartellaappuntiClick() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWboxView* box = frameSet ? frameSet->GetActiveBox() : nullptr;
    auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
    if (!page) return;
    // The body box paints the page's picture; a page shown as frames only
    // has its background layer instead.
    TOKWoggetto* picture = page->Body ? page->Body->BackgroundPicture : nullptr;
    if (!picture && page->Background) picture = page->Background->PictureObj;
    if (picture) picture->CopyToClipboard();
}

// ---- select all ------------------------------------------------------------------------

void TMainForm::Selezionabrano1Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWboxView* box = frameSet ? frameSet->GetActiveBox() : nullptr;
    if (!box) return;
    SelectWholeBody(*box);
}

void TMainForm::Selezionatutto3Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    auto* box = frameSet ? dynamic_cast<TOKWboxView*>(frameSet->ActiveControl()) : nullptr;
    if (!box) return;
    SelectWholeBody(*box);
}

void TMainForm::SelectWholeBody(TOKWboxView& box) {
    // The box becomes the active control and takes the focus when it can;
    // the selection spans the body, header and footer left out.
    FrameSet()->FocusBox(box);
    box.SelectAll();
    box.ShowSelection();
    if (!HelpMode) UpdateTextTools();
}

}  // namespace tavora
