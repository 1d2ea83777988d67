/*
 * Runs the image gallery window and puts the finished album into the open hypertext. Files
 * gathered by list, drop or browse end up in one chosen list without duplicates, and the controls
 * are read into a settings record that is saved and handed to the album maker. The maker runs in
 * the window's own thread and pumps messages between steps, so flags for running and stopping link
 * the Cancel button to the work. The first index is then pasted at the editor's caret as one undo
 * step, or, when the page box cannot be edited, the page is taken off the editor before its text
 * grows.
 */
#include "dialogs/widgets/u3gallery.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "dialogs/uDialogHost.h"
#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWrefs.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWundo.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWpaste.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/u3Utils.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uMsgDir.h"
#include "platform/Environment.h"

namespace tavora {

namespace {

// Texts that go into the document are bytes of its code page.

bool IsShellPicture(const std::string& file) {
    // The extension is lowered first, so "Photo.JPG" gives ".jpg" and passes. Only DropFiles asks
    // this; files added from the list or the browse dialog are not tested here.
    const std::string ext = LowerAZ(std::filesystem::path(file).extension().string());
    return ext == ".gif" || ext == ".jpg" || ext == ".jpeg";
}

// The range also limits values set by code: a stored thumbnail width of 5 shown in a box of 10 to
// 1000 becomes 10, and Settings() then reads 10 back.
QSpinBox* Spin(const char* name, int low, int high) {
    auto* box = new QSpinBox;
    box->setObjectName(FromUtf8(name));
    box->setRange(low, high);
    return box;
}

// Keeps the order of the drop and leaves out web addresses. Null data gives an empty list, so the
// callers need no check of their own.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(ToUtf8(url.toLocalFile()));
    return files;
}

}  // namespace

// ---------------------------------------------------------------- chosen list

TGalleryFileList::TGalleryFileList(TFgallery& owner, QWidget* parent) : QListWidget(parent), owner_(owner) {
    // DropOnly keeps rows from being dragged out again; extended selection lets several rows be
    // removed in one go.
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// A drag out of the window's own file list is known by its source widget, whatever data it
// carries; one from elsewhere must bring URLs.
void TGalleryFileList::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == owner_.fileList_ || event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Must accept the same drags as dragEnterEvent. The base class would judge the move by the formats
// of the list's own model, which do not include file URLs, and refuse the drop.
void TGalleryFileList::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == owner_.fileList_ || event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// A drag from the file list is only a signal: its files are taken from that list's present
// selection, not from the drag data. Files from outside pass the extension test in DropFiles. The
// base class is not called, so Qt adds no rows of its own past the duplicate check in AddChosen.
void TGalleryFileList::dropEvent(QDropEvent* event) {
    if (event->source() == owner_.fileList_) {
        owner_.AddSelectedFromList();
    } else {
        owner_.DropFiles(LocalFiles(event->mimeData()));
    }
    event->acceptProposedAction();
}

// Only a plain Delete removes rows; with Shift, Ctrl or another modifier the key goes on to the
// base class.
void TGalleryFileList::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        owner_.BcancFilClick();
        return;
    }
    QListWidget::keyReleaseEvent(event);
}

// ---------------------------------------------------------------- the window

