/*
 * Tests the file list, drive combo, folder tree and folder chooser against real folders in a
 * temporary directory. The fixture replaces the drive source, clock, message responder and modal
 * runner with its own, so polls happen only when a test advances the clock and no dialog waits for
 * a user. Tests build files with the helpers, drive a view through its methods or simulated keys
 * and clicks, then compare captions, paths and the state of the disk. The linked views are also
 * checked for passing a change of folder on to each other.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/controls/uflview.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Answers each request with idOK at once and keeps it, so a test can check the text or that
// nothing was reported.
class RecordingResponder : public IMessageResponder {
public:
    std::vector<MessageRequest> seen;
    int Answer(const MessageRequest& request) override {
        seen.push_back(request);
        return idOK;
    }
};

using Names = std::vector<std::string>;

TDrive At(const std::string& root, TDriveKind kind) {
    TDrive d;
    d.root = root;
    d.kind = kind;
    return d;
}

// Every test gets its own folder, a manual clock under the shared timer and
// a fixed set of drives: "/" and a folder of the test standing in for a
// mounted disk.
struct FileViews : ::testing::Test {
    // Deletes itself and its contents with the fixture, so files made by one test never reach the
    // next.
    QTemporaryDir dir;
    std::string root;   // the test's folder, with "/"
    std::string drive;  // root + "drv/"
    ManualClock clock;
    RecordingResponder responder;
    std::vector<TDrive> drives;
    int dialogRuns = 0;
    QString dialogTitle;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QFile::encodeName(dir.path()).toStdString() + "/";
        drive = root + "drv/";
        MakeDir("drv");
        drives = {At("/", dkFixed), At(drive, dkFixed)};
        // The lambda copies the member at each call, so a test that adds to drives changes what
        // the next poll finds. It captures the fixture, which is why TearDown replaces it.
        SetDriveSource([this](std::vector<TDrive>& out) {
            out = drives;
            return true;
        });
        ReadDriveMask();
        SetClock(&clock);
        SetMessageResponder(&responder);
        // Must be on before a test builds a list: one created while the timer is off reports a
        // message through the responder.
        SharedTimer().SetEnabled(true);
        FolderMonitorOption = 1;
    }
    // These settings outlive a single test, while the clock, responder and drive source point into
    // this fixture and a modal runner may hold references to a test's locals. All are replaced
    // before the members they use are destroyed.
    void TearDown() override {
        SharedTimer().SetEnabled(false);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        SetDriveSource({});
        SetModalRunner({});
        FolderMonitorOption = 1;
    }

    // root already ends in "/", so the argument has no leading slash: P("list") is the folder
    // "list" directly in the test's folder.
    std::string P(const std::string& relative) const { return root + relative; }
    void MakeDir(const std::string& relative) { ASSERT_TRUE(QDir().mkpath(QFile::decodeName(P(relative).c_str()))); }
    // Creates missing parent folders, writes one byte and then stretches or cuts the file to size,
    // so large sizes need no large buffer. A modified time of 0 keeps the time the system gave the
    // file.
    void Write(const std::string& relative, qint64 size = 1, time_t modified = 0) {
        QFile f(QFile::decodeName(P(relative).c_str()));
        QDir().mkpath(QFileInfo(f).absolutePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        ASSERT_TRUE(f.resize(size));
        f.close();
        if (modified) {
            // The first value is the access time, the second the modification time; both get the
            // same moment.
            utimbuf times{modified, modified};
            ASSERT_EQ(utime(P(relative).c_str(), &times), 0);
        }
    }
    // The target is stored as given, so callers pass a full path from P(); a relative one would be
    // resolved from the link's own folder.
    void Link(const std::string& target, const std::string& relative) {
        ASSERT_EQ(symlink(target.c_str(), P(relative).c_str()), 0);
    }
    void Remove(const std::string& relative) { QDir(QFile::decodeName(P(relative).c_str())).removeRecursively(); }
    // lstat() does not follow links, so a link counts as existing even if its target is gone.
    bool Exists(const std::string& relative) const {
        struct stat st {};
        return lstat(P(relative).c_str(), &st) == 0;
    }

    // Captions come back in row order, which is what the sorting test compares.
    static Names Captions(const QTreeWidget& view) {
        Names names;
        for (int i = 0; i < view.topLevelItemCount(); ++i) names.push_back(view.topLevelItem(i)->text(0).toStdString());
        return names;
    }
    static std::set<std::string> CaptionSet(const QTreeWidget& view) {
        const Names names = Captions(view);
        return {names.begin(), names.end()};
    }
    // Looks at top-level rows only and compares the caption exactly, case included. The result is
    // null if no row matches, and a pointer is good only until the view lists again.
    static QTreeWidgetItem* Item(const QTreeWidget& view, const char* caption) {
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            if (view.topLevelItem(i)->text(0) == QString::fromUtf8(caption)) return view.topLevelItem(i);
        return nullptr;
    }
    // Accepts a null node and then returns null, so a failed lookup can be passed straight in.
    static QTreeWidgetItem* Child(QTreeWidgetItem* node, const char* caption) {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == QString::fromUtf8(caption)) return node->child(i);
        return nullptr;
    }
};

// ---- File list -------------------------------------------------------------------

TEST_F(FileViews, ListsAFolderInEachOrderWithFoldersFirst) {
    MakeDir("list/zdir");
    MakeDir("list/adir");
    Write("list/b.txt", 2048, 3000000);
    Write("list/a.gif", 1572864, 1000000);
    Write("list/c.JPG", 10, 2000000);
    Link(P("list/a.gif"), "list/shortcut");

    TRvFileListView view;
    view.SetDirectory(P("list"));
    EXPECT_EQ(view.Directory(), P("list/"));
    EXPECT_EQ(view.FileSortType(), fsType);

    // The three files differ so that each order is distinct. Sizes 10, 2048 and 1572864 give c, b,
    // a; times 3000000, 2000000 and 1000000 give b, c, a, so dates run newest first. By type, JPG
    // falls between gif and txt, which needs a comparison without case, as a capital J would
    // otherwise come before g. Folders stay first and the link last throughout.
    const std::pair<TFileSortType, Names> orders[] = {
        {fsName, {"adir", "zdir", "a.gif", "b.txt", "c.JPG", "shortcut"}},
        {fsSize, {"adir", "zdir", "c.JPG", "b.txt", "a.gif", "shortcut"}},
        {fsType, {"adir", "zdir", "a.gif", "c.JPG", "b.txt", "shortcut"}},
        {fsDate, {"adir", "zdir", "b.txt", "c.JPG", "a.gif", "shortcut"}},
    };
    for (const auto& [order, names] : orders) {
        view.SetFileSortType(order);
        EXPECT_EQ(Captions(view), names) << int(order);
    }

    // A column click sorts by that column and leaves the sort type alone.
    emit view.header()->sectionClicked(1);
    EXPECT_EQ(Captions(view), orders[1].second);
    // fsDate is what the loop set last; the click on the size column must not have replaced it.
    EXPECT_EQ(view.FileSortType(), fsDate);

    const QTreeWidgetItem* gif = Item(view, "a.gif");
    ASSERT_NE(gif, nullptr);
    // 1572864 / 1048576 = 1.5. The rounded text is for display, while siBytes keeps the exact
    // count.
    EXPECT_EQ(TRvFileListView::SubItem(gif, TRvFileListView::siSize), "1.5 MB");
    EXPECT_EQ(TRvFileListView::SubItem(gif, TRvFileListView::siKind), "file");
    EXPECT_EQ(TRvFileListView::SubItem(gif, TRvFileListView::siPath).toStdString(), P("list/a.gif"));
    EXPECT_EQ(TRvFileListView::SubItem(gif, TRvFileListView::siBytes), "1572864");
    EXPECT_FALSE(TRvFileListView::SubItem(gif, TRvFileListView::siModified).isEmpty());
    EXPECT_EQ(TRvFileListView::SubItem(Item(view, "adir"), TRvFileListView::siSize), "");
    EXPECT_EQ(TRvFileListView::ItemKind(Item(view, "shortcut")), "link");

    std::string file;
    // A link yields the file it points to, not its own path.
    view.GetItemFile(Item(view, "shortcut"), file);
    EXPECT_EQ(file, P("list/a.gif"));
    // file still holds the link's target here, so the empty result proves that a folder clears the
    // output instead of leaving it alone.
    view.GetItemFile(Item(view, "adir"), file);
    EXPECT_EQ(file, "");

    // A folder that does not exist is refused and the view stays where it was.
    view.SetDirectory(P("no/such/folder"));
    EXPECT_EQ(view.Directory(), P("list/"));
}

TEST_F(FileViews, MasksAndOptionsChooseTheEntries) {
    for (const char* name : {"p.gif", "p.jpg", "p.jpeg", "p.bmp", "p.txt", ".dot.gif", "ro.gif"})
        Write(std::string("mix/") + name);
    // Drops the write permission, which gives flSeeReadOnly an entry to show or leave out.
    ASSERT_EQ(chmod(P("mix/ro.gif").c_str(), 0444), 0);
    MakeDir("mix/sub");
    MakeDir("mix/.hiddendir");
    Link(P("mix/p.gif"), "mix/lnk.gif");

    using O = TAFLVviewOptions;
    const O all = FlvOpt(flSeeHidden) | FlvOpt(flSeeDir) | FlvOpt(flSeeFiles) | FlvOpt(flSeeReadOnly);
    struct Case {
        const char* mask;
        O options;
        std::set<std::string> names;
    };
    // Masks filter files but not folders: sub appears wherever flSeeDir is set, though it matches
    // no mask. The link goes with flSeeDir as well, so flSeeFiles alone leaves just p.gif. The
    // hidden file .dot.gif follows flSeeHidden, while .hiddendir is in none of the sets, even with
    // all options on.
    const Case cases[] = {
        {"*.gif;*.jpg;*.jpeg;*.bmp",
         all,
         {"sub", "lnk.gif", "p.gif", "p.jpg", "p.jpeg", "p.bmp", ".dot.gif", "ro.gif"}},
        {"*.gif;", all, {"sub", "lnk.gif", "p.gif", ".dot.gif", "ro.gif"}},
        {"*.gif;;*.gif", all, {"sub", "lnk.gif", "p.gif", ".dot.gif", "ro.gif"}},  // listed once
        {"*.gif", static_cast<O>(all & ~FlvOpt(flSeeHidden)), {"sub", "lnk.gif", "p.gif", "ro.gif"}},
        {"*.gif", static_cast<O>(all & ~FlvOpt(flSeeReadOnly)), {"sub", "lnk.gif", "p.gif", ".dot.gif"}},
        {"*.gif", FlvOpt(flSeeFiles), {"p.gif"}},
        {"*.gif", FlvOpt(flSeeDir), {"sub", "lnk.gif"}},
    };
    TRvFileListView view;
    view.SetDirectory(P("mix"));
    for (const Case& c : cases) {
        view.SetMask(c.mask);
        view.SetOptions(c.options);
        view.Reload();
        EXPECT_EQ(CaptionSet(view), c.names) << c.mask << " " << int(c.options);
    }
}

TEST_F(FileViews, PollingFollowsTheFolderOnTheSharedTimer) {
    Write("poll/a.txt");
    TRvFileListView view;
    view.SetDirectory(P("poll"));
    ASSERT_NE(view.PollClient(), nullptr);
    EXPECT_EQ(CaptionSet(view), (std::set<std::string>{"a.txt"}));

    Write("poll/new.txt");
    Write("poll/.dot");
    // The poll is due at 5000. At 4900 the old listing must still stand, and the next 100
    // completes the interval.
    clock.Advance(4900);
    EXPECT_EQ(CaptionSet(view), (std::set<std::string>{"a.txt"}));
    clock.Advance(100);
    EXPECT_EQ(CaptionSet(view), (std::set<std::string>{"a.txt", "new.txt", ".dot"}));

    ASSERT_TRUE(QFile::remove(QString::fromStdString(P("poll/a.txt"))));
    clock.Advance(5000);
    EXPECT_EQ(CaptionSet(view), (std::set<std::string>{"new.txt", ".dot"}));

    // The folder itself goes: the next poll shows the drives.
    Remove("poll");
    clock.Advance(5000);
    // An empty directory stands for the drives view; the two drives are those set by the fixture.
    EXPECT_EQ(view.Directory(), "");
    EXPECT_EQ(view.DriveCount(), 2);

    // Without folder monitoring there is no client and nothing changes.
    FolderMonitorOption = 0;
    Write("still/a.txt");
    // The option is already 0 when this view is built, so it gets no poll client; the 10000 below
    // would otherwise cover two polls.
    TRvFileListView quiet;
    EXPECT_EQ(quiet.PollClient(), nullptr);
    quiet.SetDirectory(P("still"));
    Write("still/b.txt");
    clock.Advance(10000);
    EXPECT_EQ(CaptionSet(quiet), (std::set<std::string>{"a.txt"}));
    EXPECT_TRUE(responder.seen.empty());

    // A list made while the shared timer is off says so.
    FolderMonitorOption = 1;
    SharedTimer().SetEnabled(false);
    TRvFileListView early;
    // seen was empty just above, so this single entry can only come from the list built with the
    // timer off.
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].text, "Programmer wake up! Multitimer not active!");
}

TEST_F(FileViews, RenamingRefusesSeparatorsDotsAndTakenNames) {
    Write("ren/a.txt");
    Write("ren/b.txt", 7);
    MakeDir("ren/d");
    Link(P("ren/a.txt"), "ren/lnk");
    TRvFileListView view;
    view.SetDirectory(P("ren"));

    struct Case {
        const char* entry;
        const char* caption;
        bool ok;
    };
    // The cases share one folder and run in order. The refusals for a.txt come before its
    // successful rename, because afterwards no row with that caption would be found.
    const Case cases[] = {
        {"a.txt", "b.txt", false}, {"a.txt", "x/y", false}, {"a.txt", "..", false},   {"a.txt", ".", false},
        {"a.txt", "", false},      {"lnk", "other", false}, {"a.txt", "c.txt", true}, {"d", "e", true},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* item = Item(view, c.entry);
        ASSERT_NE(item, nullptr) << c.entry;
        QString caption = QString::fromUtf8(c.caption);
        EXPECT_EQ(view.RenameItem(item, caption), c.ok) << c.entry << " -> " << c.caption;
        if (c.ok) {
            // The test puts the accepted caption on the row itself; from then on the row's path
            // has to name the renamed entry.
            item->setText(0, caption);
            EXPECT_EQ(TRvFileListView::ItemPath(item), P("ren/") + c.caption);
        }
    }
    EXPECT_TRUE(Exists("ren/c.txt"));
    EXPECT_TRUE(Exists("ren/e"));
    // b.txt was written with 7 bytes and a.txt with 1, so a rename that overwrote b.txt would show
    // up as size 1.
    EXPECT_EQ(QFileInfo(QString::fromStdString(P("ren/b.txt"))).size(), 7);

    // The same through the caption editor: F2, type, Enter or EndEdit.
    view.show();
    // Opens the editor on the current row and types without committing, so each caller chooses
    // between Enter, EndEdit(true) and EndEdit(false). Null means that F2 opened no editor, which
    // is the expected result for links and read-only lists.
    auto editAs = [&](const char* entry, const char* typed) -> QLineEdit* {
        view.setCurrentItem(Item(view, entry));
        QTest::keyClick(&view, Qt::Key_F2);
        auto* line = qobject_cast<QLineEdit*>(view.CaptionEditor());
        if (!line) return nullptr;
        line->selectAll();
        QTest::keyClicks(line, typed);
        return line;
    };
    QLineEdit* line = editAs("c.txt", "typed.txt");
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor commits after its own key handling
    EXPECT_TRUE(Exists("ren/typed.txt"));
    EXPECT_NE(Item(view, "typed.txt"), nullptr);

    ASSERT_NE(editAs("typed.txt", "b.txt"), nullptr);
    view.EndEdit(true);
    EXPECT_EQ(view.CaptionEditor(), nullptr);
    EXPECT_NE(Item(view, "typed.txt"), nullptr);  // refused: b.txt is taken
    EXPECT_EQ(QFileInfo(QString::fromStdString(P("ren/b.txt"))).size(), 7);

    ASSERT_NE(editAs("typed.txt", "dropped.txt"), nullptr);
    // Closing with false throws the typed text away, so neither the disk nor the row changes.
    view.EndEdit(false);
    EXPECT_FALSE(Exists("ren/dropped.txt"));
    EXPECT_NE(Item(view, "typed.txt"), nullptr);

    ASSERT_NE(editAs("typed.txt", "kept.txt"), nullptr);
    view.EndEdit(true);
    EXPECT_TRUE(Exists("ren/kept.txt"));

    EXPECT_EQ(editAs("lnk", "x"), nullptr);  // links are not renamed
    view.SetReadOnly(true);
    EXPECT_EQ(editAs("kept.txt", "x"), nullptr);
}

TEST_F(FileViews, NewFolderTakesTheNextFreeNameAndIsEditedOnceListed) {
    MakeDir("nf/New");
    MakeDir("nf/New (1)");
    TRvFileListView view;
    view.SetDirectory(P("nf"));
    std::string made;
    // "New" and "New (1)" are taken, so counting goes on to "New (2)". The full path comes back
    // through the second argument.
    view.NewFolder("New", made);
    EXPECT_EQ(made, P("nf/New (2)"));
    EXPECT_TRUE(Exists("nf/New (2)"));
    // The folder is on disk but has no row yet, so there is nothing to edit until the poll lists
    // it.
    EXPECT_EQ(view.CaptionEditor(), nullptr);
    clock.Advance(5000);  // the poll lists it
    ASSERT_NE(view.CaptionEditor(), nullptr);
    EXPECT_EQ(view.currentItem()->text(0), "New (2)");
    view.EndEdit(false);

    // The drives view has no folder to create one in, so the call must leave the output string as
    // it was.
    view.SetDirectory("");
    std::string untouched = "kept";
    view.NewFolder("New", untouched);
    EXPECT_EQ(untouched, "kept");
}

TEST_F(FileViews, GoingUpAndTheDrivesView) {
    MakeDir("up/a/b");
    MakeDir("extra");
    TRvFileListView view;
    view.ExtraFolder = P("extra");
    view.SetDirectory(P("up/a/b"));
    // The view stands in up/a/b when both b and its parent vanish. Going up must skip the missing
    // up/a and stop at up/, the nearest folder that still exists.
    Remove("up/a");
    view.GoUp();
    EXPECT_EQ(view.Directory(), P("up/"));

    view.SetDirectory("/");
    // "/" has no parent folder, so the step up from it leads to the drives view.
    view.GoUp();
    EXPECT_EQ(view.Directory(), "");
    EXPECT_EQ(view.DriveCount(), 2);
    EXPECT_EQ(view.headerItem()->text(2), "Disksize");
    QTreeWidgetItem* mine = Item(view, (root + "drv").c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(TRvFileListView::ItemKind(mine), "drive");
    EXPECT_EQ(TRvFileListView::SubItem(mine, 0), "Local Drive");
    // The path keeps the closing slash that the caption drops.
    EXPECT_EQ(TRvFileListView::ItemPath(mine), drive);
    EXPECT_TRUE(TRvFileListView::SubItem(Item(view, "/"), 1).endsWith("Byte"));
    QTreeWidgetItem* extra = Item(view, "extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(TRvFileListView::ItemKind(extra), "dir");
    // A lower bound, because the shell folders that are available depend on the run.
    EXPECT_GE(view.SpecialCount(), 1);

    // A poll finds the same drives and lists nothing again.
    QTreeWidgetItem* before = Item(view, "/");
    clock.Advance(5000);
    // Comparing the item's address rather than its caption checks that the row was kept, not
    // replaced by an equal one.
    EXPECT_EQ(Item(view, "/"), before);
    // The drive source hands out this vector, so the next poll sees a third drive. Rows are looked
    // up again after that poll, since a changed listing may replace them and leave old pointers
    // dangling.
    drives.push_back(At(root + "up/", dkRemote));
    clock.Advance(5000);
    EXPECT_EQ(view.DriveCount(), 3);
    EXPECT_EQ(TRvFileListView::SubItem(Item(view, (root + "up").c_str()), 0), "Network Drive");
    EXPECT_EQ(TRvFileListView::SubItem(Item(view, (root + "up").c_str()), 1), "");  // slow drives are not asked

    // Enter opens the selected entry, Backspace goes up.
    view.setCurrentItem(mine = Item(view, (root + "drv").c_str()));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.Directory(), drive);
    QTest::keyClick(&view, Qt::Key_Backspace);
    // The parent of the test's drive is an ordinary folder, so going up from it gives root and not
    // the drives view, unlike going up from "/".
    EXPECT_EQ(view.Directory(), root);
}

// ---- Drive combo -----------------------------------------------------------------

TEST_F(FileViews, ComboShowsTheDrivesAndTheChainDownToTheList) {
    MakeDir("drv/Web/img");
    MakeDir("extra");
    TRvFileListView list;
    TRvFileComboBox combo;
    combo.ExtraFolder = P("extra");
    // The link is made in both directions: the list passes its folder to the combo, and Choose()
    // on the combo moves the list.
    list.SetLinkedCombo(&combo);
    combo.SetLinkedFileList(&list);
    list.SetDirectory(drive + "Web/img");

    // The number is the depth and a leading T marks the current folder. Drives are at 1, so Web/
    // below the test's drive is at 2 and Web/img/ at 3. Only the drive that holds the current
    // folder is followed by such a chain.
    QStringList expected = {"0:Drives", "1:/", QString::fromStdString("1:" + drive),
                            QString::fromStdString("2:" + drive + "Web/"),
                            QString::fromStdString("T3:" + drive + "Web/img/")};
    // Special folders follow the drives at depth 1 in this order, and one that is not available
    // gets no entry.
    for (const std::string& special :
         {GetShellFolder(TShellFolder::Documents), GetShellFolder(TShellFolder::Desktop), P("extra")})
        if (!special.empty()) expected << QString::fromStdString("1:" + special);
    EXPECT_EQ(combo.ItemTexts(), expected);
    EXPECT_EQ(combo.currentIndex(), 4);

    combo.Choose(1);
    EXPECT_EQ(list.Directory(), "/");
    EXPECT_EQ(combo.ItemTexts()[1], "T1:/");
    combo.Choose(0);
    EXPECT_EQ(list.Directory(), "");
    EXPECT_EQ(combo.ItemTexts()[0], "T0:Drives");
    EXPECT_EQ(combo.currentIndex(), 0);

    // A folder gone meanwhile only refreshes the combo.
    list.SetDirectory(drive + "Web/img");
    Remove("drv/Web");
    // Index 3 is Web/, the parent in the chain, deleted a moment ago together with img. The list
    // must not move to it, and the combo still shows the chain of the folder the list reports.
    combo.Choose(3);
    EXPECT_EQ(list.Directory(), drive + "Web/img/");
    EXPECT_EQ(combo.ItemTexts()[4], QString::fromStdString("T3:" + drive + "Web/img/"));
}

// ---- Folder tree -------------------------------------------------------------------

TEST_F(FileViews, TreeOpensLevelByLevelAndFindsFolders) {
    MakeDir("drv/alpha/deep/er");
    MakeDir("drv/Beta");
    MakeDir("drv/gamma");
    MakeDir("drv/.hid");
    TRvDirTree tree;
    tree.Rebuild();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    QTreeWidgetItem* node = tree.topLevelItem(1);
    // Until it is opened, a drive has a key starting with "z" and a single placeholder child.
    // Expanding it swaps the placeholder for the real folders and the "z" for "u", so the key
    // tells whether the children have been read.
    EXPECT_EQ(TRvDirTree::NodeKey(node), "z" + drive);
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_EQ(node->child(0)->text(0), "drive content");

    tree.expandItem(node);
    EXPECT_EQ(TRvDirTree::NodeKey(node), "u" + drive);
    Names children;
    for (int i = 0; i < node->childCount(); ++i) children.push_back(node->child(i)->text(0).toStdString());
    // Sorted without regard to case: a plain byte comparison would put Beta before alpha. Hidden
    // folders are listed as well.
    EXPECT_EQ(children, (Names{".hid", "alpha", "Beta", "gamma"}));
    // alpha contains deep, so it gets one child to make it expandable; gamma is empty and gets
    // none.
    EXPECT_EQ(Child(node, "alpha")->childCount(), 1);  // its expand button
    EXPECT_EQ(Child(node, "gamma")->childCount(), 0);
    EXPECT_EQ(TRvDirTree::NodeKey(Child(node, "Beta")), "u" + drive + "Beta/");

    // A folder whose parents were never opened.
    TRvDirTree fresh;
    int changes = 0;
    fresh.OnDirectoryChanged = [&](TRvDirTree*) { ++changes; };
    // Three levels below the drive have to be opened on the way, yet the change is reported once,
    // for the final folder.
    fresh.SetDirectory(drive + "alpha/deep/er");
    EXPECT_EQ(fresh.Directory(), drive + "alpha/deep/er/");
    EXPECT_EQ(changes, 1);
    fresh.SetDirectory(drive + "missing");
    EXPECT_EQ(fresh.Directory(), drive + "alpha/deep/er/");
    // Reading the tree again must find its way back to the same deep folder.
    fresh.Reload();
    EXPECT_EQ(fresh.Directory(), drive + "alpha/deep/er/");

    TRvDirTree picky;
    // The callback can veto a folder by clearing add; here that keeps out any path containing
    // "gamma".
    picky.OnAddDir = [](const std::string& path, bool& add) { add = path.find("gamma") == std::string::npos; };
    picky.SetDirectory(drive);
    EXPECT_EQ(Child(picky.currentItem(), "gamma"), nullptr);
    EXPECT_NE(Child(picky.currentItem(), "Beta"), nullptr);
}

TEST_F(FileViews, TreeRenamesFoldersThatCanBeEnteredAtOnce) {
    MakeDir("drv/alpha/deep");
    MakeDir("drv/Beta");
    TRvDirTree tree;
    // Going straight to deep opens its parents, so the parent of the current node is the one for
    // alpha.
    tree.SetDirectory(drive + "alpha/deep");
    QTreeWidgetItem* alpha = tree.currentItem()->parent();
    ASSERT_EQ(alpha->text(0), "alpha");

    QString caption = "Beta";
    EXPECT_FALSE(tree.RenameNode(alpha, caption));  // taken
    caption = "a/b";
    EXPECT_FALSE(tree.RenameNode(alpha, caption));
    caption = "renamed";
    EXPECT_FALSE(tree.RenameNode(tree.topLevelItem(1), caption));  // a drive keeps its name
    ASSERT_TRUE(tree.RenameNode(alpha, caption));
    EXPECT_TRUE(Exists("drv/renamed/deep"));
    // The node's key has to follow the rename, since it carries the folder's path.
    EXPECT_EQ(TRvDirTree::NodeKey(alpha), "u" + drive + "renamed/");

    // Moving away first makes the next call a real change of folder. It then has to reach deep
    // through the renamed parent, without a rebuild in between.
    tree.SetDirectory(drive + "Beta");
    tree.SetDirectory(drive + "renamed/deep");
    EXPECT_EQ(tree.Directory(), drive + "renamed/deep/");

    std::string made;
    // Unlike the list, which waits for a poll, the tree moves to the new folder and opens the
    // caption editor at once.
    tree.NewFolder("New", made);
    EXPECT_EQ(made, drive + "renamed/deep/New");
    EXPECT_EQ(tree.Directory(), drive + "renamed/deep/New/");
    EXPECT_NE(tree.CaptionEditor(), nullptr);
}

TEST_F(FileViews, TreeAndListMoveEachOther) {
    MakeDir("drv/one");
    MakeDir("drv/two");
    TRvFileListView list;
    TRvDirTree tree;
    list.SetLinkedDirTree(&tree);
    tree.SetLinkedFileList(&list);
    list.SetDirectory(drive + "one");
    EXPECT_EQ(tree.Directory(), drive + "one/");

    // The click below needs a laid-out widget, as visualItemRect() supplies the point to press.
    tree.show();
    tree.SetDirectory(drive + "two");
    QTreeWidgetItem* two = tree.currentItem();
    // Brings the row into the viewport; a row scrolled out of sight would put the click outside
    // it.
    tree.scrollToItem(two);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(two).center());
    EXPECT_EQ(list.Directory(), drive + "two/");
}

// ---- Folder dialog and writable folders ------------------------------------------------

TEST_F(FileViews, WritableFolderIsProvedOrAnotherOneAsked) {
    QString chosen;  // what the scripted user picks; "" cancels
    // Stands in for running the dialog and counts each request. The cast of Rejected to int keeps
    // both return statements at the same type, which the lambda needs for its deduced result.
    SetModalRunner([&](QDialog& d) {
        ++dialogRuns;
        dialogTitle = d.windowTitle();
        // An unchecked cast that relies on the chooser being a QFileDialog.
        auto& fd = static_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.fileMode(), QFileDialog::Directory);
        if (chosen.isEmpty()) return int(QDialog::Rejected);
        fd.setDirectory(chosen);
        // accept() is protected in QFileDialog but public in QDialog, hence the call through d.
        d.accept();
        return fd.result();
    });

    // Both strings start with a value, so the checks show that they are overwritten and not merely
    // left empty.
    std::string result = "old", reason = "old";
    EnsureWritableFolder(P("out/new"), "Choose an output folder", result, &reason);
    EXPECT_EQ(result, P("out/new"));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(dialogRuns, 0);
    EXPECT_FALSE(Exists("out"));  // the check leaves no folder it made

    // Refused: the chooser and the caller are told why, in the system's words.
    Write("plain");
    // "plain" is a file, so no folder can be made below it. chosen is still empty, which makes the
    // scripted user cancel, and the result is therefore empty while the reason is kept.
    EnsureWritableFolder(P("plain/below"), "Choose an output folder", result, &reason);
    EXPECT_EQ(result, "");
    EXPECT_EQ(reason, "Not a directory making the folder " + P("plain/below"));
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_EQ(dialogTitle.toStdString(), "Choose an output folder (" + reason + ")");

    MakeDir("ok");
    chosen = QString::fromStdString(P("ok"));
    // The reason is optional and left out here. This time the user picks a folder, and that one is
    // returned in place of the refused path.
    EnsureWritableFolder(P("plain/below"), "", result);
    EXPECT_EQ(result, P("ok"));
    EXPECT_EQ(dialogRuns, 2);
    // Proving that the chosen folder is writable must leave nothing behind, hidden entries
    // included.
    EXPECT_TRUE(QDir(chosen).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(PathDialog, OptionsAddTheirBrowseFlags) {
    TPathDialog dialog;
    EXPECT_EQ(dialog.Options(), PathOpt(pfReturnOnlyFSDirs) | PathOpt(pfStatusText));
    // The default options alone add no flags; those come with SetOptions().
    EXPECT_EQ(dialog.BrowseFlags(), 0);
    dialog.SetOptions(PathOpt(pfReturnOnlyFSDirs) | PathOpt(pfBrowseForComputer));
    EXPECT_EQ(dialog.BrowseFlags(), 0x1001);
    dialog.SetOptions(PathOpt(pfStatusText));
    // pfStatusText adds 0x4 to the 0x1001 gathered before, giving 0x1005, although Options() now
    // holds pfStatusText alone.
    EXPECT_EQ(dialog.BrowseFlags(), 0x1005);  // flags once added stay
    EXPECT_EQ(dialog.Options(), PathOpt(pfStatusText));
}

}  // namespace
}  // namespace tavora

// The user's own folders stay out of the tests: home, configuration and data
// all point into a folder of the run, set before the application exists.
[[maybe_unused]] static const bool privateHome = [] {
    // Static, so the folder lasts until the program exits; a plain local would delete it as soon
    // as the lambda returned.
    static QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    return true;
}();

TAVORA_TEST_APPLICATION(QApplication);
