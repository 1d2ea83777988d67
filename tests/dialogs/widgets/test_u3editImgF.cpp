// The image edit window with real programs: small Python editors written by
// the tests change the work file, wait for a gate file or leave at once.
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/widgets/u3editImgF.h"
#include "document/uOKWlinkPlugin.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/TestMain.h"

// Runs the image edit window with real child processes and checks when a changed work file is
// taken into the document. The fixture makes a red and a blue GIF of different widths and a page
// image that uses the red one; Open then starts a Python script on the work file. Tests wait for
// files the script writes or for the window to become idle, and tell the pictures apart by width,
// 20 for red and 30 for blue. Gate files fix the order of steps between test and editor. The last
// tests send link and text plug-ins through the same window and check the stored block or the
// message.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Keeps the message texts and replies with the default for the kind, so no message waits for a
// user.
class Recorder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
};

// Reads the bytes without line-end conversion. A file that cannot be opened gives an empty string,
// so a polling test can call this before the file exists and simply find it unequal.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Lets a program's end event arrive after the program has gone: what is
// checked afterwards is that nothing came, so there is no condition to wait for.
void Settle() {
    // Keeps the event loop running for 300 ms instead of sleeping, because process notifications
    // need a running loop to be delivered. The last call handles what is still queued when the
    // loop quits.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();
}

using testkit::WaitUntil;

class EditImage : public ::testing::Test {
protected:
    QTemporaryDir config, folder;
    Recorder responder;
    TOKWset set;
    testkit::FakeDialogHost host;
    // The library object, reached through a plain pointer; pageImage below is one appearance of
    // it, owned by the fixture. Tests compare the two to see how far an edit spread.
    TOKWoggetto* image = nullptr;
    // Declared after the set, so it is destroyed before the document it was made from.
    std::unique_ptr<TOKWoggetto> pageImage;
    std::string red, blue;

    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        set.NewDocument();
        host.Set = &set;
        SetDialogHost(&host);
        // The sizes differ on purpose: the width shows which picture is in place, whatever the
        // reduction to a GIF palette does to the colours.
        red = Gif("red.gif", Qt::red, 20, 10);
        blue = Gif("blue.gif", Qt::blue, 30, 15);
        image = set.AddImageFile(red);
        ASSERT_NE(image, nullptr);
        pageImage = set.AddImmagineNew(image);
    }
    void TearDown() override {
        SetDialogHost(nullptr);
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    std::string Path(const std::string& name) const { return folder.path().toStdString() + "/" + name; }
    std::string Gif(const std::string& name, QColor color, int w, int h) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(color);
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(Path(name));
        return Path(name);
    }
    // A Python editor: waits for the gate file when given, copies `source`
    // over the work file (its last argument) unless told not to, then waits
    // for a second gate when given.
    std::string Editor(const std::string& name, const std::string& before, const std::string& source,
                       const std::string& after) {
        // An empty argument becomes an empty Python string, which counts as false: that gate opens
        // at once, or the copy is left out. The .ended file is written by the last statement, so
        // it shows that the script's work is done, though the process may still be exiting.
        std::ofstream(Path(name)) << "import os, shutil, sys, time\n"
                                  << "def gate(p):\n"
                                  << "    while p and not os.path.exists(p): time.sleep(0.01)\n"
                                  << "gate(" << Quoted(before) << ")\n"
                                  << "if " << Quoted(source) << ": shutil.copy(" << Quoted(source)
                                  << ", sys.argv[-1])\n"
                                  << "gate(" << Quoted(after) << ")\n"
                                  << "open(" << Quoted(Path(name + ".ended")) << ", 'w').close()\n";
        return Path(name);
    }
    // Nothing is escaped, so the text must hold no single quote or backslash.
    static std::string Quoted(const std::string& s) { return "'" + s + "'"; }
    void Touch(const std::string& name) { std::ofstream(Path(name)) << "x"; }

    // Choice 0 edits this appearance and 1 the image everywhere. The start button's handler is
    // called directly, and the window is returned while the program may still be running. The
    // window gets plain pointers to the page image and the library image, which stay with the
    // fixture and the set.
    std::unique_ptr<TFeditImg> Open(const std::string& script, int choice) {
        auto dialog = std::make_unique<TFeditImg>();
        dialog->Kind = TExternalRunKind::ImagePlugin;
        dialog->PageImage = pageImage.get();
        dialog->Image = image;
        dialog->ProgramPath = "/usr/bin/python3";
        dialog->Parameters = script;
        dialog->show();
        dialog->SetEditChoice(choice);
        dialog->BokClick();
        return dialog;
    }
    TOKWpicture* ShownPicture() {
        // The id is read from the record at each call, because an edit of one appearance makes the
        // page image point at another object. The result is null when the id leads to no object.
        TOKWoggetto* shown = set.GetObjectAt(immagine, pageImage->Rec().Get<rec::pimg::MainPicture>());
        return shown ? shown->GetPicture() : nullptr;
    }
};

