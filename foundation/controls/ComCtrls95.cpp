/*
 * Tab strips and a page control on top of QTabBar and QTabWidget, with a "no selection" state that
 * Qt's classes lack. Two numberings run side by side: a position counts every tab, a tab index
 * only the shown ones, and TabIndexOf and PositionOfTab convert between them. Mouse and keys go
 * through SelectByUser, which asks CanChange, switches, then calls Change; SetTabIndex and
 * SetActivePage switch without either. TPage95Bar overrides the strip's hooks to pass events,
 * shape, icons and the empty state on to its TPage95Control. A TTab95Sheet keeps its own caption,
 * visibility and image index, which AddPage copies to the tab.
 */
#include "foundation/controls/ComCtrls95.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "foundation/controls/XPColorExtra.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// Blanks and control characters off both ends, nothing else.
QString TrimBlanks(const QString& text) {
    // The limit is code 0x20, so a no-break space (U+00A0) stays. A text of blanks only comes out
    // empty, since begin runs up to end.
    int begin = 0;
    int end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20) --end;
    return text.mid(begin, end - begin);
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomTab95Control

TCustomTab95Control::TCustomTab95Control(QWidget* parent) : QTabBar(parent) {
    XPEnsureStarted();
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setDrawBase(true);
}

int TCustomTab95Control::ShownTabCount() const {
    int n = 0;
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i)) ++n;
    return n;
}

// With tabs shown, hidden, shown, position 2 gives index 1, and position 1 gives -1 because a
// hidden tab has no index.
int TCustomTab95Control::TabIndexOf(int position) const {
    if (position < 0 || position >= count() || !isTabVisible(position)) return -1;
    int index = 0;
    for (int i = 0; i < position; ++i)
        if (isTabVisible(i)) ++index;
    return index;
}

int TCustomTab95Control::PositionOfTab(int tabIndex) const {
    if (tabIndex < 0) return -1;
    // The index counts down only on shown tabs, as && skips the decrement for hidden ones. With
    // shown, hidden, shown, index 1 becomes 0 at position 0 and matches at position 2.
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i) && tabIndex-- == 0) return i;
    return -1;
}

int TCustomTab95Control::GetTabIndex() const {
    if (noSelection_) return -1;
    return TabIndexOf(currentIndex());
}

// Selection from code: neither CanChange nor Change is called. Any negative index means "no tab",
// while one past the last shown tab is ignored.
void TCustomTab95Control::SetTabIndex(int tabIndex) {
    if (tabIndex < 0) {
        SetNoSelection(true);
        return;
    }
    const int position = PositionOfTab(tabIndex);
    if (position < 0) return;
    // The tab is switched before the empty state ends, so NoSelectionChanged already sees the new
    // current tab.
    setCurrentIndex(position);
    SetNoSelection(false);
}

// QTabBar keeps its current index while nothing is selected; the flag only masks it. Code that
// reads currentIndex() must check the flag as well.
void TCustomTab95Control::SetNoSelection(bool none) {
    if (noSelection_ == none) return;
    noSelection_ = none;
    update();
    NoSelectionChanged();
}

bool TCustomTab95Control::SelectByUser(int position) {
    if (position < 0 || position >= count() || !isTabVisible(position) || !isTabEnabled(position)) return false;
    // In the empty state, choosing the remembered current tab is a real change and goes on to the
    // handlers.
    if (position == currentIndex() && !noSelection_) return false;
    // The question comes before anything moves, so a refusal leaves the tab and the empty state as
    // they were.
    if (!CanChange()) return false;
    setCurrentIndex(position);
    SetNoSelection(false);
    Change();
    return true;
}

bool TCustomTab95Control::CycleByUser(bool forward) {
    const int n = count();
    if (n == 0) return false;
    // Without a current tab the start is chosen so that the first step lands on an end: of 3 tabs,
    // forward starts at 2 and reaches 0, backward starts at 0 and reaches 2.
    const int start = currentIndex() < 0 ? (forward ? n - 1 : 0) : currentIndex();
    int position = start;
    for (int step = 0; step < n; ++step) {
        // Adding n keeps the left side of % from going negative on a step back from 0.
        position = (position + (forward ? 1 : -1) + n) % n;
        if (isTabVisible(position) && isTabEnabled(position)) {
            // The last of the n steps comes back to the start, so a lone usable tab ends here
            // unless nothing is selected; then it is selected again.
            if (position == currentIndex() && !noSelection_) return false;
            return SelectByUser(position);
        }
    }
    return false;
}

