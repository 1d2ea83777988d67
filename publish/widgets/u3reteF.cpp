/*
 * Runs the dialog that publishes the host's current hypertext into a server section, fetches a
 * listed one in Get mode, changes the user's password and edits the stored server configurations.
 * A chosen configuration flows from the program settings into the edit fields, from there into the
 * client owned by the transfer bar, and a short timer then asks that client for the user's
 * sections. Choosing a section refreshes the address and space figures, and the commands work on
 * that section and the selected list item. Requests can be stopped while a command is waiting for
 * them, so handlers check the shared state again afterwards: RightsLoaded, stopped_, the chosen
 * section and ReceivedFile. ConfigIndex names the configuration whose values are in the fields,
 * which must be saved before another one is loaded over them.
 */
#include "publish/widgets/u3reteF.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/uDialogHost.h"
#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "publish/uFtpListing.h"
#include "publish/uServerText.h"
#include "publish/widgets/u3internetViews.h"
#include "foundation/controls/uDialogControls.h"

namespace tavora {

namespace {

// Root key of these settings. Values shared by all configurations sit directly under it, and each
// configuration has a numbered subkey counted from 0, so ConfigKey(2) gives "ondixnet\2".
constexpr const char* kSection = "ondixnet";
constexpr const char* kDefaultFolder = "/scripts/cgi-ondix/";
constexpr const char* kPlaceholderHost = "server.example";
constexpr const char* kNewConfCaption = "Publish in internet/intranet (with server extensions)";

// The extension's server, its listings and these settings are text of the
// extension's code page (ServerText, publish/uServerText.h).

std::string ConfigKey(int n) { return std::string(kSection) + "\\" + std::to_string(n); }

// An empty stored value counts as a missing one. A field saved blank therefore shows its default
// again at the next load: a cleared server comes back as "server.example".
std::string ReadOr(const std::string& key, const char* name, const std::string& fallback) {
    const std::string v = ReadProgramString(key, name);
    return v.empty() ? fallback : v;
}

// The whole text must be a decimal number, otherwise the fallback is returned. "80" gives 80,
// while "80x" and an empty text both give the fallback.
int ToIntOr(const std::string& text, int fallback) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' ? fallback : static_cast<int>(v);
}

QLineEdit* Edit(QWidget* parent, const char* name, int maxLength = 255, bool masked = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    if (masked) e->setEchoMode(QLineEdit::Password);
    return e;
}

// Cuts at the last separator of either kind, so local paths with slashes or backslashes both work;
// a name without a separator comes back whole.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the part after the last dot is replaced: "my.page.okw" with ".htm" becomes "my.page.htm",
// and "page" becomes "page.htm". Callers pass a bare name, since a dot in a folder name would be
// taken for the extension.
std::string WithExtension(const std::string& name, const char* ext) {
    const std::size_t dot = name.find_last_of('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string LowerText(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// Builds the widgets first, then links bar, combo and list, then connects the signals, and fills
// the configuration box last. The handlers use widgets from several pages, so they must not be
// able to run before all of these exist. Texts and buttons that depend on Publish or Get are
// settled later, in Shown.
TFrete::TFrete(QWidget* parent) : TKeptDialog(parent, "Frete") {
    setWindowTitle("Publish in internet/intranet (with server extensions)");
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    CBconfig = new QComboBox(this);
    CBconfig->setObjectName("CBconfig");
    CBconfig->setMinimumWidth(180);
    EpassLabel = new QLabel("Password:", this);
    Epass = Edit(this, "Epass", 79, true);
    top->addWidget(new QLabel("Server:", this));
    top->addWidget(CBconfig);
    top->addWidget(EpassLabel);
    top->addWidget(Epass);
    top->addStretch();
    main->addLayout(top);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    main->addWidget(PageControl, 1);

    // Publish / Get page.
    TSpubblica = new QWidget;
    TSpubblica->setObjectName("TSpubblica");
    auto* pub = new QVBoxLayout(TSpubblica);
    pub->addWidget(new QLabel("Internet address of selected hypertext:", TSpubblica));
    Lindirizzo = new QLabel(TSpubblica);
    Lindirizzo->setObjectName("Lindirizzo");
    Lindirizzo->setCursor(Qt::PointingHandCursor);
    Lindirizzo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pub->addWidget(Lindirizzo);
    pub->addWidget(new QLabel("Available sections:", TSpubblica));
    auto* sectionRow = new QHBoxLayout;
    Ondix3ComboBox1 = new TOndix3ComboBox(TSpubblica);
    Ondix3ComboBox1->setObjectName("Ondix3ComboBox1");
    BReload = new QToolButton(TSpubblica);
    BReload->setObjectName("BReload");
    BReload->setText("Reload");
    sectionRow->addWidget(Ondix3ComboBox1, 1);
    sectionRow->addWidget(BReload);
    Ondix3ListView1 = new TOndix3ListView(TSpubblica);
    Ondix3ListView1->setObjectName("Ondix3ListView1");
    const char* views[] = {"Big icons", "Small icons", "List"};
    const char* viewNames[] = {"BzipFi", "BzipFl", "BzipFr"};
    // The lambda captures style by value because it runs long after the loop has ended. Styles 0
    // and 1 hide the columns from 1 on and leave the title, while style 2 shows them all; it
    // starts checked because the columns start visible.
    for (int style = 0; style < 3; ++style) {
        auto* b = new QToolButton(TSpubblica);
        b->setObjectName(viewNames[style]);
        b->setText(FromUtf8(views[style]));
        b->setToolTip(FromUtf8(views[style]));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setChecked(style == 2);
        sectionRow->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, style] {
            Ondix3ListView1->setIconSize(style == 0 ? QSize(32, 32) : QSize(16, 16));
            for (int c = 1; c < Ondix3ListView1->columnCount(); ++c) Ondix3ListView1->setColumnHidden(c, style != 2);
        });
    }
    pub->addLayout(sectionRow);
    pub->addWidget(Ondix3ListView1, 1);
    LabelIp = new QLabel(TSpubblica);
    LabelIp->setObjectName("LabelIp");
    pub->addWidget(LabelIp);
    LabelSel = new QLabel(
        "Choose a section: your hypertext will be published, and added to selected section. Main hypertext of each "
        "section should be named \"home.okw\" or \"index.okw\".",
        TSpubblica);
    LabelSel->setObjectName("LabelSel");
    LabelSel->setWordWrap(true);
    LabelPrendi = new QLabel(
        "Select a section, a hypertext, then press \"Edit\" or \"Save\" to download it from the net.", TSpubblica);
    LabelPrendi->setObjectName("LabelPrendi");
    LabelPrendi->setWordWrap(true);
    pub->addWidget(LabelSel);
    pub->addWidget(LabelPrendi);
    auto* quotaRow = new QHBoxLayout;
    LabelQuotaCaption = new QLabel("Quote:", TSpubblica);
    LabelQuota = new QLabel(TSpubblica);
    LabelQuota->setObjectName("LabelQuota");
    LabelLiberiCaption = new QLabel("Free:", TSpubblica);
    LabelLiberiCaption->setObjectName("LabelLiberiCaption");
    LabelLiberi = new QLabel(TSpubblica);
    LabelLiberi->setObjectName("LabelLiberi");
    // The command buttons of both modes are built here, and Shown makes visible those that fit the
    // current one.
    Bpubblica = PropButton(TSpubblica, "Bpubblica", "&Publish");
    Bedita = PropButton(TSpubblica, "Bedita", "&Edit...");
    BSalva = PropButton(TSpubblica, "BSalva", "&Save...");
    for (QWidget* w : std::initializer_list<QWidget*>{LabelQuotaCaption, LabelQuota, LabelLiberiCaption, LabelLiberi})
        quotaRow->addWidget(w);
    quotaRow->addStretch();
    quotaRow->addWidget(Bpubblica);
    quotaRow->addWidget(Bedita);
    quotaRow->addWidget(BSalva);
    pub->addLayout(quotaRow);
    PageControl->addTab(TSpubblica, "Publish");

    // Change password page.
    TSpass = new QWidget;
    TSpass->setObjectName("TSpass");
    auto* pass = new QFormLayout(TSpass);
    Enuova = Edit(TSpass, "Enuova", 16, true);
    Enuova1 = Edit(TSpass, "Enuova1", 16, true);
    BchPass = PropButton(TSpass, "BchPass", "Change password");
    pass->addRow("New password:", Enuova);
    pass->addRow("Retype new password:", Enuova1);
    pass->addRow(BchPass);
    PageControl->addTab(TSpass, "&Change password");

    // Settings page.
    TSconfig = new QWidget;
    TSconfig->setObjectName("TSconfig");
    auto* cfg = new QFormLayout(TSconfig);
    auto* cfgButtons = new QHBoxLayout;
    Bnuova = PropButton(TSconfig, "Bnuova", "&New...");
    Brinomina = PropButton(TSconfig, "Brinomina", "&Rename...");
    cfgButtons->addWidget(Bnuova);
    cfgButtons->addWidget(Brinomina);
    cfgButtons->addStretch();
    cfg->addRow("Server settings:", cfgButtons);
    Eserver = Edit(TSconfig, "Eserver");
    Setimeout = new QSpinBox(TSconfig);
    Setimeout->setObjectName("Setimeout");
    // Zero is accepted here, and ApplyConfiguration turns it into 30 seconds.
    Setimeout->setRange(0, 3600);
    Seporta = new QSpinBox(TSconfig);
    Seporta->setObjectName("Seporta");
    Seporta->setRange(1, 65535);
    EondixBaseDir = Edit(TSconfig, "EondixBaseDir");
    EOndixbasedir2 = Edit(TSconfig, "EOndixbasedir2");
    EOndixUpCgi = Edit(TSconfig, "EOndixUpCgi");
    EondixCGI = Edit(TSconfig, "EondixCGI");
    Eutente = Edit(TSconfig, "Eutente");
    Bset = PropButton(TSconfig, "Bset", "Apply settings...");
    cfg->addRow("HTTP Server:", Eserver);
    cfg->addRow("Timeout:", Setimeout);
    cfg->addRow("Port:", Seporta);
    cfg->addRow("Remote template directory:", EondixBaseDir);
    cfg->addRow("Upload:", EOndixbasedir2);
    auto* scripts = new QHBoxLayout;
    scripts->addWidget(EOndixUpCgi);
    scripts->addWidget(EondixCGI);
    cfg->addRow("Script: upload - Ondix:", scripts);
    cfg->addRow("User identifier:", Eutente);
    cfg->addRow(Bset);
    PageControl->addTab(TSconfig, "Settings");

    // Status line with the transfer bar over it.
    auto* bottom = new QHBoxLayout;
    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName("LabelInfo");
    LabelInfo->setWordWrap(true);
    RxBar = new TOndix3TxRxBar(this);
    RxBar->setObjectName("RxBar");
    // Label and bar share one grid cell, so the bar covers the status text while it is visible and
    // takes no extra room in the layout.
    auto* status = new QGridLayout;
    status->addWidget(LabelInfo, 0, 0);
    status->addWidget(RxBar, 0, 0);
    bottom->addLayout(status, 1);
    BOk = PropButton(this, "BOk", "&Close");
    BCancel = PropButton(this, "BCancel", "&Cancel");
    BCancel->hide();
    bottom->addWidget(BOk);
    bottom->addWidget(BCancel);
    main->addLayout(bottom);

    RxBar->LinkedOndixCombo = Ondix3ComboBox1;
    RxBar->LinkedOndixList = Ondix3ListView1;
    Ondix3ComboBox1->LinkedOndixBar = RxBar;
    Ondix3ListView1->LinkedOndixBar = RxBar;
    // This runs while a command may still be waiting inside a client call. stopped_ is how
    // BpubblicaClick learns, once that call returns, that the user ended it. RightsLoaded is
    // dropped so that the sections are asked for again when the first page is next entered.
    RxBar->OnStopClick = [this] {
        // The bar emptied the sections and the list with the client's.
        RightsLoaded = false;
        stopped_ = true;
        LabelInfo->setText("Interrupted by user\nPress \"Reload\" to read the sections again.");
        EnableControls(true);
    };
    // A new section and a reloaded list both end in SectionChanged, because either can alter the
    // address and the space figures.
    Ondix3ComboBox1->OnSezChange = [this] { SectionChanged(); };
    Ondix3ListView1->OnReload = [this] { SectionChanged(); };
    Ondix3ListView1->OnStatus = [this](QObject*, const std::string& text) { LabelInfo->setText(ServerText(text)); };
    Ondix3ListView1->OnItemClick = [this] { ListClick(); };
    // Selections made with the keyboard or by code reach ListClick through this signal. A click
    // may call it twice, which does no harm, as it only sets state from the current selection.
    connect(Ondix3ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { ListClick(); });

    ListMenu = new QMenu(this);
    ListMenu->setObjectName("ListMenu");
    // Shown picks the first three actions by their position, so new entries belong after them or
    // the indexes there must change too.
    ListMenu->addAction("&Publish", this, [this] { BpubblicaClick(); })->setObjectName("MenuPublish");
    ListMenu->addAction("&Edit...", this, [this] { BeditaClick(); })->setObjectName("MenuEdit");
    ListMenu->addAction("&Save...", this, [this] { BSalvaClick(); })->setObjectName("MenuSave");
    ListMenu->addAction("&Cancel", this, [this] { Ondix3ListView1->DeleteSelected(); })->setObjectName("MenuDelete");
    Ondix3ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Ondix3ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ListMenu->popup(Ondix3ListView1->viewport()->mapToGlobal(p)); });
    // A key in the list takes the typed password, so that Delete can use it.
    Ondix3ListView1->installEventFilter(this);

    TimerGUR = new QTimer(this);
    // The short delay lets the dialog appear before the request for the sections starts. Starting
    // a running timer begins the interval again, so several quick triggers end in one request.
    TimerGUR->setInterval(150);
    connect(TimerGUR, &QTimer::timeout, this, [this] { TimerTick(); });

    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(BReload, &QToolButton::clicked, this, [this] { BReloadClick(); });
    connect(Bpubblica, &QPushButton::clicked, this, [this] { BpubblicaClick(); });
    connect(Bedita, &QPushButton::clicked, this, [this] { BeditaClick(); });
    connect(BSalva, &QPushButton::clicked, this, [this] { BSalvaClick(); });
    connect(BchPass, &QPushButton::clicked, this, [this] { BchPassClick(); });
    connect(Bnuova, &QPushButton::clicked, this, [this] { BnuovaClick(); });
    connect(Brinomina, &QPushButton::clicked, this, [this] { BrinominaClick(); });
    connect(Bset, &QPushButton::clicked, this, [this] { BsetClick(); });
    connect(CBconfig, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { CBconfigClick(); });
    // Connected after the tabs were added, so the change of page that the first addTab causes does
    // not reach PageChange while the dialog is still being built.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) { PageChange(); });
    Lindirizzo->installEventFilter(this);

    // Adding the first item and setting the index both emit currentIndexChanged. Without Loading,
    // CBconfigClick would save the still blank fields over a stored configuration.
    Loading = true;
    const int n = ToIntOr(ReadProgramString(kSection, "numConfTot"), 0);
    for (int i = 0; i < n; ++i) CBconfig->addItem(ServerText(ReadProgramString(ConfigKey(i), "nomeConf")));
    ConfigIndex = ToIntOr(ReadProgramString(kSection, "NumSelectedConf"), 0);
    // A stored choice outside the list falls back to the first entry: with 2 configurations and a
    // stored 5, ConfigIndex becomes 0. With no configurations it is 0 as well, so code that uses
    // it as a position must check the count, as SaveConfiguration does.
    if (ConfigIndex < 0 || ConfigIndex >= CBconfig->count()) ConfigIndex = 0;
    CBconfig->setCurrentIndex(CBconfig->count() > 0 ? ConfigIndex : -1);
    Loading = false;
    RestoreFormPlace(*this, "Frete");
}

