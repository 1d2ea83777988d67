#include "foundation/controls/uTB97ext.h"

#include <QEvent>
#include <QMainWindow>

namespace tavora {

namespace {

// Lies over a blanked bar, painted as the window's background, and follows
// the bar's size.
class BarCover : public QWidget {
public:
    explicit BarCover(QWidget* bar) : QWidget(bar) {
        setObjectName(QStringLiteral("BarCover"));
        setAutoFillBackground(true);
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
};

}  // namespace

TRvToolBar97::TRvToolBar97(QWidget* parent) : QToolBar(parent) {}

TRvToolBar97::TRvToolBar97(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

void TRvToolBar97::SetVisibleMode(TVisibleMode mode) {
    visibleMode_ = mode;
    Apply();
}

void TRvToolBar97::SetDisabled(bool disabled) {
    if (disabled == disabled_) return;
    disabled_ = disabled;
    Apply();
}

void TRvToolBar97::Apply() {
    bool shown = true;
    bool enabled = true;
    switch (visibleMode_) {
        case vmEverInvisible:
            shown = false;
            enabled = !disabled_;
            break;
        case vmEverVisible: enabled = !disabled_; break;
        case vmAuto: shown = !disabled_; break;
    }
    // Taking a bar out of a row above or left of the centre would move
    // everything under it: such a bar stays, drawn empty.
    bool blank = false;
    if (!shown && visibleMode_ == vmAuto && !isFloating())
        if (auto* window = qobject_cast<QMainWindow*>(parentWidget())) {
            const Qt::ToolBarArea area = window->toolBarArea(this);
            blank = area == Qt::TopToolBarArea || area == Qt::LeftToolBarArea;
        }
    blanked_ = blank;
    QWidget* cover = findChild<QWidget*>(QStringLiteral("BarCover"), Qt::FindDirectChildrenOnly);
    if (blank) {
        if (!cover) cover = new BarCover(this);
        cover->setGeometry(rect());
        cover->raise();
        cover->show();
    } else if (cover) {
        cover->hide();
    }
    setVisible(shown || blank);
    setEnabled(enabled && !blank);
}

}  // namespace tavora
