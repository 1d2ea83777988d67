// Page setup: the margins of the printed page, the conversion between
// hundredths of a millimetre and printer dots, and named printer profiles
// (the printer with its paper and quality settings and the margins) kept in
// the option store or in an INI file.
//
// The dialogs themselves (page setup with margins, printer choice) are
// windows: the widget layer installs them through the hooks below, tests
// script them. Every print asks its printer through the helpers at the end,
// so that the printer window's Cancel prints nothing wherever it is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "convert/uOKWprinter.h"

namespace tavora {

enum TPageSetupFlag : std::uint16_t {
    poDefaultMinMargins = 1 << 0,
    poDisableMargins = 1 << 1,
    poMargins = 1 << 2,
    poMinMargins = 1 << 3,
    poDisableOrientation = 1 << 4,
    poDisablePaper = 1 << 5,
    poDisablePrinter = 1 << 6,
    poHundredthsOfMillimeters = 1 << 7,
    poThousandthsOfInches = 1 << 8,
};
using TPageOptions = std::uint16_t;

// "No printers available in the system." CR and the advice to install one.
extern const char* const NoPrinterMessage;
// The profile every command uses, and the key of the main window's profiles.
inline constexpr const char* MainProfileName = "PrinterSettings1";
inline constexpr const char* MainProfileKey = "\\Software\\KQ\\printerProfiles";

class TPageSetupDialog;
// Runs the page-setup window (paper, orientation, margins, printer) on the
// component; true when confirmed, and then the component holds the choice.
using TPageSetupRunner = std::function<bool(TPageSetupDialog& setup)>;
// Runs the printer choice (printer, paper, copies ...); true when confirmed.
using TPrinterSetupRunner = std::function<bool(TPageSetupDialog& setup)>;
void SetPageSetupRunner(TPageSetupRunner runner);
void SetPrinterSetupRunner(TPrinterSetupRunner runner);

class TPageSetupDialog {
public:
    // Takes the default printer with its settings; without printers the
    // no-printer flag is set. Margins start at 1, minimum margins at 0, and
    // the options at default minimum margins, margins and hundredths of mm.
    TPageSetupDialog();
    ~TPageSetupDialog();

    TPageOptions Options() const { return options_; }
    // The two exclusive pairs (default/given minimum margins, hundredths of
    // mm/thousandths of inches): the member newly added wins.
    void SetOptions(TPageOptions options);

    int MarginLeft() const { return margin_[0]; }
    int MarginTop() const { return margin_[1]; }
    int MarginRight() const { return margin_[2]; }
    int MarginBottom() const { return margin_[3]; }
    // A margin below its minimum is not taken.
    void SetMarginLeft(int v) { SetMargin(0, v); }
    void SetMarginTop(int v) { SetMargin(1, v); }
    void SetMarginRight(int v) { SetMargin(2, v); }
    void SetMarginBottom(int v) { SetMargin(3, v); }
    int MinMarginLeft() const { return min_[0]; }
    int MinMarginTop() const { return min_[1]; }
    int MinMarginRight() const { return min_[2]; }
    int MinMarginBottom() const { return min_[3]; }
    // A minimum above its margin is not taken.
    void SetMinMarginLeft(int v) { SetMinMargin(0, v); }
    void SetMinMarginTop(int v) { SetMinMargin(1, v); }
    void SetMinMarginRight(int v) { SetMinMargin(2, v); }
    void SetMinMarginBottom(int v) { SetMinMargin(3, v); }

    std::string IniFile;
    std::string RegString;
    const std::string& ProfileName() const { return profile_; }

    bool NoPrinter() const { return noPrinter_; }
    // The printer chosen, with its settings (what a profile stores).
    const TPrinterSettings& Printer() const { return printer_; }
    // Selects a printer: false (nothing changed) when it is not installed.
    bool SelectPrinter(const TPrinterSettings& settings);
    // The device of the printer chosen (made on first use, again after a
    // change); nullptr without printers. A range of sheets chosen with the
    // printer goes with this device: it prints only those sheets.
    TPrinterDevice* Device();
    // The device's range of sheets ends with the print it was chosen for.
    void DropSheetRange();

    // Paper in hundredths of a millimetre and dots per hundredth of a
    // millimetre on each axis.
    int PaperWidth() const { return paperWidth_; }
    int PaperHeight() const { return paperHeight_; }
    double FactorX() const { return factorX_; }
    double FactorY() const { return factorY_; }
    void RecomputeMetrics();

    // The page-setup window; without printers the no-printer message.
    void Execute();
    // The printer choice; false when cancelled or without printers.
    bool ExecutePrinterSetup();
    // Writes the current profile (nothing without a store or a printer).
    void SaveSettings();
    // Reads profile `name`, which becomes the current profile name also
    // when it does not load; false (no message) when a value is missing or
    // its printer is not installed. What was applied before stays.
    bool LoadSettings(const std::string& name);

private:
    void SetMargin(int side, int value);
    void SetMinMargin(int side, int value);
    bool LoadFromRegistry(const std::string& section);
    bool LoadFromIni(const std::string& section);

    TPageOptions options_ = 0;
    int margin_[4] = {1, 1, 1, 1};
    int min_[4] = {0, 0, 0, 0};
    std::string profile_;
    bool noPrinter_ = false;
    TPrinterSettings printer_;
    std::unique_ptr<TPrinterDevice> device_;
    int paperWidth_ = 21000;
    int paperHeight_ = 29700;
    double factorX_ = 0;
    double factorY_ = 0;
};

// One print on a setup's printer, from its first sheet to its last, in one
// job or a job per page. Sheets are numbered from 1 over the whole print;
// with a range chosen in the printer window only those come out. The range
// goes with this print alone.
class TPrintRun {
public:
    explicit TPrintRun(TPageSetupDialog& setup);
    ~TPrintRun();
    TPrintRun(const TPrintRun&) = delete;
    TPrintRun& operator=(const TPrintRun&) = delete;
    // After the last job ended: false, and the user told so, when the range
    // held none of the print's sheets and nothing was printed.
    bool Finish();

private:
    TPageSetupDialog& setup_;
};

// The printer window of a print: shown, and the profile stored whatever the
// user answered. False when nothing is to be printed: the window cancelled
// (nothing more is said) or no printer at all (told).
bool ChoosePrinter(TPageSetupDialog& setup);
// The printer a print command goes to: the main profile's, after the printer
// window when there is no profile yet. A printer that writes a file shows the
// window on every print: the file is not part of the profile, and a print
// must not go unseen into the file an earlier one chose. False: nothing is
// printed.
bool PrinterForThisPrint(TPageSetupDialog& setup);
// Tells why a print job did not start or broke off: the no-printer advice
// when there is no printer, else what happened.
void ShowPrintFailure(const EPrinterFailure& failure);

}  // namespace tavora
