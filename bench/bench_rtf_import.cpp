// Importing an RTF document as a whole process, against unrtf on the same
// file.
//
// One generated document shaped like a word processor's manual
// (TAVORA_BENCH_RTF_KB, default 4800 KiB: style sheet, formatted text,
// headings, lists, tables with cell colours, and TAVORA_BENCH_RTF_PICTURES
// small pictures, default 313, as word processors embed them: PNG, half of
// them screenshots of a few colours, half photographs of many) is written
// once into a temporary folder. Then each of these runs as a process of its
// own, one after another in every round, TAVORA_BENCH_ROUNDS rounds (default
// 7), so that a busy moment of the machine falls on both sides:
//   import   this program started with "import <file>": TOKWtortf::
//            ImportRtfFiles into a new hypertext, one page per 100
//            paragraphs (reading, header tables, body, tables, pictures)
//   unrtf    `unrtf --html <file>` (Debian's unrtf; skipped when missing)
//   start    this program started with "start": it ends at once (the part
//            of the import that is loading the program and its libraries)
// The medians of the wall times are printed with the ratio of the import's
// time to unrtf's; the goal, not asserted, is a ratio of at most 0.1. The
// run always exits 0.
//
// Helpers for looking at one side or at real documents:
//   bench_rtf_import make <file>            writes the document only
//   bench_rtf_import export <rtf> <folder>  imports a file into one page and
//       writes its text export (<folder>/text.txt, UTF-8) and its HTML export
//       (<folder>/html/); prints the number of pages, tables and pictures,
//       and of the stand-ins for pictures that could not be read.
// TAVORA_BENCH_DIR: the parent of the temporary folder (default the system's).
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDocProcess.h"
#include "bench/BenchPeer.h"
#include "convert/uOKWtoHtml.h"
#include "convert/uOKWtoTxt.h"
#include "convert/uOKWtortf.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "foundation/u3Units.h"
#include "platform/Environment.h"
#include "platform/Messages.h"

namespace fs = std::filesystem;
using namespace tavora;

namespace {

std::string Hex(const QByteArray& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::size_t(bytes.size()) * 2 + std::size_t(bytes.size()) / 64 * 2);
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
        if (k % 64 == 63) out += "\r\n";
    }
    return out;
}

// A small picture as a word processor embeds it: a screenshot of a few flat
// colours, or a photograph of many.
std::string Picture(int n) {
    const int w = 48 + (n % 5) * 12, h = 36 + (n % 3) * 8;
    QImage image(w, h, QImage::Format_RGB32);
    std::uint32_t seed = std::uint32_t(n) * 2654435761u + 1;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 28);  // 0..15
    };
    if (n % 2 == 0) {
        image.fill(QColor(240, 240, 240));
        QPainter p(&image);
        p.fillRect(0, 0, w, 14, QColor(40, 80, 160));
        p.fillRect(4, 20, w / 3, h - 26, QColor(255, 255, 255));
        for (int y = 24; y < h - 8; y += 7) p.fillRect(w / 3 + 8, y, w / 2 - (y % 3) * 6, 3, QColor(60, 60, 60));
        p.fillRect(w - 30, h - 16, 24, 10, QColor(200, 60, 40));
    } else {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y,
                               qRgb(std::min(255, x * 255 / w + noise()), std::min(255, y * 255 / h + noise()),
                                    std::min(255, 128 + noise() * 2)));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const int twipsW = w * 15, twipsH = h * 15;
    return "{\\*\\shppict{\\pict\\picscalex100\\picscaley100\\picw" + std::to_string(twipsW) + "\\pich" +
           std::to_string(twipsH) + "\\picwgoal" + std::to_string(twipsW) + "\\pichgoal" + std::to_string(twipsH) +
           "\\pngblip\r\n" + Hex(png) + "}}";
}

