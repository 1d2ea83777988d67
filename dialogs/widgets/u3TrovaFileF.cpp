/*
 * Lets the user search folders for files and pick one hit. The controls put folder, mask and
 * recursion into Finder, WinThreadFind runs it, and its callbacks bring paths back into
 * FoundFiles, whose selected row drives both the open button and the preview. FolderUpdate and
 * MaskUpdate leave Finder alone during a run, so BCercaClick calls them again just before each
 * start. The thread has to be closed before the window lets go of its widgets, which done and the
 * destructor both see to.
 */
#include "dialogs/widgets/u3TrovaFileF.h"

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "dialogs/widgets/uPropertyControls.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/uflview.h"
#include "foundation/u3Utils.h"
#include "platform/TextBytes.h"
#include "foundation/uAImage.h"
#include "foundation/uRvTimer.h"

namespace tavora {

namespace {

// Holds the full path of a hit; the visible text may be shortened and cannot be turned back into a
// path.
constexpr int PathRole = Qt::UserRole;

// Takes what follows the last dot, without the dot: a/photo.Gif gives GIF, and a name with no dot
// gives an empty string.
std::string UpperExtension(const std::string& path) {
    return ToFileName(QFileInfo(FromFileName(path)).suffix().toUpper());
}

// Rows of 16 pixels.
class HitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 16);
    }
};

}  // namespace

// FillFilters splits the text at the bars and takes the parts in pairs, so descriptions and masks
// must alternate. The text for Hypertexts has four parts and gives two entries in the combo.
const char* TrovaFileFilter(TFileSearchMode mode) {
    switch (mode) {
        case TFileSearchMode::Hypertexts: return "TAVORA  document (*.okw)|*.OKW|All files (*.*)|*.*";
        case TFileSearchMode::Images:
            return "GIF images|*.GIF|JPEG images|*.JPG;*.JPEG|BMP images|*.BMP|PCX images|*.PCX|TIF images|*.TIF|"
                   "WMF images|*.WMF|EMF images|*.EMF|All files (*.*)|*.*";
        case TFileSearchMode::LibrariesAndHypertexts:
            return "Prototypes library (*.cus)|*.CUS|TAVORA  Hypertext (*.okw)|*.OKW";
        case TFileSearchMode::HtmlPages: return "Html pages (*.htm;*.html)|*.htm|All files (*.*)|*.*";
    }
    return nullptr;  // a value no opener names: the window as designed
}

