/*
 * Runs FTP sessions: commands and replies travel over a control connection, and each transfer
 * opens a data connection of its own. Open logs in, Command sends one line and waits for its
 * reply, and Transfer carries uploads, downloads and listings between LocalStream and the server.
 * Results are left in status_ and text_, with flags telling a server's reply from a broken
 * connection or a time-out. A network error on the control connection closes the session, so Open
 * must run again. Abort interrupts a running request, and CloseAfterAbort must follow before the
 * client can be used again.
 */
#include "publish/uFtpClient.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "publish/ip_misc.h"

namespace tavora {

namespace {

constexpr std::size_t BlockBytes = 64 * 1024;

bool HoldsLineBreakOrNul(const std::string& s) {
    // The explicit length 3 is needed to include the NUL; without it the set would end after the
    // line feed.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

TFtpClient::TFtpClient() = default;

// Closes the sockets without sending QUIT and without calling OnSessionClosed.
TFtpClient::~TFtpClient() {
    std::lock_guard<std::mutex> lock(socketMutex_);
    net::CloseSocket(data_);
    net::CloseSocket(listener_);
    net::CloseSocket(ctrl_);
}

// Timeout is in seconds and the waits take milliseconds. The abort flag goes along by address, so
// a wait already under way can notice Abort.
net::TWaitOptions TFtpClient::Wait() const { return {Timeout > 0 ? Timeout * 1000 : 0, &abort_}; }

void TFtpClient::Trace(const std::string& s, TTraceLevel level) {
    if (OnTrace) OnTrace(s, level, 0);
}

// Every change of a socket member after construction goes through here. Closing and replacing
// happen under the mutex, so Abort cannot shut down a descriptor number that was closed and handed
// out again for something else.
void TFtpClient::SetSocket(int& slot, int value) {
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (slot != -1 && slot != value) net::CloseSocket(slot);
    slot = value;
}

// May be called repeatedly: OnSessionClosed is called only when a control connection was open. The
// callback runs after the mutex is released. Clearing the reader keeps leftover bytes of this
// session from being read as replies in the next one.
void TFtpClient::CloseControl() {
    const bool was = ctrl_ != -1;
    SetSocket(data_, -1);
    SetSocket(listener_, -1);
    SetSocket(ctrl_, -1);
    reader_.Clear();
    if (was && OnSessionClosed) OnSessionClosed();
}

// Clears all three flags, so a caller that wants one set must do it after this call. Returning the
// code lets callers fail in one statement.
int TFtpClient::Fail(int code, const std::string& text) {
    status_ = code;
    text_ = text;
    connectionFailed_ = false;
    timedOut_ = false;
    replied_ = false;
    return status_;
}

// Status 0 marks a stopped request, distinct from any FTP reply code. The session is closed
// because a reply may still be outstanding on it.
int TFtpClient::Aborted() {
    CloseControl();
    return Fail(0, "Operation aborted");
}

int TFtpClient::SocketFailure(int error, bool started) {
    return SocketFailure(error, pace_.TimeOutText("the FTP server " + HostName, "its reply", started, Timeout * 1000,
                                                  PaceMs(), LowSpeedBytes));
}

int TFtpClient::SocketFailure(int error, const std::string& timeOutText) {
    // The flag is checked as well as the error, because Abort shuts the sockets down and the
    // interrupted call may then report an ordinary connection error.
    if (error == net::ErrAborted || abort_.IsSet()) return Aborted();
    // The control connection's state is unknown after a failure: the next
    // request logs in again.
    CloseControl();
    if (error != net::ErrTimedOut) return ConnectionFailure(net::ErrorText(error));
    // timedOut_ is set afterwards because ConnectionFailure clears it through Fail.
    ConnectionFailure(timeOutText);
    timedOut_ = true;
    return status_;
}

int TFtpClient::ConnectionFailure(const std::string& text) {
    Fail(500, text);
    connectionFailed_ = true;
    return status_;
}

// Handles a break of the data connection alone. The data sockets are closed and the server's own
// reply is awaited, since it usually explains the failure and the session can then go on. A
// refusal such as 426 is returned as it came, while a 226 is turned into 500.
int TFtpClient::DataFailure(int error, const std::string& timeOutText) {
    // A silent server gets no second wait for a reply that will not come.
    if (error == net::ErrAborted || error == net::ErrTimedOut || abort_.IsSet())
        return SocketFailure(error, timeOutText);
    SetSocket(data_, -1);
    SetSocket(listener_, -1);
    const std::string local = net::ErrorText(error);
    const int code = ReadReply();
    if (!replied_) {
        // No reply either: the control connection is gone too, and the data
        // connection's error says best what happened.
        if (code == 0) return code;
        // Fail clears connectionFailed_, so what ReadReply found is saved and put back.
        const bool broke = connectionFailed_;
        Fail(500, local);
        connectionFailed_ = broke;
        return status_;
    }
    // A server that reports success for bytes that did not all go through
    // is no success.
    if (code / 100 == 2) return Fail(500, "The data connection failed: " + local);
    return code;
}

// Used in active mode, where the server connects back to us. The returned descriptor belongs to
// the caller; -1 comes with error set.
int TFtpClient::AcceptFromServer(int& error) {
    std::uint32_t server = 0;
    if (!net::PeerAddress(ctrl_, &server, nullptr, &error)) return -1;
    // One bound for the whole wait, however many strangers knock meanwhile:
    // it measures how long the server stays away, not a transfer.
    const std::int64_t deadline = net::WaitClockNowMs() + static_cast<std::int64_t>(Timeout > 0 ? Timeout : 0) * 1000;
    for (;;) {
        net::TWaitOptions wait = Wait();
        if (Timeout > 0) {
            // The remaining time is worked out anew for each accept. With a Timeout of 30, a
            // stranger refused after 12 seconds leaves 18000 ms for the server.
            const std::int64_t left = deadline - net::WaitClockNowMs();
            if (left <= 0) {
                error = net::ErrTimedOut;
                return -1;
            }
            wait.timeoutMs = static_cast<int>(left);
        }
        int fd = net::AcceptStream(listener_, wait, &error);
        if (fd < 0) return -1;
        // Anyone who reaches the port could take an upload or hand in a
        // listing of their own: only the server's own address is served.
        std::uint32_t peer = 0;
        // A connection whose peer address cannot be read is refused too.
        if (net::PeerAddress(fd, &peer, nullptr) && peer == server) return fd;
        Trace("Refused a data connection from " + DottedAddress(peer), tlSocket);
        net::CloseSocket(fd);
    }
}

// Also notices a server that hung up while the session was idle, and then closes our side, which
// triggers OnSessionClosed.
bool TFtpClient::Connected() {
    if (ctrl_ != -1 && net::PeerClosed(ctrl_)) CloseControl();
    return ctrl_ != -1;
}

// The flag is set before the shutdown, so a call woken by it already finds the flag. The sockets
// are only shut down, not closed, because the interrupted request may still be using the
// descriptors.
void TFtpClient::Abort() {
    abort_.Set();
    std::lock_guard<std::mutex> lock(socketMutex_);
    net::ShutdownSocket(data_);
    net::ShutdownSocket(listener_);
    net::ShutdownSocket(ctrl_);
}

// Call this once the stopped request has returned. Until the flag is reset, Open and Command on an
// open session end at once with status 0.
void TFtpClient::CloseAfterAbort() {
    if (ctrl_ != -1 || data_ != -1 || listener_ != -1) CloseControl();
    abort_.Reset();
}

// Each wait is bounded by the pace as well as by Timeout, and each result is reported to pace_.
// Callers must call pace_.Start() before the first read of a reply or a transfer.
long TFtpClient::Receive(int fd, char* buffer, std::size_t size, int& error) {
    net::TWaitOptions wait = Wait();
    wait.timeoutMs = pace_.Bound(wait.timeoutMs, PaceMs());
    const long n = net::ReceiveSome(fd, buffer, size, wait, &error);
    if (n > 0)
        pace_.Received(n, PaceMs(), LowSpeedBytes);
    else
        pace_.Ended(n < 0 ? error : 0);
    return n;
}

TLineReader::TResult TFtpClient::ReadLine(std::string& line, int& error) {
    error = 0;
    return reader_.Read(line, TFtpReplyParser::MaxLineBytes, [&](char* buffer, std::size_t size) -> long {
        const long n = Receive(ctrl_, buffer, size, error);
        // On the control connection an orderly close in the middle of a reply is a failure, and
        // the zero result brings no error code of its own.
        if (n == 0) error = ECONNRESET;
        return n;
    });
}

// Feeds lines to the parser until a reply, which may span several lines, is complete. Returns the
// server's code, or the status of a failure; replied_ tells the two apart, since a local failure
// can also be 500.
int TFtpClient::ReadReply() {
    parser_.Reset();
    replied_ = false;
    // A reply that keeps coming slowly, a byte or a short line at a time,
    // ends at the lowest pace; a long one that moves is read whole.
    pace_.Start();
    bool started = false;
    for (;;) {
        std::string line;
        int error = 0;
        const TLineReader::TResult read = ReadLine(line, error);
        // A line cut short by a time-out, a stop or a close is no line.
        if (read == TLineReader::TResult::Cut) return SocketFailure(error, started || !line.empty());
        started = true;
        if (read == TLineReader::TResult::TooLong) {
            // The rest of an overlong line is still on its way and would be taken for the next
            // reply, so the session cannot go on.
            CloseControl();
            return Fail(500, "Invalid reply from the server");
        }
        Trace(line, tlReply);
        switch (parser_.Feed(line)) {
            case TFtpReplyParser::State::More: continue;
            case TFtpReplyParser::State::Bad: CloseControl(); return Fail(500, "Invalid reply from the server");
            case TFtpReplyParser::State::Done:
                status_ = parser_.Code();
                text_ = parser_.Text();
                connectionFailed_ = false;
                timedOut_ = false;
                replied_ = true;
                // 421: the server is closing the connection.
                if (status_ == 421) CloseControl();
                return status_;
        }
    }
}

// Sends one line and returns the reply's code. Commands are strictly one at a time: the reply is
// read before the next can be sent, which keeps replies matched to commands.
int TFtpClient::Command(const std::string& verb, const std::string& argument, bool withArgument) {
    if (ctrl_ == -1) return Fail(500, "Not connected");
    if (abort_.IsSet()) return Aborted();
    // A name holding a line break would end the command early and send the
    // rest as a command of its own.
    if (HoldsLineBreakOrNul(argument)) return Fail(501, "A line break or NUL in \"" + verb + "\" argument");
    const std::string line = withArgument ? verb + " " + argument : verb;
    // The password is masked in the trace; the wire line below carries the real one.
    Trace(verb == "PASS" ? "PASS ****" : line, tlCommand);
    const std::string wire = line + "\r\n";
    int error = 0;
    if (net::SendAll(ctrl_, wire.data(), wire.size(), Wait(), &error) < 0) return SocketFailure(error);
    return ReadReply();
}

int TFtpClient::Simple(const std::string& verb, const std::string& argument, bool withArgument) {
    return Command(verb, argument, withArgument);
}

// Settings are checked before any existing session is given up, so a bad port or an empty password
// leaves the current connection open.
int TFtpClient::Open() {
    if (UserName.empty()) return Fail(501, "No user name given");
    if (PassWord.empty()) return Fail(501, "No password given");
    if (HoldsLineBreakOrNul(UserName) || HoldsLineBreakOrNul(PassWord))
        return Fail(501, "A line break or NUL in the user name or password");
    char* end = nullptr;
    const long port = std::strtol(Port.c_str(), &end, 10);
    // The end check refuses "21x". A number too large for long is clamped by strtol and then fails
    // the range test.
    if (Port.empty() || !end || *end != '\0' || port < 1 || port > 65535)
        return Fail(501, "Invalid port \"" + Port + "\"");
    if (ctrl_ != -1) CloseControl();
    if (abort_.IsSet()) return Fail(0, "Operation aborted");
    const std::uint32_t address = ResolveHost(HostName);
    if (address == NoAddress) return ConnectionFailure("Couldn't resolve hostname " + HostName);
    int fd = net::CreateStreamSocket();
    if (fd < 0) return ConnectionFailure(net::ErrorText(errno));
    // The socket is stored before connecting so that Abort can reach it during the connect.
    SetSocket(ctrl_, fd);
    const int error = net::ConnectStream(fd, address, static_cast<std::uint16_t>(port), Wait());
    if (error != 0) {
        SetSocket(ctrl_, -1);
        if (error == net::ErrAborted || abort_.IsSet()) return Fail(0, "Operation aborted");
        return ConnectionFailure(net::ErrorText(error));
    }
    int code = ReadReply();
    while (code >= 100 && code < 200) code = ReadReply();  // 120: ready in a moment
    if (code / 100 == 2) {
        // Connected is what the server's greeting says, not the socket: a
        // server that never greets is no connection.
        if (OnSessionConnected) OnSessionConnected();
        code = Command("USER", UserName, true);
        // USER answered with 230 means no password is wanted; 331 asks for one. Anything but a 2xx
        // after PASS counts as a failed login.
        if (code / 100 == 3) code = Command("PASS", PassWord, true);
    }
    // A refused login, such as 530, must not leave a half-open session. Code, text and flags are
    // saved before closing and restored afterwards, so the caller sees the server's reason.
    if (code / 100 != 2 && ctrl_ != -1) {
        const int keep = status_;
        const std::string text = text_;
        const bool broke = connectionFailed_, replied = replied_, late = timedOut_;
        CloseControl();
        Fail(keep, text);
        connectionFailed_ = broke;
        replied_ = replied;
        timedOut_ = late;
    }
    return status_;
}

// The session ends whatever the server answers; the reply's code is still returned.
int TFtpClient::Quit() {
    const int code = Command("QUIT", "", false);
    if (ctrl_ != -1) CloseControl();
    return code;
}

// Transfer does not send TYPE itself. Call this after Open and before a transfer, as FTP sessions
// start in ASCII mode.
int TFtpClient::TypeSet() { return Command("TYPE", Binary ? "I" : "A", true); }

int TFtpClient::Pwd() {
    // Cleared first, so a failed PWD does not leave an earlier folder behind.
    dirResult_.clear();
    const int code = Command("PWD", "", false);
    if (code == 257) dirResult_ = ParsePwdReply(text_);
    return code;
}

int TFtpClient::Cwd() {
    if (HostDirName.empty()) return Fail(501, "No folder given");
    return Command("CWD", HostDirName, true);
}

int TFtpClient::Mkd() { return Command("MKD", HostFileName, true); }
int TFtpClient::Rmd() { return Command("RMD", HostFileName, true); }
int TFtpClient::Dele() { return Command("DELE", HostFileName, true); }

// LocalFileName holds the new name here. It is checked before RNFR, because a refusal between the
// two commands would leave the server waiting for RNTO.
int TFtpClient::RenameFile() {
    if (HoldsLineBreakOrNul(LocalFileName)) return Fail(501, "A line break or NUL in \"RNTO\" argument");
    const int code = Command("RNFR", HostFileName, true);
    if (code / 100 != 3) return code;
    return Command("RNTO", LocalFileName, true);
}

// The three transfers differ in verb and direction only. An empty HostFileName makes Dir send a
// bare LIST, which lists the current folder.
int TFtpClient::Get() { return Transfer("RETR", HostFileName, false); }
int TFtpClient::Put() { return Transfer("STOR", HostFileName, true); }
int TFtpClient::Dir() { return Transfer("LIST", HostFileName, false); }

// In passive mode the server names a port and we connect to it. In active mode we listen and
// announce our port with PORT; the connection itself is accepted later, in Transfer, once the
// server has agreed to the command.
int TFtpClient::OpenDataConnection(int& data, int& listener) {
    if (Passive) {
        const int code = Command("PASV", "", false);
        if (code != 227) return code;
        std::uint16_t port = 0;
        // The last two numbers of the reply form the port: 195,80 means 195 * 256 + 80 = 50000.
        if (!ParsePasvReply(text_, port)) return Fail(500, "Invalid PASV reply");
        // The data connection goes to the host of the control connection:
        // the address in the reply may be private, wrong or someone else's.
        std::uint32_t peer = 0;
        if (!net::PeerAddress(ctrl_, &peer, nullptr)) return SocketFailure(ENOTCONN);
        const int fd = net::CreateStreamSocket();
        if (fd < 0) return Fail(500, net::ErrorText(errno));
        SetSocket(data, fd);
        const int error = net::ConnectStream(fd, peer, port, Wait());
        if (error != 0) {
            SetSocket(data, -1);
            return SocketFailure(error);
        }
        return status_;
    }
    // The local end of the control connection supplies the address, so PORT names the interface
    // already used to talk to this server.
    std::uint32_t local = 0;
    if (!net::LocalAddress(ctrl_, &local, nullptr)) return SocketFailure(ENOTCONN);
    std::uint16_t port = 0;
    const int fd = net::ListenStream(local, &port);
    if (fd < 0) return Fail(500, net::ErrorText(errno));
    SetSocket(listener, fd);
    return Command("PORT", PortArgument(local, port), true);
}

// The order is fixed by the protocol: prepare the data connection, send the verb, wait for a 1xx
// reply, move the bytes, close the data connection, read the final reply. That last reply decides
// the result, even when all bytes were moved.
int TFtpClient::Transfer(const std::string& verb, const std::string& argument, bool upload) {
    if (ctrl_ == -1) return Fail(500, "Not connected");
    if (HoldsLineBreakOrNul(argument)) return Fail(501, "A line break or NUL in \"" + verb + "\" argument");
    if (upload && !LocalStream) return Fail(501, "Nothing to send");
    int code = OpenDataConnection(data_, listener_);
    if (code / 100 != 2) {
        SetSocket(data_, -1);
        SetSocket(listener_, -1);
        return status_;
    }
    code = Command(verb, argument, !argument.empty());
    // A reply such as 550 means no data will flow. Only the data sockets are closed, so the
    // session stays usable.
    if (code / 100 != 1) {
        SetSocket(data_, -1);
        SetSocket(listener_, -1);
        return status_;
    }
    if (!Passive) {
        int error = 0;
        const int fd = AcceptFromServer(error);
        // One connection is all a transfer needs, so the listener is closed whether or not the
        // accept succeeded.
        SetSocket(listener_, -1);
        if (fd < 0) return SocketFailure(error);
        SetSocket(data_, fd);
    }
    std::vector<char> block(BlockBytes);
    std::int64_t moved = 0;
    int error = 0;
    const std::string server = "The FTP server " + HostName;
    const std::string what = verb == "LIST" ? "the listing" : "the file " + argument;
    if (upload) {
        // A server that takes the bytes, however slowly, is no silent server.
        const std::string tookNothing = server + " took nothing more of " + what + " in " + SecondsText(PaceMs());
        for (;;) {
            const std::int64_t n = LocalStream->Read(block.data(), static_cast<std::int64_t>(block.size()));
            if (n <= 0) break;
            if (net::SendAll(data_, block.data(), static_cast<std::size_t>(n), Wait(), &error) < 0)
                return DataFailure(error, tookNothing);
            moved += n;
            if (OnProgress) OnProgress(moved);
        }
        // The server replies once it has read the last byte: the reply's
        // wait begins when it has taken what the system still holds for it.
        error = net::WaitSent(data_, Wait());
        if (error != 0) return DataFailure(error, tookNothing);
    } else {
        // Starts the measurement afresh, since reading the 1xx reply used the same pace_.
        pace_.Start();
        for (;;) {
            const long n = Receive(data_, block.data(), block.size(), error);
            if (n < 0) {
                const std::string timeOutText =
                    moved > 0 ? server + " sent " + what + " too slowly: fewer than " + std::to_string(LowSpeedBytes) +
                                    " bytes in " + SecondsText(PaceMs())
                              : server + " sent nothing of " + what + " in " + SecondsText(PaceMs());
                return DataFailure(error, timeOutText);
            }
            // The server marks the end of the data by closing the connection; whether the file is
            // complete is told by the final reply.
            if (n == 0) break;
            // Checked before writing, so LocalStream never gets more than FetchLimit bytes. With a
            // limit of 100000, 65536 already moved and a block of 40000 make 105536, and that
            // block is dropped. The session is closed because the server is still sending. Zero
            // means no limit.
            if (FetchLimit > 0 && moved + n > FetchLimit) {
                CloseControl();
                return Fail(500, "The transfer is longer than " + std::to_string(FetchLimit) + " bytes");
            }
            if (LocalStream) LocalStream->Write(block.data(), n);
            moved += n;
            if (OnProgress) OnProgress(moved);
        }
    }
    // For an upload this close is the end-of-file mark: the server sends its final reply only
    // after seeing it, so it must come before ReadReply.
    SetSocket(data_, -1);
    return ReadReply();
}

}  // namespace tavora
