/*
 * Shows the sounds, videos and embedded objects of a page and plays the first two. A refresh reads
 * the object's record, builds the player bar and the player, sizes the control, and ends by
 * starting or closing the player according to preview or edit mode. Players come from an installed
 * factory or, after a separate probe program has tried the media back end, from a module loaded at
 * run time; where that fails, a player that opens nothing carries the reason to the control. The
 * record keeps the size without the player bar, so refreshing adds the bar's height and resizing
 * takes it off again.
 */
#include "editor/widgets/uOKWmedia.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWfields.h"
#include "editor/widgets/uOKWpage.h"
#include "platform/TextBytes.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// The text of last resort in edit mode: ShowMessage takes it when Message is empty.
const char* const EditModeText = "F11 to see Multimedia.\r\nRight mouse button for properties.";

// The static lives inside the function, so it is built at its first use and may be set during the
// start of other code. An empty function means that MakeMediaPlayer takes its regular route.
TMediaPlayerFactory& Factory() {
    static TMediaPlayerFactory factory;
    return factory;
}

// Stands in for the player where no media back end can start: it opens
// nothing and says why.
class TNoMediaPlayer final : public IMediaPlayer {
public:
    explicit TNoMediaPlayer(std::string reason) : reason_(std::move(reason)) {}
    bool Open(const std::string&, QWidget*, std::string& error) override {
        error = reason_;
        return false;
    }
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void Close() override {}
    bool IsOpen() const override { return false; }
    bool Playing() const override { return false; }
    // A reason that is not empty makes the control hide its bar, give the place to the message and
    // refuse to start in StartStop.
    std::string Unavailable() const override { return reason_; }

private:
    std::string reason_;
};

// Three states: no value means not probed yet, an empty text means the back end works, and another
// text is the reason why it does not.
std::optional<std::string>& KeptProblem() {
    static std::optional<std::string> problem;
    return problem;
}

// A probe beside the program wins over the path set at build time; an empty result means that
// neither can be run.
QString ProbeProgram() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tavora-media-probe");
    if (QFileInfo(beside).isExecutable()) return beside;
#ifdef TAVORA_MEDIA_PROBE
    const QString built = FromUtf8(TAVORA_MEDIA_PROBE);
    if (QFileInfo(built).isExecutable()) return built;
#endif
    return {};
}

// The line of the probe's error output that says most: its first GStreamer
// or Qt complaint, else its last line; without the "(program:pid):" prefix.
std::string ProbeComplaint(const QString& errors) {
    QString first, last;
    for (const QString& raw : errors.split(u'\n')) {
        QString line = raw.trimmed();
        // Qt's remarks about standard paths are dropped, so that they become neither the first
        // complaint nor the last line.
        if (line.isEmpty() || line.startsWith(QStringLiteral("QStandardPaths:"))) continue;
        if (line.startsWith(u'(') && line.indexOf(QStringLiteral("): ")) > 0)
            line = line.mid(line.indexOf(QStringLiteral("): ")) + 3);
        // GLib's time stamp says nothing to the user.
        static const QRegularExpression stamp(QStringLiteral("\\*\\*: [0-9:.]+: "));
        // With the prefix gone, "GStreamer-CRITICAL **: 10:15:02.113: no element" becomes
        // "GStreamer-CRITICAL : no element".
        line.replace(stamp, QStringLiteral(": "));
        last = line;
        if (first.isEmpty() &&
            (line.contains(QStringLiteral("CRITICAL")) || line.contains(QStringLiteral("could not load"))))
            first = line;
    }
    return MessageBytes(first.isEmpty() ? last : first);
}

