// Re-publishing a site after a few pages changed, against lftp's mirror.
//
//   TavoraRepublish  the FTP window (mode 0) on a TAVORA_BENCH_PAGES-page site
//                    (default 1000) that it published before; 3 pages changed
//                    and the document saved; "select modified", then Publish
//                    (the version file is read back, the changed pages, their
//                    redirect pages, the three shared files and the version
//                    file are stored).
//   LftpMirror       `lftp -e "mirror -R --only-newer"` (SSL off, passive) of a
//                    local copy of the same site in which only the 3 changed
//                    page files are newer, into a second folder of the same
//                    server holding the site as it was.
// Server: the tests' pyftpdlib server (tests/publish/data/ftp_server.py) on
// 127.0.0.1, started by the benchmark, one for both. Counters: seconds,
// commands the server received, bytes stored; printed again at the end with
// the ratios. Not asserted; without lftp its part is skipped.
//
// lftp is not a build dependency; install it to compare:
//   apt-get install -y lftp
// TAVORA_BENCH_DIR: parent of the temporary folder (default the system's).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
#include "publish/uFtpConfig.h"
#include "publish/widgets/u3ftpF.h"

namespace fs = std::filesystem;
using namespace tavora;

namespace {

using tavora::bench::EnvLong;

long Pages() { return EnvLong("TAVORA_BENCH_PAGES", 1000); }
fs::path Folder() { return tavora::bench::BenchParentFolder() / ("tavora-bench-ftppub-" + std::to_string(::getpid())); }
fs::path Root() { return Folder() / "root"; }
fs::path Log() { return Folder() / "commands.log"; }
fs::path Export() { return Folder() / "tmp" / "TmpExpHtml"; }
fs::path Mirror() { return Folder() / "mirror"; }

const int changedPages[] = {5, 500, 900};
int serverPort = 0;

struct Outcome {
    double seconds = 0;
    long commands = 0;
    long long bytes = 0;
};
Outcome tavoraRun, lftpRun;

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

// Sizes of the files the log's STOR lines name below `base`.
long long StoredBytes(const std::vector<std::string>& log, const fs::path& base) {
    long long bytes = 0;
    std::error_code ec;
    for (const auto& l : log)
        if (l.rfind("STOR ", 0) == 0) {
            std::string name = l.substr(5);
            while (!name.empty() && name.front() == '/') name.erase(0, 1);
            const auto size = fs::file_size(base / fs::path(name).filename(), ec);
            if (!ec) bytes += static_cast<long long>(size);
        }
    return bytes;
}

void Publish(bool modifiedOnly) {
    TFftp dialog;
    dialog.Mode = 0;
    fs::remove_all(Export());
    converter.ClearExpPrefixCache();
    converter.SetExportPath(Export().string());
    converter.ExportAllPages(dialog.OKWListHtmlToTx1->UsedFiles);
    dialog.show();
    dialog.BconnettiClick();  // lists the folder, reads the version back, selects what changed
    if (!modifiedOnly) dialog.OKWListHtmlToTx1->SetAllChecked(true);
    dialog.BPubblicaClick();
}

void TavoraRepublish(benchmark::State& state) {
    if (!serverPort) return state.SkipWithError("no FTP server");
    for (auto _ : state) {
        ClearLog();
        const auto start = std::chrono::steady_clock::now();
        // The export is the command's, not the publication's: measured apart.
        TFftp dialog;
        dialog.Mode = 0;
        fs::remove_all(Export());
        converter.ClearExpPrefixCache();
        converter.SetExportPath(Export().string());
        converter.ExportAllPages(dialog.OKWListHtmlToTx1->UsedFiles);
        const auto exported = std::chrono::steady_clock::now();
        dialog.show();
        dialog.BconnettiClick();
        dialog.BPubblicaClick();
        const auto end = std::chrono::steady_clock::now();
        tavoraRun.seconds = std::chrono::duration<double>(end - exported).count();
        state.counters["export_seconds"] = std::chrono::duration<double>(exported - start).count();
        state.SetIterationTime(tavoraRun.seconds);
        if (dialog.LabelStatus->text() != "Publishing OK.")
            return state.SkipWithError(("publishing failed: " + dialog.LabelStatus->text().toStdString()).c_str());
    }
    const auto log = LogLines();
    tavoraRun.commands = static_cast<long>(log.size());
    tavoraRun.bytes = StoredBytes(log, Root() / "site");
    state.counters["commands"] = double(tavoraRun.commands);
    state.counters["bytes"] = double(tavoraRun.bytes);
}
BENCHMARK(TavoraRepublish)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void LftpMirror(benchmark::State& state) {
    if (!serverPort || !tavora::bench::OnPath("lftp")) return state.SkipWithError("no lftp or FTP server");
    for (auto _ : state) {
        ClearLog();
        const auto start = std::chrono::steady_clock::now();
        const int rc = tavora::bench::RunPeer(
            {"lftp", "-u", "user,secret", "-p", std::to_string(serverPort), "-e",
             "set ftp:ssl-allow no; set ftp:passive-mode on; set net:max-retries 1; mirror -R --only-newer " +
                 Mirror().string() + " /lftp; bye",
             "127.0.0.1"});
        lftpRun.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(lftpRun.seconds);
        if (rc != 0) return state.SkipWithError("lftp mirror failed");
    }
    const auto log = LogLines();
    lftpRun.commands = static_cast<long>(log.size());
    lftpRun.bytes = StoredBytes(log, Root() / "lftp");
    state.counters["commands"] = double(lftpRun.commands);
    state.counters["bytes"] = double(lftpRun.bytes);
}
BENCHMARK(LftpMirror)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    fs::create_directories(Root() / "site");
    fs::create_directories(Root() / "lftp");
    ::setenv("TAVORA_CONFIG_DIR", (Folder() / "config").c_str(), 1);
    QApplication app(argc, argv);
    Quiet quiet;
    SetMessageResponder(&quiet);
    TMemorySecretStore secrets;
    SetSecretStore(&secrets);

    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start("/usr/bin/python3", {QStringLiteral(TAVORA_SOURCE_DIR "/tests/publish/data/ftp_server.py"),
                                      QString::fromStdString(Root().string()), QString::fromStdString(Log().string())});
    if (server.waitForStarted(10000)) {
        while (!server.canReadLine() && server.waitForReadyRead(10000)) {
        }
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        if (line.startsWith("port ")) serverPort = line.mid(5).toInt();
    }

