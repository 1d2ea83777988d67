// Importing into the open hypertext: the import command, "Ne&w from...",
// and opening or dropping HTML and text files.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <filesystem>

#include "convert/uOKWtoHtml.h"
#include "convert/widgets/u3ScegliApriHtml.h"
#include "convert/widgets/u3impF.h"
#include "convert/widgets/u3newHyp.h"
#include "dialogs/widgets/u3TrovaFileF.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Const.h"
#include "foundation/u3Utils.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

bool FileExists(const std::string& name) {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(name, ec);
}

}  // namespace

void TMainForm::ConnectImportCommands() {
    for (const char* name : {"FileImportPages", "InsertTextFiles", "BfileImport", "FileNewFrom"})
        if (QAction* action = Action(name)) action->setProperty("tavoraFeature", QStringLiteral("import"));
    SetFeatureBuilt("import");
    for (const char* name : {"FileImportPages", "InsertTextFiles", "BfileImport"})
        if (QAction* action = Action(name)) connect(action, &QAction::triggered, this, [this] { Importa1Click(); });
    if (QAction* action = Action("FileNewFrom"))
        connect(action, &QAction::triggered, this, [this] { Nuovoda1Click(); });
}

void TMainForm::StylesAfterImport(std::int32_t stylesBefore) {
    if (mainOKWset_->Count(stileParagrafo) > stylesBefore) UpdateStyleList();
    UpdateTextTools();
    if (editor_) editor_->setFocus();
}

void TMainForm::Importa1Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    const std::int32_t styles = mainOKWset_->Count(stileParagrafo);
    RunCommand(
        [this] {
            TFimp dialog(this, *mainOKWset_, mainOKWtoHtml(), mainOKWtoTxt(), mainOKWtortf(), FrameSet());
            dialog.PathTabs->setCurrentIndex(0);
            RunModal(dialog);
        },
        false);
    StylesAfterImport(styles);
}

void TMainForm::Nuovoda1Click() {
    if (HelpMode || LowResourcesStop(true)) return;
    RunCommand(
        [this] {
            TFNewHyp dialog(this);
            dialog.FindFile = [&dialog](std::string& file) {
                return RunFileSearch(TFileSearchMode::Hypertexts, "", file, &dialog);
            };
            if (RunModal(dialog) != QDialog::Accepted) return;
            AskSaveModifications();
            if (!dialog.FileName.empty())
                LoadDocument(dialog.FileName, true);
            else
                NewBlankDocument();
        },
        false);
}

void TMainForm::TakeImportAsOpened() {
    // The document is what the file holds (the pages and the contents page
    // the import made are no edit of the user's): closing it untouched asks
    // nothing, and the file is still there.
    SetModified(false);
}

bool TMainForm::OpenTextAsNew(const std::string& fileName, bool askSave) {
    if (askSave) AskSaveModifications();
    StartNewDocument();
    SetCaption(fileName);
    AddRecentFile(fileName);
    SetModified(false);
    if (QAction* button = Action("EditButton")) button->setChecked(true);
    EditButtonClick();
    const std::int32_t styles = mainOKWset_->Count(stileParagrafo);
    {
        TFimp dialog(this, *mainOKWset_, mainOKWtoHtml(), mainOKWtoTxt(), mainOKWtortf(), FrameSet());
        dialog.AddFile(fileName);
        try {
            dialog.BOkClick();
        } catch (...) {
            ShowAPageOfTheNewDocument();
            throw;
        }
    }
    ShowAPageOfTheNewDocument();
    // Saving writes the text back in the form the file had.
    if (mainOKWtoTxt().LastImport.path == fileName) mainOKWset_->TextFile = mainOKWtoTxt().LastImport;
    StylesAfterImport(styles);
    TakeImportAsOpened();
    return true;
}

