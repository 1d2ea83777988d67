// Opening and saving a large document against copying the same file.
//
// A document of many pages and many pictures is written once per run into a
// temporary folder, straight from the file layout (not through the program's
// writer, so the writer is measured only where it is the subject). Then:
//   DocOpen          TOKWset::LoadFromFile: records and page texts only; the
//                    pictures must stay in the file.
//   DocSaveCopy      TOKWset::SaveToFile as a copy (TSaveMode::Copy): every picture
//                    is copied out of the open document file into the new one.
//   DocSaveInPlace   a plain save onto the open file: new file, .bak, reload.
//   CopyPeer         the same file copied as cp does (copy_file_range).
//   CopyPeerFsync    the same, flushed to disk (the save flushes its new file).
// Counters: bytes_read and bytes_written per iteration as the kernel counted
// them for this process (/proc/self/io rchar and wchar), file_bytes the
// document's size.
//
// The save and copy benchmarks each run 5 repetitions and show only their
// aggregates (mean, median, standard deviation, variation): the disk's
// timings scatter, so saves and copies are compared by the medians of one
// run. DocOpen runs once.
//
// Then TAVORA_BENCH_ROUNDS rounds (default 5; 0 leaves them out) take a
// copy with fsync, a save as a copy and a save in place in turns, and the
// ratios of the saves' medians to the copy's are printed: the figure to
// compare, since the disk's speed drifts between the benchmarks above.
// With them, where each one's time went (medians): the copy's copying and
// its fsync; for the saves the moments at which they ask for their steps
// (through the document file's step seam and read hook) part them into
// writing the new file, its fsync, the read-back of the saved document
// (in place only, while the fsync runs on a worker thread), the wait for
// that fsync, the backup (a hard link renamed to .bak), and the rest: the
// rename, the flush of the folder and, in place, taking over the document
// read back.
//
// Size (environment): TAVORA_BENCH_PAGES (default 5000) pages and
// TAVORA_BENCH_IMAGE_MB (default 1024) pictures of 1 MiB each;
// TAVORA_BENCH_DIR the parent of the temporary folder (default the system's).
// A quick run: TAVORA_BENCH_PAGES=200 TAVORA_BENCH_IMAGE_MB=16 bench_docfile
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchPeer.h"
#include "document/uOKWfile.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "platform/Messages.h"

namespace fs = std::filesystem;
using namespace tavora;

namespace {

// Zero is a valid size here (a document without pictures).
long EnvLong(const char* name, long fallback) { return tavora::bench::EnvLong(name, fallback, 0); }

// Bytes this process has read and written through system calls so far.
struct IoCount {
    std::int64_t read = 0, written = 0;
    static IoCount Now() {
        IoCount c;
        std::ifstream io("/proc/self/io");
        std::string key;
        std::int64_t value = 0;
        while (io >> key >> value) {
            if (key == "rchar:") c.read = value;
            if (key == "wchar:") c.written = value;
        }
        return c;
    }
};

// Answers every box without waiting: OK, or No to questions.
class QuietResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        ++messages;
        last = request.text;
        return DefaultAnswer(request.kind);
    }
    int messages = 0;
    std::string last;
};
QuietResponder responder;

void WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Writes the document file: header, kind table, record area, data area.
std::int64_t GenerateDocument(const std::string& path, long pages, long images) {
    constexpr std::int64_t imageBytes = 1 << 20;
    const int lastKind = 25;
    const int kinds = lastKind + 1;

    // Header: the defaults of a new document, as a saved file carries them.
    TOKWset fresh;
    THypertextHeader header = fresh.Header();
    header.SetStr(hdr::Title, 79, "Benchmark site");
    header.SetByte(hdr::LastKind, lastKind);
    header.SetAt<std::int16_t>(hdr::Version, 2);
    header.SetStr(hdr::ExportPrefix, 16, "bench");

    // Page texts first in the data area, then the pictures.
    std::string records;
    std::vector<std::string> texts;
    std::int64_t dataPos = 0;
    const std::int32_t stamp = header.I32(hdr::SaveCounter);
    for (long i = 0; i < pages; ++i) {
        std::string text = "<p>Page " + std::to_string(i) + "</p>";
        while (text.size() < 1500) text += "<p>Some words of the page, one paragraph after another.</p>";
        text.push_back('\0');
        TObjectRecord r;
        r.Fill(0xFF);
        r.Set<rec::page::MainPos>(static_cast<std::int32_t>(dataPos));
        r.Set<rec::page::Status>(status::page::InUse);
        r.SetStr<rec::page::Title>("Page " + std::to_string(i));
        r.Set<rec::page::BrowseGroup>(0);
        r.Set<rec::page::BrowseNumber>(-1);
        r.Set<rec::page::BackImage>(-1);
        r.Set<rec::page::TextColor>(0);
        r.Set<rec::page::LinkColor>(0xFF0000);
        r.Set<rec::page::VisitedColor>(0x0000FF);
        r.Set<rec::page::BackColor>(0xF0F0F0);
        r.Set<rec::page::MainSize>(static_cast<std::int32_t>(text.size()));
        r.Set<rec::page::OutOfSequence>(0);
        r.Set<rec::page::Language>(1033);
        r.Set<rec::page::NoSingleFrame>(0);
        r.Set<rec::page::Protection>(0);
        r.Set<rec::page::TextVersion>(2);
        r.Set<rec::page::ChangeStamp>(stamp);
        r.Set<rec::page::Byte200>(0);
        r.Set<rec::page::BackMode>(0);
        records.append(reinterpret_cast<const char*>(r.data()), ObjectRecordSize(testoHtml));
        dataPos += static_cast<std::int64_t>(text.size());
        texts.push_back(std::move(text));
    }
    const std::size_t imageRecordsAt = records.size();
    for (long i = 0; i < images; ++i) {
        TObjectRecord r;
        r.Fill(0xFF);
        r.Set<rec::image::MainPos>(static_cast<std::int32_t>(dataPos));
        r.Set<rec::image::Status>(status::image::InUse);
        r.SetStr<rec::image::Name>("Picture " + std::to_string(i));
        r.Set<rec::image::ChangeStamp>(stamp);
        r.Set<rec::image::Width>(512);
        r.Set<rec::image::Height>(512);
        r.Set<rec::image::Alignment>(0);
        r.SetStr<rec::image::ArchiveName>("picture" + std::to_string(i) + ".jpg");
        r.Set<rec::image::MainSize>(static_cast<std::int32_t>(imageBytes));
        r.Set<rec::image::OldMapId>(-1);
        r.Set<rec::image::ZonesMark>(0);
        records.append(reinterpret_cast<const char*>(r.data()), ObjectRecordSize(immagine));
        dataPos += imageBytes;
    }
    if (dataPos > INT32_MAX) throw std::runtime_error("data area beyond the 32-bit positions of the format");

    std::string table;
    auto put32 = [](std::string& out, std::int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    for (int k = 0; k < kinds; ++k) {
        const std::int32_t count = k == testoHtml  ? static_cast<std::int32_t>(pages)
                                   : k == immagine ? static_cast<std::int32_t>(images)
                                                   : 0;
        // A kind's records start where the previous kinds' end.
        const std::size_t offset = k == testoHtml ? 0 : k <= immagine ? imageRecordsAt : records.size();
        put32(table, static_cast<std::int32_t>(offset));
        put32(table, ObjectRecordSize(AsKind(k)));
        put32(table, count);
    }
    put32(table, static_cast<std::int32_t>(records.size()));

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    WriteAll(fd, header.bytes.data(), header.bytes.size());
    WriteAll(fd, table.data(), table.size());
    WriteAll(fd, records.data(), records.size());
    for (const std::string& t : texts) WriteAll(fd, t.data(), t.size());
    // Picture bytes that do not compress: a xorshift stream.
    std::vector<std::uint64_t> block(imageBytes / 8);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (long i = 0; i < images; ++i) {
        for (auto& w : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        WriteAll(fd, block.data(), imageBytes);
    }
    ::close(fd);
    return static_cast<std::int64_t>(fs::file_size(path));
}

// The generated document, made on first use and removed at exit.
struct Workspace {
    fs::path dir;
    std::string document;
    std::int64_t size = 0;
    long pages = 0, images = 0;

    Workspace() {
        SetMessageResponder(&responder);
        pages = EnvLong("TAVORA_BENCH_PAGES", 5000);
        images = EnvLong("TAVORA_BENCH_IMAGE_MB", 1024);
        std::string pattern = tavora::bench::BenchParentFolder() / "bench_docfile-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        dir = pattern;
        // A folder of its own for the environment's temp root, so that nothing
        // the document code stages lands outside the workspace.
        fs::create_directories(dir / "tmp");
        CurrentEnvironment().tempRoot = (dir / "tmp").string() + "/";
        document = (dir / "site.okw").string();
        size = GenerateDocument(document, pages, images);
        std::fprintf(stderr, "bench_docfile: %ld pages, %ld pictures of 1 MiB, %lld bytes in %s\n", pages, images,
                     static_cast<long long>(size), document.c_str());
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Workspace& Work() {
    static Workspace w;
    return w;
}

// Writes back whatever earlier steps left dirty on the workspace's file system
// (the generated document, the in-place benchmark's own copy, the unflushed
// copy peer) before a benchmark starts, so that no benchmark's own flush waits
// for another's bytes: otherwise whichever runs first after the generation
// pays for writing the whole generated document.
void Settle(const Workspace& w) {
    const int fd = ::open(w.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::syncfs(fd);
    ::close(fd);
}

void Report(benchmark::State& state, const IoCount& before, const IoCount& after, std::int64_t fileBytes) {
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes_read"] = static_cast<double>(after.read - before.read) / n;
    state.counters["bytes_written"] = static_cast<double>(after.written - before.written) / n;
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
}

void DocOpen(benchmark::State& state) {
    Workspace& w = Work();
    TOKWset set;
    const IoCount before = IoCount::Now();
    for (auto _ : state) {
        if (!set.LoadFromFile(w.document)) {
            state.SkipWithError("LoadFromFile failed");
            return;
        }
    }
    Report(state, before, IoCount::Now(), w.size);
    state.counters["pages"] = static_cast<double>(set.Count(testoHtml));
    state.counters["pictures"] = static_cast<double>(set.Count(immagine));
}

void DocSaveCopy(benchmark::State& state) {
    Workspace& w = Work();
    TOKWset set;
    if (!set.LoadFromFile(w.document)) {
        state.SkipWithError("LoadFromFile failed");
        return;
    }
    const std::string target = (w.dir / "copy.okw").string();
    Settle(w);
    const IoCount before = IoCount::Now();
    for (auto _ : state) {
        if (!set.SaveToFile(target, 2, TSaveMode::Copy)) {
            state.SkipWithError("SaveToFile failed");
            return;
        }
    }
    Report(state, before, IoCount::Now(), static_cast<std::int64_t>(fs::file_size(target)));
    fs::remove(target);
}

void DocSaveInPlace(benchmark::State& state) {
    Workspace& w = Work();
    // A file of its own: the save replaces it and makes a .bak beside it.
    const std::string own = (w.dir / "inplace.okw").string();
    fs::copy_file(w.document, own, fs::copy_options::overwrite_existing);
    TOKWset set;
    if (!set.LoadFromFile(own)) {
        state.SkipWithError("LoadFromFile failed");
        return;
    }
    Settle(w);
    const IoCount before = IoCount::Now();
    for (auto _ : state) {
        if (!set.SaveToFile(own, 2, TSaveMode::Save)) {
            state.SkipWithError("SaveToFile failed");
            return;
        }
    }
    Report(state, before, IoCount::Now(), static_cast<std::int64_t>(fs::file_size(own)));
    set.Clear();
    std::error_code ec;
    fs::remove(own, ec);
    fs::remove(fs::path(own).replace_extension(".bak"), ec);
}

// The seconds the last CopyFile with a flush spent in its fsync.
double lastCopyFsync = 0;

// Copies the file as cp does: copy_file_range, read/write where it is refused.
void CopyFile(const std::string& from, const std::string& to, bool flush) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) throw std::runtime_error("cannot open for copying");
    bool fallback = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fallback = true;
            break;
        }
    }
    if (fallback) {
        std::vector<char> buffer(1 << 20);
        ::lseek(in, 0, SEEK_SET);
        ::ftruncate(out, 0);
        ::lseek(out, 0, SEEK_SET);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            WriteAll(out, buffer.data(), static_cast<std::size_t>(n));
        }
    }
    if (flush) {
        const auto start = std::chrono::steady_clock::now();
        ::fsync(out);
        lastCopyFsync = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ::close(in);
    ::close(out);
}

void RunCopy(benchmark::State& state, bool flush) {
    Workspace& w = Work();
    const std::string target = (w.dir / "peer.okw").string();
    Settle(w);
    const IoCount before = IoCount::Now();
    for (auto _ : state) CopyFile(w.document, target, flush);
    Report(state, before, IoCount::Now(), w.size);
    fs::remove(target);
}

void CopyPeer(benchmark::State& state) { RunCopy(state, false); }
void CopyPeerFsync(benchmark::State& state) { RunCopy(state, true); }

// Saves and copies: five repetitions each, compared by their medians.
void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);
}

}  // namespace