// The bar is a child widget and is destroyed only after this body, so its client can still be
// reached here. A running request is ended while the widgets its callbacks touch still exist.
TFrete::~TFrete() {
    if (RxBar) RxBar->Comm()->Abort();
}

// The page value is used directly as an index, so this array must keep the order of the Page
// values.
void TFrete::SetActivePage(Page page) {
    QWidget* pages[] = {TSpubblica, TSpass, TSconfig};
    PageControl->setCurrentWidget(pages[page]);
}

// ---- configurations -----------------------------------------------------------

void TFrete::LoadConfiguration(int n) {
    // Fills the fields first, then passes them to the client, and calls PageChange last, because
    // that may start the timer whose tick reads the user field and sends the request.
    const std::string key = ConfigKey(n);
    Eserver->setText(ServerText(ReadOr(key, "server", kPlaceholderHost)));
    Setimeout->setValue(ToIntOr(ReadOr(key, "timeout", "30"), 30));
    // The spin box clamps what it is given: a stored port of 70000 shows as 65535, and a text that
    // is not a number gives 80.
    Seporta->setValue(ToIntOr(ReadOr(key, "port", "80"), 80));
    EondixBaseDir->setText(ServerText(ReadOr(key, "ondixBaseDir", kDefaultFolder)));
    EOndixbasedir2->setText(ServerText(ReadOr(key, "ondixBaseDir2", kDefaultFolder)));
    EOndixUpCgi->setText(ServerText(ReadOr(key, "ondixUpCGI", "ondixupd.dll")));
    EondixCGI->setText(ServerText(ReadOr(key, "ondixCGI", "ondixd.dll")));
    Eutente->setText(ServerText(ReadOr(key, "user", "unknown")));
    // The stored section is -1 when none was chosen at the time of saving; the max turns that into
    // the first section. It is only remembered here, and TimerTick hands it to LoadSections.
    SectionIndex = std::max(0, ToIntOr(ReadProgramString(key, "sezione"), 0));
    ApplyConfiguration();
    PageChange();
}

