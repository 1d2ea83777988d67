// The multimedia dialog run standalone: the fake host holds the open
// hypertext and a component library, a fake media player records what it
// is given, and the link dialog is scripted to "choose" a file object.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3multimedia.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWprototype.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/widgets/uOKWorderedTree.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWmedia.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/u3propList.h"
#include "foundation/controls/u3propLoader.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Tests TFmultimedia from opening, through the choice of a file or prototype, to what Ok writes
// into the object. The fixture holds two documents in memory, one as the open hypertext and one as
// the component library, and the dialog reaches both through Host. Dialogs are shown without a
// modal loop: a test sets the controls, calls a click handler and reads the result and
// MediaObject. Chosen files come in through the modal runner, message texts collect in the
// responder and the paths given to the fake player in opened.
class FakePlayer : public IMediaPlayer {
public:
    // The list belongs to the fixture and outlives the player, so the paths can still be read
    // after a dialog has deleted its player.
    explicit FakePlayer(std::vector<std::string>& opened) : opened_(opened) {}
    bool Open(const std::string& path, QWidget*, std::string&) override {
        opened_.push_back(path);
        // Opening succeeds just when the file exists at that moment, so a copy that was not
        // written yet would leave the player closed. The error text is left as it came.
        open_ = fs::exists(path);
        return open_;
    }
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    bool Playing() const override { return false; }

private:
    std::vector<std::string>& opened_;
    bool open_ = false;
};

struct Host : testkit::FakeDialogHost {
    // Not owned; it points to the fixture's library document and is null until SetUp fills it in.
    TOKWset* Library = nullptr;
    TOKWset* CustomLibrary() override { return Library; }
};

struct Recorder : IMessageResponder {
    int Answer(const MessageRequest& r) override {
        messages.push_back(r.text);
        // Giving the default answer keeps a message box from waiting for a user, while the
        // recorded text lets a test check both the wording and the number of boxes.
        return DefaultAnswer(r.kind);
    }
    std::vector<std::string> messages;
};

class MultimediaDialog : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        SetClock(&clock);
        SharedTimer().SetEnabled(true);
        // Each request makes a new player, but they all write to the one list. The factory holds
        // the fixture's this pointer, so TearDown has to take it away.
        SetMediaPlayerFactory([this](bool) { return std::make_unique<FakePlayer>(opened); });
        set.NewDocument();
        library.NewDocument();
        host.Set = &set;
        host.Library = &library;
        SetDialogHost(&host);
    }
    void TearDown() override {
        // The hooks are global and point into this fixture, whose members are destroyed after
        // TearDown. Each must be cleared here, or the next user would reach a dead object.
        SetModalRunner({});
        SetDialogHost(nullptr);
        SetMediaPlayerFactory(nullptr);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    // A file object of the open hypertext holding a small file of that name.
    TOKWoggetto* FileObject(const std::string& name) {
        const std::string path = files.path().toStdString() + "/" + name;
        // The stream is a temporary, so the file is written and closed before AddFileObject looks
        // at it. The content is only the start of a WAVE head: enough for the fake player, but the
        // program's own player refuses it.
        std::ofstream(path, std::ios::binary) << "RIFF....WAVEfmt ";
        return set.AddFileObject(path, nullptr);
    }
    // The link dialog "chooses" the object.
    void ChooseInLinkDialog(TOKWoggetto* object) {
        // The runner stays in place until it is replaced, so tests reset it after the click. Any
        // dialog other than the link dialog is answered as cancelled.
        SetModalRunner([object](QDialog& dialog) {
            auto* link = dynamic_cast<TFCollega*>(&dialog);
            if (!link) return int(QDialog::Rejected);
            EXPECT_EQ(link->Mode, TCollegaMode::ChooseFile);
            link->ChosenObject = object;
            return int(QDialog::Accepted);
        });
    }
    std::unique_ptr<TFmultimedia> Open(TOKWoggetto* object, int sheet = TFmultimedia::shMedia,
                                       std::int32_t prototype = -1) {
        auto d = std::make_unique<TFmultimedia>();
        // These fields are set between construction and show(), so the dialog has them when it
        // appears. A null object means inserting a new one, otherwise the given object is edited;
        // prototype -1 preselects nothing.
        d->MediaObject = object;
        d->StartSheet = sheet;
        d->PreselectPrototype = prototype;
        d->show();
        return d;
    }
    // A library prototype with one parameter of each of two kinds.
    TOKWoggetto* LibraryPrototype(const std::string& name, const std::string& code) {
        TOKWoggetto* prototype = testkit::Add(library, custom, name);
        TPrototypeBlock block;
        block.Definitions = {{"Title", "1"}, {"Width", "2"}};
        // The parameter definitions go into the main block and the code into the second. The
        // Sizeable status matters to the component test, which expects the size panel to be
        // visible and stores a width.
        prototype->SetMainBlock(std::make_unique<TMemoryStream>(WritePrototypeBlock(block)));
        prototype->SetSecondBlock(std::make_unique<TMemoryStream>(code));
        prototype->SetStatus(status::proto::Sizeable);
        return prototype;
    }

    ManualClock clock;
    QTemporaryDir config, files;
    Recorder responder;
    Host host;
    TOKWset set, library;
    std::vector<std::string> opened;
};

