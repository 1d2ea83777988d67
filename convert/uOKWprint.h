// Print mirrors: pages are not printed from the editor's controls. For each
// page a light tree of print objects copies the page text and its embedded
// objects, lays them out in printer dots and draws them on the printer.
//
// TOKWpageP is the root of one page's print: it holds the options and the
// printer metrics, asks the page text for its mirror (a TOKWboxP) and lets
// it print itself, flowing over as many sheets as the page needs. Tables,
// pictures and form fields have mirrors of their own, made by their objects
// through the factories installed by InstallPrintMirrors.
#pragma once

#include <QFont>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWtextHost.h"
#include "editor/uOKWParaStyle.h"

class QPainter;
class QImage;

namespace tavora {

class TOKWpageP;
class TOKWboxP;
class TOKWtesto;
class TPageSetupDialog;
class TPrinterDevice;

// Makes the print mirrors of page texts and objects (SetTextPrintFactory,
// SetPrintFactory). Called once at start; tests call it too.
void InstallPrintMirrors();

// What the last print left behind, read by the mirrors while printing.
struct TPrintState {
    int PrintAreaWidth = 0;  // printable width: wide pictures shrink to it
    double FactorX = 0;      // dots per hundredth of a millimetre
    double FactorY = 0;
    int SheetBreakHint = 0;  // lowered by pictures that do not fit
    int ClippedTables = 0;   // tables laid out wider than their line
};
TPrintState& PrintState();

// Screen pixels to dots (through millimetres and the page setup's factors).
int PixelsToDotsX(int pixels);
int PixelsToDotsY(int pixels);

class TPrintual : public TTextPrintBox {
public:
    explicit TPrintual(TOKWpageP* page) : Page(page) {}
    TOKWpageP* Page;
    int Left = 0, Top = 0;
    int FWidth = 110, FHeight = 110;
    // The print object in whose coordinates this one lies; nullptr: the page.
    TPrintual* ParentP = nullptr;

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    virtual bool IsOpaque() const = 0;
    virtual void SetBounds(int left, int top, int width, int height);
    virtual void Print() {}
    void LoadPageText() override {}
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    // Sum of Left (Top) up to the root box, which counts 0.
    int AbsLeft() const;
    int AbsTop() const;
};

class TZadPrintual : public TPrintual {
public:
    explicit TZadPrintual(TOKWpageP* page) : TPrintual(page) {
        FWidth = 105;
        FHeight = 105;
    }
    TOKWoggetto* Obj = nullptr;
    bool IsOpaque() const override { return true; }
    void SetObject(TOKWoggetto* obj);
    virtual void ObjectChanged() {}
    virtual void ReadPictureSize(int availableWidth) {}
    virtual void AdjustSize() {}
    bool Adjusted = false;
};

// A character run's font in print.
struct TPrintFont {
    std::string Name;
    int Size = 10;
    std::uint8_t Style = 0;
    TColor Color = 0;
    std::uint8_t Position = 0;
    bool operator==(const TPrintFont&) const = default;
};

struct TCharP {
    int Advance = 0;
    int Width = 0;
    int Height = 0;
    int Ascent = 0;
    int FontRun = -1;
    int Object = -1;
    std::int32_t Link = -1;
};

struct TOKWlineP {
    int First = 0;
    int Count = 0;
    int Ascent = 0;
    int Height = 20;
    int Top = 0;
    int AlignOffset = 0;
    int Indent = 0;
    int Used = 0;
};

// Which text of a printed page a paragraph comes from.
enum class TPrintParaKind : std::uint8_t {
    Body = 0,
    Header = 1,
    Footer = 2,
};

class TOKWparagP {
public:
    explicit TOKWparagP(TOKWboxP* box) : Box(box) {}
    TPrintParaKind Kind = TPrintParaKind::Body;
    TOKWboxP* Box;
    int Index = 0;
    int Number = 1;
    TOKWParaStyle Style;
    std::string Text;
    std::vector<TCharP> Chars;  // one more than Text
    std::vector<TPrintFont> FontRuns;
    std::vector<TOKWoggetto*> Objects;
    std::vector<TOKWlineP> Lines;
    int AvailWidth = 0;
    int Top = 0;
    int Bottom = 0;

    TPrintFont ParagraphFont() const;
    // Lays out from `top`; answers the next paragraph's top.
    int Layout(int top);
    // Gives the tables of its lines their places in the box, as printing
    // them does: where a sheet ends is known before they first print.
    void PlaceTables();
    // Draws the numbering mark and the lines that meet the window (box
    // coordinates).
    void Print(int windowTop, bool blackText, int windowBottom);
    bool HoldsTable() const;
    int SpaceBefore() const;
};

class TOKWboxP : public TPrintual {
public:
    explicit TOKWboxP(TOKWpageP* page);
    ~TOKWboxP() override;

