// A blocking FTP client: one control connection, a data connection per
// transfer (PASV or PORT), one request per call.
//
// Requests run on one thread at a time; Abort may come from any thread and
// ends the running wait at once. Failures are reply codes: a socket failure,
// a time-out or a broken reply is 500 with the error text, an argument the
// client will not send is 501, an aborted request 0. Each wait is bounded by
// Timeout seconds, and each reply and each download by the lowest pace of
// every client (fewer than LowSpeedBytes in Timeout seconds ends it), so a
// long listing or file that keeps coming goes on however long it takes and
// one that drips is ended. A data connection that fails while the control
// connection holds ends with the server's own reply to the transfer (426
// and the like).
// In active mode only a data connection from the server's address is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Sockets.h"
#include "platform/Streams.h"
#include "publish/tcpip.h"
#include "publish/uFtpReply.h"

namespace tavora {

class TFtpClient {
public:
    TFtpClient();
    virtual ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    std::string HostName;
    std::string Port = "21";
    std::string UserName;
    std::string PassWord;
    std::string HostDirName;    // CWD
    std::string HostFileName;   // RETR, STOR, LIST, MKD, RMD, DELE, old name of a rename
    std::string LocalFileName;  // new name of a rename
    TStream* LocalStream = nullptr;
    bool Binary = true;
    bool Passive = true;
    int Timeout = 30;  // seconds per wait; 0 or less: no limit
    // Fewer bytes than this in Timeout seconds of a reply or a download end
    // it as a time-out.
    std::int64_t LowSpeedBytes = 1024;
    // The most bytes a RETR or LIST writes to LocalStream; 0: no limit.
    std::int64_t FetchLimit = 0;

    std::function<void(std::int64_t bytes)> OnProgress;
    // The server greeted: the session is there (not yet logged in).
    std::function<void()> OnSessionConnected;
    std::function<void()> OnSessionClosed;
    // Commands (level 0, "PASS ****" for the password) and reply lines (1).
    TTraceProc OnTrace;

    int StatusCode() const { return status_; }
    // The texts of the last reply without their codes (CR LF between lines),
    // or the text of the failure.
    const std::string& ErrorMessage() const { return text_; }
    // The folder named by the last PWD reply.
    const std::string& DirResult() const { return dirResult_; }
    // The last request ended because the control connection could not be
    // made or broke (the host unknown, refused, reset, silent): the status is
    // 500 with the system's text, and no reply of the server is behind it.
    bool ConnectionFailed() const { return connectionFailed_; }
    // The last request ended because the server's reply or the data of a
    // transfer did not come, or came too slowly (the connection was made):
    // the text says which, as every client does. The connection is closed,
    // as after a failure.
    bool TimedOut() const { return timedOut_; }

    // The control connection is open. A connection the server has closed
    // while idle is noticed here: it is closed and OnSessionClosed fires.
    bool Connected();

    // The requests; each returns StatusCode().
    int Open();  // connection, USER, PASS
    int Quit();
    int TypeSet();
    int Pwd();
    int Cwd();
    int Mkd();
    int Rmd();
    int Dele();
    int RenameFile();
    int Get();  // RETR HostFileName into LocalStream
    int Put();  // STOR HostFileName from LocalStream's position
    int Dir();  // LIST [HostFileName] into LocalStream

    // Ends the running request (any thread); its connections are closed.
    void Abort();
    bool Aborting() const { return abort_.IsSet(); }
    // Closes both connections; then new requests may run. Owner thread only,
    // when no request runs.
    void CloseAfterAbort();

private:
    int Fail(int code, const std::string& text);
    int Aborted();
    // started: part of a reply had come when the wait ended.
    int SocketFailure(int error, bool started = false);
    // As above; timeOutText tells the user a time-out.
    int SocketFailure(int error, const std::string& timeOutText);
    // Status 500 with `text`, marked as no connection to the server.
    int ConnectionFailure(const std::string& text);
    // The data connection failed with error while the control connection
    // still stands: the server's reply to the transfer is the outcome. A
    // time-out is told with timeOutText.
    int DataFailure(int error, const std::string& timeOutText);
    // One receive, its wait bounded by the lowest pace too.
    long Receive(int fd, char* buffer, std::size_t size, int& error);
    int PaceMs() const { return Timeout > 0 ? Timeout * 1000 : 0; }
    // The server's data connection in active mode; -1 with error set.
    int AcceptFromServer(int& error);
    int Command(const std::string& verb, const std::string& argument, bool withArgument);
    int ReadReply();
    // One line of the control connection: Line, or TooLong, or Cut with the
    // failure in error (ECONNRESET when the server closed).
    TLineReader::TResult ReadLine(std::string& line, int& error);
    int Simple(const std::string& verb, const std::string& argument, bool withArgument = true);
    int Transfer(const std::string& verb, const std::string& argument, bool upload);
    int OpenDataConnection(int& data, int& listener);
    void CloseControl();
    net::TWaitOptions Wait() const;
    void Trace(const std::string& s, TTraceLevel level);
    void SetSocket(int& slot, int value);

    int ctrl_ = -1;
    int data_ = -1;
    int listener_ = -1;
    std::mutex socketMutex_;  // Abort against closing
    net::TAbortSignal abort_;
    TLineReader reader_;  // control bytes received, not yet a line
    TAnswerPace pace_;    // of the reply or the download being read
    int status_ = 0;
    std::string text_;
    bool connectionFailed_ = false;
    bool timedOut_ = false;
    bool replied_ = false;  // the status is that of a reply read whole
    std::string dirResult_;
    TFtpReplyParser parser_;
};

}  // namespace tavora
