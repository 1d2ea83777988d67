/*
 * Shows recorded undo or redo steps in a pop-up, waits for the choice and performs the marked
 * steps. ShowUndoDropDown fills and places the box, then waits in a local event loop until the box
 * is hidden or destroyed. Meanwhile the key and mouse handlers move the end of the run and set the
 * confirmed flag before closing, so the flag and the run length can be read once the loop ends.
 * The list stays marked busy throughout, steps included.
 */
#include "document/widgets/uUndoBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "document/uDocText.h"

namespace tavora {

std::function<void(TUndoBox& box)> TUndoBox::OnShown;

TUndoBox::TUndoBox(QWidget* parent) : QListWidget(parent) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setSelectionMode(QAbstractItemView::MultiSelection);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    resize(BoxWidth, height());
    hide();
    // The choice ends when the program goes to the background.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible()) CloseBox();
    });
}

void TUndoBox::ShowAt(const QPoint& screenPoint) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    move(screenPoint);
    show();
    raise();
    if (count() > 0) SelectRun(0);
    confirmed_ = false;
    pressed_ = false;
}

void TUndoBox::CloseBox() {
    if (Button) Button->setEnabled(false);
    hide();
}

int TUndoBox::ChosenCount() const {
    // Rows 0, 1 and 2 selected give 3; rows 0 and 2 give only 1.
    int n = 0;
    while (n < count() && item(n)->isSelected()) ++n;
    return n;
}

void TUndoBox::SelectRun(int row) {
    if (row < 0 || row >= count()) return;
    // NoUpdate moves the current row without touching the selection, which the loop then sets row
    // by row: row 2 of 5 selects rows 0 to 2 and clears 3 and 4.
    setCurrentRow(row, QItemSelectionModel::NoUpdate);
    for (int i = 0; i < count(); ++i) item(i)->setSelected(i <= row);
    scrollToItem(item(row));
}

void TUndoBox::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (row > 0) SelectRun(row - 1);
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (row < count() - 1) SelectRun(row + 1);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            confirmed_ = true;
            CloseBox();
            event->accept();
            return;
        default:
            // Nothing else changes the run; Esc acts when it is released.
            event->accept();
            return;
    }
}

void TUndoBox::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        confirmed_ = false;
        CloseBox();
    }
    event->accept();
}

void TUndoBox::ApplyMouse(const QPoint& position) {
    // A point off the items leaves the run as it was, so a drag past the list keeps the last row
    // reached.
    if (QListWidgetItem* under = itemAt(position)) SelectRun(row(under));
}

void TUndoBox::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    ApplyMouse(event->position().toPoint());
    event->accept();
}

void TUndoBox::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) ApplyMouse(event->position().toPoint());
    event->accept();
}

void TUndoBox::mouseReleaseEvent(QMouseEvent* event) {
    // A release confirms only after a press in this box since it was shown; any other release
    // closes it unconfirmed.
    if (pressed_) {
        ApplyMouse(event->position().toPoint());
        pressed_ = false;
        confirmed_ = true;
    } else {
        confirmed_ = false;
    }
    CloseBox();
    event->accept();
}

void TUndoBox::mouseDoubleClickEvent(QMouseEvent* event) {
    confirmed_ = true;
    CloseBox();
    event->accept();
}

bool TUndoBox::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !confirmed_) CloseBox();
    return QListWidget::event(event);
}

void* ShowUndoDropDown(TOKWundoList& list, bool redo, QWidget* button, const TClearControlSelection& clearSelection) {
    if (!button) return nullptr;
    list.Busy = true;
    // The destructor resets the busy mark and the drop-down pointer on every way out, including an
    // exception thrown by a step.
    struct BusyMark {
        TOKWundoList& list;
        ~BusyMark() {
            list.Busy = false;
            list.DropDown = nullptr;
        }
    } busy{list};

    const std::vector<std::string> captions = redo ? list.RedoCaptions() : list.UndoCaptions();
    if (captions.empty()) return nullptr;

    // The box is a child of the button's window, which may delete it during the event loop; the
    // QPointer then turns null instead of dangling.
    QPointer<TUndoBox> box = new TUndoBox(button->window());
    box->Button = button;
    for (const std::string& caption : captions) box->addItem(ShownText(list.Hypertext(), caption));
    list.DropDown = box.data();

    // Size and place: under the button's bottom left corner; aligned with
    // its right edge when that would pass the screen's right edge, above it
    // when it would pass the bottom.
    const int rows = std::min<int>(static_cast<int>(captions.size()), TUndoBox::MaxVisibleItems);
    const int itemHeight = std::max(box->sizeHintForRow(0), 1);
    // The 2 extra pixels hold the one-pixel frame above and below: 25 captions of 18 pixels show
    // 10 rows in 182 pixels.
    const int height = itemHeight * rows + 2;
    box->resize(TUndoBox::BoxWidth, height);
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    QPoint at(topLeft.x(), topLeft.y() + button->height());
    const QScreen* screen = button->screen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // right() is the last column inside the screen, hence the + 1. With columns 0 to 1919, a
    // 60-pixel button at 1800 would put the box's end at 2000, past 1920, so it moves to 1800 + 60
    // - 200 = 1660.
    if (at.x() + TUndoBox::BoxWidth > area.right() + 1) at.setX(topLeft.x() + button->width() - TUndoBox::BoxWidth);
    if (at.y() + height > area.bottom() + 1) at.setY(topLeft.y() - height);

    box->ShowAt(at);
    if (TUndoBox::OnShown) TUndoBox::OnShown(*box);
    // OnShown may already have closed or deleted the box; the loop would then wait for a Hide
    // event that has passed.
    if (box && box->isVisible()) {
        QEventLoop loop;
        QObject::connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        struct HideWatch : QObject {
            QEventLoop* loop;
            explicit HideWatch(QEventLoop* l) : loop(l) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Hide) loop->quit();
                return false;
            }
        } watch(&loop);
        box->installEventFilter(&watch);
        loop.exec();
        if (box) box->removeEventFilter(&watch);
    }
    if (!box) return nullptr;  // its window went away while it was shown

    const int chosen = box->Confirmed() ? box->ChosenCount() : 0;
    box->clear();
    delete box.data();
    list.DropDown = nullptr;
    if (chosen <= 0) return nullptr;

    struct Hourglass {
        Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~Hourglass() { QApplication::restoreOverrideCursor(); }
    } hourglass;
    void* result = nullptr;
    for (int i = 0; i < chosen; ++i) {
        result = redo ? list.RedoStep() : list.UndoStep();
        // With 3 steps chosen this can run after the first and second only, so the control
        // returned by the last step keeps its selection.
        if (!redo && i + 1 < chosen && result && result != RestoredMarker() && clearSelection) clearSelection(result);
    }
    return result;
}

void InstallUndoDropDown(TClearControlSelection clearSelection) {
    TOKWundoList::SetDropDownHandler([clear = std::move(clearSelection)](TOKWundoList& list, bool redo, void* button) {
        // The button arrives untyped, so callers must pass a pointer that was a QWidget* when it
        // became void*.
        return ShowUndoDropDown(list, redo, static_cast<QWidget*>(button), clear);
    });
}

}  // namespace tavora