// Returns an empty text when the back end works, else a whole sentence for the user. The back end
// is tried in a process of its own, so a crash there ends the probe and not the editor. The
// calling thread waits meanwhile: up to 10 s for the start and 20 s for the end.
std::string RunProbe() {
    const char* const install =
        " Install what Qt Multimedia plays with (on Debian: gstreamer1.0-plugins-base, gstreamer1.0-plugins-good "
        "and gstreamer1.0-libav; tools/install-deps.sh installs them).";
    const QString program = ProbeProgram();
    if (program.isEmpty())
        return std::string(
            "Sound and video cannot be played: the program tavora-media-probe, which checks the media "
            "back end, is missing beside tavora.");
    QProcess probe;
    // The environment set on a QProcess replaces the inherited one as a whole, so it begins as a
    // copy of this process's own and gets one entry changed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The probe needs no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(program, {});
    if (!probe.waitForStarted(10000))
        return "Sound and video cannot be played: " + MessageBytes(probe.errorString()) + " (" +
               FileNameText(ToFileName(program)) + ").";
    const bool ended = probe.waitForFinished(20000);
    if (!ended) {
        probe.kill();
        // The killed program gets up to 2 s to end, because a QProcess should not be destroyed
        // while its program still runs.
        probe.waitForFinished(2000);
        return std::string("Sound and video cannot be played: the media back end did not start within 20 s.") + install;
    }
    // Another program's words, in UTF-8 as programs write here.
    const std::string complaint = ProbeComplaint(FromUtf8(StdBytes(probe.readAllStandardError())));
    // The exit code counts only after a normal exit. With code 0 the complaint is thrown away: a
    // back end may grumble and still work.
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) return {};
    std::string text = "Sound and video cannot be played: ";
    if (probe.exitStatus() == QProcess::CrashExit)
        text += "the media back end of Qt Multimedia fails as it starts";
    else
        text += "the media back end of Qt Multimedia cannot be used";
    if (!complaint.empty()) text += " (" + complaint + ")";
    return text + "." + install;
}

// When no module is found the path beside the program is returned all the same, so that the
// loading error names the place where it was expected.
QString ModulePath() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/libtavora-media-player.so");
    if (QFileInfo::exists(beside)) return beside;
#ifdef TAVORA_MEDIA_PLAYER_MODULE
    const QString built = FromUtf8(TAVORA_MEDIA_PLAYER_MODULE);
    if (QFileInfo::exists(built)) return built;
#endif
    return beside;
}

// The player module's entry, loaded once; with the reason when it cannot be.
TMediaPlayerModuleEntry PlayerModule(std::string& problem) {
    static TMediaPlayerModuleEntry entry = nullptr;
    static std::string failure;
    static bool tried = false;
    // One attempt is made per run, and a failure is kept like a success. ForgetMediaBackEndCheck
    // clears the probe's result, not this one.
    if (!tried) {
        tried = true;
        const std::string path = ToFileName(ModulePath());
        // Kept loaded for the rest of the run: players made from it may live
        // until the end.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) entry = reinterpret_cast<TMediaPlayerModuleEntry>(::dlsym(module, MediaPlayerModuleEntry));
        if (!entry) {
            // This covers a module that did not load as well as one without the entry. dlerror may
            // return null, and then the message goes without the part in parentheses.
            const char* why = ::dlerror();
            failure = "Sound and video cannot be played: the media player module " + FileNameText(path) +
                      " cannot be loaded" + (why ? std::string(" (") + why + ")" : std::string()) + ".";
        }
    }
    problem = failure;
    return entry;
}

// Hours, minutes and seconds, with the rest of a second cut off: 3725900 ms gives 3725 s, which is
// 1 h, 62 % 60 = 2 min and 5 s, so "1:02:05".
QString TimeText(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QChar(u'0'))
        .arg(s % 60, 2, 10, QChar(u'0'));
}

// The program's player with the file checked first: a sound file that holds
// no sound is refused at opening, with the reason, where the back end would
// take it and then play nothing without a word.
class TCheckedMediaPlayer final : public IMediaPlayer {
public:
    // The inner player's events are passed on through this object. OnEnd and OnError are looked up
    // when the event comes, so the owner may set or clear them after construction.
    explicit TCheckedMediaPlayer(std::unique_ptr<IMediaPlayer> inner) : inner_(std::move(inner)) {
        inner_->OnEnd = [this] {
            if (OnEnd) OnEnd();
        };
        inner_->OnError = [this](const std::string& error) {
            if (OnError) OnError(error);
        };
    }
    // Each opening runs the check, for videos too; SoundFileProblem lets files pass that are
    // neither WAVE data nor named .wav. After a passed check error is empty, and the inner player
    // may fill it.
    bool Open(const std::string& path, QWidget* surface, std::string& error) override {
        error = SoundFileProblem(path);
        if (!error.empty()) return false;
        return inner_->Open(path, surface, error);
    }
    void Play() override { inner_->Play(); }
    void Pause() override { inner_->Pause(); }
    void Stop() override { inner_->Stop(); }
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    bool Playing() const override { return inner_->Playing(); }
    std::int64_t Position() const override { return inner_->Position(); }
    std::string Unavailable() const override { return inner_->Unavailable(); }

private:
    std::unique_ptr<IMediaPlayer> inner_;
};

