// The base of every page object that is not text (image, form field,
// button, multimedia, floating frame, placeholder icon), the placeholders
// themselves, the undo backup of such objects and the factory that makes the
// right control for a document object.
//
// A visual is the face of one document object on a page: the object makes it
// through the factory, the visual reads what it shows from the object's
// record and writes edits back into it before an undo backup is taken. It
// stands either inline (one character of a text box, placed by the box's
// layout and painting) or free on the page.
//
// Ownership: the document object owns its visual. A visual lies in a text
// box while it is shown, and the box hands it back before it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QImage>
#include <QPointer>

#include "document/uOKWundo.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWvisuKind.h"
#include "editor/widgets/uDragCustom.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/uRvClipboard.h"

class QMenu;

namespace tavora {

class TOKWtesto;

class TZadVisual : public TDragCustomControl, public TObjectControl, public IInlineControl {
    Q_OBJECT
public:
    static constexpr int DefaultSize = 105;
    // An inline control waits here, off the page, until painting places it.
    static constexpr int ParkedLeft = -20000;

    // The page is the owner: it gives the registry and the frameset. The
    // control starts hidden and without a parent window.
    explicit TZadVisual(TOKWpage* page);
    ~TZadVisual() override;
    virtual const char* ClassName() const = 0;

    // ---- TObjectControl ----
    std::int32_t ControlIndex() const override { return UndoIndex; }
    void SetControlIndex(std::int32_t index) override { UndoIndex = index; }
    bool IsHidden(int zoom) const override { return IsHiddenIn(zoom != 0); }
    int Width() const override { return width(); }
    int Height() const override { return height(); }

    // ---- IInlineControl ----
    TOKWoggetto* Object() const override { return object_; }
    void SetAvailableWidth(std::int32_t width) override;
    void AttachTo(TOKWbox& box) override {}
    void Park() override;
    void PlaceAt(TOKWbox& box, std::int32_t left, std::int32_t top) override;
    std::int32_t Left() const override { return x(); }
    std::int32_t Top() const override { return y(); }
    bool IsShown() const override { return isVisible() && parentWidget(); }
    void SetMarked(bool marked) override;
    // Draws the control's face into an image painter (no window involved).
    void PaintInline(QPainter& painter, const QRect& rect) override;

    // ---- the object ----
    // Without a frameset: "Parent insieme?" and nothing stored; another
    // object is stored and loaded.
    virtual void SetObject(TOKWoggetto* object);
    // The value a form submits; empty by default.
    virtual std::string GetValue() const { return {}; }
    // How many typed characters GetValue gives as "?" because the
    // document's character set has no such letter.
    virtual int UnmappedInValue() const { return 0; }
    // The text the control shows; empty by default.
    virtual std::string GetText() const { return {}; }
    virtual void SetValue(const std::string& value) {}
    // Builds the control from its object (size, pop-up, children), then
    // refreshes from it.
    virtual void LoadObject() { RefreshFromObject(); }
    // Records the undo step of the control (a TimBackup with the undo
    // description); nullptr when nothing was recorded.
    virtual TOKWbackup* CreateBackup();
    // Writes what only the control knows into the object record.
    virtual void StoreToObject() {}
    // An inline control: its paragraph lays out again and the control is
    // placed anew by the next paint (with the focus when refocus).
    virtual void Relayout(bool refocus);
    virtual void RefreshFromObject() {}
    // Form reset: clear, uncheck.
    virtual void ResetValue() {}
    // A click in preview or on a locked control.
    virtual void Activate() {}
    // Double clicks of inner controls arrive here.
    virtual void ChildDblClick() { DblClick(); }
    // Inline only: the control's character is selected and copied by its box.
    virtual void CopyToClipboard();
    virtual bool CanPaste(const TClipFormat& format) const { return false; }
    virtual void PasteFromClipboard() {}
    // The control takes no room in that mode (measured 0 x 10).
    virtual bool IsHiddenIn(bool preview) const { return false; }
    virtual void PageResized(int width, int height) {}
    // The control was put into a text box (first placement or a new box).
    virtual void Placed() {}
    bool IsOpaque() const override { return true; }
    // What an undo step keeps: an image its record and the selected click
    // zone's slot; other objects the record and both data blocks.
    virtual bool UndoKeepsRecordOnly() const { return false; }
    virtual int SelectedZoneSlot() const { return -1; }
    virtual QWidget* ZoneBySlot(int slot) { return nullptr; }

    // Free controls only, while focused: to the end / start of the page's
    // list of free objects.
    void MoveToFront();
    void MoveToBack();

    // ---- the surroundings ----
    TOKWpage* Page() const { return page_; }
    // The code page of the object's texts: its hypertext's, asked each time.
    int TextCodePage() const;
    // The hypertext whose text the object holds: its own, else the page's.
    TOKWset* TextHypertext() const;
    // The object's text as the control shows it, and what the user typed
    // there as the object's bytes (letters the hypertext cannot hold are
    // counted in `unmapped` when given), through the hypertext's seam.
    QString VisualText(std::string_view bytes) const;
    std::string VisualBytes(const QString& text, int* unmapped = nullptr) const;
    // The text box the control lies in, or nullptr.
    TOKWboxView* HoldingBox() const;
    IBoxFrameSet* BoxFrameSet();
    // The working text of the page, or nullptr.
    TOKWtesto* PageText() const;
    // Width and height of the page's client area (0 without a page).
    int PageClientWidth() const;
    int PageClientHeight() const;
    // Inside a table cell.
    bool InTableCell() const;

