// "Search:": the modeless search window. It finds pages by keyword, finds a
// word (with "and" and "or" terms for the pages) in the page shown or in the
// following pages of the hypertext, lists the pages that meet the terms, and
// replaces a word once, in the page or through the hypertext.
//
// Two contexts: the main editor (one window kept by the main window; target
// = the main window's editor, choices under "finds"), or a raw-HTML panel
// (each window owning such a panel makes its own, sets OwnerPanel and, to go
// on through its further objects, OnContinue; choices under "wfinds"). In a
// panel context the keyword tab, the terms and the page lists are hidden.
//
// F3 and F4 are shortcuts of this window only; while it is active the main
// window's own shortcuts (F3, F4, Cut, Copy, Paste) do not reach it, so the
// fields keep their ordinary clipboard keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/controls/KeptDialog.h"
#include "foundation/u3Const.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tavora {

class TOKWCustomFrameSet;
class TOKWListView;
class TOKWboxView;
class TOKWset;
class TRadioGroup;
class TWrapperPanel;

namespace searchtext {
inline constexpr const char* SearchInPage = "&Search in page  F3";
inline constexpr const char* ContinueInPage = "&Continue in page  F3";
inline constexpr const char* PageSearchComplete = "Page search complete";
inline constexpr const char* HypertextSearchComplete = "Hypertext search complete";
inline constexpr const char* PageReplaceComplete = "Page replace complete";
inline constexpr const char* PageReplaceNoneAfterCaret =
    "Nothing replaced after the caret; the page holds the word before it. The caret is now at the page start: "
    "Replace all again to replace there";
inline constexpr const char* HypertextReplaceComplete = "Hypertext replace complete";
// What a replace through the hypertext did: how many, and which pages it went
// through (the pages before `firstPage` when it did not start at page 0).
// `leftBeforeCaret`: the page the run began on still holds the word before
// the caret it began at.
std::string HypertextReplaceReport(std::int32_t replaced, std::int32_t firstPage, std::int32_t stoppedOn,
                                   bool cancelled, bool leftBeforeCaret = false);
// The user stopped the run after page `stoppedOn`: what was replaced stays.
std::string HypertextReplaceStoppedReport(std::int32_t replaced, std::int32_t firstPage, std::int32_t stoppedOn);
// A replace in the page that went from a place inside it: what it did, and
// that the word is still there before that place.
std::string PageReplaceBeforeCaretLeft(const std::string& word, std::int32_t replaced);
// A word found where it could not be replaced: the replace stopped there.
std::string ReplaceStuckReport(const std::string& word, std::int32_t replaced);
inline constexpr const char* NoKeywords = "No keywords defined. Please use \"Hypertext >Keywords\" to define keywords.";
}  // namespace searchtext

