#include "convert/uOKWprinter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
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
#include "platform/TextBytes.h"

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
        file = ToUtf8(QDir(folder).filePath("tavora-print.pdf"));
    }
    if (jobs_.empty()) return file;
    const QFileInfo info(FromUtf8(file));
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    return ToUtf8(info.dir().filePath(info.completeBaseName() + "-" + QString::number(jobs_.size() + 1) + suffix));
}

void TPdfPrinter::BeginDoc() {
    if (painter_) return;
    const std::string file = NextFileName();
    // A folder that cannot take the file fails the job before any page is drawn.
    const QString folder = QFileInfo(FromUtf8(file)).absolutePath();
    if (::access(QtBytes(ToFileName(folder)).constData(), W_OK | X_OK) != 0)
        throw EPrinterFailure(WriteFailure(errno, file));
    // A file left by an earlier print (or anything else of that name) is the
    // user's: a print he did not point at it asks first, and Enter keeps it.
    const bool chosen = jobs_.empty() && settings_.outputChosen && file == settings_.outputFile;
    if (WritesFile() && !chosen && QFileInfo::exists(FromUtf8(file)) &&
        AskYesNo(FileNameText(file) + " already exists.\rReplace it with the pages printed now?", idNo) != idYes)
        throw EPrinterFailure(file + " already exists and was kept");
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    auto writer = MakeWriter(buffer.get(), settings_);
    writer->setTitle(FromUtf8(title_));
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

TSheetRangePrinter::TSheetRangePrinter(std::unique_ptr<TPrinterDevice> printer, TSheetRange range)
    : printer_(std::move(printer)), range_(range) {}

TSheetRangePrinter::~TSheetRangePrinter() { AbortDoc(); }

void TSheetRangePrinter::StartPrint() {
    sheet_ = 0;
    printed_ = 0;
}

void TSheetRangePrinter::NextSheet() {
    ++sheet_;
    if (!range_.Holds(sheet_)) return;
    if (started_) {
        printer_->NewPage();
    } else {
        printer_->SetTitle(title_);
        printer_->BeginDoc();
        started_ = true;
    }
    ++printed_;
}

void TSheetRangePrinter::BeginDoc() {
    if (open_) return;
    open_ = true;
    started_ = false;
    NextSheet();
}

void TSheetRangePrinter::NewPage() {
    if (open_) NextSheet();
}

void TSheetRangePrinter::EndDoc() {
    if (!open_) return;
    open_ = false;
    voidPainter_.reset();
    if (std::exchange(started_, false)) printer_->EndDoc();
}

void TSheetRangePrinter::AbortDoc() {
    open_ = false;
    voidPainter_.reset();
    if (std::exchange(started_, false)) printer_->AbortDoc();
}

QPainter* TSheetRangePrinter::Canvas() {
    if (!open_) return nullptr;
    if (range_.Holds(sheet_)) return printer_->Canvas();
    // A sheet that is not printed is drawn all the same (what a sheet holds
    // is found while drawing it) on one pixel at the printer's resolution,
    // which keeps nothing.
    if (!voidPainter_) {
        if (!void_) {
            void_ = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
            const int dotsPerMetre = int(Settings().Resolution() / 0.0254 + 0.5);
            void_->setDotsPerMeterX(dotsPerMetre);
            void_->setDotsPerMeterY(dotsPerMetre);
        }
        voidPainter_ = std::make_unique<QPainter>(void_.get());
    }
    return voidPainter_.get();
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
