#include "editor/widgets/uOKWpage.h"

#include <algorithm>

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/uOKWtagged.h"
#include "foundation/uMsgDir.h"
#include "platform/Memory.h"

namespace tavora {

namespace {

// The text measurer of pages that were given none.
ITextMeasurer& SharedQtMeasurer() {
    static TQtTextMeasurer measurer;
    return measurer;
}

}  // namespace

TOKWpage::TOKWpage(QWidget* parent, TOKWset* hypertext, ITextMeasurer* measurer)
    : QAbstractScrollArea(parent), hypertext_(hypertext), measurer_(measurer ? measurer : &SharedQtMeasurer()) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(LineStep);
    horizontalScrollBar()->setSingleStep(LineStep);
    viewport()->setAutoFillBackground(true);
    ApplyScrollBars();
    spell_ = std::make_unique<TOKWpageSpell>([this]() -> TOKWbox* { return Body; }, spellFrame_);
}

TOKWpage::~TOKWpage() {
    // The body box is a child of the viewport but belongs to the working
    // text: it must go before Qt frees the children. The spell check goes
    // first: it holds the body's paragraphs.
    spell_.reset();
    Close();
}

// ---- scrolling ----

std::int32_t TOKWpage::ClientWidth() const { return viewport()->width(); }
std::int32_t TOKWpage::ClientHeight() const { return viewport()->height(); }
std::int32_t TOKWpage::PageWidth() const { return viewport()->width() + verticalScrollBar()->sizeHint().width(); }
std::int32_t TOKWpage::VScrollPos() const { return vPending_ ? vPendingPos_ : verticalScrollBar()->value(); }
std::int32_t TOKWpage::HScrollPos() const { return horizontalScrollBar()->value(); }

void TOKWpage::ApplyScrollBars() {
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    v->setPageStep(std::max(ClientHeight(), 1));
    v->setRange(0, std::max(0, vRange_ - ClientHeight()));
    h->setPageStep(std::max(ClientWidth(), 1));
    h->setRange(0, std::max(0, hRange_ - ClientWidth()));
}

void TOKWpage::SetVScroll(std::int32_t range, std::int32_t pos) {
    vRange_ = std::max(range, 0);
    if (rangeHeld_ > 0) {
        vPending_ = true;
        vPendingPos_ = pos;
        return;
    }
    vPending_ = false;
    ApplyScrollBars();
    verticalScrollBar()->setValue(pos);
    // The body reaches down to the end of the text: a widget that ends
    // above the view would get no paint events once the page scrolls.
    if (Body) {
        const std::int32_t h = std::max(ClientHeight(), vRange_);
        if (Body->Height() != h) {
            Body->SetBoundsRaw(Body->Left(), Body->Top(), Body->Width(), h);
            Body->SyncGeometry();
        }
    }
}

void TOKWpage::ResumeAutoRange() {
    if (rangeHeld_ == 0 || --rangeHeld_ > 0 || !vPending_) return;
    SetVScroll(vRange_, vPendingPos_);
}

void TOKWpage::SetHScroll(std::int32_t range, std::int32_t pos) {
    hRange_ = std::max(range, 0);
    ApplyScrollBars();
    horizontalScrollBar()->setValue(pos);
}

void TOKWpage::scrollContentsBy(int dx, int dy) {
    if (Body) {
        Body->SyncGeometry();
        // A background that stays put while the text scrolls is painted anew.
        if (Body->BackgroundMode & 1) Body->update();
    }
    emit Scrolled();
    (void)dx;
    (void)dy;
}

void TOKWpage::wheelEvent(QWheelEvent* event) {
    // Whole steps of 100 pixels, whatever the size of one notch; a touchpad's
    // small deltas add up to a notch first.
    wheelRest_ += event->angleDelta().y();
    while (wheelRest_ <= -120 || wheelRest_ >= 120) {
        const int step = wheelRest_ < 0 ? WheelStep : -WheelStep;
        wheelRest_ += wheelRest_ < 0 ? 120 : -120;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
    }
    event->accept();
}

void TOKWpage::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ApplyScrollBars();
    LayoutBody();
}

void TOKWpage::LayoutBody() {
    if (!Body) return;
    Body->SetBounds(Body->Left(), Body->Top(), std::max(ClientWidth(), Body->Width()),
                    std::max({ClientHeight(), vRange_, Body->Height()}));
    Body->SyncGeometry();
}

