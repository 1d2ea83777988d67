// "Export": exports the open hypertext in one of the formats of the export
// format registry (a web site, and whatever other converters register). The
// user ticks pages in the export list, picks the destination folder and, for
// one-file formats, the main file's name; the format's run does the work and
// the dialog shows its progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "convert/uOKWexpFormats.h"
#include "foundation/controls/KeptDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TOKWListHtmlToTx;
class TOKWset;
class TOKWtoHtml;
class TRvDirTree;
class TRvFileListView;

// What a failed export adds to its reason: the folder's site is incomplete.
inline std::string ExportStoppedMessage(const std::string& folder) {
    return "The export stopped there: the site in " + folder +
           " is incomplete. The files written before are complete; export again once the cause is removed.";
}

// What the dialog needs of the main window; every member may stay empty.
struct TExportHost {
    // The page the main editor shows (-1 none), for the page picker.
    std::function<std::int32_t()> CurrentPage;
    // Around a run: the editor lets go of its page, then shows it again
    // (also after a failure).
    std::function<void()> BeforeExport, AfterExport;
    // The open document's file name ("Untitled" for a new one).
    std::function<std::string()> DocumentName;
    ITextMeasurer* Measurer = nullptr;
};

class TFexp : public TKeptDialog {
    Q_OBJECT
public:
    // `converter` is the HTML converter the export list names through.
    TFexp(QWidget* parent, TOKWtoHtml& converter, TOKWset* set, TExportHost host = {});
    ~TFexp() override;

    // Chooses the first format whose patterns list the file's extension (no
    // extension: the web site; an extension no format lists: the web site
    // too) and puts the file's name into the main file name box.
    void SelectFormatForFile(const std::string& fileName);
    // Arranges the dialog for the chosen format (settings, path tab, list).
    void UpdateForFormat();
    // "&Export": the run of the chosen format; the closing question.
    void Export();
    void AllNone();
    void BrowsePages();
    void HtmlOptions();
    // Shows the typed folder in the visible view.
    void Search();
    void Progress(int pag, int tot, int phase);

    // The format number now chosen, -1 before any.
    int FormatNumber() const { return number_; }
    const TExportFormatSettings& Settings() const { return settings_; }

    QTabWidget* Tabs = nullptr;
    QComboBox* CBformato = nullptr;
    TOKWListHtmlToTx* PageList = nullptr;
    QPushButton *BTutti = nullptr, *BSfoglia = nullptr, *BEsporta = nullptr, *BPlugin = nullptr, *BHtml = nullptr,
                *BCancel = nullptr;
    QPushButton *BIcon = nullptr, *BList = nullptr, *BReport = nullptr;
    QLineEdit* Epath = nullptr;  // the destination folder
    QPushButton *BCerca = nullptr, *BNewFolder = nullptr, *BUp = nullptr, *BRefresh = nullptr, *BShell = nullptr;
    TRvDirTree* FolderTree = nullptr;
    TRvFileListView* FileList = nullptr;
    QLabel* LEprinc = nullptr;
    QLineEdit* Eprinc = nullptr;  // the main file's name
    QLabel* Status = nullptr;

protected:
    void Shown() override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const TExportFormat* Format() const;
    void FormatChosen(int comboIndex);
    void SaveSettings();
    std::string FolderText() const;

    TOKWtoHtml& converter_;
    TOKWset* set_;
    TExportHost host_;
    TExportFormatSettings settings_;
    std::string hcpPath_;
    int number_ = -1;
    bool cancelled_ = false;
    bool allTag_ = true;  // the next "All"/"None" click ticks every row
};

}  // namespace tavora
