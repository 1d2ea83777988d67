/*
 * Builds the program's main window and keeps its commands, options and title. The constructor runs
 * FormCreate, which makes the client panel, menus, tool bars and timers, and only then connects
 * the command groups. Menu items and buttons are actions found by object name and tagged with a
 * feature; an action is enabled when its feature is in builtFeatures_, which SetFeatureBuilt
 * changes later. ApplyOptions carries stored options into the hypertext, spell checker, timers and
 * menus and can run again at any time after creation. The destructor takes down whatever shows the
 * hypertext before the hypertext itself goes.
 */
#include "shell/uMainForm.h"
#include "shell/u3cart.h"
#include "shell/u3demoF.h"
#include "shell/u3separatoF.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <cstring>
#include <exception>

#include "document/uDocText.h"
#include "document/uOKWheader.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWfile.h"
#include "document/uOKWset.h"
#include "foundation/CodePageInfo.h"
#include "platform/TextBytes.h"
#include "foundation/controls/AlignLayout.h"
#include "foundation/controls/Fontcomb.h"
#include "foundation/controls/RvRuler.h"
#include "foundation/controls/RvSpellerDialog.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/WRvSplit.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/u3Const.h"
#include "foundation/uDataFolders.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "foundation/uflviewCore.h"
#include "platform/Environment.h"
#include "platform/RegistryStore.h"
#include "shell/uOptionDefaults.h"
#include "shell/uStartup.h"
#include "convert/uOKWexpFormats.h"
#include "convert/uPageSetup.h"

namespace tavora {

namespace {

// Features of the command handlers. An action names the one its handler
// belongs to; only the built ones are enabled.
constexpr const char* fStart = "start";  // presentation
constexpr const char* fOpen = "open";    // new, open, recent files
constexpr const char* fSave = "save";    // save, save as, templates
constexpr const char* fExit = "exit";    // closing the window
constexpr const char* fPrint = "print";
constexpr const char* fPanes = "panes";          // remarks, skin, web pages, HTML options
constexpr const char* fClipboard = "clipboard";  // undo, cut, copy, paste
constexpr const char* fMode = "mode";            // reader and editor mode
constexpr const char* fSearch = "search";
constexpr const char* fParagraph = "paragraph";
constexpr const char* fCharacter = "character";
constexpr const char* fInsert = "insert";
constexpr const char* fPage = "page";  // page, frame and navigation
constexpr const char* fObject = "object";
constexpr const char* fExchange = "exchange";  // export and import
constexpr const char* fFollow = "follow";      // link following and history
constexpr const char* fLink = "link";
constexpr const char* fHelp = "help";
constexpr const char* fPlugins = "plugins";
constexpr const char* fPublish = "publish";
constexpr const char* fTools = "tools";
constexpr const char* fPopup = "popup";  // pop-up and tool-bar services

// The dynamic property that ties an action to its feature. ApplyFeatureState, SetFeatureBuilt,
// DisabledCommands and MenuMapText all read it, so an action without it is outside the enabling
// scheme.
constexpr const char* featureProperty = "tavoraFeature";
constexpr const char* hiddenProperty = "tavoraHidden";  // hidden by design, kept hidden
// Holds the hint unsplit, with its "|", for MenuMapText; the tool tip and status tip each get only
// their own part.
constexpr const char* hintProperty = "tavoraHint";

// Gives the default for empty text and for anything that is not a whole number: " 12 " gives 12,
// "" and "12px" give the default. No range is checked here, so callers limit the value themselves.
int OptionInt(const std::string& text, int def) {
    bool ok = false;
    const int value = FromUtf8(text.c_str()).trimmed().toInt(&ok);
    return ok ? value : def;
}

// The empty name is ruled out first, so a file that was never found counts as missing.
bool FileExists(const std::string& path) { return !path.empty() && QFileInfo::exists(FromFileName(path)); }

}  // namespace

// The order in here matters: features and converters are set up first, FormCreate then makes the
// widgets and actions, and the Connect calls follow once those exist.
TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent),
      mainOKWset_(std::make_unique<TOKWset>()),
      okwSetLib_(std::make_unique<TOKWset>()),
      mainOKWtoHtml_(std::make_unique<TOKWtoHtml>()),
      mainOKWtortf_(std::make_unique<TOKWtortf>()),
      mainOKWtoTxt_(std::make_unique<TOKWtoTxt>()) {
    // Must be filled before FormCreate, because each action made there checks this list for its
    // enabled state. Actions of other features start disabled until SetFeatureBuilt names their
    // feature.
    builtFeatures_ << FromUtf8(fStart) << FromUtf8(fExit);
    // The spell checker makes its dialog on the first check; the dialog
    // keeps its place where the program's forms keep theirs.
    RegisterSpellerDialog();
    Speller.RegistryPathForWinPos = ProgramKey("forms");
    // Done before FormCreate, which already loads the export options through the HTML converter.
    LinkConverters();
    // Every window and program reads the custom-component library; none holds it.
    okwSetLib_->LockOnLoad = false;
    // Makes the named actions, bars, panels and timers. A lookup by name before this call would
    // give null.
    FormCreate();
    CreateEditor();
    ConnectDialogHost();
    ConnectFileCommands();
    ConnectEditCommands();
    ConnectModeCommands();
    ConnectFormatCommands();
    ConnectPageCommands();
    ConnectRemarkCommands();
    ConnectWindowCommands();
    ConnectHelpCommands();
    ConnectStatusFeedback();
    ConnectToolCommands();
    ConnectImportCommands();
    ConnectExportCommands();
    ConnectPublishCommands();
    ConnectLinkDialogCommands();
    ConnectTextToolCommands();
    ConnectTableCommands();
    ConnectPropertyCommands();
    ConnectImageCommands();
    ConnectFormCommands();
    ConnectPrintCommands();
    ConnectObjectProperties();
    ConnectObjectCommands();
    ConnectPopupMenus();
    ConnectSpecialObjectCommands();
    ConnectQuickInsertCommands();
    ConnectLinkCommands();
    ConnectLinkFollowing();
    ConnectSearchCommands();
    InstallCart(*this);
}

// The converters and the hypertexts are members and outlive this body, so every window that may
// still point at them is deleted here by hand, before the members go.
TMainForm::~TMainForm() {
    // The keywords window's lists show the hypertext: it goes first.
    delete keywords_.data();
    // Only a host that is still this window's own is withdrawn; one that another owner has set
    // since then stays in place.
    if (&DialogHost() == dialogHost_.get()) {
        SetDialogHost(nullptr);
        SetOpenDocumentCodePageSource({});
    }
    // The clients live in the shared timer and not among the window's children. One left behind
    // could still fire, and the splash callback holds a pointer to this window.
    for (TRvSingleTimer* client : {StartTimer, PublishTimer, RulerTimer, LayoutTimer, SplashTimer})
        SharedTimer().FreeClient(client);
    // The export dialog's formats run through this window's converters.
    for (const int format : {0, 2, 3, 5}) TExportFormats::Unregister(format);
    // Reader and presentation windows may show the open hypertext.
    ProgramClosing = true;
    // The readers are gathered first and deleted afterwards, so the list is not walked while
    // windows vanish from it. The guarded pointers turn null if deleting one reader takes another
    // with it, and deleting null does nothing.
    std::vector<QPointer<TFseparato>> readers;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* reader = qobject_cast<TFseparato*>(w)) readers.emplace_back(reader);
    for (const QPointer<TFseparato>& reader : readers) delete reader.data();
    delete DemoWindow.data();
    // The editor may refer to the hypertext: it goes first.
    delete editor_.data();
}

// ---- Creation -------------------------------------------------------------

