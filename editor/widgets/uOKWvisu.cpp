/*
 * Gives document objects a widget on the page: the base control, the icon panel for objects shown
 * as placeholders, and the undo step that both record. SetObject binds an object and calls
 * LoadObject, PlaceAt puts the control into the text box its paragraph lies in, and Relayout has
 * that paragraph laid out again after a change. Mouse and key handling runs on a few flags
 * (Pressed, Moving, AfterDblClick) that carry over from one event to the next. An undo step holds
 * no pointer to its control: it finds it again through registry indices, so a control must take
 * itself out of its slot when it goes.
 */
#include "editor/widgets/uOKWvisu.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <map>

#include "document/uDocText.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/uMsgDir.h"

namespace tavora {

// ---------------------------------------------------------------------------
// TZadVisual

TZadVisual::TZadVisual(TOKWpage* page) : TDragCustomControl(nullptr), page_(page) {
    // The control starts hidden and without a parent; for an inline object PlaceAt supplies the
    // box as parent and shows it.
    resize(DefaultSize, DefaultSize);
    hide();
}

// The object's own document comes first, then the page's. The result is nullptr when neither is
// known, and the code page and text conversions below pass that on.
TOKWset* TZadVisual::TextHypertext() const {
    TOKWset* set = object_ ? object_->Hypertext() : nullptr;
    if (!set && page_) set = page_->Hypertext();
    return set;
}

int TZadVisual::TextCodePage() const { return HypertextCodePage(TextHypertext()); }

QString TZadVisual::VisualText(std::string_view bytes) const { return ShownText(TextHypertext(), bytes); }

std::string TZadVisual::VisualBytes(const QString& text, int* unmapped) const {
    return DocumentBytes(TextHypertext(), text, unmapped);
}

// The page's registry stores controls as void pointers made from TObjectControl*, so the
// comparison has to go through the same cast: the address of another base may differ. The slot is
// emptied only while it still holds this control, which spares one that has since been given to
// another.
TZadVisual::~TZadVisual() {
    if (page_ && UndoIndex >= 0 &&
        page_->undoIndices.Get(UndoIndex) == static_cast<void*>(static_cast<TObjectControl*>(this)))
        page_->undoIndices.Put(nullptr, UndoIndex);
}

// Answers nullptr while the parent is something other than a text box view, so callers test the
// result before touching the text.
TOKWboxView* TZadVisual::HoldingBox() const { return dynamic_cast<TOKWboxView*>(parentWidget()); }

IBoxFrameSet* TZadVisual::BoxFrameSet() { return dynamic_cast<IBoxFrameSet*>(GetFrameSet()); }

TOKWtesto* TZadVisual::PageText() const { return page_ ? page_->WorkingText() : nullptr; }

int TZadVisual::PageClientWidth() const { return page_ ? page_->ClientWidth() : 0; }
int TZadVisual::PageClientHeight() const { return page_ ? page_->ClientHeight() : 0; }

bool TZadVisual::InTableCell() const {
    const TOKWboxView* box = HoldingBox();
    return box && box->IsTableCell();
}

QMenu* FrameSetPopup(TZadVisual& visual, TObjectPopup which) {
    IBoxFrameSet* fs = visual.BoxFrameSet();
    return fs ? fs->ObjectPopup(which) : nullptr;
}

// Needs a frameset, because LoadObject overrides fetch their menus from it. Setting the same
// object again does nothing. Free is worked out before LoadObject runs, and since a null object
// gets that far too, overrides must cope with having none.
void TZadVisual::SetObject(TOKWoggetto* object) {
    if (!GetFrameSet()) {
        ShowInfo("Internal error: the control has no frameset.");
        return;
    }
    if (object == object_) return;
    object_ = object;
    Free = object_ && object_->IsFloating();
    LoadObject();
}

// A width of 0 means the parent's width; without a parent the earlier value stays.
void TZadVisual::SetAvailableWidth(std::int32_t width) {
    if (width != 0) {
        AvailableWidth = width;
        return;
    }
    if (QWidget* parent = parentWidget()) AvailableWidth = parent->width();
}

// Moves the control aside without hiding it, keeping its height on the page, so PlaceAt can bring
// it back with a plain move.
void TZadVisual::Park() {
    if (x() != ParkedLeft) move(ParkedLeft, y());
}

// Puts the control at a position in the box, adopting the box as parent if it stood elsewhere.
// Repeated calls with the same box and position change nothing on screen, so layout may call it
// freely. A box that is not a view is ignored.
void TZadVisual::PlaceAt(TOKWbox& box, std::int32_t left, std::int32_t top) {
    auto* view = dynamic_cast<TOKWboxView*>(&box);
    if (!view) return;
    const bool moved = parentWidget() != view;
    if (moved) {
        setParent(view);
        // A control made while its page was editable and placed only after
        // the page went read-only (a preview fills its copy while editable)
        // missed that change: it takes the state of the box it stands in,
        // or an anchor in a preview would neither show nor answer a click.
        if (ReadOnly() != view->TOKWbox::ReadOnly) SetReadOnly(view->TOKWbox::ReadOnly);
    }
    // Qt hides a widget and resets its position when its parent changes, so the move and the show
    // must follow setParent. Placed comes after both and runs only for a new parent.
    if (pos() != QPoint(left, top)) move(left, top);
    if (!isVisible()) show();
    if (moved) Placed();
    if (object_ && object_->FocusWhenPlaced && CanFocus()) setFocus(Qt::OtherFocusReason);
}

void TZadVisual::SetMarked(bool marked) {
    if (BorderGroup()->IsMarked() != marked) BorderGroup()->SetMarked(marked);
}

void TZadVisual::PaintInline(QPainter& painter, const QRect& rect) {
    // Only an image target needs the face drawn: in a window the control
    // paints itself on top of the text.
    if (!painter.device() || painter.device()->devType() != QInternal::Image) return;
    // The control renders itself at its own origin, so the painter is shifted to the target
    // rectangle and then restored for the text that is drawn next.
    painter.save();
    painter.translate(rect.topLeft());
    // DrawChildren without DrawWindowBackground leaves the widget's window background out of the
    // picture.
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}

TOKWbackup* TZadVisual::CreateBackup() { return TimBackup::Create(*this, bmUndo, UndoDescription); }

// Notes where the object stands in the text. The position is reset first, so an object outside a
// box does not keep a stale paragraph index from an earlier call.
void TZadVisual::TakeTextPosition() {
    TextPosition = TTextPos();
    if (TOKWboxView* box = HoldingBox(); box && object_) box->FindObjectPos(this, object_, TextPosition);
}

// Lays out the one paragraph that holds the object, after its size or content changed. A free
// object belongs to no paragraph, and a negative index means the object was not found in the box;
// both end the call early.
void TZadVisual::Relayout(bool refocus) {
    TOKWboxView* box = HoldingBox();
    if (Free || !box || !object_) return;
    TTextPos pos;
    box->FindObjectPos(this, object_, pos);
    if (pos.ParaIndex < 0) return;
    TOKWbox::RelayoutParagraphsOf(*box, pos.ParaIndex, pos.ParaIndex);
    // The old place may be wrong after the layout, so the control is moved aside and its object
    // marked as waiting for a new one. With refocus, PlaceAt hands the focus back through
    // FocusWhenPlaced.
    move(ParkedLeft, y());
    object_->PlacementPending = true;
    if (refocus) object_->FocusWhenPlaced = true;
    box->update();
}

// Copying goes by way of the box's selection, so the object is selected there first and stays
// selected afterwards. A free object has no place in the text and is not copied here.
void TZadVisual::CopyToClipboard() {
    TOKWboxView* box = HoldingBox();
    if (Free || !box) return;
    if (!box->SelectObject(this)) return;
    box->CopyToClipboard();
    box->update();
}

// The order is kept in three places: the page's object list, the border group and the widget
// stack. They are changed together so that what is saved and what is seen agree.
void TZadVisual::MoveToFront() {
    if (!Free || !Focused() || !page_) return;
    page_->BringObjectToFront(object_);
    BorderGroup()->BringToFront();
    raise();
    if (IFrameSetSelection* fs = GetFrameSet()) fs->EditStart(this);
}

void TZadVisual::MoveToBack() {
    if (!Free || !Focused() || !page_) return;
    page_->SendObjectToBack(object_);
    BorderGroup()->SendToBack();
    if (IFrameSetSelection* fs = GetFrameSet()) fs->EditStart(this);
}

// Switches between preview and editing. Whichever branch is taken, the base class is called
// exactly once, and the comparison with ReadOnly() has to come before that call because it needs
// the old state.
void TZadVisual::SetReadOnly(bool value) {
    if (value != ReadOnly()) {
        // The inactive menu is for a locked object on an editable page. Going read-only brings the
        // object's own menu back, and leaving that state puts the inactive one in again.
        if (HasOwnPopup && Locked())
            SetPopup(value ? OwnPopup.data() : (BoxFrameSet() ? BoxFrameSet()->PopupInactive() : nullptr));
        if (TakesFormInput && !value) {
            // Back to editing: what the reader typed goes, the field's own
            // initial state comes back (as a form's clear, then its reset).
            TDragCustomControl::SetReadOnly(value);
            // The reset and the refresh run after the base class has switched, so they already
            // work on an editable control.
            ResetValue();
            RefreshFromObject();
            return;
        }
        // A control that previews hide is refreshed after the switch, when ReadOnly() already
        // gives the new value.
        if (IsHiddenIn(true)) {
            TDragCustomControl::SetReadOnly(value);
            RefreshFromObject();
            return;
        }
    }
    TDragCustomControl::SetReadOnly(value);
}

// The menu is exchanged before the base call, since the test needs the old Locked() value to see
// that the control is only now being locked.
void TZadVisual::SetLocked(bool value) {
    if (value && !Locked() && HasOwnPopup && !ReadOnly())
        SetPopup(BoxFrameSet() ? BoxFrameSet()->PopupInactive() : nullptr);
    TDragCustomControl::SetLocked(value);
}

// Pairs with AfterBoundsChange: the object's paragraph is looked up before the size changes and
// laid out again afterwards.
void TZadVisual::BeforeBoundsChange() { TakeTextPosition(); }

void TZadVisual::AfterBoundsChange() {
    TOKWboxView* box = HoldingBox();
    // The index was taken before the change, so it is checked against the paragraphs the box holds
    // now.
    if (!Free && box && TextPosition.ParaIndex >= 0 && TextPosition.ParaIndex < std::int32_t(box->Paragraphs.size())) {
        TOKWbox::RelayoutParagraphsOf(*box, TextPosition.ParaIndex, TextPosition.ParaIndex);
        box->update();
    }
    if (IFrameSetSelection* fs = GetFrameSet()) fs->EditStart(this);
}

// ---- mouse and keys ----

void TZadVisual::MouseDown(Qt::MouseButton button, QPoint point) {
    LastMouseX = point.x();
    LastMouseY = point.y();
    // The rest of a double click is not a new press; the flag lasts until MouseUp clears it.
    if (AfterDblClick) return;
    // Read before the mark is removed, because the test for a press inside a selection further
    // down needs the earlier state.
    const bool wasMarked = BorderGroup()->IsMarked();
    if (!BorderGroup()->IsDragging() && wasMarked) BorderGroup()->SetMarked(false);
    if (button == Qt::RightButton) return;
    const bool editable = !ReadOnly() && !Locked();
    TOKWboxView* box = HoldingBox();
    if (editable && wasMarked && box && !Free) {
        // A press on an object inside the text selection drags the selection.
        return;
    }
    if (CanFocus() && !Focused() && editable) {
        // Set around setFocus so that focus handlers can tell a focus by mouse from others, and
        // MouseMove ignores movement meanwhile.
        FocusByMouse = true;
        setFocus(Qt::MouseFocusReason);
        FocusByMouse = false;
    }
    Pressed = true;
    PressPoint = point;
}

void TZadVisual::MouseMove(QPoint point) {
    if (FocusByMouse || AfterDblClick) return;
    // A press becomes a drag once one axis has moved more than 4 pixels and the other more than 1:
    // 5 across and 2 down starts it, while 4 and 4 or 20 and 1 do not. Pressed is then cleared, so
    // the start happens once per press.
    if (Pressed) {
        const int dx = std::abs(point.x() - PressPoint.x());
        const int dy = std::abs(point.y() - PressPoint.y());
        // A movement along one axis only (the other 0 or 1) starts nothing.
        if (!((dy > 4 && dx > 1) || (dx > 4 && dy > 1))) return;
        Pressed = false;
        // A free object is moved by its border from here on. An inline one has no position of its
        // own and is handed to the box as its selection instead.
        if (Free) {
            if (ReadOnly() || Locked()) return;
            Moving = true;
            MoveStart = point;
            setCursor(Qt::ClosedHandCursor);
            BorderGroup()->SetDragging(true);
        } else if (TOKWboxView* box = HoldingBox(); box && !ReadOnly()) {
            box->SelectObject(this);
        }
        return;
    }
    // The frame goes to the control's position plus the distance from the start of the drag: with
    // the control at x 100, a start at 10 and the mouse at 25, it goes to 115.
    if (Moving)
        BorderGroup()->SetBounds(x() + point.x() - MoveStart.x(), y() + point.y() - MoveStart.y(), width(), height());
}

void TZadVisual::MouseUp(Qt::MouseButton button, QPoint point) {
    LastMouseX = point.x();
    LastMouseY = point.y();
    // The release that ends a double click only clears the flag; it opens no menu and activates
    // nothing.
    if (AfterDblClick) {
        AfterDblClick = false;
        return;
    }
    const bool moved = Moving;
    if (Moving) {
        BorderGroup()->SetDragging(false);
        unsetCursor();
    }
    Pressed = false;
    const bool editable = !ReadOnly();
    if (button == Qt::RightButton) {
        IBoxFrameSet* fs = BoxFrameSet();
        // A locked object on an editable page offers the inactive menu, and EditStart is not
        // called for it. Otherwise the object's own menu applies, and the frameset is told of the
        // object before the menu runs.
        QMenu* menu = (Locked() && editable) ? (fs ? fs->PopupInactive() : nullptr) : Popup();
        if (menu) {
            if (!(Locked() && editable) && fs) fs->EditStart(this);
            RunMenu(*menu, mapToGlobal(point), this);
        }
        if (CanFocus() && !Focused() && !ReadOnly() && !Locked()) setFocus(Qt::MouseFocusReason);
        // A locked object does not take the focus, so after the right click the caret goes back to
        // the page's body.
        if (Locked() && editable && page_ && page_->Body) page_->Body->FocusAndShowCaret();
    } else if (ReadOnly() || Locked()) {
        Activate();
    }
    if (moved) {
        if (CanFocus() && !Focused()) setFocus(Qt::MouseFocusReason);
        // The handles and the handlers run once more at the new place.
        BorderGroup()->SetDragging(true);
        BorderGroup()->SetDragging(false);
        // Moving stays set through the closing drag notifications and is cleared before MovedFree,
        // which therefore runs with no move in progress.
        Moving = false;
        MovedFree();
    }
}

// Qt delivers one more release after a double click. AfterDblClick lets MouseUp swallow it, and
// clearing Pressed keeps a movement in between from starting a drag.
void TZadVisual::DblClick() {
    Pressed = false;
    AfterDblClick = true;
}

void TZadVisual::mousePressEvent(QMouseEvent* event) {
    event->accept();
    MouseDown(event->button(), event->position().toPoint());
}

void TZadVisual::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    MouseMove(event->position().toPoint());
}

