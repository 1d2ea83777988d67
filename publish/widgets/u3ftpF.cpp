#include "publish/widgets/u3ftpF.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QList>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <memory>
#include <optional>

#include "convert/uOKWtoHtml.h"
#include "convert/widgets/u3opzExpF.h"
#include "convert/widgets/u3scegliPagF.h"
#include "convert/widgets/uOKWListHtmlToTx.h"
#include "dialogs/uDialogHost.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/StatusLine.h"
#include "foundation/controls/uflview.h"
#include "foundation/u3Utils.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/TextBytes.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Desktop.h"
#include "platform/SecretStore.h"
#include "publish/uFtpConfig.h"
#include "publish/uFtpListing.h"
#include "publish/widgets/uRvFtpViews.h"
#include "foundation/controls/uDialogControls.h"

namespace tavora {

namespace {

namespace fs = std::filesystem;

constexpr const char* FtpFilter = "FTP settings (*.txt;*.ftpc)|*.txt;*.ftpc";
constexpr const char* HelpPageUrl = "https://www.example.com/tavora/ftp-problems.html";
constexpr const char* PluginPageUrl = "https://www.example.com/tavora/html-plugins.html";
constexpr const char* NotFoundText =
    "Previous release not found on this folder of the server (maybe you are publishing to an incorrect folder).";

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// The three view styles of the lists: large icons and a list of names (the
// name column alone), or the report with every column (the style at start).
void SetViewStyle(QTreeWidget* list, int style) {
    // The columns the list shows by itself (a file list keeps more, hidden).
    if (!list->property("tavoraShownColumns").isValid()) {
        QVariantList shown;
        for (int c = 1; c < list->columnCount(); ++c)
            if (!list->isColumnHidden(c)) shown << c;
        list->setProperty("tavoraShownColumns", shown);
    }
    list->setIconSize(style == 0 ? QSize(32, 32) : QSize(16, 16));
    const QVariantList shown = list->property("tavoraShownColumns").toList();
    for (const QVariant& c : shown) list->setColumnHidden(c.toInt(), style != 2);
}

// A row of buttons that goes on in a second row (and a third) when the
// window is too narrow for it, so the window never needs more width than its
// widest button.
class TWrapRow : public QLayout {
public:
    explicit TWrapRow(QWidget* parent = nullptr) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~TWrapRow() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        // One row of everything.
        int width = 0, height = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            if (width > 0) width += Gap();
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        const QMargins m = contentsMargins();
        return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
    }
    QSize minimumSize() const override {
        QSize least;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) least = least.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return least + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        Place(rect, true);
    }

private:
    int Gap() const {
        const int gap = spacing();
        return gap >= 0 ? gap : 6;
    }
    // Lays the items out in rows within rect (when place) and returns the
    // height they take.
    int Place(const QRect& rect, bool place) const {
        const QRect inner = rect.marginsRemoved(contentsMargins());
        int x = inner.x(), y = inner.y(), rowHeight = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize size = item->sizeHint();
            if (x > inner.x() && x + size.width() > inner.right() + 1) {
                x = inner.x();
                y += rowHeight + Gap();
                rowHeight = 0;
            }
            if (place) item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + Gap();
            rowHeight = std::max(rowHeight, size.height());
        }
        const QMargins m = contentsMargins();
        return y + rowHeight - rect.y() + m.bottom();
    }

    QList<QLayoutItem*> items_;
};

// "Big icons", "Small icons" and "List" for a list, added to a row.
void AddViewButtons(QLayout* row, QWidget* parent, QTreeWidget* list) {
    const char* texts[] = {"Big icons", "Small icons", "List"};
    for (int style = 0; style < 3; ++style) {
        auto* b = new QToolButton(parent);
        b->setText(FromUtf8(texts[style]));
        b->setToolTip(FromUtf8(texts[style]));
        b->setAutoRaise(true);
        row->addWidget(b);
        QObject::connect(b, &QToolButton::clicked, list, [list, style] { SetViewStyle(list, style); });
    }
}

// The names a remote-folder tool bar gives its widgets on one page.
struct RemoteToolNames {
    const char* combo;
    const char* up;
    const char* newFolder;
    const char* reload;
    const char* list;
};

// The tool bar over a remote folder list: the folder box, "Previous
// directory", "New folder", "Reload" and the view buttons. The list is made
// here too (the caller places it): Up and New folder act on it, Reload is
// left to the caller.
QVBoxLayout* AddRemoteFolderTools(QWidget* page, const RemoteToolNames& names, TRvFTPComboBox*& combo, QPushButton*& up,
                                  QPushButton*& newFolder, QPushButton*& reload, TRvFTPlistView*& list) {
    auto* tools = new QVBoxLayout;
    combo = new TRvFTPComboBox(page);
    combo->setObjectName(names.combo);
    up = PropButton(page, names.up, "Previous directory");
    newFolder = PropButton(page, names.newFolder, "New folder");
    reload = PropButton(page, names.reload, "Reload");
    tools->addWidget(combo);
    auto* buttons = new TWrapRow;
    buttons->addWidget(up);
    buttons->addWidget(newFolder);
    buttons->addWidget(reload);
    tools->addLayout(buttons);
    list = new TRvFTPlistView(page);
    list->setObjectName(names.list);
    AddViewButtons(buttons, page, list);
    TRvFTPlistView* shown = list;
    QObject::connect(up, &QPushButton::clicked, shown, [shown] { shown->GoUp(); });
    QObject::connect(newFolder, &QPushButton::clicked, shown, [shown] { shown->NewFolder("New folder"); });
    return tools;
}

// The window's tab widget. A tab widget lays its tab bar and pages out again
// on each layout request and repaints itself whole, pages and all, even when
// nothing moved; a page sends one whenever a control in it is shown or
// hidden (Stop during each publication) or its lists' scroll bars come and
// go. This one repaints only when the tab bar or the pages moved; what
// changed inside a page repaints itself.
class TTabs : public QTabWidget {
public:
    using QTabWidget::QTabWidget;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::LayoutRequest || !isVisible() || !updatesEnabled())
            return QTabWidget::event(event);
        QWidget* pages = currentWidget() ? currentWidget()->parentWidget() : nullptr;
        const QRect bar = tabBar()->geometry(), shown = pages ? pages->geometry() : QRect();
        setAttribute(Qt::WA_UpdatesDisabled, true);
        const bool done = QTabWidget::event(event);
        setAttribute(Qt::WA_UpdatesDisabled, false);
        if (tabBar()->geometry() != bar || (pages && pages->geometry() != shown)) update();
        return done;
    }
};

}  // namespace

