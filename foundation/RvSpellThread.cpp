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
    std::string text;
    int startPosition = 0;
    nextParagraph_(*this, text, startPosition, info_.get());
    if (!*alive || text.empty() || terminated_) return false;

    // Converted once: a paragraph of a whole imported file has thousands of
    // problems, and each search goes on from the last one.
    const QString prepared = checker_.Prepare(text);
    std::size_t from = 0;
    TSpellProblem problem;
    for (;;) {
        bool found = false;
        try {
            found = checker_.FindProblem(prepared, from, problem);
        } catch (const std::exception&) {
            found = false;  // an engine failure ends this paragraph's check
        }
        if (!found) break;
        if (misspelled_)
            misspelled_(checker_, problem.status, static_cast<int>(problem.position), static_cast<int>(problem.length),
                        info_.get());
        if (!*alive || terminated_) return false;
        const std::size_t next = problem.position + problem.length;
        from = next > from ? next : from + 1;
        if (from >= text.size()) break;
    }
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
