// The separate reader window: pages of a hypertext shown read-only in a
// window of their own, opened by special links and named link targets as a
// named window, a new window or a pop-up near the click. It follows the
// links clicked in it, keeps its own page history, takes its size and bars
// from a link's window-settings record, and shows pages of other hypertexts
// from its own copy of them.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/controls/ChildSignals.h"
#include "platform/Clock.h"

class QAction;
class QComboBox;
class QToolBar;

namespace tavora {

class TMainForm;
class TMemoryStream;
struct TLinkViewer;
class TOKWboxView;
class TOKWCustomFrameSet;
class TOKWoggetto;
class TOKWset;

// Where a pop-up of `size` goes for a click at `click` on a screen of
// `screen`: left and top, and the height (smaller only when the window is
// taller than the screen).
QRect PopupPlacement(QPoint click, QSize size, QSize screen);

// How a reader window shows itself: as a new window the size of the main
// window, as a named window without its tool bar, or as a frameless pop-up.
// Keep, given to ShowInReader, leaves a window as it is.
enum class TReaderWindowKind : std::uint8_t { New, Named, Popup, Keep };

class TFseparato : public QMainWindow {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFseparato(TMainForm& main);
    ~TFseparato() override;

    TOKWCustomFrameSet* Preview = nullptr;
    std::unique_ptr<TOKWset> OKWsetWindow;
    QWidget* PanelTools = nullptr;
    QToolBar* ToolbarFile = nullptr;
    QToolBar* ToolbarHistory = nullptr;
    QComboBox* HistoryCombo = nullptr;
    QAction* BPrecedente = nullptr;
    QAction* Bseguente = nullptr;
    QAction* CoverButton = nullptr;
    QAction* SummaryButton = nullptr;
    QAction* CercaKeyButton = nullptr;

    TReaderWindowKind WindowKind = TReaderWindowKind::New;
    bool FullScreen = false;
    bool HistoryEnabled = true;
    bool HistoryBusy = false;
    bool HistoryBeforeSave = true;
    bool Closing = false;
    bool Resizable = true;
    std::array<unsigned char, 22> Settings{};
    int WinWidth = 0, WinHeight = 0;
    std::int32_t SavedPage = -1;
    std::string SavedFileName;

    std::string GetWindowName() const;
    // This window for its own name (unless it is a new window), else the
    // frame of that name, else nullptr.
    QObject* FindTargetFrame(const std::string& name);
    // Names the window and applies a window-settings record (none: all bars).
    void ApplyWindowSettings(const TMemoryStream* stream, const std::string& name);
    bool ShowInReader(QObject* frame, TOKWoggetto* target, std::int32_t anchor, TReaderWindowKind kind, int appearMode);
    void PlacePopupNearClick(TOKWboxView* box);
    void RememberMainDocument();
    void RestoreOwnDocument();
    // Page `page` of the main window's hypertext is being deleted: the
    // history forgets it.
    void ForgetMainPage(std::int32_t page);
    // The main window's hypertext is being saved: its pages going and coming
    // back are no steps; after the save, its entries carry the name it has
    // now (from: the name it had).
    void MainSaveStarted();
    void MainSaveEnded(const std::string& from, const std::string& to);
    // Closes the window after the current event.
    void PostClose();

    void PreviewDoLink(QObject* control, TOKWoggetto* link);
    void PreviewPageChanged();
    void GoToHistoryEntry(int index);
    // The front steps still to run (two after each page shown).
    int FrontStepsLeft() const { return frontLeft_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LinkReaderDocument(const std::string& fileName);
    void OpenOndixLinkInReader(const std::string& link);
    // What this window does for itself when a link is followed in it.
    TLinkViewer LinkViewer();
    void ShowOrRaise();
    void FrontStep();
    void ApplySize();
    // The page shown was deleted: once the deletion is over the window shows
    // a page that exists and says so, or closes when none is left.
    void ShownPageDeleted();

    // Closes a window that shows nothing: its cleanup at once, freed later.
    void Shut();
    // A target this window could not show: a window that was never shown
    // goes (false, for ShowInReader to return).
    bool Refused();
    // Shows page of the document shown, or its cover page when that page is not there.
    void ShowPageOrCover(std::int32_t page);

    TMainForm& main_;
    bool following_ = false;           // a link clicked here is being followed
    bool otherWindowForward_ = false;  // ... and it showed or raised another window
    TClockTimerPtr front_;
    int frontLeft_ = 0;
    std::int32_t frontAnchor_ = -1;
};

}  // namespace tavora