std::string MakeDocument(std::size_t total, int pictures) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}"
        "{\\f2\\fmodern Courier New;}}{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;"
        "\\red0\\green128\\blue255;}{\\stylesheet{\\s0\\f0\\fs20 Normal;}{\\s1\\b\\fs32 heading 1;}"
        "{\\s2\\i\\fs28 heading 2;}{\\s3\\li720\\fi-360{\\*\\pn\\pnlvlblt}Bullet;}}\r\n";
    std::vector<std::string> made;
    std::size_t pictureBytes = 0;
    for (int k = 0; k < pictures; ++k) {
        made.push_back(Picture(k));
        pictureBytes += made.back().size();
    }
    // The text around the pictures fills the document to its size.
    std::string chapter;
    const auto appendChapter = [](std::string& to, int i) {
        to += "\\pard\\plain\\s1 Chapter " + std::to_string(i) + "\\par\r\n";
        for (int p = 0; p < 6; ++p)
            to +=
                "\\pard\\plain\\qj\\f1\\fs22 Lorem ipsum {\\b dolor} sit amet, {\\i consectetur} adipiscing "
                "elit, {\\cf2 sed do eiusmod} tempor incididunt ut labore \\'e9t dolore magna aliqua; "
                "{\\ul ut enim} ad minim veniam\\u8212- quis nostrud exercitation.\\par\r\n";
        to += "\\pard\\plain\\s2 Section\\par\r\n";
        for (int b = 0; b < 3; ++b) to += "\\pard\\plain\\s3 item {\\f2 code} text\\par\r\n";
        for (int r = 0; r < 3; ++r)
            to +=
                "\\trowd\\trgaph108\\clcfpat3\\cellx3000\\cellx6000\\cellx9000\\pard\\intbl one\\cell "
                "two\\cell {\\b three}\\cell\\row\r\n";
    };
    appendChapter(chapter, 0);
    const std::size_t textBytes = total > pictureBytes ? total - pictureBytes : 0;
    const std::size_t chapters = std::max<std::size_t>(1, textBytes / chapter.size());
    std::size_t placed = 0;
    for (std::size_t i = 0; i < chapters || placed < made.size(); ++i) {
        appendChapter(rtf, int(i));
        // The pictures spread evenly over the chapters.
        const std::size_t due = std::min(made.size(), (i + 1) * made.size() / chapters);
        for (; placed < due || (i + 1 >= chapters && placed < made.size()); ++placed)
            rtf += "\\pard " + made[placed] + " Figure " + std::to_string(placed) + "\\par\r\n";
    }
    rtf += "}";
    return rtf;
}

Environment& BenchEnvironment() {
    static Environment env = [] {
        Environment e;
        e.codePage = 1252;
        e.pixelsPerInch = 96;
        e.tempRoot = fs::temp_directory_path().string() + "/";
        return e;
    }();
    return env;
}

// ---- the child: one operation, then exit ----

int Import(const std::string& file) {
    ScreenPixelsPerInch = 96;
    SetMessageResponder(&bench::Quiet());
    // Left to the process's end: the peer has no counterpart of freeing it.
    auto* set = new TOKWset(&BenchEnvironment());
    auto* rtf = new TOKWtortf;
    rtf->SetLinkedOKWset(set);
    rtf->ParagraphsPerPage = 100;
    rtf->ImportRtfFiles({file}, true);
    return set->Count(testoHtml) > 0 ? 0 : 3;
}

