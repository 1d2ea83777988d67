/*
 * Holds the chosen printer with its paper, quality and margin settings, derives the printer dots
 * per hundredth of a millimetre, and saves or reloads all but the factors as a named profile.
 * SelectPrinter is the step that both loaders and the undo after Cancel share: it drops the open
 * device, and Device opens a new one from the settings when next asked. A print first settles its
 * printer through PrinterForThisPrint, then lives inside a TPrintRun, which ends the chosen sheet
 * range with it. The windows themselves come in through two hooks that must be set beforehand.
 */
#include "convert/uPageSetup.h"

#include <QSettings>

#include <algorithm>

#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/RegistryStore.h"
#include "platform/TextBytes.h"

namespace tavora {

// The header's extern declaration gives this pointer external linkage; a const defined at
// namespace scope would otherwise be private to its source file.
const char* const NoPrinterMessage =
    "No printers available in the system.\rPlease exit from the application and use the system's printer settings in "
    "order to add a printer (it may be not connected or not present; it only needs to be installed).";

namespace {

// The system's page setup starts with one-inch margins.
constexpr int DefaultMargin = 2540;
// Margins an INI profile leaves out.
constexpr int MissingIniMargin = 1000;
// Applied to the device, driver and port names when a profile is saved; substr leaves shorter
// names whole.
constexpr std::size_t NameLimit = 80;

// A function-local static is built on first use, so a hook can be installed during static
// initialisation elsewhere. It starts as an empty function, which callers must test before
// calling.
TPageSetupRunner& PageRunner() {
    static TPageSetupRunner runner;
    return runner;
}
TPrinterSetupRunner& PrinterRunner() {
    static TPrinterSetupRunner runner;
    return runner;
}

// Profile values in the order they are written.
const char* const DevModeNames[] = {"dmPaperSize", "dmPaperLength",   "dmPaperWidth",   "dmOrientation", "dmScale",
                                    "dmCopies",    "dmDefaultSource", "dmPrintQuality", "dmColor",       "dmDuplex"};
// The index here is the side number used by margin_ and min_: 0 left, 1 top, 2 right, 3 bottom.
const char* const MarginNames[] = {"Left", "Top", "Right", "Bottom"};

// The fields must stay in the order of DevModeNames, since saving and loading pair them by index:
// i = 3 is dmOrientation and orientation. The range is 0 to 9, unchecked, and the pointer is valid
// as long as the settings passed in.
int* DevModeField(TPrinterSettings& s, int i) {
    int* fields[] = {&s.paperSize, &s.paperLength,   &s.paperWidth,   &s.orientation, &s.scale,
                     &s.copies,    &s.defaultSource, &s.printQuality, &s.color,       &s.duplex};
    return fields[i];
}

// The whole text has to be a number: "12x" stops after two of three characters and fails. stol
// throws on text without digits or outside the range of long, which the catch turns into false. On
// failure value keeps what it had.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    try {
        std::size_t used = 0;
        const long v = std::stol(text, &used);
        if (used != text.size()) return false;
        value = int(v);
        return true;
    } catch (...) {
        return false;
    }
}

// Fetches the list on every call, so a printer added or removed while the program runs is noticed.
// The name must match exactly, including case.
bool Installed(const std::string& device) {
    const std::vector<std::string> names = PrinterSystem().PrinterNames();
    return std::find(names.begin(), names.end(), device) != names.end();
}

// Margins come in the order left, top, right, bottom; the profile writes
// left, right, top, bottom.
constexpr int MarginSideOfName[] = {0, 1, 2, 3};

}  // namespace

void SetPageSetupRunner(TPageSetupRunner runner) { PageRunner() = std::move(runner); }
void SetPrinterSetupRunner(TPrinterSetupRunner runner) { PrinterRunner() = std::move(runner); }

TPageSetupDialog::TPageSetupDialog() {
    const std::string name = PrinterSystem().DefaultPrinter();
    // A default name that is not in the printer list counts as no printer at all.
    if (name.empty() || !Installed(name)) {
        noPrinter_ = true;
    } else {
        printer_ = PrinterSystem().DefaultSettings(name);
        for (int side = 0; side < 4; ++side) SetMargin(side, DefaultMargin);
    }
    RecomputeMetrics();
    options_ = poDefaultMinMargins | poMargins | poHundredthsOfMillimeters;
}

