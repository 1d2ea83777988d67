// Plug-ins on the running main window: which registered plug-ins the menus
// list (the user's store, else the machine's), the argument lists the
// commands hand to the runner, a test plug-in whose picture replaces the
// selected text, and link plug-ins a document names.
#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "document/uOKWlinkPlugin.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "platform/RegistryStore.h"
#include "platform/Streams.h"
#include "tests/TestMain.h"
#include "tests/shell/ShellTestKit.h"

// Each test writes plug-in registrations into a user store and a machine store, starts the main
// window on them through Restart, then calls the window's commands or triggers its menu items. In
// most tests RecordRunners stands in for the modal loop, so a command's runner dialog is noted in
// runs and answered without being shown. Two tests show the dialog instead and examine what a
// Python script left behind. Messages the window shows are gathered in responder.messages. Both
// lists keep growing from one command to the next, so a test empties them where it counts from
// zero.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

using testkit::WaitUntil;

// Reads in binary mode, so line ends arrive unchanged. A file that cannot be opened gives an empty
// string, so a script that never ran shows up as a failed comparison in the test.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One registry value: on the machine's store or the user's, below the
// plug-in root ("PluginText\Banner").
struct Reg {
    // True sends the value to Machine(), false to OptionStore().
    bool machine;
    const char* key;
    const char* name;
    // A bare pointer, like the two above: text made on the spot, such as Path("link.py").c_str(),
    // lives until the end of the full expression. That covers the Restart call it is passed to,
    // and nothing later.
    const char* value;
};

// Adds a machine-wide store in its own temporary folder to the main window fixture, with helpers
// to restart the window on given registrations and to record the runner dialogs its commands open.
class MainFormPlugins : public testkit::MainWindowFixture {
protected:
    // The machine folder and the page object factory are set before the base class sets up, so
    // that whatever it creates already finds them. If the folder is invalid, the assertion leaves
    // SetUp at once and the test body is skipped.
    void SetUp() override {
        ASSERT_TRUE(machineFolder.isValid());
        SetSystemOptionFolder(machineFolder.path().toStdString());
        InstallPageObjectFactory();
        MainWindowFixture::SetUp();
    }
    // The runner goes first because the one from RecordRunners captures this fixture. The machine
    // folder is let go only after the base class has taken the window down.
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
        SetSystemOptionFolder("");
    }
    // A new start of the program after the registrations given.
    void Restart(const std::vector<Reg>& regs) {
        // The old window goes before the stores are emptied, so nothing it does while closing can
        // land in the cleared stores.
        form.reset();
        // Both stores lose the whole key, otherwise the cases of a table would see each other's
        // plug-ins.
        for (RegistryStore* store : {&OptionStore(), &Machine()}) store->DeleteKey("\\SOFTWARE\\KQ\\ondix");
        // A later entry for the same key and name overwrites an earlier one. The order given here
        // does not decide the order in the menus: "T" is written before "Dbg" below, yet is listed
        // after it.
        for (const Reg& r : regs)
            (r.machine ? Machine() : OptionStore()).WriteValue(std::string(PluginRoot) + r.key, r.name, r.value);
        Start({"tavora"});
    }
    // Null while the window has no frame set; Text and TypeAndSelect use the result unchecked and
    // so need a page to be open.
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    // Returns the first body paragraph only, which is enough because the tests type no line
    // breaks.
    std::string Text() { return Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]->Text; }
    // Types text into the page and selects characters from..to of it.
    void TypeAndSelect(const char* text, int from, int to) {
        Body()->setFocus();
        QTest::keyClicks(Body(), text);
        // The two positions lie between characters, so `to` is the first character left out. Equal
        // values give an empty selection, which the tests use to place the caret.
        Body()->SetSelection({Body()->FirstBodyIndex(), from}, {Body()->FirstBodyIndex(), to});
        QApplication::processEvents();
    }
    QAction* Item(const TPluginKind& kind, std::size_t index) { return kind.items.at(index); }
    // The runners the commands open, answered by `answer` (Cancel by default).
    struct Run {
        TExternalRunKind kind;
        std::string path, parameters, pluginName;
        std::vector<std::string> extra;
    };
    void RecordRunners(std::function<int(TFeditImg&)> answer = nullptr) {
        // Starts a fresh record; later commands add to it until the test clears it or calls this
        // again.
        runs.clear();
        SetModalRunner([this, answer](QDialog& dialog) {
            auto* runner = dynamic_cast<TFeditImg*>(&dialog);
            // Dialogs of another type are cancelled and left out, so the size of runs counts
            // runner windows alone.
            if (!runner) return int(QDialog::Rejected);
            // The values are copied out, so the test can still read them after the command has
            // finished with its dialog.
            runs.push_back(
                {runner->Kind, runner->ProgramPath, runner->Parameters, runner->PluginName, runner->ExtraArguments});
            return answer ? answer(*runner) : int(QDialog::Rejected);
        });
    }
    std::string Path(const std::string& name) const { return data.path().toStdString() + "/" + name; }

    // The machine's store as its installers write it (the program only reads it).
    RegistryStore& Machine() {
        // Created at first use and kept for the whole test, on the same folder that SetUp named as
        // the system option folder.
        if (!machine) machine = std::make_unique<RegistryStore>(machineFolder.path().toStdString());
        return *machine;
    }

    // Declared before the store, so it is destroyed after it: the folder is removed only when the
    // store on it is gone.
    QTemporaryDir machineFolder;
    std::unique_ptr<RegistryStore> machine;
    std::vector<Run> runs;
};

