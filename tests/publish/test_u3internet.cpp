#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "publish/u3internet.h"
#include "tests/TestMain.h"
#include "tests/publish/OndixServer.h"

TAVORA_TEST_APPLICATION(QCoreApplication);

namespace tavora {
namespace {

// A loopback port that was free a moment ago and that nobody listens on now.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

using testkit::OndixAnswers;
using testkit::OndixServer;

TEST(OndixCrypto, KnownAnswersAgreeWithTheServersOwnCode) {
    const unsigned char bytes[] = {0x3C, 0x00};
    EXPECT_EQ(NibbleLetters(bytes, 1), "MD");
    EXPECT_EQ(NibbleLetters(bytes + 1, 1), "AA");
    EXPECT_EQ(EncryptNewPassword("newpass1", "oldpass"), "OIACANLJEOEJNLLNPBDONJLMEJMAIFDF");
    // MD5("pw18") has a zero among its first 8 bytes: the key takes 1 there.
    EXPECT_EQ(EncryptNewPassword("newpass1", "pw18"), "IOHFBLDJGOHLGDJHCDIEAGOFNOEEDBHH");
    EXPECT_EQ(ChallengeResponse("0123456789ABCDEF0123456789ABCDEF"
                                "secret"),
              "GBEEHNGPMCDGLGDFFCKFNFICJGGABDMI");
    // Beyond 16 characters only the first 16 count.
    EXPECT_EQ(EncryptNewPassword("0123456789abcdefXYZ", "k"), EncryptNewPassword("0123456789abcdef", "k"));

    QProcess python;
    python.start("/usr/bin/python3", {TAVORA_TEST_DATA "/ondix_server.py", "--known"});
    ASSERT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.readAllStandardOutput().toStdString(),
              "MD AA\nOIACANLJEOEJNLLNPBDONJLMEJMAIFDF\nIOHFBLDJGOHLGDJHCDIEAGOFNOEEDBHH\n"
              "GBEEHNGPMCDGLGDFFCKFNFICJGGABDMI\n");
}

TEST(OndixRights, LinesOfTheUserOnly) {
    struct Case {
        const char* line;
        std::size_t count;
        const char* base;
        const char* path;
        const char* description;
        std::int64_t quota;
    };
    const Case cases[] = {
        {"bob base1 docs/a/ Main section;;2048", 1, "base1", "docs/a/", " Main section", 2048},
        {"bob base1 docs/a/ Main section", 1, "base1", "docs/a/", " Main section", 0},
        {"bob base1 docs/a/ Main;;x", 1, "base1", "docs/a/", " Main", 0},
        {"bob  b   p ;;x", 1, "b", "p", " ", 0},
        {"bob base1", 1, "base1", "", "", 0},
        {"bob", 1, "", "", "", 0},
        {"bob b p big;;3145728", 1, "b", "p", " big", 3145728},  // 3 GB in KB
        {"bobby base9 sec9/ Not bob's", 0, "", "", "", 0},
        {"bo base9 sec9/ x", 0, "", "", "", 0},
        {";;x", 0, "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto rights = ParseRights(std::string(c.line) + "\r\n", "bob");
        ASSERT_EQ(rights.size(), c.count);
        if (!c.count) continue;
        EXPECT_EQ(rights[0].base, c.base);
        EXPECT_EQ(rights[0].path, c.path);
        EXPECT_EQ(rights[0].description, c.description);
        EXPECT_EQ(rights[0].quota, c.quota);
    }
}

std::vector<std::string> Template() { return SplitLines(BuiltInIndexTemplate()); }

std::string Link(const std::string& name) { return "<LI><A HREF=\"u/" + name + "\">\r\nT</A>\r\n"; }

TEST(OndixIndex, EditsKeepEntriesInPlace) {
    // Into the template: just before the end marker.
    auto lines = Template();
    AddIndexEntryTo(lines, "a.okw", Link("a.okw"), "<!=a.okw\"10\"1\"d>");
    AddIndexEntryTo(lines, "b.okw", Link("b.okw"), "<!=b.okw\"20\"1\"d>");
    AddIndexEntryTo(lines, "HomePage1.okw", Link("homepage1.okw"), "<!=homepage1.okw\"5\"1\"d>");
    EXPECT_EQ(IndexEntryNamesOf(lines),
              (std::vector<std::string>{"homepage1.okw\"5\"1\"d", "a.okw\"10\"1\"d", "b.okw\"20\"1\"d"}));
    const std::string text = JoinIndexLines(lines);
    EXPECT_NE(text.find("<!=b.okw\"20\"1\"d>\r\n" + Link("b.okw") + "\r\n<!/listaondixtesti>\r\n"), std::string::npos);
    EXPECT_EQ(text.rfind("<HEAD><TITLE>List</TITLE></HEAD>\r\n", 0), 0u);

    // Replacing: the old entry's lines go, the new one comes last.
    EXPECT_TRUE(IndexLinesHaveEntry(lines, "A.OKW"));
    EXPECT_FALSE(IndexLinesHaveEntry(lines, "a.ok"));
    RemoveIndexEntryFrom(lines, "a.okw");
    AddIndexEntryTo(lines, "a.okw", Link("a.okw"), "<!=a.okw\"11\"2\"d>");
    EXPECT_EQ(IndexEntryNamesOf(lines),
              (std::vector<std::string>{"homepage1.okw\"5\"1\"d", "b.okw\"20\"1\"d", "a.okw\"11\"2\"d"}));

    // A missing entry changes nothing; the last entry goes up to the end marker.
    const auto before = lines;
    RemoveIndexEntryFrom(lines, "zz.okw");
    EXPECT_EQ(lines, before);
    RemoveIndexEntryFrom(lines, "a.okw");
    EXPECT_EQ(JoinIndexLines(lines).find("a.okw"), std::string::npos);
    EXPECT_NE(JoinIndexLines(lines).find("b.okw\"20\"1\"d>\r\n" + Link("b.okw") + "\r\n<!/listaondixtesti>"),
              std::string::npos);

    // Lines without markers: the entry goes before the last line.
    std::vector<std::string> bare{"x", "y"};
    AddIndexEntryTo(bare, "c.okw", "L", "M");
    EXPECT_EQ(bare, (std::vector<std::string>{"x", "M", "L", "y"}));
}

TEST(OndixIndex, FreeBytesCountsNumericSizes) {
    EXPECT_EQ(FreeBytesOf(100 * 1024, {"a.okw\"1000\"1\"d", "b.okw\"x\"1\"d", "c.okw"}), 101400);
    EXPECT_EQ(FreeBytesOf(0, {"a.okw\"1000\"1\"d"}), -1000);
    const std::int64_t threeGb = 3ll * 1024 * 1024 * 1024;
    EXPECT_EQ(FreeBytesOf(threeGb, {"a.okw\"2147483648\"1\"d"}), threeGb - 2147483648ll);
}

TEST(OndixIndex, GeneratedHtmlCannotEndTheList) {
    EXPECT_EQ(HtmlEscape("<!/listaondixtesti><b>\"&"), "&lt;!/listaondixtesti&gt;&lt;b&gt;&quot;&amp;");
    const std::string page = RedirectPage("T<", "http://h/a\"b");
    EXPECT_EQ(
        page,
        "<HTML>\r\n<HEAD><TITLE>T&lt;</TITLE>\r\n<META HTTP-EQUIV=\"refresh\" CONTENT=\"0;URL=http://h/a&quot;b\">"
        "\r\n</HEAD><BODY>\r\n<!H1><A HREF=\"http://h/a&quot;b\">\r\nCLIC!\r\n</A><!/H1></BODY>");
    for (const char* bad : {"", "a\"b.okw", "a<b.okw", "a>b", "a\rb", "a/b", "..", "a\\b"})
        EXPECT_FALSE(PublishableName(bad)) << bad;
    EXPECT_TRUE(PublishableName("home page.okw"));
}

// ---- Against the test server -----------------------------------------------------

struct Client {
    explicit Client(OndixServer& server) {
        comm.SetServer("127.0.0.1");
        comm.SetPort(std::to_string(server.port()));
        comm.SetUser("bob");
        comm.SetCgiUpURL(server.UpUrl());
        comm.CgiParseURL = "http://127.0.0.1/cgi/ondixd.dll";
        comm.Pass = "secret";
        comm.TimeoutMs = 20000;
    }
    TOndix3Comm comm;
};

std::string WriteLocal(const QTemporaryDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(OndixClient, RightsSectionsAndCommands) {
    OndixServer server;
    Client c(server);
    ASSERT_EQ(c.comm.LoadRights(), 200);
    ASSERT_EQ(c.comm.Rights().size(), 2u);
    EXPECT_EQ(c.comm.Rights()[0].description, " Main section");
    EXPECT_EQ(c.comm.Rights()[1].base, "base2");

    // Without a section: PutFile refuses, ChangePassword sends an empty base.
    EXPECT_EQ(c.comm.PutFile("x", std::make_shared<TMemoryStream>("x")), -4);
    EXPECT_TRUE(server.Commands().empty());
    ASSERT_EQ(c.comm.ChangePassword("newpass1"), 200);
    EXPECT_EQ(server.Password("bob"), "newpass1");
    EXPECT_EQ(server.Log().back()["base"].toString(), "");
    c.comm.Pass = "newpass1";

    c.comm.SelectSection(0);
    EXPECT_EQ(c.comm.SectionUrl(), "http://127.0.0.1:" + std::to_string(server.port()) + "/sec1/");
    EXPECT_EQ(c.comm.QuotaBytes(), 2048 * 1024);
    ASSERT_EQ(c.comm.PutFile("f.bin", std::make_shared<TMemoryStream>(std::string("a\0b", 3))), 200);
    EXPECT_EQ(server.File("sec1/f.bin"), std::string("a\0b", 3));
    EXPECT_TRUE(server.Log().back()["data_ok"].toBool());
    EXPECT_EQ(server.Log().back()["agent"].toString(), "Ondix3.0");
    EXPECT_EQ(server.Log().back()["type"].toString(), "application/octet-stream");
    ASSERT_EQ(c.comm.DeleteFile("f.bin"), 200);
    EXPECT_FALSE(server.Exists("sec1/f.bin"));

    // Same server text keeps the rights, another drops them.
    c.comm.SetServer("127.0.0.1");
    EXPECT_TRUE(c.comm.RightsLoaded());
    c.comm.SetServer("localhost");
    EXPECT_FALSE(c.comm.RightsLoaded());
    EXPECT_EQ(c.comm.ChosenSection(), -1);
}

TEST(OndixClient, FailuresBecomeStatusCodes) {
    OndixServer server;
    Client c(server);
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(0);
    struct Case {
        const char* fail;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"N", -7, "N: refused by the test"},
        {"empty", -8, "Quote Ko or Password Ko"},
        {"500", 500, "Internal Server Error"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fail);
        server.Fail("DEL x", k.fail);
        EXPECT_EQ(c.comm.DeleteFile("x"), k.status);
        EXPECT_EQ(c.comm.StatusText(), k.text);
    }
    c.comm.Pass = "wrong";
    server.Fail("DEL x", "");
    EXPECT_EQ(c.comm.DeleteFile("x"), -7);

    // A challenge of 31 or 33 letters, or none: no command goes out, and
    // the message says what was wrong with it.
    const std::string wrongLength = "The server's challenge for the log-in was not 32 characters but ";
    const std::pair<std::string, std::string> challenges[] = {
        {"0123456789ABCDEF0123456789ABCDE", wrongLength + "31: \"0123456789ABCDEF0123456789ABCDE\""},
        {"0123456789ABCDEF0123456789ABCDEF0", wrongLength + "33: \"0123456789ABCDEF0123456789ABCDEF0\""},
        {"", "The server's challenge for the log-in was empty"},
    };
    for (const auto& [challenge, cause] : challenges) {
        SCOPED_TRACE(challenge);
        server.config()["challenge"] = QString::fromStdString(challenge);
        server.Save();
        server.ClearLog();
        EXPECT_EQ(c.comm.DeleteFile("x"), -9);
        EXPECT_EQ(c.comm.StatusText(), cause + "\nChallenge KO.");
        EXPECT_TRUE(server.Commands().empty());
    }

    // Nobody listening.
    TOndix3Comm closed;
    const int port = ClosedPort();
    ASSERT_GT(port, 0);
    closed.SetCgiUpURL("http://127.0.0.1:" + std::to_string(port) + "/x");
    EXPECT_EQ(closed.LoadRights(), -6);
    EXPECT_FALSE(closed.StatusText().empty());
    EXPECT_TRUE(closed.Rights().empty());
}

TEST(OndixClient, BusyAndAbort) {
    OndixServer server;
    Client c(server);
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(0);
    server.Put("sec1/slow.okw", "x");
    server.config()["slowget"] = "slow.okw";
    server.Fail("MPUT big.okw", "slow");

    // A second request while one runs is refused at once; Stop ends the first.
    // Both once the request is under way, however long it takes to start.
    int second = 0;
    QTimer whileBusy;
    whileBusy.setInterval(20);
    std::function<void()> onBusy = [&] {
        second = c.comm.PutFile("y", std::make_shared<TMemoryStream>("y"));
        c.comm.Abort();
    };
    QObject::connect(&whileBusy, &QTimer::timeout, [&] {
        if (!c.comm.Busy()) return;
        whileBusy.stop();
        onBusy();
    });
    whileBusy.start();
    TMemoryStream body;
    EXPECT_EQ(c.comm.Download(c.comm.SectionUrl() + "slow.okw", body), 0);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(c.comm.StatusText(), "Aborted by user");
    EXPECT_EQ(body.Size(), 0);
    EXPECT_FALSE(c.comm.Busy());

    // An aborted upload: the client is usable at once afterwards.
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(0);
    onBusy = [&] { c.comm.Abort(); };
    whileBusy.start();
    EXPECT_EQ(c.comm.PutFile("big.okw", std::make_shared<TMemoryStream>(std::string(100000, 'b'))), 0);
    EXPECT_EQ(c.comm.StatusText(), "Aborted by user");
    EXPECT_EQ(c.comm.LoadRights(), 200);
}

TEST(OndixPublish, IndexRedirectAndFile) {
    OndixServer server;
    Client c(server);
    OndixAnswers answers;
    QTemporaryDir local;
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(1);  // no quota: no question

    // No index and no template on the server: the built-in one.
    const std::string a = WriteLocal(local, "Alpha.okw", std::string("OKW\0\1\2", 6));
    ASSERT_EQ(c.comm.Publish(a, "<!/listaondixtesti><b>", 7), 200);
    EXPECT_EQ(server.File("sec2/alpha.okw"), std::string("OKW\0\1\2", 6));
    const std::string target = "http://127.0.0.1/cgi/ondixd.dll/base2alpha.okw/0/0/Z/";
    EXPECT_EQ(server.File("sec2/alpha.htm"), RedirectPage("<!/listaondixtesti><b>", target));
    std::string index = server.File("sec2/lista.html");
    EXPECT_EQ(index.rfind("<HEAD><TITLE>List</TITLE></HEAD>\r\n", 0), 0u);
    EXPECT_NE(index.find("<!=alpha.okw\"6\"7\""), std::string::npos);
    EXPECT_NE(index.find("<LI><A HREF=\"" + target +
                         "\">\r\n&lt;!/listaondixtesti&gt;&lt;b&gt;</A>\r\n\r\n<!/listaondixtesti>"),
              std::string::npos);
    EXPECT_EQ(IndexEntryNamesOf(SplitLines(index)).size(), 1u);

    // A homepage goes first, read back by a fresh client.
    Client d(server);
    ASSERT_EQ(d.comm.LoadRights(), 200);
    d.comm.SelectSection(1);
    ASSERT_EQ(d.comm.Publish(WriteLocal(local, "HOMEPAGE.okw", "h"), "Home", 1), 200);
    ASSERT_EQ(d.comm.LoadIndex(), 200);
    ASSERT_EQ(d.comm.IndexEntries().size(), 2u);
    EXPECT_EQ(d.comm.IndexEntries()[0].rfind("homepage.okw\"1\"1\"", 0), 0u);

    // Listed already: No sends nothing, Yes replaces the entry.
    server.ClearLog();
    answers.script = {idNo};
    EXPECT_EQ(d.comm.Publish(a, "Alpha", 8), 0);
    EXPECT_EQ(answers.messages.back(), "Hypertext already exists. Overwrite?");
    EXPECT_TRUE(server.Commands().empty());
    answers.script = {idYes};
    ASSERT_EQ(d.comm.Publish(WriteLocal(local, "Alpha.okw", "longer file"), "Alpha", 8), 200);
    index = server.File("sec2/lista.html");
    EXPECT_EQ(index.find("\"6\"7\""), std::string::npos);
    EXPECT_NE(index.find("<!=alpha.okw\"11\"8\""), std::string::npos);

    // A refused name is never sent.
    server.ClearLog();
    EXPECT_EQ(d.comm.Publish(WriteLocal(local, "q\"x.okw", "q"), "Q", 1), -1);
    EXPECT_TRUE(server.Commands().empty());
}

// Whatever ends a publication early (a refusal, a failure, Stop), the
// server's list names only files that are there: the hypertext's file and
// page go first and the list last, the copy kept here follows the server,
// and the status says what the server holds.
TEST(OndixPublish, AnEarlyEndLeavesTheListNamingOnlyFilesThatAreThere) {
    OndixServer server;
    Client c(server);
    OndixAnswers answers;
    QTemporaryDir local;
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(1);
    ASSERT_EQ(c.comm.Publish(WriteLocal(local, "one.okw", "1"), "One", 1), 200);
    const std::string before = server.File("sec2/lista.html");
    const std::string kept = "The list of hypertexts on the server was not changed.";
    const std::string refusedList =
        "The hypertext's files were sent, but the server kept its list without it: publish again to list it.";
    const std::string unknownList =
        "The hypertext's files were sent; the server may or may not have taken its new list.";
    const std::vector<std::string> file{"MPUT two.okw"}, page{"MPUT two.okw", "MPUT two.htm"},
        all{"MPUT two.okw", "MPUT two.htm", "MPUT lista.html"};
    // "hang": the server keeps the request without an answer until the
    // client goes, and the user stops it.
    struct Case {
        const char* step;
        const char* how;
        int result;
        std::string text;
        std::vector<std::string> sent;
    } cases[] = {
        {"MPUT two.okw", "500", 500, "Internal Server Error\n" + kept, file},
        {"MPUT two.okw", "N", -7, "N: refused by the test\n" + kept, file},
        {"MPUT two.okw", "hang", 0, kept, file},
        {"MPUT two.htm", "N", -7, "N: refused by the test\n" + kept, page},
        {"MPUT two.htm", "hang", 0, kept, page},
        {"MPUT lista.html", "N", -7, "N: refused by the test\n" + refusedList, all},
        {"MPUT lista.html", "drop", -6, "The server 127.0.0.1 closed the connection without an answer\n" + unknownList,
         all},
        {"MPUT lista.html", "hang", 0, unknownList, all},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.step) + " " + k.how);
        if (!c.comm.RightsLoaded()) ASSERT_EQ(c.comm.LoadRights(), 200);
        c.comm.SelectSection(1);
        server.Fail(k.step, k.how);
        server.ClearLog();
        QTimer stopper;
        stopper.setInterval(20);
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            const std::vector<std::string> sent = server.Commands();
            if (std::find(sent.begin(), sent.end(), k.step) == sent.end()) return;
            stopper.stop();
            c.comm.Abort();
        });
        if (std::string(k.how) == "hang") stopper.start();
        EXPECT_EQ(c.comm.Publish(WriteLocal(local, "two.okw", "2"), "Two", 1), k.result);
        EXPECT_EQ(c.comm.StatusText(), k.text);
        EXPECT_EQ(server.Commands(), k.sent);
        EXPECT_EQ(server.File("sec2/lista.html"), before);
        EXPECT_FALSE(c.comm.IndexHasEntry("two.okw"));
        server.Fail(k.step, "");
    }
}

