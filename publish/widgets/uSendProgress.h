// The small window that shows a form or an order on its way: what is being
// sent and where, a running bar and a Stop button. It belongs to one sender,
// stops it when the user presses Stop and closes by itself once the sender
// has reported back (whatever the outcome; the sender's own message tells it).
#pragma once

#include <QDialog>

#include <string>

#include "foundation/controls/ChildSignals.h"
#include "publish/uRvThreads.h"

class QLabel;
class QPushButton;
class QTimer;

namespace tavora {

class TFSendProgress : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    TFSendProgress(QWidget* parent, const std::string& text, TSenderId sender);

    QLabel* Ltext = nullptr;
    QPushButton* BStop = nullptr;

    TSenderId Sender() const { return sender_; }
    // Stop, Escape and the close box: the sender is stopped and the window
    // stays until it has reported.
    void BStopClick();
    void reject() override;

private:
    void Poll();
    TSenderId sender_;
    QTimer* poll_ = nullptr;
};

// Shows the window for a sender that has just started (not modal; deleted
// once the sender has reported). text: bytes in the user's code page. Null when the sender
// has already ended.
TFSendProgress* ShowSendProgress(QWidget* parent, const std::string& text, TSenderId sender);

}  // namespace tavora
