// The spell and search state of one page: the background spell check that
// runs 2000 ms after the last edit, the text search, and the page's side of
// the interactive spell-check dialog.
//
// The page view owns one TOKWpageSpell and forwards to it what its text
// boxes ask of the page (TTextPage::CancelSpellCheck, StartSpellTimer). It
// works on the box model only, so it runs the same without any window.
//
// Background check. Releasing a box's last update lock arms the timer; when
// it fires, a TRvSpellThread walks the page paragraph by paragraph (Changed:
// only paragraphs whose spell marker is empty, that is, changed since their
// last check; Every: every paragraph) and every problem it reports becomes
// '!' marks in the paragraph's spell marker. Any edit cancels a running
// check first (the box's first update lock), and a cancelled walk is over
// for good: each walk carries a generation number, and a report of an older
// walk, or one whose paragraph no longer holds the text that was checked,
// is dropped without touching the paragraph.
//
// Search and dialog. Both walk the page in the same order as the background
// check (a table's cells, row by row, before the table's own paragraph) and
// can start at a position instead of the page start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "editor/uOKWpar.h"
#include "editor/uOKWparag.h"
#include "foundation/u3Const.h"
#include "platform/Clock.h"

namespace tavora {

class TOKWbox;
class TRvSpellChecker;
class TRvSpellThread;
enum class TSpellChange : std::uint8_t;

// What the page's frameset tells the spell check and the search.
class ISpellPageFrame {
public:
    virtual ~ISpellPageFrame() = default;
    virtual bool AutoSpellCheck() const = 0;
    virtual bool ReadOnly() const = 0;
    // The main window is switching between edit and preview.
    virtual bool SwitchingToPreview() const = 0;
    virtual TRvSearchTypes SearchOptions() const = 0;
    // The frameset's spell checker; nullptr when there is none.
    virtual TRvSpellChecker* LinkedSpellChecker() const = 0;
    // Gives the box the focus when it can take it (the search and the dialog
    // show what they found).
    virtual void FocusBox(TOKWbox& box) {}
};

// The same as plain values, for a page without a frameset and for tests.
struct TSpellPageSettings : ISpellPageFrame {
    bool autoSpellCheck = true;
    bool readOnly = false;
    bool switchingToPreview = false;
    TRvSearchTypes searchOptions = 0;
    TRvSpellChecker* checker = nullptr;
    TOKWbox* focused = nullptr;  // the last box given the focus

    bool AutoSpellCheck() const override { return autoSpellCheck; }
    bool ReadOnly() const override { return readOnly; }
    bool SwitchingToPreview() const override { return switchingToPreview; }
    TRvSearchTypes SearchOptions() const override { return searchOptions; }
    TRvSpellChecker* LinkedSpellChecker() const override { return checker; }
    void FocusBox(TOKWbox& box) override { focused = &box; }
};

// The 1-based position of `what` in `text` from the 1-based position `from`
// on, or 0. Without stMatchCase letters are compared in lower case (of the
// user's code page); with stWholeWord the characters around a match must be
// word separators (0x20-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E) or the text's
// ends. An empty `what` is never found.
int FindInText(const std::string& text, const std::string& what, int from, TRvSearchTypes options);

// The places (0-based starts, in `text` as it is now) that replacing place
// after place of `what` by `replacement` reaches after the place at `first`,
// which is replaced first: each search goes on from the end of the text the
// last replacement put in (that text is never searched), and a whole-word
// place is told by its neighbours as they stand after the replacements
// before it. FindInText finds each of them, one replacement at a time.
std::vector<int> PlacesReplacedInTurn(const std::string& text, const std::string& what, const std::string& replacement,
                                      int first, TRvSearchTypes options);

class TOKWpageSpell {
public:
    // The delay between the last edit and the background check.
    static constexpr std::int64_t SpellDelayMs = 2000;

    // body: the page's body box, or nullptr while the page has none.
    TOKWpageSpell(std::function<TOKWbox*()> body, ISpellPageFrame& frame);
    // Stops the check without its events.
    ~TOKWpageSpell();
    TOKWpageSpell(const TOKWpageSpell&) = delete;
    TOKWpageSpell& operator=(const TOKWpageSpell&) = delete;

    // ---- background check ----
    // Arms (or re-arms) the timer: the check in this mode runs SpellDelayMs
    // after the last call.
    void StartSpellTimer(TSpellCheckMode mode);
    // The timer's event: stops it and runs the check of its mode.
    void SpellTimerTick();
    // Starts a check now, unless the page has no body, automatic checking is
    // off, the frameset is read-only or the checker is missing or closed.
    void RunSpellCheck(TSpellCheckMode mode);
    // Stops the timer and the running check; nothing the check found after
    // this reaches a paragraph.
    void CancelSpellCheck();
    // The same, for Open, Commit and Close: the check has ended (with its end
    // event) when this returns.
    void StopSpellCheck();
    // A check of every paragraph, SpellDelayMs from now.
    void RestartSpellCheckAll();

    bool SpellTimerActive() const;
    // The mode the timer will run; none when it is off.
    std::optional<TSpellCheckMode> SpellTimerMode() const { return timerMode_; }
    TRvSpellThread* SpellThread() const { return thread_.get(); }
    // The last check ended (set by its end event).
    bool SpellFinishedFlag() const { return finished_; }