TEST_F(MultimediaDialog, LoopsAreStoredAsTheBoxesSay) {
    TOKWoggetto* song = FileObject("song.wav");
    // A ticked infinite box wins over the typed number, so 3 is stored as -1. Without it, -5 ends
    // as 0 and 7 stays 7; a negative count can therefore not be mistaken for endless play.
    const struct {
        int typed;
        bool infinite;
        std::int16_t stored;
    } cases[] = {{-5, false, 0}, {7, false, 7}, {3, true, -1}, {0, false, 0}};
    for (const auto& c : cases) {
        auto d = Open(nullptr);
        EXPECT_EQ(d->windowTitle(), "Insert multimedia object");
        // The file is set directly, which skips the link dialog and its player; only the storing
        // is tested here.
        d->MediaFile = song;
        d->Eloop->setValue(c.typed);
        d->CInfiniti->setChecked(c.infinite);
        d->BOkClick();
        ASSERT_EQ(d->result(), QDialog::Accepted);
        // After Ok a newly made object belongs to the caller and is not yet part of the hypertext,
        // so the test has to free it.
        std::unique_ptr<TOKWoggetto> media(d->MediaObject);
        EXPECT_EQ(media->Rec().Get<rec::media::Plays>(), c.stored) << c.typed << c.infinite;
        EXPECT_EQ(media->Status(), 1);
        EXPECT_EQ(media->Rec().Get<rec::media::Media>(), song->GetId());
        EXPECT_EQ(media->Rec().Get<rec::media::Preview>(), -1);
    }
}

