// The background spell check of one text: it asks its owner for one
// paragraph after another, checks each with the spell checker and reports
// every problem found.
//
// It is no operating-system thread. Paragraphs and spell markers belong to
// the GUI thread, and so does the checker, so the check runs there too, as a
// small state machine on the program's clock: it waits 300 ms, then takes one
// paragraph every 100 ms, so that typing is never slowed by more than one
// paragraph's check. Every callback therefore runs on the GUI thread, one at
// a time, and never overlaps the interactive dialog's own checks.
//
// The owner hands out a paragraph as a view of its text; the check reads it
// within the same step, a piece at a time (see
// TRvSpellChecker::ForEachProblem), and reports positions in it: no copy of
// a paragraph of a whole imported file is made, nor a conversion of all of
// it for the checker. The owner decides whether a report still fits its
// paragraph (see TParInfoForThread in the editor).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace tavora {

class TRvSpellChecker;

// What the owner hands along with the thread; the thread owns it and frees it
// after its end event.
class TSpellThreadInfo {
public:
    virtual ~TSpellThreadInfo() = default;
};

class TRvSpellThread {
public:
    // Sets text to the next paragraph to check, or to "" when there is none.
    // What it views must stay as it is while the paragraph is checked: the
    // check reads it within the same step, between the callbacks, which must
    // not change it. The start position is not used.
    using TNextParagraph =
        std::function<void(TRvSpellThread& thread, std::string_view& text, int& startPosition, TSpellThreadInfo* info)>;
    // One problem: its status (TSpellStatus), its position from the start of
    // the paragraph text, its length.
    using TMisspelled =
        std::function<void(TRvSpellChecker& checker, int status, int position, int length, TSpellThreadInfo* info)>;
    using TThreadEvent = std::function<void(TRvSpellThread& thread, TSpellThreadInfo* info)>;

    // Wait before the first paragraph and between two paragraphs.
    static constexpr std::int64_t StartDelayMs = 300;
    static constexpr std::int64_t StepMs = 100;

    // Starts at once on CurrentClock(). Without a next-paragraph callback, or
    // with a closed checker, it only ends (at its first step).
    TRvSpellThread(TRvSpellChecker& checker, TNextParagraph nextParagraph, TMisspelled misspelled,
                   TThreadEvent paragraphDone, TThreadEvent end, std::unique_ptr<TSpellThreadInfo> info);
    // Stops without any event.
    ~TRvSpellThread();
    TRvSpellThread(const TRvSpellThread&) = delete;
    TRvSpellThread& operator=(const TRvSpellThread&) = delete;

    // Asks the thread to stop; it ends at its next step (within StepMs), or
    // at once when asked from inside one of its callbacks.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Ends now: the end event fires here, unless the thread ended already.
    // Nothing then runs later. Safe from inside a callback.
    void Stop();
    // The end event has fired (or is firing).
    bool Finished() const { return finished_; }

    TRvSpellChecker& Checker() const { return checker_; }
    TSpellThreadInfo* Info() const { return info_.get(); }

private:
    void Step();
    // One paragraph; false when the run is over.
    bool CheckNextParagraph();
    void End();

    TRvSpellChecker& checker_;
    TNextParagraph nextParagraph_;
    TMisspelled misspelled_;
    TThreadEvent paragraphDone_;
    TThreadEvent end_;
    std::unique_ptr<TSpellThreadInfo> info_;
    TClockTimerPtr timer_;
    std::int64_t waited_ = 0;
    bool terminated_ = false;
    bool finished_ = false;
    // Set while a step runs: Stop() from a callback ends the run after it.
    bool inStep_ = false;
    // Cleared by the destructor, so a step's callbacks may free the thread.
    std::shared_ptr<bool> alive_;
};

}  // namespace tavora
