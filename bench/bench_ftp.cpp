// Sending and fetching a large file by FTP, against lftp on the same server.
//
//   FtpStor   TRvFtpComm::PutFile of a TAVORA_FTP_BENCH_MB file (default 256)
//   FtpRetr   TRvFtpComm::GetToStream of that file into memory
//   LftpPut   `lftp ... put`, the same file, the same server
//   LftpGet   `lftp ... get` into a file
//   MemoryFill the floor of FtpRetr: the same bytes appended to a memory
//             stream in the client's 64 KiB blocks, no network (where fresh
//             memory is slow to come by, this bounds any in-memory fetch)
// Server: the tests' pyftpdlib server (tests/publish/data/ftp_server.py) on
// 127.0.0.1, passive mode for both clients. Counter: megabytes_per_second,
// printed again at the end with the ratios to lftp's. Not asserted: the run
// always succeeds; a missing lftp or server skips its part.
//
// TAVORA_BENCH_DIR: parent of the temporary folder (default the system's).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchPeer.h"
#include "platform/TextBytes.h"
#include "publish/uRvFtp.h"

namespace fs = std::filesystem;

namespace {

using tavora::bench::EnvLong;

// The size is read from the environment at each call, so the file written, the transfer limit and
// the rates agree as long as the variable does not change during the run.
long Megabytes() { return EnvLong("TAVORA_FTP_BENCH_MB", 256); }
std::int64_t Bytes() { return std::int64_t(Megabytes()) * 1024 * 1024; }

// The process id in the name keeps two runs at the same time out of each other's folder.
fs::path Folder() { return tavora::bench::BenchParentFolder() / ("tavora-bench-ftp-" + std::to_string(::getpid())); }
fs::path Root() { return Folder() / "root"; }
fs::path Source() { return Folder() / "source.bin"; }

// 0 means no server. main sets the port before the benchmarks run, and the four transfer
// benchmarks skip themselves while it is 0.
int serverPort = 0;
// Each rate stays 0 until its benchmark finishes without a failure. main reads 0 as "not measured"
// and leaves out the ratios that need it.
double storRate = 0, retrRate = 0, putRate = 0, getRate = 0, fillRate = 0;

// Keeps the rate for main's closing table as well as for the counter. The unit is 1024 * 1024
// bytes: a 256 MB file in 0.5 s gives 512. A time of zero or less leaves the rate at 0, which also
// avoids the division.
void Rate(benchmark::State& state, double seconds, double& keep) {
    if (seconds <= 0) return;
    keep = double(Bytes()) / (1024.0 * 1024.0) / seconds;
    state.counters["megabytes_per_second"] = keep;
}

void Setup(tavora::TRvFtpComm& c) {
    c.Client.HostName = "127.0.0.1";
    c.Client.Port = std::to_string(serverPort);
    c.Client.UserName = "user";
    c.Client.PassWord = "secret";
    c.Client.Timeout = 60;
    // The limit follows the benchmark file's size, so a larger TAVORA_FTP_BENCH_MB raises it too.
    c.FetchLimit = Bytes();
}

void FtpStor(benchmark::State& state) {
    if (!serverPort) return state.SkipWithError("no FTP server");
    tavora::TRvFtpComm c;
    Setup(c);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int reply = c.PutFile(Source().string(), "stor.bin");
        // Overwritten on each pass, so the rate kept at the end is that of the last pass, while
        // the benchmark's own time covers both.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // 226 is FTP's reply for a completed transfer. Any other reply leaves before Rate, so
        // storRate stays 0.
        if (reply != 226) return state.SkipWithError(("STOR failed: " + c.StatusText).c_str());
    }
    c.Quit();
    Rate(state, seconds, storRate);
}
// The count is fixed because each pass moves the whole file. Manual time makes the library report
// the seconds set in the loop.
BENCHMARK(FtpStor)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void FtpRetr(benchmark::State& state) {
    if (!serverPort) return state.SkipWithError("no FTP server");
    tavora::TRvFtpComm c;
    Setup(c);
    double seconds = 0;
    for (auto _ : state) {
        // A new stream for each pass, so each fetch pays for growing its memory again. It is freed
        // after the clock has been read.
        tavora::TMemoryStream s;
        const auto start = std::chrono::steady_clock::now();
        const int reply = c.GetToStream("source.bin", s);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // The size is checked as well, so a short fetch that still ended in 226 does not count as
        // a measurement.
        if (reply != 226 || s.Size() != Bytes()) return state.SkipWithError(("RETR failed: " + c.StatusText).c_str());
    }
    c.Quit();
    Rate(state, seconds, retrRate);
}
BENCHMARK(FtpRetr)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs one whole lftp process, so its start and login are in the callers' times. The closing "bye"
// makes lftp exit once the command is done, and the login is the one Setup uses.
int Lftp(const std::string& command) {
    return tavora::bench::RunPeer(
        {"lftp", "-u", "user,secret", "-p", std::to_string(serverPort), "-e",
         "set ftp:ssl-allow no; set ftp:passive-mode on; set net:max-retries 1; " + command + "; bye", "127.0.0.1"});
}

