/*
 * Draws the about box, which also serves as the splash screen, and runs its scrolling texts.
 * ClickArea decides the phase: while it is hidden a click on a logo closes the window, and once it
 * is shown the same click starts the scroller. StartScroller sets the scroll state, ScrollStep
 * draws a frame into Bitmap at each timer tick, and paintEvent copies that frame to the window.
 * The timer and Bitmap belong together, and done ends both before the window closes.
 */
#include "shell/u3abouts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/TextBytes.h"
#include "shell/uStartup.h"

namespace tavora {

namespace {

constexpr int WindowWidth = 404, WindowHeight = 288;

// Decided once, when the first about box is made.
bool ScreenColourCheck() {
    // A depth of 8 bits, that is 256 colours, still counts as few; 16 bits do not. Without a
    // screen the answer is false.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->depth() < 9;
}

QPixmap SplashPicture() {
    QPixmap picture(WindowWidth, WindowHeight);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, 0, WindowHeight);
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    gradient.setColorAt(1, QColor(0xde, 0xea, 0xf6));
    p.fillRect(picture.rect(), gradient);
    p.setPen(Qt::white);
    QFont font("Arial", 28, QFont::Bold);
    p.setFont(font);
    p.drawText(QRect(0, 40, WindowWidth, 60), Qt::AlignCenter, "TAVORA");
    p.setFont(QFont("Arial", 11));
    p.drawText(QRect(0, 100, WindowWidth, 30), Qt::AlignCenter, "web-site authoring");
    return picture;
}

QPixmap LogoPicture(int width, int height, const QColor& back, const QString& text, int points) {
    QPixmap picture(width, height);
    picture.fill(back);
    QPainter p(&picture);
    p.setPen(Qt::white);
    p.setFont(QFont("Arial", points, QFont::Bold));
    p.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

}  // namespace

bool FewColoursScreen() {
    // A function-local static is set on the first call only, so a later change of screen does not
    // alter the answer.
    static const bool few = ScreenColourCheck();
    return few;
}

TFabout::TFabout(QWidget* parent) : QDialog(parent) {
    // Called for its effect alone: it fixes the answer at the time the first box is made.
    FewColoursScreen();
    setObjectName("Fabout");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(WindowWidth, WindowHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    // Siblings are stacked in the order of their creation, so the sequence of these widgets
    // decides which one gets a click. Moving ClickArea further down would put it over the logos.
    ImageSplash = new QLabel(this);
    ImageSplash->setObjectName("ImageSplash");
    ImageSplash->setGeometry(0, 0, WindowWidth, WindowHeight);
    ImageSplash->setPixmap(SplashPicture());
    // The click area lies above the splash picture and below everything
    // else, so the logos and the button stay clickable once it is armed.
    ClickArea = new QWidget(this);
    ClickArea->setObjectName("ClickArea");
    ClickArea->setGeometry(0, 0, WindowWidth, WindowHeight);
    // Without a background of its own the area lets what lies beneath it show through, yet still
    // receives the mouse.
    ClickArea->setAttribute(Qt::WA_NoSystemBackground);
    ClickArea->hide();
    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName("ImageLogo");
    ImageLogo->setGeometry(77, 12, 250, 156);
    ImageLogo->setPixmap(LogoPicture(250, 156, QColor(0x2e, 0x75, 0xb6), "TAVORA", 30));
    ImageLogo->setCursor(Qt::PointingHandCursor);
    ImageLogo->hide();
    ImageMaker = new QLabel(this);
    ImageMaker->setObjectName("ImageMaker");
    ImageMaker->setGeometry(10, 240, 160, 39);
    ImageMaker->setPixmap(LogoPicture(160, 39, QColor(0x40, 0x40, 0x40), "Tavora team", 10));
    ImageMaker->setCursor(Qt::PointingHandCursor);
    labelv = new QLabel(FromUtf8(ProgramVersionText), this);
    labelv->setObjectName("labelv");
    labelv->setGeometry(180, 250, 120, 20);
    BOk = new QPushButton("OK", this);
    BOk->setObjectName("BOk");
    BOk->setGeometry(314, 250, 80, 26);
    BOk->hide();
    ScrollRect = QRect(30, 120, 345, 121);

    ScrollTimer = new QTimer(this);
    ScrollTimer->setInterval(18);
    connect(ScrollTimer, &QTimer::timeout, this, &TFabout::ScrollStep);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    // None of these widgets has a click signal, so their mouse events are caught in eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(ImageSplash), ClickArea, static_cast<QWidget*>(ImageLogo),
                       static_cast<QWidget*>(ImageMaker)})
        w->installEventFilter(this);