// Writes what the fields hold now under number n, so n must be the configuration they were loaded
// for. An index outside the box writes nothing, which covers the case of no configurations. The
// password is not among the stored values.
void TFrete::SaveConfiguration(int n) {
    if (n < 0 || n >= CBconfig->count()) return;
    const std::string key = ConfigKey(n);
    WriteProgramString(key, "server", ServerBytes(Eserver->text()));
    WriteProgramString(key, "timeout", std::to_string(Setimeout->value()));
    WriteProgramString(key, "port", std::to_string(Seporta->value()));
    WriteProgramString(key, "ondixBaseDir", ServerBytes(EondixBaseDir->text()));
    WriteProgramString(key, "ondixBaseDir2", ServerBytes(EOndixbasedir2->text()));
    WriteProgramString(key, "ondixUpCGI", ServerBytes(EOndixUpCgi->text()));
    WriteProgramString(key, "ondixCGI", ServerBytes(EondixCGI->text()));
    WriteProgramString(key, "user", ServerBytes(Eutente->text()));
    WriteProgramString(key, "sezione", std::to_string(Ondix3ComboBox1->Chosen()));
    WriteProgramString(key, "nomeConf", ServerBytes(CBconfig->itemText(n)));
}

// Reads the fields and not the stored settings, so edits count even before they are saved. A
// timeout of 0 becomes 30 seconds, or 30000 ms, and the largest, 3600 seconds, gives 3600000 ms,
// which still fits an int.
void TFrete::ApplyConfiguration() {
    TOndix3Comm* comm = RxBar->Comm();
    comm->SetProxy("");
    comm->NoCache = false;
    const std::string server = ServerBytes(Eserver->text());
    const std::string port = std::to_string(Seporta->value());
    comm->SetServer(server);
    comm->SetPort(port);
    comm->SetUser(ServerBytes(Eutente->text()));
    // Each wait of a request is bounded by the configured seconds.
    comm->TimeoutMs = (Setimeout->value() > 0 ? Setimeout->value() : 30) * 1000;
    const std::string root = "http://" + server + ":" + port + "/";
    // Folder and script name are joined without a separator, so the folder fields must end in a
    // slash, as the default folder does; otherwise the two names would run together.
    const std::string upload = root + ServerBytes(EOndixbasedir2->text());
    comm->SetCgiUpURL(upload + ServerBytes(EOndixUpCgi->text()));
    comm->CgiParseURL = upload + ServerBytes(EondixCGI->text());
    comm->TemplateURL = root + ServerBytes(EondixBaseDir->text()) + "template.htm";
}

