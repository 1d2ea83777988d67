/*
 * Lets the user pick one or several images from the open hypertext's album, from disk, or from
 * another hypertext loaded into OKWsetAI. The caller sets Mode first; Shown uses it to choose the
 * visible tabs and the selection kind. A tab change or selection runs a preview, which also
 * decides whether OK is enabled. BOkClick has the current tab's Take method fill ChosenImage and
 * ChosenImages, then closes through done, which stores folders and deletes the temporary copy.
 * While code changes controls, updating_ keeps their signals from starting further previews.
 */
#include "dialogs/widgets/u3immaginiF.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

namespace fs = std::filesystem;

// One list for the whole program, made on first use. A plug-in is known by its position here,
// which RunObjectPlugin takes as its index.
std::vector<std::pair<std::string, std::string>>& ObjectPlugins() {
    static std::vector<std::pair<std::string, std::string>> plugins;
    return plugins;
}

// QPointer turns null when the menu is destroyed, so a window built later falls back to a menu of
// its own instead of using a dead pointer.
QPointer<QMenu>& ObjectPluginPopup() {
    static QPointer<QMenu> popup;
    return popup;
}

// Lowers only A to Z, whatever the locale, and keeps the dot: "Photo.JPG" gives ".jpg", a name
// without extension gives "".
std::string LowerExt(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

// These kinds are inserted as they are; other readable pictures, such as a .bmp or .png, go
// through the conversion in ShowDiskPreview.
bool IsWebImageExt(const std::string& path) {
    const std::string ext = LowerExt(path);
    return ext == ".gif" || ext == ".jpg" || ext == ".jpeg" || ext == ".wmf";
}

long long FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : (long long)size;
}

