#include "shell/u3separatoF.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "document/uDatiFin.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "document/uDocText.h"
#include "foundation/uMsgDir.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"
#include "shell/uReaderHistory.h"
#include "shell/uSpecialLinkFollow.h"

namespace tavora {

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsLinkControl(QObject* control) {
    return control && (dynamic_cast<TOKWCustomFrameSet*>(control) || Around<TOKWpage>(control));
}

QSize ScreenSize(const QWidget* w) {
    const QScreen* screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

}  // namespace

QRect PopupPlacement(QPoint click, QSize size, QSize screen) {
    int left = click.x() > 50 ? click.x() - 50 : click.x();
    if (left + size.width() > screen.width()) left = screen.width() - size.width();
    int top = click.y();
    int height = size.height();
    if (click.y() + height > screen.height()) {
        top = click.y() - height - 10;
        if (top < 0) {
            top = 0;
            if (height > screen.height()) height = screen.height();
        }
    }
    return QRect(left, top, size.width(), height);
}

TFseparato::TFseparato(TMainForm& main) : QMainWindow(nullptr), OKWsetWindow(std::make_unique<TOKWset>()), main_(main) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle("Ondix");
    const QSize screen = ScreenSize(&main);
    WinWidth = screen.width();
    WinHeight = screen.height();
    OKWsetWindow->MaxCacheImg = 20;
    OKWsetWindow->LockOnLoad = false;

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PanelTools = new QWidget(central);
    PanelTools->setObjectName("PanelTools");
    auto* top = new QVBoxLayout(PanelTools);
    top->setContentsMargins(0, 0, 0, 0);
    ToolbarFile = new QToolBar("Main", PanelTools);
    ToolbarFile->setObjectName("ToolbarFile");
    BPrecedente = ToolbarFile->addAction("Previous");
    BPrecedente->setObjectName("BPrecedente");
    Bseguente = ToolbarFile->addAction("Next");
    Bseguente->setObjectName("Bseguente");
    BPrecedente->setEnabled(false);
    Bseguente->setEnabled(false);
    CoverButton = ToolbarFile->addAction("Cover");
    CoverButton->setObjectName("CoverButton");
    SummaryButton = ToolbarFile->addAction("Contents");
    SummaryButton->setObjectName("SummaryButton");
    CercaKeyButton = ToolbarFile->addAction("Search by keyword");
    CercaKeyButton->setObjectName("CercaKeyButton");
    CercaKeyButton->setVisible(false);
    top->addWidget(ToolbarFile);
    ToolbarHistory = new QToolBar("Browsed pages", PanelTools);
    ToolbarHistory->setObjectName("ToolbarHistory");
    HistoryCombo = new QComboBox(ToolbarHistory);
    HistoryCombo->setObjectName("HistoryCombo");
    HistoryCombo->setToolTip("URL");
    HistoryCombo->setMinimumContentsLength(40);
    ToolbarHistory->addWidget(HistoryCombo);
    ToolbarHistory->setVisible(false);
    top->addWidget(ToolbarHistory);
    layout->addWidget(PanelTools);

    Preview = new TOKWCustomFrameSet(central);
    Preview->setObjectName("Preview");
    Preview->SetLinkedOKWset(&main.mainOKWset());
    Preview->SetReadOnly(true);
    Preview->SetShowNested(true);
    Preview->SetShowBoundaries(true);
    Preview->ActivePreview = true;
    Preview->SetAutoJump(false);
    layout->addWidget(Preview, 1);
    setCentralWidget(central);
    statusBar()->setObjectName("StatusBar");

