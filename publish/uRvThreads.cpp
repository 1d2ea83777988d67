#include "publish/uRvThreads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/uMsgDir.h"
#include "publish/ip_misc.h"
#include "publish/tcpip.h"

namespace tavora {

namespace {

std::atomic<int> senderTimeoutMs{60000};
std::atomic<std::uint16_t> smtpPort{25};

// One running sender: its thread, and the client it waits in, so that the
// end of the program can cut the wait short.
class TSender {
public:
    std::thread thread;
    TSenderId id = 0;

    ~TSender() { StopAndJoin(); }
    void StopAndJoin() {
        if (!thread.joinable()) return;
        // A sender between two connections clears the stop with its next
        // connect: stop it again until it has ended.
        do {
            Stop();
        } while (!WaitDone(std::chrono::milliseconds(50)));
        thread.join();
    }

    void SetClient(T_TcpIp* client) {
        std::lock_guard<std::mutex> lock(mutex_);
        client_ = client;
    }
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        if (client_) client_->Stop();
    }
    bool Stopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }
    void MarkDone() {
        std::lock_guard<std::mutex> lock(mutex_);
        client_ = nullptr;
        done_ = true;
        doneChanged_.notify_all();
    }
    bool WaitDone(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return doneChanged_.wait_for(lock, limit, [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    T_TcpIp* client_ = nullptr;
    bool stopped_ = false;
    bool done_ = false;
};

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::map<TSender*, std::shared_ptr<TSender>>& Registry() {
    static std::map<TSender*, std::shared_ptr<TSender>> r;
    return r;
}

std::shared_ptr<TSender> Take(TSender* key) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(key);
    if (it == Registry().end()) return nullptr;
    std::shared_ptr<TSender> s = it->second;
    Registry().erase(it);
    return s;
}

std::shared_ptr<TSender> Find(TSenderId id) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (auto& entry : Registry())
        if (entry.second->id == id) return entry.second;
    return nullptr;
}

const char* const StoppedText = "Sending was stopped";

// Starts work on a thread of its own; work gets the sender (for its client)
// and returns what the GUI thread then runs, after the thread has ended.
TSenderId Start(std::function<std::function<void()>(TSender&)> work) {
    static std::atomic<TSenderId> lastId{0};
    auto sender = std::make_shared<TSender>();
    TSender* key = sender.get();
    sender->id = ++lastId;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry()[key] = sender;
    sender->thread = std::thread([key, raw = sender.get(), work = std::move(work)] {
        std::function<void()> report;
        try {
            report = work(*raw);
        } catch (...) {
        }
        raw->MarkDone();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;  // nobody to report to: StopSenderThreads collects the thread
        QMetaObject::invokeMethod(
            app,
            [key, report = std::move(report)] {
                // Gone from the registry: stopped at exit, nothing to report.
                std::shared_ptr<TSender> s = Take(key);
                if (!s) return;
                if (s->thread.joinable()) s->thread.join();
                if (report) report();
            },
            Qt::QueuedConnection);
    });
    return sender->id;
}

std::string ErrorOf(const std::exception& e) {
    const std::string text = e.what();
    return text.empty() ? "Unknown error" : text;
}

// Why a sender ended early: a stop after the whole request went is no "not
// sent", as the server may have taken it all the same.
void TellFailure(TSendOutcome& outcome, const T_TcpIp& client, bool stopped, const std::exception& e,
                 const char* what) {
    outcome.mayHaveArrived = client.RequestSent();
    if (!stopped) {
        outcome.error = ErrorOf(e);
        return;
    }
    outcome.error = outcome.mayHaveArrived ? std::string("Sending was stopped after the whole ") + what +
                                                 " had gone to the server: it may have received it, and sending "
                                                 "it again may send it twice"
                                           : StoppedText;
}

std::mutex& ListerMutex() {
    static std::mutex m;
    return m;
}

TInterfaceLister& InstalledLister() {
    static TInterfaceLister lister;
    return lister;
}

std::vector<net::TNetInterface> Interfaces() {
    TInterfaceLister lister;
    {
        std::lock_guard<std::mutex> lock(ListerMutex());
        lister = InstalledLister();
    }
    return lister ? lister() : net::NetworkInterfaces();
}

}  // namespace

TSenderId TRvWebThread::Create(const std::string& url, std::unique_ptr<TStream> stream, QObject* receiver,
                               TSendCompletion completion, bool everyOutcome) {
    const bool hasReceiver = receiver != nullptr;
    QPointer<QObject> guard(receiver);
    std::shared_ptr<TStream> body(std::move(stream));
    return Start([url, body, hasReceiver, guard, completion, everyOutcome](TSender& sender) -> std::function<void()> {
        TSendOutcome outcome;
        bool stopped = false;
        // Outlives the try block: a stop at exit may reach it until it is
        // taken off the sender.
        T_Http http;
        TMemoryStream answer;
        try {
            http.Agent = "TAVORA[]";
            http.ContentTypePost = "application/octet-stream";
            http.PostStream = body.get();
            http.OutStream = &answer;
            http.URL = url;
            http.TimeoutMs = senderTimeoutMs.load();
            http.LowSpeedMs = senderTimeoutMs.load();
            sender.SetClient(&http);
            // Stopped before it began (at exit the report is dropped anyway).
            if (sender.Stopped()) throw ETcpIpError(StoppedText);
            if (body)
                http.Post();
            else
                http.Run();
            outcome.code = http.StatusCode;
        } catch (const std::exception& e) {
            stopped = sender.Stopped();
            TellFailure(outcome, http, stopped, e, "form");
        }
        sender.SetClient(nullptr);
        if (!completion) {
            // A failure after the whole form went (a time-out, a lost
            // connection) leaves the server maybe holding it, as a stop does:
            // a reader who sends again may send it twice. A stop says so in
            // its own text.
            const std::string mayHaveIt = outcome.mayHaveArrived && !stopped
                                              ? " The whole form had gone to the server: it may have received it, "
                                                "and sending it again may send it twice."
                                              : "";
            // Said on the GUI thread: the worker never shows a window.
            return [url, outcome, mayHaveIt] {
                if (!outcome.error.empty())
                    ShowError(url + " [" + outcome.error + "]" + mayHaveIt);
                else if (outcome.code < 200 || outcome.code > 299)
                    ShowError("The server refused the form: " + url + " answered with status " +
                              std::to_string(outcome.code) + ".");
                else
                    ShowInfo(url + " [" + std::to_string(outcome.code) + "]");
            };
        }
        if (!everyOutcome && (!outcome.error.empty() || outcome.code < 200 || outcome.code > 299)) return {};
        return [hasReceiver, guard, completion, outcome] {
            if (hasReceiver && !guard) return;
            completion(outcome);
        };
    });
}