void TZadVisual::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    MouseUp(event->button(), event->position().toPoint());
}

void TZadVisual::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    DblClick();
}

void TZadVisual::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool erase = key == Qt::Key_Delete || key == Qt::Key_Backspace;
    // Modifiers are excluded, so a combination such as Ctrl+Delete takes the ordinary way through
    // the base class below.
    if (!ReadOnly() && !Locked() && erase && event->modifiers() == Qt::NoModifier) {
        // Delete on a free object has no command of its own (its menu deletes
        // it), and the text, whose caret is elsewhere, is not its to change.
        if (Free) {
            event->accept();
            return;
        }
        // Delete and BackSpace move no caret: on an inline object shown
        // selected they take that object away, in one undo step, as they
        // take any selection of the text. The box holds the object as its
        // selection first so that its own deletion does the work.
        if (TOKWboxView* box = HoldingBox()) {
            // The event is accepted even if the object could not be selected; passed on, the key
            // could delete text at the box's caret instead.
            if (box->SelectObject(this)) box->KeyDown(key, Qt::NoModifier);
            event->accept();
            return;
        }
    }
    // The other keys go on to the text box the object stands in: a key that
    // moves the caret there ends this object's selection (the box takes it
    // over first, so that the caret moves from the object).
    TDragCustomControl::keyPressEvent(event);
}