bool TCustomTab95Control::CanChange() {
    // Without a handler the change is allowed; a handler can only veto it by clearing the flag.
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TCustomTab95Control::Change() {
    if (OnChange) OnChange(this);
}

void TCustomTab95Control::TabTracked(int tabIndex) {
    if (OnTabTrack) OnTabTrack(this, tabIndex);
}

std::optional<QString> TCustomTab95Control::HintAt(int) const { return std::nullopt; }

void TCustomTab95Control::CheckNotNegative(int value) const {
    // ClassName() is virtual, so the strip inside a page control reports the page control's name.
    if (value < 0) throw EInvalidOperation(std::string(ClassName()) + " property out of range");
}

// Zero means the natural size, as tabSizeHint overrides only with values above zero.
void TCustomTab95Control::SetTabHeight(int height) {
    CheckNotNegative(height);
    if (height == tabHeight_) return;
    tabHeight_ = height;
    Relayout();
}

void TCustomTab95Control::SetTabWidth(int width) {
    CheckNotNegative(width);
    if (width == tabWidth_) return;
    tabWidth_ = width;
    Relayout();
}

void TCustomTab95Control::Relayout() {
    // A font change is what makes QTabBar measure its tabs again.
    QEvent event(QEvent::FontChange);
    // The handler is called directly rather than through the event queue, so the new sizes hold
    // when the setter returns.
    changeEvent(&event);
    updateGeometry();
    update();
}

void TCustomTab95Control::SetTabPosition(TTab95Position position) {
    if (position == tabPosition_) return;
    // Checked after the comparison above, so setting the present value again does not throw even
    // in button style.
    if (buttonStyle_) throw EInvalidOperation("Buttons are only supported when aligned along the top");
    tabPosition_ = position;
    ApplyShape();
}

void TCustomTab95Control::SetVerticalTabs(bool vertical) {
    if (vertical == verticalTabs_) return;
    if (buttonStyle_) throw EInvalidOperation("Buttons are only supported when aligned along the top");
    verticalTabs_ = vertical;
    ApplyShape();
}

void TCustomTab95Control::SetButtonStyle(bool on) {
    if (on == buttonStyle_) return;
    buttonStyle_ = on;
    // Written straight to the fields, since the setters would throw now that buttonStyle_ is on.
    // Leaving button style resets them too.
    tabPosition_ = tpTopLeft;
    verticalTabs_ = false;
    ApplyShape();
}

void TCustomTab95Control::SetMultiLine(bool on) {
    multiLine_ = on;
    // Scrolling to the opposite side implies several lines: clearing one clears the other here,
    // and SetScrollOpposite turns both on.
    if (!on) scrollOpposite_ = false;
}

void TCustomTab95Control::SetScrollOpposite(bool on) {
    scrollOpposite_ = on;
    if (on) multiLine_ = true;
}

void TCustomTab95Control::SetUseMSDrawing(bool on) {
    if (on == useMSDrawing_) return;
    useMSDrawing_ = on;
    update();
}

// Virtual, because inside a page control the shape has to be set through the QTabWidget.
void TCustomTab95Control::ApplyShape() {
    if (verticalTabs_)
        setShape(tabPosition_ == tpTopLeft ? QTabBar::RoundedWest : QTabBar::RoundedEast);
    else
        setShape(tabPosition_ == tpTopLeft ? QTabBar::RoundedNorth : QTabBar::RoundedSouth);
}

void TCustomTab95Control::SetImages(const QList<QIcon>& images) {
    images_ = images;
    ApplyImages();
    update();
}

QSize TCustomTab95Control::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    const bool vertical = shape() == QTabBar::RoundedWest || shape() == QTabBar::RoundedEast ||
                          shape() == QTabBar::TriangularWest || shape() == QTabBar::TriangularEast;
    // Width runs along the strip, height across it.
    if (tabWidth_ > 0) (vertical ? size.rheight() : size.rwidth()) = tabWidth_;
    // On a vertical strip the two trade places: a tab width of 80 and height of 20 give a size of
    // 20 x 80.
    if (tabHeight_ > 0) (vertical ? size.rwidth() : size.rheight()) = tabHeight_;
    return size;
}

void TCustomTab95Control::initStyleOption(QStyleOptionTab* option, int tabIndex) const {
    QTabBar::initStyleOption(option, tabIndex);
    // QTabBar still marks its current tab as selected, so the mark is taken off here for painting.
    if (noSelection_) option->state &= ~QStyle::State_Selected;
}

