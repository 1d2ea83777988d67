// The client of the program's own server extension: the upload program that
// stores hypertext files in "sections" of a web site, and the index page
// "lista.html" that lists what a section holds.
//
// Every exchange is an HTTP/1.0 request made on a worker thread of its own
// while the GUI thread waits in a nested event loop (WaitDone), so the
// windows stay alive and the Stop button of the transfer bar works. The
// worker's results reach the GUI thread by queued calls; Abort closes the
// connection and bumps a generation number, so the results of a request that
// was stopped are dropped. Failures are status codes with a status text,
// never exceptions (see TOndix3Comm::Status).
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Streams.h"
#include "publish/uTransferBusy.h"

class QEventLoop;

namespace tavora {

// What the server-extension window does with the open hypertext: publish it,
// or get a published one.
enum class TOndixMode : std::uint8_t { Publish, Get };

// One section the user may publish into, in the order of the rights reply.
struct TOndixRight {
    std::string path;         // folder on the web server, below its root
    std::string base;         // the section's name for the upload program
    std::string description;  // shown in the section list
    std::int64_t quota = 0;   // kilobytes; 0 for no quota
};

// ---- Pure helpers (no network) ---------------------------------------------

// For each byte, "A" plus its low four bits, then "A" plus its high four bits.
std::string NibbleLetters(const unsigned char* bytes, int n);
// NibbleLetters of the MD5 digest of text: 32 letters.
std::string ChallengeResponse(std::string_view text);
// The CHPASS parameter: the new password padded with CR to 16 bytes,
// DES-ECB under the first 8 digest bytes of the current one (zero bytes as 1).
std::string EncryptNewPassword(std::string_view newPassword, std::string_view current);

// The rights of user in a rights reply: the lines whose first word is user.
std::vector<TOndixRight> ParseRights(std::string_view reply, const std::string& user);

// Lines of a text, split at LF with a CR before it dropped.
std::vector<std::string> SplitLines(std::string_view text);
// The index lines joined with CR LF after each.
std::string JoinIndexLines(const std::vector<std::string>& lines);
// The entry names of an index: the text of each "<!=" line up to its first
// ">", in lower case, until the end marker.
std::vector<std::string> IndexEntryNamesOf(const std::vector<std::string>& lines);
// True when the index holds its end marker: a list cut short lacks it.
bool IndexIsWhole(const std::vector<std::string>& lines);
bool IndexLinesHaveEntry(const std::vector<std::string>& lines, const std::string& name);
// Removes the entry's marker line and the lines up to the next entry or the
// end marker; nothing when it is missing.
void RemoveIndexEntryFrom(std::vector<std::string>& lines, const std::string& name);
// Inserts linkLines and then the marker line before them: before the first
// entry for a name beginning "homepage", else before the end marker.
void AddIndexEntryTo(std::vector<std::string>& lines, const std::string& name, const std::string& linkLines,
                     const std::string& markerLine);
// quotaBytes minus the sizes the entry names list.
std::int64_t FreeBytesOf(std::int64_t quotaBytes, const std::vector<std::string>& entryNames);
// The index the client starts from when a section has none and no template.
const char* BuiltInIndexTemplate();
// Text made safe inside HTML text and quoted attributes.
std::string HtmlEscape(std::string_view text);
// True when a file name may be sent to the upload program and written into
// the index and the redirect page: not empty, no quote, "<", ">", "/", "\"
// or control byte.
bool PublishableName(std::string_view name);
// The redirect page that sends a browser to target.
std::string RedirectPage(const std::string& title, const std::string& target);

// A local file as a stream whose failed reads and writes end a request as a
// stream error; writing creates or truncates it, unbuffered. Null when the
// file cannot be opened.
std::shared_ptr<TStream> OpenFileStream(const std::string& path, bool write);

// ---- The client --------------------------------------------------------------

class TOndix3Comm : public QObject {
    Q_OBJECT
public:
    // The most bytes kept in memory from one reply (index, template, rights).
    static constexpr std::int64_t MemoryReplyLimit = 16ll * 1024 * 1024;
    // The status of an answer that came incomplete: a download shorter than
    // its HEAD announced, an index without its end marker. Neither is used.
    static constexpr int CutShort = -10;

    explicit TOndix3Comm(QObject* parent = nullptr);
    ~TOndix3Comm() override;

    // Writing these with another value aborts and drops rights and index.
    const std::string& Server() const { return server_; }
    void SetServer(const std::string& v);
    const std::string& Port() const { return port_; }
    void SetPort(const std::string& v);
    const std::string& User() const { return user_; }
    void SetUser(const std::string& v);
    const std::string& Proxy() const { return proxy_; }
    void SetProxy(const std::string& v);
    const std::string& CgiUpURL() const { return cgiUpURL_; }
    void SetCgiUpURL(const std::string& v);

