/*
 * Lays out, draws and edits a table that stands inside a text box as a grid of text cells, with a
 * strip above it for dragging column edges. The document object's record holds counts, width
 * modes, widths and backgrounds, while Rows holds the live cells; an edit changes both and then
 * calls LayoutCells and RelayoutInText so that the surrounding text follows. The object is set
 * first, the table is then attached to its holding box, and a width offered by the text leads to
 * the cell layout. Edits push a TtaBackup before they change anything, because it copies the
 * record as it stands. Restore first brings the grid back to its old shape, then the record,
 * backgrounds, texts and layout.
 */
#include "editor/widgets/uZadTable.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWpaste.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

namespace trec = rec::table;

// Cell and table backgrounds: a colour below 0x2000000, a picture at
// 0x3000000 + index, anything else (-1 above all) transparent.
constexpr std::uint32_t ColorLimit = 0x2000000;
constexpr std::uint32_t PictureBase = std::uint32_t(trec::BackgroundPicture);
constexpr std::uint32_t PictureLimit = 0x4000000;

// Writes the four bytes as they lie in memory, so the streams made here have the machine's byte
// order and ReadI32 must be their counterpart.
void WriteI32(TStream& s, std::int32_t v) { s.Write(&v, 4); }
bool ReadI32(TStream& s, std::int32_t& v) { return s.ReadExact(&v, 4); }

// Pairs BeginUpdate with EndUpdate over a scope, so an early return cannot leave the box locked. A
// null box is allowed: Restore passes the holder of a table that may have none.
class TLock {
public:
    explicit TLock(TOKWbox* box) : box_(box) {
        if (box_) box_->BeginUpdate();
    }
    ~TLock() {
        if (box_) box_->EndUpdate();
    }
    // A copy would call EndUpdate a second time for one BeginUpdate.
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    TOKWbox* box_;
};

// The height of a cell's text (its own height ignoring any stretch to the row).
std::int32_t ContentHeight(const TOKWbox& cell) {
    if (cell.Paragraphs.empty()) return cell.Height();
    // With the last paragraph ending at 19 and a padding of 3 the height is 23. LayoutCells needs
    // this because its final pass stretches cells to the row, and a stretched height must not
    // count as content the next time.
    return cell.Paragraphs.back()->Bottom + 1 + cell.CellPadding;
}

// `box` lies in a cell of the table of `table`, at any depth.
bool LiesIn(const TOKWbox* box, const TOKWoggetto* table) {
    // Climbs from a box to the box that holds its table, and so on outwards. The level limit ends
    // the climb even if the links should form a ring. A null `table` matches the first box whose
    // TableObject is null.
    for (int level = 0; box && level <= 64; ++level) {
        if (box->TableObject == table) return true;
        box = box->Table ? box->Table->HoldingBox() : nullptr;
    }
    return false;
}

// The focus may be on a child widget of a box, so the search goes up through the parents to the
// nearest box. Null means the focus is outside any text box.
TOKWboxView* FocusedBox() {
    QWidget* w = QApplication::focusWidget();
    while (w) {
        if (auto* box = dynamic_cast<TOKWboxView*>(w)) return box;
        w = w->parentWidget();
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- cell

TZadCell::TZadCell(TZadTable* table, TTextPage* page, ITextMeasurer* measurer) : TOKWboxView(table, page, measurer) {}

// ---------------------------------------------------------------- header

TTableHeader::TTableHeader(TZadTable& table) : QWidget(nullptr), table_(table) {
    QFont f(QStringLiteral("Small Fonts"));
    f.setPixelSize(8);
    setFont(f);
    // Without tracking, Qt sends moves only while a button is down, and the cursor could not
    // change over an edge before the press.
    setMouseTracking(true);
    // The strip starts hidden; SetSelected shows it with the selected table.
    hide();
}

TTableHeader::~TTableHeader() {
    // The guide lies on the page, not on the strip.
    delete guide_.data();
}

// The right edge of a section in strip coordinates: with widths 40, 60 and 50, section 1 ends at
// 100. A section past the end gives the full width, and -1 gives 0.
int TTableHeader::EdgeOf(int section) const {
    int x = 0;
    for (int i = 0; i <= section && i < int(Sections.size()); ++i) x += Sections[std::size_t(i)].Width;
    return x;
}

// The counterpart of EdgeOf: the section whose right edge lies within EdgeGrip of x, or -1. Where
// narrow sections put two edges in reach, the left one wins. The strip's own left border is not an
// edge that can be dragged.
int TTableHeader::EdgeAt(int x) const {
    int edge = 0;
    for (std::size_t i = 0; i < Sections.size(); ++i) {
        edge += Sections[i].Width;
        if (std::abs(x - edge) <= EdgeGrip) return int(i);
    }
    return -1;
}

void TTableHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    int x = 0;
    for (const TSection& s : Sections) {
        const QRect r(x, 0, s.Width, height());
        p.setPen(palette().color(QPalette::Dark));
        // With a one pixel pen Qt draws the right and bottom lines of a rectangle one pixel
        // outside its size, so it is shrunk to stay within the section.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(r, Qt::AlignCenter, s.Text);
        x += s.Width;
    }
}

// Starts a drag from the edge's own position, not from the mouse, since PlanColumnDrag takes the
// difference between old and new edge. The table remembers the focused box here, and EndDrag or
// CancelDrag leads to its being given back.
void TTableHeader::BeginDrag(int section) {
    if (section < 0 || section >= int(Sections.size())) return;
    dragSection_ = section;
    dragStart_ = EdgeOf(section);
    table_.BeginColumnDrag();
}

void TTableHeader::DragTo(int x) {
    if (dragSection_ < 0) return;
    // The guide: a dotted line over the whole page at the new edge.
    QWidget* over = parentWidget();
    if (!over) return;
    // Climbs to the child of the scroll area, which is its viewport, or to the topmost widget if
    // there is none, so that the guide can span the visible height and not just the strip.
    while (over->parentWidget() && !dynamic_cast<QAbstractScrollArea*>(over->parentWidget()))
        over = over->parentWidget();
    // Made at the first move of a drag and deleted at its end; guide_ also turns null if the
    // parent widget frees the guide first.
    if (!guide_) {
        guide_ = new QWidget(over);
        // The guide lies close to the mouse, so it must not take the mouse events.
        guide_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = guide_->palette();
        pal.setColor(QPalette::Window, Qt::white);
        guide_->setPalette(pal);
        guide_->setAutoFillBackground(true);
    }
    // Where the edge will land, which is not always under the mouse: whole
    // percents, the neighbour's width and the page's width bound it.
    const QPoint at = mapTo(over, QPoint(table_.LandingEdge(dragSection_, dragStart_, x), 0));
    // The edge has been scrolled out to the left of the visible page, so there is no place to draw
    // it.
    if (at.x() < 0) {
        guide_->hide();
        return;
    }
    guide_->setGeometry(at.x(), 0, 1, over->height());
    guide_->show();
    guide_->raise();
}

// Finishes a drag and hands the new edge to the table. ColumnDragged gives the focus back on each
// of its paths, which is why EndColumnDrag is not called here.
void TTableHeader::EndDrag(int x) {
    if (dragSection_ < 0) return;
    const int section = dragSection_;
    // Cleared before the table is laid out again: if that hides the strip, hideEvent calls
    // CancelDrag, which then finds no drag and returns.
    dragSection_ = -1;
    if (guide_) delete guide_.data();
    table_.ColumnDragged(section, dragStart_, x);
}

// Ends a drag without changing a width. Calling it when no drag is going on does nothing, so
// hideEvent can call it each time.
void TTableHeader::CancelDrag() {
    if (dragSection_ < 0) return;
    dragSection_ = -1;
    delete guide_.data();
    table_.EndColumnDrag();
}

void TTableHeader::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A guide left on the page would stay there until the page is repainted
    // over it, and a release that never comes would never remove it.
    CancelDrag();
}

void TTableHeader::mousePressEvent(QMouseEvent* event) {
    const int section = EdgeAt(int(event->position().x()));
    // A press away from an edge, or with another button, starts nothing.
    if (event->button() == Qt::LeftButton && section >= 0) BeginDrag(section);
}

void TTableHeader::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    if (Dragging())
        DragTo(x);
    else
        setCursor(EdgeAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TTableHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (Dragging()) EndDrag(int(event->position().x()));
}

// ---------------------------------------------------------------- table

TZadTable::TZadTable(QWidget* parent, TTextPage* page, ITextMeasurer* measurer) : TOKWboxView(parent, page, measurer) {
    IsTable = true;
    // The table box has no padding of its own; the padding in the record is given to the cells.
    CellPadding = 0;
    header_ = new TTableHeader(*this);  // made again should its parent free it
    WatchPage();
}

TZadTable::~TZadTable() {
    // Must come first: if the page is already gone, the cells would otherwise be destroyed while
    // their Page still points to it.
    LeaveGonePage();
    // The cells go first, while the table is still whole.
    Rows.clear();
    // The strip is a child of the page's body once attached, so the body may have freed it
    // already; header_ is then null and the delete does nothing.
    delete header_.data();
}

// Page is a plain pointer that does not notice its object's end, so the same object is also
// watched as a QObject. pageWatched_ tells a page that has died (true, with pageWatch_ null) from
// one that could not be watched at all (false). Call this again whenever Page changes.
void TZadTable::WatchPage() {
    pageWatch_ = dynamic_cast<QObject*>(Page);
    pageWatched_ = pageWatch_ != nullptr;
}