// Switches the fields and the client to the entry now selected in the box. BrinominaClick also
// calls it to reload the current one.
void TFrete::CBconfigClick() {
    RxBar->Comm()->Abort();
    if (Loading) return;
    // ConfigIndex still names the old configuration and the fields still hold its values, so the
    // save must come before the index moves. In the other order the old values would land under
    // the new number.
    SaveConfiguration(ConfigIndex);
    ConfigIndex = CBconfig->currentIndex();
    // Rights belong to one server and user. This must be cleared before LoadConfiguration, whose
    // call to PageChange looks at the flag.
    RightsLoaded = false;
    LoadConfiguration(ConfigIndex);
    // PageChange starts the timer only on the first page; here the sections are asked for
    // whichever page is open.
    TimerGUR->start();
    EnableControls(true);
}

void TFrete::BnuovaClick() {
    // Edits to the current configuration are stored first, since its fields are about to be
    // overwritten with those of the new one. They stay saved even if the name prompt is cancelled.
    SaveConfiguration(ConfigIndex);
    QString name;
    if (!InputQueryForm(FromUtf8(kNewConfCaption), "Name of the new configuration:", name, nullptr, false) ||
        name.isEmpty())
        return;
    const std::string total = ReadProgramString(kSection, "numConfTot");
    const int count = total.empty() ? 2 : ToIntOr(total, 0) + 1;
    WriteProgramString(kSection, "numConfTot", std::to_string(count));
    // Loading keeps the added item and the new index from running the switch in CBconfigClick,
    // which would save and load in the middle of this sequence.
    Loading = true;
    CBconfig->addItem(name);
    ConfigIndex = CBconfig->count() - 1;
    CBconfig->setCurrentIndex(ConfigIndex);
    Loading = false;
    RightsLoaded = false;
    // Settings not yet stored under the new number come back as defaults. Saving straight
    // afterwards stores them together with the new name, which SaveConfiguration takes from the
    // box.
    LoadConfiguration(ConfigIndex);
    SaveConfiguration(ConfigIndex);
    TimerGUR->start();
}

