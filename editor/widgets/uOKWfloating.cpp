#include "editor/widgets/uOKWfloating.h"

#include <QLabel>
#include <QPainter>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"

namespace tavora {

// The frameset of the page inside: links go to the frameset around it, and
// with "follow links" set a page link is shown in the frame itself.
class TZadFloating::TInnerFrameSet : public IBoxFrameSet {
public:
    explicit TInnerFrameSet(TZadFloating& frame) : frame_(frame) {}
    void PostLink(TOKWoggetto* link, TOKWbox* box) override {
        if (IBoxFrameSet* outer = frame_.BoxFrameSet()) outer->PostLink(link, box);
    }
    bool AutoJump() const override {
        return frame_.Object() && frame_.Object()->Rec().Get<rec::field::FrameFollowLinks>() == 1;
    }
    QMenu* ObjectPopup(TObjectPopup which) override {
        IBoxFrameSet* outer = frame_.BoxFrameSet();
        return outer ? outer->ObjectPopup(TObjectPopup::Floating) : nullptr;
    }

private:
    TZadFloating& frame_;
};

TZadFloating::TZadFloating(TOKWpage* page) : TZadVisual(page), innerFrameSet_(std::make_unique<TInnerFrameSet>(*this)) {
    UndoDescription = "Modify independent frame";
    SetFocusByMessages(false);
    BorderGroup()->SetResizeMode(TResizeMode::Resizable);
    if (page) {
        page->AddFloatingFrameSet(this);
        registered_ = true;
    }
}

TZadFloating::~TZadFloating() {
    if (registered_ && Page()) Page()->RemoveFloatingFrameSet(this);
    inner_.reset();
}

std::int32_t TZadFloating::PageNumber() const { return object_ ? object_->Rec().Get<rec::field::FramePage>() : -1; }

bool TZadFloating::InPercent() const { return object_ && object_->Rec().Get<rec::field::FrameInPercent>() != 0; }

void TZadFloating::LoadObject() {
    SetPopup(FrameSetPopup(*this, TObjectPopup::Floating));
    RefreshFromObject();
}

void TZadFloating::RefreshFromObject() {
    if (!object_) return;
    const TObjectRecord& r = object_->Rec();
    const int w = r.Get<rec::field::FrameWidth>(), h = r.Get<rec::field::FrameHeight>();
    if (!InPercent())
        resize(std::max(w, 0), std::max(h, 0));
    else if (InTableCell() && height() < h)
        resize(width(), h);
    if (parentWidget()) ShowPage();
}

void TZadFloating::Refresh() {
    if (parentWidget() && object_ && !stopped_ && (!inner_ || shown_ != PageNumber())) ShowPage();
}

bool TZadFloating::ShowsPageAround(std::int32_t page) const {
    // The pages around this frame, from its own page outwards through the
    // floating frames that hold them.
    for (TOKWpage* p = Page(); p;) {
        if (p->TextIndex == page) return true;
        auto* holder = dynamic_cast<TZadFloating*>(p->parentWidget());
        p = holder ? holder->Page() : nullptr;
    }
    return false;
}

void TZadFloating::ShowPage() {
    inner_.reset();
    shown_ = -1;
    stopped_ = false;
    const std::int32_t number = PageNumber();
    TOKWpage* outer = Page();
    TOKWset* set = outer ? outer->Hypertext() : nullptr;
    auto* text = set && number >= 0 ? dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, number)) : nullptr;
    if (text && ShowsPageAround(number)) {
        // A frame that showed its own page, or a page around it, would make
        // its pages without end: it shows a note instead.
        stopped_ = true;
        if (!note_) {
            note_ = new QLabel(this);
            note_->setWordWrap(true);
            note_->setAlignment(Qt::AlignCenter);
        }
        note_->setText(tr("This frame would show a page that contains it; it is not shown here."));
        note_->setGeometry(rect());
        note_->show();
        update();
        return;
    }
    if (note_) note_->hide();
    if (!text) {
        update();
        return;
    }
    inner_ = std::make_unique<TOKWpage>(this, set);
    inner_->FrameSet = innerFrameSet_.get();
    inner_->SetReadOnly(true);
    inner_->SetAnimated(outer->Animated);
    inner_->setGeometry(rect());
    inner_->Open(text);
    inner_->show();
    shown_ = number;
}

void TZadFloating::SetAvailableWidth(std::int32_t width) {
    TZadVisual::SetAvailableWidth(width);
    // The first layout of the text measures the frame before it is placed
    // on its box: its share of the page is taken then as well, or the line
    // would be laid out around a frame of no particular size.
    if (!object_ || !InPercent()) return;
    const TObjectRecord& r = object_->Rec();
    const int w = PercentOf(AvailableWidth, r.Get<rec::field::FrameWidth>());
    const bool inCell = parentWidget() && InTableCell();
    const int clientHeight = inCell ? parentWidget()->height() : PageClientHeight();
    const int h = PercentOf(clientHeight, r.Get<rec::field::FrameHeight>());
    if (!inCell)
        resize(std::max(w, 0), std::max(h, 0));
    else
        resize(std::max(w, 0), std::max(h, height()));
}

void TZadFloating::BeforeBoundsChange() {
    TimBackup::Create(*this, bmUndo, "Independent frame resize");
    TZadVisual::BeforeBoundsChange();
}

void TZadFloating::AfterBoundsChange() {
    if (object_) {
        TObjectRecord& r = object_->Rec();
        if (InPercent() && HoldingBox()) {
            // Offscreen and fresh windows can be 0 wide or high: the stored
            // value then stays.
            r.Set<rec::field::FrameWidth>(
                std::int16_t(ToPercent(width(), AvailableWidth, r.Get<rec::field::FrameWidth>())));
            r.Set<rec::field::FrameHeight>(std::int16_t(
                InTableCell() ? height() : ToPercent(height(), PageClientHeight(), r.Get<rec::field::FrameHeight>())));
        } else {
            r.Set<rec::field::FrameWidth>(std::int16_t(width()));
            r.Set<rec::field::FrameHeight>(std::int16_t(height()));
        }
    }
    TZadVisual::AfterBoundsChange();
}

void TZadFloating::resizeEvent(QResizeEvent* event) {
    TZadVisual::resizeEvent(event);
    if (inner_) inner_->setGeometry(rect());
    if (note_) note_->setGeometry(rect());
}

void TZadFloating::paintEvent(QPaintEvent*) {
    if (inner_) return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(240, 240, 240));
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tavora