// Does nothing while the page lives or was not watched. Afterwards pageWatched_ is false, so a
// second call returns at once.
void TZadTable::LeaveGonePage() {
    if (!pageWatched_ || pageWatch_) return;
    // The page freed its registry with itself: the table and its cells are
    // detached boxes now.
    Page = nullptr;
    holder_ = nullptr;
    holderWatched_ = false;
    for (auto& row : Rows)
        for (auto& cell : row) cell->Page = nullptr;
    pageWatched_ = false;
}

// The strip can be freed together with the page's body, so it is reached through here and made
// again when missing. A new strip has no parent and no sections until AttachTo, SetSelected or
// UpdateHeader supply them; do not keep the reference.
TTableHeader& TZadTable::Hdr() {
    if (!header_) header_ = new TTableHeader(*this);
    return *header_;
}

TOKWpage* TZadTable::PageView() const { return dynamic_cast<TOKWpage*>(Page); }

// Counts come from the record, not from Rows. During an undo the two differ for a while: the grid
// is changed first and the record is put back after it.
std::int32_t TZadTable::RowCount() const { return TableObj ? TableObj->Rec().Get<trec::Rows>() : 0; }

std::int32_t TZadTable::ColumnCount() const { return TableObj ? TableObj->Rec().Get<trec::Columns>() : 0; }

// Bounded by the live grid alone, so it also works while the record says something else. Null is
// returned outside the grid, and callers that loop over the record's counts rely on that.
TZadCell* TZadTable::Cell(std::int32_t row, std::int32_t col) const {
    if (row < 0 || col < 0 || row >= std::int32_t(Rows.size())) return nullptr;
    const auto& r = Rows[std::size_t(row)];
    if (col >= std::int32_t(r.size())) return nullptr;
    return r[std::size_t(col)].get();
}

// Stricter than Cell: the position must lie within the record's counts as well as in the grid.
// Negative positions are turned away by Cell.
TOKWbox* TZadTable::CellAt(std::int32_t row, std::int32_t col) const {
    if (row >= RowCount() || col >= ColumnCount()) return nullptr;
    return Cell(row, col);
}

// ---- cells ----

QMenu* TZadTable::TableMenu() const {
    TOKWpage* page = PageView();
    if (!page) return nullptr;
    auto* frame = dynamic_cast<TOKWFrame*>(page->Frame);
    // A menu set for the frame itself goes before the menus of the frame set.
    if (frame && frame->TablePopup) return frame->TablePopup;
    auto* frameSet = dynamic_cast<TOKWCustomFrameSet*>(page->FrameSet);
    if (!frameSet) return nullptr;
    return frame && frame->ParentFrame() ? frameSet->MenuTableChild : frameSet->MenuTable;
}

// Builds a blank cell with the record's padding and border, registered for undo, but does not put
// it into Rows; the caller does that and then lays the table out.
std::unique_ptr<TZadCell> TZadTable::MakeCell() {
    auto cell = std::make_unique<TZadCell>(this, Page, &Measurer());
    cell->TableObject = TableObj;
    cell->Table = this;
    cell->Hypertext = Hypertext;
    if (TableObj) {
        cell->CellPadding = TableObj->Rec().Get<trec::Padding>();
        cell->BorderWidth = TableObj->Rec().Get<trec::Border>();
    }
    cell->Transparent = true;
    // The result is not needed here; SaveCellIndexes and the delete backups ask for the same index
    // later to name this cell.
    cell->GetUndoIndex();
    // A cell opens the table menu of the frame its page is in (the first
    // cell has nothing of its own to pass on).
    if (QMenu* menu = TableMenu())
        cell->PopupMenu = menu;
    else if (const TZadCell* first = Cell(0, 0))
        cell->PopupMenu = first->PopupMenu;
    InitCell(*cell);
    return cell;
}

// Makes a cell blank, whether it is new or already holds text: InitNew and LoadTableCellsText use
// it on existing cells. It also brings the page, the measurer and the read-only and locked states
// in line with the table's.
void TZadTable::InitCell(TZadCell& cell) {
    cell.setParent(this);
    cell.Page = Page;
    cell.SetMeasurer(&Measurer());
    // The qualified name reads the table's own flag, not the cell's.
    cell.SetReadOnly(TOKWbox::ReadOnly);
    cell.SetLocked(TOKWbox::Locked);
    cell.Paragraphs.clear();
    cell.HeaderCount = cell.FooterCount = 0;
    // The closing zero is counted in the string's length, so it goes into the stream along with
    // the text.
    TMemoryStream text(std::string(EmptyCellText) + '\0');
    cell.LoadParagraphs(0, &text, nullptr, nullptr);
    // A provisional width, which the next LayoutCells replaces.
    cell.LayoutWidth = cell.ContentWidth = NewCellWidth;
    cell.SetBoundsRaw(0, 0, NewCellWidth, cell.Height());
    // No column is -1 wide, so LayoutCells will see a difference and break the text anew instead
    // of merely moving the cell.
    cell.WantedWidth = -1;
    // The old positions belonged to the paragraphs cleared above, so caret and both selection ends
    // are set to the start.
    cell.Caret = cell.SelAnchor = cell.SelEnd = cell.ResolvePos(TParaCharPos{0, 0});
    cell.show();
}

// Drops the old cells and builds the grid from the record's counts. Texts are left blank and
// backgrounds unread.
void TZadTable::CreateCells() {
    Rows.clear();
    const std::int32_t rows = RowCount(), cols = ColumnCount();
    Rows.resize(std::size_t(rows));
    for (auto& row : Rows)
        for (std::int32_t c = 0; c < cols; ++c) row.push_back(MakeCell());
}

// Binds the table to its document object; null leaves it with no cells, and the same object again
// changes nothing. Hypertext is settled first because MakeCell copies it, and the cells exist
// before LoadCellBackgrounds because that walks Rows.
void TZadTable::SetObject(TOKWoggetto* object) {
    if (object == TableObj) return;
    TableObj = object;
    Rows.clear();
    if (!object) return;
    if (!Hypertext) Hypertext = object->Hypertext();
    CreateCells();
    LoadCellBackgrounds();
    // Marks the width as still to be measured, so the next offered width normally differs and
    // leads to a layout.
    lastAvailable_ = 30000;
    UpdateHeader();
}

// Moves the table into the box that is to hold it, taking over its page, measurer and read-only
// state, and passes these on to the cells. SetObject comes first: with no object the check against
// nesting matches a box that has no TableObject, and nothing is attached.
void TZadTable::AttachTo(TOKWbox& box) {
    if (&box == HoldingBox()) return;
    // A table never stands inside itself.
    if (&box == this || LiesIn(&box, TableObj)) return;
    holder_ = &box;
    holderWatch_ = dynamic_cast<QObject*>(&box);
    holderWatched_ = holderWatch_ != nullptr;
    if (box.Page) Page = box.Page;
    // Page may have changed just above, so the watch must move to the new one.
    WatchPage();
    if (!Hypertext) Hypertext = box.Hypertext;
    SetMeasurer(&box.Measurer());
    if (auto* w = dynamic_cast<QWidget*>(&box)) {
        // Qt hides a widget whose parent changes; PlaceAt shows the table again.
        if (parentWidget() != w) setParent(w);
    }
    SetReadOnly(box.ReadOnly);
    lastAvailable_ = 30000;
    for (auto& row : Rows)
        for (auto& cell : row) {
            cell->Page = Page;
            cell->SetMeasurer(&Measurer());
            if (!cell->Hypertext) cell->Hypertext = Hypertext;
        }
    // The strip lies above the table's top edge, where a child of the table would be clipped, so
    // it is made a child of the page's body.
    if (TOKWpage* view = PageView(); view && view->Body && Hdr().parentWidget() != view->Body)
        Hdr().setParent(view->Body);
    UpdateHeader();
}

// Attaches a new table and makes its cells blank once more, now with the holder's page and
// measurer.
void TZadTable::InitNew(TOKWbox& box) {
    AttachTo(box);
    for (auto& row : Rows)
        for (auto& cell : row) InitCell(*cell);
    Hdr().hide();
    UpdateHeader();
}

// Moves the table without changing its size, which is the business of LayoutCells.
void TZadTable::PlaceAt(TOKWbox& box, std::int32_t left, std::int32_t top) {
    AttachTo(box);
    SetBoundsRaw(left, top, TOKWbox::Width(), TOKWbox::Height());
    SyncGeometry();
    show();
}

// ---- layout ----

void TZadTable::LayoutCellAt(TZadCell& cell, std::int32_t width, std::int32_t x, std::int32_t y) {
    width = std::max(width, 1);
    cell.WantedWidth = width;
    cell.LayoutWidth = width;
    // A cell that is locked for updates or has no paragraphs gets its bounds but no new line
    // breaks. Its width may stay larger than asked, so callers read Width() afterwards.
    if (cell.IsUpdateLocked() || cell.Paragraphs.empty()) {
        cell.SetBoundsRaw(x, y, std::max(cell.Width(), width), cell.Height());
    } else {
        cell.RelayoutAll(x, y);
    }
}

