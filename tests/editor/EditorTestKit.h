// Small builders for editor tests: a box on a page with a fixed-width font,
// paragraphs filled character by character (font run, link, inline object),
// fake inline controls and a fake table whose cells are text boxes, and a
// text dump of the lines that layout produced.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWoggetto.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"
#include "editor/uTextMeasure.h"
#include "platform/Messages.h"
#include "tests/editor/InlineControlFakes.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

namespace tavora::testkit {

// Records the text of every message box and answers with the box's default.
class RecordingResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
};

// An inline control with a fixed size that records where painting put it.
class FakeInline : public TObjectControl, public IInlineControl {
public:
    FakeInline(TOKWoggetto* obj, int w, int h) : obj_(obj), w_(w), h_(h) {}
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    std::int32_t ControlIndex() const override { return index; }
    TOKWoggetto* Object() const override { return obj_; }
    void SetAvailableWidth(std::int32_t width) override { available = width; }
    void Park() override { left = -20000; }
    void PlaceAt(TOKWbox&, std::int32_t l, std::int32_t t) override {
        left = l;
        top = t;
        ++placed;
    }
    std::int32_t Left() const override { return left; }
    std::int32_t Top() const override { return top; }
    void PaintInline(QPainter& painter, const QRect& rect) override;

    std::int32_t available = -1, left = -20000, top = 0;
    std::int32_t index = -1;
    int placed = 0;

private:
    TOKWoggetto* obj_;
    int w_, h_;
};

// A rows x cols table; each cell is a text box of `cellWidth` with one paragraph.
class FakeTable : public TObjectControl, public IInlineControl, public ITableCells {
public:
    FakeTable(TOKWoggetto* obj, int rows, int cols, int cellWidth, ITextMeasurer* measurer);
    // ITableCells
    std::int32_t RowCount() const override { return rows_; }
    std::int32_t ColumnCount() const override { return cols_; }
    TOKWbox* CellAt(std::int32_t r, std::int32_t c) const override;
    TOKWbox* HoldingBox() const override { return holder; }
    TOKWoggetto* TableObject() const override { return obj_; }
    // IInlineControl
    TOKWoggetto* Object() const override { return obj_; }
    void SetAvailableWidth(std::int32_t width) override { available = width; }
    // TObjectControl: cells side by side, rows stacked.
    int Width() const override;
    int Height() const override;

    TOKWbox* holder = nullptr;
    std::int32_t available = -1;
    std::vector<std::unique_ptr<TOKWbox>> cells;

private:
    TOKWoggetto* obj_;
    int rows_, cols_;
};

// A box of a page body with the fixed-width font (10 px a character at
// size 10, 20 px high, ascent 16).
struct BoxKit {
    explicit BoxKit(int width = 600, ITextMeasurer* m = nullptr);
    ~BoxKit();
    TFixedTextMeasurer fixed;
    TTextPage page;
    std::unique_ptr<TOKWbox> box;
    std::vector<std::unique_ptr<TOKWoggetto>> objects;

    // A new empty paragraph at the end of the box.
    TOKWparag& Add(std::string_view text = "");
    // Appends characters; with a run font they start a run, with a link id
    // they carry that link.
    static void Append(TOKWparag& p, std::string_view text, const TMyFont* run = nullptr, std::int32_t link = -1);
    // Appends an inline object of a kind shown by a FakeInline of w x h.
    FakeInline& AppendObject(TOKWparag& p, TOggettiHel kind, int w, int h);
    // Appends an inline table (rows x cols cells of cellWidth, each with `cellText`).
    FakeTable& AppendTable(TOKWparag& p, int rows, int cols, int cellWidth, std::string_view cellText = "");
    // Lays everything out at the page's client width from the first
    // paragraph's first top.
    void Layout() {
        box->LayoutWidth = box->ContentWidth = page.clientWidth;
        box->LayoutAll();
    }
};

