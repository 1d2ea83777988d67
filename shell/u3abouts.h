// The about box, also the splash screen at start-up: pictures, the program
// version and, on a click on a logo, a scrolling text (the credits or the
// maker's name). Any other click closes it; during the splash phase (before
// the click area is armed) a click on a logo closes it too.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <memory>

#include "foundation/controls/ChildSignals.h"

class QLabel;
class QPushButton;
class QTimer;

namespace tavora {

// The screen showed 256 colours or fewer when the first about box was made.
bool FewColoursScreen();

class TFabout : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFabout(QWidget* parent = nullptr);
    ~TFabout() override;

    QLabel* ImageSplash = nullptr;  // the whole window
    QLabel* ImageLogo = nullptr;    // the program's logo: the credits
    QLabel* ImageMaker = nullptr;   // the maker's logo: the maker's name
    QLabel* labelv = nullptr;       // the version
    QWidget* ClickArea = nullptr;   // transparent click area, armed after the splash phase
    QPushButton* BOk = nullptr;     // hidden unless the opener shows it
    QTimer* ScrollTimer = nullptr;  // the scroller, 18 ms
    // Where the scroller draws (the area of the hidden picture in the design).
    QRect ScrollRect;

    QStringList Credits;
    QStringList MakerText;

    // ---- Scroller state
    const QStringList* ScrollList = nullptr;
    QFont ScrollFont;
    int LineHeight = 12;
    int Step = 2;
    int TickCount = 0;
    int NumTicks = 0;
    std::unique_ptr<QImage> Bitmap;
    bool StopFlag = false;
    int ActivationCount = 1;

    // Arms the click area (the main window's first show does it too).
    void ArmShape();
    // The closing clicks.
    void CloseClick();
    // Clicks on the logos.
    void LogoClick();
    void MakerClick();
    // One scroller step (what ScrollTimer runs).
    void ScrollStep();
    bool Scrolling() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void StartScroller(const QStringList& list, const QFont& font, int lineHeight);
};

}  // namespace tavora
