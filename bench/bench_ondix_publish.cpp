// Publishing a large hypertext through the server extension, against curl
// posting the same command body to the same server.
//
//   TavoraPublish  TOndix3Comm::PublishFile of a TAVORA_BENCH_MB-megabyte file
//                  (default 200): index, redirect page and the file, each
//                  after its own log-in.
//   CurlPost       `curl --data-binary @body` of the file's MPUT body (the
//                  command lines and the same bytes) after one log-in request,
//                  both by curl.
// Server: the tests' server (tests/publish/data/ondix_server.py) on
// 127.0.0.1, started by the benchmark, with a fixed challenge so that curl's
// body can be made beforehand. Counters: seconds and bytes; the ratio is
// printed at the end. Not asserted; without curl its part is skipped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchPeer.h"
#include "platform/Messages.h"
#include "platform/TextBytes.h"
#include "publish/u3internet.h"

namespace fs = std::filesystem;
using namespace tavora;

namespace {

using tavora::bench::EnvLong;

// Goes into the server's configuration and into the response in curl's body. The two must stay the
// same, or the body made beforehand would carry an answer to another challenge.
constexpr const char* kChallenge = "0123456789ABCDEF0123456789ABCDEF";

// The process id keeps runs at the same time apart; main removes the whole folder at the end.
fs::path Folder() { return tavora::bench::BenchParentFolder() / ("tavora-bench-ondix-" + std::to_string(::getpid())); }
fs::path Root() { return Folder() / "root"; }
fs::path Hypertext() { return Folder() / "big.okw"; }
fs::path Body() { return Folder() / "body.bin"; }
std::int64_t Bytes() { return EnvLong("TAVORA_BENCH_MB", 200) * 1024 * 1024; }

std::unique_ptr<QProcess> server;
// Stays 0 until the server has reported its port. Both benchmarks take 0 as no server and skip,
// and UpUrl is of use only after that.
int port = 0;
double tavoraSeconds = 0, curlSeconds = 0;

std::string UpUrl() { return "http://127.0.0.1:" + std::to_string(port) + "/scripts/ondixupd.dll"; }

void StartServer() {
    fs::create_directories(Root());
    // The user, password, base and section here are repeated in MakeFiles, TavoraPublish and the
    // paths under Root that the counters read; change them together.
    QJsonObject config{{"users", QJsonObject{{"bob", "secret"}}},
                       {"rights", "bob base1 sec1/ Bench\r\n"},
                       {"sections", QJsonObject{{"base1", "sec1/"}}},
                       {"challenge", kChallenge}};
    QFile f(FromUtf8((Root() / "config.json").string()));
    if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(config).toJson());
    f.close();
    server = std::make_unique<QProcess>();
    // Nothing reads the server's error output during the run, and a full pipe would block it.
    server->setStandardErrorFile(QProcess::nullDevice());
    server->start("/usr/bin/python3",
                  {TAVORA_SOURCE_DIR "/tests/publish/data/ondix_server.py", FromUtf8(Root().string())});
    if (!server->waitForStarted(10000)) return;
    // Waits for a whole line. The wait fails after 20 s without output or when the server exits,
    // which ends the loop; the line is then empty and port stays 0. A line "port 8123" gives 8123.
    while (!server->canReadLine() && server->waitForReadyRead(20000)) {
    }
    const QString line = FromUtf8(server->readLine()).trimmed();
    if (line.startsWith("port ")) port = line.mid(5).toInt();
}

void MakeFiles() {
    std::string block(1 << 20, '\0');
    // The shifted term varies the pattern: i * 131 alone repeats its low byte every 256 bytes, but
    // with it byte 0 is 0 and byte 256 is 2.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 7));
    std::ofstream out(Hypertext(), std::ios::binary);
    // Bytes() is a whole number of 1 MB blocks, so the file gets exactly the length that curl's
    // body announces.
    for (std::int64_t done = 0; done < Bytes(); done += static_cast<std::int64_t>(block.size()))
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    // Flushes the last buffered bytes before the file is read back below; without it the body
    // could be shorter than its length line says.
    out.close();
    // curl's body: the command lines of the file's MPUT, then the file.
    std::ofstream body(Body(), std::ios::binary);
    // The name differs from the one TavoraPublish uses, so each upload leaves its own file for its
    // bytes counter.
    body << "user=bob\r\npass=" << ChallengeResponse(std::string(kChallenge) + "secret")
         << "\r\nbase=base1\r\nactn=MPUT\r\nbig-curl.okw\r\n"
         << Bytes() << "\r\n";
    std::ifstream in(Hypertext(), std::ios::binary);
    body << in.rdbuf();
}

