#include "foundation/controls/ScreenFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tavora {

namespace {

QRect& PinnedArea() {
    static QRect area;
    return area;
}

// The frame a window manager usually draws, for a window not framed yet.
constexpr QMargins AssumedFrame(4, 30, 4, 4);

constexpr const char* scrolledProperty = "tavoraFitScrolled";

bool IsFitted(const QWidget& w) {
    if (!w.isWindow()) return false;
    const Qt::WindowType type = w.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

// One of the window's answers: OK, Cancel, Close.
bool IsAnswer(const QWidget* widget) {
    const auto* button = qobject_cast<const QPushButton*>(widget);
    if (!button) return false;
    const QString text = QString(button->text()).remove(u'&').trimmed().toLower();
    return text == "ok" || text == "cancel" || text == "close";
}

// The row of the window's answers, which stays in view under content that
// scrolls: a row that only holds buttons and their captions, or one that
// holds OK or Cancel beside a field or two that go with them.
bool IsButtonRow(QLayoutItem* item) {
    if (QWidget* widget = item->widget()) return qobject_cast<QDialogButtonBox*>(widget) != nullptr;
    QLayout* layout = item->layout();
    if (!layout) return false;
    bool button = false, answer = false, other = false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* child = layout->itemAt(i);
        if (child->spacerItem()) continue;
        QWidget* widget = child->widget();
        if (!widget) {
            // A status beside the answers (a caption over a progress bar).
            if (!child->layout()) return false;
            other = true;
            continue;
        }
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QDialogButtonBox*>(widget))
            button = true;
        else if (!qobject_cast<QLabel*>(widget))
            other = true;
        answer = answer || IsAnswer(widget);
    }
    return button && (!other || answer);
}

// A row that only tells how things stand: captions and progress bars.
bool IsStatusRow(QLayoutItem* item) {
    QLayout* layout = item->layout();
    if (!layout) return false;
    bool shown = false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* child = layout->itemAt(i);
        if (child->spacerItem()) continue;
        QWidget* widget = child->widget();
        if (!widget || !(qobject_cast<QLabel*>(widget) || qobject_cast<QProgressBar*>(widget))) return false;
        shown = true;
    }
    return shown;
}

// The row of answers at the bottom of the window's layout, taken out of it
// with the status rows under it; nullptr when the layout ends in something
// else.
QLayout* TakeButtonRow(QLayout& layout) {
    QLayoutItem* row = nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(&layout)) {
        if (box->direction() != QBoxLayout::TopToBottom) return nullptr;
        int first = box->count();
        while (first > 1 && IsStatusRow(box->itemAt(first - 1))) --first;
        if (first <= 1 || !IsButtonRow(box->itemAt(first - 1))) return nullptr;
        --first;
        if (first == box->count() - 1) {
            row = box->takeAt(first);
        } else {
            auto* rows = new QVBoxLayout;
            rows->setSpacing(box->spacing());
            while (box->count() > first) {
                QLayoutItem* item = box->takeAt(first);
                if (QLayout* taken = item->layout())
                    rows->addLayout(taken);
                else if (QWidget* widget = item->widget()) {
                    rows->addWidget(widget);
                    delete item;
                } else
                    delete item;
            }
            return rows;
        }
    } else if (auto* grid = qobject_cast<QGridLayout*>(&layout)) {
        // A grid (a message box's) whose last row holds the answers alone.
        for (int i = 0; i < grid->count() && !row; ++i) {
            int r = 0, c = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &r, &c, &rows, &columns);
            if (r + rows != grid->rowCount() || r == 0 || !IsButtonRow(grid->itemAt(i))) continue;
            bool alone = true;
            for (int j = 0; j < grid->count() && alone; ++j) {
                int r2 = 0, c2 = 0, rows2 = 0, columns2 = 0;
                grid->getItemPosition(j, &r2, &c2, &rows2, &columns2);
                alone = j == i || r2 + rows2 <= r;
            }
            if (alone) row = grid->takeAt(i);
        }
    }
    if (!row) return nullptr;
    if (row->layout()) return row->layout();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(row->widget());
    delete row;
    return buttons;
}

