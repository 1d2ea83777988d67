/*
 * Shows a picture on a hypertext page and lets the user place clickable areas on it, each with its
 * own link. TZadImage is the picture's widget and TZadZona one area, a child widget of it. Zones
 * holds the areas in order, and StoreZones writes that order into the picture's record, from which
 * LoadObject builds the widgets again. Edits take an undo snapshot first, then change the widgets,
 * then call ZonesChanged to bring the record into step. In read-only mode the same mouse handlers
 * follow links instead of editing. The free routines at the end resolve the picture's own link,
 * build its tooltip and apply a zoom.
 */
#include "editor/widgets/uOKWimage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// In-memory placement of a free image (the prefix of its second data block).
constexpr std::size_t TopInPercentAt = 556, LeftInPercentAt = 557, TopValueAt = 560, LeftValueAt = 564;

QString Hint(const std::string& bytes) { return MessageText(bytes); }

// The reference under which a link is stored in the page text.
std::int32_t RefOf(TOKWoggetto* link, TOKWtesto* text) {
    // The order matters: a registered link gives its id, an unregistered one its LocalId if set,
    // and only then is the page text asked. The result -1 means no reference, because 0 is a valid
    // id.
    if (!link) return -1;
    if (link->Registered()) return link->GetId();
    if (link->LocalId != -1) return link->LocalId;
    return text ? link->IsContainedIn(text) : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// TZadZona

TZadZona::TZadZona(TZadImage* image) : TDragCustomControl(image) {
    resize(30, 30);
    setToolTip(QStringLiteral("..."));
    SetMoveWithoutRepaint(true);
    setCursor(Qt::PointingHandCursor);
    BorderGroup()->SetResizeMode(TResizeMode::Resizable);
}

// Null when the parent is not a TZadImage, so callers test the result before using it.
TZadImage* TZadZona::Image() const { return dynamic_cast<TZadImage*>(parentWidget()); }

// Passing null removes the link. The reference and mark are kept next to the pointer because Entry
// falls back on them when there is no LinkObject.
void TZadZona::SetLink(TOKWoggetto* link) {
    TZadImage* image = Image();
    if (!image) return;
    if (!link) {
        LinkObject = nullptr;
        LinkRef = 0;
        LinkMark = 0;
        setToolTip(QStringLiteral("..."));
        image->ZonesChanged();
        return;
    }
    LinkObject = link;
    LinkRef = RefOf(link, image->PageText());
    LinkMark = LinkRef == 0 ? ZoneFirstPageMark : 0;
    setToolTip(Hint(link->GetDescription()));
    image->ZonesChanged();
}

void TZadZona::FollowLink() {
    TZadImage* image = Image();
    // A stored reference that could not be resolved is not enough here; without a LinkObject the
    // call does nothing.
    if (!image || !LinkObject) return;
    if (IBoxFrameSet* fs = image->BoxFrameSet()) fs->PostLink(LinkObject, image->HoldingBox());
}

TZoneEntry TZadZona::Entry() const {
    TZoneEntry e;
    const TZadImage* image = Image();
    // A zone without link is stored with 0; a link to the first page, whose
    // id is 0 too, is marked as one.
    if (LinkObject) {
        e.Link = std::max(RefOf(LinkObject, image ? image->PageText() : nullptr), 0);
        e.Mark = e.Link == 0 ? ZoneFirstPageMark : 0;
    } else {
        // Without a resolved object the values read from the record go back unchanged. If MakeZone
        // found no object for reference 7, LinkRef is still 7 and storing the zone does not lose
        // it.
        e.Link = std::max(LinkRef, 0);
        e.Mark = e.Link == 0 ? LinkMark : 0;
    }
    e.Left = std::int16_t(x());
    e.Top = std::int16_t(y());
    e.Width = std::int16_t(width());
    e.Height = std::int16_t(height());
    return e;
}

// The end of Zones is the front. With Zones A, B, C, moving A gives B, C, A, and StoreZones then
// numbers A as slot 0, C as 1 and B as 2. The undo snapshot has to come before the reorder.
void TZadZona::MoveToFront() {
    TZadImage* image = Image();
    if (!image || !Focused()) return;
    image->RecordUndo("Bring to front click area / hot spot");
    auto& z = image->Zones;
    z.erase(std::remove(z.begin(), z.end(), this), z.end());
    z.push_back(this);
    image->ZonesChanged();
    BorderGroup()->BringToFront();
    raise();
    if (IFrameSetSelection* fs = image->GetFrameSet()) fs->EditStart(this);
}

// The mirror of MoveToFront: with Zones A, B, C, moving C gives C, A, B, so C ends in slot 2, the
// last one in use.
void TZadZona::MoveToBack() {
    TZadImage* image = Image();
    if (!image || !Focused()) return;
    image->RecordUndo("Send to back click area / hot spot");
    auto& z = image->Zones;
    z.erase(std::remove(z.begin(), z.end(), this), z.end());
    z.insert(z.begin(), this);
    image->ZonesChanged();
    BorderGroup()->SendToBack();
    lower();
    if (IFrameSetSelection* fs = image->GetFrameSet()) fs->EditStart(this);
}

void TZadZona::BeforeBoundsChange() {
    // A drag has already recorded its own step in MouseMove, so only a change outside a drag
    // records one here.
    if (!Moving)
        if (TZadImage* image = Image()) image->RecordUndo("Click area / hot spot resize");
}

// The new geometry is stored for any zone, but only a selected one goes on to become the edited
// object and take the focus.
void TZadZona::AfterBoundsChange() {
    TZadImage* image = Image();
    if (image) image->ZonesChanged();
    if (!Selected()) return;
    if (image)
        if (IFrameSetSelection* fs = image->GetFrameSet()) fs->EditStart(this);
    if (CanFocus() && !Focused()) setFocus(Qt::OtherFocusReason);
}

void TZadZona::SetSelected(bool value) {
    // Must be read before the base call, which changes what Selected() returns.
    const bool changed = value != Selected();
    TDragCustomControl::SetSelected(value);
    setCursor(value ? Qt::SizeAllCursor : Qt::PointingHandCursor);
    // A selected area is what the editor edits: the tool bar's and the
    // area's menu's commands (delete, front, back, link) act on the active
    // control. Losing the selection to its own picture gives the picture's
    // commands back.
    TZadImage* image = Image();
    IFrameSetSelection* fs = image ? image->GetFrameSet() : nullptr;
    if (!changed || !fs || ReadOnly() || Locked()) return;
    if (value) {
        fs->EditStart(this);
    } else {
        fs->EditStop(this);
        if (image->Selected() && image->Focused()) fs->EditStart(image);
    }
}

void TZadZona::MouseDown(Qt::MouseButton button, QPoint point) {
    // Qt delivers a double click as press, release, double click, release. The flag set by the
    // double click lasts until that last release, where MouseUp clears it.
    if (AfterDblClick) return;
    HintSet = false;
    if (button == Qt::RightButton || ReadOnly()) return;
    if (CanFocus() && !Focused()) setFocus(Qt::MouseFocusReason);
    Pressed = true;
    PressPoint = point;
}

void TZadZona::MouseMove(QPoint point) {
    if (Pressed) {
        // A horizontal position this large cancels the pending press, so no drag starts from it.
        if (point.x() >= 20000) {
            Pressed = false;
            return;
        }
        // The pointer must travel more than 4 pixels on one axis before a press becomes a drag.
        // From a press at (10, 10), a move to (14, 12) is still a click, while (15, 10) starts the
        // drag. The undo step is taken here, before the zone has moved.
        if (std::abs(point.y() - PressPoint.y()) > 4 || std::abs(point.x() - PressPoint.x()) > 4) {
            Pressed = false;
            if (TZadImage* image = Image()) image->RecordUndo("Click area / hot spot area move");
            Moving = true;
            MoveStart = point;
            BorderGroup()->SetDragging(true);
        }
        return;
    }
    if (Moving) {
        // The point is relative to the zone, so the difference from MoveStart is the distance
        // still to go, and MoveStart stays fixed while the zone follows. At x 100 with MoveStart.x
        // 15, a pointer at 18 puts the zone at 103.
        BorderGroup()->SetBounds(x() + point.x() - MoveStart.x(), y() + point.y() - MoveStart.y(), width(), height());
    } else if (!HintSet && LinkObject) {
        // The description is fetched again on the first plain move after a press or release, since
        // the linked object's text may have changed; HintSet prevents doing so on each move.
        setToolTip(Hint(LinkObject->GetDescription()));
        HintSet = true;
    }
}

void TZadZona::MouseUp(Qt::MouseButton button, QPoint point) {
    HintSet = false;
    // Swallows the release that ends a double click. The link was already followed in
    // mouseDoubleClickEvent, and a read-only zone would otherwise follow it again.
    if (AfterDblClick) {
        AfterDblClick = false;
        return;
    }
    // Kept in a local because a finished drag must not count as a click below.
    const bool moved = Moving;
    if (Moving) BorderGroup()->SetDragging(false);
    if (button == Qt::RightButton && !ReadOnly()) {
        if (TZadImage* image = Image()) {
            // The area becomes the edited object first, as a picture does:
            // its menu's commands work on the active control.
            if (CanFocus()) setFocus(Qt::MouseFocusReason);
            if (IFrameSetSelection* fs = image->GetFrameSet()) fs->EditStart(this);
            if (QMenu* menu = FrameSetPopup(*image, TObjectPopup::MapZone)) RunMenu(*menu, mapToGlobal(point), this);
        }
        if (CanFocus()) setFocus(Qt::MouseFocusReason);
    } else if (button == Qt::LeftButton && !moved) {
        Clicked = true;
        if (ReadOnly()) FollowLink();
    }
    if (moved) {
        if (CanFocus()) setFocus(Qt::MouseFocusReason);
        BorderGroup()->SetDragging(true);
        BorderGroup()->SetDragging(false);
    }
    // Cleared only after the SetDragging calls above, so that a BeforeBoundsChange raised during
    // them still counts as part of the drag and adds no second undo step.
    Moving = false;
    Pressed = false;
}

void TZadZona::mousePressEvent(QMouseEvent* event) {
    event->accept();
    MouseDown(event->button(), event->position().toPoint());
}
void TZadZona::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    MouseMove(event->position().toPoint());
}
void TZadZona::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    MouseUp(event->button(), event->position().toPoint());
}
void TZadZona::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    AfterDblClick = true;
    FollowLink();
}