void TMainForm::FormCreate() {
    // The steps build on each other: the panel and bars must exist before the remarks pane, saved
    // bar positions and metrics can use them, and ApplyOptions comes near the end because it
    // touches nearly all of them.
    setObjectName("MainForm");
    BuildClientPanel();
    BuildMenus();
    BuildToolbars();
    setStatusBar(new QStatusBar(this));
    statusBar()->setObjectName("StatusBar");

    // The shared timer's clients.
    auto client = [](int interval, TRvTimerNotifyEvent callback) {
        // Sets the interval and callback but does not enable the client; of the five made below,
        // only the splash timer is started here.
        TRvSingleTimer* c = SharedTimer().NewClient();
        c->SetInterval(interval);
        c->SetOnTimer(std::move(callback));
        return c;
    };
    // The deferred start action belongs to the first show; until it is
    // connected the client only stops itself.
    StartTimer = client(300, [](TRvSingleTimer* sender) { sender->SetEnabled(false); });
    PublishTimer = client(3000, [](TRvSingleTimer* sender) { sender->SetEnabled(false); });
    RulerTimer = client(100, [](TRvSingleTimer* sender) { sender->SetEnabled(false); });
    LayoutTimer = client(30, [](TRvSingleTimer* sender) { sender->SetEnabled(false); });
    SplashTimer = client(2000, [this](TRvSingleTimer*) { CloseSplash(); });
    SplashTimer->SetEnabled(true);
    // Without a system timer the user gets the message and the window is still created; the
    // clients then simply have nothing to drive them.
    try {
        SharedTimer().SetEnabled(true);
    } catch (const EOutOfResources& error) {
        ShowError(error.what());
    }

    // The remarks pane and its splitter at the left of the client panel.
    const std::string remarkWidth = ReadOptionString("WRemark");
    RemarksMemo = new QPlainTextEdit(PanelSottoInsiemeCornici);
    RemarksMemo->setObjectName("RemarksMemo");
    RemarksMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RemarksMemo->hide();
    // Text that is missing or not a number counts as 200, which then has to pass the range check
    // below like a stored width.
    const int width = OptionInt(remarkWidth, 200);
    // Without a screen 1024 is assumed, so that the upper limit can still be worked out.
    const int screenWidth = QApplication::primaryScreen() ? QApplication::primaryScreen()->size().width() : 1024;
    // Keeps a stored width only when it leaves the pane usable and the page some room. On a screen
    // 1024 wide, 11 to 923 are taken; any other value leaves the pane at the size it was made
    // with.
    if (width > 10 && width < screenWidth - 100) RemarksMemo->resize(width, RemarksMemo->height());
    // The cast relies on BuildClientPanel having given this panel an AlignLayout; another layout
    // class there would break it, here and in SetEditor.
    static_cast<AlignLayout*>(PanelSottoInsiemeCornici->layout())->AddWidget(RemarksMemo, alLeft);
    RemarksSplitter = new TWRvSplit(PanelSottoInsiemeCornici);
    RemarksSplitter->setObjectName("RemarksSplitter");
    RemarksSplitter->resize(3, RemarksSplitter->height());
    RemarksSplitter->hide();
    static_cast<AlignLayout*>(PanelSottoInsiemeCornici->layout())->AddWidget(RemarksSplitter, alLeft);
    // Ties the splitter to the pane beside it, so that dragging it resizes the remarks.
    RemarksSplitter->SetTargetControl(RemarksMemo);
    HelpMode = false;

    // Items hidden or shown by creation.
    FillCustomComponentMenu();
    ApplyBrowserMenu();

    // The floating insert items take the captions of their ordinary items.
    Action("ImageFloat")->setText(Action("Immagine1")->text() + " (" + "floating" + ")");
    // Works on the finished caption, dots included: "&Table..." becomes "&Table... (floating)". It
    // replaces the short placeholder captions these items got in BuildMenus.
    Action("TableFloat")->setText(Action("Tabella1")->text() + " (" + "floating" + ")");

    SplashTimer->SetInterval(1500);
    SplashTimer->SetOnTimer([this](TRvSingleTimer*) { CloseSplash(); });

    CommandReady = true;
    Ready = true;
    ReadyAtDeactivate = true;
    // Whatever is stored, the limit is never below 3: 0 gives 3, and 10 stays 10.
    FormLim = std::max(3, NumberOption(opt::FormLim));
    LastAnchorNumber = -1;
    SaveSucceeded = false;

    // Needs the bars to exist, since Qt matches the saved state to them by object name.
    // HideEditingToolbars runs later and hides the editing bars again if the saved state had them
    // shown.
    if (!FlagOn(opt::NotSaveTool)) RestoreToolbarPositions();
    // Stores the same language number that ApplyOptions falls back to, so the stored setting and
    // the one in use agree from the first run.
    if (ReadProgramString("orto", "lang").empty()) WriteProgramString("orto", "lang", "1033");
    QuestionCaption = "TAVORA";
    HypertextModified = false;

    // The skin follows with the skin commands; there is no resource shortage
    // to clear it for.
    LoadExportOptions();
    FolderMonitorOption = NumberOption(opt::FolderMonitor);
    SuppressDriveOption = FlagOn(opt::SuppressDrive);

    // Frame-set templates are saved by the user: their folder is the user's.
    QDir().mkpath(FromFileName(UserDataFolder() + "FrameTemplates"));

    LastFileName.clear();
    RecentFiles.clear();
    SetCaption("Untitled");

    // Paste enabling follows the clipboard.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::clipboardChanged);

    WriteDefaultConfigurations();
    // Has to follow RestoreToolbarPositions, whose saved state may show bars that belong to
    // editing.
    HideEditingToolbars();

    // Metrics the form fields are sized with.
    MetricCharWidth = fontMetrics().horizontalAdvance(u'h');
    // Both heights come from the paragraph style box, which BuildToolbars has made by now.
    MetricEditHeight = parStyle_->sizeHint().height();
    MetricComboHeight = parStyle_->sizeHint().height();
    // A list that cannot measure its row answers 0 or less; the height of its font then stands in,
    // so the metric stays usable as a row height.
    MetricListItemHeight =
        MetricList->sizeHintForRow(0) > 0 ? MetricList->sizeHintForRow(0) : MetricList->fontMetrics().height();
    MetricListWidth = MetricList->width();

    // Runs once the panel, bars and hypertext exist. It sets Ready to false while it works and to
    // true when it ends.
    ApplyOptions();
    LoadPlugins();
    // Reaches only the bars and central widget that exist at this moment; a bar added to the
    // window later keeps the ordinary style.
    KeepLayoutStill();
    EditorModeEntered = false;
}

namespace {

// The style of the window's bars and client panel: the application's, but
// without the moving of the bars. Qt moves them with an animation object at
// every layout of the window, however short the move (none at all), and
// only the main event loop deletes such an object: a command that lets
// events run while it goes through thousands of pages, each laying the
// window out again, piled them up among the bars' children and in the
// event queue, and every page after went slower through them.
class TStillLayoutStyle : public QProxyStyle {
public:
    // A proxy style made without a base style wraps the application's own, so everything but this
    // one hint looks and behaves as elsewhere.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Widget_Animation_Duration) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

void TMainForm::KeepLayoutStill() {
    // Made after the bars, so that it goes after them.
    auto* style = new TStillLayoutStyle;
    // A widget does not take ownership of the style set on it, so the window has to own this one
    // or it would never be deleted.
    style->setParent(this);
    // Direct children only, as the moving concerns the bars docked in this window and not a bar
    // nested inside some other widget.
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) bar->setStyle(style);
    if (QWidget* central = centralWidget()) central->setStyle(style);
}

// Makes the central panel that the ruler, the left border strip, the remarks pane and the editor
// share. Its AlignLayout places each child by the side given to it, and SetEditor gives the editor
// the space that is left.
void TMainForm::BuildClientPanel() {
    PanelSottoInsiemeCornici = new QWidget(this);
    PanelSottoInsiemeCornici->setObjectName("PanelSottoInsiemeCornici");
    // Its resize repaints the ruler (PanelSottoInsiemeCorniciResize).
    PanelSottoInsiemeCornici->installEventFilter(this);
    auto* layout = new AlignLayout(PanelSottoInsiemeCornici);
    Ruler = new TRvRuler(PanelSottoInsiemeCornici);
    Ruler->setObjectName("Ruler");
    layout->AddWidget(Ruler, alTop);
    PanelBordo = new QWidget(PanelSottoInsiemeCornici);
    PanelBordo->setObjectName("PanelBordo");
    PanelBordo->resize(8, PanelBordo->height());
    PanelBordo->setAutoFillBackground(true);
    PanelBordo->hide();
    layout->AddWidget(PanelBordo, alLeft);
    // A list nobody sees: it holds the single row "h" so that FormCreate can measure row height
    // and list width with the real font and style.
    MetricList = new QListWidget(PanelSottoInsiemeCornici);
    MetricList->setObjectName("MetricList");
    MetricList->addItem("h");
    MetricList->hide();
    // The main window takes ownership of the panel here and deletes it, with its children, when it
    // goes.
    setCentralWidget(PanelSottoInsiemeCornici);
}

// Takes ownership of the new editor and deletes the old one. Setting the current editor again
// changes nothing, and null just removes it, leaving the client area empty.
void TMainForm::SetEditor(QWidget* editor) {
    if (editor_ == editor) return;
    delete editor_.data();
    editor_ = editor;
    if (!editor) return;
    // Giving a widget a new parent hides it in Qt, which is why the explicit show follows below.
    editor->setParent(PanelSottoInsiemeCornici);
    static_cast<AlignLayout*>(PanelSottoInsiemeCornici->layout())->AddWidget(editor, alClient);
    editor->show();
}

// ---- Menus ---------------------------------------------------------------

QAction* TMainForm::AddItem(QMenu* menu, const char* name, const char* caption, const char* feature,
                            const QKeySequence& key) {
    // The window owns the action, whichever menu shows it. Taking it out of the menu therefore
    // does not delete it, and ApplyBrowserMenu has to delete its items itself.
    auto* action = new QAction(FromUtf8(caption), this);
    // The browser items pass a null name, as they are rebuilt at will and never looked up.
    if (name) action->setObjectName(name);
    action->setShortcut(key);
    // Has to be set before ApplyFeatureState below, which leaves an action without a feature as it
    // is.
    action->setProperty(featureProperty, FromUtf8(feature));
    menu->addAction(action);
    ApplyFeatureState(action);
    return action;
}

QMenu* TMainForm::AddSubMenu(QMenu* menu, const char* name, const char* caption) {
    QMenu* sub = menu->addMenu(FromUtf8(caption));
    if (name) {
        sub->setObjectName(name);
        // The menu and the action that opens it share one name, so Menu(name) finds the first and
        // Action(name) the second. Hiding a submenu goes through its action.
        sub->menuAction()->setObjectName(name);
    }
    return sub;
}

// Most separators need no name. A named one serves as a landmark, as "N28" does for the browser
// items.
QAction* TMainForm::AddSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    if (name) separator->setObjectName(name);
    return separator;
}

// Enables or disables by feature alone. An action without a tag, such as a separator or a
// submenu's own action, keeps the state it has.
void TMainForm::ApplyFeatureState(QAction* action) {
    const QString feature = action->property(featureProperty).toString();
    if (!feature.isEmpty()) action->setEnabled(builtFeatures_.contains(feature));
}

