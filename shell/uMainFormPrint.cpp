// The print commands of the main window: "&Print..." (also the tool button
// and the command line's /PRINT), "Print all", the predefined page order,
// and the printer and margin setups. They share the printer profile
// "PrinterSettings1" of the window's page setup component.
#include <QAction>

#include <exception>

#include "convert/uOKWprint.h"
#include "convert/uOKWprinter.h"
#include "convert/uPageSetup.h"
#include "convert/widgets/u3printF.h"
#include "convert/widgets/uPrinterDialogs.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uMsgDir.h"
#include "foundation/u3Utils.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

constexpr const char* fPrintFeature = "print";

// Clears the command guards while a print command runs and sets them again
// on every way out.
class TPrintGuard {
public:
    explicit TPrintGuard(TMainForm& form) : form_(form) {
        form_.CommandReady = false;
        form_.Ready = false;
    }
    ~TPrintGuard() {
        form_.CommandReady = true;
        form_.Ready = true;
    }

private:
    TMainForm& form_;
};

}  // namespace

void TMainForm::ConnectPrintCommands() {
    InstallPrintMirrors();
    pageSetup_ = std::make_unique<TPageSetupDialog>();
    pageSetup_->RegString = MainProfileKey;
    framePrinter_ = std::make_unique<TFramePrinter>(*pageSetup_);
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->Printer = framePrinter_.get();
    const std::pair<const char*, void (TMainForm::*)()> commands[] = {
        {"FilePrint", &TMainForm::FilePrint},
        {"PrintButton", &TMainForm::FilePrint},
        {"FilePrintAll", &TMainForm::Stampatutte1Click},
        {"HypertextPageOrder", &TMainForm::Ordinepredefinitopagine1Click},
        {"FilePrinterSetup", &TMainForm::Impostastampante1Click},
        {"FileMargins", &TMainForm::Impostamargini1Click},
    };
    for (const auto& [name, handler] : commands)
        if (QAction* action = Action(name)) connect(action, &QAction::triggered, this, handler);
    SetFeatureBuilt(fPrintFeature);
}

void TMainForm::FilePrint() {
    if (HelpMode || LowResourcesStop(true) || !CommandReady) return;
    {
        TPrintGuard guard(*this);
        CommitPage();
        // Without a stored profile the user first chooses a printer, and the
        // print goes on with it: the command must not end having printed
        // nothing without a word.
        if (PrinterForThisPrint(*pageSetup_)) {
            TOKWCustomFrameSet* frameSet = FrameSet();
            TFprint dialog(this, mainOKWset_.get(), pageSetup_.get(), TFprint::ModePrint,
                           [frameSet] { return frameSet ? frameSet->MainPageNumber() : -1; });
            try {
                RunModal(dialog);
                if (dialog.PrintFailure()) std::rethrow_exception(dialog.PrintFailure());
            } catch (const EPrinterFailure& failure) {
                ShowPrintFailure(failure);
            }
            if (dialog.OrderStored()) SetModified(true);
        }
    }
    if (editor_) editor_->setFocus();
}

void TMainForm::Stampatutte1Click() {
    if (HelpMode || LowResourcesStop(true) || !CommandReady) return;
    {
        TPrintGuard guard(*this);
        CommitPage();
        if (PrinterForThisPrint(*pageSetup_)) {
            TOKWCustomFrameSet* frameSet = FrameSet();
            TFprint dialog(this, mainOKWset_.get(), pageSetup_.get(), TFprint::ModePrint,
                           [frameSet] { return frameSet ? frameSet->MainPageNumber() : -1; });
            dialog.show();
            try {
                dialog.BtutteClick();
                dialog.BOkClick();
            } catch (const EPrinterFailure& failure) {
                ShowPrintFailure(failure);
            }
            dialog.hide();
            if (dialog.OrderStored()) SetModified(true);
        }
    }
    if (editor_) editor_->setFocus();
}

void TMainForm::Ordinepredefinitopagine1Click() {
    if (!HelpMode && !LowResourcesStop(true) && CommandReady) {
        TPrintGuard guard(*this);
        TOKWCustomFrameSet* frameSet = FrameSet();
        TFprint dialog(this, mainOKWset_.get(), pageSetup_.get(), TFprint::ModeOrder,
                       [frameSet] { return frameSet ? frameSet->MainPageNumber() : -1; });
        RunModal(dialog);
        if (dialog.OrderStored()) SetModified(true);
    }
    if (editor_) editor_->setFocus();
}

void TMainForm::Impostastampante1Click() {
    if (HelpMode || LowResourcesStop(true) || !CommandReady) return;
    TPrintGuard guard(*this);
    pageSetup_->LoadSettings(MainProfileName);
    ChoosePrinter(*pageSetup_);
}

void TMainForm::Impostamargini1Click() {
    if (HelpMode || LowResourcesStop(true) || !CommandReady) return;
    TPrintGuard guard(*this);
    if (pageSetup_->NoPrinter() && PrinterSystem().PrinterNames().empty()) {
        ShowError(NoPrinterMessage);
        return;
    }
    pageSetup_->LoadSettings(MainProfileName);
    pageSetup_->Execute();
    pageSetup_->SaveSettings();
}

}  // namespace tavora