TFgallery::TFgallery(QWidget* parent) : TKeptDialog(parent, "Fgallery") {
    setWindowTitle(QStringLiteral("Image gallery / photo album"));
    // Files dropped beside the chosen list, elsewhere on the window, are taken too, through the
    // window's own dropEvent.
    setAcceptDrops(true);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("Tabs"));

    // ---- Path ----
    auto* path = new QWidget;
    Edir_ = new QLineEdit;
    Edir_->setObjectName(QStringLiteral("Edir"));
    auto* find = new QPushButton(QStringLiteral("Find"));
    find->setObjectName(QStringLiteral("BCerca"));
    auto* newFolder = new QToolButton;
    newFolder->setObjectName(QStringLiteral("Bnuovacart"));
    newFolder->setText(QStringLiteral("New folder"));
    auto* reload = new QToolButton;
    reload->setObjectName(QStringLiteral("BReload"));
    reload->setText(QStringLiteral("Reload"));
    auto* up = new QToolButton;
    up->setObjectName(QStringLiteral("BUp"));
    up->setArrowType(Qt::UpArrow);
    up->setToolTip(QStringLiteral("Parent folder"));
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(new QLabel(QStringLiteral("Directory:")));
    dirRow->addWidget(Edir_, 1);
    dirRow->addWidget(find);
    dirRow->addWidget(up);
    dirRow->addWidget(newFolder);
    dirRow->addWidget(reload);

    fileList_ = new TRvFileListView;
    fileList_->setObjectName(QStringLiteral("FileList"));
    fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList_->setDragEnabled(true);
    fileList_->setDragDropMode(QAbstractItemView::DragOnly);
    // The pictures the insert image dialog lists: the album converts them.
    fileList_->SetMask(PictureFileMask());

    auto* add = new QPushButton(QStringLiteral(">>"));
    add->setObjectName(QStringLiteral("BAggiungiFile"));
    add->setToolTip(QStringLiteral("Add the selected files"));
    auto* remove = new QPushButton(QStringLiteral("<<"));
    remove->setObjectName(QStringLiteral("BcancFil"));
    remove->setToolTip(QStringLiteral("Remove the selected files"));
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("BbrowseImage"));
    browse->setToolTip(QStringLiteral("Add a picture file"));
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addWidget(browse);
    middle->addStretch();

    // The list keeps a reference to this window and works through its members, so it must not
    // outlive it; as a child widget it is destroyed with the window.
    FilesScelti_ = new TGalleryFileList(*this);
    FilesScelti_->setObjectName(QStringLiteral("FilesScelti"));
    chosenLabel_ = new QLabel(QStringLiteral("Images to be inserted"));
    chosenLabel_->setObjectName(QStringLiteral("LFilesScelti"));
    auto* chosenCol = new QVBoxLayout;
    chosenCol->addWidget(chosenLabel_);
    chosenCol->addWidget(FilesScelti_, 1);

    auto* lists = new QHBoxLayout;
    lists->addWidget(fileList_, 3);
    lists->addLayout(middle);
    lists->addLayout(chosenCol, 2);
    auto* pathLayout = new QVBoxLayout(path);
    pathLayout->addLayout(dirRow);
    pathLayout->addLayout(lists, 1);
    tabs_->addTab(path, QStringLiteral("Path"));

    // ---- Options ----
    auto* options = new QWidget;
    Etitle_ = new QLineEdit;
    Etitle_->setObjectName(QStringLiteral("Etitle"));
    Ethwidth_ = Spin("Ethwidth", 10, 1000);
    EperRow_ = Spin("EperRow", 1, 100);
    EperPage_ = Spin("EperPage", 1, 100);
    Equality_ = Spin("Equality", 0, 100);
    efi2_ = Spin("efi2", 1, 6);
    EsizeX_ = Spin("EsizeX", 1, 10000);
    EsizeY_ = Spin("EsizeY", 1, 10000);
    Eresize_ = Spin("Eresize", 10, 10000);
    EqualityL_ = Spin("EqualityL", 0, 100);
    efi_ = Spin("efi", 1, 6);
    CBantialias_ = new QCheckBox(QStringLiteral("antialias"));
    CBantialias_->setObjectName(QStringLiteral("CBantialias"));
    CBresize_ = new QCheckBox(QStringLiteral("resample large images to (X width, pixel):"));
    CBresize_->setObjectName(QStringLiteral("CBresize"));
    EpopName_ = new QLineEdit(QStringLiteral("the_large"));
    EpopName_->setObjectName(QStringLiteral("EpopName"));
    EpopName_->setMaxLength(19);
    CBautosize_ = new QCheckBox(QStringLiteral("autosize popup (add X and Y)"));
    CBautosize_->setObjectName(QStringLiteral("CBautosize"));

    auto* thumbs = new QGroupBox(QStringLiteral("Thumbnails (JPEG):"));
    auto* thumbForm = new QFormLayout(thumbs);
    thumbForm->addRow(QStringLiteral("width (pixel):"), Ethwidth_);
    thumbForm->addRow(QStringLiteral("per row:"), EperRow_);
    thumbForm->addRow(QStringLiteral("rows per page:"), EperPage_);
    thumbForm->addRow(QStringLiteral("jpeg quality:"), Equality_);
    thumbForm->addRow(QStringLiteral("filter (1..6):"), efi2_);
    auto* popup = new QGroupBox(QStringLiteral("Popup properties:"));
    auto* popupForm = new QFormLayout(popup);
    popupForm->addRow(QStringLiteral("X size (width):"), EsizeX_);
    popupForm->addRow(QStringLiteral("Y size (height):"), EsizeY_);
    popupForm->addRow(QStringLiteral("Name:"), EpopName_);
    popupForm->addRow(CBautosize_);
    auto* copies = new QGroupBox(QStringLiteral("Large images:"));
    auto* copyForm = new QFormLayout(copies);
    copyForm->addRow(CBresize_, Eresize_);
    copyForm->addRow(QStringLiteral("jpeg quality:"), EqualityL_);
    copyForm->addRow(QStringLiteral("filter (1..6):"), efi_);
    copyForm->addRow(CBantialias_);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("Title:")));
    titleRow->addWidget(Etitle_, 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(thumbs);
    groups->addWidget(popup);
    groups->addWidget(copies);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addLayout(titleRow);
    optionsLayout->addLayout(groups);
    optionsLayout->addStretch();
    tabs_->addTab(options, QStringLiteral("Options"));

    // ---- what every album is made with ----
    auto* linkBox = new QGroupBox(QStringLiteral("each thumbnail links to:"));
    linkBox->setObjectName(QStringLiteral("RGgallerykind2"));
    auto* linkLayout = new QVBoxLayout(linkBox);
    // The order is fixed: Settings() casts the index of the checked button to TGalleryLink, so the
    // texts must stand in the order of that enumeration's values.
    const char* const linkTexts[3] = {"a simple page", "a popup window", "a window / frame (for name see Options)"};
    for (int n = 0; n < 3; ++n) {
        linkKinds_[n] = new QRadioButton(FromUtf8(linkTexts[n]));
        linkLayout->addWidget(linkKinds_[n]);
    }
    // Radio buttons exclude each other within one parent widget. The separate group boxes
    // therefore keep the link choice and the position choice independent, and each starts with one
    // button checked.
    linkKinds_[0]->setChecked(true);
    auto* positionBox = new QGroupBox(QStringLiteral("Position:"));
    positionBox->setObjectName(QStringLiteral("Rallinea"));
    auto* positionLayout = new QVBoxLayout(positionBox);
    // As with the link kinds, the index is the value: a checked "Top" is read as TGalleryPosition
    // 2.
    const char* const positionTexts[3] = {"Bottom", "Center", "Top"};
    for (int n = 0; n < 3; ++n) {
        positions_[n] = new QRadioButton(FromUtf8(positionTexts[n]));
        positionLayout->addWidget(positions_[n]);
    }
    positions_[0]->setChecked(true);
    auto* backBox = new QGroupBox(QStringLiteral("Background:"));
    auto* backLayout = new QGridLayout(backBox);
    SColSfondo2_ = new QLabel;
    SColSfondo2_->setObjectName(QStringLiteral("SColSfondo2"));
    SColSfondo2_->setFixedSize(32, 18);
    auto* colour = new QPushButton(QStringLiteral("..."));
    colour->setObjectName(QStringLiteral("BcoloreSfondo"));
    colour->setToolTip(QStringLiteral("background color"));
    auto* image = new QPushButton(QStringLiteral("Image"));
    image->setObjectName(QStringLiteral("BVisImmagine"));
    // Without an image chooser to call, the button stays grey, and BVisImmagineClick cannot be
    // reached through it.
    image->setEnabled(ImageChooserAvailable());
    CBsfondo_ = new QCheckBox(QStringLiteral("use image as background"));
    CBsfondo_->setObjectName(QStringLiteral("CBsfondo"));
    backLayout->addWidget(SColSfondo2_, 0, 0);
    backLayout->addWidget(colour, 0, 1);
    backLayout->addWidget(image, 1, 0);
    backLayout->addWidget(CBsfondo_, 1, 1);
    auto* common = new QHBoxLayout;
    common->addWidget(linkBox, 2);
    common->addWidget(positionBox, 1);
    common->addWidget(backBox, 1);

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->hide();
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("LStatus"));
    BOk_ = new QPushButton(QStringLiteral("&Create"));
    BOk_->setObjectName(QStringLiteral("BOk"));
    BOk_->setDefault(true);
    BAnnulla_ = new QPushButton(QStringLiteral("Ca&ncel"));
    BAnnulla_->setObjectName(QStringLiteral("BCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(progress_, 1);
    buttons->addWidget(BOk_);
    buttons->addWidget(BAnnulla_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(common);
    layout->addLayout(buttons);

    // Child of the window, so it dies with it and cannot fire into a destroyed form.
    blink_ = new QTimer(this);
    blink_->setInterval(300);
    // The counter is raised before it is tested: steps 1, 3 and 5 paint red, steps 2, 4 and 6
    // clear the style. Stopping at 6 therefore leaves the normal look, after 6 x 300 = 1800 ms. An
    // odd limit would leave the list red.
    connect(blink_, &QTimer::timeout, this, [this] {
        const bool red = (++blinkSteps_ % 2) == 1;
        const QString style = red ? QStringLiteral("background: red;") : QString();
        FilesScelti_->setStyleSheet(style);
        chosenLabel_->setStyleSheet(style);
        if (blinkSteps_ >= 6) blink_->stop();
    });

    connect(BOk_, &QPushButton::clicked, this, &TFgallery::BOkClick);
    connect(BAnnulla_, &QPushButton::clicked, this, &TFgallery::BAnnullaClick);
    connect(find, &QPushButton::clicked, this, &TFgallery::BCercaClick);
    connect(newFolder, &QToolButton::clicked, this, &TFgallery::BnuovacartClick);
    connect(reload, &QToolButton::clicked, this, &TFgallery::BReloadClick);
    connect(up, &QToolButton::clicked, this, &TFgallery::BUpClick);
    connect(add, &QPushButton::clicked, this, &TFgallery::BAggiungiFileClick);
    connect(remove, &QPushButton::clicked, this, &TFgallery::BcancFilClick);
    connect(browse, &QPushButton::clicked, this, &TFgallery::BbrowseImageClick);
    connect(image, &QPushButton::clicked, this, &TFgallery::BVisImmagineClick);
    connect(colour, &QPushButton::clicked, this, &TFgallery::BcoloreSfondoClick);
    // Connected to clicked, not toggled: only the user's click runs CBsfondoClick, while
    // setChecked from code, as in BVisImmagineClick, does not.
    connect(CBsfondo_, &QCheckBox::clicked, this, &TFgallery::CBsfondoClick);
    fileList_->OnDblClick = [this](TRvFileListView*) { FileListDblClick(); };
    fileList_->OnDirectoryChanged = [this](TRvFileListView*) { FileListDirectoryChanged(); };

    // The list starts on the drives; the saved folder waits in the box for "Find".
    fileList_->SetDirectory(ToUtf8(Edir_->text()));
    // Loaded after the list has been given its directory, because FileListDirectoryChanged writes
    // the folder into the same box and a later change of folder would replace the saved one.
    TGallerySettings settings;
    settings.Load();
    ShowSettings(settings);
    // ShowSettings does not touch the colour, so the swatch is painted here from the field.
    PaintSwatch(SColSfondo2_, backColor_);
    tabs_->setCurrentIndex(0);
    // The size set here is the starting one; it comes before RestoreFormPlace so that a remembered
    // place can override it.
    resize(760, 520);
    RestoreFormPlace(*this, "Fgallery");
}

TFgallery::~TFgallery() = default;

// ---------------------------------------------------------------- settings

TGallerySettings TFgallery::Settings() const {
    // Takes a snapshot of the controls. Title and popup name become bytes of the open hypertext's
    // code page, so the result fits that document only. BOkClick checks both texts before it calls
    // this.
    TGallerySettings s;
    s.directory = ToFileName(Edir_->text());
    s.title = DocumentBytes(DialogHost().MainHypertext(), Etitle_->text());
    s.thumbWidth = Ethwidth_->value();
    s.perRow = EperRow_->value();
    s.rowsPerPage = EperPage_->value();
    s.sizeX = EsizeX_->value();
    s.sizeY = EsizeY_->value();
    s.resize = Eresize_->value();
    s.quality = Equality_->value();
    s.qualityL = EqualityL_->value();
    s.filter = efi_->value();
    s.filter2 = efi2_->value();
    s.antialias = CBantialias_->isChecked();
    s.resample = CBresize_->isChecked();
    s.popupName = DocumentBytes(DialogHost().MainHypertext(), EpopName_->text());
    s.autosize = CBautosize_->isChecked();
    s.backColor = backColor_;
    // The picture counts only while the box is ticked. The record gets the bare pointer from
    // background_, which must go on holding the picture as long as the record is used.
    s.backImage = CBsfondo_->isChecked() ? background_.Get() : nullptr;
    // The loop index is the enumeration value, which is why the arrays must keep the order in
    // which the constructor filled them.
    for (int n = 0; n < 3; ++n) {
        if (linkKinds_[n]->isChecked()) s.link = static_cast<TGalleryLink>(n);
        if (positions_[n]->isChecked()) s.position = static_cast<TGalleryPosition>(n);
    }
    return s;
}

// Values outside a spin box's range are moved to its nearest limit here, so a following Settings()
// may differ from the record that was shown.
void TFgallery::ShowSettings(const TGallerySettings& s) {
    Edir_->setText(FromFileName(s.directory));
    Etitle_->setText(ShownText(DialogHost().MainHypertext(), s.title));
    Ethwidth_->setValue(s.thumbWidth);
    EperRow_->setValue(s.perRow);
    EperPage_->setValue(s.rowsPerPage);
    EsizeX_->setValue(s.sizeX);
    EsizeY_->setValue(s.sizeY);
    Eresize_->setValue(s.resize);
    Equality_->setValue(s.quality);
    EqualityL_->setValue(s.qualityL);
    efi_->setValue(s.filter);
    efi2_->setValue(s.filter2);
    CBantialias_->setChecked(s.antialias);
    CBresize_->setChecked(s.resample);
}

// ---------------------------------------------------------------- choosing files

std::vector<std::string> TFgallery::ChosenFiles() const {
    // The files come out in the order in which they were added, and the album maker receives them
    // in that order.
    std::vector<std::string> files;
    for (int n = 0; n < FilesScelti_->count(); ++n) files.push_back(ToUtf8(FilesScelti_->item(n)->text()));
    return files;
}

void TFgallery::AddChosen(const std::string& file) {
    // The single way into the chosen list, shared by drag, buttons and dialog. An empty name means
    // a row without a file and is ignored.
    if (file.empty()) return;
    // Names are compared exactly: on this system two spellings are two files.
    for (int n = 0; n < FilesScelti_->count(); ++n)
        if (ToUtf8(FilesScelti_->item(n)->text()) == file) return;
    FilesScelti_->addItem(FromFileName(file));
}

void TFgallery::AddSelectedFromList() {
    // Folders and drives have no file name and are skipped.
    for (QTreeWidgetItem* item : fileList_->selectedItems()) {
        // Declared inside the loop so that each row starts with an empty name: a folder cannot
        // repeat the file of the row before it.
        std::string file;
        fileList_->GetItemFile(item, file);
        AddChosen(file);
    }
}

void TFgallery::DropFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (IsShellPicture(file)) AddChosen(file);
}

// Box to list; FileListDirectoryChanged carries the folder the other way, so the box follows when
// the user walks through folders in the list.
void TFgallery::BCercaClick() { fileList_->SetDirectory(ToUtf8(Edir_->text())); }

void TFgallery::FileListDirectoryChanged() { Edir_->setText(FromFileName(fileList_->Directory())); }

void TFgallery::BnuovacartClick() {
    std::string made;
    fileList_->NewFolder("New folder", made);
}

void TFgallery::BReloadClick() {
    // A folder typed into the box is the one to read.
    if (ToUtf8(Edir_->text()) != fileList_->Directory())
        BCercaClick();
    else
        fileList_->Reload();
}

void TFgallery::BUpClick() { fileList_->GoUp(); }

void TFgallery::FileListDblClick() { AddSelectedFromList(); }

void TFgallery::BAggiungiFileClick() { AddSelectedFromList(); }

// Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a list of its
// own, so the deletions do not disturb the walk over it. With nothing selected, nothing happens.
void TFgallery::BcancFilClick() { qDeleteAll(FilesScelti_->selectedItems()); }

void TFgallery::BbrowseImageClick() {
    TRvOpenDialog dialog;
    const std::string mask = PictureFileMask();
    dialog.Filter = "Pictures|" + mask;
    dialog.Title = "Image";
    dialog.OwnerControl = this;
    // A document still called "Untitled" has no folder to start from, so InitialDir is left unset
    // for it.
    const std::string document = DialogHost().FileName();
    if (document != "Untitled") dialog.InitialDir = std::filesystem::path(document).parent_path().string();
    if (dialog.Execute()) AddChosen(dialog.FileName);
}

// ---------------------------------------------------------------- background

void TFgallery::BVisImmagineClick() {
    // Only a registered picture is offered to the chooser as the present one; any other background
    // starts the choice with none. Cancelling leaves both the picture and the check box as they
    // were.
    TOKWoggetto* current = background_.Get();
    TOKWoggetto* chosen = ChooseImage(current && current->Registered() ? current : nullptr, this);
    if (!chosen) return;
    background_.Set(chosen);
    // Settings() passes the picture on only while this box is ticked, so choosing one ticks it.
    CBsfondo_->setChecked(true);
}

void TFgallery::CBsfondoClick() {
    // Unticking lets the picture go at once; ticking the box again does not bring it back, it has
    // to be chosen anew.
    if (!CBsfondo_->isChecked()) background_.Clear();
}

void TFgallery::BcoloreSfondoClick() {
    // The chooser works on a copy, so a cancelled choice cannot change backColor_.
    std::uint32_t color = backColor_;
    if (!ChooseColor(color, this)) return;
    backColor_ = color;
    PaintSwatch(SColSfondo2_, backColor_);
}

// ---------------------------------------------------------------- keys and drops

void TFgallery::keyPressEvent(QKeyEvent* event) {
    // Return in the directory box shows that folder; it is no "Create".
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Edir_->hasFocus()) {
        // Leaving here keeps the key from the base class: a QDialog answers Return by clicking its
        // default button, which is BOk_.
        BCercaClick();
        return;
    }
    // These keys belong to the Path tab. On the Options tab they go to the base class, since no
    // directory is in view there.
    if ((event->key() == Qt::Key_F3 || event->key() == Qt::Key_F5) && event->modifiers() == Qt::NoModifier &&
        tabs_->currentIndex() == 0) {
        BCercaClick();
        return;
    }
    TKeptDialog::keyPressEvent(event);
}

