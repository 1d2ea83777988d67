#include "convert/uOKWprinter.h"

#include <QDir>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>

namespace tavora {

namespace {

struct TPaperCode {
    int code;
    QPageSize::PageSizeId id;
};
constexpr TPaperCode PaperCodes[] = {
    {1, QPageSize::Letter}, {5, QPageSize::Legal}, {8, QPageSize::A3},
    {9, QPageSize::A4},     {11, QPageSize::A5},   {13, QPageSize::B5},
};

IPrinterSystem*& InstalledSystem() {
    static IPrinterSystem* system = nullptr;
    return system;
}

}  // namespace

int PaperCodeOf(QPageSize::PageSizeId id) {
    for (const TPaperCode& p : PaperCodes)
        if (p.id == id) return p.code;
    return 0;
}

QPageSize::PageSizeId PageSizeOfCode(int code) {
    for (const TPaperCode& p : PaperCodes)
        if (p.code == code) return p.id;
    return QPageSize::A4;
}

QSizeF TPrinterSettings::PaperMillimetres() const {
    QSizeF size;
    if (paperSize == 0 && paperWidth > 0 && paperLength > 0) size = QSizeF(paperWidth / 10.0, paperLength / 10.0);
    else size = QPageSize(PageSizeOfCode(paperSize)).size(QPageSize::Millimeter);
    if (orientation == 2) size.transpose();
    return size;
}

namespace {

// A PDF writer in full-page mode: the painter's origin is the sheet's corner.
std::unique_ptr<QPdfWriter> MakeWriter(const QString& file, const TPrinterSettings& s) {
    auto writer = std::make_unique<QPdfWriter>(file);
    writer->setResolution(s.Resolution());
    const QSizeF mm = s.PaperMillimetres();
    QPageLayout layout(QPageSize(mm, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    writer->setPageLayout(layout);
    return writer;
}

int Dots(double mm, int dpi) { return int(mm * dpi / 25.4 + 0.5); }

}  // namespace

TPdfPrinter::TPdfPrinter(TPrinterSettings settings) : settings_(std::move(settings)) {}

TPdfPrinter::~TPdfPrinter() {
    if (painter_) painter_->end();
}

int TPdfPrinter::PageWidth() const { return Dots(settings_.PaperMillimetres().width(), settings_.Resolution()); }
int TPdfPrinter::PageHeight() const { return Dots(settings_.PaperMillimetres().height(), settings_.Resolution()); }

QPaintDevice* TPdfPrinter::MeasureDevice() {
    if (writer_) return writer_.get();
    if (!measure_) measure_ = MakeWriter(QString(), settings_);
    return measure_.get();
}

std::string TPdfPrinter::NextFileName() const {
    std::string file = settings_.outputFile;
    if (file.empty()) {
        // The documents folder is only a convention: where it does not exist
        // the file goes to the home folder rather than failing the job.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
        file = QDir(folder).filePath("tavora-print.pdf").toStdString();
    }
    if (jobs_.empty()) return file;
    const QFileInfo info(QString::fromStdString(file));
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    return info.dir().filePath(info.completeBaseName() + "-" + QString::number(jobs_.size() + 1) + suffix).toStdString();
}

void TPdfPrinter::BeginDoc() {
    if (painter_) return;
    const std::string file = NextFileName();
    auto writer = MakeWriter(QString::fromStdString(file), settings_);
    writer->setTitle(QString::fromStdString(title_));
    writer->setCreator("Tavora");
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(writer.get())) throw EPrinterFailure("cannot write " + file);
    writer_ = std::move(writer);
    painter_ = std::move(painter);
    jobs_.push_back(file);
    titles_.push_back(title_);
}

void TPdfPrinter::NewPage() {
    if (writer_) writer_->newPage();
}

void TPdfPrinter::EndDoc() {
    if (!painter_) return;
    painter_->end();
    painter_.reset();
    writer_.reset();
}

TPrinterSettings IPrinterSystem::DefaultSettings(const std::string& name) {
    TPrinterSettings settings;
    settings.device = name;
    return settings;
}

std::unique_ptr<TPrinterDevice> TPdfPrinterSystem::Open(const TPrinterSettings& settings) {
    if (settings.device != PdfPrinterName) return nullptr;
    return std::make_unique<TPdfPrinter>(settings);
}

IPrinterSystem& PrinterSystem() {
    static TPdfPrinterSystem pdfOnly;
    return InstalledSystem() ? *InstalledSystem() : pdfOnly;
}

void SetPrinterSystem(IPrinterSystem* system) { InstalledSystem() = system; }

}  // namespace tavora