void TCustomTab95Control::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (focusButtons_) setFocus(Qt::MouseFocusReason);
        const int position = tabAt(event->position().toPoint());
        // A press on another tab is handled completely here, because QTabBar would switch without
        // asking CanChange. Presses on the selected tab, a disabled tab or empty space go on to
        // QTabBar.
        if (position >= 0 && isTabEnabled(position) && (position != currentIndex() || noSelection_)) {
            SelectByUser(position);
            event->accept();
            return;
        }
    }
    QTabBar::mousePressEvent(event);
}

// Runs on every mouse move but acts only when the tab under the mouse changes. Leaving the tabs
// for an empty part of the strip counts as a change to -1.
void TCustomTab95Control::TrackPosition(int position) {
    const int tab = TabIndexOf(position);
    if (tab == hotTab_) return;
    TabTracked(tab);
    // No value leaves the present tool tip alone, whereas an empty string clears it.
    if (const std::optional<QString> hint = HintAt(tab < 0 ? -1 : position)) {
        QToolTip::hideText();
        setToolTip(*hint);
    }
    update();
    hotTab_ = tab;
}

void TCustomTab95Control::mouseMoveEvent(QMouseEvent* event) {
    TrackPosition(tabAt(event->position().toPoint()));
    QTabBar::mouseMoveEvent(event);
}

void TCustomTab95Control::leaveEvent(QEvent* event) {
    update();
    // Forgetting the hot tab makes the next entry count as new, even over the same tab. TabTracked
    // is not called for the leave itself.
    hotTab_ = -1;
    QTabBar::leaveEvent(event);
}

void TCustomTab95Control::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Shift+Tab usually arrives as Key_Backtab, but a Key_Tab with Shift held also counts as
    // backward.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
        CycleByUser(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    // In a right-to-left layout the Right key leads to lower positions. The key is accepted even
    // when no tab is found, so it does not reach the parent.
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // The next shown and enabled tab in that direction, no wrapping.
        const int step = key == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left) ? -1 : 1;
        for (int i = currentIndex() + step; i >= 0 && i < count(); i += step) {
            if (isTabVisible(i) && isTabEnabled(i)) {
                SelectByUser(i);
                break;
            }
        }
        event->accept();
        return;
    }
    // Other keys go to the parent and not to QTabBar, which would handle some of them without the
    // CanChange question.
    event->ignore();
}

void TCustomTab95Control::wheelEvent(QWheelEvent* event) {
    // The wheel does not turn pages.
    event->ignore();
}

// ---------------------------------------------------------------------------
// TImageIndexStrings and TTab95Control

int TImageIndexStrings::Count() const { return control_.count(); }

QString TImageIndexStrings::Get(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("Tab control access error\r\nViolation occurred in TImageIndexStrings.Get");
    return QString::number(control_.TabImageIndex(index));
}

void TImageIndexStrings::Put(int index, const QString& text) {
    // Unlike Get, a bad index is ignored here, which lets Assign and Add take more texts than
    // there are tabs.
    if (index < 0 || index >= Count()) return;
    bool ok = false;
    int value = TrimBlanks(text).toInt(&ok, 10);
    // " 3 " gives 3; "x", an empty text and "-5" all give -1, meaning no image.
    if (!ok || value < 0) value = -1;
    control_.SetTabImageIndex(index, value);
}

void TImageIndexStrings::Assign(const QStringList& source) {
    // With fewer texts than tabs, the remaining tabs keep their image indexes.
    const int n = std::min<int>(source.size(), Count());
    for (int i = 0; i < n; ++i) Put(i, source[i]);
}

// Each call fills the next position in turn, whether or not a tab exists there.
void TImageIndexStrings::Add(const QString& text) { Put(addPosition_++, text); }

QStringList TImageIndexStrings::ToList() const {
    QStringList list;
    for (int i = 0; i < Count(); ++i) list << Get(i);
    return list;
}

TTab95Control::TTab95Control(QWidget* parent) : TCustomTab95Control(parent), imageIndexes_(*this) {}

QStringList TTab95Control::Tabs() const {
    QStringList texts;
    for (int i = 0; i < count(); ++i) texts << tabText(i);
    return texts;
}

// Existing tabs are renamed in place and only the surplus is removed from the end, so a kept tab
// retains its image index. Repainting is held back meanwhile, and the caller's own setting is
// restored afterwards.
void TTab95Control::SetTabs(const QStringList& texts) {
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    while (count() > texts.size()) removeTab(count() - 1);
    for (int i = 0; i < texts.size(); ++i) {
        if (i < count())
            setTabText(i, texts[i]);
        else
            addTab(texts[i]);
    }
    setUpdatesEnabled(updates);
}