// Puts the number together byte by byte, whatever the machine's byte order: 00 08 00 00 gives
// 2048. The bytes are read as unsigned, since a negative char would set the higher bits as well.
std::uint32_t LittleEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The message of the player playing an object's file, said of the file
// the user chose for it.
std::string NamedAsChosen(std::string message, const std::string& path, const TOKWoggetto* media) {
    // Without an object, a document or a media reference (-1) there is no chosen name, and the
    // message goes back unchanged.
    TOKWset* set = media ? media->Hypertext() : nullptr;
    const std::int32_t id = media ? media->Rec().Get<rec::media::Media>() : -1;
    TOKWoggetto* file = set && id != -1 ? set->GetObjectAt(IdKind(id), IdIndex(id)) : nullptr;
    if (!file) return message;
    return NamedAsChosenFile(std::move(message), path, file->GetFileName());
}

}  // namespace

// Media unpacked from the document plays from a copy with another name. With the copy
// "/tmp/m/x1.wav" and the chosen name "C:\Music\song.wav", the message "cannot open /tmp/m/x1.wav"
// becomes "cannot open song.wav".
std::string NamedAsChosenFile(std::string message, const std::string& path, std::string chosen) {
    // An empty path names nothing to replace, and a search for an empty text would match at any
    // position.
    if (path.empty()) return message;
    // Stored names may use either separator.
    chosen.erase(0, chosen.find_last_of("/\\") + 1);
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole path is taken as
    // the name.
    const std::string copy = path.substr(path.find_last_of('/') + 1);
    if (chosen.empty() || copy == chosen) return message;
    // The full path goes first; if the bare name were replaced first, the folder would stay in
    // front of the new name. The search goes on behind the inserted text, so a pass ends even when
    // the chosen name contains the text being sought.
    for (const std::string& from : {path, copy})
        for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + chosen.size()))
            message.replace(at, from.size(), chosen);
    return message;
}

// An empty result means no objection, which is also the answer for a file that cannot be opened
// here and for other formats. Only the head and the chunk headers are read, not the sound itself.
std::string SoundFileProblem(const std::string& path) {
    const std::string name = FileNameText(ToFileName(QFileInfo(FromFileName(path)).fileName()));
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};  // a missing or unreadable file is told where it is opened
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size == 0) return "The sound file " + name + " is empty: there is nothing to play.";
    in.seekg(0);
    std::array<char, 12> head{};
    in.read(head.data(), std::streamsize(head.size()));
    // A WAVE file begins with "RIFF", a four-byte size and "WAVE", 12 bytes in all; a shorter file
    // cannot be one.
    const bool wave =
        in.gcount() == 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0;
    const QString lower = FromFileName(path).toLower();
    if (!wave) {
        // The content decides before the name: WAVE data is checked under any file name, while
        // other data is refused only if the file calls itself .wav.
        if (!lower.endsWith(QStringLiteral(".wav"))) return {};
        return "The file " + name + " is no WAVE sound: there is nothing to play.";
    }
    // The chunks after the head, each an id, a length and its bytes (padded
    // to an even length), up to the sound data.
    std::streamoff at = 12;
    // A chunk header takes 8 bytes, so the walk ends where no whole header fits any more.
    while (at + 8 <= size) {
        std::array<char, 8> chunk{};
        in.seekg(at);
        if (!in.read(chunk.data(), 8)) break;
        const std::uint32_t length = LittleEndian32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "data", 4) == 0) {
            // At least one byte must follow the header. With the data chunk at 36, a file of 44
            // bytes fails because 36 + 8 is not below 44, and one of 45 bytes passes. A length
            // that reaches beyond the end of the file is accepted.
            if (length > 0 && at + 8 < size) return {};
            break;
        }
        // A format chunk of 16 bytes at 12 leads to 12 + 8 + 16 = 36; one of 5 bytes takes 8 + 5 +
        // 1 = 14. The length is widened before adding, so a huge one cannot wrap round and send
        // the walk backwards.
        at += 8 + std::streamoff(length) + (length & 1);
    }
    return "The sound file " + name + " holds no sound data: there is nothing to play.";
}

