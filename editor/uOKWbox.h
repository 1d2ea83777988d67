// The text box model: the body text of a page or the text of a table cell.
//
// It owns the paragraph list, the caret and selection positions, the update
// lock and the background, lays paragraphs out for its layout width, keeps
// the page's scroll ranges in step, answers hit tests and caret moves, and
// paints itself onto any QPainter. It is no widget: the page view wraps it,
// turns events into calls and hands its paint events to render().
//
// Inline objects are reached through their document object
// (TOKWoggetto::GetVisualExtent, GetAlignment, PlacementPending) and through
// the interfaces below, which the controls of page objects implement and the
// model finds by dynamic_cast on the object's TObjectControl.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QRect>

#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWtextHost.h"
#include "document/uOKWundo.h"
#include "editor/uOKWparag.h"
#include "editor/uTextMeasure.h"

class QPainter;
class QImage;

namespace tavora {

class TOKWbox;
class TPaintCache;
class TOKWTextAttributes;
class TOKWParaAttributes;

// The control of an inline object, as layout and painting see it.
class IInlineControl {
public:
    virtual ~IInlineControl() = default;
    // The document object the control shows.
    virtual TOKWoggetto* Object() const = 0;
    // Layout tells the control the width it may use in its box; a table fits
    // its columns to it, another visual sizes itself (the extent is read
    // afterwards through the object).
    virtual void SetAvailableWidth(std::int32_t width) = 0;
    // Before measuring: the control is given the box when it has none and
    // re-lays itself out.
    virtual void AttachTo(TOKWbox& box) {}
    // Layout parks the control off screen (left -20000) until painted.
    virtual void Park() {}
    // Painting puts the control at its place in box coordinates and shows it.
    virtual void PlaceAt(TOKWbox& box, std::int32_t left, std::int32_t top) {}
    virtual std::int32_t Left() const { return 0; }
    virtual std::int32_t Top() const { return 0; }
    // Hidden controls are placed again at the next paint.
    virtual bool IsShown() const { return true; }
    // Marks the control's border group while it lies in the highlighted part.
    virtual void SetMarked(bool marked) {}
    // Draws the control's face when painting goes to an image rather than a
    // window (tests, print preview); nothing by default.
    virtual void PaintInline(QPainter& painter, const QRect& rect) {}
};

// A table standing inline in a text box; its cells are text boxes.
class ITableCells {
public:
    virtual ~ITableCells() = default;
    virtual std::int32_t RowCount() const = 0;
    virtual std::int32_t ColumnCount() const = 0;
    // The cell box; nullptr outside the table.
    virtual TOKWbox* CellAt(std::int32_t row, std::int32_t col) const = 0;
    // Row and column of a cell; false (row and col untouched) when it is no cell of the table.
    virtual bool GetCellPos(const TOKWbox* cell, std::int32_t& row, std::int32_t& col) const;
    // Direction 1 left, 2 right, 3 up, 4 down, 5 last cell, 6/8 first cell,
    // 7 first cell of the last row; nullptr when there is no such cell.
    virtual TOKWbox* NeighbourCell(std::int32_t row, std::int32_t col, int direction) const;
    // The box the table stands in.
    virtual TOKWbox* HoldingBox() const = 0;
    // The table object (kind tabellaHtml).
    virtual TOKWoggetto* TableObject() const = 0;
    // A cell's content width changed: the columns adjust.
    virtual void CellWidthChanged(TOKWbox& cell) {}
    // Lays the cells out for the last width again.
    virtual void Relayout() {}
};

// The page that holds a body text box: its scroll bars and client area, the
// spell check and the registries the box uses. The page view implements it;
// this default keeps the values, which serves tests and offscreen use.
class TTextPage : public IUndoPage {
public:
    virtual ~TTextPage() = default;
    virtual std::int32_t ClientWidth() const { return clientWidth; }
    virtual std::int32_t ClientHeight() const { return clientHeight; }
    // Outer width: client width plus a vertical scroll bar.
    virtual std::int32_t PageWidth() const { return pageWidth; }
    virtual std::int32_t VScrollPos() const { return vPos; }
    virtual std::int32_t VScrollRange() const { return vRange; }
    virtual void SetVScroll(std::int32_t range, std::int32_t pos) {
        vRange = range;
        vPos = pos;
    }
    virtual std::int32_t HScrollPos() const { return hPos; }
    virtual std::int32_t HScrollRange() const { return hRange; }
    virtual void SetHScroll(std::int32_t range, std::int32_t pos) {
        hRange = range;
        hPos = pos;
    }
    // The page's automatic scroll range is held while a paragraph lays out.
    virtual void SuspendAutoRange() {}
    virtual void ResumeAutoRange() {}
    virtual void NotifyPageResized(std::int32_t width, std::int32_t height) {}
    virtual void CancelSpellCheck() { ++spellCancels; }
    virtual void StartSpellTimer(TSpellCheckMode mode) { ++spellStarts; }
    virtual void RefreshFloatingFrames() {}
    // Registry of the page's controls (inline-object references are indices into it).
    TOKWundoIndiciList* UndoIndices() override { return &undoIndices; }
    // Where the page stands in the undo chains: its index in its frame set
    // editor's page registry and that editor's index in the hypertext's
    // registry (-1: in none).
    virtual std::int32_t PageUndoIndex() const { return pageUndoIndex; }
    virtual std::int32_t FrameSetUndoIndex() const { return frameSetUndoIndex; }
    void MarkModified() override { modified = true; }
    // An undo step brings back an inline object that was freed: the page
    // keeps the object (its working text adopts it; without one the page
    // holds it), makes its visual on the page and puts the visual at `index`
    // of its control registry. The visual, or nullptr when none was made.
    virtual TObjectControl* RestoreObject(std::unique_ptr<TOKWoggetto> object, std::int32_t index);
    // Objects the page holds for lack of a working text.
    std::vector<std::unique_ptr<TOKWoggetto>> keptObjects;
    std::int32_t pageUndoIndex = -1;
    std::int32_t frameSetUndoIndex = -1;
    bool modified = false;
    // The page's working text object.
    virtual TOKWtesto* WorkingText() { return workingText; }
    // Objects placed freely on the page, in the page's list order: the page
    // text stream holds them ahead of the body (SaveText writes them,
    // LoadText hands back what it read).
    virtual std::vector<TOKWoggetto*> PageObjects() const { return pageObjects; }
    virtual void SetPageObjects(std::vector<TOKWoggetto*> objects) { pageObjects = std::move(objects); }

