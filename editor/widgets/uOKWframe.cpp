/*
 * Draws and edits a tree of nested page frames: a frame holds either one page or a row or column
 * of child frames with splitters between them. Each frame keeps its stored settings in Record;
 * ApplyLayout turns them into widget state, LayoutChildren turns recorded sizes into geometry, and
 * RecordCurrentSize goes the other way after a drag. Dragging a striped bar splits a frame, and
 * squeezing a child with its splitter deletes it. BuildFromLayoutTree creates the widgets without
 * pages or final geometry, so a layout pass and ShowStoredPages or LoadStoredPages have to follow.
 * The free functions at the end run one action over the pages of a whole tree.
 */
#include "editor/widgets/uOKWframe.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/widgets/uDragCustom.h"
#include "foundation/uMessageText.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/AlignLayout.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// A stored colour (0x00BBGGRR, system colours with the high byte 0x80) as
// the splitters paint it.
QColor FrameColor(std::uint32_t value, const QPalette& palette) {
    // System colours are not told apart: whichever one is stored, the palette's button colour is
    // used.
    if ((value & 0xFF000000u) == 0x80000000u) return palette.color(QPalette::Button);
    // Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0x000000FF gives (255,
    // 0, 0), pure red.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// A frame without a splitter on one side passes null, which is ignored. The background must be
// auto-filled, or the palette's window colour would not be painted.
void PaintSplitter(TOKWSplit* split, std::uint32_t color) {
    if (!split) return;
    QPalette pal = split->palette();
    pal.setColor(QPalette::Window, FrameColor(color, pal));
    split->setPalette(pal);
    split->setAutoFillBackground(true);
}

// Runs f and swallows whatever it throws, so the statements after the call still run.
// LayoutChildren depends on this to clear its layingOut_ flag after a failure.
template <typename F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        // Errors while showing a page or laying out leave the frame as it is.
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TOKWFramePanel

TOKWFramePanel::TOKWFramePanel(QWidget* parent) : QWidget(parent) {
    // The frame constructor casts layout() back to AlignLayout to add its name panel, so this
    // layout must stay of that type.
    auto* layout = new AlignLayout(this);
    topPanel_ = new QWidget(this);
    leftPanel_ = new QWidget(this);
    SetAlign(topPanel_, alTop, false);
    SetAlign(leftPanel_, alLeft, false);
    // The two panels start empty and hidden. They exist as targets for the striped bars: a drag
    // sizes the panel, and its size at the end tells how far the user pulled.
    topPanel_->resize(0, 0);
    leftPanel_->resize(0, 0);
    topPanel_->hide();
    leftPanel_->hide();
    layout->AddWidget(topPanel_);
    layout->AddWidget(leftPanel_);
    topBar_ = new TTigerSplit(this);
    leftBar_ = new TTigerSplit(this);
    topBar_->SetTargetControl(topPanel_);
    leftBar_->SetTargetControl(leftPanel_);
    layout->AddWidget(topBar_);
    layout->AddWidget(leftBar_);
    topBar_->resize(topBar_->width(), barWidth_);
    leftBar_->resize(barWidth_, leftBar_->height());
    topBar_->SetTigerBevel(tigerBevel_);
    leftBar_->SetTigerBevel(tigerBevel_);
    topBar_->OnBeginSplit = [this](QObject*) { SplitBegin(); };
    leftBar_->OnBeginSplit = [this](QObject*) { SplitBegin(); };
    topBar_->OnEndSplit = [this](QObject*) { TopSplitEnd(); };
    leftBar_->OnEndSplit = [this](QObject*) { LeftSplitEnd(); };
    ArrangeBars();
}

TOKWFramePanel::~TOKWFramePanel() = default;

// Settings go down one level from here: to the root frame if this panel has one, otherwise to the
// direct children. Each receiver passes them on to its own.
std::vector<TOKWFramePanel*> TOKWFramePanel::SettingTargets() const {
    if (rootFrame_) return {rootFrame_};
    return {children_.begin(), children_.end()};
}

void TOKWFramePanel::SetReadOnly(bool value) {
    readOnly_ = value;
    for (TOKWFramePanel* p : SettingTargets()) p->SetReadOnly(value);
    ArrangeBars();
}

void TOKWFramePanel::SetAnimated(bool value) {
    animated_ = value;
    for (TOKWFramePanel* p : SettingTargets()) p->SetAnimated(value);
}

void TOKWFramePanel::SetShowFramesOnly(bool value) {
    framesOnly_ = value;
    for (TOKWFramePanel* p : SettingTargets()) p->SetShowFramesOnly(value);
}

void TOKWFramePanel::SetShowFrameMargins(bool value) {
    frameMargins_ = value;
    for (TOKWFramePanel* p : SettingTargets()) p->SetShowFrameMargins(value);
}

void TOKWFramePanel::SetLineStep(int value) {
    // An unchanged value stops here and is not passed down, so a descendant that differs keeps its
    // own step until a new value comes.
    if (value < 1 || value == lineStep_) return;
    lineStep_ = value;
    topBar_->SetLineStep(value);
    leftBar_->SetLineStep(value);
    for (TOKWFramePanel* p : SettingTargets()) p->SetLineStep(value);
    update();
}

void TOKWFramePanel::SetTigerBevel(TBevelCut value) {
    tigerBevel_ = value;
    topBar_->SetTigerBevel(value);
    leftBar_->SetTigerBevel(value);
    for (TOKWFramePanel* p : SettingTargets()) p->SetTigerBevel(value);
}

void TOKWFramePanel::SetBarWidth(int value) {
    barWidth_ = value;
    topBar_->resize(topBar_->width(), value);
    leftBar_->resize(value, leftBar_->height());
    // The bars were resized by hand, so the aligned widgets beside them must be placed again.
    Realign(this);
    for (TOKWFramePanel* p : SettingTargets()) p->SetBarWidth(value);
}

void TOKWFramePanel::SetBarMode(TFrameBarMode mode) {
    if (mode == barMode_) return;
    barMode_ = mode;
    ArrangeBars();
}

// Shows the bars that fit the mode, and none in read-only display, then realigns because a hidden
// bar gives its room back. It has to run after a change to readOnly_ or barMode_, since neither
// field acts on its own.
void TOKWFramePanel::ArrangeBars() {
    topPanel_->hide();
    leftPanel_->hide();
    const bool both = barMode_ == TFrameBarMode::Both;
    topBar_->setVisible(!readOnly_ && (barMode_ == TFrameBarMode::Top || both));
    leftBar_->setVisible(!readOnly_ && (barMode_ == TFrameBarMode::Left || both));
    Realign(this);
}

void TOKWFramePanel::InheritProps(TOKWFramePanel& source) {
    // Written straight to the field and before ApplyLayout, which reads it to choose the spacing
    // and to decide whether splitters move. ApplyLayout gets false because the new frame has no
    // final geometry yet.
    readOnly_ = source.readOnly_;
    if (auto* frame = dynamic_cast<TOKWFrame*>(this)) frame->ApplyLayout(false);
    SetAnimated(source.animated_);
    SetShowFramesOnly(source.framesOnly_);
    SetShowFrameMargins(source.frameMargins_);
    SetLineStep(source.lineStep_);
    SetBarWidth(source.barWidth_);
    setToolTip(source.toolTip());
    // The source's top panel supplies the hint for both bars and both panels, so the four always
    // agree after this call.
    const QString hint = source.topPanel_->toolTip();
    for (QWidget* w : {topPanel_, leftPanel_, static_cast<QWidget*>(topBar_), static_cast<QWidget*>(leftBar_)})
        w->setToolTip(hint);
    ArrangeBars();
}

void TOKWFramePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(QPen(Qt::black, 0));
    // The rectangle is one pixel smaller each way because drawRect puts its right and bottom lines
    // just outside the given size; at full size they would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------
// TOKWFrame

TOKWFrame::TOKWFrame(QWidget* parent, TOKWCustomFrameSet* frameSet) : TOKWFramePanel(parent), frameSet_(frameSet) {
    busy_ = true;
    // A frame starts with a fresh identity. AddChild later writes the parent's identity into the
    // child's record, which is how the stored form links the two.
    Record = TFrameLayoutRecord::NewFrame(NewFrameIdentity());
    namePanel_ = new TNoBgPaintPanel(this);
    SetAlign(namePanel_, alClient, false);
    static_cast<AlignLayout*>(layout())->AddWidget(namePanel_);
    namePanel_->SetCaption(MessageText(Record.Name()));
    namePanel_->OnMyClick = [this](QObject*) {
        if (frameSet_) frameSet_->SelectFrame(this);
    };
    // The name panel is the area that pages and child frames lie in, so its resize, not the
    // frame's own, is what triggers LayoutChildren in eventFilter.
    namePanel_->installEventFilter(this);
    if (frameSet_) barWidth_ = frameSet_->BarWidth();
    busy_ = false;
}

TOKWFrame::~TOKWFrame() {
    // Pages go before the panels they lie in, so that the page can still
    // reach its frame while it closes.
    FreePage();
    // The panel is a child widget and is deleted later by the base class. Its last events must not
    // reach a frame that is already taken apart.
    namePanel_->removeEventFilter(this);
}

bool TOKWFrame::InFrameSetDirectly() const { return parentFrame_ == nullptr; }

void TOKWFrame::SelectFrame() {
    if (frameSet_) frameSet_->SelectFrame(this);
}

bool TOKWFrame::eventFilter(QObject* watched, QEvent* event) {
    // RelayoutTree sets resizeSuspended_ while it places a whole tree, so that the resizes it
    // causes do not start further layouts. The event is still handed to the base class and not
    // consumed.
    if (watched == namePanel_ && event->type() == QEvent::Resize && !resizeSuspended_) LayoutChildren();
    return TOKWFramePanel::eventFilter(watched, event);
}

// ---- settings ----

void TOKWFrame::SetReadOnly(bool value) {
    readOnly_ = value;
    if (page_) page_->SetReadOnly(value);
    for (TOKWFrame* child : children_) child->SetReadOnly(value);
    ArrangeBars();
    // The spacing depends on the read-only state, so the children must be laid out again: a stored
    // spacing of 0 takes 3 pixels while editing and none in read-only display.
    Guarded([&] { ApplyLayout(true); });
}

void TOKWFrame::SetAnimated(bool value) {
    animated_ = value;
    if (page_) page_->SetAnimated(value);
    for (TOKWFrame* child : children_) child->SetAnimated(value);
}

void TOKWFrame::SetShowFramesOnly(bool value) {
    framesOnly_ = value;
    if (page_ && value) page_->SetFramesOnly(true);
    for (TOKWFrame* child : children_) child->SetShowFramesOnly(value);
}

void TOKWFrame::SetShowFrameMargins(bool value) {
    frameMargins_ = value;
    for (TOKWFrame* child : children_) child->SetShowFrameMargins(value);
    // The margin becomes part of the frame's geometry: Split reads it back and starts new children
    // at that offset.
    if (Tag == 0) namePanel_->SetMargin(value ? 10 : 0);
}

// ---- pages ----

TOKWpage* TOKWFrame::NewPage() {
    TOKWpage* page = frameSet_ ? frameSet_->MakePage(namePanel_, this) : nullptr;
    // Without a frameset there is nothing to make a page, so callers must be ready for null.
    if (!page) return nullptr;
    page->PopupMenu = PopupMenu;
    page->SetReadOnly(readOnly_);
    page->SetAnimated(animated_);
    if (framesOnly_) page->SetFramesOnly(true);
    page->SetScrollBarMode(scrollMode_);
    if (!framesOnly_) page->setFrameShape(Record.Get<frec::Border>() == 0 ? QFrame::NoFrame : QFrame::Box);
    page->setVisible(!framesOnly_);
    return page;
}

void TOKWFrame::PlacePage() {
    if (page_) page_->setGeometry(ContentRect());
}

void TOKWFrame::FreePage() {
    if (!page_) return;
    TOKWpage* page = page_;
    // The pointer is cleared before the page is told to close, so code that calls back into this
    // frame meanwhile finds no page instead of one about to be deleted. Unsaved work is dropped
    // here; a caller that wants it kept must commit first.
    page_ = nullptr;
    if (frameSet_) frameSet_->ClearActiveIfInside(page);
    Guarded([&] { page->Abandon(); });
    delete page;
}

// Gives the page away without closing it. It stays a child widget of this frame's name panel until
// AdoptPage moves it, so deleting this frame before that would delete the page too.
TOKWpage* TOKWFrame::TakePage() {
    TOKWpage* page = page_;
    page_ = nullptr;
    return page;
}

void TOKWFrame::AdoptPage(TOKWpage* page) {
    // The page already here is abandoned and deleted first. Passing null therefore just empties
    // the frame.
    FreePage();
    page_ = page;
    if (!page) return;
    page->setParent(namePanel_);
    page->Frame = this;
    PlacePage();
    // A diagram shows frame names only; a page shown there would hide the
    // name and take the clicks that select the frame.
    page->setVisible(!framesOnly_);
}

void TOKWFrame::ShowPage(TOKWtesto* text) {
    // A page that already shows this text is kept, with its edits. Null never matches, so
    // ShowPage(nullptr) always builds a new page, which is how Split fills a new frame.
    if (page_ && text && page_->DocText == text) return;
    Guarded([&] {
        if (page_) {
            // The frameset decides what happens to edits in the outgoing page: saved with
            // SaveOnExit, dropped otherwise. This must come before FreePage, which abandons the
            // page in any case.
            if (frameSet_ && frameSet_->SaveOnExit())
                page_->Commit();
            else
                page_->Abandon();
        }
    });
    FreePage();
    Guarded([&] {
        page_ = NewPage();
        if (!page_) return;
        PlacePage();
        if (!framesOnly_) page_->Open(text);
        // Open runs after NewPage has applied the read-only state, so the state is set once more
        // on the opened page, and the page is placed again.
        page_->SetReadOnly(readOnly_);
        PlacePage();
    });
}

TOKWtesto* TOKWFrame::GetPageText() const { return page_ ? page_->WorkText : nullptr; }

void TOKWFrame::ShowStoredPages() {
    if (HasChildFrames()) {
        for (TOKWFrame* child : children_) child->ShowStoredPages();
        return;
    }
    TOKWset* set = frameSet_ ? frameSet_->LinkedOKWset() : nullptr;
    const std::int32_t number = Record.Get<frec::PageNumber>();
    // A negative number means no page. Otherwise only the low 24 bits pick the object: 0x01000005
    // looks up number 5.
    auto* text =
        set && number >= 0 ? dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, number & 0xFFFFFF)) : nullptr;
    // A slot that is marked free counts as no page, and the frame then gets an empty one.
    if (text && text->IsFree()) text = nullptr;
    ShowPage(text);
}

