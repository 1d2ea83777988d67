/*
 * Shows one page of a hypertext, alone or divided into frames, and carries commands, links and
 * undo requests to the right page in it. SetMainPageNumber guards and announces a page turn;
 * ShowPage does the work: it stores or discards the old frames, then builds a new root from the
 * page or from its frame map. Clicks, timer ticks and history steps end in these two or in
 * ShowInFrame, which fills a single frame under temporary read-only display. The state shared
 * throughout is the page number, the frame map, the frame trail and the two remembered controls.
 * Pages borrow the undo registration, so they must be closed before it or the hypertext is let go.
 */
#include "editor/widgets/uOKWframeSet.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/widgets/uDragCustom.h"
#include "foundation/uMessageText.h"
#include "document/uOKWstatus.h"
#include "document/uOKWundo.h"
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWpaste.h"
#include "editor/uOKWtagged.h"
#include "foundation/RvSpellers.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// Framesets constructed without a measurer of their own share this one. It is made at the first
// call and stays until the program ends, so the pointer kept by a component needs no owner.
ITextMeasurer& SharedMeasurer() {
    static TQtTextMeasurer measurer;
    return measurer;
}

// Code placed after a call of this still runs when the callable throws. The callers count on that:
// ReleasePageAnnouncements, for one, resets changingPage_ on the line after the handler.
template <typename F>
void Swallow(F&& f) {
    try {
        f();
    } catch (...) {
        // The component goes on with what it has.
    }
}

// Names are compared after folding only the letters A to Z.
bool SameName(const std::string& a, const std::string& b) {
    // Equal lengths let the loop index both strings with one counter.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Subtracting 32 turns 'a' (97) into 'A' (65). Other bytes pass unchanged, so "_Root"
        // equals "_root", while accented letters must match exactly.
        auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The string is taken by value, so the caller's text keeps its case. HandleLink uses this to find
// "window.print()" however the attribute was written.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// Fills the eight places from the right, four bits a turn, so short numbers keep their leading
// zeros: 26 gives "0000001a". Object ids are passed in as unsigned, and -1 would come out as
// "ffffffff".
std::string Hex8(std::uint32_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) s[std::size_t(i)] = digits[v & 15];
    return s;
}

// The page view a widget lies on, or nullptr.
TOKWpage* PageAround(QObject* o) {
    // The walk begins with the object itself, so a page finds itself. A null start skips the loop
    // and gives nullptr, which lets callers pass an empty remembered control without testing it.
    for (; o; o = o->parent())
        if (auto* page = dynamic_cast<TOKWpage*>(o)) return page;
    return nullptr;
}

// The text box a widget lies in (itself when it is one), or nullptr.
TOKWboxView* BoxAround(QObject* o) {
    for (; o; o = o->parent())
        if (auto* box = dynamic_cast<TOKWboxView*>(o)) return box;
    return nullptr;
}

TOKWboxView* BodyOf(TOKWpage* page) { return page ? page->Body : nullptr; }

}  // namespace

// The component's share of the undo chains: registered with the hypertext,
// answering its questions through the component.
class TOKWCustomFrameSet::TUndoLink : public TUndoFrameSet {
public:
    TUndoLink(TOKWset& set, TOKWCustomFrameSet& owner) : TUndoFrameSet(set), owner_(owner) {}
    void ClearFrames() override { owner_.Clear(); }
    // The frame leaves as void*, so the receiver must cast it back to exactly TOKWFrame*. The
    // class has two bases, and a cast to one of them instead could give a wrong address.
    void* FindFrame(const std::string& name) override { return owner_.FindFrameByName(name); }
    std::int32_t MainPageNumber() const override { return owner_.MainPageNumber(); }
    void SetMainPageNumber(std::int32_t page) override { owner_.SetMainPageNumber(page); }
    // The namespace must be written out: the member function of the same name hides the free one,
    // and without it the call would not reach the walk over the frames.
    void RelayoutFramePages() override { tavora::RelayoutFramePages(&owner_); }
    void ChangeShownPage(std::int32_t page, const std::function<void()>& change) override {
        owner_.ChangeShownPage(page, change);
    }
    // The owner frees this link on the way: nothing may follow the call.
    void HypertextGoing() override { owner_.LetGoOfHypertext(); }
    void PageGoing(std::int32_t page) override { owner_.PageGoing(page); }

private:
    TOKWCustomFrameSet& owner_;
};

// ---------------------------------------------------------------------------
// Construction and linking

TOKWCustomFrameSet::TOKWCustomFrameSet(QWidget* parent, ITextMeasurer* measurer)
    : TOKWFramePanel(parent), measurer_(measurer ? measurer : &SharedMeasurer()) {
    resize(100, 100);
    // Strong focus lets the component take the keyboard by click or Tab, which keyPressEvent needs
    // in order to scroll.
    setFocusPolicy(Qt::StrongFocus);
    dropMenu_ = new QMenu(this);
    dropMenu_->addAction(QStringLiteral("&Move"));
    dropMenu_->addAction(QStringLiteral("&Copy"));
    dropMenu_->addSeparator();
    dropMenu_->addAction(QStringLiteral("&Cancel"));
    // The caller has bound the page to the checker and set where the walk
    // starts; preparing the page again here would lose that start.
    RunSpellDialog = [this](TOKWpageSpell&, bool multiPage) {
        // False means "do not go on": SpellCheckDocument ends its loop on it, and SpellCheckFrom
        // then says nothing about the result. A missing or closed checker therefore ends a run
        // quietly.
        if (!Checker || !Checker->IsOpen()) return false;
        Checker->ShowSkipPage = multiPage;
        Checker->CheckWithDialog();
        // "Close" ends a check of every page; "Skip page" goes on.
        return !Checker->UserStopped;
    };
}

// The timer goes first, as its callback holds this pointer. The frames are deleted by hand before
// undo_ is reset, because their pages keep the raw pointer MakePage gave them; left to the QWidget
// destructor they would go only after the members of this class were destroyed.
TOKWCustomFrameSet::~TOKWCustomFrameSet() {
    StopAdvance();
    if (multimediaTimer_) SharedTimer().FreeClient(multimediaTimer_);
    multimediaTimer_ = nullptr;
    delete rootFrame_;
    rootFrame_ = nullptr;
    undo_.reset();
}

// Without a linked hypertext there is no registration and the index is -1, which BodyChainOf and
// the step filter of BringPageBack treat as no usable place.
std::int32_t TOKWCustomFrameSet::FrameSetIndex() const { return undo_ ? undo_->Index() : -1; }

// Linking the same hypertext again does nothing, so the view and its undo steps stay. For another
// one the order is view, registration, pointer, and the new registration is made last, when no
// page of the old document is left.
void TOKWCustomFrameSet::SetLinkedOKWset(TOKWset* value) {
    if (value == hypertext_) return;
    if (!value) lastActive_ = nullptr;
    // Pages of the old document go before its registration does.
    ClearView();
    undo_.reset();
    hypertext_ = value;
    active_ = nullptr;
    // A value different from -1 keeps the next call out of the branch for an unchanged page, which
    // would merely set the focus. The turn to "no page" is thus carried out and announced.
    mainPage_ = -2;
    SetMainPageNumber(-1);
    if (hypertext_) undo_ = std::make_unique<TUndoLink>(*hypertext_, *this);
}

// Reached from the link's HypertextGoing, so resetting undo_ here destroys the object that made
// the call. The page number is written directly instead of through SetMainPageNumber, and neither
// CommitFramePages nor the layout storing of ShowPage is run.
void TOKWCustomFrameSet::LetGoOfHypertext() {
    // Quietly: the window that owns this editor may be half destroyed, so
    // no page-change event goes out.
    StopAdvance();
    PopupLink = nullptr;
    frameMap_ = nullptr;
    ClearView();
    history_.clear();
    // The pages went first; the registration leaves the still whole hypertext now.
    undo_.reset();
    hypertext_ = nullptr;
    mainPage_ = -1;
    nestedDisplay_ = false;
}

// Counts a page as shown when it is the main page or stands in one of the frames: with page 5
// divided and page 7 in a frame of it, both 5 and 7 give true.
bool TOKWCustomFrameSet::ShowsPage(std::int32_t page) {
    // Negative numbers must be turned away first. An empty view has main page -1 and a generated
    // page has TextIndex -1, so -1 would otherwise match.
    if (page < 0) return false;
    if (mainPage_ == page) return true;
    for (TOKWpage* shown : GetShownPages())
        if (shown && shown->TextIndex == page) return true;
    return false;
}

void TOKWCustomFrameSet::PageGoing(std::int32_t page) {
    // Places are dropped by their main page only. A trail that names the deleted page inside a
    // frame stays in the history, and ShowFrameTrail passes over objects that are free when it
    // replays it.
    history_.erase(std::remove_if(history_.begin(), history_.end(),
                                  [page](const THistoryPlace& place) { return place.page == page; }),
                   history_.end());
    // Must be asked before the view is closed: afterwards nothing is shown, and the handler could
    // not be told whether the user was looking at the page.
    const bool shown = ShowsPage(page);
    // Closed while the page is still whole: its text is written back and
    // nothing keeps pointing into it once it is gone.
    if (shown) Swallow([&] { SetMainPageNumber(-1); });
    // The handler hears of deleted pages that were not on view as well; the last argument tells
    // the two cases apart.
    if (OnPageDeleted) Swallow([&] { OnPageDeleted(*this, page, shown); });
}

// The new page belongs to its parent widget, while the undo registration is borrowed from undo_.
// Whoever resets undo_ must have deleted the pages first.
TOKWpage* TOKWCustomFrameSet::MakePage(QWidget* parent, TOKWFrame* frame) {
    auto* page = new TOKWpage(parent, hypertext_, measurer_);
    page->FrameSet = this;
    page->Frame = frame;
    page->SetUndoFrameSet(undo_.get());
    return page;
}

TOKWpageSpell* TOKWCustomFrameSet::PageSpellOf(TOKWpage* page) { return page ? &page->Spell() : nullptr; }

TUndoFrameSet* TOKWCustomFrameSet::UndoFrameSet() const { return undo_.get(); }

QMenu* TOKWCustomFrameSet::ObjectPopup(TObjectPopup which) {
    const auto i = std::size_t(which);
    // The size test comes before the lookup, so a kind without an entry in the table gives
    // nullptr, as an empty entry does.
    return i < std::size(ObjectMenus) ? ObjectMenus[i].data() : nullptr;
}

// ---- settings ----

void TOKWCustomFrameSet::SetShowNested(bool value) {
    if (value == showNested_) return;
    showNested_ = value;
    // A page without a frame map looks the same either way. Rebuilding it
    // would only close its view, and with it every undo step recorded there.
    // Its bars, which split it into frames, come and go with the setting all
    // the same: frames made while they are off would not be the page's frame
    // set.
    if (mainPage_ >= 0 && !frameMap_ && !HasFrames()) {
        // Nothing is rebuilt here, so the flag for what the view displays has to follow by hand.
        // ShowPage reads it on leaving the page to decide whether a division made from now on is
        // stored.
        nestedDisplay_ = showNested_;
        if (rootFrame_) ArrangeRootBars(*rootFrame_);
        return;
    }
    // Goes to ShowPage directly, since SetMainPageNumber would only set the focus for an unchanged
    // number. The page is stored and rebuilt with the new setting, and no page-change events go
    // out.
    ShowPage(mainPage_);
}

// Turning saving on first ends a temporary frameset, because what links put into its frames must
// not be stored. Ending it restores the earlier setting, so the requested value is written after
// that.
void TOKWCustomFrameSet::SetSaveOnExit(bool value) {
    if (value == saveOnExit_) return;
    if (value && tmpFrameSet_) SetShowingTmpFrameSet(false);
    saveOnExit_ = value;
}

void TOKWCustomFrameSet::SetAutoJump(bool value) {
    if (value == autoJump_) return;
    autoJump_ = value;
    // The history starts afresh whichever way the setting changes, so going back never leads to
    // places recorded under the other mode.
    history_.clear();
}

