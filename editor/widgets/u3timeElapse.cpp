/*
 * Shows a small window with a moving bar when a clipboard paste outlasts a short delay. Start arms
 * a timer client; if it fires before StopDelay or Finish, ShowPasteProgress builds the window,
 * whose own client then moves the bar. Closing the window only records StateClosed in State, for
 * the waiting code to read. One static pointer holds the window for the whole program, so
 * TPasteProgress objects share it.
 */
#include "editor/widgets/u3timeElapse.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "platform/widgets/QtMessageResponder.h"

namespace tavora {

TFTimeElapse::TFTimeElapse(QWidget* parent, TRv100Timer* timer)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      timer_(timer ? *timer : SharedTimer()) {
    setWindowTitle(QStringLiteral("FTimeElapse"));
    // It goes when the paste ends, whatever a box asked meanwhile.
    QtMessageResponder::MarkPassing(this);
    setFixedSize(273, 91);

    LabelPhase = new QLabel(QStringLiteral("LabelPhase"), this);
    LabelPhase->setGeometry(16, 16, 241, 41);
    LabelPhase->setWordWrap(true);
    LabelPhase->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps anything that looks like markup in the label from being interpreted.
    LabelPhase->setTextFormat(Qt::PlainText);

    Progress = new QProgressBar(this);
    Progress->setGeometry(16, 64, 150, 18);
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);

    Ticker = timer_.NewClient();
    Ticker->SetInterval(1000);
    Ticker->SetOnTimer([this](TRvSingleTimer*) { Tick(); });
}

TFTimeElapse::~TFTimeElapse() {
    // The callback holds this, so the client must be stopped and given back before the window is
    // gone.
    Ticker->SetEnabled(false);
    timer_.FreeClient(Ticker);
}

void TFTimeElapse::Tick() {
    const int low = Progress->minimum(), high = Progress->maximum();
    int value = Progress->value() + BarStep;
    // Example with 0 to 100: 100 is still shown, then 110 wraps to 10. The test high > low keeps
    // the remainder from dividing by zero.
    if (value > high && high > low) value = (value - low) % (high - low) + low;
    Progress->setValue(value);
}

void TFTimeElapse::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, such as a restore after minimising; it must
    // not move the window back to the centre.
    if (!event->spontaneous()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        Ticker->SetEnabled(true);
    }
    QWidget::showEvent(event);
}

// Accepting hides the window without deleting it, so State can still be read afterwards.
void TFTimeElapse::closeEvent(QCloseEvent* event) {
    Ticker->SetEnabled(false);
    State.store(StateClosed);
    event->accept();
}

// ---------------------------------------------------------------------------

namespace {
// The QPointer turns null when the window is deleted by whatever route, so deleting through it
// twice does no harm.
QPointer<TFTimeElapse>& TheWindow() {
    static QPointer<TFTimeElapse> window;
    return window;
}
}  // namespace

TFTimeElapse* TPasteProgress::Window() { return TheWindow().data(); }

TPasteProgress::TPasteProgress(TRv100Timer* timer)
    : timer_(timer ? *timer : SharedTimer()), client_(timer_.NewClient()) {
    client_->SetInterval(DelayMs);
    client_->SetOnTimer([this](TRvSingleTimer*) { ShowPasteProgress(); });
}

TPasteProgress::~TPasteProgress() {
    client_->SetEnabled(false);
    timer_.FreeClient(client_);
    if (madeWindow_) delete TheWindow().data();
}

void TPasteProgress::Start() {
    // Off and on again: the countdown starts from the full delay.
    client_->SetEnabled(false);
    client_->SetEnabled(true);
}

void TPasteProgress::ShowPasteProgress() {
    // Clients repeat until disabled, as the bar's does; left on, this one would replace the window
    // every 200 ms.
    client_->SetEnabled(false);
    delete TheWindow().data();
    auto* window = new TFTimeElapse(nullptr, &timer_);
    TheWindow() = window;
    madeWindow_ = true;
    window->setWindowTitle(QStringLiteral("Clipboard"));
    window->LabelPhase->clear();
    window->show();
}

void TPasteProgress::StopDelay() { client_->SetEnabled(false); }

void TPasteProgress::Finish() {
    client_->SetEnabled(false);
    delete TheWindow().data();
    madeWindow_ = false;
}

}  // namespace tavora