// Loads the tree in two passes that must run in order. Step 1 replaces each leaf's page and gives
// it the background of its text; step 2 opens the text in the page that step 1 made. A diagram
// stops after step 1, because it shows names and not contents.
void TOKWFrame::LoadStoredPages(int step) {
    if (HasChildFrames()) {
        for (TOKWFrame* child : children_) child->LoadStoredPages(step);
        return;
    }
    TOKWset* set = frameSet_ ? frameSet_->LinkedOKWset() : nullptr;
    const std::int32_t number = Record.Get<frec::PageNumber>();
    auto* text =
        set && number >= 0 ? dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, number & 0xFFFFFF)) : nullptr;
    if (text && text->IsFree()) text = nullptr;
    Guarded([&] {
        if (step == 1) {
            if (page_) {
                if (frameSet_ && frameSet_->SaveOnExit())
                    page_->Commit();
                else
                    page_->Abandon();
            }
            FreePage();
            page_ = NewPage();
            PlacePage();
            if (page_ && text) page_->SetBackground(text);
        } else if (step == 2 && page_ && !framesOnly_) {
            page_->Open(text);
            page_->SetReadOnly(readOnly_);
            PlacePage();
        }
    });
}

void TOKWFrame::ClearStoredPages(bool clearNumbers) {
    if (HasChildFrames()) {
        for (TOKWFrame* child : children_) child->ClearStoredPages(clearNumbers);
        return;
    }
    // With clearNumbers false the record keeps its page number, so a later ShowStoredPages brings
    // the same page back.
    if (clearNumbers) Record.Set<frec::PageNumber>(-1);
    FreePage();
    Guarded([&] {
        page_ = NewPage();
        PlacePage();
        if (page_ && !framesOnly_) page_->Open(nullptr);
    });
}