// "P<i> top=.. bottom=..\n" then for each line
// "  L first=.. count=.. used=.. height=.. top=.. ascent=.. x=.. align=..\n".
std::string DumpLines(const TOKWbox& box);
std::string DumpLines(const TOKWparag& p, int index = 0);

TMyFont Font(std::string name = "", int size = 10, TFontStyles style = 0, TColor color = 0);

// Fonts and painting need an application object (offscreen in tests).
inline void EnsureGuiApp() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "editor-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// ---------------------------------------------------------------------------

inline void FakeInline::PaintInline(QPainter& painter, const QRect& rect) { painter.fillRect(rect, QColor(0, 160, 0)); }

inline FakeTable::FakeTable(TOKWoggetto* obj, int rows, int cols, int cellWidth, ITextMeasurer* measurer)
    : obj_(obj), rows_(rows), cols_(cols) {
    for (int i = 0; i < rows * cols; ++i) {
        auto cell = std::make_unique<TOKWbox>(measurer);
        cell->TableObject = obj;
        cell->Table = this;
        cell->LayoutWidth = cellWidth;
        cell->SetBoundsRaw(0, 0, cellWidth, 0);
        cells.push_back(std::move(cell));
    }
}

inline TOKWbox* FakeTable::CellAt(std::int32_t r, std::int32_t c) const {
    if (r < 0 || c < 0 || r >= rows_ || c >= cols_) return nullptr;
    return cells[std::size_t(r * cols_ + c)].get();
}

inline int FakeTable::Width() const {
    int w = 0;
    for (int c = 0; c < cols_; ++c) w += CellAt(0, c)->Width();
    return w;
}

inline int FakeTable::Height() const {
    int h = 0;
    for (int r = 0; r < rows_; ++r) {
        int m = 0;
        for (int c = 0; c < cols_; ++c) m = std::max(m, CellAt(r, c)->Height());
        h += m;
    }
    return h;
}

// The control the next CreateVisual call makes.
inline std::function<std::unique_ptr<TObjectControl>(TOKWoggetto&)>& PendingControl() {
    static std::function<std::unique_ptr<TObjectControl>(TOKWoggetto&)> pending;
    return pending;
}

inline TObjectControl* MakeVisual(TOKWoggetto& obj, std::function<std::unique_ptr<TObjectControl>(TOKWoggetto&)> make) {
    static TControlHost host;
    SetVisualFactory([](TOKWoggetto& o, TControlHost&) -> std::unique_ptr<TObjectControl> {
        auto f = std::move(PendingControl());
        PendingControl() = nullptr;
        return f ? f(o) : nullptr;
    });
    PendingControl() = std::move(make);
    return obj.CreateVisual(&host);
}

inline TMyFont Font(std::string name, int size, TFontStyles style, TColor color) {
    TMyFont f;
    f.Name = std::move(name);
    f.Size = size;
    f.Style = style;
    f.Color = color;
    return f;
}

inline BoxKit::BoxKit(int width, ITextMeasurer* m) {
    EnsureGuiApp();
    box = std::make_unique<TOKWbox>(m ? m : &fixed);
    box->Page = &page;
    page.clientWidth = width;
    page.pageWidth = width + 17;
}

inline BoxKit::~BoxKit() {
    box.reset();
    objects.clear();
}

inline TOKWparag& BoxKit::Add(std::string_view text) {
    box->Paragraphs.push_back(std::make_unique<TOKWparag>(box.get()));
    TOKWparag& p = *box->Paragraphs.back();
    p.InitEmpty();
    if (!text.empty()) Append(p, text);
    return p;
}

