/*
 * Runs the HTTP client T_Http against servers on the local machine and compares the exact bytes it
 * sends, the body it writes to OutStream and the text of the ETcpIpError it throws. A test sets
 * the public fields first, then calls Run or Post, and reads StatusCode, the output stream and the
 * list of requests the HttpServer recorded. The chunk test skips the connection step: it hands
 * T_Http one end of a socket pair and calls ReadAnswer and ReadBody itself. ParseUrl, which splits
 * an address into its parts, is checked on its own with a table.
 */
#include <QCoreApplication>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Sockets.h"
#include "platform/Tls.h"
#include "publish/tcpip.h"
#include "tests/TestMain.h"
#include "tests/publish/TestServers.h"

TAVORA_TEST_APPLICATION(QCoreApplication);

using namespace tavora;

namespace {

using testkit::HttpServer;

// Ends with its own line break, so a request that closes with Accept + "\r\n" has the empty line
// that ends the headers. The Post test puts more header lines after it instead.
const std::string Accept =
    "Accept: text/html, text/plain, image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";

TEST(ParseUrl, SplitsAddresses) {
    struct Case {
        const char *url, *protocol, *user, *password, *host, *port, *path;
    } cases[] = {
        {"http://www.example.com/a/b.htm?x=1", "http", "", "", "www.example.com", "", "/a/b.htm?x=1"},
        {"http://www.example.com", "http", "", "", "www.example.com", "", ""},
        {"https://host:8443/p", "https", "", "", "host", "8443", "/p"},
        {"ftp://joe:pw@host:21/dir/", "ftp", "joe", "pw", "host", "21", "/dir/"},
        {"ftp://joe@host/x", "ftp", "joe", "", "host", "", "/x"},
        {"http://a:b@host/x", "http", "a", "b", "host", "", "/x"},
        {"MailTo:someone@example.com", "mailto", "someone", "", "example.com", "", ""},
        {"www.example.com/index.htm", "", "", "", "www.example.com", "", "/index.htm"},
        {"proxy:3128", "", "", "", "proxy", "3128", ""},
        {"", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Filled with "x" so that a part ParseUrl leaves untouched shows up as a failure. The row
        // with the empty address passes only if all six strings are cleared.
        std::string protocol = "x", user = "x", password = "x", host = "x", port = "x", path = "x";
        ParseUrl(c.url, protocol, user, password, host, port, path);
        EXPECT_EQ(protocol, c.protocol) << c.url;
        EXPECT_EQ(user, c.user) << c.url;
        EXPECT_EQ(password, c.password) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

TEST(Http, RunSendsHeadThenGetAndReadsTheBody) {
    HttpServer server;
    ASSERT_NE(server.port(), 0);
    T_Http http;
    TMemoryStream out;
    http.Agent = "TAVORA[]";
    http.URL = server.url("");
    http.OutStream = &out;
    http.Run();
    const std::vector<std::string> expected = {
        "HEAD / HTTP/1.0\r\nUser-Agent: TAVORA[]\r\n" + Accept + "\r\n",
        "GET / HTTP/1.0\r\nUser-Agent: TAVORA[]\r\n" + Accept + "\r\n",
    };
    EXPECT_EQ(server.Requests(), expected);
    EXPECT_EQ(http.StatusCode, 200);
    EXPECT_EQ(http.StatusText, "OK");
    EXPECT_EQ(http.ContentType, "text/plain");
    EXPECT_EQ(out.Bytes(), "hello GET /");
    // "hello GET /" is 5 + 1 + 3 + 1 + 1 = 11 bytes, so the announced length agrees with the body
    // that arrived.
    EXPECT_EQ(http.ContentLength, 11);
}

TEST(Http, PostSendsBothStreamsWithTheirLengthAndReportsProgress) {
    HttpServer server;
    T_Http http;
    // The sizes differ so that the two streams can be told apart in the progress reports, and the
    // letters so that their order shows in the body.
    TMemoryStream first(std::string(100, 'a')), second(std::string(20, 'b')), out;
    http.Agent = "TAVORA[]";
    http.Sender = "me@example.com";
    http.Reference = "http://ref.example/";
    http.NoCache = true;
    http.ContentTypePost = "application/octet-stream";
    http.URL = server.url("/cgi/post?x");
    http.PostStream = &first;
    http.PostStream2 = &second;
    http.OutStream = &out;
    std::vector<std::pair<int, int>> progress;
    http.OnDataTxRx = [&](void*, T_ftp_mode mode, int bytes, int total) {
        // The callback takes a mode, and only upload reports are kept; anything reported for the
        // answer would otherwise mix into the expected list.
        if (mode == tftp_upload) progress.emplace_back(bytes, total);
    };
    http.Post();
    const std::string expected =
        "POST /cgi/post?x HTTP/1.0\r\nFrom: me@example.com\r\nReferer: http://ref.example/\r\n"
        "User-Agent: TAVORA[]\r\nPragma: no-cache\r\n" +
        Accept +
        "Content-Length: 120\r\nContent-Type: application/octet-stream\r\n"
        "Content-Encoding: binary120\r\n\r\n" +
        std::string(100, 'a') + std::string(20, 'b');
    // HeadFirst is left at its default, which makes Run send a HEAD in the test above; Post still
    // sends a single request.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], expected);
    // The byte count runs on across both streams and the total is their sum from the start: 100 of
    // 120 after the first stream, 120 of 120 after the second.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{100, 120}, {120, 120}}));
    EXPECT_EQ(out.Bytes(), "hello POST /cgi/post?x");
}

TEST(Http, BrowserAgentSendsHostAndLanguageLines) {
    HttpServer server;
    T_Http http;
    // An agent that looks like a browser's adds the Host, Accept-Language and Accept-Charset
    // lines; "TAVORA[]" in the tests above gets none of them. No OutStream is set here, and Run
    // must manage without one.
    http.Agent = "Mozilla/5.0 (X11)";
    http.HeadFirst = false;
    http.URL = server.url("/p.htm");
    http.Run();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0],
              "GET /p.htm HTTP/1.0\r\nUser-Agent: Mozilla/5.0 (X11)\r\nHost: 127.0.0.1\r\n"
              "Accept-Language: en-us,en\r\nAccept-Charset: ISO-8859-1,utf-8\r\n" +
                  Accept + "\r\n");
}

TEST(Http, ThroughAProxyTheRequestCarriesTheWholeAddress) {
    HttpServer proxy;
    T_Http http;
    TMemoryStream out;
    http.Proxy = "127.0.0.1:" + std::to_string(proxy.port());
    http.HeadFirst = false;
    http.URL = "www.example.invalid/page.htm";
    http.OutStream = &out;
    http.Run();
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0], "GET http://www.example.invalid/page.htm HTTP/1.0\r\n" + Accept + "\r\n");
    EXPECT_EQ(out.Bytes(), "hello GET http://www.example.invalid/page.htm");