void TOKWCustomFrameSet::SetShowBoundaries(bool value) {
    if (value == showBoundaries_) return;
    showBoundaries_ = value;
    InvalidateFramePages(this);
}

void TOKWCustomFrameSet::SetReadOnly(bool value) {
    // Remembered before the base class changes the frames: in a read-only view the arrow and page
    // keys scroll the page around lastActive_.
    if (value && !readOnly_) lastActive_ = active_;
    // A temporary frameset cannot be edited, so it is ended before editing is allowed. That step
    // shows the saved page again with the saved settings, and the base call below then applies the
    // new value to those frames.
    if (!value && tmpFrameSet_) SetShowingTmpFrameSet(false);
    StopAdvance();
    TOKWFramePanel::SetReadOnly(value);
    if (value) FocusFrameSet();
}

void TOKWCustomFrameSet::SetBarMode(TFrameBarMode mode) {
    // The component itself never offers bars; its frames do.
    if (mode != barMode_) ShowInfo("err");
}

void TOKWCustomFrameSet::SetBarWidth(int value) {
    topBar_->SetTrucco(value);
    TOKWFramePanel::SetBarWidth(value);
}

// Enters or leaves the display in which links may fill single frames without changing the
// document. Entering saves the read-only state, the saving mode and the page number; leaving
// closes the temporary frames and puts the three back. A call with the current value does nothing.
void TOKWCustomFrameSet::SetShowingTmpFrameSet(bool value) {
    if (value == tmpFrameSet_) return;
    if (value) {
        tmpFrameSet_ = true;
        savedReadOnly_ = readOnly_;
        savedSaveOnExit_ = saveOnExit_;
        savedMainPage_ = mainPage_;
        // A view that is already read-only keeps its frames on entry, unless the mode was switched
        // on through tmpEnabled_. ShowInFrame relies on this case and still looks its frame up
        // again when the frames were rebuilt.
        if (!readOnly_ || tmpEnabled_) {
            // Saving is still as the user set it at this point, so edits in the open pages are
            // stored. Only afterwards, with the frames rebuilt read-only, is saving turned off.
            Clear();
            TOKWFramePanel::SetReadOnly(true);
            SetMainPageNumber(savedMainPage_);
        }
        saveOnExit_ = false;
    } else {
        saveOnExit_ = false;
        Clear();
        if (hypertext_) hypertext_->LeaveReadOnly();
        // Cleared before the settings come back: SetSaveOnExit(true) would otherwise call into
        // this function again, and SetMainPageNumber treats the view as temporary while the flag
        // is set.
        tmpFrameSet_ = false;
        // With no page in the hypertext there is nothing to return to, and the saved page and
        // settings are not applied.
        if (hypertext_ && hypertext_->Count(testoHtml) != 0) {
            TOKWFramePanel::SetReadOnly(savedReadOnly_);
            SetMainPageNumber(savedMainPage_);
            SetSaveOnExit(savedSaveOnExit_);
        }
    }
}

void TOKWCustomFrameSet::SetTmpFrameSetEnabled(bool value) {
    if (value == tmpEnabled_) return;
    if (!value) {
        // The flag is cleared even when no temporary frameset is showing; the call after it then
        // returns at once.
        tmpEnabled_ = false;
        SetShowingTmpFrameSet(false);
        return;
    }
    if (tmpFrameSet_) {
        ShowInfo("Error: this property must be set true with IsShowingTmpFrameSet false");
        return;
    }
    // Set before the display is switched, because SetShowingTmpFrameSet reads it to decide whether
    // a view that is already read-only has to be rebuilt.
    tmpEnabled_ = true;
    if (hypertext_) hypertext_->EnterReadOnly();
    SetShowingTmpFrameSet(true);
}

// ---------------------------------------------------------------------------
// Pages

void TOKWCustomFrameSet::ClearView() {
    // Removes the frames without storing anything; callers that want the text kept commit it
    // first. An empty view passes through and just has its state reset.
    if (rootFrame_) {
        TOKWFrame* old = rootFrame_;
        // The root is taken out of the member before its pages close, so code that asks for the
        // root during closing finds none instead of a tree that is half gone. A failure in closing
        // does not prevent the deletion.
        rootFrame_ = nullptr;
        Swallow([&] { CloseFramePages(old); });
        delete old;
    }
    update();
    nestedDisplay_ = false;
    active_ = nullptr;
    lastActive_ = nullptr;
    selectedFrame_ = nullptr;
}

namespace {
// The bars and their panels show the hint; frames made later copy it from
// their parent's bar.
void ApplyFrameBarHint(TOKWFrame* frame, const std::string& hint) {
    // An empty hint leaves the present tool tips as they are, so setting an empty text affects
    // only roots made later.
    if (hint.empty()) return;
    const QString text = MessageText(hint);
    // The cast gives all four entries the type QWidget*, which the braced list needs, as its
    // elements must share one type. Missing bars or panels are skipped.
    for (QWidget* w : {frame->TopBarPanel(), frame->LeftBarPanel(), static_cast<QWidget*>(frame->TopBar()),
                       static_cast<QWidget*>(frame->LeftBar())})
        if (w) w->setToolTip(text);
}
}  // namespace

// Makes a root frame that is not yet the component's root: the caller passes it to InstallRoot.
// The layout of the component must be an AlignLayout, as the cast is not checked.
TOKWFrame* TOKWCustomFrameSet::NewRootFrame() {
    auto* root = new TOKWFrame(this, this);
    root->InheritProps(*this);
    ApplyFrameBarHint(root, HintMoveToCreate);
    root->PopupMenu = MenuFrame;
    root->TablePopup = MenuTable;
    SetAlign(root, alClient, false);
    static_cast<AlignLayout*>(layout())->AddWidget(root);
    // Page 12 gives the name "Pag12", cut to the longest name a record holds. mainPage_ must
    // already be the new number, which is why ShowPage sets it before it builds.
    root->Record.SetName(("Pag" + std::to_string(mainPage_)).substr(0, frec::NameMax));
    root->Record.Set<frec::ParentIdentity>(-1);
    return root;
}

void TOKWCustomFrameSet::SetFrameBarHint(const std::string& hint) {
    HintMoveToCreate = hint;
    if (rootFrame_) ApplyFrameBarHint(rootFrame_, hint);
}

// Both bars are offered when frames are shown and none otherwise. ArrangeBars is what makes the
// mode visible and must follow the change; in a read-only view it shows no bars in either case.
void TOKWCustomFrameSet::ArrangeRootBars(TOKWFrame& root) {
    root.barMode_ = showNested_ ? TFrameBarMode::Both : TFrameBarMode::None;
    if (showNested_) root.TopBar()->SetTrucco(barWidth_);
    root.ArrangeBars();
}

void TOKWCustomFrameSet::BuildRootForPage(TOKWtesto* page) {
    TOKWFrame* root = NewRootFrame();
    ArrangeRootBars(*root);
    // The new root is in place and sized before it gets its page, so the page is made at its real
    // size. The former root is deleted last.
    TOKWFrame* old = InstallRoot(root);
    root->ShowPage(page);
    delete old;
}

// Puts the new root in the component and returns the one it replaces, or nullptr. The caller must
// delete that one; here it is merely no longer referred to.
TOKWFrame* TOKWCustomFrameSet::InstallRoot(TOKWFrame* root) {
    TOKWFrame* old = rootFrame_;
    rootFrame_ = root;
    root->setGeometry(rect());
    root->show();
    Realign(this);
    return old;
}

// Gives the tree a root record with a fresh identity and the hypertext the map or layout belongs
// to. Both must be set before the tree is loaded.
void TOKWCustomFrameSet::PrepareLayoutTree(TNonVisCornice& tree) {
    tree.Record = TFrameLayoutRecord::NewFrame(NewFrameIdentity());
    tree.Hypertext = hypertext_;
}

// Common to frame maps and layout files. The bare root is installed first, so the child frames are
// built inside a frame of the right size, and the root's record is corrected after the build,
// which overwrites it. The old root is returned for the caller to delete.
TOKWFrame* TOKWCustomFrameSet::InstallRootFromTree(const TNonVisCornice& tree, bool pageName) {
    TOKWFrame* root = NewRootFrame();
    TOKWFrame* old = InstallRoot(root);
    root->BuildFromLayoutTree(tree, false);
    root->Record.Set<frec::ParentIdentity>(-1);
    // The tree brings its own root record; a page's map names the root after the page.
    if (pageName) root->Record.SetName(("Pag" + std::to_string(mainPage_)).substr(0, frec::NameMax));
    SetAlign(root, alClient, false);
    root->ApplyLayout(false);
    root->RelayoutTree();
    return old;
}

// Shows a page divided as its map says. False means the map could not be read and the page is
// shown undivided; the view is usable in both cases.
bool TOKWCustomFrameSet::BuildRootFromMap(TOKWtesto* page) {
    TNonVisCornice tree;
    PrepareLayoutTree(tree);
    if (!frameMap_ ||
        tree.LoadFrameMap(*frameMap_, TFrameLayoutRecord::NewFrame(NewFrameIdentity())) != TFrameReadResult::Ok) {
        ShowWarning("Map problem.");
        // Forgetting the unreadable map matters when the page is left: StoreFrameMap then makes a
        // new map if the user has divided the view, and otherwise gives -1 as the page's map
        // number.
        frameMap_ = nullptr;
        BuildRootForPage(page);
        return false;
    }
    TOKWFrame* old = InstallRootFromTree(tree, true);
    TOKWFrame* root = rootFrame_;
    // The order of the two steps is fixed: the second opens the stored pages in the page views the
    // first has created. The layout is computed once more after them, when the pages are there.
    root->LoadStoredPages(1);
    root->LoadStoredPages(2);
    root->RelayoutTree();
    delete old;
    return true;
}

// Gives nullptr without a hypertext, without a page, for an object of another type and for a page
// that is free, so callers need a single test.
TOKWtesto* TOKWCustomFrameSet::GetMainPageObject() const {
    if (!hypertext_ || mainPage_ < 0) return nullptr;
    auto* page = dynamic_cast<TOKWtesto*>(hypertext_->GetObjectAt(testoHtml, mainPage_));
    return page && !page->IsFree() ? page : nullptr;
}

void TOKWCustomFrameSet::StopAdvance() { advanceTimer_.reset(); }