    // The printer set-up, the keywords and the about box are the main
    // window's own commands: the same settings, the same windows.
    QMenu* file = menuBar()->addMenu("&File");
    QAction* printerSetup = file->addAction("Printer se&tup...");
    printerSetup->setObjectName("Impostastampante1");
    connect(printerSetup, &QAction::triggered, this, [this] { main_.Impostastampante1Click(); });
    QAction* margins = file->addAction("Printer &margins setup...");
    margins->setObjectName("Impostamargini1");
    connect(margins, &QAction::triggered, this, [this] { main_.Impostamargini1Click(); });
    file->addSeparator();
    QAction* exit = file->addAction("&Exit");
    exit->setObjectName("FileExitItem");
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu* hyper = menuBar()->addMenu("&Hypertext");
    QAction* keywords = hyper->addAction("&Keywords...");
    keywords->setObjectName("Parolechiave1");
    // The keywords window works on the main window's hypertext: offered
    // while this window shows that one.
    connect(hyper, &QMenu::aboutToShow, this,
            [this, keywords] { keywords->setEnabled(Preview->LinkedOKWset() == &main_.mainOKWset()); });
    connect(keywords, &QAction::triggered, this, [this] {
        if (Preview->LinkedOKWset() == &main_.mainOKWset()) main_.HypertextKeywordsClick();
    });
    hyper->addSeparator();
    hyper->addAction(CoverButton);
    hyper->addAction(SummaryButton);
    hyper->addAction(BPrecedente);
    hyper->addAction(Bseguente);
    QMenu* help = menuBar()->addMenu("&?");
    QAction* info = help->addAction("&Info...");
    info->setObjectName("HelpAboutItem");
    connect(info, &QAction::triggered, this, [this] { main_.HelpAbout(this); });

    // The window's name: unique until a link names it.
    char name[32];
    std::snprintf(name, sizeof name, "popup%08X", unsigned(reinterpret_cast<std::uintptr_t>(this) & 0xffffffffu));
    Preview->setProperty("tavoraFrameSetName", QByteArray(name));
    setObjectName(FromUtf8(name));

    Preview->OnDoLink = [this](TOKWCustomFrameSet&, QObject* control, TOKWoggetto* link) {
        PreviewDoLink(control, link);
    };
    Preview->OnPageChanged = [this](TOKWCustomFrameSet&) { PreviewPageChanged(); };
    // A link that fills a frame is a step of its own: Back shows the frameset as it was.
    Preview->OnFramePageShown = [this](TOKWCustomFrameSet&) { PreviewPageChanged(); };
    Preview->OnPageDeleted = [this](TOKWCustomFrameSet&, std::int32_t, bool shown) {
        if (shown) ShownPageDeleted();
    };
    connect(BPrecedente, &QAction::triggered, this, [this] { GoToHistoryEntry(HistoryCombo->currentIndex() - 1); });
    connect(Bseguente, &QAction::triggered, this, [this] { GoToHistoryEntry(HistoryCombo->currentIndex() + 1); });
    connect(HistoryCombo, &QComboBox::activated, this, [this](int index) {
        if (!HistoryBusy) GoToHistoryEntry(index);
    });
    connect(CoverButton, &QAction::triggered, this, [this] {
        if (!Closing) Preview->GoToCoverPage();
    });
    connect(SummaryButton, &QAction::triggered, this, [this] {
        if (!Closing) Preview->GoToContentsPage();
    });
    connect(CercaKeyButton, &QAction::triggered, this, [this] {
        if (main_.KeywordSearch) main_.KeywordSearch(Preview);
    });
    // A click anywhere in a pop-up closes it.
    Preview->installEventFilter(this);
    qApp->installEventFilter(this);
}

TFseparato::~TFseparato() {
    qApp->removeEventFilter(this);
    front_.reset();
    Closing = true;
    if (Preview) {
        Preview->OnDoLink = nullptr;
        Preview->OnPageChanged = nullptr;
        Preview->OnPageDeleted = nullptr;
        Preview->Clear();
        Preview->SetLinkedOKWset(nullptr);
    }
}

std::string TFseparato::GetWindowName() const {
    // The name a link gave, kept as the document's bytes.
    return StdBytes(Preview->property("tavoraFrameSetName").toByteArray());
}

QObject* TFseparato::FindTargetFrame(const std::string& name) {
    if (Closing || main_.ProgramClosing) return nullptr;
    if (WindowKind != TReaderWindowKind::New && SameNoCase(name, GetWindowName())) return this;
    return Preview->FindFrameByName(name);
}