TEST_F(EditImage, ThisAppearanceGetsTheEditedPictureWhenTheEditorEnds) {
    auto dialog = Open(Editor("ed.py", "", blue, ""), 0);
    // Makes sure the editor was started; a window already idle would end the wait below at once.
    ASSERT_FALSE(dialog->Idle());
    WaitUntil([&] { return dialog->Idle(); });
    EXPECT_EQ(dialog->ImportCount(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_NE(ShownPicture(), nullptr);
    EXPECT_EQ(ShownPicture()->Width(), 30);
    EXPECT_EQ(image->GetPicture()->Width(), 20);  // the library image is untouched
    EXPECT_TRUE(TOKWset::IsProgramTempFile(dialog->WorkFile()));
}

// The same editor run as before with choice 1: now the library image itself must go from width 20
// to 30.
TEST_F(EditImage, EverywhereReplacesTheImageItself) {
    auto dialog = Open(Editor("ed.py", "", blue, ""), 1);
    WaitUntil([&] { return dialog->Idle(); });
    EXPECT_EQ(dialog->ImportCount(), 1);
    EXPECT_EQ(image->GetPicture()->Width(), 30);
}

TEST_F(EditImage, NothingIsImportedAfterCancelOrCloseEvenWhenTheEditorSavesLater) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "window freed" : "cancel");
        // The names differ per pass, since a gate file left by the first pass would let the second
        // editor save too early.
        const std::string gate = Path(destroy ? "gate2" : "gate1"), done = Path(destroy ? "done2" : "done1");
        // Saves only after the gate, then marks that it finished.
        std::ofstream(Path("slow.py")) << "import os, shutil, sys, time\n"
                                       << "while not os.path.exists('" << gate << "'): time.sleep(0.01)\n"
                                       << "shutil.copy('" << blue << "', sys.argv[-1])\n"
                                       << "open('" << done << "', 'w').close()\n";
        // Choice 1 is used so that a wrong late import would show in the library image as width
        // 30.
        auto dialog = Open(Path("slow.py"), 1);
        // Copied now, because the window may be freed before the path is needed again.
        const std::string work = dialog->WorkFile();
        if (destroy)
            dialog.reset();
        else {
            dialog->BannullaClick();
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_TRUE(dialog->Idle());
        }
        // The gate opens after the window was cancelled or freed, so the editor's save is certain
        // to come later than that.
        Touch(destroy ? "gate2" : "gate1");
        WaitUntil([&] { return fs::exists(done); });
        // The end event of the finished program has had every chance to arrive.
        Settle();
        if (dialog) EXPECT_EQ(dialog->ImportCount(), 0);
        EXPECT_EQ(image->GetPicture()->Width(), 20);
        // Proves that the editor did save. Without this, the unchanged image could simply mean
        // that nothing was written.
        EXPECT_EQ(ReadAll(work), ReadAll(blue));
    }
}

TEST_F(EditImage, ApplyImportsAtOnceAndTheEndImportsNothingMore) {
    // The editor saves first and then waits at its second gate, so Apply is pressed while the
    // program is still running.
    auto dialog = Open(Editor("ed.py", "", blue, Path("gate")), 1);
    // Compares the whole content rather than looking for a change, since the copy could be seen
    // half written.
    WaitUntil([&] { return ReadAll(dialog->WorkFile()) == ReadAll(blue); });
    dialog->BApplicaClick();
    EXPECT_EQ(dialog->ImportCount(), 1);
    EXPECT_EQ(image->GetPicture()->Width(), 30);
    // Lets the editor finish. Its end must not import the same picture again, so the count has to
    // stay at 1.
    Touch("gate");
    Settle();
    EXPECT_EQ(dialog->ImportCount(), 1);
}

TEST_F(EditImage, AnEditorThatReturnsAtOnceLeavesTheWindowWaitingForTheSave) {
    auto dialog = Open(Editor("handoff.py", "", "", ""), 1);  // hands over, saves nothing
    const std::string work = dialog->WorkFile();
    WaitUntil([&] { return fs::exists(Path("handoff.py.ended")); });
    Settle();  // the program has ended by now
    // The program ended without touching the work file, so the window goes on waiting instead of
    // importing or giving up.
    EXPECT_FALSE(dialog->Idle());
    EXPECT_EQ(dialog->ImportCount(), 0);
    // The test plays the editor's other instance. No child process ends at this point, so the
    // window has to notice the changed file itself.
    fs::copy_file(blue, work, fs::copy_options::overwrite_existing);  // the running copy saves
    WaitUntil([&] { return dialog->Idle(); });
    EXPECT_EQ(dialog->ImportCount(), 1);
    EXPECT_EQ(image->GetPicture()->Width(), 30);
}

TEST_F(EditImage, AProgramThatCannotStartLeavesTheWindowIdle) {
    // Built by hand because Open always starts Python. A failed start must leave the window open
    // with its button enabled, so that the user can try again.
    auto dialog = std::make_unique<TFeditImg>();
    dialog->Kind = TExternalRunKind::ImagePlugin;
    dialog->PageImage = pageImage.get();
    dialog->Image = image;
    dialog->ProgramPath = Path("no-such-editor");
    dialog->show();
    dialog->BokClick();
    EXPECT_TRUE(dialog->Idle());
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("define the editor"), std::string::npos);
    EXPECT_TRUE(dialog->findChild<QPushButton*>("Bok")->isEnabled());
}

