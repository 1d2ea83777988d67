// The desktop's printers and the two printer windows (page setup with
// margins, printer choice) for the page setup component, and the page
// printer the reader's frameset prints with.
#pragma once

#include <memory>

#include "convert/uOKWprinter.h"
#include "editor/widgets/uOKWframeSet.h"

namespace tavora {

class TPageSetupDialog;

// The system's printers and the PDF printer, through Qt's print support.
class TQtPrinterSystem : public IPrinterSystem {
public:
    std::vector<std::string> PrinterNames() override;
    std::string DefaultPrinter() override;
    std::unique_ptr<TPrinterDevice> Open(const TPrinterSettings& settings) override;
};

// Installs the Qt printer system and the page-setup and printer windows.
void InstallPrinterDialogs();

// The reader's page print over a page setup component.
class TFramePrinter : public IFramePrinter {
public:
    explicit TFramePrinter(TPageSetupDialog& setup) : setup_(setup) {}
    bool LoadSettings(const std::string& profile) override;
    bool RunPrinterSetup() override;
    void SaveSettings() override;
    void PrintPage(TOKWtesto& page, const TPagePrintOptions& options) override;

private:
    TPageSetupDialog& setup_;
};

}  // namespace tavora