// A factory set here bypasses the probe, the module and the check of sound files; an empty one
// brings them back. Players already made are not touched.
void SetMediaPlayerFactory(TMediaPlayerFactory factory) { Factory() = std::move(factory); }

// The first call runs the probe and may wait for seconds; later calls return the kept answer until
// ForgetMediaBackEndCheck drops it.
std::string MediaBackEndProblem() {
    if (!KeptProblem()) KeptProblem() = RunProbe();
    return *KeptProblem();
}

void ForgetMediaBackEndCheck() { KeptProblem().reset(); }

// The probe comes before the module, so a back end known to fail is not loaded into this process.
// A failure gives a TNoMediaPlayer instead of null, which lets callers ask Unavailable without a
// test of their own.
std::unique_ptr<IMediaPlayer> MakeMediaPlayer(bool video) {
    if (Factory()) return Factory()(video);
    const std::string problem = MediaBackEndProblem();
    if (!problem.empty()) return std::make_unique<TNoMediaPlayer>(problem);
    std::string moduleProblem;
    const TMediaPlayerModuleEntry make = PlayerModule(moduleProblem);
    if (!make) return std::make_unique<TNoMediaPlayer>(moduleProblem);
    // The module hands out a bare pointer, which is owned from here on and wrapped so that sound
    // files are checked before opening.
    return std::make_unique<TCheckedMediaPlayer>(std::unique_ptr<IMediaPlayer>(make(video)));
}

TZadMultimedia::TZadMultimedia(TOKWpage* page) : TZadVisual(page) {
    UndoDescription = "Modify multimedia";
    SetFocusByMessages(false);
    setFocusPolicy(Qt::StrongFocus);
    BorderGroup()->SetResizeMode(TResizeMode::Resizable);
}

TZadMultimedia::~TZadMultimedia() {
    // The timers go first because their callbacks use this object. The player's callbacks are cut
    // before Close, so that an event raised while closing cannot reach a control that is half
    // destroyed.
    stepTimer_.reset();
    positionTimer_.reset();
    if (player_) {
        player_->OnEnd = nullptr;
        player_->OnError = nullptr;
        player_->Close();
    }
}

std::uint8_t TZadMultimedia::Subtype() const { return object_ ? object_->Status() : 0; }
// The sound subtypes form one unbroken range, and so do those of video below; a new subtype has to
// be placed inside its range to be recognised.
bool TZadMultimedia::IsSound() const {
    return Subtype() >= status::media::Sound && Subtype() <= status::media::LastSound;
}
bool TZadMultimedia::IsVideo() const {
    return Subtype() >= status::media::Video && Subtype() <= status::media::LastVideo;
}

// The kind is tested first, since the media fields of the record belong to multiMedia objects
// alone.
bool TZadMultimedia::AutoStart() const {
    return object_ && object_->Kind() == multiMedia && object_->Rec().Get<rec::media::AutoStart>() != 0;
}

// Read from the document's "mmode" property at the first call and kept; a negative startMode_
// means not read yet. A missing document, property or number gives 0, and so does a negative
// number.
int TZadMultimedia::StartMode() {
    if (startMode_ < 0) {
        startMode_ = 0;
        if (TOKWset* set = object_ ? object_->Hypertext() : nullptr)
            if (TOKWoggetto* props = set->GetGlobalProps()) {
                const std::string text = props->GetProperty("mmode");
                try {
                    startMode_ = std::max(0, std::stoi(text));
                } catch (...) {
                    startMode_ = 0;
                }
            }
    }
    return startMode_;
}