// The cell layout, in passes: measure pixel and free columns, share the rest among percent
// columns, widen columns to their widest cell, then give rows one height. Widths and heights are
// settled before the final places because each pass can change what the one before it found. It
// changes the table's size but not the text around it; RelayoutInText does that.
void TZadTable::LayoutCells(std::int32_t availableWidth, bool force) {
    if (!TableObj) return;
    // Cells that change width during the passes report to CellWidthChanged, which would start
    // another layout from within this one. The old value is kept so that a nested call does not
    // drop the mark too soon.
    const bool wasIn = inCells_;
    inCells_ = true;
    lastLayoutWidth_ = availableWidth;
    TObjectRecord& r = TableObj->Rec();
    const std::int32_t spacing = r.Get<trec::Spacing>();
    // The record has room for MaxColumns modes and widths; a larger count would read past them.
    const std::int32_t n = std::min<std::int32_t>(ColumnCount(), MaxColumns);
    const std::int32_t m = std::int32_t(Rows.size());
    // There is a gap before, between and after the columns: 500 pixels, 3 columns and a spacing of
    // 2 leave 492.
    std::int32_t rest = availableWidth - (n + 1) * spacing;
    if (rest < 0) rest = 10;

    std::vector<std::uint8_t> kind(static_cast<std::size_t>(n));
    std::vector<std::int32_t> width(static_cast<std::size_t>(n));
    for (std::int32_t c = 0; c < n; ++c) {
        kind[std::size_t(c)] = r.Byte(trec::WidthModesOffset + std::size_t(c));
        width[std::size_t(c)] = r.At<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c));
    }
    // Pixel and free columns take the widest content.
    for (std::int32_t c = 0; c < n; ++c) {
        const std::uint8_t k = kind[std::size_t(c)];
        if (k != ckPixels && k != ckFree) continue;
        // A pixel column starts from its recorded width and a free one from MinFreeColumn; then
        // each cell is laid out at the widest width so far. Cells above a wider one are brought up
        // to it by a later pass.
        std::int32_t w = k == ckPixels ? width[std::size_t(c)] : MinFreeColumn;
        for (std::int32_t row = 0; row < m; ++row) {
            TZadCell* cell = Cell(row, c);
            if (!cell) continue;
            // The place is temporary; only the width counts in this pass.
            LayoutCellAt(*cell, w, 20, spacing);
            w = std::max(w, cell->Width());
        }
        width[std::size_t(c)] = w;
    }
    // Percent columns share what is left in proportion to their values.
    std::int32_t percentSum = 0;
    std::int32_t left = rest;
    for (std::int32_t c = 0; c < n; ++c) {
        if (kind[std::size_t(c)] == ckPercent)
            percentSum += width[std::size_t(c)];
        else
            left -= width[std::size_t(c)];
    }
    // Reached with no percent columns or with values that are all 0; the divisions below need a
    // divisor other than 0.
    if (percentSum == 0) percentSum = 1;
    left = std::max(left, 0);
    std::int32_t y = spacing;
    for (std::int32_t row = 0; row < m; ++row) {
        std::int32_t x = spacing;
        std::int32_t carry = 0;
        std::int32_t rowHeight = 0;
        for (std::int32_t c = 0; c < n; ++c) {
            TZadCell* cell = Cell(row, c);
            if (!cell) continue;
            std::int32_t want = width[std::size_t(c)];
            if (kind[std::size_t(c)] == ckPercent) {
                // Taken in 64 bits because a width value times the pixels left can exceed 32.
                const std::int64_t share = std::int64_t(width[std::size_t(c)]) * left;
                want = std::int32_t(share / percentSum);
                carry += std::int32_t(share % percentSum);
                // Remainders are carried along the row so that pixels lost to rounding come back:
                // values 40, 30 and 30 sharing 99 pixels give 39, 30 and 29. PlanColumnDrag
                // repeats this strict comparison, and the two must change together or the guide
                // will not show where the edge lands.
                if (carry > percentSum) {
                    ++want;
                    carry -= percentSum;
                }
            }
            if (cell->WantedWidth == want) {
                // Only moved; its height is its text's again, not the old row's.
                cell->SetBoundsRaw(x, y, cell->Width(), ContentHeight(*cell));
            } else {
                LayoutCellAt(*cell, want, x, y);
            }
            // The actual width is used, since content may have made the cell wider than was
            // wanted.
            x += cell->Width() + spacing;
            rowHeight = std::max(rowHeight, cell->Height());
        }
        y += rowHeight + spacing;
    }
    // A column is as wide as its widest cell.
    std::int32_t x = spacing;
    std::vector<std::int32_t> colWidth(static_cast<std::size_t>(n), 0);
    for (std::int32_t c = 0; c < n; ++c) {
        std::int32_t w = 0;
        for (std::int32_t row = 0; row < m; ++row)
            if (TZadCell* cell = Cell(row, c)) w = std::max(w, cell->Width());
        for (std::int32_t row = 0; row < m; ++row) {
            TZadCell* cell = Cell(row, c);
            // A cell set narrower than the column's widest gets new line breaks at the full column
            // width. That can change its height, so row heights are taken again below.
            if (cell && cell->WantedWidth != w) LayoutCellAt(*cell, w, x, cell->Top());
        }
        colWidth[std::size_t(c)] = w;
        x += w + spacing;
        // A free column remembers what it measured.
        if (kind[std::size_t(c)] == ckFree)
            r.SetAt<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c),
                                  std::int16_t(std::min<std::int32_t>(width[std::size_t(c)], 32767)));
    }
    // Final places: every cell of a row as tall as the row.
    y = spacing;
    std::int32_t right = spacing;
    for (std::int32_t row = 0; row < m; ++row) {
        std::int32_t h = 0;
        for (std::int32_t c = 0; c < n; ++c)
            if (TZadCell* cell = Cell(row, c)) h = std::max(h, cell->Height());
        x = spacing;
        for (std::int32_t c = 0; c < n; ++c) {
            TZadCell* cell = Cell(row, c);
            if (!cell) continue;
            cell->SetBoundsRaw(x, y, cell->Width(), h);
            // Keeps the place the layout gave, which CellsMoved later compares with the bounds the
            // cell has then.
            cell->LaidOut = QRect(x, y, cell->Width(), h);
            cell->SyncGeometry();
            x += cell->Width() + spacing;
        }
        right = std::max(right, x);
        y += h + spacing;
    }
    if (force) UpdateHeaderWidths();
    // x and y have passed the closing gap, so it is included: columns of 100 and 50 with a spacing
    // of 2 make a width of 156. Without rows there is just the gap on both sides.
    SetBoundsRaw(TOKWbox::Left(), TOKWbox::Top(), m > 0 ? right : spacing * 2, y);
    SyncGeometry();
    // The strip follows last, as its place and width depend on the new bounds.
    PlaceHeader();
    inCells_ = wasIn;
}

// True when some cell no longer has the bounds of the last layout, for instance after its text
// grew.
bool TZadTable::CellsMoved() const {
    for (const auto& row : Rows)
        for (const auto& cell : row)
            if (QRect(cell->Left(), cell->Top(), cell->Width(), cell->Height()) != cell->LaidOut) return true;
    return false;
}

// Takes the width the surrounding text offers. An unchanged width is skipped unless the table is
// selected, holds the focus or has cells that moved, since its contents may then have changed.
void TZadTable::SetAvailableWidth(std::int32_t width) {
    if (!TableObj) return;
    if (width == lastAvailable_ && !Selected() && !ContainsActiveControl() && !CellsMoved()) return;
    const bool was = layingOut_;
    // While this is set, CellWidthChanged does not ask the holder to lay out its text, which would
    // turn back on the holder that is offering this width.
    layingOut_ = true;
    // While the last width is -1 the offer is recorded but nothing is laid out.
    if (lastAvailable_ != -1) {
        const TObjectRecord& r = TableObj->Rec();
        std::int32_t w;
        if (r.Get<trec::WidthInPercent>() == 0) {
            // The width last used goes before the recorded one, so a pixel table keeps its size
            // whatever it is offered.
            w = lastLayoutWidth_ >= 30 ? lastLayoutWidth_ : r.Get<trec::WidthPixels>();
        } else {
            const std::int32_t percent = r.Get<trec::WidthPercent>();
            // Half of an offered 600 is 300; a share above 100 counts as the whole.
            w = percent > 100 ? width : width * percent / 100;
        }
        // A width of 0 (or less) in the record lays out at what is offered.
        if (w <= 0) w = std::max(width, 1);
        LayoutCells(w, true);
    }
    lastAvailable_ = width;
    layingOut_ = was;
}

void TZadTable::Relayout() { LayoutCells(lastLayoutWidth_, true); }

// With the wanted widths cleared, the cells break their lines anew even if the column widths come
// out the same.
void TZadTable::RelayoutAllCells() {
    for (auto& row : Rows)
        for (auto& cell : row) {
            cell->WantedWidth = -1;
        }
    Relayout();
}

// Answers a width change in a cell with a layout of the whole table. Changes that the table's own
// layout causes are ignored.
void TZadTable::CellWidthChanged(TOKWbox&) {
    if (inCells_) return;
    Relayout();
    if (!layingOut_) RelayoutInText();
}

// Has the holder lay out the one paragraph that contains the table, so the text around it fits the
// new size. Nothing happens if the table has no holder or does not stand in its text.
void TZadTable::RelayoutInText() {
    TOKWbox* holder = HoldingBox();
    if (!holder || !TableObj) return;
    const std::int32_t index = holder->IndexOfTableParagraph(TableObj);
    if (index < 0) return;
    TOKWbox::RelayoutParagraphsOf(*holder, index, index);
    holder->InvalidateAll();
}