TFftp::TFftp(QWidget* parent) : TKeptDialog(parent, "Fftp") {
    setWindowTitle("Publish through FTP");
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    CBconfig = new QComboBox(this);
    CBconfig->setObjectName("CBconfig");
    CBconfig->setMinimumWidth(200);
    EpassLabel = new QLabel("Password:", this);
    Epass = new QLineEdit(this);
    Epass->setObjectName("Epass");
    Epass->setEchoMode(QLineEdit::Password);
    Epass->setMaxLength(79);
    top->addWidget(new QLabel("Server:", this));
    top->addWidget(CBconfig);
    top->addWidget(EpassLabel);
    top->addWidget(Epass);
    top->addStretch();
    main->addLayout(top);

    Tabs = new TTabs(this);
    Tabs->setObjectName("Tabs");
    main->addWidget(Tabs, 1);
    BuildPublishPage();
    BuildTransferPage();
    BuildConfigPage();

    RxBar = new TRvFtpTxRxBar(this);
    RxBar->setObjectName("RxBar");
    HypRxBar = new TRvFtpTxRxBar(this);
    HypRxBar->setObjectName("HypRxBar");
    main->addWidget(RxBar);
    main->addWidget(HypRxBar);
    // Each page's bar, server list and folder box know one another.
    const auto link = [](TRvFtpTxRxBar* bar, TRvFTPlistView* list, auto* folders) {
        bar->LinkedFTPList = list;
        bar->LinkedFTPCombo = folders;
        list->LinkedFTPbar = bar;
        list->LinkedFTPCombo = folders;
        folders->LinkedFTPList = list;
        folders->LinkedFTPbar = bar;
    };
    link(RxBar, RemoteFiles, RemoteFolderCombo);
    link(HypRxBar, HypRemoteFiles, HypRemoteFolderCombo);
    RxBar->OnStopClick = [this] { RxBarStopClick(); };
    HypRxBar->OnStopClick = [this] { RxBarStopClick(); };

    auto* bottom = new QHBoxLayout;
    // A long message wraps in its line instead of widening the window.
    LabelStatus = new TStatusLine(this);
    LabelStatus->setObjectName("LabelStatus");
    Berrors = PropButton(this, "Berrors", "? solve problems");
    BOk = PropButton(this, "BOk", "&Close");
    BCancel = PropButton(this, "BCancel", "&Cancel");
    BCancel->hide();
    bottom->addWidget(LabelStatus, 1);
    bottom->addWidget(Berrors);
    bottom->addWidget(BOk);
    bottom->addWidget(BCancel);
    main->addLayout(bottom);
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(Berrors, &QPushButton::clicked, this, [] { OpenWithDesktop(FromUtf8(HelpPageUrl)); });
    connect(CBconfig, QOverload<int>::of(&QComboBox::activated), this, [this](int) { CBconfigClick(); });
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int) { TabsChange(); });

    const auto status = [this](const std::string& text) { StatusFromList(text); };
    RemoteFiles->OnStatus = status;
    HypRemoteFiles->OnStatus = status;
    RemoteFiles->OnDirectoryChange = [this] { RemoteFilesDirectoryChange(); };
    HypRemoteFiles->OnReload = [this] { UpdateCount(); };

    if (TOKWtoHtml* converter = Converter()) {
        PageList->SetLinkedOKWtoHtml(converter);
        converter->ClearExpPrefixCache();
    }
    ServerVersion = -1;
    // The list of configurations.
    if (ChangingConfig) {
        const int n = FtpConfigCount();
        for (int i = 0; i < n; ++i) CBconfig->addItem(FromUtf8(ReadProgramString(FtpConfigKey(i), "nomeConf")));
    }
    CBautoSelect->setChecked(ReadProgramString(FtpSection, "autoChooseMod") != "0");
    std::string reason;
    if (!SecretStore().Available(&reason)) {
        CBpass->setChecked(false);
        CBpass->setEnabled(false);
        CBpass->setToolTip(FromUtf8(reason));
        LabelPassReason->setText(FromUtf8(reason));
    }
    autoConnect_ = SharedTimer().NewClient();
    autoConnect_->SetInterval(500);
    autoConnect_->SetOnTimer([this](TRvSingleTimer* t) {
        t->SetEnabled(false);
        // The window connects once by itself, shortly after it opens: a list
        // the user has in hand already, or a run, is left as it is.
        TRvFTPlistView* list = RemoteList();
        if (!running_ && (!list || list->ReloadPending)) BconnettiClick();
    });
    RestoreFormPlace(*this, "Fftp");
}

TFftp::~TFftp() {
    // The panes empty themselves as they go, after the count label may be
    // gone: the count no longer follows them.
    for (QTreeWidget* pane : std::initializer_list<QTreeWidget*>{LocalFiles, HypRemoteFiles})
        if (pane) pane->model()->disconnect(this);
    if (autoConnect_) SharedTimer().FreeClient(autoConnect_);
    if (saveOnDestroy_) {
        WriteProgramString(FtpSection, "autoChooseMod", CBautoSelect->isChecked() ? "1" : "0");
        SaveConfiguration();
    }
    if (PageList) PageList->SetLinkedOKWtoHtml(nullptr);
}

TOKWtoHtml* TFftp::Converter() const { return DialogHost().HtmlConverter(); }

void TFftp::SetExportLists(const std::vector<TOKWoggetto*>& files, const std::vector<TOKWoggetto*>& written) {
    PageList->UsedFiles = files;
    PageList->PendingPages.clear();
    for (TOKWoggetto* page : written)
        if (page && page->Kind() == testoHtml) PageList->PendingPages.push_back(page->Index());
}

void TFftp::SetGenericCaption() {
    setWindowTitle("FTP");
    Tabs->setTabText(Tabs->indexOf(TSpubOKW), "FTP");
}

// ---- building ---------------------------------------------------------------------

void TFftp::BuildPublishPage() {
    TSpubblica = new QWidget;
    TSpubblica->setObjectName("TSpubblica");
    auto* grid = new QGridLayout(TSpubblica);
    grid->addWidget(new QLabel("Pages to be published:", TSpubblica), 0, 0);
    PageList = new TOKWListHtmlToTx(TSpubblica);
    PageList->setObjectName("PageList");
    grid->addWidget(PageList, 1, 0, 1, 1);
    auto* mainRow = new QHBoxLayout;
    mainRow->addWidget(new QLabel("Main page:", TSpubblica));
    LabelMainPage = new QLabel(TSpubblica);
    mainRow->addWidget(LabelMainPage, 1);
    grid->addLayout(mainRow, 2, 0);
    auto* left = new TWrapRow;
    CBautoSelect = new QCheckBox("automatically select modified items", TSpubblica);
    CBautoSelect->setObjectName("CBautoSelect");
    Bopz = PropButton(TSpubblica, "Bopz", "Options...");
    BPluginHTML = PropButton(TSpubblica, "BPluginHTML", "Plugin");
    BPluginHTML->setToolTip("Postprocess Files...");
    left->addWidget(CBautoSelect);
    left->addWidget(Bopz);
    left->addWidget(BPluginHTML);
    AddViewButtons(left, TSpubblica, PageList);
    grid->addLayout(left, 3, 0);

    grid->addWidget(new QLabel("Pages/images in Internet:", TSpubblica), 0, 1);
    auto* remote = new QVBoxLayout;
    remote->addLayout(AddRemoteFolderTools(TSpubblica,
                                           {"RemoteFolderCombo", "BUp1", "BNewFolder1", "BReload", "RemoteFiles"},
                                           RemoteFolderCombo, BUp1, BNewFolder1, BReload, RemoteFiles));
    remote->addWidget(RemoteFiles, 1);
    LabelVersion = new QLabel(TSpubblica);
    LabelVersion->setObjectName("LabelVersion");
    LabelVersion->setWordWrap(true);
    remote->addWidget(LabelVersion);
    auto* www = new QHBoxLayout;
    www->addWidget(new QLabel("-> www:", TSpubblica));
    LabelWww = new QLabel(TSpubblica);
    LabelWww->setOpenExternalLinks(false);
    www->addWidget(LabelWww, 1);
    remote->addLayout(www);
    grid->addLayout(remote, 1, 1, 3, 1);

    auto* buttons = new TWrapRow;
    BPubblica = PropButton(TSpubblica, "BPubblica", "Publish");
    BscegliTutte = PropButton(TSpubblica, "BscegliTutte", "&All");
    BscegliModificate = PropButton(TSpubblica, "BscegliModificate", "&Modified");
    Bscegli = PropButton(TSpubblica, "Bscegli", "Browse...");
    BStop = PropButton(TSpubblica, "BStop", "Stop");
    BStop->hide();
    for (QPushButton* b : {BPubblica, BscegliTutte, BscegliModificate, Bscegli, BStop}) buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    Tabs->addTab(TSpubblica, "Publish");

    connect(BPubblica, &QPushButton::clicked, this, [this] { BPubblicaClick(); });
    connect(BStop, &QPushButton::clicked, this, [this] { BStopClick(); });
    connect(BscegliModificate, &QPushButton::clicked, this, [this] { BscegliModificateClick(); });
    connect(BscegliTutte, &QPushButton::clicked, this, [this] { BscegliTutteClick(); });
    connect(Bscegli, &QPushButton::clicked, this, [this] { BscegliClick(); });
    connect(Bopz, &QPushButton::clicked, this, [this] { BopzClick(); });
    connect(BReload, &QPushButton::clicked, this, [this] { BReloadClick(); });
    connect(BPluginHTML, &QPushButton::clicked, this, [] { OpenWithDesktop(FromUtf8(PluginPageUrl)); });
}

