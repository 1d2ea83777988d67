/*
 * Runs file, password and combo dialogs without a user by replacing the function that runs a modal
 * dialog. The fixture's runner hands each dialog to the test's drive function, which inspects it,
 * fills it in and accepts or rejects it, and the result goes back to the code that opened the
 * dialog. A manual clock lets time pass only when a test advances it, and a bring-to-front hook
 * records the windows it is given. These replacements are global, so the fixture installs them
 * before each test and removes them afterwards. The tests outside the fixture cover filter
 * conversion, the stored folder and window placement, and run no dialog.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/KeptDialog.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Every modal run goes to the test's driver instead of waiting for a user.
struct Dialogs : ::testing::Test {
    // Set by a test before it opens a dialog; while it is empty the runner answers Rejected, as if
    // the user had cancelled.
    std::function<int(QDialog&)> drive;
    int runs = 0;
    ManualClock clock;
    std::vector<QWidget*> broughtToFront;
    QTemporaryDir dir;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetModalRunner([this](QDialog& d) {
            ++runs;
            return drive ? drive(d) : int(QDialog::Rejected);
        });
        SetBringToFront([this](QWidget* w) { broughtToFront.push_back(w); });
        SetClock(&clock);
    }
    // The hooks hold the address of this fixture and its clock. Left in place, a later dialog or
    // timer would call into a destroyed object.
    void TearDown() override {
        SetModalRunner({});
        SetBringToFront({});
        SetClock(nullptr);
    }
    // Leaves an empty file behind, closed when f goes out of scope, and gives its full path in the
    // file system's encoding, the form the dialogs' results are compared in.
    std::string MakeFile(const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return QFile::encodeName(path).toStdString();
    }
    std::string Folder() const { return QFile::encodeName(dir.path()).toStdString(); }
};

TEST(FileFilter, ConvertsThePipeFormat) {
    struct Case {
        const char* filter;
        QStringList filters;
        // For each filter kept, the number of its pair in the source string, counted from 1.
        // "Text|*.txt|Nothing||Any|*" loses its middle pair, which has no mask, and gives {1, 3}
        // rather than {1, 2}.
        std::vector<int> pairs;
    };
    // The cases also fix that *.* becomes *, that spaces around names and masks go, that an empty
    // name takes the mask in its place, that a name with no mask part gives no filter, and that
    // the byte E4 is read as U+00E4.
    const Case cases[] = {
        {"HTML files|*.htm;*.html|All files|*.*", {"HTML files (*.htm *.html)", "All files (*)"}, {1, 2}},
        {" Pictures | *.gif ; *.jpg ;|", {"Pictures (*.gif *.jpg)"}, {1}},
        {"Text|*.txt|Nothing||Any|*", {"Text (*.txt)", "Any (*)"}, {1, 3}},
        {"|*.frm", {"*.frm (*.frm)"}, {1}},
        {"Lonely", {}, {}},
        {"", {}, {}},
        {"Dokumente \xE4|*.doc", {QString::fromUtf8("Dokumente \u00E4 (*.doc)")}, {1}},
    };
    for (const Case& c : cases) {
        const TNameFilters got = ConvertFilter(c.filter);
        EXPECT_EQ(got.filters, c.filters) << c.filter;
        EXPECT_EQ(got.pairIndex, c.pairs) << c.filter;
    }
}

TEST(FileDialogs, InitialDirLosesItsTrailingSeparatorExceptAtARoot) {
    // Without its separator a root would no longer name the root: "C:" means the current folder of
    // that drive, and "/" would become empty.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\", "C:\\"}, {"C:\\Web\\", "C:\\Web"}, {"C:\\Web", "C:\\Web"},
        {"\\", "\\"},     {"/home/u/", "/home/u"},  {"/", "/"},
        {"", ""},
    };
    for (auto [in, stored] : cases) {
        TRavoOpenDialog d;
        d.SetInitialDir(in);
        EXPECT_EQ(d.InitialDir(), stored) << in;
    }
}

// A window that stays on top (the cart over a maximised main window) never
// hides a dialog or its buttons: the dialog stays above it, and the window's
// own coming to the front waits while a dialog waits for an answer.
TEST_F(Dialogs, AWindowThatStaysOnTopNeverCoversADialog) {
    QWidget onTop;
    onTop.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    onTop.show();
    bool above = false;
    drive = [&](QDialog& d) {
        above = d.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        return int(QDialog::Rejected);
    };
    QDialog dialog;
    RunModal(dialog);
    EXPECT_TRUE(above);
    // With the window on top hidden, the next dialog must not get the flag; drive overwrites above
    // on each run.
    onTop.hide();
    QDialog plain;
    RunModal(plain);
    EXPECT_FALSE(above);

    // Counts the ZOrderChange events of the window it watches, which Qt sends when a widget is
    // raised or lowered. It returns false so that the events still reach the window.
    struct Raises : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::ZOrderChange) ++count;
            return false;
        }
    } raises;
    onTop.show();
    onTop.installEventFilter(&raises);
    SharedTimer().SetEnabled(true);  // on the test's clock
    TFrontCountdown countdown(&onTop, 600);
    QDialog question;
    // Shown instead of run, so it stays open as the active modal widget while the test moves the
    // clock.
    question.setModal(true);
    question.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &question);
    countdown.Arm();
    // 1000 ms is well past the countdown's 600, so only the open question can hold the window
    // back.
    clock.Advance(1000);
    QApplication::processEvents();
    EXPECT_EQ(raises.count, 0);
    question.hide();
    // Armed anew now that no dialog is open; the same wait must bring the window forward.
    countdown.Arm();
    clock.Advance(1000);
    QApplication::processEvents();
    EXPECT_GE(raises.count, 1);
    onTop.removeEventFilter(&raises);
    SharedTimer().SetEnabled(false);
}

TEST_F(Dialogs, PlainOpenDialogReturnsTheChosenFile) {
    const std::string file = MakeFile("page.htm");
    TRvOpenDialog open;
    open.Filter = "Pages|*.htm|All|*.*";
    open.InitialDir = Folder();
    open.Options |= Opt(ofFileMustExist);
    drive = [&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        EXPECT_TRUE(fd.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(fd.nameFilters(), QStringList({"Pages (*.htm)", "All (*)"}));
        EXPECT_EQ(fd.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(fd.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(fd.directory().absolutePath(), dir.path());
        fd.selectFile(QStringLiteral("page.htm"));
        d.accept();  // QFileDialog::accept, as the Open button runs it
        // The result is read back instead of assumed, because QFileDialog::accept can refuse a
        // name and leave the dialog unaccepted.
        return fd.result();
    };
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, file);

    drive = [](QDialog& d) {
        d.reject();
        return d.result();
    };
    // A value that no dialog would return, which shows that cancelling leaves the caller's name
    // alone.
    open.FileName = "kept";
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName, "kept");
}

TEST_F(Dialogs, PlainSaveDialogTakesANewName) {
    TRvSaveDialog save;
    save.InitialDir = Folder();
    save.DefaultExt = "htm";
    save.Options |= Opt(ofOverwritePrompt);
    drive = [&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptSave);
        // The overwrite prompt is on, but no file has the new name, so accept returns without a
        // question that nobody here could answer.
        EXPECT_FALSE(fd.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(fd.defaultSuffix(), "htm");
        // Typed without an extension; the default suffix makes it end in ".htm".
        fd.selectFile(QString::fromUtf8("new \u00E9t\u00E9"));
        d.accept();  // QFileDialog::accept, as the Open button runs it
        return fd.result();
    };
    ASSERT_TRUE(save.Execute());
    // A name outside ASCII comes back in the file system's bytes.
    EXPECT_EQ(save.FileName, Folder() + "/new \xC3\xA9t\xC3\xA9.htm");
}

TEST_F(Dialogs, HookedDialogIsTaskModalAndComesToTheFrontOnceAfterASecond) {
    const std::string a = MakeFile("a.htm");
    const std::string b = MakeFile("b.txt");
    TRavoOpenDialog open;
    open.Filter = "Pages|*.htm|Texts|*.txt|All|*.*";
    open.SetInitialDir(Folder() + "/");
    open.DefaultExt = "htm";
    open.Options |= Opt(ofAllowMultiSelect);
    std::vector<std::string> events;
    open.OnShow = [&](TCommonDialogRv*) { events.push_back("show"); };
    open.OnClose = [&](TCommonDialogRv*) { events.push_back("close"); };
    open.OnTypeChange = [&](TCommonDialogRv*) { events.push_back("type " + std::to_string(open.FilterIndex())); };
    drive = [&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(fd.fileMode(), QFileDialog::ExistingFiles);
        QList<QUrl> places;
        for (const QString& f : PlacesBarFolders()) places << QUrl::fromLocalFile(f);
        EXPECT_EQ(fd.sidebarUrls(), places);
        EXPECT_FALSE(places.isEmpty());
        // exec would show the dialog, but the runner takes its place and does not, so the driver
        // shows it.
        fd.show();

        // One millisecond short of the second nothing has happened; the next one brings the dialog
        // forward, and 5000 more must not do it again, so the list holds it once.
        clock.Advance(999);
        EXPECT_TRUE(broughtToFront.empty());
        clock.Advance(1);
        clock.Advance(5000);
        EXPECT_EQ(broughtToFront, std::vector<QWidget*>{&d});

        const QString texts = fd.nameFilters().at(1);
        fd.selectNameFilter(texts);
        // Selecting a filter by code is not a user's pick, so the signal that reports one is
        // emitted by hand.
        emit fd.filterSelected(texts);  // the user picks "Texts"
        emit fd.filterSelected(texts);  // and again: no change
        EXPECT_EQ(open.FilterIndex(), 2) << "the live index while open";
        fd.selectFile(QStringLiteral("\"a.htm\" \"b.txt\""));
        EXPECT_NE(open.Dialog(), nullptr);
        d.accept();  // QFileDialog::accept, as the Open button runs it
        return fd.result();
    };
    ASSERT_TRUE(open.Execute());
    // Both quoted names come back as full paths in the order typed, and FileName gives the first.
    EXPECT_EQ(open.Files, (std::vector<std::string>{a, b}));
    EXPECT_EQ(open.FileName(), a);
    EXPECT_EQ(open.FilterIndex(), 2);
    EXPECT_EQ(open.Dialog(), nullptr);
    // The second emit of the same filter left no entry, so "type 2" stands here once.
    EXPECT_EQ(events, (std::vector<std::string>{"show", "type 2", "close"}));
    EXPECT_EQ(clock.ActiveTimers(), 0);
    EXPECT_FALSE(HasOpt(open.Options, ofExtensionDifferent)) << "a.htm has the default extension";
}

TEST_F(Dialogs, CancelledHookedDialogChangesNothingAndStopsItsTimer) {
    TRavoSaveDialog save;
    save.SetFileName("old.htm");
    save.SetFilterIndex(3);
    save.ShowPlacesBar = false;
    drive = [&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(fd.sidebarUrls().isEmpty());
        d.reject();
        return d.result();
    };
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName(), "old.htm");
    EXPECT_EQ(save.FilterIndex(), 3);
    // Twice the delay after the cancel, nothing has come forward, and the timer is gone.
    clock.Advance(2000);
    EXPECT_TRUE(broughtToFront.empty());
    EXPECT_EQ(clock.ActiveTimers(), 0);
}

TEST_F(Dialogs, PasswordQueryMasksAndKeepsTheDefaultOnCancel) {
    QString value = "caller's";
    drive = [&](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>("ValueEdit");
        EXPECT_NE(edit, nullptr);
        // An ASSERT cannot be used in a lambda that returns a value, so a missing edit ends the
        // run here before it is dereferenced.
        if (!edit) return int(QDialog::Rejected);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->maxLength(), 255);
        EXPECT_EQ(edit->text(), QString::fromUtf8("caf\u00E9"));
        edit->setText("typed");
        d.reject();
        return d.result();
    };
    EXPECT_FALSE(PasswordQuery("Password", "Enter it", QString::fromUtf8("caf\u00E9"), value));
    // After a cancel the value holds the default that was passed in, not the text the caller had
    // in it before.
    EXPECT_EQ(value, QString::fromUtf8("caf\u00E9"));

    // The box gives what was typed, whatever code page a caller keeps its
    // text in: letters outside the user's own page come back whole.
    for (const char* typed : {"g\u00FCltig", "\u0159eka", "\u0441\u044A\u0435\u0448\u044C"}) {
        drive = [&](QDialog& d) {
            d.findChild<QLineEdit*>("ValueEdit")->setText(QString::fromUtf8(typed));
            d.findChild<QPushButton*>("OkButton")->click();
            return d.result();
        };
        EXPECT_TRUE(PasswordQuery("Password", "Enter it", "", value));
        EXPECT_EQ(value, QString::fromUtf8(typed));
    }
}

TEST_F(Dialogs, ComboQueryOffersTheHistory) {
    QString value;
    drive = [&](QDialog& d) {
        auto* combo = d.findChild<QComboBox*>("ValueCombo");
        EXPECT_NE(combo, nullptr);
        if (!combo) return int(QDialog::Rejected);
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(1), "two");
        EXPECT_EQ(combo->currentText(), "start");
        EXPECT_EQ(combo->lineEdit()->maxLength(), 255);
        // This text is not in the history, so the result must come from the edit field and not
        // from a list entry.
        combo->setEditText("chosen");
        d.accept();
        return d.result();
    };
    EXPECT_TRUE(ComboQuery("Title", "Prompt", "start", value, {"one", "two"}));
    EXPECT_EQ(value, "chosen");
    EXPECT_EQ(runs, 1);
}

TEST(FileDialogs, CentredAcrossAndAtAThirdDown) {
    QWidget w;
    w.resize(200, 100);
    CenterDialogWindow(&w);
    const QRect screen = w.screen()->geometry();
    const QSize frame = w.frameGeometry().size();
    // Measured with the window frame included. On a 1920 by 1080 screen at the origin, a frame of
    // 200 by 100 lands at x = 1720 / 2 = 860 and y = 980 / 3 = 326, as the integer division drops
    // the rest.
    EXPECT_EQ(w.pos(), QPoint(screen.x() + (screen.width() - frame.width()) / 2,
                              screen.y() + (screen.height() - frame.height()) / 3));
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
