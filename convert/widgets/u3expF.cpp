/*
 * Runs the export window, from the choice of a format to the message after the run. A choice in
 * the combo box, or SelectFormatForFile, leads to FormatChosen, which saves the settings of the
 * old format, sets number_ and lets UpdateForFormat load the new ones and rearrange the tabs.
 * Export then turns the ticked rows and the path box into a TExportRun, hands it to the format's
 * Run and words the outcome from what Run left in it. The destination lives in the text of Epath:
 * the tree writes it, and Search, Export and the saving of settings read it. number_ decides under
 * which format settings are stored, so saving has to come before a change of it.
 */
#include "convert/widgets/u3expF.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "convert/uOKWtoHtml.h"
#include "convert/widgets/u3opzExpF.h"
#include "convert/widgets/u3scegliPagF.h"
#include "convert/widgets/uOKWListHtmlToTx.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "foundation/controls/uDialogControls.h"

namespace tavora {

namespace fs = std::filesystem;

namespace {

// Shared by the three calls of EnsureWritableFolder, so that UpdateForFormat, Export and Shown ask
// in the same words.
constexpr const char* FolderPrompt = "Folder for files export";

// "/home/a" becomes "/home/a/" and "/home/a/" stays as it is. An empty name stays empty: with a
// slash added it would mean the root folder instead of no folder.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The folder and file names here are the file system's, not document text.
QString Path(const std::string& path) { return FromFileName(path); }
// The argument type picks the direction: a std::string is turned into text to show, a QString into
// a name for file calls.
std::string Path(const QString& path) { return ToFileName(path); }

}  // namespace

// Builds the widgets but chooses no format: number_ stays -1, so SaveSettings does nothing until
// FormatChosen has run. The converter is held by reference and the set by pointer, so both must
// outlive the dialog.
TFexp::TFexp(QWidget* parent, TOKWtoHtml& converter, TOKWset* set, TExportHost host)
    : TKeptDialog(parent, "Fexp"), converter_(converter), set_(set), host_(std::move(host)) {
    setWindowTitle("Export");
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");

    // "Pages to export"
    auto* pagesTab = new QWidget;
    pagesTab->setObjectName("TSexp");
    CBformato = new QComboBox(pagesTab);
    CBformato->setObjectName("CBformato");
    // SelectFormatForFile uses the result of TExportFormats::FindForFile directly as a position in
    // this box, so the entries must keep the registry's order. The format's own number travels as
    // item data, and FormatChosen reads it from there.
    for (const TExportFormat& format : TExportFormats::All())
        CBformato->addItem(FromUtf8(format.Caption.c_str()), format.Number);
    PageList = new TOKWListHtmlToTx(pagesTab);
    PageList->setObjectName("PageList");
    PageList->SetLinkedOKWtoHtml(&converter_);
    BTutti = PropButton(pagesTab, "BTutti", "All");
    BSfoglia = PropButton(pagesTab, "BSfoglia", "Browse...");
    BIcon = PropButton(pagesTab, "BIcon", "Big icons");
    BList = PropButton(pagesTab, "BList", "Small icons");
    BReport = PropButton(pagesTab, "BReport", "List");
    // A child of the dialog and not of the tab, so the button stays in reach on each tab. It is
    // made here because the caption of BPlugin is built from its text.
    BEsporta = PropButton(this, "BEsporta", "&Export");
    BEsporta->setDefault(true);
    BPlugin = PropButton(pagesTab, "BPlugin", ToUtf8(BEsporta->text() + QStringLiteral(" + Plugin")).c_str());
    BPlugin->setEnabled(!ReadOptionString("ProductSite").empty());
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel("Choose format:", pagesTab));
    formatRow->addWidget(CBformato, 1);
    auto* listButtons = new QHBoxLayout;
    for (QPushButton* b : {BTutti, BSfoglia, BIcon, BList, BReport}) listButtons->addWidget(b);
    listButtons->addStretch(1);
    listButtons->addWidget(BPlugin);
    auto* pagesLayout = new QVBoxLayout(pagesTab);
    pagesLayout->addLayout(formatRow);
    pagesLayout->addWidget(PageList, 1);
    pagesLayout->addLayout(listButtons);
    // addTab makes the tab widget the parent of the page, which had none. The order of the three
    // addTab calls is fixed by numbers elsewhere: Shown opens 0, keyPressEvent tests for 1 and
    // UpdateForFormat hides 2.
    Tabs->addTab(pagesTab, "Pages to export");

