#include "convert/uOKWprinter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>

#include <cerrno>
#include <utility>
#include <unistd.h>

#include "document/uOKWfile.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"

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
    if (paperSize == 0 && paperWidth > 0 && paperLength > 0)
        size = QSizeF(paperWidth / 10.0, paperLength / 10.0);
    else
        size = QPageSize(PageSizeOfCode(paperSize)).size(QPageSize::Millimeter);
    if (orientation == 2) size.transpose();
    return size;
}

namespace {

// A PDF writer in full-page mode: the painter's origin is the sheet's corner.
// Without a device it only measures.
std::unique_ptr<QPdfWriter> MakeWriter(QIODevice* device, const TPrinterSettings& s) {
    auto writer = device ? std::make_unique<QPdfWriter>(device) : std::make_unique<QPdfWriter>(QString());
    writer->setResolution(s.Resolution());
    const QSizeF mm = s.PaperMillimetres();
    QPageLayout layout(QPageSize(mm, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    writer->setPageLayout(layout);
    return writer;
}

int Dots(double mm, int dpi) { return int(mm * dpi / 25.4 + 0.5); }

// Why a job into `file` failed, from the system's error.
std::string WriteFailure(int error, const std::string& file) {
    return ReasonText(error ? error : EIO) + " writing " + file;
}

}  // namespace

TPdfPrinter::TPdfPrinter(TPrinterSettings settings) : settings_(std::move(settings)) {}

TPdfPrinter::~TPdfPrinter() { AbortDoc(); }

int TPdfPrinter::PageWidth() const { return Dots(settings_.PaperMillimetres().width(), settings_.Resolution()); }
int TPdfPrinter::PageHeight() const { return Dots(settings_.PaperMillimetres().height(), settings_.Resolution()); }

QPaintDevice* TPdfPrinter::MeasureDevice() {
    if (writer_) return writer_.get();
    if (!measure_) measure_ = MakeWriter(nullptr, settings_);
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
    return info.dir()
        .filePath(info.completeBaseName() + "-" + QString::number(jobs_.size() + 1) + suffix)
        .toStdString();
}

void TPdfPrinter::BeginDoc() {
    if (painter_) return;
    const std::string file = NextFileName();
    // A folder that cannot take the file fails the job before any page is drawn.
    const QString folder = QFileInfo(QString::fromStdString(file)).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        throw EPrinterFailure(WriteFailure(errno, file));
    // A file left by an earlier print (or anything else of that name) is the
    // user's: a print he did not point at it asks first, and Enter keeps it.
    const bool chosen = jobs_.empty() && settings_.outputChosen && file == settings_.outputFile;
    if (WritesFile() && !chosen && QFileInfo::exists(QString::fromStdString(file)) &&
        AskYesNo(FileNameText(file) + " already exists.\rReplace it with the pages printed now?", idNo) != idYes)
        throw EPrinterFailure(file + " already exists and was kept");
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    auto writer = MakeWriter(buffer.get(), settings_);
    writer->setTitle(QString::fromStdString(title_));
    writer->setCreator("Tavora");
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(writer.get())) throw EPrinterFailure("cannot write " + file);
    file_ = file;
    jobTitle_ = title_;
    buffer_ = std::move(buffer);
    writer_ = std::move(writer);
    painter_ = std::move(painter);
}

void TPdfPrinter::NewPage() {
    if (writer_) writer_->newPage();
}

void TPdfPrinter::EndDoc() {
    if (!painter_) return;
    const bool drawn = painter_->end();
    painter_.reset();
    writer_.reset();
    const QByteArray bytes = buffer_->data();
    buffer_.reset();
    const std::string file = std::exchange(file_, std::string());
    if (!drawn || bytes.isEmpty()) throw EPrinterFailure("the PDF of " + file + " could not be made");
    // Complete beside the target, then renamed over it: a full disk leaves
    // an earlier file of that name as it was.
    if (WriteFileAtomically(file, std::string_view(bytes.constData(), std::size_t(bytes.size())), UserFileMode) !=
        TAtomicWrite::Written)
        throw EPrinterFailure(WriteFailure(errno, file));
    jobs_.push_back(file);
    titles_.push_back(jobTitle_);
}

void TPdfPrinter::AbortDoc() {
    if (painter_) painter_->end();
    painter_.reset();
    writer_.reset();
    buffer_.reset();
    file_.clear();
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