void TZadZona::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && !ReadOnly()) {
        // Deleted after this event: the zone must not go from inside its own handler.
        QPointer<TZadZona> self(this);
        // The image is the context object, so Qt drops the queued call if the image is destroyed
        // first; self becomes null if the zone goes first.
        if (TZadImage* image = Image())
            QMetaObject::invokeMethod(
                image,
                [image, self] {
                    if (self) image->DeleteZone(self);
                },
                Qt::QueuedConnection);
        event->accept();
        return;
    }
    TDragCustomControl::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// TZadImage

TZadImage::TZadImage(TOKWpage* page) : TZadVisual(page) {
    UndoDescription = "Modify image";
    SetFocusByMessages(false);
    // Delivers mouse moves even while no button is held.
    setMouseTracking(true);
}

TZadImage::~TZadImage() {
    NoPaint = true;
    // Only an image that PaintPicture registered is taken off the hypertext's list, which would
    // otherwise keep a pointer to a destroyed widget.
    if (registeredWithCache_ && Page() && Page()->Hypertext()) Page()->Hypertext()->RemoveImageControl(this);
    StopAnimation();
    // Deleting a child widget detaches it from its parent, so the QWidget destructor does not
    // delete the zones a second time.
    for (TZadZona* zone : Zones) delete zone;
    Zones.clear();
}

