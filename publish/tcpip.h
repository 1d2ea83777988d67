// The base of the blocking Internet clients: one outgoing TCP connection,
// line and block reading, line writing and a trace of what goes over it.
//
// A client belongs to the thread that uses it; only Stop may be called from
// another thread, to end a wait at once. Every wait is bounded by TimeoutMs,
// and an answer that comes too slowly to finish by LowSpeedMs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Sockets.h"
#include "platform/Streams.h"

namespace tavora {

// 0 a command line sent, 1 a reply line received, 2 bytes moved, 3 a socket
// opened, failed or closed.
enum TTraceLevel : int { tlCommand = 0, tlReply = 1, tlBytes = 2, tlSocket = 3 };
using TTraceProc = std::function<void(const std::string& s, TTraceLevel level, int txRxBytes)>;
using TByteCountEvent = std::function<void(void* sender, int count)>;

class ETcpIpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ESocketError : public ETcpIpError {
public:
    ESocketError(const std::string& message, int code) : ETcpIpError(message), Code(code) {}
    int Code;
};

class EProtocolError : public ETcpIpError {
public:
    EProtocolError(std::string protocol, int code, const std::string& message)
        : ETcpIpError(message), Protocol(std::move(protocol)), Code(code) {}
    std::string Protocol;
    int Code;
};

// What the bytes of an open connection go through instead of the bare
// socket (a TLS session over it). Same contract as net::ReceiveSome and
// net::SendAll.
class ITcpTransport {
public:
    virtual ~ITcpTransport() = default;
    virtual long Receive(void* buffer, std::size_t size, const net::TWaitOptions& wait, int* error) = 0;
    virtual long Send(const void* buffer, std::size_t size, const net::TWaitOptions& wait, int* error) = 0;
};

// Gathers a peer's bytes into lines, for every client: a line is a line
// only with its LF (CR bytes are dropped from its text, but count toward
// its limit); what a time-out, a stop or the end of the connection leaves
// of a line is none. Bytes that came after a line stay for what is read
// next, a line or a block.
class TLineReader {
public:
    // Receives up to size bytes into buffer: the count, 0 at the end of the
    // connection, -1 on a failure (a time-out, a stop, the system's error).
    using TReceive = std::function<long(char* buffer, std::size_t size)>;
    enum class TResult : std::uint8_t {
        Line,     // line holds it, without its end
        TooLong,  // more than maxBytes came before an end; they are dropped
        Cut,      // the receive ended first; line holds what came, no line
    };
    TResult Read(std::string& line, std::size_t maxBytes, const TReceive& receive);
    // Moves up to size of the bytes received and not yet read into buffer.
    std::size_t Take(char* buffer, std::size_t size);
    bool Empty() const { return pending_.empty(); }
    void Clear() {
        pending_.clear();
        scanned_ = 0;
    }

private:
    std::string pending_;
    std::size_t scanned_ = 0;  // bytes at the start of pending_ without a LF
};

// The lowest pace of an answer, for every client: fewer than lowSpeedBytes
// received in lowSpeedMs (0: no such bound) end the read as a time-out, so a
// peer that drips a byte at a time, or keeps sending short lines, cannot
// hold the client, while a transfer that keeps moving goes on however long
// it takes. It is measured from Start and again from each lowSpeedBytes
// received since.
class TAnswerPace {
public:
    // Measured from now on the clock the waits run on.
    void Start();
    // No bound but the time-out until the next Start (while the client sends).
    void Hold() { held_ = true; }
    // The time-out of the next receive: timeoutMs (0 or less: none), cut to
    // where the pace runs out. Past that point the wait still takes what
    // has already come.
    int Bound(int timeoutMs, int lowSpeedMs);
    // A receive got n bytes (n > 0), or ended on error (0 when closed).
    void Received(long n, int lowSpeedMs, std::int64_t lowSpeedBytes);
    void Ended(int error);
    // The last time-out was the pace's, not the time-out's.
    bool Hit() const { return hit_; }
    // lowSpeedBytes came since Start: the answer moved, then slowed.
    bool Moved() const { return moved_; }
    // How a read that ran out of time is told: nothing came ("No answer
    // from the mail server in 3 s"), the answer began and did not end ("The
    // mail server did not end its reply to HELO in 3 s"), or it came, then
    // slowed below the lowest pace ("The server h sent its answer too
    // slowly: fewer than 1024 bytes in 3 s"). peer and answer as for
    // NoAnswerText.
    std::string TimeOutText(const std::string& peer, const std::string& answer, bool started, int timeoutMs,
                            int lowSpeedMs, std::int64_t lowSpeedBytes) const;

private:
    std::int64_t mark_ = 0;    // where the pace is measured from
    std::int64_t bytes_ = 0;   // received since mark_
    bool moved_ = false;       // see Moved
    bool endsAtPace_ = false;  // the last bound was the pace's
    bool hit_ = false;         // see Hit
    bool held_ = false;        // see Hold
};

class T_TcpIp {
public:
    static constexpr int ReceiveBufferSize = 0x7F00;
    // The longest line ReadLine collects; the rest of such a line ends the
    // connection's reading (the at-end flag), as a peer that sends it is broken.
    static constexpr std::size_t MaxLineBytes = 64 * 1024;