    // "Path"
    auto* pathTab = new QWidget;
    pathTab->setObjectName("TSpath");
    Epath = new QLineEdit(pathTab);
    Epath->setObjectName("Epath");
    BCerca = PropButton(pathTab, "BCerca", "Search");
    BNewFolder = PropButton(pathTab, "BNewFolder", "New folder");
    BUp = PropButton(pathTab, "BUp", "Previous directory");
    BRefresh = PropButton(pathTab, "BRefresh", "Refresh");
    BShell = PropButton(pathTab, "BShell", "Open folder");
    FolderTree = new TRvDirTree(pathTab);
    FolderTree->setObjectName("FolderTree");
    FileList = new TRvFileListView(pathTab);
    FileList->setObjectName("FileList");
    // The file list and the folder tree share one place in the layout. UpdateForFormat shows the
    // list for one-file formats and the tree for the others.
    FileList->hide();
    LEprinc = new QLabel("Main file name:", pathTab);
    Eprinc = new QLineEdit(pathTab);
    Eprinc->setObjectName("Eprinc");
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Epath, 1);
    folderRow->addWidget(BCerca);
    auto* pathButtons = new QHBoxLayout;
    for (QPushButton* b : {BNewFolder, BUp, BRefresh, BShell}) pathButtons->addWidget(b);
    pathButtons->addStretch(1);
    auto* mainRow = new QHBoxLayout;
    mainRow->addWidget(LEprinc);
    mainRow->addWidget(Eprinc, 1);
    auto* pathLayout = new QVBoxLayout(pathTab);
    pathLayout->addWidget(new QLabel("Directory for exported files:", pathTab));
    pathLayout->addLayout(folderRow);
    pathLayout->addLayout(pathButtons);
    pathLayout->addWidget(FolderTree, 1);
    pathLayout->addWidget(FileList, 1);
    pathLayout->addLayout(mainRow);
    Tabs->addTab(pathTab, "Path");

    // "Options"
    auto* optionsTab = new QWidget;
    optionsTab->setObjectName("TSopzioni");
    BHtml = PropButton(optionsTab, "BHtml", "Html...");
    auto* optionsLayout = new QVBoxLayout(optionsTab);
    optionsLayout->addWidget(BHtml);
    optionsLayout->addStretch(1);
    Tabs->addTab(optionsTab, "Options");

    Status = new QLabel(this);
    Status->setObjectName("Status");
    BCancel = PropButton(this, "BCancel", "&Cancel");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Status, 1);
    bottom->addWidget(BEsporta);
    bottom->addWidget(BCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs, 1);
    layout->addLayout(bottom);
    resize(640, 480);

    // activated comes from a choice by the user and not from setCurrentIndex. SelectFormatForFile
    // therefore calls FormatChosen itself, and the format is not loaded twice.
    connect(CBformato, &QComboBox::activated, this, &TFexp::FormatChosen);
    connect(BTutti, &QPushButton::clicked, this, &TFexp::AllNone);
    connect(BSfoglia, &QPushButton::clicked, this, &TFexp::BrowsePages);
    connect(BHtml, &QPushButton::clicked, this, &TFexp::HtmlOptions);
    connect(BEsporta, &QPushButton::clicked, this, &TFexp::Export);
    // The dialog ends with 2 when cancelled and with 1 after an export, so a caller can tell the
    // two apart.
    connect(BCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(BCerca, &QPushButton::clicked, this, &TFexp::Search);
    connect(Epath, &QLineEdit::returnPressed, this, &TFexp::Search);
    connect(BIcon, &QPushButton::clicked, this, [this] { PageList->setIconSize(QSize(32, 32)); });
    connect(BList, &QPushButton::clicked, this, [this] { PageList->setIconSize(QSize(16, 16)); });
    connect(BReport, &QPushButton::clicked, this, [this] { PageList->setHeaderHidden(false); });
    connect(BPlugin, &QPushButton::clicked, this, [] {
        const std::string site = ReadOptionString("ProductSite");
        // Nothing puts a slash between the two parts, so the option has to end with one.
        if (!site.empty()) OpenWithDesktop(FromUtf8((site + "html-plugins.htm").c_str()));
    });
    connect(BNewFolder, &QPushButton::clicked, this, [this] {
        std::string made;
        FolderTree->NewFolder(WithSlash(FolderText()) + "New folder", made);
    });
    connect(BRefresh, &QPushButton::clicked, this, [this] {
        FolderTree->Reload();
        FileList->SetDirectory(FileList->Directory());
    });
    connect(BUp, &QPushButton::clicked, this, [this] {
        // For "/home/a/b/" the first parent_path drops just the trailing slash, and the second one
        // below gives "/home/a".
        const fs::path folder = fs::path(FileList->Directory()).parent_path();
        if (folder.has_parent_path()) FileList->SetDirectory(WithSlash(folder.parent_path().string()));
    });
    connect(BShell, &QPushButton::clicked, this, [this] { OpenWithDesktop(Path(FolderText())); });
    // A click in the tree fills the path box. An empty directory is ignored, so that it cannot
    // wipe out a folder already typed.
    FolderTree->OnDirectoryChanged = [this](TRvDirTree* tree) {
        if (!tree->Directory().empty()) Epath->setText(Path(tree->Directory()));
    };
    // Comes after resize, so that the default size does not overwrite a restored one.
    RestoreFormPlace(*this, "Fexp");
}

