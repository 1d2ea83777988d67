// The image of a page (object kind immagineNew): its picture at the size
// stored in the object, a hover picture, GIF animation in preview, the link
// it follows, and up to 30 click zones, each a child control that can be
// moved, resized, linked, copied, pasted and deleted.
#pragma once

#include <cstdint>
#include <vector>

#include "document/uOKWpicture.h"
#include "editor/uOKWzone.h"
#include "editor/widgets/uOKWvisu.h"
#include "platform/Clock.h"

namespace tavora {

class TZadImage;

// One click zone: it paints nothing itself and shows through its dotted
// frame (while its image is selected) and its handles.
class TZadZona : public TDragCustomControl {
    Q_OBJECT
public:
    explicit TZadZona(TZadImage* image);
    bool IsOpaque() const override { return false; }

    TZadImage* Image() const;
    // Index of its entry in the image's 30-entry table.
    std::int32_t Slot = -1;
    // The reference and its mark as stored (used when the page text has no
    // such object); 0 and 0 without link.
    std::int32_t LinkRef = 0, LinkMark = 0;
    TOKWoggetto* LinkObject = nullptr;
    bool AfterDblClick = false, Clicked = false, HintSet = false;
    bool Moving = false, Pressed = false;
    QPoint PressPoint, MoveStart;

    // -1 (or nullptr) removes the link; another object becomes a local
    // object of the page text and its description the hint.
    void SetLink(TOKWoggetto* link);
    void FollowLink();
    // The entry as it would be stored.
    TZoneEntry Entry() const;
    void MoveToFront();
    void MoveToBack();

    void BeforeBoundsChange() override;
    void AfterBoundsChange() override;
    void SetSelected(bool value) override;

    void MouseDown(Qt::MouseButton button, QPoint point);
    void MouseMove(QPoint point);
    void MouseUp(Qt::MouseButton button, QPoint point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override {}
    bool TellsFrameSet() const override { return false; }
};

class TZadImage : public TZadVisual, public IImageControl {
    Q_OBJECT
public:
    explicit TZadImage(TOKWpage* page);
    ~TZadImage() override;
    const char* ClassName() const override { return "TZadImage"; }

    // ---- TZadVisual ----
    void LoadObject() override;
    void RefreshFromObject() override;
    void StoreToObject() override;
    void SetAvailableWidth(std::int32_t width) override;
    void Activate() override;
    void DblClick() override;
    void CopyToClipboard() override;
    bool CanPaste(const TClipFormat& format) const override;
    void PasteFromClipboard() override;
    bool IsOpaque() const override;
    bool UndoKeepsRecordOnly() const override { return true; }
    int SelectedZoneSlot() const override;
    QWidget* ZoneBySlot(int slot) override { return FindZoneBySlot(slot); }

    void SetReadOnly(bool value) override;
    void SetAnimated(bool value) override;
    void SetSelected(bool value) override;
    void BeforeBoundsChange() override;
    void AfterBoundsChange() override;

    // ---- IImageControl ----
    const TOKWpicture* ShownPicture() const override { return shown_; }
    void StopAnimation() override;
    void DropPicture() override;

    // ---- zones ----
    // In list order: the last element is entry 0 of the table and the
    // topmost control.
    std::vector<TZadZona*> Zones;
    // A new zone at the last mouse point; nullptr (and a message) when the
    // image has 30 already.
    TZadZona* AddZone();
    void DeleteZone(TZadZona* zone);
    void DeleteSelectedZone();
    TZadZona* FindZoneBySlot(int slot) const;
    // Writes the areas' links and rectangles into the record's table (the
    // last list element as entry 0) and numbers their slots anew.
    void StoreZones();
    // After any change to an area (added, pasted, deleted, moved, resized,
    // linked, re-ordered): the page keeps the record, not the controls, so
    // a change left in the controls alone is undone as soon as the page is
    // stored, saved or shown again.
    void ZonesChanged();
    TZadZona* SelectedZone() const;

    // ---- links ----
    // A free image's link (nullptr: none); an inline image takes its link
    // from the text and refuses.
    void SetFreeLink(TOKWoggetto* link);
    TOKWoggetto* LinkObject = nullptr;
    bool Hovering = false;
    bool NoPaint = false;

    // The display size in the record.
    int DisplayWidth() const;
    int DisplayHeight() const;
    // The animation: whether a GIF of several frames runs, and one step.
    bool Animating() const { return animation_ != nullptr; }
    void AnimationStep();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void MovedFree() override;

private:
    friend class TZadZona;
    // Set while the handles run a drag start and end in place.
    bool refreshingInPlace_ = false;
    TOKWpicture* PictureToPaint() const;
    void PaintPicture(QPainter& painter);
    void ShowZoneFrames(bool show);
    TZadZona* MakeZone(const TZoneEntry& entry, int slot);
    void RecordUndo(const std::string& caption);

    const TOKWpicture* shown_ = nullptr;
    std::unique_ptr<TOKWpictureDisplay> animation_;
    TClockTimerPtr animationTimer_;
    bool registeredWithCache_ = false;
};

// Finds and caches the image's link and sets its cursor and hint; the link
// or nullptr.
TOKWoggetto* UpdateImageLink(TZadImage& image);
// Follows the image's link through the frameset.
void FollowImageLink(TZadImage& image);
// Display size = percent of the natural size.
void SetImageZoom(TZadImage& image, int percent);

}  // namespace tavora
