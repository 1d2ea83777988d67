// The publishing commands of the main window: FTP publishing of the whole
// hypertext or of the current page (exported into a temporary folder first),
// the commands that only open the FTP window, the browser previews, and the
// import of FTP settings files.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QUrl>
#include <cstdio>
#include <filesystem>

#include "document/uOKWset.h"
#include "foundation/u3Utils.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"
#include "shell/uPublishSeams.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {
constexpr const char* fFtpDialog = "ftpdialog";
constexpr const char* fPublish = "publish";
constexpr const char* FtpExportFolder = "TmpExpHtml";
constexpr const char* PreviewFolder = "TmpHP";

// Runs its function when the scope ends, on every way out.
template <class F>
struct TAtExit {
    F f;
    ~TAtExit() { f(); }
};
template <class F>
TAtExit(F) -> TAtExit<F>;
}  // namespace

TPublishSeams& PublishSeams() {
    static TPublishSeams seams;
    return seams;
}

void TMainForm::ConnectPublishCommands() {
    const struct {
        const char* name;
        TFtpMode mode;
        bool generic;
    } commands[] = {{"PublishGenericFtp", TFtpMode::TransferFiles, true},
                    {"PublishSetup", TFtpMode::Configurations, false}};
    for (const auto& c : commands) {
        QAction* action = Action(c.name);
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(fFtpDialog));
        const TFtpMode mode = c.mode;
        const bool generic = c.generic;
        connect(action, &QAction::triggered, this, [this, mode, generic] {
            RunCommand([this, mode, generic] {
                if (PublishSeams().RunFtpDialog) PublishSeams().RunFtpDialog(mode, generic, this);
            });
        });
    }
    SetFeatureBuilt(fFtpDialog);

    for (const char* name : {"Pubblicaondixtestoinrete2", "BInternet"})
        if (QAction* action = Action(name))
            connect(action, &QAction::triggered, this, &TMainForm::Pubblicaondixtestoinrete2Click);
    if (QAction* action = Action("PublishCurrentPage"))
        connect(action, &QAction::triggered, this, &TMainForm::Pubblicapaginacorrenteinrete1Click);
    if (QAction* action = Action("PreviewCurrentPage"))
        connect(action, &QAction::triggered, this, [this] { Correntepagina1Click(-1); });
    if (QAction* action = Action("PreviewAllHypertext"))
        connect(action, &QAction::triggered, this, [this] { Tuttolondixtesto1Click(-1); });
    SetFeatureBuilt(fPublish);
}

std::string TMainForm::PublishTempFolder(const char* name) {
    const std::string root = mainOKWset_->GetTempFolder();
    if (root.empty()) {
        ShowError("Cannot create a temporary folder for the export.");
        return {};
    }
    return root + "/" + name;
}

void TMainForm::mainOKWtoHtmlExpProgress(int pag, int tot, int phase) {
    if (HelpMode) return;
    // A walk over an empty list has done nothing yet.
    const int percent = tot > 0 ? pag * 100 / tot : 0;
    statusBar()->showMessage(QStringLiteral("Exporting, phase %1: %2%").arg(phase).arg(percent));
    statusBar()->repaint();
}

bool TMainForm::RunPublishExport(const std::string& folder, const std::function<void(TOKWtoHtml&)>& run,
                                 const char* failure, TPageAside& shown) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TOKWtoHtml& html = *mainOKWtoHtml_;
    const TMyExpProgressEvent saved = html.OnExpProgress;
    html.SetExpPrefixCache(mainOKWset_->GetExpPrefix());
    // The folder is the program's own and goes after use: its files need
    // not wait for the disk.
    html.SetScratchExportPath(folder);
    html.OnExpProgress = [this](TOKWconv&, int pag, int tot, int phase) { mainOKWtoHtmlExpProgress(pag, tot, phase); };
    // The export reads the hypertext: the page's edits go there first, the
    // page itself stays shown with its undo steps.
    StorePageForReading(shown);
    std::string error;
    try {
        run(html);
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "unknown error";
    }
    html.OnExpProgress = saved;
    statusBar()->clearMessage();
    QApplication::restoreOverrideCursor();
    if (!error.empty()) ShowError(std::string(failure) + ": " + error);
    return error.empty();
}

void TMainForm::Pubblicaondixtestoinrete2Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand([this] {
        QAction* button = Action("BInternet");
        if (button) button->setEnabled(false);
        TAtExit enableButton{[button] {
            if (button) button->setEnabled(true);
        }};
        if (!EnsureSavedLocally()) return;
        ExportAndPublish(
            TFtpMode::PublishHypertext,
            [](TOKWtoHtml& html, TObjectList& files, TObjectList&, std::int32_t) { html.ExportAllPages(files); },
            "Exporting, phase  -2 Error");
    });
}

void TMainForm::Pubblicapaginacorrenteinrete1Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand([this] {
        CommitPage();
        TOKWCustomFrameSet* frameSet = FrameSet();
        if (!frameSet || frameSet->MainPageNumber() < 0) return;
        ExportAndPublish(
            TFtpMode::PublishPage,
            [](TOKWtoHtml& html, TObjectList& files, TObjectList& written, std::int32_t shownPage) {
                html.ExportPage(files, written, shownPage);
            },
            "Exporting, phase  -1 Error");
    });
}