// Leaves the page shown and builds the view of the given one. True means a page is on view; a
// negative number, a free page or a missing hypertext empties the view and gives false. It neither
// announces anything nor guards against repeats: SetMainPageNumber does that.
bool TOKWCustomFrameSet::ShowPage(std::int32_t value) {
    StopAdvance();
    // The frames are built again from the page: what links put in them is gone.
    frameTrail_.clear();
    if (!hypertext_) {
        ClearView();
        return false;
    }
    // Animation is off while frames are torn down and built. The member has to be false before the
    // new root inherits the settings; the user's value goes back to the component and the finished
    // tree at the end.
    const bool animated = animated_;
    animated_ = false;
    bool result = false;
    // Leaving has a strict order: the texts are committed or discarded, the layout is read from
    // the living frames, the pages close, and then the map number is written into the old page.
    if (rootFrame_) {
        if (saveOnExit_)
            CommitFramePages(rootFrame_);
        else
            DiscardFramePages(rootFrame_);
        // The page's frame set is what the view shows when it shows the
        // frames; a page shown alone keeps its own, unless frames were made
        // in the view all the same (a layout loaded into it): those are the
        // user's, and are kept too.
        const bool storeLayout = saveOnExit_ && (nestedDisplay_ || HasFrames());
        std::int32_t mapIndex = -1;
        if (storeLayout) mapIndex = StoreFrameMap();
        CloseFramePages(rootFrame_);
        // mainPage_ still holds the old number here, so this is the page being left. Moving the
        // assignment of the new number above this line would write the map into the wrong page.
        TOKWtesto* previous = GetMainPageObject();
        if (!previous)
            ShowError("No frame is registered as the master frame of the frame map!");
        else if (storeLayout)
            previous->Rec().Set<rec::page::FrameMap>(mapIndex);
        nestedDisplay_ = false;
    }
    mainPage_ = value;
    auto* page = value >= 0 ? dynamic_cast<TOKWtesto*>(hypertext_->GetObjectAt(testoHtml, value)) : nullptr;
    if (value < 0 || !page || page->IsFree()) {
        // A number that names no page shows nothing; it never makes a page.
        mainPage_ = -1;
        frameMap_ = nullptr;
        ClearView();
    } else {
        frameMap_ = hypertext_->GetPageFrameMap(value);
        // Remembers how this view was built, apart from the setting. SpellCheckDocument changes
        // showNested_ while a page is open, and on leaving that page the layout must be judged by
        // what was shown.
        nestedDisplay_ = showNested_;
        if (showNested_ && frameMap_)
            BuildRootFromMap(page);
        else
            BuildRootForPage(page);
        result = true;
    }
    // A page just shown counts as unchanged. BringPageBack, which shows a page again in the middle
    // of an edit, has to set the mark anew.
    modified_ = false;
    animated_ = animated;
    if (rootFrame_) rootFrame_->SetAnimated(animated);
    if (result && readOnly_ && ActivePreview) {
        // Slides advance only in an active read-only preview; a target of -1 means the page stays
        // until the user moves on.
        const std::int32_t target = page->Rec().Get<rec::page::SlidePage>();
        if (target != -1) {
            advanceTarget_ = target;
            // The stored interval is read as an unsigned 16-bit number, so its range is 0 to 65535
            // and a high value does not turn negative.
            const std::int64_t delay = std::uint16_t(page->Rec().Get<rec::page::SlideInterval>());
            // The wait is never shorter than 100: an interval of 0 gives 100 and not a timer that
            // fires at once. Widening to 64 bits before multiplying keeps large intervals from
            // overflowing.
            advanceInterval_ = std::max<std::int64_t>(delay * DelayUnit, 100);
            advanceTimer_ = CurrentClock().StartSingleShot(advanceInterval_, [this] { AdvanceTick(); });
        }
    }
    return result;
}

// Calls may be nested; only the outermost clears the flags, so an inner run does not lose what an
// outer one still has to announce. Each call needs a matching ReleasePageAnnouncements.
void TOKWCustomFrameSet::HoldPageAnnouncements() {
    if (announcementsHeld_++ == 0) changingTold_ = changedPending_ = selectionPending_ = false;
}

// Only the last release announces, and one without a matching hold does nothing. If pages 3, 4 and
// 5 are shown while held, OnPageChanging came once before 3 and OnPageChanged comes once here,
// with 5 on view.
void TOKWCustomFrameSet::ReleasePageAnnouncements() {
    if (announcementsHeld_ == 0 || --announcementsHeld_ > 0) return;
    const bool owed = changedPending_, selectionOwed = selectionPending_;
    // The flags are cleared before the handlers run, so a handler that starts a held run of its
    // own does not meet old values; the two copies above decide what is sent.
    changingTold_ = changedPending_ = selectionPending_ = false;
    if (owed && OnPageChanged) {
        changingPage_ = true;
        Swallow([&] { OnPageChanged(*this); });
        changingPage_ = false;
    }
    // The control may have been destroyed or cleared since it was noted, so the announcement is
    // made only when there still is an active one.
    if (selectionOwed && active_ && OnSelectionChange) Swallow([&] { OnSelectionChange(*this, active_); });
}

// A missing hypertext, a negative number or an empty place is not "gone": the answer is true only
// for a page object that exists and is free. Callers must handle numbers that never named a page
// themselves.
bool IsGonePage(const TOKWset* set, std::int32_t page) {
    return IsGonePage(set && page >= 0 ? set->GetObjectAt(testoHtml, page) : nullptr);
}

bool IsGonePage(const TOKWoggetto* object) { return object && object->Kind() == testoHtml && object->IsFree(); }

void TellPageGone() { ShowInfo("The page this leads to was deleted. The page shown stays."); }

// Turns to a page, or empties the view for -1. It refuses deleted pages, announces the change, and
// catches whatever goes wrong while the page is built, so callers see the result in mainPage_ and
// not in an exception.
void TOKWCustomFrameSet::SetMainPageNumber(std::int32_t value) {
    // After a failed turn each further call returns here until ShowPageFailed is cleared, so
    // broken frames are not stored over the document.
    if (ShowPageFailed) return;
    // A page deleted since the link (or history place) was made is refused
    // here, where every turn of the page passes: the page shown stays and
    // nothing is announced.
    if (value >= 0 && hypertext_ && IsGonePage(hypertext_, value)) {
        TellPageGone();
        return;
    }
    // Held, the page being left is announced once, before the first change:
    // a listener storing what belongs to it never stores it into a page the
    // run only passed.
    if (OnPageChanging && !(announcementsHeld_ > 0 && changingTold_)) {
        if (announcementsHeld_ > 0) changingTold_ = true;
        OnPageChanging(*this);
    }
    // The pop-up's link belonged to the text being left.
    PopupLink = nullptr;
    try {
        // Asking for the page already shown only sets the focus. A temporary frameset is rebuilt
        // even then, because links may have put other pages into its frames.
        if (value == mainPage_ && !tmpFrameSet_ && value != -2) {
            FocusFrameSet();
        } else {
            active_ = nullptr;
            lastActive_ = nullptr;
            // While this is set, FocusActiveControl and the attribute getters return at once, so
            // nobody works on a text box that is still being built.
            showingPage_ = true;
            if (ShowPage(value)) {
                // Building makes texts active on its own, so both references are cleared a second
                // time. With them empty, the focus call chooses the box anew.
                active_ = nullptr;
                lastActive_ = nullptr;
                // Must come before the focus call, which does nothing as long as a page is being
                // shown.
                showingPage_ = false;
                Swallow([&] { FocusFrameSet(); });
            }
            // Reached for an emptied view too: ShowPage gives false then, but the change is
            // announced or noted all the same.
            if (announcementsHeld_ > 0) {
                changedPending_ = true;
            } else {
                changingPage_ = true;
                if (OnPageChanged) OnPageChanged(*this);
                changingPage_ = false;
            }
        }
        ShowPageFailed = false;
    } catch (...) {
        ShowPageFailed = true;
        changingPage_ = false;
        if (!ProgramClosing) ShowError("Unknown error. Better to save and exit. You might have to reboot.");
    }
    showingPage_ = false;
}

// Takes the focus away before the widgets disappear, then empties the view by the ordinary route,
// so changed pages are stored when saving is on. The history goes as well.
void TOKWCustomFrameSet::Clear() {
    DefocusActiveControl();
    Swallow([&] { SetMainPageNumber(-1); });
    history_.clear();
    // Needed again: if the view was empty already, the call above only set the focus and may have
    // chosen an active box.
    active_ = nullptr;
}

void TOKWCustomFrameSet::PostReload(std::int32_t page) {
    // Runs after the current event, so a handler inside a page may ask for a reload that destroys
    // the page. With the component as context, the call is dropped if the component is deleted
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, page] {
            // The number is read when the event runs and before Clear sets it to -1; a request for
            // -1 therefore means the page shown at that moment.
            const std::int32_t number = page == -1 ? mainPage_ : page;
            Clear();
            SetMainPageNumber(number);
        },
        Qt::QueuedConnection);
}

// Returns a member list that the next call fills again. Whoever keeps the list while other code
// may ask for it must copy it, as BringPageBack does.
const std::vector<TOKWpage*>& TOKWCustomFrameSet::GetShownPages() {
    shownPages_.clear();
    CollectFramePages(this, shownPages_);
    return shownPages_;
}

namespace {

std::string FrameNameOf(const TOKWpage& page) {
    const auto* frame = dynamic_cast<const TOKWFrame*>(page.Frame);
    return frame ? frame->Record.Name() : std::string();
}

// The chain of a page's body box, made as UndoChainOf makes it but without
// marking the page changed: looking at it is no edit.
std::vector<std::int32_t> BodyChainOf(TOKWpage& page) {
    // The chain runs from the inside out, for example {0, 2, 1} for control 0 on page 2 of
    // frameset 1. It is empty when one of the three has no registered number.
    if (!page.Body || page.PageUndoIndex() < 0 || page.FrameSetUndoIndex() < 0) return {};
    const std::int32_t control = page.Body->GetUndoIndex();
    if (control < 0) return {};
    return {control, page.PageUndoIndex(), page.FrameSetUndoIndex()};
}

// The page's control registry holds something besides its body box: a
// table, a cell or a page object.
bool HoldsControlsBesideBody(TOKWpage& page) {
    // LastIndex is itself a valid place, hence the inclusive loop. Without a body the index is -1
    // and matches no place, so each filled one counts.
    TOKWundoIndiciList* registry = page.UndoIndices();
    if (!registry) return false;
    const std::int32_t body = page.Body ? page.Body->GetUndoIndex() : -1;
    for (std::int32_t i = 0; i <= registry->LastIndex(); ++i)
        if (i != body && registry->Get(i)) return true;
    return false;
}

// A text step that keeps page objects (a table, a picture) to make again
// under the control numbers they had.
bool KeepsObjects(const TOKWbackup& step) {
    if (const auto* range = dynamic_cast<const TboBackup*>(&step)) return !range->Objects.empty();
    if (const auto* deleted = dynamic_cast<const TcancelBackup*>(&step))
        return !deleted->Objects.empty() || !deleted->ObjectIndices.empty();
    return false;
}

}  // namespace

// Closes the view and writes into place what BringPageBack needs to show it again: the page
// number, the caret, the change mark and the undo identity of each page. What place held before is
// lost. With nothing shown, or after a failed turn, it stays in its initial state.
void TOKWCustomFrameSet::PutPageAside(TPageAsidePlace& place) {
    place = TPageAsidePlace();
    if (ShowPageFailed || mainPage_ < 0) return;
    place.page = mainPage_;
    // Collected now because showing the page again clears the component's mark and makes new page
    // views.
    place.pageModified = modified_;
    for (TOKWpage* page : GetShownPages()) {
        if (!page) continue;
        place.pageModified = place.pageModified || page->Modified;
        TPageAsidePlace::TShownPage shown;
        shown.undoIndex = page->PageUndoIndex();
        shown.text = page->TextIndex;
        shown.frame = FrameNameOf(*page);
        shown.body = BodyChainOf(*page);
        if (page->Body) shown.firstBody = page->Body->FirstBodyIndex();
        shown.heldObjects = HoldsControlsBesideBody(*page);
        // A page without an undo number is left out: no step can name it, so there is nothing to
        // check when it returns.
        if (shown.undoIndex >= 0) place.pages.push_back(std::move(shown));
    }
    // A command that let go of the active control first (undo does, as its
    // step may take the control away) still finds the caret in the last one.
    const QPointer<QObject> active = active_;
    // SavePositions reads active_, so the remembered box is put there for a moment. The page
    // around it must also be looked up before the real value goes back.
    if (!active_) active_ = lastActive_;
    SavePositions(place.positions);
    if (TOKWpage* page = PageAround(active_)) place.caretPage = page->PageUndoIndex();
    active_ = active;
    // The undo steps recorded on the pages stay: they apply again once the
    // pages are shown.
    TOKWundoList* undo = hypertext_ ? &hypertext_->UndoList() : nullptr;
    // Applies to the closing that follows and has to be switched off on each way out, also when
    // the turn throws; otherwise later closings would keep steps for pages that do not return.
    if (undo) undo->KeepStepsOfClosingPages(true);
    try {
        SetMainPageNumber(-1);
    } catch (...) {
        if (undo) undo->KeepStepsOfClosingPages(false);
        throw;
    }
    if (undo) undo->KeepStepsOfClosingPages(false);
}

