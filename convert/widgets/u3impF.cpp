/*
 * Lets the user gather files and imports them into the open hypertext through the HTML, RTF or
 * text converter. Each format has its own stored settings: SelectFormat stores those of the old
 * one and loads those of the new one, and done stores them again at closing. The browser's folder
 * is kept in folder_, which FolderShown copies from the file list whenever the list or the tree
 * moves. Files reach BOkClick from the chosen list or, for HTML, from the list made by following
 * links. BOkClick checks the choice, sets up the converter, runs it and then shows the first
 * imported page or adds a list of links.
 */
#include "convert/widgets/u3impF.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "convert/uOKWtoHtml.h"
#include "convert/uOKWtoTxt.h"
#include "convert/uOKWtortf.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbox.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/uflview.h"
#include "foundation/uDataFolders.h"
#include "platform/TextBytes.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/controls/uDialogControls.h"

namespace fs = std::filesystem;

namespace tavora {

namespace {

// "A/Page.HTM" gives ".htm", and a name without an extension gives an empty string. The characters
// go through unsigned char because tolower is undefined for negative values.
std::string LowerExt(const std::string& fileName) {
    std::string ext = fs::path(fileName).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// "*.htm;*.html;" holds ".htm" when it holds "*.htm;".
bool ListHolds(const char* extensions, const std::string& ext) {
    // The star in front and the semicolon behind make the match a whole one: ".c" is found in
    // "*.c;" but not in "*.cpp;". Each pattern in a list, the last one too, must therefore end in
    // a semicolon.
    return !ext.empty() && std::string(extensions).find("*" + ext + ";") != std::string::npos;
}

// The keypad flag is not tested, so a Delete from the numeric keypad counts as plain as well.
bool NoModifier(const QKeyEvent* e) {
    return (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

// One settings key per format: format 1 is kept under imp\1.
std::string Key(int number) { return "imp\\" + std::to_string(number); }

// An empty value counts as a missing one, so a field the user cleared comes back with its default
// the next time.
std::string ReadOr(const std::string& key, const char* name, const std::string& fallback) {
    const std::string value = ReadProgramString(key, name);
    return value.empty() ? fallback : value;
}

// Clears the converter's progress event and background picture when the
// import ends, also by an exception: the dialog they point into goes away.
struct ConverterScope {
    TOKWconv& conv;
    ~ConverterScope() {
        conv.OnExpProgress = nullptr;
        conv.ImportBackImage = nullptr;
    }
};

}  // namespace

// Built once and kept for the whole run, so the pointers that Format returns stay valid. The
// numbers name the stored settings and select the branch in BOkClick, so they must not be
// renumbered to close the gaps. The order matters too: AddFile takes the first entry that fits, so
// an .rtf file selects 1 and a .txt file selects 4, not 7.
const std::vector<TImportFormat>& ImportFormats() {
    static const std::vector<TImportFormat> formats{
        {0, "HTML", "*.htm;*.html;", "*.htm;*.html;"},
        {1, "RTF (Word, Word Perfect, Publisher, ...): more pages", "*.rtf;", "*.rtf;"},
        {2, "RTF (Word, Word Perfect, Publisher, ...): a page per file", "*.rtf;", "*.rtf;"},
        {4, "ASCII (Notes,...)", "*.txt;*.asc;*.pas;*.c;*.cpp;*.ini;*.h;*.inc;*.dpr;",
         "*.txt;*.asc;*.pas;*.c;*.cpp;*.ini;*.h;*.inc;*.dpr;"},
        {7, "xText Hypertext", "*.txt;*.asc;", "*.txt;*.asc;"},
    };
    return formats;
}

// The set and the three converters are held by reference and must outlive the dialog. The editor
// may be null and is tested before each use. Settings are loaded at the end, when the widgets they
// fill and the folder callbacks are in place.
TFimp::TFimp(QWidget* parent, TOKWset& set, TOKWtoHtml& html, TOKWtoTxt& txt, TOKWtortf& rtf,
             TOKWCustomFrameSet* editor)
    : TKeptDialog(parent, "Fimp"), set_(set), html_(html), txt_(txt), rtf_(rtf), editor_(editor) {
    setWindowTitle("Import");
    setAcceptDrops(true);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");

    // ---- "Path": the browser and the chosen files, or the link list
    PathTabs = new QTabWidget;
    PathTabs->setObjectName("PathTabs");
    auto* normal = new QWidget;
    normal->setObjectName("TSnormalPath");
    EditDir = new QLineEdit(normal);
    EditDir->setObjectName("EditDir");
    // The browser: the folder tree steers the file list and follows it.
    DirTree = new TRvDirTree(normal);
    DirTree->setObjectName("DirTree");
    DirTree->setHeaderHidden(true);
    // Dot folders are the programs' own, not the user's documents.
    DirTree->OnAddDir = [](const std::string& path, bool& add) {
        // Meant for a path ending in a slash: for "/home/a/.git/" parent_path drops the slash and
        // filename gives ".git", which is refused. The root folder gives an empty name and is let
        // in.
        const std::string name = fs::path(path).parent_path().filename().string();
        add = name.empty() || name.front() != '.';
    };
    FileList = new TRvFileListView(normal);
    FileList->setObjectName("FileList");
    FileList->SetOptions(FlvOpt(flSeeDir) | FlvOpt(flSeeFiles) | FlvOpt(flSeeReadOnly));
    // Choosing files renames none (a second click on an entry would); only
    // a new folder gets its name typed in place.
    FileList->SetReadOnly(true);
    FileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileList->SetLinkedDirTree(DirTree);
    DirTree->SetLinkedFileList(FileList);
    // Two filters are needed because keys arrive at the list itself and mouse events at its
    // viewport. eventFilter tells them apart by the watched object.
    FileList->installEventFilter(this);
    FileList->viewport()->installEventFilter(this);
    ChosenList = new QListWidget(normal);
    ChosenList->setObjectName("ChosenList");
    ChosenList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    BAdd = PropButton(normal, "BAdd", "Add >");
    BRemove = PropButton(normal, "BRemove", "< Remove");
    BUp = PropButton(normal, "BUp", "Up one folder");
    BReload = PropButton(normal, "BReload", "Reload");
    BNewFolder = PropButton(normal, "BNewFolder", "New folder");
    FavouritesCombo = new QComboBox(normal);
    FavouritesCombo->setObjectName("FavouritesCombo");
    FavouritesCombo->setPlaceholderText("(no favourite folders)");
    // With this policy a long favourite path does not widen the dialog; the box asks for room for
    // about 20 characters.
    FavouritesCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FavouritesCombo->setMinimumContentsLength(20);
    BAddFavourite = PropButton(normal, "BAddFavourite", "Add to favourites");
    BDelFavourite = PropButton(normal, "BDelFavourite", "Remove from favourites");
    auto* grid = new QGridLayout(normal);
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(new QLabel("Directory:", normal));
    dirRow->addWidget(EditDir, 1);
    dirRow->addWidget(BUp);
    dirRow->addWidget(BReload);
    dirRow->addWidget(BNewFolder);
    grid->addLayout(dirRow, 0, 0, 1, 3);
    auto* favouritesRow = new QHBoxLayout;
    favouritesRow->addWidget(new QLabel("Favourites:", normal));
    favouritesRow->addWidget(FavouritesCombo, 1);
    favouritesRow->addWidget(BAddFavourite);
    favouritesRow->addWidget(BDelFavourite);
    grid->addLayout(favouritesRow, 1, 0, 1, 3);
    grid->addWidget(new QLabel("Choose one or more file to import:", normal), 2, 2);
    auto* browser = new QSplitter(Qt::Horizontal, normal);
    browser->setObjectName("Browser");
    browser->addWidget(DirTree);
    browser->addWidget(FileList);
    browser->setStretchFactor(0, 2);
    browser->setStretchFactor(1, 3);
    grid->addWidget(browser, 3, 0, 3, 1);
    grid->addWidget(BAdd, 3, 1);
    grid->addWidget(BRemove, 4, 1);
    grid->addWidget(ChosenList, 3, 2, 3, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);  // the browser takes the height
    PathTabs->addTab(normal, "Path");

    auto* links = new QWidget;
    links->setObjectName("TSlinks");
    EditStart = new QLineEdit(links);
    EditStart->setObjectName("EditStart");
    BBrowseStart = PropButton(links, "BBrowseStart", "...");
    SpinLevels = new QSpinBox(links);
    SpinLevels->setObjectName("SpinLevels");
    SpinLevels->setRange(0, 200);
    SpinLevels->setValue(2);
    BDetLista = PropButton(links, "BDetLista", "Do list");
    BRemovePage = PropButton(links, "BRemovePage", "Remove");
    PagesList = new QListWidget(links);
    PagesList->setObjectName("PagesList");
    PagesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LabelCount = new QLabel("(0)", links);
    LabelCount->setObjectName("LabelCount");
    auto* lv = new QVBoxLayout(links);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(new QLabel("Start from:", links));
    startRow->addWidget(EditStart, 1);
    startRow->addWidget(BBrowseStart);
    lv->addLayout(startRow);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(new QLabel("Inspect #", links));
    levelRow->addWidget(SpinLevels);
    levelRow->addWidget(new QLabel("levels", links));
    levelRow->addStretch(1);
    levelRow->addWidget(BDetLista);
    lv->addLayout(levelRow);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel("Pages to import:", links));
    countRow->addWidget(LabelCount);
    countRow->addStretch(1);
    countRow->addWidget(BRemovePage);
    lv->addLayout(countRow);
    lv->addWidget(PagesList, 1);
    // This tab's index 1 is used as a number by LoadSettings, ShowLinkTab and LinkTabActive, so
    // the order of the two tabs must stay.
    PathTabs->addTab(links, "Automatic import, by following links");
    PageControl->addTab(PathTabs, "Path");

    // ---- "Options"
    auto* options = new QWidget;
    options->setObjectName("TSoptions");
    CBallToGif = PropCheck(options, "CBallToGif", "Convert in GIF all imported images");
    CBsummary2 = PropCheck(options, "CBsummary2", "use RTF headings to index and cut pages");
    CBskiptable = PropCheck(options, "CBskiptable", "Import HTML: ignore tables");
    CBcomune = PropCheck(options, "CBcomune", "common summary for all imported files");
    EditParPerPag = new QLineEdit(options);
    EditParPerPag->setObjectName("EditParPerPag");
    EditTitLevel = new QLineEdit(options);
    EditTitLevel->setObjectName("EditTitLevel");
    BColor = PropButton(options, "BColor", "");
    BColor->setFixedWidth(60);
    auto* of = new QGridLayout(options);
    of->addWidget(CBallToGif, 0, 0, 1, 2);
    of->addWidget(CBsummary2, 1, 0, 1, 2);
    of->addWidget(CBskiptable, 2, 0, 1, 2);
    of->addWidget(CBcomune, 3, 0, 1, 2);
    of->addWidget(new QLabel("Max paragraphs per page:", options), 4, 0);
    of->addWidget(EditParPerPag, 4, 1);
    of->addWidget(new QLabel("ignore headings with level > from:", options), 5, 0);
    of->addWidget(EditTitLevel, 5, 1);
    of->addWidget(new QLabel("Background color:", options), 6, 0);
    of->addWidget(BColor, 6, 1, Qt::AlignLeft);
    of->setRowStretch(7, 1);
    PageControl->addTab(options, "Options");

    FormatCombo = new QComboBox(this);
    FormatCombo->setObjectName("FormatCombo");
    // The number is kept as item data because it is not the position: format 4 stands at position
    // 3 and format 7 at position 4.
    for (const TImportFormat& f : ImportFormats()) FormatCombo->addItem(FromUtf8(f.caption), f.number);
    BOk = PropButton(this, "BOk", "&Import");
    BOk->setDefault(true);
    BCancel = PropButton(this, "BCancel", "&Cancel");
    StatusLine = new QLabel(this);
    StatusLine->setObjectName("StatusLine");
    Progress = new QProgressBar(this);
    Progress->setObjectName("Progress");
    Progress->setRange(0, 100);
    // ImportProgress takes a hidden bar as the sign that a new count begins, so it has to start
    // hidden.
    Progress->hide();
    Notice = new QLabel(
        "The software has detected that the page destination of current jump isn't available in Current "
        "hypertext: you can import it.",
        this);
    Notice->setObjectName("Notice");
    Notice->setWordWrap(true);
    Notice->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Notice);
    layout->addWidget(PageControl, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Select a format:", this));
    bottom->addWidget(FormatCombo, 1);
    bottom->addWidget(BOk);
    bottom->addWidget(BCancel);
    layout->addLayout(bottom);
    auto* status = new QHBoxLayout;
    status->addWidget(StatusLine, 1);
    status->addWidget(Progress);
    layout->addLayout(status);
    resize(900, 540);

    connect(BOk, &QPushButton::clicked, this, &TFimp::BOkClick);
    connect(BCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // LoadSettings moves this box itself and sets filling_ meanwhile. Without the test it would
    // come back here and store and load the settings a second time.
    connect(FormatCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0) SelectFormat(FormatCombo->itemData(index).toInt());
    });
    connect(BAdd, &QPushButton::clicked, this, &TFimp::AddSelectedBrowserItems);
    connect(BRemove, &QPushButton::clicked, this, [this] { RemoveSelected(ChosenList); });
    connect(BRemovePage, &QPushButton::clicked, this, [this] {
        RemoveSelected(PagesList);
        UpdateCount();
    });
    // Both callbacks end in FolderShown, whichever side moved. They are set before LoadSettings
    // runs below, so that the first folder shown already reaches folder_.
    FileList->OnDirectoryChanged = [this](TRvFileListView*) { FolderShown(); };
    DirTree->OnDirectoryChanged = [this](TRvDirTree*) { FolderShown(); };
    connect(BAddFavourite, &QPushButton::clicked, this, &TFimp::AddFavourite);
    connect(BDelFavourite, &QPushButton::clicked, this, &TFimp::RemoveFavourite);
    connect(FavouritesCombo, &QComboBox::activated, this, &TFimp::ChooseFavourite);
    // A typed folder is shown once typed: Return, Tab or a click elsewhere
    // (editingFinished) and Reload take it.
    connect(EditDir, &QLineEdit::editingFinished, this, [this] { ApplyTypedFolder(); });
    connect(BUp, &QPushButton::clicked, FileList, &TRvFileListView::GoUp);
    connect(BReload, &QPushButton::clicked, this, [this] {
        // A newly typed folder is opened, which reads it anyway; the same folder is read again.
        if (!ApplyTypedFolder()) RefreshBrowser();
    });
    connect(BNewFolder, &QPushButton::clicked, this, [this] {
        // The first free of "New folder", "New folder (1)", ...; its name is
        // edited in place once listed.
        std::string made;
        FileList->NewFolder("New folder", made);
        if (made.empty() && !folder_.empty()) ShowWarning("Cannot make a new folder in " + FileNameText(folder_));
        // Names can be edited just while ReloadAll lists the new entry, and just if a folder was
        // made. The line after the reload closes the list to renaming again.
        FileList->SetReadOnly(made.empty());
        FileList->ReloadAll();
        FileList->SetReadOnly(true);
    });
    connect(PathTabs, &QTabWidget::currentChanged, this, [this](int) {
        // Proposes the browser's folder as the start, but not over something the user has entered
        // before.
        if (LinkTabActive() && EditStart->text().isEmpty()) EditStart->setText(FromFileName(folder_));
    });
    connect(BBrowseStart, &QPushButton::clicked, this, [this] {
        std::string chosen = ToFileName(EditStart->text());
        bool ok = false;
        // A handler set from outside replaces the file dialog. It gets the present text in chosen
        // and changes it; the box is updated only if the choice was confirmed.
        if (ChooseStartPage) {
            ok = ChooseStartPage(chosen);
        } else {
            const QString f =
                QFileDialog::getOpenFileName(this, "Start from", FromFileName(fs::path(chosen).parent_path().string()),
                                             "Html files (*.htm *.html);;All files (*)");
            ok = !f.isEmpty();
            chosen = ToFileName(f);
        }
        if (ok) EditStart->setText(FromFileName(chosen));
    });
    connect(BDetLista, &QPushButton::clicked, this, &TFimp::BDetListaClick);
    connect(BColor, &QPushButton::clicked, this, [this] {
        std::uint32_t color = BackgroundColor;
        bool ok = false;
        if (ChooseColor) {
            ok = ChooseColor(color);
        } else {
            // BackgroundColor keeps red in the lowest byte, then green, then blue: 0x0000FF is
            // pure red. The parts are taken out in that order here and put back the same way
            // below.
            const QColor c = QColorDialog::getColor(
                QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)), this);
            ok = c.isValid();
            if (ok) color = std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
        }
        if (ok) BackgroundColor = color;
        ShowSwatch();
    });