TSenderId TRvMailThread::Create(const std::string& from, const std::string& to, const std::string& smtpHost,
                                const std::string& subject, const std::string& body, int codePage, QObject* receiver,
                                TSendCompletion completion) {
    const bool hasReceiver = receiver != nullptr;
    QPointer<QObject> guard(receiver);
    return Start([=](TSender& sender) -> std::function<void()> {
        TSendOutcome outcome;
        T_SMTP smtp;
        try {
            T_Mail mail;
            mail.SMTP = &smtp;
            mail.From = from;
            mail.Recipients = {to};
            // 8-bit text without a named character set is read in whatever
            // the receiver guesses: the message says which it is, and goes
            // 7-bit clean so that no server on the way changes a byte.
            const std::string charset = MailCharset(codePage);
            mail.Header = {"MIME-Version: 1.0", "Content-Type: text/plain; charset=" + charset,
                           "Content-Transfer-Encoding: quoted-printable"};
            mail.Body = {QuotedPrintable(body)};
            mail.Subject = MailHeaderText(subject, charset);
            std::uint16_t port = smtpPort.load();
            std::string host, wrong;
            if (!SplitMailServer(smtpHost, host, port, wrong)) throw ETcpIpError(wrong);
            smtp.Hostname = host;
            smtp.Port = port;
            smtp.TimeoutMs = senderTimeoutMs.load();
            smtp.LowSpeedMs = senderTimeoutMs.load();
            sender.SetClient(&smtp);
            if (sender.Stopped()) throw ETcpIpError(StoppedText);
            mail.Run();
        } catch (const std::exception& e) {
            TellFailure(outcome, smtp, sender.Stopped(), e, "message");
        }
        sender.SetClient(nullptr);
        outcome.code = smtp.ReplyCode;
        if (!completion) return {};
        return [hasReceiver, guard, completion, outcome] {
            if (hasReceiver && !guard) return;
            completion(outcome);
        };
    });
}

bool SplitMailServer(const std::string& text, std::string& host, std::uint16_t& port, std::string& error) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string server = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    std::string name = server, portText;
    bool hasPort = false;
    if (!server.empty() && server.front() == '[') {
        const std::size_t close = server.find(']');
        if (close != std::string::npos) {
            name = server.substr(1, close - 1);
            hasPort = close + 1 < server.size() && server[close + 1] == ':';
            if (hasPort) portText = server.substr(close + 2);
        }
    } else if (const std::size_t colon = server.find(':');
               colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
        // One colon separates the port; more are an IPv6 address without one.
        name = server.substr(0, colon);
        portText = server.substr(colon + 1);
        hasPort = true;
    }
    if (name.empty()) {
        error = "The outgoing mail server has no name: \"" + server + "\".";
        return false;
    }
    std::uint16_t number = port;
    if (hasPort) {
        unsigned long value = 0;
        bool ok = !portText.empty() && portText.size() <= 5;
        for (const char c : portText) ok = ok && c >= '0' && c <= '9';
        if (ok) value = std::stoul(portText);
        if (!ok || value < 1 || value > 65535) {
            error = "The port of the outgoing mail server \"" + server + "\" is no number from 1 to 65535.";
            return false;
        }
        number = static_cast<std::uint16_t>(value);
    }
    host = name;
    port = number;
    return true;
}

void StopSender(TSenderId id) {
    if (std::shared_ptr<TSender> sender = Find(id)) sender->Stop();
}

bool SenderRunning(TSenderId id) { return id != 0 && Find(id) != nullptr; }

void StopSenderThreads() {
    std::map<TSender*, std::shared_ptr<TSender>> running;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        running.swap(Registry());
    }
    for (auto& entry : running) entry.second->StopAndJoin();
}

std::size_t RunningSenderThreads() {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return Registry().size();
}

void SetSenderTimeout(int milliseconds) { senderTimeoutMs.store(milliseconds); }

void SetSmtpPort(std::uint16_t port) { smtpPort.store(port); }

bool IsOnlineByLan() {
    for (const net::TNetInterface& i : Interfaces())
        if (i.up && i.running && !i.loopback && i.hasAddress) return true;
    return false;
}

bool IsOnlineByDialUp() {
    for (const net::TNetInterface& i : Interfaces()) {
        const bool dialUp = i.pointToPoint || i.name.rfind("ppp", 0) == 0 || i.name.rfind("wwan", 0) == 0;
        if (dialUp && i.up && !i.loopback && i.hasAddress) return true;
    }
    return false;
}

void SetInterfaceLister(TInterfaceLister lister) {
    std::lock_guard<std::mutex> lock(ListerMutex());
    InstalledLister() = std::move(lister);
}

}  // namespace tavora