    T_TcpIp();
    virtual ~T_TcpIp();
    T_TcpIp(const T_TcpIp&) = delete;
    T_TcpIp& operator=(const T_TcpIp&) = delete;

    std::string Hostname;
    std::uint16_t Port = 0;
    std::uint32_t Address = 0xFFFFFFFFu;  // resolved, network order; -1 until then
    int TimeoutMs = 60000;                // bound of each single wait
    // The lowest pace of an answer (LowSpeedMs 0: none): fewer than
    // LowSpeedBytes received in LowSpeedMs end the read as a time-out, so a
    // peer that drips a byte at a time, or keeps sending short lines, cannot
    // hold the client, while a transfer that keeps moving goes on however
    // long it takes. It is measured from Connect and again from where a
    // client begins to read an answer (the HTTP client's status line, each
    // SMTP reply), and from each LowSpeedBytes received since. What the
    // client sends is bounded by TimeoutMs for each wait only, so a long
    // upload that moves goes on and only one that stalls times out. Bytes
    // already received are read before the bound is declared passed.
    int LowSpeedMs = 0;
    std::int64_t LowSpeedBytes = 1024;
    // The most bytes Run keeps in the data stream; more is an error.
    std::int64_t MaxDataBytes = 64ll * 1024 * 1024;
    TTraceProc OnTrace;
    TByteCountEvent OnReceivedBytes;
    TByteCountEvent OnSentBytes;

    int Socket() const { return socket_; }
    // How the last read that got nothing ended: 0 the peer closed the
    // connection (or nothing ended yet), net::ErrTimedOut, net::ErrAborted
    // (Stop) or the system's error.
    int ReadError() const { return readError_; }
    // Every byte of the request (a POST with its body, a mail with its
    // final dot) went to the system for the peer: whatever ends the
    // exchange afterwards, a stop included, the peer may have it whole.
    bool RequestSent() const { return requestSent_; }
    // The bound that ended the last timed-out wait, as "60 s" or "0.3 s".
    std::string TimeOutText() const;
    // How a read that ran out of time is told: nothing came ("No answer
    // from the mail server in 3 s"), the answer began and did not end ("The
    // mail server did not end its reply to HELO in 3 s"), or it came, then
    // slowed below the lowest pace ("The server h sent its answer too
    // slowly: fewer than 1024 bytes in 3 s"). peer and answer as for
    // NoAnswerText.
    std::string ReadTimeOutText(const std::string& peer, const std::string& answer, bool started) const;
    bool IsConnected() const { return connected_; }
    TMemoryStream& Data() { return data_; }

    virtual void OpenConnection(int& socket, std::uint16_t port, std::uint32_t address);
    // Copies stream (from its start) into the data stream; none clears it.
    virtual void LoadData(TStream* stream);
    // Connects and reads everything the peer sends into the data stream.
    virtual void Run();
    virtual void SendLine(const std::string& text);
    virtual void Connect();
    virtual void Disconnect();
    virtual bool AtEnd(int socket);

    int CreateSocket();
    void ConnectSocket(int socket, std::uint16_t port, std::uint32_t address);
    // 0 no socket, 1 not connected, 2 connected, 3 any other failure.
    int SocketState(int socket);
    void CloseSocket(int& socket);
    // Receives once (waiting until data, the end or a failure): count gets the
    // bytes received (0 at the end, -1 on failure); bytes already received
    // after the last line come first. buffer may be null.
    void ReadBytes(int socket, char* buffer, int& count, int size);
    // One line of the connection, without its end. False when none came
    // whole: line then holds what came of it, and ReadError, the at-end
    // flag and a line longer than MaxLineBytes tell why.
    bool ReadLine(int socket, std::string& line);
    // Sends the whole block; a send that fails, times out or is stopped
    // throws ETcpIpError with its cause, and the connection reads as ended.
    void WriteBytes(int socket, const void* buffer, int count);
    void WriteText(int socket, const std::string& text);