// The size in the record, not the widget's. The two differ during a resize, and AfterBoundsChange
// relies on that to learn the old size.
int TZadImage::DisplayWidth() const { return object_ ? object_->Rec().Get<rec::pimg::Width>() : 0; }
int TZadImage::DisplayHeight() const { return object_ ? object_->Rec().Get<rec::pimg::Height>() : 0; }

// Has to be called before the zones or the record are altered, since the snapshot is what undo
// returns to.
void TZadImage::RecordUndo(const std::string& caption) { TimBackup::Create(*this, bmUndo, caption); }

// Builds the widget only. The caller puts it into Zones, and a new zone passed with slot -1 gets
// its real slot from StoreZones.
TZadZona* TZadImage::MakeZone(const TZoneEntry& entry, int slot) {
    auto* zone = new TZadZona(this);
    zone->Slot = slot;
    zone->setGeometry(entry.Left, entry.Top, std::max<int>(entry.Width, 0), std::max<int>(entry.Height, 0));
    zone->LinkRef = entry.HasLink() ? entry.Link : 0;
    zone->LinkMark = entry.HasLink() && entry.Link == 0 ? ZoneFirstPageMark : 0;
    TOKWtesto* text = PageText();
    // The link may not resolve. LinkRef and LinkMark are set before this point so that the stored
    // reference survives that case.
    if (TOKWoggetto* link = (text && entry.HasLink()) ? text->GetObjectByRef(entry.Link) : nullptr) {
        zone->LinkObject = link;
        zone->setToolTip(Hint(link->GetDescription()));
    }
    zone->SetReadOnly(ReadOnly() || Locked());
    zone->show();
    return zone;
}