    std::string Pass;
    bool NoCache = false;
    std::string CgiParseURL;
    std::string TemplateURL;
    ITransferBar* Bar = nullptr;
    // The longest a single wait of a request may take, and the time in
    // which an answer must bring a kilobyte: a download that keeps moving
    // goes on however long it takes.
    int TimeoutMs = 60000;

    int Status() const { return status_; }
    const std::string& StatusText() const { return statusText_; }
    bool Busy() const { return busy_; }

    // Written by the worker, read by the bar's timer.
    std::string TraceText() const;
    void ClearTrace();
    void Progress(std::int64_t& done, std::int64_t& total) const;

    // Rights.
    int RequestRights();
    int LoadRights();
    const std::vector<TOndixRight>& Rights();
    bool RightsLoaded() const { return rightsLoaded_; }
    void SelectSection(int index);
    int ChosenSection() const { return chosen_; }
    std::string SectionUrl() const;

    // Downloads and commands.
    // The body goes into stream once the request completed (at most
    // MemoryReplyLimit bytes).
    int Download(const std::string& url, TStream& stream);
    int DownloadWithAgent(const std::string& url, TStream& stream, bool crawler);
    // The worker writes into out itself (a file for big downloads), at most
    // limit bytes; completed tells whether the request ran to its end.
    int DownloadInto(const std::string& url, std::shared_ptr<TStream> out, bool crawler, std::int64_t limit,
                     bool* completed = nullptr);
    int PutFile(const std::string& name, std::shared_ptr<TStream> data);
    int DeleteFile(const std::string& name);
    int ChangePassword(const std::string& newPassword);
    int WaitDone();
    void Abort();

    // Index, publishing, quota.
    // Reads the chosen section's index, used only when it came whole; else
    // CutShort (or the download's status) and no index is kept.
    int LoadIndex();
    // The chosen section's index has been read whole and is kept.
    bool IndexRead() const;
    // The chosen section's index was asked for and could not be read (an
    // error, a time-out, an answer cut short; not a section without one):
    // nothing is known of what the section holds.
    bool IndexUnreadable() const;
    // The entries of the index read; reads it only if it was never asked
    // for in this section.
    const std::vector<std::string>& IndexEntries();
    const std::vector<std::string>& IndexLines() const { return indexLines_; }
    bool IndexHasEntry(const std::string& name) const;
    void RemoveIndexEntry(const std::string& name);
    void AddIndexEntry(const std::string& name, const std::string& linkLines, int version, std::int64_t size);
    int Publish(const std::string& fileName, const std::string& title, int version);
    int PublishFile(int version, const std::string& name, const std::string& fileName, const std::string& title);
    int DeleteHypertext(const std::string& name);
    std::int64_t QuotaBytes() const;
    std::int64_t FreeBytes();

    static const char* CrawlerAgent();

private:
    struct Request;
    int StartRequest(std::shared_ptr<Request> request);
    static void RunRequest(const std::shared_ptr<Request>& request);
    void Complete(const std::shared_ptr<Request>& request);
    int RunAction(const std::string& action, const std::string& parameter, std::shared_ptr<TStream> data);
    bool ValidSection() const;
    void SetStatus(int code, const std::string& text) {
        status_ = code;
        statusText_ = text;
    }
    void ChangeSetting(std::string& field, const std::string& value);
    void ShowBar();
    void HideBar();
    void ClearIndex();
    // The entry's marker line, dated now.
    static std::string EntryMarker(const std::string& name, int version, std::int64_t size);
    void SetTrace(const std::string& text);
    // The index a section without one starts from: the server's template
    // when it comes whole, else the built-in one; 0 when stopped.
    int TemplateLines(std::vector<std::string>& lines);
    // The chosen section's index as the server holds it now (read again,
    // the copy kept here following it), or the template when it has none;
    // otherwise the failed read's status.
    int CurrentIndexLines(std::vector<std::string>& lines);

    std::string server_, port_ = "80", user_ = "user unknown", proxy_, cgiUpURL_;
    int status_ = 0;
    std::string statusText_ = "Error unknown!";
    bool busy_ = false;
    bool failed_ = false;
    std::vector<TOndixRight> rights_;
    bool rightsLoaded_ = false;
    int chosen_ = -1;
    std::vector<std::string> indexLines_;
    std::vector<std::string> indexNames_;
    int cachedSection_ = -1;
    // The section whose list was last asked for, and the answer's status:
    // a read that failed is not repeated by every figure that needs the
    // list, only by the user's next command.
    int triedSection_ = -1;
    int indexStatus_ = 0;
    // Publish has just read the list for the PublishFile it calls.
    bool indexJustRead_ = false;

    std::thread worker_;
    std::shared_ptr<Request> running_;
    std::uint64_t generation_ = 0;
    QEventLoop* loop_ = nullptr;

    mutable std::mutex traceMutex_;
    std::string trace_;
    std::int64_t done_ = 0, total_ = 0;
};

}  // namespace tavora