    // Seven empty lines push the text down: at 12 pixels a line the heading starts about 84 pixels
    // below the top of ScrollRect and moves up from there.
    for (int i = 0; i < 7; ++i) Credits << QString();
    Credits << "Credits:"
            << "The Tavora developers"
            << ""
            << "This program uses:"
            << "Qt 6 - (C) The Qt Company Ltd."
            << "  and other contributors, LGPL 3"
            << "Nettle - (C) Niels Moller"
            << "  and others, LGPL 3"
            << "libjpeg-turbo - (C) the libjpeg-turbo"
            << "  project and the Independent JPEG Group"
            << "GIFLIB - (C) Eric S. Raymond"
            << "  and others, MIT licence";
    MakerText << "The Tavora team";
}

TFabout::~TFabout() = default;

bool TFabout::Scrolling() const { return ScrollTimer->isActive(); }

void TFabout::ArmShape() {
    ClickArea->show();
    update();
}

// Showing the window again by the window system changes nothing. With a main window already there
// this is no splash screen, so the click area is armed at once. The main window is found by its
// class name, which must match the real one, namespace included.
void TFabout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    ImageLogo->show();
    bool mainWindowExists = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->inherits("tavora::TMainForm")) mainWindowExists = true;
    if (FewColoursScreen() || mainWindowExists) ClickArea->show();
}

void TFabout::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Losing the activation sends the same event; only gaining it is counted.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // The count starts at 1; the activation that shows the window makes 2,
    // the next one (the user came back to the window) arms the click area.
    ++ActivationCount;
    if (ActivationCount > 2) ArmShape();
}

void TFabout::CloseClick() {
    ScrollTimer->stop();
    accept();
}

// Reached by clicks that no child has taken, for example on the version label. A release outside
// the window does not close it.
void TFabout::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        CloseClick();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

// The click area closes on the press, the pictures on the release. A release dragged off the
// picture is no click on it and goes on unhandled.
bool TFabout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ClickArea && event->type() == QEvent::MouseButtonPress) {
        CloseClick();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) return false;
        if (watched == ImageSplash) {
            CloseClick();
            return true;
        }
        if (watched == ImageLogo) {
            LogoClick();
            return true;
        }
        if (watched == ImageMaker) {
            MakerClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFabout::LogoClick() {
    if (!ClickArea->isVisible()) {
        CloseClick();
        return;
    }
    QFont font("Arial");
    font.setPointSize(8);
    StartScroller(Credits, font, 12);
}

void TFabout::MakerClick() {
    if (!ClickArea->isVisible()) {
        CloseClick();
        return;
    }
    QFont font("Arial");
    font.setPointSize(12);
    StartScroller(MakerText, font, 16);
}

// The list is kept by pointer, so it has to outlive the scrolling; both callers pass members. The
// pictures are hidden because child widgets would cover what paintEvent draws. The 19 credit lines
// at 12 pixels and 2 pixels a step make 19 * 6 = 114 ticks.
void TFabout::StartScroller(const QStringList& list, const QFont& font, int lineHeight) {
    ImageLogo->hide();
    ImageSplash->hide();
    if (!Bitmap) Bitmap = std::make_unique<QImage>(ScrollRect.size(), QImage::Format_RGB32);
    ScrollList = &list;
    ScrollFont = font;
    LineHeight = lineHeight;
    TickCount = 0;
    StopFlag = false;
    NumTicks = int(list.size()) * (LineHeight / Step);
    ScrollTimer->start();
}

void TFabout::ScrollStep() {
    if (!ScrollList) return;
    // At the end the logo comes back, while the splash picture stays hidden. Stopping the timer
    // first keeps paintEvent away from the bitmap that is about to go.
    if (TickCount > NumTicks) {
        ScrollTimer->stop();
        ImageLogo->show();
        update();
        Bitmap.reset();
        return;
    }
    ++TickCount;
    if (!Bitmap) Bitmap = std::make_unique<QImage>(ScrollRect.size(), QImage::Format_RGB32);
    Bitmap->fill(Qt::white);
    const int stepsPerLine = LineHeight / Step;
    const int first = TickCount / stepsPerLine;
    const int shift = (TickCount % stepsPerLine) * Step;
    {
        // The inner block ends the painter before the image is read by paintEvent.
        QPainter p(Bitmap.get());
        p.setFont(ScrollFont);
        p.setPen(Qt::black);
        for (int i = 0; i < 10 && first + i < ScrollList->size(); ++i) {
            if (StopFlag) break;
            const QRect line(0, i * LineHeight - shift, ScrollRect.width(), LineHeight);
            p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, ScrollList->at(first + i));
        }
    }
    // repaint draws at once, so this frame is on the screen before the next step overwrites the
    // image.
    repaint(ScrollRect);
}

void TFabout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!Bitmap || !ScrollTimer->isActive()) return;
    QPainter p(this);
    p.drawImage(ScrollRect.topLeft(), *Bitmap);
}

// The OK button, a closing click and Escape all pass through here. StartScroller clears StopFlag
// again.
void TFabout::done(int result) {
    // A scroller must not tick into a closed window.
    ScrollTimer->stop();
    Bitmap.reset();
    StopFlag = true;
    QDialog::done(result);
}

}  // namespace tavora
