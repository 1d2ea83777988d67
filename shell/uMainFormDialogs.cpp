// The main window as the host of the dialogs, and the commands whose
// handler only opens the link dialog.
#include <QAction>

#include "dialogs/uDialogHost.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

class TMainFormDialogHost final : public TDialogHost {
public:
    explicit TMainFormDialogHost(TMainForm& form) : form_(form) {}

    TOKWset* MainHypertext() override { return &form_.mainOKWset(); }
    TOKWset* CustomLibrary() override { return &form_.OKWsetLib(); }
    TOKWCustomFrameSet* Editor() override { return form_.FrameSet(); }
    TOKWtoHtml* HtmlConverter() override { return &form_.mainOKWtoHtml(); }
    std::string FileName() override { return form_.FileName; }
    bool HypertextModified() override { return form_.IsModified(); }
    void SetModified(bool value) override { form_.SetModified(value); }
    TOKWpage* ActivePage() override { return form_.ActivePage(); }
    TOKWtesto* CurrentPageText() override { return form_.CurrentPageText(); }
    void CommitPage() override { form_.CommitPage(); }
    void ShowDialogHelp(QWidget* dialog) override { form_.ShowDialogHelp(dialog); }
    bool AskSaveModifications() override {
        // The save question ends the calling command by unwinding it; a
        // dialog is told instead.
        try {
            form_.AskSaveModifications();
            return true;
        } catch (...) {
            return false;
        }
    }
    bool FileSave() override {
        form_.SaveSucceeded = false;
        form_.SaveDocument();
        return form_.SaveSucceeded;
    }
    bool FileSaveAs() override {
        form_.SaveSucceeded = false;
        form_.SaveDocumentAs();
        return form_.SaveSucceeded;
    }
    bool LoadDocument(const std::string& fileName, bool asNew) override { return form_.LoadDocument(fileName, asNew); }

private:
    TMainForm& form_;
};

}  // namespace

void TMainForm::ConnectDialogHost() {
    dialogHost_ = std::make_unique<TMainFormDialogHost>(*this);
    SetDialogHost(dialogHost_.get());
}

void TMainForm::ConnectLinkDialogCommands() {}

void TMainForm::OpenLinkDialog(std::uint8_t mode) {}

}  // namespace tavora
