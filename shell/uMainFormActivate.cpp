// The window coming to the front and going to the background: the busy flag
// is parked while the program is in the background, hints go to the status
// bar only while the window is active, palette screens repaint the pages
// after each return, and media objects start again after a change of the
// window's state.
#include <QApplication>
#include <QStatusBar>

#include "editor/widgets/uOKWframeSet.h"
#include "foundation/uAImage.h"
#include "foundation/uRvTimer.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"

namespace tavora {

void TMainForm::ConnectActivation() {
    rememberedState_ = windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
    // Without a desktop (the offscreen platform) there is no other program
    // to give way to: Qt reports its window bookkeeping as the application
    // going to the background, and nothing ever brings it back.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TMainForm::ApplicationStateChanged);
}

void TMainForm::ApplicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
        AppActivate();
    else
        AppDeActivate();
}

void TMainForm::SchedulePaletteRepaint() {
    // A palette screen loses the page colours while another program is in
    // front; the deferred start action 6 repaints them.
    if (!PaletteDisplay || !StartTimer || StartTimer->Enabled() || PendingAction != 7) return;
    QWidget* splash = AboutWindow();
    if (splash && splash->isVisible()) return;
    PendingAction = 6;
    StartTimer->SetEnabled(true);
}

void TMainForm::AppActivate() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!ProgramClosing) {
        hintsShown_ = true;
        if (isVisible()) {
            // Only the window's own page takes the focus back; a modal box
            // in front keeps it.
            if (frameSet && !QApplication::activeModalWidget()) frameSet->FocusFrameSet();
            SchedulePaletteRepaint();
        }
        // The flag comes back only from a deactivation of ours: an
        // activation alone must not end the busy state of a running command.
        if (deactivated_) {
            Ready = ReadyAtDeactivate;
            deactivated_ = false;
        }
    }
    if (frameSet) frameSet->ScheduleMultimediaStart();
}

void TMainForm::AppDeActivate() {
    if (ProgramClosing || deactivated_) return;
    statusBar()->showMessage(QStringLiteral("Background..."));
    ReadyAtDeactivate = Ready;
    Ready = false;
    deactivated_ = true;
}

void TMainForm::FormActivate() {
    TOKWCustomFrameSet* frameSet = FrameSet();
    hintsShown_ = true;
    if (ProgramClosing) return;
    if (frameSet && !QApplication::activeModalWidget()) frameSet->FocusFrameSet();
    if (PaletteDisplay && PendingAction == 7 && StartTimer && !StartTimer->Enabled()) {
        PendingAction = 6;
        StartTimer->SetEnabled(true);
    }
    if (frameSet) frameSet->ScheduleMultimediaStart();
}

void TMainForm::FormDeactivate() { hintsShown_ = false; }

void TMainForm::AppShowHint(const QString& hint) {
    if (ProgramClosing || !hintsShown_) return;
    if (hint.isEmpty() || HelpMode)
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(hint);
}

void TMainForm::FormResize() {
    if (ProgramClosing) return;
    const Qt::WindowStates state = windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == rememberedState_) return;
    rememberedState_ = state;
    if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->ScheduleMultimediaStart();
}

}  // namespace tavora