void TFrete::BrinominaClick() {
    if (ConfigIndex < 0 || ConfigIndex >= CBconfig->count()) return;
    QString name;
    const QString prompt = "New name for the configuration \"" + CBconfig->itemText(ConfigIndex) + "\":";
    if (!InputQueryForm(FromUtf8(kNewConfCaption), prompt, name, nullptr, false) || name.isEmpty()) return;
    CBconfig->setItemText(ConfigIndex, name);
    // The new name must be in the box before this save, which reads it from there. CBconfigClick
    // then goes through the usual switch with the same index, so the sections are read again as
    // well.
    SaveConfiguration(ConfigIndex);
    CBconfigClick();
}

// Applies the fields and asks for the sections at once, without the timer's delay. The client must
// have the new settings before TimerTick sends its request.
void TFrete::BsetClick() {
    SaveConfiguration(ConfigIndex);
    ApplyConfiguration();
    RightsLoaded = false;
    TimerTick();
}

// The settings are written before accept, which goes through done and may ask about a running
// request. If the user then decides to stay, they are already stored.
void TFrete::BOkClick() {
    SaveConfiguration(ConfigIndex);
    WriteProgramString(kSection, "NumSelectedConf", std::to_string(ConfigIndex));
    accept();
}

// The filter sees a key before the list does, so the client has the password by the time the list
// handles that key. Events are passed on to the base class and not swallowed, so the list still
// gets its keys and the address label its text selection.
bool TFrete::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Ondix3ListView1 && event->type() == QEvent::KeyPress) {
        TOndix3Comm* comm = RxBar->Comm();
        // While a request runs, its password is left as it is.
        if (!comm->Busy()) comm->Pass = ServerBytes(Epass->text());
    } else if (watched == Lindirizzo && event->type() == QEvent::MouseButtonRelease && !Lindirizzo->text().isEmpty()) {
        OpenWithDesktop(Lindirizzo->text());
    }
    return TKeptDialog::eventFilter(watched, event);
}

// Asks only when a request is running; any answer but yes keeps the dialog open and the request
// alive. On leaving, the timer is stopped too, so that no pending tick starts a new request.
bool TFrete::CanLeave() {
    TOndix3Comm* comm = RxBar->Comm();
    if (comm->Busy() && AskYesNo("Network operation in progress. Abort?") != idYes) return false;
    comm->Abort();
    TimerGUR->stop();
    return true;
}

// The question in CanLeave can let further events through, and a second attempt to close would
// bring up a second question. leaving_ turns such nested calls into nothing, and is reset before
// the base class closes the dialog.
void TFrete::done(int result) {
    if (leaving_) return;
    leaving_ = true;
    const bool go = CanLeave();
    leaving_ = false;
    if (go) TKeptDialog::done(result);
}

// ---- showing and the rights -------------------------------------------------------