void LftpPut(benchmark::State& state) {
    if (!serverPort || !tavora::bench::OnPath("lftp")) return state.SkipWithError("no lftp or FTP server");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = Lftp("put " + Source().string() + " -o lftp.bin");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (rc != 0) return state.SkipWithError("lftp put failed");
    }
    Rate(state, seconds, putRate);
}
BENCHMARK(LftpPut)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void LftpGet(benchmark::State& state) {
    if (!serverPort || !tavora::bench::OnPath("lftp")) return state.SkipWithError("no lftp or FTP server");
    const fs::path target = Folder() / "got.bin";
    double seconds = 0;
    for (auto _ : state) {
        std::error_code ec;
        // Removed before the clock starts, so each pass creates the file anew. On the first pass
        // there is nothing to remove, which is no error.
        fs::remove(target, ec);
        const auto start = std::chrono::steady_clock::now();
        const int rc = Lftp("get source.bin -o " + target.string());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (rc != 0) return state.SkipWithError("lftp get failed");
    }
    Rate(state, seconds, getRate);
}
BENCHMARK(LftpGet)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void MemoryFill(benchmark::State& state) {
    const std::string block(64 * 1024, 'm');
    double seconds = 0;
    for (auto _ : state) {
        tavora::TMemoryStream s;
        const auto start = std::chrono::steady_clock::now();
        // Bytes() is a whole number of MiB and so a multiple of the block: 256 MB takes exactly
        // 4096 writes, with no excess.
        for (std::int64_t done = 0; done < Bytes(); done += std::int64_t(block.size()))
            s.Write(block.data(), std::int64_t(block.size()));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Makes the filled memory count as used, so the compiler cannot drop the writes.
        benchmark::DoNotOptimize(s.Bytes().data());
    }
    Rate(state, seconds, fillRate);
}
BENCHMARK(MemoryFill)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    fs::create_directories(Root());
    {
        // Bytes that do not compress, so no layer can take a short cut.
        std::ofstream out(Source(), std::ios::binary);
        // One block is 1 MiB, so writing it Megabytes() times gives exactly Bytes().
        std::string block(1 << 20, '\0');
        // State of a xorshift generator. The seed must not be zero, since zero would only yield
        // zeros; being constant, it gives the same file on each run. The state carries over from
        // block to block.
        std::uint32_t x = 2463534242u;
        for (long m = 0; m < Megabytes(); ++m) {
            for (char& c : block) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = char(x);
            }
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    // The stream was closed at the end of the block above, so the copy sees the whole file. The
    // copy under the root serves the two fetches; the original outside it is what the two uploads
    // send.
    fs::copy_file(Source(), Root() / "source.bin", ec);

    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start("/usr/bin/python3",
                 {QStringLiteral(TAVORA_SOURCE_DIR "/tests/publish/data/ftp_server.py"),
                  tavora::FromUtf8(Root().string()), tavora::FromUtf8((Folder() / "commands.log").string())});
    if (server.waitForStarted(10000)) {
        // Waits for a whole line, as the output may arrive in pieces. It gives up when the server
        // ends or stays silent for 10 seconds.
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        const QString line = tavora::FromUtf8(server.readLine()).trimmed();
        // "port 2121" gives 2121, the text after the first five characters. Text that is no number
        // gives 0, the same as no server.
        if (line.startsWith("port ")) serverPort = line.mid(5).toInt();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server is stopped before the folder it serves is deleted.
    server.kill();
    server.waitForFinished(5000);
    fs::remove_all(Folder(), ec);

    std::printf("file: %ld MB\n", Megabytes());
    auto show = [](const char* what, double rate) {
        if (rate > 0)
            std::printf("%s: %.1f MB/s\n", what, rate);
        else
            std::printf("%s: not measured\n", what);
    };
    show("STOR (TRvFtpComm::PutFile)", storRate);
    show("RETR (TRvFtpComm::GetToStream)", retrRate);
    show("lftp put", putRate);
    show("lftp get", getRate);
    show("memory stream fill (RETR's floor)", fillRate);
    // Above 1 means Tavora was faster: 600 against 400 MB/s prints 1.50.
    if (storRate > 0 && putRate > 0) std::printf("ratio STOR: %.2f x lftp put\n", storRate / putRate);
    if (retrRate > 0 && getRate > 0) std::printf("ratio RETR: %.2f x lftp get\n", retrRate / getRate);
    // The nearer to 1, the more of the fetch's time is explained by filling memory alone.
    if (retrRate > 0 && fillRate > 0) std::printf("ratio RETR: %.2f x the memory fill\n", retrRate / fillRate);
    return 0;
}