void TFseparato::ApplyWindowSettings(const TMemoryStream* stream, const std::string& name) {
    if (Closing || main_.ProgramClosing) return;
    Preview->setProperty("tavoraFrameSetName", QtBytes(name));
    Resizable = true;
    WinWidth = main_.width();
    WinHeight = main_.height();
    TDatiFinRec record;
    if (stream && TDatiFinRec::Decode(stream->Bytes(), record)) {
        std::copy_n(stream->Bytes().begin(), Settings.size(), Settings.begin());
        FullScreen = record.fullscreen == 1;
        if (FullScreen) {
            const QSize screen = ScreenSize(this);
            move(0, 0);
            WinWidth = screen.width();
            WinHeight = screen.height();
        } else {
            if (record.HasPosition()) move(record.left, record.top);
            if (record.HasSize()) {
                WinWidth = std::max<int>(record.width, 50);
                WinHeight = std::max<int>(record.height, 50);
            }
            if (isMaximized()) showNormal();
        }
        PanelTools->setVisible(record.location || record.toolbar);
        ToolbarHistory->setVisible(record.location != 0);
        menuBar()->setVisible(record.menubar && !(windowFlags() & Qt::FramelessWindowHint));
        statusBar()->setVisible(record.status != 0);
        ToolbarFile->setVisible(record.toolbar != 0);
        Resizable = record.resizable == 1;
    } else {
        PanelTools->setVisible(true);
        statusBar()->setVisible(true);
        ToolbarHistory->setVisible(true);
        ToolbarFile->setVisible(true);
        menuBar()->setVisible(true);
    }
    ApplySize();
}

void TFseparato::ApplySize() {
    if (Resizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(WinWidth, WinHeight);
    } else {
        // A window the record made not resizable keeps its size.
        setFixedSize(WinWidth, WinHeight);
    }
    if (FullScreen) setWindowState(windowState() | Qt::WindowMaximized);
}

bool TFseparato::ShowInReader(QObject* frame, TOKWoggetto* target, std::int32_t anchor, TReaderWindowKind kind,
                              int appearMode) {
    if (Closing) return true;
    if (IsGonePage(target)) {
        TellPageGone();
        return Refused();
    }
    frontAnchor_ = -1;
    if (kind != TReaderWindowKind::Keep) WindowKind = kind;
    if (kind == TReaderWindowKind::New && !FullScreen) {
        WinWidth = main_.width();
        WinHeight = main_.height();
        ApplySize();
    }
    if (kind == TReaderWindowKind::Named) PanelTools->hide();
    if (kind == TReaderWindowKind::Popup) {
        PanelTools->hide();
        if (!(windowFlags() & Qt::FramelessWindowHint)) {
            const QPoint at = pos();
            setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
            move(at);
        }
        menuBar()->hide();
    }
    auto* inFrame = dynamic_cast<TOKWFrame*>(frame);
    if (!inFrame) {
        if (appearMode == 0) Preview->SetShowNested(false);
        if (appearMode == 1) Preview->SetShowNested(true);
        if (target && target->Kind() == testoHtml) {
            try {
                LinkReaderDocument(target->Hypertext() ? target->Hypertext()->OKWFileName : std::string());
            } catch (...) {
                ShowInfo("Close the other open windows and try again!");
            }
            const QPoint at = pos();
            HistoryBusy = true;
            Preview->SetMainPageNumber(target->Index());
            HistoryBusy = false;
            // A page that could not be shown (deleted meanwhile, a document
            // that did not open) was said why; the window shows nothing and
            // does not appear for it.
            TOKWset* shown = Preview->LinkedOKWset();
            if (Preview->MainPageNumber() != target->Index() || !shown || !target->Hypertext() ||
                !SameNoCase(shown->OKWFileName, target->Hypertext()->OKWFileName))
                return Refused();
            Preview->Printer = main_.FrameSet() ? main_.FrameSet()->Printer : nullptr;
            if (!FullScreen) move(at);
            ShowOrRaise();
            frontAnchor_ = anchor;
            Preview->GoToAnchor(anchor);
            if (!FullScreen) move(at);
        } else if (target && target->Kind() == internetLink) {
            if (target->IsHypertextLink()) {
                OpenOndixLinkInReader(target->GetName());
                // An address refused or a document that did not open: said why, nothing shown.
                if (Preview->MainPageNumber() < 0) return Refused();
                ShowOrRaise();
            } else {
                main_.RunLinkProgram(target->LinkAddress(), target, Preview);
                PostClose();
            }
        } else {
            return Refused();
        }
    } else {
        LinkReaderDocument(target && target->Hypertext() ? target->Hypertext()->OKWFileName : std::string());
        if (!Preview->ShowInFrame(inFrame, target, anchor, appearMode)) return false;
    }
    frontLeft_ = 2;
    front_ = CurrentClock().StartPeriodic(500, [this] { FrontStep(); });
    return true;
}

