/*
 * Publishes files into a section of a web server over HTTP and keeps that section's HTML list of
 * entries in step with them. A command builds a Request, StartRequest hands it to a worker thread,
 * and WaitDone turns a nested event loop until Complete, queued back to the client's own thread,
 * has stored the status. Rights have to be loaded and a section selected before the list or the
 * files can be handled. The list is cached per section; a publication or deletion reads it anew,
 * edits a copy and uploads that. Abort raises the generation and cuts the link to the worker, so
 * late results are dropped.
 */
#include "publish/u3internet.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>

#include <nettle/des.h>
#include <nettle/md5.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/TextBytes.h"
#include "publish/tcpip.h"
#include "publish/uServerText.h"

namespace tavora {

namespace {

// Works byte by byte, so a multi-byte character is not treated as one letter. The unsigned char
// parameter keeps bytes above 127 inside the range that tolower accepts.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// substr clips to what there is, so a text shorter than the prefix simply compares unequal instead
// of throwing.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A decimal number with an optional sign and blanks around it; fallback
// when the text is anything else.
std::int64_t ToInt64(std::string_view text, std::int64_t fallback) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // With at most 18 digits the largest value is 999999999999999999, still below the 64-bit limit
    // of about 9.22e18, so the loop below cannot overflow. A lone sign leaves an empty text here
    // and gives the fallback.
    if (text.empty() || text.size() > 18) return fallback;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// An answer that ended before its end: shorter than the length the HEAD
// before it announced.
class EOndixCutShort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// RunRequest turns this into status -6 with the text below; it has no details of the file or of
// the system error.
class EOndixStreamError : public std::runtime_error {
public:
    EOndixStreamError() : std::runtime_error("Error writing or reading a file") {}
};

// A local file as a stream; a failed read or write throws, so the request
// ends as a stream error instead of sending or keeping a short file.
class TOndixFileStream : public TStream {
public:
    // Just names the file: Open has to succeed before the stream is read, written or sized.
    explicit TOndixFileStream(const QString& path) : file_(path) {}
    bool Open(QIODevice::OpenMode mode) { return file_.open(mode); }
    std::int64_t Read(void* buffer, std::int64_t count) override {
        const qint64 n = file_.read(static_cast<char*>(buffer), count);
        if (n < 0) throw EOndixStreamError();
        return n;
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        // A partial write counts as a failure just like -1, so callers need not compare the
        // returned count.
        if (file_.write(static_cast<const char*>(buffer), count) != count) throw EOndixStreamError();
        return count;
    }
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
        // The offset counts from the start, the current position or the end of the file. A
        // negative sum is raised to 0: seeking -10 from position 4 lands on 0. What is returned is
        // the position the file really has afterwards, not the one asked for.
        std::int64_t base = origin == SeekOrigin::Begin     ? 0
                            : origin == SeekOrigin::Current ? file_.pos()
                                                            : file_.size();
        file_.seek(std::max<std::int64_t>(0, base + offset));
        return file_.pos();
    }
    std::int64_t Size() const override { return file_.size(); }
    void SetSize(std::int64_t size) override {
        if (!file_.resize(size)) throw EOndixStreamError();
    }

private:
    QFile file_;
};

constexpr const char* kAgent = "Ondix3.0";

// A publication stopped before it sent anything.
constexpr const char* NothingSent = "Nothing was sent.";

}  // namespace

// Writing empties an existing file and bypasses Qt's buffer, so a failing write shows in the Write
// call itself and not at some later flush. A null pointer means that the file could not be opened.
std::shared_ptr<TStream> OpenFileStream(const std::string& path, bool write) {
    auto file = std::make_shared<TOndixFileStream>(FromFileName(path));
    const QIODevice::OpenMode mode =
        write ? (QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) : QIODevice::ReadOnly;
    if (!file->Open(mode)) return nullptr;
    return file;
}

// ---- Pure helpers ------------------------------------------------------------

std::string NibbleLetters(const unsigned char* bytes, int n) {
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max(n, 0)) * 2);
    for (int i = 0; i < n; ++i) {
        // Each byte gives two letters from A to P, the low half first: 0x3F becomes 'A' + 15 = P
        // and then 'A' + 3 = D. A 16-byte digest or cipher block pair thus becomes 32 letters, and
        // none of them can disturb a line of text.
        out += static_cast<char>('A' + (bytes[i] & 0x0F));
        out += static_cast<char>('A' + (bytes[i] >> 4));
    }
    return out;
}

// Takes the MD5 of the text and spells its 16 bytes as 32 letters. RunRequest passes the server's
// challenge with the password after it, so the result differs with each challenge.
std::string ChallengeResponse(std::string_view text) {
    unsigned char digest[MD5_DIGEST_SIZE];
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    return NibbleLetters(digest, MD5_DIGEST_SIZE);
}

// Encrypts the new password with DES under a key drawn from the MD5 of the current one, and spells
// the 16 result bytes as 32 letters. The outcome therefore depends on both passwords, and current
// must be the one the server still holds.
std::string EncryptNewPassword(std::string_view newPassword, std::string_view current) {
    unsigned char digest[MD5_DIGEST_SIZE];
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, current.size(), reinterpret_cast<const std::uint8_t*>(current.data()));
    md5_digest(&md5, MD5_DIGEST_SIZE, digest);
    std::uint8_t key[DES_KEY_SIZE];
    // The first eight bytes of the digest make the key. A zero byte is replaced by 1, so the key
    // holds no zero byte; whoever decrypts has to make the same replacement.
    for (int i = 0; i < DES_KEY_SIZE; ++i) key[i] = digest[i] == 0 ? 1 : digest[i];
    std::uint8_t block[16];
    // The block is filled with 0x0D first, so whatever the password does not cover has a fixed
    // value: a password of 5 bytes is followed by 11 such bytes. At most 16 bytes are copied, the
    // size of two DES blocks.
    std::memset(block, 0x0D, sizeof block);
    std::memcpy(block, newPassword.data(), std::min<std::size_t>(newPassword.size(), sizeof block));
    // The server decrypts with whatever key the digest gives, so a weak or
    // semi-weak key (which des_set_key reports) still has to encrypt.
    des_ctx des;
    des_set_key(&des, key);
    std::uint8_t out[16];
    des_encrypt(&des, sizeof block, out, block);
    return NibbleLetters(out, sizeof out);
}