void TFftp::BuildTransferPage() {
    TSpubOKW = new QWidget;
    TSpubOKW->setObjectName("TSpubOKW");
    auto* grid = new QGridLayout(TSpubOKW);
    auto* localTools = new QVBoxLayout;
    LocalFolderCombo = new TRvFileComboBox(TSpubOKW);
    LocalFolderCombo->setObjectName("LocalFolderCombo");
    BLocalUp = PropButton(TSpubOKW, "BLocalUp", "Previous directory");
    BLocalReload = PropButton(TSpubOKW, "BLocalReload", "Reload");
    localTools->addWidget(LocalFolderCombo);
    auto* localButtons = new TWrapRow;
    localButtons->addWidget(BLocalUp);
    localButtons->addWidget(BLocalReload);
    localTools->addLayout(localButtons);
    grid->addLayout(localTools, 0, 0);
    LocalFiles = new TRvFileListView(TSpubOKW);
    LocalFiles->setObjectName("LocalFiles");
    LocalFiles->SetOptions(FlvOpt(flSeeDir) | FlvOpt(flSeeFiles) | FlvOpt(flSeeReadOnly));
    LocalFiles->SetLinkedCombo(LocalFolderCombo);
    LocalFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(LocalFiles, 1, 0);
    AddViewButtons(localButtons, TSpubOKW, LocalFiles);
    auto* filterRow = new QHBoxLayout;
    FilterComboBox = new QComboBox(TSpubOKW);
    FilterComboBox->setObjectName("FilterComboBox");
    FilterComboBox->addItem("All files (*.*)", QStringLiteral("*.*"));
    FilterComboBox->addItem("Ondix hypertext (*.OKW)", QStringLiteral("*.OKW"));
    LabelNum = new QLabel(TSpubOKW);
    LabelNum->setObjectName("LabelNum");
    filterRow->addWidget(FilterComboBox, 1);
    filterRow->addWidget(LabelNum);
    grid->addLayout(filterRow, 2, 0);

    grid->addLayout(
        AddRemoteFolderTools(TSpubOKW, {"HypRemoteFolderCombo", "BUp2", "BNewFolder2", "BReload2", "HypRemoteFiles"},
                             HypRemoteFolderCombo, BUp2, BNewFolder2, BReload2, HypRemoteFiles),
        0, 1);
    grid->addWidget(HypRemoteFiles, 1, 1);

    auto* buttons = new QHBoxLayout;
    BPubblicaOKW = PropButton(TSpubOKW, "BPubblicaOKW", "Publish");
    Bdownload = PropButton(TSpubOKW, "Bdownload", "< get");
    BupLoad = PropButton(TSpubOKW, "BupLoad", "publish >");
    buttons->addWidget(BPubblicaOKW);
    buttons->addStretch();
    buttons->addWidget(Bdownload);
    buttons->addWidget(BupLoad);
    grid->addLayout(buttons, 3, 0, 1, 2);
    Tabs->addTab(TSpubOKW, "Transfer OKW hypertext via FTP");

    connect(BPubblicaOKW, &QPushButton::clicked, this, [this] { BPubblicaOKWClick(); });
    connect(BupLoad, &QPushButton::clicked, this, [this] { BupLoadClick(); });
    connect(Bdownload, &QPushButton::clicked, this, [this] { BdownloadClick(); });
    connect(FilterComboBox, QOverload<int>::of(&QComboBox::activated), this, [this](int) { FilterComboBoxChange(); });
    connect(BLocalUp, &QPushButton::clicked, this, [this] { LocalFiles->GoUp(); });
    connect(BLocalReload, &QPushButton::clicked, this, [this] {
        LocalFiles->Reload();
        UpdateCount();
    });
    connect(BReload2, &QPushButton::clicked, this, [this] {
        if (!ConnectFromBoxes()) HypRemoteFiles->Reload();
    });
    LocalFiles->OnDirectoryChanged = [this](TRvFileListView*) { UpdateCount(); };
    LocalFiles->installEventFilter(this);
    // The count follows the rows of each pane, whatever changed them (a
    // listing, a failed one that emptied the list, a delete, a new folder).
    for (QTreeWidget* pane : std::initializer_list<QTreeWidget*>{LocalFiles, HypRemoteFiles}) {
        QAbstractItemModel* rows = pane->model();
        connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { UpdateCount(); });
        connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateCount(); });
        connect(rows, &QAbstractItemModel::modelReset, this, [this] { UpdateCount(); });
    }
}