// The base class runs while FocusByMouse still tells how the focus came; the flag is dropped
// afterwards.
void TZadVisual::focusInEvent(QFocusEvent* event) {
    TDragCustomControl::focusInEvent(event);
    FocusByMouse = false;
}

// ---- free routines ----

TOKWtesto* PageTextOfControl(QWidget* control) {
    // A visual knows its page even before it has a parent. Other controls are traced upwards
    // through their parents until a page view is met.
    if (auto* visual = dynamic_cast<TZadVisual*>(control)) return visual->PageText();
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* page = dynamic_cast<TOKWpage*>(w)) return page->WorkingText();
    return nullptr;
}

// Works for a control that is a direct child of a box view; for others, and for nullptr, it
// answers false.
bool SelectObjectInBox(TDragCustomControl* control) {
    auto* box = control ? dynamic_cast<TOKWboxView*>(control->parentWidget()) : nullptr;
    return box && box->SelectObject(control);
}

// ---------------------------------------------------------------------------
// Placeholder icons

namespace {

struct IconLook {
    QColor fill;
    char16_t letter;
};

const std::map<std::string, IconLook>& IconLooks() {
    static const std::map<std::string, IconLook> looks = {
        {"notepad", {QColor(255, 255, 170), u'C'}},  {"html", {QColor(255, 210, 150), u'H'}},
        {"binary", {QColor(200, 200, 200), u'B'}},   {"lancia", {QColor(170, 220, 255), u'R'}},
        {"ancora", {QColor(150, 230, 150), u'A'}},   {"imagelk", {QColor(230, 190, 255), u'I'}},
        {"fogliolk", {QColor(230, 190, 255), u'L'}}, {"foglio", {QColor(230, 230, 255), u'P'}},
        {"fond", {QColor(255, 230, 200), u'F'}},     {"xcoord", {QColor(220, 255, 255), u'X'}},
        {"ycoord", {QColor(220, 255, 255), u'Y'}},   {"par", {QColor(255, 240, 220), u'P'}},
        {"dinlist", {QColor(200, 255, 200), u'D'}},  {"dinhtml", {QColor(200, 255, 200), u'S'}},
        {"iniziof", {QColor(255, 180, 180), u'F'}},  {"hidden", {QColor(220, 220, 220), u'h'}},
        {"nota", {QColor(180, 200, 255), u'M'}},     {"flashlo", {QColor(255, 150, 100), u'f'}},
    };
    return looks;
}

}  // namespace