TEST_F(MainFormPlugins, TheMenusListTheUsersPluginsElseTheMachines) {
    struct Case {
        const char* what;
        std::vector<Reg> regs;
        QStringList text;  // the text list: path and parameters per plug-in
        QStringList captions;
    } cases[] = {
        {"nothing registered", {}, {}, {}},
        {"machine only",
         {{true, "PluginText\\Banner", "effectName", "Banner"},
          {true, "PluginText\\Banner", "effectPath", "/m/banner"},
          {true, "PluginText\\Banner", "effectPars", "-m"}},
         {"/m/banner", "-m"},
         {"Banner"}},
        {"one user key hides every machine plug-in of its kind",
         {{true, "PluginText\\Banner", "effectName", "Banner"},
          {true, "PluginText\\Banner", "effectPath", "/m/banner"},
          {false, "PluginText\\Mine", "effectName", "Mine"},
          {false, "PluginText\\Mine", "effectPath", "/u/mine"}},
         {"/u/mine", ""},
         {"Mine"}},
        {"a value the user lacks comes from the machine",
         {{true, "PluginText\\Banner", "effectName", "Banner"},
          {true, "PluginText\\Banner", "effectPath", "/m/banner"},
          {true, "PluginText\\Banner", "effectPars", "-m"},
          {false, "PluginText\\Banner", "effectPars", "-u"}},
         {"/m/banner", "-u"},
         {"Banner"}},
        {"a key without a name is skipped and takes no number",
         {{false, "PluginText\\A", "effectPath", "/a"},
          {false, "PluginText\\B", "effectName", "Bee"},
          {false, "PluginText\\B", "effectPath", "/b"}},
         {"/b", ""},
         {"Bee"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(c.regs);
        EXPECT_EQ(form->PluginText.strings, c.text);
        QStringList captions;
        for (std::size_t i = 0; i < form->PluginText.items.size(); ++i) {
            captions << Item(form->PluginText, i)->text();
            // The item's data is its position among the listed plug-ins, not among the registered
            // keys. With A skipped for want of a name, Bee carries 0.
            EXPECT_EQ(Item(form->PluginText, i)->data().toInt(), int(i));
        }
        EXPECT_EQ(captions, c.captions);
        // The button and the finder item are opposites: the button shows once a plug-in is listed,
        // the finder item only while there is none.
        EXPECT_EQ(form->Action("BPluginText")->isVisible(), !c.text.isEmpty());
        EXPECT_EQ(form->Action("FPluginText1")->isVisible(), c.regs.empty());
        // The remaining checks concern the other kinds and are made only in the case where nothing
        // is registered.
        if (!c.regs.empty()) continue;
        // Nothing of any kind: no buttons, every finder item stays.
        for (const char* button : {"BPluginImg", "BPluginObj"})
            EXPECT_FALSE(form->Action(button)->isVisible()) << button;
        for (const char* finder : {"FPluginImg1", "FPluginObj1", "FPluginlink1", "FPluginlink2"})
            EXPECT_TRUE(form->Action(finder)->isVisible()) << finder;
    }

    // The other kinds: the link list holds key names, the post-processing
    // list its kind lower-cased; both pop-ups get their items.
    Restart({{false, "PluginLink\\Clock", "effectName", "Clock"},
             {false, "PluginHTMLpost\\Zip", "effectName", "Zipper"},
             {false, "PluginHTMLpost\\Zip", "effectPath", "/z"},
             {false, "PluginHTMLpost\\Zip", "Kind", "ZIP"},
             {false, "PluginObj\\Obj", "effectName", "Obj"}});
    // One entry per plug-in here, the key's name, against two per plug-in in the text list.
    EXPECT_EQ(form->PluginLink.strings, QStringList{"Clock"});
    // Three entries per plug-in: path, parameters, kind. The parameters were not registered and
    // stay as an empty entry, so the positions do not shift.
    EXPECT_EQ(form->PluginHTMLpost.strings, (QStringList{"/z", "", "zip"}));
    ASSERT_NE(form->PluginHTMLpostPopup, nullptr);
    EXPECT_EQ(form->PluginHTMLpostPopup->actions().size(), 1);
    ASSERT_NE(form->PluginObjPopup, nullptr);
    EXPECT_EQ(form->PluginObjPopup->actions().value(0)->text(), "Obj");
    // A single link plug-in hides both finder items of its kind.
    EXPECT_FALSE(form->Action("FPluginlink1")->isVisible());
    EXPECT_FALSE(form->Action("FPluginlink2")->isVisible());
    // Each button follows its own kind: an object plug-in shows the object button and leaves the
    // text button hidden.
    EXPECT_TRUE(form->Action("BPluginObj")->isVisible());
    EXPECT_FALSE(form->Action("BPluginText")->isVisible());
}

// Names and parameters are settings text in the user's code page, program
// paths file names: each is listed as the text it is and reaches the run
// as the bytes it was.
TEST_F(MainFormPlugins, TheListsHoldEachValueAsTheTextItIs) {
    // The same letter comes in two encodings. In the path é is the two UTF-8 bytes C3 A9, in the
    // parameters the single code page byte E9. Byte 80 is the euro sign in Windows-1252, which is
    // why the key name must be listed as "€uro".
    Restart({{false, "PluginLink\\\x80uro", "effectName", "Euro"},
             {false, "PluginLink\\\x80uro", "effectPath", "Debug"},
             {false, "PluginHTMLpost\\Zip", "effectName", "Zipper"},
             {false, "PluginHTMLpost\\Zip", "effectPath", "/opt/caf\xC3\xA9/zip"},
             {false, "PluginHTMLpost\\Zip", "effectPars", "-n \xE9t\xE9"},
             {false, "PluginHTMLpost\\Zip", "Kind", "ZIP"}});
    EXPECT_EQ(form->PluginLink.strings, QStringList{QString::fromUtf8("\u20ACuro")});
    EXPECT_EQ(form->PluginHTMLpost.strings,
              (QStringList{QString::fromUtf8("/opt/caf\u00E9/zip"), QString::fromUtf8("-n \u00E9t\u00E9"), "zip"}));
    // A link plug-in asked for by its name runs under it.
    TOKWoggetto* linkObject = nullptr;
    // Emptied so that the count below covers this one command.
    responder.messages.clear();
    // The name is passed as the stored bytes, not as the converted text in the list, and must
    // still find the entry.
    form->RunLinkPlugin(std::string("\x80uro"), linkObject);
    ASSERT_EQ(responder.messages.size(), 1u);
    // rfind with position 0 tests for a prefix. The path "Debug" turns the run into a message with
    // the command line, so the plug-in was found if this text appears.
    EXPECT_EQ(responder.messages[0].rfind("Debug | /html=", 0), 0u) << responder.messages[0];
}

TEST_F(MainFormPlugins, AMachinePluginAddedLaterIsListedAtTheNextStart) {
    Restart({{true, "PluginText\\A", "effectName", "A"}});
    // Two strings mean one plug-in: its path and its parameters, both listed even though only a
    // name was registered.
    ASSERT_EQ(form->PluginText.strings.size(), 2);
    // Reading the values left nothing in the user's store.
    EXPECT_FALSE(OptionStore().KeyExists("\\SOFTWARE\\KQ\\ondix\\PluginText"));
    form.reset();
    // Written directly and followed by Start, because Restart would empty both stores and lose
    // plug-in A.
    Machine().WriteValue("\\SOFTWARE\\KQ\\ondix\\PluginText\\B", "effectName", "B");
    Start({"tavora"});
    ASSERT_EQ(form->PluginText.items.size(), 2u);
    EXPECT_EQ(form->PluginText.items[1]->text(), "B");
}

TEST_F(MainFormPlugins, TextAndObjectPluginsGetTheSelectionAndTheCaretsFont) {
    Restart({{false, "PluginText\\T", "effectName", "T"},
             {false, "PluginText\\T", "effectPath", "/p/b\xe9nner\x81"},  // bytes, not text
             {false, "PluginText\\T", "effectPars", "-x \"a b\""},
             {false, "PluginText\\Dbg", "effectName", "Dbg"},
             {false, "PluginText\\Dbg", "effectPath", "DEBUG"},
             {false, "PluginText\\Dbg", "effectPars", "-d"},
             {false, "PluginObj\\O", "effectName", "O"},
             {false, "PluginObj\\O", "effectPath", "debug"}});
    // Positions 4 to 12 cover exactly Say "hi": S is character 4, the closing quote 11, and the
    // space at 12 stays outside. The quotes are there to test how the caption is passed on.
    TypeAndSelect("one Say \"hi\" two", 4, 12);
    TOKWTextAttributes* attributes = Body()->GetTextAttributes();
    ASSERT_NE(attributes, nullptr);
    // Read from the caret after selecting, so the expected arguments follow whatever font the page
    // uses.
    const std::string font = attributes->GetName(), size = std::to_string(attributes->GetSize());
    RecordRunners();
    responder.messages.clear();

    // A real program: the caption is one argument as it stands.
    form->RunTextPlugin(Item(form->PluginText, 1));  // "T" sorts after "Dbg"
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, TExternalRunKind::TextPlugin);
    EXPECT_EQ(runs[0].path, "/p/b\xe9nner\x81");
    EXPECT_EQ(runs[0].parameters, "-x \"a b\"");
    // Only the first three arguments are compared here; the colour and the /Ib and /Ii switches
    // are checked in the message text further down.
    ASSERT_EQ(runs[0].extra.size(), 7u);
    EXPECT_EQ(runs[0].extra[0], "/Icaption=Say \"hi\"");
    EXPECT_EQ(runs[0].extra[1], "/Ifont=" + font);
    EXPECT_EQ(runs[0].extra[2], "/Isize=" + size);
    EXPECT_TRUE(responder.messages.empty());
    // Ready must be back on although the runner was cancelled.
    EXPECT_TRUE(form->Ready);

    // "debug" shows the command line with the quotes doubled; nothing runs.
    struct Case {
        const char* what;
        std::function<void()> command;
        // Ends at "/Icolor=#" so that the colour's value is left open. In the object case two
        // spaces follow the bar, because the empty parameters still keep their separator.
        std::string prefix;
    } cases[] = {
        {"text", [&] { form->RunTextPlugin(Item(form->PluginText, 0)); },
         "DEBUG | -d /Icaption=\"Say \"\"hi\"\"\" /Ifont=\"" + font + "\" /Isize=" + size + " /Icolor=#"},
        {"object without a selection",
         [&] {
             Body()->SetSelection({Body()->FirstBodyIndex(), 2}, {Body()->FirstBodyIndex(), 2});
             form->RunObjectPlugin(Item(form->PluginObj, 0));
         },
         "debug |  /Icaption=\"TestTextPleaseDisregard\" /Ifont=\"" + font + "\" /Isize=" + size + " /Icolor=#"},
    };
    // The paths are "DEBUG" and "debug", so both spellings must lead to the message, which shows
    // the path as it was registered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runs.clear();
        responder.messages.clear();
        c.command();
        EXPECT_TRUE(runs.empty());
        ASSERT_EQ(responder.messages.size(), 1u);
        const std::string& shown = responder.messages[0];
        EXPECT_EQ(shown.substr(0, c.prefix.size()), c.prefix);
        // Searched for rather than compared in place, since the colour before it is not fixed by
        // the test.
        EXPECT_NE(shown.find(" /Ib=0 /Ii=0 "), std::string::npos) << shown;
        EXPECT_EQ(shown.back(), ' ');
        EXPECT_TRUE(form->Ready);
    }

    // The text plug-in without a selection says so and runs nothing.
    runs.clear();
    responder.messages.clear();
    // Relies on the empty selection at position 2 left by the object case. Index 1 is the plug-in
    // with an ordinary path, so an unwanted run would be recorded in runs.
    form->RunTextPlugin(Item(form->PluginText, 1));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Select a text block, please."});
}