class TFcerca : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFcerca(QWidget* parent = nullptr);
    ~TFcerca() override;

    // ---- context (set by the creator before the window is shown) ----
    TWrapperPanel* OwnerPanel = nullptr;
    // Loads the owner's next object into the panel; done when none is left.
    std::function<void(QObject* sender, bool& done)> OnContinue;
    // The editor searched: set at every show (the tool-bar search box sets
    // it itself).
    TOKWCustomFrameSet* TargetFrameSet = nullptr;
    std::string OptionsSection = "finds";
    TRvSearchTypes SearchFlags = 0;
    std::int32_t ChosenKeyword = -2;
    bool PanelContext() const { return OwnerPanel != nullptr; }

    // ---- controls ----
    QTabWidget* Tabs = nullptr;
    QWidget *TSkey = nullptr, *TSparola = nullptr, *TSsost = nullptr;
    QWidget* PanelTit = nullptr;
    QLabel* LabelTit = nullptr;
    // keyword tab
    QLineEdit* EpageSearch = nullptr;
    TOKWListView* OKWListViewKW = nullptr;
    QLabel* LabelPag = nullptr;
    TOKWListView* OKWListViewPag = nullptr;
    // word tab
    QComboBox *Eterm1 = nullptr, *Eterm2 = nullptr, *Eterm3 = nullptr, *Eterm4 = nullptr;
    QWidget* PanelOperators = nullptr;
    QPushButton *Bcancel = nullptr, *BCNellaPagina = nullptr, *BContinuaNellOndixtesto = nullptr, *BAllHtml = nullptr,
                *BAllMeeting = nullptr;
    QCheckBox *CBcaps1 = nullptr, *CBcomp1 = nullptr;
    TOKWListView* OKWListViewPagPar = nullptr;
    // replace tab
    QComboBox *EsostSrc = nullptr, *EsostDest = nullptr;
    QPushButton *Bcerca2 = nullptr, *Bsost = nullptr, *BsostTutte = nullptr, *BSostTutteOndixtesto = nullptr,
                *BSostAllHtml = nullptr;
    QCheckBox *CBconferma = nullptr, *CBconfT = nullptr, *CBcaps = nullptr, *CBcomp = nullptr;
    TRadioGroup* RGparti = nullptr;

    // ---- what the main window calls ----
    void SaveOptions();
    // After a page change of the editor.
    void ResetPageSearch();
    // After a document was loaded (main context).
    void ReloadKeywords();
    // Program options applied: hidden, then stay-on-top or normal.
    void ApplyStayOnTop(bool onTop);

    // ---- commands ----
    void ApplySearchOptions();
    void BCNellaPaginaClick();
    void BContinuaNellOndixtestoClick();
    void BAllMeetingClick();
    void KeywordReturn();
    void KeywordClick();
    // A page chosen in the keyword tab's list or the criterion list.
    void PageListClick(TOKWListView* list);
    void BsostClick();
    void Bcerca2Click();
    void BsostTutteClick();
    void BSostTutteOndixtestoClick();
    void BcancelClick();
    // F3 / F4 as the window's keys run them.
    void KeyF3();
    void KeyF4();
    // The window was activated (main context: the Replace tab follows the
    // editor's read-only state).
    void Activated();

    // Ends a replace through the hypertext after the page it is on (its
    // progress window's Stop).
    void StopRun();

    // The combo's list of earlier entries.
    static void AddToHistory(QComboBox* combo);

protected:
    void Shown() override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window as well: the choices are kept then too.
    void done(int result) override;
    void changeEvent(QEvent* event) override;

private:
    TOKWset* Set() const;
    bool ReadOnlyTarget() const;
    bool TargetShowsText() const;
    std::string Bytes(const QComboBox* combo) const;
    void SetStatus(const std::string& text);
    void SetReady(bool ready);
    void CallContinue(bool& done);
    void SearchFollowingPages();
    void ContinueInOwner();
    // How a replace over one text ended.
    enum class TReplaceEnd : std::uint8_t {
        Done,       // nothing more found
        Cancelled,  // the user said Cancel
        Stuck,      // a place was found that could not be replaced
    };
    // Where a run began: the box and the end of its selection.
    struct TStartPlace {
        TOKWboxView* box = nullptr;
        std::int32_t para = 0, character = 0;
    };
    TStartPlace StartPlace() const;
    // The page of the run still holds the word before where it began.
    bool HoldsBeforeStart(const std::string& word, const TStartPlace& start) const;
    // Replaces every following occurrence in the target's text, counting
    // them in `replaced_`. `skipFind` replaces the selection first (the
    // panel's continuation found it already).
    TReplaceEnd ReplaceAllInText(const std::string& word, const std::string& replacement, const std::string& question,
                                 bool skipFind);
    // Replaces what the search selected in the target's active box; false
    // when nothing was replaced.
    bool ReplaceSelection(const std::string& replacement);
    void TermEdited(QComboBox* source);
    void ShowTitleStrip(const QString& text);
    void LoadOptions();
    void ApplyContext();
    void SyncBoxes(QCheckBox* from, QCheckBox* to);
    void SetPageButtonCaption(const char* caption);

    // The progress of a run through the pages: a modal window with Stop,
    // shown once the run has lasted a second.
    class TRunProgress {
    public:
        TRunProgress(QWidget* parent, std::int32_t pages, std::function<void()> stop);
        ~TRunProgress();
        void Show(std::int32_t page, std::int32_t replaced);

    private:
        QWidget* parent_;
        std::int32_t pages_;
        std::function<void()> stop_;
        std::int64_t startMs_ = 0;
        std::int64_t shownMs_ = 0;  // the dialog's last update
        std::unique_ptr<QProgressDialog> dialog_;
    };

    bool running_ = false;
    bool stopRequested_ = false;
    bool syncing_ = false;
    std::int32_t replaced_ = 0;
};

}  // namespace tavora