int Export(const std::string& file, const fs::path& folder) {
    ScreenPixelsPerInch = 96;
    SetMessageResponder(&bench::Quiet());
    TOKWset set(&BenchEnvironment());
    TOKWtortf rtf;
    rtf.SetLinkedOKWset(&set);
    rtf.ParagraphsPerPage = 1000000;
    const std::int32_t before = set.Count(testoHtml);
    rtf.ImportRtfFiles({file}, false);
    std::vector<std::int32_t> pages;
    for (std::int32_t k = before; k < set.Count(testoHtml); ++k) pages.push_back(k);
    if (pages.empty()) return 3;
    fs::create_directories(folder / "html");
    TOKWtoTxt text;
    text.SetLinkedOKWset(&set);
    text.SetExportFileName((folder / "text.txt").string());
    text.ExportPages(pages);
    TOKWtoHtml html;
    html.SetLinkedOKWset(&set);
    html.SetExportPath((folder / "html").string());
    html.ExportPages(pages);
    // The stand-in for a picture that could not be read is 100 x 100.
    int standIns = 0;
    for (std::int32_t k = 0; k < set.Count(immagine); ++k)
        if (TOKWoggetto* image = set.GetObjectAt(immagine, k))
            standIns += image->Rec().Get<rec::image::Width>() == 100 && image->Rec().Get<rec::image::Height>() == 100;
    std::printf("pages %zu tables %d pictures %d stand-ins %d\n", pages.size(), set.Count(tabellaHtml),
                set.Count(immagine), standIns);
    rtf.SetLinkedOKWset(nullptr);
    text.SetLinkedOKWset(nullptr);
    html.SetLinkedOKWset(nullptr);
    return 0;
}

struct Subject {
    const char* name;
    std::vector<std::string> args;
    bool available = true;
    std::vector<double> seconds{};
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t total = std::size_t(bench::EnvLong("TAVORA_BENCH_RTF_KB", 4800)) * 1024;
    const int pictures = int(bench::EnvLong("TAVORA_BENCH_RTF_PICTURES", 313, 0));
    if (argc >= 2 && std::strcmp(argv[1], "start") == 0) return 0;
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
        std::ofstream(argv[2], std::ios::binary) << MakeDocument(total, pictures);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "import") == 0) {
        const int rc = Import(argv[2]);
        std::fflush(stdout);
        std::_Exit(rc);
    }
    if (argc >= 4 && std::strcmp(argv[1], "export") == 0) return Export(argv[2], argv[3]);

    const long rounds = bench::EnvLong("TAVORA_BENCH_ROUNDS", 7);
    std::string pattern = bench::BenchParentFolder() / "bench_rtf_import-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "bench_rtf_import: no temporary folder\n");
        return 0;
    }
    const fs::path dir = pattern;
    const std::string document = (dir / "document.rtf").string();
    std::ofstream(document, std::ios::binary) << MakeDocument(total, pictures);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<Subject> subjects{
        {"import", {self, "import", document}},
        {"unrtf", {"unrtf", "--html", document}},
        {"start", {self, "start"}},
    };
    for (Subject& s : subjects) s.available = s.args[0] == self || bench::OnPath(s.args[0]);
    // unrtf writes the pictures it finds into the folder it runs in.
    const fs::path caller = fs::current_path();
    fs::current_path(dir);
    // One unmeasured round brings the file and the programs into memory.
    for (long round = 0; round <= rounds; ++round) {
        for (Subject& s : subjects) {
            if (!s.available) continue;
            const auto start = std::chrono::steady_clock::now();
            const int rc = bench::RunPeer(s.args, (dir / "out").string());
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (rc != 0) {
                std::fprintf(stderr, "bench_rtf_import: %s failed (%d)\n", s.name, rc);
                s.available = false;
                continue;
            }
            if (round > 0) s.seconds.push_back(t);
        }
    }
    std::printf("bench_rtf_import: %.1f MB, %d pictures, %ld rounds (medians of wall time, whole processes)\n",
                double(fs::file_size(document)) / 1e6, pictures, rounds);
    const auto median = [&](const char* name) {
        for (const Subject& s : subjects)
            if (std::strcmp(s.name, name) == 0) return bench::Median(s.seconds);
        return 0.0;
    };
    const double own = median("import"), peer = median("unrtf"), start = median("start");
    if (own > 0 && peer > 0)
        std::printf("import %8.1f ms   unrtf --html %8.1f ms   ratio %.3fx (goal <= 0.1x)\n", own * 1e3, peer * 1e3,
                    own / peer);
    else
        std::printf("import %8.1f ms   unrtf --html not measured\n", own * 1e3);
    if (start > 0) std::printf("start  %8.1f ms   (this program started and ended at once)\n", start * 1e3);
    std::error_code ec;
    fs::current_path(caller, ec);
    fs::remove_all(dir, ec);
    return 0;
}