    // The window opens on RTF split into several pages.
    format_ = 1;
    LoadFavourites();
    // Sets the folder, the check boxes, the visible tabs and the format box, so it needs the
    // widgets above to exist.
    LoadSettings(format_);
    ShowSwatch();
    RestoreFormPlace(*this, "Fimp");
}

// Stores nothing; the settings are written in done, while the dialog closes.
TFimp::~TFimp() = default;

// Null for a number not in the table, such as 3. Otherwise the pointer is into the static table
// and may be kept.
const TImportFormat* TFimp::Format(int number) const {
    for (const TImportFormat& f : ImportFormats())
        if (f.number == number) return &f;
    return nullptr;
}

// A style sheet wants red first, and red is the lowest byte, so the bytes are written from low to
// high. 0xFF8000 becomes "#0080ff"; the padding to two digits keeps the zero byte from vanishing.
void TFimp::ShowSwatch() {
    BColor->setStyleSheet(QString("background-color: #%1%2%3")
                              .arg(BackgroundColor & 0xFF, 2, 16, QChar(u'0'))
                              .arg((BackgroundColor >> 8) & 0xFF, 2, 16, QChar(u'0'))
                              .arg((BackgroundColor >> 16) & 0xFF, 2, 16, QChar(u'0')));
}

// Makes the given format the current one and fills the dialog from its key, with a default for
// each missing value. An unknown number changes nothing. It does not store the previous format's
// values; SelectFormat does that first where it is wanted.
void TFimp::LoadSettings(int number) {
    const TImportFormat* f = Format(number);
    if (!f) return;
    // Set before ShowFolder below, because RefreshBrowser looks up the mask through format_.
    format_ = number;
    const std::string key = Key(number);
    CBallToGif->setChecked(ReadOr(key, "allToGif", "0") == "1");
    CBsummary2->setChecked(ReadOr(key, "summary2", "1") == "1");
    CBskiptable->setChecked(ReadOr(key, "skiptable", "0") == "1");
    CBcomune->setChecked(ReadOr(key, "comune", "0") == "1");
    EditParPerPag->setText(FromUtf8(ReadOr(key, "numParPerPag", "100")));
    EditTitLevel->setText(FromUtf8(ReadOr(key, "titLevel", "4")));
    std::string folder = ReadOr(key, "impPathInWindow", UserDataFolder() + "_tmp_import/");
    // A stored folder that no longer exists is replaced by the home folder, so the browser has
    // something to list.
    if (!fs::is_directory(folder)) folder = ToFileName(QDir::homePath()) + "/";
    // The browser lists the format's files: the mask first, then the folder
    // (read again when it is the one shown).
    FileList->SetMask(f->mask);
    ShowFolder(folder);
    PageControl->setTabVisible(1, true);
    // Following links is an HTML matter.
    PathTabs->setTabVisible(1, number == 0);
    // Leaves the link tab when it has just been hidden, so that the file browser is in front.
    if (number != 0) PathTabs->setCurrentIndex(0);
    // Guards the change of the box, whose signal would otherwise start SelectFormat. findData
    // turns the number into a position, for example 7 into 4.
    filling_ = true;
    FormatCombo->setCurrentIndex(FormatCombo->findData(number));
    filling_ = false;
}