// Saves the chosen format's settings even when the dialog was cancelled. QWidget deletes the
// children after this body has run, so SaveSettings can still read Epath.
TFexp::~TFexp() { SaveSettings(); }

// Searches the registry by number_ on each call. The result is null while number_ is -1 or when no
// format has that number, so callers test it before use.
const TExportFormat* TFexp::Format() const {
    for (const TExportFormat& format : TExportFormats::All())
        if (format.Number == number_) return &format;
    return nullptr;
}

// Trims blanks around the typed path but adds no slash; callers that join a file name to it go
// through WithSlash first.
std::string TFexp::FolderText() const { return Path(Epath->text().trimmed()); }

// Stores settings_ under number_, with the folder taken from the path box. An empty box keeps the
// folder loaded before, so clearing it does not lose the stored path.
void TFexp::SaveSettings() {
    if (number_ < 0) return;
    const std::string folder = FolderText();
    if (!folder.empty()) settings_.ExpPathInWindow = WithSlash(folder);
    settings_.Save(number_);
}

// The order matters: SaveSettings files the values under number_, so with the two steps swapped
// the old format's folder would be stored under the new format.
void TFexp::FormatChosen(int comboIndex) {
    if (comboIndex < 0) return;
    SaveSettings();  // of the format being left
    number_ = CBformato->itemData(comboIndex).toInt();
    UpdateForFormat();
}

void TFexp::SelectFormatForFile(const std::string& fileName) {
    int at = TExportFormats::FindForFile(fileName);
    // An extension no format lists leaves the web site chosen, arranged as
    // any other choice would be, rather than an empty list.
    if (at < 0) at = TExportFormats::FindForFile(std::string());
    if (at >= 0) {
        CBformato->setCurrentIndex(at);
        FormatChosen(at);
    }
    // Has to follow FormatChosen, since UpdateForFormat may put the document's name into this box
    // and the name of the given file must win.
    Eprinc->setText(Path(fs::path(fileName).filename().string()));
}

// Does nothing without a known format. Otherwise it loads the stored settings first, since the
// folder check and the path box depend on them, then sets what is visible, and last refills the
// page list.
void TFexp::UpdateForFormat() {
    const TExportFormat* format = Format();
    if (!format) return;
    settings_.Load(format->Number);
    hcpPath_ = ReadOptionString("HcpPath");
    std::error_code ec;
    // The form with an error code returns false for an unreadable path instead of throwing. A
    // stored folder that is gone is replaced through EnsureWritableFolder; if that gives none, the
    // box is left empty.
    if (!fs::is_directory(fs::path(settings_.ExpPathInWindow), ec)) {
        std::string folder;
        EnsureWritableFolder(DefaultExportFolder(), FolderPrompt, folder);
        settings_.ExpPathInWindow = WithSlash(folder);
    }
    Epath->setText(Path(settings_.ExpPathInWindow));

    FolderTree->setVisible(!format->OneFile);
    FileList->setVisible(format->OneFile);
    LEprinc->setVisible(format->OneFile);
    Eprinc->setVisible(format->OneFile);
    // Must be set before the Reload further down, so that the rows are built for this format.
    PageList->ListType = format->ListType;
    BPlugin->setVisible(format->HasHtmlOptions);
    BHtml->setVisible(format->HasHtmlOptions);
    Tabs->setTabVisible(2, format->HasHtmlOptions);
    // Proposes a main file name from the document's: with the extension ".abc", "Untitled" becomes
    // "Untitled.abc". replace_extension adds the dot itself if the registry leaves it out.
    if (!format->MainFileExtension.empty() && host_.DocumentName) {
        fs::path name = fs::path(host_.DocumentName()).filename();
        name.replace_extension(format->MainFileExtension);
        Eprinc->setText(Path(name.string()));
    }

    Status->clear();
    // Puts the All/None toggle back to "All" before the list is refilled. The AllNone call below
    // relies on this: with allTag_ still false from the last format it would clear the ticks
    // instead of setting them.
    allTag_ = true;
    BTutti->setText("All");
    PageList->Reload();
    if (format->TickAll) AllNone();
    Search();
}