TEST_F(MainFormPlugins, TheImageWindowRunsTheObjectPopupsItemsWhileItIsOpen) {
    Restart({{false, "PluginObj\\A", "effectName", "A"},
             {false, "PluginObj\\A", "effectPath", "/p/a"},
             {false, "PluginObj\\B", "effectName", "Bee"},
             {false, "PluginObj\\B", "effectPath", "/p/b"},
             {false, "PluginObj\\B", "effectPars", "-b"}});
    ASSERT_NE(form->PluginObjPopup, nullptr);
    ASSERT_EQ(form->PluginObjPopup->actions().size(), 2);
    QAction* second = form->PluginObjPopup->actions()[1];
    RecordRunners();
    {
        // Constructing the window is enough to connect the pop-up's items; it is never shown. The
        // enclosing braces end its life before the second trigger.
        TFimmagini window(form.get());
        second->trigger();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].kind, TExternalRunKind::ObjectPluginHandBack);
        EXPECT_EQ(runs[0].path, "/p/b");
        EXPECT_EQ(runs[0].parameters, "-b");
        ASSERT_FALSE(runs[0].extra.empty());
        // Nothing was typed or selected, so the caption is the placeholder text.
        EXPECT_EQ(runs[0].extra[0], "/Icaption=TestTextPleaseDisregard");
    }
    // Without the window the items have no handler.
    runs.clear();
    // The action belongs to the main window's pop-up and outlives the image window. The recorder
    // is still installed, so a handler left behind would show up in runs.
    second->trigger();
    EXPECT_TRUE(runs.empty());
}