void TFseparato::FrontStep() {
    if (--frontLeft_ <= 0) front_.reset();
    try {
        ShowOrRaise();
        Preview->setFocus();
        if (frontAnchor_ >= 0) Preview->GoToAnchor(frontAnchor_);
    } catch (...) {
    }
}

void TFseparato::ShowOrRaise() {
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
}

void TFseparato::PlacePopupNearClick(TOKWboxView* box) {
    if (!box) return;
    const QRect place = PopupPlacement(box->LastMouseUpGlobal(), QSize(WinWidth, WinHeight), ScreenSize(this));
    move(place.topLeft());
    if (place.height() != WinHeight) {
        WinHeight = place.height();
        ApplySize();
    }
}

void TFseparato::LinkReaderDocument(const std::string& fileName) {
    TOKWset& mainSet = main_.mainOKWset();
    if (!Preview->LinkedOKWset()) Preview->SetLinkedOKWset(&mainSet);
    if (SameNoCase(fileName, Preview->LinkedOKWset()->OKWFileName)) return;
    if (!SameNoCase(fileName, mainSet.OKWFileName)) {
        Preview->Clear();
        Preview->SetLinkedOKWset(nullptr);
        OKWsetWindow->SetOKWFileName(fileName);
        Preview->SetLinkedOKWset(OKWsetWindow.get());
    } else {
        Preview->Clear();
        Preview->SetLinkedOKWset(nullptr);
        OKWsetWindow->NewDocument();
        Preview->SetLinkedOKWset(&mainSet);
    }
}

void TFseparato::OpenOndixLinkInReader(const std::string& link) {
    TOKWset* set = Preview->LinkedOKWset();
    if (!set) return;
    ShowHypertextAddress(*Preview, *set, link, [this](const std::string& file) { LinkReaderDocument(file); });
}

TLinkViewer TFseparato::LinkViewer() {
    TLinkViewer viewer(main_, *Preview);
    // A page turned by a link goes into the history.
    viewer.TurnPage = [this](const std::function<void()>& turn) {
        HistoryBusy = true;
        turn();
        HistoryBusy = false;
        PreviewPageChanged();
    };
    viewer.OpenHypertextLink = [this](const std::string& link) { OpenOndixLinkInReader(link); };
    viewer.CloseSelf = [this] { PostClose(); };
    viewer.AnchorNeedsTarget = true;
    viewer.ShopAndPlugins = true;
    return viewer;
}

void TFseparato::PreviewDoLink(QObject* control, TOKWoggetto* link) {
    if (Closing || main_.ProgramClosing || !link) return;
    if (WindowKind == TReaderWindowKind::Popup) {
        // A pop-up hands its links to the main window and goes.
        main_.EditorDoLink(*Preview, control, link);
        PostClose();
        return;
    }
    if (!IsLinkControl(control)) return;
    Preview->setEnabled(false);
    following_ = true;
    otherWindowForward_ = false;
    try {
        FollowViewerLink(LinkViewer(), control, *link);
    } catch (...) {
    }
    following_ = false;
    if (Preview) Preview->setEnabled(true);
    if (Closing) return;
    if (otherWindowForward_) {
        // The link showed another window (a pop-up, a named or new reader,
        // the cart): it stays in front. A pop-up would close at once if this
        // window took the focus back, and a named window would be hidden.
        front_.reset();
        frontLeft_ = 0;
        return;
    }
    ShowOrRaise();
}

