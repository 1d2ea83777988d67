// A server's HTTP answer and SMTP replies on arbitrary bytes, read through a
// socket pair exactly as the clients read the network.
//
// Besides the sanitizers: the status text and every header line come from
// the input; a header line holds a colon; the body never holds more than the
// input; a reply code has three digits.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "publish/tcpip.h"

using namespace tavora;

namespace {

// A connected socket whose peer has sent `bytes` and closed; -1 on failure.
int Feed(std::string_view bytes) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(pair[1], bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(pair[1]);
    return pair[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Below the socket pair's buffer, so the whole input is queued at once.
    if (size > 32768) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Lines are read with their CR bytes dropped.
    std::string lines;
    for (char c : input)
        if (c != '\r') lines.push_back(c);

    const int httpSocket = Feed(input);
    if (httpSocket < 0) return 0;
    {
        T_Http http;
        TMemoryStream out;
        http.TimeoutMs = 1000;
        http.URL = "http://example.invalid/";
        http.OutStream = &out;
        http.Attach(httpSocket);
        try {
            http.ReadAnswer();
            http.ReadBody();
        } catch (const ETcpIpError&) {
        }
        if (!http.StatusText.empty() && lines.find(http.StatusText) == std::string::npos) std::abort();
        for (const std::string& line : http.HeaderLines)
            if (line.find(':') == std::string::npos || lines.find(line) == std::string::npos) std::abort();
        if (out.Size() > static_cast<std::int64_t>(size)) std::abort();
    }

    const int smtpSocket = Feed(input);
    if (smtpSocket < 0) return 0;
    T_SMTP smtp;
    smtp.TimeoutMs = 1000;
    smtp.Attach(smtpSocket);
    for (std::size_t replies = 0; !smtp.AtEnd(smtp.Socket()) && replies <= size; ++replies) {
        try {
            smtp.ReadReply();
        } catch (const ETcpIpError&) {
            continue;
        }
        if (smtp.ReplyCode < 0 || smtp.ReplyCode > 999) std::abort();
    }
    return 0;
}
