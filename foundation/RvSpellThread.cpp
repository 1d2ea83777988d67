#include "foundation/RvSpellThread.h"

#include <exception>
#include <utility>

#include "foundation/RvSpellers.h"

namespace tavora {

TRvSpellThread::TRvSpellThread(TRvSpellChecker& checker, TNextParagraph nextParagraph, TMisspelled misspelled,
                               TThreadEvent paragraphDone, TThreadEvent end, std::unique_ptr<TSpellThreadInfo> info)
    : checker_(checker),
      nextParagraph_(std::move(nextParagraph)),
      misspelled_(std::move(misspelled)),
      paragraphDone_(std::move(paragraphDone)),
      end_(std::move(end)),
      info_(std::move(info)),
      alive_(std::make_shared<bool>(true)) {
    // One tick every StepMs: a stop request is noticed within one tick, also
    // during the longer wait before the first paragraph.
    timer_ = CurrentClock().StartPeriodic(StepMs, [this] { Step(); });
}

TRvSpellThread::~TRvSpellThread() {
    *alive_ = false;
    timer_.reset();
}

void TRvSpellThread::Terminate() { terminated_ = true; }

void TRvSpellThread::Stop() {
    terminated_ = true;
    // Inside a step the step itself ends the run as soon as the callback that
    // asked returns: ending here would free the info that callback holds.
    if (!inStep_) End();
}

void TRvSpellThread::Step() {
    if (finished_) return;
    if (terminated_) {
        End();
        return;
    }
    waited_ += StepMs;
    if (waited_ < StartDelayMs + StepMs) return;
    if (!nextParagraph_ || !checker_.IsOpen()) {
        End();
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    inStep_ = true;
    bool more = false;
    try {
        more = CheckNextParagraph();
    } catch (...) {
        // A callback that fails ends the run; the owner still hears the end.
        more = false;
    }
    if (!*alive) return;  // a callback freed the thread
    inStep_ = false;
    if (!more || terminated_) End();
}

bool TRvSpellThread::CheckNextParagraph() {
    const std::shared_ptr<bool> alive = alive_;
    std::string_view text;
    int startPosition = 0;
    nextParagraph_(*this, text, startPosition, info_.get());
    if (!*alive || text.empty() || terminated_) return false;

    // A callback that fails ends the run, as before; only an engine failure
    // ends no more than this paragraph's check.
    std::exception_ptr failed;
    try {
        checker_.ForEachProblem(text, [&](const TSpellProblem& problem) {
            if (misspelled_) {
                try {
                    misspelled_(checker_, problem.status, static_cast<int>(problem.position),
                                static_cast<int>(problem.length), info_.get());
                } catch (...) {
                    failed = std::current_exception();
                    return false;
                }
            }
            // A callback that freed the thread freed the text viewed too.
            return *alive && !terminated_;
        });
    } catch (const std::exception&) {
        // an engine failure ends this paragraph's check
    }
    if (failed) std::rethrow_exception(failed);
    if (!*alive || terminated_) return false;
    if (paragraphDone_) paragraphDone_(*this, info_.get());
    return *alive && !terminated_;
}

void TRvSpellThread::End() {
    if (finished_) return;
    finished_ = true;
    inStep_ = false;
    timer_.reset();
    // The end event is the thread's last act: it may free the thread, so
    // what it needs is moved out first.
    TThreadEvent end = std::move(end_);
    std::unique_ptr<TSpellThreadInfo> info = std::move(info_);
    if (end) {
        try {
            end(*this, info.get());
        } catch (...) {
            // Nothing is left to tell.
        }
    }
}

}  // namespace tavora
