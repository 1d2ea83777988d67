// The multimedia object of a page (kinds multiMedia and dbloc): sound and
// video through a media player, an icon for Flash movies (no player exists
// for them here) and for custom components and special objects.
//
// In preview a sound or video set to start automatically starts by itself,
// following the start sequence that the document option "mmode" chooses; in
// edit mode the object says how to see it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "editor/widgets/uMediaPlayer.h"
#include "editor/widgets/uOKWvisu.h"
#include "platform/Clock.h"

class QLabel;
class QToolButton;

namespace tavora {

using TMediaPlayerFactory = std::function<std::unique_ptr<IMediaPlayer>(bool video)>;
// nullptr restores the Qt Multimedia player.
void SetMediaPlayerFactory(TMediaPlayerFactory factory);
// The Qt Multimedia player when its back end can start (asked once of the
// program tavora-media-probe in a child process); otherwise a player that
// opens nothing and tells why (Unavailable).
std::unique_ptr<IMediaPlayer> MakeMediaPlayer(bool video);
// Why a sound file cannot give any sound ("" when it may): an empty file, a
// WAVE file whose sound data are missing or empty, or a file named .wav that
// is no WAVE file at all. Only what a file's head shows is judged; any other
// fault is the player's to tell.
std::string SoundFileProblem(const std::string& path);
// What a player says of the file it was given at `path`, said of `chosen`,
// the name of the file the user chose: a file kept in the document plays
// from a copy in the temporary folder, whose made-up name the user never saw.
std::string NamedAsChosenFile(std::string message, const std::string& path, std::string chosen);
// Why Qt Multimedia cannot play here ("" when it can); the answer is kept.
std::string MediaBackEndProblem();
// Forgets the kept answer (tests change the environment the probe runs in).
void ForgetMediaBackEndCheck();

class TZadMultimedia : public TZadVisual {
    Q_OBJECT
public:
    // The player bar: play, pause, stop and the position.
    static constexpr int PlayerWidth = 198, PlayerHeight = 30;

    explicit TZadMultimedia(TOKWpage* page);
    ~TZadMultimedia() override;
    const char* ClassName() const override { return "TZadMultimedia"; }

    void LoadObject() override;
    void RefreshFromObject() override;
    void SetAvailableWidth(std::int32_t width) override;
    void SetReadOnly(bool value) override;
    void BeforeBoundsChange() override;
    void AfterBoundsChange() override;
    void DblClick() override;
    bool IsHiddenIn(bool preview) const override;

    std::uint8_t Subtype() const;
    bool IsSound() const;
    bool IsVideo() const;
    bool AutoStart() const;
    // The document option "mmode" (read once; 0 when not a number).
    int StartMode();
    // The full path of the media file; empty without one.
    std::string MediaPath() const;

    // Starts (preview) or stops (edit mode) the player.
    void StartStop(bool start);
    // One step of a deferred start; retries while the control is not placed.
    void StartStep(int step, int retries);
    // A play reached its end.
    void PlayEnded();

    std::string Message;
    bool StartPending = true;
    std::int32_t PlaysLeft = 0;
    IMediaPlayer* Player() const { return player_.get(); }
    QLabel* MessageLabel() const { return messageLabel_; }
    const QImage* Icon = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowMessage();
    void MakePlayerBar();
    void Play();
    void LayoutChildren();
    int startMode_ = -1;
    std::unique_ptr<IMediaPlayer> player_;
    QWidget* videoPanel_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    TClockTimerPtr stepTimer_;
    TClockTimerPtr positionTimer_;
    bool opened_ = false;
};

}  // namespace tavora