void TOKWFrame::ReplacePageNumber(std::int32_t oldNumber, std::int32_t newNumber) {
    if (HasChildFrames()) {
        for (TOKWFrame* child : children_) child->ReplacePageNumber(oldNumber, newNumber);
        return;
    }
    // The whole number is compared, without the 24-bit mask used for lookups, so a number with
    // higher bits set does not match its plain form.
    if (Record.Get<frec::PageNumber>() == oldNumber) Record.Set<frec::PageNumber>(newNumber);
}

// ---- layout ----

QSize TOKWFrame::GetPageExtent() const {
    int w = width(), h = height();
    // isVisibleTo asks whether the bar would show once this frame does. Plain visibility would be
    // false for a frame not yet on screen, and the extent would come out too large.
    if (leftBar_->isVisibleTo(const_cast<TOKWFrame*>(this))) w -= leftBar_->width();
    if (topBar_->isVisibleTo(const_cast<TOKWFrame*>(this))) h -= topBar_->height();
    return QSize(std::max(w, 0), std::max(h, 0));
}

QRect TOKWFrame::ContentRect() const { return namePanel_->contentsRect(); }

void TOKWFrame::ApplyAlignOfKind() {
    switch (FrameAlignOfKind(Record.Get<frec::Kind>())) {
        case TFrameAlign::Top: SetAlign(this, alTop, false); break;
        case TFrameAlign::Left: SetAlign(this, alLeft, false); break;
        case TFrameAlign::Client: SetAlign(this, alClient, false); break;
        case TFrameAlign::None: SetAlign(this, alNone, false); break;
    }
}