// Two passes with a new window each. The first creates the link; the second edits that same link,
// and the script's log shows what the window handed over.
TEST_F(EditImage, LinkPluginEditsTheCodeAndHeadsThroughTheExchangeFiles) {
    // The plug-in logs what it got, then writes new code and heads.
    std::ofstream(Path("link.py")) << "import sys, os\n"
                                   << "w = sys.argv[-1]; p = os.path.splitext(w)[0] + '.psc'\n"
                                   << "log = open('" << Path("log") << "', 'w')\n"
                                   << "log.write(repr(sys.argv[1:-1]) + '|')\n"
                                   << "log.write(open(w, newline='').read() if os.path.exists(w) else '-')\n"
                                   << "log.write('|' + (open(p, newline='').read() if os.path.exists(p) else '-'))\n"
                                   << "open(w, 'w', newline='').write('<a href=\"t\">\\r\\nT</a>\\r\\n')\n"
                                   << "open(p, 'w', newline='').write('<script>\\r\\n')\n";
    // Refers to the object held by made, which keeps it alive from the first pass to the second.
    TOKWoggetto* link = nullptr;
    std::unique_ptr<TOKWoggetto> made;
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing link" : "new link");
        TFeditImg dialog;
        dialog.Kind = TExternalRunKind::LinkPlugin;
        dialog.ProgramPath = "/usr/bin/python3";
        // The double quotes keep the argument with its space in one piece. The log holds Python's
        // repr of the list, which doubles the backslashes, hence the four in the expected literal.
        dialog.Parameters = Path("link.py") + " \"/html=C:\\site\\page one.htm\"";
        dialog.PluginName = "Clock";
        dialog.LinkObject = link;
        // The plug-in starts once the window is shown; no button is pressed here as it is for an
        // image editor.
        dialog.show();
        WaitUntil([&] { return dialog.ImportCount() == 1; });
        ASSERT_NE(dialog.LinkObject, nullptr);
        if (!existing) {
            // Takes ownership out of the window before it goes out of scope at the end of the
            // pass.
            made = dialog.TakeLinkObject();
            ASSERT_TRUE(made);
            link = made.get();
        }
        EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 10);
        // The block holds the plug-in name, an empty line, the code, the marker line and the
        // heads. The heads file ended in a line break that is not stored.
        EXPECT_EQ(link->MainBlock()->Bytes(), "Clock\r\n\r\n<a href=\"t\">\r\nT</a>\r\n$$ravo-heads$$\r\n<script>");
        const std::string got = ReadAll(Path("log"));
        const std::string args = "['/html=C:\\\\site\\\\page one.htm']|";
        // A new link starts with neither exchange file, logged as two dashes. An existing one gets
        // its stored code and heads back, without the final line breaks the script had written.
        EXPECT_EQ(got, existing ? args + "<a href=\"t\">\r\nT</a>|<script>" : args + "-|-");
        EXPECT_FALSE(fs::exists(dialog.WorkFile()));
    }
}

// A text or link plug-in that writes nothing is reported with its exit
// status, and the command ends as cancelled: nothing is added.
TEST_F(EditImage, APluginThatWritesNothingSaysSoWithItsExitStatus) {
    // The status is the script's first argument, ahead of whatever the window appends.
    std::ofstream(Path("silent.py")) << "import sys\nsys.exit(int(sys.argv[1]))\n";
    const struct {
        TExternalRunKind kind;
        int status;
    } cases[] = {{TExternalRunKind::TextPlugin, 0},
                 {TExternalRunKind::TextPlugin, 3},
                 {TExternalRunKind::LinkPlugin, 0},
                 {TExternalRunKind::LinkPlugin, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " exits " + std::to_string(c.status));
        // The responder serves all four cases, so old texts would spoil the exact comparison
        // below.
        responder.messages.clear();
        TFeditImg dialog;
        dialog.Kind = c.kind;
        dialog.ProgramPath = "/usr/bin/python3";
        dialog.Parameters = Path("silent.py") + " " + std::to_string(c.status);
        dialog.PluginName = "Silent";
        dialog.show();
        // The count reaches 1 here although nothing was produced, so for plug-ins it marks a
        // finished run and not a successful one.
        WaitUntil([&] { return dialog.ImportCount() == 1; });
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(responder.messages, std::vector<std::string>{"The plug-in produced nothing (exit status " +
                                                               std::to_string(c.status) + ")."});
        // Both ways of handing back a result are checked for either kind, since a cancelled
        // command must leave the caller nothing to add.
        EXPECT_EQ(dialog.TakeLinkObject(), nullptr);
        EXPECT_EQ(dialog.ResultObject, nullptr);
    }
}

}  // namespace
}  // namespace tavora