bool TZadTable::ContainsActiveControl() const {
    const QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

// ---- rows and columns ----

void TZadTable::FocusCell(TOKWboxView* cell) {
    if (!cell) return;
    if (cell->CanFocus() && !cell->TOKWbox::ReadOnly) cell->FocusAtStart();
}

// Inserts blank columns before `pos`, clamped to the existing range, so `cols` appends. Returns
// false without any change when there is no object, the count is below 1 or the limit would be
// passed.
bool TZadTable::InsertColumns(std::int32_t pos, std::int32_t count) {
    if (!TableObj || count < 1) return false;
    const std::int32_t cols = ColumnCount();
    if (cols + count > MaxColumns) {
        ShowInfo("A table can have at most 50 columns.");
        return false;
    }
    pos = std::clamp(pos, 0, cols);
    // Pushed before the grid and the record change, as it copies their old state. Create may
    // return null; the insertion then goes on without an undo step.
    if (TtaBackup* b = TtaBackup::Create(*this, bmUndo, "Add cols")) b->SetColumnsInserted(pos, count);
    for (auto& row : Rows)
        for (std::int32_t i = 0; i < count; ++i)
            row.insert(row.begin() + std::min<std::size_t>(pos, row.size()), MakeCell());
    TObjectRecord& r = TableObj->Rec();
    r.Set<trec::Columns>(std::uint8_t(cols + count));
    // The block holds one entry per cell in grid order, so it is written again now that the new
    // cells are in Rows.
    StoreCellBackgrounds();
    // Runs from the right so that no entry is overwritten before it is copied: one column inserted
    // at 1 among 3 moves entry 2 to 3, then 1 to 2. Entry 1 still has its old values until
    // ShareWidthWithNewColumns fills it.
    for (std::int32_t c = cols + count - 1; c >= pos + count; --c) {
        r.SetByte(trec::WidthModesOffset + std::size_t(c), r.Byte(trec::WidthModesOffset + std::size_t(c - count)));
        r.SetAt<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c),
                              r.At<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c - count)));
    }
    ShareWidthWithNewColumns(r, cols + count, pos, count);
    UpdateHeader();
    LayoutCells(lastLayoutWidth_, true);
    RelayoutInText();
    FocusCell(Cell(0, pos));
    return true;
}

// Works like InsertColumns, but column modes and widths do not change, so the strip's labels need
// no update.
bool TZadTable::InsertRows(std::int32_t pos, std::int32_t count) {
    if (!TableObj || count < 1) return false;
    const std::int32_t rows = RowCount();
    // The record holds the row count in one byte.
    if (rows + count > MaxRows) {
        ShowInfo("A table can have at most 255 rows.");
        return false;
    }
    pos = std::clamp(pos, 0, std::int32_t(Rows.size()));
    if (TtaBackup* b = TtaBackup::Create(*this, bmUndo, "Add rows")) b->SetRowsInserted(pos, count);
    const std::int32_t cols = ColumnCount();
    for (std::int32_t i = 0; i < count; ++i) {
        std::vector<std::unique_ptr<TZadCell>> row;
        for (std::int32_t c = 0; c < cols; ++c) row.push_back(MakeCell());
        Rows.insert(Rows.begin() + pos + i, std::move(row));
    }
    TableObj->Rec().Set<trec::Rows>(std::uint8_t(rows + count));
    StoreCellBackgrounds();
    LayoutCells(lastLayoutWidth_, true);
    RelayoutInText();
    FocusCell(Cell(pos, 0));
    return true;
}

// Takes the backup at once but leaves the removal to the event loop; true means it has been
// queued. A range that covers the whole table is refused, so at least one column stays.
bool TZadTable::DeleteColumns(std::int32_t first, std::int32_t last) {
    const std::int32_t cols = ColumnCount();
    if (!TableObj || first < 0 || last > cols - 1 || first > last || (first == 0 && last == cols - 1)) return false;
    if (TtaBackup* b = TtaBackup::Create(*this, bmUndo, "Delete cols")) b->SetColumnsDeleted(first, last - first + 1);
    QPointer<TZadTable> self(this);
    // The call may come from one of the cells to be removed. Queued, the removal runs after that
    // call has returned, so the cell is not destroyed under it.
    QMetaObject::invokeMethod(
        this,
        [self, first, last] {
            // The table may be gone before the event is handled; `self` is then null.
            if (self) self->RemoveColumns(first, last, true);
        },
        Qt::QueuedConnection);
    return true;
}

// The row counterpart of DeleteColumns: the backup now, the removal queued, and at least one row
// kept.
bool TZadTable::DeleteRows(std::int32_t first, std::int32_t last) {
    const std::int32_t rows = RowCount();
    if (!TableObj || first < 0 || last > rows - 1 || first > last || (first == 0 && last == rows - 1)) return false;
    if (TtaBackup* b = TtaBackup::Create(*this, bmUndo, "Delete rows")) b->SetRowsDeleted(first, last - first + 1);
    QPointer<TZadTable> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, first, last] {
            if (self) self->RemoveRows(first, last, true);
        },
        Qt::QueuedConnection);
    return true;
}

// Removes the columns and returns the box that should have the focus, or null. An edit passes true
// and the record, backgrounds and layout follow here; undo passes false, because Restore puts back
// the saved record and lays out itself, and the box remembered earlier stands in for the focused
// one.
TOKWboxView* TZadTable::RemoveColumns(std::int32_t first, std::int32_t last, bool updateObject) {
    if (first < 0 || last < first) return nullptr;
    TOKWboxView* focused = updateObject ? FocusedBox() : remembered_.data();
    auto holds = [&](TZadCell* cell) { return focused && (focused == cell || cell->isAncestorOf(focused)); };
    TOKWboxView* keep = focused;
    // Where the focus goes is settled before any cell goes: the focused box
    // may be one of the removed cells, and the rows after it must not ask a
    // freed box for its parents.
    for (auto& row : Rows) {
        const std::int32_t n = std::int32_t(row.size());
        if (first >= n) continue;
        const std::int32_t to = std::min(last, n - 1);
        for (std::int32_t c = to; c >= first; --c) {
            if (holds(row[std::size_t(c)].get())) {
                // The cell to the right in the same row is preferred, then the one to the left.
                if (to < n - 1)
                    keep = row[std::size_t(to + 1)].get();
                else if (first > 0)
                    keep = row[std::size_t(first - 1)].get();
                else
                    keep = nullptr;
            }
        }
    }
    for (auto& row : Rows) {
        const std::int32_t n = std::int32_t(row.size());
        if (first >= n) continue;
        // Erasing moves the pointers in the row and not the cells, so `keep` still points to a
        // living cell.
        row.erase(row.begin() + first, row.begin() + std::min(last, n - 1) + 1);
    }
    // Without a box to keep, the focus goes to the top cell of the column that has moved into the
    // gap.
    if (!keep && !Rows.empty() && first < std::int32_t(Rows[0].size())) keep = Rows[0][std::size_t(first)].get();
    if (keep && keep->CanFocus()) keep->setFocus(Qt::OtherFocusReason);
    if (updateObject && TableObj) {
        TObjectRecord& r = TableObj->Rec();
        const std::int32_t cols = ColumnCount();
        const std::int32_t gone = std::min(last, cols - 1) - first + 1;
        // Closes the gap in modes and widths from the left, so sources are read before they are
        // overwritten: with column 1 of 4 gone, 2 goes to 1 and 3 to 2.
        for (std::int32_t c = first; c + gone < MaxColumns; ++c) {
            r.SetByte(trec::WidthModesOffset + std::size_t(c), r.Byte(trec::WidthModesOffset + std::size_t(c + gone)));
            r.SetAt<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c),
                                  r.At<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c + gone)));
        }
        r.Set<trec::Columns>(std::uint8_t(std::max(cols - gone, 0)));
        StoreCellBackgrounds();
        UpdateHeader();
        LayoutCells(lastLayoutWidth_, true);
        RelayoutInText();
    }
    return keep;
}

// Like RemoveColumns with rows: focus in a removed cell goes to the same column in the row below,
// then in the row above. Both rows may be shorter, so the column is checked first.
TOKWboxView* TZadTable::RemoveRows(std::int32_t first, std::int32_t last, bool updateObject) {
    const std::int32_t n = std::int32_t(Rows.size());
    if (first < 0 || last < first || first >= n) return nullptr;
    last = std::min(last, n - 1);
    TOKWboxView* focused = updateObject ? FocusedBox() : remembered_.data();
    TOKWboxView* keep = focused;
    for (std::int32_t r = last; r >= first; --r) {
        const auto& row = Rows[std::size_t(r)];
        for (std::size_t c = 0; c < row.size(); ++c) {
            TZadCell* cell = row[c].get();
            if (!focused || !(focused == cell || cell->isAncestorOf(focused))) continue;
            if (last < n - 1 && c < Rows[std::size_t(last + 1)].size())
                keep = Rows[std::size_t(last + 1)][c].get();
            else if (first > 0 && c < Rows[std::size_t(first - 1)].size())
                keep = Rows[std::size_t(first - 1)][c].get();
            else
                keep = nullptr;
        }
    }
    Rows.erase(Rows.begin() + first, Rows.begin() + last + 1);
    // Otherwise the first cell of the row that moved into the gap is taken.
    if (!keep && first < std::int32_t(Rows.size()) && !Rows[std::size_t(first)].empty())
        keep = Rows[std::size_t(first)][0].get();
    if (keep && keep->CanFocus()) keep->setFocus(Qt::OtherFocusReason);
    if (updateObject && TableObj) {
        // The count is taken from the grid, which has already lost its rows.
        TableObj->Rec().Set<trec::Rows>(std::uint8_t(Rows.size()));
        StoreCellBackgrounds();
        LayoutCells(lastLayoutWidth_, true);
        RelayoutInText();
    }
    return keep;
}