void TOKWFrame::ApplyLayout(bool relayout) {
    // A parent identity of -1 marks the root, whose name is not shown. The framesOnly_ branch
    // below sets the caption again for a childless frame, so a lone root is still labelled in a
    // diagram.
    const bool root = Record.Get<frec::ParentIdentity>() == -1;
    namePanel_->SetCaption(root ? QString() : MessageText(Record.Name()));
    const std::uint32_t color = Record.Get<frec::Color>();
    PaintSplitter(ownSplitter_, color);
    PaintSplitter(precedingSplitter_, color);
    if (!HasChildFrames() && page_) {
        if (framesOnly_) {
            page_->setFrameShape(QFrame::Box);
            namePanel_->SetCaption(MessageText(Record.Name()));
        } else {
            page_->setFrameShape(Record.Get<frec::Border>() == 0 ? QFrame::NoFrame : QFrame::Box);
        }
        page_->update();
    }
    // Read-only display keeps splitters the layout says may not move; while
    // editing every splitter moves.
    const bool resizable = Record.Get<frec::Resizable>() != 0;
    if (ownSplitter_) ownSplitter_->SetSizeable(!readOnly_ || resizable);
    // This splitter is also the previous frame's own one, so read-only display may only lock it
    // here, not free it. SetReadOnly and BuildFromLayoutTree visit children front to back, so the
    // lock comes after the previous frame's setting and wins: one fixed neighbour is enough.
    if (precedingSplitter_ && readOnly_ && !resizable) precedingSplitter_->SetSizeable(false);
    if (precedingSplitter_ && !readOnly_) precedingSplitter_->SetSizeable(true);
    scrollMode_ = Record.Get<frec::Scrolling>() ? 3 : 0;
    if (!HasChildFrames() && page_) page_->SetScrollBarMode(scrollMode_);
    const int spacing = Record.Get<frec::Spacing>();
    // While editing, the gap is at least 3 pixels so that the splitter can be grabbed: a stored 0
    // becomes 3, a stored 5 stays 5. The record itself is not changed.
    spacingInUse_ = readOnly_ ? spacing : std::max(spacing, 3);
    for (TOKWFrame* child : children_)
        if (child->ownSplitter_) child->ownSplitter_->resize(spacingInUse_, spacingInUse_);
    // Without relayout the new spacing is only noted; the caller must lay the tree out before the
    // gaps on screen match it.
    if (relayout) Guarded([&] { LayoutChildren(); });
}

void TOKWFrame::RelayoutTree() {
    if (!HasChildFrames()) {
        PlacePage();
        return;
    }
    // Only a call on a frame without a parent suspends resize handling, and it does so for the
    // whole tree. The frames are then laid out once from the top down, each parent before its
    // children, because a child divides the area its parent has just given it.
    const bool outer = !parentFrame_;
    std::vector<TOKWFrame*> all;
    if (outer) CollectFrames(this, all);
    for (TOKWFrame* f : all) f->resizeSuspended_ = true;
    LayoutChildren();
    for (TOKWFrame* child : children_) child->RelayoutTree();
    if (outer)
        for (TOKWFrame* f : all) f->resizeSuspended_ = false;
}

void TOKWFrame::LayoutChildren() {
    // Placing children can resize panels and lead back here; the nested call returns at once and
    // the running pass finishes the work.
    if (layingOut_) return;
    if (!HasChildFrames()) {
        PlacePage();
        return;
    }
    layingOut_ = true;
    Guarded([&] {
        const QRect area = ContentRect();
        const int n = int(children_.size());
        const int s = spacingInUse_;
        // Splitters lie between frames, so there is one fewer than there are children: three
        // frames with a spacing of 3 use 6 pixels, and 294 of a 300-pixel area are left to share.
        const int bars = s * (n - 1);
        // The first child's mode decides for the whole row: Top places the children side by side,
        // Left stacks them. Children of one parent must therefore agree, and Split refuses a cut
        // in the other direction.
        const TFrameBarMode mode = children_.front()->SizeBarMode();
        const bool across = mode == TFrameBarMode::Top;
        const bool down = mode == TFrameBarMode::Left;
        const int extent = across ? area.width() - bars : down ? area.height() - bars : 100;
        std::vector<TFrameLayoutRecord*> records;
        for (TOKWFrame* child : children_) records.push_back(&child->Record);
        const std::vector<std::int32_t> sizes = LayoutChildSizes(extent, records);
        int pos = across ? area.left() : area.top();
        const int end = across ? area.left() + area.width() : area.top() + area.height();
        for (int i = 0; i < n; ++i) {
            TOKWFrame* child = children_[std::size_t(i)];
            // The last frame ignores its computed size and absorbs rounding. In a 203-pixel area
            // with spacing 3, a first frame of 50 puts the splitter at 50 and the second frame at
            // 53, where it gets the remaining 150.
            const bool last = i == n - 1;
            // The rest frame takes what the others leave.
            int size = last ? std::max(end - pos, 0) : std::max(sizes[std::size_t(i)], 0);
            if (across)
                child->setGeometry(pos, area.top(), size, area.height());
            else if (down)
                child->setGeometry(area.left(), pos, area.width(), size);
            else
                child->setGeometry(area);
            if (!last && child->ownSplitter_) {
                if (across)
                    child->ownSplitter_->setGeometry(pos + size, area.top(), s, area.height());
                else if (down)
                    child->ownSplitter_->setGeometry(area.left(), pos + size, area.width(), s);
                // DeleteChild may have hidden this splitter, and frames created after it lie above
                // it, so it is shown and raised on each pass.
                child->ownSplitter_->show();
                child->ownSplitter_->raise();
            }
            pos += size + s;
        }
    });
    layingOut_ = false;
}

