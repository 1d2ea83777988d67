// A top-level window whose native window is taken away from outside (a
// desktop tool or window manager that destroys it instead of asking it to
// close) gets no close event: the widget still counts as shown, and a
// program that ends with its last window would run on with nothing on
// screen. This watch tells the owner, so it can close as if asked to.
#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>

namespace tavora {

// Calls `lost` (later, from the event loop) once the native window of
// `window` has been destroyed by someone else. The watch ends with the widget.
void WatchNativeWindowLoss(QWidget& window, std::function<void()> lost);

// True when the native event `message` of type `eventType` says that the
// native window `window` was destroyed.
bool IsNativeWindowDestroyed(const QByteArray& eventType, const void* message, WId window);

}  // namespace tavora