TEST(OndixPublish, QuotaQuestionAndDeletion) {
    OndixServer server;
    Client c(server);
    OndixAnswers answers;
    QTemporaryDir local;
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(0);  // 2048 KB
    const std::string big = WriteLocal(local, "big.okw", std::string(2048 * 1024 + 1, 'x'));
    answers.script = {idNo};
    EXPECT_EQ(c.comm.Publish(big, "Big", 1), 0);
    EXPECT_EQ(c.comm.StatusText(), "Aborted by user");
    EXPECT_EQ(answers.messages.back(), "You will probably be over your quota. Send anyway?");
    EXPECT_TRUE(server.Commands().empty());

    ASSERT_EQ(c.comm.Publish(WriteLocal(local, "small.okw", "12345"), "Small", 1), 200);
    EXPECT_EQ(c.comm.FreeBytes(), 2048 * 1024 - 5);

    server.ClearLog();
    EXPECT_EQ(c.comm.DeleteHypertext("missing.okw"), -1);
    EXPECT_EQ(c.comm.StatusText(),
              "\"missing.okw\" is not in the list of hypertexts on the server; it was not deleted.");
    EXPECT_TRUE(server.Commands().empty());
    ASSERT_EQ(c.comm.DeleteHypertext("SMALL.okw"), 200);
    EXPECT_EQ(server.Commands(), (std::vector<std::string>{"MPUT lista.html", "DEL small.okw"}));
    EXPECT_FALSE(server.Exists("sec1/small.okw"));
    EXPECT_EQ(server.File("sec1/lista.html").find("small.okw"), std::string::npos);

    ASSERT_EQ(c.comm.Publish(WriteLocal(local, "small.okw", "12345"), "Small", 1), 200);
    ASSERT_EQ(c.comm.Publish(WriteLocal(local, "other.okw", "6"), "Other", 1), 200);
    server.Fail("MPUT lista.html", "500");
    EXPECT_EQ(c.comm.DeleteHypertext("small.okw"), -5);
    EXPECT_EQ(c.comm.StatusText(), "Internal Server Error");
    EXPECT_TRUE(server.Exists("sec1/small.okw"));
    // The refused list leaves the entry in the copy kept here: the next
    // deletion sends a list that still names it.
    EXPECT_TRUE(c.comm.IndexHasEntry("small.okw"));
    server.Fail("MPUT lista.html", "");
    ASSERT_EQ(c.comm.DeleteHypertext("other.okw"), 200);
    const std::string listed = server.File("sec1/lista.html");
    EXPECT_NE(listed.find("<!=small.okw\""), std::string::npos);
    EXPECT_EQ(listed.find("other.okw"), std::string::npos);
}