    env.codePage = 1252;
    env.pixelsPerInch = 96;
    set = std::make_unique<TOKWset>(&env);
    set->NewDocument();
    set->SetExpPrefix("bench");
    for (long p = 0; p < Pages(); ++p)
        AddPage("Page " + std::to_string(p + 1), tavora::bench::MakeText(400 + std::size_t(p % 200)));
    const fs::path doc = Folder() / "docs" / "site.okw";
    fs::create_directories(doc.parent_path());
    set->SaveToFile(doc.string());
    converter.SetLinkedOKWset(set.get());
    host.set = set.get();
    host.converter = &converter;
    host.file = doc.string();
    SetDialogHost(&host);
    TFtpConfig c;
    c.server = "127.0.0.1";
    c.port = std::to_string(serverPort);
    c.user = "user";
    c.baseDir = "/site";
    c.timeout = "60";
    c.passive = true;
    c.savePass = true;
    WriteProgramString("ftpnet", "numConfTot", "1");
    WriteFtpConfig(0, c, "secret");

    if (serverPort) {
        // The first publication, not measured; the lftp side starts from
        // the same site, its local copy older than the server's files.
        Publish(false);
        fs::copy(Root() / "site", Root() / "lftp", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        fs::copy(Root() / "site", Mirror(), fs::copy_options::recursive, ec);
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
        for (const auto& e : fs::recursive_directory_iterator(Mirror())) fs::last_write_time(e.path(), old, ec);
        // Three pages changed and saved.
        for (int i : changedPages) {
            auto* page = static_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, i));
            if (!page) continue;
            page->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >changed " + std::to_string(i) + std::string(1, '\0')));
            page->SetChangeStamp(set->SaveCounter());
        }
        set->SaveToFile(doc.string());
        fs::remove_all(Export());
        converter.ClearExpPrefixCache();
        converter.SetExportPath(Export().string());
        TObjectList files;
        converter.ExportAllPages(files);
        const auto now = fs::file_time_type::clock::now() + std::chrono::hours(1);
        for (int i : changedPages) {
            const std::string name = converter.PageFileName(set->GetObjectAt(testoHtml, i), wmPage);
            fs::copy_file(Export() / name, Mirror() / name, fs::copy_options::overwrite_existing, ec);
            fs::last_write_time(Mirror() / name, now, ec);
        }
    }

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

    std::printf("site: %ld pages, %zu changed\n", Pages(), std::size(changedPages));
    auto show = [](const char* what, const Outcome& o) {
        if (o.seconds > 0) std::printf("%s: %.3f s, %ld commands, %lld bytes stored\n", what, o.seconds, o.commands, o.bytes);
        else std::printf("%s: not measured\n", what);
    };
    show("re-publish (FTP window, select modified)", tavoraRun);
    show("lftp mirror -R --only-newer", lftpRun);
    if (tavoraRun.seconds > 0 && lftpRun.seconds > 0)
        std::printf("ratio time: %.2f x lftp's; commands: %.2f x; bytes: %.2f x\n", tavoraRun.seconds / lftpRun.seconds,
                    double(tavoraRun.commands) / double(std::max(1L, lftpRun.commands)),
                    double(tavoraRun.bytes) / double(std::max(1LL, lftpRun.bytes)));
    return 0;
}