bool Manages(QLayout& layout, const QWidget* widget) {
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == widget) return true;
        if (item->layout() && Manages(*item->layout(), widget)) return true;
    }
    return false;
}

// The window's widgets in the order Tab visits them.
std::vector<QPointer<QWidget>> TabChain(QWidget& w) {
    std::vector<QPointer<QWidget>> chain;
    for (QWidget* next = w.nextInFocusChain(); next && next != &w; next = next->nextInFocusChain())
        if (w.isAncestorOf(next)) chain.emplace_back(next);
    return chain;
}

// Puts the window's content into a scroll area; a row of buttons at its
// bottom stays outside, under it. What the window set stays as it was: the
// widget with the focus, the order of Tab, the default button, and the
// children it placed itself outside its layout, which stay above the content.
void Scroll(QWidget& w) {
    if (w.property(scrolledProperty).toBool() || qobject_cast<QMainWindow*>(&w)) return;
    QLayout* layout = w.layout();
    if (!layout) return;
    w.setProperty(scrolledProperty, true);
    const QPointer<QWidget> focus = w.focusWidget();
    const std::vector<QPointer<QWidget>> chain = TabChain(w);
    std::vector<QPointer<QPushButton>> defaults;
    for (QPushButton* button : w.findChildren<QPushButton*>())
        if (button->isDefault()) defaults.emplace_back(button);
    std::vector<QPointer<QWidget>> placed;
    for (QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !Manages(*layout, child)) placed.emplace_back(child);

    const QMargins margins = layout->contentsMargins();
    QLayout* buttons = TakeButtonRow(*layout);
    // The scroll area is in the window before the content moves into it, so
    // the content never leaves the window: its focus and Tab order hold.
    auto* scroller = new QScrollArea(&w);
    scroller->setObjectName("FitScroller");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // The fields in it take the focus, never the area itself.
    scroller->setFocusPolicy(Qt::NoFocus);
    // Text that wraps to the width is read from top to bottom.
    if (qobject_cast<QMessageBox*>(&w)) scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName("FitBody");
    scroller->setWidget(body);
    body->setLayout(layout);  // takes the layout and its widgets off the window
    auto* outer = new QVBoxLayout(&w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroller, 1);
    if (buttons) {
        buttons->setContentsMargins(margins.left(), margins.top() / 2, margins.right(), margins.bottom());
        outer->addLayout(buttons);
    }
    for (const QPointer<QWidget>& child : placed)
        if (child) child->raise();
    std::vector<QPointer<QWidget>> now;
    for (const QPointer<QWidget>& next : TabChain(w))
        if (std::find(chain.begin(), chain.end(), next) != chain.end()) now.push_back(next);
    if (now != chain) {
        // Only the fields Tab stops at are put back in order: a field's own
        // parts follow it by themselves.
        QWidget* previous = nullptr;
        for (const QPointer<QWidget>& next : chain) {
            if (!next || next->window() != &w || !(next->focusPolicy() & Qt::TabFocus) || next->focusProxy()) continue;
            if (previous) QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }
    for (const QPointer<QPushButton>& button : defaults)
        if (button && !button->isDefault()) button->setDefault(true);
    if (focus && focus->window() == &w && w.focusWidget() != focus) focus->setFocus(Qt::OtherFocusReason);
}

// The label that shows a message box's text.
QLabel* MessageLabel(QMessageBox& box) {
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) return label;
    for (QLabel* label : box.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->text() == box.text()) return label;
    return nullptr;
}

// What shows a message box's text in place of its own label: the same text,
// font, margins and ways to select and copy it, laid out to wrap between
// words and, where one word (a long file name, a character set's name) is
// wider than the box, inside that word. The label sets its own way of
// wrapping each time it lays its text out, so long words cannot be broken
// in it; here the text itself stays exactly as given, and whatever leaves
// the box (a copy, the selection, a drag, what a screen reader is told) is
// that text.
class TMessageText : public QTextEdit {
public:
    explicit TMessageText(QLabel& label) : label_(&label) {
        setObjectName("FitMessageText");
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setTabChangesFocus(true);
        setUndoRedoEnabled(false);
        viewport()->setAutoFillBackground(false);
        viewport()->setCursor(label.cursor());
        document()->setDocumentMargin(0);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        Sync();
    }