// Stores the size seen on screen, in the record's own terms. The splitters are taken off the
// parent's extent first, as in LayoutChildren: a 100-pixel frame beside one sibling in a 203-pixel
// area with spacing 3 is recorded as 100 of 200. The root has no parent to be measured against and
// is skipped.
void TOKWFrame::RecordCurrentSize() {
    TOKWFrame* parent = parentFrame_;
    if (!parent) return;
    const int bars = (int(parent->children_.size()) - 1) * spacingInUse_;
    const QRect area = parent->ContentRect();
    const TFrameBarMode mode = SizeBarMode();
    const bool across = mode == TFrameBarMode::Top;
    const int size = across ? width() : height();
    const int parentExtent = (across ? area.width() : area.height()) - bars;
    RecordFrameSize(Record, mode, size, parentExtent);
}

void TOKWFrame::SetSizeValue(std::int32_t value) {
    // The root fills the frameset, so the given value is ignored and it is recorded as 100
    // percent.
    if (!parentFrame_) {
        Record.Set<frec::Percent>(100);
        Record.Set<frec::SizeMode>(fsPercent);
        return;
    }
    // The value is read in the unit the frame already uses. A free frame has no size of its own,
    // so the call changes nothing there.
    const auto mode = Record.Get<frec::SizeMode>();
    if (mode == fsPercent)
        Record.Set<frec::Percent>(value);
    else if (mode == fsPixels)
        Record.Set<frec::Pixels>(value);
    else
        return;
    const auto& siblings = parentFrame_->children_;
    const bool anyPercent = std::any_of(siblings.begin(), siblings.end(), [this](TOKWFrame* f) {
        return f != this && f->Record.Get<frec::SizeMode>() == fsPercent;
    });
    // LayoutChildren gives the last frame what is left over, so a size set on it shows only if
    // another frame can give way. When no sibling is sized in percent, the first one is made free
    // for that purpose.
    if (!anyPercent && siblings.back() == this) siblings.front()->Record.Set<frec::SizeMode>(fsFree);
    parentFrame_->LayoutChildren();
}

// ---- the striped bars ----

void TOKWFrame::SplitBegin() {
    // The caret keeps blinking on its own clock; nothing to stop here.
    CaretTimerWasRunning = false;
}

// Ends a drag of the top bar (0) or the left bar (1). With a bar width of 8, a pull of 32 pixels
// counts as a click and 33 splits.
void TOKWFrame::BarDragEnded(int direction, int size) {
    QWidget* panel = direction == 0 ? topPanel_ : leftPanel_;
    // Small drags are taken for clicks: only more than 4 bar widths split.
    if (size > 4 * barWidth_) Split(direction, size);
    // The panel only measured the drag. It goes back to zero after Split has used the size, so the
    // next drag starts from nothing.
    panel->resize(direction == 0 ? panel->width() : 0, direction == 0 ? 0 : panel->height());
    if (frameSet_) {
        frameSet_->MarkModified();
        frameSet_->FrameSetChanged(this);
    }
    (direction == 0 ? topBar_ : leftBar_)->update();
}

void TOKWFrame::TopSplitEnd() { BarDragEnded(0, topPanel_->height()); }
void TOKWFrame::LeftSplitEnd() { BarDragEnded(1, leftPanel_->width()); }

// ---- editing the tree ----

void TOKWFrame::AddChild(TOKWFrame* child, int left, int size, int top) {
    // Prepares a child but does not put it into children_; the caller does that once the child is
    // complete. Until then LayoutChildren does not see it.
    child->InheritProps(*this);
    child->frameSet_ = frameSet_;
    child->parentFrame_ = this;
    if (frameSet_) {
        child->PopupMenu = frameSet_->MenuFrameChild;
        child->TablePopup = frameSet_->MenuTableChild;
    }
    // A size of 0 leaves the geometry alone, which BuildFromLayoutTree uses because it has already
    // placed the child.
    if (size > 0) child->setGeometry(left, top, size, size);
    child->hide();
    child->setParent(namePanel_);
    child->Record.Set<frec::ParentIdentity>(Record.Get<frec::Identity>());
    // Changing a widget's parent hides it in Qt, so it has to be shown again.
    child->show();
}

void TOKWFrame::MakeSplitter(TOKWFrame* child) {
    // The splitter lies in this frame's panel behind the child it resizes. The child's bar mode
    // must be set before this call, because the alignment below is taken from it.
    delete child->ownSplitter_;
    auto* split = new TOKWSplit(namePanel_);
    PaintSplitter(split, child->Record.Get<frec::Color>());
    split->SetMintargetlimit(std::uint32_t(std::max(barWidth_ / 2, 0)));
    split->SetMaxTargetLimit(std::uint32_t(std::max(barWidth_, 0)));
    split->OnBeginSplit = [this](QObject*) { SplitBegin(); };
    split->OnEndSplit = [this, split](QObject*) { SplitterMoved(split); };
    SetAlign(child, child->SizeBarMode() == TFrameBarMode::Top ? alLeft : alTop, false);
    split->SetTargetControl(child);
    split->resize(spacingInUse_, spacingInUse_);
    split->show();
    child->ownSplitter_ = split;
    // The splitter belongs to its frame: it goes when the frame goes.
    connect(child, &QObject::destroyed, split, &QObject::deleteLater);
}

