/*
 * Turns the text of an FTP server's replies into values and builds the address argument of PORT.
 * TFtpReplyParser is fed line by line until it answers Done or Bad, and keeps code, text and line
 * count between calls; only Reset clears them, so it has to come before the first line of the next
 * reply. The free functions hold no state and expect reply text whose code is already removed.
 */
#include "publish/uFtpReply.h"

namespace tavora {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The code of a line that starts with three digits, else -1.
int LineCode(std::string_view line) {
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

void TFtpReplyParser::Reset() {
    code_ = 0;
    lines_ = 0;
    multi_ = false;
    text_.clear();
}

TFtpReplyParser::State TFtpReplyParser::Feed(std::string_view line) {
    if (line.size() > MaxLineBytes || ++lines_ > MaxLines) return State::Bad;
    const int code = LineCode(line);
    if (!multi_) {
        if (code < 100) return State::Bad;
        code_ = code;
        const char sep = line.size() > 3 ? line[3] : ' ';
        text_.assign(line.substr(std::min<std::size_t>(4, line.size())));
        if (sep == '-') {
            multi_ = true;
            return State::More;
        }
        return State::Done;
    }
    // Inside a multi-line reply every line counts until "ddd " of the same code.
    const bool last = code == code_ && (line.size() == 3 || line[3] == ' ');
    text_ += "\r\n";
    // Lines with the opening code lose their first four bytes, others stay whole: after "230-Hi",
    // "230-there" adds "there", while " 12 files" is kept as sent.
    text_.append(code == code_ && line.size() >= 3 ? line.substr(std::min<std::size_t>(4, line.size())) : line);
    return last ? State::Done : State::More;
}

bool ParsePasvReply(std::string_view text, std::uint16_t& port) {
    // Six numbers after the first digit that follows "(" or, failing that,
    // the first run of digits and commas.
    std::size_t i = text.find('(');
    i = i == std::string_view::npos ? 0 : i + 1;
    while (i < text.size() && !IsDigit(text[i])) ++i;
    int values[6] = {};
    for (int n = 0; n < 6; ++n) {
        if (i >= text.size() || !IsDigit(text[i])) return false;
        int v = 0;
        int digits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            v = v * 10 + (text[i] - '0');
            // Stopping at a fourth digit keeps v below 1000, so a long run of digits cannot
            // overflow it.
            if (++digits > 3) return false;
            ++i;
        }
        if (v > 255) return false;
        values[n] = v;
        if (n < 5) {
            if (i >= text.size() || text[i] != ',') return false;
            ++i;
        }
    }
    // High byte first: "19,136" gives 19 * 256 + 136 = 5000. A zero port is stored too, but
    // reported as failure.
    port = static_cast<std::uint16_t>(values[4] * 256 + values[5]);
    return port != 0;
}

std::string ParsePwdReply(std::string_view text) {
    const std::size_t open = text.find('"');
    if (open == std::string_view::npos) {
        std::size_t start = 0;
        while (start < text.size() && text[start] == ' ') ++start;
        const std::size_t stop = text.find_first_of(" \r\n", start);
        return std::string(text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
    }
    std::string folder;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            // A doubled quote stands for one quote in the name: "/a""b" gives /a"b. Without a
            // closing quote the rest of the text is taken.
            if (i + 1 < text.size() && text[i + 1] == '"') {
                folder.push_back('"');
                ++i;
                continue;
            }
            break;
        }
        folder.push_back(text[i]);
    }
    return folder;
}

std::string PortArgument(std::uint32_t address, std::uint16_t port) {
    // The bytes are read in memory order, which for a network-order address is h1 to h4 on any
    // host.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," + std::to_string(b[3]) +
           "," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF);
}

}  // namespace tavora
