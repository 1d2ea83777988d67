#include "convert/widgets/uPrinterDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

#include "convert/uOKWprint.h"
#include "convert/uPageSetup.h"
#include "document/uOKWtesto.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"

namespace tavora {

namespace {

// A QPrinter configured from profile settings, in full-page mode.
void Configure(QPrinter& printer, const TPrinterSettings& s) {
    if (s.device == PdfPrinterName) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        if (!s.outputFile.empty()) printer.setOutputFileName(FromUtf8(s.outputFile));
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(FromUtf8(s.device));
    }
    printer.setResolution(s.Resolution());
    printer.setFullPage(true);
    const QSizeF mm = TPrinterSettings{s}.PaperMillimetres();
    QSizeF portrait = mm;
    if (s.orientation == 2) portrait.transpose();
    printer.setPageSize(QPageSize(portrait, QPageSize::Millimeter));
    printer.setPageOrientation(s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(std::max(1, s.copies));
    printer.setColorMode(s.color == 1 ? QPrinter::GrayScale : QPrinter::Color);
    printer.setDuplex(s.duplex == 2   ? QPrinter::DuplexLongSide
                      : s.duplex == 3 ? QPrinter::DuplexShortSide
                                      : QPrinter::DuplexNone);
}

// What the user chose in a Qt window back into profile settings.
TPrinterSettings Read(const QPrinter& printer, TPrinterSettings s) {
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        s.device = PdfPrinterName;
        s.outputFile = ToUtf8(printer.outputFileName());
    } else {
        s.device = ToUtf8(printer.printerName());
    }
    const QPageLayout layout = printer.pageLayout();
    s.orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
    const int code = PaperCodeOf(layout.pageSize().id());
    s.paperSize = code;
    if (code == 0) {
        const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
        s.paperWidth = int(mm.width() * 10 + 0.5);
        s.paperLength = int(mm.height() * 10 + 0.5);
    }
    s.copies = printer.copyCount();
    s.color = printer.colorMode() == QPrinter::GrayScale ? 1 : 2;
    s.duplex = printer.duplex() == QPrinter::DuplexLongSide ? 2 : printer.duplex() == QPrinter::DuplexShortSide ? 3 : 1;
    return s;
}

class TQtPrinter : public TPrinterDevice {
public:
    explicit TQtPrinter(TPrinterSettings s) : settings_(std::move(s)), printer_(QPrinter::HighResolution) {
        Configure(printer_, settings_);
    }
    const TPrinterSettings& Settings() const override { return settings_; }
    int PageWidth() const override { return printer_.pageLayout().fullRectPixels(printer_.resolution()).width(); }
    int PageHeight() const override { return printer_.pageLayout().fullRectPixels(printer_.resolution()).height(); }
    void SetTitle(const std::string& title) override { printer_.setDocName(FromUtf8(title)); }
    void BeginDoc() override {
        if (painter_) return;
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(&printer_)) throw EPrinterFailure("the printer did not start the job");
        painter_ = std::move(painter);
    }
    void NewPage() override { printer_.newPage(); }
    void EndDoc() override {
        if (!painter_) return;
        const bool ended = painter_->end();
        painter_.reset();
        if (!ended) throw EPrinterFailure("the printer did not take the job");
    }
    void AbortDoc() override {
        if (!painter_) return;
        printer_.abort();
        painter_->end();
        painter_.reset();
    }
    bool WritesFile() const override { return printer_.outputFormat() != QPrinter::NativeFormat; }
    bool Printing() const override { return painter_ != nullptr; }
    QPainter* Canvas() override { return painter_.get(); }
    QPaintDevice* MeasureDevice() override { return &printer_; }

private:
    TPrinterSettings settings_;
    QPrinter printer_;
    std::unique_ptr<QPainter> painter_;
};

bool RunPageSetup(TPageSetupDialog& setup) {
    QPrinter printer(QPrinter::HighResolution);
    Configure(printer, setup.Printer());
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    layout.setMargins(QMarginsF(setup.MarginLeft() / 100.0, setup.MarginTop() / 100.0, setup.MarginRight() / 100.0,
                                setup.MarginBottom() / 100.0));
    printer.setPageLayout(layout);
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    if (RunModal(dialog) != QDialog::Accepted) return false;
    setup.SelectPrinter(Read(printer, setup.Printer()));
    const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
    setup.SetMarginLeft(int(m.left() * 100 + 0.5));
    setup.SetMarginTop(int(m.top() * 100 + 0.5));
    setup.SetMarginRight(int(m.right() * 100 + 0.5));
    setup.SetMarginBottom(int(m.bottom() * 100 + 0.5));
    return true;
}