int TTab95Control::TabImageIndex(int index) const {
    return index >= 0 && index < int(tabImages_.size()) ? tabImages_[index] : -1;
}

void TTab95Control::SetTabImageIndex(int index, int imageIndex) {
    if (index < 0 || index >= int(tabImages_.size())) return;
    // The number is kept even when the image list has no such entry, so a later SetImages can
    // still supply the icon.
    tabImages_[index] = imageIndex;
    setTabIcon(index, imageIndex >= 0 && imageIndex < Images().size() ? Images()[imageIndex] : QIcon());
}

void TTab95Control::ApplyImages() {
    for (int i = 0; i < int(tabImages_.size()); ++i) SetTabImageIndex(i, tabImages_[i]);
}

void TTab95Control::tabInserted(int index) {
    // tabImages_ runs parallel to the tabs: an insertion in the middle shifts later entries along
    // with their tabs, and tabRemoved closes the gap.
    tabImages_.insert(tabImages_.begin() + std::clamp<int>(index, 0, int(tabImages_.size())), -1);
    TCustomTab95Control::tabInserted(index);
}

void TTab95Control::tabRemoved(int index) {
    if (index >= 0 && index < int(tabImages_.size())) tabImages_.erase(tabImages_.begin() + index);
    TCustomTab95Control::tabRemoved(index);
}

std::optional<QString> TTab95Control::HintAt(int position) const {
    // Without an entry in TabHints the strip's own tool tip stays.
    if (position < 0 || position >= TabHints.size()) return std::nullopt;
    return TrimBlanks(TabHints[position]);
}

void TTab95Control::paintEvent(QPaintEvent* event) {
    TCustomTab95Control::paintEvent(event);
    // Drawn after the base class so that it lies over the finished tabs.
    if (UseMSDrawing() && GetTabIndex() >= 0) XPSampleTabColors(this, tabRect(currentIndex()), false);
}

// ---------------------------------------------------------------------------
// The page control's tab strip: its events and hints are the page control's.

class TPage95Bar : public TCustomTab95Control {
public:
    // The owner is also the widget parent, so the plain pointer does not outlive it.
    explicit TPage95Bar(TPage95Control* owner) : TCustomTab95Control(owner), owner_(owner) {}

    const char* ClassName() const override { return "TPage95Control"; }

protected:
    bool CanChange() override {
        bool allow = true;
        if (owner_->OnChanging) owner_->OnChanging(owner_, allow);
        return allow;
    }
    void Change() override {
        // The tab widget has already shown the page of the new tab.
        if (owner_->OnChange) owner_->OnChange(owner_);
    }
    void TabTracked(int tabIndex) override {
        if (owner_->OnTabTrack) owner_->OnTabTrack(owner_, tabIndex);
    }
    std::optional<QString> HintAt(int position) const override {
        // GetPage gives null for -1, so away from the tabs the active page's tool tip is shown, or
        // none. This override always returns a value, so the old hint never lingers.
        if (TTab95Sheet* page = owner_->GetPage(position)) return TrimBlanks(page->TabHint);
        if (TTab95Sheet* active = owner_->ActivePage()) return TrimBlanks(active->toolTip());
        return QString();
    }
    void ApplyShape() override {
        // QTabWidget sets the bar's shape itself from the tab position; calling setShape alone
        // would leave the pages laid out for the old side.
        if (VerticalTabs())
            owner_->setTabPosition(TabPosition() == tpTopLeft ? QTabWidget::West : QTabWidget::East);
        else
            owner_->setTabPosition(TabPosition() == tpTopLeft ? QTabWidget::North : QTabWidget::South);
    }
    void ApplyImages() override {
        for (int i = 0; i < owner_->GetPageCount(); ++i) owner_->setTabIcon(i, owner_->PageIcon(owner_->GetPage(i)));
    }
    void NoSelectionChanged() override {
        // The tab widget has no empty state, so its current page is hidden while none is selected
        // and shown again afterwards.
        if (QWidget* current = owner_->currentWidget()) current->setVisible(!NoSelection());
    }

private:
    TPage95Control* owner_;
};

// ---------------------------------------------------------------------------
// TTab95Sheet

TTab95Sheet::TTab95Sheet(TPage95Control* pageControl) : QWidget(nullptr) {
    XPEnsureStarted();
    if (pageControl) SetPageControl(pageControl);
}