// Sets the window up for Hypertexts. A caller can assign Mode only after construction, so whatever
// depends on it is adjusted in Shown.
TFTrovaFile::TFTrovaFile(QWidget* parent, ITextMeasurer* measurer)
    : TKeptDialog(parent, "FTrovaFile"), WinThreadFind(Finder), OKWsetPreview(std::make_unique<TOKWset>()) {
    setWindowTitle("Search file");
    OKWsetPreview->MaxCacheImg = 60;
    OKWsetPreview->SetUndoDeep(10);
    // A preview reads; it never holds a document's lock.
    OKWsetPreview->LockOnLoad = false;
    Finder.setObjectName("Finder");

    // Where and what to search.
    FolderCombo = new TRvFileComboBox(this);
    FolderCombo->setObjectName("FolderCombo");
    FileList = new TRvFileListView(this);
    FileList->setObjectName("FileList");
    FileList->SetMask("*.*;");
    FileList->SetLinkedCombo(FolderCombo);
    FolderCombo->SetLinkedFileList(FileList);

    auto* what = new QGroupBox(this);
    RBtutti = new QRadioButton("Search files of this type:", what);
    RBtutti->setObjectName("RBtutti");
    RBtutti->setChecked(true);
    FilterCombo = new QComboBox(what);
    FilterCombo->setObjectName("FilterCombo");
    RBuno = new QRadioButton("Search the file:", what);
    RBuno->setObjectName("RBuno");
    Ename = new QLineEdit(what);
    Ename->setObjectName("Ename");
    CBsubfolders = new QCheckBox("Search in all subdirectories", what);
    CBsubfolders->setObjectName("CBsubfolders");
    CBsubfolders->setChecked(true);
    auto* wg = new QGridLayout(what);
    wg->addWidget(RBtutti, 0, 0);
    wg->addWidget(FilterCombo, 0, 1);
    wg->addWidget(RBuno, 1, 0);
    wg->addWidget(Ename, 1, 1);
    wg->addWidget(CBsubfolders, 2, 0, 1, 2);
    FillFilters(TrovaFileFilter(TFileSearchMode::Hypertexts));

    // What was found, and its preview.
    FoundFiles = new QListWidget(this);
    FoundFiles->setObjectName("FoundFiles");
    FoundFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    FoundFiles->setUniformItemSizes(true);
    FoundFiles->setItemDelegate(new HitDelegate(FoundFiles));
    FoundFiles->setMinimumWidth(240);

    PagePreview = new TOKWCustomFrameSet(nullptr, measurer);
    PagePreview->setObjectName("PagePreview");
    PagePreview->SetReadOnly(true);
    PagePreview->NoFocus = true;
    PagePreview->setFocusPolicy(Qt::NoFocus);
    PagePreview->SetLinkedOKWset(OKWsetPreview.get());
    PagePreview->setMinimumSize(280, 200);
    PicturePreview = new QLabel;
    PicturePreview->setObjectName("PicturePreview");
    PicturePreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PicturePreview->setMinimumSize(280, 200);
    LabelFN = new QLabel(this);
    LabelFN->setObjectName("LabelFN");
    auto* previewPanel = new QWidget(this);
    auto* pl = new QVBoxLayout(previewPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(PagePreview, 1);
    pl->addWidget(PicturePreview, 1);
    pl->addWidget(LabelFN);
    PagePreview->setParent(previewPanel);
    PicturePreview->setParent(previewPanel);
    // Both views start hidden. Preview shows the one that suits the file after ClearPreview has
    // hidden both, so they are not visible together.
    PagePreview->hide();
    PicturePreview->hide();

    BCerca = PropButton(this, "BCerca", "&Search...");
    BApri = PropButton(this, "BApri", "&Open");
    BApri->setEnabled(false);
    BChiudi = PropButton(this, "BChiudi", "C&lose");

    auto* left = new QVBoxLayout;
    left->addWidget(FolderCombo);
    left->addWidget(FileList, 1);
    left->addWidget(what);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BCerca);
    buttons->addStretch(1);
    buttons->addWidget(BApri);
    buttons->addWidget(BChiudi);
    left->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 3);
    top->addWidget(FoundFiles, 2);
    top->addWidget(previewPanel, 3);
    resize(980, 520);

    connect(BCerca, &QPushButton::clicked, this, &TFTrovaFile::BCercaClick);
    connect(BApri, &QPushButton::clicked, this, &TFTrovaFile::BApriClick);
    connect(BChiudi, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Qt sends activated for a choice made by the user, not for an index set by code.
    connect(FolderCombo, &QComboBox::activated, this, [this] { FolderUpdate(); });
    connect(FilterCombo, &QComboBox::currentIndexChanged, this, [this] { MaskUpdate(); });
    connect(Ename, &QLineEdit::editingFinished, this, &TFTrovaFile::MaskUpdate);
    connect(RBtutti, &QRadioButton::toggled, this, [this] { MaskUpdate(); });
    // A change during a run is not passed on to the worker's settings; BCercaClick reads the check
    // box again before the next start.
    connect(CBsubfolders, &QCheckBox::toggled, this, [this](bool on) {
        if (!WinThreadFind.Running()) Finder.Recurse = on;
    });
    connect(FoundFiles, &QListWidget::itemSelectionChanged, this, &TFTrovaFile::SelectionChanged);

    // Both handlers change widgets, so they have to be called on the GUI thread and not on the
    // worker.
    WinThreadFind.OnHits = [this](const std::vector<std::string>& paths) { AddHits(paths); };
    WinThreadFind.OnDone = [this] { SearchEnded(); };

    // Shortly after the window opens, the search folder follows the view.
    folderClient_ = SharedTimer().NewClient();
    folderClient_->SetInterval(600);
    // The client switches itself off at its first tick, so it fires once each time Shown enables
    // it.
    folderClient_->SetOnTimer([this](TRvSingleTimer* sender) {
        sender->SetEnabled(false);
        try {
            FolderUpdate();
        } catch (...) {
            // The next search updates the folder again.
        }
    });
    RestoreFormPlace(*this, "FTrovaFile");
}

// The thread is closed first because its callbacks hold a pointer to this window.
TFTrovaFile::~TFTrovaFile() {
    WinThreadFind.Close();
    try {
        SharedTimer().FreeClient(folderClient_);
    } catch (...) {
    }
    // The set is a member and is destroyed before the base class deletes the child widgets. The
    // view must therefore be unlinked here, or it would outlive the set it points to.
    PagePreview->Clear();
    PagePreview->SetLinkedOKWset(nullptr);
}