// Reads lines of the form user, base, path, free text, with an optional ";;" and quota at the end.
// From "u1 b1 docs/ My texts;;500" come base "b1", path "docs/", quota 500 and description " My
// texts", its leading blank kept. The order of the lines is kept too, and chosen_ later counts in
// that order.
std::vector<TOndixRight> ParseRights(std::string_view reply, const std::string& user) {
    std::vector<TOndixRight> rights;
    for (const std::string& line : SplitLines(reply)) {
        const std::size_t firstBlank = line.find(' ');
        // The whole first word has to equal the user, upper and lower case included, so a line for
        // "u12" is not taken for "u1".
        if (line.substr(0, firstBlank) != user) continue;
        std::size_t pos = user.size();
        auto skipBlanks = [&] {
            while (pos < line.size() && line[pos] == ' ') ++pos;
        };
        auto token = [&] {
            const std::size_t start = pos;
            while (pos < line.size() && line[pos] != ' ') ++pos;
            return line.substr(start, pos - start);
        };
        TOndixRight right;
        skipBlanks();
        right.base = token();
        skipBlanks();
        right.path = token();
        // pos stops at the end of the line at the latest, so substr cannot throw when the line
        // ends after the path or even after the user; the remaining fields are then empty.
        std::string rest = line.substr(pos, 254);
        const std::size_t marks = rest.find(";;");
        if (marks != std::string::npos) {
            // A quota that is missing or no number becomes 0, which Publish treats as no limit to
            // ask about.
            right.quota = ToInt64(std::string_view(rest).substr(marks + 2, 10), 0);
            rest.resize(marks);
        }
        right.description = rest;
        rights.push_back(std::move(right));
    }
    return rights;
}

// Breaks at LF and drops one CR before it; a CR elsewhere stays in its line. A final break opens
// no further line: "a\r\nb\r\n" gives "a" and "b", and an empty text gives no lines. Empty lines
// in between are kept.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// The way back from SplitLines. An element may hold breaks of its own, as the link lines do that
// AddIndexEntryTo stores as one element: they become separate lines when the list is next read,
// and their own final break leaves a blank line behind.
std::string JoinIndexLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Gives what stands between "<!=" and the first ">" of each marker line, in lower case and with
// the quoted fields after the name: <!=Doc.ond"1200"3"date> gives doc.ond"1200"3"date. FreeBytesOf
// needs that tail, so these strings are more than file names.
std::vector<std::string> IndexEntryNamesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& raw : lines) {
        if (raw.size() <= 3 || raw[0] != '<' || raw[1] != '!') continue;
        // A closing marker ends the entries; what the page holds after it is not looked at, even
        // if it resembles an entry.
        if (raw[2] == '/') break;
        if (raw[2] != '=') continue;
        const std::string line = Lower(raw);
        const std::size_t close = line.find('>');
        names.push_back(line.substr(3, close == std::string::npos ? std::string::npos : close - 3));
    }
    return names;
}

namespace {

// The name has to be followed at once by ">" or a quote, so "a.htm" does not match an entry for
// "a.html". lowerName must already be in lower case, as just the line is folded here. The length
// test asks for "<!=", the name and one closing character.
bool IsEntryLineOf(const std::string& line, const std::string& lowerName) {
    if (line.size() < lowerName.size() + 4 || !StartsWith(line, "<!=")) return false;
    const std::string lower = Lower(line);
    return lower == "<!=" + lowerName + ">" || StartsWith(lower, "<!=" + lowerName + "\"");
}

// Gives the position of the first match or -1; a second entry of the same name further down goes
// unnoticed by the callers.
int FindEntry(const std::vector<std::string>& lines, const std::string& name) {
    const std::string lowerName = Lower(name);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (IsEntryLineOf(lines[i], lowerName)) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The end marker has to begin a line but may be in any case and anywhere in the page. A download
// that broke off before it is thereby told from a complete list, even when the server answered
// 200.
bool IndexIsWhole(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return StartsWith(Lower(line), "<!/listaondixtesti>"); });
}

bool IndexLinesHaveEntry(const std::vector<std::string>& lines, const std::string& name) {
    return FindEntry(lines, name) >= 0;
}

// An entry runs from its marker line up to the next "<!=" or "<!/" line, so its link lines go with
// it; without such a line it runs to the end of the list. One entry at most is removed, and an
// unknown name changes nothing.
void RemoveIndexEntryFrom(std::vector<std::string>& lines, const std::string& name) {
    const int found = FindEntry(lines, name);
    if (found < 0) return;
    std::size_t next = static_cast<std::size_t>(found) + 1;
    while (next < lines.size() && !StartsWith(lines[next], "<!=") && !StartsWith(lines[next], "<!/")) ++next;
    lines.erase(lines.begin() + found, lines.begin() + static_cast<std::ptrdiff_t>(next));
}

void AddIndexEntryTo(std::vector<std::string>& lines, const std::string& name, const std::string& linkLines,
                     const std::string& markerLine) {
    // Any name that begins with "homepage" is put before the first entry; the others go after the
    // last one, just before the closing marker. In a list without entries the closing marker
    // serves for both.
    const bool homepage = StartsWith(Lower(name), "homepage");
    // Where no marker is found, the entry goes before the last line, or to the front of an empty
    // list.
    std::size_t at = lines.empty() ? 0 : lines.size() - 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if ((homepage && StartsWith(lines[i], "<!=")) || StartsWith(lines[i], "<!/")) {
            at = i;
            break;
        }
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), linkLines);
    // Inserted second at the same position, the marker ends up above its link lines.
    // RemoveIndexEntryFrom relies on that order to find where an entry begins.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), markerLine);
}

// The size is the text between the first and the second quote, so doc.ond"1200"3"date counts 1200
// bytes; a name without a quote counts nothing. With a quota of 512000 that leaves 510800. The
// result is negative when the entries exceed the quota.
std::int64_t FreeBytesOf(std::int64_t quotaBytes, const std::vector<std::string>& entryNames) {
    std::int64_t used = 0;
    for (const std::string& name : entryNames) {
        const std::size_t first = name.find('"');
        if (first == std::string::npos) continue;
        const std::size_t second = name.find('"', first + 1);
        const std::string size =
            name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        // The "0" in front makes an empty size read as 0, and turns a signed one such as "-5" into
        // "0-5", which is no number and counts as 0 as well.
        const std::int64_t bytes = ToInt64("0" + size, 0);
        // A size no file can have is a damaged entry, not a reason to wrap.
        if (bytes > 0 && bytes < (std::int64_t{1} << 50)) used += bytes;
    }
    return quotaBytes - used;
}