// Inserts before the column of the given cell. This and the three methods below return false when
// the box is not a cell of this table.
bool TZadTable::AddColumnAt(TOKWbox* cell) {
    std::int32_t row = -1, col = -1;
    if (!GetCellPos(cell, row, col)) return false;
    return InsertColumns(col, 1);
}

bool TZadTable::AddRowAt(TOKWbox* cell) {
    std::int32_t row = -1, col = -1;
    if (!GetCellPos(cell, row, col)) return false;
    return InsertRows(row, 1);
}

bool TZadTable::DeleteColumnAt(TOKWbox* cell) {
    std::int32_t row = -1, col = -1;
    if (!GetCellPos(cell, row, col)) return false;
    return DeleteColumns(col, col);
}

bool TZadTable::DeleteRowAt(TOKWbox* cell) {
    std::int32_t row = -1, col = -1;
    if (!GetCellPos(cell, row, col)) return false;
    return DeleteRows(row, row);
}

namespace {
// A cell brought back by undo takes its old place in the page's registry.
void PutAt(TZadCell& cell, std::int32_t index) {
    // A saved index below 0 names no place, and the cell keeps the one it got when it was made.
    if (index < 0) return;
    TOKWundoIndiciList* reg = cell.UndoIndices();
    if (!reg) return;
    // The cell's present entry is emptied first so that it is not registered twice, but not if
    // that entry now refers to another control.
    if (cell.UndoIndex >= 0 && reg->Get(cell.UndoIndex) == static_cast<TObjectControl*>(&cell))
        reg->Put(nullptr, cell.UndoIndex);
    reg->Put(static_cast<TObjectControl*>(&cell), index);
    cell.UndoIndex = index;
}
}  // namespace

// Puts blank rows back for undo and gives the cells their old registry places, with `indices` read
// row by row. The record, the texts and the layout are left to Restore. If the list is too short,
// the remaining cells keep their new places.
void TZadTable::RecreateRows(std::int32_t pos, const std::vector<std::int32_t>& indices, std::int32_t count) {
    pos = std::clamp(pos, 0, std::int32_t(Rows.size()));
    const std::int32_t cols = Rows.empty() ? ColumnCount() : std::int32_t(Rows[0].size());
    std::size_t k = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::vector<std::unique_ptr<TZadCell>> row;
        for (std::int32_t c = 0; c < cols; ++c) {
            auto cell = MakeCell();
            if (k < indices.size()) PutAt(*cell, indices[k]);
            ++k;
            row.push_back(std::move(cell));
        }
        Rows.insert(Rows.begin() + pos + i, std::move(row));
    }
}

// Indices are used row by row, `count` to a row, the order in which SetColumnsDeleted stored them:
// for 2 rows and 2 columns, entries 0 and 1 belong to the first row and 2 and 3 to the second.
void TZadTable::RecreateColumns(std::int32_t pos, const std::vector<std::int32_t>& indices, std::int32_t count) {
    std::size_t k = 0;
    for (auto& row : Rows) {
        const std::int32_t at = std::clamp(pos, 0, std::int32_t(row.size()));
        for (std::int32_t i = 0; i < count; ++i) {
            auto cell = MakeCell();
            if (k < indices.size()) PutAt(*cell, indices[k]);
            ++k;
            row.insert(row.begin() + at + i, std::move(cell));
        }
    }
}

// ---- backgrounds and indices ----

void TZadTable::StoreCellBackgrounds() {
    // Writes one background code per cell, row by row, into a new main block. LoadCellBackgrounds
    // reads by position alone, so this must run after any change to the grid's shape.
    if (!TableObj) return;
    TableObj->Rec().Set<trec::CellDataVersion>(2);
    auto block = std::make_unique<TMemoryStream>();
    for (const auto& row : Rows)
        for (const auto& cell : row) {
            std::int32_t code;
            if (cell->BackgroundPicture)
                code = std::int32_t(PictureBase | (cell->BackgroundPicture->Index() & 0xFFFFFF));
            else if (cell->Transparent)
                code = -1;
            else
                code = std::int32_t(cell->BackgroundColor & 0xFFFFFF);
            WriteI32(*block, code);
        }
    TableObj->SetMainBlock(std::move(block));
}

// Reads the codes in the order StoreCellBackgrounds wrote them and takes padding and borders from
// the record. The grid must already have the shape the block was written for, or the backgrounds
// land in the wrong cells.
void TZadTable::LoadCellBackgrounds() {
    if (!TableObj) return;
    TObjectRecord& r = TableObj->Rec();
    // The object may have its block without having it in memory yet.
    if (!TableObj->MainBlock() && TableObj->HasMainBlock()) TableObj->LoadMainBlock();
    TMemoryStream* block = TableObj->MainBlock();
    if (block) block->SetPosition(0);
    TOKWset* set = TableObj->Hypertext() ? TableObj->Hypertext() : Hypertext;
    for (auto& row : Rows)
        for (auto& cell : row) {
            cell->BackgroundPicture = nullptr;
            cell->Transparent = true;
            std::int32_t code = -1;
            // Where the block is missing or ends early, the remaining cells stay transparent.
            if (block && ReadI32(*block, code)) {
                // As an unsigned number -1 is above both limits, so it falls through as
                // transparent.
                const std::uint32_t u = std::uint32_t(code);
                if (u < ColorLimit) {
                    cell->Transparent = false;
                    cell->BackgroundColor = u & 0xFFFFFF;
                } else if (u >= PictureBase && u < PictureLimit && set) {
                    // A picture index with no object behind it also leaves the cell transparent.
                    // Index 5 is stored as 0x3000005.
                    if (TOKWoggetto* image = set->GetObjectAt(immagine, std::int32_t(u & 0xFFFFFF))) {
                        cell->BackgroundPicture = image;
                        cell->Transparent = false;
                    }
                }
            }
            cell->CellPadding = r.Get<trec::Padding>();
            cell->BorderWidth = r.Get<trec::Border>();
        }
    CellPadding = 0;
    BorderWidth = r.Get<trec::Border>();
    const std::uint32_t back = std::uint32_t(r.Get<trec::Background>());
    BackgroundPicture = nullptr;
    Transparent = true;
    if (back < ColorLimit) {
        Transparent = false;
        BackgroundColor = back & 0xFFFFFF;
    } else if (back >= PictureBase && back < PictureLimit) {
        // For the table itself the code only says that there is a picture; the object supplies it.
        if (TOKWoggetto* image = TableObj->GetImage()) {
            BackgroundPicture = image;
            Transparent = false;
        }
    }
    update();
}

// Writes the size in bytes, then one index per cell: a table of 2 by 3 cells writes 24 and six
// numbers.
void TZadTable::SaveCellIndexes(TStream& stream) {
    std::int32_t count = 0;
    for (const auto& row : Rows) count += std::int32_t(row.size());
    WriteI32(stream, count * 4);
    for (const auto& row : Rows)
        for (const auto& cell : row) WriteI32(stream, cell->GetUndoIndex());
}

void TZadTable::LoadCellIndexes(TStream& stream) {
    std::int32_t size = 0;
    if (!ReadI32(stream, size)) return;
    std::int32_t count = 0;
    for (const auto& row : Rows) count += std::int32_t(row.size());
    // The list fits just the grid it was saved from. If the size differs, it is passed over so
    // that the stream stands at whatever follows it.
    if (size != count * 4) {
        stream.Seek(std::max<std::int64_t>(size, 0), SeekOrigin::Current);
        return;
    }
    for (auto& row : Rows)
        for (auto& cell : row) {
            std::int32_t index = -1;
            if (!ReadI32(stream, index)) return;
            PutAt(*cell, index);
        }
}

// ---- header ----

void TZadTable::UpdateHeader() {
    if (!TableObj) return;
    const TObjectRecord& r = TableObj->Rec();
    const std::int32_t n = std::min<std::int32_t>(ColumnCount(), MaxColumns);
    Hdr().Sections.assign(std::size_t(n), {});
    for (std::int32_t c = 0; c < n; ++c) {
        const std::int32_t value = r.At<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c));
        QString text;
        switch (r.Byte(trec::WidthModesOffset + std::size_t(c))) {
            case ckPercent: text = QString::number(value) + "%"; break;
            case ckPixels: text = QString::number(value); break;
            default: text = QStringLiteral("*"); break;
        }
        Hdr().Sections[std::size_t(c)].Text = text;
    }
    Hdr().update();
}

// Sets the sections from the laid out cells of the first row. Percent labels show the recorded
// value, pixel and free ones the width the column really has.
void TZadTable::UpdateHeaderWidths() {
    if (!TableObj) return;
    const TObjectRecord& r = TableObj->Rec();
    const std::int32_t spacing = r.Get<trec::Spacing>();
    const std::int32_t n = std::min<std::int32_t>(ColumnCount(), MaxColumns);
    Hdr().Sections.resize(std::size_t(std::max(n, 0)));
    for (std::int32_t c = 0; c < n; ++c) {
        const TZadCell* cell = Cell(0, c);
        const std::int32_t w = cell ? cell->Width() : 0;
        const std::int32_t value = r.At<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c));
        auto& s = Hdr().Sections[std::size_t(c)];
        // The gap before a column counts towards its section, so the section ends at the cell's
        // right edge: a spacing of 2 and widths of 100 and 50 put the edges at 102 and 154.
        s.Width = std::max(spacing + w, int(TTableHeader::MinSectionWidth));
        switch (r.Byte(trec::WidthModesOffset + std::size_t(c))) {
            case ckPercent: s.Text = QString::number(value) + "%"; break;
            case ckPixels: s.Text = QString::number(w); break;
            default: s.Text = QStringLiteral("* (%1)").arg(w); break;
        }
    }
    Hdr().update();
}