    // The proxy would see a secure request in clear: refused, nothing sent.
    T_Http secure;
    secure.Proxy = http.Proxy;
    secure.URL = "https://www.example.invalid/page.htm";
    EXPECT_THROW(secure.Run(), ETcpIpError);
    // Still the one request from the plain case above: the refusal comes before anything reaches
    // the proxy.
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST(Http, HeadFirstFollowsALocationToAnotherServer) {
    HttpServer first, second;
    T_Http http;
    TMemoryStream out;
    // The path carries the second server's port, which tells the first server where its Location
    // should point.
    http.URL = first.url("/redirect/" + std::to_string(second.port()) + "/moved.htm");
    http.OutStream = &out;
    http.Run();
    ASSERT_EQ(first.Requests().size(), 1u);
    EXPECT_EQ(first.Requests()[0].substr(0, 5), "HEAD ");
    // The redirect is settled by the HEAD alone. The second server gets the GET directly, with no
    // HEAD of its own, and the first never sees a GET.
    ASSERT_EQ(second.Requests().size(), 1u);
    EXPECT_EQ(second.Requests()[0], "GET /moved.htm HTTP/1.0\r\n" + Accept + "\r\n");
    EXPECT_EQ(http.StatusCode, 200);
    EXPECT_EQ(out.Bytes(), "hello GET /moved.htm");
}

TEST(Http, ErrorStatusIsNoExceptionAndTheUnreadHeadersLeadTheBody) {
    HttpServer server;
    T_Http http;
    TMemoryStream out;
    http.HeadFirst = false;
    http.URL = server.url("/missing");
    http.OutStream = &out;
    EXPECT_NO_THROW(http.Run());
    EXPECT_EQ(http.StatusCode, 404);
    EXPECT_EQ(http.StatusText, "Not Found");
    // After a 404 status line the header lines are not parsed. ContentType therefore stays empty,
    // and the same Content-Type line turns up at the head of the output stream below.
    EXPECT_TRUE(http.ContentType.empty());
    EXPECT_EQ(out.Bytes(), "Content-Type: text/html\r\nX-Later: unread\r\n\r\n<p>gone</p>");
}

// A request that got no complete, valid answer is an error that says what
// happened; it never passes for a status.
TEST(Http, MisbehavingServersAreErrorsNotStatuses) {
    HttpServer server;
    ASSERT_GT(server.port(), 0);
    struct Case {
        const char* path;
        // True only where the failure lies between the two requests: the HEAD is answered, the GET
        // is not.
        bool headFirst;
        std::string error;
    } cases[] = {
        {"/short", false, "The answer from 127.0.0.1 ended after 10 of the 100 bytes it announced"},
        {"/bodyonly", false, "The server 127.0.0.1 did not answer with a valid status line: \"hello without headers\""},
        {"/badstatus", false, "The server 127.0.0.1 did not answer with a valid status line: \"HTTP/1.1 2000000 OK\""},
        {"/cutheaders", false, "The server 127.0.0.1 closed the connection before the end of its answer"},
        {"/longheader", false, "The server 127.0.0.1 sent a line longer than 65536 bytes in its answer"},
        {"/nothing", false, "The server 127.0.0.1 closed the connection without an answer"},
        // The HEAD's 200 is no answer to the GET.
        {"/headonly", true, "The server 127.0.0.1 closed the connection without an answer"},
        // A body that never ends meets the request's deadline.
        {"/slow", false, "The server 127.0.0.1 did not end its answer in 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (bool post : {false, true}) {
            // Post sends no HEAD, so a case that depends on one has nothing to show there.
            if (post && c.headFirst) continue;
            T_Http http;
            TMemoryStream body(std::string("a=1")), out;
            http.HeadFirst = c.headFirst;
            http.URL = server.url(c.path);
            http.OutStream = &out;
            http.PostStream = &body;
            // The limit is shortened for this path only, so the test does not wait long; 1000 ms
            // is the "1 s" in the expected text. The other cases keep the default and must fail
            // for their own reason.
            if (std::string(c.path) == "/slow") http.LowSpeedMs = 1000;
            try {
                post ? http.Post() : http.Run();
                ADD_FAILURE() << "no error, status " << http.StatusCode;
            } catch (const ETcpIpError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            // Where no valid status line came, the code must be 0. For "/headonly" this means the
            // 200 from the HEAD is wiped before the GET. The other cases fail after the status
            // line, so their code is not checked.
            if (c.error.find("status line") != std::string::npos ||
                c.error.find("without an answer") != std::string::npos)
                EXPECT_EQ(http.StatusCode, 0);
        }
    }
}

// An answer in chunks is read as HTTP/1.1 defines it: the chunks decoded,
// their extensions and the trailer left out, any length beside them no
// bound. One cut short, malformed, past the bound or in a coding that is not
// read is an error that says so, never a body.
TEST(Http, ChunkedAnswersAreDecodedOrRefused) {
    // The head most cases share; what a case appends starts directly with the first chunk size. In
    // "whole" the sizes 5, 1 and A (hexadecimal, 10) give "hello", a space and ten digits, 16
    // bytes in all. The trailer line X-Sum and the text "after" must not reach the body.
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::string answer;
        // One string serves both outcomes because a body is compared with "body: " in front. A
        // case that should fail but yields a body therefore mismatches without a separate check.
        // Sizes are hexadecimal: two chunks of 258 are 600 bytes each, and their sum of 1200
        // passes the bound of 1000 although neither does alone. The 17-digit size is 2 to the
        // 64th, which would wrap to 0 in 64 bits, so it must be refused and not taken for the last
        // chunk. Twenty digits with leading zeros are still a plain 5.
        std::string result;  // the body, or the error
    } cases[] = {
        {"whole", chunked + "5;name=\"x\"\r\nhello\r\n1 \r\n \r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\nafter",
         "body: hello 0123456789"},
        {"a length beside the chunks",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding:  Chunked \r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "body: hello"},
        {"bare line ends", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nok\n0\n\n", "body: ok"},
        {"cut inside a chunk", chunked + "5\r\nhello\r\n9\r\nwor",
         "The answer from 127.0.0.1 ended after 8 bytes, before the end of its chunks"},
        {"cut before the last chunk", chunked + "5\r\nhello\r\n",
         "The answer from 127.0.0.1 ended after 5 bytes, before the end of its chunks"},
        {"cut in the trailer", chunked + "5\r\nhello\r\n0\r\n",
         "The answer from 127.0.0.1 ended after 5 bytes, before the end of its chunks"},
        {"no size", chunked + "zz\r\nhello\r\n0\r\n\r\n", "The server 127.0.0.1 sent an invalid chunk size: \"zz\""},
        {"a negative size", chunked + "-5\r\nhello\r\n0\r\n\r\n",
         "The server 127.0.0.1 sent an invalid chunk size: \"-5\""},
        {"a size with more after it", chunked + "5x\r\nhello\r\n0\r\n\r\n",
         "The server 127.0.0.1 sent an invalid chunk size: \"5x\""},
        {"a chunk longer than its size", chunked + "3\r\nhello\r\n0\r\n\r\n",
         "The server 127.0.0.1 sent a chunk longer than its size of 3 bytes"},
        {"a size past the bound", chunked + "7fffffffffffffff\r\nhello\r\n", "The answer is longer than 1000 bytes"},
        // A size no 63 bits hold is no size, not a long body.
        {"a size of 17 digits", chunked + "10000000000000000\r\nhello\r\n",
         "The server 127.0.0.1 sent an invalid chunk size: \"10000000000000000\""},
        {"a size of 18 digits", chunked + "ffffffffffffffffff\r\nhello\r\n",
         "The server 127.0.0.1 sent an invalid chunk size: \"ffffffffffffffffff\""},
        {"a small size with many leading zeros", chunked + "00000000000000000005\r\nhello\r\n0\r\n\r\n", "body: hello"},
        {"chunks past the bound", chunked + "258\r\n" + std::string(600, 'a') + "\r\n258\r\n" + std::string(600, 'b'),
         "The answer is longer than 1000 bytes"},
        {"another coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxyz",
         "The server 127.0.0.1 sent its answer in a transfer coding that is not read: \"gzip\""},
        {"chunked, then another coding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n0\r\n\r\n",
         "The server 127.0.0.1 sent its answer in a transfer coding that is not read: \"chunked, gzip\""},
        {"an HTTP/1.0 answer in chunks", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "The server 127.0.0.1 sent an HTTP/1.0 answer with a transfer coding: \"chunked\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // The whole answer goes into the socket's buffer before anything reads it, which works
        // because the answers are small. Closing this end afterwards gives the reader an end of
        // stream right after the last byte, as the cases that are cut short need.
        ASSERT_EQ(::send(pair[1], c.answer.data(), c.answer.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.answer.size()));
        ::close(pair[1]);
        T_Http http;
        TMemoryStream out;
        // No URL is parsed on this path, so the name that appears in the error texts has to be set
        // by hand.
        http.Hostname = "127.0.0.1";
        http.TimeoutMs = 20000;
        http.MaxDataBytes = 1000;
        http.OutStream = &out;
        http.Attach(pair[0]);
        try {
            // ReadAnswer has to come first: it takes the status line and headers, from which
            // ReadBody knows that the body is in chunks.
            http.ReadAnswer();
            http.ReadBody();
            EXPECT_EQ("body: " + out.Bytes(), c.result);
            // Minus one stands for no known length. It also holds for the case that sends
            // "Content-Length: 3" beside its chunks, where the five bytes of "hello" are all kept.
            EXPECT_EQ(http.ContentLength, -1);
        } catch (const ETcpIpError& e) {
            EXPECT_EQ(std::string(e.what()), c.result);
        }
    }
}

// A silent server: the single wait's bound ends the request and says so.
TEST(Http, NoAnswerInTheTimeIsATimeOut) {
    std::uint16_t port = 0;
    // The socket listens but is never accepted from. The system completes the connection from the
    // backlog, so connecting succeeds and it is the wait for the answer that runs out, after 300
    // ms, shown as "0.3 s".
    int silent = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    ASSERT_GE(silent, 0);
    T_Http http;
    http.TimeoutMs = 300;
    http.HeadFirst = false;
    http.URL = "http://127.0.0.1:" + std::to_string(port) + "/";
    try {
        http.Run();
        ADD_FAILURE() << "no error";
    } catch (const ETcpIpError& e) {
        EXPECT_EQ(std::string(e.what()), "No answer from the server 127.0.0.1 in 0.3 s");
    }
    EXPECT_EQ(http.StatusCode, 0);
    net::CloseSocket(silent);
}

TEST(Http, LineBreaksInAnyFieldSendNothing) {
    HttpServer server;
    struct Case {
        const char* name;
        // A plain function pointer is enough since the lambdas capture nothing. The two path cases
        // append to URL, so the address must be set before this is called.
        void (*set)(T_Http&);
    } cases[] = {
        {"path", [](T_Http& h) { h.URL += "/a\r\nX-Evil: 1"; }},
        {"path NUL", [](T_Http& h) { h.URL += std::string("/a\0b", 4); }},
        {"sender", [](T_Http& h) { h.Sender = "me\nX: 1"; }},
        {"agent", [](T_Http& h) { h.Agent = "TAVORA\r"; }},
        {"referer", [](T_Http& h) { h.Reference = "http://x/\r\n"; }},
        {"content type", [](T_Http& h) { h.ContentTypePost = "text/plain\r\nX: 1"; }},
        {"authorization", [](T_Http& h) { h.Authorization = "Basic x\r\n"; }},
    };
    for (const Case& c : cases) {
        for (bool post : {false, true}) {
            T_Http http;
            TMemoryStream body(std::string("a=1\r\n"));
            http.URL = server.url("");
            c.set(http);
            http.PostStream = &body;
            // Each field is tried with both calls, so Run must also refuse a bad ContentTypePost
            // although a GET has no body to describe.
            EXPECT_THROW(post ? http.Post() : http.Run(), ETcpIpError) << c.name;
        }
    }
    // Checked once after the loops, so it covers all 14 attempts: seven fields, each with Run and
    // Post.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Https, ATrustedServerGetsTheRequestAnUntrustedOneNothing) {
    // The steps below share this server and depend on their order: first its certificate is
    // unknown, then it is trusted, then it is trusted but reached under the wrong name. The
    // request count carries over from one step to the next.
    HttpServer server(true);
    ASSERT_NE(server.port(), 0);
    {
        T_Http http;
        TMemoryStream out;
        http.HeadFirst = false;
        http.URL = server.url("/secure.htm", "https", "localhost");
        http.OutStream = &out;
        // The system's trust store does not know the test's certificate.
        try {
            http.Run();
            ADD_FAILURE() << "no error";
        } catch (const ETcpIpError& e) {
            EXPECT_NE(std::string(e.what()).find("not trusted"), std::string::npos) << e.what();
        }
        // The refusal must come during the TLS handshake, before the request with its path and
        // headers is sent.
        EXPECT_TRUE(server.Requests().empty());
    }
    net::SetTlsTrustFile(server.certificate());
    // The trust file is set through a free function and not on one T_Http, so it would outlast
    // this test. The destructor resets it on any way out of the test, including an exception.
    struct Restore {
        ~Restore() { net::SetTlsTrustFile(""); }
    } restore;
    {
        T_Http http;
        TMemoryStream out;
        http.URL = server.url("/secure.htm", "https", "localhost");
        http.OutStream = &out;
        http.Run();
        EXPECT_EQ(http.StatusCode, 200);
        EXPECT_EQ(out.Bytes(), "hello GET /secure.htm");
        // HeadFirst is left at its default here, so the two requests are the HEAD and the GET.
        EXPECT_EQ(server.Requests().size(), 2u);
    }
    {
        // Trusted, but the certificate names another host.
        net::SetResolver([](const std::string&) { return std::optional<std::uint32_t>(htonl(INADDR_LOOPBACK)); });
        T_Http http;
        http.HeadFirst = false;
        http.URL = server.url("/x", "https", "other.example");
        try {
            http.Run();
            ADD_FAILURE() << "no error";
        } catch (const ETcpIpError& e) {
            EXPECT_NE(std::string(e.what()).find("not trusted"), std::string::npos) << e.what();
        }
        // The resolver is also set through a free function, so it is put back before the step
        // ends.
        net::SetResolver({});
        // The same two requests as before: the server saw nothing of "/x".
        EXPECT_EQ(server.Requests().size(), 2u);
    }
}

}  // namespace