void TFrete::Shown() {
    // Controls left disabled by an earlier command are usable again whenever the dialog appears.
    EnableControls(true);
    const std::string file = DialogHost().FileName();
    const QString name = FromFileName(file);
    LabelIp->setText("Current hypertext:" + name + " (" + QString::number(QFileInfo(name).size()) + " bytes)");
    LabelInfo->setText("Waiting for user rights from server.");
    const bool get = Mode == TOndixMode::Get;
    setWindowTitle(get ? QStringLiteral("Get hypertext from the net")
                       : QStringLiteral("Publish in internet/intranet (with server extensions)"));
    PageControl->setTabText(PageControl->indexOf(TSpubblica), get ? QStringLiteral("Get") : QStringLiteral("Publish"));
    LabelIp->setVisible(!get);
    LabelSel->setVisible(!get);
    LabelPrendi->setVisible(get);
    Bpubblica->setVisible(!get);
    Bedita->setVisible(get);
    BSalva->setVisible(get);
    // Positions 0 to 2 are Publish, Edit and Save in the order the constructor added them. The
    // fourth action, which deletes, stays visible in both modes.
    ListMenu->actions()[0]->setVisible(!get);
    ListMenu->actions()[1]->setVisible(get);
    ListMenu->actions()[2]->setVisible(get);
    // Comes last, since loading ends in PageChange, which sets the focus and may start the timer.
    // With no configurations the fields are left alone and nothing is requested.
    if (CBconfig->count() > 0) LoadConfiguration(ConfigIndex);
}

// The one password field serves two pages: it signs requests on the first and is the old password
// on the second, so only its label changes. The Settings page hides it.
void TFrete::PageChange() {
    QWidget* page = PageControl->currentWidget();
    Epass->setVisible(page != TSconfig);
    EpassLabel->setVisible(page != TSconfig);
    EpassLabel->setText(page == TSpass ? QStringLiteral("Old password:") : QStringLiteral("Password:"));
    CBconfig->setVisible(true);
    if (page == TSpubblica) {
        Epass->setFocus();
        // Sections already read are kept when the user comes back to this page; only missing
        // rights start the timer.
        if (!RightsLoaded) TimerGUR->start();
    } else if (page == TSpass) {
        Enuova->setFocus();
    } else {
        Eutente->setFocus();
    }
}

// A tick that finds the dialog hidden returns before stopping the timer, so it keeps ticking until
// the dialog is visible. After that the timer acts as a single shot. RightsLoaded is set only when
// the sections arrived with status 200 and the client confirms the rights; otherwise a later visit
// to the first page tries again.
void TFrete::TimerTick() {
    if (!isVisible()) return;
    TimerGUR->stop();
    // No user named yet (the placeholder, or no configuration at all): no
    // server can give rights to nobody, and none is asked.
    const std::string user = ServerBytes(Eutente->text());
    if (user.empty() || user == "unknown") return;
    // A Stop while the sections load leaves them unloaded.
    if (Ondix3ComboBox1->LoadSections(SectionIndex) == 200 && RxBar->Comm()->RightsLoaded()) RightsLoaded = true;
}

void TFrete::BReloadClick() {
    if (RxBar->Comm()->Busy()) {
        ShowInfo("Operation in progress, please wait...");
        return;
    }
    // A manual reload starts from the first section and not from the remembered one.
    Ondix3ComboBox1->LoadSections(0);
    EnableControls(true);
}

// Shows the address and the space figures of the chosen section. In Publish mode the address is
// what the current file would get: "Home.okw" appears as the section's address followed by
// "home.htm". In Get mode the address is left to ListClick, as it depends on the selected item.
void TFrete::SectionChanged() {
    TOndix3Comm* comm = RxBar->Comm();
    // Also reached when the client has dropped its sections; the fields are emptied so that they
    // don't describe a section no longer chosen.
    if (Ondix3ComboBox1->Chosen() < 0 || comm->SectionUrl().empty()) {
        Lindirizzo->clear();
        LabelQuota->clear();
        LabelLiberi->clear();
        return;
    }
    // Without the section's list nothing is known of what it holds: no
    // count of zero bytes.
    if (comm->IndexUnreadable()) {
        SectionIndex = Ondix3ComboBox1->Chosen();
        if (Mode == TOndixMode::Publish)
            Lindirizzo->setText(
                ServerText(comm->SectionUrl() + WithExtension(LowerText(BaseName(DialogHost().FileName())), ".htm")));
        LabelQuota->clear();
        LabelLiberi->setText("unknown: the list could not be read");
        return;
    }
    // Reading the index may wait, and Stop may drop the section meanwhile.
    const std::int64_t free = comm->FreeBytes();
    if (Ondix3ComboBox1->Chosen() < 0 || comm->SectionUrl().empty()) {
        Lindirizzo->clear();
        LabelQuota->clear();
        LabelLiberi->clear();
        return;
    }
    const std::int64_t quota = comm->QuotaBytes();
    SectionIndex = Ondix3ComboBox1->Chosen();
    if (Mode == TOndixMode::Publish)
        Lindirizzo->setText(
            ServerText(comm->SectionUrl() + WithExtension(LowerText(BaseName(DialogHost().FileName())), ".htm")));
    // Without a quota the client's free figure is zero minus the bytes in use, so its sign is
    // turned and it is labelled as used: -5000 shows as "5000 bytes". With a quota of 20000 and
    // 15000 free, both numbers are shown as they are.
    if (quota <= 0) {
        LabelQuotaCaption->hide();
        LabelLiberiCaption->setText("Used:");
        LabelQuota->clear();
        LabelLiberi->setText(ServerText(std::to_string(-free) + " bytes"));
    } else {
        LabelQuotaCaption->show();
        LabelLiberiCaption->setText("Free:");
        LabelQuota->setText(ServerText(std::to_string(quota) + " bytes"));
        LabelLiberi->setText(ServerText(std::to_string(free) + " bytes"));
    }
}