// Makes every menu in its order on the bar. Names, captions and shortcuts are fixed here; items
// hidden by design are tagged as they are made and hidden in one sweep at the end, and the first
// few handlers are connected last.
void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    // Names the menu and its bar entry alike, as AddSubMenu does, so a whole menu can be hidden
    // through its action.
    auto top = [&](const char* name, const char* caption) {
        QMenu* menu = bar->addMenu(FromUtf8(caption));
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        return menu;
    };
    using K = QKeySequence;
    const auto ctrl = Qt::CTRL, shift = Qt::SHIFT, alt = Qt::ALT;

    QMenu* m = top("FileMenu", "&File");
    AddItem(m, "FileNew", "&New hypertext", fOpen, K(ctrl | Qt::Key_N));
    AddItem(m, "FileNewFrom", "Ne&w from...", fOpen);
    AddItem(m, "FileOpen", "&Open...", fOpen, K(ctrl | Qt::Key_F12));
    AddItem(m, "FileImportPages", "&Import pages...", fExchange);
    AddItem(m, "FileAddPage", "Add new page...", fPage);
    AddItem(m, "FileSearchFile", "Search &file...", fOpen, K(ctrl | Qt::Key_F10));
    AddSeparator(m);
    AddItem(m, "FileSave", "&Save all", fSave, K(ctrl | Qt::Key_S));
    AddItem(m, "FileExport", "Save other formats / e&xport pages...", fExchange, K(ctrl | Qt::Key_E));
    AddItem(m, "FileSaveAs", "Save &as...", fSave);
    AddItem(m, "FileSaveTemplate", "Save hypertext as template...", fSave);
    AddItem(m, "FileAllPages", "&All pages...", fPage);
    AddSeparator(m);
    AddItem(m, "FilePrinterSetup", "Printer se&tup...", fPrint);
    AddItem(m, "FileMargins", "&Margins setup...", fPrint);
    AddItem(m, "FilePrint", "&Print...", fPrint);
    AddItem(m, "FilePrintAll", "Print all", fPrint);
    AddSeparator(m);
    AddItem(m, "FileExit", "&Exit", fExit, K(alt | Qt::Key_X));
    // Starts hidden, as there are no recent files to set apart yet.
    AddSeparator(m, "Nrecent")->setVisible(false);

    m = top("EditMenu", "&Edit");
    AddItem(m, "EditUndo", "&Undo", fClipboard, K(alt | Qt::Key_Backspace));
    AddSeparator(m);
    AddItem(m, "EditCut", "Cu&t", fClipboard, K(shift | Qt::Key_Delete));
    AddItem(m, "EditCopy", "&Copy", fClipboard, K(ctrl | Qt::Key_Insert));
    AddItem(m, "EditPaste", "&Paste", fClipboard, K(shift | Qt::Key_Insert));
    AddItem(m, "Incollapaginada1", "Paste pa&ge from...", fPage, K(ctrl | shift | Qt::Key_F4));
    AddItem(m, "Pastefromtemplate1", "Paste from template...", fPage, K(ctrl | shift | Qt::Key_F5));
    AddItem(m, "Copytotemplate1", "Copy to template...", fPage);
    AddSeparator(m);
    AddItem(m, "EditSelectAll", "&Select all", fPage, K(ctrl | Qt::Key_F2));

    m = top("Cerca1", "&Search");
    AddItem(m, "SearchFind", "&Search...", fSearch, K(ctrl | Qt::Key_F));
    AddItem(m, "SearchReplace", "Search / &Replace...", fSearch, K(ctrl | Qt::Key_R));
    AddItem(m, "SearchAgainPage", "Search &again in page", fSearch, K(Qt::Key_F3));
    AddItem(m, "SearchAgainHypertext", "Search again in the &hypertext", fSearch, K(Qt::Key_F4));
    AddSeparator(m);
    AddItem(m, "SearchKeyword", "Search by &keyword...", fSearch, K(ctrl | Qt::Key_F3));
    AddItem(m, "SearchBoolean", "&Boolean search...", fSearch);

    // The object menus: one at a time, for the kind of object being edited.
    m = top("Cornicelibera1", "&Floating frame");
    AddItem(m, "FloatingProperties", "&Properties...", fObject);
    AddSeparator(m);
    AddItem(m, "FloatingEdit", "&Edit...", fObject);
    AddItem(m, "FloatingPrevious", "P&revious...", fObject);
    m = top("Bottone2", "&Button");
    AddItem(m, "ButtonProperties", "&Properties...", fObject);
    AddSeparator(m);
    AddItem(m, "ButtonFollowLink", "Follow &link...", fObject);
    m = top("Oggetto1", "&Object");
    AddItem(m, "ObjectProperties", "&Properties...", fObject);

    m = top("Inserisci1", "&Insert");
    AddItem(m, "InsertSymbol", "&Symbol...", fInsert, K(shift | Qt::Key_F2));
    AddItem(m, "InsertTextFiles", "Te&xt files...", fExchange);
    AddSeparator(m);
    AddItem(m, "Immagine1", "&Image/map...", fInsert, K(ctrl | Qt::Key_G));
    // The caption is a placeholder that FormCreate replaces with one made from the ordinary image
    // item's caption.
    AddItem(m, "ImageFloat", "I", fInsert)->setProperty(hiddenProperty, true);
    AddItem(m, "InsertGallery", "Image gallery / photo album...", fInsert);
    AddItem(m, "Tabella1", "&Table...", fInsert, K(ctrl | Qt::Key_T));
    AddItem(m, "TableFloat", "T", fInsert)->setProperty(hiddenProperty, true);
    AddItem(m, "TextFloat", "tx", fInsert)->setProperty(hiddenProperty, true);
    AddItem(m, "InsertFloating", "&Floating frame...", fInsert);
    AddItem(m, "InsertMultimedia", "&Animation / video / sound...", fInsert);
    AddItem(m, "InsertEmbed", "&Embed/Java/activeX...", fInsert);
    AddItem(m, "InsertFlash", "Flash...", fInsert);
    QMenu* s = AddSubMenu(m, "InsertForms", "Fo&rms");
    AddItem(s, "InsertFormStart", "Start form &marker...", fInsert);
    AddItem(s, "InsertFormElement", "Form e&lement...", fInsert);
    AddItem(s, "InsertFormButton", "&Button...", fInsert);
    AddItem(s, "InsertFormDynamic", "&Dynamic form element...", fInsert);
    s = AddSubMenu(m, "InsertPageFunctions", "&Page functions");
    AddItem(s, "InsertSlides", "&Slides...", fPage);
    AddItem(s, "InsertWindows", "&Open/close windows...", fInsert);
    AddItem(s, "InsertMeta", "&Meta...", fPage);
    s = AddSubMenu(m, "InsertScript", "&Script Java/VB");
    AddItem(s, "InsertScriptHead", "At page &start (HEAD)...", fPage);
    AddItem(s, "InsertScriptText", "&Within text...", fInsert);
    AddItem(m, "InsertAnnotations", "Annota&tions...", fInsert);
    s = AddSubMenu(m, "InsertHtml", "&Html");
    AddItem(s, "InsertHtmlHead", "At page &start (HEAD)...", fPage);
    AddItem(s, "InsertHtmlText", "&Within text...", fInsert, K(ctrl | Qt::Key_H));
    AddItem(m, "InsertCustom", "&Custom component...", fInsert);
    AddItem(m, "InsertContents", "Contents...", fInsert);
    AddSeparator(m);
    s = AddSubMenu(m, "PluginText1", "Text Plu&gin...");
    AddItem(s, "FPluginText1", "&Find...", fPanes);
    s = AddSubMenu(m, "PluginObj1", "Object Plugin...");
    AddItem(s, "FPluginObj1", "&Find...", fPanes);
    AddItem(m, "InsertAutoLink", "Autore&ferenced link", fLink, K(shift | Qt::Key_F6));
    AddItem(m, "InsertNewPage", "&New page...", fPage, K(ctrl | shift | Qt::Key_N));
    AddItem(m, "InsertAnchor", "Anc&hor", fInsert, K(shift | Qt::Key_F5));
    AddItem(m, "InsertEmailLink", "Email link...", fLink);
    AddItem(m, "InsertLink", "&Link...", fLink, K(ctrl | Qt::Key_F5));
    AddItem(m, "InsertSpecialLink", "&Special link...", fLink, K(Qt::Key_F5));
    s = AddSubMenu(m, "Pluginlink1", "(plugin) Lin&k to...");
    AddItem(s, "FPluginlink1", "&Find...", fPanes);
    AddItem(m, "InsertCartLink", "Lin&k to shopping cart...", fLink);
    AddItem(m, "Linktoexternalfile1", "Link to external file...", fLink);
    AddItem(m, "Linktoembeddedfile1", "Link to embedded file...", fLink);
    s = AddSubMenu(m, "Collegamentospecialevelocea1", "&Quick special link to");
    AddItem(s, "QuickLinkCover", "Cover", fInsert);
    AddSeparator(s);
    AddItem(m, "Linktofollowingpage1", "Link to following page...", fInsert);

    m = top("Immagine2", "&Image");
    AddItem(m, "ImageProperties", "&Properties...", fObject);
    AddSeparator(m);
    AddItem(m, "ImageAddZone", "&Add click area / hot spot", fObject);
    AddItem(m, "ImageZoom100", "100%", fObject);
    AddItem(m, "ImageZoom50", "50%", fObject);
    AddItem(m, "ImageEdit", "&Edit...", fObject);
    s = AddSubMenu(m, "PluginImg1", "Plu&gin...");
    AddItem(s, "FPluginImg1", "Find...", fPanes);
    AddSeparator(m);
    AddItem(m, "Definiscicollegamento1", "&Define link...", fLink);
    AddItem(m, "Definiscicollegamentospeciale1", "De&fine special link...", fLink);
    s = AddSubMenu(m, "Pluginlink2", "(plugin) Link to...");
    AddItem(s, "FPluginlink2", "Find...", fPanes);
    AddSeparator(m);
    AddItem(m, "Linkproperties3", "&Link properties...", fLink);
    AddItem(m, "Seguicollegamento2", "Follow &link", fPopup);
    AddItem(m, "Removelink2", "&Remove link", fLink);

    m = top("Tabella2", "T&able");
    AddItem(m, "TableProperties", "&Table/cell properties...", fObject);
    AddSeparator(m);
    s = AddSubMenu(m, "TableRows", "&Rows...");
    AddItem(s, "TableAddRow", "&Add row", fObject);
    AddItem(s, "TableDeleteRow", "&Delete row", fObject);
    s = AddSubMenu(m, "TableColumns", "Colum&ns...");
    AddItem(s, "TableAddColumn", "&Add column", fObject);
    AddItem(s, "TableDeleteColumn", "&Delete column", fObject);
    AddItem(m, "TableAdd", "&Add...", fObject);
    AddSeparator(m);
    AddItem(m, "TableSelect", "&Select table", fObject);
    AddItem(m, "TableSelectCellText", "&Select text in cell", fPage);

    m = top("Formato1", "Fo&rmat");
    AddItem(m, "Carattere1", "&Font...", fCharacter);
    s = AddSubMenu(m, "ApiciPedici1", "&Superscript - Subscript");
    AddItem(s, "ScriptNormal", "N&ormal", fCharacter);
    AddItem(s, "ScriptSuper", "&Superscript", fCharacter);
    AddItem(s, "ScriptSub", "S&ubscript", fCharacter);
    AddItem(m, "FormatStyles", "&Styles...", fParagraph);
    AddItem(m, "Stileparagrafo1", "Paragraph s&tyle...", fParagraph);
    AddItem(m, "Nuovostile1", "&New style...", fParagraph);
    AddItem(m, "Riformatta1", "&Reformat", fParagraph, K(ctrl | Qt::Key_F6));
    AddSeparator(m);
    AddItem(m, "FormatLinkProperties", "Link &properties...", fLink);
    AddItem(m, "FormatFollowLink", "Follow lin&k (double click)", fLink, K(Qt::Key_F9));
    AddItem(m, "FormatRemoveLink", "&Remove link", fLink);
    AddSeparator(m);
    AddItem(m, "Proprietpagina1", "&Page properties, background...", fPage, K(ctrl | Qt::Key_F11));
    AddItem(m, "Caricadisposizionecornici1", "Load &frameset layout...", fPopup);
    AddItem(m, "FormatFramesetManager", "&Advanced frameset manager...", fPage);
    AddItem(m, "FormatHeaderFooter", "&Header and footer...", fPage);
    // Hidden items whose shortcuts still work: a window-level twin carries
    // the shortcut and triggers the item.
    for (auto [name, caption, key] : {std::tuple{"NoHeader", "No header", K(shift | Qt::Key_F3)},
                                      std::tuple{"NoFooter", "No footer", K(shift | Qt::Key_F4)}}) {
        // Tagged hidden here but still visible until the sweep at the end of this method; its key
        // is then worth nothing, which is why the twin below carries it.
        QAction* item = AddItem(m, name, caption, fPage, key);
        item->setProperty(hiddenProperty, true);
        item->setShortcutContext(Qt::WidgetShortcut);  // leaves the key to the twin
        auto* twin = new QAction(this);
        twin->setShortcut(key);
        twin->setShortcutContext(Qt::WindowShortcut);
        // A hidden action counts as disabled, so the twin raises the item's
        // signal itself when its feature is there.
        connect(twin, &QAction::triggered, item, [this, item] {
            // The feature is looked up at the moment the key is pressed, so a later
            // SetFeatureBuilt takes effect without touching the twin. Raising the signal directly
            // passes by the check that makes trigger() do nothing on a disabled action.
            if (FeatureBuilt(item->property(featureProperty).toString())) emit item->triggered(false);
        });
        addAction(twin);
        // Remembers the twins, since they have no name by which Action could find them.
        noHeaderShortcuts_.push_back(twin);
    }

    m = top("Ondixtesto1", "H&ypertext");
    AddItem(m, "HypertextProperties", "Current hypertext &properties...", fPage);
    AddItem(m, "HypertextKeywords", "&Keywords...", fPage, K(ctrl | Qt::Key_K));
    AddSeparator(m);
    AddItem(m, "HypertextCover", "&Cover", fMode);
    AddItem(m, "HypertextContents", "C&ontents", fMode);
    AddItem(m, "HypertextReadOnly", "&Read only / Preview", fMode, K(Qt::Key_F11));
    AddItem(m, "Ricaricapagina1", "Reload pa&ge", fMode);
    // Hidden through the property rather than directly, so the item stays recognisable as one that
    // is hidden by design.
    AddItem(m, "ShowQuery", "&Show query", fMode)->setProperty(hiddenProperty, true);
    AddItem(m, "HypertextShowFrames", "&Show frames", fPage);
    AddSeparator(m);
    AddItem(m, "HypertextPrevious", "P&revious page", fFollow);
    AddItem(m, "HypertextNext", "&Next page", fFollow);
    AddItem(m, "PagePlus", "Page +1", fPage, K(ctrl | Qt::Key_Plus));
    AddItem(m, "PageMinus", "Page -1", fPage, K(ctrl | Qt::Key_Minus));
    s = AddSubMenu(m, "GoToPage", "&Go to page");
    AddItem(s, "GoToPagePreview", "&Select page from preview...", fPage);
    AddSeparator(s);
    AddItem(m, "HypertextDeletePages", "&Delete pages...", fPage);
    AddSeparator(m);
    AddItem(m, "HypertextRemarks", "Add/Show remar&ks", fPanes);
    AddItem(m, "HypertextSearch", "&Hypertext search...", fPage);
    AddItem(m, "HypertextLinkDiagram", "&Link diagram...", fPage);
    AddItem(m, "HypertextPageOrder", "Predefined page &order - TOC...", fPrint);
    AddItem(m, "HypertextAlbum", "&Images - files - link archive and erase...", fPage, K(Qt::Key_F12));
    AddItem(m, "HypertextAllPages", "All h&ypertext pages...", fPage, K(shift | Qt::Key_F12));

    m = top("Internet1", "&Publish");
    s = AddSubMenu(m, "PublishFtp", "Internet - &FTP");
    AddItem(s, "Pubblicaondixtestoinrete2", "&Publish on the Internet...", fPublish, K(ctrl | Qt::Key_P));
    AddItem(s, "PublishCurrentPage", "Publish current pa&ge...", fPublish);
    AddItem(s, "PublishGenericFtp", "Generic &FTP...", fPublish);
    AddItem(s, "PublishHtmlOptions", "&HTML options...", fPanes);
    AddSeparator(s);
    AddItem(s, "PublishSetup", "&Setup...", fPublish);
    s = AddSubMenu(m, "BrowserPreview", "Browser &preview");
    AddItem(s, "PreviewCurrentPage", "Only &current page in default browser", fPublish, K(ctrl | Qt::Key_A));
    AddItem(s, "PreviewAllHypertext", "&All hypertext in default browser", fPublish);
    AddItem(s, "PreviewHtml", "&Html...", fPublish);
    AddSeparator(s);
    AddItem(s, "PreviewOptions", "&Options and browsers...", fPublish);
    // The configured browsers follow this separator (see ApplyOptions).
    AddSeparator(s, "N28")->setVisible(false);
    AddSeparator(m);
    AddItem(m, "PublishExportPages", "&Export pages...", fExchange);

    m = top("Opzioni1", "&Tools");
    AddItem(m, "PageSpellCheck", "&Page spell check...", fTools, K(Qt::Key_F7));
    AddItem(m, "HypertextSpellCheck", "&Hypertext spell check...", fTools, K(ctrl | Qt::Key_F7));
    AddItem(m, "WordCount", "Word count...", fTools);
    AddSeparator(m);
    AddItem(m, "ToolsToolbars", "&Toolbars...", fTools);
    AddItem(m, "ToolsWindows", "&Windows...", fTools, K(alt | Qt::Key_0));
    AddSeparator(m);
    AddItem(m, "ToolsProgramOptions", "&Program options...", fTools);
    AddItem(m, "ToolsEmailOptions", "E&mail options...", fTools);
    AddItem(m, "ToolsSkin", "&Skin", fPanes);
    AddItem(m, "ToolsCustomPrototypes", "&Custom component prototypes...", fTools);

    m = top("HelpMenu", "&? - Help");
    AddItem(m, "HelpInfo", "&Info...", fHelp);
    AddItem(m, "Mostrademo1", "Show &presentation...", fStart);
    // "&Help..." answers F1; the examples item stays for the help reader's
    // own menu rules, hidden.
    AddItem(m, "HelpExamples", "Help - &Examples...", fHelp)->setVisible(false);
    AddItem(m, "HelpForum", "&Forum (online)", fPanes);
    AddItem(m, "HelpExamplesEditor", "Examples (in editor)...", fHelp);
    AddItem(m, "HelpHelp", "&Help...", fHelp, K(Qt::Key_F1));
    AddItem(m, "HelpOnline", "He&lp (online)", fPanes);
    AddSeparator(m);
    AddItem(m, "HelpContact", "Contact us (online)...", fPanes);

    // Items the design keeps hidden, and the object menus until an object
    // is edited.
    for (QAction* action : findChildren<QAction*>())
        if (action->property(hiddenProperty).toBool()) action->setVisible(false);
    // The names are those given by the lambda above. Hiding the menu's action takes the whole menu
    // off the bar, while its items keep their own state.
    for (const char* name : {"Cornicelibera1", "Bottone2", "Oggetto1", "Immagine2", "Tabella2"})
        Menu(name)->menuAction()->setVisible(false);

    // The actions are fetched by name, so this block has to stay below the menus it refers to:
    // Action gives null for a name that does not exist yet.
    connect(Action("FileNew"), &QAction::triggered, this, &TMainForm::FileNewClick);
    connect(Action("FileOpen"), &QAction::triggered, this, &TMainForm::FileOpenClick);
    connect(Action("FileSave"), &QAction::triggered, this, &TMainForm::FileSaveClick);
    connect(Action("FileSaveAs"), &QAction::triggered, this, &TMainForm::FileSaveAsClick);
    connect(Action("FileSaveTemplate"), &QAction::triggered, this, &TMainForm::Salvacomemodello1Click);
    connect(Action("FileExit"), &QAction::triggered, this, &TMainForm::FileExitClick);
    connect(Action("Mostrademo1"), &QAction::triggered, this, &TMainForm::ShowPresentation);
}