// Shrinks to fit but never enlarges: in a 160 x 160 label an 800 x 400 image becomes 160 x 80,
// while a 40 x 30 one keeps its size. The lower bound of 1 x 1 keeps the target from being empty
// when the label has no size yet.
void ShowPicture(QLabel* label, const QImage& image) {
    label->setPixmap(
        image.isNull() ? QPixmap()
                       : QPixmap::fromImage(image.scaled(label->size().boundedTo(image.size()).expandedTo(QSize(1, 1)),
                                                         Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The clip-art folder: "Clipart" in the user's or the installed data folder.
std::string ClipartFolder() {
    // Empty when the folder isn't found or the name belongs to something other than a folder;
    // callers test for that before changing directory.
    std::string found = FindDataFile("Clipart");
    std::error_code ec;
    return !found.empty() && fs::is_directory(found, ec) ? found : std::string();
}

}  // namespace

// The constructor builds the Plugin buttons from these values, so call this before the window is
// made. The program path and parameters are looked up only when a plug-in runs.
void TFimmagini::SetObjectPlugins(std::vector<std::pair<std::string, std::string>> plugins, QMenu* popup) {
    ObjectPlugins() = std::move(plugins);
    ObjectPluginPopup() = popup;
}

TFimmagini::TFimmagini(QWidget* parent) : TKeptDialog(parent, "Fimmagini"), OKWsetAI(std::make_unique<TOKWset>()) {
    setWindowTitle(QStringLiteral("Insert images:"));
    OKWsetAI->LockOnLoad = false;
    // The main window's object plug-in items run here while this window lives.
    if (QMenu* shared = ObjectPluginPopup())
        for (QAction* item : shared->actions())
            connect(item, &QAction::triggered, this, [this, item] { RunObjectPlugin(item->data().toInt()); });
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("Tabs"));

    // Called once for the album tab and once for the disk tab. The shared menu is preferred, then
    // a menu built from the plug-in list; with neither, the button is disabled.
    auto pluginButton = [this] {
        auto* b = new QToolButton;
        b->setText(QStringLiteral("Plugin"));
        b->setToolTip(QStringLiteral("Insert image created with a plugin"));
        if (QMenu* shared = ObjectPluginPopup(); shared && !shared->actions().isEmpty()) {
            b->setMenu(shared);
            b->setPopupMode(QToolButton::InstantPopup);
        } else if (!ObjectPlugins().empty()) {
            auto* menu = new QMenu(b);
            // The item text is the program's file name without folder and extension, so
            // "tools/draw.exe" shows as "draw". The lambda keeps the position, not the entry.
            for (int i = 0; i < int(ObjectPlugins().size()); ++i)
                menu->addAction(FromFileName(fs::path(ObjectPlugins()[std::size_t(i)].first).stem().string()), this,
                                [this, i] { RunObjectPlugin(i); });
            b->setMenu(menu);
            b->setPopupMode(QToolButton::InstantPopup);
        } else {
            b->setEnabled(false);
        }
        return b;
    };

    // Album.
    albumTab_ = new QWidget;
    albumTab_->setObjectName(QStringLiteral("TSalbum"));
    albumList_ = new TOKWListView;
    albumList_->setObjectName(QStringLiteral("OKWListViewImg"));
    albumSearch_ = new QLineEdit;
    albumSearch_->setObjectName(QStringLiteral("AlbumSearch"));
    albumPreview_ = new QLabel;
    albumPreview_->setObjectName(QStringLiteral("AlbumPreview"));
    albumPreview_->setMinimumSize(160, 160);
    counter_ = new QLabel;
    counter_->setObjectName(QStringLiteral("LNum"));
    CBtransI_ = new QCheckBox(QStringLiteral("Transparent"));
    CBtransI_->setObjectName(QStringLiteral("CBtransI"));
    {
        auto* search = new QHBoxLayout;
        search->addWidget(new QLabel(QStringLiteral("Search image by title:")));
        search->addWidget(albumSearch_);
        auto* cerca = new QPushButton(QStringLiteral("Search"));
        search->addWidget(cerca);
        connect(cerca, &QPushButton::clicked, this, [this] {
            SelectNextListItem(*albumList_, albumSearch_->text());
            ShowAlbumPreview();
        });
        auto* side = new QVBoxLayout;
        side->addWidget(albumPreview_);
        side->addWidget(counter_);
        side->addWidget(CBtransI_);
        side->addWidget(pluginButton());
        side->addStretch();
        auto* body = new QHBoxLayout;
        body->addWidget(albumList_, 1);
        body->addLayout(side);
        auto* layout = new QVBoxLayout(albumTab_);
        layout->addWidget(new QLabel(QStringLiteral("Available images:")));
        layout->addLayout(search);
        layout->addLayout(body);
    }

    // Disk.
    diskTab_ = new QWidget;
    diskTab_->setObjectName(QStringLiteral("TSdisk"));
    fileListF_ = new TRvFileListView;
    fileListF_->setObjectName(QStringLiteral("FileListF"));
    fileListF_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileListF_->SetMask(PictureFileMask());
    diskSearch_ = new QLineEdit;
    diskSearch_->setObjectName(QStringLiteral("EditFileF"));
    diskPreview_ = new QLabel;
    diskPreview_->setObjectName(QStringLiteral("DiskPreview"));
    diskPreview_->setMinimumSize(160, 160);
    CBtrans_ = new QCheckBox(QStringLiteral("Transparent"));
    CBtrans_->setObjectName(QStringLiteral("CBtrans"));
    conversion_ = new QGroupBox(QStringLiteral("Import as:"));
    conversion_->setObjectName(QStringLiteral("PanelConv"));
    convertedPreview_ = new QLabel;
    convertedPreview_->setMinimumSize(100, 100);
    // Declared outside the block because OnImageFormatChange needs the same controls further down,
    // after the layouts are built.
    ImageFormatChoice format{};
    {
        auto* conv = new QVBoxLayout(conversion_);
        auto* kind = new QHBoxLayout;
        format = AddImageFormatChoice(kind);
        RBgif_ = format.gif;
        RBjpg_ = format.jpg;
        Equality_ = format.quality;
        conv->addLayout(kind);
        auto* sizes = new QHBoxLayout;
        AddConvertedSizes(sizes, LFrom_, LTo_);
        conv->addLayout(sizes);
        conv->addWidget(convertedPreview_);
        conversion_->hide();
        auto* search = new QHBoxLayout;
        search->addWidget(new QLabel(QStringLiteral("Search image:")));
        search->addWidget(diskSearch_);
        auto* up = new QPushButton(QStringLiteral("Previous directory"));
        search->addWidget(up);
        connect(up, &QPushButton::clicked, fileListF_, &TRvFileListView::GoUp);
        auto* clipart = new QPushButton(QStringLiteral("Clipart"));
        clipart->setObjectName(QStringLiteral("BClipart"));
        search->addWidget(clipart);
        connect(clipart, &QPushButton::clicked, this, &TFimmagini::BClipartClick);
        search->addWidget(pluginButton());
        auto* side = new QVBoxLayout;
        side->addWidget(diskPreview_);
        side->addWidget(CBtrans_);
        side->addWidget(conversion_);
        side->addStretch();
        auto* body = new QHBoxLayout;
        body->addWidget(fileListF_, 1);
        body->addLayout(side);
        auto* layout = new QVBoxLayout(diskTab_);
        layout->addLayout(search);
        layout->addLayout(body);
    }

    // Other hypertext.
    otherTab_ = new QWidget;
    otherTab_->setObjectName(QStringLiteral("TSother"));
    fileListAI_ = new TRvFileListView;
    fileListAI_->setObjectName(QStringLiteral("FileListAI"));
    fileListAI_->SetMask("*.okw;");
    otherList_ = new TOKWListView;
    otherList_->setObjectName(QStringLiteral("OKWListViewAI"));
    // Shows objects of the private hypertext OKWsetAI, not of the open one. It is read-only, and
    // TakeOtherChoice imports what the user picks.
    otherList_->SetLinkedOKWset(OKWsetAI.get());
    otherList_->SetObjects(immagine);
    otherList_->SetReadOnly(true);
    otherList_->hide();
    otherPreview_ = new QLabel;
    otherPreview_->setMinimumSize(160, 160);
    {
        auto* lists = new QVBoxLayout;
        lists->addWidget(new QLabel(QStringLiteral("Search hypertext:")));
        lists->addWidget(fileListAI_, 1);
        lists->addWidget(otherList_, 1);
        auto* body = new QHBoxLayout(otherTab_);
        body->addLayout(lists, 1);
        body->addWidget(otherPreview_);
    }

    tabs_->addTab(albumTab_, QStringLiteral("From internal photo album"));
    tabs_->addTab(diskTab_, QStringLiteral("From disk"));
    tabs_->addTab(otherTab_, QStringLiteral("From other hypertext"));

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    auto* main = new QVBoxLayout(this);
    main->addWidget(tabs_);
    main->addLayout(PropOkCancel(this, ok, cancel));
    okButton_ = ok;
    resize(640, 480);

    connect(ok, &QPushButton::clicked, this, &TFimmagini::BOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (!updating_) TabChange();
    });
    // Clicking a row that is already selected changes no selection, so the click refreshes the
    // preview as well.
    albumList_->OnClick = [this](QObject*) { ShowAlbumPreview(); };
    connect(albumList_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!updating_) ShowAlbumPreview();
    });
    connect(fileListF_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!updating_) ShowDiskPreview();
    });
    connect(fileListAI_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (updating_) return;
        const QList<QTreeWidgetItem*> items = fileListAI_->selectedItems();
        // Only a single selected file is loaded; selecting a folder or several rows leaves the
        // current hypertext list as it is.
        if (items.size() == 1 && TRvFileListView::ItemKind(items[0]) == "file")
            ShowOtherHypertext(TRvFileListView::ItemPath(items[0]));
    });
    connect(otherList_, &QTreeWidget::itemSelectionChanged, this, [this] {
        std::vector<TOKWoggetto*> chosen;
        otherList_->GetSelectedObjects(chosen);
        TOKWpicture* picture = chosen.empty() ? nullptr : chosen.front()->GetPicture();
        ShowPicture(otherPreview_, picture ? picture->Image() : QImage());
        // The only place that enables OK on this tab: TabChange and ShowOtherHypertext both switch
        // it off until an image is selected.
        okButton_->setEnabled(picture != nullptr);
    });
    OnImageFormatChange(format, CBtrans_, this, [this] {
        if (!updating_) ShowDiskPreview();
    });
    // Uses clicked, not toggled: ShowAlbumPreview sets this box from code, which emits toggled but
    // not clicked, so showing a picture never writes to it.
    connect(CBtransI_, &QCheckBox::clicked, this, [this](bool on) {
        std::vector<TOKWoggetto*> chosen;
        albumList_->GetSelectedObjects(chosen);
        if (chosen.empty()) return;
        if (TOKWpicture* picture = chosen.front()->GetPicture(); picture && picture->Gif()) {
            // Changes the album's own picture at once, without waiting for OK.
            picture->SetTransparent(on);
            ShowAlbumPreview();
        }
    });
    connect(diskSearch_, &QLineEdit::returnPressed, this, [this] { SelectDiskFile(ToFileName(diskSearch_->text())); });

    // The clip-art folder, then the folder the user was in last time.
    if (const std::string clipart = ClipartFolder(); !clipart.empty()) fileListF_->SetDirectory(clipart);
    if (const std::string last = ReadOptionString("lastpathimg"); !last.empty()) fileListF_->SetDirectory(last);
    RestoreFormPlace(*this, "Fimmagini");
}

