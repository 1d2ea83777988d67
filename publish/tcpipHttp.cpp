// The HTTP client of the tcpip unit.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/Tls.h"
#include "publish/ip_misc.h"
#include "publish/tcpip.h"

namespace tavora {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for a negative char, which
// a byte above 127 would be where char is signed. Callers lower-case both sides of a comparison
// this way: schemes, header names and transfer codings.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A decimal number as the program's integer reader takes it; anything else
// is an error, as a status line that is not one is.
int ToInt(const std::string& text) {
    // Leading blanks and one sign are taken, trailing characters are not: " +80" gives 80, while
    // "80 " and "" throw.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Leaving the loop as soon as the value passes the int range keeps the long long from
        // overflowing on a long run of digits; the test below then throws. The magnitude is what
        // is compared, so -2147483647 is the lowest number taken.
        if (value > 0x7FFFFFFF) break;
    }
    if (i == digits || i != text.size() || value > 0x7FFFFFFF)
        throw ETcpIpError("'" + text + "' is not a valid integer value");
    return static_cast<int>(negative ? -value : value);
}

// Port 0 and negative numbers parse in ToInt but are refused here, so the narrowing cast below
// loses nothing.
std::uint16_t ToPort(const std::string& text) {
    const int port = ToInt(text);
    if (port < 1 || port > 65535) throw ETcpIpError("'" + text + "' is not a valid port");
    return static_cast<std::uint16_t>(port);
}

// Puts a TLS session behind the transport interface, so that the base class reads and writes lines
// and blocks the same way with or without TLS. The wait options go through unchanged, which keeps
// the time-out of the plain socket in force for the session.
class TTlsTransport final : public ITcpTransport {
public:
    explicit TTlsTransport(std::unique_ptr<net::TTlsSession> session) : session_(std::move(session)) {}
    long Receive(void* buffer, std::size_t size, const net::TWaitOptions& wait, int* error) override {
        return session_->Receive(buffer, size, wait, error);
    }
    long Send(const void* buffer, std::size_t size, const net::TWaitOptions& wait, int* error) override {
        return session_->Send(buffer, size, wait, error);
    }

private:
    // Owned here, so the session ends when the client drops its transport. That has to come before
    // the socket closes, as the session was opened on that socket.
    std::unique_ptr<net::TTlsSession> session_;
};

const char* const AcceptLine =
    "Accept: text/html, text/plain, image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

}  // namespace

void ParseUrl(const std::string& url, std::string& protocol, std::string& user, std::string& password,
              std::string& host, std::string& port, std::string& path) {
    protocol.clear();
    user.clear();
    password.clear();
    host.clear();
    port.clear();
    path.clear();
    std::string rest;
    const std::size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        protocol = url.substr(0, scheme);
        rest = url.substr(scheme + 3);
    } else if (Lower(url.substr(0, 7)) == "mailto:") {
        protocol = "mailto";
        rest = url.substr(url.find(':') + 1);
    } else {
        rest = url;
    }
    const std::size_t slash = rest.find('/');
    std::string authority = rest;
    if (slash != std::string::npos) {
        path = rest.substr(slash);
        authority = rest.substr(0, slash);
    }
    const std::size_t colon = authority.rfind(':');
    const std::size_t at = authority.rfind('@');
    if (colon == std::string::npos && at == std::string::npos) {
        host = authority;
        return;
    }
    // A colon belongs to the port only when it stands after the "@". In "u:p@h" the last colon is
    // at 1 and the "@" at 3, so it separates user and password, and the port stays empty.
    if (colon != std::string::npos && (at == std::string::npos || colon > at)) {
        port = authority.substr(colon + 1);
        const std::size_t hostStart = at == std::string::npos ? 0 : at + 1;
        host = authority.substr(hostStart, colon - hostStart);
    } else {
        host = authority.substr(at + 1);
    }
    if (at != std::string::npos) {
        const std::string userPart = authority.substr(0, at);
        const std::size_t split = userPart.find(':');
        if (split != std::string::npos) {
            user = userPart.substr(0, split);
            password = userPart.substr(split + 1);
        } else {
            user = userPart;
        }
    }
}

void RefuseLineBreaks(const std::string& what, const std::string& text) {
    // The explicit length 3 puts the NUL into the set; built from the bare literal, the string
    // would end before it.
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw ETcpIpError("The " + what + " holds a line break or a NUL character; nothing was sent");
}

