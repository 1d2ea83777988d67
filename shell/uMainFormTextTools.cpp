// The main window's commands that open the style, keyword, summary, symbol
// and word-count windows, the style box's way into the style editor, and the
// keywords window that follows the page being edited.
#include <QAction>
#include <QComboBox>
#include <QPointer>

#include "dialogs/uStyleTools.h"
#include "shell/uFlagScope.h"
#include "dialogs/widgets/u3impStiliF.h"
#include "dialogs/widgets/u3index.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "dialogs/widgets/u3stiliF.h"
#include "dialogs/widgets/u3wordcount.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "platform/Environment.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// Runs the style, keyword, contents, symbol and word-count windows and puts their results into the
// page. The style commands all go through RunStyleEditor, which runs the dialog and lays out the
// shown pages again after a change; SelectStyleInCombo then brings the style box up to date. The
// keywords window is the exception among the modal ones: it stays open beside the editor and is
// given a new page as the active box changes. After a modal window, Refocus returns the keys to
// the page.
constexpr const char* fStyles = "styles";
constexpr const char* fKeywords = "keywords";
constexpr const char* fContents = "contents";
constexpr const char* fSymbol = "symbol";
constexpr const char* fWordCount = "wordcount";

// The style box's entry that makes a new style.
const std::string NewStyleEntry = "\xA7 Custom / +";

// Null without a frame set; callers also have to expect null from the frame set itself.
TOKWParaAttributes* Para(TMainForm& form) {
    TOKWCustomFrameSet* frameSet = form.FrameSet();
    return frameSet ? frameSet->GetParaAttributes() : nullptr;
}

// After a window of the command has closed: the keys go back to the page's
// text box, in the main window, which the closed window may have left
// inactive.
void Refocus(TMainForm& form) {
    form.activateWindow();
    if (TOKWCustomFrameSet* frameSet = form.FrameSet()) frameSet->FocusFrameSet();
}

}  // namespace

void TMainForm::ConnectTextToolCommands() {
    const struct {
        const char* name;
        const char* feature;
        void (TMainForm::*handler)();
    } commands[] = {
        {"FormatStyles", fStyles, &TMainForm::StyleParButtonClick},
        {"StyleParButton", fStyles, &TMainForm::Stileparagrafo1Click},
        {"Stileparagrafo1", fStyles, &TMainForm::Stileparagrafo1Click},
        {"Nuovostile1", fStyles, &TMainForm::Nuovostile1Click},
        {"HypertextKeywords", fKeywords, &TMainForm::HypertextKeywordsClick},
        {"KeyPageButton", fKeywords, &TMainForm::HypertextKeywordsClick},
        {"InsertContents", fContents, &TMainForm::InsertContentsClick},
        {"InsertSymbol", fSymbol, &TMainForm::InsertSymbolClick},
        {"WordCount", fWordCount, &TMainForm::WordCountClick},
    };
    for (const auto& c : commands) {
        QAction* action = Action(c.name);
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(c.feature));
        // Copied out of the table, which no longer exists when the action fires.
        const auto handler = c.handler;
        connect(action, &QAction::triggered, this, [this, handler] {
            if (!HelpMode) (this->*handler)();
        });
    }
    for (const char* feature : {fStyles, fKeywords, fContents, fSymbol, fWordCount}) SetFeatureBuilt(feature);
    // A name typed into the style box that no style has makes a new style.
    parStyle_->setEditable(true);
    // By default Qt adds typed text to the list on Enter. Here the entries come from
    // UpdateStyleList, so a typed name must not become one by itself.
    parStyle_->setInsertPolicy(QComboBox::NoInsert);
}

// ---- styles ---------------------------------------------------------------------

bool TMainForm::RunStyleEditor(TStyleEditMode mode, TOKWoggetto*& style, TOKWoggetto* example) {
    TFstili dialog(this, FrameSet() ? FrameSet()->Measurer() : nullptr);
    dialog.Mode = mode;
    dialog.StileDaMod = style;
    dialog.StileEsempio = example;
    const bool ok = RunModal(dialog) == 1;
    style = dialog.StileDaMod;
    // A changed style changes every paragraph that shows it, on every page
    // shown, not only where the caret is.
    if (ok)
        if (TOKWCustomFrameSet* frameSet = FrameSet()) RelayoutFramePages(frameSet);
    return ok;
}

