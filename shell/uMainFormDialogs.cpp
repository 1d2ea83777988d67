// The main window as the host of the dialogs, and the commands whose
// handler only opens the link dialog.
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QStatusBar>

#include "dialogs/uDialogHost.h"
#include "platform/TextBytes.h"
#include "shell/uFlagScope.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3linkplugin.h"
#include "dialogs/widgets/u3TrovaFileF.h"
#include "foundation/CodePageInfo.h"
#include "foundation/uMessageText.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "shell/u3Err.h"
#include "shell/uLinkLaunch.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// Lets dialogs work on the main window without knowing TMainForm: calls made through TDialogHost
// are passed on to the form, and the form's ways of reporting an outcome (an exception, the
// SaveSucceeded flag, a dialog result) are turned into plain return values. It keeps no state of
// its own beyond the reference to the form. ConnectDialogHost creates it and hands it to
// SetDialogHost.
class TMainFormDialogHost final : public TDialogHost {
public:
    explicit TMainFormDialogHost(TMainForm& form) : form_(form) {}

    TOKWset* MainHypertext() override { return &form_.mainOKWset(); }
    TOKWset* CustomLibrary() override { return &form_.OKWsetLib(); }
    TOKWCustomFrameSet* Editor() override { return form_.FrameSet(); }
    TOKWtoHtml* HtmlConverter() override { return &form_.mainOKWtoHtml(); }
    TRvSpellChecker* SpellChecker() override { return &form_.Speller; }
    void FontCharsetChanged(int) override { form_.FontCharsetChanged(); }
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
            // Whatever was thrown comes back as false, so the dialog must take false as a reason
            // to stop.
            return false;
        }
    }
    // The returned handle stands for the page being away: its deleter calls BringPageBack when the
    // last copy is dropped, so the page returns on an early exit too. The deleter holds its own
    // copy of aside, which keeps the saved state alive until then. The form is held by a bare
    // pointer, so the handle must be dropped before the form goes.
    std::shared_ptr<void> PutPageAside() override {
        auto aside = std::make_shared<TMainForm::TPageAside>();
        form_.PutPageAside(*aside);
        // With no page to put aside (no editor, no page number, or a page not shown completely)
        // the form leaves page negative. The null handle then means there is nothing to bring
        // back.
        if (aside->page < 0) return nullptr;
        TMainForm* form = &form_;
        return std::shared_ptr<void>(aside.get(), [form, aside](void*) mutable { form->BringPageBack(*aside); });
    }
    bool FileSave() override {
        // The outcome is read from this flag, so it is cleared first; a true left by an earlier
        // save would otherwise be reported for this one.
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
    bool PickForDialog(QObject* sender, std::uint8_t placeholder, std::int32_t& id) override {
        // Only image references are picked here; other kinds go to the form's own PickForDialog.
        // On both paths id is written only after a successful choice, so a cancelled pick leaves
        // the caller's reference as it was.
        if (placeholder != status::small::ImageRef) return form_.PickForDialog(sender, placeholder, id);
        // The window of the asking widget becomes the parent, so the picker opens over that
        // dialog; a null sender or one that is not a widget falls back to the main window.
        if (form_.HelpMode) return false;
        // An image: the album's images, preset to the current one.
        TFimmagini dialog(qobject_cast<QWidget*>(sender) ? qobject_cast<QWidget*>(sender)->window() : &form_);
        dialog.Mode = TImmaginiMode::AlbumOnly;
        dialog.CurrentImage = id;
        if (RunModal(dialog) != QDialog::Accepted || !dialog.ChosenImage) return false;
        // Registered before the id is read, because the id is all the caller gets to name the
        // image by.
        if (!dialog.ChosenImage->Registered()) dialog.ChosenImage->Register(-1);
        id = dialog.ChosenImage->GetId();
        return true;
    }
    // "Test!" of the link windows: the same policy as a followed link, so
    // only web addresses open unasked and a program link asks first.
    void TestLinkText(const std::string& text) override {
        LaunchLinkText(text, nullptr, &form_.mainOKWset(), form_.FrameSet());
    }
    void ToggleLinkButton() override {
        // Only the check mark changes: setChecked emits toggled but not triggered, so a command
        // connected to triggered does not run.
        if (QAction* link = form_.Action("LinkButton"); link && link->isCheckable())
            link->setChecked(!link->isChecked());
    }
    void SetStatusText(const std::string& text) override {
        if (text.empty())
            form_.statusBar()->clearMessage();
        else
            form_.statusBar()->showMessage(MessageText(text));
    }
    // Sets the flag outright and remembers no earlier value. A dialog that passes false has to
    // pass true again, since undo, cut and paste return at once while Ready is false.
    void SetReady(bool ready) override { form_.Ready = ready; }
    void HideNestedFrames() override {
        // Unchecking emits no triggered signal, so the handler is called directly afterwards, even
        // when the action does not exist.
        if (QAction* nested = form_.Action("NestedButton")) nested->setChecked(false);
        form_.NestedButtonClick();
    }
    void OpenOndixLink(const std::string& link) override { form_.OpenOndixLink(link); }
    void OpenFileLink(TOKWoggetto* link) override { form_.OpenFileLink(link); }
    bool RunLinkPlugin(TOKWoggetto* link, const std::string& pluginName) override {
        return form_.RunLinkPlugin(pluginName, link);
    }
    void CustomComponentsChanged() override { form_.FillCustomComponentMenu(); }
    void ShowReport(const std::string& caption, const std::string& heading,
                    const std::vector<std::string>& lines) override {
        TFErr report(&form_);
        report.setWindowTitle(FromUtf8(caption));
        report.LabelHeading->setText(FromUtf8(heading));
        report.SetLines(lines);
        RunModal(report);
    }
    bool CanDeleteObjects() override { return true; }
    // The result is a yes or no, not a count: accepting the dialog for three objects still gives
    // 1, and cancelling or help mode gives 0.
    int DeleteObjectsDialog(const std::vector<TOKWoggetto*>& objects, bool unusedOnly) override {
        if (form_.HelpMode) return 0;
        TFCancella dialog(&form_);
        dialog.UnusedOnly = unusedOnly;
        dialog.SetObjects(objects);
        return RunModal(dialog) == QDialog::Accepted ? 1 : 0;
    }

private:
    TMainForm& form_;
};

}  // namespace