    // Takes the label's text and settings again when they changed.
    void Sync() {
        if (!label_) return;
        if (font() != label_->font()) setFont(label_->font());
        setContentsMargins(label_->contentsMargins());
        setTextInteractionFlags(label_->textInteractionFlags() & ~Qt::TextEditable);
        setFocusPolicy(label_->focusPolicy());
        const QString text = label_->text();
        const bool rich =
            label_->textFormat() == Qt::RichText || (label_->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (text == given_ && rich == rich_) return;
        given_ = text;
        rich_ = rich;
        if (rich)
            setHtml(text);
        else
            setPlainText(text);
        setAccessibleName(toPlainText());
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        std::unique_ptr<QTextDocument> measure(document()->clone());
        measure->setDefaultFont(font());
        QTextOption option = measure->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure->setDefaultTextOption(option);
        measure->setTextWidth(std::max(width - m.left() - m.right(), 1));
        return int(std::ceil(measure->size().height())) + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        const int width = PreferredWidth();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    // As wide as its longest line, but no wider than a box of a usual size
    // on the screen it stands on: a longer text wraps.
    int PreferredWidth() const {
        const QMargins m = contentsMargins();
        std::unique_ptr<QTextDocument> measure(document()->clone());
        measure->setDefaultFont(font());
        const int natural = int(std::ceil(measure->idealWidth()));
        const QRect area = WorkArea(window());
        const int most = area.isEmpty() ? 500 : std::min(500, area.width() / 2);
        return std::min(natural, most) + m.left() + m.right();
    }

    QPointer<QLabel> label_;
    QString given_;
    bool rich_ = false;
};

// The message box's text as it is shown, put in place of its label the first
// time it is asked for.
TMessageText* MessageText(QMessageBox& box) {
    if (auto* text = box.findChild<TMessageText*>("FitMessageText")) return text;
    QLabel* label = MessageLabel(box);
    QWidget* parent = label ? label->parentWidget() : nullptr;
    QLayout* layout = parent ? parent->layout() : nullptr;
    if (!layout || !Manages(*layout, label)) return nullptr;
    auto* text = new TMessageText(*label);
    delete layout->replaceWidget(label, text);
    // The label stays, hidden, holding the text the box was given (the box
    // reads and sets it there).
    label->hide();
    text->show();
    return text;
}

constexpr const char* boxWidthProperty = "tavoraFitBoxWidth";

// A message box takes its size as it is shown, from the screen it is on: its
// text wraps at a width that suits the screen. It needs no more than to be
// made narrower where its frame would reach past the work area (or the
// screen it measured is larger than the work area): its text then wraps
// narrower, and only text taller than the work area scrolls, from top to
// bottom, never sideways.
void FitMessageBox(QMessageBox& box, const QSize& room) {
    // It measures itself only when shown.
    if (!box.layout() || !box.isVisible()) return;
    TMessageText* text = MessageText(box);
    if (!text) return;
    text->Sync();
    if (box.property(scrolledProperty).toBool()) {
        // Its text scrolls already: as wide as it was made, with room for
        // the scroll bar, and as tall as the work area.
        const int width = std::min(box.property(boxWidthProperty).toInt(), room.width());
        box.setFixedSize(width, room.height());
        return;
    }
    const int width = std::min(box.width(), room.width());
    QLayout* layout = box.layout();
    layout->invalidate();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalMinimumSize().height();
    if (width == box.width() && height <= box.height() && box.height() <= room.height()) return;
    if (height <= room.height()) {
        box.setFixedSize(width, height);
        return;
    }
    Scroll(box);
    int scrollBar = 0;
    if (auto* scroller = box.findChild<QScrollArea*>("FitScroller"))
        scrollBar = scroller->verticalScrollBar()->sizeHint().width();
    box.setProperty(boxWidthProperty, width + scrollBar);
    box.setFixedSize(std::min(width + scrollBar, room.width()), room.height());
}

// Whether the window still waits for its first place on the screen: set when
// it is shown, cleared once it is on the screen, where the window manager (or
// the dialog's centring over its owner) put it.
constexpr const char* unplacedProperty = "tavoraFitUnplaced";

bool IsPlaced(const QWidget& w) {
    return w.isVisible() && !w.property(unplacedProperty).toBool() && w.frameGeometry() != w.geometry();
}

// Moves the window only if its frame stands partly off the work area.
void KeepOnScreen(QWidget& w, const QRect& area) {
    const QRect outer = w.frameGeometry();
    const int dx = std::clamp(outer.left(), area.left(), area.left() + area.width() - outer.width()) - outer.left();
    const int dy = std::clamp(outer.top(), area.top(), area.top() + area.height() - outer.height()) - outer.top();
    if (dx != 0 || dy != 0) w.move(w.pos() + QPoint(dx, dy));
}

// The height the window's content needs at its width. A layout whose
// height depends on its width (a note that wraps) gives its window no least
// height, so the window would open as tall as the note's one line.
int NeededHeight(QWidget& w) {
    QLayout* layout = w.layout();
    if (!layout || !layout->hasHeightForWidth()) return 0;
    return layout->totalHeightForWidth(w.width());
}

// As it is shown, a window whose content wraps is made as tall as that
// content needs at its width (the screen allowing, which FitToScreen sees
// to); later the user's size is the window's.
void TallEnough(QWidget& w) {
    if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const int height = NeededHeight(w);
    if (height > w.height()) w.resize(w.width(), height);
}

// How many pixels of height the most cut note of the window lacks: a label
// that wraps (or lays itself out to its width) given less height than its
// lines need at its width. 0 when every note shows whole.
int NotesShortfall(QWidget& w) {
    int most = 0;
    for (QLabel* label : w.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || !label->hasHeightForWidth()) continue;
        most = std::max(most, label->heightForWidth(label->width()) - label->height());
    }
    return most;
}

// A note that wraps took a longer text while the window is up (a server's
// answer, the system's error text): however long it is, it shows whole.
// The window grows to what its content needs at its width, or by what the
// note lacks, and is fitted again: past the screen's height its content
// scrolls, and the note with it. The user's size stays otherwise.
void ShowNotesWhole(QWidget& w) {
    if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const int lacking = NotesShortfall(w);
    if (lacking <= 0) return;
    w.resize(w.width(), std::max(NeededHeight(w), w.height() + lacking));
    FitToScreen(w);
}

constexpr const char* notesQueuedProperty = "tavoraFitNotesQueued";

class TScreenFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        QWidget* w = nullptr;
        if (type == QEvent::LayoutRequest) {
            // A message box measures itself anew on each request of its
            // layout, on the layout it built; with its content moved into a
            // scroll area that measure finds the text narrow enough unwrapped
            // and turns its wrap off, and the text runs out on the right. Its
            // layout is brought up to date and its size stays the fit's.
            auto* box = qobject_cast<QMessageBox*>(watched);
            if (!box) {
                // The window's layout does its work on this event; its notes
                // are looked at once it has, one look for a burst of requests.
                auto* window = qobject_cast<QWidget*>(watched);
                if (window && IsFitted(*window) && window->isVisible() &&
                    !window->property(notesQueuedProperty).toBool()) {
                    window->setProperty(notesQueuedProperty, true);
                    QPointer<QWidget> queued(window);
                    QMetaObject::invokeMethod(
                        this,
                        [queued] {
                            if (!queued) return;
                            queued->setProperty(notesQueuedProperty, false);
                            if (queued->isVisible()) ShowNotesWhole(*queued);
                        },
                        Qt::QueuedConnection);
                }
                return false;
            }
            if (!box->property(scrolledProperty).toBool()) return false;
            if (QLayout* layout = box->layout(); layout && box->isVisible()) layout->activate();
            return true;
        }
        if (type == QEvent::Show && watched->isWindowType()) {
            // The window's own handling of its show is done and it is not on
            // the screen yet: a message box, which wraps its text as it is
            // shown, is fitted as it sized itself.
            w = QWidget::find(static_cast<QWindow*>(watched)->winId());
            if (qobject_cast<QMessageBox*>(w)) FitToScreen(*w);
            return false;
        }
        if (type == QEvent::Expose && watched->isWindowType()) {
            w = QWidget::find(static_cast<QWindow*>(watched)->winId());
            if (!w || !w->property(unplacedProperty).toBool()) return false;
        } else if ((type == QEvent::Show || type == QEvent::Resize) && watched->isWidgetType()) {
            w = static_cast<QWidget*>(watched);
        } else {
            return false;
        }
        if (!IsFitted(*w)) return false;
        // As it is shown only its size is limited: where it goes is for the
        // window manager and, for a dialog, its centring over its owner,
        // which come after. Once it is on the screen it is moved if it stands
        // partly off it, and again whenever it grows; a window the user drags
        // partly off the screen is left where it is put.
        if (type == QEvent::Show) {
            w->setProperty(unplacedProperty, true);
            // A message box measures its text only once it has this event,
            // with the text shown as it is to be measured.
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                MessageText(*box);
            } else {
                TallEnough(*w);
                FitToScreen(*w);
            }
        }
        if (type == QEvent::Show || w->isVisible()) {
            QPointer<QWidget> window(w);
            const bool exposed = type == QEvent::Expose;
            QMetaObject::invokeMethod(
                this,
                [window, exposed] {
                    if (!window || !window->isVisible()) return;
                    if (exposed && window->windowHandle() && window->windowHandle()->isExposed())
                        window->setProperty(unplacedProperty, false);
                    FitToScreen(*window);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

QPointer<TScreenFitter>& Fitter() {
    static QPointer<TScreenFitter> fitter;
    return fitter;
}

}  // namespace

QRect WorkArea(const QWidget* window) {
    if (!PinnedArea().isEmpty()) return PinnedArea();
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void SetWorkArea(const QRect& area) { PinnedArea() = area; }

QMargins FrameRoom(const QWidget& window) {
    const QRect frame = window.frameGeometry(), client = window.geometry();
    if (!window.isVisible() || frame == client) return AssumedFrame;
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

void FitToScreen(QWidget& w) {
    static bool fitting = false;
    if (fitting) return;
    // A window the user made as large as the screen is sized by the screen.
    if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QRect area = WorkArea(&w);
    if (area.isEmpty()) return;
    fitting = true;
    const QMargins frame = FrameRoom(w);
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    if (auto* box = qobject_cast<QMessageBox*>(&w)) {
        FitMessageBox(*box, room);
        if (IsPlaced(w)) KeepOnScreen(w, area);
        fitting = false;
        return;
    }
    QSize need = w.minimumSize();
    if (QLayout* layout = w.layout()) need = need.expandedTo(layout->totalMinimumSize());
    // Content that wraps and is still taller than the screen at the width
    // the window may take scrolls too.
    if (need.height() <= room.height() && NeededHeight(w) > room.height())
        need.setHeight(std::max(need.height(), NeededHeight(w)));
    if (need.width() > room.width() || need.height() > room.height()) {
        Scroll(w);
        if (QLayout* layout = w.layout()) layout->activate();
        // The bar of content scrolling up and down takes width from it: the
        // window widens by the bar, screen permitting, rather than make the
        // content scroll sideways too.
        if (auto* scroller = w.findChild<QScrollArea*>("FitScroller"); scroller && scroller->widget()) {
            const int short_ = scroller->widget()->minimumSizeHint().width() - scroller->viewport()->width();
            const int wider = std::min(room.width(), w.width() + std::max(short_, 0));
            if (short_ > 0 && wider > w.width()) w.resize(wider, w.height());
        }
        // A least size the window set itself yields to the screen.
        if (w.minimumWidth() > room.width() || w.minimumHeight() > room.height())
            w.setMinimumSize(w.minimumSize().boundedTo(room));
    }
    const QSize size = w.size().boundedTo(room);
    if (size != w.size()) w.resize(size);
    if (IsPlaced(w)) KeepOnScreen(w, area);
    fitting = false;
}

void InstallScreenFit() {
    if (Fitter() || !qApp) return;
    Fitter() = new TScreenFitter(qApp);
    qApp->installEventFilter(Fitter());
}

void RemoveScreenFit() { delete Fitter().data(); }

}  // namespace tavora
