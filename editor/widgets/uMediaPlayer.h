// The media player interface of the multimedia object, apart from the
// object so that the Qt Multimedia player (a module of its own, loaded when
// the first player is made) can implement it without the editor's headers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace tavora {

// A media player as the object uses it. The program's plays through Qt
// Multimedia; tests install a fake.
class IMediaPlayer {
public:
    virtual ~IMediaPlayer() = default;
    // Opens a file; the video (if any) is shown in `surface`. False with a
    // message in `error` when it cannot be opened.
    virtual bool Open(const std::string& path, QWidget* surface, std::string& error) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Stops and goes back to the start.
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Playing() const = 0;
    // Position in milliseconds.
    virtual std::int64_t Position() const { return 0; }
    // Why nothing can be played on this system; "" when playing works.
    virtual std::string Unavailable() const { return {}; }
    // Called when a play reached the end.
    std::function<void()> OnEnd;
    // Called when the player found, after opening, that it cannot play the
    // file (a damaged or unknown file), with the reason.
    std::function<void(const std::string&)> OnError;
};

// The name of the function the player module exports, and its type: a new
// Qt Multimedia player (sound only, or with video), owned by the caller.
inline constexpr const char* MediaPlayerModuleEntry = "TavoraMakeQtMediaPlayer";
using TMediaPlayerModuleEntry = IMediaPlayer* (*)(bool video);

}  // namespace tavora