// ---- Tool bars -----------------------------------------------------------

namespace {

// Tool-bar buttons by freedesktop icon-naming names, from the desktop's theme
// (Adwaita when it has none); a button without a fitting icon keeps its
// caption.
const char* ThemeIconFor(const char* name) {
    // Compared letter for letter, case included, and the first match wins. "NumberButton" gives
    // "view-list-ordered"; "AddRow" is not listed and gives null, so that button shows its text.
    // AddButton asks here only when its caller names no icon.
    static const std::pair<const char*, const char*> icons[] = {
        {"BPrecedente", "go-previous"},
        {"Bseguente", "go-next"},
        {"BFileOpen", "document-open"},
        {"BfileSave", "document-save"},
        {"BFileExport", "document-send"},
        {"PrintButton", "document-print"},
        {"EditButton", "document-edit"},
        {"CoverButton", "go-home"},
        {"SummaryButton", "view-list-bullet"},
        {"CercaKeyButton", "edit-find"},
        {"NewButton", "document-new"},
        {"BInternet", "web-browser"},
        {"FontButton", "preferences-desktop-font"},
        {"BoldButton", "format-text-bold"},
        {"ItalicButton", "format-text-italic"},
        {"LinkButton", "insert-link"},
        {"LeftAlign", "format-justify-left"},
        {"CenterAlign", "format-justify-center"},
        {"RightAlign", "format-justify-right"},
        {"Justify", "format-justify-fill"},
        {"BulletsButton", "view-list-bullet"},
        {"NumberButton", "view-list-ordered"},
        {"RiduciRientroButton", "format-indent-less"},
        {"AumentaRientroButton", "format-indent-more"},
        {"BfileImport", "document-import"},
        {"CutButton", "edit-cut"},
        {"CopyButton", "edit-copy"},
        {"PasteButton", "edit-paste"},
        {"UndoButton", "edit-undo"},
        {"RedoButton", "edit-redo"},
        {"NuovaPagina", "document-new"},
        {"BpropPagina", "document-properties"},
        {"ImageButton", "insert-image"},
        {"TableButton", "x-office-spreadsheet"},
        {"ImageProp", "document-properties"},
        {"LinkImmagine", "insert-link"},
        {"LinkZone", "insert-link"},
        {"BEditImage", "image-x-generic"},
        {"FloatProp", "document-properties"},
        {"TableProp", "document-properties"},
        {"CancelClickZone", "edit-delete"},
        {"KeyPageButton", "dialog-password"},
    };
    for (const auto& [button, icon] : icons)
        if (std::strcmp(button, name) == 0) return icon;
    return nullptr;
}

// Tool-bar icons come from the desktop's icon theme. Without a desktop (a
// bare X server with a window manager, the offscreen platform) Qt names no
// theme but "hicolor", which holds application icons only, and its fallback
// is "hicolor" too; offscreen it does not even search the system's icon
// folders. Then the freedesktop theme installed with the program fills in;
// a desktop's own theme stays first.
void UseDesktopIconTheme() {
    // The icon theme is a setting of the whole program, so one pass is enough, however many
    // buttons and windows ask for it.
    static bool settled = false;
    if (settled) return;
    settled = true;
    QStringList paths = QIcon::themeSearchPaths();
    // Missing folders go behind those Qt already searches, so its own choices keep their rank.
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory))
        if (!paths.contains(dir)) paths << dir;
    QIcon::setThemeSearchPaths(paths);
    const QString fallback = QIcon::fallbackThemeName();
    // Only an absent or "hicolor" fallback is replaced; a fallback the desktop has chosen stays.
    if (fallback.isEmpty() || fallback == QStringLiteral("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Gives Qt a theme name to start from when there is none; icons that "hicolor" lacks then come
    // from the fallback set above.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
}

}  // namespace

