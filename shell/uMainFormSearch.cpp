// The search commands of the main window: the one search window of the main
// editor, the repeat keys, the help-mode search box, the keyword search that
// reader windows and special links ask for, and the link explorer.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QComboBox>

#include "dialogs/widgets/u3ricerca.h"
#include "dialogs/widgets/u3trovaF.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/CodePageInfo.h"
#include "foundation/u3Utils.h"
#include "platform/Environment.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {
// These keys go into the "tavoraFeature" property of the actions and into SetFeatureBuilt, so both
// places have to use the same one.
constexpr const char* fSearch = "search";
constexpr const char* fExplorer = "explorer";

// Qt hides a window when its flags change, so one that was visible is shown again. One that was
// hidden stays hidden and only carries the new flag.
void SetOnTop(QWidget* window, bool onTop) {
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) window->show();
}
}  // namespace

TFcerca* TMainForm::SearchWindow() const { return search_.data(); }

TFricerca* TMainForm::LinkExplorer() const { return explorer_.data(); }

void TMainForm::ConnectSearchCommands() {
    const struct {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"SearchFind", [this] { Cercasostituisci1Click(); }},
        {"SearchReplace", [this] { OpenSearchWindow(2); }},
        {"SearchBoolean", [this] { OpenSearchWindow(1); }},
        {"SearchKeyword", [this] { CercaKeyButtonClick(Action("SearchKeyword")); }},
        {"CercaKeyButton", [this] { CercaKeyButtonClick(Action("CercaKeyButton")); }},
        {"SearchAgainPage", [this] { Ripetiultimaricerca1Click(); }},
        {"SearchAgainHypertext", [this] { Ripetinellondixtesto1Click(); }},
    };
    // A name without an action is skipped, along with its handler. connect keeps its own copy of
    // run, so the table may go out of scope when this method returns.
    for (const auto& c : commands) {
        QAction* action = Action(c.name);
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(fSearch));
        connect(action, &QAction::triggered, this, c.run);
    }
    SetFeatureBuilt(fSearch);
    for (const char* name : {"HypertextSearch", "HypertextLinkDiagram"}) {
        QAction* action = Action(name);
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(fExplorer));
        const bool explore = FromUtf8(name) == "HypertextLinkDiagram";
        // explore is captured by value because it belongs to one pass of the loop: true for the
        // link diagram, false for the search item.
        connect(action, &QAction::triggered, this, [this, explore] {
            if (!HelpMode && !LowResourcesStop(true)) OpenLinkExplorer(explore);
        });
    }
    SetFeatureBuilt(fExplorer);

    KeywordSearch = [this](QObject* sender) { CercaKeyButtonClick(sender); };
    HelpSearch = [this](const QString& text) { HelpSearchEnter(text); };
    SearchRunning = [this] { return explorer_ && explorer_->Busy(); };
    connect(this, &TMainForm::closed, this, [this] {
        if (search_) search_->SaveOptions();
    });
    if (TOKWCustomFrameSet* frameSet = FrameSet()) {
        // The earlier handler is moved out and called first, so the listeners already attached see
        // the new page before the page search starts over. Assigning without this chain would cut
        // them off.
        auto changed = std::move(frameSet->OnPageChanged);
        frameSet->OnPageChanged = [this, changed](TOKWCustomFrameSet& sender) {
            if (changed) changed(sender);
            if (search_) search_->ResetPageSearch();
        };
    }
    // What runs in the explorer reads the document being replaced: it ends
    // before the document goes.
    TOKWset& set = mainOKWset();
    auto before = std::move(set.OnBeforeNew);
    set.OnBeforeNew = [this, before](TOKWset& sender) {
        if (before) before(sender);
        if (explorer_) explorer_->MarkOutOfDate();
    };
    // A save reads the document back and makes its objects anew.
    auto beforeSave = std::move(set.OnBeforeSave);
    set.OnBeforeSave = [this, beforeSave](TOKWset& sender) {
        if (beforeSave) beforeSave(sender);
        if (explorer_) explorer_->MarkOutOfDate();
    };
}

// Tab 0 is the keyword page, 1 the word page, 2 the replace page; any other number, such as 5 or
// -1, falls back to 1. The window is built at the first call and reused while it exists, so
// SearchOnTop is read here only for a new one.
void TMainForm::OpenSearchWindow(int tab) {
    if (LowResourcesStop(true)) return;
    if (!search_) {
        search_ = new TFcerca(this);
        AddFreeableWindow(search_);
        search_->setWindowFlag(Qt::WindowStaysOnTopHint, SearchOnTop);
    }
    QWidget* pages[] = {search_->TSkey, search_->TSparola, search_->TSsost};
    search_->Tabs->setCurrentWidget(pages[tab < 0 || tab > 2 ? 1 : tab]);
    search_->show();
    search_->raise();
    search_->activateWindow();
}

