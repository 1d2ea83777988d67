// Every window of the program stays on its screen with all of it reachable.
// A window is fitted when it is shown and again whenever it grows (a choice
// that shows more of it): it is no larger than the screen's work area, and
// content that cannot be made that small scrolls, with the row of buttons
// under it kept in view; the field with the focus, the order of Tab, the
// default button and the children the window placed itself stay as the
// window set them. A message box, which wraps its text to the screen as it
// is shown, is fitted after it measured itself: it is only made narrower,
// its text wrapping narrower (a word wider than the box broken where it
// must as the text is laid out, the text itself left as it was given, so
// that what is copied, dragged or read out from it is that text), and
// never scrolls sideways, also when its text is taller than the screen and
// scrolls from top to bottom. Where a window goes stays with the
// window manager and the window's own code (a dialog centred over its
// owner): only once it stands there, framed, is it moved, and only if it
// reaches off the work area.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace tavora {

// The part of the screen `window` is on that windows may take: the screen
// without its task bars. Tests pin it with SetWorkArea; an empty rectangle
// gives the screens' own back.
QRect WorkArea(const QWidget* window);
void SetWorkArea(const QRect& area);

// What the window's frame (title bar, borders) takes beside its client area.
// Before the window manager has framed the window, a title bar and thin
// borders are assumed.
QMargins FrameRoom(const QWidget& window);

// Fits `window` into the work area now: its size, and its place if it has
// been placed on the screen.
void FitToScreen(QWidget& window);

// Has every top-level window of the application fitted when it is shown and
// whenever it grows. Called once at start; later calls do nothing.
void InstallScreenFit();
// Ends it again (tests).
void RemoveScreenFit();

}  // namespace tavora