// ---------------------------------------------------------------------------

T_Http::T_Http() = default;

// Turns URL and Proxy into where to connect (Hostname, Port, secure_) and what to ask for
// (requestPath_). It has to run before Open. Run calls it once for both its requests, so what a
// Location header of the HEAD changes is still there for the GET.
void T_Http::Prepare(bool forGet) {
    std::string protocol, user, password, host, port, path;
    ParseUrl(URL, protocol, user, password, host, port, path);
    const bool https = Lower(protocol) == "https";
    if (Proxy.empty()) {
        requestPath_ = path;
        Hostname = host;
        secure_ = https;
        Port = port.empty() ? (secure_ ? 443 : 80) : ToPort(port);
    } else {
        // A plain proxy would see the secure request in clear.
        if (https) throw ETcpIpError("An https address cannot go through the proxy: " + URL);
        std::string proxyProtocol, proxyUser, proxyPassword, proxyHost, proxyPort, proxyPath;
        ParseUrl(Proxy, proxyProtocol, proxyUser, proxyPassword, proxyHost, proxyPort, proxyPath);
        Hostname = proxyHost;
        Port = proxyPort.empty() ? 8080 : ToPort(proxyPort);
        secure_ = false;
        requestPath_ = forGet && URL.find("://") == std::string::npos ? "http://" + URL : URL;
    }
    if (requestPath_.empty()) requestPath_ = "/";
}

// Each of these texts can end up in a header or the request line, where a line break would start a
// line of its own. Open calls this before connecting, so a refused text costs no connection;
// SendRequest calls it again because it is public and the fields may have changed in between.
void T_Http::CheckRequest() const {
    RefuseLineBreaks("address", requestPath_);
    RefuseLineBreaks("host name", Hostname);
    RefuseLineBreaks("sender", Sender);
    RefuseLineBreaks("referring address", Reference);
    RefuseLineBreaks("agent", Agent);
    RefuseLineBreaks("content type", ContentTypePost);
    RefuseLineBreaks("authorization", Authorization);
}

void T_Http::Open() {
    CheckRequest();
    Connect();
    if (secure_) {
        std::string why;
        // The handshake runs on the connected socket and checks the certificate against Hostname,
        // so Hostname must be the server's name by now. No request line is written before it
        // succeeds.
        auto session = net::TTlsSession::Open(socket_, Hostname, Wait(), &why);
        if (!session) {
            // The TCP connection is open already when the handshake fails, so it is closed before
            // the error leaves.
            Disconnect();
            throw ETcpIpError("Secure connection to " + Hostname + " failed: " + why);
        }
        transport_ = std::make_unique<TTlsTransport>(std::move(session));
    }
    // The request goes out at the pace the server takes it; the answer's
    // bound starts when it is read.
    HoldAnswerPace();
}

void T_Http::Run() {
    Prepare(true);
    HeadContentLength = -1;
    if (HeadFirst) {
        Head();
        // Kept here because the GET's ReadAnswer resets ContentLength. Only a 2xx answer counts:
        // the length in a redirect or an error is not that of the document.
        if (StatusCode / 100 == 2) HeadContentLength = ContentLength;
    }
    // The GET goes out whatever status the HEAD got. After a redirect it uses the path and host
    // ReadAnswer took from Location, so one redirect is followed this way. A HEAD that throws ends
    // Run before this.
    Get();
}

void T_Http::GetDirect() {
    Prepare(true);
    Get();
}

// Asks for requestPath_ as it stands, so Run must have prepared it. The body is not read, as an
// answer to HEAD has none even when it announces a length.
void T_Http::Head() {
    Open();
    SendRequest("HEAD", "1.0");
    ReadAnswer();
    Disconnect();
}

// Like Head, relies on an earlier Prepare. A Location in this answer changes the members but is
// not followed here. An exception from any step skips the Disconnect.
void T_Http::Get() {
    Open();
    SendRequest("GET", "1.0");
    ReadAnswer();
    ReadBody();
    Disconnect();
}

