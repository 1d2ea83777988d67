// Publishing a site through the FTP window, first and again after a few
// pages changed, against building the same site with hugo and sending it
// with lftp's mirror.
//
//   FirstPublication  the publish command on a TAVORA_BENCH_PAGES-page site
//                     (default 490: about 500 files with the shared ones):
//                     the site exported into the temporary folder as the
//                     command exports it, then the FTP window (mode 0), every
//                     row checked, into an empty folder; against hugo
//                     building a Markdown site of the same pages and words
//                     into an empty folder, then `lftp -e "mirror -R"` (SSL
//                     off, passive) of a local copy of the same files as
//                     ours into another empty folder.
//   Republication     the same command after 5 pages changed and the
//                     document was saved: the export again, then "select
//                     modified" and Publish (the version file is read back,
//                     the changed pages, the shared files and the version
//                     file are stored); against hugo building its site again
//                     with the same 5 pages changed, then
//                     `mirror -R --only-newer` of the local copy in which
//                     only the 5 changed page files are newer.
// Each runs TAVORA_BENCH_ROUNDS rounds (default 5), the command and the
// peers taking turns, each round into a folder of its own. Each side's clock
// covers the whole wait from the user's command to the last server command:
// ours from the export's start to the end of the publication, the peers'
// from hugo's start to its end plus lftp's (each a whole process). The
// medians are compared, with the lowest and highest ratio of a round.
// Server: the tests' pyftpdlib server (tests/publish/data/ftp_server.py) on
// 127.0.0.1, started by the benchmark, one for both. Counters: seconds,
// commands the server received, bytes stored; printed again at the end with
// the ratios. Not asserted; without lftp or hugo the peers are skipped.
//
// The peers are not build dependencies; install them to compare:
//   apt-get install -y lftp hugo
// TAVORA_BENCH_DIR: parent of the temporary folder (default the system's).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "bench/BenchText.h"
#include "convert/uOKWtoHtml.h"
#include "convert/widgets/uOKWListHtmlToTx.h"
#include "dialogs/uDialogHost.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/uRegOptions.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/SecretStore.h"
#include "platform/TextBytes.h"
#include "publish/uFtpConfig.h"
#include "publish/widgets/u3ftpF.h"

namespace fs = std::filesystem;
using namespace tavora;