    std::int32_t clientWidth = 600;
    std::int32_t clientHeight = 400;
    std::int32_t pageWidth = 617;
    std::int32_t vPos = 0, vRange = 0, hPos = 0, hRange = 0;
    int spellCancels = 0, spellStarts = 0;
    TOKWundoIndiciList undoIndices;
    TOKWtesto* workingText = nullptr;
    std::vector<TOKWoggetto*> pageObjects;
};

// Cell crossing codes set by the caret moves.
enum TCellCrossing : std::uint8_t {
    ccNone = 0,
    ccLeftOut = 1,
    ccRightOut = 2,
    ccUpOut = 3,
    ccDownOut = 4,
    ccEnterLeft = 5,
    ccEnterRight = 6,
    ccEnterUp = 7,
    ccEnterDown = 8,
};

// Where a crossing lands: the box to take the focus and its caret position.
struct TCellMove {
    TOKWbox* Box = nullptr;  // nullptr: nowhere to go
    TTextPos Pos;
    std::uint8_t Code = ccNone;  // the code that finally applied
};

// The object shown by the control registered under `index`: a control of a
// page object gives its object; a text box or an empty slot nullptr. Every
// entry of a page's control registry is a TObjectControl.
TOKWoggetto* ObjectByUndoIndex(const TOKWundoIndiciList& list, std::int32_t index);
// The inline interfaces of an object's visual control, or nullptr.
IInlineControl* InlineControlOf(const TOKWoggetto* object);
ITableCells* TableCellsOf(const TOKWoggetto* object);

class TOKWbox : public TTextBoxControl {
public:
    explicit TOKWbox(ITextMeasurer* measurer = nullptr);
    ~TOKWbox() override;
    TOKWbox(const TOKWbox&) = delete;
    TOKWbox& operator=(const TOKWbox&) = delete;