// Writes under the key of format_, so it must run before LoadSettings changes that number. The
// background colour and the fields of the link tab are not among the stored values.
void TFimp::StoreSettings() {
    if (!Format(format_)) return;
    const std::string key = Key(format_);
    // Writes the same "1" that LoadSettings compares with; another value would be read as not
    // ticked.
    auto flag = [](QCheckBox* c) { return std::string(c->isChecked() ? "1" : "0"); };
    WriteProgramString(key, "impPathInWindow", folder_);
    WriteProgramString(key, "allToGif", flag(CBallToGif));
    WriteProgramString(key, "summary2", flag(CBsummary2));
    WriteProgramString(key, "skiptable", flag(CBskiptable));
    WriteProgramString(key, "comune", flag(CBcomune));
    WriteProgramString(key, "numParPerPag", ToUtf8(EditParPerPag->text()));
    WriteProgramString(key, "titLevel", ToUtf8(EditTitLevel->text()));
}

// Stores before it loads, as loading overwrites both format_ and the fields. An unknown number is
// turned away before anything is stored.
void TFimp::SelectFormat(int number) {
    if (!Format(number)) return;
    StoreSettings();
    LoadSettings(number);
}

// Adds the closing slash so that the name can be compared with the list's own: "/home/a" is looked
// for as "/home/a/". For the folder already shown the list is read again instead of set, so the
// call also works as a refresh.
void TFimp::ShowFolder(const std::string& folder) {
    std::string wanted = folder;
    if (!wanted.empty() && wanted.back() != '/') wanted += '/';
    if (wanted == FileList->Directory())
        RefreshBrowser();
    else
        FileList->SetDirectory(wanted);  // the tree and FolderShown follow
    // A folder that is not there leaves the browser where it was.
    EditDir->setText(FromFileName(folder_));
}

