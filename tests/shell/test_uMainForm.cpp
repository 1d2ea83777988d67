// The main window as creation leaves it: its menu and tool-bar map against a
// golden file, the options it writes on a first run, the run marker, the
// option-driven settings and help mode.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/u3Const.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "foundation/controls/DialogsNew.h"
#include "shell/u3demoF.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Each test runs on a fresh option store in a temporary config folder.
class MainFormTest : public ::testing::Test {
protected:
    // The folders, option store and responder must be in place before a test makes its window,
    // because the window reads and writes options while it is being created.
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetProgramFolder(program.path().toStdString());
        SetMessageResponder(&responder);
        SetCommandLine(std::vector<std::string>{"tavora"});
        // Shipped data: the user's folder and an installed one, both empty.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        SetInstalledDataFolder(installed());
    }
    // The launchers that tests install capture their local variables by reference, so the launcher
    // is dropped before another test can call it.
    void TearDown() override {
        SetProgramLauncher(nullptr);
        SetInstalledDataFolder("");
        qunsetenv("XDG_DATA_HOME");
        SetMessageResponder(nullptr);
        SetProgramFolder("");
        ReopenOptionStore();
    }
    // Both folder names end in a slash, so tests append a relative name such as
    // "es_okw/index1.okw" directly.
    std::string installed() const { return program.path().toStdString() + "/share/"; }
    std::string user() const { return home.path().toStdString() + "/tavora/"; }

    QTemporaryDir config;
    QTemporaryDir program;
    QTemporaryDir home;
    testkit::ScriptedResponder responder;
};

// Gives an empty text when the file cannot be opened, which the caller must check: an empty map
// would otherwise be compared over no lines at all.
QString ReadGolden(const char* name) {
    QFile file(QDir::cleanPath(QStringLiteral(TAVORA_TEST_DATA "/../golden/") + name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

TEST_F(MainFormTest, MenusAndToolbarsMatchTheMap) {
    TMainForm form;
    const QString golden = ReadGolden("main_menus.txt");
    ASSERT_FALSE(golden.isEmpty());
    const QStringList expected = golden.split('\n', Qt::SkipEmptyParts);
    const QStringList actual = form.MenuMapText().split('\n', Qt::SkipEmptyParts);
    // Only the common length is walked, so neither list is read past its end. The first differing
    // line stops the test with its number, counted without blank lines; the size check afterwards
    // catches lines missing or added at the end.
    for (qsizetype i = 0; i < std::min(expected.size(), actual.size()); ++i)
        ASSERT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(actual.size(), expected.size());
}

// Laying the window out again leaves nothing behind that only the main
// event loop deletes: a command that lets events run while it goes through
// thousands of pages would pile such objects up and slow down as it went.
TEST_F(MainFormTest, LayingTheWindowOutLeavesNothingForTheEventLoopToDelete) {
    TMainForm form;
    form.resize(800, 600);
    form.show();
    // Each size differs from the one before, so every step is a real resize: larger, smaller, then
    // back to the starting size.
    for (const QSize size : {QSize(900, 700), QSize(700, 500), QSize(800, 600)}) {
        form.resize(size);
        QApplication::processEvents();
    }
    std::vector<QWidget*> placed{form.centralWidget()};
    for (QToolBar* bar : form.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) placed.push_back(bar);
    // At least one tool bar must have been found besides the central widget, or the loop below
    // would pass without checking the bars.
    ASSERT_GT(placed.size(), 1u);
    for (QWidget* widget : placed)
        EXPECT_TRUE(widget->findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly).empty())
            << widget->objectName().toStdString();
}

TEST_F(MainFormTest, DefaultConfigurationsAreWrittenOnce) {
    { TMainForm first; }
    // The first window is already destroyed here, so these values come from the option store and
    // not from a living form. The total counts the configurations, and the section ending in 0
    // holds the first of them.
    EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "1");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "user"), "anonymous");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "savePass"), "0");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "port"), "21");
    EXPECT_EQ(ReadProgramString("ondixnet", "numConfTot"), "1");
    EXPECT_EQ(ReadProgramString("ondixnet\\0", "ondixCGI"), "ondixd.dll");
    EXPECT_EQ(ReadProgramString("ondixnet\\0", "nomeConf"), "DefaultNT");
    // Nothing holds a password.
    EXPECT_TRUE(ReadProgramString("ftpnet\\0", "password").empty());
    EXPECT_TRUE(ReadProgramString("ondixnet\\0", "password").empty());
    EXPECT_EQ(ReadProgramString("orto", "lang"), "1033");

    // The user edits the configurations; a second start keeps the edits.
    WriteProgramString("ftpnet\\0", "server", "ftp.mine.test");
    WriteProgramString("ondixnet\\0", "port", "8080");
    { TMainForm second; }
    // Had the second start written the defaults again, the edited server and port would be lost;
    // had it appended them, the total below would be 2.
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "server"), "ftp.mine.test");
    EXPECT_EQ(ReadProgramString("ondixnet\\0", "port"), "8080");
    EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "1");
}

