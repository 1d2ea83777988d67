#include "publish/widgets/uSendProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/uMessageText.h"
#include "platform/Environment.h"
#include "platform/widgets/QtMessageResponder.h"

namespace tavora {

TFSendProgress::TFSendProgress(QWidget* parent, const std::string& text, TSenderId sender)
    : QDialog(parent), sender_(sender) {
    setObjectName("FSendProgress");
    setWindowTitle("Sending");
    // The sender's outcome is told as this window goes: the box must not be
    // this window's.
    QtMessageResponder::MarkPassing(this);
    auto* layout = new QVBoxLayout(this);
    Ltext = new QLabel(MessageText(text), this);
    Ltext->setObjectName("Ltext");
    Ltext->setWordWrap(true);
    layout->addWidget(Ltext);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);  // no size known: the bar runs
    layout->addWidget(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BStop = new QPushButton("Stop", this);
    BStop->setObjectName("BStop");
    buttons->addWidget(BStop);
    layout->addLayout(buttons);
    connect(BStop, &QPushButton::clicked, this, [this] { BStopClick(); });
    // The sender reports on the GUI thread; the window only needs to see
    // that it has, so it asks now and then instead of taking the report.
    poll_ = new QTimer(this);
    connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
    poll_->start(100);
}

void TFSendProgress::reject() { BStopClick(); }

void TFSendProgress::BStopClick() {
    if (!BStop->isEnabled()) return;
    BStop->setEnabled(false);
    Ltext->setText(Ltext->text() + "\nStopping...");
    StopSender(sender_);
}

void TFSendProgress::Poll() {
    if (SenderRunning(sender_)) return;
    // Not close(): a dialog's close runs reject, which here means Stop.
    poll_->stop();
    hide();
    deleteLater();
}

TFSendProgress* ShowSendProgress(QWidget* parent, const std::string& text, TSenderId sender) {
    if (!SenderRunning(sender)) return nullptr;
    auto* window = new TFSendProgress(parent, text, sender);
    window->show();
    return window;
}

}  // namespace tavora
