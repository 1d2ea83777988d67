// A table standing inline in a text box.
//
// The table is itself a text box (its face: background, border, spacing)
// that stands as one character of the text that holds it; its cells are
// further text boxes, one per row and column, each with its own tagged text,
// so tables nest. Columns come from the table record: a percent share of
// what is left, a fixed pixel width, or free ("*": as wide as the content).
// Cells grow with their text and the row with its tallest cell.
//
// While selected the table shows a header strip above itself; dragging a
// section edge resizes that column. Rows and columns are added and removed
// with undo steps (TtaBackup); removal runs after the event that asked for
// it, so that the cell that asked is not freed under its own feet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "document/uOKWundo.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uOKWboxView.h"

namespace tavora {

class TZadTable;
class TOKWpage;

// A cell: a text box that remembers the width the table last wanted of it
// and the bounds the table gave it.
class TZadCell : public TOKWboxView {
    Q_OBJECT
public:
    TZadCell(TZadTable* table, TTextPage* page, ITextMeasurer* measurer);
    std::int32_t WantedWidth = -1;
    QRect LaidOut;
};

// The header strip shown above a selected table: one section per column.
// Dragging a section's right edge shows a guide line over the page and, on
// release, hands the old and new edge to the table.
class TTableHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int StripHeight = 12;
    static constexpr int MinSectionWidth = 10;
    static constexpr int EdgeGrip = 3;
    explicit TTableHeader(TZadTable& table);
    ~TTableHeader() override;

    struct TSection {
        int Width = MinSectionWidth;
        QString Text;
    };
    std::vector<TSection> Sections;
    // Section whose right edge is at x (within the grip), or -1.
    int EdgeAt(int x) const;
    // Right edge of a section in header coordinates.
    int EdgeOf(int section) const;

    // The drag, callable by tests: start on the edge of `section`, move the
    // edge to header x, end there.
    void BeginDrag(int section);
    void DragTo(int x);
    void EndDrag(int x);
    // Ends a drag without resizing (the strip went while the button was down).
    void CancelDrag();
    bool Dragging() const { return dragSection_ >= 0; }
    // The guide line while dragging (nullptr otherwise).
    QWidget* GuideLine() const { return guide_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TZadTable& table_;
    int dragSection_ = -1;
    int dragStart_ = 0;
    QPointer<QWidget> guide_;
};

class TZadTable : public TOKWboxView, public IInlineControl, public ITableCells {
    Q_OBJECT
public:
    // An undo step that made the table again put it at this place of the
    // page's control registry: the table answers to it from now on.
    void SetControlIndex(std::int32_t index) override { UndoIndex = index; }
    static constexpr int MaxColumns = 50;
    // The record keeps the row count in one byte.
    static constexpr int MaxRows = 255;
    // A cell before its first layout, and the text of a new cell.
    static constexpr int NewCellWidth = 3000;
    static constexpr const char* EmptyCellText = "<Z S1 ><T>";
    // The narrowest a free column gets.
    static constexpr int MinFreeColumn = 30;
    // A drag narrows no column below this: an empty cell still holds its
    // caret, so the edge lands where the guide showed it.
    static constexpr int MinDragColumn = 8;
    // Column kinds of the record.
    enum : std::uint8_t { ckPercent = 0, ckPixels = 1, ckFree = 2 };

    TZadTable(QWidget* parent, TTextPage* page, ITextMeasurer* measurer = nullptr);
    ~TZadTable() override;

    // ---- the object ----
    // A different object: cells for its rows and columns (each with the
    // empty text), then their backgrounds.
    void SetObject(TOKWoggetto* object);
    TOKWoggetto* TableObj = nullptr;
    // Rows of cells (owned).
    std::vector<std::vector<std::unique_ptr<TZadCell>>> Rows;

    // ---- ITableCells ----
    std::int32_t RowCount() const override;
    std::int32_t ColumnCount() const override;
    TOKWbox* CellAt(std::int32_t row, std::int32_t col) const override;
    TZadCell* Cell(std::int32_t row, std::int32_t col) const;
    // nullptr once the box it was attached to is gone (a table or row that
    // held it was deleted while its own object lives on, to be made again).
    TOKWbox* HoldingBox() const override { return holderWatched_ && !holderWatch_ ? nullptr : holder_; }
    TOKWoggetto* TableObject() const override { return TableObj; }
    void CellWidthChanged(TOKWbox& cell) override;
    void Relayout() override;