// Stores the shown pages and their layout without closing them. False means the caller has to
// leave the page in the usual way: nothing is shown, saving is off, or a page cannot be stored in
// place.
bool TOKWCustomFrameSet::StoreShownPages() {
    if (ShowPageFailed || mainPage_ < 0 || !hypertext_ || !saveOnExit_ || !rootFrame_) return false;
    std::vector<TOKWpage*> pages;
    for (TOKWpage* page : GetShownPages()) {
        if (!page) continue;
        // All pages are tested before the first is stored, so a refusal found here leaves the
        // document untouched. A failure in the storing loop below can still come after some pages
        // were written.
        if (!page->CanStore()) return false;
        // A text shown twice would be stored under one of its pages only.
        for (TOKWpage* other : pages)
            if (other->DocText && other->DocText == page->DocText) return false;
        pages.push_back(page);
    }
    if (pages.empty()) return false;
    for (TOKWpage* page : pages)
        if (!page->Store()) return false;
    // The layout is stored as leaving the page stores it.
    if (nestedDisplay_) {
        const std::int32_t mapIndex = StoreFrameMap();
        if (TOKWtesto* main = GetMainPageObject()) main->Rec().Set<rec::page::FrameMap>(mapIndex);
    }
    return true;
}

// Shows the page put aside, keeps those undo steps that still fit and returns the caret. False
// means the page is not on view. Steps are dealt with even then, as those of pages that did not
// return have to go.
bool TOKWCustomFrameSet::BringPageBack(TPageAsidePlace& place) {
    if (place.page < 0) return false;
    const std::int32_t number = place.page;
    // The place is used up, so a second call with it returns false without touching the view or
    // the undo list.
    place.page = -1;
    // A page deleted meanwhile is not shown again: the caller goes elsewhere.
    TOKWoggetto* object = hypertext_ ? hypertext_->GetObjectAt(testoHtml, number) : nullptr;
    if (object && !object->IsFree()) SetMainPageNumber(number);
    // The page number is compared after the turn, because SetMainPageNumber may have refused or
    // failed without throwing.
    const bool shown = object && !object->IsFree() && mainPage_ == number;
    if (!hypertext_) return shown;

    TOKWpage* caretPage = nullptr;
    std::int32_t caretShift = 0, caretFirstBody = 0;
    // A copy, since the component refills its own list. When the page is not back the list is
    // empty, no page matches, and the steps of each page put aside are dropped.
    const std::vector<TOKWpage*> now = shown ? GetShownPages() : std::vector<TOKWpage*>();
    TOKWundoList& undo = hypertext_->UndoList();
    const std::int32_t stepsBefore = undo.UndoCount() + undo.RedoCount();
    for (const TPageAsidePlace::TShownPage& before : place.pages) {
        // The steps name a page by its place in the registry, and the body
        // by its place in the page: they stay only where the same text
        // stands again in the same frame at the same places.
        const auto at = std::find_if(now.begin(), now.end(),
                                     [&](TOKWpage* page) { return page && page->PageUndoIndex() == before.undoIndex; });
        TOKWpage* page = at != now.end() ? *at : nullptr;
        const std::int32_t pageIndex = before.undoIndex, frameSet = FrameSetIndex();
        // Reads the chain from its end: frameset last, page before it. With page 2 in frameset 1,
        // the chain {0, 2, 1} matches, and a longer one with more controls in front matches too.
        const auto onPage = [pageIndex, frameSet](const TOKWbackup& step) {
            const auto& chain = step.Chain;
            return chain.size() >= 2 && chain[chain.size() - 1] == frameSet && chain[chain.size() - 2] == pageIndex;
        };
        const bool same = page && page->TextIndex == before.text && FrameNameOf(*page) == before.frame && page->Body &&
                          BodyChainOf(*page) == before.body;
        // The header got more or fewer lines (a header page chosen or taken
        // away meanwhile): the body's text moves, and the caret with it,
        // whatever becomes of the steps.
        const std::int32_t shift = same ? page->Body->FirstBodyIndex() - before.firstBody : 0;
        if (same && before.undoIndex == place.caretPage) {
            caretPage = page;
            caretShift = shift;
            caretFirstBody = before.firstBody;
        }
        // A page that held tables or pictures is made anew with new objects
        // (its working text is read again): the steps name cells and
        // objects by numbers that now belong to others, and restoring them
        // would write into the wrong place or a freed cell. They go, as do
        // those of a page that did not come back as it was.
        if (!same || before.heldObjects) {
            undo.DropSteps(onPage);
            continue;
        }
        // A step that would make an object again under its old number, or
        // that names a control other than the body, goes with every older one
        // (and with the rest of its command).
        undo.DropSteps([&onPage, &before](const TOKWbackup& step) {
            return onPage(step) && (step.Chain != before.body || KeepsObjects(step));
        });
        if (shift != 0) MoveBoxSteps(undo, before.body, before.firstBody, shift);
    }
    // Counts undo and redo steps together, so the caller can tell that something was lost but not
    // from which side.
    place.stepsDropped = undo.UndoCount() + undo.RedoCount() < stepsBefore;
    if (!shown) return false;
    // The caret moves with the text too: the outermost place of the list is
    // the one in the page's body.
    if (caretShift != 0)
        for (auto it = place.positions.rbegin(); it != place.positions.rend(); ++it) {
            if (it->Kind != TPosListKind::BoxPosition) continue;
            // Paragraphs in front of the old body start belong to the header and keep their
            // numbers. The two ends are tested separately, as a selection may begin in the header
            // and end in the body.
            if (it->Start.Para >= caretFirstBody) it->Start.Para += caretShift;
            if (it->End.Para >= caretFirstBody) it->End.Para += caretShift;
            break;
        }
    // The caret goes back into its page, which frame names need not tell.
    RestorePositions(place.positions, caretPage);
    // Showing the page again is no edit, and it takes none away.
    if (place.pageModified) MarkModified();
    return true;
}

// Lets a change run on the stored page while no view of it is open, then shows it again. Without
// this the open working copy could later be stored over the change. A page not on view is changed
// directly.
void TOKWCustomFrameSet::ChangeShownPage(std::int32_t page, const std::function<void()>& change) {
    bool shown = page >= 0 && mainPage_ == page;
    for (TOKWpage* p : GetShownPages()) shown = shown || (page >= 0 && p && p->TextIndex == page);
    if (!shown || ShowPageFailed) {
        change();
        return;
    }
    TPageAsidePlace place;
    PutPageAside(place);
    try {
        change();
    } catch (...) {
        // The page returns to the screen before the error goes on to the caller. It is not marked
        // modified on this way.
        BringPageBack(place);
        throw;
    }
    BringPageBack(place);
    MarkModified();
}

void TOKWCustomFrameSet::ReplacePageNumber(std::int32_t oldNumber, std::int32_t newNumber) {
    if (rootFrame_) rootFrame_->ReplacePageNumber(oldNumber, newNumber);
}

void TOKWCustomFrameSet::ListObjects(TOggettiHel kind, std::vector<std::pair<std::string, TOKWoggetto*>>& list) {
    for (TOKWpage* page : GetShownPages()) page->ListObjects(kind, list);
}

// Returns the number asked for, or -1 without a hypertext. It need not be the page on view
// afterwards, since SetMainPageNumber may refuse it.
std::int32_t TOKWCustomFrameSet::GoToContentsPage() {
    if (!hypertext_) return -1;
    const std::int32_t page = hypertext_->GetContentsPage();
    SetMainPageNumber(page);
    FocusFrameSet();
    return page;
}

std::int32_t TOKWCustomFrameSet::GoToCoverPage() {
    if (!hypertext_) return -1;
    const std::int32_t page = hypertext_->GetCoverPage();
    SetMainPageNumber(page);
    FocusFrameSet();
    return page;
}

// ---------------------------------------------------------------------------
// Layout

void TOKWCustomFrameSet::SaveLayout(TStream& stream, TLayoutPages mode) {
    if (!rootFrame_) {
        ShowError("Error saving the frames.");
        return;
    }
    // An undivided view writes nothing, and LoadLayout in turn takes an empty stream as "no
    // layout" without an error message.
    if (!rootFrame_->HasChildFrames()) return;
    TNonVisCornice tree;
    rootFrame_->ToLayoutTree(tree, mode);
    tree.SaveLayout(stream);
}

// Replaces the frames with a stored layout. The whole stream is read into a tree without widgets
// first, so a damaged file leaves the present frames as they are.
bool TOKWCustomFrameSet::LoadLayout(TStream& stream, bool clearPages) {
    if (stream.Size() == 0) return false;
    selectedFrame_ = nullptr;
    TNonVisCornice tree;
    PrepareLayoutTree(tree);
    const TFrameReadResult result = tree.LoadLayout(stream, TFrameLayoutRecord::NewFrame(NewFrameIdentity()));
    if (result == TFrameReadResult::Empty) return false;
    if (result != TFrameReadResult::Ok) {
        ShowError(FrameReadMessage(result));
        return false;
    }
    TOKWFrame* old = InstallRootFromTree(tree, false);
    TOKWFrame* root = rootFrame_;
    if (old) {
        Swallow([&] {
            // The old pages are discarded, not committed: edits that were not stored before the
            // call are lost with the old frames.
            DiscardFramePages(old);
            CloseFramePages(old);
        });
        delete old;
    }
    // The new leaves start with empty pages. With clearPages their numbers become -1 too; without
    // it the records keep the numbers read from the file.
    root->ClearStoredPages(clearPages);
    root->RelayoutTree();
    active_ = nullptr;
    lastActive_ = nullptr;
    return true;
}

// Makes a separate map object from the present division without touching the page's own map. The
// caller owns it; an undivided view gives nullptr.
std::unique_ptr<TOKWoggetto> TOKWCustomFrameSet::CreateFrameMapObject() {
    if (!rootFrame_ || !rootFrame_->HasChildFrames()) return nullptr;
    TNonVisCornice tree;
    rootFrame_->ToLayoutTree(tree, TLayoutPages::RegisteredOnly);
    return tavora::CreateFrameMapObject(hypertext_, tree);
}

// Brings the page's map in line with the frames and returns its number, or -1 for none. A first
// division creates a map, a later one rewrites the same object so its number stays, and a view no
// longer divided gives the map up.
std::int32_t TOKWCustomFrameSet::StoreFrameMap() {
    if (!hypertext_) return -1;
    const bool divided = rootFrame_ && rootFrame_->HasChildFrames();
    if (!frameMap_) {
        if (!divided) return -1;
        auto map = std::make_unique<TOKWoggetto>();
        map->SetKind(mappaFrame);
        map->SetHypertext(hypertext_);
        map->Release();
        map->InitNew();
        // Ownership leaves the smart pointer before the registration; kept there, the object would
        // be destroyed at the end of this block while frameMap_ still pointed to it.
        TOKWoggetto* registered = map.release();
        registered->Register(-1);
        frameMap_ = registered;
    } else if (!divided) {
        if (frameMap_->Registered())
            frameMap_->Release();
        else {
            ShowInfo("A frame map was freed unexpectedly. It may be possible to go on normally.");
            delete frameMap_;
        }
        frameMap_ = nullptr;
        return -1;
    }
    TNonVisCornice tree;
    rootFrame_->ToLayoutTree(tree, TLayoutPages::AsShown);
    StoreFrameMapRecords(*frameMap_, tree);
    return frameMap_->Index();
}

// ---------------------------------------------------------------------------
// Active control and focus

void TOKWCustomFrameSet::SetActiveWidget(QObject* control) {
    // The control is noted at once, even while announcements are held, so commands reach the right
    // box. Clearing it with nullptr is not announced.
    active_ = control;
    if (!control || !OnSelectionChange) return;
    // Every page a held run shows makes its text active: the tool bars
    // follow the one it ends on, not each of them (each time they change,
    // the main window is laid out again).
    if (announcementsHeld_ > 0)
        selectionPending_ = true;
    else
        OnSelectionChange(*this, control);
}

void TOKWCustomFrameSet::SetActiveControl(TOKWbox* box) { SetActiveWidget(dynamic_cast<TOKWboxView*>(box)); }

void TOKWCustomFrameSet::ClearActiveIfInside(QWidget* widget) {
    // Walks from the control up to its parents and also matches the widget itself. The references
    // have to be cleared before the widget goes: a QPointer empties itself only once its object is
    // destroyed.
    auto inside = [widget](QObject* o) {
        for (; o; o = o->parent())
            if (o == widget) return true;
        return false;
    };
    if (inside(active_)) active_ = nullptr;
    if (inside(lastActive_)) lastActive_ = nullptr;
    if (inside(lastLinkSender_)) lastLinkSender_ = nullptr;
}