TEST_F(MultimediaDialog, TheChosenFileDecidesWhatHappens) {
    // FileObject writes the same bytes into all four files, so the decision can come only from the
    // name. The capitals in GIF and MP3 show that the case of the extension does not matter. The
    // kind is not checked for the first two rows, which leave the loop early.
    const struct {
        const char* name;
        int result;  // -1: the dialog stays open
        const char* message;
        int kind;  // 0 audio, 1 video
    } cases[] = {
        {"anim.GIF", TFmultimedia::ResultInsertImage, "Use Insert >Image to insert animated GIFs", -1},
        {"movie.swf", TFmultimedia::ResultInsertFlash, "Use Insert >Flash to insert Flash", -1},
        {"track.MP3", -1, nullptr, 0},
        {"a_rather_long_name_for_a_video_clip.mpg", -1, nullptr, 1},
    };
    for (const auto& c : cases) {
        // Both lists live in the fixture and would otherwise carry entries over from the row
        // before.
        responder.messages.clear();
        opened.clear();
        TOKWoggetto* file = FileObject(c.name);
        ASSERT_NE(file, nullptr) << c.name;
        auto d = Open(nullptr);
        ChooseInLinkDialog(file);
        d->BnameClick();
        SetModalRunner({});
        // For these files the dialog closes itself with a result that tells the caller which other
        // insert command to use, and keeps no file.
        if (c.result >= 0) {
            EXPECT_EQ(d->result(), c.result) << c.name;
            ASSERT_EQ(responder.messages.size(), 1u) << ::testing::PrintToString(responder.messages);
            EXPECT_EQ(responder.messages[0], c.message);
            EXPECT_EQ(d->MediaFile, nullptr);
            continue;
        }
        EXPECT_TRUE(d->isVisible()) << c.name;
        EXPECT_EQ(d->MediaFile, file);
        EXPECT_EQ(d->RGtipo->ItemIndex(), c.kind) << c.name;
        EXPECT_EQ(d->Bname->text().toStdString(), TFmultimedia::FileCaption(file->GetName()));
        // The video's file name has 39 characters, so it passes only if the caption shortens it;
        // track.MP3 with 9 fits as it is.
        EXPECT_LE(d->Bname->text().size(), 32);
        // The player plays a copy of its own in the temporary folder, gone at close.
        ASSERT_EQ(opened.size(), 1u);
        // The path is kept in a local string because it is needed after the dialog has closed and
        // removed the file.
        const std::string copy = opened[0];
        EXPECT_EQ(copy, d->PlayerCopy);
        // equivalent compares the folders themselves and not their spelling, so a temporary folder
        // reached through a symbolic link still matches.
        EXPECT_TRUE(fs::equivalent(fs::path(copy).parent_path(), set.GetTempFolder()));
        EXPECT_NE(copy, file->ExtractFile());
        EXPECT_TRUE(fs::exists(copy));
        d->reject();
        EXPECT_FALSE(fs::exists(copy));
    }
}

// The program's own player with no usable media back end (one named that
// does not exist ends a process that starts Qt Multimedia's player): the
// chosen sound stays chosen and the player panel says why it does not play.
TEST_F(MultimediaDialog, AChosenSoundWithoutAMediaBackEndSaysWhyItDoesNotPlay) {
    // qgetenv gives an empty array both for an unset and for an empty variable, so this flag is
    // needed to restore the exact state at the end.
    const bool wasSet = qEnvironmentVariableIsSet("QT_MEDIA_BACKEND");
    const QByteArray was = qgetenv("QT_MEDIA_BACKEND");
    qputenv("QT_MEDIA_BACKEND", "nonexistent");
    // A null factory brings back the program's own player in place of the fake one from SetUp.
    SetMediaPlayerFactory(nullptr);
    // The result of the back end check is remembered, so it must be forgotten after the variable
    // changes. It is forgotten again at the end, or later tests would get the answer for the
    // nonexistent back end.
    ForgetMediaBackEndCheck();
    TOKWoggetto* file = FileObject("beep.wav");
    auto d = Open(nullptr);
    ChooseInLinkDialog(file);
    d->BnameClick();
    SetModalRunner({});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->MediaFile, file);
    EXPECT_EQ(d->Player(), nullptr);
    EXPECT_TRUE(d->LPlayer->isVisibleTo(d.get()));
    EXPECT_TRUE(d->LPlayer->text().startsWith(QStringLiteral("Sound and video cannot be played")))
        << d->LPlayer->text().toStdString();
    // Choosing a file explains the problem in the panel only; no message box may appear.
    EXPECT_TRUE(responder.messages.empty()) << ::testing::PrintToString(responder.messages);
    d->reject();
    if (wasSet)
        qputenv("QT_MEDIA_BACKEND", was);
    else
        qunsetenv("QT_MEDIA_BACKEND");
    ForgetMediaBackEndCheck();
}