QAction* TMainForm::AddButton(TRvToolBar97* bar, const char* name, const char* hint, const char* feature,
                              const char* icon) {
    // Must come before the first QIcon::fromTheme call below, so that the lookup already sees the
    // search paths and the fallback.
    UseDesktopIconTheme();
    // A name passed in wins over the table: "BFileExport" is made with "document-export", so its
    // table entry "document-send" is not used.
    if (!icon) icon = ThemeIconFor(name);
    const QString hintText = FromUtf8(hint);
    // The "|" parts the short tip from the longer status text. "Center|Center selected paragraphs"
    // gives the tip "Center" and the status line "Center selected paragraphs"; a hint without "|",
    // such as "Open", serves as both.
    const int bar_ = hintText.indexOf(u'|');
    const QString tip = bar_ < 0 ? hintText : hintText.left(bar_);
    // Owned by the bar and not by the window, but the searches in Action and SetFeatureBuilt go
    // through all descendants and still find it.
    auto* action = new QAction(tip, bar);
    action->setObjectName(name);
    action->setToolTip(tip);
    action->setStatusTip(bar_ < 0 ? hintText : hintText.mid(bar_ + 1));
    action->setProperty(hintProperty, hintText);
    action->setProperty(featureProperty, FromUtf8(feature));
    if (icon) action->setIcon(QIcon::fromTheme(FromUtf8(icon)));
    bar->addAction(action);
    ApplyFeatureState(action);
    return action;
}

QAction* TMainForm::AddBox(TRvToolBar97* bar, QWidget* box, const char* name, const char* hint, const char* feature) {
    const QString hintText = FromUtf8(hint);
    // A number box is as wide as its numbers: an edit line would otherwise
    // take all the room its bar gets when the bars beside it hide.
    // A box given its own width keeps it.
    if (auto* number = qobject_cast<TRvSpinEdit*>(box)) {
        // An untouched maximum width is the sign that nobody has sized the box. The page number
        // box gets room for seven digits plus 32 pixels here; the font size box comes with a fixed
        // width for four digits and skips this step.
        if (number->maximumWidth() == QWIDGETSIZE_MAX)
            number->setFixedWidth(number->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 32);
        // A fixed horizontal policy keeps the bar from stretching the box; the vertical policy
        // stays as it was.
        number->setSizePolicy(QSizePolicy::Fixed, number->sizePolicy().verticalPolicy());
    }
    box->setObjectName(name);
    // The same split as in AddButton: the text before the first "|" is the tip, the rest is the
    // status text.
    box->setToolTip(hintText.section(u'|', 0, 0));
    box->setStatusTip(hintText.contains(u'|') ? hintText.section(u'|', 1) : hintText);
    // Wraps the box in an action. Showing, hiding and enabling have to go through that action,
    // since the tool bar decides a box's visibility by it and not by the widget.
    QAction* action = bar->addWidget(box);
    // The box and its action share the name: ToolControl gives the widget, Action the action that
    // UpdateSlaveControls shows and hides.
    action->setObjectName(name);
    action->setProperty(hintProperty, hintText);
    action->setProperty(featureProperty, FromUtf8(feature));
    ApplyFeatureState(action);
    return action;
}