// The file to play, or an empty text when the object is of another kind, has no media (-1), or
// refers to an object that is not found. This may unpack the file, so it does more than look up a
// name.
std::string TZadMultimedia::MediaPath() const {
    if (!object_ || object_->Kind() != multiMedia) return {};
    TOKWset* set = object_->Hypertext();
    const std::int32_t id = object_->Rec().Get<rec::media::Media>();
    if (!set || id == -1) return {};
    TOKWoggetto* file = set->GetObjectAt(IdKind(id), IdIndex(id));
    if (!file) return {};
    // Media kept in the document is unpacked into the temporary folder.
    if (file->HasMainBlock() || !file->ExternalFileName.empty()) return file->ExtractFile();
    return file->GetFileName();
}

void TZadMultimedia::LoadObject() {
    RefreshFromObject();
    SetPopup(FrameSetPopup(*this, TObjectPopup::Multimedia));
}

// Built once and kept. The buttons look at player_ when clicked, so the bar may exist before there
// is a player or without one.
void TZadMultimedia::MakePlayerBar() {
    if (bar_) return;
    bar_ = new QWidget(this);
    bar_->resize(PlayerWidth, PlayerHeight);
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(2, 2, 2, 2);
    auto add = [&](const QString& text, std::function<void()> action) {
        auto* b = new QToolButton(bar_);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, std::move(action));
        layout->addWidget(b);
    };
    // Play goes through the control, which opens the file if need be and starts the time display;
    // pause and stop act on the player directly.
    add(QStringLiteral("\u25B6"), [this] { Play(); });
    add(QStringLiteral("\u2016"), [this] {
        if (player_) player_->Pause();
    });
    add(QStringLiteral("\u25A0"), [this] {
        if (player_) player_->Stop();
    });
    position_ = new QLabel(QStringLiteral("0:00:00"), bar_);
    layout->addWidget(position_);
}

// Can run again for the same object: the panel, the bar and the player are made only when missing,
// while message, icon and size are worked out anew. Starting comes last because it needs the video
// panel and may replace the message.
void TZadMultimedia::RefreshFromObject() {
    if (!object_) return;
    Message.clear();
    Icon = nullptr;
    const std::uint8_t sub = Subtype();
    if (IsSound() || IsVideo()) {
        if (IsVideo() && !videoPanel_) {
            videoPanel_ = new QWidget(this);
            videoPanel_->setAutoFillBackground(true);
            videoPanel_->setPalette(QPalette(Qt::black));
        }
        MakePlayerBar();
        const std::string path = MediaPath();
        // Without a file on disk no player is made, so code elsewhere must expect player_ to be
        // null.
        if (!path.empty() && QFileInfo::exists(FromFileName(path))) {
            if (!player_) {
                player_ = MakeMediaPlayer(IsVideo());
                player_->OnEnd = [this] { PlayEnded(); };
                // A file the player finds it cannot play says so, as one that
                // cannot be opened does.
                player_->OnError = [this](const std::string& error) {
                    Message = NamedAsChosen(error, MediaPath(), object_);
                    positionTimer_.reset();
                    ShowMessage();
                    ShowError(Message);
                };
            }
            // Nothing can play here: the object says why, in edit mode
            // and in preview alike.
            Message = player_->Unavailable();
        } else if (!path.empty()) {
            Message = "File not found: " + path;
        }
        if (IsSound() && AutoStart()) Icon = PlaceholderIcon("nota");
    } else if (sub == status::media::Embedded) {
        // The subtype holds Flash movies and generic objects (Java, ActiveX,
        // embedded files) alike: only a ".swf" file is a Flash movie, which
        // has no player here and says so. Another named file shows its name;
        // a generic object is its code only and shows as a framed box.
        const std::string path = MediaPath();
        const QFileInfo file(FromFileName(path));
        if (!path.empty() && file.suffix().compare(QStringLiteral("swf"), Qt::CaseInsensitive) == 0) {
            Icon = PlaceholderIcon("flashlo");
            Message = "Flash movies cannot be played on this system.";
        } else if (!path.empty()) {
            Message = FileNameText(ToFileName(file.fileName()));
        }
    } else {
        Icon = PlaceholderIcon("nota");
    }

    // Size.
    int w = object_->Kind() == multiMedia ? object_->Rec().Get<rec::media::Width>() : 18;
    int h = object_->Kind() == multiMedia ? object_->Rec().Get<rec::media::Height>() : 18;
    // In percent mode the record holds shares of the available width and of the page or cell
    // height. As long as one of these is 0, 100 pixels are used for it.
    if (object_->Kind() == multiMedia && object_->Rec().Get<rec::media::InPercent>()) {
        w = AvailableWidth == 0 ? 100 : PercentOf(AvailableWidth, w);
        const int clientHeight = InTableCell() ? parentWidget()->height() : PageClientHeight();
        const int stored = h;
        h = clientHeight == 0 ? 100 : PercentOf(clientHeight, h);
        // In a cell the stored number is also the least height in pixels: with 60 stored, h is at
        // least 60 here, however low the cell is.
        if (InTableCell()) h = std::max(h, stored);
    }
    if (IsSound()) {
        if (AutoStart())
            resize(18, 18);
        else
            resize(PlayerWidth, PlayerHeight);
        BorderGroup()->SetResizeMode(TResizeMode::Fixed);
    } else if (IsVideo()) {
        // Without automatic start the bar is added below the picture: a stored height of 200 gives
        // a control of 200 + PlayerHeight, and AfterBoundsChange takes the bar off again before
        // storing.
        if (AutoStart())
            resize(std::max(w, 1), std::max(h, 1));
        else
            resize(std::max(w, PlayerWidth), std::max(h, 0) + PlayerHeight);
        BorderGroup()->SetResizeMode(TResizeMode::Resizable);
    } else if (sub == status::media::Embedded) {
        resize(std::max(w, 18), std::max(h, 18));
        BorderGroup()->SetResizeMode(TResizeMode::Resizable);
    } else {
        resize(18, 18);
        BorderGroup()->SetResizeMode(TResizeMode::HandlesOnly);
    }
    // Called directly as well as from resizeEvent, because a resize to the size the control
    // already has brings no event.
    LayoutChildren();
    // The object is small: the whole reason why nothing plays is in its tip.
    setToolTip(VisualText(player_ && !player_->Unavailable().empty() ? Message : object_->GetDescription()));
    // Preview opens the file and may start it; edit mode closes it.
    if (player_ && parentWidget()) StartStop(ReadOnly());
    // Needed after StartStop too, since some of its ways out set Message or return without showing
    // anything.
    ShowMessage();
}

