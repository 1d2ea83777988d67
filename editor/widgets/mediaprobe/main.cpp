// tavora-media-probe: starts Qt Multimedia's back end the way the program's
// media player does and tells by its exit status whether that worked (0), or
// why not (a line on standard error). The program asks this in a child
// process before it makes its first player: a back end with missing parts
// (GStreamer without its base plug-ins, a back end named that does not exist)
// ends the process that starts it.
#include <QAudioOutput>
#include <QGuiApplication>
#include <QMediaFormat>
#include <QMediaPlayer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QMediaPlayer player;
    QAudioOutput audio;
    player.setAudioOutput(&audio);
    if (!player.isAvailable()) {
        std::fputs("Qt Multimedia has no media back end here.\n", stderr);
        return 2;
    }
    if (QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty()) {
        std::fputs("The media back end can read no file format.\n", stderr);
        return 3;
    }
    return 0;
}