bool TOKWpage::viewportEvent(QEvent* event) {
    // A new page shows the page colour of its text box only.
    return QAbstractScrollArea::viewportEvent(event);
}

void TOKWpage::mousePressEvent(QMouseEvent* event) {
    if (FramesOnly && Frame) Frame->SelectFrame();
    QAbstractScrollArea::mousePressEvent(event);
}

void TOKWpage::NotifyPageResized(std::int32_t width, std::int32_t height) {
    // Page objects follow the page's size once they exist as controls.
    (void)width;
    (void)height;
}

void TOKWpage::MarkModified() {
    Modified = true;
    TTextPage::MarkModified();
    if (FrameSet) FrameSet->MarkModified();
}

// ---- spell check ----

void TOKWpage::CancelSpellCheck() {
    TTextPage::CancelSpellCheck();
    if (spell_) spell_->CancelSpellCheck();
}

void TOKWpage::StartSpellTimer(TSpellCheckMode mode) {
    TTextPage::StartSpellTimer(mode);
    if (spell_) spell_->StartSpellTimer(mode);
}

void TOKWpage::StopSpellCheck() {
    if (spell_) spell_->StopSpellCheck();
}

bool TOKWpage::TSpellFrame::AutoSpellCheck() const { return page_.FrameSet && page_.FrameSet->AutoSpellCheck(); }
bool TOKWpage::TSpellFrame::ReadOnly() const {
    return page_.ReadOnly || (page_.FrameSet && page_.FrameSet->IsReadOnly());
}
bool TOKWpage::TSpellFrame::SwitchingToPreview() const {
    return page_.FrameSet && page_.FrameSet->SwitchingToPreview();
}
TRvSearchTypes TOKWpage::TSpellFrame::SearchOptions() const {
    return page_.FrameSet ? page_.FrameSet->SearchOptions() : TRvSearchTypes(0);
}
TRvSpellChecker* TOKWpage::TSpellFrame::LinkedSpellChecker() const {
    return page_.FrameSet ? page_.FrameSet->LinkedSpellChecker() : nullptr;
}
void TOKWpage::TSpellFrame::FocusBox(TOKWbox& box) {
    // The box a search or spell check shows is the one the next command
    // edits: a replace goes to the frame set's active box. The keyboard
    // focus alone does not say so while the search window keeps the keys
    // (no focus change reaches the box), and a replace would then go to the
    // control active before (a picture in a cell: nowhere) and find the same
    // place again and again.
    if (page_.FrameSet) page_.FrameSet->SetActiveControl(&box);
    if (auto* view = dynamic_cast<TOKWboxView*>(&box); view && view->CanFocus()) view->setFocus(Qt::OtherFocusReason);
}

void TOKWpage::RefreshFloatingFrames() {
    for (IFloatingFrameSet* frameSet : FloatingFrameSets) frameSet->Refresh();
}

// ---- the body box ----

std::unique_ptr<TTextBoxControl> TOKWpage::MakeTextBox(TOKWtesto& text) {
    auto box = std::make_unique<TOKWboxView>(viewport(), this, measurer_);
    box->Hypertext = text.Hypertext() ? text.Hypertext() : hypertext_;
    box->GetUndoIndex();
    box->SetReadOnly(ReadOnly);
    box->SetAnimated(Animated);
    box->BackgroundPicture = text.GetImage();
    box->BackgroundColor = text.Rec().Get<rec::page::BackColor>();
    box->BackgroundMode = std::uint32_t(std::clamp<std::int32_t>(text.Rec().Get<rec::page::BackMode>(), 0, 3));
    box->LayoutWidth = box->ContentWidth = ClientWidth();
    box->SetBoundsRaw(0, 0, ClientWidth(), ClientHeight());
    box->SyncGeometry();
    box->show();
    return box;
}

void TOKWpage::AddHeaderFooterObject(TOKWoggetto& object, bool footer) {
    (void)footer;
    AddHeaderFooterObject(&object);
}

// ---- opening and committing ----