// Makes the bars first, then arranges the two upper rows, sets which of the boxes and buttons
// show, and hangs the custom components' menu on its button. The later steps find bars and buttons
// by name, so they cannot move up.
void TMainForm::BuildToolbars() {
    // Docks the bar and records it in toolbars_, the list that ToolControl, DisabledCommands and
    // MenuMapText go through. A bar made without this helper would be missing from all three.
    auto make = [this](const char* name, const char* title, Qt::ToolBarArea area) {
        auto* bar = new TRvToolBar97(FromUtf8(title), this);
        bar->setObjectName(name);
        addToolBar(area, bar);
        toolbars_.push_back(bar);
        return bar;
    };

    TRvToolBar97* b = make("ToolbarFile", "Main", Qt::TopToolBarArea);
    AddButton(b, "BPrecedente", "Previous", fFollow, "go-previous");
    AddButton(b, "Bseguente", "Next", fFollow, "go-next");
    b->addSeparator();
    AddButton(b, "BFileOpen", "Open", fOpen, "document-open");
    AddButton(b, "BfileSave", "Save all", fSave, "document-save");
    AddButton(b, "BFileExport", "Export", fExchange, "document-export");
    AddButton(b, "PrintButton", "Print", fPrint, "document-print");
    b->addSeparator();
    AddButton(b, "EditButton", "Edit / Preview", fMode, "document-edit");
    b->addSeparator();
    AddButton(b, "CoverButton", "Cover", fMode, "go-home");
    // Hidden directly and without the hidden tag, which only the sweep in BuildMenus reads; that
    // sweep has already run by now.
    AddButton(b, "SummaryButton", "Contents", fMode, "view-list-text")->setVisible(false);
    AddButton(b, "CercaKeyButton", "Search", fSearch, "edit-find");
    AddButton(b, "NewButton", "New hypertext", fOpen, "document-new");
    AddButton(b, "BDBloc", "Normal / Show query", fMode)->setVisible(false);
    AddButton(b, "BInternet", "Internet publishing", fPublish, "network-server");

    b = make("ToolbarFormato", "Format", Qt::TopToolBarArea);
    AddButton(b, "FontButton", "Font", fCharacter, "preferences-desktop-font");
    b->addSeparator();
    AddButton(b, "BoldButton", "Bold", fCharacter, "format-text-bold");
    AddButton(b, "ItalicButton", "Italic", fCharacter, "format-text-italic");
    AddButton(b, "LinkButton", "Link", fLink, "insert-link");
    AddButton(b, "BPluginText", "Plugin", fPlugins);
    AddButton(b, "BPluginObj", "Insert object", fPlugins);
    // The boxes take a width of their own, not that of the longest font name
    // installed or of a line edit: with the paragraph bar beside them the row
    // fits a 1024 px window.
    fontName_ = new TFFontComboBox(b);
    fontName_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fontName_->setMinimumContentsLength(14);
    AddBox(b, fontName_, "FontName", "Changes font", fCharacter);
    fontColor_ = new TFColorComboBox(b);
    AddBox(b, fontColor_, "FontColor", "", fCharacter);
    fontSize_ = new TRvSpinEdit(b);
    // Set before AddBox, which takes a limited maximum width as a sign to leave the box alone.
    fontSize_->setFixedWidth(fontSize_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 32);
    AddBox(b, fontSize_, "FontSize", "", fCharacter);

    b = make("ToolbarParag", "Paragraphs", Qt::TopToolBarArea);
    AddButton(b, "StyleParButton", "Style", fParagraph);
    b->addSeparator();
    AddButton(b, "LeftAlign", "Align left|Left align selected paragraphs", fParagraph, "format-justify-left");
    AddButton(b, "CenterAlign", "Center|Center selected paragraphs", fParagraph, "format-justify-center");
    b->addSeparator();
    AddButton(b, "RightAlign", "Align right|Right aligns selected paragraphs", fParagraph, "format-justify-right");
    AddButton(b, "BulletsButton", "Bullet list|Apply list style to selected paragraphs", fParagraph);
    AddButton(b, "RiduciRientroButton", "Reduce indent|Reduce intent of selected paragraphs", fParagraph,
              "format-indent-less");
    AddButton(b, "AumentaRientroButton", "Increase indent|Increase indent of selected paragraphs", fParagraph,
              "format-indent-more");
    AddButton(b, "NumberButton", "Numbered list|Apply list style to selected paragraphs", fParagraph);
    AddButton(b, "Justify", "Justified|Justifies the selected paragraphs", fParagraph, "format-justify-fill");
    parStyle_ = new QComboBox(b);
    parStyle_->setMinimumContentsLength(14);
    AddBox(b, parStyle_, "ParStyle", "Change style|Apply or define a paragraph style", fParagraph);

    b = make("ToolbarHistory", "Browsed pages", Qt::TopToolBarArea);
    auto* history = new QComboBox(b);
    // Sized for about thirty characters, as it shows page addresses and not short names.
    history->setMinimumContentsLength(30);
    AddBox(b, history, "HistoryCombo", "URL", fFollow);

    b = make("ToolbarEdit", "Page", Qt::BottomToolBarArea);
    AddButton(b, "BfileImport", "Import", fExchange, "document-import");
    b->addSeparator();
    AddButton(b, "CutButton", "Cut", fClipboard, "edit-cut");
    AddButton(b, "CopyButton", "Copy", fClipboard, "edit-copy");
    AddButton(b, "PasteButton", "Paste", fClipboard, "edit-paste");
    AddButton(b, "UndoButton", "Undo", fClipboard, "edit-undo");
    AddButton(b, "UndoDrop", "Undo", fClipboard);
    AddButton(b, "RedoButton", "Redo", fClipboard, "edit-redo")->setVisible(false);
    AddButton(b, "RedoDrop", "Redo", fClipboard)->setVisible(false);
    b->addSeparator();
    AddButton(b, "NestedButton", "Show frames", fPage);
    b->addSeparator();
    AddButton(b, "NuovaPagina", "Add new page", fPage);
    AddButton(b, "KeyPageButton", "Page keywords", fPage);
    AddButton(b, "PropCorn", "Advanced frameset management", fPage);
    b->addSeparator();
    AddButton(b, "BpropPagina", "Page/frame properties", fPage, "document-properties");
    AddBox(b, new TRvSpinEdit(b), "PageNumber",
           "Browse pages by number|Browse pages by number; number of current master page", fPage);

    b = make("ToolbarInserimenti", "Insertions", Qt::BottomToolBarArea);
    AddButton(b, "ImageButton", "Insert image", fInsert, "insert-image");
    AddButton(b, "TableButton", "Insert table", fInsert, "insert-table");
    AddButton(b, "InputsButton", "Insert input", fInsert);
    AddButton(b, "ButtonButton", "Insert button", fInsert);
    AddButton(b, "AniButton", "Insert multimedia|Insert sound and/or video", fInsert);
    AddButton(b, "FloatingButton", "Insert floating frame", fInsert);
    AddButton(b, "CustomButton", "Insert custom", fInsert);

    b = make("ToolBarImage", "Images", Qt::BottomToolBarArea);
    AddButton(b, "ImageProp", "Image properties", fObject);
    AddButton(b, "LinkImmagine", "Link for image", fLink);
    b->addSeparator();
    AddButton(b, "AddClickZone", "Add click area / hot spot", fObject);
    AddButton(b, "CancelClickZone", "Delete click area / hot spot", fObject);
    AddButton(b, "SecondoPiano", "Send to back", fObject);
    AddButton(b, "PrimoPiano", "Bring to front", fObject);
    AddButton(b, "LinkZone", "Link for click area / hot spot", fLink);
    AddButton(b, "BEditImage", "Image edit", fObject);
    AddButton(b, "BPluginImg", "Edit image with plugin", fPlugins);

    b = make("ToolbarFloating", "Floating frames", Qt::BottomToolBarArea);
    AddButton(b, "FloatProp", "Floating frame properties", fObject);
    b->addSeparator();
    AddButton(b, "FloatingEditButton", "Floating frame edit", fObject);
    AddButton(b, "PrecFloating", "Previous page in floating frame", fObject);

    b = make("ToolbarTable", "Table", Qt::BottomToolBarArea);
    AddButton(b, "TableProp", "Table properties", fObject);
    b->addSeparator();
    AddButton(b, "AddCol", "Add column", fObject);
    AddButton(b, "AddRow", "Add row", fObject);
    AddButton(b, "BaggInTab", "Add rows/columns", fObject);
    AddButton(b, "CancColonna", "Delete selected column", fObject);
    AddButton(b, "CancRiga", "Delete selected row", fObject);

    // Two rows at the top: the main bar with the history box, then the format
    // and paragraph bars (on one row they would be folded away).
    if (TRvToolBar97* history = Toolbar("ToolbarHistory")) {
        // Asks whether the bar was hidden on purpose. isVisible would not do, as it is false for
        // every bar until the window itself is shown.
        const bool shown = !history->isHidden();
        // Removing a bar also hides it, which is why the earlier state is kept and put back after
        // the insertion.
        removeToolBar(history);
        insertToolBar(Toolbar("ToolbarFormato"), history);
        history->setVisible(shown);
        // The break goes in front of the format bar. The upper row is then the main and history
        // bars, the lower row the format and paragraph bars.
        insertToolBarBreak(Toolbar("ToolbarFormato"));
    }

    // Docked at a side, the format and paragraph bars show their buttons in
    // place of their boxes.
    for (const char* name : {"ToolbarFormato", "ToolbarParag"})
        connect(Toolbar(name), &QToolBar::orientationChanged, this, &TMainForm::UpdateSlaveControls);
    // The signal comes only when the orientation changes, so the state for bars docked at the top
    // has to be set once by hand.
    UpdateSlaveControls(Qt::Horizontal);

    // The custom components' drop-down.
    PopupMenuCus = new QMenu(this);
    PopupMenuCus->setObjectName("PopupMenuCus");
    // This separator is the landmark for FillCustomComponentMenu: components go above it, and
    // whatever stands below it is kept.
    PopupMenuCus->addSeparator();
    if (auto* button =
            qobject_cast<QToolButton*>(Toolbar("ToolbarInserimenti")->widgetForAction(Action("CustomButton")))) {
        button->setMenu(PopupMenuCus);
        // A click on the button itself still runs its own command; only the arrow beside it opens
        // the list of components.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// Swaps boxes for buttons by way of their actions. Both bars are connected here and the whole set
// changes together, so turning either bar to a side swaps the controls of both.
void TMainForm::UpdateSlaveControls(Qt::Orientation orientation) {
    const bool side = orientation == Qt::Vertical;
    Action("FontButton")->setVisible(side);
    Action("StyleParButton")->setVisible(side);
    for (const char* box : {"FontName", "FontColor", "FontSize", "ParStyle"}) Action(box)->setVisible(!side);
}

// ---- Lookups -------------------------------------------------------------

QAction* TMainForm::Action(const QString& name) const {
    // Commands ask for actions by name very often, so a found one is remembered. The entry counts
    // only while the action is alive and still bears the name; otherwise the search below runs
    // again and replaces it.
    if (const auto known = actionsByName_.constFind(name); known != actionsByName_.cend())
        if (QAction* action = known->data(); action && action->objectName() == name) return action;
    // Searches all descendants, and the first match wins, so names have to be unique among the
    // actions. A failed search is not remembered: an action added later under that name will be
    // found.
    for (QAction* action : findChildren<QAction*>(name))
        if (action->objectName() == name) {
            actionsByName_.insert(name, action);
            return action;
        }
    return nullptr;
}

// The overloads for plain strings only convert from UTF-8 and pass on to the QString versions.
QAction* TMainForm::Action(const char* name) const { return Action(FromUtf8(name)); }
QMenu* TMainForm::Menu(const char* name) const { return Menu(FromUtf8(name)); }
TRvToolBar97* TMainForm::Toolbar(const char* name) const { return Toolbar(FromUtf8(name)); }
QWidget* TMainForm::ToolControl(const char* name) const { return ToolControl(FromUtf8(name)); }
void TMainForm::SetFeatureBuilt(const char* feature, bool built) { SetFeatureBuilt(FromUtf8(feature), built); }
bool TMainForm::FeatureBuilt(const char* feature) const { return FeatureBuilt(FromUtf8(feature)); }

QMenu* TMainForm::Menu(const QString& name) const { return findChild<QMenu*>(name); }

TRvToolBar97* TMainForm::Toolbar(const QString& name) const { return findChild<TRvToolBar97*>(name); }

// Looks only inside the tool bars and gives null for an unknown name, so widgets of the panel,
// such as the ruler, cannot be reached this way.
QWidget* TMainForm::ToolControl(const QString& name) const {
    for (TRvToolBar97* bar : toolbars_)
        if (QWidget* w = bar->findChild<QWidget*>(name)) return w;
    return nullptr;
}

// Removing the name first keeps the list free of duplicates when a feature is switched on twice.
// All actions with the tag are then updated, buttons and boxes included, so this can be called at
// any time after creation.
void TMainForm::SetFeatureBuilt(const QString& feature, bool built) {
    builtFeatures_.removeAll(feature);
    if (built) builtFeatures_ << feature;
    for (QAction* action : findChildren<QAction*>())
        if (action->property(featureProperty).toString() == feature) ApplyFeatureState(action);
}

bool TMainForm::FeatureBuilt(const QString& feature) const { return builtFeatures_.contains(feature); }

// Goes by the feature tag and not by isEnabled, because Qt reports a hidden action as disabled
// even when its feature is there. An entry looks like "&File > Print all (print)".
QStringList TMainForm::DisabledCommands() const {
    QStringList list;
    auto add = [&](QAction* action, const QString& label) {
        const QString feature = action->property(featureProperty).toString();
        if (!feature.isEmpty() && !builtFeatures_.contains(feature)) list << label + " (" + feature + ")";
    };
    // Held in a std::function because the lambda calls itself for submenus, passing on the path
    // gathered so far.
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                walk(action->menu(), path + action->text() + " > ");
            else if (!action->isSeparator())
                add(action, path + action->text());
        }
    };
    for (QAction* top : menuBar()->actions())
        if (top->menu()) walk(top->menu(), top->text() + " > ");
    for (TRvToolBar97* bar : toolbars_)
        for (QAction* action : bar->actions())
            if (!action->isSeparator()) add(action, bar->windowTitle() + ": " + action->objectName());
    return list;
}

// Writes one line for each entry, with submenus two spaces deeper. The exit item comes out as "
// &Exit | Alt+X | visible | enabled". Tool-bar entries show their object name and full hint in
// place of caption and shortcut.
QString TMainForm::MenuMapText() const {
    QString text;
    // A hidden action always reports itself disabled; the map shows the
    // enabling it has when shown.
    auto enabled = [this](QAction* action) {
        if (action->isVisible()) return action->isEnabled();
        const QString feature = action->property(featureProperty).toString();
        return feature.isEmpty() || builtFeatures_.contains(feature);
    };
    auto flags = [](bool visible, bool enabled) {
        return QStringLiteral(" | %1 | %2")
            .arg(visible ? QStringLiteral("visible") : QStringLiteral("hidden"),
                 enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    };
    std::function<void(QMenu*, int)> walk = [&](QMenu* menu, int depth) {
        for (QAction* action : menu->actions()) {
            text += QString(depth * 2, u' ');
            text += action->isSeparator() ? QStringLiteral("-") : action->text();
            // The portable form keeps the text the same on every platform and in every language;
            // an item without a key leaves this field empty.
            text += " | " + action->shortcut().toString(QKeySequence::PortableText);
            text += flags(action->isVisible(), enabled(action)) + u'\n';
            if (action->menu()) walk(action->menu(), depth + 1);
        }
    };
    for (QAction* top : menuBar()->actions()) {
        text += "menu " + top->text() + flags(top->isVisible(), enabled(top)) + u'\n';
        walk(top->menu(), 1);
    }
    for (TRvToolBar97* bar : toolbars_) {
        const char* dock = toolBarArea(bar) == Qt::TopToolBarArea      ? "top"
                           : toolBarArea(bar) == Qt::BottomToolBarArea ? "bottom"
                                                                       : "side";
        // isHidden is the explicit state of the bar itself, so the map is right even while the
        // window has not been shown.
        text += "toolbar " + bar->objectName() + " \"" + bar->windowTitle() + "\" " + FromUtf8(dock) +
                flags(!bar->isHidden(), bar->isEnabled()) + u'\n';
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) {
                text += "  -" + flags(action->isVisible(), enabled(action)) + u'\n';
                continue;
            }
            text += "  " + action->objectName() + " | " + action->property(hintProperty).toString() +
                    flags(action->isVisible(), enabled(action)) + u'\n';
        }
    }
    return text;
}

