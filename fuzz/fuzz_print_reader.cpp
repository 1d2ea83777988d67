// The print mirrors on arbitrary page text: page 1 of a hypertext that holds
// a 2 x 2 table, a picture, a text field and a check box, printed on a small
// sheet drawn into an image. Page 2 is page 1's header page.
//
// Besides the sanitizers, one property is checked: printing the page leaves
// its text as it was.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "convert/uOKWprint.h"
#include "convert/uOKWprinter.h"
#include "convert/uPageSetup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "fuzz/FuzzEnvironment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

using namespace tavora;

namespace {

// Prints one page of fuzzer bytes into an in-memory image and aborts if printing changed those
// bytes. LLVMFuzzerInitialize builds a single Fixture with the image-backed printers, a page setup
// dialog and a hypertext with its objects. Each input then replaces the main block of the
// fixture's page, prints the page through TOKWpageP and compares the block with the input. The
// fixture serves every run, so other state that a print changes carries over to the next input.
class SilentResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override { return DefaultAnswer(request.kind); }
};

// A printer that draws every sheet into the same small image.
class ImagePrinter : public TPrinterDevice {
public:
    // PageWidth and PageHeight read settings_, so it must stay declared before sheet_: members are
    // initialised in declaration order. Sizes are cut to whole pixels: 210 mm at a resolution of
    // 30 gives int(210 * 30 / 25.4) = 248.
    explicit ImagePrinter(TPrinterSettings s)
        : settings_(std::move(s)), sheet_(PageWidth(), PageHeight(), QImage::Format_RGB32) {
        // Qt takes density in dots per metre, so 30 dots per inch become 1181. Text sized in
        // points depends on it.
        sheet_.setDotsPerMeterX(int(settings_.Resolution() / 0.0254));
        sheet_.setDotsPerMeterY(int(settings_.Resolution() / 0.0254));
    }
    const TPrinterSettings& Settings() const override { return settings_; }
    int PageWidth() const override { return int(settings_.PaperMillimetres().width() * settings_.Resolution() / 25.4); }
    int PageHeight() const override {
        return int(settings_.PaperMillimetres().height() * settings_.Resolution() / 25.4);
    }
    void SetTitle(const std::string&) override {}
    void BeginDoc() override {
        sheet_.fill(Qt::white);
        // Qt allows one active painter per image, so EndDoc or AbortDoc must come before another
        // BeginDoc.
        painter_ = std::make_unique<QPainter>(&sheet_);
    }
    void NewPage() override { sheet_.fill(Qt::white); }
    void EndDoc() override { painter_.reset(); }
    void AbortDoc() override { painter_.reset(); }
    bool Printing() const override { return painter_ != nullptr; }
    // Null outside a document; MeasureDevice can be used at any time.
    QPainter* Canvas() override { return painter_.get(); }
    QPaintDevice* MeasureDevice() override { return &sheet_; }

private:
    TPrinterSettings settings_;
    QImage sheet_;
    // Declared after sheet_ so that it is destroyed first: a painter must not outlive the image it
    // paints on.
    std::unique_ptr<QPainter> painter_;
};

class ImagePrinters : public IPrinterSystem {
public:
    std::vector<std::string> PrinterNames() override { return {"image"}; }
    std::string DefaultPrinter() override { return "image"; }
    TPrinterSettings DefaultSettings(const std::string& name) override {
        TPrinterSettings s;
        s.device = name;
        s.printQuality = 30;
        return s;
    }
    std::unique_ptr<TPrinterDevice> Open(const TPrinterSettings& settings) override {
        return std::make_unique<ImagePrinter>(settings);
    }
};

template <typename T = TOKWoggetto>
T* Add(TOKWset& set, TOggettiHel kind) {
    auto* object = new T;
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    object->InitNew();
    object->Register(-1);
    return object;
}

void SetMain(TOKWoggetto& o, const std::string& bytes) { o.SetMainBlock(std::make_unique<TMemoryStream>(bytes)); }

struct Fixture {
    std::unique_ptr<TOKWset> set;
    TOKWtesto* page = nullptr;
    ImagePrinters printers;
    std::unique_ptr<TPageSetupDialog> setup;

    Fixture() {
        // Keeps the address of a member, so the fixture must live as long as anything prints.
        SetPrinterSystem(&printers);
        InstallPrintMirrors();
        setup = std::make_unique<TPageSetupDialog>();
        set = std::make_unique<TOKWset>(&FuzzEnvironment());
        Add<TOKWtesto>(*set, testoHtml);  // the cover page
        page = Add<TOKWtesto>(*set, testoHtml);
        TOKWtesto* header = Add<TOKWtesto>(*set, testoHtml);
        // The zero byte is appended separately because a string built from a literal stops at the
        // first NUL.
        SetMain(*header, std::string("<Z S0 >head") + '\0');
        // Pages count from 0 in the order they were added: cover 0, printed page 1, header 2.
        page->Rec().Set<rec::page::HeaderPage>(2);
        TOKWoggetto* table = Add(*set, tabellaHtml);
        table->Rec().Set<rec::table::Rows>(2);
        table->Rec().Set<rec::table::Columns>(2);
        table->Rec().Set<rec::table::Border>(3);
        SetMain(*table, std::string(16, '\x01'));
        TOKWoggetto* picture = Add(*set, immagineNew);
        picture->Rec().Set<rec::pimg::MainPicture>(-1);
        picture->Rec().Set<rec::pimg::Width>(40);
        picture->Rec().Set<rec::pimg::Height>(30);
        TOKWoggetto* edit = Add(*set, inputStat);
        edit->Rec().Set<rec::field::Element>(status::field::Edit);
        edit->Rec().Set<rec::field::FieldSize>(12);
        Add(*set, inputStat)->Rec().Set<rec::field::Element>(status::field::Radio);
    }
};

Fixture* TheFixture = nullptr;

}  // namespace

// The system's font matching keeps allocations of its own that it never
// frees; they are not the reader's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libQt6Gui\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Must be set before QGuiApplication is constructed, which picks the platform then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    static SilentResponder responder;
    SetMessageResponder(&responder);
    TheFixture = new Fixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& fixture = *TheFixture;
    const std::string text(reinterpret_cast<const char*>(data), size);
    SetMain(*fixture.page, text);
    {
        // The inner scope destroys the print object before the check, so changes made by its
        // destructor are caught too.
        TOKWpageP print;
        // Derived from the length, so a saved input repeats its scale: size 0 gives 20, 4999 gives
        // 5019, 5000 gives 20 again.
        print.ImageScale = 20 + int(size % 5000);
        print.Riempi(fixture.page, fixture.setup.get(), true, true);
    }
    if (fixture.page->MainBlock()->Bytes() != text) std::abort();
    return 0;
}