void TFgallery::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFgallery::dropEvent(QDropEvent* event) {
    // The same filter as for drops on the chosen list: local files with a GIF or JPEG extension
    // are added, the rest are passed over silently.
    DropFiles(LocalFiles(event->mimeData()));
    event->acceptProposedAction();
}

// ---------------------------------------------------------------- create

void TFgallery::Blink() {
    // Starting from zero gives a full run of six steps even if an earlier blink is still going;
    // start() also restarts a running timer.
    blinkSteps_ = 0;
    blink_->start();
}

void TFgallery::BAnnullaClick() {
    stop_ = true;
    // While the album is made the window stays: the work stops after the
    // file at hand and the window closes when it has tidied up.
    if (!creating_) reject();
}

void TFgallery::BOkClick() {
    // MakeAlbum pumps messages, so a second request can arrive while the first is still on the
    // stack. It must not start another album.
    if (creating_) return;
    // A title or window name the hypertext cannot hold stops the making of
    // the gallery, named.
    for (auto [edit, field] : {std::pair{Etitle_, "Title"}, std::pair{EpopName_, "Popup window name"}}) {
        std::string bytes;
        // Done before the button is disabled, so a refusal leaves the window ready for a
        // correction. The converted bytes are not used here; Settings() converts the texts again.
        if (!AcceptFieldText(DialogHost().MainHypertext(), edit->text(), field, bytes)) {
            edit->setFocus();
            return;
        }
    }
    BOk_->setEnabled(false);
    // Its destructor clears both flags and enables the button on whichever way the function is
    // left: no file chosen, no page shown, album made or an exception.
    struct TEnable {
        TFgallery& form;
        ~TEnable() {
            form.stop_ = false;
            form.creating_ = false;
            form.BOk_->setEnabled(true);
        }
    } enable{*this};
    const TGallerySettings settings = Settings();
    settings.Save();
    // Comes after Settings(): with the box unticked the record already holds a null picture, so
    // clearing the holder leaves no dangling pointer in it.
    if (!CBsfondo_->isChecked()) background_.Clear();

    // An empty chosen list falls back on the file list, but only on its current row and only if
    // that row is selected. Other selected rows are not taken, and a folder gives no name and so
    // no file.
    std::vector<std::string> files = ChosenFiles();
    if (files.empty())
        if (QTreeWidgetItem* item = fileList_->currentItem(); item && item->isSelected()) {
            std::string file;
            fileList_->GetItemFile(item, file);
            if (!file.empty()) files.push_back(file);
        }
    if (files.empty()) {
        // The chosen list stands on the Path tab; without the switch the user would not see it
        // blink.
        tabs_->setCurrentIndex(0);
        ShowWarning("You should choose one file at least");
        Blink();
        return;
    }
    MakeAlbum(files, settings);
}

