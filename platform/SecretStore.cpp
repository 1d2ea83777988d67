#include "platform/SecretStore.h"
#include "platform/TextBytes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include <qt6keychain/keychain.h>

namespace tavora {

namespace {

constexpr const char* ServiceName = "tavora";
// A secret service that does not answer within this time counts as absent.
constexpr int JobTimeoutMs = 5000;

// The desktop's secret service through QtKeychain. Each call runs one job
// and waits for it in a local event loop, bounded by JobTimeoutMs.
class TKeychainStore : public ISecretStore {
public:
    bool Available(std::string* reason) override {
        if (!checked_) {
            checked_ = true;
            available_ = Probe();
        }
        if (!available_ && reason) *reason = reason_;
        return available_;
    }

    bool Read(const std::string& name, std::string& secret) override {
        secret.clear();
        if (!Available(nullptr)) return false;
        auto* job = new QKeychain::ReadPasswordJob(FromUtf8(ServiceName));
        job->setKey(FromUtf8(name.c_str()));
        if (!Run(job) || job->error() != QKeychain::NoError) return false;
        secret = StdBytes(job->binaryData());
        return true;
    }

    bool Write(const std::string& name, const std::string& secret) override {
        if (!Available(nullptr)) return false;
        auto* job = new QKeychain::WritePasswordJob(FromUtf8(ServiceName));
        job->setKey(FromUtf8(name.c_str()));
        job->setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
        return Run(job) && job->error() == QKeychain::NoError;
    }

    bool Remove(const std::string& name) override {
        if (!Available(nullptr)) return true;
        auto* job = new QKeychain::DeletePasswordJob(FromUtf8(ServiceName));
        job->setKey(FromUtf8(name.c_str()));
        return Run(job) && (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    }

private:
    bool Probe() {
        // Both backends on Linux speak over the session bus; without one the
        // job would only fail after its own time-out.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) {
            reason_ = "No secret service is running (no desktop session bus): the password is not saved.";
            return false;
        }
        if (!QCoreApplication::instance()) {
            reason_ = "No secret service is available: the password is not saved.";
            return false;
        }
        auto* job = new QKeychain::ReadPasswordJob(FromUtf8(ServiceName));
        job->setKey(QStringLiteral("tavora-probe"));
        if (!Run(job)) {
            reason_ = "The secret service does not answer: the password is not saved.";
            return false;
        }
        const auto error = job->error();
        if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) return true;
        reason_ = "No secret service is available (" + ToUtf8(job->errorString()) + "): the password is not saved.";
        return false;
    }

    // Starts the job and waits for it; false on time-out. The caller reads
    // the job's result right after; a job still running after the time-out
    // deletes itself when it ends.
    static bool Run(QKeychain::Job* job) {
        job->setAutoDelete(false);
        auto finished = std::make_shared<bool>(false);
        QEventLoop loop;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [finished, &loop] {
            *finished = true;
            loop.quit();
        });
        QTimer::singleShot(JobTimeoutMs, &loop, &QEventLoop::quit);
        job->start();
        if (!*finished) loop.exec();
        if (!*finished) {
            QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
            return false;
        }
        job->deleteLater();
        return true;
    }

    bool checked_ = false;
    bool available_ = false;
    std::string reason_;
};

ISecretStore* installed = nullptr;

}  // namespace

ISecretStore& SecretStore() {
    if (installed) return *installed;
    static TKeychainStore desktop;
    return desktop;
}

void SetSecretStore(ISecretStore* store) { installed = store; }

bool TMemorySecretStore::Available(std::string* reason) {
    if (!available && reason) *reason = "No secret service (test)";
    return available;
}

bool TMemorySecretStore::Read(const std::string& name, std::string& secret) {
    secret.clear();
    const auto it = entries.find(name);
    if (it == entries.end()) return false;
    secret = it->second;
    return true;
}

bool TMemorySecretStore::Write(const std::string& name, const std::string& secret) {
    if (!available) return false;
    entries[name] = secret;
    return true;
}

bool TMemorySecretStore::Remove(const std::string& name) {
    entries.erase(name);
    return true;
}

}  // namespace tavora