TOKWtesto* TOKWpage::Open(TOKWtesto* text) {
    StopSpellCheck();
    if (undoFrameSet_ && pageUndoIndex < 0) undoFrameSet_->AddPage(*this);
    PageIndex = pageUndoIndex;
    Body = nullptr;
    Committed = false;
    Modified = false;
    if (text && text->Registered()) {
        workCopy_ = text->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, FrameSet);
        WorkText = workCopy_.get();
        DocText = text;
        TextIndex = text->Index();
        IsNew = false;
    } else {
        if (!text) {
            ownText_ = std::make_unique<TOKWtesto>();
            ownText_->SetHypertext(hypertext_);
            ownText_->Release();
            ownText_->InitNew();
            text = ownText_.get();
        }
        WorkText = text;
        DocText = nullptr;
        TextIndex = -1;
        IsNew = true;
    }
    if (WorkText) {
        Body = dynamic_cast<TOKWboxView*>(WorkText->CreateVisual(this));
        if (Body) {
            Body->PopupMenu = PopupMenu;
            Body->CaretToBodyStart();
            LayoutBody();
            Body->SetSelection({Body->FirstBodyIndex(), 0}, {Body->FirstBodyIndex(), 0});
        }
    }
    Modified = false;
    StartSpellTimer(TSpellCheckMode::Changed);
    delete Background;
    Background = nullptr;
    return text;
}

void TOKWpage::SetBackground(TOKWtesto* text) {
    Background = MakePageBackground(viewport(), text);
    if (Background) Background->lower();
}

void TOKWpage::Commit() {
    StopSpellCheck();
    if (Committed) return;
    Committed = true;
    if (DocText && hypertext_) {
        if (hypertext_->GetObjectAt(testoHtml, TextIndex) != DocText) {
            // Another page took the slot while this one was open: writing the
            // copy there would replace that page. The edits stay unwritten.
            if (Modified)
                ShowWarning("The page was replaced while it was being edited; your changes to it were not saved.");
            DocText = nullptr;
            return;
        }
    }
    // A page only looked at keeps its stored text as it is: written anew
    // from the editor, formatting the page spelled out would become the
    // style's, and a document-wide change made meanwhile (a picture
    // replaced, a style changed) would be undone on this page alone. The
    // copy goes with the view.
    if (DocText && hypertext_ && DocText->Registered() && !IsNew && !Edited()) {
        DocText = nullptr;
        return;
    }
    // Putting the page back re-registers its text and objects, which marks
    // the hypertext modified: a page only looked at must not, so what the
    // page stored is kept to compare with what it stores now.
    const bool wasModified = hypertext_ && hypertext_->Modified;
    const std::string before = DocText && !Modified ? DocText->StoredImage() : std::string();
    // The text stored before lets go of its objects once the new one is
    // saved, which keeps what both name.
    TOKWtesto* replacing = DocText && hypertext_ && DocText->Registered() ? DocText : nullptr;
    if (replacing && !WorkText) replacing->Release();
    TOKWtesto* stored = nullptr;
    if (WorkText) {
        const bool touched = Modified;
        const std::int32_t index = DocText ? TextIndex : -1;
        const bool hypertextWasModified = hypertext_ && hypertext_->Modified;
        stored = WorkText->Commit(index, touched, replacing);
        if (stored) {
            // A new page's copy is the page now, and the hypertext owns it.
            // A page that was there stays the same object with the new text
            // (the windows that show it hold it); the copy stays this view's.
            if (stored == WorkText) {
                if (workCopy_.get() == WorkText) (void)workCopy_.release();
                if (ownText_.get() == WorkText) (void)ownText_.release();
            }
            TextIndex = stored->Index();
            // An untouched copy put back in its own page's place (the view
            // rebuilt, the frames shown or hidden) changes nothing stored:
            // registering it again is no edit of the hypertext.
            if (!touched && index >= 0 && TextIndex == index && hypertext_ && !hypertextWasModified)
                hypertext_->Modified = false;
        }
    }
    if (Modified && hypertext_) hypertext_->Modified = true;
    if (hypertext_ && !wasModified && !Modified && !before.empty() && stored && stored->StoredImage() == before)
        hypertext_->Modified = false;
    DocText = nullptr;
}

bool TOKWpage::Edited() const { return Modified || (FrameSet && FrameSet->IsModified()); }

bool TOKWpage::CanStore() const {
    if (Committed || !WorkText || !hypertext_ || !Body || WorkText->Registered()) return false;
    // A new page is stored only when its text is its own: a page made to be
    // shown (a generated list) is no page of the document.
    if (IsNew) return !DocText && ownText_ && ownText_.get() == WorkText;
    return DocText && DocText->Registered() && hypertext_->GetObjectAt(testoHtml, TextIndex) == DocText;
}