void TFgallery::MakeAlbum(const std::vector<std::string>& files, const TGallerySettings& chosen) {
    // With no hypertext, or no live text page under the editor's page number, the function ends
    // before anything is changed. A missing editor counts as page -1.
    TOKWset* set = DialogHost().MainHypertext();
    TOKWCustomFrameSet* editor = DialogHost().Editor();
    const std::int32_t shown = editor ? editor->MainPageNumber() : -1;
    auto* first = set ? dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, shown)) : nullptr;
    if (!first || first->IsFree()) {
        // The album grows around the page in the editor: there must be one.
        ShowWarning("Show the page that is to hold the album in the editor first.");
        return;
    }
    // A copy, because the background pointer may have to change: it is read again after Keep, so
    // the maker uses the object background_ holds from then on.
    TGallerySettings settings = chosen;
    if (settings.backImage) {
        background_.Keep();
        settings.backImage = background_.Get();
    }
    // Set only after the checks. From here Cancel no longer closes the window but raises stop_,
    // which the maker asks for.
    creating_ = true;
    // Two steps for each file: 5 pictures give a range of 0 to 10.
    progress_->setRange(0, int(files.size() * 2));
    progress_->setValue(0);
    progress_->show();
    // The first index goes in at the caret of the page in the editor, as an
    // edit the user can undo. Without an editable page box the album is
    // written into the page's text behind the editor.
    TOKWboxView* body = editor->GetMainPageBox();
    // This choice governs the whole run. When true, the page stays in the editor and its first
    // index is pasted afterwards; when false, the page is taken off now and again before its text
    // is read.
    const bool atCaret = body && !body->TOKWbox::ReadOnly && !body->TOKWbox::Locked;
    // The page's edits go into the document before its text grows.
    if (!atCaret) editor->SetMainPageNumber(-1);
    TGalleryMaker maker(*set, settings);
    // Makes the maker hand the first index back in FirstIndexText, which InsertIndexAtCaret needs;
    // it is set only when there is a caret to paste at.
    maker.FirstIndexApart = atCaret;
    // Pumping messages here is what lets the bar repaint and a click on Cancel arrive during the
    // work. It also lets other commands run, hence the guard in BOkClick and the checks of the
    // page shown further down.
    maker.OnProgress = [this](int step) {
        progress_->setValue(step);
        QCoreApplication::processEvents();
    };
    maker.Stopped = [this] { return stop_; };
    // Messages pumped while the images are made may show the page again:
    // it is taken off once more before its text is read, or its old text
    // would later be written over the album.
    if (!atCaret) maker.OnBeforePages = [editor] { editor->SetMainPageNumber(-1); };
    const std::int32_t objectsBefore = set->CountUsed(immagine);
    // Must be taken before Make: the undo step later tells the album's new objects from the older
    // ones by the slots in use at this moment.
    const TMadeObjectsBackup::TUsedSlots slotsBefore = TMadeObjectsBackup::UsedSlots(*set);
    bool made = maker.Make(files, shown);
    if (made && atCaret) {
        // Messages pumped meanwhile may have changed the page shown.
        if (editor->MainPageNumber() != shown) editor->SetMainPageNumber(shown);
        // The box is asked for again, not taken from body: after pumped messages or a change of
        // page the earlier pointer may no longer be the page's box. Without a box the paste counts
        // as failed.
        TOKWboxView* box = editor->GetMainPageBox();
        made = box && InsertIndexAtCaret(*box, *set, maker.FirstIndexText, slotsBefore);
    }
    if (made) Etitle_->setText(ShownText(DialogHost().MainHypertext(), AttributeText(settings.title)));
    // A run that was stopped or failed may still have left pictures in the hypertext. A changed
    // count marks the document modified even though made is false.
    if (made || set->CountUsed(immagine) != objectsBefore) DialogHost().SetModified(true);
    // Brings back the page that was taken off with -1, now with its grown text, or returns to it
    // if pumped messages led elsewhere.
    if (editor->MainPageNumber() != shown) editor->SetMainPageNumber(shown);
    progress_->hide();
    // The window closes with Accepted for a stopped or failed run as well; the result does not
    // tell the opener whether an album was made.
    done(QDialog::Accepted);
}