bool TOKWFrame::Split(int direction, int size) {
    if (direction != 0 && direction != 1) return false;
    QPointer<QWidget> focused = QApplication::focusWidget();
    // size is measured from the frame's edge and the children start after the margin, so the first
    // part is size - m long: a drag of 80 with a margin of 10 gives 70.
    const int m = namePanel_->Margin();
    const bool top = direction == 0;
    // The root offering both bars keeps the one split along; the parts of a
    // split are sized across it.
    const TFrameBarMode along = top ? TFrameBarMode::Top : TFrameBarMode::Left;
    const TFrameBarMode parts = top ? TFrameBarMode::Left : TFrameBarMode::Top;
    if (!HasChildFrames()) {
        busy_ = true;
        if (!framesOnly_ && page_ && page_->Body && page_->Body->CanFocus()) page_->Body->setFocus();
        // A root that offered both bars settles on one direction with its first split, and its
        // kind is changed to match, so that the stored layout describes the same row or column.
        if (barMode_ == TFrameBarMode::Both) {
            barMode_ = along;
            Record.Set<frec::Kind>(top ? 1 : 0);
            ArrangeBars();
        }
        auto* first = new TOKWFrame(namePanel_, frameSet_);
        first->Record.Set<frec::Kind>(top ? 0 : 1);
        AddChild(first, m, size - m, m);
        first->SetSizeBarMode(parts);
        first->barMode_ = parts;
        MakeSplitter(first);
        first->ApplyLayout(true);
        first->ArrangeBars();
        first->ShowPage(nullptr);

        auto* rest = new TOKWFrame(namePanel_, frameSet_);
        rest->Record.Set<frec::Kind>(top ? 3 : 5);
        // The rest takes what the parts before it leave ("*").
        rest->Record.Set<frec::SizeMode>(fsFree);
        // The rest starts behind the first part and its splitter: with size 80 and spacing 3 that
        // is 83. The 3 is a placeholder length until LayoutChildren runs.
        AddChild(rest, top ? m : size + spacingInUse_, 3, top ? size + spacingInUse_ : m);
        rest->barMode_ = parts;
        rest->precedingSplitter_ = first->ownSplitter_;
        rest->ApplyLayout(true);
        rest->ArrangeBars();
        if (page_)
            rest->AdoptPage(TakePage());
        else
            ShowError("Error creating the frame: there is no page.");
        // Set only after the page has moved to the rest frame. From here on this frame counts as a
        // parent, and its own record must name no page.
        children_ = {first, rest};
        Record.Set<frec::PageNumber>(-1);
        first->RecordCurrentSize();
        rest->RecordCurrentSize();
    } else {
        // Parts are added in front along the frame's own direction only; the
        // other direction would mix rows and columns in one frameset.
        if (along != barMode_) {
            ShowError("?");
            return false;
        }
        busy_ = true;
        auto* added = new TOKWFrame(namePanel_, frameSet_);
        added->Record.Set<frec::Kind>(top ? 0 : 1);
        AddChild(added, m, size - m, m);
        added->SetSizeBarMode(parts);
        added->barMode_ = parts;
        MakeSplitter(added);
        TOKWFrame* oldFirst = children_.front();
        oldFirst->precedingSplitter_ = added->ownSplitter_;
        added->ApplyLayout(true);
        added->ArrangeBars();
        added->ShowPage(nullptr);
        children_.insert(children_.begin(), added);
        Guarded([&] {
            // The added frame takes its room from the old first one alone, whose far edge stays
            // put. With size 80, spacing 3 and margin 10 the old frame moves from 10 to 83 and
            // loses 73, so one of 200 keeps 127 and still ends at 210. This must precede the
            // recording below.
            const int shrink = size + spacingInUse_ - m;
            if (top)
                oldFirst->setGeometry(oldFirst->x(), size + spacingInUse_, oldFirst->width(),
                                      std::max(oldFirst->height() - shrink, 0));
            else
                oldFirst->setGeometry(size + spacingInUse_, oldFirst->y(), std::max(oldFirst->width() - shrink, 0),
                                      oldFirst->height());
        });
        for (TOKWFrame* child : children_) child->RecordCurrentSize();
    }
    LayoutChildren();
    for (TOKWFrame* child : children_) child->RelayoutTree();
    if (!framesOnly_) {
        // The pointer is a QPointer, so it reads as null if the widget that had the focus went
        // away during the split.
        if (focused && focused->isVisible()) focused->setFocus();
        if (frameSet_) frameSet_->FocusFrameSet();
    } else if (frameSet_) {
        frameSet_->SelectFrame(this);
    }
    busy_ = false;
    return true;
}

