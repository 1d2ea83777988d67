// Senders that post a form or an order over HTTP, or mail it over SMTP,
// without holding up the windows, and the two "are we on line" tests.
//
// Each sender owns what it is given, runs once on a thread of its own and
// reports back on the GUI thread by a queued call: a completion never runs on
// the worker and never reaches a receiver that has gone. Every network wait
// is bounded by the sender time-out, and so is the pace of each answer
// (fewer than a kilobyte in that time ends it), so a peer that drips its
// answer cannot keep a sender going while one that keeps sending can. At exit
// StopSenderThreads ends what still runs and waits for it, so no sender
// outlives the windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sockets.h"
#include "platform/Streams.h"

class QObject;

namespace tavora {

struct TSendOutcome {
    int code = -1;      // the HTTP status or the last SMTP reply code; -1 when none came
    std::string error;  // why the exchange failed; empty when it completed
    // It failed or was stopped after the whole form or mail had gone to the
    // server: the server may have it, and sending again may send it twice.
    bool mayHaveArrived = false;
};
using TSendCompletion = std::function<void(const TSendOutcome& outcome)>;
// Names one sender for StopSender and SenderRunning; 0 names none.
using TSenderId = std::uint64_t;

class TRvWebThread {
public:
    // Posts stream (owned from now on) to url, or GETs url (after a HEAD)
    // without one. With a completion it runs, on the GUI thread and while
    // receiver (when given) lives, for an answer from 200 to 299 only.
    // Without one (a form sent from a page) the GUI thread shows the address
    // and a status from 200 to 299 in square brackets; any other status is
    // an error saying the server refused the form, and so is a failure. With
    // everyOutcome the completion runs whatever the outcome, so that the
    // caller can tell a failure.
    static TSenderId Create(const std::string& url, std::unique_ptr<TStream> stream, QObject* receiver = nullptr,
                            TSendCompletion completion = {}, bool everyOutcome = false);
};

class TRvMailThread {
public:
    // Mails body (its own line breaks kept) from `from` to `to` through the
    // SMTP server smtpHost ("host" or "host:port", see SplitMailServer). The
    // body and the subject are text in the Windows code page codePage: the
    // message names that character set and carries the body quoted-printable.
    // The completion (when given) runs on the GUI thread, while receiver
    // (when given) lives, whatever the outcome.
    static TSenderId Create(const std::string& from, const std::string& to, const std::string& smtpHost,
                            const std::string& subject, const std::string& body, int codePage,
                            QObject* receiver = nullptr, TSendCompletion completion = {});
};

// The outgoing mail server as the user gives it: a host name or address,
// optionally followed by ":" and a port ("smtp.example.com:587", an IPv6
// address in brackets, "[::1]:2525"). Without a port, `port` is left as it
// is. False, with the reason in `error`, for a port that is no number from
// 1 to 65535 or an empty host.
bool SplitMailServer(const std::string& text, std::string& host, std::uint16_t& port, std::string& error);

// Stops one sender at the user's request (any time; nothing once it has
// reported): it ends its wait at once and reports that it was stopped, as
// any failure.
void StopSender(TSenderId id);
// Whether the sender has not yet reported back.
bool SenderRunning(TSenderId id);

// Stops every sender still running and waits for it; their completions are
// dropped. Called once the windows are gone.
void StopSenderThreads();
// How many senders have not yet reported back.
std::size_t RunningSenderThreads();

// The bound of every network wait of a sender, and the time in which each
// answer must bring a kilobyte (60 s unless set).
void SetSenderTimeout(int milliseconds);
// The SMTP port of the mail sender (25 unless set; tests point it elsewhere).
void SetSmtpPort(std::uint16_t port);

// On line through the local network: an interface that is up, running, not
// the loopback and has an address.
bool IsOnlineByLan();
// On line through a dial-up link: a point-to-point interface (ppp, wwan)
// that is up and has an address.
bool IsOnlineByDialUp();
// The interfaces the tests look at (empty: the system's).
using TInterfaceLister = std::function<std::vector<net::TNetInterface>()>;
void SetInterfaceLister(TInterfaceLister lister);

}  // namespace tavora