namespace {

using tavora::bench::EnvLong;
using tavora::bench::LoadAverage;

long Pages() { return EnvLong("TAVORA_BENCH_PAGES", 490); }
long Rounds() { return EnvLong("TAVORA_BENCH_ROUNDS", 5); }
fs::path Folder() { return tavora::bench::BenchParentFolder() / ("tavora-bench-ftppub-" + std::to_string(::getpid())); }
fs::path Root() { return Folder() / "root"; }
fs::path Log() { return Folder() / "commands.log"; }
fs::path Export() { return Folder() / "tmp" / "TmpExpHtml"; }
fs::path Mirror() { return Folder() / "mirror"; }
fs::path DocFile() { return Folder() / "docs" / "site.okw"; }
fs::path HugoRoot() { return Folder() / "hugo"; }
std::string SiteDir(long round) { return "site" + std::to_string(round); }
std::string LftpDir(long round) { return "lftp" + std::to_string(round); }

const int changedPages[] = {5, 100, 200, 300, 400};
int serverPort = 0;

struct Outcome {
    std::vector<double> seconds;
    std::vector<double> hugo;  // the peers: hugo's part of each round's seconds
    long commands = 0;
    long dataConnections = 0;  // PASV or PORT commands
    long long bytes = 0;
    double Median() const { return tavora::bench::Median(seconds); }
};
Outcome tavoraFirst, lftpFirst, tavoraAgain, lftpAgain;

class Host : public TDialogHost {
public:
    TOKWset* set = nullptr;
    TOKWtoHtml* converter = nullptr;
    std::string file;
    TOKWset* MainHypertext() override { return set; }
    TOKWtoHtml* HtmlConverter() override { return converter; }
    std::string FileName() override { return file; }
};

class Quiet : public IMessageResponder {
public:
    int Answer(const MessageRequest& r) override { return DefaultAnswer(r.kind); }
};

// The same words as the document's pages: hugo's site of Markdown pages.
std::string PageText(long p) { return tavora::bench::MakeText(400 + std::size_t(p % 200)); }

void WriteHugoPage(long p, const std::string& text) {
    char name[32];
    std::snprintf(name, sizeof name, "p%06ld.md", p);
    std::ofstream(HugoRoot() / "content" / name) << "---\ntitle: \"Page " << (p + 1) << "\"\n---\n\n" << text << "\n";
}

void WriteHugoSite() {
    fs::create_directories(HugoRoot() / "content");
    fs::create_directories(HugoRoot() / "layouts" / "_default");
    std::ofstream(HugoRoot() / "config.toml") << "baseURL = \"http://localhost/\"\n"
                                                 "title = \"Bench\"\n"
                                                 "uglyURLs = true\n"
                                                 "disableKinds = [\"taxonomy\", \"term\", \"RSS\", \"sitemap\", "
                                                 "\"robotsTXT\", \"404\"]\n";
    std::ofstream(HugoRoot() / "layouts" / "_default" / "single.html")
        << "<html><head><title>{{ .Title }}</title></head><body>{{ .Content }}</body></html>\n";
    std::ofstream(HugoRoot() / "layouts" / "index.html") << "<html><body>index</body></html>\n";
    for (long p = 0; p < Pages(); ++p) WriteHugoPage(p, PageText(p));
}

// hugo building its site, into an empty folder or over its last output;
// the seconds, negative when it failed.
double HugoBuild(bool empty) {
    std::error_code ec;
    if (empty) fs::remove_all(HugoRoot() / "public", ec);
    const auto start = std::chrono::steady_clock::now();
    const int rc = tavora::bench::RunPeer(
        {"hugo", "--quiet", "--source", HugoRoot().string(), "--destination", (HugoRoot() / "public").string()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc == 0 ? seconds : -1;
}

std::unique_ptr<TOKWset> set;
TOKWtoHtml converter;
Host host;
Environment env;

void AddPage(const std::string& title, const std::string& text) {
    auto* page = new TOKWtesto;
    page->SetKind(testoHtml);
    page->SetHypertext(set.get());
    page->Release();
    page->InitNew();
    page->SetName(title);
    page->Register(-1);
    page->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >" + text + std::string(1, '\0')));
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream in(Log());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}
void ClearLog() { std::ofstream(Log(), std::ios::trunc); }

long DataConnections(const std::vector<std::string>& log) {
    return static_cast<long>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("PASV", 0) == 0 || l.rfind("EPSV", 0) == 0 || l.rfind("PORT", 0) == 0;
    }));
}

// Sizes of the files the log's STOR lines name in the server's folder `dir`
// (the site is flat: lftp names them relative to the folder, Tavora in full).
long long StoredBytes(const std::vector<std::string>& log, const std::string& dir) {
    long long bytes = 0;
    std::error_code ec;
    for (const auto& l : log)
        if (l.rfind("STOR ", 0) == 0) {
            const auto size = fs::file_size(Root() / dir / fs::path(l.substr(5)).filename(), ec);
            if (!ec) bytes += static_cast<long long>(size);
        }
    return bytes;
}

void UseServerFolder(const std::string& dir) {
    TFtpConfig c;
    c.server = "127.0.0.1";
    c.port = std::to_string(serverPort);
    c.user = "user";
    c.baseDir = "/" + dir;
    c.timeout = "60";
    c.passive = true;
    c.savePass = true;
    WriteProgramString("ftpnet", "numConfTot", "1");
    WriteFtpConfig(0, c, "secret");
}

// What the publish command does before its window opens: what an earlier
// run left goes, and the site is exported into the temporary folder.
void ExportSite(TObjectList& files) {
    fs::remove_all(Export());
    converter.SetExpPrefixCache(set->GetExpPrefix());
    converter.SetScratchExportPath(Export().string());
    converter.ExportAllPages(files);
}

// One publication into the server's folder `dir`: the seconds from the
// command (the export's start) to the end, or a failure's text.
std::string TavoraPublish(const std::string& dir, bool everything, double& seconds) {
    UseServerFolder(dir);
    const auto start = std::chrono::steady_clock::now();
    TObjectList files;
    ExportSite(files);
    TFftp dialog;
    dialog.Mode = TFtpMode::PublishHypertext;
    dialog.PageList->UsedFiles = files;
    dialog.show();
    QApplication::processEvents();
    dialog.BconnettiClick();  // lists the folder, reads the version back, selects what changed
    if (everything) dialog.PageList->SetAllChecked(true);
    dialog.BPubblicaClick();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const QString status = dialog.LabelStatus->text();
    return status == "Publishing OK." ? std::string() : "publishing failed: " + ToUtf8(status);
}

