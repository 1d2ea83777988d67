// The presentation viewer: a hypertext that plays itself page after page
// (each page's own delay and successor), with Play, Pause, Stop, Back,
// Restart and a speed slider. While it is open it is also a link target
// under the name "DemoWindow".
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/controls/ChildSignals.h"
#include "platform/Clock.h"

class QSlider;
class QToolButton;

namespace tavora {

class TMainForm;
class TOKWCustomFrameSet;
class TOKWoggetto;
class TOKWset;
enum class TReaderWindowKind : std::uint8_t;

class TFdemo : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFdemo(TMainForm& main);
    ~TFdemo() override;

    TOKWCustomFrameSet* Preview = nullptr;
    std::unique_ptr<TOKWset> OKWsetDemo;
    QToolButton* Bplay = nullptr;
    QToolButton* Bpause = nullptr;
    QToolButton* BStop = nullptr;
    QToolButton* Bback = nullptr;
    QToolButton* Binizio = nullptr;
    QSlider* SpeedSlider = nullptr;
    std::string WindowName = "DemoWindow";

    // Preview for its own name (exact letters), else the frame of that name.
    QObject* FindTargetFrame(const std::string& name);
    bool ShowTarget(QObject* frame, TOKWoggetto* target, std::int32_t anchor, TReaderWindowKind kind, int appearMode);
    void LinkDocument(const std::string& fileName);
    void OpenOndixLink(const std::string& link);

    void BplayClick();
    void BpauseClick();
    void BStopClick();
    void BbackClick();
    void BinizioClick();
    void SpeedSliderChange(int position);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void PreviewDoLink(QObject* control, TOKWoggetto* link);
    void ShowOrRaise();
    void Leave();

    TMainForm& main_;
    TClockTimerPtr front_;
};

}  // namespace tavora
