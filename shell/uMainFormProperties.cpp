// The main window's commands that open the page properties, the frameset
// properties and the hypertext options.
#include <QAction>
#include <QDialog>

#include "dialogs/widgets/u3opzHypF.h"
#include "dialogs/widgets/u3propCornF.h"
#include "dialogs/widgets/u3propTestoF.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

constexpr const char* fProperties = "properties";

}  // namespace

void TMainForm::ConnectPropertyCommands() {
    // The page properties: each item opens the tab its tag names.
    const struct {
        const char* name;
        int tag;
    } pageItems[] = {
        {"Proprietpagina1", 2}, {"BpropPagina", 2},    {"FormatHeaderFooter", 3}, {"InsertSlides", 4},
        {"InsertMeta", 0},      {"InsertHtmlHead", 0}, {"InsertScriptHead", 0},
    };
    for (const auto& item : pageItems) {
        QAction* action = Action(item.name);
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(fProperties));
        const int tag = item.tag;
        connect(action, &QAction::triggered, this, [this, tag] { DiPagina1Click(tag); });
    }
    for (const char* name : {"FormatFramesetManager", "PropCorn", "Caricadisposizionecornici1"}) {
        QAction* action = Action(name);
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(fProperties));
        const bool onTemplates = std::string(name) == "Caricadisposizionecornici1";
        connect(action, &QAction::triggered, this, [this, onTemplates] { PropCornClick(onTemplates); });
    }
    if (QAction* action = Action("HypertextProperties")) {
        action->setProperty("tavoraFeature", FromUtf8(fProperties));
        connect(action, &QAction::triggered, this, &TMainForm::Proprietaondixtesto1Click);
    }
    SetFeatureBuilt(fProperties);
}

void TMainForm::DiPagina1Click(int tag) {
    RunCommand([this, tag] {
        if (HelpMode) return;
        TOKWCustomFrameSet* frameSet = FrameSet();
        TOKWboxView* box = frameSet ? frameSet->GetActiveBox() : nullptr;
        auto* page = box ? dynamic_cast<TOKWpage*>(box->Page) : nullptr;
        if (!page) return;
        TFpropTesto dialog(this, frameSet->Measurer());
        dialog.PageText = page->WorkText ? page->WorkText : page->DocText;
        dialog.PageFrame = dynamic_cast<TOKWFrame*>(page->Frame);
        dialog.StartTab = TFpropTesto::StartTabOfTag(tag);
        RunModal(dialog);
        // A new header or footer is a step the undo button offers.
        UpdateUndoEnabled();
        frameSet->FocusFrameSet();
    });
}

void TMainForm::PropCornClick(bool onTemplates) {
    RunCommand([this, onTemplates] {
        if (HelpMode) return;
        TOKWCustomFrameSet* frameSet = FrameSet();
        if (!frameSet) return;
        TFpropCorn dialog(this, frameSet->Measurer());
        dialog.StartOnTemplates = onTemplates;
        RunModal(dialog);
        UpdateUndoEnabled();
        frameSet->FocusFrameSet();
    });
}

void TMainForm::Proprietaondixtesto1Click() {
    RunCommand([this] {
        if (HelpMode) return;
        TFopzHyp dialog(this);
        RunModal(dialog);
        if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
    });
}

}  // namespace tavora