// A chosen sound file that holds no sound is refused by the program's player
// with the reason, which Play says again instead of nothing.
TEST_F(MultimediaDialog, PlayOnASoundFileWithoutSoundSaysWhy) {
    SetMediaPlayerFactory(nullptr);
    ForgetMediaBackEndCheck();
    // The test needs a usable back end. Without one the panel would give that reason, and the
    // checks below would fail for a cause that has nothing to do with the file.
    ASSERT_EQ(MediaBackEndProblem(), "");
    TOKWoggetto* file = FileObject("silent.wav");  // a head without sound data
    auto d = Open(nullptr);
    ChooseInLinkDialog(file);
    d->BnameClick();
    SetModalRunner({});
    EXPECT_EQ(d->Player(), nullptr);
    EXPECT_TRUE(d->LPlayer->text().contains(QStringLiteral("holds no sound data"))) << d->LPlayer->text().toStdString();
    // Emptied so that the single message counted below can come only from the click on Play.
    responder.messages.clear();
    // click() does nothing on a disabled button, so this also requires Play to stay enabled while
    // there is no player.
    d->BPlay->click();
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("holds no sound data"), std::string::npos) << responder.messages[0];
    d->reject();
    ForgetMediaBackEndCheck();
}

// The chosen file plays from a copy with a made-up name; why it does not
// play names the file the user chose, in the panel and in the box Play shows.
TEST_F(MultimediaDialog, WhyASoundCannotPlayNamesTheChosenFile) {
    // A fake player that also judges the content. It lets the base class note the path first, then
    // takes the reason from SoundFileProblem and closes again, so that IsOpen agrees with the
    // returned false. The reason is worked out from the path of the copy, which is why the dialog
    // has to put the chosen name into it.
    struct Checking : FakePlayer {
        using FakePlayer::FakePlayer;
        bool Open(const std::string& path, QWidget* surface, std::string& error) override {
            FakePlayer::Open(path, surface, error);  // noted as opened
            error = SoundFileProblem(path);
            if (error.empty()) return IsOpen();
            Close();
            return false;
        }
    };
    SetMediaPlayerFactory([this](bool) { return std::make_unique<Checking>(opened); });
    const std::string path = files.path().toStdString() + "/mysong.wav";
    std::ofstream(path, std::ios::binary) << "Hello, this is no sound.\n";
    TOKWoggetto* file = set.AddFileObject(path, nullptr);
    ASSERT_NE(file, nullptr);
    // A file of that name in the temporary folder already: the copy gets a
    // made-up name.
    std::ofstream(set.GetTempFolder() + "/mysong.wav") << "taken";
    auto d = Open(nullptr);
    ChooseInLinkDialog(file);
    d->BnameClick();
    SetModalRunner({});
    // back() on an empty list is undefined, so this must stop the test first.
    ASSERT_FALSE(opened.empty());
    // Makes sure the copy really got another name; if it were still mysong.wav, the text check
    // below would prove nothing.
    ASSERT_NE(opened.back().substr(opened.back().find_last_of('/') + 1), "mysong.wav");
    const std::string said = "The file mysong.wav is no WAVE sound: there is nothing to play.";
    EXPECT_EQ(d->LPlayer->text().toStdString(), said);
    responder.messages.clear();
    d->BPlay->click();
    EXPECT_EQ(responder.messages, std::vector<std::string>{said});
    d->reject();
}