void TOKWFrame::SplitterMoved(TOKWSplit* splitter) {
    auto* target = dynamic_cast<TOKWFrame*>(splitter->TargetControl());
    if (!target) return;
    const int size = target->SizeBarMode() == TFrameBarMode::Top ? target->width() : target->height();
    // Squeezing a frame below the bar width is the gesture for deleting it. In read-only display
    // this works only in a diagram.
    if (size < barWidth_) {
        if (frameSet_ && (!frameSet_->ReadOnly() || framesOnly_)) {
            // Posted and not done here, because this code runs inside the splitter's own callback
            // and deleting the frame takes that splitter with it.
            PostDeleteChild(target);
            frameSet_->MarkModified();
        }
    } else {
        if (frameSet_) frameSet_->MarkModified();
        TOKWFrame* last = children_.back();
        const bool across = last->SizeBarMode() == TFrameBarMode::Top;
        auto extentOf = [across](TOKWFrame* f) { return across ? f->width() : f->height(); };
        // Keeps the last frame from vanishing. The nearest frame before it that is over 50 pixels
        // gives up 30: with 200, 40 and 12, the 40 is passed over and the 200 becomes 170.
        // LayoutChildren then hands the last frame what the others leave.
        if (extentOf(last) < 20) {
            for (auto it = children_.rbegin() + 1; it != children_.rend(); ++it)
                if (extentOf(*it) > 50) {
                    TOKWFrame* giver = *it;
                    if (across)
                        giver->resize(giver->width() - 30, giver->height());
                    else
                        giver->resize(giver->width(), giver->height() - 30);
                    break;
                }
        }
        for (TOKWFrame* child : children_) child->RecordCurrentSize();
        LayoutChildren();
        if (frameSet_)
            if (auto* box = dynamic_cast<TOKWboxView*>(frameSet_->ActiveControl())) frameSet_->RulerPosChanged(box);
    }
    if (frameSet_) frameSet_->FrameSetChanged(this);
}

void TOKWFrame::PostDeleteChild(TOKWFrame* child) {
    // By the time the event loop gets to this, the child may be destroyed or no longer belong
    // here. The guarded pointer covers the first case and the search in children_ the second.
    QPointer<TOKWFrame> target = child;
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            if (target && std::find(children_.begin(), children_.end(), target.data()) != children_.end())
                DeleteChild(target);
        },
        Qt::QueuedConnection);
}

// Saves what should be kept and deletes the frame. The caller must have taken it out of children_
// already. An existing page is committed without asking; a new one only if it was changed and the
// user agrees. Otherwise the frame's destructor abandons it.
void TOKWFrame::DisposeOf(TOKWFrame* child) {
    if (TOKWpage* page = child->page_) {
        Guarded([&] {
            if (!page->IsNew)
                page->Commit();
            else if (page->Modified &&
                     AskYesNo("Save deleted frame?\nIf you save, you shall reuse the page  in another frame set, or "
                              "as a single page. If not, frame will be lost.") == idYes)
                page->Commit();
        });
    }
    delete child;
}

void TOKWFrame::DeleteChild(TOKWFrame* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    if (child->HasChildFrames()) {
        // The frame was probably squeezed almost to nothing, so the refusal gives it a visible
        // size again before the layout is redone.
        child->resize(60, 60);
        ShowInfo("You should delete nested frames before!");
        LayoutChildren();
        return;
    }
    busy_ = true;
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!framesOnly_) {
        if (frameSet_) frameSet_->ClearActiveIfInside(child);
        // Focus inside the frame being deleted cannot be given back, so the frameset is made to
        // choose at the end instead.
        if (focused && child->isAncestorOf(focused)) focused = nullptr;
    }
    if (children_.size() == 2) {
        TOKWFrame* other = children_[0] == child ? children_[1] : children_[0];
        // With two children the survivor's page moves up into this frame. That works only for a
        // childless survivor, so a nested one stops the deletion before anything has been changed.
        if (other->HasChildFrames()) {
            child->resize(60, 60);
            ShowInfo("You should modify another frame before.");
            LayoutChildren();
            busy_ = false;
            return;
        }
        // Emptied first, so this frame counts as childless again and the adopted page is placed as
        // its own. The two frames are now held by local pointers and deleted below.
        children_.clear();
        DisposeOf(child);
        other->hide();
        // The page moves here before its frame goes (it is a child of it).
        AdoptPage(other->TakePage());
        PopupMenu = other->PopupMenu;
        TablePopup = other->TablePopup;
        delete other;
        if (!parentFrame_ && frameSet_) {
            // Back to a single frame, the root offers both directions again and shows the
            // frameset's main page, unless the adopted page already does.
            barMode_ = TFrameBarMode::Both;
            ArrangeBars();
            TOKWtesto* main = frameSet_->GetMainPageObject();
            if (!page_ || page_->DocText != main) ShowPage(main);
        }
        focused = nullptr;
    } else {
        child->hide();
        // Deleting the child removes its splitter only later, through deleteLater, so it is hidden
        // now to keep it from lying over the new layout.
        if (child->ownSplitter_) child->ownSplitter_->hide();
        const std::size_t index = std::size_t(it - children_.begin());
        children_.erase(it);
        // The frame after the deleted one now follows the splitter before it.
        if (index < children_.size()) children_[index]->precedingSplitter_ = child->precedingSplitter_;
        if (index == children_.size() && !children_.empty()) {
            // The last frame went: the new last one needs no splitter after it.
            TOKWFrame* newLast = children_.back();
            if (newLast->ownSplitter_) newLast->ownSplitter_->hide();
        }
        DisposeOf(child);
        // Recorded after the removal, so the shares are worked out with one splitter fewer.
        for (TOKWFrame* c : children_) c->RecordCurrentSize();
        LayoutChildren();
    }
    if (framesOnly_) {
        if (frameSet_) frameSet_->SelectFrame(this);
    } else if (!focused) {
        if (frameSet_) {
            frameSet_->SetActiveWidget(nullptr);
            frameSet_->FocusFrameSet();
        }
    } else if (!focused->hasFocus()) {
        focused->setFocus();
    }
    busy_ = false;
    if (frameSet_) frameSet_->FrameSetChanged(this);
}

void TOKWFrame::FreeChildren() {
    std::vector<TOKWFrame*> old;
    // The list is emptied before the first deletion, so nothing reached from a destructor finds
    // frames that are half gone. Pages are abandoned, not saved.
    old.swap(children_);
    for (TOKWFrame* child : old) delete child;
}