void TFseparato::PreviewPageChanged() {
    if (Closing) return;
    TOKWset* set = Preview->LinkedOKWset();
    const std::int32_t page = Preview->MainPageNumber();
    if (!set || page < 0) return;
    std::string title;
    if (TOKWoggetto* p = set->GetObjectAt(testoHtml, page)) title = p->GetName();
    const std::string name = GetWindowName();
    if (!name.empty()) title += "; Window:\"" + name + "\"";
    setWindowTitle(ShownText(set, title));
    const std::string entry = "ondix://" + set->OKWFileName + "|" + std::to_string(page);
    // Pages shown while links fill frames are steps too: a reader goes back through them.
    if (HistoryEnabled) {
        const int current = HistoryCombo->currentIndex();
        if (!IsHistoryPlace(*HistoryCombo, current, entry, Preview->FrameTrail())) {
            HistoryBusy = true;
            InsertHistoryPlace(*HistoryCombo, current + 1, entry, Preview->FrameTrail());
            HistoryBusy = false;
            GoToHistoryEntry(current + 1);
        }
    }
}

void TFseparato::GoToHistoryEntry(int index) {
    if (index < 0 || index >= HistoryCombo->count()) return;
    HistoryEnabled = false;
    const std::string entry = HistoryAddress(*HistoryCombo, index);
    const TFrameTrail trail = HistoryTrail(*HistoryCombo, index);
    const std::size_t bar = entry.rfind('|');
    auto ofDocumentShown = [&] {
        TOKWset* set = Preview->LinkedOKWset();
        return set && bar != std::string::npos && bar >= 8 && entry.compare(8, bar - 8, set->OKWFileName) == 0;
    };
    if (ofDocumentShown()) {
        // A page of the document shown: no need to read the link again.
        Preview->ShowPlace(std::atoi(entry.c_str() + bar + 1), trail);
    } else {
        OpenOndixLinkInReader(entry);
        if (!trail.empty() && ofDocumentShown()) Preview->ShowPlace(std::atoi(entry.c_str() + bar + 1), trail);
    }
    // An entry that could not be shown (another document, a page deleted
    // since) leaves the list on the page shown.
    const bool entryShown = ofDocumentShown() && bar != std::string::npos &&
                            Preview->MainPageNumber() == std::atoi(entry.c_str() + bar + 1);
    if (TOKWset* set = Preview->LinkedOKWset(); set && !entryShown && Preview->MainPageNumber() >= 0) {
        const std::string shown = "ondix://" + set->OKWFileName + "|" + std::to_string(Preview->MainPageNumber());
        if (const int at = NearestHistoryPlace(*HistoryCombo, index, shown, Preview->FrameTrail()); at >= 0) index = at;
    }
    HistoryBusy = true;
    HistoryCombo->setCurrentIndex(index);
    HistoryBusy = false;
    BPrecedente->setEnabled(index > 0);
    Bseguente->setEnabled(index < HistoryCombo->count() - 1);
    HistoryEnabled = true;
}

void TFseparato::MainSaveStarted() {
    HistoryBeforeSave = HistoryEnabled;
    HistoryEnabled = false;
}

void TFseparato::MainSaveEnded(const std::string& from, const std::string& to) {
    HistoryEnabled = HistoryBeforeSave;
    HistoryBusy = true;
    RenameHistoryFile(*HistoryCombo, from, to);
    HistoryBusy = false;
    const int index = HistoryCombo->currentIndex();
    BPrecedente->setEnabled(index > 0);
    Bseguente->setEnabled(index >= 0 && index < HistoryCombo->count() - 1);
}

void TFseparato::RememberMainDocument() {
    // A document that goes without a name leaves no places to go back to.
    if (main_.mainOKWset().OKWFileName.empty()) {
        HistoryBusy = true;
        RemoveHistoryFile(*HistoryCombo, {});
        HistoryBusy = false;
        const int index = HistoryCombo->currentIndex();
        BPrecedente->setEnabled(index > 0);
        Bseguente->setEnabled(index >= 0 && index < HistoryCombo->count() - 1);
    }
    SavedFileName = main_.mainOKWset().OKWFileName;
    SavedPage = Preview->MainPageNumber();
    // The main document is about to go: nothing may show it meanwhile.
    if (Preview->LinkedOKWset() == &main_.mainOKWset()) Preview->Clear();
}

