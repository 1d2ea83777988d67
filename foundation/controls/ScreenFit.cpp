#include "foundation/controls/ScreenFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include <algorithm>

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

// Puts the window's content into a scroll area; a row of buttons at its
// bottom stays outside, under it.
void Scroll(QWidget& w) {
    if (w.property(scrolledProperty).toBool() || qobject_cast<QMainWindow*>(&w)) return;
    QLayout* layout = w.layout();
    if (!layout) return;
    w.setProperty(scrolledProperty, true);
    const QMargins margins = layout->contentsMargins();
    auto* body = new QWidget;
    body->setObjectName("FitBody");
    body->setLayout(layout);  // takes the layout and its widgets off the window
    QLayout* buttons = nullptr;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box && box->direction() == QBoxLayout::TopToBottom && box->count() > 1 &&
        IsButtonRow(box->itemAt(box->count() - 1))) {
        QLayoutItem* row = box->takeAt(box->count() - 1);
        if (row->layout()) {
            buttons = row->layout();
        } else {
            buttons = new QHBoxLayout;
            buttons->addWidget(row->widget());
            delete row;
        }
    }
    auto* scroller = new QScrollArea;
    scroller->setObjectName("FitScroller");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(body);
    auto* outer = new QVBoxLayout(&w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroller, 1);
    if (buttons) {
        buttons->setContentsMargins(margins.left(), margins.top() / 2, margins.right(), margins.bottom());
        outer->addLayout(buttons);
    }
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
            FitToScreen(*w);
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