// ---- the stored form ----

void TOKWFrame::ToLayoutTree(TNonVisCornice& node, TLayoutPages mode) const {
    node.Record = Record;
    node.Hypertext = frameSet_ ? frameSet_->LinkedOKWset() : nullptr;
    // A diagram opens no pages, so the number already in the record stands. Otherwise the page on
    // screen decides, and a frame with children gets -1.
    if (!framesOnly_) {
        std::int32_t number = -1;
        if (!HasChildFrames() && page_) {
            number = page_->TextIndex;
            // In this mode a page whose text is missing from the set or not registered is stored
            // as -1, so the layout does not refer to it.
            if (mode == TLayoutPages::RegisteredOnly && number >= 0) {
                TOKWset* set = node.Hypertext;
                TOKWoggetto* text = set ? set->GetObjectAt(testoHtml, number) : nullptr;
                if (!text || !text->Registered()) number = -1;
            }
        }
        node.Record.Set<frec::PageNumber>(number);
    }
    node.ClearChildren();
    for (TOKWFrame* child : children_) child->ToLayoutTree(*node.AddChild(), mode);
}

void TOKWFrame::TakeRecord(const TFrameLayoutRecord& record) {
    // The alignment and the bar mode both follow from the kind, so they are worked out again
    // whenever the record is replaced.
    Record = record;
    ApplyAlignOfKind();
    barMode_ = FrameBarModeOfKind(Record.Get<frec::Kind>());
}

void TOKWFrame::BuildFromLayoutTree(const TNonVisCornice& node, bool nestedRoot) {
    busy_ = true;
    if (nestedRoot) {
        // A nested root takes its fields through a separate function and skips TakeRecord, so its
        // alignment and bar mode stay as the surrounding layout set them.
        TakeNestedRootFields(Record, node.Record);
    } else {
        TakeRecord(node.Record);
    }
    // The old page and children go without being saved; a caller that wants the edits must commit
    // them before building.
    FreePage();
    FreeChildren();
    ApplyLayout(false);
    ArrangeBars();
    const QRect area = ContentRect();
    int index = 0;
    TOKWFrame* previous = nullptr;
    for (const auto& childNode : node.Children()) {
        auto* child = new TOKWFrame(namePanel_, frameSet_);
        // A temporary place, stepped by 10 pixels per child, so the third starts 20 pixels in. The
        // real geometry comes with the next layout pass.
        child->setGeometry(area.left() + 10 * index, area.top() + 10 * index, 5, 5);
        AddChild(child, 0, 0, 0);
        child->BuildFromLayoutTree(*childNode, false);
        // AddChild set the parent identity to ours; the tree read keeps its own.
        child->Record.Set<frec::ParentIdentity>(Record.Get<frec::Identity>());
        const std::uint8_t kind = child->Record.Get<frec::Kind>();
        // These kinds are followed by another frame and need a splitter behind them. Kinds 3 and
        // 5, which Split gives to the rest frame, get none.
        if (kind == 0 || kind == 1 || kind == 2 || kind == 4) MakeSplitter(child);
        if (previous) child->precedingSplitter_ = previous->ownSplitter_;
        child->ApplyLayout(false);
        child->ArrangeBars();
        children_.push_back(child);
        previous = child;
        ++index;
    }
    busy_ = false;
}

// ---------------------------------------------------------------------------
// Walks

namespace {

// Visits a frame before its children. A panel with a root frame continues there and its own child
// list is not used. The child list is walked in place, so f must not add or delete frames.
template <typename F>
void WalkFrames(TOKWFramePanel* start, F&& f) {
    if (!start) return;
    if (auto* frame = dynamic_cast<TOKWFrame*>(start)) f(*frame);
    if (start->RootFrame()) {
        WalkFrames(start->RootFrame(), f);
        return;
    }
    for (TOKWFrame* child : start->ChildFrames()) WalkFrames(child, f);
}

}  // namespace

// The start itself is included when it is a frame. RelayoutTree relies on this to suspend itself
// along with its descendants.
void CollectFrames(TOKWFramePanel* start, std::vector<TOKWFrame*>& list) {
    WalkFrames(start, [&](TOKWFrame& f) { list.push_back(&f); });
}

void CollectFramePages(TOKWFramePanel* start, std::vector<TOKWpage*>& list) {
    WalkFrames(start, [&](TOKWFrame& f) {
        if (f.Page()) list.push_back(f.Page());
    });
}

void RelayoutFramePages(TOKWFramePanel* start) {
    WalkFrames(start, [](TOKWFrame& f) {
        // Guarded page by page, so one page that fails to lay out does not keep the others from
        // being done. The commit, discard and close walks below work the same way.
        if (f.Page() && f.Page()->Body) Guarded([&] { f.Page()->Body->ReformatAll(); });
    });
}

void InvalidateFramePages(TOKWFramePanel* start) {
    WalkFrames(start, [](TOKWFrame& f) {
        if (f.Page() && f.Page()->Body) f.Page()->Body->update();
    });
}

void CommitFramePages(TOKWFramePanel* start) {
    WalkFrames(start, [](TOKWFrame& f) {
        if (f.Page()) Guarded([&] { f.Page()->Commit(); });
    });
}

void DiscardFramePages(TOKWFramePanel* start) {
    WalkFrames(start, [](TOKWFrame& f) {
        if (f.Page())
            Guarded([&] {
                // The spelling check is stopped before the page is abandoned, while its text is
                // still in place.
                f.Page()->StopSpellCheck();
                f.Page()->Abandon();
            });
    });
}

void CloseFramePages(TOKWFramePanel* start) {
    WalkFrames(start, [](TOKWFrame& f) {
        if (f.Page()) Guarded([&] { f.Page()->Close(); });
    });
}

}  // namespace tavora