TPageSetupDialog::~TPageSetupDialog() = default;

void TPageSetupDialog::SetOptions(TPageOptions value) {
    // Flags in value that were not set before; they decide which of two exclusive flags stays.
    // With poDefaultMinMargins set and both flags passed in, added holds poMinMargins, so
    // poDefaultMinMargins is cleared. If both are new, poMinMargins and poThousandthsOfInches win.
    const TPageOptions added = TPageOptions(value & ~options_);
    if ((value & poDefaultMinMargins) && (value & poMinMargins))
        value &= TPageOptions(~((added & poMinMargins) ? poDefaultMinMargins : poMinMargins));
    if ((value & poHundredthsOfMillimeters) && (value & poThousandthsOfInches))
        value &= TPageOptions(~((added & poThousandthsOfInches) ? poHundredthsOfMillimeters : poThousandthsOfInches));
    options_ = value;
}

// With SetMinMargin this keeps min_ <= margin_ on each side. A refused value is dropped silently,
// so raising both means setting the margin first, and lowering both means setting the minimum
// first.
void TPageSetupDialog::SetMargin(int side, int value) {
    if (value >= min_[side]) margin_[side] = value;
}

void TPageSetupDialog::SetMinMargin(int side, int value) {
    if (value <= margin_[side]) min_[side] = value;
}

bool TPageSetupDialog::SelectPrinter(const TPrinterSettings& settings) {
    if (!Installed(settings.device)) return false;
    // Saved before the assignment overwrites it: settings that name no output file inherit the one
    // in use.
    std::string output = printer_.outputFile;
    printer_ = settings;
    if (printer_.outputFile.empty()) printer_.outputFile = output;
    // The open device belongs to the old settings; without this Device would go on returning it.
    device_.reset();
    noPrinter_ = false;
    RecomputeMetrics();
    return true;
}

TPrinterDevice* TPageSetupDialog::Device() {
    if (noPrinter_) return nullptr;
    if (!device_) {
        // Open has to see outputChosen while it is still set, which is why the flag is cleared
        // afterwards.
        device_ = PrinterSystem().Open(printer_);
        // The file chosen goes with this device alone: a later print makes
        // another device, which has to be pointed at a file again.
        printer_.outputChosen = false;
        // So does a range of sheets.
        if (device_ && !printer_.range.All())
            device_ = std::make_unique<TSheetRangePrinter>(std::move(device_), printer_.range);
        // The range has moved into the wrapper; left here, it would also limit the next device
        // opened from these settings.
        printer_.range = {};
    }
    return device_.get();
}

// The range can sit in two places: in the settings before the device is opened, or in the wrapper
// afterwards. Both are cleared, and no device is opened for it, as the cast of a null pointer
// gives null.
void TPageSetupDialog::DropSheetRange() {
    printer_.range = {};
    if (auto* ranged = dynamic_cast<TSheetRangePrinter*>(device_.get())) ranged->SetRange({});
}

// Paper of 210 x 297 mm becomes 21000 x 29700. At 600 dpi its width is 4960.6 dots, rounded to
// 4961, and factorX_ is 4961 / 21000, about 0.236. Must run again after any change of printer,
// paper or resolution, or the factors describe the old page.
void TPageSetupDialog::RecomputeMetrics() {
    const QSizeF mm = printer_.PaperMillimetres();
    paperWidth_ = int(mm.width() * 100 + 0.5);
    paperHeight_ = int(mm.height() * 100 + 0.5);
    const double dpi = printer_.Resolution();
    // Dots per hundredth of a millimetre.
    const int pageWidth = int(mm.width() * dpi / 25.4 + 0.5);
    const int pageHeight = int(mm.height() * dpi / 25.4 + 0.5);
    // Dividing the rounded dot count makes the full paper width map to a whole number of dots.
    // Paper without a width gives 0 instead of a division by zero.
    factorX_ = paperWidth_ > 0 ? double(pageWidth) / paperWidth_ : 0;
    factorY_ = paperHeight_ > 0 ? double(pageHeight) / paperHeight_ : 0;
}