std::string LftpMirror(const std::string& dir, bool onlyNewer, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = tavora::bench::RunPeer(
        {"lftp", "-u", "user,secret", "-p", std::to_string(serverPort), "-e",
         std::string("set ftp:ssl-allow no; set ftp:passive-mode on; set net:max-retries 1; mirror -R ") +
             (onlyNewer ? "--only-newer " : "") + Mirror().string() + " /" + dir + "; bye",
         "127.0.0.1"});
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc == 0 ? std::string() : "lftp mirror failed";
}

// Five pages changed and the document saved; the local copy lftp sends from
// gets the changed page files, newer than the rest, and hugo's site the same
// pages changed.
void ChangePages() {
    std::error_code ec;
    for (int i : changedPages) {
        auto* page = static_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, i));
        if (!page) continue;
        page->SetMainBlock(
            std::make_unique<TMemoryStream>("<Z S0 >changed " + std::to_string(i) + std::string(1, '\0')));
        page->SetChangeStamp(set->SaveCounter());
        if (i < Pages()) WriteHugoPage(i, "changed " + std::to_string(i));
    }
    set->SaveToFile(DocFile().string());
    TObjectList files;
    ExportSite(files);
    const auto now = fs::file_time_type::clock::now() + std::chrono::hours(1);
    for (int i : changedPages) {
        const std::string name = converter.PageFileName(set->GetObjectAt(testoHtml, i), wmPage);
        fs::copy_file(Export() / name, Mirror() / name, fs::copy_options::overwrite_existing, ec);
        fs::last_write_time(Mirror() / name, now, ec);
    }
}

bool changed = false;

// Rounds of Tavora and lftp in turn, each into the round's own folders.
void Rounds(benchmark::State& state, bool again) {
    if (!serverPort) return state.SkipWithError("no FTP server");
    if (again && tavoraFirst.seconds.size() < std::size_t(Rounds()))
        return state.SkipWithError("needs the first publication's rounds");
    const bool withLftp = tavora::bench::OnPath("lftp") && tavora::bench::OnPath("hugo");
    Outcome& ours = again ? tavoraAgain : tavoraFirst;
    Outcome& theirs = again ? lftpAgain : lftpFirst;
    if (again && !changed) {
        ChangePages();
        changed = true;
    }
    for (auto _ : state) {
        for (long r = 0; r < Rounds(); ++r) {
            double seconds = 0;
            ClearLog();
            std::string failure = TavoraPublish(SiteDir(r), !again, seconds);
            if (!failure.empty()) return state.SkipWithError(failure.c_str());
            ours.seconds.push_back(seconds);
            const auto oursLog = LogLines();
            ours.commands = static_cast<long>(oursLog.size());
            ours.dataConnections = DataConnections(oursLog);
            ours.bytes = StoredBytes(oursLog, SiteDir(r));
            if (!again && r == 0) {
                // lftp sends what Tavora stored, from a local copy older than
                // the server's files.
                std::error_code ec;
                fs::copy(Root() / SiteDir(0), Mirror(), fs::copy_options::recursive, ec);
                const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
                for (const auto& e : fs::recursive_directory_iterator(Mirror())) fs::last_write_time(e.path(), old, ec);
            }
            if (!withLftp) continue;
            const double built = HugoBuild(!again);
            if (built < 0) return state.SkipWithError("hugo failed");
            ClearLog();
            failure = LftpMirror(LftpDir(r), again, seconds);
            if (!failure.empty()) return state.SkipWithError(failure.c_str());
            theirs.seconds.push_back(built + seconds);
            theirs.hugo.push_back(built);
            const auto theirLog = LogLines();
            theirs.commands = static_cast<long>(theirLog.size());
            theirs.dataConnections = DataConnections(theirLog);
            theirs.bytes = StoredBytes(theirLog, LftpDir(r));
        }
        state.SetIterationTime(ours.Median());
    }
    state.counters["commands"] = double(ours.commands);
    state.counters["data_connections"] = double(ours.dataConnections);
    state.counters["bytes"] = double(ours.bytes);
    if (!theirs.seconds.empty()) {
        state.counters["lftp_seconds"] = theirs.Median();
        state.counters["lftp_commands"] = double(theirs.commands);
        state.counters["lftp_data_connections"] = double(theirs.dataConnections);
        state.counters["hugo_seconds"] = tavora::bench::Median(theirs.hugo);
        state.counters["ratio"] = ours.Median() / theirs.Median();
    }
}