TPage95Control* TTab95Sheet::PageControl() const {
    // The pointer alone is not enough: a page taken out through QTabWidget's own removeTab still
    // holds it. Only a control that lists the page counts.
    return control_ && control_->indexOf(const_cast<TTab95Sheet*>(this)) >= 0 ? control_.data() : nullptr;
}

void TTab95Sheet::SetPageControl(TPage95Control* pageControl) {
    TPage95Control* old = PageControl();
    if (old == pageControl) return;
    // The page leaves its old control first, since RemovePage clears the parent and would undo the
    // new membership if it ran later.
    if (old) old->RemovePage(this);
    control_ = nullptr;
    if (pageControl) pageControl->AddPage(this);
}

void TTab95Sheet::SetCaption(const QString& caption) {
    // Stored even without a page control; AddPage hands it to the tab later.
    caption_ = caption;
    if (TPage95Control* c = PageControl()) c->setTabText(c->indexOf(this), caption);
}

void TTab95Sheet::SetTabVisible(bool visible) {
    if (visible == tabVisible_) return;
    tabVisible_ = visible;
    if (TPage95Control* c = PageControl()) c->setTabVisible(c->indexOf(this), visible);
}

void TTab95Sheet::SetImageIndex(int index) {
    imageIndex_ = index;
    if (TPage95Control* c = PageControl()) c->setTabIcon(c->indexOf(this), c->PageIcon(this));
}

int TTab95Sheet::PageIndex() const {
    TPage95Control* c = PageControl();
    return c ? c->indexOf(const_cast<TTab95Sheet*>(this)) : -1;
}

void TTab95Sheet::SetPageIndex(int index) {
    TPage95Control* c = PageControl();
    if (!c) return;
    const int last = c->GetPageCount() - 1;
    if (index < 0 || index > last)
        throw EListError(ToUtf8(
            QString("%1 is an invalid PageIndex value.  PageIndex must be between 0 and %2").arg(index).arg(last)));
    // Moving the tab on the bar is enough, as QTabWidget follows the move with its pages. With 3
    // pages the valid targets are 0 to 2.
    c->tabBar()->moveTab(PageIndex(), index);
}

int TTab95Sheet::TabIndex() const {
    TPage95Control* c = PageControl();
    return c ? c->Bar()->TabIndexOf(c->indexOf(const_cast<TTab95Sheet*>(this))) : -1;
}

void TTab95Sheet::paintEvent(QPaintEvent*) {
    TPage95Control* c = PageControl();
    if (!c) return;
    // The themed colour needs both the control's setting and the program-wide switch; otherwise
    // the control's own window colour is used.
    const QColor color = c->UseMSDrawing() && XPLookOn ? ToQColor(XPBaseColor) : c->palette().color(QPalette::Window);
    QPainter(this).fillRect(rect(), color);
}

// ---------------------------------------------------------------------------
// TPage95Control

TPage95Control::TPage95Control(QWidget* parent) : QTabWidget(parent) {
    XPEnsureStarted();
    // Must come before any use of Bar(), whose unchecked cast relies on the tab bar being this
    // class. The tab widget takes ownership of it.
    setTabBar(new TPage95Bar(this));
    resize(289, 193);
    setFocusPolicy(Qt::TabFocus);
}

TCustomTab95Control* TPage95Control::Bar() const { return static_cast<TCustomTab95Control*>(tabBar()); }

// Null for an index out of range and also for a page that is not a TTab95Sheet.
TTab95Sheet* TPage95Control::GetPage(int index) const { return qobject_cast<TTab95Sheet*>(widget(index)); }

int TPage95Control::GetPageCount() const { return count(); }

TTab95Sheet* TPage95Control::ActivePage() const {
    if (Bar()->NoSelection()) return nullptr;
    return qobject_cast<TTab95Sheet*>(currentWidget());
}