void TMainForm::StyleParButtonClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand([this] {
        TOKWoggetto* style = nullptr;
        TOKWCustomFrameSet* frameSet = FrameSet();
        // Without an active box the style stays null and the list opens with none given to it.
        if (TOKWParaAttributes* para = Para(*this); para && frameSet && frameSet->GetActiveBox())
            style = mainOKWset().GetStyleByName(para->GetStyleName());
        if (RunStyleEditor(TStyleEditMode::StyleList, style, nullptr)) {
            UpdateStyleList();
            UpdateTextTools();
        }
        Refocus(*this);
    });
}

void TMainForm::Stileparagrafo1Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWParaAttributes* para = Para(*this);
    if (!para) return;
    RunCommand([this, para] {
        TOKWoggetto* style = mainOKWset().GetStyleByName(para->GetStyleName());
        // The dialog may return a different style through the reference, so the box is set from
        // the pointer after the call, not from the name looked up before.
        if (RunStyleEditor(TStyleEditMode::ModifyStyle, style, nullptr)) {
            SelectStyleInCombo(style);
            UpdateTextTools();
        }
        Refocus(*this);
    });
}

void TMainForm::Nuovostile1Click() {
    if (HelpMode) return;
    const std::string name = FreeNewStyleName(mainOKWset());
    // With false, the new style is made and selected in the style box but not applied to the
    // paragraph at the caret.
    RunCommand([this, name] { EditNewStyle(name, false); });
}

void TMainForm::EditNewStyle(const std::string& name, bool apply) {
    if (HelpMode || LowResourcesStop(true)) return;
    std::unique_ptr<TOKWoggetto> example;
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWParaAttributes* para = Para(*this);
    TOKWTextAttributes* text = frameSet ? frameSet->GetTextAttributes() : nullptr;
    // The example takes the paragraph settings at the caret first, then the text settings are
    // stored into the same object. If either source is missing, a fresh paragraph style is used
    // instead.
    if (para && text) {
        example = para->MakeStyleObject();
        text->StoreInStyle(*example);
    } else {
        example = mainOKWset().NewObjectOfKind(stileParagrafo);
    }
    example->SetName(name);
    // Starts as null because the style does not exist yet; the dialog supplies it.
    TOKWoggetto* style = nullptr;
    const bool ok = RunStyleEditor(TStyleEditMode::NewStyle, style, example.get());
    // The example was only a model for the dialog. The real style is the one returned in the
    // pointer, so the example can go before the box is updated.
    example.reset();
    if (ok && style) {
        SelectStyleInCombo(style);
        if (apply) ApplyStyle();
    }
    Refocus(*this);
}

void TMainForm::SelectStyleInCombo(TOKWoggetto* style) {
    if (HelpMode) return;
    // The list is rebuilt first, so that a style just made or renamed can be found by name below.
    // With a null style, this refresh is all that happens.
    UpdateStyleList();
    if (!style) return;
    // The combo's own handlers stay quiet while it is set; whatever was set
    // before comes back, also when setting the combo throws.
    TFlagScope restore(UpdatingTools, true);
    // The box holds names as shown text, so the stored bytes have to be converted the same way
    // before the search.
    const QString name = ShownText(mainOKWset_.get(), style->GetName());
    // An unknown name gives -1, which clears the selection; the next line then writes the name
    // into the edit field so that the box still shows it.
    parStyle_->setCurrentIndex(parStyle_->findText(name));
    if (parStyle_->currentIndex() < 0) parStyle_->setEditText(name);
}

