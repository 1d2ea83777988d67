#include "foundation/controls/uTB97ext.h"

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
    setVisible(shown);
    setEnabled(enabled);
}

}  // namespace tavora
