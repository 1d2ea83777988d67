// The strip under a transfer window's lists: a Stop button whose caption runs
// while a request is busy, a gauge for transfers of known size and a status
// line for the rest. The FTP and server-extension bars differ only in their
// client, in where the three controls stand and in whether the bar shows
// itself only while a request runs.
#pragma once

#include <QFrame>
#include <cstdint>
#include <QString>
#include <functional>
#include <memory>

#include "publish/uTransferBusy.h"

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

namespace tavora {

class TTransferBar : public QFrame, public ITransferBar {
    Q_OBJECT
public:
    // Where the controls stand (pixels from the left) and how the status reads;
    // a bar hidden when idle shows itself only while a request runs, another
    // keeps the request's last status in its line.
    struct TLayout {
        int stopWidth;
        int gaugeLeft;
        int gaugeWidth;
        int labelLeft;
        Qt::Alignment labelAlignment;
        bool handCursor;
        bool hiddenWhenIdle;
    };
    TTransferBar(const TLayout& layout, QWidget* parent);

    std::function<void()> OnStopClick;

    void ShowBusy() override;
    void HideBusy() override;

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
    // Stop was pressed on the request that runs (or ran last): its line says
    // so instead of what the client last reported.
    bool stopped_ = false;
};

// A transfer bar that owns the client it shows; the client reports to the bar
// while the bar lives.
template <class TClient>
class TClientTransferBar : public TTransferBar {
public:
    TClientTransferBar(const TLayout& layout, QWidget* parent)
        : TTransferBar(layout, parent), comm_(std::make_unique<TClient>()) {
        comm_->Bar = this;
    }
    ~TClientTransferBar() override {
        if (comm_) comm_->Bar = nullptr;
    }

    TClient* Comm() const { return comm_.get(); }

protected:
    std::unique_ptr<TClient> comm_;
};

}  // namespace tavora