void TMainForm::ConnectDialogHost() {
    dialogHost_ = std::make_unique<TMainFormDialogHost>(*this);
    // Only a bare pointer is passed on; dialogHost_ stays the owner and has to outlive its use by
    // the dialogs.
    SetDialogHost(dialogHost_.get());
    // Message boxes, hints, the spell checker and entities read the open
    // hypertext's bytes in its code page, asked of it at each use.
    SetOpenDocumentCodePageSource([set = mainOKWset_.get()] { return DocumentCodePage(*set); });
    SetFileSearchRunner(&RunFileSearch);
    // A followed plug-in link shows which plug-in handles it.
    ShowLinkPlugin = [this](TOKWoggetto* link) {
        // The namespace qualifier is needed: the bare name would find the member being assigned
        // here instead of the function.
        if (link) tavora::ShowLinkPlugin(*link, this);
    };
}

void TMainForm::ConnectLinkDialogCommands() {
    // Each command that only opens the link dialog has a feature of its own.
    const struct {
        const char* name;
        // Stored in the action's tavoraFeature property; several commands may share one feature,
        // as the three newpage rows do.
        const char* feature;
        TCollegaMode mode;
    } commands[] = {
        {"InsertNewPage", "newpage", TCollegaMode::NewPage},
        {"FileAddPage", "newpage", TCollegaMode::NewPage},
        {"NuovaPagina", "newpage", TCollegaMode::NewPage},
        {"Incollapaginada1", "pastepage", TCollegaMode::PastePage},
        {"Pastefromtemplate1", "pastetemplate", TCollegaMode::PasteTemplate},
        {"GoToPagePreview", "pagepreview", TCollegaMode::GoToPage},
        {"HypertextAllPages", "allpages", TCollegaMode::GoToPage},
    };
    for (const auto& c : commands) {
        QAction* action = Action(c.name);
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(c.feature));
        // Copied by value because the table is local and is gone by the time the action is
        // triggered.
        const TCollegaMode mode = c.mode;
        connect(action, &QAction::triggered, this,
                [this, mode] { RunCommand([this, mode] { OpenLinkDialog(mode); }); });
    }
    // Must name each feature used in the table above: a row with a new feature needs its name
    // added here as well.
    for (const char* feature : {"newpage", "pastepage", "pastetemplate", "pagepreview", "allpages"})
        SetFeatureBuilt(feature);
    // HTML and scripts within the text: the special-objects dialog on its Html sheet.
    for (const char* name : {"InsertHtmlText", "InsertScriptText"}) {
        QAction* action = Action(name);
        if (!action) continue;
        action->setProperty("tavoraFeature", QStringLiteral("htmltext"));
        connect(action, &QAction::triggered, this, [this] { RunCommand([this] { InsertHtmlTextClick(); }); });
    }
    SetFeatureBuilt("htmltext");
}