void TZadImage::LoadObject() {
    for (TZadZona* zone : Zones) delete zone;
    Zones.clear();
    if (object_) {
        RefreshFromObject();
        // Runs from the last slot down so that slot 0 ends at the back of Zones and is raised
        // last, on top. Empty slots are skipped: zones read from slots 0 and 3 keep those numbers
        // until StoreZones packs them into 0 and 1.
        for (int slot = MaxZones - 1; slot >= 0; --slot) {
            const TZoneEntry e = ReadZoneEntry(object_->Rec(), slot);
            if (e.Empty()) continue;
            Zones.push_back(MakeZone(e, slot));
        }
        for (TZadZona* zone : Zones) zone->raise();
        Free = object_->IsFloating();
    }
    SetPopup(FrameSetPopup(*this, TObjectPopup::Image));
    if (Selected()) ShowZoneFrames(true);
}

void TZadImage::RefreshFromObject() {
    // UpdateImageLink reuses a non-null LinkObject, so it is cleared to force a new lookup.
    LinkObject = nullptr;
    UpdateImageLink(*this);
    SetAvailableWidth(0);
}

void TZadImage::SetAvailableWidth(std::int32_t width) {
    TZadVisual::SetAvailableWidth(width);
    if (!object_) return;
    TObjectRecord& r = object_->Rec();
    int w = 0, h = 0;
    if (object_->GetImage()) {
        // The rule every page image of the hypertext follows when its
        // picture changes, shown or not.
        FollowPictureSize(*object_);
        w = r.Get<rec::pimg::Width>();
        h = r.Get<rec::pimg::Height>();
    } else {
        w = r.Get<rec::pimg::Width>();
        h = r.Get<rec::pimg::Height>();
        // A picture that cannot be found still gets a visible 100 by 100 box. The record keeps its
        // zero.
        if (w == 0) w = 100;
        if (h == 0) h = 100;
    }
    if (size() != QSize(std::max(w, 0), std::max(h, 0))) resize(std::max(w, 0), std::max(h, 0));
    Free = object_->IsFloating();
    if (!Free) return;
    int top = r.At<std::int32_t>(TopValueAt), left = r.At<std::int32_t>(LeftValueAt);
    const int pw = PageClientWidth(), ph = PageClientHeight();
    // The stored position is either pixels or a share of the page, chosen separately for each
    // axis. While the page has no size, a percentage top falls back to 0 and a percentage left to
    // the current x.
    if (r.Byte(TopInPercentAt)) top = ph == 0 ? 0 : PercentOf(ph, top);
    if (r.Byte(LeftInPercentAt)) left = pw == 0 ? x() : PercentOf(pw, left);
    if (pos() != QPoint(left, top)) move(left, top);
}

// Walks Zones backwards, so the last zone gets slot 0. Slots are renumbered without gaps, which
// makes a slot number valid only until the next add, delete or reorder.
void TZadImage::StoreZones() {
    if (!object_) return;
    TObjectRecord& r = object_->Rec();
    int slot = 0;
    for (auto it = Zones.rbegin(); it != Zones.rend() && slot < MaxZones; ++it, ++slot) {
        WriteZoneEntry(r, slot, (*it)->Entry());
        (*it)->Slot = slot;
    }
    // Clears the slots left over, or a deleted zone would come back at the next LoadObject.
    for (; slot < MaxZones; ++slot) ClearZoneEntry(r, slot);
}

void TZadImage::ZonesChanged() {
    StoreZones();
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->MarkModified();
}

void TZadImage::StoreToObject() {
    if (!object_) return;
    StoreZones();
    TObjectRecord& r = object_->Rec();
    if (Free) {
        // Pixel positions only; percentages are recalculated in MovedFree when the user moves the
        // picture.
        if (!r.Byte(LeftInPercentAt)) r.SetAt<std::int32_t>(LeftValueAt, x());
        if (!r.Byte(TopInPercentAt)) r.SetAt<std::int32_t>(TopValueAt, y());
        // A picture without a link stores -1, which UpdateImageLink reads as none. Zones differ
        // here: they store 0 for no link and need a mark for reference 0.
        r.Set<rec::pimg::Link>(RefOf(LinkObject, PageText()));
    }
}

