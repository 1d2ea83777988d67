// The printer as the print mirrors see it, and the list of printers the
// page setup chooses from.
//
// A printer draws through a QPainter on a paint device whose size is the
// whole sheet in dots (paper size x resolution, no margins kept by the
// device: the page setup's margins are applied by the print itself). Text
// is measured on the same device, so layout and drawing agree.
//
// Printing into a PDF file counts as a printer: the default printer system
// knows only that one, the desktop build adds the system's printers, and
// tests install a list of fake printers that all write PDF files.
#pragma once

#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QBuffer;
class QImage;
class QPagedPaintDevice;
class QPainter;
class QPaintDevice;

namespace tavora {

// A printer that cannot be reached or fails while printing.
class EPrinterFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A print asked of no printer at all (none installed or chosen).
class ENoPrinter : public EPrinterFailure {
public:
    ENoPrinter() : EPrinterFailure("no printer") {}
};

// The name of the printer that writes PDF files.
inline constexpr const char* PdfPrinterName = "Print to PDF file";

// The sheets of one print that come out, numbered from 1 in the order the
// whole print would come out: over every page and, when each page is a job
// of its own, over every job. From 0 is every sheet.
struct TSheetRange {
    int from = 0;
    int to = 0;  // 0 or less: to the last sheet
    bool All() const { return from <= 0; }
    bool Holds(int sheet) const { return All() || (sheet >= from && (to <= 0 || sheet <= to)); }
    bool operator==(const TSheetRange&) const = default;
};

// What a printer profile keeps of a printer: its names and the settings of
// its device mode, numbered as the profile values store them.
struct TPrinterSettings {
    std::string device;      // printer name
    std::string driver;      // kept empty
    std::string port;        // kept empty
    int paperSize = 9;       // 9 A4, 1 Letter, 5 Legal, 8 A3, 11 A5, 0 the length and width below
    int paperLength = 2970;  // tenths of a millimetre, for paper size 0
    int paperWidth = 2100;
    int orientation = 1;  // 1 portrait, 2 landscape
    int scale = 100;
    int copies = 1;
    int defaultSource = 0;
    int printQuality = 600;  // dots per inch when above 0
    int color = 2;           // 1 monochrome, 2 colour
    int duplex = 1;          // 1 simplex, 2 long edge, 3 short edge
    // Where a PDF printer writes (not part of a profile).
    std::string outputFile;
    // The user chose outputFile for the coming print in the printer window
    // (which asks before it names a file that exists): that print may
    // replace it. A profile never holds this.
    bool outputChosen = false;
    // The sheets the coming print prints, chosen in the printer window with
    // it (not part of a profile either).
    TSheetRange range;

