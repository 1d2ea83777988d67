// Ends the signals of a window's children before QWidget's destructor deletes
// them, so that nothing they emit as they go (a list clearing itself, a
// selection moving) reaches handlers of a window whose own part is already
// destroyed.
#pragma once

#include <QObject>

namespace tavora {

// Blocks the signals of every object below `window` (destroyed() still
// reaches its listeners: Qt sends it whatever the block). Called once the
// window's own destructor has run, just before its QWidget part deletes the
// children.
inline void EndChildSignals(QObject& window) {
    for (QObject* child : window.findChildren<QObject*>()) child->blockSignals(true);
}

// For a window that does not derive from TKeptDialog: declared as the
// window's first member, it is destroyed last of them, right after the
// window's destructor body and before the base classes go.
class TChildSignalsEnd {
public:
    explicit TChildSignalsEnd(QObject* window) : window_(window) {}
    ~TChildSignalsEnd() { EndChildSignals(*window_); }
    TChildSignalsEnd(const TChildSignalsEnd&) = delete;
    TChildSignalsEnd& operator=(const TChildSignalsEnd&) = delete;

private:
    QObject* window_;
};

}  // namespace tavora