void TFftp::BuildConfigPage() {
    TSconfig = new QWidget;
    TSconfig->setObjectName("TSconfig");
    auto* grid = new QGridLayout(TSconfig);
    int row = 0;
    const auto edit = [&](const char* label, const char* name) {
        auto* e = new QLineEdit(TSconfig);
        e->setObjectName(name);
        e->setMaxLength(79);
        grid->addWidget(new QLabel(FromUtf8(label), TSconfig), row, 0);
        grid->addWidget(e, row++, 1, 1, 2);
        return e;
    };
    Eserver = edit("Server FTP:", "Eserver");
    SEtimeout = new QSpinBox(TSconfig);
    SEtimeout->setObjectName("SEtimeout");
    SEtimeout->setRange(1, 3600);
    grid->addWidget(new QLabel("Timeout:", TSconfig), row, 0);
    grid->addWidget(SEtimeout, row++, 1);
    SEporta = new QSpinBox(TSconfig);
    SEporta->setObjectName("SEporta");
    SEporta->setRange(1, 65535);
    grid->addWidget(new QLabel("Port:", TSconfig), row, 0);
    grid->addWidget(SEporta, row++, 1);
    Eutente = edit("User Identifier:", "Eutente");
    EBaseDir = edit("Initial remote directory:", "EBaseDir");
    Epass2 = edit("Password:", "Epass2");
    Epass2->setEchoMode(QLineEdit::Password);
    Ewww = edit("(WWW path:)", "Ewww");
    CBpass = new QCheckBox("Save password", TSconfig);
    CBpass->setObjectName("CBpass");
    LabelPassReason = new QLabel(TSconfig);
    LabelPassReason->setObjectName("LabelPassReason");
    LabelPassReason->setWordWrap(true);
    grid->addWidget(CBpass, row++, 1, 1, 2);
    // Under the box, wrapped: beside it the note would widen the window.
    grid->addWidget(LabelPassReason, row++, 1, 1, 2);
    CBpassive = new QCheckBox("passive", TSconfig);
    CBpassive->setObjectName("CBpassive");
    grid->addWidget(CBpassive, row++, 1);
    CBscript = new QCheckBox("After each file tx, call following script", TSconfig);
    CBscript->setObjectName("CBscript");
    grid->addWidget(CBscript, row++, 1, 1, 2);
    Escript = edit("Script:", "Escript");
    Mscript = new QPlainTextEdit(TSconfig);
    Mscript->setObjectName("Mscript");
    Mscript->setMaximumHeight(50);
    grid->addWidget(new QLabel("Parameters:", TSconfig), row, 0);
    grid->addWidget(Mscript, row++, 1, 1, 2);
    auto* buttons = new TWrapRow;
    Bnuova = PropButton(TSconfig, "Bnuova", "Add new...");
    Brinomina = PropButton(TSconfig, "Brinomina", "Rename current...");
    Bset = PropButton(TSconfig, "Bset", "Apply settings...");
    Bloadftp = PropButton(TSconfig, "Bloadftp", "Load...");
    Bsaveftp = PropButton(TSconfig, "Bsaveftp", "Save...");
    for (QPushButton* b : {Bnuova, Brinomina, Bset, Bloadftp, Bsaveftp}) buttons->addWidget(b);
    grid->addLayout(buttons, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    Tabs->addTab(TSconfig, "Server settings");

    connect(Bnuova, &QPushButton::clicked, this, [this] { BnuovaClick(); });
    connect(Brinomina, &QPushButton::clicked, this, [this] { BrinominaClick(); });
    connect(Bset, &QPushButton::clicked, this, [this] { BsetClick(); });
    connect(Bloadftp, &QPushButton::clicked, this, [this] { BloadftpClick(); });
    connect(Bsaveftp, &QPushButton::clicked, this, [this] { BsaveftpClick(); });
    connect(EBaseDir, &QLineEdit::editingFinished, this, [this] { EBaseDirExit(); });
    connect(Epass2, &QLineEdit::textEdited, this, [this](const QString& t) { Epass->setText(t); });
}

// ---- frame --------------------------------------------------------------------------

void TFftp::SetPagesForMode() {
    const int pub = Tabs->indexOf(TSpubblica), okw = Tabs->indexOf(TSpubOKW), cfg = Tabs->indexOf(TSconfig);
    Tabs->setTabVisible(pub, IsPublishing(Mode));
    Tabs->setTabVisible(okw, Mode == TFtpMode::TransferFiles);
    Tabs->setTabVisible(cfg, true);
    const bool pageBlocked = Tabs->blockSignals(true);
    if (IsPublishing(Mode))
        Tabs->setCurrentIndex(pub);
    else if (Mode == TFtpMode::TransferFiles)
        Tabs->setCurrentIndex(okw);
    else
        Tabs->setCurrentIndex(cfg);
    Tabs->blockSignals(pageBlocked);
    CBautoSelect->setVisible(Mode == TFtpMode::PublishHypertext);
    Epass->setVisible(Mode != TFtpMode::Configurations);
    EpassLabel->setVisible(Mode != TFtpMode::Configurations);
}

void TFftp::Shown() {
    if (TOKWtoHtml* converter = Converter()) converter->ClearExpPrefixCache();
    ResetControls();
    if (ChangingConfig) {
        ConfigIndex = std::atoi(ReadProgramString(FtpSection, SelectedConfigOption(Mode)).c_str());
        if (ConfigIndex < 0 || ConfigIndex >= CBconfig->count()) ConfigIndex = 0;
        CBconfig->setCurrentIndex(ConfigIndex);
        LoadConfiguration();
    }
    SetPagesForMode();
    // The list and the main page's name come from one name table.
    std::optional<TNameTableScope> names;
    if (TOKWtoHtml* converter = Converter(); converter && IsPublishing(Mode)) names.emplace(*converter);
    if (IsPublishing(Mode)) {
        PageList->Reload();
    } else if (Mode == TFtpMode::TransferFiles) {
        const std::string file = DialogHost().FileName();
        const std::string folder = file.substr(0, file.find_last_of('/') + 1);
        if (!folder.empty()) LocalFiles->SetDirectory(folder);
        FilterComboBoxChange();
        if (QTreeWidgetItem* item = LocalFiles->FindCaption(FromFileName(BaseName(file)))) {
            LocalFiles->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    TabsChange();
    ShowMainPage();
    autoConnect_->SetEnabled(true);
}

void TFftp::LoadConfiguration() {
    const TFtpConfig c = ReadFtpConfig(ConfigIndex);
    Eserver->setText(FromUtf8(c.server));
    SEtimeout->setValue(std::atoi(c.timeout.c_str()) > 0 ? std::atoi(c.timeout.c_str()) : 30);
    SEporta->setValue(std::atoi(c.port.c_str()) > 0 ? std::atoi(c.port.c_str()) : 21);
    EBaseDir->setText(FromUtf8(c.baseDir));
    Eutente->setText(FromUtf8(c.user));
    Ewww->setText(FromUtf8(c.www));
    Escript->setText(FromUtf8(c.script));
    Mscript->setPlainText(FromUtf8(c.scriptParams));
    CBscript->setChecked(c.useScript);
    CBpassive->setChecked(c.passive);
    CBpass->setChecked(c.savePass && CBpass->isEnabled());
    // Without a secret service the password typed earlier in this run is
    // offered again (it was kept in memory only).
    if (CBpass->isChecked() || !CBpass->isEnabled()) {
        const std::string pass = ReadFtpPassword(ConfigIndex);
        if (!pass.empty()) Epass->setText(FromUtf8(pass));
    }
    if (ConfigIndex < CBconfig->count()) CBconfig->setCurrentIndex(ConfigIndex);
    ChangingConfig = false;
    ApplyToClient();
    TabsChange();
}

void TFftp::SaveConfiguration() {
    TFtpConfig c;
    const std::string server = NormalizeFtpServer(ToUtf8(Eserver->text()));
    Eserver->setText(FromUtf8(server));
    c.server = server;
    c.timeout = std::to_string(SEtimeout->value());
    c.port = std::to_string(SEporta->value());
    c.baseDir = NormalizeBaseDir(ToUtf8(EBaseDir->text()));
    c.user = ToUtf8(Eutente->text());
    c.www = ToUtf8(Ewww->text());
    c.script = ToUtf8(Escript->text());
    c.scriptParams = ToUtf8(Mscript->toPlainText());
    c.useScript = CBscript->isChecked();
    c.savePass = CBpass->isChecked();
    c.passive = CBpassive->isChecked();
    c.name = ConfigIndex < CBconfig->count() ? ToUtf8(CBconfig->itemText(ConfigIndex)) : std::string();
    WriteFtpConfig(ConfigIndex, c, ToUtf8(Epass->text()));
}

bool TFftp::ApplyToClient() {
    TRvFtpTxRxBar* bar = IsPublishing(Mode) ? RxBar : Mode == TFtpMode::TransferFiles ? HypRxBar : nullptr;
    if (!bar || bar->Comm()->Busy) return false;
    TMyFtpClient& client = bar->Comm()->Client;
    const std::string host = ToUtf8(Eserver->text().trimmed()), port = std::to_string(SEporta->value()),
                      user = ToUtf8(Eutente->text().trimmed()), pass = ToUtf8(Epass->text());
    const bool changed = client.HostName != host || client.Port != port || client.UserName != user ||
                         client.PassWord != pass || client.Passive != CBpassive->isChecked();
    client.HostName = host;
    client.Port = port;
    client.Timeout = SEtimeout->value();
    client.UserName = user;
    client.PassWord = pass;
    client.Passive = CBpassive->isChecked();
    return changed;
}

TRvFTPlistView* TFftp::RemoteList() const {
    return IsPublishing(Mode) ? RemoteFiles : Mode == TFtpMode::TransferFiles ? HypRemoteFiles : nullptr;
}

TRvFtpComm* TFftp::ModeComm() const { return (Mode == TFtpMode::TransferFiles ? HypRxBar : RxBar)->Comm(); }

bool TFftp::ConnectFromBoxes() {
    TRvFtpComm* comm = ModeComm();
    TRvFTPlistView* list = RemoteList();
    if (!list || comm->Busy) return false;
    // A connection made with other values than the boxes hold is left; a
    // list never connected (no password when the window opened) connects now.
    const bool changed = ApplyToClient();
    if (!changed && comm->Client.Connected()) return false;
    // A connection lost with the same values (a Stop, the server restarted):
    // the next request logs in again and goes back to the folder shown, so
    // the folder, the list and its selection stay what the user sees.
    if (!changed && !list->ReloadPending && !list->Directory().empty()) return false;
    BconnettiClick();
    return true;
}

bool TFftp::ConnectKeepingFolder(TRvFTPlistView* list, const char* what) {
    const std::string shown = list->ReloadPending ? std::string() : list->Directory();
    const bool connected = ConnectFromBoxes();
    // A Stop during the connect ends the run: nothing connects again after
    // it, nothing is asked.
    if (StopRequested) {
        LabelStatus->setText(FromUtf8(InterruptedByUser));
        return false;
    }
    if (!connected || shown.empty() || list->Directory() == shown) return true;
    // Connected anew with other settings: the folder the user chose the run
    // for is not the one the connection stands in now.
    LabelStatus->setText(FromUtf8(std::string("Nothing was ") + what + ": connected anew, the server's list shows " +
                                  (list->Directory().empty() ? std::string("no folder") : list->Directory()) +
                                  " instead of " + shown + "."));
    return false;
}

void TFftp::BconnettiClick() {
    // Not under a request or a run: their folder and connection stay.
    if (running_ || RxBar->Comm()->Busy || HypRxBar->Comm()->Busy) return;
    ServerVersion = -1;
    RxBar->Comm()->Client.PassWord = ToUtf8(Epass->text());
    HypRxBar->Comm()->Client.PassWord = ToUtf8(Epass->text());
    RemoteFiles->Disconnect();
    HypRemoteFiles->Disconnect();
    ShowMainPage();
    if (Mode != TFtpMode::Configurations && Epass->text().isEmpty()) {
        // No log-in can succeed without a password (none is kept when no
        // secret service runs): ask for it rather than fail a connection.
        LabelStatus->setText("Insert password!");
        if (Epass->isVisible()) Epass->setFocus();
        return;
    }
    TRvFtpTxRxBar* bar = nullptr;
    if (IsPublishing(Mode)) {
        RemoteFiles->SetDirectory(NormalizeBaseDir(ToUtf8(EBaseDir->text())));
        bar = RxBar;
    } else if (Mode == TFtpMode::TransferFiles) {
        HypRemoteFiles->SetDirectory(NormalizeBaseDir(ToUtf8(EBaseDir->text())));
        bar = HypRxBar;
    }
    if (bar && bar->Comm()->Reply == 500) {
        const QString text = "Connection impossible: " + FromUtf8(bar->Comm()->StatusText);
        LabelStatus->setText(text);
        bar->StatusLabel()->setText(text);
    }
}

void TFftp::Disconnect() {
    for (TRvFtpTxRxBar* bar : {RxBar, HypRxBar}) {
        TRvFtpComm* comm = bar->Comm();
        comm->Abort();
        comm->Quit();
    }
    RemoteFiles->Disconnect();
    HypRemoteFiles->Disconnect();
}

void TFftp::ResetControls() {
    CBconfig->setEnabled(true);
    BPubblica->setEnabled(true);
    BPubblicaOKW->setEnabled(true);
    Bset->setEnabled(true);
    BStop->hide();
    UpdateCount();
}

void TFftp::UpdateCount() {
    LabelNum->setText(QString::number(LocalFiles->topLevelItemCount()) + " : " +
                      QString::number(HypRemoteFiles->topLevelItemCount()));
}

bool TFftp::CheckPassword() {
    TRvFtpComm* comm = RxBar->Comm();
    comm->Client.PassWord = ToUtf8(Epass->text());
    if (comm->RefuseWhenBusy()) return false;
    if (Epass->text().isEmpty()) {
        ShowInfo("Insert password!");
        Epass->setFocus();
        return false;
    }
    BPubblica->setEnabled(false);
    Bset->setEnabled(false);
    CBconfig->setEnabled(false);
    return true;
}

bool TFftp::CheckPasswordTransfer() {
    TRvFtpComm* comm = HypRxBar->Comm();
    comm->Client.PassWord = ToUtf8(Epass->text());
    if (comm->RefuseWhenBusy()) return false;
    if (Epass->text().isEmpty()) {
        ShowInfo("Insert password!");
        Epass->setFocus();
        return false;
    }
    BPubblicaOKW->setEnabled(false);
    Bset->setEnabled(false);
    CBconfig->setEnabled(false);
    return true;
}

void TFftp::ShowMainPage() {
    TOKWset* set = DialogHost().MainHypertext();
    TOKWtoHtml* converter = Converter();
    if (!set || !converter) return;
    const std::int32_t cover = set->GetCoverPage();
    TOKWoggetto* page = set->GetObject(cover);
    if (!page || page->Kind() != testoHtml) page = set->GetObjectAt(testoHtml, cover);
    if (!page) page = set->GetObjectAt(testoHtml, 0);
    if (!page) return;
    const TNameTableScope names(*converter);
    std::string name = converter->PageAliasName(page);
    if (name.empty()) name = converter->PageFileName(page, wmPage);
    LabelMainPage->setText(FromUtf8(name));
    LabelWww->setText(FromUtf8(ToUtf8(Ewww->text()) + name));
}

bool TFftp::CanLeave() {
    if (RxBar->Comm()->Busy || HypRxBar->Comm()->Busy) {
        if (AskYesNo("Network operation in progress. Abort?") != idYes) return false;
    }
    Disconnect();
    return true;
}

void TFftp::BOkClick() {
    if (RemoteFiles->Editing()) return;
    SaveConfiguration();
    WriteProgramString(FtpSection, SelectedConfigOption(Mode), std::to_string(ConfigIndex));
    accept();
}

void TFftp::done(int result) {
    if (leaving_) return;
    leaving_ = true;
    const bool go = CanLeave();
    leaving_ = false;
    if (!go) return;
    if (autoConnect_) autoConnect_->SetEnabled(false);
    TKeptDialog::done(result);
}

void TFftp::closeEvent(QCloseEvent* event) {
    if (!CanLeave()) {
        event->ignore();
        return;
    }
    TKeptDialog::closeEvent(event);
}

bool TFftp::eventFilter(QObject* watched, QEvent* event) {
    // The Delete key of the local list deletes the selected files.
    if (watched == LocalFiles && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && LocalFiles->CaptionEditor() == nullptr) LocalDeleteKey();
    }
    return TKeptDialog::eventFilter(watched, event);
}

void TFftp::TabsChange() {
    CBconfig->setVisible(true);
    QWidget* page = Tabs->currentWidget();
    const bool config = page == TSconfig;
    Epass->setVisible(!config && Mode != TFtpMode::Configurations);
    EpassLabel->setVisible(!config && Mode != TFtpMode::Configurations);
    if (config) {
        Epass2->setText(Epass->text());
    }
    HypRxBar->setVisible(page == TSpubOKW);
    RxBar->setVisible(page != TSpubOKW);
    RxBar->StatusLabel()->clear();
    HypRxBar->StatusLabel()->clear();
}

void TFftp::StatusFromList(const std::string& text) {
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        LabelStatus->setText(FromUtf8(text.size() > 3 ? text.substr(3) : ""));
    else
        LabelStatus->setText(FromUtf8(text));
}

void TFftp::RxBarStopClick() {
    // Whichever Stop the user presses, the run it belongs to ends there.
    StopRequested = true;
    LabelStatus->setText(FromUtf8(InterruptedByUser));
    ResetControls();
}

// ---- configurations -------------------------------------------------------------

void TFftp::CBconfigClick() {
    Disconnect();
    LabelStatus->clear();
    if (ChangingConfig) {
        ChangingConfig = false;
        return;
    }
    SaveConfiguration();
    ConfigIndex = std::max(0, CBconfig->currentIndex());
    ChangingConfig = true;
    LoadConfiguration();
    BconnettiClick();
}

void TFftp::BnuovaClick() {
    SaveConfiguration();
    // A profile's name is a setting: Unicode from the box to the list.
    QString name;
    if (!InputQueryForm("Publish through FTP", "Insert name for server profile", name, nullptr, false) ||
        name.isEmpty())
        return;
    CBconfig->addItem(name);
    const std::string stored = ReadProgramString(FtpSection, "numConfTot");
    const int total = stored.empty() ? 2 : std::atoi(stored.c_str()) + 1;
    WriteProgramString(FtpSection, "numConfTot", std::to_string(total));
    ConfigIndex = CBconfig->count() - 1;
    CBconfig->setCurrentIndex(ConfigIndex);
    ChangingConfig = true;
    Epass->clear();
    LoadConfiguration();
}

void TFftp::BrinominaClick() {
    const QString current = CBconfig->itemText(ConfigIndex);
    QString name = current;
    if (!InputQueryForm("Publish through FTP", "Rename profile \"" + current + "\":", name, nullptr, false) ||
        name.isEmpty())
        return;
    CBconfig->setItemText(ConfigIndex, name);
    SaveConfiguration();
    ChangingConfig = true;
    CBconfigClick();
}

void TFftp::BsetClick() {
    SaveConfiguration();
    Disconnect();
    ApplyToClient();
    BconnettiClick();
}

void TFftp::EBaseDirExit() {
    const QString t = EBaseDir->text();
    if (!t.isEmpty() && !t.startsWith(u'/')) EBaseDir->setText("/" + t);
}

void TFftp::BloadftpClick() {
    if (AskYesNo(ToUtf8(Bnuova->text()) + "?") == idYes) BnuovaClick();
    TRvOpenDialog open;
    open.Filter = FtpFilter;
    open.Options = Opt(ofHideReadOnly) | Opt(ofFileMustExist);
    open.OwnerControl = this;
    if (!open.Execute()) return;
    std::map<std::string, std::string> v;
    if (!ReadFtpSettingsFile(open.FileName, v)) {
        ShowError("Cannot read " + FileNameText(open.FileName));
        return;
    }
    Eserver->setText(FromUtf8(SettingsValue(v, "ftpserver", "")));
    const auto number = [](const std::string& s, int& out) {
        char* end = nullptr;
        const long n = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || *end) return false;
        out = static_cast<int>(n);
        return true;
    };
    int n = 0;
    if (number(SettingsValue(v, "timeout", "60"), n) && n >= SEtimeout->minimum() && n <= SEtimeout->maximum())
        SEtimeout->setValue(n);
    if (number(SettingsValue(v, "port", "21"), n) && n >= SEporta->minimum() && n <= SEporta->maximum())
        SEporta->setValue(n);
    EBaseDir->setText(FromUtf8(SettingsValue(v, "initial-remote-folder", "/")));
    Eutente->setText(FromUtf8(SettingsValue(v, "username", "")));
    const std::string pass = SettingsValue(v, "password", "");
    Epass->setText(FromUtf8(pass));
    Epass2->setText(FromUtf8(pass));
    CBpass->setChecked(CBpass->isEnabled() && SettingsValue(v, "passwords", "1") == "1");
    CBpassive->setChecked(SettingsValue(v, "passive", "1") == "1");
    Ewww->setText(FromUtf8(SettingsValue(v, "www-url-label", DefaultWwwLabel)));
}

void TFftp::BsaveftpClick() {
    TRvSaveDialog save;
    save.Filter = FtpFilter;
    save.DefaultExt = "txt";
    save.OwnerControl = this;
    save.Options |= Opt(ofOverwritePrompt);
    if (!save.Execute()) return;
    TFtpConfig c;
    c.name = ToUtf8(CBconfig->itemText(ConfigIndex));
    c.server = ToUtf8(Eserver->text());
    c.timeout = std::to_string(SEtimeout->value());
    c.port = std::to_string(SEporta->value());
    c.baseDir = ToUtf8(EBaseDir->text());
    c.user = ToUtf8(Eutente->text());
    c.savePass = CBpass->isChecked();
    c.passive = CBpassive->isChecked();
    c.www = ToUtf8(Ewww->text());
    if (!WriteFtpSettingsFile(save.FileName, c)) ShowError("Cannot write " + FileNameText(save.FileName));
}

// ---- the Publish page --------------------------------------------------------------

void TFftp::FinalStatus(int reply, const char* okText, bool withMessage, TRvFtpComm* comm) {
    if (reply == 0)
        // Only a Stop is the user's; anything else that cut the run short
        // says what it was.
        LabelStatus->setText(FromUtf8(StopRequested ? std::string(InterruptedByUser) : comm->StoppedText()));
    else if (reply >= 200 && reply <= 299)
        LabelStatus->setText(FromUtf8(okText));
    else if (withMessage)
        // The code with the text, as every other line of the window says a
        // refusal; a local failure is said by its own text.
        LabelStatus->setText(FromUtf8("Error: " + comm->ReplyText()));
    else
        LabelStatus->setText("Error");
}

void TFftp::BPubblicaClick() {
    if (RemoteFiles->Editing()) return;
    const std::string selType = RemoteFiles->SelectedType();
    if (selType == "Directory" || selType == "Link") {
        RemoteFiles->OpenSelected();
        return;
    }
    TRvFtpComm* comm = RxBar->Comm();
    if (running_ || comm->RefuseWhenBusy()) return;
    StopRequested = false;
    TransferDone = false;
    // Stop works from the first moment: a connection that the server does
    // not answer is given up at once, not at the end of the Timeout.
    BStop->show();
    BStop->setEnabled(true);
    LabelStatus->clear();
    struct Restore {
        TFftp* self;
        ~Restore() {
            self->running_ = false;
            self->ResetControls();
        }
    } restore{this};
    if (!ConnectKeepingFolder(RemoteFiles, "published")) return;
    running_ = true;
    if (EBaseDir->text() == "/" && RemoteFiles->Directory() == "/") {
        const std::string root =
            GuessWebRoot([this](const std::string& name) { return !RemoteFiles->FindFolder(name).empty(); },
                         ToUtf8(Eutente->text().trimmed()));
        if (!root.empty() &&
            AskYesNo(
                "The program detected a possible folder/directory error. Do you want to change and publish within: " +
                root + " ?") == idYes) {
            EBaseDir->setText(FromUtf8(root));
            const std::string before = RemoteFiles->Directory();
            RemoteFiles->SetDirectory(root);
            if (StopRequested) {
                LabelStatus->setText(FromUtf8(InterruptedByUser));
                return;
            }
            // The folder the user said Yes to, or nothing: not the one the
            // list still shows.
            if (RemoteFiles->Directory() == before) {
                LabelStatus->setText(FromUtf8("Nothing was published: the folder " + root + " could not be entered (" +
                                              comm->ReplyText() + ")."));
                return;
            }
        }
    }
    if (!CheckPassword()) return;
    // The whole hypertext comes from the publish command, which has
    // asked this already: the question comes once per command.
    if (Mode != TFtpMode::PublishHypertext && !SaveLocallyFirst(DialogHost())) {
        // The user's answer (or a save that failed and said why) ends it.
        LabelStatus->setText(FromUtf8(InterruptedByUser));
        return;
    }
    if (!FileExists(DialogHost().FileName())) {
        LabelStatus->setText("Publishing cancelled: the hypertext is not saved as a file.");
        return;
    }
    // Taken off the editor after the question, so that a cancel leaves the
    // page as it was; shown again as the user left it when the run ends.
    const std::shared_ptr<void> aside = DialogHost().PutPageAside();
    TOKWtoHtml* converter = Converter();
    TOKWset* set = DialogHost().MainHypertext();
    if (!converter || !set) return;
    // The folder shown is where the pages go; without one nothing is sent.
    const std::string R = RemoteFiles->Directory();
    if (R.empty()) {
        LabelStatus->setText("Nothing was published: the server's list shows no folder. Reload it, then publish.");
        return;
    }
    int reply = 200;
    if (!comm->Client.Connected() && !StopRequested) reply = comm->Connect();
    if (StopRequested) reply = 0;
    if (reply / 100 != 2) {
        FinalStatus(reply, "Publishing OK.", true, comm);
        return;
    }
    const std::string I = converter->ExpSepImage ? converter->ImagesFolder() : std::string();
    bool imagesFolderMade = I.empty();
    const std::int32_t V = set->SaveCounter() - 1;
    sentShared_.clear();
    storedHere_.clear();
    sentIds_.clear();
    sending_ = true;
    reply = PublishRows(R, I, imagesFolderMade, V);
    sending_ = false;
    TransferDone = true;
    // Stopped on the page: what was sent stays, the server's version stays
    // what it was (every page not sent is newer than it and still ticked),
    // and the run says that it was interrupted.
    if (StopRequested && reply / 100 == 2) reply = 0;
    if (reply / 100 == 2) {
        const std::string verName = VersionFileName(converter->FilePrefix());
        // The shared files not sent keep the record of the copy the server
        // holds.
        std::vector<TPublishedFile> files = sentShared_;
        std::optional<TNameTableScope> names(std::in_place, *converter);
        for (int i = 0; i < PageList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = PageList->topLevelItem(i);
            const std::int32_t data = TOKWListHtmlToTx::ItemData(item);
            if (data != rowStyleSheet && data != rowScript && data != rowSearchPage) continue;
            std::string file, frameFile;
            PageList->ItemFileNames(item, file, frameFile);
            const std::string name = BaseName(file);
            const auto named = [&](const TPublishedFile& f) { return f.name == name; };
            const auto kept = std::find_if(serverFiles_.begin(), serverFiles_.end(), named);
            if (kept != serverFiles_.end() && std::none_of(files.begin(), files.end(), named)) files.push_back(*kept);
        }
        names.reset();
        // What was left out is known on the server itself, whatever becomes
        // of the document: it is offered at the next publication also when
        // the document is not saved.
        const THeldVersions held = HeldAfterPublishing(V);
        const std::string text = BuildVersionFile(DialogHost().FileName(), V, files, held);
        // A version file the server holds as it is goes nowhere.
        if (text != serverVersionText_) {
            TMemoryStream version(text);
            reply = comm->PutStream(version, R + verName);
        }
        if (reply / 100 == 2) {
            // What the server now holds is known without reading it back.
            ServerVersion = V;
            serverVersionText_ = text;
            serverFiles_ = files;
            serverHeld_ = held;
            storedHere_.emplace_back(verName, static_cast<std::int64_t>(text.size()));
            LabelVersion->setText("Release currently on server: " + QString::number(ServerVersion));
        }
    }
    // The list shows what was stored without listing the folder again.
    if (RemoteFiles->Directory() == R) RemoteFiles->NoteStored(storedHere_);
    PageList->RefreshVersions();
    FinalStatus(reply, "Publishing OK.", true, comm);
}

bool TFftp::SameOnServer(QTreeWidgetItem* row) const {
    if (serverFiles_.empty()) return false;
    std::string file, frameFile;
    PageList->ItemFileNames(row, file, frameFile);
    const std::string name = BaseName(file);
    const auto recorded =
        std::find_if(serverFiles_.begin(), serverFiles_.end(), [&](const TPublishedFile& f) { return f.name == name; });
    std::int64_t listedSize = -1;
    if (recorded == serverFiles_.end() || !RemoteFiles->ListedFile(name, listedSize) || listedSize != recorded->size)
        return false;
    TPublishedFile local;
    return RecordLocalFile(file, name, local) && local == *recorded;
}

int TFftp::PublishRows(const std::string& R, const std::string& I, bool& imagesFolderMade, std::int32_t V) {
    TRvFtpComm* comm = RxBar->Comm();
    TOKWtoHtml* converter = Converter();
    TOKWset* set = DialogHost().MainHypertext();
    const std::string exportFolder = converter->ExportPath();
    // Every row asks for its file names: one name table for the whole run,
    // not one built per name asked (that made publishing quadratic).
    TNameTableScope names(*converter);
    int reply = 200;
    const auto put = [&](const std::string& local, const std::string& remote) {
        // A local file that cannot be read ends the run like a refusal.
        reply = comm->PutFile(local, remote);
        if (reply / 100 == 2 && remote.compare(0, R.size(), R) == 0)
            storedHere_.emplace_back(remote.substr(R.size()), comm->BytesTotal.load());
        return reply / 100 == 2;
    };
    for (int i = 0; i < PageList->topLevelItemCount(); ++i) {
        // Stop on the page: the store that ran is finished, the rows not
        // sent keep their ticks for the next publication.
        if (StopRequested) break;
        QTreeWidgetItem* item = PageList->topLevelItem(i);
        const std::int32_t data = TOKWListHtmlToTx::ItemData(item);
        TOKWoggetto* object = data >= 0 ? set->GetObject(data) : nullptr;
        if (item->checkState(0) != Qt::Checked) continue;
        std::string file, frameFile;
        PageList->ItemFileNames(item, file, frameFile);
        if (data == rowStyleSheet || data == rowScript || data == rowSearchPage) {
            TPublishedFile record;
            const bool recorded = RecordLocalFile(file, BaseName(file), record);
            if (!put(file, R + BaseName(file))) return reply;
            if (recorded) sentShared_.push_back(record);
        } else if (object && object->Kind() == testoHtml) {
            if (FileExists(file) && !put(file, R + BaseName(file))) return reply;
            if (FileExists(frameFile) && !put(frameFile, R + BaseName(frameFile))) return reply;
            const std::string redirect = converter->WriteRedirectPage(*object, exportFolder);
            if (!redirect.empty() && !put(redirect, R + BaseName(redirect))) return reply;
        } else if (object && (object->Kind() == immagine || object->Kind() == genLink)) {
            // Images and files share the sub-folder: whichever comes first
            // makes it, so that files alone do not fail on a new server.
            if (!imagesFolderMade) {
                const int made = comm->MakeDir(R + I.substr(0, I.size() - 1));
                if (made / 100 != 2 && made / 10 != 55) ShowWarning("Error creating image directory");
                imagesFolderMade = true;
            }
            std::error_code ec;
            fs::create_directories(fs::path(file).parent_path(), ec);
            if (!FileExists(file)) object->SaveDataToFile(file);
        }
        if (object && object->Kind() == immagine) {
            if (!put(file, R + I + BaseName(file))) return reply;
        } else if (object && object->Kind() == genLink) {
            const std::string relative = file.compare(0, exportFolder.size(), exportFolder) == 0
                                             ? file.substr(exportFolder.size())
                                             : BaseName(file);
            if (!put(file, R + relative)) return reply;
        }
        item->setCheckState(0, Qt::Unchecked);
        PageList->SetItemVersion(i, V);
        if (object) sentIds_.insert(object->GetId());
    }
    return reply;
}

THeldVersions TFftp::HeldAfterPublishing(std::int32_t published) const {
    THeldVersions held;
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return held;
    // Every object the site is made of that was not sent keeps the copy the
    // folder had: the one an earlier publication recorded, or the one of
    // the folder's version. Only those newer than that copy need a line.
    for (const TOggettiHel kind : {testoHtml, immagine, genLink}) {
        for (std::int32_t i = 0; i < set->Count(kind); ++i) {
            const TOKWoggetto* object = set->GetObjectAt(kind, i);
            if (!object || object->IsFree() || sentIds_.count(object->GetId())) continue;
            const auto kept = serverHeld_.find(object->GetId());
            const std::int32_t there = kept != serverHeld_.end() ? kept->second : ServerVersion;
            if (object->GetChangeStamp() > there && there < published) held[object->GetId()] = there;
        }
    }
    return held;
}

void TFftp::BStopClick() {
    BStop->setEnabled(false);
    if (TransferDone) return;
    StopRequested = true;
    // Before the first store (a connection being made) nothing is half
    // sent: the request stops at once. A store that runs is let end.
    if (!sending_ && RxBar->Comm()->Busy) RxBar->Comm()->Abort();
}

void TFftp::BscegliModificateClick() {
    PageList->CheckNewerThan(ServerVersion, serverHeld_);
    // The shared files carry no stamp: each goes again only when it is not
    // the copy the last publication recorded on the server. Their names come
    // from one name table, not one built for each.
    std::optional<TNameTableScope> names;
    if (TOKWtoHtml* converter = PageList->LinkedOKWtoHtml()) names.emplace(*converter);
    for (int i = 0; i < PageList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = PageList->topLevelItem(i);
        const std::int32_t data = TOKWListHtmlToTx::ItemData(item);
        if ((data == rowStyleSheet || data == rowScript || data == rowSearchPage) && SameOnServer(item))
            item->setCheckState(0, Qt::Unchecked);
    }
}

void TFftp::BscegliTutteClick() {
    const int tag = BscegliTutte->property("tag").toInt() == 0 ? 1 : 0;
    BscegliTutte->setProperty("tag", tag);
    BscegliTutte->setText(tag == 0 ? QStringLiteral("&All") : QStringLiteral("&None"));
    PageList->SetAllChecked(tag == 1);
}

void TFftp::BscegliClick() {
    TOKWset* set = DialogHost().MainHypertext();
    if (!set) return;
    TFscegliPag picker(this, set);
    if (RunModal(picker) != QDialog::Accepted) return;
    std::vector<std::int32_t> ids;
    for (std::int32_t index : picker.ChosenPages())
        if (TOKWoggetto* page = set->GetObjectAt(testoHtml, index)) ids.push_back(page->GetId());
    for (int i = 0; i < PageList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = PageList->topLevelItem(i);
        if (std::find(ids.begin(), ids.end(), TOKWListHtmlToTx::ItemData(item)) != ids.end())
            item->setCheckState(0, Qt::Checked);
    }
}

void TFftp::BopzClick() {
    TOKWtoHtml* converter = Converter();
    TOKWset* set = DialogHost().MainHypertext();
    if (!converter) return;
    TFopzExp options(this, *converter, set);
    if (RunModal(options) != QDialog::Accepted) return;
    const auto old = converter->OnExpProgress;
    converter->OnExpProgress = [this](TOKWconv&, int pag, int tot, int phase) {
        LabelStatus->setText(QString("Exporting, phase %1: %2%").arg(phase).arg(tot > 0 ? pag * 100 / tot : 100));
        LabelStatus->repaint();
    };
    try {
        PageList->UsedFiles.clear();
        converter->ExportAllPages(PageList->UsedFiles);
    } catch (const std::exception& e) {
        ShowError(std::string("Exporting, phase  -2 Error: ") + e.what());
    }
    converter->OnExpProgress = old;
    PageList->Reload();
    LabelStatus->clear();
}

void TFftp::BReloadClick() {
    if (RxBar->Comm()->RefuseWhenBusy()) return;
    if (!ConnectFromBoxes())
        RemoteFiles->Reload();
    else if (!RxBar->Comm()->Client.Connected())
        return;  // no password yet: asked for in the status line
    ReadServerVersion();
    // A listing stopped or refused tells nothing of the server: the ticks
    // stay as the user left them.
    if (Mode == TFtpMode::PublishHypertext && CBautoSelect->isChecked() && RemoteFiles->ListingFailure.empty())
        BscegliModificateClick();
}

void TFftp::ReadServerVersion() {
    TOKWtoHtml* converter = Converter();
    if (!converter) return;
    const std::string name = VersionFileName(converter->FilePrefix());
    ServerVersion = -1;
    serverVersionText_.clear();
    serverFiles_.clear();
    serverHeld_.clear();
    if (!RemoteFiles->ListingFailure.empty()) {
        // An empty list is no empty folder here: nothing is known.
        LabelVersion->setText(FromUtf8("Release on server unknown: the folder could not be listed (" +
                                       RemoteFiles->ListingFailure + ")."));
        return;
    }
    bool listed = false;
    for (int i = 0; i < RemoteFiles->topLevelItemCount() && !listed; ++i)
        listed = RemoteFiles->ItemFileName(RemoteFiles->topLevelItem(i)) == name;
    if (listed) {
        TRvFtpComm* comm = RxBar->Comm();
        TMemoryStream text;
        int reply = comm->GetToStream(RemoteFiles->Directory() + name, text);
        bool older = false;
        if (reply / 100 != 2) {
            TMemoryStream old;
            reply = comm->GetToStream(RemoteFiles->Directory() + name.substr(0, name.size() - 1), old);
            if (reply / 100 == 2) text.Assign(old.Bytes());
            older = true;
        }
        if (reply / 100 != 2) {
            // A file the server cannot give is not the same as no file.
            LabelVersion->setText(reply == 550 || reply == 0
                                      ? FromUtf8(NotFoundText)
                                      : FromUtf8("Release on server unknown: " + comm->ReplyText()));
            return;
        }
        ServerVersion = ParseServerVersion(text.Bytes());
        if (ServerVersion >= 0) {
            // Under its older name it is written anew in any case.
            if (!older) serverVersionText_ = text.Bytes();
            serverFiles_ = ParsePublishedFiles(text.Bytes());
            serverHeld_ = ParseHeldVersions(text.Bytes());
        }
    }
    if (ServerVersion < 0)
        LabelVersion->setText(FromUtf8(NotFoundText));
    else
        LabelVersion->setText("Release currently on server: " + QString::number(ServerVersion));
}

void TFftp::RemoteFilesDirectoryChange() {
    ReadServerVersion();
    if (!RemoteFiles->ListingFailure.empty()) return;
    if (Mode == TFtpMode::PublishPage) {
        BscegliTutte->setProperty("tag", 0);
        BscegliTutteClick();
    } else if (Mode == TFtpMode::PublishHypertext && CBautoSelect->isChecked()) {
        BscegliModificateClick();
    }
}

// ---- the transfer page ----------------------------------------------------------------

void TFftp::BPubblicaOKWClick() {
    if (!SaveLocallyFirst(DialogHost())) {
        ResetControls();
        return;
    }
    const std::string file = DialogHost().FileName();
    if (FileExists(file))
        BupLoadClick();
    else
        LabelStatus->setText(FromUtf8("Error: " + file));
    ResetControls();
}

// The two-pane transfers: the connection (back in the folder shown), the
// password check, then the transfer, and its outcome in the status line.
void TFftp::RunPaneTransfer(const std::function<TRunOutcome(TRvFtpComm&)>& transfer) {
    TRvFtpComm* comm = HypRxBar->Comm();
    if (running_ || comm->RefuseWhenBusy()) return;
    StopRequested = false;
    struct Reset {
        TFftp* self;
        ~Reset() {
            self->running_ = false;
            self->ResetControls();
        }
    } reset{this};
    // The line says what this run does, not what the one before did.
    LabelStatus->clear();
    if (!ConnectKeepingFolder(HypRemoteFiles, "transferred")) return;
    TRunOutcome outcome;
    if (CheckPasswordTransfer()) {
        running_ = true;
        outcome.reply = comm->Client.Connected() ? 200 : comm->Connect();
        if (StopRequested) outcome.reply = 0;
        if (outcome.reply / 100 == 2) outcome = transfer(*comm);
    }
    const std::string where = outcome.where.empty() ? std::string() : " (" + outcome.where + ")";
    if (outcome.reply == 0)
        LabelStatus->setText(FromUtf8((StopRequested ? std::string(InterruptedByUser) : comm->StoppedText()) + where));
    else if (!outcome.said.empty())
        LabelStatus->setText(FromUtf8(outcome.said));
    else if (outcome.reply / 100 == 2)
        LabelStatus->setText("Transfer OK");
    else if (outcome.reply > 0 || !comm->StatusText.empty())
        LabelStatus->setText(FromUtf8("Error: " + comm->ReplyText() + where));
    else
        LabelStatus->setText(FromUtf8("Error" + where));
}

namespace {

// Where a run of several files ended: the file, and how many went before it
// ("sending a.htm; 2 file(s) sent before it"). Names are shown with their
// control characters made visible.
std::string RunPlace(const char* doing, const std::string& name, const char* done, int count, std::size_t files) {
    std::string place = std::string(doing) + " " + ShowControlChars(name);
    if (count > 0 || files > 1) place += "; " + std::to_string(count) + " file(s) " + done + " before it";
    return place;
}

}  // namespace

void TFftp::BupLoadClick() {
    RunPaneTransfer([this](TRvFtpComm& comm) -> TRunOutcome {
        // The folder the list shows is where the files go, and only there.
        const std::string target = HypRemoteFiles->Directory();
        if (target.empty()) return {-1, "Nothing was sent: the server's list shows no folder. Reload it first."};
        std::vector<std::string> files;
        for (int i = 0; i < LocalFiles->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = LocalFiles->topLevelItem(i);
            if (!item->isSelected()) continue;
            std::string path;
            LocalFiles->GetItemFile(item, path);
            if (!path.empty()) files.push_back(path);
        }
        if (files.empty()) return {-1, "Nothing was sent: no local file is selected."};
        // What the folder holds now, as the server lists it (the list shown
        // may be older): a file there is replaced only at the user's word.
        int reply = comm.List(target);
        if (reply / 100 != 2) return {reply, {}};
        std::set<std::string> there;
        for (T_Filedata entry; comm.Client.NextEntry(entry), entry.kind != TFtpEntryKind::None;)
            if (entry.kind == TFtpEntryKind::File)
                there.insert(entry.name);
            else if (entry.kind == TFtpEntryKind::Link)
                // A store under a link's name replaces it as it would a file.
                there.insert(entry.name.substr(0, entry.name.find(" -> ")));
        int sent = 0, kept = 0;
        for (const std::string& path : files) {
            const std::string name = BaseName(path);
            if (there.count(name) && AskYesNoUnicode("The file " + FileNameUnicode(name) + " exists on the server in " +
                                                         FileNameUnicode(target) + ". Replace it?",
                                                     idNo) != idYes) {
                ++kept;
                continue;
            }
            reply = comm.PutFile(path, target + name);
            if (reply / 100 != 2) {
                // A local file that cannot be read is named by the failure.
                if (reply == -7) return {reply, {}, sent > 0 ? std::to_string(sent) + " file(s) sent before it" : ""};
                return {reply, {}, RunPlace("sending", name, "sent", sent, files.size())};
            }
            ++sent;
        }
        // The loop went through: the list shows what the folder now holds.
        HypRemoteFiles->Reload();
        if (kept == 0) return {reply, {}};
        return {reply, sent == 0 ? "Nothing was sent: the files on the server were kept as they were."
                                 : "Transfer OK: " + std::to_string(sent) + " sent, " + std::to_string(kept) +
                                       " kept on the server as they were."};
    });
}

int TFftp::FetchToLocal(const std::string& remote, const std::string& target, int& reply, std::string& failure) {
    TRvFtpComm* comm = HypRxBar->Comm();
    std::error_code ec;
    // What cannot be replaced is refused before anything is fetched or asked:
    // Yes could not replace a read-only file, nor a folder of the same name.
    int refused = fs::is_directory(target, ec) ? EISDIR : ReadOnlyFileError(target);
    TMemoryStream stream;
    if (!refused) {
        reply = comm->GetToStream(remote, stream);
        QCoreApplication::processEvents();
        // Only the reply that ends the transfer says the bytes are all there.
        if (reply / 100 != 2) return -1;
    }
    if (!refused && fs::exists(fs::symlink_status(target, ec)) &&
        AskYesNoUnicode("The file " + FileNameUnicode(target) + " exists. Replace it?", idNo) != idYes)
        return 0;
    errno = 0;
    if (!refused && WriteFileAtomically(target, stream.Bytes(), UserFileMode) != TAtomicWrite::Written)
        refused = errno ? errno : EIO;
    if (refused) {
        // The server's last reply says the transfer went well: what failed
        // is the local file, and the line says so.
        failure = "Cannot write " + target + ": " + std::strerror(refused);
        ShowError("Cannot write " + FileNameText(target) + ": " + std::strerror(refused));
        reply = -1;
        return -1;
    }
    return 1;
}

void TFftp::BdownloadClick() {
    RunPaneTransfer([this](TRvFtpComm&) -> TRunOutcome {
        const std::string folder = LocalFiles->Directory();
        int reply = 200;
        // A name from the server becomes a local file only when it names
        // one entry of the folder; the others are told in one message,
        // however many a listing holds.
        std::string skipped, folders;
        // The server's names are file names: they go into a message as
        // every file name does, not as their UTF-8 bytes.
        const auto shown = [](const QString& name) { return ShowControlChars(FileNameText(ToUtf8(name))); };
        const QList<QTreeWidgetItem*> selected = HypRemoteFiles->selectedItems();
        if (selected.isEmpty()) return {-1, "Nothing was fetched: no file is selected on the server."};
        int fetched = 0, kept = 0;
        std::string failure, where;
        for (QTreeWidgetItem* item : selected) {
            const std::string name = HypRemoteFiles->ItemFileName(item);
            if (name.empty()) {
                // Only files are fetched; a folder chosen with them is
                // named, not passed over without a word.
                folders += "\n" + shown(item->text(TRvFTPlistView::colName));
                continue;
            }
            const std::string target = LocalPathForRemoteName(folder, name);
            if (target.empty()) {
                skipped += "\n" + shown(FromUtf8(name));
                continue;
            }
            const int done = FetchToLocal(HypRemoteFiles->Directory() + name, target, reply, failure);
            if (done < 0) {
                // A local failure names its file already.
                where = failure.empty()
                            ? RunPlace("fetching", name, "fetched", fetched, static_cast<std::size_t>(selected.size()))
                        : fetched > 0 ? std::to_string(fetched) + " file(s) fetched before it"
                                      : std::string();
                break;
            }
            ++(done > 0 ? fetched : kept);
        }
        if (!skipped.empty())
            ShowWarning("These names of the server cannot be local file names; they were skipped:" + skipped);
        if (!folders.empty()) ShowWarning("Only files are fetched; these folders or links were skipped:" + folders);
        if (fetched > 0) LocalFiles->Reload();
        if (!failure.empty()) return {reply, "Error: " + failure + (where.empty() ? "" : " (" + where + ")")};
        if (reply / 100 != 2) return {reply, {}, where};
        if (fetched == 0 && kept == 0) return {-1, "Nothing was fetched: no file among those selected could be."};
        if (kept == 0) return {reply, {}};
        return {reply, fetched == 0 ? "Nothing was fetched: the local files were kept as they were."
                                    : "Transfer OK: " + std::to_string(fetched) + " fetched, " + std::to_string(kept) +
                                          " local file(s) kept as they were."};
    });
}

void TFftp::LocalDeleteKey() {
    const auto selected = LocalFiles->selectedItems();
    if (selected.isEmpty()) return;
    if (selected.size() > 1 && AskYesNo("This will delete all elements. Are you sure?", idNo) != idYes) return;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const std::string kind = TRvFileListView::ItemKind(*it);
        if (kind != "file" && kind != "link") continue;
        const std::string path = TRvFileListView::ItemPath(*it);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path, ec)) && fs::remove(path, ec)) delete *it;
    }
    UpdateCount();
}

void TFftp::FilterComboBoxChange() {
    LocalFiles->SetMask(ToFileName(FilterComboBox->currentData().toString()));
    LocalFiles->Reload();
    UpdateCount();
}

}  // namespace tavora