// ---- Options ---------------------------------------------------------------

void TMainForm::ApplyOptions() {
    // Marks the window as not ready while options are half applied.
    Ready = false;
    // Sets Ready on every way out, an exception included. It writes true and does not restore the
    // earlier value, so Ready is true after this method whatever it was before.
    struct Restore {
        TMainForm* form;
        ~Restore() { form->Ready = true; }
    } restore{this};

    mainOKWset_->MaxCacheImg = NumberOption(opt::MaxCacheImg);
    mainOKWset_->SetUndoDeep(NumberOption(opt::UndoDeep));
    // Made on the first call only; later calls change the interval and start or stop the same
    // timer.
    if (!TimerSave) TimerSave = std::make_unique<TClockTimer>([this] { TimerSaveTimer(); });
    const int minutes = NumberOption(opt::TimeSave);
    // Minutes to milliseconds, with at least one minute: 5 gives 300000, and 0 or a negative
    // number gives 60000, so a bad setting cannot make the timer fire without pause.
    TimerSave->setInterval(std::max(1, minutes) * 60000);
    if (FlagOn(opt::PromemSave))
        TimerSave->start();
    else
        TimerSave->stop();

    // A help reader skips spelling, quote handling and the settings that concern editing and
    // saving.
    if (!HelpMode) {
        try {
            TSpellOptions options = Speller.Options();
            const std::pair<const char*, TSpellOption> switches[] = {
                {"userDic", spoSuggestFromUserDict}, {"caps", spoIgnoreAllCaps},    {"roman", spoIgnoreRomanNumerals},
                {"start", spoFindUncappedSentences}, {"repeat", spoFindRepeatWord}, {"point", spoFindSpacesBeforePunc},
                {"rate", spoRateSuggestions}};
            for (const auto& [name, option] : switches) {
                // Only "1" and "0" count. Any other text, an empty one included, leaves the
                // speller's own setting, so a fresh installation keeps its defaults.
                const std::string value = ReadProgramString("orto", name);
                if (value == "1") options |= SpellOptionBit(option);
                if (value == "0") options &= TSpellOptions(~SpellOptionBit(option));
            }
            Speller.SetOptions(options);
            const std::string progress = ReadProgramString("orto", "progr");
            if (progress == "1") Speller.ShowProgressWin = true;
            if (progress == "0") Speller.ShowProgressWin = false;
            const TLanguage language = TLanguage(OptionInt(ReadProgramString("orto", "lang"), 1033));
            // An open checker has to be closed before its language changes and opened again after,
            // and the automatic check is then set again on the page. With the language unchanged
            // nothing is reopened, which keeps repeated calls cheap.
            if (Speller.IsOpen() && Speller.Language() != language) {
                Speller.Close();
                Speller.SetLanguage(language);
                Speller.Open();
                ApplyAutoSpell();
            } else if (!Speller.IsOpen()) {
                // A closed checker only takes note of the language; opening it is left to
                // InitSpellChecker.
                Speller.SetLanguage(language);
            }
        } catch (const std::exception&) {
            ShowError("Some problems with spell check");
            // The stored switch makes InitSpellChecker return at once from then on, so the failure
            // is not met again at each start.
            WriteOptionByte("SpellDisable", 1);
        }
        UpdateSpellItems();
        ApplyAutoSpell();
        // There may be no frame set, as there is none before an editor exists; the option is then
        // passed over.
        if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->AutoEngQuote = FlagOn(opt::Virgolette);
        // New page images take the picture's name as their alternative text.
        mainOKWset_->CopyAltText = FlagOn(opt::Alt);
        mainOKWset_->MakeBackup = FlagOn(opt::Bak);
    }
    PanelBordo->setVisible(FlagOn(opt::BordoSx));
    SearchOnTop = FlagOn(opt::CercaTop);
    ApplySearchWindowsOnTop();
    // The border strip may have appeared or vanished above, so the panel's children are laid out
    // again.
    Realign(PanelSottoInsiemeCornici);
    // Rebuilds the browser items, since the configured browsers may have changed along with the
    // options.
    ApplyBrowserMenu();
    ApplyCursorSet();
}

void TMainForm::ApplyCursorSet() {
    // The pointer sets 1 to 3 bring the program's own edit pointer (slot 9)
    // over text boxes; the default set keeps the standard text beam.
    const int set = NumberOption(opt::Cursors);
    // Sets 1, 2 and 3 give 9; 0, 4 or anything else gives -4.
    TextCursorId = set >= 1 && set <= 3 ? 9 : -4;
}

// Throws away the items below the "N28" separator and makes them anew from the stored browsers, so
// it can run after every change of options. Nothing happens while the menu or the separator does
// not exist.
void TMainForm::ApplyBrowserMenu() {
    QMenu* preview = Menu("BrowserPreview");
    QAction* n28 = Action("N28");
    if (!preview || !n28) return;
    // A copy of the list, so removing actions from the menu inside the loop does not shift the
    // positions still to come.
    const QList<QAction*> actions = preview->actions();
    const qsizetype at = actions.indexOf(n28);
    for (qsizetype i = at + 1; i < actions.size(); ++i) {
        preview->removeAction(actions[i]);
        // Removing an action from a menu does not delete it. Without this, old items would pile up
        // in the window with every call.
        delete actions[i];
    }
    // No stored count, or one that is not a number, means no browsers: nothing is added and the
    // separator stays hidden.
    const int count = OptionInt(ReadProgramString("Browser", "num"), 0);
    n28->setVisible(count > 0);
    for (int n = 0; n < count; ++n) {
        const QString name = SettingText(ReadProgramString("Browser\\" + std::to_string(n), "Name"));
        // Two items for each browser, the current page first: three browsers give six items, read
        // from the keys "Browser\0" to "Browser\2".
        for (const bool all : {false, true}) {
            QAction* item = AddItem(preview, nullptr, "", fPublish);
            item->setText((all ? QStringLiteral("All hypertext in ") : QStringLiteral("Current page in ")) + name);
            item->setData(n);
            // The number and the choice are captured by value, since both loop variables are gone
            // when the item is clicked.
            connect(item, &QAction::triggered, this, [this, n, all] {
                if (all)
                    Tuttolondixtesto1Click(n);
                else
                    Correntepagina1Click(n);
            });
        }
    }
}

// Passes the stored switch to the frame set, if there is one. It is called again after each
// reopening of the checker, as well as on every change of options.
void TMainForm::ApplyAutoSpell() {
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->SetAutoSpellCheck(FlagOn(opt::AutoSpell));
}

// Tries the folder from the options first and the program's own folder second. If neither opens
// the checker, it stays closed without a message and the switch is untouched; only an exception
// disables it for later starts.
void TMainForm::InitSpellChecker() {
    if (FlagOn(opt::SpellDisable)) return;
    try {
        SpellerFolder = ReadOptionString("SpellPath");
        if (!Speller.IsOpen()) Speller.Open();
        if (!Speller.IsOpen()) {
            // The folder is changed before the second Open call, which is meant to find its
            // dictionaries there.
            SpellerFolder = ProgramFolder();
            Speller.Open();
        }
        if (Speller.IsOpen()) ApplyAutoSpell();
    } catch (const std::exception&) {
        if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->SetAutoSpellCheck(false);
        WriteOptionByte("SpellDisable", 1);
    }
}

void TMainForm::LoadExportOptions() { mainOKWtoHtml_->LoadExportOptions(*mainOKWset_); }

// Points the three converters at the window's own hypertext. The list type is spelled out because
// the pointers have three different classes and share only the base.
void TMainForm::LinkConverters() {
    for (TOKWconv* converter :
         std::initializer_list<TOKWconv*>{mainOKWtoHtml_.get(), mainOKWtortf_.get(), mainOKWtoTxt_.get()})
        converter->SetLinkedOKWset(mainOKWset_.get());
}

// Rebuilds the components above the separator from the library and can be called again whenever
// the library changes. A help reader inserts nothing and keeps the menu as it is.
void TMainForm::FillCustomComponentMenu() {
    if (HelpMode) return;
    // Everything above the last separator goes; the fixed items stay.
    QList<QAction*> actions = PopupMenuCus->actions();
    // Stays -1 when there is no separator, and the removal loop then does not run at all.
    qsizetype last = -1;
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (actions[i]->isSeparator()) last = i;
    // With A, B, separator and X in the menu, last is 2: A and B are deleted, the separator and X
    // remain.
    for (qsizetype i = 0; i < last; ++i) {
        PopupMenuCus->removeAction(actions[i]);
        delete actions[i];
    }
    // The first action left is the separator, and inserting each item in front of it keeps the
    // library's order. On an empty menu this is null, and insertAction then appends.
    QAction* before = PopupMenuCus->actions().value(0);
    TOKWset& library = *okwSetLib_;
    for (int i = 0; i < library.Count(custom); ++i) {
        TOKWoggetto* object = library.GetObjectAt(custom, i);
        // Only the components marked for rapid access.
        if (!object || object->IsFree() || object->Rec().Byte(59) == 0) continue;
        auto* item = new QAction(ShownText(&library, object->GetName()), PopupMenuCus);
        // The id is stored and not the position in the library, which could shift as components
        // come and go.
        item->setData(object->GetId());
        // The library's items insert their component without waiting for the idle flag.
        const std::int32_t id = object->GetId();
        connect(item, &QAction::triggered, this,
                [this, id] { RunCommand([this, id] { InsertMultimediaClick(2, id); }, false); });
        // This feature is not among the constants above, so the items stay disabled until
        // SetFeatureBuilt is called with this very name.
        item->setProperty(featureProperty, QStringLiteral("customcomponents"));
        ApplyFeatureState(item);
        PopupMenuCus->insertAction(before, item);
    }
}