    // ---- IInlineControl ----
    TOKWoggetto* Object() const override { return TableObj; }
    void SetAvailableWidth(std::int32_t width) override;
    // Placed in a text box: the table becomes its child and takes its page,
    // read-only state and measuring. A box that lies inside one of the
    // table's own cells is refused.
    void AttachTo(TOKWbox& box) override;
    void Park() override {}
    void PlaceAt(TOKWbox& box, std::int32_t left, std::int32_t top) override;
    std::int32_t Left() const override { return TOKWbox::Left(); }
    std::int32_t Top() const override { return TOKWbox::Top(); }
    bool IsShown() const override { return isVisible() || !parentWidget(); }

    // ---- making cells ----
    // A new table inserted into `box`: placed there, every cell empty.
    void InitNew(TOKWbox& box);
    // Makes `cell` a cell of this table with the empty text.
    void InitCell(TZadCell& cell);

    // ---- layout ----
    void LayoutCells(std::int32_t availableWidth, bool force);
    void RelayoutAllCells();
    void RelayoutInText();
    bool ContainsActiveControl() const;
    std::int32_t LastLayoutWidth() const { return lastLayoutWidth_; }
    std::int32_t LastAvailableWidth() const { return lastAvailable_; }

    // ---- rows and columns ----
    // Each answers whether it changed (or asked to change) the table.
    bool InsertColumns(std::int32_t pos, std::int32_t count);
    bool InsertRows(std::int32_t pos, std::int32_t count);
    // Records the undo step and asks for the removal after the current event.
    bool DeleteColumns(std::int32_t first, std::int32_t last);
    bool DeleteRows(std::int32_t first, std::int32_t last);
    // The removal itself; the control that got the focus (or nullptr).
    TOKWboxView* RemoveColumns(std::int32_t first, std::int32_t last, bool updateObject);
    TOKWboxView* RemoveRows(std::int32_t first, std::int32_t last, bool updateObject);
    bool AddColumnAt(TOKWbox* cell);
    bool AddRowAt(TOKWbox* cell);
    bool DeleteColumnAt(TOKWbox* cell);
    bool DeleteRowAt(TOKWbox* cell);
    // New cells at their saved registry places (undo of a removal).
    void RecreateRows(std::int32_t pos, const std::vector<std::int32_t>& indices, std::int32_t count);
    void RecreateColumns(std::int32_t pos, const std::vector<std::int32_t>& indices, std::int32_t count);

    // ---- backgrounds and cell indices ----
    void StoreCellBackgrounds();
    void LoadCellBackgrounds();
    void SaveCellIndexes(TStream& stream);
    void LoadCellIndexes(TStream& stream);

    // ---- header and column drag ----
    TTableHeader* Header() { return &Hdr(); }
    void UpdateHeader();
    void UpdateHeaderWidths();
    // The edge of column `col` moved from header x `oldX` to `newX`.
    void ColumnDragged(std::int32_t col, std::int32_t oldX, std::int32_t newX);
    // Header x where that edge would land: the guide line is drawn there.
    std::int32_t LandingEdge(std::int32_t col, std::int32_t oldX, std::int32_t newX) const;
    // Before a column drag: the active control's caret is hidden.
    void BeginColumnDrag();
    // A column drag given up: the caret comes back.
    void EndColumnDrag();
    // Before the table dialog changes the table: the undo step.
    void BackupForEdit();

    // ---- TDragCustomControl ----
    void SetSelected(bool value) override;
    void BeforeBoundsChange() override;
    void AfterBoundsChange() override;
    void SetReadOnly(bool value) override;
    void SetLocked(bool value) override;
    void PageResized(std::int32_t, std::int32_t) {}

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TtaBackup;
    TOKWbox* holder_ = nullptr;
    // The holder as a widget, which tells when it is freed.
    QPointer<QObject> holderWatch_;
    bool holderWatched_ = false;
    // The page the table and its cells stand on, watched when it is a
    // widget: a box that goes hands the table back to its document object,
    // which may outlive the page, and a page that is gone is not told of
    // the cells leaving it.
    QPointer<QObject> pageWatch_;
    bool pageWatched_ = false;
    void WatchPage();
    void LeaveGonePage();
    // The header lies on the page's body box, which may free it first.
    QPointer<TTableHeader> header_;
    TTableHeader& Hdr();
    bool layingOut_ = false;
    bool inCells_ = false;
    std::int32_t lastAvailable_ = -1;
    std::int32_t lastLayoutWidth_ = 0;
    QPointer<TOKWboxView> remembered_;
    bool rememberedCaret_ = false;