// The closing marker stands at the start of a line, so AddIndexEntryTo finds its place after
// SplitLines. The marker names inside the warning text begin with blanks and quotes and are
// therefore not mistaken for markers.
const char* BuiltInIndexTemplate() {
    return "<HEAD><TITLE>List</TITLE></HEAD>\n<!-- WARNING\n     Needed for ONDIX server extensions.      Don't remove "
           "text between:\n     \"!listaondixtesti\" and \"!/listaondixtesti\".\n     You may customize other "
           "text.\n\n-->\n<BODY><UL>\n<!listaondixtesti>\n\n<!/listaondixtesti>\n</UL>\n<P>\n";
}

// Fits text and double-quoted attributes alike; a single quote passes unchanged. Line breaks
// become blanks, CR LF two of them, because a title with a break could start a new line in the
// list that reads as a marker.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\r':
            case '\n': out += ' '; break;
            default: out += c;
        }
    }
    return out;
}

// The name goes into a marker, a link and a parameter line of the upload. A quote or ">" would
// shift the marker's fields, a control character could split the line, and a slash or backslash
// would make it a path. Blanks and bytes from 0x80 upward are accepted.
bool PublishableName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '/' || c == '\\') return false;
    return true;
}

// Sends the browser on to the target after 0 seconds and offers a link for one that does not
// follow. The target is escaped because it stands in two quoted attributes.
std::string RedirectPage(const std::string& title, const std::string& target) {
    const std::string t = HtmlEscape(target);
    return "<HTML>\r\n<HEAD><TITLE>" + HtmlEscape(title) +
           "</TITLE>\r\n<META HTTP-EQUIV=\"refresh\" CONTENT=\"0;URL=" + t + "\">\r\n</HEAD><BODY>\r\n<!H1><A HREF=\"" +
           t + "\">\r\nCLIC!\r\n</A><!/H1></BODY>";
}

// ---- The request a worker runs -------------------------------------------------

// Everything one worker touches: its own parameters and results, the streams
// it reads and writes, and the client's trace and progress (through the
// shared link, which the client cuts when it goes away).
struct TOndix3Comm::Request {
    // Rights and Get are single tasks; Action first fetches a challenge in a POST of its own and
    // then sends the command with the answer to it.
    enum Kind { Rights, Get, Action } kind = Get;
    // Compared in Complete with the client's counter; a difference means that Abort came in
    // between.
    std::uint64_t generation = 0;
    std::string url, agent, proxy;
    bool noCache = false;
    bool headFirst = true;
    int timeoutMs = 60000;
    std::int64_t limit = MemoryReplyLimit;
    std::string user, pass, base, action, parameter;
    std::shared_ptr<TStream> data;  // sent after the lines of MPUT
    std::shared_ptr<TStream> out;   // where a GET's body goes
    // Filled by the worker without a lock. The client reads it after Complete has run, and that
    // call is queued when the worker has finished writing.
    TMemoryStream reply;

    int status = 0;
    std::string statusText;
    bool failed = false;
    bool completed = false;  // set on the GUI thread when its results were taken

    std::mutex mutex;  // guards http and stopped against Abort
    T_Http* http = nullptr;
    bool stopped = false;

    // The worker uses owner while it holds this mutex, and Abort clears owner under the same
    // mutex. Once Abort has returned, the worker of the aborted request no longer reaches the
    // client.
    struct Link {
        std::mutex mutex;
        TOndix3Comm* owner = nullptr;
    };
    std::shared_ptr<Link> link;
};

TOndix3Comm::TOndix3Comm(QObject* parent) : QObject(parent) {}

// The worker is detached and not joined, so closing does not wait for a network call to end. It
// goes on with its shared Request, which outlives the client; Abort must come first, as it cuts
// the link back to this object.
TOndix3Comm::~TOndix3Comm() {
    Bar = nullptr;  // the bar may be half destroyed already
    Abort();
    if (worker_.joinable()) worker_.detach();
}

// Rights, list and selection belong to the server, user and addresses they were read with, so a
// real change drops them all through Abort. Setting the same value again costs nothing and leaves
// a running request alone.
void TOndix3Comm::ChangeSetting(std::string& field, const std::string& value) {
    if (field == value) return;
    Abort();
    field = value;
}

void TOndix3Comm::SetServer(const std::string& v) { ChangeSetting(server_, v); }
void TOndix3Comm::SetPort(const std::string& v) { ChangeSetting(port_, v); }
void TOndix3Comm::SetUser(const std::string& v) { ChangeSetting(user_, v); }
void TOndix3Comm::SetProxy(const std::string& v) { ChangeSetting(proxy_, v); }
void TOndix3Comm::SetCgiUpURL(const std::string& v) { ChangeSetting(cgiUpURL_, v); }

// Returns a copy made under the lock, because the worker's OnTrace can replace the text at any
// moment of a request.
std::string TOndix3Comm::TraceText() const {
    std::lock_guard<std::mutex> lock(traceMutex_);
    return trace_;
}

void TOndix3Comm::ClearTrace() { SetTrace(""); }

void TOndix3Comm::SetTrace(const std::string& text) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    trace_ = text;
}

// Both numbers are read under one lock, so they come from the same report of the worker and not
// from two.
void TOndix3Comm::Progress(std::int64_t& done, std::int64_t& total) const {
    std::lock_guard<std::mutex> lock(traceMutex_);
    done = done_;
    total = total_;
}

void TOndix3Comm::ShowBar() {
    if (Bar) Bar->ShowBusy();
}

void TOndix3Comm::HideBar() {
    if (Bar) Bar->HideBusy();
}

// Leaves cachedSection_ and triedSection_ as they are: the caller has to set them as well, or the
// emptied list would pass for one that was read.
void TOndix3Comm::ClearIndex() {
    indexLines_.clear();
    indexNames_.clear();
}

const char* TOndix3Comm::CrawlerAgent() {
    return "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)";
}

// ---- Worker ------------------------------------------------------------------

namespace {

void CheckLine(const char* what, const std::string& text) { RefuseLineBreaks(what, text); }

}  // namespace

