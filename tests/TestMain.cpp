#include "tests/TestMain.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <cstring>
#include <vector>

namespace tavora::testkit {
namespace {

struct Request {
    const char* file;
    const QMetaObject* type;
    ApplicationMaker make;
};

// Filled by file-scope initialisers, so it must exist before the first of them runs.
std::vector<Request>& Requests() {
    static std::vector<Request> requests;
    return requests;
}

int Depth(const QMetaObject* type) {
    int depth = 0;
    for (; type; type = type->superClass()) ++depth;
    return depth;
}

bool Requested(const char* file) {
    for (const Request& r : Requests()) {
        if (std::strcmp(r.file, file) == 0) return true;
    }
    return false;
}

// Creates the application before a suite from a file that asked for one, so
// that its fixtures, SetUpTestSuite included, find it.
class ApplicationOnDemand : public ::testing::EmptyTestEventListener {
public:
    ApplicationOnDemand(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
        if (QCoreApplication::instance()) return;
        for (int i = 0; i < suite.total_test_count(); ++i) {
            if (Requested(suite.GetTestInfo(i)->file())) {
                Create();
                return;
            }
        }
    }

    void Create() {
        const Request* chosen = nullptr;
        for (const Request& r : Requests()) {
            if (!chosen || Depth(r.type) > Depth(chosen->type)) chosen = &r;
        }
        if (chosen) app_ = chosen->make(argc_, argv_);
    }

    void Destroy() { app_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QCoreApplication> app_;
};

}  // namespace

bool RequestApplication(const char* file, const QMetaObject* type, ApplicationMaker make) {
    Requests().push_back({file, type, make});
    return true;
}

void WaitUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

}  // namespace tavora::testkit

int main(int argc, char** argv) {
    // Windows stay offscreen unless the run asks for a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // gtest owns the listener and deletes it only after main returns; the
    // application goes while main still runs.
    auto* onDemand = new tavora::testkit::ApplicationOnDemand(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(onDemand);
    const int result = RUN_ALL_TESTS();
    onDemand->Destroy();
    return result;
}