// Null asks for the state without an active page. A page of another control is ignored, and no
// handler is asked or told.
void TPage95Control::SetActivePage(TTab95Sheet* page) {
    if (page && page->PageControl() != this) return;
    TTab95Sheet* old = ActivePage();
    if (page == old) return;
    QWidget* focus = QApplication::focusWidget();
    // Read before the switch, because hiding the old page makes Qt move the focus elsewhere.
    const bool focusOnOld = old && focus && old->isAncestorOf(focus);

    if (!page) {
        Bar()->SetTabIndex(-1);
    } else {
        setCurrentWidget(page);
        // Out of the "no page" state: the tab of a shown page is selected.
        if (Bar()->NoSelection()) {
            // Needed even when setCurrentWidget changed nothing, as the wanted page may be the one
            // hidden by the empty state.
            Bar()->SetNoSelection(false);
            page->setVisible(true);
        }
    }

    if (focusOnOld) {
        // The control itself takes the focus when there is no page or the page has no suitable
        // control.
        QWidget* target = this;
        if (page) {
            // The first control of the page in tab order.
            for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
                // The focus chain is a ring through the whole window, so widgets outside the page
                // are skipped. isVisibleTo(page) judges a control without regard to whether the
                // page itself is on screen yet.
                if (page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(page) &&
                    (w->focusPolicy() & Qt::TabFocus)) {
                    target = w;
                    break;
                }
            }
        }
        target->setFocus(Qt::OtherFocusReason);
    }
}

int TPage95Control::GetTabIndex() const { return Bar()->GetTabIndex(); }

void TPage95Control::SetTabIndex(int tabIndex) { Bar()->SetTabIndex(tabIndex); }

QStringList TPage95Control::Tabs() const {
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i)) texts << tabText(i);
    return texts;
}

int TPage95Control::TabHeight() const { return Bar()->TabHeight(); }
void TPage95Control::SetTabHeight(int height) { Bar()->SetTabHeight(height); }
int TPage95Control::TabWidth() const { return Bar()->TabWidth(); }
void TPage95Control::SetTabWidth(int width) { Bar()->SetTabWidth(width); }
bool TPage95Control::UseMSDrawing() const { return Bar()->UseMSDrawing(); }

void TPage95Control::SetUseMSDrawing(bool on) {
    Bar()->SetUseMSDrawing(on);
    update();
    // The pages paint their own background by this setting, so each has to be repainted too.
    for (int i = 0; i < count(); ++i) widget(i)->update();
}

void TPage95Control::SetImages(const QList<QIcon>& images) { Bar()->SetImages(images); }

QIcon TPage95Control::PageIcon(const TTab95Sheet* page) const {
    const QList<QIcon>& images = Bar()->Images();
    if (!page || page->ImageIndex() < 0 || page->ImageIndex() >= images.size()) return QIcon();
    return images[page->ImageIndex()];
}

void TPage95Control::AddPage(TTab95Sheet* page) {
    // Set before addTab, which calls tabInserted: there a page with another control_ is taken for
    // one added from outside.
    page->control_ = this;
    const int position = addTab(page, page->Caption());
    setTabVisible(position, page->TabVisible());
    setTabIcon(position, PageIcon(page));
}

void TPage95Control::RemovePage(TTab95Sheet* page) {
    // Done while the page is still listed, so the focus can move off it and removal does not make
    // a neighbour active. Removing an inactive page leaves the active one alone.
    if (page == ActivePage()) SetActivePage(nullptr);
    const int position = indexOf(page);
    if (position >= 0) removeTab(position);
    // The tab widget made another page current; none is active until code
    // says which.
    if (Bar()->NoSelection() && currentWidget()) currentWidget()->hide();
    // Removal does not delete the page; without a parent it is the caller's to keep or delete.
    page->setParent(nullptr);
    page->control_ = nullptr;
}

void TPage95Control::tabInserted(int index) {
    // A page added through QTabWidget's own calls joins as well.
    if (TTab95Sheet* page = GetPage(index)) {
        if (page->control_ != this) {
            page->control_ = this;
            // Here the caption flows from the tab to the page, the reverse of AddPage, because the
            // text came with the addTab call.
            page->caption_ = tabText(index);
            setTabVisible(index, page->TabVisible());
        }
    }
    QTabWidget::tabInserted(index);
}

void TPage95Control::paintEvent(QPaintEvent* event) {
    QTabWidget::paintEvent(event);
    if (!UseMSDrawing()) return;
    TTab95Sheet* active = ActivePage();
    if (!active || active->TabIndex() < 0) return;
    // tabRect is in the bar's coordinates, while this widget paints in its own, hence the shift by
    // the bar's position.
    XPSampleTabColors(this, Bar()->tabRect(indexOf(active)).translated(Bar()->pos()), true);
}

void TPage95Control::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
        Bar()->CycleByUser(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    // QTabWidget's own Ctrl+Tab and Ctrl+Page keys would also reach hidden
    // tabs and skip OnChanging.
    QWidget::keyPressEvent(event);
}

}  // namespace tavora
