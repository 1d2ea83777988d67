// The background check on the fake clock: the walk over the owner's
// paragraphs, the problems it reports, and how it ends.
#include "foundation/RvSpellThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/RvSpellers.h"
#include "platform/Clock.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Reports its own destruction through a flag in the fixture, so a test can see when the thread
// frees it. The flag has to outlive the thread.
struct Info : TSpellThreadInfo {
    explicit Info(bool* freed) : freed_(freed) {}
    ~Info() override { *freed_ = true; }
    bool* freed_;
};

class SpellThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&clock_);
        std::string tmpl = (fs::temp_directory_path() / "tavora-thread-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        checker_.UserDictionaryFolder = dir_.string();
        // Five known words; "teh", "sta" and "cta" in the texts below are therefore misspelled.
        checker_.OpenWith(std::make_unique<TFakeSpellEngine>(QStringList{"the", "cat", "sat", "on", "mat"}));
    }
    void TearDown() override {
        // The thread goes first, while the clock, the checker and the members used by its
        // callbacks still exist.
        thread_.reset();
        SetClock(nullptr);
        fs::remove_all(dir_);
    }

    // Starts a thread over `paragraphs`; every event goes to log_.
    void Start(std::vector<std::string> paragraphs) {
        // Kept in a member because the callback hands out views into these strings, which must
        // stay valid while a paragraph is checked.
        paragraphs_ = std::move(paragraphs);
        thread_ = std::make_unique<TRvSpellThread>(
            checker_,
            [this](TRvSpellThread&, std::string_view& text, int&, TSpellThreadInfo* info) {
                // While thread_ is still null, info is compared with itself and the check passes.
                EXPECT_EQ(info, thread_ ? thread_->Info() : info);
                // An empty view tells the thread that there are no more paragraphs.
                text = next_ < paragraphs_.size() ? std::string_view(paragraphs_[next_++]) : std::string_view();
                log_ << "get" << (text.empty() ? "(none)" : "") << ";";
                if (onGet_) onGet_();
            },
            [this](TRvSpellChecker&, int status, int position, int length, TSpellThreadInfo*) {
                // Logged as status@position+length, so 1@8+3 is an unknown word of three
                // characters at offset 8.
                log_ << status << "@" << position << "+" << length << ";";
                if (onMisspelled_) onMisspelled_();
            },
            [this](TRvSpellThread&, TSpellThreadInfo*) { log_ << "done;"; },
            [this](TRvSpellThread&, TSpellThreadInfo* info) {
                log_ << "end;";
                ++ends_;
                EXPECT_NE(info, nullptr);
                EXPECT_FALSE(infoFreed_);  // freed only after the end event
            },
            std::make_unique<Info>(&infoFreed_));
    }
    std::string Log() const { return log_.str(); }

    ManualClock clock_;
    fs::path dir_;
    TRvSpellChecker checker_;
    std::unique_ptr<TRvSpellThread> thread_;
    std::vector<std::string> paragraphs_;
    std::size_t next_ = 0;
    std::ostringstream log_;
    std::function<void()> onGet_, onMisspelled_;
    int ends_ = 0;
    bool infoFreed_ = false;
};

TEST_F(SpellThreadTest, WalksParagraphByParagraphAndEndsOnce) {
    Start({"the cat sat", "teh cat sta", "on the mat"});
    clock_.Advance(TRvSpellThread::StartDelayMs);
    EXPECT_EQ(Log(), "");  // still waiting before the first paragraph
    clock_.Advance(TRvSpellThread::StepMs);
    EXPECT_EQ(Log(), "get;done;");  // one paragraph per step
    clock_.Advance(10 * TRvSpellThread::StepMs);
    // In "teh cat sta" the bad words start at 0 and 8. The walk ends only when a further request
    // brings no text.
    EXPECT_EQ(Log(), "get;done;get;1@0+3;1@8+3;done;get;done;get(none);end;");
    EXPECT_TRUE(thread_->Finished());
    EXPECT_TRUE(infoFreed_);
    EXPECT_EQ(ends_, 1);
    EXPECT_EQ(clock_.ActiveTimers(), 0);
}

TEST_F(SpellThreadTest, ReportsARepeatedWordWithThatOption) {
    checker_.SetOptions(checker_.Options() | SpellOptionBit(spoFindRepeatWord));
    Start({"the the cat"});
    clock_.Advance(1000);
    // Status 11 is the repeated word; the second "the" starts at 4, after three letters and a
    // blank.
    EXPECT_EQ(Log(), "get;11@4+3;done;get(none);end;");
}