// Headers and body go out completely before the answer is read. The streams are sent in blocks of
// up to ReceiveBufferSize: 40000 bytes go as 32512 and then 7488.
void T_Http::Post() {
    Prepare(false);
    Open();
    const std::int64_t total = SendRequest("POST", "1.0");
    std::int64_t sent = 0;
    auto sendStream = [&](TStream& stream) {
        // Content-Length was computed from the full Size of the streams, so each must be sent from
        // its start, wherever the caller left its position.
        stream.SetPosition(0);
        for (;;) {
            const std::int64_t n = stream.Read(buffer_.data(), ReceiveBufferSize);
            if (n <= 0) break;
            WriteBytes(socket_, buffer_.data(), static_cast<int>(n));
            sent += n;
            if (OnDataTxRx) OnDataTxRx(this, tftp_upload, static_cast<int>(sent), static_cast<int>(total));
        }
    };
    if (PostStream) sendStream(*PostStream);
    if (PostStream2 && PostStream2->Size() > 0) sendStream(*PostStream2);
    // Set before the answer is waited for: if that wait fails, the caller can tell from
    // RequestSent that the server may already have acted on the POST, and repeating it may do so
    // twice.
    requestSent_ = true;
    ReadAnswer();
    ReadBody();
    Disconnect();
}

// The order is fixed by the protocol: request line first, then headers, then the empty line. The
// result is what Post reports as the total of its progress.
std::int64_t T_Http::SendRequest(const std::string& method, const std::string& version) {
    CheckRequest();
    RefuseLineBreaks("method", method);
    RefuseLineBreaks("version", version);
    SendLine(method + " " + requestPath_ + " HTTP/" + version);
    if (!Sender.empty()) SendLine("From: " + Sender);
    if (!Reference.empty()) SendLine("Referer: " + Reference);
    if (!Agent.empty()) SendLine("User-Agent: " + Agent);
    if (NoCache) SendLine("Pragma: no-cache");
    if (Agent.find("Mozilla/5.0") != std::string::npos) {
        SendLine("Host: " + Hostname);
        SendLine("Accept-Language: en-us,en");
        // Ask for this only when the reader of OutStream can unpack the body: ReadBody writes the
        // bytes as they come and undoes no gzip or deflate.
        if (AcceptCompressed) SendLine("Accept-Encoding: gzip,deflate");
        SendLine("Accept-Charset: ISO-8859-1,utf-8");
    }
    SendLine(AcceptLine);
    std::int64_t result = 1;
    if (method == "POST") {
        // A missing stream counts as 0, so a POST without streams still announces a length of 0.
        result = (PostStream ? PostStream->Size() : 0) + (PostStream2 ? PostStream2->Size() : 0);
        SendLine("Content-Length: " + std::to_string(result));
        if (!ContentTypePost.empty()) {
            SendLine("Content-Type: " + ContentTypePost);
            SendLine("Content-Encoding: binary" + std::to_string(result));
        }
    }
    if (!Authorization.empty()) {
        // The trace gets a line with asterisks in place of the credentials, so they do not reach a
        // log through it.
        WriteText(socket_, "Authorization: " + Authorization + "\r\n");
        Trace("Authorization: *****", tlCommand);
    }
    // The empty line ends the headers; whatever is written after it is body.
    SendLine("");
    return result;
}

namespace {

// "HTTP/1.x NNN text": the code (100 to 599) and the text; false for any
// other line ("HTTP/1.1 2000000 OK" is no status of 200).
bool ParseStatusLine(const std::string& line, int& code, std::string& text) {
    // The length test comes first because the indexes below reach 11; "HTTP/1.0 200" with its 12
    // characters is the shortest line taken. Any digit is accepted as the minor version.
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || !std::isdigit(static_cast<unsigned char>(line[7])) ||
        line[8] != ' ')
        return false;
    for (std::size_t i = 9; i < 12; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    if (line[9] < '1' || line[9] > '5') return false;
    if (line.size() > 12 && line[12] != ' ') return false;
    code = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    // Index 12 is the blank after the code, so the text starts at 13: "HTTP/1.1 404 Not Found"
    // gives 404 and "Not Found". A line that ends at the code or the blank gives an empty text.
    text = line.size() > 13 ? line.substr(13) : std::string();
    return true;
}

// A line of a peer, short and without control characters, for a message.
std::string Shown(const std::string& line) {
    std::string s;
    // Control characters become "?", so a line from the peer cannot break up the error message or
    // a log that shows it.
    for (char c : line.substr(0, 80)) s.push_back(static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c);
    return line.size() > 80 ? s + "..." : s;
}

// The codings of a Transfer-Encoding value, trimmed and in lower case.
std::vector<std::string> CodingList(const std::string& value) {
    std::vector<std::string> list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t first = item.find_first_not_of(" \t");
        const std::size_t last = item.find_last_not_of(" \t");
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
        if (!item.empty()) list.push_back(Lower(item));
        if (comma == std::string::npos) return list;
        start = comma + 1;
    }
}