// The one place that sets folder_, which the favourites, the stored settings and the typed-folder
// check rely on. Reading it from the file list keeps it right for moves made by the list, the tree
// or the code.
void TFimp::FolderShown() {
    folder_ = FileList->Directory();
    EditDir->setText(FromFileName(folder_));
    BAddFavourite->setEnabled(!folder_.empty());
}

// Tells whether a different folder was asked for, not whether it could be opened. An empty box or
// the folder already shown gives false, so leaving the field unchanged does not read the disk
// again, and Reload knows that it has to refresh.
bool TFimp::ApplyTypedFolder() {
    std::string typed = ToFileName(EditDir->text().trimmed());
    if (!typed.empty() && typed.back() != '/') typed += '/';
    if (typed.empty() || typed == folder_) return false;
    ShowFolder(typed);
    return true;
}

// Sets the mask again before reading, so that the list matches the current format; without a known
// format it lists "*.*;".
void TFimp::RefreshBrowser() {
    const TImportFormat* f = Format(format_);
    FileList->SetMask(f ? f->mask : "*.*;");
    FileList->ReloadAll();
}

// True means that the entry was a file and the event is used up. The whole selection is added, not
// just the entry under the mouse.
bool TFimp::BrowserFileActivated(QTreeWidgetItem* item) {
    std::string file;
    FileList->GetItemFile(item, file);
    if (file.empty()) return false;  // a folder: the list opens it
    AddSelectedBrowserItems();
    return true;
}