class Quiet : public IMessageResponder {
public:
    // Agrees to yes-or-no questions and gives the default answer to others, so that publishing
    // never waits for a user.
    int Answer(const MessageRequest& r) override {
        return r.kind == MessageKind::YesNo ? idYes : DefaultAnswer(r.kind);
    }
};

void TavoraPublish(benchmark::State& state) {
    if (!port) return state.SkipWithError("no server");
    TOndix3Comm comm;
    comm.SetServer("127.0.0.1");
    comm.SetPort(std::to_string(port));
    comm.SetUser("bob");
    comm.SetCgiUpURL(UpUrl());
    comm.CgiParseURL = "http://127.0.0.1/ondixd.dll";
    comm.Pass = "secret";
    if (comm.LoadRights() != 200) return state.SkipWithError("no rights");
    // The configuration grants a single section, so index 0 is base1; the rights have to be loaded
    // first.
    comm.SelectSection(0);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = comm.PublishFile(1, "big.okw", Hypertext().string(), "Big");
        tavoraSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != 200) return state.SkipWithError(comm.StatusText().c_str());
    }
    state.counters["seconds"] = tavoraSeconds;
    // Size of the file as the server stored it, not as it was sent, so it shows whether everything
    // arrived.
    state.counters["bytes"] = static_cast<double>(fs::file_size(Root() / "sec1" / "big.okw"));
}

void CurlPost(benchmark::State& state) {
    if (!port) return state.SkipWithError("no server");
    if (!tavora::bench::OnPath("curl")) return state.SkipWithError("curl is not installed");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QProcess login;
        login.start("curl",
                    {"-s", "-o", "/dev/null", "-A", "Ondix3.0", "-H", "Content-Type: application/octet-stream",
                     "--data-binary", "user=bob\r\npass=\r\nbase=\r\nactn=AUTHINI\r\ndummy\r\n", FromUtf8(UpUrl())});
        // No time limit: QProcess would otherwise stop waiting after 30 s, which a large post may
        // exceed. The time covers starting curl twice.
        login.waitForFinished(-1);
        QProcess post;
        // HTTP/1.0 (-0) keeps curl from sending Expect: 100-continue and pausing for the reply
        // before a large body. --data-binary keeps the line ends of the command lines, which plain
        // --data would strip from a file.
        post.start("curl", {"-s", "-0", "-A", "Ondix3.0", "-H", "Content-Type: application/octet-stream",
                            "--data-binary", FromUtf8("@" + Body().string()), FromUtf8(UpUrl())});
        post.waitForFinished(-1);
        curlSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Only a reply of exactly "Y" counts as accepted; a curl that failed to start or connect
        // leaves the output empty and ends up here too.
        if (post.readAllStandardOutput() != "Y") return state.SkipWithError("curl's post was refused");
    }
    state.counters["seconds"] = curlSeconds;
    state.counters["bytes"] = static_cast<double>(fs::file_size(Root() / "sec1" / "big-curl.okw"));
}

// One iteration, since each pass sends the whole file and the seconds variables hold a single
// pass. Real time is used because much of the work is done in other processes, whose CPU time
// would not be counted here.
BENCHMARK(TavoraPublish)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlPost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Quiet quiet;
    SetMessageResponder(&quiet);
    fs::create_directories(Folder());
    MakeFiles();
    StartServer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark left out by a filter or skipped before its loop leaves its time at 0, and then
    // no ratio is printed.
    if (tavoraSeconds > 0 && curlSeconds > 0)
        std::printf("tavora %.2f s, curl %.2f s, ratio tavora/curl %.2f\n", tavoraSeconds, curlSeconds,
                    tavoraSeconds / curlSeconds);
    if (server) {
        // The server is stopped and waited for before its folder is removed, so it cannot write
        // there meanwhile.
        server->kill();
        server->waitForFinished(5000);
    }
    // quiet is local to main, so the responder is taken back before it is destroyed.
    SetMessageResponder(nullptr);
    std::error_code ec;
    // With an error code, a folder that cannot be removed does not throw and the run still exits
    // 0.
    fs::remove_all(Folder(), ec);
    return 0;
}
