// The export commands of the main window: the export dialog (from the menus,
// the tool bar and the save routine), the HTML export options, and the save
// of the current page as HTML.
#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <filesystem>

#include "convert/uOKWexpFormats.h"
#include "shell/uFlagScope.h"
#include "convert/uOKWtoHtml.h"
#include "convert/widgets/u3expF.h"
#include "convert/widgets/u3opzExpF.h"
#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "editor/uOKWbackup.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

constexpr const char* fExport = "export";

std::string WithExtension(const std::string& fileName, const char* extension) {
    return fs::path(fileName).replace_extension(extension).string();
}

}  // namespace

void TMainForm::ConnectExportCommands() {
    RegisterHtmlExportFormat(*mainOKWtoHtml_);
    RegisterRtfExportFormats(*mainOKWtortf_);
    RegisterTextExportFormat(*mainOKWtoTxt_);
    for (const char* name : {"FileExport", "PublishExportPages", "BFileExport"})
        if (QAction* action = Action(name)) {
            action->setProperty("tavoraFeature", QString::fromLatin1(fExport));
            connect(action, &QAction::triggered, this, &TMainForm::BFileExportClick);
        }
    for (const char* name : {"PublishHtmlOptions", "PreviewHtml"})
        if (QAction* action = Action(name)) {
            action->setProperty("tavoraFeature", QString::fromLatin1(fExport));
            connect(action, &QAction::triggered, this, &TMainForm::HtmlOptionsClick);
        }
    SetFeatureBuilt(fExport);
}

void TMainForm::BFileExportClick() {
    OpenExportDialog(WithExtension(FileName, ".htm"));
    if (editor_) editor_->setFocus();
}

void TMainForm::CommitPage() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || frameSet->ShowPageFailed) return;
    // Nothing edited, nothing to take back (showing the page again would
    // mark the document changed).
    if (frameSet->MainPageNumber() < 0 || !IsModified()) return;
    // The edits are written from the page as it is shown: its controls stay,
    // and with them every undo step and the caret.
    if (frameSet->StoreShownPages()) return;
    // Else closing the page writes its edits back; it is shown again at
    // once: the user goes on where he was.
    TPageAside aside;
    PutPageAside(aside);
    BringPageBack(aside);
}

bool TMainForm::StoreShownPage() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return false;
    const std::int32_t shown = frameSet->MainPageNumber();
    std::string reason;
    if (frameSet->ShowPageFailed) {
        reason = "the page was not shown completely";
    } else {
        try {
            CommitPage();
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
            reason = "unexpected error";
        }
        if (reason.empty() && frameSet->MainPageNumber() != shown) reason = "the page could not be shown again";
    }
    if (!reason.empty()) {
        ShowError("The page could not be stored: " + reason);
        return false;
    }
    // The page's edits are in the hypertext now: the page itself holds none
    // (nobody is asked about them again), the document holds them until it
    // is saved.
    frameSet->ClearModified();
    for (TOKWpage* page : frameSet->GetShownPages())
        if (page) page->Modified = false;
    mainOKWset_->Modified = true;
    SetModified(true);
    return true;
}

void TMainForm::PutPageAside(TPageAside& aside) {
    aside = TPageAside();
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || frameSet->ShowPageFailed || frameSet->MainPageNumber() < 0) return;
    aside.documentModified = IsModified();
    frameSet->PutPageAside(aside);
    aside.changes = documentChanges_;
    aside.hypertextModified = mainOKWset_->Modified;
}

void TMainForm::StorePageForReading(TPageAside& aside) {
    aside = TPageAside();
    aside.documentModified = IsModified();
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || frameSet->ShowPageFailed || frameSet->MainPageNumber() < 0) return;
    // An unedited page is in the hypertext as it shows.
    if (!IsModified() || frameSet->StoreShownPages()) return;
    PutPageAside(aside);
}

void TMainForm::BringPageBack(TPageAside& aside) {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || aside.page < 0) return;
    // A change made while the page was away (a publication raising change
    // stamps, a dialog adding objects) is the document's: it stays marked,
    // so that closing asks and a save keeps it. One saved meanwhile is no
    // longer pending.
    // The hypertext's own flag tells of a change no one announced (pages
    // deleted by a dialog); the marks from before could not know of it.
    const bool changedMeanwhile =
        (documentChanges_ != aside.changes && HypertextModified) || (!aside.hypertextModified && mainOKWset_->Modified);
    const bool shown = frameSet->BringPageBack(aside);
    // Steps may have gone with a page that is not shown again.
    UpdateUndoEnabled();
    // Taking steps away is never silent; these are told here, not as those
    // of a page left.
    const TOKWundoList& undo = mainOKWset_->UndoList();
    stepDropList_ = &undo;
    stepDropsSeen_ = undo.DropCount();
    if (aside.stepsDropped)
        statusBar()->showMessage(QStringLiteral("The page was read again: its undo steps were cleared."));
    if (changedMeanwhile) {
        mainOKWset_->Modified = true;
        SetModified(true);
        return;
    }
    if (!shown) return;
    // Showing the page again is no edit, and it takes none away: the marks
    // are as they were before.
    if (!aside.documentModified)
        SetModified(false);
    else
        ShowModifiedPanels();
}