bool TOKWpage::Store() {
    if (!CanStore()) return false;
    // Nothing edited: what is stored is the page (see Commit).
    if (!IsNew && !Edited()) return true;
    std::unique_ptr<TOKWtesto> copy = WorkText->StoredCopy();
    if (!copy) return false;
    if (IsNew) {
        // The page takes a slot of its own; the text stays this view's, now
        // the working copy of the page stored.
        TOKWtesto* stored = copy->CommitStoredCopy(-1, Modified);
        if (!stored) return false;
        if (stored == copy.get()) (void)copy.release();
        DocText = stored;
        TextIndex = DocText->Index();
        IsNew = false;
        hypertext_->Modified = true;
        return true;
    }
    // The objects of the text stored before go with it, but for those the
    // copy names too; the copy brings its own. The page object stays and
    // takes the copy's text: readers and windows that show it keep a live
    // page.
    {
        const TIncomingVersion incoming(*hypertext_, *copy);
        DocText->Release();
    }
    TOKWtesto* stored = copy->CommitStoredCopy(TextIndex, Modified);
    if (!stored) return false;
    if (stored == copy.get()) (void)copy.release();
    DocText = stored;
    TextIndex = DocText->Index();
    if (Modified) hypertext_->Modified = true;
    return true;
}

void TOKWpage::Abandon() {
    StopSpellCheck();
    DocText = nullptr;
}

void TOKWpage::Close() {
    StopSpellCheck();
    FreePageObjects();
    if (WorkText) {
        // Undo steps recorded on this page name controls that go now; the
        // steps of other pages stay.
        if (hypertext_ && pageUndoIndex >= 0) {
            const std::int32_t page = pageUndoIndex, frameSet = frameSetUndoIndex;
            hypertext_->UndoList().DropSteps([page, frameSet](const TOKWbackup& step) {
                const auto& chain = step.Chain;
                return chain.size() >= 2 && chain[chain.size() - 1] == frameSet && chain[chain.size() - 2] == page;
            });
        }
        WorkText->FreeVisual();
        if (WorkText->Registered()) WorkText->FreeHeaderFooter();
    }
    Body = nullptr;
    workCopy_.reset();
    ownText_.reset();
    WorkText = nullptr;
    DocText = nullptr;
    if (undoFrameSet_ && pageUndoIndex >= 0) undoFrameSet_->RemovePage(*this);
    ReturnFreedMemory();
}

// ---- states ----

void TOKWpage::SetReadOnly(bool value) {
    if (value == ReadOnly) return;
    ReadOnly = value;
    if (Body) Body->SetReadOnly(value);
    ApplyScrollBarMode();
}

void TOKWpage::SetAnimated(bool value) {
    if (value == Animated) return;
    Animated = value;
    if (Body) Body->SetAnimated(value);
}

void TOKWpage::SetFramesOnly(bool value) {
    FramesOnly = value;
    if (value) {
        setFrameShape(QFrame::NoFrame);
        SetVScroll(0, 0);
        ReadOnly = true;
        if (Body) Body->SetReadOnly(true);
    }
    viewport()->update();
}

void TOKWpage::SetScrollBarMode(std::uint8_t mode) {
    if (mode == ScrollBarMode) return;
    ScrollBarMode = mode;
    ApplyScrollBarMode();
}

void TOKWpage::ApplyScrollBarMode() {
    Qt::ScrollBarPolicy policy = Qt::ScrollBarAlwaysOn;
    if (ReadOnly) {
        if (ScrollBarMode <= 1)
            policy = Qt::ScrollBarAlwaysOff;
        else if (ScrollBarMode <= 3)
            policy = Qt::ScrollBarAlwaysOn;
        else
            policy = verticalScrollBarPolicy();
    }
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
}

// ---- lists ----

