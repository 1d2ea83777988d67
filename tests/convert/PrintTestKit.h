// What the print tests share: a list of fake printers that all print into
// PDF files of a temporary folder, and readers of those files through
// poppler's pdfinfo, pdftotext -bbox and pdftoppm.
#pragma once

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/uOKWprinter.h"

namespace tavora::testkit {

// Printers by name; each device writes "<name>.pdf" (then "-2", "-3" ...)
// into the folder, whichever name it has. Jobs() lists every file written.
// Only the PDF printer counts as writing a file; the others stand for paper.
class FakePrinters : public IPrinterSystem {
public:
    explicit FakePrinters(std::vector<std::string> names = {"Office laser", PdfPrinterName}) : names(std::move(names)) {
        SetPrinterSystem(this);
    }
    ~FakePrinters() override { SetPrinterSystem(nullptr); }
    std::vector<std::string> PrinterNames() override { return names; }
    std::string DefaultPrinter() override { return names.empty() ? std::string() : names.front(); }
    std::unique_ptr<TPrinterDevice> Open(const TPrinterSettings& settings) override {
        if (std::find(names.begin(), names.end(), settings.device) == names.end()) return nullptr;
        TPrinterSettings s = settings;
        s.outputFile = dir.filePath(QString::fromStdString(settings.device + ".pdf")).toStdString();
        auto device = std::make_unique<Recorder>(s, *this);
        return device;
    }
    std::vector<std::string> Jobs() const { return jobs; }
    std::vector<std::string> Titles() const { return titles; }

    std::vector<std::string> names;
    QTemporaryDir dir;
    std::vector<std::string> jobs;
    std::vector<std::string> titles;
    int newPages = 0;

private:
    class Recorder : public TPdfPrinter {
    public:
        Recorder(TPrinterSettings s, FakePrinters& owner) : TPdfPrinter(std::move(s)), owner_(owner) {}
        void EndDoc() override {
            const std::size_t before = Jobs().size();
            TPdfPrinter::EndDoc();
            if (Jobs().size() > before) {
                std::string file = Jobs().back();
                owner_.jobs.push_back(file);
                owner_.titles.push_back(Titles().back());
            }
        }
        void NewPage() override {
            ++owner_.newPages;
            TPdfPrinter::NewPage();
        }
        bool WritesFile() const override { return Settings().device == PdfPrinterName; }

    private:
        FakePrinters& owner_;
    };
};

inline QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int PdfPages(const std::string& file) {
    const QString info = Run("pdfinfo", {QString::fromStdString(file)});
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString PdfInfo(const std::string& file) { return Run("pdfinfo", {QString::fromStdString(file)}); }

// A word of the text layer, in points from the page's top left corner.
struct PdfWord {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};

inline std::vector<PdfWord> PdfWords(const std::string& file) {
    const QString html = Run("pdftotext", {"-bbox", QString::fromStdString(file), "-"});
    std::vector<PdfWord> words;
    int page = 0;
    const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (const QString& line : html.split('\n')) {
        if (line.contains("<page ")) ++page;
        const auto m = word.match(line);
        if (!m.hasMatch()) continue;
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), m.captured(5)});
    }
    return words;
}

inline const PdfWord* FindWord(const std::vector<PdfWord>& words, const QString& text, int nth = 0) {
    for (const PdfWord& w : words)
        if (w.text == text && nth-- == 0) return &w;
    return nullptr;
}

// The first page rendered at `dpi` as an image (kept as `png` when given).
inline QImage PdfFirstPage(const std::string& file, int dpi, const QString& png = {}) {
    QTemporaryDir dir;
    const QString base = dir.filePath("page");
    Run("pdftoppm",
        {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-png", "-singlefile", QString::fromStdString(file), base});
    QImage image(base + ".png");
    if (!png.isEmpty()) {
        QFile::remove(png);
        QFile::copy(base + ".png", png);
    }
    return image;
}

}  // namespace tavora::testkit