void TZadTable::PlaceHeader() {
    if (!Hdr().isVisible() && !Selected()) return;
    QWidget* over = Hdr().parentWidget();
    if (!over) return;
    // The strip's parent need not be an ancestor of the table, which mapTo requires, so both
    // places are taken in window coordinates and subtracted.
    const QPoint at = mapTo(over->window(), QPoint(0, 0)) - over->mapTo(over->window(), QPoint(0, 0));
    Hdr().setGeometry(at.x(), at.y() - TTableHeader::StripHeight, std::max(TOKWbox::Width(), 1),
                      TTableHeader::StripHeight);
}

void TZadTable::SetSelected(bool value) {
    TOKWboxView::SetSelected(value);
    if (value) {
        if (!Hdr().parentWidget()) {
            if (TOKWpage* view = PageView(); view && view->Body) Hdr().setParent(view->Body);
        }
        // With no page body to lie on, the strip cannot be shown.
        if (!Hdr().parentWidget()) return;
        PlaceHeader();
        Hdr().show();
        Hdr().raise();
        // A press on the strip leaves the focus in the cell being edited:
        // without a proxy that has it, the press would focus the text box
        // holding the table, which deselects the table and takes the strip
        // away under the mouse.
        QWidget* focused = QApplication::focusWidget();
        Hdr().setFocusProxy(focused && isAncestorOf(focused) ? focused : nullptr);
    } else {
        // If a column is being dragged, hiding the strip also cancels the drag.
        Hdr().hide();
    }
}

void TZadTable::moveEvent(QMoveEvent* event) {
    TOKWboxView::moveEvent(event);
    if (Hdr().isVisible()) PlaceHeader();
}

void TZadTable::resizeEvent(QResizeEvent* event) {
    TOKWboxView::resizeEvent(event);
    if (Hdr().isVisible()) PlaceHeader();
}

// Keeps the focused box and whether its caret was showing, then hides the caret for the time of
// the drag. The box is not forgotten afterwards: undo uses it when it must choose where the focus
// goes.
void TZadTable::RememberActive() {
    remembered_ = FocusedBox();
    rememberedCaret_ = remembered_ && remembered_->CaretControl()->Shown();
    if (remembered_) remembered_->CaretControl()->Show(false);
}

void TZadTable::RestoreActive() {
    // Null if nothing was focused or if the box has since been destroyed.
    if (!remembered_) return;
    if (remembered_->CanFocus()) remembered_->setFocus(Qt::OtherFocusReason);
    if (rememberedCaret_) remembered_->SyncCaret();
}

void TZadTable::BeginColumnDrag() { RememberActive(); }

void TZadTable::EndColumnDrag() { RestoreActive(); }

// Works out what a column drag would do without changing the table. LandingEdge uses it for the
// guide and ColumnDragged for the drop, so both agree. The plan stays not Valid when there is no
// such column or when the result would be too narrow.
TZadTable::TColumnDrag TZadTable::PlanColumnDrag(std::int32_t col, std::int32_t oldX, std::int32_t newX) const {
    TColumnDrag plan;
    const std::int32_t n = std::min<std::int32_t>(ColumnCount(), MaxColumns);
    if (!TableObj || col < 0 || col >= n) return plan;
    const TObjectRecord& r = TableObj->Rec();
    const std::int32_t spacing = r.Get<trec::Spacing>();
    std::vector<std::int32_t> w(std::size_t(n), 0);
    plan.Kind.resize(std::size_t(n));
    plan.Value.resize(std::size_t(n));
    for (std::int32_t c = 0; c < n; ++c) {
        if (const TZadCell* cell = Cell(0, c)) w[std::size_t(c)] = cell->Width();
        plan.Kind[std::size_t(c)] = r.Byte(trec::WidthModesOffset + std::size_t(c));
        plan.Value[std::size_t(c)] = r.At<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c));
    }
    const std::size_t at = std::size_t(col);
    const std::int32_t layoutWidth = lastLayoutWidth_ > 0 ? lastLayoutWidth_ : TOKWbox::Width();
    std::int32_t delta = newX - oldX;
    std::int32_t newWidth = layoutWidth;
    if (col + 1 < n) {
        // An edge between two columns moves width from one to the other: the
        // table keeps its width.
        delta = std::clamp(delta, std::min(MinDragColumn - w[at], 0), std::max(w[at + 1] - MinDragColumn, 0));
        w[at + 1] -= delta;
    } else {
        // The last edge is the table's right edge.
        delta = std::max(delta, std::min(MinDragColumn - w[at], 0));
        newWidth = layoutWidth + delta;
        if (r.Get<trec::WidthInPercent>() != 0) {
            // Whole percents of what the table is offered, never more than all
            // of it. What it is offered is taken from the width it has now: the
            // width last offered is not always the one it was laid out for.
            const std::int32_t percent = std::clamp<std::int32_t>(r.Get<trec::WidthPercent>(), 1, 100);
            // A table 300 wide at 50% was offered 600. Dragged out by 45 it would be 345, which
            // rounds to 58%, so it becomes 348 and the column gains 48.
            const std::int32_t offered = std::max(layoutWidth * 100 / percent, 1);
            plan.TablePercent = std::clamp((newWidth * 100 + offered / 2) / offered, 1, 100);
            newWidth = offered * plan.TablePercent / 100;
            delta = newWidth - layoutWidth;
        }
    }
    w[at] += delta;
    if (newWidth < 10 || w[at] < 1) return plan;
    plan.LayoutWidth = newWidth;

    // A free column that changes width becomes a pixel column of that width.
    for (std::size_t c = at; c <= std::min(at + 1, std::size_t(n - 1)); ++c) {
        if (plan.Kind[c] == ckFree) plan.Kind[c] = ckPixels;
        if (plan.Kind[c] == ckPixels) plan.Value[c] = std::clamp(w[c], 1, 32767);
    }
    // Percent columns share what the others leave in proportion to their
    // values: they get values for their widths that add up to what they did,
    // never to more than 100.
    std::int32_t sum = 0;
    std::int32_t left = newWidth - (n + 1) * spacing;
    if (left < 0) left = 10;
    std::int32_t last = -1;
    for (std::int32_t c = 0; c < n; ++c) {
        if (plan.Kind[std::size_t(c)] == ckPercent) {
            sum += plan.Value[std::size_t(c)];
            last = c;
        } else {
            left -= w[std::size_t(c)];
        }
    }
    left = std::max(left, 0);
    if (last >= 0 && left > 0) {
        const std::int32_t target = std::clamp(sum, 1, 100);
        std::int32_t given = 0;
        for (std::int32_t c = 0; c < n; ++c) {
            if (plan.Kind[std::size_t(c)] != ckPercent) continue;
            // Rounds to the nearest value by adding half the divisor. With 400 pixels left and a
            // target of 100, columns of 150 and 250 get 38 and 63, one too many together.
            const std::int64_t v = (std::int64_t(w[std::size_t(c)]) * target * 2 + left) / (2 * std::int64_t(left));
            plan.Value[std::size_t(c)] = std::int32_t(std::max<std::int64_t>(v, 1));
            given += plan.Value[std::size_t(c)];
        }
        // What rounding left over goes to the column that gave or took the width.
        std::int32_t fix = last;
        // The column to the right of the edge is first choice, then the dragged one, then the last
        // percent column. In the example above, dragging the first edge makes 63 into 62.
        if (col + 1 < n && plan.Kind[at + 1] == ckPercent)
            fix = col + 1;
        else if (plan.Kind[at] == ckPercent)
            fix = col;
        plan.Value[std::size_t(fix)] = std::max(plan.Value[std::size_t(fix)] + target - given, 1);
    }

    // Where the edge lands: the columns laid out as LayoutCells does it.
    std::int32_t percentSum = 0;
    // Starts again because the values have just changed. The steps, the carry included, must stay
    // the same as in LayoutCells.
    std::int32_t share = newWidth - (n + 1) * spacing;
    if (share < 0) share = 10;
    for (std::int32_t c = 0; c < n; ++c) {
        if (plan.Kind[std::size_t(c)] == ckPercent)
            percentSum += plan.Value[std::size_t(c)];
        else
            share -= w[std::size_t(c)];
    }
    if (percentSum == 0) percentSum = 1;
    share = std::max(share, 0);
    std::int32_t carry = 0;
    std::int32_t edge = 0;
    for (std::int32_t c = 0; c <= col; ++c) {
        std::int32_t width = w[std::size_t(c)];
        if (plan.Kind[std::size_t(c)] == ckPercent) {
            const std::int64_t part = std::int64_t(plan.Value[std::size_t(c)]) * share;
            width = std::int32_t(part / percentSum);
            carry += std::int32_t(part % percentSum);
            if (carry > percentSum) {
                ++width;
                carry -= percentSum;
            }
        }
        // The same sum and minimum as in UpdateHeaderWidths, so the result is in strip coordinates
        // and can be compared with EdgeOf.
        edge += std::max(spacing + std::max(width, 1), int(TTableHeader::MinSectionWidth));
    }
    plan.Edge = edge;
    plan.Valid = true;
    return plan;
}