namespace {

template <typename T>
void AddOnce(std::vector<T*>& list, T* item) {
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <typename T>
void RemoveItem(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

void TOKWpage::AddPageObject(TOKWoggetto* object) { AddOnce(pageObjects, object); }
void TOKWpage::AddHeaderFooterObject(TOKWoggetto* object) { AddOnce(HeaderFooterObjects, object); }

void TOKWpage::BringObjectToFront(TOKWoggetto* object) {
    auto it = std::find(pageObjects.begin(), pageObjects.end(), object);
    if (it == pageObjects.end()) return;
    pageObjects.erase(it);
    pageObjects.push_back(object);
}

void TOKWpage::SendObjectToBack(TOKWoggetto* object) {
    auto it = std::find(pageObjects.begin(), pageObjects.end(), object);
    if (it == pageObjects.end()) return;
    pageObjects.erase(it);
    pageObjects.insert(pageObjects.begin(), object);
}

void TOKWpage::ShowPageObjects() {
    for (auto* list : {&pageObjects, &HeaderFooterObjects})
        for (TOKWoggetto* object : *list) {
            if (auto* control = dynamic_cast<QWidget*>(object ? object->Visual() : nullptr)) {
                if (Body) control->setParent(Body);
                control->show();
            }
        }
}

void TOKWpage::FreePageObjects() {
    for (auto* list : {&pageObjects, &HeaderFooterObjects}) {
        for (TOKWoggetto* object : *list) {
            if (!object) continue;
            object->FreeVisual();
        }
        list->clear();
    }
}

void TOKWpage::AddAnchor(IAnchorPanel* panel) { AddOnce(Anchors, panel); }
void TOKWpage::RemoveAnchor(IAnchorPanel* panel) { RemoveItem(Anchors, panel); }
void TOKWpage::AddReferencePlaceholder(TDragCustomControl* panel) { AddOnce(ReferencePlaceholders, panel); }
void TOKWpage::RemoveReferencePlaceholder(TDragCustomControl* panel) { RemoveItem(ReferencePlaceholders, panel); }
void TOKWpage::AddFloatingFrameSet(IFloatingFrameSet* frameSet) { AddOnce(FloatingFrameSets, frameSet); }
void TOKWpage::RemoveFloatingFrameSet(IFloatingFrameSet* frameSet) { RemoveItem(FloatingFrameSets, frameSet); }

std::int32_t TOKWpage::NextAnchorNumber() const {
    if (Anchors.empty()) return 0;
    std::int32_t highest = 0;
    for (const IAnchorPanel* panel : Anchors) highest = std::max(highest, panel->AnchorNumber());
    return highest + 1;
}

bool TOKWpage::GoToAnchor(std::int32_t number) {
    for (IAnchorPanel* panel : Anchors) {
        if (panel->AnchorNumber() != number) continue;
        TDragCustomControl* control = panel->Control();
        TOKWboxView* box = control ? dynamic_cast<TOKWboxView*>(control->parentWidget()) : nullptr;
        if (!box) box = Body;
        if (!box) return true;
        // The anchor's place in the text: on a page just turned to, its
        // control is not placed yet and its position says nothing.
        TTextPos pos;
        box->FindObjectPos(dynamic_cast<const IInlineControl*>(control), panel->Object(), pos);
        if (pos.ParaIndex >= 0) {
            box->SetSelectionAndRepaint({pos.ParaIndex, pos.CharIndex}, {pos.ParaIndex, pos.CharIndex});
            if (box->CanFocus()) box->setFocus(Qt::OtherFocusReason);
            box->PlaceCaretAfterChange();
            if (ReadOnly)
                box->CaretControl()->ScrollToTop();
            else if (FrameSet)
                FrameSet->SetActiveControl(box);
        }
        return true;
    }
    if (!ReadOnly) ShowWarning("Anchor not found: a" + std::to_string(number));
    return false;
}

IFloatingFrameSet* TOKWpage::FindFloatingFrame(const std::string& name) const {
    for (IFloatingFrameSet* frameSet : FloatingFrameSets)
        if (frameSet->FindFrame(name)) return frameSet;
    return nullptr;
}

void TOKWpage::ListObjects(TOggettiHel kind, std::vector<std::pair<std::string, TOKWoggetto*>>& list) const {
    if (!Body) return;
    std::string prefix;
    if (Frame && !Frame->InFrameSetDirectly()) prefix = Frame->FrameName() + ".";
    std::vector<std::pair<std::string, TOKWoggetto*>> named;
    Body->CollectNamedObjects(named);
    for (auto& [name, object] : named)
        if (object && int(object->Kind()) == kind) list.emplace_back(prefix + object->GetName(), object);
}

}  // namespace tavora