void TMainForm::InsertHtmlTextClick() { InMezzoAlTestoClick(0); }

// Lets the user choose a page or link for a reference and answers its id. Ready is held at false
// while the dialog runs.
bool TMainForm::PickForDialog(QObject* sender, std::uint8_t placeholder, std::int32_t& id) {
    if (HelpMode) return false;
    TFlagScope restore(Ready, false);
    // Both ends are included, so the test relies on the numeric order of the status::small
    // constants.
    if (placeholder < status::small::PageOrLinkRef || placeholder > status::small::MasterRef) return false;
    TOKWCustomFrameSet* frameSet = FrameSet();
    TFCollega dialog(qobject_cast<QWidget*>(sender) ? qobject_cast<QWidget*>(sender)->window() : this,
                     frameSet ? frameSet->Measurer() : nullptr);
    dialog.Mode = TCollegaMode::PickReference;
    dialog.StartTab = 0;
    dialog.Anchor = -1;
    dialog.OnLink = nullptr;
    // An id of -1 means there is no reference yet, and the dialog starts with nothing selected.
    dialog.StartObject = id == -1 ? nullptr : mainOKWset_->GetObject(id);
    if (RunModal(dialog) != QDialog::Accepted || !dialog.ChosenObject) return false;
    TOKWoggetto* chosen = dialog.ChosenObject;
    if (!chosen->Registered()) {
        // A link made by the dialog is kept in the hypertext, so that the
        // reference names something once the dialog has gone.
        std::unique_ptr<TOKWoggetto> link = dialog.TakeLinkObject();
        if (link.get() != chosen) {
            (void)link.release();
            return false;
        }
        link->Register(-1);
        // Ownership moves only once registration is confirmed: a link that was refused is still
        // held by the unique_ptr and freed on return, while a registered one is released to the
        // hypertext.
        if (!link->Registered()) return false;
        (void)link.release();
    }
    id = chosen->GetId();
    return true;
}

void TMainForm::OpenLinkDialog(TCollegaMode mode) {
    if (HelpMode || LowResourcesStop(true)) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    // A new page is shown by the dialog: the edits of the page shown go
    // into the hypertext first, so that leaving it loses nothing.
    if (mode == TCollegaMode::NewPage) CommitPage();
    // Pasting needs a text box to paste into.
    if ((mode == TCollegaMode::PastePage || mode == TCollegaMode::PasteTemplate) &&
        (!frameSet || !frameSet->GetActiveBox()))
        return;
    QPointer<TFCollega>& slot = FCollega();
    // Remembers who made the dialog: one already in the slot is reused and left there, and only
    // one created here is deleted at the end.
    const bool created = !slot;
    if (created) slot = new TFCollega(this, frameSet ? frameSet->Measurer() : nullptr);
    TFCollega& dialog = *slot;
    // A reused dialog still carries the settings of its last use, so each one is set again before
    // it runs.
    dialog.Mode = mode;
    dialog.StartTab = 0;
    dialog.Anchor = -1;
    dialog.HideAnchorPanel = false;
    dialog.OnLink = nullptr;
    dialog.StartObject = nullptr;
    // Page choosers start on the page being shown: with page 4 shown, the object at index 4 of the
    // testoHtml list is preset. A negative number means no page, and StartObject stays null.
    if (mode == TCollegaMode::GoToPage && frameSet && frameSet->MainPageNumber() >= 0)
        dialog.StartObject = mainOKWset_->GetObjectAt(testoHtml, frameSet->MainPageNumber());
    // Only the page choosers act on the result here. ChosenObject has to be read before the
    // cleanup below, after which the dialog reference may no longer be valid.
    const int result = RunModal(dialog);
    // The page choosers: the editor shows the chosen page.
    if (result == QDialog::Accepted && mode == TCollegaMode::GoToPage && frameSet && dialog.ChosenObject)
        frameSet->SetMainPageNumber(dialog.ChosenObject->Index());
    if (created) {
        delete slot.data();
        slot = nullptr;
    }
    if (frameSet) frameSet->FocusFrameSet();
}

}  // namespace tavora