// Leaves the main and history bars alone and takes away everything used for editing. The bars are
// disabled as well as hidden, and the panel is laid out again because the ruler gives up its
// space.
void TMainForm::HideEditingToolbars() {
    for (const char* name : {"ToolbarFormato", "ToolbarParag", "ToolbarEdit", "ToolBarImage", "ToolbarTable",
                             "ToolbarInserimenti", "ToolbarFloating"}) {
        TRvToolBar97* bar = Toolbar(name);
        bar->SetDisabled(true);
        bar->hide();
    }
    Ruler->hide();
    Realign(PanelSottoInsiemeCornici);
}

void TMainForm::CloseSplash() {
    // Stops the client first, so it fires once and not at every interval.
    SplashTimer->SetEnabled(false);
    // The window may be gone already, closed by the user or by an earlier call, and then there is
    // nothing to delete.
    if (QWidget* about = AboutWindow()) delete about;
}

// In help mode the title comes from the hypertext's header, the name passed in is ignored and
// FileName stays as it was. Otherwise the name becomes FileName, so this call also sets which
// document the window stands for.
void TMainForm::SetCaption(const std::string& name) {
    if (HelpMode) {
        const std::string title = mainOKWset_->Header().Str(hdr::Title, 79);
        setWindowTitle(ShownText(mainOKWset_.get(), title) + " - (" + FromUtf8(AppTitle) + ")" + " " + "- ");
        return;
    }
    // Has to come before the next line, because ShownDocumentName reads FileName.
    FileName = name;
    // Only the last part of the path is shown. The added mark survives the cut: "/home/u/a.okw
    // [read-only]" gives "a.okw [read-only]".
    QString shown = QFileInfo(FromFileName(ShownDocumentName())).fileName();
    if (IsExamplesFile(name)) shown += QString(" ") + "[example]";
    // Gives the title a program name even while AppTitle has not been set.
    const std::string appTitle = AppTitle.empty() ? std::string("TAVORA DIZA") : AppTitle;
    setWindowTitle(shown + " - " + FromUtf8(appTitle) + " " + "- ");
}

std::string TMainForm::ShownDocumentName() const {
    // A read-only copy of a document open elsewhere has no file of its own
    // (a save asks for one), but it shows that file: the title and the
    // questions name it.
    const auto& source = mainOKWset_->DocumentFile();
    // All conditions are needed: a copy that has since been saved has a FileName of its own, which
    // then wins, and the source may be null or have no path.
    if (FileName == "Untitled" && mainOKWset_->ReadOnlyCopy && source && !source->Path().empty())
        return source->Path() + " [read-only]";
    return FileName;
}

// An empty count is taken as the sign that nothing has been stored yet. The two groups are tested
// apart, so one can be filled in while the user's settings in the other stay untouched.
void TMainForm::WriteDefaultConfigurations() {
    if (ReadProgramString("ondixnet", "numConfTot").empty()) {
        WriteProgramString("ondixnet", "numConfTot", "1");
        WriteProgramString("ondixnet", "numSelectedConf", "0");
        const std::string c = "ondixnet\\0";
        // The only value here that depends on the user: downloads go below the user's data folder.
        WriteProgramString(c, "directoryGet", UserDataFolder() + "_tmp_get/");
        WriteProgramString(c, "ondixBaseDir", "/scripts/cgi-ondix/");
        WriteProgramString(c, "ondixBaseDir2", "/scripts/cgi-ondix/");
        WriteProgramString(c, "ondixCGI", "ondixd.dll");
        WriteProgramString(c, "ondixUpCGI", "ondixupd.dll");
        WriteProgramString(c, "nomeConf", "DefaultNT");
        WriteProgramString(c, "port", "80");
        WriteProgramString(c, "server", "server.example");
        WriteProgramString(c, "sezione", "0");
        WriteProgramString(c, "timeout", "30");
        WriteProgramString(c, "user", "default");
    }
    if (ReadProgramString("ftpnet", "numConfTot").empty()) {
        WriteProgramString("ftpnet", "numConfTot", "1");
        // One general selection and three numbered ones, all pointing at configuration 0, the only
        // one there is at first.
        for (const char* name : {"numSelectedConf", "numSelectedConf0", "numSelectedConf1", "numSelectedConf2"})
            WriteProgramString("ftpnet", name, "0");
        const std::string c = "ftpnet\\0";
        WriteProgramString(c, "BaseDir", "/");
        WriteProgramString(c, "nomeConf", "Default");
        WriteProgramString(c, "port", "21");
        WriteProgramString(c, "savePass", "0");
        WriteProgramString(c, "server", "ftp.example");
        WriteProgramString(c, "timeout", "30");
        WriteProgramString(c, "user", "anonymous");
        WriteProgramString(c, "useScript", "0");
    }
}

void TMainForm::RestoreToolbarPositions() {
    const std::string state = ReadProgramString("toolbar", "state");
    // The state is binary and was stored as Base64 text, so it is decoded first. Qt ignores a
    // state it cannot read, and the bars then keep the places BuildToolbars gave them.
    if (!state.empty()) restoreState(QByteArray::fromBase64(QtBytes(state)));
}

// The counterpart of RestoreToolbarPositions. Qt identifies bars by object name in this state, so
// renaming a bar loses its saved place.
void TMainForm::SaveToolbarPositions() { WriteProgramString("toolbar", "state", StdBytes(saveState().toBase64())); }

// ---- Start-up --------------------------------------------------------------

std::string TMainForm::ReadStartArguments() {
    const TCommandLine& line = StartCommandLine();
    // An empty answer means that the command line names no document.
    if (!line.hasArguments) return {};
    // Only noted here; nothing in this method carries the action out.
    PendingAction = line.pendingAction;
    if (line.presentation) ShowPresentation();
    // Help mode is switched on before the document name is handed back, so whoever loads it
    // already finds the lock switched off. A help run without a document falls back to the
    // examples.
    if (line.helpMode) {
        EnterHelpMode();
        if (line.documentName.empty()) return ExamplesStartFile();
    }
    return line.documentName;
}

// Tries three names in order of preference, each through the data folders, and takes the first
// that exists.
std::string TMainForm::ExamplesStartFile() const {
    // Shipped data: the user's copy first, then the installed one.
    for (const char* name : {"es_okw/index1.okw", "es_okw/quick_index1.okw", "es_okw/index.okw"}) {
        const std::string found = FindDataFile(name);
        if (!found.empty()) return found;
    }
    // The answer is never empty: with none of the files found it names one that may not exist, and
    // the caller has to be ready for that.
    return InstalledDataFolder() + "es_okw/index.okw";
}

bool TMainForm::IsExamplesFile(const std::string& fileName) const { return IsInDataSubfolder(fileName, "es_okw"); }

// Page templates and hypertext templates lie in two folders, and a file in either counts.
bool TMainForm::IsTemplatesFile(const std::string& fileName) const {
    return IsInDataSubfolder(fileName, "Templates") || IsInDataSubfolder(fileName, "HypTemplates");
}

// As with the examples, the path may name a missing file; ShowPresentation checks for it before
// use.
std::string TMainForm::PresentationFile() const {
    const std::string found = FindDataFile("es_okw/demo1.okw");
    return found.empty() ? InstalledDataFolder() + "es_okw/demo1.okw" : found;
}

// Turns the window into a help reader, with no way back in this method. FillCustomComponentMenu,
// ApplyOptions and SetCaption behave differently from here on.
void TMainForm::EnterHelpMode() {
    HelpMode = true;
    HelpRun = true;
    // A help reader only reads: it takes no document lock and never asks about one.
    mainOKWset_->LockOnLoad = false;
    QAction* help = Action("HelpHelp");
    // Any key on the examples item is cleared before F1 is set on the help item: Qt treats a key
    // shared by two active actions as ambiguous and runs neither.
    Action("HelpExamples")->setShortcut({});
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setVisible(true);
    Menu("HelpMenu")->menuAction()->setVisible(true);
    for (const char* name : {"HelpExamples", "HelpExamplesEditor", "Mostrademo1", "EditButton", "BInternet"})
        Action(name)->setVisible(false);
    Toolbar("ToolbarHistory")->hide();
    // The box is made once, so entering help mode again adds no second one.
    if (!HelpSearchBox) {
        HelpSearchBox = new QLineEdit(Toolbar("ToolbarFile"));
        HelpSearchBox->setObjectName("HelpSearchBox");
        Toolbar("ToolbarFile")->addWidget(HelpSearchBox);
        connect(HelpSearchBox, &QLineEdit::returnPressed, this, [this] {
            // The search function is looked up when Enter is pressed, so it may be set after the
            // box is made; until then Enter does nothing.
            if (HelpSearch) HelpSearch(HelpSearchBox->text());
        });
    }
    // A maximized window is brought back to normal size first, because the shift by 20 pixels
    // below has no sensible effect on one that fills the screen.
    if (isMaximized()) showNormal();
    move(pos() + QPoint(20, 20));
}

void TMainForm::ShowPresentation() {
    // Cleared while the presentation opens. As in ApplyOptions, the guard below sets it to true on
    // every way out and does not restore the old value.
    Ready = false;
    struct Restore {
        TMainForm* form;
        ~Restore() { form->Ready = true; }
    } restore{this};
    const std::string file = PresentationFile();
    // Checked here because PresentationFile also answers with a path when it found nothing.
    if (FileExists(file)) {
        // The presentation window plays it; without one, a second read-only
        // window of the program shows it.
        if (PresentationViewer)
            PresentationViewer(file);
        else
            StartHelpInstance(file);
    } else {
        ShowWarning("File not found: " + FileNameText(file));
    }
    // The hint appears until the option reads "1", which the line below stores at once. It is
    // therefore shown a single time, even if the presentation file was missing.
    if (ReadOptionString("demoShown") != "1")
        ShowInfo(
            "Press F1 then click on \"Tutorials\" for a quick start.\r\n"
            "The PDF manual explains the original interface and helps solving the common issues.\r\n"
            "If you feel lost use the \"?-Help\" menu, the forum or contact us!");
    WriteOptionString("demoShown", "1");
}

// ---- File commands -----------------------------------------------------------

// The file commands live in uMainFormFile.cpp.

}  // namespace tavora