// Another publisher works in the same section: an entry it adds after this
// client read the list stays listed through this client's publication and
// deletion, as each reads the list again just before writing it and changes
// only its own entry. An entry gone meanwhile is not deleted again, and a
// refused list is told as what the server still lists.
TEST(OndixPublish, AnotherPublishersEntryStaysListed) {
    OndixServer server;
    OndixAnswers answers;
    QTemporaryDir local;
    Client c(server), other(server);
    for (Client* k : {&c, &other}) {
        ASSERT_EQ(k->comm.LoadRights(), 200);
        k->comm.SelectSection(1);
    }
    ASSERT_EQ(c.comm.Publish(WriteLocal(local, "mine.okw", "m"), "Mine", 1), 200);
    auto listed = [&] {
        std::vector<std::string> names;
        for (const std::string& entry : IndexEntryNamesOf(SplitLines(server.File("sec2/lista.html"))))
            names.push_back(entry.substr(0, entry.find('"')));
        return names;
    };
    // The window has read the list; the other publisher adds to it.
    ASSERT_EQ(c.comm.LoadIndex(), 200);
    ASSERT_EQ(other.comm.Publish(WriteLocal(local, "theirs.okw", "t"), "Theirs", 1), 200);
    ASSERT_EQ(c.comm.Publish(WriteLocal(local, "second.okw", "s"), "Second", 1), 200);
    EXPECT_EQ(listed(), (std::vector<std::string>{"mine.okw", "theirs.okw", "second.okw"}));
    EXPECT_EQ(c.comm.IndexEntries().size(), 3u);

    ASSERT_EQ(other.comm.Publish(WriteLocal(local, "third.okw", "3"), "Third", 1), 200);
    ASSERT_EQ(c.comm.DeleteHypertext("mine.okw"), 200);
    EXPECT_EQ(listed(), (std::vector<std::string>{"theirs.okw", "second.okw", "third.okw"}));
    EXPECT_FALSE(server.Exists("sec2/mine.okw"));
    EXPECT_TRUE(server.Exists("sec2/third.okw"));

    ASSERT_EQ(other.comm.DeleteHypertext("second.okw"), 200);
    server.ClearLog();
    EXPECT_EQ(c.comm.DeleteHypertext("second.okw"), -1);
    EXPECT_EQ(c.comm.StatusText(),
              "\"second.okw\" is not in the list of hypertexts on the server; it was not deleted.");
    EXPECT_TRUE(server.Commands().empty());

    // Over an entry that is listed: a refused list still shows it.
    server.Fail("MPUT lista.html", "N");
    answers.script = {idYes};
    EXPECT_EQ(c.comm.Publish(WriteLocal(local, "theirs.okw", "new"), "Theirs", 2), -7);
    EXPECT_EQ(c.comm.StatusText(),
              "N: refused by the test\nThe hypertext's files were sent, but the server kept its list, which still "
              "shows the hypertext's earlier entry: publish again to list the new one.");
    EXPECT_EQ(listed(), (std::vector<std::string>{"theirs.okw", "third.okw"}));
}