// The size of a chunk from its size line: hexadecimal digits, then blanks
// and extensions after ";" (not used); -1 for any other line, and for a
// size no number of 63 bits holds: that is no size, however long a body
// the client would take.
std::int64_t ChunkSize(const std::string& line) {
    // For "1a;x=1" the digits give 1 * 16 + 10 = 26 and the rest after ";" is ignored.
    std::size_t i = 0;
    std::int64_t size = 0;
    for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        const int digit = c <= '9' ? c - '0' : c - 'a' + 10;
        // Tested before multiplying, as signed overflow is undefined. "7fffffffffffffff" just
        // passes; for "8000000000000000" the size before its last digit is already above the limit
        // and the result is -1.
        if (size > (INT64_MAX - digit) / 16) return -1;
        size = size * 16 + digit;
    }
    if (i == 0) return -1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] != ';') return -1;
    return size;
}

}  // namespace

void T_Http::ThrowNoAnswer(bool started) const {
    // Asked first because an overlong line also ends the reading, and the read error alone would
    // not tell it from a close. With no error left at the end, the peer closed the connection.
    if (lineTooLong_)
        throw ETcpIpError("The server " + Hostname + " sent a line longer than " + std::to_string(MaxLineBytes) +
                          " bytes in its answer");
    const int error = ReadError();
    if (error == net::ErrTimedOut) throw ETcpIpError(ReadTimeOutText("the server " + Hostname, "its answer", started));
    if (error == net::ErrAborted) throw ETcpIpError("The request to " + Hostname + " was stopped");
    if (error != 0) throw ETcpIpError("The connection to " + Hostname + " failed: " + net::ErrorText(error));
    throw ETcpIpError("The server " + Hostname + " closed the connection " +
                      (started ? "before the end of its answer" : "without an answer"));
}