TFimmagini::~TFimmagini() {
    // The child widgets are deleted later, by the base class destructor, so the list can still be
    // read here.
    WriteOptionString("lastpathimg", fileListF_->Directory());
    RemoveConverted();
}

// isHidden tells whether the panel itself was hidden, even while the window or its tab isn't on
// screen; isVisible would then give false.
bool TFimmagini::ConversionShown() const { return !conversion_->isHidden(); }
bool TFimmagini::OkEnabled() const { return okButton_->isEnabled(); }
bool TFimmagini::TabShown(int tab) const { return tabs_->isTabVisible(tab); }

// Compares page pointers instead of trusting the index; -1 stands for no known page, and BOkClick
// then does nothing.
int TFimmagini::CurrentTab() const {
    QWidget* page = tabs_->currentWidget();
    return page == albumTab_ ? 0 : page == diskTab_ ? 1 : page == otherTab_ ? 2 : -1;
}

// Qt emits currentChanged only if the index really changes. Holding that signal back and calling
// TabChange directly gives exactly one refresh, even when the tab is already in front.
void TFimmagini::SetTab(int tab) {
    updating_ = true;
    tabs_->setCurrentIndex(tab);
    updating_ = false;
    TabChange();
}

void TFimmagini::UpdateCounter() { counter_->setText(QStringLiteral("N°: %1").arg(albumList_->topLevelItemCount())); }