TEST_F(MainFormTest, TryRunMarksARunningProgram) {
    // Parsing the command line sets the mark before any window exists, creating the window leaves
    // it at "1", and only EndOfRun() puts it back to "0".
    ASSERT_TRUE(ParseCommandLine());
    EXPECT_EQ(ReadOptionString("TryRun"), "1");
    EXPECT_EQ(AppTitle, "TAVORA DIZA");
    {
        TMainForm form;
        EXPECT_EQ(ReadOptionString("TryRun"), "1");
        // The title is built from the file name, the program title and a closing " - ", with
        // nothing after it here.
        EXPECT_EQ(form.windowTitle().toStdString(), "Untitled - TAVORA DIZA - ");
    }
    EndOfRun();
    EXPECT_EQ(ReadOptionString("TryRun"), "0");
}

TEST_F(MainFormTest, TheTitleNamesTheFileAsTheFileSystemSpellsIt) {
    ASSERT_TRUE(ParseCommandLine());
    TMainForm form;
    // The folder part is dropped, while the capital and the accented letters must come through
    // unchanged.
    form.SetCaption("/tmp/docs/Résumé.okw");
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Résumé.okw - TAVORA DIZA - "));
}

TEST_F(MainFormTest, CreationFieldsAndOptions) {
    // A null option pointer is written as an empty text and so tests the default. The interval is
    // in milliseconds, while the option counts minutes: "2" gives 2 * 60000 = 120000, and no value
    // gives 5 * 60000.
    struct Case {
        const char* label;
        const char* formLim;
        int expectedFormLim;
        const char* promem;
        const char* timeSave;
        bool reminding;
        int interval;
    };
    // The form limit has a floor of 3, so "1" becomes 3 and "7" stays. The last case shows that
    // the interval is taken even when reminding is off: the timer holds 9 minutes but does not
    // run.
    const Case cases[] = {
        {"defaults", nullptr, 3, nullptr, nullptr, false, 5 * 60000},
        {"form limit below 3", "1", 3, "1", "2", true, 120000},
        {"form limit kept", "7", 7, "0", "9", false, 9 * 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All three options are written in each case, empty ones too, because the store is shared
        // by the loop and a value from the case before would otherwise still count.
        WriteOptionString("FormLim", c.formLim ? c.formLim : "");
        WriteOptionString("PromemSave", c.promem ? c.promem : "");
        WriteOptionString("TimeSave", c.timeSave ? c.timeSave : "");
        TMainForm form;
        EXPECT_EQ(form.FormLim, c.expectedFormLim);
        EXPECT_EQ(form.TimerSave->isActive(), c.reminding);
        EXPECT_EQ(form.TimerSave->interval(), c.interval);
        EXPECT_TRUE(form.CommandReady);
        EXPECT_TRUE(form.Ready);
        EXPECT_EQ(form.FileName, "Untitled");
        EXPECT_FALSE(form.HelpMode);
        EXPECT_TRUE(form.RemarksMemo->isHidden());
    }
}

// The editing options reach what they switch, only for "1" (the backup for
// anything but "0").
TEST_F(MainFormTest, EditingOptionsReachTheEditorAndTheHypertext) {
    // "yes" stands for any text other than "1" and must act like "0" or no value. The last column
    // is the pointer id expected in TextCursorId, -4 being the standard one.
    const struct {
        const char* value;
        bool on;
        int textCursor;
    } cases[] = {{"1", true, 9}, {"0", false, -4}, {"", false, -4}, {"yes", false, -4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        for (const char* name : {"Virgolette", "Alt", "CercaTop"}) WriteOptionString(name, c.value);
        // The pointer option selects a set by number, so the switched-on case writes "2" here
        // instead of the "1" that the other options take.
        WriteOptionString("Cursors", c.on ? "2" : c.value);
        TMainForm form;
        ASSERT_NE(form.FrameSet(), nullptr);
        EXPECT_EQ(form.FrameSet()->AutoEngQuote, c.on);
        EXPECT_EQ(form.FrameSet()->TypographicQuotes(), c.on);
        EXPECT_EQ(form.mainOKWset().CopyAltText, c.on);
        EXPECT_EQ(form.SearchOnTop, c.on);
        EXPECT_EQ(TextCursorId, c.textCursor);
        EXPECT_EQ(form.FrameSet()->HintMoveToCreate, "Move this for creating frames");
    }
    WriteOptionString("Cursors", "4");  // no such set: the standard pointers
    TMainForm form;
    EXPECT_EQ(TextCursorId, -4);
}

TEST_F(MainFormTest, RemarksWidthTakenOnlyInRange) {
    // Both limits shut out their neighbours: 10 is refused and 11 is the first width taken. A text
    // that is no number counts as taken but gives 200, and 100000 is too wide.
    const struct {
        const char* value;
        bool taken;
    } cases[] = {{"10", false}, {"11", true}, {"abc", true}, {"100000", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        WriteOptionString("WRemark", c.value);
        TMainForm form;
        // The expected default is measured on a fresh editor instead of being written as a number.
        // It needs a parent because Qt gives a child widget another initial size than a top-level
        // one. The panel is declared first, so the editor is destroyed before it and is not
        // deleted twice.
        QWidget panel;  // a pane of its own, for its default width
        QPlainTextEdit memo(&panel);
        const int width = form.RemarksMemo->width();
        if (c.taken)
            EXPECT_EQ(width, std::string(c.value) == "abc" ? 200 : std::stoi(c.value));
        else
            EXPECT_EQ(width, memo.width());
    }
}

TEST_F(MainFormTest, BrowsersAndPluginsFillTheirMenus) {
    // "num" says how many numbered sections follow, starting at 0. All of this must be stored
    // before the window is made, since its creation fills the menus.
    WriteProgramString("Browser", "num", "2");
    WriteProgramString("Browser\\0", "Name", "Alpha");
    WriteProgramString("Browser\\1", "Name", "Beta");
    WriteRegString("\\SOFTWARE\\KQ\\ondix\\PluginText\\Banner", "effectName", "Banner maker");
    WriteRegString("\\SOFTWARE\\KQ\\ondix\\PluginText\\Banner", "effectPath", "/usr/bin/banner");
    WriteRegString("\\SOFTWARE\\KQ\\ondix\\PluginText\\Unnamed", "effectPath", "/usr/bin/none");
    TMainForm form;

    QStringList browsers;
    bool after = false;
    // Only items behind the N28 entry are collected. The flag is set after the test for it, so N28
    // itself stays out of the list. Two browsers with two items each give four texts, grouped by
    // browser.
    for (QAction* action : form.Menu("BrowserPreview")->actions()) {
        if (after) browsers << action->text();
        if (action->objectName() == "N28") {
            after = true;
            EXPECT_TRUE(action->isVisible());
        }
    }
    EXPECT_EQ(browsers, (QStringList{"Current page in Alpha", "All hypertext in Alpha", "Current page in Beta",
                                     "All hypertext in Beta"}));

    // One accepted plug-in (the one without a name is skipped); the finder
    // item gives way and the button shows.
    ASSERT_EQ(form.PluginText.items.size(), 1u);
    EXPECT_EQ(form.PluginText.items[0]->text(), "Banner maker");
    // One plug-in takes two places in the strings: its path and, here, an empty text.
    EXPECT_EQ(form.PluginText.strings, (QStringList{"/usr/bin/banner", ""}));
    EXPECT_FALSE(form.Action("FPluginText1")->isVisible());
    EXPECT_TRUE(form.Action("BPluginText")->isVisible());
    // Only text plug-ins were stored, so the button for image plug-ins stays hidden.
    EXPECT_FALSE(form.Action("BPluginImg")->isVisible());
}

TEST_F(MainFormTest, FeaturesEnableTheirCommands) {
    TMainForm form;
    EXPECT_FALSE(form.Action("HelpForum")->isEnabled());
    // An entry of this list is the menu path of the command followed by the feature it waits for,
    // in brackets.
    EXPECT_TRUE(form.DisabledCommands().contains("&? - Help > &Forum (online) (panes)"));
    // Building one feature enables each command that waits for it, here both the forum and the
    // contact item, and takes the entry out of the list.
    form.SetFeatureBuilt("panes");
    EXPECT_TRUE(form.Action("HelpForum")->isEnabled());
    EXPECT_TRUE(form.Action("HelpContact")->isEnabled());
    EXPECT_FALSE(form.DisabledCommands().contains("&? - Help > &Forum (online) (panes)"));
    // A command whose feature is not built stays disabled.
    EXPECT_FALSE(form.Action("Seguicollegamento2")->isEnabled());
}

TEST_F(MainFormTest, HiddenNoHeaderItemKeepsItsShortcut) {
    TMainForm form;
    // The item waits for the "page" feature, and a disabled action would not answer its shortcut.
    form.SetFeatureBuilt("page");
    int triggered = 0;
    QObject::connect(form.Action("NoHeader"), &QAction::triggered, [&] { ++triggered; });
    form.show();
    QApplication::setActiveWindow(&form);
    // Qt gives window shortcuts only to the active window, so the key must wait until the window
    // system has made this one active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(form.Action("NoHeader")->isVisible());
}

TEST_F(MainFormTest, HelpModeSetUp) {
    SetCommandLine(std::vector<std::string>{"tavora", "/HELP"});
    ASSERT_TRUE(ParseCommandLine());
    TMainForm form;
    // Help mode starts here, when the arguments are read, and not when the window is created. With
    // no file named after the switch, the examples index is returned as the document to open.
    const std::string document = form.ReadStartArguments();
    EXPECT_TRUE(form.HelpMode);
    EXPECT_EQ(document, installed() + "es_okw/index.okw");
    EXPECT_TRUE(form.Action("HelpHelp")->isVisible());
    EXPECT_EQ(form.Action("HelpHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    // F1 may belong to one action only: Qt treats a key shared by two enabled actions as ambiguous
    // and triggers neither.
    EXPECT_TRUE(form.Action("HelpExamples")->shortcut().isEmpty());
    for (const char* hidden : {"HelpExamples", "HelpExamplesEditor", "Mostrademo1", "EditButton", "BInternet"})
        EXPECT_FALSE(form.Action(hidden)->isVisible()) << hidden;
    EXPECT_TRUE(form.Toolbar("ToolbarHistory")->isHidden());
    ASSERT_NE(form.HelpSearchBox, nullptr);
    QString searched;
    // The search is a replaceable callback, so the test sees the typed text without a real search;
    // Return in the box calls it.
    form.HelpSearch = [&](const QString& text) { searched = text; };
    QTest::keyClicks(form.HelpSearchBox, "frames");
    QTest::keyClick(form.HelpSearchBox, Qt::Key_Return);
    EXPECT_EQ(searched, "frames");
    EndOfRun();
}

TEST_F(MainFormTest, PrintSwitchSetsThePendingAction) {
    SetCommandLine(std::vector<std::string>{"tavora", "/PRINT"});
    ASSERT_TRUE(ParseCommandLine());
    TMainForm form;
    // No file follows the switch, so there is no document to open and only the pending action
    // tells that printing was asked for.
    EXPECT_EQ(form.ReadStartArguments(), "");
    EXPECT_EQ(form.PendingAction, paPrint);
    EXPECT_FALSE(form.HelpMode);
    EndOfRun();
}

TEST_F(MainFormTest, PresentationWithoutItsDocument) {
    TMainForm form;
    form.ShowPresentation();
    // The first showing gives two messages, the missing file and then the reminder. The reminder
    // is marked as shown although the presentation never played, so the second call adds only the
    // missing file: 2 + 1 = 3.
    ASSERT_EQ(responder.messages.size(), 2u);
    EXPECT_EQ(responder.messages[0], "File not found: " + installed() + "es_okw/demo1.okw");
    EXPECT_EQ(responder.messages[1].rfind("Press F1 then click on \"Tutorials\" for a quick start.\r\n", 0), 0u);
    EXPECT_EQ(ReadOptionString("demoShown"), "1");
    form.ShowPresentation();  // the reminder is given once
    EXPECT_EQ(responder.messages.size(), 3u);
    EXPECT_TRUE(form.Ready);
}

// Writes a small hypertext to `path` (folders made).
void WriteHypertext(const std::string& path) {
    // A failed ASSERT in this helper leaves only the helper: the failure is recorded, but the
    // calling test runs on.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    TOKWset set;
    set.NewDocument();
    ASSERT_TRUE(set.SaveToFile(path));
}

TEST_F(MainFormTest, ExamplesAndPresentationAreFoundInTheDataFolders) {
    TMainForm form;
    // With no file present the answer is still a path, which lets the caller name it in a message.
    EXPECT_EQ(form.ExamplesStartFile(), installed() + "es_okw/index.okw");
    // The files are added from the weakest to the strongest choice, and each must change the
    // answer. In the reverse order the first file would win throughout and the others would go
    // untested.
    WriteHypertext(installed() + "es_okw/quick_index1.okw");
    EXPECT_EQ(form.ExamplesStartFile(), installed() + "es_okw/quick_index1.okw");
    WriteHypertext(installed() + "es_okw/index1.okw");
    EXPECT_EQ(form.ExamplesStartFile(), installed() + "es_okw/index1.okw");
    WriteHypertext(user() + "es_okw/index1.okw");  // the user's copy wins
    EXPECT_EQ(form.ExamplesStartFile(), user() + "es_okw/index1.okw");
    WriteHypertext(installed() + "es_okw/demo1.okw");
    EXPECT_EQ(form.PresentationFile(), installed() + "es_okw/demo1.okw");
}

TEST_F(MainFormTest, HelpItemsShowTheExamples) {
    std::vector<QStringList> launched;
    // Takes the place of starting a process: the call is recorded as the program followed by its
    // arguments, and true reports a successful start.
    SetProgramLauncher([&](const QString& program, const QStringList& arguments) {
        launched.push_back(QStringList{program} + arguments);
        return true;
    });
    TMainForm form;
    QAction* f1 = form.Action("HelpHelp");
    ASSERT_TRUE(f1->isEnabled());
    EXPECT_EQ(f1->shortcut(), QKeySequence(Qt::Key_F1));
    ASSERT_TRUE(form.Action("HelpExamplesEditor")->isEnabled());

    // Without the examples: the message names the path looked for.
    f1->trigger();
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_EQ(responder.messages[0],
              "Can't find examples directory. You may need to run setup to correct this "
              "problem. (" +
                  installed() + "es_okw/index.okw)");
    form.Action("HelpExamplesEditor")->trigger();
    EXPECT_EQ(responder.messages.size(), 2u);

    // With them: F1 starts a read-only instance on the examples (a name with a
    // blank stays one argument), and the editor item opens them here.
    const std::string examples = user() + "es_okw/index1.okw";
    // From here on the same two commands find a document, so the difference in their behaviour
    // comes from this file alone.
    WriteHypertext(examples);
    f1->trigger();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0],
              (QStringList{QCoreApplication::applicationFilePath(), "/HELP", QString::fromStdString(examples)}));
    form.Action("HelpExamplesEditor")->trigger();
    EXPECT_EQ(form.mainOKWset().OKWFileName, examples);

    // The presentation plays in its own window, modally, on its own copy.
    const std::string demo = installed() + "es_okw/demo1.okw";
    WriteHypertext(demo);
    responder.messages.clear();
    std::string played;
    // Stands in for the dialog's own event loop, which would otherwise wait for a user. While it
    // runs the form must point to the viewer, and after the return that pointer must be null
    // again.
    SetModalRunner([&](QDialog& dialog) {
        if (auto* viewer = dynamic_cast<TFdemo*>(&dialog)) {
            played = viewer->OKWsetDemo->OKWFileName;
            EXPECT_EQ(form.DemoWindow, viewer);
        }
        return int(QDialog::Accepted);
    });
    form.ShowPresentation();
    // The runner captures local variables by reference, so it is removed before they go out of
    // scope.
    SetModalRunner({});
    // Still the one start that F1 made: the presentation runs inside this program.
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_EQ(played, demo);
    EXPECT_EQ(form.DemoWindow, nullptr);
    EXPECT_EQ(responder.messages.size(), 1u);  // only the first-time reminder
}

TEST_F(MainFormTest, InHelpModeTheExamplesItemsDoNothing) {
    int launched = 0;
    SetProgramLauncher([&](const QString&, const QStringList&) { return bool(++launched); });
    // The examples are there, so the two items stay silent because of help mode and not because of
    // a missing file.
    WriteHypertext(user() + "es_okw/index1.okw");
    TMainForm form;
    form.HelpMode = true;
    form.Esempi1Click();
    form.Esempiineditor1Click();
    EXPECT_EQ(launched, 0);
    EXPECT_NE(form.mainOKWset().OKWFileName, user() + "es_okw/index1.okw");
}

// The example and presentation hypertexts this build writes read back, with
// the "Tutorials" page that the presentation's reminder points to.
TEST_F(MainFormTest, TheBuiltExamplesOpen) {
    // The fixture's installed folder is empty, so it is taken away and the lookup can reach the
    // folder of the build.
    SetInstalledDataFolder("");
    if (BuildDataFolder().empty()) GTEST_SKIP() << "the example hypertexts are not built";
    for (const char* name : {"es_okw/index1.okw", "es_okw/demo1.okw"}) {
        const std::string file = FindDataFile(name);
        ASSERT_FALSE(file.empty()) << name;
        TOKWset set;
        ASSERT_TRUE(set.LoadFromFile(file)) << name;
        int pages = 0;
        bool tutorials = false;
        for (std::int32_t i = 0; i < set.Count(testoHtml); ++i) {
            TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
            // The count covers places in the list, which may be empty or hold a freed object;
            // neither is a page.
            if (!page || page->IsFree()) continue;
            ++pages;
            tutorials = tutorials || page->GetName() == "Tutorials";
        }
        EXPECT_GE(pages, 4) << name;
        // Only the index must have the "Tutorials" page; the presentation is checked just for its
        // number of pages.
        if (std::string(name) == "es_okw/index1.okw") {
            EXPECT_TRUE(tutorials);
        }
        EXPECT_TRUE(responder.messages.empty());
    }
    // The Help menu offers what the build ships.
    TMainForm form;
    form.ShowHelpItems();
    EXPECT_TRUE(form.Action("HelpExamplesEditor")->isVisible());
}

TEST_F(MainFormTest, ExamplesInEditorIsShownWhenItsDocumentIsThere) {
    struct Case {
        const char* file;  // written before the window is made, "" for none
        bool shown;
    };
    // Each of the three names is enough alone, even the plain index.okw that ExamplesStartFile()
    // falls back to.
    for (const Case& c : {Case{"", false}, Case{"es_okw/index1.okw", true}, Case{"es_okw/quick_index1.okw", true},
                          Case{"es_okw/index.okw", true}}) {
        SCOPED_TRACE(c.file);
        // The folder is shared by the cases, so the file of the case before is removed first;
        // otherwise it would keep the item visible.
        QDir(QString::fromStdString(installed() + "es_okw")).removeRecursively();
        if (*c.file) WriteHypertext(installed() + c.file);
        TMainForm form;
        form.ShowHelpItems();
        EXPECT_EQ(form.Action("HelpExamplesEditor")->isVisible(), c.shown);
    }
}

TEST_F(MainFormTest, ClipboardChangesAreAnnounced) {
    TMainForm form;
    int changes = 0;
    QObject::connect(&form, &TMainForm::clipboardChanged, [&] { ++changes; });
    QApplication::clipboard()->setText("hello");
    // At least one signal is asked for, not exactly one, so repeated reports of the same change do
    // not fail the test.
    EXPECT_GE(changes, 1);
}

TEST_F(MainFormTest, ExportOptionsFromTheProgramOrTheHypertext) {
    // These are the program's options, read when the window is created. The empty image folder
    // falls back to "images", and the domain, which is not written at all, to "tobeconfigured".
    WriteProgramString("htmlexp", "expGlobal", "1");
    WriteProgramString("htmlexp", "expSepImage", "1");
    WriteProgramString("htmlexp", "expImages", "");
    TMainForm form;
    EXPECT_TRUE(form.mainOKWtoHtml().ExpSepImage);
    EXPECT_EQ(form.mainOKWtoHtml().ExpImages, "images");
    EXPECT_EQ(form.mainOKWtoHtml().ExpDomain, "tobeconfigured");

    // A hypertext with its own export options keeps them.
    form.mainOKWset().SetSiteOption("expOrigName", "1");
    form.mainOKWset().SetSiteOption("expSepImage", "0");
    form.mainOKWset().SetSiteOption("expDomain", "www.site.test");
    // The options were already read at creation, so they must be loaded again for the hypertext's
    // own to count. Separate images turn from the program's "1" to the hypertext's "0", which
    // shows whose value wins.
    form.LoadExportOptions();
    EXPECT_TRUE(form.mainOKWtoHtml().ExpOrigName);
    EXPECT_FALSE(form.mainOKWtoHtml().ExpSepImage);
    EXPECT_EQ(form.mainOKWtoHtml().ExpDomain, "www.site.test");
}

TEST_F(MainFormTest, FrameTemplatesFolderMadeInTheUsersFolder) {
    TMainForm form;
    // Creating the window is enough to make the folder, and the program's own folder must stay
    // untouched.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(user() + "FrameTemplates")).isDir());
    EXPECT_FALSE(QFileInfo(program.path() + "/FrameTemplates").exists());
}

TEST_F(MainFormTest, EditorFillsTheClientPanel) {
    TMainForm form;
    auto* editor = new QWidget;
    // The panel becomes the parent of the editor and so deletes it with the window; the test must
    // not delete it.
    form.SetEditor(editor);
    form.resize(800, 600);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.Editor(), editor);
    EXPECT_EQ(editor->parentWidget(), form.PanelSottoInsiemeCornici);
    // The window is 800 wide, so more than 600 means the editor was stretched, while borders and
    // panes keep some room.
    EXPECT_GT(editor->width(), 600);
}

// Keeps a picture of the window for people to look at; checks that the menu
// bar and the main tool bar take their place above the client panel.
TEST_F(MainFormTest, ScreenshotOfTheFirstWindow) {
    TMainForm form;
    form.resize(900, 600);
    form.show();
    QApplication::processEvents();
    const QImage shot = form.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString shots = testkit::ArtifactFolder();
    // The result of saving is not checked, so a folder that cannot be written does not fail the
    // test.
    shot.save(shots + "/shell_main_window.png");
    const QWidget* bar = form.Toolbar("ToolbarFile");
    // A top above 0 means that something, the menu bar, lies over the tool bar.
    EXPECT_GT(bar->geometry().top(), 0);
    EXPECT_GE(form.PanelSottoInsiemeCornici->geometry().top(), bar->geometry().bottom());
    // A blank hypertext opens in editor mode, which shows the "Page" bar.
    EXPECT_TRUE(form.Toolbar("ToolbarEdit")->isVisible());
    // The buttons show pictures of the icon theme, not their captions.
    for (const char* name : {"BFileOpen", "BfileSave", "PrintButton"})
        EXPECT_FALSE(form.Action(name)->icon().availableSizes().isEmpty()) << name;
}

}  // namespace
}  // namespace tavora

// The tests create widgets and use the clipboard, which need a QApplication and not just a
// QCoreApplication.
TAVORA_TEST_APPLICATION(QApplication);