// Reads line by line up to the empty line after the headers and leaves in ContentLength and
// chunked_ how ReadBody finds the end of the body. It must run before ReadBody, once per request.
void T_Http::ReadAnswer() {
    // Nothing of an earlier request may pass for this one's answer.
    StatusCode = 0;
    StatusText.clear();
    HeaderLines.clear();
    AuthenticateLines.clear();
    ContentType.clear();
    ContentLength = -1;
    chunked_ = false;
    // The whole answer, body included, comes at the lowest pace at least.
    StartAnswerPace();
    std::int64_t headerBytes = 0;
    bool status = false;
    bool started = false;  // a byte of the answer came
    bool version10 = false;
    std::string codings;  // of every Transfer-Encoding line, in order
    std::string line;
    for (;;) {
        // A line counts only with its end: a status or header line cut short
        // by a time-out, a stop or a close is never read as one.
        if (!ReadLine(socket_, line)) ThrowNoAnswer(started || !line.empty());
        started = true;
        if (line.empty()) {
            // The headers end at an empty line, not where the connection does.
            if (!status) continue;  // blank lines before the status line
            break;
        }
        Trace(line, tlReply);
        // The 2 stands for the line end ReadLine removed. The sum bounds the headers as a whole,
        // since the limit for one line would not stop an endless number of them.
        headerBytes += static_cast<std::int64_t>(line.size()) + 2;
        if (headerBytes > MaxDataBytes) throw ETcpIpError("The answer's headers are too long");
        if (!status) {
            if (!ParseStatusLine(line, StatusCode, StatusText)) {
                StatusCode = 0;
                throw ETcpIpError("The server " + Hostname + " did not answer with a valid status line: \"" +
                                  Shown(line) + "\"");
            }
            status = true;
            // Index 7 is the minor version digit, needed below because HTTP/1.0 has no transfer
            // codings. For a status of 400 and above the loop is left right after this line, so
            // ContentLength stays -1 and chunked_ false, and ReadBody takes headers and body alike
            // up to the close.
            version10 = line[7] == '0';
            // The rest of an error answer, headers included, is the body.
            if (StatusCode >= 400) return;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        HeaderLines.push_back(line);
        const std::string name = Lower(line.substr(0, colon));
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        if (name == "location") {
            if (!Proxy.empty()) {
                // Through a proxy the request path is the whole address, as in Prepare, so
                // Location replaces it undivided; Hostname and Port still name the proxy.
                requestPath_ = value;
            } else {
                std::string protocol, user, password, host, port, path;
                ParseUrl(value, protocol, user, password, host, port, path);
                requestPath_ = path.empty() ? "/" : path;
                // A location without a host stays on this server.
                if (!host.empty()) Hostname = host;
                if (!protocol.empty()) secure_ = Lower(protocol) == "https";
                if (!port.empty()) Port = ToPort(port);
            }
        } else if (name == "content-length") {
            std::size_t start = 0;
            while (start < value.size() && value[start] == ' ') ++start;
            const std::string digits = value.substr(start);
            // Ten digits are enough for the largest int and keep std::stoll within range. The
            // comparison below refuses those of ten digits that are still too large: 2147483647
            // passes, 2147483648 does not.
            bool valid = !digits.empty() && digits.size() <= 10;
            for (char c : digits) valid = valid && std::isdigit(static_cast<unsigned char>(c));
            if (!valid || std::stoll(digits) > 0x7FFFFFFF)
                throw ETcpIpError("The server " + Hostname + " sent an invalid length: \"" + Shown(line) + "\"");
            ContentLength = static_cast<int>(std::stoll(digits));
        } else if (name == "content-type") {
            ContentType = value;
        } else if (name == "www-authenticate") {
            AuthenticateLines.push_back(value);
        } else if (name == "transfer-encoding") {
            const std::size_t first = line.find_first_not_of(" \t", colon + 1);
            // Several Transfer-Encoding lines mean the same as one line with a comma list, so they
            // are joined before being judged.
            codings += (codings.empty() ? "" : ", ") + (first == std::string::npos ? "" : line.substr(first));
        }
    }
    if (codings.empty()) return;
    // The transfer codings say where the body ends, over any length. Only
    // chunked is read; any other coding would be taken as the body itself.
    const std::vector<std::string> list = CodingList(codings);
    if (version10)
        throw ETcpIpError("The server " + Hostname + " sent an HTTP/1.0 answer with a transfer coding: \"" +
                          Shown(codings) + "\"");
    // The list must be exactly one "chunked". "gzip, chunked" is refused too, since after the
    // chunks are taken apart the body would still be packed.
    if (list != std::vector<std::string>{"chunked"})
        throw ETcpIpError("The server " + Hostname + " sent its answer in a transfer coding that is not read: \"" +
                          Shown(codings) + "\"");
    chunked_ = true;
    // Chunks override an announced length, so it is withdrawn; progress reports then get -1 as the
    // total.
    ContentLength = -1;
}

// Picks one of three ends for the body: the last chunk, the announced length, or the close of the
// connection. Without an OutStream nothing is read, and the caller's Disconnect drops the rest.
void T_Http::ReadBody() {
    if (!OutStream) return;
    if (chunked_) {
        ReadChunkedBody();
        return;
    }
    // An error answer's "body" holds its headers too: its length is no bound.
    const bool announced = ContentLength >= 0 && StatusCode < 400;
    // Refused before a byte of the body is read or written, rather than after MaxDataBytes of it.
    if (announced && ContentLength > MaxDataBytes)
        throw ETcpIpError("The answer announces " + std::to_string(ContentLength) + " bytes, more than the " +
                          std::to_string(MaxDataBytes) + " bytes taken");
    std::int64_t total = 0;
    // An announced length ends the body there, whatever else the peer sends.
    while (!(announced && total >= ContentLength) && !AtEnd(socket_)) {
        // Never asks for more than is still due: with 40000 announced, the second read asks for
        // 7488 bytes. An announced length of 0 does not enter the loop, so a server that keeps the
        // connection open causes no wait.
        const std::int64_t room =
            announced ? std::min<std::int64_t>(ReceiveBufferSize, ContentLength - total) : ReceiveBufferSize;
        int count = 0;
        ReadBytes(socket_, buffer_.data(), count, static_cast<int>(room));
        // Nothing came, by the end or by a failure; AtEnd in the loop condition decides whether to
        // go on, and readError_ keeps the cause for the check after the loop.
        if (count <= 0) continue;
        total += count;
        // Checked before writing, so OutStream gets no more than MaxDataBytes from this answer.
        if (total > MaxDataBytes)
            throw ETcpIpError("The answer is longer than " + std::to_string(MaxDataBytes) + " bytes");
        if (OnDataTxRx) OnDataTxRx(this, tftp_download, static_cast<int>(total), ContentLength);
        OutStream->Write(buffer_.data(), count);
    }
    // Done before the checks that may throw, so a caller who catches the error finds the part that
    // came, readable from the start.
    OutStream->SetPosition(0);
    // A complete body is a success even if the connection failed right after its last byte.
    if (announced && total >= ContentLength) return;
    // Otherwise the body ends where the peer closes; a time-out, a stop or a
    // failure cuts it short.
    if (readError_ != 0) ThrowNoAnswer(true);
    if (announced)
        throw ETcpIpError("The answer from " + Hostname + " ended after " + std::to_string(total) + " of the " +
                          std::to_string(ContentLength) + " bytes it announced");
}

// A close inside a chunked body is an error even without a read error, because only the last chunk
// marks the end.
void T_Http::ThrowChunksCut(std::int64_t total) const {
    if (lineTooLong_ || readError_ != 0) ThrowNoAnswer(true);
    throw ETcpIpError("The answer from " + Hostname + " ended after " + std::to_string(total) +
                      " bytes, before the end of its chunks");
}

// Alternates between lines and blocks on one connection: size line, that many bytes, a line end,
// until size 0. "5", "hello", "", "0", "" gives the body "hello". ReadBytes first hands out what
// was received after the size line, so switching loses no bytes.
void T_Http::ReadChunkedBody() {
    std::int64_t total = 0;
    std::string line;
    for (;;) {
        if (!ReadLine(socket_, line)) ThrowChunksCut(total);
        const std::int64_t size = ChunkSize(line);
        if (size < 0)
            throw ETcpIpError("The server " + Hostname + " sent an invalid chunk size: \"" + Shown(line) + "\"");
        if (size == 0) break;
        // Written as a subtraction because total + size could overflow for a huge size. It fails
        // before any data of the chunk is read.
        if (size > MaxDataBytes - total)
            throw ETcpIpError("The answer is longer than " + std::to_string(MaxDataBytes) + " bytes");
        // One chunk may need many reads: it can be larger than the buffer, and a receive may
        // return less than asked. The count is capped at what is left, so the next size line is
        // not taken as data.
        for (std::int64_t left = size; left > 0;) {
            int count = 0;
            ReadBytes(socket_, buffer_.data(), count,
                      static_cast<int>(std::min<std::int64_t>(left, ReceiveBufferSize)));
            if (count <= 0) ThrowChunksCut(total);
            OutStream->Write(buffer_.data(), count);
            total += count;
            left -= count;
            if (OnDataTxRx) OnDataTxRx(this, tftp_download, static_cast<int>(total), ContentLength);
        }
        // A chunk's data ends with a line end and nothing else.
        if (!ReadLine(socket_, line)) ThrowChunksCut(total);
        if (!line.empty())
            throw ETcpIpError("The server " + Hostname + " sent a chunk longer than its size of " +
                              std::to_string(size) + " bytes");
    }
    // Trailer lines, not used, up to the empty line that ends the answer.
    std::int64_t trailerBytes = 0;
    // The zero chunk has no data line, so its trailer follows at once; without one the first line
    // read here is already the empty one. The length is bounded as for the headers.
    for (;;) {
        if (!ReadLine(socket_, line)) ThrowChunksCut(total);
        if (line.empty()) break;
        trailerBytes += static_cast<std::int64_t>(line.size()) + 2;
        if (trailerBytes > MaxDataBytes) throw ETcpIpError("The answer's trailer is too long");
    }
    // Reached only after the complete answer; when a chunk is cut or invalid, OutStream keeps what
    // was written and its position at the end of it.
    OutStream->SetPosition(0);
}

}  // namespace tavora
