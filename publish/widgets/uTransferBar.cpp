/*
 * Drives the busy display of a request. ShowBusy clears the stop mark, shows the button and gauge
 * and starts the timer; each tick asks the derived class for bytes and status text and shows one
 * or the other. HideBusy ends this and, in a bar that stays visible, leaves a closing status.
 * Pressing Stop sets the mark and calls AbortTransfer, but hiding the controls remains HideBusy's
 * work.
 */
#include "platform/TextBytes.h"
#include "publish/widgets/uTransferBar.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace tavora {

TTransferBar::TTransferBar(const TLayout& layout, QWidget* parent) : QFrame(parent), layout_(layout) {
    setFixedHeight(25);
    setFrameShape(QFrame::NoFrame);
    stop_ = new QToolButton(this);
    stop_->setAutoRaise(true);
    stop_->setObjectName("StopButton");
    stop_->setText("Stop! ");
    if (layout_.handCursor) stop_->setCursor(Qt::PointingHandCursor);
    stop_->setGeometry(0, 0, layout_.stopWidth, 25);
    stop_->hide();
    gauge_ = new QProgressBar(this);
    gauge_->setRange(0, 100);
    gauge_->setGeometry(layout_.gaugeLeft, 4, layout_.gaugeWidth, 21);
    gauge_->setTextVisible(false);
    gauge_->hide();
    label_ = new QLabel(this);
    label_->setObjectName("StatusLabel");
    label_->setAlignment(layout_.labelAlignment);
    label_->setGeometry(layout_.labelLeft, 4, std::max(0, width() - layout_.labelLeft), 21);
    timer_ = new QTimer(this);
    timer_->setInterval(150);
    connect(timer_, &QTimer::timeout, this, &TTransferBar::TimerTick);
    connect(stop_, &QToolButton::clicked, this, &TTransferBar::StopButtonClick);
}

void TTransferBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    label_->setGeometry(layout_.labelLeft, 4, std::max(0, width() - layout_.labelLeft), 21);
}

void TTransferBar::StartBusy() {
    stop_->show();
    gauge_->show();
    gauge_->setValue(0);
    timer_->start();
}

void TTransferBar::StopBusy() {
    stop_->hide();
    gauge_->hide();
    timer_->stop();
}

void TTransferBar::ShowBusy() {
    // The mark belongs to one request; left set, it would make HideBusy report the next one as
    // interrupted too.
    stopped_ = false;
    if (layout_.hiddenWhenIdle)
        show();
    else
        label_->clear();
    StartBusy();
}

void TTransferBar::HideBusy() {
    StopBusy();
    if (layout_.hiddenWhenIdle)
        hide();
    else
        label_->setText(stopped_ ? FromUtf8(InterruptedByUser) : TransferText());
}

void TTransferBar::TimerTick() {
    QString caption = stop_->text();
    // Moves the first character to the end: "Stop! " becomes "top! S", and six ticks bring it
    // round again.
    if (!caption.isEmpty()) caption = caption.mid(1) + caption.left(1);
    stop_->setText(caption);
    std::int64_t done = 0, total = 0;
    TransferProgress(done, total);
    // This test also keeps a zero total out of the division below.
    if (total <= 0) {
        label_->setText(TransferText());
    } else {
        label_->clear();
        // Multiplying first keeps the fraction: 50 of 200 gives 25, where dividing first would
        // give 0. The clamp holds the gauge at 100 if done exceeds total.
        gauge_->setValue(static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100)));
    }
    label_->repaint();
    gauge_->repaint();
}

void TTransferBar::StopButtonClick() {
    // What the client reported last (a listing's "Transfer complete", the
    // connection closing) is no outcome of a request the user cut short.
    stopped_ = true;
    AbortTransfer();
    if (OnStopClick) OnStopClick();
}

}  // namespace tavora