// Mode, and where used CurrentImage and DroppedFile, must be set before the window is shown. The
// results of the previous showing are cleared here, so the caller must fetch them before showing
// it again.
void TFimmagini::Shown() {
    albumPreview_->clear();
    diskPreview_->clear();
    ChosenImage = nullptr;
    ChosenImages.clear();
    const auto selection = Mode == TImmaginiMode::SeveralPictures ? QAbstractItemView::ExtendedSelection
                                                                  : QAbstractItemView::SingleSelection;
    albumList_->setSelectionMode(selection);
    otherList_->setSelectionMode(selection);
    TOKWset* main = DialogHost().MainHypertext();
    albumList_->SetLinkedOKWset(main);
    albumList_->SetObjects(immagine);
    // Replacement offers disk and other hypertext, DroppedPicture only the disk, AlbumOnly only
    // the album; the other modes offer all three.
    tabs_->setTabVisible(0, Mode != TImmaginiMode::Replacement && Mode != TImmaginiMode::DroppedPicture);
    tabs_->setTabVisible(1, Mode != TImmaginiMode::AlbumOnly);
    tabs_->setTabVisible(2, Mode != TImmaginiMode::AlbumOnly && Mode != TImmaginiMode::DroppedPicture);
    if (Mode == TImmaginiMode::AnySource || Mode == TImmaginiMode::AlbumOnly ||
        Mode == TImmaginiMode::SeveralPictures) {
        albumList_->Reload();
        const bool empty = albumList_->topLevelItemCount() == 0;
        // An empty album opens the disk tab instead, except in AlbumOnly, where that tab is
        // hidden.
        SetTab(empty && Mode != TImmaginiMode::AlbumOnly ? 1 : 0);
        // done sets CurrentImage back to -1, so a caller that wants a row preselected must set it
        // for each showing.
        if (CurrentImage >= 0) albumList_->SelectObject(CurrentImage);
        ShowAlbumPreview();
        UpdateCounter();
    } else if (Mode == TImmaginiMode::Replacement) {
        SetTab(1);
    } else {
        // The tab comes first, so that SelectDiskFile finds the disk tab in front and doesn't
        // switch again.
        SetTab(1);
        SelectDiskFile(DroppedFile);
    }
    Countdown.Arm();
}