// Signals are blocked so that clearing and refilling the combo does not run MaskUpdate at each
// step; Shown calls it once afterwards. A last part without a partner is dropped by the loop
// condition.
void TFTrovaFile::FillFilters(const char* filter) {
    const QSignalBlocker block(FilterCombo);
    FilterCombo->clear();
    const QStringList parts = FromUtf8(filter).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) FilterCombo->addItem(parts[i], parts[i + 1]);
    FilterCombo->setCurrentIndex(0);
}

// Runs after the opener has filled in Mode and perhaps a name to look for. It also drops the
// result and selection of an earlier showing, so an old choice cannot be returned again.
void TFTrovaFile::Shown() {
    if (const char* filter = TrovaFileFilter(Mode)) {
        FillFilters(filter);
        if (Mode != TFileSearchMode::Hypertexts) {
            BApri->setText("&Ok");
            BChiudi->setText("&Cancel");
        }
    }
    // Has to follow FillFilters, which changes the combo without sending a signal.
    MaskUpdate();
    ChosenFile.clear();
    FoundFiles->clearSelection();
    BApri->setEnabled(false);
    searching_ = false;
    Finder.Recurse = CBsubfolders->isChecked();
    if (FileList->Directory().empty()) FolderUpdate();
    folderClient_->SetEnabled(true);
}

// The flag updatingFolder_ turns away a nested call that SetDirectory might cause while the view
// is being moved.
void TFTrovaFile::FolderUpdate() {
    // The worker reads the search's settings: they change between runs only
    // (the next search takes them up).
    if (updatingFolder_ || WinThreadFind.Running()) return;
    updatingFolder_ = true;
    std::string folder = FileList->Directory();
    if (folder.empty()) {
        // The drives view names no folder: the user's home folder instead.
        folder = ToFileName(QDir::homePath());
        // Qt gives the home path without a final slash, so /home/user becomes /home/user/, while a
        // root that already ends in one stays as it is.
        if (!folder.empty() && folder.back() != '/') folder += '/';
        FileList->SetDirectory(folder);
    }
    Finder.Directory = folder;
    updatingFolder_ = false;
}

// The combo's item data is the masks half of a filter pair: with the first Hypertexts entry
// chosen, the mask becomes *.OKW.
void TFTrovaFile::MaskUpdate() {
    if (WinThreadFind.Running()) return;
    if (RBtutti->isChecked())
        Finder.Filter = ToUtf8(FilterCombo->currentData().toString());
    else
        Finder.Filter = ToFileName(Ename->text());
}

// One button starts and stops, and searching_ decides which. After a stop the worker may need a
// moment to finish; a click in that time finds it still running and does nothing.
void TFTrovaFile::BCercaClick() {
    if (!searching_) {
        if (WinThreadFind.Running()) return;
        searching_ = true;
        BCerca->setText("&Stop");
        FoundFiles->clear();
        ClearPreview();
        // Folder, mask and recursion are read again here because changes made during the previous
        // run were ignored.
        FolderUpdate();
        MaskUpdate();
        Finder.Recurse = CBsubfolders->isChecked();
        // If the thread does not start, the button and the flag are put back at once instead of
        // waiting for OnDone.
        if (!WinThreadFind.Start()) SearchEnded();
        return;
    }
    searching_ = false;
    WinThreadFind.Stop();
    SelectionChanged();
    BCerca->setText("&Search");
}

void TFTrovaFile::AddHits(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        auto* item = new QListWidgetItem(FromFileName(ShortenMiddle(path, 30)));
        // Stored as bytes, so that the path comes back from Hits and SelectedHit exactly as the
        // search delivered it.
        item->setData(PathRole, QtBytes(path));
        FoundFiles->addItem(item);
    }
}

void TFTrovaFile::SearchEnded() {
    searching_ = false;
    SelectionChanged();
    BCerca->setText("&Search");
}

std::vector<std::string> TFTrovaFile::Hits() const {
    std::vector<std::string> paths;
    for (int i = 0; i < FoundFiles->count(); ++i)
        paths.push_back(StdBytes(FoundFiles->item(i)->data(PathRole).toByteArray()));
    return paths;
}

std::string TFTrovaFile::SelectedHit() const {
    const QList<QListWidgetItem*> selected = FoundFiles->selectedItems();
    return selected.isEmpty() ? std::string() : StdBytes(selected.front()->data(PathRole).toByteArray());
}

