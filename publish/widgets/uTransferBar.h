// The strip under a transfer window's lists: a Stop button whose caption runs
// while a request is busy, a gauge for transfers of known size and a status
// line for the rest. The FTP and server-extension bars differ only in their
// client and in where the three controls stand.
#pragma once

#include <QFrame>
#include <cstdint>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

namespace tavora {

class TTransferBar : public QFrame {
    Q_OBJECT
public:
    // Where the controls stand (pixels from the left) and how the status reads.
    struct TLayout {
        int stopWidth;
        int gaugeLeft;
        int gaugeWidth;
        int labelLeft;
        Qt::Alignment labelAlignment;
        bool handCursor;
    };
    TTransferBar(const TLayout& layout, QWidget* parent);

    std::function<void()> OnStopClick;

    // One step of the busy animation (the 150 ms timer's).
    void TimerTick();
    void StopButtonClick();

    QToolButton* StopButton() const { return stop_; }
    QLabel* StatusLabel() const { return label_; }
    QProgressBar* Gauge() const { return gauge_; }
    QTimer* Timer() const { return timer_; }

protected:
    // Shows the button and an empty gauge and starts the animation; the
    // reverse.
    void StartBusy();
    void StopBusy();
    // What the running request reports: bytes done and the total (0 or less
    // when unknown), and its status text; stopping it.
    virtual void TransferProgress(std::int64_t& done, std::int64_t& total) const = 0;
    virtual QString TransferText() const = 0;
    virtual void AbortTransfer() = 0;

    void resizeEvent(QResizeEvent* event) override;

    QToolButton* stop_;
    QProgressBar* gauge_;
    QLabel* label_;
    QTimer* timer_;

private:
    TLayout layout_;
};

}  // namespace tavora