TEST_F(MainFormPlugins, ATextPluginsPictureReplacesTheSelection) {
    // The plug-in logs its arguments and copies a GIF to the last.
    QImage red(12, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    TGifImage::FromImage(red, TColorReduction::Octree).SaveToFile(Path("red.gif"));
    // Python gets the script's path from the registered parameters, so sys.argv[0] is the script
    // and the last argument is the output file. The slice [1:-1] logs what lies between, joined
    // with bars.
    std::ofstream(Path("banner.py")) << "import shutil, sys\n"
                                     << "open('" << Path("args") << "', 'w').write('|'.join(sys.argv[1:-1]))\n"
                                     << "shutil.copy('" << Path("red.gif") << "', sys.argv[-1])\n";
    Restart({{false, "PluginText\\Py", "effectName", "Py"},
             {false, "PluginText\\Py", "effectPath", "/usr/bin/python3"},
             {false, "PluginText\\Py", "effectPars", Path("banner.py").c_str()}});
    TypeAndSelect("one Say \"hi\" two", 4, 12);
    SetModalRunner([](QDialog& dialog) {
        dialog.show();
        // The runner closes by itself when the program has finished. If it is still open when the
        // wait ends, it is rejected, so the command gets its answer and the test goes on to its
        // checks.
        WaitUntil([&] { return !dialog.isVisible(); });
        if (dialog.isVisible()) dialog.reject();
        return dialog.result();
    });
    form->RunTextPlugin(Item(form->PluginText, 0));
    EXPECT_TRUE(responder.messages.empty());
    // 26 characters: 10 for "/Icaption=", 8 for Say "hi", 1 for the bar and 7 for "/Ifont=". The
    // font's name is left out of the comparison.
    EXPECT_EQ(ReadAll(Path("args")).substr(0, 26), "/Icaption=Say \"hi\"|/Ifont=");

    const std::string text = Text();
    EXPECT_EQ(text.find("Say"), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 4), "one ");
    EXPECT_EQ(text.substr(text.size() - 4), " two");
    // 4 for "one ", 1 for the picture and 4 for " two".
    EXPECT_EQ(text.size(), 9u);  // the picture takes one character
    std::vector<TOKWoggetto*> pictures;
    for (TOKWoggetto* o : Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]->Objects)
        if (o && o->Kind() == immagineNew) pictures.push_back(o);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_NE(pictures[0]->GetImage(), nullptr);
    EXPECT_TRUE(pictures[0]->GetImage()->Registered());
    EXPECT_TRUE(form->Ready);
}