// Looks for a box in three places: around the active control, in an undivided root frame, then
// among the registered pages. The result may be nullptr, and active_ is not changed.
TOKWboxView* TOKWCustomFrameSet::GetActiveBox() const {
    if (TOKWboxView* box = BoxAround(active_)) return box;
    if (rootFrame_ && rootFrame_->Page() && rootFrame_->Page()->Body) return rootFrame_->Page()->Body;
    if (undo_) {
        TOKWundoIndiciList* pages = undo_->PageIndices();
        // A divided root has no page of its own, so the registered pages are searched from the
        // highest number down. Empty places and pages without a working text are passed over.
        for (std::int32_t i = pages->Count() - 1; i >= 0; --i) {
            auto* page = dynamic_cast<TOKWpage*>(static_cast<IUndoPage*>(pages->Get(i)));
            if (page && page->WorkText && page->Body) return page->Body;
        }
    }
    return nullptr;
}

// Unlike GetActiveBox it pays no attention to where the caret is. In a divided view it looks for
// the page view that shows the main page's own text, and gives nullptr when no frame does.
TOKWboxView* TOKWCustomFrameSet::GetMainPageBox() const {
    if (rootFrame_ && rootFrame_->Page() && rootFrame_->Page()->Body) return rootFrame_->Page()->Body;
    TOKWtesto* main = GetMainPageObject();
    if (undo_ && main) {
        TOKWundoIndiciList* pages = undo_->PageIndices();
        for (std::int32_t i = pages->Count() - 1; i >= 0; --i) {
            auto* page = dynamic_cast<TOKWpage*>(static_cast<IUndoPage*>(pages->Get(i)));
            if (page && page->DocText == main && page->Body) return page->Body;
        }
    }
    return nullptr;
}

void TOKWCustomFrameSet::FocusActiveControl(int attempt) {
    if (showingPage_) return;
    try {
        // Every attempt chooses afresh if the control has vanished in the meantime, so a queued
        // attempt does not work with a deleted box.
        if (!active_) active_ = GetActiveBox();
        auto* control = qobject_cast<QWidget*>(active_.data());
        if (!control) return;
        if (!control->isVisible()) control->show();
        const bool canFocus = control->focusPolicy() != Qt::NoFocus && control->isEnabled();
        if (!canFocus) return;
        // Noted before the test for visibility and NoFocus, so the keys still scroll the right
        // page when the focus itself is not taken.
        lastActive_ = control;
        // A frame set on a page of a dialog that is not shown (a tab behind
        // another) leaves the focus where the user is.
        if (control->hasFocus() || FloatingMode || NoFocus || !isVisible()) return;
        // Attempts 0 and 1 only queue the next one, which gives pending events two rounds to
        // settle before the focus moves. Attempt 2 is the first to set it, and it is repeated up
        // to attempt 9 while the control does not accept it.
        if (attempt < 2) {
            QMetaObject::invokeMethod(
                this, [this, attempt] { FocusActiveControl(attempt + 1); }, Qt::QueuedConnection);
            return;
        }
        control->setFocus(Qt::OtherFocusReason);
        if (!control->hasFocus() && attempt + 1 < 10)
            QMetaObject::invokeMethod(
                this, [this, attempt] { FocusActiveControl(attempt + 1); }, Qt::QueuedConnection);
    } catch (...) {
        active_ = nullptr;
    }
}

void TOKWCustomFrameSet::FocusFrameSet() {
    Swallow([&] { FocusActiveControl(0); });
}

// Moves the focus to the window, so that a control about to be deleted does not hold it; if the
// control is the window itself, it simply gives the focus up. lastActive_ is left for callers that
// want to return.
void TOKWCustomFrameSet::DefocusActiveControl() {
    auto* control = qobject_cast<QWidget*>(active_.data());
    if (control && control->parentWidget() && control->hasFocus()) {
        if (QWidget* form = window(); form && form != control)
            form->setFocus(Qt::OtherFocusReason);
        else
            control->clearFocus();
    }
    active_ = nullptr;
}

void TOKWCustomFrameSet::SelectFrame(TOKWFrame* frame) {
    // The frame selected before gets the normal button colour back. A call with nullptr thus only
    // deselects, and the click handler is told about that too.
    if (selectedFrame_) selectedFrame_->NamePanel()->SetColor(palette().color(QPalette::Button));
    selectedFrame_ = frame;
    if (frame) {
        frame->NamePanel()->SetTransparent(false);
        frame->NamePanel()->SetColor(palette().color(QPalette::Dark));
    }
    if (OnClickFrame) OnClickFrame(*this, frame);
}

void TOKWCustomFrameSet::FrameSetChanged(QObject* sender) {
    if (OnFrameSetChanged) OnFrameSetChanged(*this, sender);
}

// ---- relays ----

void TOKWCustomFrameSet::EditStart(TDragCustomControl* control) {
    // The box edited until now loses its selection, so two boxes do not both show one. The control
    // is then noted without a selection event; OnEditStart tells the listener instead.
    if (auto* box = dynamic_cast<TOKWboxView*>(active_.data()); box && box != control)
        Swallow([&] { box->ClearSelectionAndRepaint(); });
    active_ = control;
    if (OnEditStart) OnEditStart(*this, control);
}

void TOKWCustomFrameSet::EditStop(TDragCustomControl* control) {
    if (OnEditStop) OnEditStop(*this, control);
}

void TOKWCustomFrameSet::NoteLastActiveBox(TOKWbox* box) {
    auto* view = dynamic_cast<TOKWboxView*>(box);
    if (view != lastActive_) {
        try {
            if (auto* old = dynamic_cast<TOKWboxView*>(lastActive_.data())) old->ClearSelectionAndRepaint();
        } catch (...) {
            lastActive_ = nullptr;
            return;
        }
    }
    // Kept only in a read-only view, where it names the page that the keys scroll. While editing
    // it is cleared.
    lastActive_ = readOnly_ ? view : nullptr;
}

void TOKWCustomFrameSet::DropFiles(const std::vector<std::string>& files, TOKWbox* box) {
    // Dropped files whose names had to change are told once, together.
    const TFileNameNotice notice(LinkedOKWset());
    if (OnDropFile) OnDropFile(*this, files, box);
}

// The result is nullptr in wrapper mode, without a handler, or when the handler supplies nothing.
// In these cases the follow-up written to placed may be empty, so the caller must test it before
// calling it.
TOKWoggetto* TOKWCustomFrameSet::ImageFromClipboard(std::function<void()>* placed) {
    TOKWoggetto* object = nullptr;
    std::function<void()> then;
    if (!WrapperMode && OnImageFromClip) OnImageFromClip(*this, active_, object, then);
    if (placed) *placed = std::move(then);
    return object;
}

void TOKWCustomFrameSet::RulerPosChanged(TOKWbox* box) {
    if (OnRulerPosChanged) OnRulerPosChanged(*this, dynamic_cast<TOKWboxView*>(box));
}

void TOKWCustomFrameSet::ShowProperties(TOKWoggetto* object) {
    if (OnProperties) OnProperties(*this, object);
}

void TOKWCustomFrameSet::AddStyle() {
    if (OnAddStyle) OnAddStyle(*this);
}

std::string TOKWCustomFrameSet::GetObjectHint(TOKWoggetto* object) {
    std::string hint;
    if (OnGetHint) OnGetHint(*this, object, hint);
    return hint;
}

// Sets the focus immediately, without the queued attempts of FocusActiveControl, and makes the box
// active even where NoFocus forbids taking the keyboard.
void TOKWCustomFrameSet::FocusBox(TOKWbox& box) {
    auto* view = dynamic_cast<TOKWboxView*>(&box);
    if (!view) return;
    SetActiveWidget(view);
    if (!NoFocus && view->CanFocus()) view->setFocus(Qt::OtherFocusReason);
}

// ---- keys and wheel ----

void TOKWCustomFrameSet::keyPressEvent(QKeyEvent* event) {
    TOKWpage* page = PageAround(lastActive_);
    if (!page || !dynamic_cast<TOKWboxView*>(lastActive_.data())) {
        TOKWFramePanel::keyPressEvent(event);
        return;
    }
    QScrollBar* v = page->verticalScrollBar();
    QScrollBar* h = page->horizontalScrollBar();
    // Turning a page leaves 20 pixels of the old view visible: a height of 600 scrolls by 580. The
    // lower limit keeps a very low frame moving; a height of 25 scrolls by 10, not 5.
    const int pageStep = std::max(page->height() - 20, 10);
    switch (event->key()) {
        case Qt::Key_PageUp: v->setValue(v->value() - pageStep); break;
        case Qt::Key_PageDown: v->setValue(v->value() + pageStep); break;
        case Qt::Key_Left: h->setValue(h->value() - 20); break;
        case Qt::Key_Right: h->setValue(h->value() + 20); break;
        case Qt::Key_Up: v->setValue(v->value() - 20); break;
        case Qt::Key_Down: v->setValue(v->value() + 20); break;
        // Keys not handled here go to the base class, and the return keeps them from being marked
        // as accepted.
        default: TOKWFramePanel::keyPressEvent(event); return;
    }
    event->accept();
}

void TOKWCustomFrameSet::wheelEvent(QWheelEvent* event) {
    Swallow([&] {
        TOKWpage* page = PageAround(GetActiveBox());
        if (!page) return;
        const int delta = event->angleDelta().y();
        if (delta == 0) return;
        QScrollBar* v = page->verticalScrollBar();
        // Only the direction of the wheel counts: a delta of 30 and one of 120 both move by one
        // WheelStep. The page scrolled is that of the active box, not the one under the pointer.
        v->setValue(v->value() + (delta > 0 ? -TOKWpage::WheelStep : TOKWpage::WheelStep));
    });
    // Accepted even when nothing could scroll, so the event does not go on to a parent that would
    // scroll in its place.
    event->accept();
}

void TOKWCustomFrameSet::resizeEvent(QResizeEvent* event) { TOKWFramePanel::resizeEvent(event); }

void TOKWCustomFrameSet::mousePressEvent(QMouseEvent* event) {
    TOKWFramePanel::mousePressEvent(event);
    FocusFrameSet();
}

// ---------------------------------------------------------------------------
// Links and navigation

void TOKWCustomFrameSet::PostLink(TOKWoggetto* link, TOKWbox* box) {
    PostLink(static_cast<QObject*>(dynamic_cast<TOKWboxView*>(box)), link);
}

// Delivers a link after the current event, since following it may destroy the box that was
// clicked. The sender is held by a guarded pointer. An object that is not registered travels as a
// plain pointer and must live until the link is handled.
void TOKWCustomFrameSet::PostLink(QObject* sender, TOKWoggetto* object) {
    QPointer<QObject> from = sender;
    TOKWset* set = hypertext_;
    // A registered object is looked up again when the link is handled: the
    // document may have changed in between.
    const bool byId = object && object->Registered() && object->Hypertext() == set;
    const std::int32_t id = byId ? object->GetId() : -1;
    QMetaObject::invokeMethod(
        this,
        [this, from, object, set, byId, id] {
            // If another hypertext was linked while the event waited, the target is dropped, and
            // HandleLink then only resets its state. A registered object that has since
            // disappeared ends the same way, provided the lookup finds nothing.
            TOKWoggetto* target = object;
            if (set != hypertext_)
                target = nullptr;
            else if (byId)
                target = set ? set->GetObject(id) : nullptr;
            HandleLink(from, target, set);
        },
        Qt::QueuedConnection);
}

void TOKWCustomFrameSet::AppendHistory() {
    // Must be called before the page is turned: ShowPage empties the frame trail, and the place
    // has to keep the trail that belongs to the page being left.
    if (!goingBack_ && mainPage_ >= 0) history_.push_back({mainPage_, frameTrail_});
}

std::vector<std::int32_t> TOKWCustomFrameSet::History() const {
    std::vector<std::int32_t> pages;
    for (const THistoryPlace& place : history_) pages.push_back(place.page);
    return pages;
}