// Asks what to do with a style name and acts on the answer: edit the style from the caret's
// formatting, or apply the style as it is. Any other answer, a name that has no style, or a
// cancelled editor ends in Refocus with nothing changed here.
void TMainForm::AskRestyle(const std::string& styleName) {
    TOKWoggetto* style = mainOKWset().GetStyleByName(styleName);
    TFstileRif question(this);
    question.SetStyleName(styleName);
    const int answer = RunModal(question);
    if (answer == TFstileRif::ModifyStyle && style) {
        std::unique_ptr<TOKWoggetto> example;
        if (TOKWParaAttributes* para = Para(*this)) {
            example = para->MakeStyleObject();
            // FrameSet() needs no check here, because Para returns non-null only when there is a
            // frame set.
            if (TOKWTextAttributes* text = FrameSet()->GetTextAttributes()) text->StoreInStyle(*example);
        }
        if (RunStyleEditor(TStyleEditMode::ModifyStyle, style, example.get())) {
            Refocus(*this);
            UpdateTextTools();
            return;
        }
    } else if (answer == TFstileRif::Reformat) {
        ApplyStyle();
        return;
    }
    Refocus(*this);
}

// ---- keywords ---------------------------------------------------------------------

TFKeywords* TMainForm::KeywordsWindow() const { return static_cast<TFKeywords*>(keywords_.data()); }

void TMainForm::HypertextKeywordsClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    // The window is created when there is none and used again afterwards, so repeated commands
    // bring the same one forward.
    if (!keywords_) {
        keywords_ = new TFKeywords(this);
        AddFreeableWindow(keywords_);
    }
    TFKeywords* window = KeywordsWindow();
    TOKWtesto* page = nullptr;
    if (TOKWCustomFrameSet* frameSet = FrameSet())
        if (TOKWboxView* box = frameSet->GetActiveBox())
            if (auto* shown = dynamic_cast<TOKWpage*>(box->Page)) page = shown->WorkText;
    window->show();
    // The page may be null, when there is no active box or the box is not on a page; the window is
    // told so and does not keep the previous page.
    window->SetPage(page);
    window->raise();
}

void TMainForm::KeywordsFollowBox(QObject* control) {
    // A hidden window is not kept up to date; HypertextKeywordsClick gives it the current page
    // when it is shown again.
    if (!keywords_ || !keywords_->isVisible()) return;
    // Only a text box on a page changes what the window shows. Selecting an image or a table
    // leaves the last page in place.
    if (auto* box = dynamic_cast<TOKWboxView*>(control))
        if (auto* page = dynamic_cast<TOKWpage*>(box->Page)) KeywordsWindow()->SetPage(page->WorkText);
}

void TMainForm::ReloadKeywordsWindow() {
    // Reloaded even while hidden, unlike in KeywordsFollowBox.
    if (keywords_) KeywordsWindow()->Reload();
    SearchWindowsAfterLoad();
}

// ---- summary, symbol, word count -------------------------------------------------

void TMainForm::InsertContentsClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand([this] {
        TFindice dialog(this);
        // An accepted dialog with an empty list inserts nothing. The tools are updated and the
        // focus restored in any case, after a cancel too.
        if (RunModal(dialog) == QDialog::Accepted && !dialog.Items.empty())
            if (TOKWTextAttributes* text = FrameSet() ? FrameSet()->GetTextAttributes() : nullptr)
                text->InsertLinkList(dialog.Items, dialog.TargetMode, dialog.FrameName());
        UpdateTextTools();
        Refocus(*this);
    });
}

void TMainForm::InsertSymbolClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    TOKWboxView* box = frameSet ? frameSet->GetActiveBox() : nullptr;
    if (!box) return;
    RunCommand([this, box] {
        TFInsSym dialog(this);
        // Offers the font at the caret as the dialog's starting font; without text attributes the
        // dialog keeps its own.
        if (TOKWTextAttributes* text = box->GetTextAttributes()) dialog.FontName = text->GetName();
        if (RunModal(dialog) == QDialog::Accepted)
            if (TOKWTextAttributes* text = box->GetTextAttributes()) {
                // A symbol chosen in the window is a step of its own, not
                // the end of the word typed before it: one Ctrl+Z takes back
                // only the symbol.
                text->Typing = false;
                text->InsertChar(dialog.ChosenChar);
                // Moves the caret past the new character, so that typing continues after the
                // symbol and not before it.
                box->CaretRight();
            }
        UpdateTextTools();
        Refocus(*this);
    });
}

void TMainForm::WordCountClick() {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand([this] {
        TFwordcount dialog;
        RunModal(dialog);
        Refocus(*this);
    });
}

}  // namespace tavora