BENCHMARK(DocOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DocSaveCopy)->Apply(Repeated);
BENCHMARK(DocSaveInPlace)->Apply(Repeated);
BENCHMARK(CopyPeer)->Apply(Repeated);
BENCHMARK(CopyPeerFsync)->Apply(Repeated);

namespace {

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename Step>
double Timed(const Workspace& w, Step step) {
    Settle(w);
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The moments at which a save asks for its steps, in seconds from its start.
struct SaveSteps {
    std::chrono::steady_clock::time_point start;
    std::string document;  // reads of this path after the first fsync are the read-back
    double fsyncAsked = -1, lastReadBack = -1, backupAsked = -1, renameAsked = -1, end = 0;
    double Since() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};
SaveSteps* steps = nullptr;

// Writing, fsync, read-back, flush wait, backup, rename and the rest, in seconds.
struct SaveParts {
    std::vector<double> write, fsync, readBack, flushWait, backup, rest;
    void Add(const SaveSteps& s, bool inPlace) {
        const double afterFlush = s.backupAsked >= 0 ? s.backupAsked : s.renameAsked;
        write.push_back(s.fsyncAsked);
        if (inPlace) {
            // The fsync runs on a worker thread while the document is read back.
            readBack.push_back(s.lastReadBack - s.fsyncAsked);
            flushWait.push_back(afterFlush - s.lastReadBack);
        } else {
            fsync.push_back(afterFlush - s.fsyncAsked);
        }
        backup.push_back(s.backupAsked >= 0 ? s.renameAsked - s.backupAsked : 0);
        rest.push_back(s.end - s.renameAsked);
    }
};

void InstallStepClocks() {
    SetDocumentStepSeam([](const std::string& step, const std::string&) {
        if (!steps) return 0;
        const double t = steps->Since();
        if (step == "fsync" && steps->fsyncAsked < 0) steps->fsyncAsked = t;
        if ((step == "link" || step == "copy") && steps->backupAsked < 0) steps->backupAsked = t;
        if (step == "rename") steps->renameAsked = t;  // the backup's rename comes first, the file's last
        return 0;
    });
    SetDocumentReadHook([](const std::string& path, std::int64_t, std::int64_t) {
        if (steps && steps->fsyncAsked >= 0 && path == steps->document) steps->lastReadBack = steps->Since();
        return true;
    });
}

// A save timed with the moments of its steps.
double TimedSave(const Workspace& w, TOKWset& set, const std::string& target, TSaveMode mode, bool& ok,
                 SaveParts& parts) {
    Settle(w);
    SaveSteps s;
    s.document = target;
    s.start = std::chrono::steady_clock::now();
    steps = &s;
    ok = ok && set.SaveToFile(target, 2, mode);
    s.end = s.Since();
    steps = nullptr;
    if (ok) parts.Add(s, mode == TSaveMode::Save);
    return s.end;
}

// The saves against copy+fsync taken in turns, round after round, so that a
// slow moment of the disk falls on every side: the ratios of the medians.
void CompareInRounds(long rounds) {
    Workspace& w = Work();
    const std::string copyTarget = (w.dir / "copy.okw").string(), peerTarget = (w.dir / "peer.okw").string();
    const std::string own = (w.dir / "rounds.okw").string();
    fs::copy_file(w.document, own, fs::copy_options::overwrite_existing);
    TOKWset original, inPlace;
    if (!original.LoadFromFile(w.document) || !inPlace.LoadFromFile(own)) {
        std::printf("rounds: the document could not be opened\n");
        return;
    }
    InstallStepClocks();
    std::vector<double> copies, copyFsyncs, saveCopies, saveInPlace;
    SaveParts copyParts, inPlaceParts;
    bool ok = true;
    for (long round = 0; ok && round < rounds; ++round) {
        copies.push_back(Timed(w, [&] { CopyFile(w.document, peerTarget, true); }));
        copyFsyncs.push_back(lastCopyFsync);
        saveCopies.push_back(TimedSave(w, original, copyTarget, TSaveMode::Copy, ok, copyParts));
        saveInPlace.push_back(TimedSave(w, inPlace, own, TSaveMode::Save, ok, inPlaceParts));
    }
    SetDocumentStepSeam(nullptr);
    SetDocumentReadHook(nullptr);
    inPlace.Clear();
    std::error_code ec;
    for (const std::string& f : {copyTarget, peerTarget, own, fs::path(own).replace_extension(".bak").string(),
                                 fs::path(copyTarget).replace_extension(".bak").string()})
        fs::remove(f, ec);
    if (!ok) {
        std::printf("rounds: a save failed\n");
        return;
    }
    const double peer = Median(copies);
    std::printf(
        "rounds: %ld, medians: copy+fsync %.1f ms, save a copy %.1f ms (%.2fx), save in place %.1f ms "
        "(%.2fx)\n",
        rounds, peer * 1e3, Median(saveCopies) * 1e3, Median(saveCopies) / peer, Median(saveInPlace) * 1e3,
        Median(saveInPlace) / peer);
    const auto ms = [](const std::vector<double>& v) { return Median(v) * 1e3; };
    std::printf("  copy+fsync:    copy %.1f ms, fsync %.1f ms\n", (Median(copies) - Median(copyFsyncs)) * 1e3,
                ms(copyFsyncs));
    std::printf("  save a copy:   writing %.1f ms, fsync %.1f ms, backup %.1f ms, rename and folder flush %.1f ms\n",
                ms(copyParts.write), ms(copyParts.fsync), ms(copyParts.backup), ms(copyParts.rest));
    std::printf(
        "  save in place: writing %.1f ms, read-back %.1f ms (fsync running), rest of the fsync %.1f ms, backup "
        "%.1f ms, rename, folder flush and taking over the read-back %.1f ms\n",
        ms(inPlaceParts.write), ms(inPlaceParts.readBack), ms(inPlaceParts.flushWait), ms(inPlaceParts.backup),
        ms(inPlaceParts.rest));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const long rounds = EnvLong("TAVORA_BENCH_ROUNDS", 5); rounds > 0) CompareInRounds(rounds);
    return 0;
}
