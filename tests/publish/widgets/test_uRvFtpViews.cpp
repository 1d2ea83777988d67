#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "publish/widgets/uRvFtpViews.h"
#include "tests/TestMain.h"
#include "tests/publish/FtpTestServer.h"

TAVORA_TEST_APPLICATION(QApplication);

using namespace tavora;
namespace fs = std::filesystem;

namespace {

class SilentAnswers : public IMessageResponder {
public:
    std::vector<std::string> texts;
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return idOK;
    }
};

// A bar, a list and a combo linked as the FTP window links them.
struct RemoteViews : ::testing::Test {
    testkit::FtpTestServer server{TAVORA_FTP_SERVER};
    SilentAnswers answers;
    TRvFtpTxRxBar bar;
    TRvFTPlistView list;
    TRvFTPComboBox combo;
    int directoryChanges = 0;

    void SetUp() override {
        ASSERT_GT(server.Port(), 0);
        SetMessageResponder(&answers);
        fs::create_directories(fs::path(server.Root()) / "a" / "b");
        fs::create_directories(fs::path(server.Root()) / "public_html");
        fs::create_symlink("public_html", fs::path(server.Root()) / "www");
        bar.LinkedFTPList = &list;
        bar.LinkedFTPCombo = &combo;
        list.LinkedFTPbar = &bar;
        list.LinkedFTPCombo = &combo;
        combo.LinkedFTPList = &list;
        combo.LinkedFTPbar = &bar;
        TMyFtpClient& c = bar.Comm()->Client;
        c.HostName = "127.0.0.1";
        c.Port = std::to_string(server.Port());
        c.UserName = "user";
        c.PassWord = "secret";
        c.Timeout = 20;
        list.OnDirectoryChange = [this] { ++directoryChanges; };
    }
    void TearDown() override { SetMessageResponder(nullptr); }

    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (int i = 0; i < list.topLevelItemCount(); ++i) n.push_back(list.topLevelItem(i)->text(0).toStdString());
        return n;
    }
    std::vector<std::string> ComboItems() const {
        std::vector<std::string> n;
        for (int i = 0; i < combo.count(); ++i) n.push_back(combo.itemText(i).toStdString());
        return n;
    }
    size_t Commands(const std::string& verb) const {
        size_t n = 0;
        for (const auto& l : server.Log()) n += l.rfind(verb, 0) == 0;
        return n;
    }
};

TEST_F(RemoteViews, BrowsingFoldersAndTheCombo) {
    list.SetDirectory("/a/b");
    EXPECT_EQ(list.Directory(), "/a/b/");
    EXPECT_EQ(ComboItems(), (std::vector<std::string>{"127.0.0.1", "a", "b"}));
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(directoryChanges, 1);

    // The same folder again lists nothing anew but still tells.
    const size_t lists = Commands("LIST");
    list.SetDirectory("/a/b/");
    EXPECT_EQ(Commands("LIST"), lists);
    EXPECT_EQ(directoryChanges, 2);

    combo.Choose(1);  // "a"
    EXPECT_EQ(list.Directory(), "/a/");
    EXPECT_EQ(Names(), std::vector<std::string>{"b"});
    list.GoUp();
    EXPECT_EQ(list.Directory(), "/");
    list.GoUp();  // nothing above the root
    EXPECT_EQ(list.Directory(), "/");

    // A link opens the folder it names by its own name.
    QTreeWidgetItem* www = list.findItems("www", Qt::MatchStartsWith).value(0);
    ASSERT_NE(www, nullptr);
    EXPECT_EQ(www->text(2).toStdString(), "Link");
    list.setCurrentItem(www);
    www->setSelected(true);
    list.DblClick();
    EXPECT_EQ(list.Directory(), "/www/");
}

TEST_F(RemoteViews, AFailedFolderChangeKeepsTheFolder) {
    list.SetDirectory("/a");
    list.SetDirectory("/missing");
    EXPECT_EQ(list.Directory(), "/a/");
    EXPECT_EQ(Names(), std::vector<std::string>{"b"});
    // After a disconnect the same folder is listed again.
    const size_t lists = Commands("LIST");
    list.Disconnect();
    list.SetDirectory("/a/");
    EXPECT_GT(Commands("LIST"), lists);
}