void TFrete::ListClick() {
    QTreeWidgetItem* item = Ondix3ListView1->currentItem();
    // A tree can keep a current item that is no longer selected, so the selection is tested
    // separately. Edit and Save depend on the selection alone, because BSalvaClick works from the
    // selected items.
    const bool selected = !Ondix3ListView1->selectedItems().isEmpty();
    Bedita->setEnabled(selected);
    BSalva->setEnabled(selected);
    if (Mode == TOndixMode::Get && item && selected)
        Lindirizzo->setText(
            ServerText(RxBar->Comm()->SectionUrl() + WithExtension(ServerBytes(item->text(0)), ".htm")));
}

// ---- commands ---------------------------------------------------------------------

bool TFrete::TakePassword() {
    // Hands the typed password to the client and locks the controls. After a true result the
    // caller must enable them again on each way out; after false nothing has been locked.
    TOndix3Comm* comm = RxBar->Comm();
    if (comm->Busy()) return false;
    if (Epass->text().isEmpty()) {
        ShowInfo("Insert password!");
        Epass->setFocus();
        return false;
    }
    comm->Pass = ServerBytes(Epass->text());
    EnableControls(false);
    return true;
}

// Close, Cancel and the transfer bar are left out on purpose of this list's role: they must stay
// usable while a request runs, so that the user can still stop it or leave.
void TFrete::EnableControls(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{BReload, Bpubblica, Bedita, BSalva, BchPass, Bset, CBconfig,
                                                      Ondix3ListView1, Ondix3ComboBox1})
        w->setEnabled(enabled);
}

// Saves the document, uploads the saved file and reports the result. TakePassword has locked the
// controls, so the early returns have to unlock them.
void TFrete::BpubblicaClick() {
    if (!TakePassword()) return;
    TDialogHost& host = DialogHost();
    if (!SaveLocallyFirst(host)) {
        EnableControls(true);
        return;
    }
    // The name is read after the save, so the file checked and uploaded is the one the save left
    // in place.
    const std::string file = host.FileName();
    if (!QFileInfo(FromFileName(file)).isFile()) {
        EnableControls(true);
        return;
    }
    // Without a main hypertext the upload goes out with an empty title and version 0.
    std::string title;
    int version = 0;
    if (TOKWset* set = host.MainHypertext()) {
        title = set->Header().Str(hdr::Title, 79);
        version = set->SaveCounter();
    }
    TOndix3Comm* comm = RxBar->Comm();
    // Cleared right before the request, so that a stop from an earlier operation is not taken for
    // one of this upload.
    stopped_ = false;
    const int result = comm->Publish(file, title, version);
    // Tested before the result, because after a stop the sections and the list are already empty
    // and must not be reloaded here.
    if (stopped_) {
        // What the server holds after the stop: the client says which.
        LabelInfo->setText("Interrupted by user. " + ServerText(comm->StatusText()) +
                           "\nPress \"Reload\" to read the sections again.");
    } else if (result == 0 || result == 200) {
        Ondix3ListView1->Reload();
        // The upload and the reading of the list afterwards can end differently. Only the second
        // has failed here, so the message still says that the hypertext was published. A result of
        // 0 refreshes the list but claims no success.
        if (result == 200 && !comm->IndexRead())
            LabelInfo->setText("Hypertext published.\nThe list of the section could not be read again: " +
                               ServerText(comm->StatusText()));
        else if (result == 200)
            LabelInfo->setText("Hypertext published.");
    } else if (result == -4) {
        // The message is set after LoadSections, because a reload can change the status line
        // through the callbacks.
        Ondix3ComboBox1->LoadSections(0);
        LabelInfo->setText("Problems to reach server.");
        ShowWarning("Problems to reach server.");
    } else {
        LabelInfo->setText(ServerText(comm->StatusText()));
        ShowWarning(comm->StatusText());
        // Figures shown from an earlier reading go when the list is gone.
        if (comm->IndexUnreadable()) SectionChanged();
    }
    EnableControls(true);
}