TEST_F(MultimediaDialog, ASoundDropsItsSecondBlockOnlyWhenConfirmed) {
    TOKWoggetto* song = FileObject("song.wav");
    // This object is added to the open hypertext, which keeps it, so unlike the newly inserted
    // ones it is not put into a unique_ptr.
    TOKWoggetto* media = testkit::Add(set, multiMedia, "");
    media->SetStatus(status::media::Sound);
    media->Rec().Set<rec::media::Media>(song->GetId());
    media->Rec().Set<rec::media::Preview>(-1);
    media->Rec().Set<rec::media::Plays>(4);
    media->SetSecondBlock(std::make_unique<TMemoryStream>("left over"));

    auto d = Open(media);
    EXPECT_EQ(d->windowTitle(), "Multimedia object properties");
    EXPECT_EQ(d->Tabs->currentWidget(), d->TSmulti);
    EXPECT_FALSE(d->Tabs->isTabVisible(d->Tabs->indexOf(d->TScustom)));
    EXPECT_EQ(d->Eloop->value(), 4);
    EXPECT_FALSE(d->CInfiniti->isChecked());
    // Opening the properties of a stored sound hands it to the player at once, without a choice in
    // the link dialog.
    EXPECT_EQ(opened.size(), 1u);
    d->reject();
    // Cancel must leave the object as it was, including the block that a sound has no use for.
    ASSERT_NE(media->SecondBlock(), nullptr);

    // The new dialog is built and shown before the assignment deletes the old one, so for a moment
    // both exist for the same object.
    d = Open(media);
    d->BOkClick();
    EXPECT_EQ(media->SecondBlock(), nullptr);
    EXPECT_EQ(media->Rec().Get<rec::media::Plays>(), 4);
}

TEST_F(MultimediaDialog, ACustomComponentNamesACopyOfTheLibraryPrototype) {
    TOKWoggetto* prototype = LibraryPrototype("Banner", "<b>!ReCP:title!</b>");
    auto d = Open(nullptr, TFmultimedia::shCustom, prototype->GetId());
    EXPECT_EQ(d->Tabs->currentWidget(), d->TScustom);
    ASSERT_EQ(d->Prototype, prototype);
    EXPECT_TRUE(d->PDimensioni->isVisible());
    ASSERT_EQ(d->PropList->PropCount(), 2);
    // The list shows the parameter under its defined name, "Title", while the stored pair read
    // back below has the name in small letters, "title".
    d->PropList->PropAt(d->PropList->RowOf("Title"))->Value = "Hello";
    d->EDimX->setValue(200);
    d->BOkClick();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    std::unique_ptr<TOKWoggetto> first(d->MediaObject);
    EXPECT_EQ(first->Status(), 6);
    EXPECT_EQ(first->Rec().Get<rec::media::Width>(), 200);
    // The component refers to its prototype by an id in the open hypertext, so the library's
    // object is copied there first and does not have to be at hand later.
    TOKWoggetto* copy = set.GetObject(first->Rec().Get<rec::media::Media>());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, prototype);
    EXPECT_EQ(copy->Kind(), custom);
    EXPECT_EQ(copy->GetName(), "Banner");
    const auto values = ReadPropertyPairs(first->MainBlock()->Bytes());
    EXPECT_NE(std::find(values.begin(), values.end(), std::pair<std::string, std::string>{"title", "Hello"}),
              values.end());

    // Used again after the library changed: the same copy takes the new content.
    prototype->SetSecondBlock(std::make_unique<TMemoryStream>("<i>changed</i>"));
    d = Open(nullptr, TFmultimedia::shCustom, prototype->GetId());
    d->BOkClick();
    std::unique_ptr<TOKWoggetto> second(d->MediaObject);
    // The copy is found again instead of being added twice. As both components share it, the new
    // code also reaches the one inserted before.
    EXPECT_EQ(second->Rec().Get<rec::media::Media>(), copy->GetId());
    EXPECT_EQ(copy->SecondBlock()->Bytes(), "<i>changed</i>");

    // An existing component shows its values, not the tree.
    d = Open(first.get());
    EXPECT_FALSE(d->PrototypeTree->isVisible());
    EXPECT_EQ(d->Prototype, copy);
    EXPECT_EQ(d->PropList->PropAt(d->PropList->RowOf("Title"))->Value, "Hello");
}