TZadZona* TZadImage::AddZone() {
    // Tested before RecordUndo, so a refused area leaves no undo step behind.
    if (int(Zones.size()) >= MaxZones) {
        ShowInfo("No more areas available for this image.");
        return nullptr;
    }
    RecordUndo("Click area / hot spot area add");
    int left = 0, top = 0;
    NewZoneOrigin(LastMouseX, LastMouseY, width(), height(), left, top);
    TZoneEntry e;
    e.Link = 0;
    e.Left = std::int16_t(left);
    e.Top = std::int16_t(top);
    TZadZona* zone = MakeZone(e, -1);
    // Placed at the start of Zones, so it takes the slot after those in use: with slots 0 and 1
    // filled, the new zone gets 2 and the others keep their numbers.
    Zones.insert(Zones.begin(), zone);
    ZonesChanged();
    zone->SetHandlesEnabled(true);
    zone->raise();
    if (IBoxFrameSet* fs = BoxFrameSet()) {
        fs->EditStart(zone);
        fs->FocusFrameSet();
    }
    return zone;
}

void TZadImage::DeleteZone(TZadZona* zone) {
    auto it = std::find(Zones.begin(), Zones.end(), zone);
    // A zone that is no longer in the list is ignored, and the pointer is not dereferenced before
    // this test.
    if (it == Zones.end()) return;
    RecordUndo("Click area / hot spot deletion");
    zone->BorderGroup()->SetMarked(true);
    zone->BorderGroup()->SetMarked(false);
    zone->BorderGroup()->ShowFrame(false);
    // Taken out of Zones before the delete, and ZonesChanged runs after both, because StoreZones
    // calls Entry on each zone in the list.
    Zones.erase(it);
    delete zone;
    ZonesChanged();
    if (CanFocus()) setFocus(Qt::OtherFocusReason);
    // The handles and the handlers run once more in place, under the
    // deletion's step: one undo brings the area back.
    refreshingInPlace_ = true;
    BorderGroup()->SetDragging(true);
    BorderGroup()->SetDragging(false);
    refreshingInPlace_ = false;
}

void TZadImage::DeleteSelectedZone() {
    TZadZona* zone = SelectedZone();
    if (!zone) return;
    DeleteZone(zone);
    if (IBoxFrameSet* fs = BoxFrameSet()) {
        // The edited object may have been the zone just deleted, so the picture takes its place.
        fs->EditStart(this);
        fs->MarkModified();
        fs->FocusFrameSet();
    }
}

TZadZona* TZadImage::FindZoneBySlot(int slot) const {
    for (TZadZona* zone : Zones)
        if (zone->Slot == slot) return zone;
    return nullptr;
}

TZadZona* TZadImage::SelectedZone() const {
    for (TZadZona* zone : Zones)
        if (zone->Selected()) return zone;
    return nullptr;
}

int TZadImage::SelectedZoneSlot() const {
    const TZadZona* zone = SelectedZone();
    return zone ? zone->Slot : -1;
}

void TZadImage::SetFreeLink(TOKWoggetto* link) {
    // Only a free picture carries its own link. One placed in text gets its link from the box that
    // holds it, as UpdateImageLink shows.
    if (!Free) {
        ShowError("Not implemented still...");
        return;
    }
    LinkObject = link;
    if (link)
        if (TOKWtesto* text = PageText()) link->IsContainedIn(text);
}

void TZadImage::ShowZoneFrames(bool show) {
    for (TZadZona* zone : Zones) zone->SetHandlesEnabled(show);
}

void TZadImage::SetSelected(bool value) {
    TZadVisual::SetSelected(value);
    ShowZoneFrames(value);
    // Selected through a click on one of its areas: the area stays the
    // control being edited.
    if (value)
        if (TZadZona* zone = SelectedZone(); zone && !ReadOnly() && !Locked())
            if (IFrameSetSelection* fs = GetFrameSet()) fs->EditStart(zone);
}

