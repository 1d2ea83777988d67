/*
 * Drives one TCP connection: it resolves and connects, sends bytes or lines, and reads the answer
 * in blocks or line by line. Connect or Attach must come first, and both reset the state of the
 * previous exchange. Reads pass through Receive, which feeds the pace meter and sets the end flag;
 * the line reader keeps bytes beyond the current line, and ReadBytes hands those out before it
 * touches the socket. Send failures throw, while read failures end the data and stay in
 * readError_. Stop breaks off a wait through the abort flag and a socket shutdown.
 */
#include "publish/tcpip.h"

#include <algorithm>
#include <cerrno>

#include "publish/ip_misc.h"

namespace tavora {

T_TcpIp::T_TcpIp() : buffer_(ReceiveBufferSize) {}

T_TcpIp::~T_TcpIp() {
    if (socket_ != -1) Disconnect();
}

// Whole seconds print without a fraction, others rounded to a tenth: 1500 gives "1.5 s", and 1960
// gives 2010 / 100 = 20 tenths, "2.0 s".
std::string SecondsText(int milliseconds) {
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
    const int tenths = (milliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// The peer opens the second sentence, so a lower-case ASCII first letter is raised: "server"
// becomes "Server".
std::string NoAnswerText(const std::string& peer, const std::string& answer, bool started, int milliseconds) {
    if (!started) return "No answer from " + peer + " in " + SecondsText(milliseconds);
    std::string subject = peer;
    if (!subject.empty() && subject[0] >= 'a' && subject[0] <= 'z') subject[0] = static_cast<char>(subject[0] - 32);
    return subject + " did not end " + answer + " in " + SecondsText(milliseconds);
}

void TAnswerPace::Start() {
    held_ = false;
    hit_ = false;
    mark_ = net::WaitClockNowMs();
    bytes_ = 0;
    moved_ = false;
}

// Returns the shorter of the time-out and what is left of the low-speed period, and notes in
// endsAtPace_ which of them will end the wait. With a time-out of 30000, a period of 60000 and
// 45000 already gone, 15000 is left, so the wait is 15000 and the pace is what ends it. A time-out
// of 0 or less sets no limit of its own.
int TAnswerPace::Bound(int timeoutMs, int lowSpeedMs) {
    endsAtPace_ = false;
    if (lowSpeedMs <= 0 || held_) return timeoutMs;
    const std::int64_t left = mark_ + lowSpeedMs - net::WaitClockNowMs();
    // 1 ms at the least: a bound of 0 would wait for ever. Past the bound
    // the wait still takes what has already come.
    const int bound = left > 0 ? static_cast<int>(std::min<std::int64_t>(left, 0x7FFFFFFF)) : 1;
    endsAtPace_ = timeoutMs <= 0 || bound <= timeoutMs;
    return timeoutMs > 0 ? std::min(timeoutMs, bound) : bound;
}

void TAnswerPace::Received(long n, int lowSpeedMs, std::int64_t lowSpeedBytes) {
    // Bytes add up across calls, and the mark stays put until the threshold is reached. A trickle
    // below it therefore does not extend the period.
    bytes_ += n;
    if (lowSpeedMs > 0 && bytes_ >= lowSpeedBytes) {
        // Enough came at a pace that can finish: the next bytes are
        // measured from here.
        mark_ = net::WaitClockNowMs();
        bytes_ = 0;
        moved_ = true;
    }
}

// A time-out counts against the pace when the last Bound was cut by it; any other error, or 0,
// clears the hit.
void TAnswerPace::Ended(int error) { hit_ = error == net::ErrTimedOut && endsAtPace_; }

std::string TAnswerPace::TimeOutText(const std::string& peer, const std::string& answer, bool started, int timeoutMs,
                                     int lowSpeedMs, std::int64_t lowSpeedBytes) const {
    // Without a pace hit, or when the threshold was never once reached, the plain "no answer"
    // wording applies, quoting whichever limit ran out.
    if (!hit_ || !moved_) return NoAnswerText(peer, answer, started, hit_ ? lowSpeedMs : timeoutMs);
    // The answer moved, then slowed: its length is no fault, its pace is.
    std::string subject = peer;
    if (!subject.empty() && subject[0] >= 'a' && subject[0] <= 'z') subject[0] = static_cast<char>(subject[0] - 32);
    return subject + " sent " + answer + " too slowly: fewer than " + std::to_string(lowSpeedBytes) + " bytes in " +
           SecondsText(lowSpeedMs);
}

// Must be called afresh for each wait, because the time left in the low-speed period shrinks.
// Passing 0 for sending switches the pace limit off.
net::TWaitOptions T_TcpIp::Wait(bool sending) const {
    // What the client sends is bounded by the time-out alone.
    return {pace_.Bound(TimeoutMs, sending ? 0 : LowSpeedMs), &abort_};
}

void T_TcpIp::StartAnswerPace() {
    // The answer begins once the peer has taken the request: a slow peer
    // may still be reading a long upload that the system took for it.
    if (socket_ != -1 && connected_) {
        // A failure here throws from SendFailed, so the clock below does not start.
        const int error = net::WaitSent(socket_, Wait(true));
        if (error != 0) SendFailed(error);
    }
    pace_.Start();
}

std::string T_TcpIp::TimeOutText() const { return SecondsText(pace_.Hit() ? LowSpeedMs : TimeoutMs); }

std::string T_TcpIp::ReadTimeOutText(const std::string& peer, const std::string& answer, bool started) const {
    return pace_.TimeOutText(peer, answer, started, TimeoutMs, LowSpeedMs, LowSpeedBytes);
}

void T_TcpIp::Trace(const std::string& s, TTraceLevel level, int bytes) {
    if (OnTrace) OnTrace(s, level, bytes);
}

int T_TcpIp::CreateSocket() { return net::CreateStreamSocket(); }

void T_TcpIp::ConnectSocket(int socket, std::uint16_t port, std::uint32_t address) {
    // The outcome is handed back in errno, 0 for success.
    errno = net::ConnectStream(socket, address, port, Wait());
}

// Returns 0 for no socket, 1 for one not connected, 2 for connected and 3 for any other error.
// AtEnd treats everything but 2 as the end.
int T_TcpIp::SocketState(int socket) {
    if (socket == -1) return 0;
    int error = 0;
    if (net::PeerAddress(socket, nullptr, nullptr, &error)) return 2;
    return error == ENOTCONN ? 1 : 3;
}

void T_TcpIp::CloseSocket(int& socket) {
    // Stop takes the same lock, so it cannot shut down a descriptor while it is being closed here.
    std::lock_guard<std::mutex> lock(socketMutex_);
    net::CloseSocket(socket);
}

// Does not throw on failure: the cause is left in lastError_ and createFailed_, from which Connect
// words its exception.
void T_TcpIp::OpenConnection(int& socket, std::uint16_t port, std::uint32_t address) {
    if (socket != -1) CloseSocket(socket);
    int fresh = CreateSocket();
    int error = fresh < 0 ? errno : 0;
    createFailed_ = fresh < 0;
    if (fresh >= 0) {
        {
            // The socket is stored before the connect begins, so Stop can reach it while the
            // connect is still waiting.
            std::lock_guard<std::mutex> lock(socketMutex_);
            socket = fresh;
        }
        error = net::ConnectStream(fresh, address, port, Wait());
    }
    if (error != 0) {
        CloseSocket(socket);
        lastError_ = error;
        Trace("Failed to open output socket " + std::to_string(port) + " to host " + DottedAddress(address), tlSocket);
        return;
    }
    Trace("Opened output socket " + std::to_string(port) + " to host " + DottedAddress(address) + " successfully; ID " +
              std::to_string(socket),
          tlSocket);
}

void T_TcpIp::LoadData(TStream* stream) {
    data_.Clear();
    if (!stream) return;
    // Copying starts at the beginning, wherever the caller had left the stream; a null stream
    // leaves data_ empty.
    stream->SetPosition(0);
    data_.CopyFrom(*stream, 0);
    data_.SetPosition(0);
}

void T_TcpIp::Connect() {
    if (connected_) Disconnect();
    abort_.Reset();
    reader_.Clear();
    readError_ = 0;
    writeError_ = 0;
    requestSent_ = false;
    lineTooLong_ = false;
    // connected_ is still false here, so this just starts the clock; the name lookup and the
    // connect count toward the first period.
    StartAnswerPace();
    Address = ResolveHost(Hostname);
    if (Address == NoAddress) throw ETcpIpError("Couldn't resolve hostname " + Hostname);
    lastError_ = 0;
    OpenConnection(socket_, Port, Address);
    if (socket_ == -1) {
        // The system's own words, and where: a refused or unreachable server
        // is no failure to create a socket.
        const std::string why = net::ErrorText(lastError_ != 0 ? lastError_ : EIO);
        if (createFailed_) throw ESocketError("Error creating socket: " + why, lastError_);
        throw ESocketError(why + " connecting to " + Hostname + ":" + std::to_string(Port), lastError_);
    }
    // Until this point the end flag of an earlier exchange stays set; it is cleared once there is
    // a connection to read from.
    atEnd_ = false;
    connected_ = true;
}

void T_TcpIp::Disconnect() {
    transport_.reset();
    reader_.Clear();
    if (socket_ != -1) {
        // CloseSocket receives the member by reference, so the number is kept for the trace.
        const int id = socket_;
        CloseSocket(socket_);
        Trace("Closed socket ID " + std::to_string(id), tlSocket);
    }
    connected_ = false;
}

bool T_TcpIp::AtEnd(int socket) {
    // Bytes that came before the end are still to be read.
    if (socket == socket_ && !reader_.Empty()) return false;
    return atEnd_ || SocketState(socket) != 2;
}

// The first result of 0 or less sets atEnd_, and later calls return 0 without touching the socket.
// An orderly close leaves readError_ at 0, a failure leaves its code. The transport, when there is
// one, serves the object's own socket; any other socket is read directly.
long T_TcpIp::Receive(int socket, char* buffer, std::size_t size) {
    if (atEnd_) return 0;
    int error = 0;
    const long n = transport_ && socket == socket_ ? transport_->Receive(buffer, size, Wait(), &error)
                                                   : net::ReceiveSome(socket, buffer, size, Wait(), &error);
    if (n > 0) {
        pace_.Received(n, LowSpeedMs, LowSpeedBytes);
        Trace("Received " + std::to_string(n) + " bytes on socket ID " + std::to_string(socket), tlBytes,
              static_cast<int>(n));
        if (OnReceivedBytes) OnReceivedBytes(this, static_cast<int>(n));
        return n;
    }
    atEnd_ = true;
    readError_ = n < 0 ? (error != 0 ? error : EIO) : 0;
    pace_.Ended(readError_);
    // Time-outs and stops are left out of this trace; readError_ still records them.
    if (n < 0 && error != net::ErrTimedOut && error != net::ErrAborted)
        Trace("Receive failed on socket ID " + std::to_string(socket) + ": " + net::ErrorText(error), tlSocket);
    return n;
}

// A null buffer reads and drops up to size bytes. Bytes left over from ReadLine come first, and
// the call then returns without waiting for more, so count may be less than size. After a failed
// read count is negative.
void T_TcpIp::ReadBytes(int socket, char* buffer, int& count, int size) {
    std::vector<char> own;
    if (!buffer) {
        own.resize(static_cast<std::size_t>(size > 0 ? size : 1));
        buffer = own.data();
    }
    const std::size_t room = static_cast<std::size_t>(size > 0 ? size : 0);
    if (socket == socket_ && !reader_.Empty()) {
        count = static_cast<int>(reader_.Take(buffer, room));
        return;
    }
    count = atEnd_ ? 0 : static_cast<int>(Receive(socket, buffer, room));
}

bool T_TcpIp::ReadLine(int socket, std::string& line) {
    const TLineReader::TResult result =
        reader_.Read(line, MaxLineBytes, [&](char* buffer, std::size_t size) { return Receive(socket, buffer, size); });
    if (result == TLineReader::TResult::Line) return true;
    if (result == TLineReader::TResult::TooLong) {
        // The rest of the overlong line may still be on its way and would read like a new line, so
        // the connection counts as ended.
        atEnd_ = true;
        lineTooLong_ = true;
        reader_.Clear();
        Trace("Line longer than " + std::to_string(MaxLineBytes) + " bytes on socket ID " + std::to_string(socket),
              tlSocket);
    }
    return false;
}

TLineReader::TResult TLineReader::Read(std::string& line, std::size_t maxBytes, const TReceive& receive) {
    line.clear();
    char buffer[4096];
    for (;;) {
        // Only what came since the last look is searched: a line fed a byte
        // at a time costs no more than one fed at once.
        const std::size_t lf = pending_.find('\n', scanned_);
        // Every byte counts toward the limit, CR bytes too; a CR right
        // before the LF is the line's end, not its text.
        const std::size_t end = lf == std::string::npos ? pending_.size() : lf;
        const std::size_t length = end > 0 && pending_[end - 1] == '\r' && lf != std::string::npos ? end - 1 : end;
        // Without an LF yet, one byte over the limit is allowed, as it may be the CR of the line
        // end. With a limit of 5, "HELLO\r" waits for more, "HELLO\r\n" is accepted with length 5,
        // and seven bytes without an LF are too long.
        if (length > maxBytes && (lf != std::string::npos || end > maxBytes + 1)) {
            Clear();
            return TResult::TooLong;
        }
        if (lf != std::string::npos) {
            line.reserve(lf);
            for (std::size_t i = 0; i < lf; ++i)
                if (pending_[i] != '\r') line.push_back(pending_[i]);
            // Bytes after the LF stay for the next call, which may then return a line without
            // receiving at all.
            pending_.erase(0, lf + 1);
            scanned_ = 0;
            return TResult::Line;
        }
        scanned_ = pending_.size();
        const long n = receive(buffer, sizeof buffer);
        if (n <= 0) {
            // What came of the line is no line; the next read starts afresh.
            line.assign(pending_);
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
            Clear();
            return TResult::Cut;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::size_t TLineReader::Take(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, pending_.size());
    std::copy_n(pending_.data(), n, buffer);
    pending_.erase(0, n);
    // The searched mark moves back with the removed bytes: 10 searched and 4 taken leaves 6. The
    // min keeps the unsigned value from wrapping below zero.
    scanned_ -= std::min(scanned_, n);
    return n;
}

// Sends the whole block or throws; a negative count is treated as 0.
void T_TcpIp::WriteBytes(int socket, const void* buffer, int count) {
    int error = 0;
    const std::size_t size = static_cast<std::size_t>(count > 0 ? count : 0);
    // A peer that takes the bytes, however slowly, is no silent peer.
    const net::TWaitOptions wait = Wait(true);
    const long n = transport_ && socket == socket_ ? transport_->Send(buffer, size, wait, &error)
                                                   : net::SendAll(socket, buffer, size, wait, &error);
    if (n < 0) {
        // Whatever follows a lost block would reach the peer as if it were
        // the rest of what was sent: the exchange ends here, with its cause.
        SendFailed(error != 0 ? error : EIO);
    }
    Trace("Sent " + std::to_string(n) + " bytes on socket ID " + std::to_string(socket), tlBytes, static_cast<int>(n));
    if (OnSentBytes) OnSentBytes(this, static_cast<int>(n));
}

// Each path ends in a throw, so callers need no return after it. Ended(0) must come before the
// text is built: it clears an older pace hit, which would make TimeOutText quote LowSpeedMs.
void T_TcpIp::SendFailed(int error) {
    atEnd_ = true;
    writeError_ = error;
    pace_.Ended(0);  // sending has no bound but the time-out
    if (writeError_ == net::ErrTimedOut)
        throw ETcpIpError("Sending to " + Hostname + " timed out: nothing more was taken in " + TimeOutText());
    if (writeError_ == net::ErrAborted) throw ETcpIpError("Sending to " + Hostname + " was stopped");
    throw ETcpIpError("Sending to " + Hostname + " failed: " + net::ErrorText(writeError_));
}

void T_TcpIp::WriteText(int socket, const std::string& text) {
    WriteBytes(socket, text.data(), static_cast<int>(text.size()));
}

void T_TcpIp::SendLine(const std::string& text) {
    WriteText(socket_, text + "\r\n");
    // Traced after the write, so a line that failed to go out does not appear as a command.
    Trace(text, tlCommand);
}

// Collects everything the peer sends until the connection ends, then rewinds data_ for reading. A
// read error ends the loop just as an orderly close does, without a throw; readError_ tells the
// two apart.
void T_TcpIp::Run() {
    Connect();
    data_.Clear();
    while (!AtEnd(socket_)) {
        int count = 0;
        ReadBytes(socket_, buffer_.data(), count, ReceiveBufferSize);
        // Receive has set the end flag by now, so the loop condition stops the next round.
        if (count <= 0) continue;
        // Checked before the write, so data_ does not grow past the limit; a reply of exactly
        // MaxDataBytes passes.
        if (data_.Size() + count > MaxDataBytes) {
            Disconnect();
            throw ETcpIpError("The reply is longer than " + std::to_string(MaxDataBytes) + " bytes");
        }
        data_.Write(buffer_.data(), count);
    }
    data_.SetPosition(0);
}

// Takes over a socket opened elsewhere; from here on Disconnect or the destructor closes it. The
// old connection is dropped first, so its descriptor is not lost.
void T_TcpIp::Attach(int socket) {
    if (connected_ || socket_ != -1) Disconnect();
    abort_.Reset();
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        socket_ = socket;
    }
    atEnd_ = false;
    reader_.Clear();
    readError_ = 0;
    writeError_ = 0;
    requestSent_ = false;
    lineTooLong_ = false;
    // Called before connected_ is set, so it starts the clock without waiting for anything to be
    // sent.
    StartAnswerPace();
    connected_ = true;
}

void T_TcpIp::Stop() {
    // The flag goes up before the shutdown, so a wait that the shutdown wakes already finds it
    // set. Connect and Attach clear it again.
    abort_.Set();
    std::lock_guard<std::mutex> lock(socketMutex_);
    net::ShutdownSocket(socket_);
}

}  // namespace tavora