    // Resolution in dots per inch (600 unless the quality names one).
    int Resolution() const { return printQuality > 0 ? printQuality : 600; }
    // The sheet in millimetres, turned by the orientation.
    QSizeF PaperMillimetres() const;
};

// The paper size code of a Qt page size and back (A4 for unknown ones).
int PaperCodeOf(QPageSize::PageSizeId id);
QPageSize::PageSizeId PageSizeOfCode(int code);

// One print job after another on one printer.
class TPrinterDevice {
public:
    virtual ~TPrinterDevice() = default;
    virtual const TPrinterSettings& Settings() const = 0;
    // Sheet size in dots.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    // Title of the next job, in UTF-8 (document text is converted from its
    // code page before it comes here).
    virtual void SetTitle(const std::string& title) = 0;
    // Starts a job; raises EPrinterFailure when the printer cannot start one.
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    // Ends the job; raises EPrinterFailure when what was printed could not
    // be handed on (the device is then ready for another job).
    virtual void EndDoc() = 0;
    // Drops the job begun without printing any of it.
    virtual void AbortDoc() = 0;
    // True when the printer writes a file rather than paper: the pages of
    // one print then go into that one file.
    virtual bool WritesFile() const { return false; }
    virtual bool Printing() const = 0;
    // The sheet being drawn (nullptr outside a job).
    virtual QPainter* Canvas() = 0;
    // Where text is measured: the sheet's device, also outside a job.
    virtual QPaintDevice* MeasureDevice() = 0;
};

// A printer that writes each job into a PDF file: the settings' output file
// for the first job, then the same name with "-2", "-3" ... before the
// extension. Jobs() lists the files written. A job is drawn in memory and
// written when it ends, as one complete file renamed over any earlier one:
// a job that cannot be written leaves the earlier file as it was. A file
// that exists is replaced only when the user chose it for this print, or
// answered Yes to a question whose default keeps it; No fails the job
// before anything is drawn.
class TPdfPrinter : public TPrinterDevice {
public:
    explicit TPdfPrinter(TPrinterSettings settings);
    ~TPdfPrinter() override;
    const TPrinterSettings& Settings() const override { return settings_; }
    int PageWidth() const override;
    int PageHeight() const override;
    void SetTitle(const std::string& title) override { title_ = title; }
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void AbortDoc() override;
    bool WritesFile() const override { return true; }
    bool Printing() const override { return painter_ != nullptr; }
    QPainter* Canvas() override { return painter_.get(); }
    QPaintDevice* MeasureDevice() override;
    const std::vector<std::string>& Jobs() const { return jobs_; }
    const std::vector<std::string>& Titles() const { return titles_; }

private:
    std::string NextFileName() const;
    TPrinterSettings settings_;
    std::string title_;
    std::string file_;  // of the job being drawn
    std::string jobTitle_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPagedPaintDevice> writer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<QPagedPaintDevice> measure_;
    std::vector<std::string> jobs_;
    std::vector<std::string> titles_;
};

// A printer that prints only the sheets of a range (a decorator of the real
// one). Every sheet is laid out and drawn as ever, so that the sheets in the
// range are the ones the whole print would have; a sheet outside it is drawn
// on a canvas that keeps nothing and never reaches the printer. The printer
// starts a job with the first sheet in it that is in the range and turns to
// a new sheet only between two printed ones: a job with no sheet in the
// range never reaches the printer, and no blank sheet stands for a skipped
// one. Sheets are counted over every job until StartPrint.
class TSheetRangePrinter : public TPrinterDevice {
public:
    TSheetRangePrinter(std::unique_ptr<TPrinterDevice> printer, TSheetRange range);
    ~TSheetRangePrinter() override;
    const TPrinterSettings& Settings() const override { return printer_->Settings(); }
    int PageWidth() const override { return printer_->PageWidth(); }
    int PageHeight() const override { return printer_->PageHeight(); }
    void SetTitle(const std::string& title) override { title_ = title; }
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void AbortDoc() override;
    bool WritesFile() const override { return printer_->WritesFile(); }
    bool Printing() const override { return open_; }
    QPainter* Canvas() override;
    QPaintDevice* MeasureDevice() override { return printer_->MeasureDevice(); }

    const TSheetRange& Range() const { return range_; }
    void SetRange(TSheetRange range) { range_ = range; }
    // A print begins: its first sheet is number 1.
    void StartPrint();
    // The sheets of the print so far, and those of them that were printed.
    int Sheets() const { return sheet_; }
    int SheetsPrinted() const { return printed_; }
    TPrinterDevice& Inner() { return *printer_; }

private:
    // Moves to the next sheet of the print.
    void NextSheet();
    std::unique_ptr<TPrinterDevice> printer_;
    TSheetRange range_;
    std::string title_;
    bool open_ = false;     // a job of the print is open
    bool started_ = false;  // ... and the printer's job for it began
    int sheet_ = 0;
    int printed_ = 0;
    std::unique_ptr<QImage> void_;
    std::unique_ptr<QPainter> voidPainter_;
};

// The printers the program can use.
class IPrinterSystem {
public:
    virtual ~IPrinterSystem() = default;
    // Installed printers; empty when there is none.
    virtual std::vector<std::string> PrinterNames() = 0;
    virtual std::string DefaultPrinter() = 0;
    // The settings a printer starts with (paper, resolution ...).
    virtual TPrinterSettings DefaultSettings(const std::string& name);
    // A device for the printer the settings name; nullptr when not installed.
    virtual std::unique_ptr<TPrinterDevice> Open(const TPrinterSettings& settings) = 0;
};

// The PDF printer alone; it writes to "tavora-print.pdf" in the user's
// documents folder unless an output file is set.
class TPdfPrinterSystem : public IPrinterSystem {
public:
    std::vector<std::string> PrinterNames() override { return {PdfPrinterName}; }
    std::string DefaultPrinter() override { return PdfPrinterName; }
    std::unique_ptr<TPrinterDevice> Open(const TPrinterSettings& settings) override;
};

// The system in use (a shared PDF-only one until another is installed); not owned.
IPrinterSystem& PrinterSystem();
void SetPrinterSystem(IPrinterSystem* system);

}  // namespace tavora