TEST_F(SpellThreadTest, ALongParagraphIsCheckedInPiecesWithTheWholeTextsReports) {
    std::string text;
    while (text.size() < 2 * TRvSpellChecker::PieceSize) text += "the cat teh mat ";
    // The last word is misspelled and ends with the text, so the final piece must be checked up to
    // its very end.
    text += "sta";
    std::ostringstream whole;
    whole << "get;";
    // The expected log comes from checking the text in one call, so positions reported from later
    // pieces must count from the start of the paragraph.
    for (const TSpellProblem& p : checker_.CheckText(text))
        whole << p.status << "@" << p.position << "+" << p.length << ";";
    whole << "done;get(none);end;";
    Start({text});
    clock_.Advance(1000);
    EXPECT_EQ(Log(), whole.str());
    // A piece may run over PieceSize, but by less than 64.
    EXPECT_LT(checker_.LargestPiece(), TRvSpellChecker::PieceSize + 64);
}

TEST_F(SpellThreadTest, StopRequestsEndTheWalkWithOneEndEvent) {
    struct Case {
        const char* name;
        std::int64_t before;  // time run before the request
        bool stopNow;         // Stop() rather than Terminate()
        const char* log;
    };
    // At 100 ms the start delay is still running; at 450 ms exactly one paragraph has been
    // checked.
    const Case cases[] = {
        {"terminate while waiting to start", 100, false, "end;"},
        {"terminate between paragraphs", 450, false, "get;done;end;"},
        {"stop while waiting to start", 100, true, "end;"},
        {"stop between paragraphs", 450, true, "get;done;end;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture, so the log, the paragraph index and the flags start afresh
        // before each thread.
        log_.str("");
        next_ = 0;
        ends_ = 0;
        infoFreed_ = false;
        Start({"the cat", "on the mat", "the cat"});
        clock_.Advance(c.before);
        if (c.stopNow) {
            thread_->Stop();
            EXPECT_EQ(Log(), c.log);  // at once
        } else {
            thread_->Terminate();
            clock_.Advance(TRvSpellThread::StepMs);  // noticed at the next step
            EXPECT_EQ(Log(), c.log);
        }
        thread_->Stop();  // a second request changes nothing
        clock_.Advance(2000);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(ends_, 1);
        EXPECT_TRUE(infoFreed_);
    }
}

TEST_F(SpellThreadTest, StopFromACallbackEndsAfterIt) {
    // Two bad words in one paragraph: after the stop in the first report, neither 1@4+3 nor
    // "done;" may follow.
    Start({"teh cta", "the cat"});
    onMisspelled_ = [this] { thread_->Stop(); };
    clock_.Advance(1000);
    EXPECT_EQ(Log(), "get;1@0+3;end;");
    EXPECT_EQ(ends_, 1);
}

TEST_F(SpellThreadTest, OwnerMayFreeTheThreadFromACallback) {
    Start({"teh cta", "the cat"});
    // Destroys the thread while its own step is still on the stack, so after a callback the step
    // may not touch its members unless it knows that the thread still exists.
    onMisspelled_ = [this] { thread_.reset(); };
    clock_.Advance(1000);
    EXPECT_EQ(Log(), "get;1@0+3;");  // freed: no more events, no end
    EXPECT_TRUE(infoFreed_);
    EXPECT_EQ(clock_.ActiveTimers(), 0);
}

TEST_F(SpellThreadTest, ClosedCheckerOnlyEnds) {
    // Closed before the start, so not even the first paragraph is requested.
    checker_.Close();
    Start({"teh"});
    clock_.Advance(1000);
    EXPECT_EQ(Log(), "end;");
}

TEST_F(SpellThreadTest, FailingCallbackEndsTheRunWithTheEndEvent) {
    Start({"teh", "the"});
    // Thrown after "get;" has been logged. The exception must not leave the clock's timer call,
    // and the paragraph gets no "done;".
    onGet_ = [] { throw std::runtime_error("broken"); };
    EXPECT_NO_THROW(clock_.Advance(1000));
    EXPECT_EQ(Log(), "get;end;");
    EXPECT_EQ(ends_, 1);
}

}  // namespace
}  // namespace tavora