// The caller passes the page and trail from before the visit, since entering the temporary display
// may have reset both. The earlier place goes into the history only if a page was shown and no
// step back is under way.
void TOKWCustomFrameSet::FrameVisited(const TFrameVisit& visit, std::int32_t pageBefore, TFrameTrail trailBefore) {
    if ((autoJump_ || RecordHistory) && !goingBack_ && pageBefore >= 0)
        history_.push_back({pageBefore, std::move(trailBefore)});
    // Keeps one visit for each frame name, the latest at the end. With A showing page 1 and B page
    // 2, a visit of "a" with page 3 leaves B with 2 and then "a" with 3.
    std::erase_if(frameTrail_, [&](const TFrameVisit& v) { return SameName(v.frame, visit.frame); });
    frameTrail_.push_back(visit);
    if (OnFramePageShown) Swallow([&] { OnFramePageShown(*this); });
}

void TOKWCustomFrameSet::ShowFrameTrail(const TFrameTrail& trail) {
    if (!hypertext_) return;
    // The old value is restored at the end, as GoBack may have set it already. While it is true,
    // replaying the visits adds nothing to the history.
    const bool goingBack = goingBack_;
    goingBack_ = true;
    // The trail passed in must not be frameTrail_ itself: each replayed visit changes that list,
    // which would break this loop. ShowPreviousPage and GoBack pass copies.
    for (const TFrameVisit& visit : trail) {
        TOKWoggetto* object = visit.object >= 0 ? hypertext_->GetObject(visit.object) : nullptr;
        if (object && object->IsFree()) continue;
        Swallow([&] { ShowInNamedFrame(visit.frame, object, visit.anchor, visit.mode); });
    }
    goingBack_ = goingBack;
}

void TOKWCustomFrameSet::ShowPlace(std::int32_t page, const TFrameTrail& trail) {
    if (page == mainPage_ && trail == frameTrail_) return;
    // A temporary frameset is shown afresh even for the same page number.
    if (page != mainPage_ || tmpFrameSet_ || !frameTrail_.empty()) SetMainPageNumber(page);
    // The frames are filled only when the page really is on view; a refused turn would otherwise
    // put the trail into the frames of another page.
    if (mainPage_ == page) ShowFrameTrail(trail);
}

// Follows a link: it turns the page itself when autoJump_ is set, then passes the object to
// OnDoLink. A null object or one of another hypertext does nothing beyond noting the sender and
// clearing the active controls.
void TOKWCustomFrameSet::HandleLink(QPointer<QObject> sender, TOKWoggetto* object, TOKWset* set) {
    try {
        // Kept after the link is done: SaveTextToStream exports the page this control stands on.
        lastLinkSender_ = sender;
        active_ = nullptr;
        lastActive_ = nullptr;
        if (object && set && object->Hypertext() == hypertext_) {
            if (IsGonePage(object)) {
                TellPageGone();
                AutoAdvancing = false;
                return;
            }
            // Links sent by the component itself, such as a slide change, are not followed here.
            // They go to OnDoLink only, and AdvanceTick has already recorded the history for them.
            const bool fromFrameSet = dynamic_cast<TOKWCustomFrameSet*>(sender.data()) != nullptr;
            if (object->Kind() == testoHtml && !fromFrameSet) {
                // The place is recorded also when autoJump_ is off but RecordHistory is on,
                // because the handler may turn the page and the place left would be lost by then.
                if (autoJump_ || RecordHistory) AppendHistory();
                if (autoJump_) SetMainPageNumber(object->Index());
            } else if (object->Kind() == speclink && autoJump_ && !fromFrameSet) {
                TOKWboxView* box = dynamic_cast<TOKWboxView*>(sender.data());
                // The sender may be a control inside a text, such as a button, so the search
                // begins at its parent. The box is needed to find the page whose reference numbers
                // the link uses.
                if (!box && sender) box = BoxAround(sender->parent());
                TOKWpage* page = box ? PageAround(box) : nullptr;
                TOKWtesto* text = page ? (page->DocText ? page->DocText : page->WorkText) : nullptr;
                std::int32_t target = -1;
                if (text) {
                    switch (object->Rec().Get<rec::slink::Action>()) {
                        case status::slink::ShowPage:
                            if (TOKWoggetto* o = text->GetObjectByRef(object->Rec().Get<rec::slink::Target>());
                                o && o->Kind() == testoHtml) {
                                if (IsGonePage(o)) {
                                    TellPageGone();
                                    AutoAdvancing = false;
                                    return;
                                }
                                target = o->Index();
                            }
                            break;
                        case status::slink::Previous: target = text->GetPrevPage(); break;
                        case status::slink::Next: target = text->GetNextPage(); break;
                        default: break;
                    }
                }
                if (target > 0 && target < 0x1000000) {
                    AppendHistory();
                    SetMainPageNumber(target);
                    // From here on the page stands in for the special link, so the handler below
                    // receives the page that was opened.
                    if (TOKWoggetto* page0 = hypertext_->GetObjectAt(testoHtml, target)) object = page0;
                }
            }
            // The attribute was put in lower case, so the two patterns match any spelling.
            // Printing has an effect only in a read-only view, as PrintPage returns otherwise.
            const std::string onclick = Lower(object->GetAttribute("onclick"));
            if (onclick.find("print(1)") != std::string::npos || onclick.find("window.print()") != std::string::npos)
                PrintPage(true, sender);
            Swallow([&] {
                if (OnDoLink) OnDoLink(*this, sender, object);
            });
        }
    } catch (...) {
        // A link that fails to open leaves the page as it was.
    }
    AutoAdvancing = false;
}

void TOKWCustomFrameSet::AdvanceTick() {
    advanceTimer_.reset();
    if (ProgramClosing || PresentationPaused) return;
    TOKWoggetto* target = hypertext_ ? hypertext_->GetObject(advanceTarget_) : nullptr;
    if (ActivePreview && IsGonePage(target)) {
        // The page stays; the change is not tried again.
        TellPageGone();
        return;
    }
    // Done here because HandleLink records nothing for links whose sender is the component.
    if ((autoJump_ || RecordHistory) && !goingBack_) AppendHistory();
    if (ActivePreview) {
        AutoAdvancing = true;
        PostLink(static_cast<QObject*>(this), target);
    }
}

// Takes an object id, not a page number. A box is preferred as sender, since HandleLink does not
// turn the page for links that come from the component itself; without one, only OnDoLink can act.
void TOKWCustomFrameSet::JumpToPage(std::int32_t id) {
    if (!hypertext_) return;
    QObject* sender = GetActiveBox();
    if (!sender) sender = this;
    PostLink(sender, hypertext_->GetObject(id));
}

// Shows the last place of the history but leaves it there, so a second call leads to the same
// place. GoBack is the one that uses places up.
std::int32_t TOKWCustomFrameSet::ShowPreviousPage() {
    StopAdvance();
    if (history_.empty()) return mainPage_;
    // A copy is needed: showing the place may clear the history and destroy the entry.
    const THistoryPlace place = history_.back();
    Swallow([&] { ShowPlace(place.page, place.trail); });
    return place.page;
}

// With the history 3, 7 and page 9 on view, this shows 7, leaves 3 and returns 7. An empty history
// returns the page on view.
std::int32_t TOKWCustomFrameSet::GoBack() {
    goingBack_ = true;
    StopAdvance();
    std::int32_t result = mainPage_;
    if (!history_.empty()) {
        const THistoryPlace place = history_.back();
        // The place is removed even if its page has been deleted, so the next step back reaches an
        // older one. The returned number is then that of a page not shown.
        history_.pop_back();
        result = place.page;
        if (hypertext_) {
            TOKWoggetto* page = hypertext_->GetObjectAt(testoHtml, result);
            if (page && !page->IsFree()) Swallow([&] { ShowPlace(place.page, place.trail); });
        }
    }
    goingBack_ = false;
    return result;
}

// Prefers the page view that holds the main page's own text and otherwise takes the one around the
// active box. If the main page stands in several frames, the last one listed is used.
bool TOKWCustomFrameSet::GoToAnchor(std::int32_t anchor) {
    if (anchor == -1) return false;
    TOKWtesto* main = GetMainPageObject();
    TOKWpage* target = nullptr;
    for (TOKWpage* page : GetShownPages())
        if (main && page->DocText == main) target = page;
    if (!target) target = PageAround(GetActiveBox());
    if (!target) return false;
    return target->GoToAnchor(anchor);
}

namespace {

// Searches a frame before its children and those before the framesets floating in its page. When a
// name occurs twice, the first frame in this order is found.
TOKWFrame* FindIn(TOKWFrame* frame, const std::string& name) {
    if (!frame) return nullptr;
    if (SameName(frame->Record.Name(), name)) return frame;
    for (TOKWFrame* child : frame->ChildFrames())
        if (TOKWFrame* found = FindIn(child, name)) return found;
    if (TOKWpage* page = frame->Page())
        for (IFloatingFrameSet* nested : page->FloatingFrameSets)
            if (void* found = nested->FindFrame(name)) return static_cast<TOKWFrame*>(found);
    return nullptr;
}

}  // namespace

TOKWFrame* TOKWCustomFrameSet::FindFrameByName(const std::string& name) { return FindIn(rootFrame_, name); }

// The result tells whether the frame exists. It is highlighted only while frames alone are shown,
// so true does not mean that anything changed.
bool TOKWCustomFrameSet::SelectFrameByName(const std::string& name) {
    TOKWFrame* frame = FindFrameByName(name);
    if (!frame) return false;
    if (framesOnly_) SelectFrame(frame);
    return true;
}

// Puts an object into one frame without changing the document. A page is shown itself or, with
// mode 1, through its own frame map; other objects get a generated page with a link. False means
// no frame, no hypertext or a deleted page.
bool TOKWCustomFrameSet::ShowInFrame(TOKWFrame* frame, TOKWoggetto* object, std::int32_t anchor, int mode) {
    if (!frame || !hypertext_) return false;
    if (IsGonePage(object)) {
        TellPageGone();
        return false;
    }
    // The guard notices when the switch to temporary display deletes the frame. Name, page and
    // trail are copied first for the same reason.
    QPointer<TOKWFrame> guard = frame;
    const std::string name = frame->Record.Name();
    const std::int32_t pageBefore = mainPage_;
    TFrameTrail trailBefore = frameTrail_;
    const TFrameVisit visit{name, object ? object->GetId() : -1, anchor, mode};
    SetShowingTmpFrameSet(true);
    // Entering the mode may have rebuilt the frames: find the frame again.
    if (!guard) frame = FindFrameByName(name);
    if (!frame) return false;
    // A frame shows either a page or child frames, so the children have to go before it can take a
    // page.
    if (frame->HasChildFrames()) frame->FreeChildren();
    if (!object || object->Kind() != testoHtml) {
        // A generated page offers a link to the object.
        std::string tagged = "<Z S0 >Here an object will be shown. Click here to display:<Z S0 ><$";
        // The link carries the id as eight hex digits, 26 as "0000001a", and the object's name
        // encoded for HTML. Without an object the text ends before the id.
        if (object) tagged += Hex8(std::uint32_t(object->GetId())) + ">" + EncodeHtmlTabs(object->GetName()) + "<%>";
        auto text = std::make_unique<TOKWtesto>();
        text->SetKind(testoHtml);
        text->SetHypertext(hypertext_);
        text->Release();
        text->InitNew();
        // The text block ends with a zero byte, as does the one PrintPage builds.
        text->SetMainBlock(std::make_unique<TMemoryStream>(tagged + std::string(1, '\0')));
        TOKWtesto* generated = text.release();
        generated->Register(-1);
        // The frame works on a copy of the text, so the generated object can be released a few
        // lines below. The links from the page view back to it are cut first, so that nothing is
        // stored into it.
        frame->ShowPage(generated);
        if (TOKWpage* page = frame->Page()) {
            // The page is a copy for display only: the document keeps nothing.
            page->DocText = nullptr;
            page->TextIndex = -1;
            page->IsNew = true;
        }
        generated->Release();
        FrameVisited(visit, pageBefore, std::move(trailBefore));
        return true;
    }
    auto* page = static_cast<TOKWtesto*>(object);
    TOKWoggetto* map = mode == 1 ? hypertext_->GetPageFrameMap(page->Index()) : nullptr;
    if (map) {
        TNonVisCornice tree;
        tree.Record = frame->Record;
        tree.Hypertext = hypertext_;
        // A map that cannot be read is no error here: the code goes on below and shows the page
        // undivided.
        if (tree.LoadFrameMap(*map, TFrameLayoutRecord::NewFrame(NewFrameIdentity())) == TFrameReadResult::Ok) {
            // The single page must be gone before child frames are built in its place. The frame
            // is made read-only before the build as well, and the layout is computed again once
            // the pages are shown.
            frame->FreePage();
            frame->SetReadOnly(true);
            frame->BuildFromLayoutTree(tree, true);
            frame->RelayoutTree();
            frame->ShowStoredPages();
            frame->RelayoutTree();
            FrameVisited(visit, pageBefore, std::move(trailBefore));
            return true;
        }
    }
    frame->ShowPage(page);
    if (frame->Page()) frame->Page()->GoToAnchor(anchor);
    FrameVisited(visit, pageBefore, std::move(trailBefore));
    return true;
}