    // ---- fields ----
    bool Moving = false;
    QPoint MoveStart;
    int LastMouseX = 0, LastMouseY = 0;
    bool FocusByMouse = false;
    bool AfterDblClick = false;
    bool Pressed = false;
    QPoint PressPoint;
    bool HasOwnPopup = false;
    // A form field the reader types into or ticks in preview: what was typed
    // there is the reader's, and leaving preview shows the field's own
    // value again.
    bool TakesFormInput = false;
    QPointer<QMenu> OwnPopup;
    std::string UndoDescription;
    std::int32_t AvailableWidth = 0;
    TTextPos TextPosition;
    bool Free = false;
    std::int32_t UndoIndex = -1;

    // The pop-up of the control (nullptr: none).
    QMenu* Popup() const { return popup_; }
    void SetPopup(QMenu* menu) { popup_ = menu; }

    void SetReadOnly(bool value) override;
    void SetLocked(bool value) override;
    void BeforeBoundsChange() override;
    void AfterBoundsChange() override;

    // The handlers, callable by tests.
    void MouseDown(Qt::MouseButton button, QPoint point);
    void MouseMove(QPoint point);
    void MouseUp(Qt::MouseButton button, QPoint point);
    virtual void DblClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // After a completed move of a free control (an image stores its place).
    virtual void MovedFree() {}
    // Takes the text position of an inline control.
    void TakeTextPosition();

    TOKWoggetto* object_ = nullptr;

private:
    QPointer<TOKWpage> page_;
    QPointer<QMenu> popup_;
};

// The frameset's pop-up menu for a kind of object; nullptr without one.
QMenu* FrameSetPopup(TZadVisual& visual, TObjectPopup which);

// ---- placeholders ----

// An 18 x 18 icon standing for an object with no face of its own in the
// editor: comments, code, anchors, program launches, references, hidden
// form fields, server-side lists; and the form start.
class TZadBelPanel : public TZadVisual {
    Q_OBJECT
public:
    explicit TZadBelPanel(TOKWpage* page);
    ~TZadBelPanel() override;
    const char* ClassName() const override { return "TZadBelPanel"; }
    bool IsOpaque() const override { return false; }

    void LoadObject() override;
    void RefreshFromObject() override;
    void SetReadOnly(bool value) override;
    bool IsHiddenIn(bool preview) const override;
    void DblClick() override;
    void PaintInline(QPainter& painter, const QRect& rect) override;

    int IconWidth = 18, IconHeight = 18;
    const QImage* Icon = nullptr;

    bool IsAnchor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintFace(QPainter& painter, const QRect& rect) const;
    void ApplySize();
    class AnchorEntry;
    std::unique_ptr<AnchorEntry> anchor_;
    bool registeredReference_ = false;
};

class TZadInizioForm : public TZadBelPanel {
    Q_OBJECT
public:
    explicit TZadInizioForm(TOKWpage* page) : TZadBelPanel(page) {}
    const char* ClassName() const override { return "TZadInizioForm"; }
};

// The placeholder icon of a resource name ("notepad", "ancora", "iniziof"
// ...); made on first use and kept for the run. nullptr for an unknown name.
const QImage* PlaceholderIcon(const std::string& name);
// The icon a placeholder of that kind and status shows; nullptr for none.
const QImage* PlaceholderIconFor(TOggettiHel kind, std::uint8_t status);

// ---- undo ----

// The undo step of a page object: its record (and for objects other than
// images its data blocks); an image also keeps which click zone was selected.
class TimBackup : public TOKWbackup {
public:
    // The visual stores its state into its object first. nullptr when the
    // page has no hypertext or the visual no object.
    static TimBackup* Create(TZadVisual& visual, std::uint8_t mode, const std::string& caption);
    ~TimBackup() override;

    std::int32_t Kind = -1;
    std::int32_t ZoneSlot = -1;

    // Result: the control (or the zone of the saved slot) to focus.
    void* Restore() override;

protected:
    TimBackup(std::uint8_t mode, std::string caption) : TOKWbackup(mode, std::move(caption)) {}
    std::unique_ptr<TOKWbackup> MakeReverse() override;
    void Save(TZadVisual& visual);
};

// ---- the factory ----

// Installs the factory that makes the controls of page objects on a page
// view (the program calls it at start).
void InstallPageObjectFactory();
// The control for an object on a page (nullptr for kinds without one, and
// for anything but a page view).
std::unique_ptr<TObjectControl> MakePageObjectControl(TOKWoggetto& object, TControlHost& host);
// Tables are text boxes, not visuals: their unit makes them through this
// hook, and the factory registers and sets them up like the visuals.
using TTableControlMaker = std::function<std::unique_ptr<TObjectControl>(TOKWoggetto& object, TOKWpage& page)>;
void SetTableControlMaker(TTableControlMaker maker);

// The page text of the page that owns the control, or nullptr.
TOKWtesto* PageTextOfControl(QWidget* control);
// Selects the control's character in its parent text box.
bool SelectObjectInBox(TDragCustomControl* control);

}  // namespace tavora