// When the drag would have no valid result, the guide stays at the old edge.
std::int32_t TZadTable::LandingEdge(std::int32_t col, std::int32_t oldX, std::int32_t newX) const {
    const TColumnDrag plan = PlanColumnDrag(col, oldX, newX);
    return plan.Valid ? plan.Edge : oldX;
}

// Applies a finished drag: the backup, then the planned modes and widths, then the layout.
// RestoreActive is called on every way out, since BeginColumnDrag has hidden the caret.
void TZadTable::ColumnDragged(std::int32_t col, std::int32_t oldX, std::int32_t newX) {
    if (TableObj && newX != oldX && col >= 0 && col < ColumnCount() && TOKWbox::Width() <= 0) {
        // A table of no width has nothing to take the new edge from.
        TtaBackup::Create(*this, bmUndo, "Cells resize");
        RestoreActive();
        return;
    }
    const TColumnDrag plan = newX == oldX ? TColumnDrag{} : PlanColumnDrag(col, oldX, newX);
    // An edge that would land where it started changes nothing, so no undo step is made.
    if (!plan.Valid || plan.Edge == oldX) {
        RestoreActive();
        return;
    }
    TtaBackup::Create(*this, bmUndo, "Cells resize");
    TObjectRecord& r = TableObj->Rec();
    // The table's own width is written only when its right edge was dragged: as a percent if the
    // plan has one, in pixels otherwise. An edge between two columns leaves it alone.
    if (plan.TablePercent >= 0)
        r.Set<trec::WidthPercent>(std::uint8_t(plan.TablePercent));
    else if (col + 1 == std::int32_t(plan.Kind.size()))
        r.Set<trec::WidthPixels>(std::int16_t(std::min(plan.LayoutWidth, 32767)));
    for (std::size_t c = 0; c < plan.Kind.size(); ++c) {
        r.SetByte(trec::WidthModesOffset + c, plan.Kind[c]);
        r.SetAt<std::int16_t>(trec::ColumnWidthsOffset + 2 * c, std::int16_t(std::min(plan.Value[c], 32767)));
    }
    UpdateHeader();
    LayoutCells(plan.LayoutWidth, true);
    RelayoutInText();
    RestoreActive();
}

void TZadTable::BackupForEdit() {
    TtaBackup::Create(*this, bmUndo, "Modify table");
    if (IBoxFrameSet* fs = BoxFrameSet()) {
        // Passes the focused box to the frame set as its active control, if there is one.
        if (TOKWboxView* active = FocusedBox()) fs->SetActiveControl(active);
    }
}

// Call before the outline is dragged. AfterBoundsChange relies on the focus remembered here.
void TZadTable::BeforeBoundsChange() {
    TtaBackup::Create(*this, bmUndo, "Table resize");
    RememberActive();
}

// Turns the outline the user has drawn into a layout width and, for a percent table, into a new
// share.
void TZadTable::AfterBoundsChange() {
    if (!TableObj) return;
    TObjectRecord& r = TableObj->Rec();
    const std::int32_t w = geometry().width();
    std::int32_t layoutWidth = w;
    if (r.Get<trec::WidthInPercent>() != 0) {
        // The share is taken of the width the layout offers the table, the
        // one its percent is laid out against: the holder's whole width
        // leaves out the first line's indent, and a width offered later may
        // be wider than the one the table was laid out for, so a table
        // dragged past the page would end beyond a table 100% wide.
        // (30000 marks a width still to be measured.)
        std::int32_t available = lastAvailable_ > 0 && lastAvailable_ != 30000 ? lastAvailable_ : 0;
        if (TOKWbox* holder = HoldingBox(); available <= 0 && holder) {
            const std::int32_t index = holder->IndexOfTableParagraph(TableObj);
            if (index >= 0) available = holder->Paragraphs[std::size_t(index)]->FirstLineWidth();
        }
        // A paragraph of no width gives no share.
        if (available > 0) {
            // The nearest whole percent to the outline, never more than all.
            const std::int32_t percent = std::clamp((w * 100 + available / 2) / available, 1, 100);
            r.Set<trec::WidthPercent>(std::uint8_t(percent));
            layoutWidth = available * percent / 100;
        }
    }
    LayoutCells(std::max(layoutWidth, 1), true);
    RelayoutInText();
    RestoreActive();
}

// Cells made later take the flag from the table in InitCell, so passing it on to the present ones
// is enough. The same goes for SetLocked.
void TZadTable::SetReadOnly(bool value) {
    TOKWboxView::SetReadOnly(value);
    for (auto& row : Rows)
        for (auto& cell : row) cell->SetReadOnly(value);
}

void TZadTable::SetLocked(bool value) {
    TOKWboxView::SetLocked(value);
    for (auto& row : Rows)
        for (auto& cell : row) cell->SetLocked(value);
}

// ---------------------------------------------------------------- cell texts

TOKWoggetto* SaveTableCellsText(TZadTable& table, TStream& stream, std::int32_t firstCol, std::int32_t lastCol,
                                std::int32_t firstRow, std::int32_t lastRow) {
    // Writes the opening marker, one paste stream per existing cell, row by row, and a closing 0.
    // No positions are stored, so LoadTableCellsText must be given the same range. Returns the
    // first object that CopyToStream handed back, or null.
    TOKWoggetto* picture = nullptr;
    WriteI32(stream, 4);
    for (std::int32_t r = firstRow; r <= lastRow; ++r)
        for (std::int32_t c = firstCol; c <= lastCol; ++c) {
            TZadCell* cell = table.Cell(r, c);
            if (!cell) continue;
            // The whole cell as a paste stream; its selection stays as it was.
            const TTextPos caret = cell->Caret, anchor = cell->SelAnchor, end = cell->SelEnd;
            const bool had = cell->HasSelection;
            TTextPos a, e;
            cell->BodyStart(a);
            cell->BodyEnd(e);
            // CopyToStream works on the selection, so the whole body is selected for a moment and
            // the user's selection is put back below.
            cell->SetSelection({a.ParaIndex, a.CharIndex}, {e.ParaIndex, e.CharIndex});
            TOKWoggetto* p = CopyToStream(*cell, stream, cmOutside);
            if (!picture) picture = p;
            cell->Caret = caret;
            cell->SelAnchor = anchor;
            cell->SelEnd = end;
            cell->HasSelection = had;
        }
    WriteI32(stream, 0);
    return picture;
}

void LoadTableCellsText(TZadTable& table, TMemoryStream& stream, std::int32_t firstCol, std::int32_t lastCol,
                        std::int32_t firstRow, std::int32_t lastRow) {
    std::int32_t marker = 0;
    // Without the opening marker the cells are left untouched.
    if (!ReadI32(stream, marker) || marker != 4) return;
    // Qt keeps override cursors on a stack, so the restore after the loop must match this call.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (std::int32_t r = firstRow; r <= lastRow; ++r)
        for (std::int32_t c = firstCol; c <= lastCol; ++c) {
            TZadCell* cell = table.Cell(r, c);
            if (!cell) continue;
            // The old text is cleared first; the paste then fills a blank cell from its start.
            table.InitCell(*cell);
            cell->SetSelection({0, 0}, {0, 0});
            ReadPasteStream(*cell, stream, "", false, true);
            // The pasted text stays unselected: the caret at the cell's start.
            cell->ClearSelection();
            cell->SetSelection({0, 0}, {0, 0});
            // The text has changed, so the next layout must break its lines anew even at the same
            // width.
            cell->WantedWidth = -1;
        }
    QGuiApplication::restoreOverrideCursor();
}

// Gives new columns a share of the width that columns of the same kind already have, so their sum
// does not grow. The caller has already shifted the entries, and `columns` is the new count; a
// range that does not fit is ignored.
void ShareWidthWithNewColumns(TObjectRecord& r, std::int32_t columns, std::int32_t pos, std::int32_t count) {
    columns = std::min<std::int32_t>(columns, TZadTable::MaxColumns);
    if (pos < 0 || count < 1 || pos + count > columns) return;
    const auto mode = [&](std::int32_t c) { return r.Byte(trec::WidthModesOffset + std::size_t(c)); };
    const auto width = [&](std::int32_t c) {
        // A negative recorded width counts as 0, so it cannot upset the total.
        return std::max<std::int32_t>(r.At<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c)), 0);
    };
    const auto put = [&](std::int32_t c, std::uint8_t kind, std::int32_t value) {
        r.SetByte(trec::WidthModesOffset + std::size_t(c), kind);
        r.SetAt<std::int16_t>(trec::ColumnWidthsOffset + 2 * std::size_t(c), std::int16_t(value));
    };
    // The kind of the column the new ones stand before (or after, at the end).
    const std::int32_t beside = pos + count < columns ? pos + count : pos - 1;
    std::uint8_t kind = beside >= 0 ? mode(beside) : std::uint8_t(TZadTable::ckPercent);
    if (kind != TZadTable::ckPercent && kind != TZadTable::ckPixels) kind = TZadTable::ckFree;
    std::vector<std::int32_t> old;
    std::int64_t total = 0;
    for (std::int32_t c = 0; c < columns; ++c)
        if ((c < pos || c >= pos + count) && mode(c) == kind) {
            old.push_back(c);
            total += width(c);
        }
    if (kind == TZadTable::ckFree) {
        // Free columns take their width from their content, so there is nothing to share out.
        for (std::int32_t c = pos; c < pos + count; ++c) put(c, kind, 0);
        return;
    }
    // A table of no columns of this kind: the new ones share a whole table.
    if (old.empty() && kind == TZadTable::ckPercent) total = 100;
    // Widths 50, 30 and 20 with one new column: it gets 100 / 4 = 25, and the old ones share the
    // other 75.
    const std::int64_t each = total / std::int64_t(old.size() + std::size_t(count));
    const std::int64_t rest = total - each * count;
    // The old columns keep their proportions within what is left; the
    // rounding goes to the largest remainders, so the sum is exact.
    std::vector<std::int64_t> scaled(old.size()), remainder(old.size());
    std::int64_t given = 0;
    for (std::size_t i = 0; i < old.size(); ++i) {
        const std::int64_t share = std::int64_t(width(old[i])) * rest;
        // Continuing the example, the shares of 75 are 37, 22 and 15 with remainders 50, 50 and 0,
        // one short of 75. A total of 0 is kept out of the division.
        scaled[i] = total > 0 ? share / total : 0;
        remainder[i] = total > 0 ? share % total : 0;
        given += scaled[i];
    }
    std::vector<std::size_t> order(old.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort is stable, so among equal remainders the left column comes first: the example ends
    // as 38, 22 and 15 beside the new 25.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainder[a] > remainder[b]; });
    for (std::size_t i = 0; i < order.size() && given < rest; ++i, ++given) ++scaled[order[i]];
    for (std::size_t i = 0; i < old.size(); ++i) put(old[i], kind, std::int32_t(scaled[i]));
    for (std::int32_t c = pos; c < pos + count; ++c) put(c, kind, std::int32_t(each));
}