void TFimmagini::TabChange() {
    // OK stays off until the tab's preview finds something to insert. The third tab runs no
    // preview here, so it waits for a selection.
    okButton_->setEnabled(false);
    switch (CurrentTab()) {
        case 0:
            if (albumList_->topLevelItemCount() == 0) albumList_->Reload();
            UpdateCounter();
            ShowAlbumPreview();
            break;
        case 1:
            // The remembered folder is applied once per window object, so later visits keep the
            // folder the user went to. A dropped picture skips this, since its own folder is the
            // one to show.
            if (!diskOpened_ && Mode != TImmaginiMode::DroppedPicture) {
                diskOpened_ = true;
                if (const std::string dir = ReadOptionString("ImageFromDisk"); !dir.empty())
                    fileListF_->SetDirectory(dir);
            }
            ShowDiskPreview();
            break;
        case 2:
            if (!otherOpened_) {
                otherOpened_ = true;
                if (const std::string dir = ReadOptionString("ImageFromAI"); !dir.empty())
                    fileListAI_->SetDirectory(dir);
            }
            break;
        default: break;
    }
}

void TFimmagini::ShowAlbumPreview() {
    std::vector<TOKWoggetto*> chosen;
    albumList_->GetSelectedObjects(chosen);
    TOKWpicture* picture = chosen.empty() ? nullptr : chosen.front()->GetPicture();
    ShowPicture(albumPreview_, picture ? picture->Image() : QImage());
    // Shown can run this while the disk tab is in front; the test keeps the album from changing an
    // OK state that belongs to another tab.
    if (CurrentTab() == 0) okButton_->setEnabled(picture != nullptr);
    const bool gif = picture && picture->Gif();
    CBtransI_->setEnabled(gif);
    CBtransI_->setChecked(gif && picture->Gif()->IsTransparent());
}

// Walks the rows from top to bottom, so the files come in list order, not in the order they were
// clicked. Selected folders are left out.
std::vector<std::string> TFimmagini::SelectedDiskFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < fileListF_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = fileListF_->topLevelItem(i);
        if (!item->isSelected() || TRvFileListView::ItemKind(item) != "file") continue;
        files.push_back(TRvFileListView::ItemPath(item));
    }
    return files;
}

// The name must be cleared too: TakeDiskChoice inserts convertedFile_ whenever it isn't empty, and
// the chosen file otherwise.
void TFimmagini::RemoveConverted() {
    TOKWset::RemoveProgramTempFile(convertedFile_);
    convertedFile_.clear();
}

void TFimmagini::ShowDiskPreview() {
    // Setting CBtrans_ below could call this method again through the format handler. Each way out
    // must clear the flag, including the early return for several files.
    updating_ = true;
    convertedPreview_->clear();
    CBtrans_->setEnabled(false);
    const std::vector<std::string> files = SelectedDiskFiles();
    bool converted = false;
    shownPicture_ = QImage();
    shownIsGif_ = false;
    bool transparentGif = false;
    // Several files get neither preview nor conversion here; TakeDiskChoice passes them one by one
    // to AddImageFile.
    if (files.size() >= 2) {
        conversion_->hide();
        RemoveConverted();
        okButton_->setEnabled(true);
        updating_ = false;
        return;
    }
    // A .lnk shortcut is handled like no selection: the preview is cleared and OK is switched off.
    if (files.size() == 1 && LowerExt(files[0]) != ".lnk") {
        TPicture picture;
        try {
            picture.LoadFromFile(files[0]);
        } catch (const EGraphicError&) {
        }
        if (picture.Empty()) {
            diskPreview_->clear();
            RemoveConverted();
            okButton_->setEnabled(false);
        } else {
            ShowPicture(diskPreview_, picture.Image());
            // The size of shownPicture_ is what TakeDiskChoice gives the new image object; after a
            // conversion it is replaced by the converted picture.
            shownPicture_ = picture.Image();
            shownIsGif_ = picture.Gif() != nullptr;
            transparentGif = shownIsGif_ && picture.Gif()->IsTransparent();
            if (!IsWebImageExt(files[0])) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                RemoveConverted();
                TOKWset* main = DialogHost().MainHypertext();
                const bool gif = RBgif_->isChecked();
                if (main) {
                    // The copy is named after its source: "scan.bmp" asks for a temporary name
                    // based on "scan.gif" or "scan.jpg".
                    convertedFile_ =
                        main->UniqueTempFileName(fs::path(files[0]).stem().string() + (gif ? ".gif" : ".jpg"));
                    try {
                        TPicture result;
                        std::string saved;
                        const QImage& source = picture.Image();
                        // The bottom left pixel goes with the transparency setting: (0, 99) in an
                        // image 100 pixels high. The box still gives the user's choice although it
                        // was disabled above, as disabling doesn't untick it.
                        SaveGraphicAs(source, &result, gif, CBtrans_->isChecked(), source.pixel(0, source.height() - 1),
                                      convertedFile_, Equality_->value(), saved);
                        ShowPicture(convertedPreview_, result.Image());
                        shownPicture_ = result.Image();
                        shownIsGif_ = result.Gif() != nullptr;
                        transparentGif = shownIsGif_ && result.Gif()->IsTransparent();
                        LTo_->setText(QString::number(FileSize(convertedFile_)));
                        LFrom_->setText(QString::number(FileSize(files[0])));
                        // Set last, after everything in the block that may throw, so a failed
                        // conversion is treated below as none at all.
                        converted = true;
                    } catch (const EGraphicError&) {
                        RemoveConverted();
                    }
                }
                QApplication::restoreOverrideCursor();
                conversion_->show();
            }
            okButton_->setEnabled(true);
        }
    } else {
        diskPreview_->clear();
        okButton_->setEnabled(false);
    }
    // Also runs when a GIF or JPEG follows a picture that was converted. Without it the old copy
    // would stay in convertedFile_ and be inserted in place of the new choice.
    if (!converted) {
        conversion_->hide();
        RemoveConverted();
    }
    CBtrans_->setEnabled(shownIsGif_);
    // An unconverted GIF shows its own transparency. After a conversion the box is left alone,
    // because it was an input to that conversion.
    if (shownIsGif_ && !converted) CBtrans_->setChecked(transparentGif);
    Equality_->setEnabled(!RBgif_->isChecked());
    updating_ = false;
}