// Copies the connection settings into the request, so the worker does not read them from the
// client while they may change. Returns -1 while another request runs, without disturbing it, and
// 1 once the thread has started; the outcome itself arrives through Complete.
int TOndix3Comm::StartRequest(std::shared_ptr<Request> request) {
    if (busy_) return -1;
    // The worker of a request that was aborted ends on its own; its results
    // carry an old generation and are dropped.
    if (worker_.joinable()) worker_.detach();
    request->generation = ++generation_;
    request->proxy = proxy_;
    request->noCache = NoCache;
    request->timeoutMs = TimeoutMs;
    request->link = std::make_shared<Request::Link>();
    request->link->owner = this;
    {
        std::lock_guard<std::mutex> lock(traceMutex_);
        done_ = total_ = 0;
    }
    running_ = request;
    busy_ = true;
    failed_ = false;
    // The lambda holds its own share of the request, so the data stays alive however long the
    // worker runs. Generation, settings and link have to be set before this point, since the
    // worker reads them from now on.
    worker_ = std::thread([request] { RunRequest(request); });
    return 1;
}

// Runs on the worker thread. Every exception ends here as a status and a text, because one that
// left the thread function would terminate the program. Whatever the outcome, it is then offered
// to Complete.
void TOndix3Comm::RunRequest(const std::shared_ptr<Request>& r) {
    // Calls f while the link is locked, or skips it once the client is gone. Abort waits for this
    // lock, so f has to be short. The callbacks below take traceMutex_ inside it: the order is
    // link first, trace second.
    auto withOwner = [r](auto&& f) {
        std::lock_guard<std::mutex> lock(r->link->mutex);
        if (r->link->owner) f(*r->link->owner);
    };
    // Registers the connection so that Abort can cut it; refuses to start
    // once the request was stopped.
    struct Registration {
        Request& r;
        Registration(Request& request, T_Http& http) : r(request) {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (r.stopped) throw ETcpIpError("Aborted by user");
            r.http = &http;
        }
        // Declared after the connection in each block, this object is destroyed before it, so http
        // is null again by the time the connection dies and Abort cannot stop a dead one.
        ~Registration() {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.http = nullptr;
        }
    };
    auto prepare = [&](T_Http& http, const std::string& url, const std::string& agent) {
        http.URL = url;
        http.Agent = agent;
        http.Proxy = r->proxy;
        http.NoCache = r->noCache;
        http.TimeoutMs = r->timeoutMs;
        // The same bound as every other client: an answer too slow to
        // finish ends in the time-out, one that keeps moving goes on.
        http.LowSpeedMs = r->timeoutMs;
        http.MaxDataBytes = r->limit;
        http.OnTrace = [withOwner](const std::string& s, TTraceLevel, int) {
            withOwner([&](TOndix3Comm& owner) { owner.SetTrace(s); });
        };
        http.OnDataTxRx = [withOwner](void*, T_ftp_mode, int bytes, int total) {
            withOwner([&](TOndix3Comm& owner) {
                std::lock_guard<std::mutex> lock(owner.traceMutex_);
                owner.done_ = bytes;
                owner.total_ = total;
            });
        };
    };
    // One POST of text lines (and the data after them) to the upload program.
    auto post = [&](const std::vector<std::string>& lines, TStream* data, TMemoryStream& reply) {
        T_Http http;
        prepare(http, r->url, kAgent);
        http.ContentTypePost = "application/octet-stream";
        TMemoryStream body;
        for (const std::string& line : lines) {
            // The command is read line by line, so a break inside a user name or parameter would
            // count as a further line of it; each one is checked before the connection is opened.
            CheckLine("request line", line);
            body.WriteBytes(line + "\r\n");
        }
        http.PostStream = &body;
        http.PostStream2 = data;
        reply.Clear();
        http.OutStream = &reply;
        Registration registration(*r, http);
        http.Post();
        r->status = http.StatusCode;
        r->statusText = http.StatusText;
    };
    try {
        switch (r->kind) {
            case Request::Rights:
                // The shape is that of the other commands: user, pass, base, action, parameter.
                // Empty values and "dummy" hold the places, so the number of lines stays the same.
                post({"user=" + r->user, "pass=", "base=", "actn=GETMYRIGHTS", "dummy"}, nullptr, r->reply);
                break;
            case Request::Get: {
                T_Http http;
                prepare(http, r->url, r->agent);
                http.HeadFirst = r->headFirst;
                http.OutStream = r->out.get();
                Registration registration(*r, http);
                http.Run();
                r->status = http.StatusCode;
                r->statusText = http.StatusText;
                // A GET that announced no length ends where the server
                // closes; the HEAD's length tells whether that was the end.
                const std::int64_t got = r->out ? r->out->Size() : 0;
                // The size of the whole out stream is compared, so it has to be empty when the
                // request starts. If the HEAD announced 5000 bytes and 3200 arrived, the request
                // ends with CutShort. A GET that gave its own length is not judged here.
                if (http.StatusCode == 200 && http.ContentLength < 0 && http.HeadContentLength >= 0 &&
                    got != http.HeadContentLength)
                    throw EOndixCutShort("The answer from " + http.Hostname + " ended after " + std::to_string(got) +
                                         " of the " + std::to_string(http.HeadContentLength) + " bytes announced");
                break;
            }
            // Two POSTs in a row: AUTHINI brings a challenge line, then the command goes out with
            // the hash of that challenge and the password in its pass line. pass leaves this
            // function just in that hashed form.
            case Request::Action: {
                std::string challenge;
                // Why no challenge came, when the log-in itself failed: the
                // user is told that, not only that the log-in did.
                std::string cause;
                try {
                    TMemoryStream reply;
                    post({"user=" + r->user, "pass=", "base=", "actn=AUTHINI", "dummy"}, nullptr, reply);
                    if (r->status == 200)
                        challenge = SplitLines(reply.Bytes()).empty() ? "" : SplitLines(reply.Bytes())[0];
                    else
                        cause = "The server answered the log-in with " + std::to_string(r->status) +
                                (r->statusText.empty() ? std::string() : " " + r->statusText);
                } catch (const std::exception& e) {
                    challenge.clear();
                    cause = e.what();
                }
                if (challenge.size() != 32) {
                    // A server that answered but gave no usable challenge: its
                    // line is quoted, as it may hold the server's own reason.
                    if (cause.empty() && challenge.empty())
                        cause = "The server's challenge for the log-in was empty";
                    else if (cause.empty())
                        cause = "The server's challenge for the log-in was not 32 characters but " +
                                std::to_string(challenge.size()) + ": \"" + challenge.substr(0, 255) + "\"";
                    // failed stays false, as the exchange itself came to an end; the command is
                    // not sent, and the caller sees -9 with the cause.
                    r->status = -9;
                    r->statusText = cause + "\nChallenge KO.";
                    break;
                }
                // The joined text is cut to 255 bytes; after the 32 of the challenge, 223 remain
                // for the password. The server has to hash the same bytes in the same order.
                const std::string response = ChallengeResponse((challenge + r->pass).substr(0, 255));
                std::vector<std::string> lines{"user=" + r->user, "pass=" + response, "base=" + r->base,
                                               "actn=" + r->action, r->parameter.empty() ? "dummy" : r->parameter};
                // MPUT alone has a sixth line, the byte count of the data that follows directly
                // after the lines; without a stream it says 0.
                if (r->action == "MPUT") lines.push_back(std::to_string(r->data ? r->data->Size() : 0));
                post(lines, r->data.get(), r->reply);
                break;
            }
        }
    } catch (const EOndixCutShort& e) {
        // The two specific handlers have to stand before the one for std::exception, which would
        // otherwise take their errors and give a cut-short answer the general status -6.
        r->failed = true;
        r->status = CutShort;
        r->statusText = e.what();
    } catch (const EOndixStreamError& e) {
        r->failed = true;
        r->status = -6;
        r->statusText = e.what();
    } catch (const std::exception& e) {
        r->failed = true;
        r->status = -6;
        r->statusText = e.what();
    } catch (...) {
        r->failed = true;
        r->status = -6;
        r->statusText = "Error unknown!";
    }
    // Complete is not called from here but queued to the client's thread. If the client is
    // destroyed before the event is handled, Qt discards it; if the request was aborted meanwhile,
    // the generation test in Complete does.
    withOwner([&](TOndix3Comm& owner) {
        QMetaObject::invokeMethod(
            &owner, [owner = &owner, r] { owner->Complete(r); }, Qt::QueuedConnection);
    });
}