// Losing the selection only disables the open button; the last preview stays visible.
void TFTrovaFile::SelectionChanged() {
    const std::string hit = SelectedHit();
    BApri->setEnabled(!hit.empty());
    if (!hit.empty()) Preview(hit);
}

// The view is emptied before the set it shows gets a new document. Resetting previewed_ lets the
// same path be loaded again later.
void TFTrovaFile::ClearPreview() {
    PagePreview->Clear();
    OKWsetPreview->NewDocument();
    previewed_.clear();
    PagePreview->hide();
    PicturePreview->clear();
    PicturePreview->hide();
    LabelFN->clear();
}

// previewed_ is set before loading, so selecting the same file again returns at once, even if its
// picture could not be read. A type that neither branch knows shows just its name.
void TFTrovaFile::Preview(const std::string& path) {
    if (path == previewed_) return;
    ClearPreview();
    previewed_ = path;
    LabelFN->setText(FromFileName(path));
    const std::string ext = UpperExtension(path);
    if (ext == "OKW") {
        PagePreview->show();
        // The cleared view paints before the document is read.
        for (int i = 0; i < 101; ++i) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The events handled above can lead to ClearPreview or another Preview, and both change
        // previewed_. Going on would load a file that is no longer the selected one.
        if (previewed_ != path) return;  // the window moved on meanwhile
        OKWsetPreview->SetOKWFileName(path);
        // A name that is still empty here is taken as a failed load, and the view stays blank.
        if (!OKWsetPreview->OKWFileName.empty()) PagePreview->GoToCoverPage();
    } else if (ext == "GIF" || ext == "JPG" || ext == "JPEG" || ext == "BMP" || ext == "WMF") {
        PicturePreview->show();
        TPicture picture;
        try {
            picture.LoadFromFile(path);
        } catch (const EGraphicError&) {
            return;  // an empty box
        }
        QPixmap pixmap = QPixmap::fromImage(picture.Image());
        // Pictures are shrunk to fit but not enlarged. In a box of 280 by 200, one of 560 by 200
        // becomes 280 by 100, and one of 100 by 50 keeps its size.
        if (pixmap.width() > PicturePreview->width() || pixmap.height() > PicturePreview->height())
            pixmap = pixmap.scaled(PicturePreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        PicturePreview->setPixmap(pixmap);
    }
}

// With nothing selected the window stays open. The path is stored before done, since the caller
// reads ChosenFile as soon as the dialog has ended.
void TFTrovaFile::BApriClick() {
    const std::string hit = SelectedHit();
    if (hit.empty()) return;
    ChosenFile = hit;
    BApri->setEnabled(false);
    done(QDialog::Accepted);
}

// QDialog's accept and reject end in done as well, so the clean-up is placed here and not in the
// single buttons.
void TFTrovaFile::done(int result) {
    folderClient_->SetEnabled(false);
    // The search never outlives the window: stopped, waited for, and what
    // it found after this point is dropped.
    WinThreadFind.Close();
    searching_ = false;
    BCerca->setText("&Search");
    ClearPreview();
    TKeptDialog::done(result);
}

// With PaletteDisplay set, the window repaints when it gains activation; losing it causes no
// repaint.
void TFTrovaFile::changeEvent(QEvent* event) {
    TKeptDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && PaletteDisplay) update();
}

bool RunFileSearch(TFileSearchMode mode, const std::string& caption, std::string& file, QWidget* parent) {
    TFTrovaFile dialog(parent);
    dialog.Mode = mode;
    if (!caption.empty()) dialog.setWindowTitle(FromUtf8(caption));
    // Just the last part of the path counts: docs/page.okw searches for page.okw, and the folder
    // does not become the search folder. setText sends no editingFinished, so the name reaches
    // Finder through the later MaskUpdate calls in Shown and BCercaClick.
    const std::string name = std::filesystem::path(file).filename().string();
    if (!name.empty()) {
        dialog.RBuno->setChecked(true);
        dialog.Ename->setText(FromUtf8(name));
    }
    // ChosenFile is filled by BApriClick alone, so an accepted dialog without a path counts as
    // cancelled and file keeps its value.
    if (RunModal(dialog) != QDialog::Accepted || dialog.ChosenFile.empty()) return false;
    file = dialog.ChosenFile;
    return true;
}

}  // namespace tavora