// The listing's date and time are shown as the server gives them, also in a
// zone with summer time (a date read through the zone moved by its offset).
TEST_F(RemoteViews, ListingDatesShowAsTheServerGivesThem) {
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Rome");
    ::tzset();
    const fs::path file = fs::path(server.Root()) / "a" / "summer.htm";
    std::ofstream(file) << "x";
    // 1 July 2020 00:00 UTC: the server lists a date of another year without
    // a time.
    const std::chrono::sys_seconds july{std::chrono::sys_days{std::chrono::July / 1 / 2020}};
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(july));
    list.SetDirectory("/a");
    QTreeWidgetItem* row = list.findItems("summer.htm", Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(TRvFTPlistView::colDate).toStdString(),
              QLocale().toString(QDateTime(QDate(2020, 7, 1), QTime(0, 0)), QLocale::ShortFormat).toStdString());
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    ::tzset();
}

// Reload pressed again while a listing stalls (one line, then nothing): the
// second press is refused with a message instead of an exception out of the
// click, and Stop ends the listing without starting it again.
TEST_F(RemoteViews, ReloadDuringAStalledListingIsRefusedAndStopEndsIt) {
    fs::create_directories(fs::path(server.Root()) / "stall");
    list.SetDirectory("/a");
    ASSERT_EQ(bar.Comm()->ChangeDir("/stall"), 250);
    const size_t lists = Commands("LIST");
    bool stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stopped || Commands("LIST") == lists) return;
        stopped = true;
        list.Reload();
        bar.StopButton()->click();
    });
    watch.start(5);
    list.Reload();
    watch.stop();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(answers.texts, std::vector<std::string>{TRvFtpComm::BusyMessage});
    EXPECT_EQ(Commands("LIST"), lists + 1);
    EXPECT_FALSE(bar.Comm()->Busy);
    // The connection works on.
    list.SetDirectory("/a");
    EXPECT_EQ(Names(), std::vector<std::string>{"b"});
}

TEST_F(RemoteViews, NewFolderRenameAndDelete) {
    list.SetDirectory("/a");
    EXPECT_EQ(list.NewFolder("made") / 100, 2);
    EXPECT_TRUE(fs::is_directory(fs::path(server.Root()) / "a" / "made"));
    QTreeWidgetItem* made = list.findItems("made", Qt::MatchExactly).value(0);
    ASSERT_NE(made, nullptr);
    made->setText(0, "renamed");
    EXPECT_TRUE(fs::is_directory(fs::path(server.Root()) / "a" / "renamed"));
    std::ofstream(fs::path(server.Root()) / "a" / "taken") << "x";
    made->setText(0, "taken");  // a folder cannot replace a file: the caption comes back
    EXPECT_EQ(made->text(0).toStdString(), "renamed");
    list.clearSelection();
    made->setSelected(true);
    list.DeleteSelected();
    EXPECT_FALSE(fs::exists(fs::path(server.Root()) / "a" / "renamed"));
    EXPECT_EQ(Names(), std::vector<std::string>{"b"});
}

TEST(RemoteSort, DirectoriesFirstAndNewestFirstByDate) {
    QTreeWidget tree;
    const auto add = [&](const char* name, const char* type, double date) {
        auto* item = new QTreeWidgetItem(&tree, QStringList{name, "", type, ""});
        item->setData(3, Qt::UserRole + 1, date);
        return item;
    };
    auto* oldFile = add("old.txt", "File", 100);
    auto* newFile = add("new.htm", "File", 200);
    auto* dir = add("zdir", "Directory", 50);
    EXPECT_LT(CompareRemoteItems(dir, newFile, fsDate), 0);
    EXPECT_LT(CompareRemoteItems(newFile, oldFile, fsDate), 0);
    EXPECT_GT(CompareRemoteItems(newFile, oldFile, fsDate, true), 0);
    EXPECT_LT(CompareRemoteItems(newFile, oldFile, fsType), 0);  // ".htm" before ".txt"
    EXPECT_LT(CompareRemoteItems(newFile, oldFile, fsName), 0);
}

TEST(TransferBar, StopCaptionTurnsAndComesBack) {
    TRvFtpTxRxBar bar;
    bar.ShowBusy();
    bar.TimerTick();
    EXPECT_EQ(bar.StopButton()->text().toStdString(), "top! S");
    for (int i = 0; i < 5; ++i) bar.TimerTick();
    EXPECT_EQ(bar.StopButton()->text().toStdString(), "Stop! ");
    bar.HideBusy();
    EXPECT_FALSE(bar.StopButton()->isVisibleTo(&bar));
}

}  // namespace