    std::vector<std::unique_ptr<TOKWparagP>> Paragraphs;
    int HeaderCount = 0;
    int FooterCount = 0;
    int LayoutWidth = 0;
    int NeededWidth = 0;
    TOKWoggetto* TableObj = nullptr;
    bool IsTableBox() const { return TableObj != nullptr; }
    int CellPadding = 0;
    int CellBorder = 0;
    bool Transparent = false;
    TColor BackColor = 0xF0F0F0;
    TOKWoggetto* BackPicture = nullptr;
    static constexpr int MinInner = 10;

    void LoadPageText() override;
    // Reads paragraphs from `bytes` at `pos` until the text (or a cell's
    // "<T>") ends; pos moves behind what was read.
    void ReadParagraphs(const std::string& bytes, std::size_t& pos, TPrintParaKind kind);
    // Lays out every paragraph from `top`.
    void LayoutAll(int top);
    void LayoutCell(int x, int y);
    void SetBounds(int left, int top, int width, int height) override;
    bool IsOpaque() const override;
    void Print() override;
    void DrawBackground(const QRect& rect);

protected:
    void PrintCell();
    void PrintBody();
};

class TZadTableP : public TOKWboxP {
public:
    explicit TZadTableP(TOKWpageP* page) : TOKWboxP(page) {}
    std::vector<std::vector<std::unique_ptr<TOKWboxP>>> Rows;
    int LastAvailWidth = -1;
    // The width of the line the table stands in: it is laid out no wider.
    int FitWidth = 0;
    // Wider than that all the same (a word or picture wider than the paper).
    bool Clipped = false;
    void SetTable(TOKWoggetto* table);
    void LoadCells(TOKWboxP& box, const std::string& bytes, std::size_t& pos);
    void SetAvailableWidth(int width);
    void LayoutTable(int width);
    bool IsOpaque() const override { return true; }
    void Print() override;
    // Where a sheet of the flow that shows it from `top` to `bottom`
    // (exclusive) ends so that no row is printed twice: the top of the first
    // row that does not fit, when it starts below `top`; else, inside that
    // row, the same for the tables its cells hold; else `bottom`.
    int SheetEnd(int top, int bottom) const;
};

class TZadImageP : public TZadPrintual {
public:
    using TZadPrintual::TZadPrintual;
    void ObjectChanged() override { AdjustSize(); }
    void AdjustSize() override { ReadPictureSize(0); }
    void ReadPictureSize(int availableWidth) override;
    bool IsOpaque() const override;
    void Print() override;
};

// Form fields, buttons, form starts, marks and multimedia. A form control
// takes the size the page shows it at (FWidth, FHeight in screen pixels)
// and prints as a control: a field its box and value, a button a button.
class TZadRectangleP : public TZadPrintual {
public:
    using TZadPrintual::TZadPrintual;
    void ObjectChanged() override { AdjustSize(); }
    void AdjustSize() override;
    void Print() override;
    bool IsControl() const { return control_; }
    using TZadPrintual::IsHidden;  // the zoom-dependent test stays callable
    // What the page shows only while editing (a form start, a hidden
    // field): it takes no room and prints nothing.
    bool IsHidden() const { return hidden_; }

private:
    bool control_ = false;
    bool hidden_ = false;
};

// Draws a picture at (x, y) with the scale percentages (dots per 100
// picture pixels), shrinking it to the printable width.
void DrawPrintPicture(QPainter& painter, const QImage& image, int x, int y, int scaleX, int scaleY);

class TOKWpageP {
public:
    TOKWpageP() = default;
    ~TOKWpageP();
    TOKWpageP(const TOKWpageP&) = delete;
    TOKWpageP& operator=(const TOKWpageP&) = delete;

    bool PrintAsBlack = false;
    bool PrintPageBackground = false;
    bool PrintTableBackground = true;
    int ImageScale = 2500;
    TPageSetupDialog* SetupDialog = nullptr;
    TOKWoggetto* SourceObject = nullptr;
    std::int32_t PageIndex = -1;
    TOKWtesto* PageText = nullptr;
    TOKWboxP* Mirror = nullptr;
    int ImageScaleDotsX = 0, ImageScaleDotsY = 0;
    int PrintableWidth = 0, PrintableHeight = 0;

    const QRect& PrintArea() const { return printArea_; }
    void SetPrintArea(const QRect& area);
    int PrintOffsetX();
    int PrintOffsetY();
    TPrinterDevice* Printer() const { return printer_; }
    QPainter* Canvas() const;
    // The code page of the printed text: the one of its hypertext.
    int CodePage() const;

    // Prints the page text `obj` (a registered page through a working copy
    // of it, any other text as it is). Raises EPrinterFailure when the
    // printer cannot print.
    TOKWoggetto* Riempi(TOKWtesto* obj, TPageSetupDialog* setup, bool beginDoc, bool endDoc);
    void ReleaseMirror();

private:
    QRect printArea_{0, 0, 200, 200};
    int offsetX_ = -1;
    int offsetY_ = -1;
    TPrinterDevice* printer_ = nullptr;
    std::unique_ptr<TOKWtesto> copy_;
};

// The job title of a page: "TAVORA, " + document file name + " from pag: " +
// page name, in UTF-8 as the printer takes it.
std::string PrintJobTitle(const TOKWtesto& page);

}  // namespace tavora