// ---------------------------------------------------------------- factory

std::unique_ptr<TObjectControl> CreateTableVisual(TOKWoggetto& object, TControlHost& host) {
    // Returns null for a host that is not a TOKWpage and for an object of another kind. The caller
    // owns the table even though it has a parent widget.
    auto* page = dynamic_cast<TOKWpage*>(&host);
    if (!page || object.Kind() != tabellaHtml) return nullptr;
    QWidget* parent = page->Body ? static_cast<QWidget*>(page->Body) : page->viewport();
    // The page's measurer, not the body's: a page being opened makes its
    // tables before its body, and cells measured otherwise are drawn with
    // their letters at the wrong places.
    auto table = std::make_unique<TZadTable>(parent, page, &page->Measurer());
    // Stays hidden until PlaceAt gives it its place in the text.
    table->hide();
    // Set before SetObject, which makes the cells that copy it.
    table->Hypertext = object.Hypertext() ? object.Hypertext() : page->Hypertext();
    if (TOKWundoIndiciList* reg = page->UndoIndices())
        table->UndoIndex = reg->Add(static_cast<TObjectControl*>(table.get()));
    if (page->FrameSet) table->SetFrameSet(page->FrameSet);
    table->SetObject(&object);
    table->SetReadOnly(page->ReadOnly);
    object.PlacementPending = true;
    return table;
}

// ---------------------------------------------------------------- undo

TtaBackup* TtaBackup::Create(TZadTable& table, std::uint8_t mode, const std::string& caption) {
    // Copies the table's record and main block and pushes the copy, so it must run before the
    // change it is to undo. Null means that there is no document set or no object, and callers
    // that set an operation check for it.
    TOKWset* set = table.GetHypertext();
    if (!set || !table.TableObj) return nullptr;
    std::unique_ptr<TtaBackup> b(new TtaBackup(mode, caption));
    b->Hypertext = set;
    b->UndoList = &set->UndoList();
    b->Chain = UndoChainOf(table);
    set->Modified = true;
    b->Record = std::make_unique<TObjectRecord>(table.TableObj->Rec());
    if (TMemoryStream* main = table.TableObj->MainBlock()) b->MainCopy = std::make_unique<TMemoryStream>(main->Bytes());
    // Ownership goes with the push; the plain pointer returned serves to set the operation
    // straight afterwards.
    return static_cast<TtaBackup*>(Push(std::move(b)));
}

void TtaBackup::SetRowsInserted(std::int32_t index, std::int32_t count) {
    Operation = opRowsInserted;
    Index = index;
    Count = count;
}

void TtaBackup::SetColumnsInserted(std::int32_t index, std::int32_t count) {
    Operation = opColumnsInserted;
    Index = index;
    Count = count;
}

// Must run while the rows still exist, because it saves their texts and registry indices.
// DeleteRows calls it before queueing the removal.
void TtaBackup::SetRowsDeleted(std::int32_t index, std::int32_t count) {
    Operation = opRowsDeleted;
    Index = index;
    Count = count;
    TZadTable* table = Table();
    if (!table) return;
    TMemoryStream texts;
    const std::int32_t cols = table->ColumnCount();
    SaveTableCellsText(*table, texts, 0, cols - 1, index, index + count - 1);
    CellTexts = texts.Bytes();
    CellIndices.clear();
    // Stored row by row, as RecreateRows reads them.
    for (std::int32_t r = index; r < index + count; ++r)
        for (std::int32_t c = 0; c < cols; ++c)
            if (TZadCell* cell = table->Cell(r, c)) CellIndices.push_back(cell->GetUndoIndex());
}

void TtaBackup::SetColumnsDeleted(std::int32_t index, std::int32_t count) {
    Operation = opColumnsDeleted;
    Index = index;
    Count = count;
    TZadTable* table = Table();
    if (!table) return;
    TMemoryStream texts;
    const std::int32_t rows = table->RowCount();
    SaveTableCellsText(*table, texts, index, index + count - 1, 0, rows - 1);
    CellTexts = texts.Bytes();
    CellIndices.clear();
    // Stored row by row across the deleted columns, as RecreateColumns reads them.
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = index; c < index + count; ++c)
            if (TZadCell* cell = table->Cell(r, c)) CellIndices.push_back(cell->GetUndoIndex());
}

TZadTable* TtaBackup::Table() {
    if (Chain.empty()) return nullptr;
    void* found = WalkChain(false);
    if (!found || Chain.size() < 3) return nullptr;
    // The chain yields an untyped pointer. It has to go back to TObjectControl, the type the
    // registry is given, before the dynamic cast can find the table.
    return dynamic_cast<TZadTable*>(static_cast<TObjectControl*>(found));
}

// Undoes one step and returns null if the table can no longer be found. The order matters: the
// grid takes its old shape first, since the saved backgrounds are read by cell position; the
// record comes next, since the loops over texts use its counts; the layout comes last.
void* TtaBackup::Restore() {
    if (Chain.empty()) return nullptr;
    void* found = FindControl();
    if (!found || Chain.size() < 3) return nullptr;
    auto* table = dynamic_cast<TZadTable*>(static_cast<TObjectControl*>(found));
    if (!table || !table->TableObj) return nullptr;
    TOKWbox* holder = table->HoldingBox();
    // Holds back the holder's updates until the function is left, so the steps in between are not
    // shown one at a time.
    TLock lock(holder);
    TObjectRecord& rec = table->TableObj->Rec();
    // Read now, because the record is overwritten below and the old share is needed for
    // comparison.
    const bool wasPercent = rec.Get<trec::WidthInPercent>() != 0;
    const std::uint8_t oldPercent = rec.Get<trec::WidthPercent>();

    switch (Operation) {
        case opRowsInserted: table->RemoveRows(Index, Index + Count - 1, false); break;
        case opColumnsInserted: table->RemoveColumns(Index, Index + Count - 1, false); break;
        case opRowsDeleted: table->RecreateRows(Index, CellIndices, Count); break;
        case opColumnsDeleted: table->RecreateColumns(Index, CellIndices, Count); break;
        default: break;
    }
    // This also brings back the counts, modes and widths, which is why the calls above leave the
    // record alone.
    if (Record) rec = *Record;
    // The block is copied, so the backup keeps its own bytes.
    if (MainCopy) table->TableObj->SetMainBlock(std::make_unique<TMemoryStream>(MainCopy->Bytes()));
    table->LoadCellBackgrounds();
    if (Operation == opColumnsInserted || Operation == opColumnsDeleted) table->UpdateHeader();
    TZadCell* first = nullptr;
    if (Operation == opRowsDeleted || Operation == opColumnsDeleted) {
        TMemoryStream texts(CellTexts);
        if (Operation == opRowsDeleted) {
            LoadTableCellsText(*table, texts, 0, table->ColumnCount() - 1, Index, Index + Count - 1);
            first = table->Cell(Index, 0);
        } else {
            LoadTableCellsText(*table, texts, Index, Index + Count - 1, 0, table->RowCount() - 1);
            first = table->Cell(0, Index);
        }
    }
    // The widths wanted before the undo may match the restored ones, so they are cleared to make
    // the cells break their lines anew.
    for (auto& row : table->Rows)
        for (auto& cell : row) cell->WantedWidth = -1;
    table->LayoutCells(table->lastLayoutWidth_, true);
    // A width that became a share is measured anew.
    if (rec.Get<trec::WidthInPercent>() != 0 && (!wasPercent || rec.Get<trec::WidthPercent>() != oldPercent))
        table->lastAvailable_ = 30000;
    table->RelayoutInText();
    if (Operation == opModify || Operation == opRowsDeleted || Operation == opColumnsDeleted) {
        // The first cell brought back gets the focus; after a plain change it is the remembered
        // box. For undone insertions RemoveRows or RemoveColumns has already dealt with the focus.
        TOKWboxView* focus = first ? static_cast<TOKWboxView*>(first) : table->remembered_.data();
        if (focus && focus->CanFocus()) focus->setFocus(Qt::OtherFocusReason);
    }
    return RestoredMarker();
}

}  // namespace tavora
