/*
 * Keeps the shared colours and converts, blends and refreshes them. XPEnsureStarted fills them
 * from the application palette and installs a watcher; XPSampleTabColors later replaces them with
 * colours from a painted tab control and sets XPColorSampled, which makes further calls return
 * early. A palette change clears that flag, so the next tab paint samples again. The colours are
 * plain globals without locking.
 */
#include "foundation/controls/XPColorExtra.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace tavora {

// Red is the lowest byte: 0x006A240A gives red 10, green 36 and blue 106.
QColor ToQColor(TColor color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

TColor ToTColor(const QColor& color) {
    return TColor(color.red()) | (TColor(color.green()) << 8) | (TColor(color.blue()) << 16);
}

// From 200 toward 100 at position 1 of 12, the step is -100 / 12 = -8, which gives 192. The clamp
// matters for positions outside 0 to range.
TColor BlendColors(TColor color1, TColor color2, int position, int range) {
    if (range == 0) return 0;
    TColor result = 0;
    for (int shift : {16, 8, 0}) {
        const std::int64_t c1 = (color1 >> shift) & 0xFF;
        const std::int64_t c2 = (color2 >> shift) & 0xFF;
        // C++ division truncates toward zero, that is toward c1 either way.
        std::int64_t c = c1 + std::int64_t(position) * (c2 - c1) / range;
        c = std::clamp<std::int64_t>(c, 0, 255);
        result |= TColor(c) << shift;
    }
    return result;
}

// The last row stops one step short of bottom: four rows take 0, 1/4, 1/2 and 3/4 of the way.
void GradientFillRect(QPainter& painter, const QRect& rect, TColor top, TColor bottom) {
    const int height = rect.height();
    for (int row = 0; row < height; ++row)
        painter.fillRect(QRect(rect.left(), rect.top() + row, rect.width(), 1),
                         ToQColor(BlendColors(top, bottom, row, height)));
}

void RecolorPanelLabels(QWidget* panel) {
    if (!panel) return;
    const QColor base = ToQColor(XPBaseColor);
    for (QObject* child : panel->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
            qobject_cast<QGroupBox*>(w)) {
            // Setting an equal palette again would cause needless change events and repaints.
            if (w->palette().color(QPalette::Window) == base) continue;
            QPalette p = w->palette();
            p.setColor(QPalette::Window, base);
            w->setPalette(p);
        }
    }
}

void RepaintFormControls(QWidget* control) {
    if (!control) return;
    QWidget* form = control->window();
    if (!form) return;
    form->update();
    for (QWidget* w : form->findChildren<QWidget*>()) w->update();
}

void SampleSystemColors() {
    const QPalette palette = QApplication::palette();
    SysBtnFaceRGB = ToTColor(palette.color(QPalette::Active, QPalette::Button));
    SysBtnHighlightRGB = ToTColor(palette.color(QPalette::Active, QPalette::Light));
    DetectPaletteDisplay();
}

namespace {

// Clears the sampled state when the application palette changes, so the
// next tab paint samples again, and repaints every window.
class PaletteWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application object sees the events of all objects in its thread, so the
        // qApp test picks out the application's own notice.
        if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp) {
            // The tab colours stay in use until the next sampling; hover lines and frames are off
            // meanwhile.
            XPColorSampled = false;
            SampleSystemColors();
            for (QWidget* top : QApplication::topLevelWidgets()) RepaintFormControls(top);
        }
        return false;
    }
};

bool started = false;

}  // namespace

void XPEnsureStarted() {
    // Without an application object started stays false, so a later call can still do the work.
    if (started || !qApp) return;
    started = true;
    SampleSystemColors();
    if (!XPColorSampled) {
        const QPalette palette = QApplication::palette();
        XPBaseColor = SysBtnFaceRGB;
        XPTabSample = SysBtnFaceRGB;
        XPAccentSample = ToTColor(palette.color(QPalette::Active, QPalette::Highlight));
        XPTint50 = XPAccentSample;
    }
    // The application object owns the watcher and frees it.
    qApp->installEventFilter(new PaletteWatcher(qApp));
}

void XPSampleTabColors(QWidget* tabControl, const QRect& activeTab, bool pageControl) {
    if (!tabControl) return;
    try {
        XPEnsureStarted();
        const int bottom = activeTab.bottom() + 1;
        // QRect::bottom() is the last row inside, hence the + 1 above. This minimum is kept up to
        // date even after the colours have been sampled.
        if (bottom > 0 && bottom < XPMinTabBottom) XPMinTabBottom = bottom;
        if (XPColorSampled) return;
        // A nested tab control does not sample; the outermost one sets the colours.
        for (QWidget* p = tabControl->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<QTabWidget*>(p) || qobject_cast<QTabBar*>(p)) return;

        const QPalette& palette = tabControl->palette();
        const TColor tab = ToTColor(palette.color(QPalette::Active, QPalette::Window));
        const TColor accent = ToTColor(palette.color(QPalette::Active, QPalette::Highlight));
        if (tab == XPTabSample && accent == XPAccentSample) {
            // Nothing to recompute, but the colours are known now: without
            // this the hover frames would stay off for good.
            XPColorSampled = true;
            return;
        }

        // A page control sets the tab line outright, even above the minimum found so far.
        if (pageControl) XPMinTabBottom = bottom;
        XPColorSampled = true;
        XPTabSample = tab;
        // The order counts: the base needs the new tab colour, and the tint below needs the new
        // base and accent.
        XPBaseColor = BlendColors(XPTabSample, SysBtnFaceRGB, 50, 100);
        XPAccentSample = accent;
        XPTint50 = BlendColors(XPAccentSample, XPBaseColor, 50, 100);
        RepaintFormControls(tabControl->parentWidget() ? tabControl->parentWidget() : tabControl);
    } catch (...) {
        // A failed sampling leaves the palette as it was.
    }
}

}  // namespace tavora