// Works from the present size and state alone, and each child may still be missing, so it can be
// called at any time.
void TZadMultimedia::LayoutChildren() {
    const bool automatic = AutoStart();
    // Where nothing can play, the bar's place goes to the reason.
    const bool unavailable = player_ && !player_->Unavailable().empty();
    if (bar_) {
        bar_->setVisible(!automatic && !unavailable && (IsSound() || IsVideo()));
        // The bar lies at the bottom under a video's picture; a sound consists of the bar alone.
        bar_->move(0, IsVideo() ? height() - PlayerHeight : 0);
    }
    if (videoPanel_) videoPanel_->setGeometry(0, 0, width(), automatic ? height() : height() - PlayerHeight);
    if (messageLabel_) {
        if (unavailable)
            messageLabel_->setGeometry(2, 0, width() - 4, std::max(height(), 18));
        else
            messageLabel_->setGeometry(IsSound() && !automatic ? 0 : 4, 4, width() - 8, 48);
    }
}

void TZadMultimedia::resizeEvent(QResizeEvent* event) {
    TZadVisual::resizeEvent(event);
    LayoutChildren();
}

void TZadMultimedia::ShowMessage() {
    std::string text = Message;
    if (text.empty() && !ReadOnly()) text = EditModeText;
    // A sound that starts by itself is only as large as its icon, so the edit hint is left out
    // there; a real message still shows.
    if (text.empty() || (IsSound() && AutoStart() && Message.empty())) {
        if (messageLabel_) messageLabel_->hide();
        return;
    }
    if (!messageLabel_) {
        messageLabel_ = new QLabel(this);
        messageLabel_->setWordWrap(true);
        // A text longer than the object shows its start, not its middle.
        messageLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Clicks pass through the label to the control below, which would otherwise lose its mouse
        // events wherever the text lies.
        messageLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    messageLabel_->setText(VisualText(text));
    LayoutChildren();
    messageLabel_->setVisible(!ReadOnly() || !Message.empty());
    // The video panel and the bar are siblings that may have been made later and would then cover
    // the text.
    messageLabel_->raise();
}

void TZadMultimedia::SetReadOnly(bool value) {
    // Compared before the base class takes the new value; afterwards the two would be equal and
    // nothing would start or stop.
    const bool changed = value != ReadOnly();
    TZadVisual::SetReadOnly(value);
    if (changed && player_) StartStop(value);
    if (changed) ShowMessage();
}

// Start opens the file and, for automatic objects, begins playing; stop closes it and puts the
// message back to what the player says of itself. Without a frame set or a player nothing happens.
void TZadMultimedia::StartStop(bool start) {
    IBoxFrameSet* fs = BoxFrameSet();
    if (!fs || !player_) return;
    if (!start) {
        // Drops a start still waiting on the timer, which could otherwise play after the return to
        // edit mode.
        stepTimer_.reset();
        if (player_->IsOpen()) {
            player_->Stop();
            player_->Close();
        }
        opened_ = false;
        Message = player_->Unavailable();
        ShowMessage();
        return;
    }
    if (fs->AutoJump()) {
        Message = "Multimedia";
        return;
    }
    if (!player_->Unavailable().empty()) {
        Message = player_->Unavailable();
        ShowMessage();
        return;
    }
    const std::string path = MediaPath();
    std::string error;
    // A player that is already open is left as it is, so a refresh in preview does not open the
    // file a second time. For sounds videoPanel_ is normally null.
    if (!player_->IsOpen() && !player_->Open(path, videoPanel_, error)) {
        Message = NamedAsChosen(error, path, object_);
        PlaysLeft = 0;
        ShowError(Message);
        ShowMessage();
        return;
    }
    opened_ = true;
    if (!AutoStart()) return;
    // The number of plays still due, the one about to start included; -1 repeats without end and 0
    // does not start at all.
    PlaysLeft = object_->Rec().Get<rec::media::Plays>();
    if (PlaysLeft == 0 || player_->Playing()) return;
    const int mode = StartMode();
    // In these modes a video starts from StartStep on a timer, after this call has returned;
    // sounds and the other modes play at once.
    const bool deferred = IsVideo() && (mode == 0 || mode == 1 || mode == 4 || mode == 5 || mode == 8 || mode == 9 ||
                                        mode == 12 || mode == 13);
    if (deferred) {
        StartPending = true;
        stepTimer_ = CurrentClock().StartSingleShot(0, [this] { StartStep(0, 0); });
        return;
    }
    StartPending = false;
    Play();
}

// One step of a delayed start; each step arms stepTimer_ for the next, so resetting that timer
// stops the whole chain.
void TZadMultimedia::StartStep(int step, int retries) {
    // Acts only once the control is placed and in preview; else tries again.
    if (x() < -19900 || !ReadOnly()) {
        // Up to 20 tries 50 ms apart, about one second in all; after that the start is given up.
        if (retries < 20)
            stepTimer_ = CurrentClock().StartSingleShot(50, [this, step, retries] { StartStep(step, retries + 1); });
        return;
    }
    auto next = [this](int s) { stepTimer_ = CurrentClock().StartSingleShot(50, [this, s] { StartStep(s, 0); }); };
    switch (step) {
        case 0:
            if (!StartPending) return;
            // Mode 1 goes through steps 12 and 13, which puts a repaint and two waits of 50 ms
            // before playing; the other delayed modes play right here.
            if (StartMode() == 1) {
                next(12);
                return;
            }
            StartPending = false;
            Play();
            return;
        case 1: next(2); return;
        case 2:
            update();
            next(3);
            return;
        case 3: update(); return;
        case 12:
            update();
            next(13);
            return;
        case 13:
            StartPending = false;
            Play();
            return;
        default: return;
    }
}

void TZadMultimedia::Play() {
    if (!player_) return;
    if (!player_->IsOpen()) {
        // Not opened yet (edit mode) or opening failed: Play opens the file
        // now, and a file that cannot play says why instead of nothing.
        std::string error;
        const std::string path = MediaPath();
        if (!player_->Open(path, videoPanel_, error)) {
            // A failure without a reason stays silent; one with a reason goes both into the
            // control and to ShowError.
            if (!error.empty()) {
                Message = NamedAsChosen(error, path, object_);
                ShowMessage();
                ShowError(Message);
            }
            return;
        }
        opened_ = true;
    }
    player_->Play();
    // Brings the time display up to date five times a second; a timer left from an earlier start
    // is replaced.
    positionTimer_ = CurrentClock().StartPeriodic(200, [this] {
        if (position_ && player_) position_->setText(TimeText(player_->Position()));
    });
}

// Counts plays of automatic objects only; one started by the button ends here without a repeat.
// With PlaysLeft 3 the first end leaves 2 and the second leaves 1, each playing again, and the
// third finds 1 < 2 and stops: three plays in all. -1 is not counted down.
void TZadMultimedia::PlayEnded() {
    if (StartPending || !AutoStart()) return;
    if (PlaysLeft != -1) {
        if (PlaysLeft < 2) {
            PlaysLeft = 0;
            positionTimer_.reset();
            return;
        }
        --PlaysLeft;
    }
    IBoxFrameSet* fs = BoxFrameSet();
    if (!ReadOnly() || (fs && fs->AutoJump()) || !player_) return;
    player_->Stop();
    player_->Play();
}

bool TZadMultimedia::IsHiddenIn(bool preview) const {
    // A sound that starts by itself has no face in preview.
    return preview && IsSound() && AutoStart();
}

void TZadMultimedia::BeforeBoundsChange() {
    // The backup comes before the bounds change, while the record still holds the old size that
    // undo has to bring back.
    TimBackup::Create(*this, bmUndo, "Multimedia resize");
    TZadVisual::BeforeBoundsChange();
}

// Writes the new size into the record, undoing what RefreshFromObject added: the bar's height
// comes off unless the object starts by itself, and percent sizes are turned back into shares.
void TZadMultimedia::AfterBoundsChange() {
    if (object_ && object_->Kind() == multiMedia) {
        TObjectRecord& r = object_->Rec();
        int w = width(), h = height();
        if (IsSound() || IsVideo()) {
            if (!AutoStart()) {
                h -= PlayerHeight;
                w = std::max(w, int(PlayerWidth));
            }
        }
        if (r.Get<rec::media::InPercent>()) {
            w = ToPercent(w, AvailableWidth, r.Get<rec::media::Width>());
            if (!InTableCell()) h = ToPercent(h, PageClientHeight(), r.Get<rec::media::Height>());
        }
        r.Set<rec::media::Width>(std::int16_t(w));
        r.Set<rec::media::Height>(std::int16_t(h));
    }
    TZadVisual::AfterBoundsChange();
}

// Recomputes sizes stored in percent when the room changes. Sizes in pixels stay, and so do
// subtypes below Video.
void TZadMultimedia::SetAvailableWidth(std::int32_t width) {
    TZadVisual::SetAvailableWidth(width);
    if (!object_ || object_->Kind() != multiMedia || !parentWidget() || !object_->Rec().Get<rec::media::InPercent>())
        return;
    const std::uint8_t sub = Subtype();
    if (sub < status::media::Video) return;
    const TObjectRecord& r = object_->Rec();
    int w = PercentOf(AvailableWidth, r.Get<rec::media::Width>());
    const int clientHeight = InTableCell() ? parentWidget()->height() : PageClientHeight();
    int h = PercentOf(clientHeight, r.Get<rec::media::Height>());
    if (IsVideo() && !AutoStart()) {
        w = std::max(w, int(PlayerWidth));
        h += PlayerHeight;
    }
    // In a cell the height only grows: at a height of 120 a computed 90 is ignored, while 150 is
    // taken. The width follows in both cases.
    if (!InTableCell() || h > height())
        resize(std::max(w, 0), std::max(h, 0));
    else
        resize(std::max(w, 0), height());
}

void TZadMultimedia::DblClick() {
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->ShowProperties(object_);
    TZadVisual::DblClick();
}

void TZadMultimedia::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // In preview only embedded objects keep their icon; the note icon of the other subtypes is a
    // mark for editing.
    if (Icon && (!ReadOnly() || Subtype() == status::media::Embedded)) {
        painter.drawImage(QPoint(0, 0), *Icon);
        return;
    }
    if (!ReadOnly() && !player_) {
        painter.setPen(Qt::black);
        painter.setBrush(palette().color(QPalette::Window));
        // The rectangle is one pixel smaller each way because drawRect draws its right and bottom
        // lines just outside the given size.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace tavora
