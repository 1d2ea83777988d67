// TLS client sessions over a connected socket, for the "https" addresses of
// the protocol clients. Certificates are checked against the system's trust
// store and the host name the caller connected to; a session that cannot be
// verified never carries a byte of the caller's data.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Sockets.h"

namespace tavora::net {

class TTlsSession {
public:
    ~TTlsSession();
    TTlsSession(const TTlsSession&) = delete;
    TTlsSession& operator=(const TTlsSession&) = delete;

    // Runs the handshake on fd (connected, not owned) for host; nothing, with
    // the reason in *error, when it fails or the peer's certificate does not
    // verify for that name.
    static std::unique_ptr<TTlsSession> Open(int fd, const std::string& host, const TWaitOptions& wait,
                                             std::string* error);

    // As ReceiveSome and SendAll: the count (0 at the end of the connection)
    // or -1 with the errno in *error.
    long Receive(void* buffer, std::size_t size, const TWaitOptions& wait, int* error);
    long Send(const void* buffer, std::size_t size, const TWaitOptions& wait, int* error);

    struct Impl;

private:
    TTlsSession();
    std::unique_ptr<Impl> impl_;
};

// Certificates of the authorities to trust instead of the system's (a PEM
// file); an empty path restores the system's trust store. For tests.
void SetTlsTrustFile(const std::string& pemPath);

}  // namespace tavora::net