void TFimp::AddSelectedBrowserItems() {
    for (QTreeWidgetItem* item : FileList->selectedItems()) {
        // Declared inside the loop so that it starts empty for each entry; one that yields no
        // file, such as a folder, is passed over.
        std::string file;
        FileList->GetItemFile(item, file);
        if (!file.empty()) AddChosen(file);
    }
}

bool TFimp::eventFilter(QObject* watched, QEvent* event) {
    // The list opens a folder on a double click or Enter and then selects
    // the folder's first entry; a file is decided on before it acts.
    if (watched == FileList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The event position is relative to the viewport, which is what itemAt expects.
        QTreeWidgetItem* item = FileList->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (item && item->isSelected() && BrowserFileActivated(item)) return true;
    } else if (watched == FileList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QTreeWidgetItem* item = FileList->currentItem();
        // While a name is being edited in place, Return belongs to that editor and must not add
        // files.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !FileList->CaptionEditor() && item &&
            item->isSelected() && BrowserFileActivated(item))
            return true;
    }
    return TKeptDialog::eventFilter(watched, event);
}

// ---- Favourites --------------------------------------------------------------------

namespace {
// Holds "count" and the folders under "0", "1" and so on. The formats use numbers after the same
// prefix, so the keys do not collide.
const char* const favouritesKey = "imp\\favourites";
}

void TFimp::LoadFavourites() {
    FavouritesCombo->clear();
    // A missing or unreadable count becomes 0, which gives an empty list. The loop stops at 1000
    // so that a damaged count cannot keep it busy, and entries without text are skipped.
    const int count = std::atoi(ReadProgramString(favouritesKey, "count").c_str());
    for (int i = 0; i < count && i < 1000; ++i) {
        const std::string folder = ReadProgramString(favouritesKey, std::to_string(i));
        if (!folder.empty()) FavouritesCombo->addItem(FromFileName(folder));
    }
    FavouritesCombo->setCurrentIndex(-1);
    BDelFavourite->setEnabled(FavouritesCombo->count() > 0);
}

void TFimp::StoreFavourites(const std::vector<std::string>& folders) {
    // The old key goes first: when the list shrinks from three folders to two, the entry "2" would
    // otherwise stay behind.
    DeleteProgramKey(favouritesKey);
    for (std::size_t i = 0; i < folders.size(); ++i) WriteProgramString(favouritesKey, std::to_string(i), folders[i]);
    WriteProgramString(favouritesKey, "count", std::to_string(folders.size()));
}

// The combo box itself is the list of favourites in memory, so a change must be made there before
// this is called.
std::vector<std::string> TFimp::Favourites() const {
    std::vector<std::string> folders;
    for (int i = 0; i < FavouritesCombo->count(); ++i) folders.push_back(ToFileName(FavouritesCombo->itemText(i)));
    return folders;
}

// A folder already in the list is not added twice, just selected. folder_ has the form that the
// file list gives, so the same folder compares equal.
void TFimp::AddFavourite() {
    if (folder_.empty()) return;
    std::vector<std::string> folders = Favourites();
    const auto at = std::find(folders.begin(), folders.end(), folder_);
    if (at == folders.end()) {
        folders.push_back(folder_);
        StoreFavourites(folders);
        FavouritesCombo->addItem(FromFileName(folder_));
    }
    // Selecting by code does not send activated, so ChooseFavourite does not run and the browser
    // stays where it is.
    FavouritesCombo->setCurrentText(FromFileName(folder_));
    BDelFavourite->setEnabled(true);
}

void TFimp::RemoveFavourite() {
    const int index = FavouritesCombo->currentIndex();
    if (index < 0) return;
    FavouritesCombo->removeItem(index);
    FavouritesCombo->setCurrentIndex(-1);
    // Comes after removeItem because Favourites reads the box; in the other order the removed
    // folder would be stored again.
    StoreFavourites(Favourites());
    BDelFavourite->setEnabled(FavouritesCombo->count() > 0);
}