// Takes a full path or a bare name. "/pics/cat.gif" moves the list to "/pics" and looks for
// "cat.gif"; "cat.gif" alone is looked for in the current folder.
void TFimmagini::SelectDiskFile(const std::string& path) {
    if (path.empty()) return;
    if (CurrentTab() != 1 && TabShown(1)) SetTab(1);
    const fs::path p(path);
    if (p.has_parent_path() && p.parent_path().string() != fileListF_->Directory())
        fileListF_->SetDirectory(p.parent_path().string());
    diskSearch_->setText(FromFileName(p.filename().string()));
    // Clearing and selecting would each start a preview, and perhaps a conversion; they are held
    // back in favour of the single call below.
    updating_ = true;
    fileListF_->clearSelection();
    SelectNextListItem(*fileListF_, FromFileName(p.filename().string()));
    updating_ = false;
    ShowDiskPreview();
}

void TFimmagini::ShowOtherHypertext(const std::string& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && LowerExt(path) == ".okw") {
        // Selecting the same file again doesn't load it a second time. The name is recorded only
        // after a successful load, so a failed one is tried again.
        if (OKWsetAI->OKWFileName != path && OKWsetAI->LoadFromFile(path)) OKWsetAI->OKWFileName = path;
        otherList_->SetLinkedOKWset(OKWsetAI.get());
        otherList_->Reload();
        otherList_->show();
    } else {
        OKWsetAI->NewDocument();
        otherList_->clear();
        otherList_->hide();
    }
    okButton_->setEnabled(false);
}

void TFimmagini::BClipartClick() {
    if (const std::string clipart = ClipartFolder(); !clipart.empty()) fileListF_->SetDirectory(clipart);
}

void TFimmagini::RunObjectPlugin(int index) {
    // With three plug-ins, 0 to 2 are accepted; anything else is ignored, also when the list
    // became shorter after the menu was built.
    if (index < 0 || index >= int(ObjectPlugins().size())) return;
    TFeditImg window(this);
    window.Kind = TExternalRunKind::ObjectPluginHandBack;
    window.ProgramPath = ObjectPlugins()[std::size_t(index)].first;
    window.Parameters = ObjectPlugins()[std::size_t(index)].second;
    window.ExtraArguments = GraphicTextParams("TestTextPleaseDisregard", "Arial", 12, 0, 0xFFFFFF, false, false);
    if (RunModal(window) != QDialog::Accepted || !window.ResultObject) return;
    SetTab(0);
    // SetTab reloads only an empty list, so a filled one is reloaded here; the new object needs a
    // row before it can be selected.
    albumList_->Reload();
    albumList_->SelectObject(window.ResultObject->GetId());
    ShowAlbumPreview();
}