void TPageSetupDialog::Execute() {
    // The printer may have been removed since it was chosen; setting the flag makes Device return
    // null from here on.
    if (noPrinter_ || !Installed(printer_.device)) {
        noPrinter_ = true;
        ShowError(NoPrinterMessage);
        return;
    }
    const int before[4] = {margin_[0], margin_[1], margin_[2], margin_[3]};
    const TPrinterSettings printer = printer_;
    if (PageRunner() && !PageRunner()(*this)) {
        // Cancel keeps what was there.
        for (int side = 0; side < 4; ++side) margin_[side] = before[side];
        // Goes through SelectPrinter so that a device opened for the abandoned choice is dropped
        // too.
        if (printer_.device != printer.device || printer_.paperSize != printer.paperSize) SelectPrinter(printer);
    }
    RecomputeMetrics();
}

bool TPageSetupDialog::ExecutePrinterSetup() {
    if (noPrinter_) {
        ShowError(NoPrinterMessage);
        return false;
    }
    // With no window installed the current printer counts as confirmed.
    if (!PrinterRunner()) return true;
    const TPrinterSettings printer = printer_;
    const bool ok = PrinterRunner()(*this);
    if (!ok && printer_.device != printer.device) SelectPrinter(printer);
    RecomputeMetrics();
    return ok;
}

void TPageSetupDialog::SaveSettings() {
    // Needs a printer and a store; when both stores are named, the INI file is used and the
    // registry is left alone.
    if (noPrinter_ || (IniFile.empty() && RegString.empty())) return;
    const std::string section = "PrnSettings_" + profile_;
    std::vector<std::pair<std::string, std::string>> values;
    values.emplace_back("device", printer_.device.substr(0, NameLimit));
    values.emplace_back("driver", printer_.driver.substr(0, NameLimit));
    values.emplace_back("port", printer_.port.substr(0, NameLimit));
    TPrinterSettings copy = printer_;
    for (int i = 0; i < 10; ++i) values.emplace_back(DevModeNames[i], std::to_string(*DevModeField(copy, i)));
    values.emplace_back("Left", std::to_string(margin_[0]));
    values.emplace_back("Right", std::to_string(margin_[2]));
    values.emplace_back("Top", std::to_string(margin_[1]));
    values.emplace_back("Bottom", std::to_string(margin_[3]));
    // Both loaders look at this mark first. Coming last in the list, it reaches the registry for a
    // new profile after all the other values.
    values.emplace_back("PrnParsSaved", "1");
    if (!IniFile.empty()) {
        QSettings ini(FromUtf8(IniFile), QSettings::IniFormat);
        ini.beginGroup(FromUtf8(section));
        for (const auto& [name, value] : values) ini.setValue(FromUtf8(name), FromUtf8(value));
        ini.endGroup();
        ini.sync();
        return;
    }
    const std::string key = RegString + "\\" + section;
    RegistryStore& store = OptionStore();
    store.CreateKey(key);
    for (const auto& [name, value] : values) store.WriteValue(key, name, value);
}

bool TPageSetupDialog::LoadSettings(const std::string& name) {
    // Returns before the profile name or the range is touched. If a printer has been installed
    // since, loading goes on and SelectPrinter clears the flag.
    if (noPrinter_ && PrinterSystem().PrinterNames().empty()) return false;
    const std::string section = "PrnSettings_" + name;
    // The name asked for is the current one even when it does not load: the
    // printer setup that follows a failed load stores under it.
    profile_ = name;
    // A range of sheets belongs to the print it was chosen for, never to a
    // profile: a print that loads one starts with every sheet.
    DropSheetRange();
    if (!IniFile.empty()) return LoadFromIni(section);
    if (!RegString.empty()) return LoadFromRegistry(section);
    return false;
}

// Strict reading: one missing or malformed value fails the load. The key is created first, so it
// exists afterwards even when nothing was stored in it.
bool TPageSetupDialog::LoadFromRegistry(const std::string& section) {
    const std::string key = RegString + "\\" + section;
    RegistryStore& store = OptionStore();
    store.CreateKey(key);
    std::string text;
    const auto read = [&](const char* value, std::string& out) {
        return store.ReadValue(key, value, &out) == RegistryStore::Lookup::Found;
    };
    int flag = 0;
    if (!read("PrnParsSaved", text) || !ParseInt(text, flag) || flag == 0) return false;
    // Starting from the current settings keeps the fields a profile does not store.
    TPrinterSettings settings = printer_;
    if (!read("device", settings.device) || !read("driver", settings.driver) || !read("port", settings.port))
        return false;
    for (int i = 0; i < 10; ++i)
        if (!read(DevModeNames[i], text) || !ParseInt(text, *DevModeField(settings, i))) return false;
    if (!SelectPrinter(settings)) return false;
    // Parsed into a local array first, so a bad fourth margin leaves all four old ones in place.
    // The printer has already been switched by then and stays switched.
    int margins[4];
    for (int i = 0; i < 4; ++i)
        if (!read(MarginNames[i], text) || !ParseInt(text, margins[MarginSideOfName[i]])) return false;
    for (int side = 0; side < 4; ++side) SetMargin(side, margins[side]);
    RecomputeMetrics();
    return true;
}

