/*
 * Runs a hypertext as a presentation in a dialog, with buttons for play, pause, stop, back and
 * restart and a slider for the pace. The dialog owns the hypertext, and the preview holds a plain
 * pointer to it, so it is unlinked before the file changes or the dialog goes. A link followed in
 * the preview goes through PreviewDoLink to the shared link follower, which can call back to open
 * another address or leave. Every way of ending meets in done, which lifts the pause and takes the
 * preview off its page.
 */
#include "shell/u3demoF.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/uMsgDir.h"
#include "platform/TextBytes.h"
#include "shell/u3separatoF.h"
#include "shell/uMainForm.h"
#include "shell/uSpecialLinkFollow.h"

namespace tavora {

TFdemo::TFdemo(TMainForm& main) : QDialog(&main), OKWsetDemo(std::make_unique<TOKWset>()), main_(main) {
    setObjectName("Fdemo");
    setWindowTitle("Presentation");
    setMinimumSize(600, 300);
    OKWsetDemo->MaxCacheImg = 20;
    OKWsetDemo->LockOnLoad = false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    auto button = [&](const char* name, const char* text) {
        auto* b = new QToolButton(this);
        b->setObjectName(FromUtf8(name));
        b->setText(FromUtf8(text));
        b->setToolTip(FromUtf8(text));
        bar->addWidget(b);
        return b;
    };
    Bplay = button("Bplay", "Play");
    Bpause = button("Bpause", "Pause");
    Bpause->setCheckable(true);
    BStop = button("BStop", "Stop");
    Bback = button("Bback", "Back");
    Binizio = button("Binizio", "Restart");
    SpeedSlider = new QSlider(Qt::Horizontal, this);
    SpeedSlider->setObjectName("SpeedSlider");
    SpeedSlider->setToolTip("Speed");
    SpeedSlider->setRange(250, 4000);
    SpeedSlider->setTickInterval(250);
    SpeedSlider->setSingleStep(250);
    SpeedSlider->setPageStep(250);
    SpeedSlider->setTickPosition(QSlider::TicksBelow);
    // Set before the signal is connected below, so this starting position does not reach
    // SpeedSliderChange.
    SpeedSlider->setValue(3000);
    bar->addWidget(SpeedSlider, 1);

    Preview = new TOKWCustomFrameSet(this);
    Preview->setObjectName("Preview");
    Preview->SetLinkedOKWset(OKWsetDemo.get());
    Preview->SetReadOnly(true);
    Preview->SetShowNested(true);
    Preview->SetShowBoundaries(true);
    Preview->ActivePreview = true;
    Preview->SetAutoJump(false);
    // Followed links and automatic steps are remembered for Back.
    Preview->RecordHistory = true;
    layout->addWidget(Preview, 1);
    Preview->OnDoLink = [this](TOKWCustomFrameSet&, QObject* control, TOKWoggetto* link) {
        PreviewDoLink(control, link);
    };

    connect(Bplay, &QToolButton::clicked, this, &TFdemo::BplayClick);
    connect(Bpause, &QToolButton::clicked, this, &TFdemo::BpauseClick);
    connect(BStop, &QToolButton::clicked, this, &TFdemo::BStopClick);
    connect(Bback, &QToolButton::clicked, this, &TFdemo::BbackClick);
    connect(Binizio, &QToolButton::clicked, this, &TFdemo::BinizioClick);
    // The unit changes only when the slider moves: until then the
    // frameset's own second per count applies.
    connect(SpeedSlider, &QSlider::valueChanged, this, &TFdemo::SpeedSliderChange);
}

TFdemo::~TFdemo() {
    // The pending callback uses this window, so its handle is dropped first.
    front_.reset();
    PresentationPaused = false;
    // Cleared only while it still points here, so a newer window's entry survives.
    if (main_.DemoWindow == this) main_.DemoWindow = nullptr;
    Preview->OnDoLink = nullptr;
    Preview->Clear();
    // Preview is a child widget, deleted by the QObject base after the members are gone. Without
    // this it would still point at the hypertext that OKWsetDemo has already freed.
    Preview->SetLinkedOKWset(nullptr);
}

QObject* TFdemo::FindTargetFrame(const std::string& name) {
    if (name == WindowName) return Preview;
    return Preview->FindFrameByName(name);
}

// Does nothing when the file is already linked, which keeps the preview's state. Otherwise the
// preview lets go of the hypertext before its file changes and is linked again afterwards. If
// loading throws, the preview stays unlinked, so the next call does not return early.
void TFdemo::LinkDocument(const std::string& fileName) {
    if (Preview->LinkedOKWset() && Preview->LinkedOKWset()->OKWFileName == fileName) return;
    Preview->Clear();
    Preview->SetLinkedOKWset(nullptr);
    OKWsetDemo->SetOKWFileName(fileName);
    Preview->SetLinkedOKWset(OKWsetDemo.get());
}

void TFdemo::OpenOndixLink(const std::string& link) {
    ShowHypertextAddress(*Preview, *OKWsetDemo, link, [this](const std::string& file) { LinkDocument(file); });
}

// Returns true on every path, even for a null target or a kind that shows nothing. A target frame
// takes the page inside the presentation; otherwise a text page becomes the main page, and a link
// object is opened here or handed to the main window.
bool TFdemo::ShowTarget(QObject* frame, TOKWoggetto* target, std::int32_t anchor, TReaderWindowKind, int appearMode) {
    if (!target) return true;
    if (IsGonePage(target)) {
        TellPageGone();
        return true;
    }
    if (auto* inFrame = dynamic_cast<TOKWFrame*>(frame)) {
        LinkDocument(target->Hypertext() ? target->Hypertext()->OKWFileName : std::string());
        Preview->ShowInFrame(inFrame, target, anchor, appearMode);
        return true;
    }
    // Any other mode leaves the nested setting as it was.
    if (appearMode == 0) Preview->SetShowNested(false);
    if (appearMode == 1) Preview->SetShowNested(true);
    if (target->Kind() == testoHtml) {
        try {
            LinkDocument(target->Hypertext() ? target->Hypertext()->OKWFileName : std::string());
        } catch (...) {
            ShowInfo("u3demo");
        }
        Preview->SetMainPageNumber(target->Index());
        // The anchor belongs to the page just set, so this has to follow it.
        Preview->GoToAnchor(anchor);
        ShowOrRaise();
    } else if (target->Kind() == internetLink) {
        if (target->IsHypertextLink()) {
            OpenOndixLink(target->GetName());
            ShowOrRaise();
        } else {
            // An address outside the hypertexts is run by the main window, and the presentation
            // ends.
            main_.RunLinkProgram(target->LinkAddress(), target, Preview);
            Leave();
        }
    }
    return true;
}

void TFdemo::ShowOrRaise() {
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
}

void TFdemo::BplayClick() {
    PresentationPaused = false;
    Bpause->setChecked(false);
    const std::int32_t page = Preview->MainPageNumber();
    // Going through -1 makes the second call a real change of page: on page 4 the number goes 4,
    // -1, 4, so the page starts again instead of being set to the value it already has.
    Preview->SetMainPageNumber(-1);
    Preview->SetMainPageNumber(page);
    Preview->setEnabled(true);
}

void TFdemo::BpauseClick() {
    // The button is checkable and has already toggled when clicked arrives, so its state is the
    // new pause state.
    PresentationPaused = Bpause->isChecked();
    Preview->setEnabled(true);
}

void TFdemo::BinizioClick() {
    Preview->GoToCoverPage();
    PresentationPaused = false;
    Bpause->setChecked(false);
    Preview->setEnabled(true);
}

void TFdemo::BbackClick() {
    Preview->GoBack();
    Preview->setEnabled(true);
}

void TFdemo::BStopClick() { Leave(); }

// A higher position gives a shorter unit: 250 gives 4000, 3000 gives 1250 and 4000 gives 250.
// Within the slider's range the result never falls below 250, so a change of range must keep it
// above zero.
void TFdemo::SpeedSliderChange(int position) { Preview->DelayUnit = 4250 - position; }

void TFdemo::Leave() {
    if (isModal() || isVisible()) accept();
}

void TFdemo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle("Welcome");
    // Raising waits for the timer instead of running inside the show event. Keeping the handle
    // lets done and the destructor drop a call still pending.
    front_ = CurrentClock().StartSingleShot(600, [this] {
        raise();
        activateWindow();
    });
}

void TFdemo::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

// Accept, reject and closing a visible dialog all arrive here, so the clean-up is written once.
// The page is left before the base class hides the window.
void TFdemo::done(int result) {
    front_.reset();
    PresentationPaused = false;
    Preview->SetMainPageNumber(-1);
    QDialog::done(result);
}

void TFdemo::PreviewDoLink(QObject* control, TOKWoggetto* link) {
    // Accepts only the frameset itself or a control for which Around finds a page.
    if (!link || !control || !(dynamic_cast<TOKWCustomFrameSet*>(control) || Around<TOKWpage>(control))) return;
    // The preview takes no input while a link is being followed, so a second click cannot start
    // another. The catch below swallows any exception, so the line that enables it again is always
    // reached.
    Preview->setEnabled(false);
    try {
        // No import, cart or plug-in links in a presentation; paging needs a text box.
        TLinkViewer viewer(main_, *Preview);
        viewer.OpenHypertextLink = [this](const std::string& text) { OpenOndixLink(text); };
        viewer.CloseSelf = [this] { Leave(); };
        viewer.PagingNeedsBox = true;
        FollowViewerLink(viewer, control, *link);
    } catch (...) {
    }
    Preview->setEnabled(true);
}

}  // namespace tavora
