#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/widgets/GuardedApplication.h"
#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(tavora::TGuardedApplication);

using namespace tavora;

namespace {

class Recorder : public IMessageResponder {
public:
    std::vector<MessageRequest> boxes;
    int Answer(const MessageRequest& request) override {
        boxes.push_back(request);
        return idOK;
    }
};

struct Guard : ::testing::Test {
    Recorder recorder;
    void SetUp() override { SetMessageResponder(&recorder); }
    void TearDown() override { SetMessageResponder(nullptr); }
};

// Handlers that throw from the event loop, as a click or a timer would:
// each is reported in one error box and the loop runs on.
TEST_F(Guard, AnExceptionFromAHandlerBecomesAnErrorBoxAndTheLoopGoesOn) {
    ASSERT_NE(qobject_cast<TGuardedApplication*>(QCoreApplication::instance()), nullptr);
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string shown;
    } cases[] = {
        {"runtime error", [] { throw std::runtime_error("Busy"); }, "Busy"},
        {"no message", [] { throw std::runtime_error(""); }, "Unknown error"},
        {"not an std::exception", [] { throw 42; }, "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        QPushButton button("Reload");
        QObject::connect(&button, &QPushButton::clicked, c.raise);
        bool after = false;
        // The click arrives as a queued call, the way a mouse release does.
        QTimer::singleShot(0, &button, [&] { button.click(); });
        QTimer::singleShot(0, [&] { after = true; });
        testkit::WaitUntil([&] { return after && !recorder.boxes.empty(); });
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].kind, MessageKind::Error);
        EXPECT_EQ(recorder.boxes[0].text, TGuardedApplication::EventErrorText(c.shown));
        EXPECT_NE(recorder.boxes[0].text.find(c.shown), std::string::npos);
        EXPECT_TRUE(after);
    }
}

// A handler that throws while the box of an earlier error is up does not
// stack a second box.
TEST_F(Guard, AnErrorDuringTheReportIsNotReportedAgain) {
    class Nested : public IMessageResponder {
    public:
        int calls = 0;
        int Answer(const MessageRequest&) override {
            ++calls;
            QTimer::singleShot(0, [] { throw std::runtime_error("second"); });
            QCoreApplication::processEvents();
            return idOK;
        }
    } nested;
    SetMessageResponder(&nested);
    bool done = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("first"); });
    QTimer::singleShot(0, [&] { done = true; });
    testkit::WaitUntil([&] { return done && nested.calls > 0; });
    EXPECT_EQ(nested.calls, 1);
}

}  // namespace
