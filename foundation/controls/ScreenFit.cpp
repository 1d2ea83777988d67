#include "foundation/controls/ScreenFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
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

// A row that only holds buttons and their captions: the row of the window's
// answers, which stays in view under content that scrolls.
bool IsButtonRow(QLayoutItem* item) {
    if (QWidget* widget = item->widget()) return qobject_cast<QDialogButtonBox*>(widget) != nullptr;
    QLayout* layout = item->layout();
    if (!layout) return false;
    bool button = false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* child = layout->itemAt(i);
        if (child->spacerItem()) continue;
        QWidget* widget = child->widget();
        if (!widget) return false;
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QDialogButtonBox*>(widget))
            button = true;
        else if (!qobject_cast<QLabel*>(widget))
            return false;
    }
    return button;
}

// The row of answers at the bottom of the window's layout, taken out of it;
// nullptr when the layout ends in something else.
QLayout* TakeButtonRow(QLayout& layout) {
    QLayoutItem* row = nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(&layout)) {
        if (box->direction() == QBoxLayout::TopToBottom && box->count() > 1 &&
            IsButtonRow(box->itemAt(box->count() - 1)))
            row = box->takeAt(box->count() - 1);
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

// A word wider than `width` (a long file name, a character set's name) is
// given a place to break after each of its letters, so that it wraps where it
// must instead of running out of sight; other words wrap between words. The
// label lays its text out anew on many occasions and sets its own way of
// wrapping each time, so the places to break are in the text itself.
QString BreakableWords(const QString& text, const QFontMetrics& metrics, int width) {
    const QChar zeroWidthSpace(0x200B);
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace()) ++end;
        const QString word = text.mid(i, end - i);
        i = end;
        if (word.contains(zeroWidthSpace) || metrics.horizontalAdvance(word) <= width) {
            out += word;
            continue;
        }
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        for (qsizetype to = letters.toNextBoundary(); to > 0; to = letters.toNextBoundary()) {
            out += word.mid(from, to - from);
            if (to < word.size()) out += zeroWidthSpace;
            from = to;
        }
    }
    return out;
}

constexpr const char* boxWidthProperty = "tavoraFitBoxWidth";
constexpr const char* labelWidthProperty = "tavoraFitLabelWidth";
// The text a label shows with places to break, and the text it was given.
constexpr const char* markedTextProperty = "tavoraFitMarkedText";
constexpr const char* givenTextProperty = "tavoraFitGivenText";

// `length` characters of `marked` from `at`, without the places to break
// added to `given`. A word with a break mark of its own is never broken, so
// the two align letter for letter, the added marks aside.
QString Unmarked(const QString& marked, const QString& given, qsizetype at, qsizetype length) {
    QString out;
    qsizetype j = 0;
    for (qsizetype i = 0; i < at + length && i < marked.size(); ++i) {
        const bool added = j >= given.size() || marked[i] != given[j];
        if (!added) ++j;
        if (i >= at && !added) out += marked[i];
    }
    return out;
}