bool TMainForm::OpenHtmlChoice(const std::string& fileName, bool askSave) {
    std::int32_t styles = mainOKWset_->Count(stileParagrafo);
    TFScegliApriHtml choice(this);
    choice.FindFile = [&choice](std::string& file) {
        return RunFileSearch(TFileSearchMode::Hypertexts, "", file, &choice);
    };
    TFimp importWindow(this, *mainOKWset_, mainOKWtoHtml(), mainOKWtoTxt(), mainOKWtortf(), FrameSet());
    std::int32_t pageId = -1;
    std::string docFile;
    TOKWtoHtml::ReadPageMarker(fileName, pageId, docFile);
    choice.DocFile = docFile;
    if (RunModal(choice) != QDialog::Accepted) return false;
    const bool found = FileExists(choice.DocFile);
    int code = choice.Choice;
    // Copying a page out of its hypertext needs the paste-page mode of the
    // link dialog; until it is there the page is imported from its HTML.
    if (code == 5) code = 1;
    if (code == 6) code = 0;
    if ((code == 3 || code == 4) && !found) code = 2;
    // A page put into a blank hypertext nobody has touched (the one a run
    // starts with) makes a new hypertext of it as much as codes 1 and 2 do.
    const bool blank = code == 0 && FileName == "Untitled" && !IsModified();
    // Codes 1 and 2 replace the open hypertext by a new one: the save
    // question comes first, and the new hypertext is made only once the
    // import is decided. A Cancel before (to the import's own question, or
    // the import window) leaves the open hypertext as it is.
    bool madeNew = false;
    if (code == 1 || code == 2) {
        if (askSave) AskSaveModifications();
        importWindow.BeforeImport = [&] {
            StartNewDocument();
            madeNew = true;
            styles = mainOKWset_->Count(stileParagrafo);
        };
    }
    bool imported = true;
    try {
        switch (code) {
            case 0:
            case 1:
                importWindow.AddFile(fileName);
                importWindow.show();
                imported = importWindow.BOkClick();
                break;
            case 2:
                importWindow.AddFile(fileName);
                importWindow.EditStart->setText(FromFileName(fileName));
                importWindow.ShowLinkTab();
                importWindow.BDetListaClick();
                imported = RunModal(importWindow) == QDialog::Accepted;
                break;
            case 3:
                OpenByExtension(choice.DocFile, false);
                if (pageId != -1)
                    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->SetMainPageNumber(pageId);
                break;
            case 4: {
                TFNewHyp newHyp(this);
                newHyp.FindFile = [&newHyp](std::string& file) {
                    return RunFileSearch(TFileSearchMode::Hypertexts, "", file, &newHyp);
                };
                newHyp.FileName = choice.DocFile;
                newHyp.PageIndex = pageId;
                if (RunModal(newHyp) == QDialog::Accepted) {
                    if (askSave) AskSaveModifications();
                    if (!newHyp.FileName.empty())
                        LoadDocument(newHyp.FileName, true);
                    else
                        NewBlankDocument();
                }
                break;
            }
        }
    } catch (...) {
        // An import that failed after the new hypertext was made leaves it
        // with a page to show, whatever it got.
        if (madeNew) ShowAPageOfTheNewDocument();
        throw;
    }
    if (!imported) return false;
    if (madeNew) {
        ShowAPageOfTheNewDocument();
        if (QAction* button = Action("EditButton")) button->setChecked(true);
        EditButtonClick();
    }
    StylesAfterImport(styles);
    if (blank || madeNew) TakeImportAsOpened();
    return true;
}

void TMainForm::DropImport(const std::vector<std::string>& files) {
    const std::int32_t styles = mainOKWset_->Count(stileParagrafo);
    // A page exported from a hypertext that is still there would be copied
    // from it (paste-page mode of the link dialog, not built yet); it is
    // imported from its HTML instead.
    TFimp dialog(this, *mainOKWset_, mainOKWtoHtml(), mainOKWtoTxt(), mainOKWtortf(), FrameSet());
    dialog.PathTabs->setCurrentIndex(0);
    dialog.AddFile(files.front());
    for (std::size_t i = 1; i < files.size(); ++i)
        if (dialog.IsFileOfFormat(files[i])) dialog.AddFile(files[i]);
    RunModal(dialog);
    StylesAfterImport(styles);
}

}  // namespace tavora