TEST_F(MainFormPlugins, ALinkPluginMustBeListed) {
    Restart({{false, "PluginLink\\Clock", "effectName", "Clock"},
             {false, "PluginLink\\Clock", "effectPath", "Debug"},
             {false, "PluginLink\\Clock", "effectPars", "-p"}});
    RecordRunners();
    struct Case {
        const char* what;
        std::string linkName;  // the plug-in the document's link names
        std::string message;   // its start
    } cases[] = {
        {"not listed", "Evil", "The link plugin \"Evil\" is not installed."},
        {"listed in another case", "clock", "Debug | /html="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The link is built by hand, with the plug-in action and a main block naming the plug-in,
        // as a document would bring it along.
        std::unique_ptr<TOKWoggetto> link = form->mainOKWset().NewObjectOfKind(speclink);
        link->Rec().Set<rec::slink::Action>(status::slink::Plugin);
        link->SetMainBlock(std::make_unique<TMemoryStream>(LinkPluginText(c.linkName, "<a>", "")));
        responder.messages.clear();
        // Starts as true, so the false expected below must have been set by the call.
        bool done = true;
        EXPECT_EQ(form->RunLinkPlugin(link.get(), QString(), done), link.get());
        EXPECT_FALSE(done);
        ASSERT_EQ(responder.messages.size(), 1u);
        // The link says "clock" while the key is "Clock": the lookup ignores case, and only a name
        // absent from the list is refused.
        EXPECT_EQ(responder.messages[0].substr(0, c.message.size()), c.message);
        EXPECT_TRUE(runs.empty());
        EXPECT_TRUE(form->Ready);
    }
    // The messages are emptied in each round, so this is the one from the "clock" case. For link
    // plug-ins the parameters come after /html=, whereas the text plug-in above had its "-d" in
    // front.
    EXPECT_EQ(responder.messages[0].substr(responder.messages[0].size() - 3), " -p");
}

TEST_F(MainFormPlugins, ALinkPluginPutsItsLinkOnTheSelectionAndACancelPutsNone) {
    // Writes its one line of HTML to the last argument. With newline='' Python leaves the \r\n as
    // it is.
    std::ofstream(Path("link.py")) << "#!/usr/bin/python3\nimport sys\n"
                                   << "open('" << Path("args") << "', 'w').write('|'.join(sys.argv[1:-1]))\n"
                                   << "open(sys.argv[-1], 'w', newline='').write('<b>now</b>\\r\\n')\n";
    Restart({{false, "PluginLink\\Clock", "effectName", "Clock"},
             {false, "PluginLink\\Clock", "effectPath", Path("link.py").c_str()}});
    // The script is registered as the program itself and started through its first line, so it
    // needs the execute permission.
    std::filesystem::permissions(Path("link.py"), std::filesystem::perms::owner_all);
    QAction* linkButton = form->Action("LinkButton");
    ASSERT_NE(linkButton, nullptr);

    // Nothing selected: the message, no run.
    TypeAndSelect("time here", 0, 0);
    RecordRunners();
    responder.messages.clear();
    // Both ends of the selection are 0, which counts as nothing selected.
    form->RunLinkPluginOnText(Item(form->PluginLink, 0));
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Select a text block, please."});
    EXPECT_TRUE(runs.empty());

    // Cancelled in the runner: no link, the button as it was.
    Body()->SetSelection({Body()->FirstBodyIndex(), 0}, {Body()->FirstBodyIndex(), 4});
    // Kept to compare with after the cancelled run and again after the real one.
    const bool down = linkButton->isChecked();
    form->RunLinkPluginOnText(Item(form->PluginLink, 0));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, TExternalRunKind::LinkPlugin);
    EXPECT_EQ(runs[0].pluginName, "Clock");
    EXPECT_EQ(Body()->GetTextAttributes()->GetLink(), nullptr);
    EXPECT_EQ(linkButton->isChecked(), down);

    // Run for real: the page's file name arrives as one argument.
    SetModalRunner([](QDialog& dialog) {
        dialog.show();
        WaitUntil([&] { return !dialog.isVisible(); });
        if (dialog.isVisible()) dialog.reject();
        return dialog.result();
    });
    Body()->SetSelection({Body()->FirstBodyIndex(), 0}, {Body()->FirstBodyIndex(), 4});
    responder.messages.clear();
    form->RunLinkPluginOnText(Item(form->PluginLink, 0));
    EXPECT_EQ(ReadAll(Path("args")).substr(0, 6), "/html=");
    // The script joins its arguments with bars, so a log without one means a single argument came
    // before the output file.
    EXPECT_EQ(ReadAll(Path("args")).find('|'), std::string::npos);
    // The caret is put inside the word "time", where the text attributes report the link now lying
    // on it.
    Body()->SetSelection({Body()->FirstBodyIndex(), 1}, {Body()->FirstBodyIndex(), 1});
    TOKWoggetto* link = Body()->GetTextAttributes()->GetLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Kind(), speclink);
    EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 10);
    ASSERT_TRUE(link->LoadMainBlock());
    // The link stores the plug-in's name in its main block, the same form the previous test builds
    // with LinkPluginText.
    EXPECT_EQ(TLinkPluginText::Parse(link->MainBlock()->Bytes()).PluginName, "Clock");
    EXPECT_NE(linkButton->isChecked(), down);
}

}  // namespace
}  // namespace tavora