    // What a column drag makes of the table record: the column kinds and
    // values, the table's width and where the dragged edge ends up.
    struct TColumnDrag {
        bool Valid = false;
        std::int32_t LayoutWidth = 0;
        std::int32_t TablePercent = -1;  // -1: the table is not sized in percent
        std::vector<std::uint8_t> Kind;
        std::vector<std::int32_t> Value;
        std::int32_t Edge = 0;
    };
    TColumnDrag PlanColumnDrag(std::int32_t col, std::int32_t oldX, std::int32_t newX) const;

    std::unique_ptr<TZadCell> MakeCell();
    // The table pop-up of the frame showing this table, or none.
    QMenu* TableMenu() const;
    void CreateCells();
    bool CellsMoved() const;
    void LayoutCellAt(TZadCell& cell, std::int32_t width, std::int32_t x, std::int32_t y);
    void PlaceHeader();
    TOKWpage* PageView() const;
    void RememberActive();
    void RestoreActive();
    void FocusCell(TOKWboxView* cell);
};

// Cell texts as the undo records keep them: i32 4, then every cell of the
// range, row by row, as a paste stream, then i32 0. The first picture the
// cells use, or nullptr.
TOKWoggetto* SaveTableCellsText(TZadTable& table, TStream& stream, std::int32_t firstCol, std::int32_t lastCol,
                                std::int32_t firstRow, std::int32_t lastRow);
// A block that does not start with i32 4 is skipped.
void LoadTableCellsText(TZadTable& table, TMemoryStream& stream, std::int32_t firstCol, std::int32_t lastCol,
                        std::int32_t firstRow, std::int32_t lastRow);

// Widths for `count` columns inserted at `pos` into a table record whose
// `columns` columns (counted with them) are already moved apart: they take
// the kind of the column beside them, and a share of the columns of that
// kind, which give it up in proportion. The columns of that kind add up to
// what they did (a percent table its percent, a pixel table its pixels); a
// free column measures its content.
void ShareWidthWithNewColumns(TObjectRecord& r, std::int32_t columns, std::int32_t pos, std::int32_t count);

// The visual of a table object on a page view (nullptr on anything else):
// registered in the page's control registry, with the page's frameset, the
// object and the page's read-only state; hidden until its text places it.
std::unique_ptr<TObjectControl> CreateTableVisual(TOKWoggetto& object, TControlHost& page);

// Undo of a table change: the record and cell backgrounds, and for removed
// rows or columns the cells' texts and registry places.
class TtaBackup : public TOKWbackup {
public:
    enum TOperation : std::uint8_t { opModify = 0, opRowsInserted, opColumnsInserted, opRowsDeleted, opColumnsDeleted };
    // Records the table's state and pushes the step; nullptr (nothing
    // recorded) when the table has no hypertext or object.
    static TtaBackup* Create(TZadTable& table, std::uint8_t mode, const std::string& caption);
    void SetRowsInserted(std::int32_t index, std::int32_t count);
    void SetColumnsInserted(std::int32_t index, std::int32_t count);
    // Also keep the texts and registry places of the cells to be removed.
    void SetRowsDeleted(std::int32_t index, std::int32_t count);
    void SetColumnsDeleted(std::int32_t index, std::int32_t count);

    std::uint8_t Operation = opModify;
    std::int32_t Index = 0;
    std::int32_t Count = 0;
    std::string CellTexts;
    std::vector<std::int32_t> CellIndices;

    void* Restore() override;

private:
    TtaBackup(std::uint8_t mode, std::string caption) : TOKWbackup(mode, std::move(caption)) {}
    TZadTable* Table();
};

}  // namespace tavora