void TMainForm::ExportAndPublish(
    TFtpMode mode, const std::function<void(TOKWtoHtml&, TObjectList&, TObjectList&, std::int32_t)>& exportPages,
    const char* errorCaption) {
    if (ReadOptionString("wizOk") != "1" && !(PublishSeams().RunFtpWizard && PublishSeams().RunFtpWizard(this))) return;
    const std::string folder = PublishTempFolder(FtpExportFolder);
    if (folder.empty()) return;
    // What an earlier run left must not be published again.
    std::error_code ec;
    fs::remove_all(folder, ec);
    TAtExit removeFolder{[folder] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }};
    TPageAside shown;
    TAtExit showPage{[this, &shown] { BringPageBack(shown); }};
    TObjectList files, written;
    // The page shown when the command began, whether it stays shown during
    // the export or is put aside.
    const std::int32_t shownPage = FrameSet() ? FrameSet()->MainPageNumber() : -1;
    // The window shows what was exported, also after a failure the user has
    // been told about.
    RunPublishExport(
        folder, [&](TOKWtoHtml& html) { exportPages(html, files, written, shownPage); }, errorCaption, shown);
    // Exporting is no edit: the publishing window asks to save only for the
    // user's own changes, not for what the export itself touched.
    if (!shown.documentModified) SetModified(false);
    if (PublishSeams().RunFtpPublishing) PublishSeams().RunFtpPublishing(mode, files, written, this);
}

void TMainForm::OpenInBrowser(const std::string& pageFile, int browser) {
    const QString path = FromFileName(pageFile);
    if (browser < 0) {
        if (!OpenWithDesktop(path)) ShowError("Cannot open " + FileNameText(pageFile) + " in the default browser.");
        return;
    }
    // The browser gets a file address: a "#" or a blank in the folder's name
    // stays part of the path.
    const std::string program = ReadProgramString("Browser\\" + std::to_string(browser), "appPath");
    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (program.empty())
        ShowError("No program is set for this browser in the program options.");
    else if (!LaunchDetached(FromFileName(program), {url}))
        ShowError("Cannot start the browser \"" + FileNameText(program) + "\".");
}

void TMainForm::Correntepagina1Click(int browser) {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand([this, browser] {
        CommitPage();
        TOKWCustomFrameSet* frameSet = FrameSet();
        const std::int32_t page = frameSet ? frameSet->MainPageNumber() : -1;
        if (page < 0) return;
        const std::string folder = PublishTempFolder(PreviewFolder);
        if (folder.empty()) return;
        TPageAside shown;
        TAtExit showPage{[this, &shown] { BringPageBack(shown); }};
        if (!RunPublishExport(
                folder, [page](TOKWtoHtml& html) { html.ExportPages({page}); }, "Exporting, phase  -1 Error", shown))
            return;
        // Looked up after the export: storing the page put a new text there.
        TOKWoggetto* object = mainOKWset_->GetObjectAt(testoHtml, page);
        if (!object || object->IsFree()) return;
        OpenInBrowser(mainOKWtoHtml_->ExportPath() + mainOKWtoHtml_->PageFileName(object, wmPage), browser);
    });
}

void TMainForm::Tuttolondixtesto1Click(int browser) {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand([this, browser] {
        if (!EnsureSavedLocally()) return;
        const std::string folder = PublishTempFolder(PreviewFolder);
        if (folder.empty()) return;
        std::vector<std::int32_t> pages;
        for (std::int32_t i = 0; i < mainOKWset_->Count(testoHtml); ++i) pages.push_back(i);
        TPageAside shown;
        TAtExit showPage{[this, &shown] { BringPageBack(shown); }};
        if (!RunPublishExport(
                folder, [&pages](TOKWtoHtml& html) { html.ExportPages(pages); }, "Exporting, phase  -2 Error", shown))
            return;
        // The site opens at its cover page.
        TOKWoggetto* cover = mainOKWset_->GetObjectAt(testoHtml, mainOKWset_->GetCoverPage());
        if (!cover || cover->IsFree()) {
            ShowError("The hypertext has no cover page to show.");
            return;
        }
        OpenInBrowser(mainOKWtoHtml_->ExportPath() + mainOKWtoHtml_->PageFileName(cover, wmPage), browser);
    });
}

void TMainForm::ImportFtpConfiguration(const std::string& fileName, const std::string& extension) {
    if (extension != ".ftpc" || !PublishSeams().ImportFtpSettings) return;
    const bool readyBefore = Ready;
    Ready = false;
    std::string label;
    if (!PublishSeams().ImportFtpSettings(fileName, label)) {
        ShowError("Cannot read the FTP settings file " + FileNameText(fileName));
    } else {
        ShowInfo("FTP configuration \"" + label + "\" added");
        // The file holds the password in clear: offer to remove it, never
        // remove it unasked.
        if (AskYesNo("Delete the FTP settings file " + FileNameText(fileName) + " now?", idNo) == idYes &&
            std::remove(fileName.c_str()) != 0)
            ShowError("Cannot delete " + FileNameText(fileName));
    }
    Ready = readyBefore;
    if (mainOKWset_->OKWFileName.empty() && FileName == "Untitled") ChooseStartDocument();
}

}  // namespace tavora