void TFimmagini::BOkClick() {
    // With the cursor in a search box, OK means "search": it selects the match and leaves the
    // window open. A second OK from elsewhere takes the choice.
    if (diskSearch_->hasFocus()) {
        SelectDiskFile(ToFileName(diskSearch_->text()));
        return;
    }
    if (albumSearch_->hasFocus()) {
        SelectNextListItem(*albumList_, albumSearch_->text());
        ShowAlbumPreview();
        return;
    }
    switch (CurrentTab()) {
        case 0: TakeAlbumChoice(); break;
        case 1: TakeDiskChoice(); break;
        case 2: TakeOtherChoice(); break;
        default: return;
    }
    accept();
}

void TFimmagini::TakeAlbumChoice() {
    std::vector<TOKWoggetto*> chosen;
    albumList_->GetSelectedObjects(chosen);
    if (Mode == TImmaginiMode::SeveralPictures) {
        ChosenImages = chosen;
        // With several pictures ChosenImage is the last of them, and their records stay untouched.
        if (!chosen.empty()) ChosenImage = chosen.back();
        return;
    }
    if (chosen.empty()) return;
    ChosenImage = chosen.front();
    // A single choice stores the check box in the image's own record: -1 when ticked, -2 when not.
    ChosenImage->Rec().Set<rec::image::Transparency>(CBtransI_->isChecked() ? -1 : -2);
}

void TFimmagini::TakeDiskChoice() {
    TOKWset* main = DialogHost().MainHypertext();
    // Returning without a choice doesn't stop BOkClick from accepting, so the caller must test
    // ChosenImage for null even after OK.
    if (!main) return;
    const std::vector<std::string> files = SelectedDiskFiles();
    if (files.size() < 2) {
        if (files.empty()) return;
        // A converted copy keeps the name of the picture it was made from.
        const std::string file = convertedFile_.empty() ? files[0] : convertedFile_;
        // Width and height describe the picture really inserted, so they come from the converted
        // copy when there is one.
        ChosenImage = main->NewImageObject(file, CBtrans_->isChecked(), shownPicture_.width(), shownPicture_.height(),
                                           {}, files[0]);
        if (Mode == TImmaginiMode::SeveralPictures && ChosenImage) ChosenImages.push_back(ChosenImage);
        return;
    }
    // Must remain a named object: it lives until the method ends and so spans the whole loop.
    const TFileNameNotice notice(main);  // renamed pictures are told together
    for (const std::string& file : files)
        if (TOKWoggetto* image = main->AddImageFile(file)) {
            ChosenImages.push_back(image);
            ChosenImage = image;
        }
}

void TFimmagini::TakeOtherChoice() {
    TOKWset* main = DialogHost().MainHypertext();
    if (!main) return;
    std::vector<TOKWoggetto*> chosen;
    otherList_->GetSelectedObjects(chosen);
    // The selected objects belong to OKWsetAI, which done empties, so only the copies made in the
    // open hypertext are handed out.
    for (TOKWoggetto* image : chosen) {
        TOKWoggetto* copy = main->ImportImage(*image);
        if (!copy) continue;
        if (Mode == TImmaginiMode::SeveralPictures) ChosenImages.push_back(copy);
        ChosenImage = copy;
        // Outside SeveralPictures the first image that imports successfully is enough; those that
        // fail are passed over.
        if (Mode != TImmaginiMode::SeveralPictures) break;
    }
}

void TFimmagini::done(int result) {
    // A folder is stored only if its tab applied the remembered one before. Otherwise the list's
    // starting folder would overwrite a setting that was never read.
    if (diskOpened_) WriteOptionString("ImageFromDisk", fileListF_->Directory());
    if (otherOpened_) WriteOptionString("ImageFromAI", fileListAI_->Directory());
    // The Take methods have already run by now, so the temporary copy is no longer needed; Cancel
    // comes through here as well.
    RemoveConverted();
    CurrentImage = -1;
    otherList_->clear();
    OKWsetAI->NewDocument();
    TKeptDialog::done(result);
}

}  // namespace tavora
