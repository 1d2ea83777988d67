// The editor component: one page of a hypertext, alone in one frame or as
// the frameset its frame map describes, with the active control that the
// main window's commands act on, link following, the page history, the
// automatic advance of presentations, and the editing services (clipboard,
// search, spell check, positions, printing) routed to the active control.
//
// Work that a control asks for from inside its own event (follow a link,
// focus the active control, delete a squeezed frame, show the page again)
// is queued on this component and runs after that event: a control being
// rebuilt is never focused or deleted from inside its own handler, and the
// queued work dies with the component.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "editor/uOKWbackup.h"
#include "editor/uOKWpageSpell.h"
#include "editor/widgets/uOKWframe.h"
#include "foundation/u3Const.h"
#include "platform/Clock.h"

class QMenu;

namespace tavora {

class TOKWTextAttributes;
class TOKWParaAttributes;
class TRvSingleTimer;

// Set while the presentation viewer is paused: no frameset of the program
// advances to its next page meanwhile.
inline bool PresentationPaused = false;

// ---- seams filled in by higher layers ----

// The print options the page printer takes from the option store.
struct TPagePrintOptions {
    bool textBlack = false;          // "printasblack"
    bool pageBackground = false;     // "printsf"
    bool tableBackground = true;     // "printsft"
    std::int32_t imageScale = 2500;  // "printscale"
};

// A printer error: the component reports it with the printer error box.
class EPrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The page printer and its settings (the printing layer installs one; tests
// a fake). Printing gets a copy of the page that belongs to no document.
class IFramePrinter {
public:
    virtual ~IFramePrinter() = default;
    // Restores the printer profile; false when the printer or a value is missing.
    virtual bool LoadSettings(const std::string& profile) = 0;
    // The printer setup dialog; false when cancelled.
    virtual bool RunPrinterSetup() = 0;
    virtual void SaveSettings() = 0;
    // Prints the page; raises EPrinterError when the printer fails.
    virtual void PrintPage(TOKWtesto& page, const TPagePrintOptions& options) = 0;
};

// What an entry of a saved position list holds.
enum class TPosListKind : std::uint8_t {
    BoxPosition = 0,  // a place in a text box
    FrameName = 4,    // the name of the frame that held the active box
};

// One entry of a saved position list.
struct TPosListEl {
    TParaCharPos Start{-1, 0};
    TParaCharPos End{-1, 0};
    TPosListKind Kind = TPosListKind::BoxPosition;
    std::int32_t Row = -1;  // the table cell the box is; -1 no cell
    std::int32_t Column = 0;
    std::string FrameName;
};

// The page a frameset editor showed, taken off it while a window or command
// changes the document under it (TOKWCustomFrameSet::PutPageAside), and
// what showing it again needs to give it back as the user left it: caret
// and selection, the modified mark, and the undo steps recorded on its
// pages, which stay while it is away.
struct TPageAsidePlace {
    std::int32_t page = -1;  // -1: nothing was put aside
    bool pageModified = false;
    std::vector<TPosListEl> positions;
    // Each page it showed (the main page and those of its frames), as the
    // chains of its undo steps name it.
    struct TShownPage {
        std::int32_t undoIndex = -1;     // its place in the editor's page registry
        std::int32_t text = -1;          // the page text shown
        std::string frame;               // the name of the frame it stood in
        std::vector<std::int32_t> body;  // the chain of its body box
        std::int32_t firstBody = -1;     // the body's first paragraph after the header lines
        // Its registry held controls besides the body (tables, their cells,
        // pictures): shown again, the page makes them anew, under other
        // numbers and as other objects, so steps naming them cannot stay.
        bool heldObjects = false;
    };
    // Steps went when the page was shown again (it was read anew): the
    // caller tells the user.
    bool stepsDropped = false;
    std::vector<TShownPage> pages;
    std::int32_t caretPage = -1;  // the registry place of the page that held the caret
};

// What a link showed in a frame of the page shown, enough to show it there
// again: the frame's name, the object's id (-1 none), the anchor and how it
// was shown (0 the page alone, 1 with its own frameset).
struct TFrameVisit {
    std::string frame;
    std::int32_t object = -1;
    std::int32_t anchor = -1;
    int mode = 0;
    bool operator==(const TFrameVisit&) const = default;
};
// The frames that links filled since the page was shown, oldest first; a
// frame filled again keeps only its last visit.
using TFrameTrail = std::vector<TFrameVisit>;

// A page the hypertext no longer has: deleted, its object staying in its
// slot, marked free, for the windows that still hold it. Whatever
// turns a link, a history place or a timed change into a page asks this
// first; such a page is never shown (it would show as an empty page).
bool IsGonePage(const TOKWset* set, std::int32_t page);
bool IsGonePage(const TOKWoggetto* object);
// Tells the user that the page asked for is gone and the page shown stays.
void TellPageGone();

class TOKWCustomFrameSet : public TOKWFramePanel, public IBoxFrameSet {
    Q_OBJECT
public:
    // measurer: text measuring for every page (a shared one when nullptr).
    explicit TOKWCustomFrameSet(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TOKWCustomFrameSet() override;

    // ---- linking ----
    TOKWset* LinkedOKWset() const { return hypertext_; }
    void SetLinkedOKWset(TOKWset* value);
    // The linked hypertext is being destroyed: closes its pages and forgets
    // it without any event (as if linked to none).
    void LetGoOfHypertext();
    TRvSpellChecker* Checker = nullptr;
    std::int32_t FrameSetIndex() const;
    TUndoFrameSet* UndoFrameSet() const;
    ITextMeasurer* Measurer() const { return measurer_; }

    // ---- settings ----
    bool ShowNested() const { return showNested_; }
    void SetShowNested(bool value);
    bool SaveOnExit() const { return saveOnExit_; }
    virtual void SetSaveOnExit(bool value);
    bool IsShowingTmpFrameSet() const { return tmpFrameSet_; }
    virtual void SetShowingTmpFrameSet(bool value);
    bool TmpFrameSetEnabled() const { return tmpEnabled_; }
    void SetTmpFrameSetEnabled(bool value);
    bool AutoJump() const override { return autoJump_; }
    void SetAutoJump(bool value);
    bool ShowBoundaries() const { return showBoundaries_; }
    void SetShowBoundaries(bool value);
    void SetReadOnly(bool value) override;
    void SetBarMode(TFrameBarMode mode) override;
    void SetBarWidth(int value) override;
    bool ActivePreview = false;
    bool WrapperMode = false;
    bool RecordHistory = false;
    bool AutoEngQuote = false;
    bool AutoSpell = false;
    bool NoFocus = false;
    bool FloatingMode = false;
    bool SwitchingPreview = false;
    TRvSearchTypes Search = 0;
    // The hint of the bars that are dragged to make frames.
    std::string HintMoveToCreate;
    void SetFrameBarHint(const std::string& hint);
    // Milliseconds per unit of a page's automatic-advance delay.
    std::int32_t DelayUnit = 1000;
    IFramePrinter* Printer = nullptr;

    // Pop-up menus per kind of control (nullptr: none).
    QPointer<QMenu> MenuSpell, MenuSpecLink, MenuGenLink, MenuInactive, MenuTable, MenuTableChild, MenuFrame,
        MenuFrameChild;
    // Page objects' menus, by TObjectPopup.
    QPointer<QMenu> ObjectMenus[9];
    // Placeholders of anchors show their icon in preview.
    bool ShowAnchorsInPreview = false;

    // ---- events ----
    using TControlEvent = std::function<void(TOKWCustomFrameSet& sender, QObject* control)>;
    using TLinkEvent = std::function<void(TOKWCustomFrameSet& sender, QObject* control, TOKWoggetto* object)>;
    using TNotify = std::function<void(TOKWCustomFrameSet& sender)>;
    using TFrameEvent = std::function<void(TOKWCustomFrameSet& sender, QObject* frame)>;
    TControlEvent OnSelectionChange, OnEditStart, OnEditStop, OnRulerPosChanged;
    std::function<void(TOKWCustomFrameSet&, TOKWoggetto*)> OnProperties;
    // The control pasted on, the image object (nullptr: a new one to make);
    // `placed` (may be left empty) runs once the caller placed the object.
    std::function<void(TOKWCustomFrameSet&, QObject*, TOKWoggetto*&, std::function<void()>& placed)> OnImageFromClip;
    TLinkEvent OnDoLink;
    std::function<void(TOKWCustomFrameSet&, TOKWoggetto*, std::string&)> OnGetHint;
    std::function<void(TOKWCustomFrameSet&, const std::vector<std::string>&, TOKWbox*)> OnDropFile;
    TFrameEvent OnFrameSetChanged, OnClickFrame;
    TNotify OnPageChanged, OnPageChanging, OnAddStyle;
    // A frame of the page shown now shows what a link gave it (the main
    // page stays): a place of its own for the histories.
    TNotify OnFramePageShown;
    // Page `page` is being deleted. The editor has let go of it already
    // (shown: it showed the page and now shows none) and has dropped it from
    // its own history. The page is still in the hypertext: a handler forgets
    // the number and posts whatever it shows next.
    std::function<void(TOKWCustomFrameSet&, std::int32_t page, bool shown)> OnPageDeleted;
    // Whether the editor shows page `page`, as its main page or in a frame.
    bool ShowsPage(std::int32_t page);
    // Lets go of a page being deleted (see OnPageDeleted).
    void PageGoing(std::int32_t page);

    // ---- pages ----
    std::int32_t MainPageNumber() const { return mainPage_; }
    virtual void SetMainPageNumber(std::int32_t value);
    bool ShowPage(std::int32_t value);
    void Clear();
    TOKWtesto* GetMainPageObject() const;
    // Queues: clear, then show the page (-1: the page shown).
    void PostReload(std::int32_t page = -1);
    const std::vector<TOKWpage*>& GetShownPages();
    // Takes the page shown off the editor (its edits go into the hypertext)
    // and remembers it in `place`; nothing (page -1) when none is shown.
    void PutPageAside(TPageAsidePlace& place);
    // Writes the pages shown (and the frame layout they stand in) into the
    // hypertext while they stay shown, as leaving them would: nothing is
    // made anew, so the caret, the controls and every undo step stay. False,
    // with nothing written, where that cannot be done in place (a new page
    // in a frame, a page shown twice, an editor that does not save): the
    // caller puts the page aside and brings it back instead.
    bool StoreShownPages();
    // Shows the page of `place` again, unless it was deleted meanwhile, with
    // the caret and modified mark it had. The undo steps of each page that
    // stands again where it stood move with its body text when its header
    // got more or fewer lines; those of a page not shown again as it was,
    // or holding tables or pictures (made anew when it is shown again), go,
    // each with every older step. False when the page is not shown.
    bool BringPageBack(TPageAsidePlace& place);
    // Runs `change` (how page `page` is framed) with the page put aside when
    // it is shown, here or in a frame, and brings it back marked changed.
    void ChangeShownPage(std::int32_t page, const std::function<void()>& change);
    void ReplacePageNumber(std::int32_t oldNumber, std::int32_t newNumber);
    void ListObjects(TOggettiHel kind, std::vector<std::pair<std::string, TOKWoggetto*>>& list);
    std::int32_t GoToContentsPage();
    std::int32_t GoToCoverPage();
    bool HasFrames() const { return rootFrame_ && rootFrame_->HasChildFrames(); }
    bool Modified() const { return modified_; }
    void MarkModified() override { modified_ = true; }
    bool IsModified() const override { return modified_; }
    // The document was saved or replaced: nothing shown is modified now.
    void ClearModified() { modified_ = false; }
    bool ShowPageFailed = false;
    bool ProgramClosing = false;
    bool AutoAdvancing = false;
    // True while the page-changed notification runs.
    bool ChangingPage() const { return changingPage_; }
    // A run that goes through many pages (a replace over the hypertext)
    // holds the announcements: the listeners (page number, history,
    // remarks, the search window) hear OnPageChanging before the first page
    // change and OnPageChanged once, when the last hold is released, for the
    // page shown then; OnSelectionChange (the tool bars, the undo controls)
    // likewise comes once, after it, for the control active then. Holds
    // nest.
    void HoldPageAnnouncements();
    void ReleasePageAnnouncements();
    TOKWoggetto* FrameMap() const { return frameMap_; }

    // ---- layout ----
    // ".frm" content of the frameset shown; nothing for a single page.
    void SaveLayout(TStream& stream, TLayoutPages mode);
    // Reads a layout: every leaf shows an empty page (numbers cleared with
    // clearPages). A damaged stream keeps the frames that were there.
    bool LoadLayout(TStream& stream, bool clearPages);
    std::unique_ptr<TOKWoggetto> CreateFrameMapObject();
    // Stores the layout into the page's frame map (made or released as
    // needed); the map's index, -1 none.
    std::int32_t StoreFrameMap();

    // ---- active control and focus ----
    QObject* ActiveControl() const { return active_; }
    QObject* LastActiveControl() const { return lastActive_; }
    void SetActiveWidget(QObject* control);
    TOKWboxView* GetActiveBox() const;
    TOKWboxView* GetMainPageBox() const;
    void FocusActiveControl(int attempt);
    void DefocusActiveControl();
    void SelectFrame(TOKWFrame* frame);
    TOKWFrame* SelectedFrame() const { return selectedFrame_; }
    void AddStyle();
    std::string GetObjectHint(TOKWoggetto* object);

    // ---- links and navigation ----
    void PostLink(QObject* sender, TOKWoggetto* object);
    void JumpToPage(std::int32_t id);
    std::int32_t ShowPreviousPage();
    std::int32_t GoBack();
    bool GoToAnchor(std::int32_t anchor);
    // The pages of the back history, oldest first.
    std::vector<std::int32_t> History() const;
    const TFrameTrail& FrameTrail() const { return frameTrail_; }
    // Shows every visit of the trail again in the page shown, in order,
    // without adding to the history; a frame no longer there is skipped.
    void ShowFrameTrail(const TFrameTrail& trail);
    // Shows the page as a history entry left it: afresh when it or its
    // frames differ from what is shown, then the trail's frames.
    void ShowPlace(std::int32_t page, const TFrameTrail& trail);
    TOKWFrame* FindFrameByName(const std::string& name);
    bool SelectFrameByName(const std::string& name);
    bool ShowInFrame(TOKWFrame* frame, TOKWoggetto* object, std::int32_t anchor, int mode);
    bool ShowInPageFrame(TOKWpage* page, TOKWoggetto* object, std::int32_t anchor, int mode);
    bool ShowInNamedFrame(const std::string& frameName, TOKWoggetto* object, std::int32_t anchor, int mode);
    // The control that posted the last link (read by the text export).
    QObject* LastLinkSender() const { return lastLinkSender_; }
    bool AdvanceTimerActive() const { return advanceTimer_ && advanceTimer_->Active(); }
    std::int64_t AdvanceInterval() const { return advanceInterval_; }

    // ---- editing services ----
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    bool SelectAll();
    bool ClearSelection();
    TOKWTextAttributes* GetTextAttributes();
    TOKWParaAttributes* GetParaAttributes();
    void GoToTextStart();
    bool FindFirst(const std::string& text);
    bool FindFirstInMainPage(const std::string& text);
    bool FindNext(const std::string& text);
    // Whether the page of `box` holds `text` before `pos` in it (a search
    // from the page start would find it there first). Selects nothing.
    bool FoundBefore(const std::string& text, TOKWboxView* box, TParaCharPos pos);
    void RestartAutoSpell();
    // Switches the background check on (the page shown is checked again
    // from the start) or off.
    void SetAutoSpellCheck(bool value);
    void SpellCheckPage();
    void SpellCheckDocument();
    void SavePositions(std::vector<TPosListEl>& list);
    // `into`: the page the caret goes back into when the caller knows it;
    // otherwise the frame the list names.
    void RestorePositions(std::vector<TPosListEl>& list, TOKWpage* into = nullptr);
    void PrintPage(bool showDialog, QObject* sender);
    void SaveTextToStream(TStream& stream);
    void ScheduleMultimediaStart();
    // A media start is scheduled and has not run yet.
    bool MultimediaStartPending() const;
    // Runs the interactive spell check of a page (the checker's dialog); the
    // default runs the linked checker's dialog. Tests replace it.
    std::function<bool(TOKWpageSpell& page, bool multiPage)> RunSpellDialog;
    // The spell and search state of a page of this component.
    static TOKWpageSpell* PageSpellOf(TOKWpage* page);

    // ---- IBoxFrameSet ----
    void EditStart(TDragCustomControl* control) override;
    void EditStop(TDragCustomControl* control) override;
    void SetActiveControl(TOKWbox* box) override;
    void RulerPosChanged(TOKWbox* box) override;
    void NoteLastActiveBox(TOKWbox* box) override;
    void PostLink(TOKWoggetto* link, TOKWbox* box) override;
    // The link under the last right click in a text box: the link pop-ups
    // act on it.
    TOKWoggetto* PopupLink = nullptr;
    void SetCurrentLink(TOKWoggetto* link) override { PopupLink = link; }
    bool Enabled() const override { return isEnabled(); }
    bool Wrapper() const override { return WrapperMode; }
    QMenu* PopupInactive() override { return MenuInactive; }
    QMenu* PopupSpecLink() override { return MenuSpecLink; }
    QMenu* PopupGenLink() override { return MenuGenLink; }
    QMenu* PopupSpell() override { return MenuSpell; }
    QMenu* DropMenu() override { return dropMenu_; }
    void DropFiles(const std::vector<std::string>& files, TOKWbox* box) override;
    TOKWoggetto* ImageFromClipboard(std::function<void()>* placed = nullptr) override;
    TRvSpellChecker* LinkedSpellChecker() override { return Checker; }
    void SpellCheckFrom(TOKWbox* box, TParaCharPos pos) override;
    void FocusFrameSet() override;

    bool AutoSpellCheck() const override { return AutoSpell; }
    bool TypographicQuotes() const override { return AutoEngQuote; }
    bool IsReadOnly() const override { return readOnly_; }
    bool SwitchingToPreview() const override { return SwitchingPreview; }
    bool SwitchingToReadOnly() const override { return SwitchingPreview; }
    TRvSearchTypes SearchOptions() const override { return Search; }
    QMenu* ObjectPopup(TObjectPopup which) override;
    void ShowProperties(TOKWoggetto* object) override;
    bool AnchorPreview() const override { return ShowAnchorsInPreview; }
    // Makes the box the active control and focuses it (search results).
    void FocusBox(TOKWbox& box);

    // The root frame of a frameset component, which settings pass to.
    void FrameSetChanged(QObject* sender);
    void ClearActiveIfInside(QWidget* widget);
    // A page made for one of this component's frames: linked, registered
    // for undo chains and given its spell and search state.
    TOKWpage* MakePage(QWidget* parent, TOKWFrame* frame);
    // Copies what the active control holds (a text box its selection, a page
    // object itself as a character of its box); the box that copied, or
    // nullptr when nothing was copied.
    TOKWboxView* CopyActive();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class TOKWFrame;
    class TUndoLink;
    void HandleLink(QPointer<QObject> sender, TOKWoggetto* object, TOKWset* set);
    void AdvanceTick();
    void StopAdvance();
    void ClearView();
    TOKWFrame* NewRootFrame();
    // The root's bars, which split it, shown exactly while frames are shown.
    void ArrangeRootBars(TOKWFrame& root);
    void BuildRootForPage(TOKWtesto* page);
    bool BuildRootFromMap(TOKWtesto* page);
    // Makes `root` the root frame filling the component; answers the one it
    // replaces (the caller frees it once its pages are dealt with).
    TOKWFrame* InstallRoot(TOKWFrame* root);
    // A layout tree ready to be read: a new root record, this hypertext.
    void PrepareLayoutTree(TNonVisCornice& tree);
    // A new root frame built from a layout tree and laid out; with pageName
    // the root is named after the page shown. Answers the replaced root.
    TOKWFrame* InstallRootFromTree(const TNonVisCornice& tree, bool pageName);
    void AppendHistory();
    // A link filled the frame: the place before goes into the back history,
    // the visit into the trail.
    void FrameVisited(const TFrameVisit& visit, std::int32_t pageBefore, TFrameTrail trailBefore);
    TOKWpage* PageOfControl(QObject* control) const;

    TOKWset* hypertext_ = nullptr;
    ITextMeasurer* measurer_;
    std::unique_ptr<TUndoLink> undo_;
    bool showNested_ = true;
    bool saveOnExit_ = false;
    bool tmpFrameSet_ = false;
    bool tmpEnabled_ = false;
    bool autoJump_ = true;
    bool showBoundaries_ = true;
    bool modified_ = false;
    bool nestedDisplay_ = false;
    bool showingPage_ = false;
    bool changingPage_ = false;
    int announcementsHeld_ = 0;
    bool changingTold_ = false;      // OnPageChanging ran during the hold
    bool changedPending_ = false;    // OnPageChanged is owed at the release
    bool selectionPending_ = false;  // and OnSelectionChange
    bool goingBack_ = false;
    bool savedReadOnly_ = false, savedSaveOnExit_ = false;
    std::int32_t savedMainPage_ = -1;
    std::int32_t mainPage_ = -2;
    TOKWoggetto* frameMap_ = nullptr;
    QPointer<QObject> active_;
    QPointer<QObject> lastActive_;
    QPointer<QObject> lastLinkSender_;
    QPointer<TOKWFrame> selectedFrame_;
    QPointer<QMenu> dropMenu_;
    struct THistoryPlace {
        std::int32_t page;
        TFrameTrail trail;
    };
    std::vector<THistoryPlace> history_;
    TFrameTrail frameTrail_;
    std::vector<TOKWpage*> shownPages_;
    TClockTimerPtr advanceTimer_;
    std::int64_t advanceInterval_ = 0;
    // The object the timed page change goes to, by id: looked up when the
    // time comes, as the page may be gone or stored anew meanwhile.
    std::int32_t advanceTarget_ = -1;
    TRvSingleTimer* multimediaTimer_ = nullptr;
};

// The component under the names the main window and the dialogs place.
using TInsiemeCornici = TOKWCustomFrameSet;
using TOKWframeSet = TOKWCustomFrameSet;

// Holds a frame set's page announcements for its lifetime.
class TPageAnnouncementsHeld {
public:
    explicit TPageAnnouncementsHeld(TOKWCustomFrameSet& frameSet) : frameSet_(frameSet) {
        frameSet_.HoldPageAnnouncements();
    }
    ~TPageAnnouncementsHeld() { frameSet_.ReleasePageAnnouncements(); }
    TPageAnnouncementsHeld(const TPageAnnouncementsHeld&) = delete;
    TPageAnnouncementsHeld& operator=(const TPageAnnouncementsHeld&) = delete;

private:
    TOKWCustomFrameSet& frameSet_;
};

}  // namespace tavora
