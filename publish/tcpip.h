// The base of the blocking Internet clients: one outgoing TCP connection,
// line and block reading, line writing and a trace of what goes over it.
//
// A client belongs to the thread that uses it; only Stop may be called from
// another thread, to end a wait at once. Every wait is bounded by TimeoutMs.
#pragma once

#include <atomic>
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
    // The most bytes Run keeps in the data stream; more is an error.
    std::int64_t MaxDataBytes = 64ll * 1024 * 1024;
    TTraceProc OnTrace;
    TByteCountEvent OnReceivedBytes;
    TByteCountEvent OnSentBytes;

    int Socket() const { return socket_; }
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
    // bytes received (0 at the end, -1 on failure). buffer may be null.
    void ReadBytes(int socket, char* buffer, int& count, int size);
    void ReadLine(int socket, std::string& line);
    void WriteBytes(int socket, const void* buffer, int count);
    void WriteText(int socket, const std::string& text);

    // Ends any wait of the owning thread at once (any thread); the connection
    // reads as ended afterwards. Connect clears it.
    void Stop();

protected:
    void Trace(const std::string& s, TTraceLevel level, int bytes = 0);
    net::TWaitOptions Wait() const { return {TimeoutMs, &abort_}; }

    int socket_ = -1;
    int lastError_ = 0;  // of the last failed connection
    bool atEnd_ = false;
    bool connected_ = false;
    std::vector<char> buffer_;
    TMemoryStream data_;

private:
    net::TAbortSignal abort_;
    std::mutex socketMutex_;  // Stop against closing
};

}  // namespace tavora