// Text without a slash, such as "abc" or an empty box, is no full path and changes nothing. A
// one-file format moves the file list, another one the tree.
void TFexp::Search() {
    const std::string text = FolderText();
    if (text.find('/') == std::string::npos) return;
    const TExportFormat* format = Format();
    if (format && format->OneFile)
        FileList->SetDirectory(WithSlash(text));
    else if (FolderTree->isVisible())
        FolderTree->SetDirectory(WithSlash(text));
    BEsporta->setEnabled(true);
}

// allTag_ holds what the next call does. It starts true, so the first call ticks the rows and
// names the button "None"; the second clears them and names it "All" again.
void TFexp::AllNone() {
    PageList->SetAllChecked(allTag_);
    BTutti->setText(allTag_ ? QStringLiteral("None") : QStringLiteral("All"));
    allTag_ = !allTag_;
}

// Adds ticks for the picked pages and leaves other ticks alone, so a row ticked before stays
// ticked even if it was not picked.
void TFexp::BrowsePages() {
    TFscegliPag picker(this, set_, host_.CurrentPage, host_.Measurer);
    if (RunModal(picker) != QDialog::Accepted) return;
    const std::vector<std::int32_t> chosen = picker.ChosenPages();
    for (int i = 0; i < PageList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = PageList->topLevelItem(i);
        // A row holds an object id while the picker returns page indexes, so each row goes through
        // the set to get an Index that can be compared.
        TOKWoggetto* object = set_ ? set_->GetObject(TOKWListHtmlToTx::ItemData(row)) : nullptr;
        if (object && object->Kind() == testoHtml &&
            std::find(chosen.begin(), chosen.end(), object->Index()) != chosen.end())
            row->setCheckState(0, Qt::Checked);
    }
}

// The list is reloaded after the options are accepted, and the ticks are carried over by position.
// If the number of rows has changed, positions no longer match pages, and the ticks stay as Reload
// leaves them.
void TFexp::HtmlOptions() {
    TFopzExp options(this, converter_, set_);
    if (RunModal(options) != 1) return;
    std::vector<Qt::CheckState> ticks;
    for (int i = 0; i < PageList->topLevelItemCount(); ++i) ticks.push_back(PageList->topLevelItem(i)->checkState(0));
    PageList->Reload();
    if (static_cast<int>(ticks.size()) == PageList->topLevelItemCount())
        for (int i = 0; i < PageList->topLevelItemCount(); ++i) PageList->topLevelItem(i)->setCheckState(0, ticks[i]);
}

// Whole numbers only: page 3 of 8 gives 37%, and a total of 0 gives 0% instead of a division by
// zero.
void TFexp::Progress(int pag, int tot, int phase) {
    const int percent = tot > 0 ? pag * 100 / tot : 0;
    Status->setText(QStringLiteral("Exporting, phase %1: %2%").arg(phase).arg(percent));
    // Draws the label at once, as the event loop does not run while the format works. Pending
    // events are let through just at multiples of 20%.
    Status->repaint();
    if (percent % 20 == 0) QApplication::processEvents();
}