// Runs on the client's thread, so it needs no lock for status, rights and flags. A result counts
// when its generation is current and it is the running request; otherwise it leaves no trace.
// completed is set for failed requests too, so callers have to look at the status as well.
void TOndix3Comm::Complete(const std::shared_ptr<Request>& r) {
    if (r->generation != generation_ || r != running_) return;
    running_.reset();
    r->completed = true;
    SetStatus(r->status, r->statusText);
    if (r->failed) {
        failed_ = true;
    } else if (r->kind == Request::Rights) {
        // Without a 200 the rights stay as they were, which is empty, since RequestRights cleared
        // them before starting.
        if (status_ == 200) rights_ = ParseRights(r->reply.Bytes(), r->user);
        HideBar();
        ClearTrace();
    }
    busy_ = false;
    if (loop_) loop_->quit();
}

// Blocks the caller while events are still handled, so other methods of this object can run during
// the wait. An Abort or a newer request may have set the status returned here, so callers that
// want a reply also check the completed flag of their own request.
int TOndix3Comm::WaitDone() {
    while (busy_ && !failed_) {
        QEventLoop loop;
        // A handler inside the loop may wait as well. loop_ names the innermost loop, the one to
        // be ended, and the outer one is put back when that has returned.
        QEventLoop* outer = loop_;
        loop_ = &loop;
        loop.exec();
        loop_ = outer;
    }
    failed_ = false;
    HideBar();
    return status_;
}

// Raising the generation first voids a Complete that is already queued. Afterwards the status is
// 0, which the callers read as a stop and not as a failure. Rights, list and selection are gone
// too, so code that resumes after a wait has to test the section again.
void TOndix3Comm::Abort() {
    ++generation_;
    if (running_) {
        {
            // This lock is released before the link is locked, so the two are not held together
            // here; the worker may be inside a callback that holds the link.
            std::lock_guard<std::mutex> lock(running_->mutex);
            // Also covers the gap between the two POSTs of an Action, when http is null: the next
            // connection finds the flag set and does not start.
            running_->stopped = true;
            if (running_->http) running_->http->Stop();
        }
        std::lock_guard<std::mutex> lock(running_->link->mutex);
        running_->link->owner = nullptr;
    }
    running_.reset();
    HideBar();
    SetStatus(0, "Aborted by user");
    busy_ = false;
    failed_ = false;
    rights_.clear();
    rightsLoaded_ = false;
    ClearIndex();
    chosen_ = -1;
    cachedSection_ = -1;
    triedSection_ = -1;
    // Wakes a WaitDone that is waiting for the aborted request; busy_ is already false, so its
    // loop ends.
    if (loop_) loop_->quit();
}

// ---- Rights and sections -------------------------------------------------------

int TOndix3Comm::RequestRights() {
    // Returns at once, with 1 for a started request and -1 when busy; Complete fills rights_
    // later. rightsLoaded_ is set by LoadRights, after it has waited for the end. Until then
    // ValidSection is false, because the list of rights is empty.
    if (busy_) return -1;
    rights_.clear();
    rightsLoaded_ = false;
    auto r = std::make_shared<Request>();
    r->kind = Request::Rights;
    r->url = cgiUpURL_;
    r->user = user_;
    ShowBar();
    return StartRequest(r);
}

int TOndix3Comm::LoadRights() {
    if (RequestRights() < 0) return -1;
    const int status = WaitDone();
    if (status == 200) {
        rightsLoaded_ = true;
    } else {
        rights_.clear();
        rightsLoaded_ = false;
    }
    // chosen_ is a position in rights_, so a new list of rights makes the old selection
    // meaningless, and with it the cached section list.
    ClearIndex();
    chosen_ = -1;
    cachedSection_ = -1;
    triedSection_ = -1;
    return status;
}

// The first call waits for the server. A failed load leaves rightsLoaded_ false, so the next call
// tries again. The reference is to the member itself, which Abort and a new load empty.
const std::vector<TOndixRight>& TOndix3Comm::Rights() {
    if (!rightsLoaded_) LoadRights();
    return rights_;
}