bool RunPrinterChoice(TPageSetupDialog& setup) {
    QPrinter printer(QPrinter::HighResolution);
    Configure(printer, setup.Printer());
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // Before it closes, the window tries the output file: it opens the name
    // for appending and removes the name again when nothing was there. Through
    // a link whose file does not exist yet that makes an empty file where the
    // link leads and then deletes the link itself. So at the moment Print is
    // pressed the window is handed the file the link leads to (its trial then
    // makes and removes that file, leaving things as they were), and the name
    // the user gave comes back once the window is closed: the PDF is written
    // through the link like every other file he names.
    QString given, followed;
    QLineEdit* field = nullptr;
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>("filename"))
        if (edit->window() == &dialog) field = edit;
    QPushButton* print = nullptr;
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        if (box->window() == &dialog && box->button(QDialogButtonBox::Ok)) print = box->button(QDialogButtonBox::Ok);
    if (field && print) {
        QObject::connect(print, &QAbstractButton::pressed, &dialog, [&] {
            given.clear();
            followed.clear();
            if (!field->isEnabled() || field->text().isEmpty()) return;
            const std::string name = ToFileName(field->text());
            const std::string target = FollowLinks(name);
            if (target == name || QFileInfo::exists(field->text())) return;
            given = field->text();
            followed = FromFileName(target);
            field->setText(followed);
        });
        // The check runs within the click; once it is over (the window
        // refused the file, or the press went astray) the field shows the
        // user's own name again.
        QObject::connect(print, &QAbstractButton::released, &dialog, [&] {
            QTimer::singleShot(0, field, [&, field] {
                if (!followed.isEmpty() && field->text() == followed) field->setText(given);
            });
        });
    }
    if (RunModal(dialog) != QDialog::Accepted) return false;
    if (!followed.isEmpty() && printer.outputFileName() == followed) printer.setOutputFileName(given);
    TPrinterSettings chosen = Read(printer, setup.Printer());
    // The window showed the file and asked before naming one that exists.
    chosen.outputChosen = chosen.device == PdfPrinterName && !chosen.outputFile.empty();
    // "Pages from ... to ..." counts the sheets of the coming print.
    chosen.range = {};
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
        chosen.range = {printer.fromPage(), printer.toPage()};
    return setup.SelectPrinter(chosen);
}

}  // namespace

std::vector<std::string> TQtPrinterSystem::PrinterNames() {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(ToUtf8(name));
    names.push_back(PdfPrinterName);
    return names;
}

std::string TQtPrinterSystem::DefaultPrinter() {
    const QString name = QPrinterInfo::defaultPrinterName();
    return name.isEmpty() ? std::string(PdfPrinterName) : ToUtf8(name);
}

std::unique_ptr<TPrinterDevice> TQtPrinterSystem::Open(const TPrinterSettings& settings) {
    if (settings.device == PdfPrinterName) return std::make_unique<TPdfPrinter>(settings);
    const std::vector<std::string> names = PrinterNames();
    if (std::find(names.begin(), names.end(), settings.device) == names.end()) return nullptr;
    return std::make_unique<TQtPrinter>(settings);
}

void InstallPrinterDialogs() {
    static TQtPrinterSystem system;
    SetPrinterSystem(&system);
    SetPageSetupRunner(RunPageSetup);
    SetPrinterSetupRunner(RunPrinterChoice);
}

bool TFramePrinter::LoadSettings(const std::string& profile) { return setup_.LoadSettings(profile); }

bool TFramePrinter::RunPrinterSetup() { return setup_.ExecutePrinterSetup(); }

void TFramePrinter::SaveSettings() { setup_.SaveSettings(); }

void TFramePrinter::PrintPage(TOKWtesto& page, const TPagePrintOptions& options) {
    TOKWpageP print;
    print.PrintAsBlack = options.textBlack;
    print.PrintPageBackground = options.pageBackground;
    print.PrintTableBackground = options.tableBackground;
    print.ImageScale = options.imageScale;
    try {
        TPrintRun run(setup_);
        print.Riempi(&page, &setup_, true, true);
        run.Finish();
    } catch (const ENoPrinter& failure) {
        throw EPrinterError(failure.what());
    } catch (const EPrinterFailure& failure) {
        // A printer that is there but failed (a full disk under a PDF file)
        // is no missing printer: the user is told what happened.
        ShowError(std::string("The page was not printed: ") + failure.what() + ".");
    }
}

}  // namespace tavora