// Text copied from a message box whose words were given places to break
// (the box's own copy of its whole text, or a part selected in its label)
// is put on the clipboard as the box was given it: a copy of a file name is
// the file's name. Only the box's own copies are put right: a change made
// while a key, a click or a drag in the box is handled (Qt tells its own
// copies at once; ownership of the clipboard cannot be asked on every
// platform). A copy made meanwhile by another program, even with the same
// marks, stays as it was.
class TLabelCopies : public QObject {
public:
    explicit TLabelCopies(QLabel& label) : QObject(&label), label_(label) {
        // The box's own copy of its whole text comes through the box.
        label.installEventFilter(this);
        if (label.window() != &label) label.window()->installEventFilter(this);
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            connect(clipboard, &QClipboard::changed, this, &TLabelCopies::Changed);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // A key or a click may copy: Ctrl+C, and on X11 every change of the
        // selection (a drag, a double-click, Ctrl+A) goes to the primary one.
        const QEvent::Type type = event->type();
        const bool copies = type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
                            type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease ||
                            type == QEvent::MouseMove;
        if (copies && !copying_) {
            copying_ = true;
            // Ended once the event is handled.
            QMetaObject::invokeMethod(
                this, [this] { copying_ = false; }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Changed(QClipboard::Mode mode) {
        if (!copying_) return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString marked = label_.property(markedTextProperty).toString();
        if (marked.isEmpty() || label_.text() != marked) return;
        const QString copied = clipboard->text(mode);
        if (!copied.contains(QChar(0x200B))) return;
        const QString given = label_.property(givenTextProperty).toString();
        QString plain;
        if (copied.contains(marked))
            plain = QString(copied).replace(marked, given);
        else if (const qsizetype at = marked.indexOf(copied); at >= 0)
            plain = Unmarked(marked, given, at, copied.size());
        if (!plain.isEmpty() && plain != copied) clipboard->setText(plain, mode);
    }

    QLabel& label_;
    bool copying_ = false;
};

constexpr const char* watchesCopiesProperty = "tavoraFitWatchesCopies";

// Gives the label's words wider than `width` their places to break; the text
// it was given is kept, so that what is copied from it is that text. Whether
// it gave any.
bool BreakLongWords(QLabel& label, int width) {
    const QString text = label.text();
    const QString marked = BreakableWords(text, label.fontMetrics(), width);
    if (marked == text) return false;
    label.setProperty(givenTextProperty, text);
    label.setProperty(markedTextProperty, marked);
    label.setText(marked);
    // Only a label that shows marks watches its copies, and only while it
    // lives.
    if (!label.property(watchesCopiesProperty).toBool()) {
        label.setProperty(watchesCopiesProperty, true);
        new TLabelCopies(label);
    }
    return true;
}

// A message box takes its size as it is shown, from the screen it is on: its
// text wraps at a width that suits the screen. It needs no more than to be
// made narrower where its frame would reach past the work area (or the
// screen it measured is larger than the work area): its text then wraps
// narrower, and only text taller than the work area scrolls, from top to
// bottom, never sideways.
void FitMessageBox(QMessageBox& box, const QSize& room) {
    QLabel* label = MessageLabel(box);
    // It measures itself only when shown.
    if (!label || !box.layout() || !box.isVisible()) return;
    if (box.property(scrolledProperty).toBool()) {
        // Its text scrolls already: wrapped at the width it was given (the
        // box unwraps it whenever it measures itself anew, as on a new text
        // or when shown again), as wide as it was made, with room for the
        // scroll bar, and as tall as the work area.
        BreakLongWords(*label, box.property(labelWidthProperty).toInt());
        if (!label->wordWrap()) label->setWordWrap(true);
        const int width = std::min(box.property(boxWidthProperty).toInt(), room.width());
        box.setFixedSize(width, room.height());
        return;
    }
    const int width = std::min(box.width(), room.width());
    const int labelWidth = std::max(label->contentsRect().width() + width - box.width(), 1);
    const bool longWords = BreakLongWords(*label, labelWidth);
    if (box.width() <= room.width() && box.height() <= room.height() && !longWords) return;
    if (!label->wordWrap()) label->setWordWrap(true);
    QLayout* layout = box.layout();
    layout->invalidate();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalMinimumSize().height();
    if (height <= room.height()) {
        box.setFixedSize(width, height);
        return;
    }
    Scroll(box);
    int scrollBar = 0;
    if (auto* scroller = box.findChild<QScrollArea*>("FitScroller"))
        scrollBar = scroller->verticalScrollBar()->sizeHint().width();
    box.setProperty(boxWidthProperty, width + scrollBar);
    box.setProperty(labelWidthProperty, labelWidth);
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
            if (!box || !box->property(scrolledProperty).toBool()) return false;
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
            // A message box measures its text only once it has this event.
            if (!qobject_cast<QMessageBox*>(w)) FitToScreen(*w);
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
    if (need.width() > room.width() || need.height() > room.height()) {
        Scroll(w);
        if (QLayout* layout = w.layout()) layout->activate();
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
