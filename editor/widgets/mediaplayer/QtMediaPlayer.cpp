// The Qt Multimedia player of the multimedia object, as a module the program
// loads when it makes its first player: Qt Multimedia and what it loads in
// turn (the sound server's client, codecs, Qt Network) are not mapped at
// every start of the program, only once a sound or video is played.
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoWidget>
#include <QWidget>

#include "editor/widgets/uMediaPlayer.h"
#include "platform/TextBytes.h"

namespace tavora {
namespace {

class TQtMediaPlayer final : public IMediaPlayer {
public:
    explicit TQtMediaPlayer(bool video) : video_(video) {
        player_.setAudioOutput(&audio_);
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia && OnEnd) OnEnd();
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error, const QString& text) {
            if (OnError) OnError(ToUtf8(text));
        });
    }
    bool Open(const std::string& path, QWidget* surface, std::string& error) override {
        if (video_ && surface) {
            if (!videoWidget_) {
                videoWidget_ = new QVideoWidget(surface);
                videoWidget_->setGeometry(surface->rect());
                videoWidget_->show();
            }
            player_.setVideoOutput(videoWidget_);
        }
        player_.setSource(QUrl::fromLocalFile(FromFileName(path)));
        if (player_.error() != QMediaPlayer::NoError) {
            error = ToUtf8(player_.errorString());
            return false;
        }
        open_ = true;
        return true;
    }
    void Play() override { player_.play(); }
    void Pause() override { player_.pause(); }
    void Stop() override { player_.stop(); }
    void Close() override {
        player_.stop();
        player_.setSource(QUrl());
        open_ = false;
    }
    bool IsOpen() const override { return open_; }
    bool Playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    std::int64_t Position() const override { return player_.position(); }

private:
    bool video_;
    bool open_ = false;
    QMediaPlayer player_;
    QAudioOutput audio_;
    QPointer<QVideoWidget> videoWidget_;
};

}  // namespace
}  // namespace tavora

extern "C" __attribute__((visibility("default"))) tavora::IMediaPlayer* TavoraMakeQtMediaPlayer(bool video) {
    return new tavora::TQtMediaPlayer(video);
}