void TZadImage::SetReadOnly(bool value) {
    const bool changed = value != ReadOnly();
    TZadVisual::SetReadOnly(value);
    for (TZadZona* zone : Zones) {
        zone->SetReadOnly(value || Locked());
        zone->setCursor(value || Locked() ? Qt::PointingHandCursor : Qt::SizeAllCursor);
    }
    if (parentWidget() && isVisible()) {
        // The tooltip and cursor depend on the read-only state, so the link is resolved and both
        // are rebuilt.
        LinkObject = nullptr;
        UpdateImageLink(*this);
    }
    if (changed) {
        // Entering read-only mode needs just a repaint, because PaintPicture starts the animation
        // itself; leaving it has to stop a running one.
        if (value)
            update();
        else
            StopAnimation();
    }
}

void TZadImage::SetAnimated(bool value) {
    TZadVisual::SetAnimated(value);
    if (!value) {
        StopAnimation();
        if (parentWidget()) NoPaint = true;
    }
}

void TZadImage::BeforeBoundsChange() {
    // A refresh in place changes no bounds: the command that asked for it
    // has recorded the one step its undo needs.
    if (!refreshingInPlace_) RecordUndo("Image resize");
    TZadVisual::BeforeBoundsChange();
}

void TZadImage::AfterBoundsChange() {
    if (object_) {
        // The old size must be read before the record is overwritten below, since it is the base
        // for scaling. When a picture 200 wide becomes 100 wide, a zone at left 40 belongs at 20.
        const int oldW = DisplayWidth(), oldH = DisplayHeight();
        for (TZadZona* zone : Zones) {
            const TZoneEntry e = ScaleZone(zone->Entry(), oldW, oldH, width(), height());
            zone->setGeometry(e.Left, e.Top, std::max<int>(e.Width, 0), std::max<int>(e.Height, 0));
        }
        // The scaled areas go into the record with the new size, or the
        // stored page keeps them where they stood on the old one.
        StoreZones();
        object_->Rec().Set<rec::pimg::Width>(rec::StoredPictureSize(width()));
        object_->Rec().Set<rec::pimg::Height>(rec::StoredPictureSize(height()));
    }
    TZadVisual::AfterBoundsChange();
}

void TZadImage::MovedFree() {
    if (!object_) return;
    RecordUndo("Image resize");
    TObjectRecord& r = object_->Rec();
    const int pw = PageClientWidth(), ph = PageClientHeight();
    // Only percentage positions are updated here; StoreToObject writes pixel positions.
    if (r.Byte(LeftInPercentAt))
        r.SetAt<std::int32_t>(LeftValueAt, ToPercent(x(), pw, r.At<std::int32_t>(LeftValueAt)));
    if (r.Byte(TopInPercentAt)) r.SetAt<std::int32_t>(TopValueAt, ToPercent(y(), ph, r.At<std::int32_t>(TopValueAt)));
    if (IsOpaque()) update();
    if (IFrameSetSelection* fs = GetFrameSet()) fs->EditStart(this);
}

void TZadImage::Activate() { FollowImageLink(*this); }

void TZadImage::DblClick() {
    FollowImageLink(*this);
    TZadVisual::DblClick();
}

bool TZadImage::CanPaste(const TClipFormat& format) const {
    return format == PictureClipFormat || format == ZoneClipFormat || format == ClassPictureClipFormat ||
           TRvClipboard::IsPictureFormat(format);
}

void TZadImage::PasteFromClipboard() {
    TRvClipboard& clip = RvClipboard();
    RecordUndo("Clipboard insertion");
    if (clip.HasFormat(PictureClipFormat)) return;  // accepted; nothing changes
    if (clip.HasFormat(ZoneClipFormat)) {
        TMemoryStream body;
        clip.GetStream(ZoneClipFormat, body);
        const std::optional<TZoneEntry> entry = DecodeZoneClip(body.Bytes());
        // A clip body that does not decode adds no zone.
        if (!entry) return;
        if (int(Zones.size()) >= MaxZones) {
            ShowInfo("No more areas available for this image.");
            return;
        }
        TZoneEntry e = *entry;
        // Shifted so that the copy does not exactly cover its source: a zone copied at (20, 30) is
        // pasted at (25, 35).
        e.Left = std::int16_t(e.Left + 5);
        e.Top = std::int16_t(e.Top + 5);
        TZadZona* zone = MakeZone(e, -1);
        Zones.insert(Zones.begin(), zone);
        ZonesChanged();
        zone->SetHandlesEnabled(true);
        zone->raise();
        if (IBoxFrameSet* fs = BoxFrameSet()) {
            fs->EditStart(zone);
            fs->FocusFrameSet();
        }
        return;
    }
    if (IBoxFrameSet* fs = BoxFrameSet()) {
        fs->ImageFromClipboard();
        Relayout(true);
    }
}