    // The thread's callback and events (called on the GUI thread by the
    // thread; public so that the order of a walk can be driven directly).
    // The next text to check, "" when the walk is over: a view of the
    // paragraph's own text, read by the check within the same step.
    void SpellNextParagraph(TRvSpellThread& thread, std::string_view& text, TParInfoForThread& info);
    // Marks [start, start + count) of the paragraph last handed out.
    void SpellMisspelled(int count, int start, TParInfoForThread& info);
    // Repaints the paragraph last handed out (not a table's own paragraph).
    void SpellParagraphDone(TParInfoForThread& info);
    void SpellFinished(TRvSpellThread& thread, TParInfoForThread* info);
    // One step of the background walk: the next text (empty when the
    // paragraph is skipped); false when the walk is over.
    bool NextSpellText(TParInfoForThread& info, std::string_view& text);

    // ---- search ----
    // A new walk from the page start with the frameset's search options.
    bool PrepareSearch();
    // The walk starts at startPos in `box` (the body or a cell inside it);
    // a search looks from endPos on. A box outside the body leaves the walk
    // at the page start.
    bool StartAtPosition(TOKWbox& box, TParaCharPos startPos, TParaCharPos endPos);
    // Finds the next occurrence of `what` and selects it; without one the
    // caret goes to the start of the last paragraph looked at. The walk is
    // over afterwards.
    bool FindNext(const std::string& what);
    // Whether `what` begins somewhere the walk from the page start passes
    // before `pos` in `box`. Nothing is selected; the walk is over
    // afterwards.
    bool FoundBefore(const std::string& what, const TOKWbox& box, TParaCharPos pos);
    // The next paragraph text of the walk (All: every paragraph; otherwise
    // header and footer paragraphs give "" and their tables are not
    // entered). False when the walk is over.
    bool NextText(std::string& text, TParRange range);
    // The same without a copy: `text` points at the paragraph's own text
    // (nullptr for "") and holds only until the paragraph changes.
    bool NextTextView(const std::string*& text, TParRange range);

    // ---- interactive spell check ----
    // Binds the frameset's checker's dialog events to this page and starts a
    // new walk from the page start.
    void PrepareSpellDialog();
    // The dialog's walk ends where the word under `pos` in `box` begins (the
    // text before it is the last one given): a check that began there goes
    // on from the page start up to its own start.
    void StopAtPosition(TOKWbox& box, TParaCharPos pos);
    // A dialog walk from this position checks the whole page: it lies in the
    // body's first paragraph, within its first word.
    bool IsPageStart(const TOKWbox& box, TParaCharPos pos) const;
    void SpellDialogGetParagraph(std::string& text, int& startPos);
    void SpellDialogMisspelling(int returnCode, int bufPos, int len);
    // Replaces [bufPos, bufPos + len) of the current paragraph by newWord as
    // one undo step.
    void SpellDialogChangeText(int bufPos, int len, const std::string& newWord, TSpellChange eventType);
    void SpellDialogEnd();

    // ---- state ----
    // The box and paragraph index of the last paragraph the walk gave.
    TOKWbox* CurrentBox() const { return currentBox_; }
    std::int32_t FoundParagraph() const { return foundIndex_; }
    TOKWbox* HighlightedBox() const { return highlightedBox_; }
    bool WalkActive() const { return current_ != nullptr; }
    // Problems the dialog reported on this page since PrepareSpellDialog.
    int DialogProblems() const { return dialogProblems_; }

private:
    static TOKWpar* Descend(TOKWpar* walker, TParRange range);
    // Moves past the walker's paragraph; the walker to go on with (nullptr
    // when the root is done).
    static TOKWpar* Advance(TOKWpar* walker);
    // The paragraph a report is about, when the report still fits it.
    TOKWparag* ReportedParagraph(const TParInfoForThread& info) const;
    // The same without comparing the text: the paragraph still stands where
    // it was handed out from.
    TOKWparag* PlacedParagraph(const TParInfoForThread& info) const;
    // The box is the body or a cell inside it (compared, never followed).
    bool BoxOnPage(const TOKWbox* box) const;
    void SelectAndShow(TOKWbox& box, TParaCharPos start, TParaCharPos end);
    void NewRoot();

    std::function<TOKWbox*()> body_;
    ISpellPageFrame& frame_;

    // background check
    TClockTimerPtr timer_;
    std::optional<TSpellCheckMode> timerMode_;
    std::unique_ptr<TRvSpellThread> thread_;
    bool finished_ = false;
    std::uint64_t generation_ = 0;
    // The paragraph the reports of the paragraph being checked go to, found
    // at its first report (nullptr: they fit no paragraph); cleared when the
    // next paragraph is handed out.
    bool reportedKnown_ = false;
    // That paragraph was found to hold the text handed out.
    bool reportedFits_ = false;
    TOKWparag* reported_ = nullptr;

    // search and dialog
    std::unique_ptr<TOKWpar> root_;
    TOKWpar* current_ = nullptr;
    std::int32_t paraIndex_ = -1;
    std::int32_t foundIndex_ = -1;
    TOKWbox* currentBox_ = nullptr;
    TOKWbox* highlightedBox_ = nullptr;
    TOKWbox* changedBox_ = nullptr;
    TRvSearchTypes searchOptions_ = 0;
    // Where a walk from a position starts: the box (compared, never
    // followed) and, in it, the paragraph of startPos_. The position applies
    // to that paragraph's own text only, not to the cells of its tables that
    // the walk gives before it.
    const TOKWbox* startBox_ = nullptr;
    TParaCharPos startPos_;
    TParaCharPos endPos_;
    bool startAtPosition_ = false;
    TOKWbox* stopBox_ = nullptr;  // compared, never followed
    TParaCharPos stopPos_;
    int dialogProblems_ = 0;

    // The checker's events hold this; it is cleared when the page goes, so
    // a checker that outlives the page calls nothing.
    std::shared_ptr<TOKWpageSpell*> self_;
};

}  // namespace tavora
