// Reading FTP replies: multi-line replies, the 227 reply of PASV and the 257
// reply of PWD. Replies come from the server, so every count is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavora {

class TFtpReplyParser {
public:
    static constexpr std::size_t MaxLineBytes = 8192;
    static constexpr int MaxLines = 1000;

    enum class State { More, Done, Bad };

    // Takes one line (without its line end). Done when the reply is complete;
    // Bad when the line cannot belong to a reply (no code, too long, too many).
    State Feed(std::string_view line);
    void Reset();

    int Code() const { return code_; }
    // The texts of the reply's lines without their codes, joined by CR LF.
    const std::string& Text() const { return text_; }

private:
    int code_ = 0;
    int lines_ = 0;
    bool multi_ = false;
    std::string text_;
};

// The port of a 227 reply's "(h1,h2,h3,h4,p1,p2)"; the address is ignored.
bool ParsePasvReply(std::string_view text, std::uint16_t& port);
// The folder of a 257 reply: the quoted name with doubled quotes undone, or
// the first word when nothing is quoted.
std::string ParsePwdReply(std::string_view text);
// "h1,h2,h3,h4,p1,p2" of an address (network order) and a port.
std::string PortArgument(std::uint32_t address, std::uint16_t port);

}  // namespace tavora