bool TOKWCustomFrameSet::ShowInPageFrame(TOKWpage* page, TOKWoggetto* object, std::int32_t anchor, int mode) {
    return ShowInFrame(page ? dynamic_cast<TOKWFrame*>(page->Frame) : nullptr, object, anchor, mode);
}

bool TOKWCustomFrameSet::ShowInNamedFrame(const std::string& frameName, TOKWoggetto* object, std::int32_t anchor,
                                          int mode) {
    // "_root" stands for the whole view. A page is turned to as the main page; another kind of
    // object is ignored, and the answer is true in both cases. No history is recorded on this way.
    if (SameName(frameName, "_root")) {
        if (object && object->Kind() == testoHtml) {
            SetMainPageNumber(object->Index());
            GoToAnchor(anchor);
        }
        return true;
    }
    return ShowInFrame(FindFrameByName(frameName), object, anchor, mode);
}

// ---------------------------------------------------------------------------
// Editing services

namespace {

// The document object an inline control shows, or nullptr.
TOKWoggetto* ObjectOfControl(QObject* control) {
    auto* inlineControl = dynamic_cast<IInlineControl*>(control);
    return inlineControl ? inlineControl->Object() : nullptr;
}

}  // namespace

// Returns the box the copy was taken from, or nullptr if nothing was copied. CutToClipboard uses
// the result to delete exactly the selection that went to the clipboard.
TOKWboxView* TOKWCustomFrameSet::CopyActive() {
    if (auto* box = dynamic_cast<TOKWboxView*>(active_.data())) {
        box->CopyToClipboard();
        return box;
    }
    auto* control = qobject_cast<QWidget*>(active_.data());
    if (!control) return nullptr;
    TOKWoggetto* object = ObjectOfControl(control);
    const bool image =
        object && (object->Kind() == immagine || object->Kind() == immagineNew || object->Kind() == mappaClic);
    if (image && WrapperMode) return nullptr;
    // A page object is copied as a character of the box it stands in.
    TOKWboxView* box = BoxAround(control->parentWidget());
    // Selecting the object turns it into an ordinary one-character selection, so the copy below
    // and a later deletion work as they do for text.
    if (!box || !box->SelectObject(control)) return nullptr;
    box->CopyToClipboard();
    return box;
}

void TOKWCustomFrameSet::CutToClipboard() {
    modified_ = true;
    const bool onBox = dynamic_cast<TOKWboxView*>(active_.data()) != nullptr;
    TOKWboxView* box = CopyActive();
    if (!box) return;
    // The active control was a page object that is about to be deleted, so the box becomes active
    // before its selection goes.
    if (!onBox) SetActiveWidget(box);
    if (TOKWTextAttributes* attributes = box->GetTextAttributes()) attributes->DeleteSelection();
}

void TOKWCustomFrameSet::CopyToClipboard() { CopyActive(); }

void TOKWCustomFrameSet::PasteFromClipboard() {
    if (auto* box = dynamic_cast<TOKWboxView*>(active_.data())) {
        modified_ = true;
        box->PasteFromClipboard();
    }
}

bool TOKWCustomFrameSet::SelectAll() {
    // The call fills an empty active_ from GetActiveBox at once, although the focus itself moves
    // later. That is why the control is read only after it.
    FocusFrameSet();
    auto* box = dynamic_cast<TOKWboxView*>(active_.data());
    if (!box) return false;
    box->SelectAll();
    return true;
}

bool TOKWCustomFrameSet::ClearSelection() {
    FocusFrameSet();
    auto* box = dynamic_cast<TOKWboxView*>(active_.data());
    if (!box) return false;
    box->ClearSelectionAndRepaint();
    return true;
}

TOKWTextAttributes* TOKWCustomFrameSet::GetTextAttributes() {
    auto* box = dynamic_cast<TOKWboxView*>(active_.data());
    // Gives nullptr while a page is being built as well as without an active box, so tool bars
    // must test the result each time.
    if (!box || showingPage_) return nullptr;
    return box->GetTextAttributes();
}

TOKWParaAttributes* TOKWCustomFrameSet::GetParaAttributes() {
    auto* box = dynamic_cast<TOKWboxView*>(active_.data());
    if (!box || showingPage_) return nullptr;
    return box->GetParaAttributes();
}

// Goes to the page's body even when the caret stands in a table cell, and clears the selection
// there before the caret moves.
void TOKWCustomFrameSet::GoToTextStart() {
    TOKWpage* page = PageAround(GetActiveBox());
    TOKWboxView* body = BodyOf(page);
    if (!body) return;
    body->ClearSelectionAndRepaint();
    SetActiveWidget(body);
    body->FocusAtStart();
}

namespace {

// The box only decides which page is searched and which selection is cleared; unlike FindNext, no
// starting position is passed on. An empty text finds nothing.
bool FindFrom(TOKWCustomFrameSet& fs, TOKWboxView* box, const std::string& text) {
    if (!box || text.empty()) return false;
    TOKWpage* page = PageAround(box);
    TOKWpageSpell* spell = fs.PageSpellOf(page);
    if (!spell || !page->Body) return false;
    spell->PrepareSearch();
    box->ClearSelectionAndRepaint();
    return spell->FindNext(text);
}

}  // namespace

bool TOKWCustomFrameSet::FindFirst(const std::string& text) { return FindFrom(*this, GetActiveBox(), text); }

bool TOKWCustomFrameSet::FindFirstInMainPage(const std::string& text) {
    return FindFrom(*this, GetMainPageBox(), text);
}

bool TOKWCustomFrameSet::FindNext(const std::string& text) {
    TOKWboxView* box = GetActiveBox();
    if (text.empty() || !box) return false;
    TOKWpage* page = PageAround(box);
    TOKWpageSpell* spell = PageSpellOf(page);
    if (!spell) return false;
    spell->PrepareSearch();
    TParaCharPos start, end;
    box->GetSelStart(start);
    // Read before the selection is cleared. The end is both limits of the new start: after a hit
    // from character 10 to 14 the search goes on at 14 and does not find the same word again.
    box->GetSelEnd(end);
    spell->StartAtPosition(*box, end, end);
    box->ClearSelectionAndRepaint();
    return spell->FindNext(text);
}

bool TOKWCustomFrameSet::FoundBefore(const std::string& text, TOKWboxView* box, TParaCharPos pos) {
    if (text.empty() || !box) return false;
    TOKWpageSpell* spell = PageSpellOf(PageAround(box));
    return spell && spell->FoundBefore(text, *box, pos);
}

void TOKWCustomFrameSet::RestartAutoSpell() {
    if (!Checker || !Checker->IsOpen()) return;
    if (TOKWpageSpell* spell = PageSpellOf(PageAround(GetActiveBox()))) spell->RestartSpellCheckAll();
}

void TOKWCustomFrameSet::SetAutoSpellCheck(bool value) {
    AutoSpell = value;
    if (value) {
        RestartAutoSpell();
    } else if (TOKWpageSpell* spell = PageSpellOf(PageAround(GetActiveBox()))) {
        spell->CancelSpellCheck();
    }
}

namespace {

constexpr const char* NothingFound = "The spell check is complete: no misspelled words were found.";
constexpr const char* NothingFoundAfterCaret =
    "The spell check is complete: no misspelled words were found after the caret. The text before the caret was not "
    "checked.";
constexpr const char* ContinueFromStart =
    "The spell check has reached the end of the page. Do you want to continue checking from the start of the page?";

// Said at the end of a dialog check that found nothing to show.
void TellNoMisspelling(TRvSpellChecker& checker, int problems, const char* text = NothingFound) {
    // Silent when the user stopped the check or a problem was shown, since the message would then
    // be untrue or superfluous.
    if (problems == 0 && !checker.UserStopped) ShowInfo(text);
}

}  // namespace

void TOKWCustomFrameSet::SpellCheckPage() {
    TOKWboxView* box = GetActiveBox();
    if (!box) return;
    TParaCharPos start;
    box->GetSelStart(start);
    SpellCheckFrom(box, start);
}

// Runs the dialog from the given place to the end of the page and offers to check the part before
// it. The automatic check is switched off for that time, then restored and started again for
// changed text.
void TOKWCustomFrameSet::SpellCheckFrom(TOKWbox* box, TParaCharPos pos) {
    if (!box || !Checker || !Checker->IsOpen()) return;
    TOKWpage* page = PageAround(dynamic_cast<TOKWboxView*>(box));
    TOKWpageSpell* spell = PageSpellOf(page);
    if (!spell) return;
    const bool autoSpell = AutoSpell;
    AutoSpell = false;
    spell->StopSpellCheck();
    // The changes of one check are one command for the undo list's depth.
    std::optional<TUndoCommand> command;
    // Held in an optional because there is no undo list without a hypertext. The command stays
    // open until the function returns, so both passes fall into it.
    if (hypertext_) command.emplace(hypertext_->UndoList());
    bool ran = false;
    Swallow([&] {
        spell->PrepareSpellDialog();
        // The start must be set after the preparation, which would otherwise reset it.
        spell->StartAtPosition(*box, pos, pos);
        ran = RunSpellDialog && RunSpellDialog(*spell, false);
    });
    int problems = spell->DialogProblems();
    const char* told = NothingFound;
    // The check went from the caret to the end: the text before the caret
    // is checked only when the user wants it, and is never said to be right
    // when it was not looked at.
    if (ran && !spell->IsPageStart(*box, pos)) {
        if (AskYesNo(ContinueFromStart) == idYes) {
            Swallow([&] {
                spell->PrepareSpellDialog();
                // The second pass has an end and no start of its own: it covers the part before
                // the place where the first one began. Its problems are added to those of the
                // first.
                spell->StopAtPosition(*box, pos);
                ran = RunSpellDialog && RunSpellDialog(*spell, false);
            });
            problems += spell->DialogProblems();
        } else {
            told = NothingFoundAfterCaret;
        }
    }
    AutoSpell = autoSpell;
    spell->StartSpellTimer(TSpellCheckMode::Changed);
    if (ran) TellNoMisspelling(*Checker, problems, told);
}

void TOKWCustomFrameSet::SpellCheckDocument() {
    if (!hypertext_ || !Checker || !Checker->IsOpen()) return;
    const bool nested = showNested_;
    const bool autoSpell = AutoSpell;
    const std::int32_t before = mainPage_;
    // Written directly, not through SetShowNested, so nothing is rebuilt now. The pages turned to
    // in the loop are then shown alone, and the main page's box is the one to check.
    showNested_ = false;
    AutoSpell = false;
    const std::int32_t count = hypertext_->Count(testoHtml);
    int problems = 0;
    bool ran = false;
    // The changes of the whole check are one command for the undo list's
    // depth (those of a page that is left go with the page anyway).
    TUndoCommand command(hypertext_->UndoList());
    for (std::int32_t i = 0; i < count; ++i) {
        SetMainPageNumber(i);
        if (mainPage_ != i) continue;  // a free slot
        TOKWpageSpell* spell = PageSpellOf(PageAround(GetMainPageBox()));
        if (!spell) continue;
        bool goOn = true;
        Swallow([&] {
            spell->PrepareSpellDialog();
            goOn = RunSpellDialog ? RunSpellDialog(*spell, true) : false;
        });
        problems += spell->DialogProblems();
        // Stays true once a page was gone through to its end. If the user closes the dialog on the
        // first page, it is false and no closing message appears.
        ran = ran || goOn;
        if (!goOn) break;
    }
    // Restored before the turn back, so that the page the user came from is built with its frames
    // again.
    showNested_ = nested;
    SetMainPageNumber(before);
    AutoSpell = autoSpell;
    if (TOKWpageSpell* spell = PageSpellOf(PageAround(GetActiveBox())))
        spell->StartSpellTimer(TSpellCheckMode::Changed);
    if (ran) TellNoMisspelling(*Checker, problems);
}

