#include "publish/tcpip.h"

#include <algorithm>
#include <cerrno>

#include "publish/ip_misc.h"

namespace tavora {

T_TcpIp::T_TcpIp() : buffer_(ReceiveBufferSize) {}

T_TcpIp::~T_TcpIp() {
    if (socket_ != -1) Disconnect();
}

std::string SecondsText(int milliseconds) {
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
    const int tenths = (milliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

net::TWaitOptions T_TcpIp::Wait() const {
    int timeout = TimeoutMs;
    if (DeadlineMs > 0 && !deadlineHeld_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
        // 1 ms at the least: a bound of 0 would wait for ever.
        const int bound = left > 0 ? static_cast<int>(std::min<long long>(left, 0x7FFFFFFF)) : 1;
        waitEndsAtDeadline_ = timeout <= 0 || bound <= timeout;
        timeout = timeout > 0 ? std::min(timeout, bound) : bound;
    } else {
        waitEndsAtDeadline_ = false;
    }
    return {timeout, &abort_};
}

void T_TcpIp::StartDeadline() {
    deadlineHeld_ = false;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs > 0 ? DeadlineMs : 0);
}

std::string T_TcpIp::TimeOutText() const { return SecondsText(deadlineHit_ ? DeadlineMs : TimeoutMs); }

void T_TcpIp::Trace(const std::string& s, TTraceLevel level, int bytes) {
    if (OnTrace) OnTrace(s, level, bytes);
}

int T_TcpIp::CreateSocket() { return net::CreateStreamSocket(); }

void T_TcpIp::ConnectSocket(int socket, std::uint16_t port, std::uint32_t address) {
    errno = net::ConnectStream(socket, address, port, Wait());
}

int T_TcpIp::SocketState(int socket) {
    if (socket == -1) return 0;
    int error = 0;
    if (net::PeerAddress(socket, nullptr, nullptr, &error)) return 2;
    return error == ENOTCONN ? 1 : 3;
}

void T_TcpIp::CloseSocket(int& socket) {
    std::lock_guard<std::mutex> lock(socketMutex_);
    net::CloseSocket(socket);
}

void T_TcpIp::OpenConnection(int& socket, std::uint16_t port, std::uint32_t address) {
    if (socket != -1) CloseSocket(socket);
    int fresh = CreateSocket();
    int error = fresh < 0 ? errno : 0;
    createFailed_ = fresh < 0;
    if (fresh >= 0) {
        {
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
    stream->SetPosition(0);
    data_.CopyFrom(*stream, 0);
    data_.SetPosition(0);
}

void T_TcpIp::Connect() {
    if (connected_) Disconnect();
    abort_.Reset();
    readError_ = 0;
    writeError_ = 0;
    lineTooLong_ = false;
    StartDeadline();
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
    atEnd_ = false;
    connected_ = true;
}

void T_TcpIp::Disconnect() {
    transport_.reset();
    if (socket_ != -1) {
        const int id = socket_;
        CloseSocket(socket_);
        Trace("Closed socket ID " + std::to_string(id), tlSocket);
    }
    connected_ = false;
}

bool T_TcpIp::AtEnd(int socket) { return atEnd_ || SocketState(socket) != 2; }

void T_TcpIp::ReadBytes(int socket, char* buffer, int& count, int size) {
    std::vector<char> own;
    if (!buffer) {
        own.resize(static_cast<std::size_t>(size > 0 ? size : 1));
        buffer = own.data();
    }
    count = 0;
    while (!atEnd_) {
        int error = 0;
        const std::size_t room = static_cast<std::size_t>(size > 0 ? size : 0);
        const long n = transport_ && socket == socket_ ? transport_->Receive(buffer, room, Wait(), &error)
                                                       : net::ReceiveSome(socket, buffer, room, Wait(), &error);
        if (n > 0) {
            count = static_cast<int>(n);
            Trace("Received " + std::to_string(n) + " bytes on socket ID " + std::to_string(socket), tlBytes, count);
            if (OnReceivedBytes) OnReceivedBytes(this, count);
            return;
        }
        count = static_cast<int>(n);
        atEnd_ = true;
        readError_ = n < 0 ? (error != 0 ? error : EIO) : 0;
        deadlineHit_ = readError_ == net::ErrTimedOut && waitEndsAtDeadline_;
        if (n < 0 && error != net::ErrTimedOut && error != net::ErrAborted)
            Trace("Receive failed on socket ID " + std::to_string(socket) + ": " + net::ErrorText(error), tlSocket);
    }
}

void T_TcpIp::ReadLine(int socket, std::string& line) {
    line.clear();
    char c = 0;
    while (!atEnd_) {
        int count = 0;
        ReadBytes(socket, &c, count, 1);
        if (count <= 0) break;
        if (c == '\r') continue;
        if (c == '\n') return;
        if (line.size() >= MaxLineBytes) {
            atEnd_ = true;
            lineTooLong_ = true;
            Trace("Line longer than " + std::to_string(MaxLineBytes) + " bytes on socket ID " + std::to_string(socket),
                  tlSocket);
            return;
        }
        line.push_back(c);
    }
}

void T_TcpIp::WriteBytes(int socket, const void* buffer, int count) {
    int error = 0;
    const std::size_t size = static_cast<std::size_t>(count > 0 ? count : 0);
    const long n = transport_ && socket == socket_ ? transport_->Send(buffer, size, Wait(), &error)
                                                   : net::SendAll(socket, buffer, size, Wait(), &error);
    if (n < 0) {
        // Whatever follows a lost block would reach the peer as if it were
        // the rest of what was sent: the exchange ends here, with its cause.
        atEnd_ = true;
        writeError_ = error != 0 ? error : EIO;
        deadlineHit_ = writeError_ == net::ErrTimedOut && waitEndsAtDeadline_;
        if (writeError_ == net::ErrTimedOut)
            throw ETcpIpError("Sending to " + Hostname + " timed out: nothing more was taken in " + TimeOutText());
        if (writeError_ == net::ErrAborted) throw ETcpIpError("Sending to " + Hostname + " was stopped");
        throw ETcpIpError("Sending to " + Hostname + " failed: " + net::ErrorText(writeError_));
    }
    Trace("Sent " + std::to_string(n) + " bytes on socket ID " + std::to_string(socket), tlBytes, static_cast<int>(n));
    if (OnSentBytes) OnSentBytes(this, static_cast<int>(n));
}

void T_TcpIp::WriteText(int socket, const std::string& text) {
    WriteBytes(socket, text.data(), static_cast<int>(text.size()));
}

void T_TcpIp::SendLine(const std::string& text) {
    WriteText(socket_, text + "\r\n");
    Trace(text, tlCommand);
}

void T_TcpIp::Run() {
    Connect();
    data_.Clear();
    while (!AtEnd(socket_)) {
        int count = 0;
        ReadBytes(socket_, buffer_.data(), count, ReceiveBufferSize);
        if (count <= 0) continue;
        if (data_.Size() + count > MaxDataBytes) {
            Disconnect();
            throw ETcpIpError("The reply is longer than " + std::to_string(MaxDataBytes) + " bytes");
        }
        data_.Write(buffer_.data(), count);
    }
    data_.SetPosition(0);
}

void T_TcpIp::Attach(int socket) {
    if (connected_ || socket_ != -1) Disconnect();
    abort_.Reset();
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        socket_ = socket;
    }
    atEnd_ = false;
    readError_ = 0;
    writeError_ = 0;
    lineTooLong_ = false;
    StartDeadline();
    connected_ = true;
}

void T_TcpIp::Stop() {
    abort_.Set();
    std::lock_guard<std::mutex> lock(socketMutex_);
    net::ShutdownSocket(socket_);
}

}  // namespace tavora
