// The small window a text box shows while a paste from the clipboard takes
// long: a line of text and a bar that moves once a second, so the user sees
// that the program waits for the application rendering the clipboard and can
// close the window to stop waiting.
#pragma once

#include <atomic>
#include <cstdint>

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "foundation/uRvTimer.h"

namespace tavora {

class TFTimeElapse : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t StateWaiting = 0;
    static constexpr std::int32_t StateArrived = 1;  // set by the worker reading the clipboard
    static constexpr std::int32_t StateClosed = 3;   // the user closed the window
    static constexpr int BarStep = 10;

    // timer: where the once-a-second client comes from; the program's
    // shared timer when nullptr.
    explicit TFTimeElapse(QWidget* parent = nullptr, TRv100Timer* timer = nullptr);
    // Stops the client and gives it back.
    ~TFTimeElapse() override;

    QLabel* LabelPhase;
    QProgressBar* Progress;
    TRvSingleTimer* Ticker;
    // Written by the worker thread and by the GUI thread, read by the
    // GUI thread's wait loop.
    std::atomic<std::int32_t> State{StateWaiting};

    // One step of the bar; past its end it starts again at the beginning.
    void Tick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TRv100Timer& timer_;
};

// A text box's side of the paste progress: one 200 ms client of the shared
// timer, armed when a paste starts, that brings up the program's one paste
// progress window if the paste is still running when it fires.
class TPasteProgress {
public:
    static constexpr std::int32_t DelayMs = 200;

    explicit TPasteProgress(TRv100Timer* timer = nullptr);
    // Gives the client back; frees the window when this paste made it.
    ~TPasteProgress();
    TPasteProgress(const TPasteProgress&) = delete;
    TPasteProgress& operator=(const TPasteProgress&) = delete;

    // A paste starts: the window comes up in DelayMs unless the paste ends first.
    void Start();
    // Brings the window up now (a paste of plain text or RTF): stops the
    // client, replaces any window still there by a new one captioned
    // "Clipboard" with an empty label, shown without being modal.
    void ShowPasteProgress();
    // The window will not come up for this paste (a picture paste).
    void StopDelay();
    // End of every paste: client stopped, window freed.
    void Finish();

    // The program's paste progress window; nullptr when none.
    static TFTimeElapse* Window();

private:
    TRv100Timer& timer_;
    TRvSingleTimer* client_;
    bool madeWindow_ = false;
};

}  // namespace tavora