// A folder that is gone gives a warning but stays in the list, since it may be on a drive that is
// not connected now. The user can take it out with RemoveFavourite.
void TFimp::ChooseFavourite(int index) {
    if (index < 0 || index >= FavouritesCombo->count()) return;
    const std::string folder = ToFileName(FavouritesCombo->itemText(index));
    if (!fs::is_directory(folder)) {
        ShowWarning("The folder " + FileNameText(folder) + " no longer exists.");
        return;
    }
    ShowFolder(folder);
}

// Adds a file once; a second request for the same path is silently dropped. Entries are turned
// back into file names for the comparison, the same way ChosenFiles reads them.
void TFimp::AddChosen(const std::string& fileName) {
    // Paths keep their case: on this system two spellings are two files.
    for (int i = 0; i < ChosenList->count(); ++i)
        if (ToFileName(ChosenList->item(i)->text()) == fileName) return;
    ChosenList->addItem(FromFileName(fileName));
}

// Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a list of its
// own, so the deletions do not disturb the loop.
void TFimp::RemoveSelected(QListWidget* list) { qDeleteAll(list->selectedItems()); }

std::vector<std::string> TFimp::ChosenFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < ChosenList->count(); ++i) files.push_back(ToFileName(ChosenList->item(i)->text()));
    return files;
}

std::vector<std::string> TFimp::PageList() const {
    std::vector<std::string> files;
    for (int i = 0; i < PagesList->count(); ++i) files.push_back(ToFileName(PagesList->item(i)->text()));
    return files;
}

// Adds the file and switches to the first format that lists its extension; if none does, the
// current format stays.
void TFimp::AddFile(const std::string& fileName) {
    AddChosen(fileName);
    const std::string ext = LowerExt(fileName);
    for (const TImportFormat& f : ImportFormats())
        if (ListHolds(f.extensions, ext)) {
            // The previous format's settings are not stored: the file chose.
            LoadSettings(f.number);
            break;
        }
    // The browser shows the file's folder, not the one the settings keep.
    ShowFolder(fs::path(fileName).parent_path().string());
}

// Tests against the format now chosen, so the answer changes after AddFile or SelectFormat has
// switched it.
bool TFimp::IsFileOfFormat(const std::string& fileName) const {
    const TImportFormat* f = Format(format_);
    return f && ListHolds(f->extensions, LowerExt(fileName));
}

// The first file's extension decides about the whole drop: if it is not in the list below, nothing
// is taken. With an empty chosen list the first file also picks the format, and the others must
// fit it. Dropping a.txt, b.rtf and c.c selects format 4, leaves out b.rtf and adds c.c.
void TFimp::DropFiles(const std::vector<std::string>& files) {
    if (files.empty()) return;
    static const char* accepted[] = {".txt", ".ini", ".asc", ".rtf", ".pas", ".c", ".cpp", ".doc", ".wri"};
    const std::string ext = LowerExt(files.front());
    if (std::none_of(std::begin(accepted), std::end(accepted), [&](const char* a) { return ext == a; })) return;
    // Stays 0 when files were chosen before: then the current format is kept and the first file
    // has to fit it too.
    std::size_t from = 0;
    if (ChosenList->count() == 0) {
        AddFile(files.front());
        from = 1;
    }
    for (std::size_t i = from; i < files.size(); ++i)
        if (IsFileOfFormat(files[i])) AddChosen(files[i]);
}

// Shows the link tab whatever the format is. BOkClick follows links only if the format is HTML as
// well; otherwise it uses the chosen files.
void TFimp::ShowLinkTab() {
    PageControl->setCurrentIndex(0);
    PathTabs->setTabVisible(1, true);
    PathTabs->setCurrentIndex(1);
}

bool TFimp::LinkTabActive() const { return PathTabs->currentIndex() == 1 && PathTabs->isTabVisible(1); }

void TFimp::UpdateCount() { LabelCount->setText(QString("(%1)").arg(PagesList->count())); }