// Downloads the first selected hypertext into a folder the user picks. ReceivedFile is the result:
// it is cleared first and set only after a complete write, so BeditaClick can tell success from
// all the early returns.
void TFrete::BSalvaClick() {
    TOndix3Comm* comm = RxBar->Comm();
    ReceivedFile.clear();
    if (comm->Busy()) {
        ShowInfo("Operation in progress, please wait...");
        return;
    }
    const QList<QTreeWidgetItem*> selected = Ondix3ListView1->selectedItems();
    if (selected.isEmpty()) {
        ShowWarning("No hypertext selected");
        return;
    }
    // A listed name is fetched only from the section it is listed in.
    if (Ondix3ComboBox1->Chosen() < 0 || comm->SectionUrl().empty()) {
        LabelInfo->setText("No section chosen.\nPress \"Reload\" to read the sections again.");
        ShowWarning("No section chosen. Press \"Reload\" to read the sections again.");
        return;
    }
    // These bytes serve twice: through LocalPathForRemoteName for the local file, and
    // percent-encoded for the request, where "my page.okw" becomes "my%20page.okw".
    const std::string name = ServerBytes(selected.first()->text(0));
    EnableControls(false);
    // The destructor unlocks the controls on each return below, so a new early exit needs no code
    // of its own.
    struct Enable {
        TFrete* f;
        ~Enable() { f->EnableControls(true); }
    } enable{this};
    const std::string key = ConfigKey(ConfigIndex);
    TPathDialog folderDialog;
    // The last folder is remembered per configuration, and is stored as soon as it is chosen, even
    // if the download then fails.
    folderDialog.Directory = ReadProgramString(key, "directoryGet");
    folderDialog.StatusText = "Chose where to save the hypertext";
    if (!folderDialog.Execute()) return;
    std::string folder = folderDialog.Directory;
    WriteProgramString(key, "directoryGet", folder);
    LabelInfo->clear();
    // The name comes from the server: it must stay one file in the folder.
    const std::string target = LocalPathForRemoteName(folder, name);
    // An empty path means that the server's name could not be turned into a file in this folder,
    // so nothing is requested.
    if (target.empty()) {
        LabelInfo->setText(ServerText("Error writing file " + folder + "/" + name));
        ShowError("Error writing file " + FileNameText(folder) + "/" + name);
        return;
    }
    if (QFileInfo::exists(FromFileName(target)) &&
        AskYesNo("The file " + FileNameText(target) + " already exists. Overwrite?", idNo) != idYes)
        return;
    // Without an announced length the body stops at a bound well below the
    // space the folder has left.
    std::int64_t limit = DownloadLimit;
    const QStorageInfo storage(FromFileName(folder));
    // The smaller bound wins: with 100 MB available, at most 50 MB are accepted, or DownloadLimit
    // if that is lower. If the free space can't be determined, DownloadLimit alone applies.
    if (storage.isValid() && storage.bytesAvailable() >= 0)
        limit = std::min<std::int64_t>(limit, storage.bytesAvailable() / 2);
    auto received = std::make_shared<TMemoryStream>();
    bool completed = false;
    // A listed name may hold blanks and other bytes a request line cannot.
    const std::string url = comm->SectionUrl() + StdBytes(QtBytes(name).toPercentEncoding());
    const int result = comm->DownloadInto(url, received, false, limit, &completed);
    // Both tests are needed: status 200 alone does not show that the whole body arrived. Until
    // then the data is only in memory, so a broken transfer leaves an existing file untouched.
    if (result == 200 && completed) {
        // Only a complete body replaces the file, and only at once.
        if (WriteFileAtomically(target, received->Bytes(), UserFileMode) == TAtomicWrite::Written) {
            ReceivedFile = target;
            LabelInfo->setText("File reception OK");
            return;
        }
        // errno is read before any other call, since the label and the dialogs could overwrite it.
        const std::string why = std::strerror(errno);
        LabelInfo->setText(ServerText("Error writing file " + target));
        ShowError("Error writing file " + FileNameText(target) + ": " + why);
        return;
    }
    // A stop has said so already.
    if (result != 0) LabelInfo->setText(ServerText(comm->StatusText()));
}

void TFrete::BeditaClick() {
    TDialogHost& host = DialogHost();
    // Asked before the download, so a refusal costs no transfer and unsaved changes are not lost
    // when LoadDocument replaces the document.
    if (host.HypertextModified() && !host.AskSaveModifications()) return;
    BSalvaClick();
    // Empty after a cancelled, refused or failed download; the dialog then stays open with the
    // message BSalvaClick left.
    if (ReceivedFile.empty()) return;
    host.LoadDocument(ReceivedFile, false);
    accept();
}

// Changes the password in the order checks first, request last. TakePassword has given the client
// the old password, which the page shows under that label, and ChangePassword receives the new
// one.
void TFrete::BchPassClick() {
    if (!TakePassword()) return;
    struct Enable {
        TFrete* f;
        ~Enable() { f->EnableControls(true); }
    } enable{this};
    const std::string fresh = ServerBytes(Enuova->text());
    // The length is counted in bytes of the server's code page: 4 are refused and 5 are enough.
    // The edit field sets the upper bound of 16 characters.
    if (fresh.size() <= 4) {
        ShowInfo("Too short!");
        return;
    }
    if (Enuova->text() != Enuova1->text()) {
        ShowInfo("There's something wrong: the two passwords\rare different! Please check and retry.");
        return;
    }
    if (Enuova->text() == Epass->text()) {
        ShowInfo("New password is the same than older one!\r Please check and retry.");
        return;
    }
    TOndix3Comm* comm = RxBar->Comm();
    // Only status 200 counts as changed. Any other result shows the client's own status text, and
    // the new password fields keep their contents for another try.
    if (comm->ChangePassword(fresh) == 200) {
        LabelInfo->setText("Password changed.");
    } else {
        LabelInfo->setText("Problems while changing password.");
        ShowError("Problems while changing password.\n" + comm->StatusText());
    }
}

}  // namespace tavora
