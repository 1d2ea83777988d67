// The SMTP client and the mail message of the tcpip unit.
#include <cctype>
#include <cmath>

#include "publish/ip_misc.h"
#include "publish/tcpip.h"
#include "platform/Sockets.h"

namespace tavora {

namespace {

// The three digits a reply line starts with (followed by the end, a blank
// or "-"); -1 when the line holds none.
int ReplyNumber(const std::string& line) {
    if (line.size() < 3) return -1;
    for (std::size_t i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return -1;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// A peer's line for a message: short, without control characters.
std::string Shown(const std::string& line) {
    std::string s;
    for (char c : line.substr(0, 80)) s.push_back(static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c);
    return line.size() > 80 ? s + "..." : s;
}

// The physical lines of one message line: a line may itself hold CR LF, CR
// or LF breaks, and each of them goes as a line of its own.
void AppendPhysicalLines(const std::string& text, std::string& out) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A line of one dot would end the message: it goes as a comma, as it
        // always has; other lines starting with a dot get one more, which the
        // server takes off again.
        if (line == ".")
            line = ",";
        else if (!line.empty() && line[0] == '.')
            line.insert(0, 1, '.');
        out += line;
        out += "\r\n";
        if (end == std::string::npos) return;
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

}  // namespace

T_SMTP::T_SMTP() { Port = 25; }

void T_SMTP::SetMessageLines(const std::vector<std::string>* lines) {
    MessageLines = lines ? *lines : std::vector<std::string>{};
}

void T_SMTP::SetRecipientList(const std::vector<std::string>* lines) {
    RecipientList = lines ? *lines : std::vector<std::string>{};
}

void T_SMTP::ReadReply() { ReadReply("its greeting"); }

void T_SMTP::ReadReply(const std::string& after) {
    ReplyCode = -1;
    ReplyText.clear();
    // Each reply is measured on its own, however long the message before it
    // took to go.
    StartAnswerPace();
    std::string line;
    // A line counts only with its end: a reply cut short by a time-out, a
    // stop or a close is no reply, whatever its first bytes say.
    if (!ReadLine(socket_, line)) ThrowNoReply(after, !line.empty());
    Trace(line, tlReply);
    const int code = ReplyNumber(line);
    if (code < 0) throw ETcpIpError("The mail server sent no valid reply to " + after + ": \"" + Shown(line) + "\"");
    ReplyText = line.size() > 4 ? line.substr(4) : std::string();
    const std::string first = line;
    while (line.size() > 3 && line[3] == '-') {
        if (!ReadLine(socket_, line)) ThrowNoReply(after, true);
        Trace(line, tlReply);
        // Every line of a reply carries its code: one that says otherwise
        // leaves the reply meaning nothing, least of all its first code.
        if (ReplyNumber(line) != code)
            throw ETcpIpError("The mail server sent no valid reply to " + after +
                              ": its lines carry different codes (\"" + Shown(first) + "\", \"" + Shown(line) + "\")");
    }
    ReplyCode = code;
}

void T_SMTP::ThrowNoReply(const std::string& after, bool started) const {
    const bool greeting = after == "its greeting";
    const std::string to = greeting ? after : "its reply to " + after;
    if (lineTooLong_)
        throw ETcpIpError("The mail server sent a line longer than " + std::to_string(MaxLineBytes) + " bytes in " +
                          to);
    const int error = ReadError();
    // A reply that keeps coming, line after line or byte after byte, is no
    // silent server.
    if (error == net::ErrTimedOut) throw ETcpIpError(ReadTimeOutText("the mail server", to, started));
    if (error == net::ErrAborted) throw ETcpIpError("Sending the mail was stopped");
    if (error != 0) throw ETcpIpError("The connection to the mail server failed: " + net::ErrorText(error));
    if (started) throw ETcpIpError("The mail server closed the connection before the end of " + to);
    if (greeting) throw ETcpIpError("The mail server closed the connection before its greeting");
    throw ETcpIpError("The mail server closed the connection after " + after);
}

void T_SMTP::Expect(int code, const std::string& after) {
    ReadReply(after);
    if (ReplyCode / 100 == code / 100 && (code % 100 == 0 || ReplyCode == code)) return;
    throw EProtocolError("SMTP", ReplyCode,
                         "The mail server answered " + after + " with \"" + std::to_string(ReplyCode) +
                             (ReplyText.empty() ? std::string() : " " + Shown(ReplyText)) + "\"");
}

void T_SMTP::Run() {
    if (RecipientList.empty() || MessageLines.empty() || MailFrom.empty()) return;
    // Everything that goes into a command line is checked before connecting.
    const std::string localName = LocalHostName();
    RefuseLineBreaks("local host name", localName);
    const std::string from = ExtractMailAddress(MailFrom, 1);
    RefuseLineBreaks("sender's address", from);
    std::vector<std::string> recipients;
    for (const std::string& line : RecipientList)
        for (int n = 1;; ++n) {
            const std::string address = ExtractMailAddress(line, n);
            if (address.empty()) break;
            RefuseLineBreaks("recipient's address", address);
            recipients.push_back(address);
        }

    // The message is sent only once the server has taken it: 354 to DATA and
    // 2xx to the final dot, with at least one recipient accepted.
    Connect();
    LocalName = localName;
    Expect(200, "its greeting");
    SendLine("HELO " + LocalName);
    Expect(200, "HELO");
    SendLine("MAIL FROM: <" + from + ">");
    Expect(200, "MAIL FROM");
    int accepted = 0;
    int refusedCode = -1;
    std::string refused;
    for (const std::string& address : recipients) {
        SendLine("RCPT TO: <" + address + ">");
        ReadReply("RCPT TO");
        if (ReplyCode / 100 == 2) {
            ++accepted;
        } else if (refused.empty()) {
            refusedCode = ReplyCode;
            refused = "The mail server refused the recipient " + address + " with \"" + std::to_string(ReplyCode) +
                      (ReplyText.empty() ? std::string() : " " + Shown(ReplyText)) + "\"";
        }
    }
    if (accepted == 0) {
        if (refused.empty()) throw ETcpIpError("The message has no recipient");
        ReplyCode = refusedCode;
        throw EProtocolError("SMTP", refusedCode, refused);
    }
    SendLine("DATA");
    Expect(354, "DATA");
    std::string data;
    for (std::string& line : MessageLines) {
        if (line == ".") line = ",";
        AppendPhysicalLines(line, data);
    }
    data += ".\r\n";
    WriteText(socket_, data);
    requestSent_ = true;
    Expect(200, "the message");
}

// ---------------------------------------------------------------------------

void T_MailNews::Run() {
    const std::string host = LocalHostName();
    const long long seconds = std::llround((LocalNow() - 25569.0) * 86400.0);
    std::vector<std::string> lines = Lines;
    lines.insert(lines.begin(), "From: " + From);
    if (!Sender.empty()) {
        lines.push_back("Sender: " + Sender);
        lines.push_back("Errors-To: " + Sender);
    }
    lines.insert(lines.begin() + 1, "Message-ID: <" + std::to_string(seconds) + "@" + host + ">");
    lines.insert(lines.begin() + 2, "Date: " + MailDate(LocalNow()));
    if (!NoHeader) lines.insert(lines.begin() + 3, "Subject: " + Subject);
    if (!References.empty()) lines.push_back("References: " + References);
    if (!ReplyTo.empty()) lines.push_back("Reply-To: " + ReplyTo);
    if (!NoHeader) lines.insert(lines.end(), Header.begin(), Header.end());
    // A header line must stay one line, or the rest of it becomes headers or
    // body of the sender's choosing.
    for (const std::string& line : lines) RefuseLineBreaks("mail header", line);
    if (!NoHeader) lines.push_back("");
    lines.insert(lines.end(), Body.begin(), Body.end());
    Lines = std::move(lines);
}

void T_Mail::Run() {
    if (!SMTP || Recipients.empty() || From.empty()) return;
    struct RestoreFrom {
        T_SMTP* smtp;
        bool active;
        ~RestoreFrom() {
            if (active) smtp->MailFrom.clear();
        }
    } restore{SMTP, SMTP->MailFrom.empty()};
    if (restore.active) SMTP->MailFrom = Sender.empty() ? From : Sender;
    Lines.clear();
    if (Disclose_Receipts)
        Lines.push_back("To: disclosed recipients list");
    else
        for (const std::string& r : Recipients) Lines.push_back("To: " + r);
    SMTP->SetRecipientList(&Recipients);
    for (const std::string& c : CC) {
        Lines.push_back("CC: " + c);
        SMTP->RecipientList.push_back(c);
    }
    for (const std::string& b : BCC) SMTP->RecipientList.push_back(b);
    T_MailNews::Run();
    SMTP->SetMessageLines(&Lines);
    Lines.clear();
    SMTP->Run();
}

}  // namespace tavora