void TZadImage::CopyToClipboard() {
    StopAnimation();
    // A selected area takes precedence over the picture that contains it.
    if (TZadZona* zone = SelectedZone()) {
        TMemoryStream body(EncodeZoneClip(zone->Entry()));
        RvClipboard().PutStream(ZoneClipFormat, body);
        if (IFrameSetSelection* fs = GetFrameSet()) fs->EditStart(zone);
        return;
    }
    // Brings the record up to date with the widgets before the base class copies the picture.
    StoreToObject();
    TZadVisual::CopyToClipboard();
}

// ---- painting and animation ----

TOKWpicture* TZadImage::PictureToPaint() const {
    if (!object_) return nullptr;
    // The rollover picture replaces the normal one only while hovering and only if there is one.
    if (Hovering)
        if (TOKWpicture* hover = object_->GetRolloverPicture()) return hover;
    return object_->GetPicture();
}

bool TZadImage::IsOpaque() const {
    TOKWpicture* picture = PictureToPaint();
    return picture && !picture->Empty() && picture->IsOpaque();
}

// Drops the timer and the frame state together. PaintPicture creates both anew if its conditions
// still hold, so playback starts over.
void TZadImage::StopAnimation() {
    animationTimer_.reset();
    animation_.reset();
}

void TZadImage::DropPicture() {
    StopAnimation();
    // PaintPicture compares against this pointer, which must not outlive the picture it came from.
    shown_ = nullptr;
}

void TZadImage::AnimationStep() {
    if (!animation_) return;
    const int delay = animation_->NextFrame();
    update();
    // Each step arms the timer for the next one, so the chain ends once animation_ is gone. The
    // lower limit of 20 keeps a GIF with a frame delay of 0 from repainting without pause.
    animationTimer_ = CurrentClock().StartSingleShot(std::max(delay, 20), [this] { AnimationStep(); });
}

void TZadImage::PaintPicture(QPainter& painter) {
    TOKWpicture* picture = PictureToPaint();
    if (!picture || picture->Empty()) return;
    const QRect dest(0, 0, DisplayWidth() > 0 ? DisplayWidth() : width(),
                     DisplayHeight() > 0 ? DisplayHeight() : height());
    if (const TGifImage* gif = picture->Gif()) {
        // A different picture, such as the rollover one, must not go on with the frames of the
        // previous one.
        if (picture != shown_) StopAnimation();
        shown_ = picture;
        if (ReadOnly() && Animated() && gif->Frames.size() > 1) {
            // In preview a GIF of several frames runs on the program's clock.
            if (!animation_) {
                if (Page() && Page()->Hypertext() && !registeredWithCache_) {
                    Page()->Hypertext()->AddImageControl(this);
                    registeredWithCache_ = true;
                }
                animation_ = std::make_unique<TOKWpictureDisplay>();
                animation_->SetPicture(picture);
                // A delay of 0 leaves the first step to the clock, and this paint draws the
                // current image just below.
                animationTimer_ = CurrentClock().StartSingleShot(0, [this] { AnimationStep(); });
            }
            painter.drawImage(dest, animation_->CurrentImage());
            return;
        }
        painter.drawImage(dest, gif->FirstImage());
        return;
    }
    // Still pictures are remembered too, so going back from a still rollover picture to an
    // animated GIF counts as a change and restarts it.
    shown_ = picture;
    if (!picture->Image().isNull()) painter.drawImage(dest, picture->Image());
}

void TZadImage::paintEvent(QPaintEvent*) {
    if (NoPaint || !isVisible() || !parentWidget()) return;
    QPainter painter(this);
    PaintPicture(painter);
    // Looks for the link again at each paint as long as none has been found.
    if (!LinkObject) UpdateImageLink(*this);
}

void TZadImage::enterEvent(QEnterEvent* event) {
    TZadVisual::enterEvent(event);
    if (Free) {
        // A free picture's link is read from its record again each time the pointer enters.
        LinkObject = nullptr;
        UpdateImageLink(*this);
    }
    if (Selected() || !object_ || !object_->GetRolloverPicture() || !QApplication::activeWindow()) return;
    Hovering = true;
    InvalidateThroughParents(this, rect());
}