// Leaves the dialog open when no usable folder is found, when Run throws and when the run was
// cancelled; otherwise it closes with 1.
void TFexp::Export() {
    // Escape sets this flag, and after it no export starts.
    if (cancelled_) return;
    const TExportFormat* format = Format();
    if (!format || !format->Run) return;
    SaveSettings();
    // Kept apart from folder, which may come back different from EnsureWritableFolder: the error
    // has to name what the user typed.
    const std::string typed = WithSlash(FolderText());
    std::string folder, reason;
    EnsureWritableFolder(typed, FolderPrompt, folder, &reason);
    if (folder.empty()) {
        // Why the folder cannot be used, when a check failed; a chooser the
        // user cancelled without one needs no box.
        if (!reason.empty())
            ShowError("Cannot export to \"" + FileNameText(typed) + "\": " + FileNameText(reason) +
                      ". Check the \"path\" tab.");
        return;
    }
    folder = WithSlash(folder);

    TExportRun run;
    run.Set = set_;
    run.Folder = folder;
    // Only the last part of the typed name counts: "sub/index.htm" gives index.htm directly in the
    // chosen folder.
    run.MainFileName = folder + Path(QFileInfo(Eprinc->text()).fileName());
    run.Watermark = settings_.Watermark;
    run.Progress = [this](TOKWconv&, int pag, int tot, int phase) { Progress(pag, tot, phase); };
    // Rows carry object ids, the run wants page indexes. Rows with a negative id, objects that are
    // not HTML text and free pages are left out.
    for (const std::int32_t id : PageList->CheckedData()) {
        TOKWoggetto* object = set_ && id >= 0 ? set_->GetObject(id) : nullptr;
        if (object && object->Kind() == testoHtml && !object->IsFree()) run.Pages.push_back(object->Index());
    }
    // The editor gives up its page here, so AfterExport is called on the catch path as well as
    // after a normal return.
    if (host_.BeforeExport) host_.BeforeExport();
    try {
        format->Run(run);
    } catch (const std::exception& e) {
        // Called before the message box, so that the editor has its page back while the user reads
        // it.
        if (host_.AfterExport) host_.AfterExport();
        // The status line ends; what was written before stays whole, but
        // the site is not complete and the user must know it.
        Status->setText("Export stopped: the site is incomplete.");
        ShowError(std::string(e.what()) + "\r\n\r\n" + ExportStoppedMessage(FileNameText(folder)));
        return;
    }
    Status->clear();
    if (host_.AfterExport) host_.AfterExport();
    if (run.Cancelled) return;  // nothing was written; the dialog stays
    // The folder really used may differ from the typed one. done and SaveSettings read this box,
    // so it is corrected before they run.
    Epath->setText(Path(folder));

    // Collects name clashes and notes first, because they go in front of either ending: the
    // warning about pictures or the question about the folder.
    std::string question;
    if (!run.Report.empty()) {
        question = "Some names could not be used:\r\n";
        for (const std::string& line : run.Report) question += line + "\r\n";
        question += "\r\n";
    }
    for (const std::string& note : run.Notes) question += note + "\r\n\r\n";
    if (!run.Missing.empty()) {
        // Written, but not whole: never reported as a finished site.
        Status->setText("Export ended: the site is incomplete.");
        std::string text = "The export to " + FileNameText(folder) +
                           " is incomplete: these pictures have no data, so their files "
                           "are empty:";
        // Keeps the box readable: 15 missing pictures give 12 lines and "and 3 more", while
        // exactly 12 give no extra line.
        constexpr std::size_t Shown = 12;
        for (std::size_t i = 0; i < run.Missing.size() && i < Shown; ++i) text += "\r\n" + run.Missing[i];
        if (run.Missing.size() > Shown) text += "\r\nand " + std::to_string(run.Missing.size() - Shown) + " more";
        text += "\r\n\r\nInsert these pictures again and export once more.";
        if (!question.empty()) text = question + text;
        ShowWarning(text);
        done(1);
        return;
    }
    question += "Your exported files should be available in " + FileNameText(folder) +
                ", do you want to see the folder right now?";
    if (AskYesNo(question) == idYes) OpenWithDesktop(Path(folder));
    done(1);
}

// Starts from the folder that done stored at the last closing, which replaces the one in the path
// box. If none is usable, the box keeps its text and an error is shown.
void TFexp::Shown() {
    Tabs->setCurrentIndex(0);
    std::string stored = ReadOptionString("ExpDir");
    if (stored.empty()) stored = DefaultExportFolder();
    std::string folder;
    EnsureWritableFolder(stored, FolderPrompt, folder);
    if (folder.empty())
        ShowError(
            "Error in the destination folder: it does not exist or your MS Windows user has insufficient rights. "
            "This must be corrected.");
    else
        Epath->setText(Path(WithSlash(folder)));
    Search();
}

// QDialog's accept and reject both end here, so the folder is remembered after a cancel too. An
// empty box is stored as empty, and Shown then takes the default folder.
void TFexp::done(int result) {
    WriteOptionString("ExpDir", FolderText());
    TKeptDialog::done(result);
}

void TFexp::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & Qt::ShiftModifier) == 0;
    if (plain && event->key() == Qt::Key_Escape) {
        // Handled before the base class, which would close with its own reject code instead of 2.
        cancelled_ = true;
        done(2);
        return;
    }
    // Return in the folder box shows the folder (returnPressed ran Search);
    // it does not export. Export itself reads the box, so its first click
    // works while the box still has the focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Epath->hasFocus()) return;
    // Both keys refresh the folder view while the "Path" tab, index 1, is in front; on other tabs
    // they go to the base class.
    if (plain && (event->key() == Qt::Key_F3 || event->key() == Qt::Key_F5) && Tabs->currentIndex() == 1) {
        Search();
        return;
    }
    TKeptDialog::keyPressEvent(event);
}

}  // namespace tavora