void TOndix3Comm::SelectSection(int index) {
    // An index out of range is ignored, and choosing the current section again keeps its cached
    // list.
    if (index < 0 || index >= static_cast<int>(rights_.size()) || index == chosen_) return;
    chosen_ = index;
    cachedSection_ = -1;
    triedSection_ = -1;
    ClearIndex();
}

// Guards each access to rights_ by chosen_. It has to be asked again after a wait, since Abort
// sets chosen_ to -1.
bool TOndix3Comm::ValidSection() const { return chosen_ >= 0 && chosen_ < static_cast<int>(rights_.size()); }

std::string TOndix3Comm::SectionUrl() const {
    if (!ValidSection()) return {};
    // No slash is put after the path, neither here nor where LoadIndex adds "lista.html", so the
    // path has to bring its own.
    return "http://" + server_ + ":" + port_ + "/" + rights_[static_cast<std::size_t>(chosen_)].path;
}

// ---- Downloads and commands ------------------------------------------------------

int TOndix3Comm::Download(const std::string& url, TStream& stream) { return DownloadWithAgent(url, stream, false); }

// The worker writes into a shared buffer and not into the caller's stream, because after an Abort
// it may still be writing when this method has returned. The buffer is copied once Complete has
// taken the result, a failed one included, so the status decides whether the content is whole.
int TOndix3Comm::DownloadWithAgent(const std::string& url, TStream& stream, bool crawler) {
    auto memory = std::make_shared<TMemoryStream>();
    bool completed = false;
    const int status = DownloadInto(url, memory, crawler, MemoryReplyLimit, &completed);
    if (completed) {
        stream.WriteBytes(memory->Bytes());
        stream.SetPosition(0);
    }
    return status;
}

// The worker writes straight into out and shares its ownership; after a stop or an error it may
// hold part of the answer. limit bounds the bytes accepted. completed, if given, is false on each
// path where the result was not taken.
int TOndix3Comm::DownloadInto(const std::string& url, std::shared_ptr<TStream> out, bool crawler, std::int64_t limit,
                              bool* completed) {
    if (completed) *completed = false;
    if (busy_) {
        SetStatus(-1, "Busy");
        return -1;
    }
    statusText_ = "Busy";
    auto r = std::make_shared<Request>();
    r->kind = Request::Get;
    r->url = url;
    r->agent = crawler ? CrawlerAgent() : kAgent;
    r->headFirst = !crawler;
    r->out = std::move(out);
    r->limit = limit;
    ShowBar();
    if (StartRequest(r) < 0) return -1;
    const int status = WaitDone();
    if (completed) *completed = r->completed;
    HideBar();
    return status;
}

int TOndix3Comm::RunAction(const std::string& action, const std::string& parameter, std::shared_ptr<TStream> data) {
    auto r = std::make_shared<Request>();
    r->kind = Request::Action;
    r->url = cgiUpURL_;
    r->user = user_;
    r->pass = Pass;
    // Stays empty without a section, as ChangePassword may run before one is chosen.
    r->base = ValidSection() ? rights_[static_cast<std::size_t>(chosen_)].base : std::string();
    r->action = action;
    r->parameter = parameter;
    r->data = std::move(data);
    ShowBar();
    if (StartRequest(r) < 0) return -1;
    WaitDone();
    // Only a completed exchange has a reply to read.
    if (r->completed && status_ == 200) {
        // The program tells success by the first letter of the reply, not by the HTTP status
        // alone: "Y" keeps 200, an empty reply becomes -8, and any other text becomes -7 with that
        // text as the message.
        const std::string& reply = r->reply.Bytes();
        if (reply.empty())
            SetStatus(-8, "Quote Ko or Password Ko");
        else if (reply[0] != 'Y')
            SetStatus(-7, reply);
    }
    HideBar();
    ClearTrace();
    return status_;
}

// Gives -4 without a section and -1 when busy, both before anything is sent; 200 means that the
// server's reply began with "Y". The stream is shared with the worker, which may still read it
// after an Abort.
int TOndix3Comm::PutFile(const std::string& name, std::shared_ptr<TStream> data) {
    if (!ValidSection()) return -4;
    if (busy_) return -1;
    return RunAction("MPUT", name, std::move(data));
}

int TOndix3Comm::DeleteFile(const std::string& name) {
    if (!ValidSection()) return -4;
    if (busy_) return -1;
    return RunAction("DEL", name, nullptr);
}

// Needs no section. Pass is read twice, as the key for the new password and for the log-in of the
// command itself, and this method leaves it unchanged.
int TOndix3Comm::ChangePassword(const std::string& newPassword) {
    if (busy_) return -1;
    return RunAction("CHPASS", EncryptNewPassword(newPassword, Pass), nullptr);
}

// ---- Index, publishing, quota ------------------------------------------------------

int TOndix3Comm::LoadIndex() {
    if (!ValidSection()) return -4;
    TMemoryStream reply;
    // Other events run during the download, so the section may change or vanish meanwhile. The
    // number kept here tells afterwards whether the answer still belongs to the chosen section; if
    // not, it is not cached.
    const int section = chosen_;
    int status = Download(SectionUrl() + "lista.html", reply);
    ClearIndex();
    std::vector<std::string> lines;
    if (status == 200) {
        lines = SplitLines(reply.Bytes());
        // Half a list taken for the whole would drop the other half from
        // the server at the next publication or deletion.
        if (!IndexIsWhole(lines)) {
            status = CutShort;
            SetStatus(status, "it ends before its end marker <!/listaondixtesti>.");
        }
    }
    // Whatever kept the list from being read is told the same way; a
    // section without a list (404) and a Stop are no failure to read it.
    if (status != 200 && status != 404 && status != 0)
        SetStatus(status, "The list of hypertexts on the server could not be read: " + statusText_);
    // Set after a failure too, so IndexEntries does not ask the server again at each call;
    // indexStatus_ keeps the reason for IndexUnreadable.
    triedSection_ = section == chosen_ ? section : -1;
    indexStatus_ = status;
    if (status == 200 && section == chosen_) {
        indexLines_ = std::move(lines);
        indexNames_ = IndexEntryNamesOf(indexLines_);
        cachedSection_ = chosen_;
    } else {
        cachedSection_ = -1;
    }
    HideBar();
    ClearTrace();
    return status;
}

bool TOndix3Comm::IndexRead() const { return ValidSection() && cachedSection_ == chosen_; }