void TFseparato::RestoreOwnDocument() {
    if (Closing) return;
    TOKWset& mainSet = main_.mainOKWset();
    const std::string& open = mainSet.OKWFileName;
    const auto named = [](const std::string& file) { return !file.empty() && file != "Untitled"; };
    if (Preview->LinkedOKWset() == OKWsetWindow.get()) {
        // The main window opened the document this window has a copy of:
        // the window follows the open document, so that what it shows and
        // what its links lead to are the same pages.
        if (!named(open) || !SameNoCase(OKWsetWindow->OKWFileName, open)) return;
        const std::int32_t page = Preview->MainPageNumber() >= 0 ? Preview->MainPageNumber() : SavedPage;
        Preview->Clear();
        Preview->SetLinkedOKWset(nullptr);
        OKWsetWindow->NewDocument();
        Preview->SetLinkedOKWset(&mainSet);
        ShowPageOrCover(page);
    } else if (Preview->LinkedOKWset() == &mainSet) {
        if (named(SavedFileName) && SameNoCase(open, SavedFileName)) {
            // The same file opened again.
            ShowPageOrCover(SavedPage);
        } else {
            // The document it showed is gone from the main window, whatever
            // replaced it: the reader closes with it, so that no page it
            // shows and no link it follows belongs to a closed document.
            Preview->Clear();
            SavedFileName.clear();
        }
    }
    // A reader never stays open on a hypertext that is no longer there.
    if (Preview->MainPageNumber() < 0) Shut();
}

void TFseparato::ShowPageOrCover(std::int32_t page) {
    TOKWset* set = Preview->LinkedOKWset();
    if (!set) return;
    const TOKWoggetto* there = page >= 0 ? set->GetObjectAt(testoHtml, page) : nullptr;
    if (there && !there->IsFree())
        Preview->SetMainPageNumber(page);
    else
        Preview->GoToCoverPage();
}

void TFseparato::ForgetMainPage(std::int32_t page) {
    HistoryBusy = true;
    RemoveHistoryPage(*HistoryCombo, main_.mainOKWset().OKWFileName, page);
    HistoryBusy = false;
    const int index = HistoryCombo->currentIndex();
    BPrecedente->setEnabled(index > 0);
    Bseguente->setEnabled(index >= 0 && index < HistoryCombo->count() - 1);
}

void TFseparato::ShownPageDeleted() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            TOKWset* set = Preview->LinkedOKWset();
            if (Closing || main_.ProgramClosing || !set || Preview->MainPageNumber() >= 0) return;
            const std::int32_t to = PageAfterDeletion(*set);
            if (to < 0) {
                ShowInfo("The page this window showed was deleted, and no page is left. The window closes.");
                PostClose();
                return;
            }
            Preview->SetMainPageNumber(to);
            const TOKWoggetto* shown = set->GetObjectAt(testoHtml, to);
            ShowInfo("The page this window showed was deleted. It shows \"" +
                     (shown ? shown->GetName() : std::string()) + "\" now.");
        },
        Qt::QueuedConnection);
}

void TFseparato::PostClose() {
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

void TFseparato::closeEvent(QCloseEvent* event) {
    Shut();
    event->accept();
}

void TFseparato::Shut() {
    if (Closing) return;
    Closing = true;
    front_.reset();
    Preview->Clear();
    Preview->SetLinkedOKWset(nullptr);
    Preview->setEnabled(false);
    OKWsetWindow->NewDocument();
    if (isVisible()) hide();
    if (!main_.ProgramClosing) main_.PostDestroy(this, 0);
}

bool TFseparato::Refused() {
    // A window made for this target and never shown goes, and so does one
    // left showing nothing; one still showing a page keeps it.
    if (!isVisible() || Preview->MainPageNumber() < 0) Shut();
    return false;
}

void TFseparato::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && WindowKind == TReaderWindowKind::Popup &&
        !Closing && isVisible())
        PostClose();
}

bool TFseparato::eventFilter(QObject* watched, QEvent* event) {
    if (following_ && (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange)) {
        auto* w = qobject_cast<QWidget*>(watched);
        const Qt::WindowType type = w ? w->windowType() : Qt::Widget;
        if (w && w != this && w->isWindow() && (type == Qt::Window || type == Qt::Dialog)) otherWindowForward_ = true;
    }
    if (event->type() == QEvent::MouseButtonRelease && WindowKind == TReaderWindowKind::Popup && !Closing) {
        // A click in the pop-up closes it once the click's link is followed.
        // Twice deferred, so a link the click posts is followed first.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this)
            QMetaObject::invokeMethod(
                this, [this] { PostClose(); }, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tavora