void TZadImage::leaveEvent(QEvent* event) {
    TZadVisual::leaveEvent(event);
    // With the pointer gone there is no position for AddZone to use; -1 stands for that.
    LastMouseX = LastMouseY = -1;
    if (!Hovering || Selected()) return;
    Hovering = false;
    InvalidateThroughParents(this, rect());
}

// ---- free routines ----

TOKWoggetto* UpdateImageLink(TZadImage& image) {
    TOKWoggetto* object = image.Object();
    if (!object) return nullptr;
    // An already resolved link is kept; callers that need a fresh lookup set LinkObject to null
    // first.
    if (!image.LinkObject) {
        if (image.Free) {
            const std::int32_t ref = object->Rec().Get<rec::pimg::Link>();
            if (TOKWtesto* text = image.PageText(); text && ref != -1) image.LinkObject = text->GetObjectByRef(ref);
        } else if (TOKWboxView* box = image.HoldingBox()) {
            image.LinkObject = box->LinkOfObject(&image, object);
        }
    }
    TOKWoggetto* link = image.LinkObject;
    if (link)
        image.setCursor(image.ReadOnly() || image.Locked() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    else
        image.unsetCursor();
    std::string name = object->Rec().GetStr<rec::pimg::AltText>();
    if (!image.ReadOnly()) {
        const TMemoryStream* second = object->SecondBlock();
        // While editing, the tooltip also shows the second block's text from its sixth byte on; a
        // block of five bytes or fewer adds nothing.
        if (second && second->Bytes().size() > 5) name += "\r\n----------\r\n" + second->Bytes().substr(5);
        if (link) {
            std::string description = link->GetDescription();
            if (!description.empty()) {
                // The name goes before the bar as well as at the end. Description "Page 2|Details"
                // with alternative text "Map" becomes "Page 2 - Map|Details - Map"; without a bar,
                // "Page 2" becomes "Page 2 - Map".
                name = " - " + name;
                const std::size_t bar = description.find('|');
                if (bar != std::string::npos) description.insert(bar, name);
                name = description + name;
            }
        }
    }
    image.setToolTip(Hint(name));
    return link;
}

void FollowImageLink(TZadImage& image) {
    // Goes through UpdateImageLink so that a link not yet resolved is looked up before it is
    // posted.
    if (TOKWoggetto* link = UpdateImageLink(image))
        if (IBoxFrameSet* fs = image.BoxFrameSet()) fs->PostLink(link, image.HoldingBox());
}

void SetImageZoom(TZadImage& image, int percent) {
    TOKWoggetto* object = image.Object();
    if (!object) return;
    TTextPos pos;
    if (!image.Free) {
        TOKWboxView* box = image.HoldingBox();
        if (!box) return;
        box->FindObjectPos(&image, object, pos);
        // A picture not found in its box is left alone, before any undo step is taken.
        if (pos.ParaIndex < 0) return;
    }
    TimBackup::Create(image, bmUndo, "Image resize");
    TObjectRecord& r = object->Rec();
    if (TOKWoggetto* source = object->GetImage()) {
        const std::int16_t nw = source->Rec().Get<rec::image::Width>();
        // The natural size is copied from the source again only when the width differs.
        if (nw != r.Get<rec::pimg::NaturalWidth>()) {
            r.Set<rec::pimg::NaturalWidth>(nw);
            r.Set<rec::pimg::NaturalHeight>(source->Rec().Get<rec::image::Height>());
        }
        // The percentage applies to the natural size, not the current one, so repeating a zoom
        // does not add up: 50 percent of a natural width of 400 stays 200.
        r.Set<rec::pimg::Width>(rec::StoredPictureSize(PercentOf(r.Get<rec::pimg::NaturalWidth>(), percent)));
        r.Set<rec::pimg::Height>(rec::StoredPictureSize(PercentOf(r.Get<rec::pimg::NaturalHeight>(), percent)));
    } else {
        // Without a source image there is no natural size to scale, so the percentage is ignored.
        r.Set<rec::pimg::Width>(100);
        r.Set<rec::pimg::Height>(100);
    }
    image.resize(r.Get<rec::pimg::Width>(), r.Get<rec::pimg::Height>());
    // Only a picture placed in text affects the layout around it.
    if (!image.Free) image.Relayout(false);
    if (IFrameSetSelection* fs = image.GetFrameSet()) fs->EditStart(&image);
}

}  // namespace tavora