void FirstPublication(benchmark::State& state) { Rounds(state, false); }
BENCHMARK(FirstPublication)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
void Republication(benchmark::State& state) { Rounds(state, true); }
BENCHMARK(Republication)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    for (long r = 0; r < Rounds(); ++r) {
        fs::create_directories(Root() / SiteDir(r));
        fs::create_directories(Root() / LftpDir(r));
    }
    ::setenv("TAVORA_CONFIG_DIR", (Folder() / "config").c_str(), 1);
    QApplication app(argc, argv);
    Quiet quiet;
    SetMessageResponder(&quiet);
    TMemorySecretStore secrets;
    SetSecretStore(&secrets);

    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start("/usr/bin/python3", {QStringLiteral(TAVORA_SOURCE_DIR "/tests/publish/data/ftp_server.py"),
                                      FromUtf8(Root().string()), FromUtf8(Log().string())});
    if (server.waitForStarted(10000)) {
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        const QString line = FromUtf8(server.readLine()).trimmed();
        if (line.startsWith("port ")) serverPort = line.mid(5).toInt();
    }

    env.codePage = 1252;
    env.pixelsPerInch = 96;
    set = std::make_unique<TOKWset>(&env);
    set->NewDocument();
    set->SetExpPrefix("bench");
    for (long p = 0; p < Pages(); ++p) AddPage("Page " + std::to_string(p + 1), PageText(p));
    if (tavora::bench::OnPath("hugo")) WriteHugoSite();
    fs::create_directories(DocFile().parent_path());
    set->SaveToFile(DocFile().string());
    converter.SetLinkedOKWset(set.get());
    host.set = set.get();
    host.converter = &converter;
    host.file = DocFile().string();
    SetDialogHost(&host);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetDialogHost(nullptr);
    converter.SetLinkedOKWset(nullptr);
    server.kill();
    server.waitForFinished(5000);
    SetSecretStore(nullptr);
    SetMessageResponder(nullptr);
    fs::remove_all(Folder(), ec);

    std::printf("site: %ld pages, %zu changed; medians of %ld rounds; load average %s\n", Pages(),
                std::size(changedPages), Rounds(), LoadAverage().c_str());
    auto show = [](const char* what, const Outcome& o) {
        if (!o.seconds.empty())
            std::printf("%s: %.3f s, %ld commands, %ld data connections, %lld bytes stored\n", what, o.Median(),
                        o.commands, o.dataConnections, o.bytes);
        else
            std::printf("%s: not measured\n", what);
    };
    auto ratio = [](const Outcome& ours, const Outcome& theirs) {
        if (ours.seconds.empty() || theirs.seconds.empty()) return;
        double low = 0, high = 0;
        const std::size_t n = std::min(ours.seconds.size(), theirs.seconds.size());
        for (std::size_t i = 0; i < n; ++i) {
            const double q = ours.seconds[i] / theirs.seconds[i];
            low = i == 0 ? q : std::min(low, q);
            high = i == 0 ? q : std::max(high, q);
        }
        std::printf(
            "  ratio time: %.2f x hugo's and lftp's (rounds %.2f-%.2f; hugo %.3f s of it); commands: %.2f x "
            "lftp's; bytes: %.2f x\n",
            ours.Median() / theirs.Median(), low, high, tavora::bench::Median(theirs.hugo),
            double(ours.commands) / double(std::max(1L, theirs.commands)),
            double(ours.bytes) / double(std::max(1LL, theirs.bytes)));
    };
    show("first publication (command: export and FTP window, all rows)", tavoraFirst);
    show("hugo, then lftp mirror -R", lftpFirst);
    ratio(tavoraFirst, lftpFirst);
    show("re-publication (command: export and FTP window, select modified)", tavoraAgain);
    show("hugo again, then lftp mirror -R --only-newer", lftpAgain);
    ratio(tavoraAgain, lftpAgain);
    return 0;
}