// Fills the page list anew, with the start page first and the pages found after it, so three
// linked files give four entries and "(4)".
void TFimp::BDetListaClick() {
    PagesList->clear();
    const std::string start = ToFileName(EditStart->text());
    // The start page heads the list; the core is given an empty one, since
    // it does not look into pages the list already holds.
    std::vector<std::string> list;
    Progress->setValue(0);
    Progress->show();
    html_.ListLinkedFiles(
        start, list,
        [this] {
            // The number of pages is not known beforehand, so the bar runs from 0 to 100 and
            // starts again at 0. It shows activity, not a share of the work.
            Progress->setValue(Progress->value() >= 100 ? 0 : Progress->value() + 1);
            // Keeps the window painted during the search. User input is held back, so no button
            // can change the lists meanwhile.
            if (Progress->value() % 2 == 0) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        SpinLevels->value());
    Progress->hide();
    PagesList->addItem(FromFileName(start));
    for (const std::string& f : list) PagesList->addItem(FromFileName(f));
    UpdateCount();
}

// Phase 10 has no usable total, so the bar just runs round as in BDetListaClick. In the other
// phases the bar is hidden and the status line gives a percentage: 5 of 20 is 25%, and a total of
// 0 is shown as 0%.
void TFimp::ImportProgress(TOKWconv&, int pag, int tot, int phase) {
    if (phase == 10) {
        if (Progress->isHidden()) {
            Progress->setValue(0);
            Progress->show();
        }
        Progress->setValue(Progress->value() >= 100 ? 0 : Progress->value() + 1);
        Progress->repaint();
        if (Progress->value() % 2 == 0) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    StatusLine->setText(QString("Importing, phase %1: %2%").arg(phase).arg(tot > 0 ? pag * 100 / tot : 0));
    Progress->hide();
}

// Returns false when there is nothing to import or the user refuses, and the dialog stays open.
// True means that the converter has run and the dialog is closed, even if it brought no page;
// ImportedPage tells the two apart.
bool TFimp::BOkClick() {
    const bool following = LinkTabActive() && format_ == 0;
    std::vector<std::string> files;
    // An empty page list is accepted here if a start page is given, since the list is then made
    // further down.
    if (following) {
        if (PagesList->count() == 0 && EditStart->text().isEmpty()) {
            ShowWarning("You should choose one file at least");
            return false;
        }
    } else {
        files = ChosenFiles();
        // With nothing chosen, the browser's current entry is taken if it is a file. It goes
        // through the chosen list, so the user sees there what is imported.
        if (files.empty()) {
            std::string file;
            FileList->GetItemFile(FileList->currentItem(), file);
            if (!file.empty()) {
                AddChosen(file);
                files = ChosenFiles();
            }
        }
        if (files.empty()) {
            ShowWarning("You should choose one file at least");
            return false;
        }
    }

    std::int32_t first = 0;
    // Once nothing can stop the import any more, the hypertext the pages go
    // into is made, if they go into a new one.
    std::int32_t pagesBefore = 0;
    const auto begin = [&] {
        if (BeforeImport) BeforeImport();
        // Counted after BeforeImport, which may have put a new hypertext in place; a count taken
        // earlier would belong to the old one.
        pagesBefore = set_.CountUsed(testoHtml);
    };
    if (format_ == 0) {
        // The hint is shown once; the option written below keeps it from coming back at later
        // imports.
        if (ReadOptionString("impHTML") != "1") {
            ShowInfo(
                "This program is not intended for perfect HTML import. You might obtain a better result with "
                "Copy and Paste from the browser.");
            WriteOptionString("impHTML", "1");
        }
        if (following) {
            // The user pressed Import without making the list first, so it is made now from the
            // start page.
            if (PagesList->count() == 0) BDetListaClick();
            files = PageList();
            // The folder of the start page: "/docs/site/index.htm" gives "/docs/site".
            html_.ImportRoot = fs::path(ToFileName(EditStart->text())).parent_path().string();
        } else {
            html_.ImportRoot.clear();
        }
        // The folders are this import's alone, however it ends.
        struct TFoldersOfThisImport {
            TOKWtoHtml& html;
            // Runs on the refusal just below, after a normal import and when the converter throws,
            // so no folder carries over to the next import.
            ~TFoldersOfThisImport() {
                html.ImportRoot.clear();
                html.AllowedFolders.clear();
            }
        } folders{html_};
        // Asked before begin, so that a refusal leaves the hypertext as it was.
        if (!html_.AskToAllowFilesOutside(files, static_cast<bool>(BeforeImport))) return false;
        begin();
        // The editor lets go of its page before the converter changes the set.
        if (editor_) editor_->SetMainPageNumber(-1);
        // Made before the progress event is set, so that whichever way the block is left, the
        // converter keeps no call into this dialog.
        ConverterScope scope{html_};
        html_.OnExpProgress = [this](TOKWconv& s, int p, int t, int ph) { ImportProgress(s, p, t, ph); };
        html_.ImportBackColor = BackgroundColor;
        html_.ImpPreview = false;
        html_.SkipTables = CBskiptable->isChecked();
        first = html_.ImportFiles(files, true);
        set_.ResolvePageAliases();
    } else if (format_ == 1 || format_ == 2) {
        begin();
        // Notes the page slots that are free before the import, because new pages may fill them
        // instead of being added at the end. With slots 0 to 4 and slot 2 free, three new pages
        // may land in 2, 5 and 6, and the old count alone would miss the first.
        std::vector<std::int32_t> freeSlots;
        const std::int32_t oldCount = set_.Count(testoHtml);
        for (std::int32_t k = 0; k < oldCount; ++k) {
            TOKWoggetto* page = set_.GetObjectAt(testoHtml, k);
            if (!page || page->IsFree()) freeSlots.push_back(k);
        }
        // Remembered before the import, since the list of links goes into the page the user was
        // looking at.
        const std::int32_t shown = editor_ ? editor_->MainPageNumber() : -1;
        ConverterScope scope{rtf_};
        rtf_.OnExpProgress = [this](TOKWconv& s, int p, int t, int ph) { ImportProgress(s, p, t, ph); };
        rtf_.ImportBackColor = BackgroundColor;
        rtf_.PicturesAsBitmaps = CBallToGif->isChecked();
        rtf_.MakeContentsPage = CBsummary2->isChecked();
        rtf_.KeepContentsPage = true;
        rtf_.TitleLevel = EditTitLevel->text().toInt();
        // A page per file gets twice the limit: 100 in the field means 200 for format 2. Text that
        // is not a number counts as 0.
        rtf_.ParagraphsPerPage = EditParPerPag->text().toInt() * (format_ == 2 ? 2 : 1);
        first = rtf_.ImportRtfFiles(files, format_ == 1);
        // Set here because the two early returns below do not reach the common assignment at the
        // end.
        ImportedPage = first;
        // With this box ticked, LinkImportedPages goes back to the page shown before, so the jump
        // to the first new page at the end is skipped.
        if (CBsummary2->isChecked()) {
            LinkImportedPages(shown, freeSlots, oldCount);
            done(QDialog::Accepted);
            return true;
        }
        if (first < 0) {
            done(QDialog::Accepted);
            return true;
        }
    } else {
        begin();
        ConverterScope scope{txt_};
        txt_.OnExpProgress = [this](TOKWconv& s, int p, int t, int ph) { ImportProgress(s, p, t, ph); };
        txt_.ImportBackColor = BackgroundColor;
        // Format 7 reads structured text and the remaining one, format 4, plain text.
        first = format_ == 7 ? txt_.ImportStructuredText(files) : txt_.ImportFiles(files, true);
    }
    // The converter's answer counts only if the number of used pages has grown: 5 before and 5
    // after give -1, whatever first holds.
    ImportedPage = set_.CountUsed(testoHtml) > pagesBefore ? first : -1;
    if (editor_) {
        try {
            editor_->SetMainPageNumber(first);
        } catch (...) {
            // The pages are in the hypertext; showing one is no part of the import.
        }
    }
    done(QDialog::Accepted);
    return true;
}

// Gives each page that the RTF import brought a title and a way back, then puts links to them into
// the page shown before. freeSlots and oldCount must have been taken before the import, or the new
// pages cannot be told from the old ones.
void TFimp::LinkImportedPages(std::int32_t contentsPage, const std::vector<std::int32_t>& freeSlots,
                              std::int32_t oldCount) {
    // Without a shown page the number is -1, and the way back then leads to page 0.
    const std::int32_t contents = std::max<std::int32_t>(contentsPage, 0);
    if (editor_) {
        try {
            editor_->SetMainPageNumber(contentsPage);
        } catch (...) {
        }
    }
    // Candidates are the slots that were free and those added since. One that is still free,
    // because the import did not need it, is skipped in the loop.
    std::vector<std::int32_t> pages;
    for (const std::int32_t k : freeSlots) pages.push_back(k);
    for (std::int32_t k = oldCount; k < set_.Count(testoHtml); ++k) pages.push_back(k);
    std::vector<std::pair<std::string, TOKWoggetto*>> list;
    for (const std::int32_t k : pages) {
        auto* page = dynamic_cast<TOKWtesto*>(set_.GetObjectAt(testoHtml, k));
        if (!page || page->IsFree()) continue;
        // The title is set before GetName is called below, so that the list shows the name made
        // from the text.
        page->TitleFromText();
        page->AppendNavigation(contents);
        // Each entry gets the same prefix: a page named "Intro" is listed as "1.Intro".
        list.emplace_back("1." + page->GetName(), page);
    }
    // Without an editor the pages keep their titles and navigation, but there is no page to insert
    // the list into.
    if (!editor_) return;
    if (TOKWTextAttributes* attributes = editor_->GetTextAttributes()) {
        // The list goes in after what the user had selected: the import
        // replaces no text of the page.
        TOKWbox& box = attributes->Box;
        if (box.HasSelection) {
            // The end is read before the selection is changed; setting both ends to it moves the
            // insertion point behind the selected text.
            TParaCharPos end;
            box.GetSelEnd(end);
            box.SetSelection(end, end);
            box.ClearSelection();
        }
        // An import that brought no pages leaves the shown page without an insertion.
        if (!list.empty()) attributes->InsertLinkList(list, TLinkListTarget::WholePage, std::string());
    } else if (editor_->MainPageNumber() < 0) {
        try {
            // No page was open, so page 0 is shown. A failure is ignored, since the pages are
            // already imported.
            editor_->SetMainPageNumber(0);
        } catch (...) {
        }
    }
    // Leaves the editor at the top of the page with nothing selected, not at the end of the
    // inserted links.
    editor_->ClearSelection();
    editor_->GoToTextStart();
}

// Accept and reject both come through here, so the current format's settings are kept after a
// cancel as well.
void TFimp::done(int result) {
    StoreSettings();
    TKeptDialog::done(result);
}

void TFimp::keyPressEvent(QKeyEvent* event) {
    // Delete works on whichever list has the focus. The page list also shows its count, so that is
    // updated with it; elsewhere the key goes on to the base class.
    if (event->key() == Qt::Key_Delete && NoModifier(event)) {
        if (ChosenList->hasFocus()) {
            RemoveSelected(ChosenList);
            return;
        }
        if (PagesList->hasFocus()) {
            RemoveSelected(PagesList);
            UpdateCount();
            return;
        }
    }
    // Return in the folder field shows the folder (editingFinished did); it
    // is no Import.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && EditDir->hasFocus()) {
        // Has no further effect if editingFinished has already opened the folder. Returning here
        // keeps the key from the base class, which would press the default Import button.
        ApplyTypedFolder();
        return;
    }
    if ((event->key() == Qt::Key_F3 || event->key() == Qt::Key_F5) && PathTabs->currentIndex() == 0) {
        // Opens the typed folder, or reads it again if it is the one shown, as ShowFolder does
        // either.
        ShowFolder(ToFileName(EditDir->text()));
        return;
    }
    TKeptDialog::keyPressEvent(event);
}

void TFimp::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag with addresses is let in here; whether they are local files of a usable kind is
    // decided at the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFimp::dropEvent(QDropEvent* event) {
    // Addresses that are not local files are left out. If none remain, DropFiles gets an empty
    // list and does nothing.
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(ToFileName(url.toLocalFile()));
    event->acceptProposedAction();
    DropFiles(files);
}

}  // namespace tavora