// More lenient than the registry: a missing or non-numeric device setting reads as 0 and a missing
// margin as 1000, that is 10 mm. The saved mark may be 1 or true in any case.
bool TPageSetupDialog::LoadFromIni(const std::string& section) {
    QSettings ini(FromUtf8(IniFile), QSettings::IniFormat);
    ini.beginGroup(FromUtf8(section));
    const QString saved = ini.value("PrnParsSaved").toString().toLower();
    if (saved != "1" && saved != "true") return false;
    TPrinterSettings settings = printer_;
    settings.device = ToUtf8(ini.value("device").toString());
    settings.driver = ToUtf8(ini.value("driver").toString());
    settings.port = ToUtf8(ini.value("port").toString());
    for (int i = 0; i < 10; ++i) *DevModeField(settings, i) = ini.value(DevModeNames[i], 0).toInt();
    if (!SelectPrinter(settings)) return false;
    for (int i = 0; i < 4; ++i) SetMargin(MarginSideOfName[i], ini.value(MarginNames[i], MissingIniMargin).toInt());
    RecomputeMetrics();
    return true;
}

bool ChoosePrinter(TPageSetupDialog& setup) {
    if (setup.NoPrinter() && PrinterSystem().PrinterNames().empty()) {
        ShowError(NoPrinterMessage);
        return false;
    }
    const bool chosen = setup.ExecutePrinterSetup();
    setup.SaveSettings();
    return chosen;
}

bool PrinterForThisPrint(TPageSetupDialog& setup) {
    if (!setup.LoadSettings(MainProfileName)) return ChoosePrinter(setup);
    // Opens the device just to ask whether it writes a file. A null device goes on without the
    // window, like one that prints on paper.
    TPrinterDevice* device = setup.Device();
    return !(device && device->WritesFile()) || ChoosePrinter(setup);
}

// Create it after the printer is settled, because a range chosen later would miss StartPrint. The
// setup is held by reference and must outlive the run.
TPrintRun::TPrintRun(TPageSetupDialog& setup) : setup_(setup) {
    if (auto* ranged = dynamic_cast<TSheetRangePrinter*>(setup_.Device())) ranged->StartPrint();
}

// In the destructor so that the range also ends when a print breaks off with an exception.
TPrintRun::~TPrintRun() { setup_.DropSheetRange(); }

// Call it before the run is destroyed, as the destructor clears the range it looks at. A print
// without a range, or with at least one sheet out, gives true.
bool TPrintRun::Finish() {
    auto* ranged = dynamic_cast<TSheetRangePrinter*>(setup_.Device());
    if (!ranged || ranged->Range().All() || ranged->SheetsPrinted() > 0) return true;
    const TSheetRange range = ranged->Range();
    const int sheets = ranged->Sheets();
    // An end of 0 means open: 5 to 5 reads "page 5", 5 to 7 "pages 5 to 7", and 5 to 0 "pages 5 to
    // the last".
    const std::string chosen = range.to == range.from ? "page " + std::to_string(range.from)
                               : range.to > 0
                                   ? "pages " + std::to_string(range.from) + " to " + std::to_string(range.to)
                                   : "pages " + std::to_string(range.from) + " to the last";
    ShowWarning("Nothing was printed: the print has " + std::to_string(sheets) + (sheets == 1 ? " page" : " pages") +
                ", none of them in the range chosen in the printer window (" + chosen + ").");
    return false;
}

void ShowPrintFailure(const EPrinterFailure& failure) {
    if (dynamic_cast<const ENoPrinter*>(&failure)) {
        ShowError(NoPrinterMessage);
        return;
    }
    // The full stop is added here, so the exception's text should come without one.
    ShowError(std::string("The pages were not printed: ") + failure.what() + ".");
}

}  // namespace tavora