bool TMainForm::EnsureSavedLocally(TSaveLocally need) {
    if (HelpMode) return true;
    TFlagScope restore(Ready, false);

    const bool untitled = FileName == "Untitled";
    if (need == TSaveLocally::Offered) {
        // The command works from the hypertext in memory: only unsaved edits
        // are worth a question, and it goes on whatever the save's outcome.
        if (!IsModified()) return true;
        if (AskYesNo("You must save the file locally first.") != idYes) return false;
        SaveDocument();
        return true;
    }
    if (!IsModified() && !untitled) return true;
    int answer = idYes;
    if (untitled)
        ShowInfo("To go on, you need first to save file locally, as .OKW.");
    else
        answer = AskYesNoCancel("You must save the file locally first.");
    // Cancel (Escape, the box closed) ends the command before anything
    // happened to the page.
    if (answer == idCancel) return false;
    if (answer == idYes) {
        SaveDocument();
        // The save said why it did not work; the command must not go on
        // with a file that lacks the edits the user meant to save.
        if (!SaveSucceeded) return false;
    } else {
        // The edits of the shown page go into the hypertext all the same;
        // they stay unsaved, undoable and marked.
        CommitPage();
    }
    std::error_code ec;
    return FileName != "Untitled" && fs::is_regular_file(fs::path(FileName), ec);
}

void TMainForm::Ricaricapagina1Click() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    const bool readyBefore = Ready;
    Ready = false;
    // Leaving the page and showing it again starts its timed page change
    // anew.
    const std::int32_t page = frameSet->MainPageNumber();
    frameSet->SetMainPageNumber(-1);
    frameSet->SetMainPageNumber(page);
    Ready = readyBefore;
}

bool TMainForm::OpenExportDialog(const std::string& fileName, bool fromSave) {
    if (HelpMode || LowResourcesStop(true)) return false;
    // Another command runs: nothing, not even the page shown again. The save
    // routine holds the guard itself and asks for the dialog on purpose.
    if (!CommandReady && !fromSave) return false;
    struct TRestore {
        TMainForm& form;
        bool ready, commandReady;
        ~TRestore() {
            form.Ready = ready;
            form.CommandReady = commandReady;
        }
    } restore{*this, fromSave ? Ready : true, fromSave ? CommandReady : true};
    Ready = false;
    CommandReady = false;
    bool exported = false;
    // The save routine asks for the dialog because the document is being
    // saved: asking to save it first would only come back here.
    // The export writes the pages as the hypertext holds them: it goes on
    // whatever the save's outcome.
    if (!fromSave && !EnsureSavedLocally(TSaveLocally::Offered)) return false;
    // Only after the question: a command ended there leaves the page as it
    // was, its caret and undo steps included.
    CommitPage();
    mainOKWtoHtml_->SetExpPrefixCache(mainOKWset_->GetExpPrefix());
    TExportHost host;
    TPageAside aside;
    host.CurrentPage = [this] { return FrameSet() ? FrameSet()->MainPageNumber() : -1; };
    host.DocumentName = [this] { return FileName; };
    // The page stays as it was: an export leaves an unchanged document
    // unchanged, and the caret and undo steps where they were.
    host.BeforeExport = [this, &aside] { StorePageForReading(aside); };
    host.AfterExport = [this, &aside] { BringPageBack(aside); };
    TFexp dialog(this, *mainOKWtoHtml_, mainOKWset_.get(), host);
    dialog.SelectFormatForFile(fileName);
    exported = RunModal(dialog) == 1;
    return exported;
}

void TMainForm::HtmlOptionsClick() {
    RunCommand([this] {
        TFopzExp dialog(this, *mainOKWtoHtml_, mainOKWset_.get());
        RunModal(dialog);
    });
}

std::string TMainForm::CurrentPageHtmlName() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet || frameSet->MainPageNumber() < 0) return {};
    TOKWoggetto* page = mainOKWset_->GetObjectAt(testoHtml, frameSet->MainPageNumber());
    if (!page || page->IsFree()) return {};
    mainOKWtoHtml_->SetExpPrefixCache(mainOKWset_->GetExpPrefix());
    return mainOKWtoHtml_->PageFileName(page, wmPage);
}

void TMainForm::ExportCurrentPageHtml(const std::string& fileName, bool commitFirst) {
    if (commitFirst) CommitPage();
    TOKWCustomFrameSet* frameSet = FrameSet();
    const std::int32_t page = frameSet ? frameSet->MainPageNumber() : -1;
    if (page < 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TOKWtoHtml& html = *mainOKWtoHtml_;
    const TMyExpProgressEvent saved = html.OnExpProgress;
    html.SetExpPrefixCache(mainOKWset_->GetExpPrefix());
    html.SetExportFolderOfFile(fs::path(fileName).parent_path().string());
    html.OnExpProgress = [this](TOKWconv&, int pag, int tot, int phase) { mainOKWtoHtmlExpProgress(pag, tot, phase); };
    try {
        html.ExportPages({page});
        // A page the export could not write (it said which) is no save.
        if (html.WriteFailed) SaveSucceeded = false;
    } catch (const std::exception& error) {
        SaveSucceeded = false;
        ShowError(error.what());
    }
    html.OnExpProgress = saved;
    statusBar()->clearMessage();
    QApplication::restoreOverrideCursor();
}

}  // namespace tavora