    // ---- TObjectControl ----
    std::int32_t ControlIndex() const override { return UndoIndex; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // ---- environment ----
    // Text measuring; a shared fixed measurer when none was given.
    ITextMeasurer& Measurer() const;
    void SetMeasurer(ITextMeasurer* measurer) { measurer_ = measurer; }
    TOKWset* GetHypertext() const { return Hypertext; }
    TTextPage* Page = nullptr;     // not owned; nullptr for a detached box
    TOKWset* Hypertext = nullptr;  // not owned
    // Registry of controls; the page's when the box has a page.
    TOKWundoIndiciList* UndoIndices() const;
    TOKWtesto* WorkingText() const;
    std::int32_t UndoIndex = -1;
    std::int32_t GetUndoIndex();
    // The measuring key of a font: the site's font character set decides the
    // code page unless it is 1 (the default set: the document code page).
    // The code page is asked of the hypertext each time, so a character set
    // chosen while the page is open holds for the next key typed.
    TFontKey FontKeyOf(const TMyFont& font) const;
    TFontId FontIdOf(const TMyFont& font) const;
    // The code page of the box's text (HypertextCodePage of its hypertext).
    int TextCodePage() const;

    // ---- bounds ----
    std::int32_t Left() const { return left_; }
    std::int32_t Top() const { return top_; }
    // A page body is never narrower than 2 x HalfMinWidth; a width change
    // re-breaks every paragraph and updates the scroll ranges.
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    // Plain bounds, no layout.
    void SetBoundsRaw(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    std::int32_t HalfMinWidth = 10;

    // ---- state ----
    std::vector<std::unique_ptr<TOKWparag>> Paragraphs;
    std::int32_t HeaderCount = 0;
    std::int32_t FooterCount = 0;
    std::int32_t LayoutWidth = 0;
    std::int32_t ContentWidth = 0;
    bool ReadOnly = false;
    bool Locked = false;
    bool Loaded = false;
    bool Focused = false;
    bool ShowBoundaries = true;  // the frameset shows table and cell outlines
    bool Transparent = false;
    std::uint32_t BackgroundMode = 0;  // bit 0 fixed, bit 1 once
    std::int32_t BorderWidth = 0;
    std::int32_t CellPadding = 0;
    TColor BackgroundColor = 0xF0F0F0;
    TOKWoggetto* BackgroundPicture = nullptr;  // not owned
    // Set for a table cell: its table's object and the table control.
    TOKWoggetto* TableObject = nullptr;
    ITableCells* Table = nullptr;
    bool IsTableCell() const { return TableObject != nullptr; }
    // True for the box that is a table's own face (borders drawn raised).
    bool IsTable = false;

    // ---- update lock ----
    void BeginUpdate();
    // Releasing the last level runs Unlocked(): a view shows the outcome of
    // the change there (caret, selection, repaint).
    void EndUpdate();
    bool IsUpdateLocked() const { return updateLock_ > 0; }
    std::int32_t UpdateLockCount() const { return updateLock_; }

    // ---- caret and selection ----
    TTextPos Caret;
    TTextPos SelAnchor;
    TTextPos SelEnd;
    bool HasSelection = false;
    bool SelectionShown = false;
    bool CaretShown = false;
    std::uint8_t CellCrossing = ccNone;
    TOKWparag* CrossParag = nullptr;
    // Places the caret at `start` and selects up to `end`. Whoever places
    // them ends the typing and deleting runs: the next key replaces the
    // selection and starts an undo step of its own (a run's step restores
    // only the paragraph where the run began).
    void SetSelection(TParaCharPos start, TParaCharPos end);
    // The same for the character commands that go on with their run: the
    // caret after a typed character, the character the Delete key takes.
    void SetSelectionInRun(TParaCharPos start, TParaCharPos end);
    void ClearSelection();
    const TTextPos& SelStartPos() const;
    const TTextPos& SelEndPos() const;
    bool IsInSelection(const TTextPos& pos) const;
    void GetSelStart(TParaCharPos& pos) const;
    void GetSelEnd(TParaCharPos& pos) const;

    // ---- invalidation ----
    // What painting must redo since the last TakeInvalid(); a widget turns it
    // into update() calls.
    virtual void Invalidate(const QRect& rect);
    QRect TakeInvalid();
    // Invalidates the whole box.
    void InvalidateAll();

    // ---- layout (re-layout of ranges, widths, scroll ranges) ----
    // Notes a candidate for the content width.
    void NoteContentWidth(std::int32_t width);
    // `edit`, when given, is an in-place change of the first paragraph of
    // the range: only the lines it reaches are broken again.
    void LayoutRange(TParaCharPos startPos, TParaCharPos endPos, std::int32_t top, std::int32_t oldBottom, bool select,
                     const TParaEdit* edit = nullptr);
    void LayoutParagraphs(std::int32_t first, std::int32_t last);
    // LayoutParagraphs(index, index) after an in-place change of its characters.
    void LayoutEditedParagraph(std::int32_t index, const TParaEdit& edit);
    // Repaints what a layout after an in-place change moved or changed in `p`.
    void InvalidateChangedLines(const TOKWparag& p, const TLayoutChange& change, bool sameWidth);
    static void RelayoutParagraphsOf(TOKWbox& box, std::int32_t first, std::int32_t last);
    void ShiftParagraphs(std::int32_t delta, std::int32_t fromIndex);
    void UpdateWidth();
    void RelayoutAll(std::int32_t left, std::int32_t top);
    // Lays every paragraph out from the first one's FirstTop at the current
    // layout width; returns the text end (the last paragraph's bottom + 1).
    std::int32_t LayoutAll();
    // Every paragraph written and read back (tagged text, mode 1).
    void RereadParagraphs(std::int32_t first, std::int32_t last);
    void ReformatAll();
    void PlaceCaretAfterChange();
    bool IsTableParagraph(std::int32_t index) const;
    ITableCells* TableOfParagraph(const TOKWparag* para) const;
    std::int32_t IndexOfTableParagraph(const TOKWoggetto* tableObj) const;
    bool IsAtParagraphEnd(TParaCharPos pos) const;
    bool IsInLastBodyParagraph(TParaCharPos pos) const;
    // Text height for the vertical scroll range: last bottom + 1 - its space after.
    std::int32_t TextHeight() const;
    std::int32_t IndexOf(const TOKWparag* para) const;
    std::int32_t FirstBodyIndex() const { return HeaderCount; }
    std::int32_t LastBodyIndex() const;
    // Header and footer lines are copies of other pages, never stored with
    // this one: a caret or selection left in them goes to the nearest body
    // place (its selection given up) before anything is typed, pasted or
    // inserted. True when it moved.
    bool KeepCaretInBody();
    std::int32_t GetScrollTop() const;
    std::int32_t GetVisibleWidth() const;

    // ---- positions and caret moves ----
    // Mode 0, 3, 4: body paragraphs; 5: all; other: no position.
    void PosFromPoint(TParRange range, std::int32_t x, std::int32_t y, TTextPos& pos) const;
    bool IsOverChar(std::int32_t x, std::int32_t y, const TTextPos& pos) const;
    std::int32_t LinkAtPos(const TTextPos& pos) const;
    void ResolvePos(const TTextPos& pos, TTextPos& resolved) const;
    TTextPos ResolvePos(TParaCharPos pos) const;
    void CharLeft(const TTextPos& pos, TTextPos& newPos);
    void CharRight(const TTextPos& pos, TTextPos& newPos);
    void LineUp(const TTextPos& pos, TTextPos& newPos);
    void LineDown(const TTextPos& pos, TTextPos& newPos);
    void ParagraphUp(const TTextPos& pos, TTextPos& newPos);
    void ParagraphDown(const TTextPos& pos, TTextPos& newPos);
    void LineStart(const TTextPos& pos, TTextPos& newPos) const;
    void LineEnd(const TTextPos& pos, TTextPos& newPos) const;
    void WordLeft(const TTextPos& pos, bool whole, TTextPos& newPos);
    void WordRight(const TTextPos& pos, bool whole, TTextPos& newPos);
    void BodyStart(TTextPos& pos) const;
    void BodyEnd(TTextPos& pos) const;
    void TextStart(TTextPos& pos) const;
    void TextEnd(TTextPos& pos) const;
    void CaretRight();
    void CaretLeft();
    // Where a crossing code leads: into a table paragraph (5-8, from this box)
    // or out of this cell (1-4) to the neighbouring cell or the holding box.
    TCellMove CrossCell(std::uint8_t code) const;

    // ---- painting ----
    // Paints the clip rectangle (box coordinates) of the box; nothing while
    // update-locked. Painting reads the layout and never changes it.
    void render(QPainter& painter, const QRect& clip);
    // List numbers of the numbered paragraphs: 1, 2, 3 ... restarting after
    // any other paragraph. Painting does this first.
    void Renumber();
    // System colours used for painting.
    TColor HighlightColor = 0x00D77800;      // selected background (0x00BBGGRR)
    TColor HighlightTextColor = 0x00FFFFFF;  // selected text
    // A picture for the background object, when the program can show it.
    virtual const QImage* BackgroundImage() const { return nullptr; }
    // Whether the background picture covers every pixel.
    virtual bool BackgroundImageOpaque() const { return true; }
    // Header pictures in cells start at (0, 0) (the document's setting).
    bool CellImagesAtOrigin = true;

    // ---- page text (with the tagged-text reader and writer) ----
    void SaveText();
    // The page text's box: writes into the working text (the one committed).
    void SaveText(TOKWtesto& text) override { SaveText(); }
    TOKWoggetto* ObjectByUndoIndex(std::int32_t index) override;
    void StoreVisualState(TOKWoggetto& object) override {}
    void WriteBodyText(TStream& stream);
    void LoadText() override;
    void LoadParagraphs(std::uint8_t kind, TStream* stream, TStream* headerStream, TStream* footerStream,
                        const TIdMap* map1 = nullptr, const TIdMap* map2 = nullptr, const TIdMap* map3 = nullptr,
                        const TIdMap* map4 = nullptr);
    void SaveBackground(TStream& stream);
    void LoadBackground(TStream& stream);

    // ---- objects ----
    void CollectNamedObjects(std::vector<std::pair<std::string, TOKWoggetto*>>& names) const;
    // Where an inline object stands: a parked control (left below -9999) is
    // looked for in the paragraph whose object list holds it, any other from
    // the hit test of its top-left corner on. ParaIndex -1 when not found.
    void FindObjectPos(const IInlineControl* control, const TOKWoggetto* object, TTextPos& pos) const;
    // The link object covering the object's character, or nullptr.
    TOKWoggetto* LinkOfObject(const IInlineControl* control, const TOKWoggetto* object) const;
    // The form an object belongs to: `names` gets the box's named objects in
    // text order; first..last is the range from the nearest form start
    // (kind inizioForm) before the object to the one after it (or the end).
    // Result: that form start, or nullptr (no form start before the object,
    // or the object is not in the box).
    TOKWoggetto* FormRangeOf(std::vector<std::pair<std::string, TOKWoggetto*>>& names, std::int32_t& first,
                             std::int32_t& last, const TOKWoggetto* object) const;

    // ---- editing commands and undo ----
    // The command objects (made with the first request, owned by the box);
    // nullptr while the box is update-locked.
    TOKWTextAttributes* GetTextAttributes();
    TOKWParaAttributes* GetParaAttributes();
    // After an outside change (an undo restore): shows the caret when the
    // box is focused, editable and without selection, ends the typing and
    // deleting runs, clears the pending character format and tells the
    // frameset (OnSelectionChanged).
    void SelectionChanged();
    std::function<void(TOKWbox&)> OnSelectionChanged;
    // Ends the typing and deleting runs of the character commands (the
    // pending character format stays).
    void EndEditRuns();
    // The character format waiting for the next typed character (none when
    // nothing waits), and putting it back: an undo that returns the caret to
    // where the format was chosen returns the choice with it.
    struct TPendingFormat {
        TColor Color = 0;
        std::int32_t Size = 0;
        std::string Name;
        TFontStyles Style = 0;
        std::uint8_t Position = 0;
        bool HasColor = false, HasSize = false, HasName = false, HasPosition = false, HasStyle = false;
        bool Any() const { return HasColor || HasSize || HasName || HasPosition || HasStyle; }
    };
    TPendingFormat PendingFormat() const;
    void SetPendingFormat(const TPendingFormat& format);
    // The character at the caret is an inline object.
    bool CaretOnObject() const;
    // Marks the page and the hypertext as modified.
    void SetModified();
    // Fonts, widths and shaped words of earlier paints, kept warm for the
    // next ones (typing repaints mostly the words it painted before).
    TPaintCache& PaintCache() const;

protected:
    // The last level of the update lock was released.
    virtual void Unlocked() {}

private:
    // Shared pointers: the box's own translation unit needs no complete type.
    std::shared_ptr<TOKWTextAttributes> textAttributes_;
    std::shared_ptr<TOKWParaAttributes> paraAttributes_;
    ITextMeasurer* measurer_ = nullptr;
    mutable std::shared_ptr<TPaintCache> paintCache_;
    std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::int32_t updateLock_ = 0;
    QRect invalid_;
    bool inBoundsChange_ = false;
    // Placing a position on its line: x, top and height.
    void PlacePos(TTextPos& pos) const;
    bool StartMove(const TTextPos& pos, TTextPos& cur);
    void SetScrollAfterText(std::int32_t textHeight, std::int32_t oldRange);
    void PaintBackground(QPainter& painter, const QRect& clip);
    void PaintBorder(QPainter& painter);
};

// Separators for word moves.
bool IsWordSeparator(unsigned char ch);

}  // namespace tavora