// Turns the index into a paste stream in memory: tags naming document objects become references
// local to the stream, the objects go into its entry lists, and the whole is pasted at the caret
// inside one undo group. False means nothing was pasted.
bool TFgallery::InsertIndexAtCaret(TOKWbox& box, TOKWset& set, const std::string& index,
                                   const TMadeObjectsBackup::TUsedSlots& slotsBefore) {
    // Within a paragraph an empty paragraph ahead of the album's first one
    // ends the text before the caret; the album's last (empty) paragraph
    // takes what followed the caret.
    TParaCharPos caret;
    box.GetSelStart(caret);
    std::string text = (caret.Char > 0 ? std::string("<Z S0 >") : std::string()) + index;
    // The thumbnails stand in the text as page images of the document; the
    // page's text holds copies of them, carried as inline entries. The
    // special links the thumbnails and the page-link line open with become
    // the page's own links, as those of any text pasted or typed there.
    std::vector<TPasteInline> inlines;
    std::vector<TPasteLink> links;
    // Collected for release after a successful paste. Until then they must stay alive, because the
    // stream's entries refer to them.
    std::vector<TOKWoggetto*> originals;
    // A tag is 11 characters: "<$", eight hex digits and ">". In "<$0000002A>" the digits start at
    // offset 2 and the ">" stands at offset 10, so the length test keeps that access inside the
    // text. The search goes on at at + 1, so a tag just replaced is not read again.
    for (std::size_t at = text.find("<$"); at != std::string::npos && at + 11 <= text.size();
         at = text.find("<$", at + 1)) {
        if (text[at + 10] != '>') continue;
        std::uint32_t id = 0;
        const char* digits = text.data() + at + 2;
        // All eight characters must be hex digits; if the number ends earlier, this is no object
        // tag and the text stays as it is.
        if (std::from_chars(digits, digits + 8, id, 16).ptr != digits + 8) continue;
        if (IdKind(std::int32_t(id)) == speclink) {
            // Named in the stream as a link of the text it comes from, which
            // the paste makes a link of the page's own.
            TOKWoggetto* link = set.GetObject(std::int32_t(id));
            // A tag whose object is missing or freed is left unchanged and gets no entry.
            if (!link || link->IsFree()) continue;
            auto entry =
                std::find_if(links.begin(), links.end(), [link](const TPasteLink& l) { return l.Object == link; });
            if (entry == links.end()) {
                // The size is read before the entry is added, so the first link gets local number
                // 0 and the second 1. A link met again finds its entry and shares that number.
                links.push_back({link, MakeLocalId(std::int32_t(links.size()))});
                originals.push_back(link);
                // push_back may move the vector's storage and so invalidate entry; it is set again
                // to the new last element.
                entry = links.end() - 1;
            }
            text.replace(at, 11, MakeRefTag(std::uint32_t(entry->Ref)));
            continue;
        }
        if (IdKind(std::int32_t(id)) != immagineNew) continue;
        TOKWoggetto* image = set.GetObjectAt(immagineNew, IdIndex(std::int32_t(id)));
        if (!image || image->IsFree()) continue;
        // Counted from 1, unlike the links: the first picture's tag carries 0xFF000001, the
        // second's 0xFF000002. Entry and tag must hold the same number, as it is what joins them.
        const std::int32_t control = std::int32_t(inlines.size()) + 1;
        inlines.push_back({image, control});
        originals.push_back(image);
        text.replace(at, 11, MakeRefTag(0xFF000000u | std::uint32_t(control)));
    }
    // Counted after the extra opening paragraph was added, so that one is included: an index of 3
    // paragraphs pasted within a paragraph gives 4.
    std::int32_t paragraphs = 0;
    for (std::size_t at = text.find("<Z"); at != std::string::npos; at = text.find("<Z", at + 1)) ++paragraphs;
    TMemoryStream stream;
    // Written once the loop has completed the lists. The order in the stream is entries, paragraph
    // count, then text.
    WritePasteEntries(stream, PasteVersionText, links, {}, inlines);
    // Lowest byte first, built by shifts and so the same on every machine: 300 is written as 2C 01
    // 00 00.
    const char count[4] = {char(paragraphs & 0xFF), char((paragraphs >> 8) & 0xFF), char((paragraphs >> 16) & 0xFF),
                           char((paragraphs >> 24) & 0xFF)};
    stream.Write(count, 4);
    // The terminating zero becomes part of the string, so size() below counts it and it is written
    // with the text.
    text.push_back('\0');
    stream.Write(text.data(), std::int64_t(text.size()));
    // Writing has left the position at the end; the paste has to read from the start.
    stream.SetPosition(0);
    // One step takes the album away: the index pasted here and, older in the
    // step so that a redo brings them back before the index that shows
    // them, the pages, pictures and links the album made.
    TUndoGroup step(set.UndoList(), caption::ObjectInsertion);
    // Compares the hypertext with the slots noted before the album was made. The result may be
    // null, so it is tested before it is taken back.
    TOKWbackup* made = TMadeObjectsBackup::Create(set, slotsBefore, bmUndo, caption::ObjectInsertion);
    const TPasteResult result = PasteFromStream(box, stream, caption::ObjectInsertion, false);
    if (!result.Pasted) {
        // Nothing went in: what the album made stays, as without an editor.
        if (made) set.UndoList().TakeBack(made);
        // The caller takes this as its result for made: the title box is left alone, and the
        // document is marked modified only if the picture count has changed.
        return false;
    }
    // The page holds its copies now.
    for (TOKWoggetto* original : originals) original->Release();
    return true;
}

}  // namespace tavora