// Tells a failed reading from one not yet tried, from a section without a list (404) and from a
// stop (0).
bool TOndix3Comm::IndexUnreadable() const {
    return ValidSection() && cachedSection_ != chosen_ && triedSection_ == chosen_ && indexStatus_ != 404 &&
           indexStatus_ != 0;
}

// Reads the list on first use, and a failed attempt is not repeated here: the result is then
// empty. With no section chosen, cachedSection_ and chosen_ are both -1, and nothing is loaded.
const std::vector<std::string>& TOndix3Comm::IndexEntries() {
    if (cachedSection_ != chosen_ && triedSection_ != chosen_) LoadIndex();
    return indexNames_;
}

bool TOndix3Comm::IndexHasEntry(const std::string& name) const { return IndexLinesHaveEntry(indexLines_, name); }

// Changes the cached copy and sends nothing. The names are derived anew because they have to match
// the lines.
void TOndix3Comm::RemoveIndexEntry(const std::string& name) {
    RemoveIndexEntryFrom(indexLines_, name);
    indexNames_ = IndexEntryNamesOf(indexLines_);
}

void TOndix3Comm::AddIndexEntry(const std::string& name, const std::string& linkLines, int version, std::int64_t size) {
    AddIndexEntryTo(indexLines_, name, linkLines, EntryMarker(name, version, size));
    indexNames_ = IndexEntryNamesOf(indexLines_);
}

// Name "Doc.ond", size 1200 and version 3 give <!=doc.ond"1200"3"date>. The order of the fields
// matters: IsEntryLineOf expects the name first, and FreeBytesOf takes the size from between the
// first two quotes.
std::string TOndix3Comm::EntryMarker(const std::string& name, int version, std::int64_t size) {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    std::string date = ServerBytes(locale.toString(now.date(), QLocale::ShortFormat) + " " +
                                   locale.toString(now.time(), QLocale::LongFormat));
    // The marker ends at the first ">" and splits at quotes.
    for (char& c : date)
        if (c == '>' || c == '"' || static_cast<unsigned char>(c) < 0x20) c = ' ';
    return "<!=" + Lower(name) + "\"" + std::to_string(size) + "\"" + std::to_string(version) + "\"" + date + ">";
}

std::int64_t TOndix3Comm::QuotaBytes() const {
    // The quota counts in units of 1024 bytes, so 500 gives 512000; without a section it is 0.
    return ValidSection() ? rights_[static_cast<std::size_t>(chosen_)].quota * 1024 : 0;
}

std::int64_t TOndix3Comm::FreeBytes() {
    // Taken before IndexEntries, which may wait for the server and lose the section on the way.
    const std::int64_t quota = QuotaBytes();
    return FreeBytesOf(quota, IndexEntries());
}

int TOndix3Comm::Publish(const std::string& fileName, const std::string& title, int version) {
    if (!ValidSection()) return -4;
    SetStatus(0, "Aborted by user");
    // The list is read once for the publication, the quota reckoned from
    // that reading, and one that cannot be read stops it before anything
    // is sent.
    const bool readNow = cachedSection_ != chosen_;
    if (readNow) {
        const int status = LoadIndex();
        if (status == 0) SetStatus(0, NothingSent);
        // 404 goes on: a section without a list gets its first one from this publication.
        if (status != 200 && status != 404) return status;
    }
    const std::int64_t size = QFileInfo(FromFileName(fileName)).size();
    // With a quota of 512000 and 500000 bytes listed, 12000 are free, and a file of 20000 leads to
    // the question. A quota of 0 asks nothing. The sizes come from the list, which explains the
    // "probably".
    if (QuotaBytes() > 0 && FreeBytes() < size) {
        if (AskYesNo("You will probably be over your quota. Send anyway?") != idYes) {
            SetStatus(0, "Aborted by user");
            return 0;
        }
    }
    const std::size_t slash = fileName.find_last_of("/\\");
    // Holds for one call: PublishFile takes the flag and resets it at once, so it skips its own
    // first reading now, and a later direct call does not inherit it.
    indexJustRead_ = readNow;
    return PublishFile(version, slash == std::string::npos ? fileName : fileName.substr(slash + 1), fileName, title);
}