// ---- A hostile server ---------------------------------------------------------------

// A body is taken only whole: exactly what the answer announced, never past
// the caller's bound, and not when the peer fell silent.
TEST(OndixHostile, DownloadsEndAtTheirLengthOrFail) {
    OndixServer server;
    Client c(server);
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(0);
    const std::string body(1000, 'b');
    // Only the answer that stalls is meant to run out of time: it is given a
    // second, the others far more than a busy machine takes for them.
    struct Case {
        const char* name;
        const char* how;  // the server's way of answering; "" as it should
        std::int64_t limit;
        int status;
        std::size_t size;  // of what was kept when 200
        const char* text;  // the status text otherwise
    };
    const Case cases[] = {
        {"short.okw", "short", 1 << 20, -6, 0,
         "The answer from 127.0.0.1 ended after 1000 of the 100000 bytes it announced"},
        {"long.okw", "long", 1 << 20, 200, 1000, ""},
        {"big.okw", "", 500, -6, 0, "The answer announces 1000 bytes, more than the 500 bytes taken"},
        {"endless.okw", "endless", 65536, -6, 0, "The answer is longer than 65536 bytes"},
        {"stall.okw", "stall", 1 << 20, -6, 0, "The server 127.0.0.1 did not end its answer in 1 s"},
        // Every byte comes well within the wait for one: the bound of the
        // whole answer stops it.
        {"drip.okw", "drip", 1 << 20, -6, 0, "The server 127.0.0.1 did not end its answer in 1 s"},
        // No length on the GET, the HEAD's length not reached.
        {"cut.okw", "cut", 1 << 20, TOndix3Comm::CutShort, 0,
         "The answer from 127.0.0.1 ended after 500 of the 1000 bytes announced"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string how = k.how;
        c.comm.TimeoutMs = how == "stall" || how == "drip" ? 1000 : 300000;
        const std::string name = k.name;
        server.Put("sec1/" + name, body);
        if (*k.how) server.Hostile(name, k.how);
        auto out = std::make_shared<TMemoryStream>();
        bool completed = false;
        EXPECT_EQ(c.comm.DownloadInto(c.comm.SectionUrl() + name, out, false, k.limit, &completed), k.status);
        if (k.status == 200) {
            EXPECT_EQ(out->Size(), static_cast<std::int64_t>(k.size));
        } else {
            EXPECT_EQ(c.comm.StatusText(), k.text);
        }
        EXPECT_FALSE(c.comm.Busy());
    }
}

// A list of the section that came short (no length and half of it, no end
// marker, chunks cut short or malformed) is never taken for the whole: it is
// not shown, and neither a publication nor a deletion writes it back. A list
// in whole chunks is read as the list it is.
TEST(OndixHostile, AListCutShortIsNeverWrittenBack) {
    OndixServer server;
    OndixAnswers answers;
    QTemporaryDir local;
    {
        Client c(server);
        ASSERT_EQ(c.comm.LoadRights(), 200);
        c.comm.SelectSection(1);
        for (const char* name : {"one.okw", "two.okw", "three.okw"})
            ASSERT_EQ(c.comm.Publish(WriteLocal(local, name, name), name, 1), 200);
    }
    const std::string whole = server.File("sec2/lista.html");
    const std::string unmarked = whole.substr(0, whole.find("<!/listaondixtesti>"));
    const std::string prefix = "The list of hypertexts on the server could not be read: ";
    // The server's chunks hold 100 bytes; a list cut short stops after half.
    const std::size_t halfOfTheChunks = (whole.size() + 99) / 100 / 2 * 100;
    struct Case {
        const char* name;
        std::string served;
        const char* how;   // the server's way of answering
        int status;        // of reading it
        std::string text;  // why it is refused; empty when it is whole
    } cases[] = {
        {"half, no length", whole, "cut", TOndix3Comm::CutShort,
         prefix + "The answer from 127.0.0.1 ended after " + std::to_string(whole.size() / 2) + " of the " +
             std::to_string(whole.size()) + " bytes announced"},
        {"no end marker", unmarked, "", TOndix3Comm::CutShort,
         prefix + "it ends before its end marker <!/listaondixtesti>."},
        {"chunks cut short", whole, "chunkcut", -6,
         prefix + "The answer from 127.0.0.1 ended after " + std::to_string(halfOfTheChunks) +
             " bytes, before the end of its chunks"},
        {"a chunk size that is no number", whole, "chunkbad", -6,
         prefix + "The server 127.0.0.1 sent an invalid chunk size: \"zz\""},
        {"whole chunks", whole, "chunked", 200, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        server.Put("sec2/lista.html", k.served);
        server.Hostile("lista.html", k.how);
        Client c(server);
        ASSERT_EQ(c.comm.LoadRights(), 200);
        c.comm.SelectSection(1);
        server.ClearLog();
        if (k.status == 200) {
            ASSERT_EQ(c.comm.LoadIndex(), 200);
            EXPECT_EQ(JoinIndexLines(c.comm.IndexLines()), whole);
            ASSERT_EQ(c.comm.Publish(WriteLocal(local, "four.okw", "4"), "Four", 1), 200);
            const std::string stored = server.File("sec2/lista.html");
            EXPECT_EQ(stored.substr(0, unmarked.size()), unmarked);
            EXPECT_EQ(IndexEntryNamesOf(SplitLines(stored)).size(), 4u);
            EXPECT_TRUE(IndexIsWhole(SplitLines(stored)));
            continue;
        }
        EXPECT_EQ(c.comm.LoadIndex(), k.status);
        EXPECT_EQ(c.comm.StatusText(), k.text);
        EXPECT_FALSE(c.comm.IndexRead());
        EXPECT_TRUE(c.comm.IndexLines().empty());
        EXPECT_EQ(c.comm.Publish(WriteLocal(local, "four.okw", "4"), "Four", 1), k.status);
        EXPECT_EQ(c.comm.StatusText(), k.text);
        EXPECT_EQ(c.comm.DeleteHypertext("one.okw"), -1);
        EXPECT_EQ(c.comm.StatusText(), k.text + "\n\"one.okw\" was not deleted.");
        EXPECT_TRUE(server.Commands().empty());
        EXPECT_EQ(server.File("sec2/lista.html"), k.served);
    }
}

// A listed name that is no file of the section is not sent for deletion,
// as it would not be for a publication; a file name next to it is.
TEST(OndixHostile, ListedNamesOutsideTheSectionAreNotDeleted) {
    OndixServer server;
    Client c(server);
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(1);
    std::string index = "<!listaondixtesti>\r\n";
    const char* const names[] = {"..", "../../x.okw", "/etc/passwd", "a\\b.okw", "ok.okw"};
    for (const char* name : names) index += std::string("<!=") + name + "\"1\"1\"d>\r\n<LI>x</A>\r\n\r\n";
    index += "<!/listaondixtesti>\r\n";
    server.Put("sec2/lista.html", index);
    server.Put("sec2/ok.okw", "k");
    ASSERT_EQ(c.comm.LoadIndex(), 200);
    ASSERT_EQ(c.comm.IndexEntries().size(), 5u);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        server.ClearLog();
        const bool plain = std::string(name) == "ok.okw";
        EXPECT_EQ(c.comm.DeleteHypertext(name), plain ? 200 : -1);
        if (!plain)
            EXPECT_EQ(c.comm.StatusText(), "The file name \"" + std::string(name) +
                                               "\" can not be deleted: it is no file name of the section.");
        const std::vector<std::string> sent =
            plain ? std::vector<std::string>{"MPUT lista.html", "DEL ok.okw"} : std::vector<std::string>{};
        EXPECT_EQ(server.Commands(), sent);
    }
    EXPECT_FALSE(server.Exists("sec2/ok.okw"));
}

// A block that cannot be sent ends the upload as a failure with its cause,
// whatever the server answered meanwhile, and the old list stays; an answer
// dripped a byte at a time ends at the bound of the whole answer.
TEST(OndixHostile, AnUploadThatDoesNotGoThroughFails) {
    OndixServer server;
    Client c(server);
    QTemporaryDir local;
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(1);
    ASSERT_EQ(c.comm.Publish(WriteLocal(local, "one.okw", "1"), "One", 1), 200);
    const std::string before = server.File("sec2/lista.html");
    // Far more than the sockets hold between the two sides.
    const std::string big = WriteLocal(local, "big.okw", std::string(32 << 20, 'b'));
    struct Case {
        const char* how;
        std::string text;  // the start of the status text
    } cases[] = {
        {"stall", "Sending to 127.0.0.1 timed out: nothing more was taken in 1 s"},
        {"ycut", "Sending to 127.0.0.1 failed: "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        server.Fail("MPUT big.okw", k.how);
        c.comm.TimeoutMs = 1000;
        EXPECT_EQ(c.comm.Publish(big, "Big", 1), -6);
        EXPECT_EQ(c.comm.StatusText().rfind(k.text, 0), 0u) << c.comm.StatusText();
        c.comm.TimeoutMs = 20000;
        EXPECT_EQ(server.File("sec2/lista.html"), before);
        EXPECT_FALSE(c.comm.IndexHasEntry("big.okw"));
    }
    server.Fail("DEL one.okw", "drip");
    c.comm.TimeoutMs = 1000;
    EXPECT_EQ(c.comm.DeleteFile("one.okw"), -6);
    EXPECT_EQ(c.comm.StatusText(), "The server 127.0.0.1 did not end its answer in 1 s");
    // The log-in's answer dripped the same way: the log-in fails with its
    // cause, and the command is not sent.
    server.Fail("DEL one.okw", "");
    server.Fail("AUTHINI dummy", "drip");
    server.ClearLog();
    EXPECT_EQ(c.comm.DeleteFile("one.okw"), -9);
    EXPECT_EQ(c.comm.StatusText(), "The server 127.0.0.1 did not end its answer in 1 s\nChallenge KO.");
    EXPECT_TRUE(server.Commands().empty());
}

// A connection closed instead of answering a command is a failure with its
// own text, and publishing puts the old index back.
TEST(OndixHostile, DroppedConnectionIsAFailure) {
    OndixServer server;
    Client c(server);
    QTemporaryDir local;
    ASSERT_EQ(c.comm.LoadRights(), 200);
    c.comm.SelectSection(1);
    ASSERT_EQ(c.comm.Publish(WriteLocal(local, "one.okw", "1"), "One", 1), 200);
    const std::string before = server.File("sec2/lista.html");
    server.Fail("MPUT two.okw", "drop");
    EXPECT_EQ(c.comm.Publish(WriteLocal(local, "two.okw", "2"), "Two", 1), -6);
    EXPECT_EQ(c.comm.StatusText(),
              "The server 127.0.0.1 closed the connection without an answer\n"
              "The list of hypertexts on the server was not changed.");
    EXPECT_EQ(server.File("sec2/lista.html"), before);
    server.Fail("DEL one.okw", "drop");
    EXPECT_EQ(c.comm.DeleteFile("one.okw"), -6);
}

}  // namespace
}  // namespace tavora