TEST_F(MultimediaDialog, OkNeedsItsChoice) {
    // No prototype on the Custom sheet, no file on the media sheet: the dialog stays.
    // An empty library says so and how to make a component; with one, Ok
    // asks for the choice.
    auto d = Open(nullptr, TFmultimedia::shCustom);
    EXPECT_TRUE(d->LNoComponents->isVisible());
    d->BOkClick();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->MediaObject, nullptr);
    ASSERT_EQ(responder.messages.size(), 1u);
    // rfind with position 0 returns 0 only if the text begins with these words, so the
    // instructions that follow may change freely.
    EXPECT_EQ(responder.messages[0].rfind("The library has no components. To make one,", 0), 0u)
        << responder.messages[0];
    LibraryPrototype("Clock", "<b>clock</b>");
    responder.messages.clear();
    d = Open(nullptr, TFmultimedia::shCustom);
    EXPECT_FALSE(d->LNoComponents->isVisible());
    d->BOkClick();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Choose a component in the list first."});
    d = Open(nullptr);
    // With no file chosen, any dialog that Ok opens to ask for one is answered as cancelled. The
    // multimedia dialog must then stay open and make no object.
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    d->BOkClick();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->MediaObject, nullptr);
    // A generic object keeps the main object -1 unless one was chosen.
    d = Open(nullptr, TFmultimedia::shGeneric);
    d->CodePanel->SetText("<applet code=\"x\">");
    d->BOkClick();
    std::unique_ptr<TOKWoggetto> generic(d->MediaObject);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->Status(), 5);
    EXPECT_EQ(generic->Rec().Get<rec::media::Media>(), -1);
    // The typed code is stored in the second block, the same place where a prototype keeps its
    // code.
    EXPECT_NE(generic->SecondBlock(), nullptr);
}

TEST_F(MultimediaDialog, ClosingAfterAPrototypeWasChosenReachesNoHalfDestroyedWindow) {
    // The prototype tree clears itself as the window deletes it: its
    // selection signal must not reach the window's handlers then (the
    // sanitizer tree fails on it; here the window must simply go, with Ok
    // and with Cancel).
    TOKWoggetto* prototype = LibraryPrototype("Clock", "<b>clock</b>");
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        auto d = Open(nullptr, TFmultimedia::shCustom);
        ASSERT_EQ(d->PrototypeTree->SelectById(prototype->GetId()), prototype);
        // Pending events are run first, so that a selection handled with a delay has also reached
        // Prototype before the check.
        QApplication::processEvents();
        EXPECT_EQ(d->Prototype, prototype);
        if (ok)
            d->BOkClick();
        else
            d->reject();
        EXPECT_FALSE(d->isVisible());
        // Only Ok leaves a new object to free; after Cancel there is none to take over.
        std::unique_ptr<TOKWoggetto> made(ok ? d->MediaObject : nullptr);
        // Deleting the window is the step under test, so it is done explicitly, while the trace
        // still names the case and before the made object is freed.
        d.reset();
    }
}

TEST_F(MultimediaDialog, TheFileLabelNeverOpensAProgram) {
    // The name promises a sound, but the content begins with the #! line of a script.
    const std::string script = files.path().toStdString() + "/run.wav";
    std::ofstream(script, std::ios::binary) << "#!/bin/sh\necho hi\n";
    const std::string elf = files.path().toStdString() + "/clip.avi";
    // The literal is split after \x7f because the E that follows is a hexadecimal digit and would
    // be read as part of the escape. The length 7 covers that byte, the three letters and the
    // three bytes after them.
    std::ofstream(elf, std::ios::binary) << std::string(
                                                "\x7f"
                                                "ELF\x02\x01\x01",
                                                7)
                                         << std::string(60, '\0');
    const std::string sound = files.path().toStdString() + "/ok.wav";
    std::ofstream(sound, std::ios::binary) << "RIFF\x24\0\0\0WAVEfmt " << std::string(40, '\0');
    // The check is static and reads the file, so no dialog is needed. The script and the ELF file
    // are reported in spite of their .wav and .avi names.
    EXPECT_TRUE(TFmultimedia::IsExecutableContent(script));
    EXPECT_TRUE(TFmultimedia::IsExecutableContent(elf));
    EXPECT_FALSE(TFmultimedia::IsExecutableContent(sound));
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