// Draws an icon on first use and keeps it. The returned pointer stays valid because a std::map
// does not move its entries when others are added, which lets panels hold it in Icon. An unknown
// name gives nullptr.
const QImage* PlaceholderIcon(const std::string& name) {
    static std::map<std::string, QImage> icons;
    auto it = icons.find(name);
    if (it != icons.end()) return &it->second;
    auto look = IconLooks().find(name);
    if (look == IconLooks().end()) return nullptr;
    QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(look->second.fill);
    QPainter p(&image);
    p.setPen(QColor(64, 64, 64));
    // A one pixel outline of width 17 covers pixels 0 to 17, the full 18 of the image.
    p.drawRect(0, 0, 17, 17);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, QString(QChar(look->second.letter)));
    // Painting has to end before the image is copied into the cache; Qt makes a deep copy of an
    // image that still has an active painter.
    p.end();
    return &icons.emplace(name, image).first->second;
}

// A status number has a meaning only together with the kind, so the kind is decided first. nullptr
// means there is no icon, and the panel then draws a plain frame.
const QImage* PlaceholderIconFor(TOggettiHel kind, std::uint8_t status) {
    switch (kind) {
        case shortObj:
            // The parameter does not hide the status namespace: a name in front of :: is looked up
            // among namespaces and types, not variables.
            switch (status) {
                case status::small::Comment: return PlaceholderIcon("notepad");
                case status::small::HtmlCode: return PlaceholderIcon("html");
                case status::small::ProgramCode: return PlaceholderIcon("binary");
                case status::small::Reference: return PlaceholderIcon("lancia");
                case status::small::Anchor: return PlaceholderIcon("ancora");
                case status::small::ImageRef: return PlaceholderIcon("imagelk");
                case status::small::PageOrLinkRef: return PlaceholderIcon("fogliolk");
                case status::small::PageText: return PlaceholderIcon("foglio");
                case status::small::MasterRef:
                case status::small::FileRef: return PlaceholderIcon("fond");
                case status::small::SizeX: return PlaceholderIcon("xcoord");
                case status::small::SizeY: return PlaceholderIcon("ycoord");
                case status::small::Parameter: return PlaceholderIcon("par");
                default: return nullptr;
            }
        case inputDin:
            if (status == status::dyn::LiveList) return PlaceholderIcon("dinlist");
            if (status == status::dyn::ServerHtml) return PlaceholderIcon("dinhtml");
            return nullptr;
        case inizioForm: return PlaceholderIcon("iniziof");
        case inputStat: return status == status::field::Hidden ? PlaceholderIcon("hidden") : nullptr;
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// TZadBelPanel

class TZadBelPanel::AnchorEntry : public IAnchorPanel {
public:
    explicit AnchorEntry(TZadBelPanel& panel) : panel_(panel) {}
    std::int32_t AnchorNumber() const override {
        // The page may ask while the panel holds no object; -1 then stands for no number.
        return panel_.Object() ? panel_.Object()->Rec().Get<rec::small::Reference>() : -1;
    }
    TOKWoggetto* Object() const override { return panel_.Object(); }
    TDragCustomControl* Control() override { return &panel_; }

private:
    TZadBelPanel& panel_;
};

TZadBelPanel::TZadBelPanel(TOKWpage* page) : TZadVisual(page) {
    BorderGroup()->SetResizeMode(TResizeMode::Fixed);
    UndoDescription = "Modify object";
    setAttribute(Qt::WA_AlwaysShowToolTips);
    resize(IconWidth, IconHeight);
}

// The page's lists hold plain pointers to this panel and its anchor entry, so both are taken out
// before the members, anchor_ among them, are destroyed.
TZadBelPanel::~TZadBelPanel() {
    if (TOKWpage* page = Page()) {
        if (registeredReference_) page->RemoveReferencePlaceholder(this);
        if (anchor_) page->RemoveAnchor(anchor_.get());
    }
}

bool TZadBelPanel::IsAnchor() const {
    return object_ && object_->Kind() == shortObj && object_->Status() == status::small::Anchor;
}

// Chooses icon, menu and size from the object's kind and status and enters the panel in the page's
// lists. It can run again on the same object, as when an undo step is restored, so it must not
// repeat what may happen only once.
void TZadBelPanel::LoadObject() {
    RefreshFromObject();
    if (!object_) return;
    const TOggettiHel kind = object_->Kind();
    const std::uint8_t status = object_->Status();
    Icon = PlaceholderIconFor(kind, status);
    if (kind == shortObj)
        SetPopup(FrameSetPopup(*this, TObjectPopup::Comment));
    else if (kind == inizioForm)
        SetPopup(FrameSetPopup(*this, TObjectPopup::FormStart));
    else
        SetPopup(FrameSetPopup(*this, TObjectPopup::Input));
    IconWidth = Icon ? Icon->width() : 18;
    IconHeight = Icon ? Icon->height() : 18;
    if (kind == shortObj) {
        // The test relies on the numeric order of the status constants from ImageRef to SizeY. The
        // next line runs second, so its 90 wins where both apply. PaintFace writes text on panels
        // wider than 36, which leaves these at icon only and gives the 90 wide ones 72 pixels of
        // text.
        if (status >= status::small::ImageRef && status <= status::small::SizeY) IconWidth = 36;
        if (status == status::small::Parameter || status == status::small::FileRef) IconWidth = 90;
        TOKWpage* page = Page();
        // registeredReference_, and anchor_ further down, keep a repeated load from listing the
        // panel twice.
        if (status == status::small::Reference && page && !registeredReference_) {
            page->AddReferencePlaceholder(this);
            registeredReference_ = true;
        }
        if (status == status::small::Anchor && page && !anchor_) {
            anchor_ = std::make_unique<AnchorEntry>(*this);
            page->AddAnchor(anchor_.get());
        }
    }
    ApplySize();
}

void TZadBelPanel::RefreshFromObject() {
    if (!parentWidget() || !object_) return;
    setToolTip(VisualText(object_->GetDescription()));
}

// In a preview the panel shrinks to 1 by 12 pixels instead of being hidden. An anchor keeps its
// full size and gets a hand cursor if the frameset shows anchors in previews.
void TZadBelPanel::ApplySize() {
    if (ReadOnly()) {
        const bool anchorShown = IsAnchor() && BoxFrameSet() && BoxFrameSet()->AnchorPreview();
        if (anchorShown) {
            resize(IconWidth, IconHeight);
            setCursor(Qt::PointingHandCursor);
        } else {
            resize(1, 12);
        }
    } else {
        resize(IconWidth, IconHeight);
        unsetCursor();
    }
    update();
}

// ApplySize reads ReadOnly(), so the base class has to switch first.
void TZadBelPanel::SetReadOnly(bool value) {
    TZadVisual::SetReadOnly(value);
    ApplySize();
}

// Most objects are hidden exactly when preview is true. A link placeholder shows in both modes,
// and an anchor shows in a preview if the frameset asks for it.
bool TZadBelPanel::IsHiddenIn(bool preview) const {
    if (!object_ || object_->Kind() != shortObj) return preview;
    switch (object_->Status()) {
        case status::small::LinkPlaceholder: return false;
        case status::small::Anchor: {
            auto* self = const_cast<TZadBelPanel*>(this);
            return preview && !(self->BoxFrameSet() && self->BoxFrameSet()->AnchorPreview());
        }
        default: return preview;
    }
}

void TZadBelPanel::DblClick() {
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->ShowProperties(object_);
    TZadVisual::DblClick();
}

void TZadBelPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Tested before the base handler, whose MouseUp clears AfterDblClick; the other way round, the
    // last release of a double click would post the link again.
    if (event->button() == Qt::LeftButton && IsAnchor() && ReadOnly() && !AfterDblClick)
        if (IBoxFrameSet* fs = BoxFrameSet()) fs->PostLink(object_, HoldingBox());
    TZadVisual::mouseReleaseEvent(event);
}

void TZadBelPanel::PaintFace(QPainter& painter, const QRect& rect) const {
    const bool anchorShown = IsAnchor() && const_cast<TZadBelPanel*>(this)->BoxFrameSet() &&
                             const_cast<TZadBelPanel*>(this)->BoxFrameSet()->AnchorPreview();
    // In a preview a panel with an icon paints nothing unless it is a shown anchor. A panel
    // without an icon goes on and draws its frame.
    if (ReadOnly() && !anchorShown && Icon) return;
    if (rect.width() > 36) {
        QString hint = toolTip();
        // The text is what follows the first colon and space of the tooltip: "Size: 10: 20" gives
        // "10: 20", and a tooltip without them gives an empty text.
        const int colon = hint.indexOf(QStringLiteral(": "));
        hint = colon >= 0 ? hint.mid(colon + 2) : QString();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(8);
        painter.setFont(font);
        painter.fillRect(rect.adjusted(18, 0, 0, 0), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(rect.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, hint);
        painter.setPen(Qt::blue);
        painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    }
    if (Icon) {
        painter.drawImage(rect.topLeft(), *Icon);
    } else {
        painter.setPen(Qt::black);
        painter.setBrush(palette().color(QPalette::Button));
        // The outline falls one pixel beyond the right and bottom of the rectangle it is given, so
        // the rectangle is made smaller by one to stay inside the panel.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void TZadBelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintFace(painter, rect());
}

// Uses the same PaintFace as the window, fitted to the rectangle from the layout, in place of the
// base class's rendering of the whole widget.
void TZadBelPanel::PaintInline(QPainter& painter, const QRect& rect) {
    if (!painter.device() || painter.device()->devType() != QInternal::Image) return;
    PaintFace(painter, rect);
}

// ---------------------------------------------------------------------------
// TimBackup

TimBackup::~TimBackup() = default;

// Writes the control's pending edits into the object first, so that the copy holds what the user
// sees. The visual must have an object, which both callers check. The blocks are copied unless the
// visual declares that its record is enough.
void TimBackup::Save(TZadVisual& visual) {
    TOKWoggetto& object = *visual.Object();
    visual.StoreToObject();
    Kind = object.Kind();
    Record = std::make_unique<TObjectRecord>(object.Rec());
    ZoneSlot = visual.SelectedZoneSlot();
    if (!visual.UndoKeepsRecordOnly()) {
        if (object.MainBlock()) MainCopy = std::make_unique<TMemoryStream>(object.MainBlock()->Bytes());
        if (object.SecondBlock()) SecondCopy = std::make_unique<TMemoryStream>(object.SecondBlock()->Bytes());
    }
}

TimBackup* TimBackup::Create(TZadVisual& visual, std::uint8_t mode, const std::string& caption) {
    TOKWpage* page = visual.Page();
    TOKWset* set = page ? page->Hypertext() : nullptr;
    if (!set || !visual.Object()) return nullptr;
    std::unique_ptr<TimBackup> b(new TimBackup(mode, caption));
    b->Hypertext = set;
    b->UndoList = &set->UndoList();
    // The chain runs from the inside out: control, page, frameset. It is filled only if all three
    // are registered; a step without it finds no control, so MakeReverse and Restore answer
    // nullptr.
    if (page->FrameSetUndoIndex() >= 0 && page->PageUndoIndex() >= 0 && visual.UndoIndex >= 0) {
        b->Chain = {visual.UndoIndex, page->PageUndoIndex(), page->FrameSetUndoIndex()};
        page->MarkModified();
    }
    set->Modified = true;
    b->Save(visual);
    return static_cast<TimBackup*>(Push(std::move(b)));
}

// Builds the opposite step from the control's present state, so it has to be made before Restore
// overwrites that state. An undo step yields a redo step with the same caption and chain, and the
// other way round.
std::unique_ptr<TOKWbackup> TimBackup::MakeReverse() {
    void* found = Chain.empty() ? nullptr : WalkChain(false);
    // The registry hands out a void pointer made from TObjectControl*, so it must be cast back to
    // that type before dynamic_cast can find the visual.
    auto* visual = dynamic_cast<TZadVisual*>(static_cast<TObjectControl*>(found));
    if (!visual || !visual->Object()) return nullptr;
    std::unique_ptr<TimBackup> reverse(new TimBackup(Mode == bmUndo ? bmRedo : bmUndo, Caption));
    reverse->Hypertext = Hypertext;
    reverse->UndoList = UndoList;
    reverse->Chain = Chain;
    reverse->Save(*visual);
    return reverse;
}

void* TimBackup::Restore() {
    if (Chain.size() < 3 || !Record) return nullptr;
    auto* visual = dynamic_cast<TZadVisual*>(static_cast<TObjectControl*>(FindControl()));
    if (!visual || !visual->Object()) return nullptr;
    TOKWoggetto& object = *visual->Object();
    TOKWboxView* box = visual->HoldingBox();
    // The box's updates are held until record, blocks and control agree again; Relayout follows
    // after they are released.
    if (box) box->BeginUpdate();
    object.Rec() = *Record;
    if (MainCopy) {
        if (object.MainBlock())
            object.MainBlock()->Bytes() = MainCopy->Bytes();
        else
            object.SetMainBlock(std::make_unique<TMemoryStream>(MainCopy->Bytes()));
    }
    if (SecondCopy) {
        if (object.SecondBlock())
            object.SecondBlock()->Bytes() = SecondCopy->Bytes();
        else
            object.SetSecondBlock(std::make_unique<TMemoryStream>(SecondCopy->Bytes()));
    }
    // Where the record alone is kept, the control is loaded anew from it; otherwise a refresh from
    // the object is enough.
    if (visual->UndoKeepsRecordOnly())
        visual->LoadObject();
    else
        visual->RefreshFromObject();
    if (box) box->EndUpdate();
    // No refocus is asked for, because the focus goes to the zone that was selected when the step
    // was saved, provided it still exists and is visible.
    visual->Relayout(false);
    if (QWidget* zone = ZoneSlot >= 0 ? visual->ZoneBySlot(ZoneSlot) : nullptr)
        if (zone->isVisible()) zone->setFocus(Qt::OtherFocusReason);
    return static_cast<TObjectControl*>(visual);
}

}  // namespace tavora
