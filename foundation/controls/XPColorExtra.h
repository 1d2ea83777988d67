// The shared palette that gives panels, tab pages, splitters and flat buttons
// one background colour matching the tabs the style draws.
//
// The colours are taken from the application palette the first time a tab
// control of ComCtrls95 paints (the window colour of the tab body, the
// highlight as accent) and blended with the button face. Until then panels
// use the button face and no hover frame is drawn. A change of the
// application palette clears the sampled state, re-reads the system colours
// and repaints every window, so the next tab paint samples again.
//
// GUI thread only. Colours are 0x00BBGGRR like every colour of the program.
#pragma once

#include "foundation/uAImage.h"
#include <QColor>

#include "platform/VclFont.h"

class QPainter;
class QPalette;
class QRect;
class QWidget;

namespace tavora {

// ---- The palette ----
// Background of panels, tab sheets and labels.
inline TColor XPBaseColor = 0x00C8D0D4;
// The body of the active tab.
inline TColor XPTabSample = 0x00C8D0D4;
// The accent of the active tab (used for hover lines and frames).
inline TColor XPAccentSample = 0x006A240A;
// Half way from the accent to the base colour.
inline TColor XPTint50 = 0x006A240A;
// The tab colours have been sampled.
inline bool XPColorSampled = false;
// The look is in force; the program entry switches it on before any window.
inline bool XPLookOn = false;
// The smallest tab bottom the tab controls have seen.
inline int XPMinTabBottom = 24;
// The button face and the button highlight of the system palette.
inline TColor SysBtnFaceRGB = 0x00C8D0D4;
inline TColor SysBtnHighlightRGB = 0x00FFFFFF;
// PaletteDisplay (a screen of 256 colours or fewer: panels use plain fills
// only) is kept with the picture code, which needs it too.

QColor ToQColor(TColor color);
TColor ToTColor(const QColor& color);

// Each channel moves from color1 toward color2 by position/range of their
// distance, truncated toward color1 (and kept within 0..255). Range 0 gives
// black.
TColor BlendColors(TColor color1, TColor color2, int position, int range);

// One solid row at a time from the top row down to the last row of rect; row
// y takes BlendColors(top, bottom, y - rect.top, rect.height).
void GradientFillRect(QPainter& painter, const QRect& rect, TColor top, TColor bottom);

// Gives the direct labels, check boxes, radio buttons and group boxes of the
// panel the base colour as their window colour.
void RecolorPanelLabels(QWidget* panel);

// Repaints every widget of the window the control lies on.
void RepaintFormControls(QWidget* control);

// Reads the button face and highlight of the application palette, and
// whether the screen has 8 bits per pixel or fewer.
void SampleSystemColors();

// First use of the palette: samples the system colours, starts the palette
// from the button face and the highlight, and begins watching for palette
// changes. Needs the application object; later calls do nothing.
void XPEnsureStarted();

// Runs after a tab control painted, with the rectangle of its active tab in
// the control's coordinates. pageControl: the control is a page control.
// Fills the palette from the control's palette unless it was sampled already
// or the control lies inside another tab control; repaints the window then.
void XPSampleTabColors(QWidget* tabControl, const QRect& activeTab, bool pageControl);

}  // namespace tavora