// Checks the name, opens the file, asks before overwriting, sends the file and its redirect page,
// then reads the list again and uploads it with the new entry. 200 means that all of it succeeded
// and 0 that it was stopped or declined; other values have their reason in the status text.
int TOndix3Comm::PublishFile(int version, const std::string& nameIn, const std::string& fileName,
                             const std::string& title) {
    const bool justRead = std::exchange(indexJustRead_, false);
    if (!ValidSection()) return -1;
    const std::string name = Lower(nameIn);
    if (!PublishableName(name)) {
        SetStatus(-1, "The file name \"" + name +
                          "\" can not be published: it holds a quote, \"<\", \">\" or a control character.");
        return -1;
    }
    auto file = std::make_shared<TOndixFileStream>(FromFileName(fileName));
    if (!file->Open(QIODevice::ReadOnly)) {
        ShowError("Error reading file: " + FileNameText(fileName));
        return -1;
    }
    const std::int64_t size = file->Size();
    ShowBar();
    // The way out for each return after the bar was shown. LoadIndex overwrites the status, so the
    // original code and text are put back after it; otherwise the user would see the result of the
    // reading instead of the failure.
    auto finish = [&](int r) {
        HideBar();
        ClearTrace();
        if (r != 200 && r != 0) {
            // The server's index may differ from the copy kept here.
            const int status = status_;
            const std::string text = statusText_;
            if (ValidSection()) LoadIndex();
            SetStatus(status, text);
        }
        return r;
    };
    // An index cached for another section (or never read) is read first, for
    // the question below: an index that cannot be read stops the run before
    // anything is sent.
    if (!justRead && (cachedSection_ != chosen_ || indexLines_.empty())) {
        const int status = LoadIndex();
        if (status == 0) SetStatus(0, NothingSent);
        if (status != 200 && status != 404) return finish(status);
        ShowBar();
    }
    if (IndexLinesHaveEntry(indexLines_, name)) {
        // The bar lies over the window's status line: not while asking.
        HideBar();
        if (AskYesNo("Hypertext already exists. Overwrite?", idNo) != idYes) {
            SetStatus(0, "Aborted by user");
            return finish(0);
        }
        ShowBar();
    }
    // A copy: a stop further on takes the rights with it.
    const std::string base = rights_[static_cast<std::size_t>(chosen_)].base;
    const std::string target = CgiParseURL + "/" + base + name + "/0/0/Z/";
    const std::string linkLines = "<LI><A HREF=\"" + HtmlEscape(target) + "\">\r\n" + HtmlEscape(title) + "</A>\r\n";

    // The files go first and the list last: whatever ends the run before the
    // list (Stop, closing the window, a time-out, a refusal), the server's
    // list still names only files that are there.
    auto listUnchanged = [&](int failed) {
        const std::string kept = "The list of hypertexts on the server was not changed.";
        SetStatus(failed, failed == 0 ? kept : statusText_ + "\n" + kept);
        return finish(failed);
    };
    // "doc.ond" gets the redirect page "doc.htm", and "a.b.ond" gets "a.b.htm". A file already
    // called "x.htm" gets none, since the page would replace the file just sent.
    const std::size_t dot = name.find_last_of('.');
    const std::string redirectName = (dot == std::string::npos ? name : name.substr(0, dot)) + ".htm";
    file->SetPosition(0);
    int result = PutFile(name, file);
    if (result != 200) return listUnchanged(result);
    if (redirectName != name) {
        result = PutFile(redirectName, std::make_shared<TMemoryStream>(RedirectPage(title, target)));
        if (result != 200) return listUnchanged(result);
    }
    // Others may have published or deleted since the list was read: it is
    // read again now, and only this publication's entry changes in it.
    std::vector<std::string> lines;
    result = CurrentIndexLines(lines);
    if (result != 200) {
        const std::string told =
            "The hypertext's files were sent, but the list of hypertexts was not changed: publish again to list it.";
        SetStatus(result, result == 0 ? told : statusText_ + "\n" + told);
        return finish(result);
    }
    ShowBar();
    // Has to be asked before the old entry is removed; the message for a refused list depends on
    // it.
    const bool listedBefore = IndexLinesHaveEntry(lines, name);
    // Removing before adding keeps a republished file to a single entry, with the new size,
    // version and date.
    RemoveIndexEntryFrom(lines, name);
    AddIndexEntryTo(lines, name, linkLines, EntryMarker(name, version, size));
    result = PutFile("lista.html", std::make_shared<TMemoryStream>(JoinIndexLines(lines)));
    if (result == 200) {
        indexLines_ = std::move(lines);
        indexNames_ = IndexEntryNamesOf(indexLines_);
        cachedSection_ = chosen_;
        return finish(result);
    }
    // The files are there. A refusal leaves the list as it was; a list cut
    // short (a stop, a time-out, a lost answer) may or may not have been
    // taken.
    const bool refused = result != 0 && result != -6;
    const std::string told =
        !refused       ? "The hypertext's files were sent; the server may or may not have taken its new list."
        : listedBefore ? "The hypertext's files were sent, but the server kept its list, which still shows the "
                         "hypertext's earlier entry: publish again to list the new one."
                       : "The hypertext's files were sent, but the server kept its list without it: publish again "
                         "to list it.";
    SetStatus(result, result == 0 ? told : statusText_ + "\n" + told);
    return finish(result);
}

// Gives 0 when the download was stopped; any other trouble with TemplateURL leads to the built-in
// template and 200. The template needs the end marker, or the list made from it would be refused
// as cut short at its next reading.
int TOndix3Comm::TemplateLines(std::vector<std::string>& lines) {
    if (!TemplateURL.empty()) {
        TMemoryStream templ;
        const int status = Download(TemplateURL, templ);
        if (status == 0) return 0;
        // A template cut short is no template: the built-in one serves.
        if (status == 200 && IndexIsWhole(SplitLines(templ.Bytes()))) {
            lines = SplitLines(templ.Bytes());
            return 200;
        }
    }
    lines = SplitLines(BuiltInIndexTemplate());
    return 200;
}

// Hands out a copy, so the cache keeps what the server has until the upload of the changed lines
// has succeeded. On any other status lines is left as it was.
int TOndix3Comm::CurrentIndexLines(std::vector<std::string>& lines) {
    const int status = LoadIndex();
    if (status == 200) {
        lines = indexLines_;
        return 200;
    }
    // A section without a list starts one from the template.
    if (status == 404) return TemplateLines(lines);
    return status;
}

// Takes the entry out of the list first and deletes the file second, the reverse of PublishFile.
// If the run ends in between, a file without an entry remains, and not an entry that leads to a
// missing file.
int TOndix3Comm::DeleteHypertext(const std::string& nameIn) {
    if (!ValidSection()) return -1;
    const std::string name = Lower(nameIn);
    // The same names as a publication may send: a listed "../x" or "/etc/x"
    // is no file of the section.
    if (!PublishableName(name)) {
        SetStatus(-1, "The file name \"" + name + "\" can not be deleted: it is no file name of the section.");
        return -1;
    }
    // Others may have published or deleted since the list was read: it is
    // read again now, only a list read whole is written back, and only this
    // entry leaves it.
    std::vector<std::string> lines;
    const int read = LoadIndex();
    if (read == 0) return 0;  // stopped, and said so
    if (read == 200) lines = indexLines_;
    if (read != 200 && read != 404) {
        SetStatus(-1, statusText_ + "\n\"" + name + "\" was not deleted.");
        return -1;
    }
    // A section without a list (404) also ends here, because lines is then still empty.
    if (!IndexLinesHaveEntry(lines, name)) {
        SetStatus(-1, "\"" + name + "\" is not in the list of hypertexts on the server; it was not deleted.");
        return -1;
    }
    ShowBar();
    RemoveIndexEntryFrom(lines, name);
    int result = PutFile("lista.html", std::make_shared<TMemoryStream>(JoinIndexLines(lines)));
    if (result == 200) {
        indexLines_ = std::move(lines);
        indexNames_ = IndexEntryNamesOf(indexLines_);
        // The uploaded list is cached before the deletion, so it stays right even if this command
        // fails; its status becomes the result.
        result = DeleteFile(name);
    } else if (result != 0) {
        // A list cut short may have been taken all the same: it is read
        // again at the next command.
        if (result == -6) cachedSection_ = triedSection_ = -1;
        // A refused or failed list upload is reported as -5 while the status text keeps its
        // reason, and the file itself is not touched. A stop keeps its 0.
        result = -5;
        status_ = -5;
    }
    HideBar();
    ClearTrace();
    return result;
}

}  // namespace tavora