    // Ends any wait of the owning thread at once (any thread); the connection
    // reads as ended afterwards. Connect clears it.
    void Stop();

    // Takes an already connected socket (owned from now on) as the client's
    // connection, as Connect would have left it: replies can then be read
    // from a socket made elsewhere (a socket pair in the fuzz target).
    void Attach(int socket);

protected:
    void Trace(const std::string& s, TTraceLevel level, int bytes = 0);
    // The bound of the next wait: TimeoutMs, and for a read the end of the
    // answer's lowest pace too.
    net::TWaitOptions Wait(bool sending = false) const;
    // The answer's pace is measured from now, once the peer has taken what
    // was sent (a send failure when it takes nothing for TimeoutMs);
    // HoldAnswerPace lifts it until the next start, while the client sends.
    void StartAnswerPace();
    void HoldAnswerPace() { pace_.Hold(); }
    // Ends the exchange after a send that failed with error, saying why.
    [[noreturn]] void SendFailed(int error);

    int socket_ = -1;
    int lastError_ = 0;          // of the last failed connection
    bool createFailed_ = false;  // it failed before connecting: no socket
    int readError_ = 0;
    int writeError_ = 0;        // of the last send that failed; 0 when none did
    bool requestSent_ = false;  // see RequestSent
    mutable TAnswerPace pace_;  // of the answer being read
    bool lineTooLong_ = false;  // ReadLine ended at MaxLineBytes
    bool atEnd_ = false;
    bool connected_ = false;
    std::vector<char> buffer_;
    TMemoryStream data_;
    // Set after connecting when the bytes go through something else than
    // the socket; dropped by Disconnect before the socket closes.
    std::unique_ptr<ITcpTransport> transport_;
    TLineReader reader_;  // of the client's own connection

private:
    // One receive on socket, with its trace and its failure kept.
    long Receive(int socket, char* buffer, std::size_t size);

    net::TAbortSignal abort_;
    std::mutex socketMutex_;  // Stop against closing
};

// ---- HTTP ------------------------------------------------------------------

// The direction a progress report is about: 0 sending a body, 1 receiving one.
enum T_ftp_mode : int { tftp_upload = 0, tftp_download = 1 };
using TDataTransferProc = std::function<void(void* sender, T_ftp_mode mode, int bytes, int totbytes)>;

// A wait in seconds for messages: "60 s", "0.3 s".
std::string SecondsText(int milliseconds);

// How every client tells a wait for a peer's answer that its time limit
// ended: nothing came ("No answer from the mail server in 3 s"), or the
// answer began and did not end ("The mail server did not end its reply to
// HELO in 3 s"). peer is said as in the middle of a sentence.
std::string NoAnswerText(const std::string& peer, const std::string& answer, bool started, int milliseconds);

// Splits an address into its parts; every output starts empty.
void ParseUrl(const std::string& url, std::string& protocol, std::string& user, std::string& password,
              std::string& host, std::string& port, std::string& path);

// Throws ETcpIpError when text holds a CR, LF or NUL: what name says would
// end a protocol line early and start a line of the sender's choosing.
void RefuseLineBreaks(const std::string& what, const std::string& text);

// A blocking HTTP/1.0 client: one request per operation, each on a connection
// of its own; answers are read as HTTP/1.1 defines them, chunked bodies
// decoded. "https" addresses go over TLS with the certificate checked for
// the host name. An error status is no exception: the operation completes
// with StatusCode and StatusText set and the rest of the answer in OutStream.
// An answer that does not come, has no valid status line, or ends short of
// its length or by a time-out is an ETcpIpError; StatusCode is 0 until a
// status line of the request's own answer has been read.
class T_Http : public T_TcpIp {
public:
    T_Http();

    std::string URL;
    std::string Proxy;      // "host" or "host:port"; empty for a direct connection
    std::string Sender;     // "From: "
    std::string Agent;      // "User-Agent: "
    std::string Reference;  // "Referer: "
    bool NoCache = false;
    std::string ContentTypePost = "application/x-www-form-urlencoded";
    TDataTransferProc OnDataTxRx;

    TStream* PostStream = nullptr;   // not owned
    TStream* PostStream2 = nullptr;  // not owned; sent right after PostStream
    TStream* OutStream = nullptr;    // not owned; the answer's body
    bool HeadFirst = true;
    bool AcceptCompressed = false;
    std::string Authorization;