inline void BoxKit::Append(TOKWparag& p, std::string_view text, const TMyFont* run, std::int32_t link) {
    if (p.Chars.empty()) p.InitEmpty();
    TMyFont base = p.ParagraphFont();
    if (run) {
        auto style = std::make_unique<TOKWFontStyle>();
        style->SetName(run->Name);
        style->SetSize(run->Size);
        style->SetStyle(run->Style);
        style->SetColor(run->Color);
        style->SetPosition(run->Position);
        p.Chars.SetRunIndex(p.Chars.size() - 1, std::int32_t(p.Runs.size()));
        p.Runs.push_back(std::move(style));
        base = *run;
    } else {
        const std::int32_t r = p.RunIndexAt(std::int32_t(p.Chars.size()) - 1);
        if (r >= 0) base = p.RunFont(*p.Runs[std::size_t(r)]);
    }
    const TMyFont font = p.DisplayFont(base, link != -1);
    int previous = (!run && !p.Text.empty()) ? static_cast<unsigned char>(p.Text.back()) : NoPreviousChar;
    for (char c : text) {
        TCharRec rec = p.Chars.back();
        rec.LinkId = link;
        p.MeasureInto(rec, font, static_cast<unsigned char>(c), previous);
        p.Chars.SetBack(rec);
        p.Text.push_back(c);
        TCharRec next;
        next.LinkId = link;
        p.Chars.push_back(next);
    }
    // The end record carries no link of its own.
    p.Chars.SetLinkId(p.Chars.size() - 1, -1);
}

inline FakeInline& BoxKit::AppendObject(TOKWparag& p, TOggettiHel kind, int w, int h) {
    auto obj = std::make_unique<TOKWoggetto>();
    obj->SetKind(kind);
    auto* control = static_cast<FakeInline*>(
        MakeVisual(*obj, [w, h](TOKWoggetto& o) { return std::make_unique<FakeInline>(&o, w, h); }));
    if (p.Chars.empty()) p.InitEmpty();
    TCharRec rec = p.Chars.back();
    rec.ObjIndex = std::int32_t(p.Objects.size());
    p.Chars.SetBack(rec);
    p.Objects.push_back(obj.get());
    p.Text.push_back(' ');
    p.Chars.push_back(TCharRec{});
    objects.push_back(std::move(obj));
    return *control;
}

inline FakeTable& BoxKit::AppendTable(TOKWparag& p, int rows, int cols, int cellWidth, std::string_view cellText) {
    auto obj = std::make_unique<TOKWoggetto>();
    obj->SetKind(tabellaHtml);
    ITextMeasurer* m = &box->Measurer();
    auto* table = static_cast<FakeTable*>(
        MakeVisual(*obj, [=](TOKWoggetto& o) { return std::make_unique<FakeTable>(&o, rows, cols, cellWidth, m); }));
    table->holder = box.get();
    for (auto& cell : table->cells) {
        cell->Paragraphs.push_back(std::make_unique<TOKWparag>(cell.get()));
        TOKWparag& cp = *cell->Paragraphs.back();
        cp.InitEmpty();
        if (!cellText.empty()) Append(cp, cellText);
        cell->RelayoutAll(0, 0);
    }
    if (p.Chars.empty()) p.InitEmpty();
    TCharRec rec = p.Chars.back();
    rec.ObjIndex = std::int32_t(p.Objects.size());
    p.Chars.SetBack(rec);
    p.Objects.push_back(obj.get());
    p.Text.push_back(' ');
    p.Chars.push_back(TCharRec{});
    objects.push_back(std::move(obj));
    return *table;
}

inline std::string DumpLines(const TOKWparag& p, int index) {
    std::ostringstream out;
    out << "P" << index << " top=" << p.Top << " bottom=" << p.Bottom << "\n";
    for (const TOKWline& l : p.Lines) {
        out << "  L first=" << l.First << " count=" << l.Count << " used=" << l.UsedWidth << " height=" << l.Height
            << " top=" << l.Top << " ascent=" << l.Ascent << " x=" << l.StartX << " align=" << l.AlignOffset << "\n";
    }
    return out.str();
}

inline std::string DumpLines(const TOKWbox& box) {
    std::string s;
    for (std::size_t i = 0; i < box.Paragraphs.size(); ++i) s += DumpLines(*box.Paragraphs[i], int(i));
    return s;
}

}  // namespace tavora::testkit