void TMainForm::CercaKeyButtonClick(QObject* sender) {
    // The tool button of a hypertext without keyword slots opens the word
    // tab; the menu item and the other windows always the keyword tab.
    const bool button = sender && sender == Action("CercaKeyButton");
    OpenSearchWindow(button && mainOKWset().Count(keyword) == 0 ? 1 : 0);
}

// Builds the window itself because SetOnTop needs one before OpenSearchWindow runs. That call then
// finds it present and leaves the flag set here, which follows the maximized state instead of
// SearchOnTop.
void TMainForm::Cercasostituisci1Click() {
    if (LowResourcesStop(true)) return;
    if (!search_) {
        search_ = new TFcerca(this);
        AddFreeableWindow(search_);
    }
    SetOnTop(search_, isMaximized());
    OpenSearchWindow(1);
}

void TMainForm::Ripetiultimaricerca1Click() {
    if (!search_) {
        Cercasostituisci1Click();
        return;
    }
    TOKWCustomFrameSet* editor = FrameSet();
    const bool readOnly = !editor || editor->IsReadOnly();
    if (search_->Tabs->currentWidget() != search_->TSsost) {
        // A target chosen earlier is kept; the main editor only fills an empty one.
        if (!search_->TargetFrameSet) search_->TargetFrameSet = editor;
        search_->BCNellaPaginaClick();
    } else if (!readOnly) {
        search_->BsostClick();
    }
}

// Works like the page repeat but continues through the hypertext. With the replace page in front
// and a read-only document, it brings the word page forward and starts no search.
void TMainForm::Ripetinellondixtesto1Click() {
    if (!search_) {
        Cercasostituisci1Click();
        return;
    }
    TOKWCustomFrameSet* editor = FrameSet();
    const bool readOnly = !editor || editor->IsReadOnly();
    if (search_->Tabs->currentWidget() != search_->TSsost) {
        if (!search_->TargetFrameSet) search_->TargetFrameSet = editor;
        search_->BContinuaNellOndixtestoClick();
    } else if (readOnly) {
        search_->Tabs->setCurrentWidget(search_->TSparola);
        search_->show();
        // This restores the main window, not the search window, when the latter does not stay on
        // top.
        if (!search_->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) showNormal();
    }
}

// Searches through the search window's controls without showing it. The result is false for an
// empty text or when the hypertext search reports its end, otherwise true. Unlike the repeat
// commands, it replaces the target on every search.
bool TMainForm::HelpSearchEnter(const QString& text) {
    if (text.isEmpty()) return false;
    if (!search_) {
        search_ = new TFcerca(this);
        AddFreeableWindow(search_);
    }
    search_->TargetFrameSet = FrameSet();
    search_->Eterm1->setCurrentText(text);
    bool used = true;
    search_->BCNellaPaginaClick();
    // The button's caption tells how the page search went. If it is not ContinueInPage, the search
    // moves on to the hypertext, and the status bar message must be read before another replaces
    // it.
    if (search_->BCNellaPagina->text() != FromUtf8(searchtext::ContinueInPage)) {
        search_->BContinuaNellOndixtestoClick();
        used = statusBar()->currentMessage() != FromUtf8(searchtext::HypertextSearchComplete);
    }
    if (HelpSearchBox) HelpSearchBox->setFocus();
    return used;
}

// Low resources and help mode are checked by the menu handler, not here.
void TMainForm::OpenLinkExplorer(bool explore) {
    if (!explorer_) {
        explorer_ = new TFricerca(this);
        explorer_->setWindowFlag(Qt::WindowStaysOnTopHint, SearchOnTop);
        // The window asks to be freed when it closes; that happens after the
        // closing event, as a queued call of this window.
        explorer_->OnDestroyRequest = [this](TFricerca* window) { PostDestroy(window, 0); };
    }
    if (explore)
        explorer_->ShowExploreTab();
    else
        explorer_->ShowSearchTab();
    explorer_->show();
    explorer_->raise();
    explorer_->activateWindow();
    // A maximized main window is restored to normal size if the explorer does not stay on top.
    if (!explorer_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && isMaximized()) showNormal();
}

// Windows not yet built need nothing here, as they read SearchOnTop when created. The explorer is
// left hidden until OpenLinkExplorer shows it again.
void TMainForm::ApplySearchWindowsOnTop() {
    if (search_) search_->ApplyStayOnTop(SearchOnTop);
    if (explorer_) {
        explorer_->hide();
        explorer_->setWindowFlag(Qt::WindowStaysOnTopHint, SearchOnTop);
    }
}

void TMainForm::SearchWindowsAfterLoad() {
    if (search_) search_->ReloadKeywords();
    if (explorer_) explorer_->MarkOutOfDate();
}

}  // namespace tavora