    int StatusCode = 0;
    std::string StatusText;
    // The announced length of the body; -1 when the answer announced none.
    int ContentLength = -1;
    // The length the HEAD before a GET announced (Run with HeadFirst); -1
    // when there was none or the HEAD did not succeed.
    int HeadContentLength = -1;
    std::string ContentType;
    std::vector<std::string> HeaderLines;
    std::vector<std::string> AuthenticateLines;

    // GET of URL, after a HEAD when HeadFirst is set.
    void Run() override;
    void GetDirect();
    void Head();
    void Get();
    void Post();
    // Writes the request line and headers; the POST content length, else 1.
    std::int64_t SendRequest(const std::string& method, const std::string& version);
    // Reads the status line and the headers. An answer without a status line
    // (the connection closed, or nothing came within TimeoutMs) throws, and
    // so does one in a transfer coding other than chunked.
    void ReadAnswer();
    // Reads the body into OutStream: a chunked body decoded up to its last
    // chunk, else exactly ContentLength bytes when the answer announced them
    // (fewer throws), else up to the end of the connection; more than
    // MaxDataBytes throws, and so does a wait that ran out before the end.
    // An error answer (400 and above) is taken as it comes, its headers
    // first.
    void ReadBody();

    const std::string& RequestPath() const { return requestPath_; }
    bool Secure() const { return secure_; }

private:
    void Prepare(bool forGet);
    void Open();
    void CheckRequest() const;
    // Throws what ended a read that got nothing (a time-out, a stop, a
    // failure or the peer's close), before the answer or inside it.
    [[noreturn]] void ThrowNoAnswer(bool started) const;
    [[noreturn]] void ThrowChunksCut(std::int64_t total) const;
    void ReadChunkedBody();

    std::string requestPath_;
    bool secure_ = false;
    bool chunked_ = false;  // the answer's body comes in chunks
};

// ---- SMTP ------------------------------------------------------------------

// A blocking SMTP client: HELO, MAIL FROM, one RCPT TO per address, DATA.
// Run returns only when the server has taken the message; everything else
// (a refusal, no reply, a close, a reply that is none) is an ETcpIpError, an
// EProtocolError with the server's reply where there was one.
class T_SMTP : public T_TcpIp {
public:
    T_SMTP();

    std::string MailFrom;                    // an address is taken from it for "MAIL FROM"
    std::string LocalName;                   // sent with "HELO"; set by Run
    std::vector<std::string> RecipientList;  // each line one or more addresses
    std::vector<std::string> MessageLines;   // header, empty line, body
    int ReplyCode = -1;                      // of the last reply; -1 before any
    std::string ReplyText;

    void Run() override;
    // Reads one reply, continuation lines included, into ReplyCode and
    // ReplyText; `after` names what it answers, for the messages.
    void ReadReply();
    void ReadReply(const std::string& after);
    void SetMessageLines(const std::vector<std::string>* lines);
    void SetRecipientList(const std::vector<std::string>* lines);

private:
    // started: part of the reply came (continuation lines).
    [[noreturn]] void ThrowNoReply(const std::string& after, bool started) const;
    // Reads the reply to `after`: a code of code's class (200 any 2xx) or
    // exactly code; anything else is thrown with the server's reply.
    void Expect(int code, const std::string& after);
};

// Composes the header and body lines of an RFC 822 message.
class T_MailNews {
public:
    virtual ~T_MailNews() = default;

    std::string From, Sender, Subject, References, ReplyTo;
    std::vector<std::string> Body, Header;
    std::vector<std::string> Lines;  // the composed message
    bool NoHeader = false;           // leaves the subject, the extra header lines and the empty line out

    void SetBody(const std::vector<std::string>* lines) { Body = lines ? *lines : std::vector<std::string>{}; }
    void SetHeader(const std::vector<std::string>* lines) { Header = lines ? *lines : std::vector<std::string>{}; }

    // Composes Lines around what Lines already holds. Throws ETcpIpError,
    // composing nothing, when a header would hold a line break.
    virtual void Run();
};

// A message with recipients, copies and blind copies, sent through SMTP.
class T_Mail : public T_MailNews {
public:
    T_SMTP* SMTP = nullptr;  // not owned
    bool Disclose_Receipts = false;
    std::vector<std::string> Recipients, CC, BCC;

    // Composes and sends; nothing without SMTP, recipients or From.
    void Run() override;
};

}  // namespace tavora