// ---- positions ----

void TOKWCustomFrameSet::SavePositions(std::vector<TPosListEl>& list) {
    // Lists the caret from the innermost box outwards. For a caret in row 1, column 2 of a table
    // in body paragraph 4, the first entry is the selection with 1 and 2, the second the table's
    // place in paragraph 4 with row -1; a divided view adds the frame name last.
    list.clear();
    if (!active_ || mainPage_ < 0) return;
    QObject* c = active_;
    TOKWbox* b = nullptr;
    for (int guard = 0; c && guard < 64; ++guard) {
        auto* box = dynamic_cast<TOKWbox*>(c);
        TPosListEl e;
        if (!box) {
            // A page object: its place as a character of the box around it.
            TOKWboxView* around = BoxAround(c->parent());
            auto* inlineControl = dynamic_cast<IInlineControl*>(c);
            if (!around || !inlineControl) return;
            TTextPos pos;
            around->FindObjectPos(inlineControl, inlineControl->Object(), pos);
            if (pos.ParaIndex < 0) return;
            e.Start = {pos.ParaIndex, pos.CharIndex};
            // An object takes up one character, so the end lies one further and the pair selects
            // just the object.
            e.End = {pos.ParaIndex, pos.CharIndex + 1};
            b = around;
        } else {
            box->GetSelStart(e.Start);
            box->GetSelEnd(e.End);
            b = box;
        }
        if (b->Table) {
            b->Table->GetCellPos(b, e.Row, e.Column);
        } else {
            // Row -1 marks a box that is in no table, which ends the way outwards.
            e.Row = -1;
        }
        list.push_back(e);
        if (!b->Table) break;
        // The table's own place in the box that holds it comes next.
        TOKWbox* holder = b->Table->HoldingBox();
        if (!holder) break;
        TTextPos pos;
        holder->FindObjectPos(nullptr, b->Table->TableObject(), pos);
        if (pos.ParaIndex < 0) break;
        TPosListEl t;
        t.Start = {pos.ParaIndex, pos.CharIndex};
        t.End = {pos.ParaIndex, pos.CharIndex + 1};
        b = holder;
        if (b->Table)
            b->Table->GetCellPos(b, t.Row, t.Column);
        else
            t.Row = -1;
        list.push_back(t);
        if (!b->Table) break;
        c = nullptr;
        // Go on from the holder's holder in the next round.
        TOKWbox* outer = b;
        // Climbs through tables nested deeper, adding one entry for each box until one lies in no
        // table. A table that cannot be found in its box ends the list early.
        while (outer && outer->Table) {
            TOKWbox* next = outer->Table->HoldingBox();
            if (!next) break;
            TTextPos p2;
            next->FindObjectPos(nullptr, outer->Table->TableObject(), p2);
            if (p2.ParaIndex < 0) break;
            TPosListEl u;
            u.Start = {p2.ParaIndex, p2.CharIndex};
            u.End = {p2.ParaIndex, p2.CharIndex + 1};
            if (next->Table)
                next->Table->GetCellPos(next, u.Row, u.Column);
            else
                u.Row = -1;
            list.push_back(u);
            outer = next;
        }
        b = outer;
        break;
    }
    if (rootFrame_ && rootFrame_->HasChildFrames() && b) {
        TOKWpage* page = dynamic_cast<TOKWpage*>(b->Page);
        auto* frame = page ? dynamic_cast<TOKWFrame*>(page->Frame) : nullptr;
        TPosListEl f;
        f.Kind = TPosListKind::FrameName;
        f.FrameName = frame ? frame->Record.Name() : std::string();
        list.push_back(f);
    }
}

// Walks the list of SavePositions from its end, from the page body inwards, and uses it up on the
// way. A page given as into replaces the one found by frame name.
void TOKWCustomFrameSet::RestorePositions(std::vector<TPosListEl>& list, TOKWpage* into) {
    repaint();
    if (list.empty()) return;
    TOKWpage* page = rootFrame_ ? rootFrame_->Page() : nullptr;
    // A root without a page of its own is divided, so the last entry is the frame name. It has to
    // be taken off even when the caller names the page, or the walk would read it as a position.
    if (rootFrame_ && !(page && page->Body)) {
        const TPosListEl last = list.back();
        TOKWFrame* frame = last.Kind == TPosListKind::FrameName ? FindFrameByName(last.FrameName) : nullptr;
        page = frame ? frame->Page() : nullptr;
        list.pop_back();
    }
    if (into) page = into;
    if (!page || !page->Body) return;
    TOKWbox* b = page->Body;
    while (!list.empty()) {
        const TPosListEl e = list.back();
        list.pop_back();
        // The entry just taken was the last, so it is the selection itself. Entries before it are
        // places of tables and lead one box further in.
        if (list.empty()) {
            auto* view = dynamic_cast<TOKWboxView*>(b);
            if (!view) return;
            SetActiveWidget(view);
            view->SetSelectionAndRepaint(e.Start, e.End);
            view->PlaceCaretAfterChange();
            FocusFrameSet();
            return;
        }
        if (e.Start.Para < 0 || e.Start.Para >= std::int32_t(b->Paragraphs.size())) {
            // The paragraph is gone: the caret stays in this box.
            auto* view = dynamic_cast<TOKWboxView*>(b);
            if (!view) return;
            SetActiveWidget(view);
            view->SetSelectionAndRepaint(e.Start.Para < 0 ? TParaCharPos{0, 0} : e.Start, e.Start);
            FocusFrameSet();
            return;
        }
        ITableCells* table = b->TableOfParagraph(b->Paragraphs[std::size_t(e.Start.Para)].get());
        if (!table) return;  // the table was deleted: no refocus
        // The next entry knows the cell: with the table found in paragraph 4, its row 1 and column
        // 2 give the box to go on with. The entry stays in the list for the next round.
        const TPosListEl& cell = list.back();
        TOKWbox* next = table->CellAt(cell.Row, cell.Column);
        if (!next) return;
        b = next;
    }
}

// ---- printing and export ----

void TOKWCustomFrameSet::PrintPage(bool showDialog, QObject* sender) {
    (void)showDialog;
    // Only a read-only view is printed; while editing, the call does nothing.
    if (!readOnly_) return;
    TOKWboxView* box = nullptr;
    if (auto* senderBox = dynamic_cast<TOKWboxView*>(sender)) {
        TOKWpage* page = PageAround(senderBox);
        // A link in a table cell prints the whole page, not the cell. The sender's own box is used
        // only when no page body is found.
        box = page && page->Body ? page->Body : senderBox;
    } else if (TOKWpage* page = sender ? PageAround(sender) : nullptr) {
        box = page->Body;
    }
    if (!box) box = GetActiveBox();
    if (!box || !Printer) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (!Printer->LoadSettings("PrinterSettings1")) {
            ShowWarning("Use \"Printer setup\"");
        } else {
            TOKWpage* page = PageAround(box);
            TOKWtesto* source = page ? (page->DocText ? page->DocText : page->WorkText) : nullptr;
            if (source && Printer->RunPrinterSetup()) {
                Printer->SaveSettings();
                TPagePrintOptions options;
                options.textBlack = ReadOptionString("printasblack") == "1";
                options.pageBackground = ReadOptionString("printsf") == "1";
                options.tableBackground = ReadOptionString("printsft") == "1";
                try {
                    // A missing or unreadable number makes the conversion throw, and the scale is
                    // then 2500.
                    options.imageScale = std::stoi(ReadOptionString("printscale"));
                } catch (...) {
                    options.imageScale = 2500;
                }
                std::unique_ptr<TOKWtesto> stored;
                // A registered page is printed from its stored text. Otherwise, or when no copy
                // could be made, the text is taken from the view.
                if (page && page->DocText && page->DocText->Registered())
                    stored = page->DocText->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Print, nullptr,
                                                            nullptr);
                if (stored) {
                    // A stored page prints from a copy that carries copies of
                    // its tables, pictures and fields and belongs to no document.
                    Printer->PrintPage(*stored, options);
                } else {
                    // A copy of the page shown that belongs to no document:
                    // printing neither registers a page nor records an undo step.
                    TOKWtesto copy;
                    copy.SetKind(testoHtml);
                    copy.SetHypertext(hypertext_);
                    copy.Rec() = source->Rec();
                    auto body = std::make_unique<TMemoryStream>();
                    if (page && page->Body) page->Body->WriteBodyText(*body);
                    const char zero = '\0';
                    // The closing zero ends the text block, as it does for the generated page in
                    // ShowInFrame.
                    body->Write(&zero, 1);
                    copy.SetMainBlock(std::move(body));
                    Printer->PrintPage(copy, options);
                }
                FocusFrameSet();
            }
        }
    } catch (const EPrinterError& error) {
        ShowError(
            "No printers available in the system.\rPlease exit from the application and use the system's printer "
            "settings in order to add a printer (it may be not connected or not present; it only needs to be "
            "installed). (" +
            std::string(error.what()) + ")");
    } catch (...) {
        // Override cursors are stacked in Qt, so each one set needs its restore. This way out
        // rethrows and would skip the one at the end; the printer error above falls through to it.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// Exports the page of the last link's sender if that still exists, and otherwise the page of the
// active box. The text is written without a closing zero.
void TOKWCustomFrameSet::SaveTextToStream(TStream& stream) {
    TOKWboxView* exportBox = nullptr;
    if (auto* box = dynamic_cast<TOKWboxView*>(lastLinkSender_.data()))
        exportBox = BodyOf(PageAround(box));
    else if (lastLinkSender_ && PageAround(lastLinkSender_))
        exportBox = BodyOf(PageAround(lastLinkSender_));
    if (!exportBox) exportBox = BodyOf(PageAround(GetActiveBox()));
    if (!exportBox) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Swallow([&] {
        auto* activeBox = dynamic_cast<TOKWboxView*>(active_.data());
        TMemoryStream saved;
        // The page's selection is used to collect the text, and the active box may be that very
        // box. Its selection is therefore saved here and put back once the export selection has
        // been cleared.
        if (activeBox) activeBox->SaveSelection(saved);
        exportBox->SelectAll();
        const std::string text = SelectionPlainText(*exportBox);
        stream.Write(text.data(), std::int64_t(text.size()));
        exportBox->ClearSelectionAndRepaint();
        if (activeBox) {
            saved.SetPosition(0);
            activeBox->RestoreSelection(saved);
        }
    });
    QApplication::restoreOverrideCursor();
}

bool TOKWCustomFrameSet::MultimediaStartPending() const { return multimediaTimer_ && multimediaTimer_->Enabled(); }

void TOKWCustomFrameSet::ScheduleMultimediaStart() {
    if (ProgramClosing) return;
    if (!multimediaTimer_) {
        multimediaTimer_ = SharedTimer().NewClient();
        multimediaTimer_->SetInterval(100);
        multimediaTimer_->SetOnTimer([](TRvSingleTimer* sender) {
            // Switches itself off at the first tick, so it fires once for each scheduling. A new
            // request within the 100 interval reuses the same client and adds no second one.
            sender->SetEnabled(false);
            // The media objects restart themselves when they are shown again;
            // nothing more to do without a media player.
        });
    }
    multimediaTimer_->SetEnabled(true);
}

}  // namespace tavora
