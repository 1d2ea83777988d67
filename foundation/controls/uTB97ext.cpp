#include "foundation/controls/uTB97ext.h"

#include <QGraphicsOpacityEffect>
#include <QMainWindow>

namespace tavora {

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
    case vmEverVisible:
        enabled = !disabled_;
        break;
    case vmAuto:
        shown = !disabled_;
        break;
    }
    // Taking a bar out of a row above or left of the centre would move
    // everything under it: such a bar stays, drawn empty.
    bool blank = false;
    if (!shown && visibleMode_ == vmAuto && !isFloating())
        if (auto* window = qobject_cast<QMainWindow*>(parentWidget())) {
            const Qt::ToolBarArea area = window->toolBarArea(this);
            blank = area == Qt::TopToolBarArea || area == Qt::LeftToolBarArea;
        }
    if (blank != blanked_) {
        blanked_ = blank;
        if (blank) {
            auto* clear = new QGraphicsOpacityEffect(this);
            clear->setOpacity(0.0);
            setGraphicsEffect(clear);
        } else {
            setGraphicsEffect(nullptr);
        }
    }
    setVisible(shown || blank);
    setEnabled(enabled && !blank);
}

}  // namespace tavora
