/*
 * Gathers the helpers that mail and network code share: finding the N-th match, dates with a time
 * zone, host lookup and the encoding of mail bodies and headers. The functions keep no state
 * between calls. MailDate builds on the zone functions, ExtractMailAddress on FindNth, and both
 * the body and the header encoder write their escapes through AppendEscaped. Failures come back as
 * values, such as an empty string, NoAddress or 127.0.0.1.
 */
#include "publish/ip_misc.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/Sockets.h"
#include "publish/uNetDate.h"

namespace tavora {

// Positions are 1-based, so 0 can mean "none". Looking for the third "@" in "a@b" hits once at 2
// and fails twice, giving 3 + 2 = 5, a value past the text. An empty pattern fails in each round.
// Callers must therefore check the result against the length as well as against 0.
int FindNth(const std::string& pattern, const std::string& text, int n) {
    if (n == -1) {
        if (pattern.empty()) return 0;
        const std::size_t at = text.rfind(pattern);
        return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
    }
    if (n <= 0) return 0;
    int result = 0;
    std::size_t from = 0;
    int failed = 0;
    for (int round = 0; round < n; ++round) {
        const std::size_t at = pattern.empty() ? std::string::npos : text.find(pattern, from);
        if (at == std::string::npos) {
            ++failed;
            continue;
        }
        result = static_cast<int>(at) + 1;
        from = at + pattern.size();
    }
    if (failed > 0) return static_cast<int>(text.size()) + failed;
    return result;
}

int LocalTimeZoneBias() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local)) return 0;
    // tm_gmtoff counts seconds east of UTC, the opposite sign of the bias: one hour east is 3600
    // and gives -60.
    return static_cast<int>(-local.tm_gmtoff / 60);
}

std::string LocalHostName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte still ends a name that was
    // cut off.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return "127.0.0.1";
    std::string official = list->ai_canonname ? list->ai_canonname : name;
    ::freeaddrinfo(list);
    return official;
}

std::string ZeroPad(int n, int width) {
    std::string s = std::to_string(n);
    // A number already wider than width is left whole, not cut.
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

std::string TimeZoneText(int bias) {
    if (bias == 0) return "GMT";
    const int a = std::abs(bias);
    // The sign turns over because the bias is what must be added to reach UTC: -330 gives "+0530".
    return std::string(bias < 0 ? "+" : "-") + ZeroPad(a / 60, 2) + ZeroPad(a % 60, 2);
}

std::string TimeZoneText() { return TimeZoneText(LocalTimeZoneBias()); }

std::string MailDate(double localDateTime, int bias) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const TDateParts p = DecodeDateTime(localDateTime);
    // The tables need dayOfWeek from 0 for Sunday and month from 1 for January.
    return std::string(days[p.dayOfWeek]) + ", " + std::to_string(p.day) + " " + months[p.month - 1] + " " +
           std::to_string(p.year) + " " + ZeroPad(p.hour, 2) + ":" + ZeroPad(p.minute, 2) + ":" + ZeroPad(p.second, 2) +
           " " + TimeZoneText(bias);
}

std::string MailDate(double localDateTime) { return MailDate(localDateTime, LocalTimeZoneBias()); }

double LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    return EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string DottedAddress(std::uint32_t address) {
    // The value is in network order, so its bytes in memory already stand in dotted order,
    // whatever the machine's byte order.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

namespace {

// Where an address ends: the separators of a list, and any control character
// (a line break in an address would carry further mail commands).
bool EndsAddress(unsigned char c) { return c == ' ' || c == ',' || c == ';' || c < 32 || c == 127; }

}  // namespace

// Finds the N-th "@" and widens from it to the separators on both sides. For "Name <a@b>, c@d" and
// n = 1 the hit is at 8; the blank before "<" and the comma bound "<a@b>", and trimming leaves
// "a@b". With n = 3 FindNth returns a position past the text, and the result is empty.
std::string ExtractMailAddress(const std::string& text, int n) {
    const int at = FindNth("@", text, n);
    if (at <= 0 || at > static_cast<int>(text.size())) return {};
    std::size_t start = 0;
    for (std::size_t i = static_cast<std::size_t>(at); i-- > 0;) {
        if (EndsAddress(static_cast<unsigned char>(text[i]))) {
            start = i + 1;
            break;
        }
    }
    std::size_t stop = start;
    while (stop < text.size() && !EndsAddress(static_cast<unsigned char>(text[stop]))) ++stop;
    std::string result = text.substr(start, stop - start);
    while (!result.empty() && (result.front() == '"' || result.front() == '(' || result.front() == '<'))
        result.erase(0, 1);
    while (!result.empty() && (result.back() == '"' || result.back() == ')' || result.back() == '>')) result.pop_back();
    return result;
}

std::string MailCharset(int codePage) {
    return "windows-" + std::to_string(codePage >= 1250 && codePage <= 1258 ? codePage : 1252);
}

namespace {

const char HexDigits[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char c) {
    out += '=';
    out += HexDigits[c >> 4];
    out += HexDigits[c & 0x0F];
}

// One line of the text (no line break in it) as quoted-printable lines.
void AppendQuotedLine(std::string_view line, std::string& out) {
    constexpr std::size_t MaxLine = 76;  // "=" of a soft break included
    std::size_t length = 0;              // of the output line being written
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // A blank at the end of a line is escaped, since mail transports may strip it; elsewhere
        // it goes as it is.
        const bool last = i + 1 == line.size();
        std::string piece;
        const bool blank = c == ' ' || c == '\t';
        if ((c >= 33 && c <= 126 && c != '=' && !(c == '.' && length == 0)) || (blank && !last))
            piece = static_cast<char>(c);
        else
            AppendEscaped(piece, c);
        // Room is kept for the "=" of a soft break, unless this ends the line.
        if (length + piece.size() > (last ? MaxLine : MaxLine - 1)) {
            out += "=\r\n";
            length = 0;
            // A dot in mid-line needs no escape, but the soft break has just moved it to the start
            // of a line, where it does.
            if (piece == ".") {
                piece.clear();
                AppendEscaped(piece, c);
            }
        }
        out += piece;
        length += piece.size();
    }
}

}  // namespace

std::string QuotedPrintable(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            AppendQuotedLine(text.substr(start), out);
            break;
        }
        AppendQuotedLine(text.substr(start, end - start), out);
        out += "\r\n";
        start = end + 1;
        // Steps over the LF of a pair, so CR LF ends one line and not two.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
        if (start == text.size()) break;
    }
    return out;
}

std::string MailHeaderText(std::string_view text, const std::string& charset) {
    bool plain = true;
    // A line break fails this test as well, so it leaves as =0D or =0A and cannot start a new
    // header line.
    for (const unsigned char c : text) plain = plain && c >= 32 && c <= 126;
    if (plain) return std::string(text);
    // Encoded words of at most 75 characters, separated by a blank, which a
    // reader drops between two such words.
    const std::string open = "=?" + charset + "?Q?";
    std::string out, word;
    auto close = [&] {
        if (!out.empty()) out += ' ';
        out += open + word + "?=";
        word.clear();
    };
    for (const unsigned char c : text) {
        std::string piece;
        if (c == ' ')
            piece = "_";
        else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 std::string_view("!*+-/").find(static_cast<char>(c)) != std::string_view::npos)
            piece = static_cast<char>(c);
        else
            AppendEscaped(piece, c);
        // The 2 is for the closing "?=". With windows-1252 the opening takes 17 characters, which
        // leaves 56 for the word. A piece is added whole, so an escape is never split between two
        // words.
        if (open.size() + word.size() + piece.size() + 2 > 75) close();
        word += piece;
    }
    close();
    return out;
}

std::uint32_t ResolveHost(const std::string& name) {
    if (name.empty()) return NoAddress;
    in_addr a{};
    // A dotted address is converted directly, without a lookup.
    if (::inet_pton(AF_INET, name.c_str(), &a) == 1) return a.s_addr;
    const auto r = net::Resolve(name);
    return r ? *r : NoAddress;
}

void StartSockets() {}
void StopSockets() {}

}  // namespace tavora
