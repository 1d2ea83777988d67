#include <QApplication>
#include <QFileDialog>
#include <QSpinBox>
#include <QTabWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/uOKWtoHtml.h"
#include "convert/widgets/uOKWListHtmlToTx.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/CodePage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Sockets.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "publish/uFtpConfig.h"
#include "publish/uRvFtp.h"
#include "publish/widgets/u3ftpF.h"
#include "publish/widgets/uRvFtpViews.h"
#include "tests/ArtifactFolder.h"
#include "tests/TestMain.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/publish/FtpTestServer.h"
#include "tests/publish/PublishFixture.h"
#include "tests/publish/ScriptedPeer.h"

TAVORA_TEST_APPLICATION(QApplication);

using namespace tavora;
namespace fs = std::filesystem;

namespace {

constexpr const char* Password = "secret";

// Answers the boxes from a queue (No when it runs dry) and records them.
class ScriptedAnswers : public IMessageResponder {
public:
    std::deque<int> answers;
    std::vector<std::string> texts;
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        if (request.kind != MessageKind::YesNo && request.kind != MessageKind::YesNoCancel) return idOK;
        if (answers.empty()) return idNo;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Relative names of the files below root.
std::set<std::string> FilesBelow(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) names.insert(fs::relative(e.path(), root).generic_string());
    return names;
}

// What one side has and the other lacks, as "+name" and "-name".
std::vector<std::string> Difference(const std::set<std::string>& have, const std::set<std::string>& want) {
    std::vector<std::string> d;
    for (const auto& n : have)
        if (!want.count(n)) d.push_back("+" + n);
    for (const auto& n : want)
        if (!have.count(n)) d.push_back("-" + n);
    return d;
}

// The names the server was asked to store (path part after the last "/").
std::multiset<std::string> Stored(const std::vector<std::string>& log) {
    std::multiset<std::string> names;
    for (const auto& line : log)
        if (line.rfind("STOR ", 0) == 0) names.insert(line.substr(line.find_last_of('/') + 1));
    return names;
}

TOKWtesto* AddPage(TOKWset& set, const std::string& title, const std::string& text) {
    auto* page = new TOKWtesto;
    page->SetKind(testoHtml);
    page->SetHypertext(&set);
    page->Release();
    page->InitNew();
    page->SetName(title);
    page->Register(-1);
    page->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >" + text + std::string(1, '\0')));
    return page;
}

// A saved 30-page hypertext, the FTP server, configuration 0 pointing at it
// and a fake main window; the export is made as the publishing command makes it.
struct FtpPublishing : ::testing::Test {
    testkit::PublishStores stores;
    testkit::FtpTestServer server{TAVORA_FTP_SERVER};
    ScriptedAnswers answers;
    Environment env;
    std::unique_ptr<TOKWset> set;
    TOKWtoHtml converter;
    testkit::FakeDialogHost host;
    std::unique_ptr<testkit::HostGuard> guard;
    fs::path docFile, exportFolder;

    void SetUp() override {
        ASSERT_GT(server.Port(), 0);
        SetMessageResponder(&answers);
        env.codePage = 1252;
        env.pixelsPerInch = 96;
        set = std::make_unique<TOKWset>(&env);
        set->NewDocument();
        set->SetExpPrefix("Site");
        for (int p = 0; p < 30; ++p)
            AddPage(*set, "Page " + std::to_string(p + 1), "Text of page " + std::to_string(p + 1));
        docFile = stores.dir / "docs" / "site.okw";
        fs::create_directories(docFile.parent_path());
        ASSERT_TRUE(set->SaveToFile(docFile.string()));
        converter.SetLinkedOKWset(set.get());
        host.Set = set.get();
        host.Converter = &converter;
        host.DocumentName = docFile.string();
        guard = std::make_unique<testkit::HostGuard>(host);
        exportFolder = stores.dir / "tmp" / "TmpExpHtml";

        TFtpConfig c;
        c.server = "127.0.0.1";
        c.port = std::to_string(server.Port());
        c.user = "user";
        c.baseDir = "/";
        c.timeout = "20";
        c.savePass = true;
        c.passive = true;
        c.name = "Test";
        WriteProgramString("ftpnet", "numConfTot", "1");
        WriteFtpConfig(0, c, Password);
    }
    void TearDown() override {
        guard.reset();
        converter.SetLinkedOKWset(nullptr);
        SetMessageResponder(nullptr);
    }

    // Empties the export folder and exports every page, as the command does.
    void Export(TFftp& dialog) {
        fs::remove_all(exportFolder);
        converter.ClearExpPrefixCache();
        converter.SetExportPath(exportFolder.string());
        dialog.PageList->UsedFiles.clear();
        dialog.PageList->PendingPages.clear();
        converter.ExportAllPages(dialog.PageList->UsedFiles);
    }
    std::unique_ptr<TFftp> Open(TFtpMode mode) {
        auto dialog = std::make_unique<TFftp>();
        dialog->Mode = mode;
        if (IsPublishing(mode)) Export(*dialog);
        dialog->show();
        dialog->BconnettiClick();
        return dialog;
    }
    std::string PageFile(int index) { return converter.PageFileName(set->GetObjectAt(testoHtml, index), wmPage); }
    int CheckedRows(TFftp& d) const { return static_cast<int>(d.PageList->CheckedData().size()); }
    // The file names of the ticked rows.
    static std::set<std::string> CheckedFiles(TFftp& d) {
        std::set<std::string> names;
        for (int i = 0; i < d.PageList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = d.PageList->topLevelItem(i);
            if (row->checkState(0) == Qt::Checked) names.insert(row->text(3).toStdString());
        }
        return names;
    }
    // Points configuration 0 at another server or folder.
    void Reconfigure(const std::function<void(TFtpConfig&)>& change) {
        TFtpConfig c = ReadFtpConfig(0);
        change(c);
        WriteFtpConfig(0, c, Password);
    }
};

std::size_t Count(const std::vector<std::string>& log, const std::string& verb) {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(verb, 0) == 0; }));
}

TEST_F(FtpPublishing, RepublishingSendsOnlyWhatChanged) {
    const std::string fixed[] = {converter.StyleSheetName(), converter.ScriptFileName(), "search-ondix.htm"};
    const std::string version = VersionFileName(converter.FilePrefix());
    std::set<std::string> site;      // what the server holds after the first run
    std::vector<std::string> trace;  // what the client traced, commands and replies
    {
        auto d = Open(TFtpMode::PublishHypertext);
        d->RxBar->Comm()->Client.OnTrace = [&](const std::string& line, TTraceLevel, int) { trace.push_back(line); };
        EXPECT_EQ(d->RemoteFiles->Directory(), "/");
        EXPECT_EQ(d->ServerVersion, -1);
        EXPECT_EQ(d->LabelVersion->text().toStdString(),
                  "Previous release not found on this folder of the server (maybe you are publishing to an "
                  "incorrect folder).");
        EXPECT_EQ(CheckedRows(*d), d->PageList->topLevelItemCount());  // nothing there yet: all
        d->BPubblicaClick();
        EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
        EXPECT_EQ(CheckedRows(*d), 0);
        EXPECT_EQ(d->ServerVersion, set->SaveCounter() - 1);
        site = FilesBelow(exportFolder);
        site.insert(version);
        EXPECT_EQ(Difference(FilesBelow(server.Root()), site), std::vector<std::string>{});
        // The version, and a record of each shared file the server now holds.
        const std::string written = ReadFile(fs::path(server.Root()) / version);
        EXPECT_EQ(ParseServerVersion(written), set->SaveCounter() - 1);
        std::set<std::string> recorded;
        for (const TPublishedFile& f : ParsePublishedFiles(written)) recorded.insert(f.name);
        EXPECT_EQ(recorded, std::set<std::string>(std::begin(fixed), std::end(fixed)));
        d->BOkClick();
    }
    // Three pages changed and saved.
    const int changed[] = {3, 11, 27};
    for (int i : changed) {
        auto* page = static_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, i));
        page->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >changed text") + '\0'));
        page->SetChangeStamp(set->SaveCounter());
    }
    ASSERT_TRUE(set->SaveToFile(docFile.string()));
    server.ClearLog();
    {
        auto d = Open(TFtpMode::PublishHypertext);
        // The server's version is read back and the changed pages selected;
        // the shared files are the copies the server has.
        EXPECT_EQ(CheckedRows(*d), 3);
        server.ClearLog();
        d->BPubblicaClick();
        EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
        // The folder is not listed again, nor the version read back.
        EXPECT_EQ(Count(server.Log(), "LIST"), 0u);
        EXPECT_EQ(Count(server.Log(), "RETR"), 0u);
        EXPECT_EQ(d->ServerVersion, set->SaveCounter() - 1);
        ASSERT_FALSE(d->RemoteFiles->findItems(QString::fromStdString(version), Qt::MatchExactly).isEmpty());
        std::multiset<std::string> expected{version};
        for (int i : changed) {
            expected.insert(PageFile(i));
            const std::string redirect = converter.RedirectFileName(set->GetObjectAt(testoHtml, i));
            if (!redirect.empty()) expected.insert(redirect);
        }
        EXPECT_EQ(Stored(server.Log()), expected);
        // Redirect pages are written as their pages are sent: the new export
        // holds those of the changed pages, the server every one.
        std::set<std::string> files = FilesBelow(exportFolder);
        files.insert(site.begin(), site.end());
        EXPECT_EQ(Difference(FilesBelow(server.Root()), files), std::vector<std::string>{});
        for (int i : changed)
            EXPECT_EQ(ReadFile(fs::path(server.Root()) / PageFile(i)), ReadFile(exportFolder / PageFile(i)));

        // Without changes nothing goes, not even the version file.
        server.ClearLog();
        d->BscegliModificateClick();
        EXPECT_EQ(CheckedRows(*d), 0);
        d->BPubblicaClick();
        EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
        EXPECT_EQ(Stored(server.Log()), std::multiset<std::string>{});

        // A shared file goes again when its bytes differ from the copy
        // recorded, or when the server's copy is no longer that copy.
        const struct {
            const char* name;
            fs::path changed;
        } cases[] = {
            {"local style sheet changed", exportFolder / fixed[0]},
            {"server's script cut", fs::path(server.Root()) / fixed[1]},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string bytes = ReadFile(c.changed);
            std::ofstream(c.changed, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            d->BReloadClick();  // lists, reads the version, selects what changed
            EXPECT_EQ(CheckedFiles(*d), std::set<std::string>{fs::path(c.changed).filename().string()});
            server.ClearLog();
            d->BPubblicaClick();
            EXPECT_EQ(Stored(server.Log()),
                      (std::multiset<std::string>{fs::path(c.changed).filename().string(), version}));
            EXPECT_EQ(ReadFile(fs::path(server.Root()) / fs::path(c.changed).filename()),
                      ReadFile(exportFolder / fs::path(c.changed).filename()));
        }
        d->BOkClick();
    }
    // The password stayed out of the option store and the traces; the fake
    // store has it.
    EXPECT_EQ(stores.OptionFile().find(Password), std::string::npos);
    EXPECT_FALSE(trace.empty());
    for (const auto& line : trace) EXPECT_EQ(line.find(Password), std::string::npos) << line;
    EXPECT_EQ(stores.secrets.entries["ftpnet\\0"], Password);
}

// Every row sent asks for its file names: they come from one name table that
// lasts the whole publication, not from one built for each name asked (which
// made publishing take time growing with the square of the pages).
TEST_F(FtpPublishing, OneNameTableServesTheWholePublication) {
    auto d = Open(TFtpMode::PublishHypertext);
    int rowsSent = 0, rowsWithTable = 0;
    QObject::connect(d->PageList, &QTreeWidget::itemChanged, [&](QTreeWidgetItem* item, int) {
        if (item->checkState(0) != Qt::Unchecked) return;
        ++rowsSent;
        if (converter.HasNameTable()) ++rowsWithTable;
    });
    d->BPubblicaClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
    EXPECT_GE(rowsSent, 30);
    EXPECT_EQ(rowsWithTable, rowsSent);
    EXPECT_FALSE(converter.HasNameTable());
}

// Stop comes and goes with each publication; the rest of the page is not
// painted again for it (a tab widget repaints itself whole on any layout
// change inside a page, which cost more than the transfer of a few pages).
TEST_F(FtpPublishing, PublishingRepaintsOnlyWhatChanged) {
    auto d = Open(TFtpMode::PublishHypertext);
    QApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    d->Bopz->installEventFilter(&counter);
    d->BPubblicaClick();
    QApplication::processEvents();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
    EXPECT_EQ(counter.paints, 0);
    // A change of the page's place still repaints it.
    d->resize(d->width() + 40, d->height() + 40);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}

TEST_F(FtpPublishing, StopOnTheBarLeavesTheUnsentPagesSelected) {
    auto d = Open(TFtpMode::PublishHypertext);
    const int total = CheckedRows(*d);
    ASSERT_GT(total, 20);
    QTimer poll;
    bool stopped = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!stopped && CheckedRows(*d) <= total - 8) {
            stopped = true;
            d->RxBar->StopButtonClick();
        }
    });
    poll.start(0);
    d->BPubblicaClick();
    poll.stop();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Interrupted by user");
    const int left = CheckedRows(*d);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, total);
    // No version file: the next run still sees everything unsent as new.
    EXPECT_FALSE(fs::exists(fs::path(server.Root()) / VersionFileName(converter.FilePrefix())));
    // The rows still ticked are the ones not sent: past the one whose store
    // was cut short, none of them reached the server.
    bool first = true;
    for (int i = 0; i < d->PageList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = d->PageList->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked || row->text(2) != "Page") continue;
        if (!first)
            EXPECT_FALSE(fs::exists(fs::path(server.Root()) / row->text(3).toStdString()))
                << row->text(3).toStdString();
        first = false;
    }
}

// Stop on the page while the first row goes: the run says it was
// interrupted, the server keeps the version it had, and every page not sent
// stays ticked, now and in the next window; also a page changed two saves
// before the one published (its stamp is below that save's version).
TEST_F(FtpPublishing, StopOnThePageKeepsTheServersVersionAndTheRestForNextTime) {
    const std::string version = VersionFileName(converter.FilePrefix());
    const fs::path onServer = fs::path(server.Root()) / version;
    for (const bool published : {false, true}) {
        SCOPED_TRACE(published ? "over a publication" : "first publication");
        if (published) {
            auto first = Open(TFtpMode::PublishHypertext);
            first->BPubblicaClick();
            ASSERT_EQ(first->LabelStatus->text().toStdString(), "Publishing OK.");
            first->BOkClick();
            // Page A changed and saved; then page B added and saved.
            auto* a = static_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, 3));
            a->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >changed text") + '\0'));
            a->SetChangeStamp(set->SaveCounter());
            ASSERT_TRUE(set->SaveToFile(docFile.string()));
            AddPage(*set, "Page B", "A new page")->SetChangeStamp(set->SaveCounter());  // page 30
            ASSERT_TRUE(set->SaveToFile(docFile.string()));
        }
        const std::string before = published ? ReadFile(onServer) : std::string();
        auto d = Open(TFtpMode::PublishHypertext);
        const std::set<std::string> ticked = CheckedFiles(*d);
        if (published) EXPECT_EQ(ticked, (std::set<std::string>{PageFile(3), PageFile(30)}));
        server.ClearLog();
        // Stop as soon as the first row has gone.
        const auto stop = QObject::connect(d->PageList, &QTreeWidget::itemChanged, [&](QTreeWidgetItem* row) {
            if (row->checkState(0) == Qt::Unchecked && d->BStop->isEnabled()) d->BStopClick();
        });
        d->BPubblicaClick();
        QObject::disconnect(stop);
        EXPECT_EQ(d->LabelStatus->text().toStdString(), "Interrupted by user");
        const std::multiset<std::string> sent = Stored(server.Log());
        ASSERT_EQ(sent.size(), 1u);  // the row whose stores ran when Stop came
        EXPECT_EQ(fs::exists(onServer), published);
        EXPECT_EQ(published ? ReadFile(onServer) : std::string(), before);
        std::set<std::string> left = ticked;
        left.erase(*sent.begin());
        EXPECT_EQ(CheckedFiles(*d), left);
        d->BOkClick();
        d.reset();
        auto next = Open(TFtpMode::PublishHypertext);
        const std::set<std::string> again = CheckedFiles(*next);
        for (const std::string& name : left) EXPECT_EQ(again.count(name), 1u) << name;
    }
}

// Two publications in one window, and one after a Stop: each says what
// happened; only the Stop reads "Interrupted by user". The window's own
// connection countdown, come due while a publication waits, leaves it alone.
TEST_F(FtpPublishing, PublishingTwiceAndAfterAStopSaysWhatHappened) {
    auto d = Open(TFtpMode::PublishHypertext);
    TRvFtpComm* comm = d->RxBar->Comm();
    bool due = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (due || !comm->Busy) return;
        due = true;
        for (int tick = 0; tick < 10; ++tick) SharedTimer().Timer();
    });
    poll.start(0);
    server.ClearLog();
    d->BPubblicaClick();
    poll.stop();
    ASSERT_TRUE(due);
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
    EXPECT_EQ(Count(server.Log(), "USER"), 0u) << "connected anew during the publication";
    EXPECT_EQ(d->RemoteFiles->Directory(), "/");
    EXPECT_EQ(d->ServerVersion, set->SaveCounter() - 1);

    d->BscegliTutteClick();  // every row, to have something to send again
    ASSERT_GT(CheckedRows(*d), 20);
    d->BPubblicaClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");

    // Stopped on the bar once the first rows went, then published again.
    d->BscegliTutteClick();
    d->BscegliTutteClick();
    const int total = CheckedRows(*d);
    ASSERT_GT(total, 20);
    bool stopped = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!stopped && CheckedRows(*d) <= total - 3) {
            stopped = true;
            d->RxBar->StopButtonClick();
        }
    });
    poll.start(0);
    d->BPubblicaClick();
    poll.stop();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Interrupted by user");
    EXPECT_GT(CheckedRows(*d), 0);
    d->BPubblicaClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
    EXPECT_EQ(CheckedRows(*d), 0);
}

// The server restarted between a folder change and a transfer: the file
// lands in the folder on screen, or nothing is done and the user is told;
// a file there is replaced only at the user's word, and the selection on
// the server's side survives the new log-in.
TEST_F(FtpPublishing, AServerRestartedBetweenAFolderChangeAndATransfer) {
    const fs::path root = server.Root(), local = docFile.parent_path();
    fs::create_directories(root / "deep" / "sub");
    std::ofstream(root / "up.txt") << "root copy";
    std::ofstream(root / "down.txt") << "root down";
    std::ofstream(root / "deep" / "sub" / "down.txt") << "sub down";
    std::ofstream(local / "up.txt") << "local up";
    auto d = Open(TFtpMode::TransferFiles);
    TRvFtpComm* comm = d->HypRxBar->Comm();
    d->HypRemoteFiles->SetDirectory("/deep/sub");
    ASSERT_EQ(d->HypRemoteFiles->Directory(), "/deep/sub/");
    const auto restart = [&] {
        ASSERT_TRUE(server.Restart());
        testkit::WaitUntil([&] { return !comm->Client.Connected(); });
        ASSERT_FALSE(comm->Client.Connected());
    };
    const auto selectLocal = [&](const char* name) {
        d->LocalFiles->Reload();
        d->LocalFiles->clearSelection();
        QTreeWidgetItem* item = d->LocalFiles->FindCaption(name);
        ASSERT_NE(item, nullptr) << name;
        item->setSelected(true);
    };
    const auto status = [&] { return d->LabelStatus->text().toStdString(); };

    // Store: into the folder shown, not the first folder of the configuration.
    selectLocal("up.txt");
    restart();
    d->BupLoadClick();
    EXPECT_EQ(status(), "Transfer OK");
    EXPECT_EQ(ReadFile(root / "deep" / "sub" / "up.txt"), "local up");
    EXPECT_EQ(ReadFile(root / "up.txt"), "root copy");
    EXPECT_EQ(d->HypRemoteFiles->Directory(), "/deep/sub/");

    // The same name again: asked first, No keeps the server's file, Yes
    // replaces it.
    std::ofstream(local / "up.txt") << "local up 2";
    for (const int answer : {idNo, idYes}) {
        SCOPED_TRACE(answer);
        selectLocal("up.txt");
        restart();
        answers.texts.clear();
        answers.answers = {answer};
        d->BupLoadClick();
        EXPECT_EQ(answers.texts,
                  std::vector<std::string>{"The file up.txt exists on the server in /deep/sub/. Replace it?"});
        EXPECT_EQ(ReadFile(root / "deep" / "sub" / "up.txt"), answer == idYes ? "local up 2" : "local up");
        EXPECT_EQ(status(), answer == idYes ? "Transfer OK"
                                            : "Nothing was sent: the files on the server were kept as they were.");
    }

    // Get: the file selected in the folder shown, after a new log-in.
    d->HypRemoteFiles->clearSelection();
    QTreeWidgetItem* down = d->HypRemoteFiles->findItems("down.txt", Qt::MatchExactly).value(0);
    ASSERT_NE(down, nullptr);
    down->setSelected(true);
    restart();
    d->BdownloadClick();
    EXPECT_EQ(status(), "Transfer OK");
    EXPECT_EQ(ReadFile(local / "down.txt"), "sub down");
    ASSERT_EQ(d->HypRemoteFiles->selectedItems().size(), 1);
    // With nothing selected on the server nothing is fetched, and it says so.
    d->HypRemoteFiles->clearSelection();
    d->BdownloadClick();
    EXPECT_EQ(status(), "Nothing was fetched: no file is selected on the server.");

    // The folder gone while the server was down: nothing is sent anywhere,
    // and the status names the folder, at every try.
    std::ofstream(local / "new.txt") << "new";
    selectLocal("new.txt");
    restart();
    fs::remove_all(root / "deep" / "sub");
    const auto before = FilesBelow(root);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        d->BupLoadClick();
        EXPECT_EQ(status().rfind("Error: The folder /deep/sub/ could not be entered again", 0), 0u) << status();
        EXPECT_EQ(FilesBelow(root), before);
    }
    EXPECT_EQ(d->HypRemoteFiles->Directory(), "/deep/sub/");

    // Yes to the question, and the store refused: the refusal is the outcome.
    fs::create_directories(root / "denied");
    std::ofstream(root / "denied" / "up.txt") << "kept";
    d->HypRemoteFiles->SetDirectory("/denied");
    ASSERT_EQ(d->HypRemoteFiles->Directory(), "/denied/");
    selectLocal("up.txt");
    answers.answers = {idYes};
    d->BupLoadClick();
    EXPECT_EQ(status(), "Error: 553 Permission denied. (sending up.txt)");
    EXPECT_EQ(ReadFile(root / "denied" / "up.txt"), "kept");
}

// The same for a publication: the pages go to the folder on screen.
TEST_F(FtpPublishing, APublicationAfterAServerRestartGoesToTheFolderShown) {
    const fs::path root = server.Root();
    fs::create_directories(root / "deep" / "sub");
    auto d = Open(TFtpMode::PublishHypertext);
    d->RemoteFiles->SetDirectory("/deep/sub");
    ASSERT_EQ(d->RemoteFiles->Directory(), "/deep/sub/");
    ASSERT_TRUE(server.Restart());
    testkit::WaitUntil([&] { return !d->RxBar->Comm()->Client.Connected(); });
    d->BPubblicaClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
    const auto site = FilesBelow(exportFolder);  // with the redirect pages written as their pages went
    EXPECT_EQ(d->RemoteFiles->Directory(), "/deep/sub/");
    std::set<std::string> expected;
    for (const std::string& name : site) expected.insert("deep/sub/" + name);
    expected.insert("deep/sub/" + VersionFileName(converter.FilePrefix()));
    EXPECT_EQ(Difference(FilesBelow(root), expected), std::vector<std::string>{});
}

// A folder gone while the server was down, on a server that answers a
// store into a missing folder with "553 Invalid directory": no publication
// goes anywhere else, however often it is tried, until the user chooses a
// folder; then the pages go there.
TEST_F(FtpPublishing, AFolderGoneWhileTheServerWasDownStopsEveryPublicationUntilAnotherIsChosen) {
    const fs::path root = server.Root();
    fs::create_directories(root / "nodir");
    auto d = Open(TFtpMode::PublishHypertext);
    d->RemoteFiles->SetDirectory("/nodir");
    ASSERT_EQ(d->RemoteFiles->Directory(), "/nodir/");
    ASSERT_TRUE(server.Restart());
    fs::remove_all(root / "nodir");
    testkit::WaitUntil([&] { return !d->RxBar->Comm()->Client.Connected(); });
    server.ClearLog();
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        d->BPubblicaClick();
        EXPECT_EQ(d->LabelStatus->text().toStdString(),
                  "Error: The folder /nodir/ could not be entered again after the connection was lost: No such file "
                  "or directory.");
        EXPECT_EQ(FilesBelow(root), std::set<std::string>{});
        EXPECT_EQ(Count(server.Log(), "STOR"), 0u);
        EXPECT_GT(CheckedRows(*d), 20);
    }
    // The user goes up to the root: that is where the pages go.
    d->RemoteFiles->GoUp();
    ASSERT_EQ(d->RemoteFiles->Directory(), "/");
    d->BPubblicaClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
    EXPECT_TRUE(fs::exists(root / PageFile(0)));
}

// The folder shown gone while the server was down: every command of the
// transfer page that reaches the server says so, naming the folder, and does
// nothing anywhere else.
TEST_F(FtpPublishing, EveryCommandSaysWhenTheFolderShownIsGone) {
    const fs::path root = server.Root();
    std::ofstream(root / "down.txt") << "root down";
    auto d = Open(TFtpMode::TransferFiles);
    const auto select = [](TFftp& w) {
        w.HypRemoteFiles->clearSelection();
        QTreeWidgetItem* row = w.HypRemoteFiles->findItems("down.txt", Qt::MatchExactly).value(0);
        if (row) row->setSelected(true);
        return row;
    };
    struct Case {
        const char* name;
        const char* said;  // before the folder's own sentence
        std::function<void(TFftp&)> run;
    };
    const Case cases[] = {
        {"publish >", "Error: ", [](TFftp& w) { w.BupLoadClick(); }},
        {"< get", "Error: ", [&](TFftp& w) { select(w), w.BdownloadClick(); }},
        {"delete", "Deleting down.txt failed: ", [&](TFftp& w) { select(w), w.HypRemoteFiles->DeleteSelected(); }},
        {"rename", "Renaming down.txt failed: ", [&](TFftp& w) { select(w)->setText(0, "renamed.txt"); }},
        {"new folder", "Making the folder New folder failed: ", [](TFftp& w) { w.BNewFolder2->click(); }},
        {"reload", "Listing failed: ", [](TFftp& w) { w.BReload2->click(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::create_directories(root / "deep" / "sub");
        std::ofstream(root / "deep" / "sub" / "down.txt") << "sub down";
        d->HypRemoteFiles->SetDirectory("/deep/sub");
        ASSERT_EQ(d->HypRemoteFiles->Directory(), "/deep/sub/");
        ASSERT_TRUE(server.Restart());
        fs::remove_all(root / "deep" / "sub");
        testkit::WaitUntil([&] { return !d->HypRxBar->Comm()->Client.Connected(); });
        const auto before = FilesBelow(root);
        k.run(*d);
        EXPECT_EQ(d->LabelStatus->text().toStdString(),
                  std::string(k.said) +
                      "The folder /deep/sub/ could not be entered again after the connection was lost: No such file "
                      "or directory.");
        EXPECT_EQ(FilesBelow(root), before);
        EXPECT_FALSE(fs::exists(root / "New folder"));
        EXPECT_FALSE(fs::exists(docFile.parent_path() / "down.txt"));
        d->HypRemoteFiles->GoUp();  // a folder chosen again
        ASSERT_EQ(d->HypRemoteFiles->Directory(), "/deep/");
    }
}

// A server that takes the connection and never answers: one Stop on the bar
// during the connect of any command of the window ends that command; nothing
// connects again after it, nothing is asked, the ticks stay as they were.
TEST_F(FtpPublishing, OneStopDuringAConnectEndsTheWholeCommand) {
    std::uint16_t port = 0;
    int silent = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    ASSERT_GE(silent, 0);
    Reconfigure([&](TFtpConfig& c) {
        c.port = std::to_string(port);
        c.timeout = "600";
    });
    const auto remoteRows = [](TFftp& d, std::initializer_list<const char*> names) {
        for (const char* name : names) new QTreeWidgetItem(d.HypRemoteFiles, QStringList{name, "5", "File", ""});
        d.HypRemoteFiles->selectAll();
    };
    struct Case {
        const char* name;
        TFtpMode mode;
        std::function<void(TFftp&)> run;
    };
    const Case cases[] = {
        {"Publish", TFtpMode::PublishHypertext, [](TFftp& d) { d.BPubblicaClick(); }},
        {"Publish current page, document modified", TFtpMode::PublishPage,
         [&](TFftp& d) {
             host.Modified = true;
             d.BPubblicaClick();
             host.Modified = false;
         }},
        {"Reload", TFtpMode::PublishHypertext, [](TFftp& d) { d.BReloadClick(); }},
        {"publish >", TFtpMode::TransferFiles, [](TFftp& d) { d.BupLoadClick(); }},
        {"< get", TFtpMode::TransferFiles,
         [&](TFftp& d) {
             remoteRows(d, {"a.txt"});
             d.BdownloadClick();
         }},
        {"delete", TFtpMode::TransferFiles,
         [&](TFftp& d) {
             remoteRows(d, {"a.txt", "b.txt"});
             d.HypRemoteFiles->DeleteSelected();
         }},
        {"new folder", TFtpMode::TransferFiles, [](TFftp& d) { d.BNewFolder2->click(); }},
        {"rename", TFtpMode::TransferFiles,
         [&](TFftp& d) {
             remoteRows(d, {"a.txt"});
             d.HypRemoteFiles->topLevelItem(0)->setText(0, "renamed.txt");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto d = std::make_unique<TFftp>();
        d->Mode = k.mode;
        if (IsPublishing(k.mode)) Export(*d);
        d->show();
        TRvFtpTxRxBar* bar = k.mode == TFtpMode::TransferFiles ? d->HypRxBar : d->RxBar;
        TRvFtpComm* comm = bar->Comm();
        int clicks = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (comm->Busy && bar->StopButton()->isVisible() && bar->StopButton()->isEnabled()) {
                ++clicks;
                bar->StopButton()->click();
            }
        });
        poll.start(5);
        d->BconnettiClick();  // the window's own connect, stopped
        ASSERT_EQ(clicks, 1);
        d->PageList->SetAllChecked(false);
        answers.texts.clear();
        k.run(*d);
        poll.stop();
        EXPECT_EQ(clicks, 2);
        EXPECT_EQ(d->LabelStatus->text().toStdString(), "Interrupted by user");
        EXPECT_EQ(answers.texts, std::vector<std::string>{});
        EXPECT_FALSE(comm->Busy);
        EXPECT_EQ(CheckedRows(*d), 0);
    }
    net::CloseSocket(silent);
}

// Another configuration chosen while the first one's server showed a
// folder: the path box and the list show nothing of that server while the
// next one connects, nor after its connect was stopped.
TEST_F(FtpPublishing, SwitchingConfigurationsLeavesNoFolderOfTheLastServer) {
    fs::create_directories(fs::path(server.Root()) / "deep");
    std::ofstream(fs::path(server.Root()) / "deep" / "inside.txt") << "inside";
    std::uint16_t port = 0;
    int silent = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    ASSERT_GE(silent, 0);
    TFtpConfig other = ReadFtpConfig(0);
    other.name = "Silent";
    other.port = std::to_string(port);
    other.timeout = "600";
    WriteFtpConfig(1, other, Password);
    WriteProgramString("ftpnet", "numConfTot", "2");
    auto d = Open(TFtpMode::PublishHypertext);
    d->RemoteFiles->SetDirectory("/deep");
    const auto shown = [&] {
        QStringList items;
        for (int i = 0; i < d->RemoteFolderCombo->count(); ++i) items << d->RemoteFolderCombo->itemText(i);
        for (int i = 0; i < d->RemoteFiles->topLevelItemCount(); ++i)
            items << "row " + d->RemoteFiles->topLevelItem(i)->text(0);
        return items.join("|").toStdString();
    };
    ASSERT_EQ(shown(), "127.0.0.1|deep|row inside.txt");
    std::vector<std::string> duringConnect;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!d->RxBar->Comm()->Busy || !duringConnect.empty()) return;
        duringConnect.push_back(shown());
        d->RxBar->StopButtonClick();
    });
    poll.start(5);
    d->CBconfig->setCurrentIndex(1);
    d->CBconfigClick();
    poll.stop();
    ASSERT_EQ(duringConnect.size(), 1u);
    for (const std::string& seen : {duringConnect[0], shown()}) {
        EXPECT_EQ(seen.find("deep"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("inside"), std::string::npos) << seen;
    }
    net::CloseSocket(silent);
}

// A local file that cannot be written or read, after the server took every
// request: the status line names the file and the system's reason, never the
// server's last (successful) reply; a local file there stays as it was.
TEST_F(FtpPublishing, ALocalFailureIsNamedNotTheServersLastReply) {
    const fs::path root = server.Root();
    const fs::path here = docFile.parent_path();
    std::ofstream(root / "ro.txt") << "from the server";
    std::ofstream(root / "dir.txt") << "from the server";
    std::ofstream(here / "ro.txt") << "read-only here";
    fs::permissions(here / "ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(here / "dir.txt");
    std::ofstream(here / "gone.txt") << "soon gone";
    auto d = Open(TFtpMode::TransferFiles);
    const auto getting = [&](const char* name) {
        return [&d, name] {
            d->HypRemoteFiles->clearSelection();
            QTreeWidgetItem* row = d->HypRemoteFiles->findItems(name, Qt::MatchExactly).value(0);
            ASSERT_NE(row, nullptr);
            row->setSelected(true);
            d->BdownloadClick();
        };
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string why;
    };
    const Case cases[] = {
        {"< get onto a read-only file", getting("ro.txt"),
         "Cannot write " + (here / "ro.txt").string() + ": " + std::strerror(EACCES)},
        {"< get onto a folder of that name, after Yes", getting("dir.txt"),
         "Cannot write " + (here / "dir.txt").string() + ": " + std::strerror(EISDIR)},
        {"publish > of a file gone since it was chosen",
         [&] {
             d->LocalFiles->Reload();
             d->LocalFiles->clearSelection();
             d->LocalFiles->FindCaption("gone.txt")->setSelected(true);
             fs::remove(here / "gone.txt");
             d->BupLoadClick();
         },
         "Cannot open " + (here / "gone.txt").string() + ": " + std::strerror(ENOENT)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto before = FilesBelow(root);
        answers.texts.clear();
        answers.answers = {idYes};
        k.run();
        EXPECT_EQ(d->LabelStatus->text().toStdString(), "Error: " + k.why);
        EXPECT_EQ(FilesBelow(root), before);
    }
    EXPECT_EQ(ReadFile(here / "ro.txt"), "read-only here");
    EXPECT_TRUE(fs::is_directory(here / "dir.txt"));
}

// A folder the server will not open, asked for in the list or as the
// configuration's first folder: the list stays on a folder it could open,
// and the line says which was refused and why, after the listing.
TEST_F(FtpPublishing, AFolderTheServerWillNotOpenIsNamed) {
    std::ofstream(fs::path(server.Root()) / "top.txt") << "top";
    const std::string why = "550 No such file or directory.";
    auto d = Open(TFtpMode::TransferFiles);
    d->HypRemoteFiles->SetDirectory("/nothere");
    EXPECT_EQ(d->HypRemoteFiles->Directory(), "/");
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Opening the folder /nothere/ failed: " + why);

    d->EBaseDir->setText("/missing");
    d->BconnettiClick();
    EXPECT_EQ(d->HypRemoteFiles->Directory(), "/");
    EXPECT_NE(d->HypRemoteFiles->findItems("top.txt", Qt::MatchExactly).value(0), nullptr);
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Opening the folder /missing/ failed: " + why);
}

// A store the server refuses during a publication: the line gives the
// server's code and text, as the transfer page does.
TEST_F(FtpPublishing, ARefusedPublicationSaysTheServersReply) {
    fs::create_directories(fs::path(server.Root()) / "denied");
    auto d = Open(TFtpMode::PublishHypertext);
    d->RemoteFiles->SetDirectory("/denied");
    ASSERT_EQ(d->RemoteFiles->Directory(), "/denied/");
    d->BPubblicaClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Error: 553 Permission denied.");
}

// A server that takes the connection and never answers: Stop works from the
// first moment of the connect, on the bar while the window connects and on
// the page while a publication does, and says so.
TEST_F(FtpPublishing, StopWorksFromTheFirstMomentOfAConnect) {
    std::uint16_t port = 0;
    int silent = net::ListenStream(htonl(INADDR_LOOPBACK), &port);
    ASSERT_GE(silent, 0);
    Reconfigure([&](TFtpConfig& c) {
        c.port = std::to_string(port);
        c.timeout = "600";
    });
    auto d = std::make_unique<TFftp>();
    d->Mode = TFtpMode::PublishHypertext;
    Export(*d);
    d->show();
    TRvFtpComm* comm = d->RxBar->Comm();
    QPushButton* pageStop = d->BStop;
    QToolButton* barStop = d->RxBar->StopButton();
    int clicks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!comm->Busy) return;
        if (pageStop->isVisible() && pageStop->isEnabled()) {
            ++clicks;
            pageStop->click();
        } else if (barStop->isVisible() && barStop->isEnabled()) {
            ++clicks;
            barStop->click();
        }
    });
    poll.start(5);
    d->BconnettiClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(d->RemoteFiles->ListingFailure, "Interrupted by user");
    EXPECT_FALSE(comm->Busy);
    d->BPubblicaClick();
    poll.stop();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Interrupted by user");
    EXPECT_EQ(d->RxBar->StatusLabel()->text().toStdString(), "Interrupted by user");
    EXPECT_FALSE(d->BStop->isVisible());
    EXPECT_TRUE(d->BPubblica->isEnabled());
    net::CloseSocket(silent);
}

TEST_F(FtpPublishing, FilesGoIntoTheImagesFolderMadeOnTheServer) {
    auto* file = new TOKWoggetto;
    file->SetKind(genLink);
    file->SetHypertext(set.get());
    file->Release();
    file->InitNew();
    file->SetName("Manual");
    file->Register(-1);
    file->Rec().SetStr<rec::file::ArchiveName>("manual.pdf");
    file->SetMainBlock(std::make_unique<TMemoryStream>(std::string("%PDF-1.4 bytes")));
    char ref[16];
    std::snprintf(ref, sizeof ref, "<$%02X%06X>", unsigned(genLink), unsigned(file->Index()));
    const std::int32_t fileIndex = file->Index();
    AddPage(*set, "Downloads", std::string("Get ") + ref + "the manual<%>");
    ASSERT_TRUE(set->SaveToFile(docFile.string()));
    converter.ExpSepImage = true;
    auto d = Open(TFtpMode::PublishHypertext);
    d->BPubblicaClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
    const std::string folder = converter.ImagesFolder();
    ASSERT_FALSE(folder.empty());
    // The name the export gives it, folder included.
    const std::string name = converter.PageFileName(set->GetObjectAt(genLink, fileIndex), wmPage);
    EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
    EXPECT_EQ(ReadFile(fs::path(server.Root()) / name), "%PDF-1.4 bytes");
    size_t mkd = 0;
    for (const auto& line : server.Log()) mkd += line.rfind("MKD ", 0) == 0;
    EXPECT_EQ(mkd, 1u);
}

TEST_F(FtpPublishing, CurrentPageModeTicksEveryRow) {
    {
        auto first = Open(TFtpMode::PublishHypertext);
        first->BPubblicaClick();
        ASSERT_EQ(first->LabelStatus->text().toStdString(), "Publishing OK.");
        first->BscegliModificateClick();
        EXPECT_EQ(CheckedRows(*first), 0);  // unchanged: nothing, not even the shared files
        first->BOkClick();
    }
    auto d = Open(TFtpMode::PublishPage);
    EXPECT_FALSE(d->CBautoSelect->isVisible());
    EXPECT_EQ(CheckedRows(*d), d->PageList->topLevelItemCount());
    EXPECT_EQ(d->BscegliTutte->text().toStdString(), "&None");
}

// The current page's export names its page: the list offers that page and
// the shared files, not the whole site.
TEST_F(FtpPublishing, CurrentPageListShowsOnlyThePagesWritten) {
    TFftp d;
    d.Mode = TFtpMode::PublishPage;
    fs::remove_all(exportFolder);
    converter.ClearExpPrefixCache();
    converter.SetExportPath(exportFolder.string());
    TObjectList files, written;
    converter.ExportPage(files, written, 4);
    d.PageList->PendingPages = {7};  // left from an earlier run
    d.SetExportLists(files, written);
    d.PageList->Reload();
    std::vector<std::int32_t> pages;  // the rows of objects; the shared files have codes below 0
    for (int i = 0; i < d.PageList->topLevelItemCount(); ++i) {
        const std::int32_t data = TOKWListHtmlToTx::ItemData(d.PageList->topLevelItem(i));
        if (data >= 0) pages.push_back(data);
    }
    EXPECT_EQ(pages, std::vector<std::int32_t>{set->GetObjectAt(testoHtml, 4)->GetId()});
}

// Publishing the current page writes the version file; another page changed
// since the last publication was not sent, and the next publication of the
// whole hypertext still selects it.
TEST_F(FtpPublishing, PublishingOnePageLeavesTheOtherChangedPagesSelected) {
    {
        auto first = Open(TFtpMode::PublishHypertext);
        first->BPubblicaClick();
        ASSERT_EQ(first->LabelStatus->text().toStdString(), "Publishing OK.");
    }
    for (const int changed : {3, 4}) {
        auto* page = static_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, changed));
        page->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >changed " + std::to_string(changed) + '\0'));
        page->SetChangeStamp(set->SaveCounter());
    }
    ASSERT_TRUE(set->SaveToFile(docFile.string()));
    {
        TFftp d;
        d.Mode = TFtpMode::PublishPage;
        fs::remove_all(exportFolder);
        converter.ClearExpPrefixCache();
        converter.SetExportPath(exportFolder.string());
        TObjectList files, written;
        converter.ExportPage(files, written, 4);
        d.SetExportLists(files, written);
        d.show();
        d.BconnettiClick();
        d.BPubblicaClick();
        ASSERT_EQ(d.LabelStatus->text().toStdString(), "Publishing OK.");
        EXPECT_EQ(ParseServerVersion(ReadFile(fs::path(server.Root()) / VersionFileName(converter.FilePrefix()))),
                  set->SaveCounter() - 1);
    }
    auto next = Open(TFtpMode::PublishHypertext);
    next->BscegliModificateClick();
    EXPECT_EQ(CheckedFiles(*next), std::set<std::string>{PageFile(3)});
}

TEST_F(FtpPublishing, ARootWithPublicHtmlIsOfferedAsTheWebRoot) {
    fs::create_directories(fs::path(server.Root()) / "public_html");
    fs::create_directories(fs::path(server.Root()) / "var");
    for (const int answer : {idNo, idYes}) {
        fs::remove_all(fs::path(server.Root()) / "public_html");
        fs::create_directories(fs::path(server.Root()) / "public_html");
        for (const auto& e : fs::directory_iterator(server.Root()))
            if (e.is_regular_file()) fs::remove(e.path());
        auto d = Open(TFtpMode::PublishHypertext);
        answers.texts.clear();
        answers.answers = {answer};
        d->BPubblicaClick();
        ASSERT_FALSE(answers.texts.empty());
        EXPECT_NE(answers.texts.front().find("publish within: /public_html ?"), std::string::npos);
        const fs::path where = answer == idYes ? fs::path(server.Root()) / "public_html" : fs::path(server.Root());
        EXPECT_TRUE(fs::exists(where / PageFile(0))) << answer;
        EXPECT_EQ(d->EBaseDir->text().toStdString(), answer == idYes ? "/public_html" : "/");
        d->BCancel->click();
    }
}

TEST_F(FtpPublishing, TransferPageSendsAndFetchesSafely) {
    auto d = Open(TFtpMode::TransferFiles);
    const std::string original = ReadFile(docFile);
    // The hypertext's file is selected when the page opens.
    ASSERT_EQ(d->LocalFiles->selectedItems().size(), 1);
    d->BPubblicaOKWClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Transfer OK");
    EXPECT_EQ(ReadFile(fs::path(server.Root()) / "site.okw"), original);
    QTreeWidgetItem* remote = d->HypRemoteFiles->findItems("site.okw", Qt::MatchExactly).value(0);
    ASSERT_NE(remote, nullptr);

    // Back again over a changed local copy, after the user's consent.
    std::ofstream(docFile, std::ios::binary) << "changed locally";
    d->HypRemoteFiles->clearSelection();
    remote->setSelected(true);
    for (const int answer : {idNo, idYes}) {
        answers.answers = {answer};
        d->BdownloadClick();
        EXPECT_EQ(ReadFile(docFile), answer == idYes ? original : "changed locally") << answer;
    }

    // Names a server may list that are no file of the local folder, and a
    // fetch the server refuses: nothing is written, nothing replaced, and the
    // names skipped are told in one message.
    std::ofstream(docFile.parent_path() / "gone.okw", std::ios::binary) << "keep me";
    const auto before = FilesBelow(stores.dir);
    d->HypRemoteFiles->clearSelection();
    const std::vector<std::string> unsafe = {"../x", "a\\b", ".", "/etc/passwd", "..", "../../y"};
    for (const auto& name : unsafe) {
        auto* item = new QTreeWidgetItem(d->HypRemoteFiles, QStringList{QString::fromStdString(name), "5", "File", ""});
        item->setSelected(true);
    }
    new QTreeWidgetItem(d->HypRemoteFiles, QStringList{"bad\rname", "5", "File", ""});
    d->HypRemoteFiles->findItems("bad\rname", Qt::MatchExactly).value(0)->setSelected(true);
    new QTreeWidgetItem(d->HypRemoteFiles, QStringList{"gone.okw", "5", "File", ""});
    d->HypRemoteFiles->findItems("gone.okw", Qt::MatchExactly).value(0)->setSelected(true);
    answers.texts.clear();
    answers.answers = {idYes, idYes, idYes, idYes};
    d->BdownloadClick();
    ASSERT_EQ(answers.texts.size(), 1u);
    for (const auto& name : unsafe) EXPECT_NE(answers.texts[0].find("\n" + name), std::string::npos) << name;
    // A name with a line break in it stays on its own line, its break shown.
    EXPECT_NE(answers.texts[0].find("\nbad\\x0Dname"), std::string::npos) << answers.texts[0];
    EXPECT_EQ(answers.texts[0].find('\r'), std::string::npos);
    EXPECT_EQ(d->LabelStatus->text().toStdString().rfind("Error", 0), 0u) << d->LabelStatus->text().toStdString();
    EXPECT_EQ(FilesBelow(stores.dir), before);
    EXPECT_EQ(ReadFile(docFile.parent_path() / "gone.okw"), "keep me");
    EXPECT_FALSE(fs::exists(stores.dir / "x"));
}

// "< get" takes files; a folder chosen with them is named among what was
// skipped, not passed over without a word.
TEST_F(FtpPublishing, AFolderChosenForGetIsNamedAmongTheSkipped) {
    fs::create_directories(fs::path(server.Root()) / "sub");
    std::ofstream(fs::path(server.Root()) / "sub" / "inner.txt") << "inner";
    std::ofstream(fs::path(server.Root()) / "top.txt") << "top";
    auto d = Open(TFtpMode::TransferFiles);
    d->BPubblicaOKWClick();  // connects and lists the server's folder
    ASSERT_EQ(d->LabelStatus->text().toStdString(), "Transfer OK");
    d->HypRemoteFiles->clearSelection();
    for (const char* name : {"sub", "top.txt"}) {
        QTreeWidgetItem* item = d->HypRemoteFiles->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr) << name;
        item->setSelected(true);
    }
    answers.texts.clear();
    // Fetched by a user whose umask keeps his files to himself, the new
    // file is his alone, as any program's would be.
    const mode_t mask = ::umask(077);
    d->BdownloadClick();
    ::umask(mask);
    EXPECT_EQ(ReadFile(docFile.parent_path() / "top.txt"), "top");
    EXPECT_EQ(fs::status(docFile.parent_path() / "top.txt").permissions(), fs::perms(0600));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], "Only files are fetched; these folders or links were skipped:\nsub");
    EXPECT_FALSE(fs::exists(docFile.parent_path() / "sub"));
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Transfer OK");

    // A folder named in another script is shown in the document's code page
    // (the one message boxes read), not as its UTF-8 bytes.
    const QString czech = QString::fromUtf8("složka čeština");
    fs::create_directories(fs::path(server.Root()) / czech.toStdString());
    SetOpenDocumentCodePageSource([] { return 1250; });
    d->HypRemoteFiles->Reload();  // lists the new folder
    d->HypRemoteFiles->clearSelection();
    QTreeWidgetItem* folder = d->HypRemoteFiles->findItems(czech, Qt::MatchExactly).value(0);
    ASSERT_NE(folder, nullptr);
    folder->setSelected(true);
    answers.texts.clear();
    d->BdownloadClick();
    SetOpenDocumentCodePageSource({});
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(ToUnicode(answers.texts[0], 1250).toStdString(),
              ("Only files are fetched; these folders or links were skipped:\n" + czech).toStdString());
}

TEST_F(FtpPublishing, DialogAfterPublishingScreenshot) {
    auto d = Open(TFtpMode::PublishHypertext);
    d->resize(1000, 640);
    d->BPubblicaClick();
    ASSERT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
    QApplication::processEvents();
    const fs::path shots = testkit::ArtifactFolder().toStdString();
    const QImage image = d->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QString::fromStdString((shots / "ftp_dialog_published.png").string())));
    // tools/screenshot-ftp-dialog.sh keeps the window up for a picture of the screen.
    if (const int hold = qEnvironmentVariableIntValue("TAVORA_SCREENSHOT_HOLD_MS"); hold > 0) QTest::qWait(hold);
}

// The input boxes and file dialogs a test leaves to this runner: an input
// box takes `text`, a file dialog `file`.
struct ScriptedModal {
    std::string text, file;
    int runs = 0;
    ScriptedModal() {
        SetModalRunner([this](QDialog& d) {
            ++runs;
            if (auto* fd = qobject_cast<QFileDialog*>(&d)) {
                fd->selectFile(QString::fromStdString(file));
                return int(QDialog::Accepted);
            }
            if (auto* edit = d.findChild<QLineEdit*>("ValueEdit")) edit->setText(QString::fromStdString(text));
            return int(QDialog::Accepted);
        });
    }
    ~ScriptedModal() { SetModalRunner({}); }
};

TEST_F(FtpPublishing, ConfigurationPageKeepsNoPasswordInTheClear) {
    {
        auto d = std::make_unique<TFftp>();
        d->Mode = TFtpMode::Configurations;
        WriteProgramString("ftpnet", "NumSelectedConf3", "7");  // beyond the list
        d->show();
        EXPECT_EQ(d->ConfigIndex, 0);
        EXPECT_EQ(d->Tabs->currentWidget(), d->TSconfig);
        EXPECT_FALSE(d->Tabs->isTabVisible(d->Tabs->indexOf(d->TSpubblica)));
        EXPECT_FALSE(d->Epass->isVisible());
        EXPECT_TRUE(d->CBpass->isChecked());
        EXPECT_EQ(d->Epass2->text().toStdString(), Password);
        d->Eserver->setText(" FTP://host.example ");
        d->EBaseDir->setText("docs");
        d->CBpass->setChecked(false);  // unticking forgets the stored one
        d->BOkClick();
    }
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "server"), "host.example");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "BaseDir"), "/docs");
    EXPECT_TRUE(stores.secrets.entries.empty());
    EXPECT_EQ(stores.OptionFile().find(Password), std::string::npos);

    // Without a secret service the box is off and says why.
    stores.secrets.available = false;
    auto d = std::make_unique<TFftp>();
    d->Mode = TFtpMode::Configurations;
    d->show();
    EXPECT_FALSE(d->CBpass->isEnabled());
    EXPECT_FALSE(d->CBpass->isChecked());
    EXPECT_FALSE(d->LabelPassReason->text().isEmpty());
}

TEST_F(FtpPublishing, AddingAndLoadingConfigurations) {
    ScriptedModal modal;
    {
        // A count that is missing lists nothing; the first one added counts 2.
        WriteProgramString("ftpnet", "numConfTot", "");
        auto d = std::make_unique<TFftp>();
        d->Mode = TFtpMode::Configurations;
        d->show();
        EXPECT_EQ(d->CBconfig->count(), 0);
        modal.text = "Added";
        d->BnuovaClick();
        EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "2");
        d->BCancel->click();
    }
    WriteProgramString("ftpnet", "numConfTot", "1");
    WriteProgramString("ftpnet\\0", "nomeConf", "Test");
    auto d = std::make_unique<TFftp>();
    d->Mode = TFtpMode::Configurations;
    d->show();
    modal.text = "Second";
    d->BnuovaClick();
    EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "2");
    EXPECT_EQ(d->ConfigIndex, 1);
    EXPECT_EQ(d->SEtimeout->value(), 30);  // the defaults of an empty number
    EXPECT_EQ(d->Eutente->text().toStdString(), "unknown");

    // "Load...": No fills the current configuration, Yes a new one first.
    const fs::path file = stores.dir / "host.ftpc";
    std::ofstream(file, std::ios::binary)
        << "[ftp settings]\r\nftpserver=loaded.example\r\nport=2121\r\nusername=ann\r\n"
           "password=pw-from-file\r\npasswords=1\r\n";
    modal.file = file.string();
    answers.answers = {idNo};
    d->BloadftpClick();
    EXPECT_EQ(d->ConfigIndex, 1);
    EXPECT_EQ(d->Eserver->text().toStdString(), "loaded.example");
    EXPECT_EQ(d->SEporta->value(), 2121);
    EXPECT_EQ(d->SEtimeout->value(), 60);  // absent: 60
    modal.text = "Third";
    answers.answers = {idYes};
    d->BloadftpClick();
    EXPECT_EQ(d->ConfigIndex, 2);
    EXPECT_EQ(d->CBconfig->count(), 3);
    EXPECT_EQ(d->Eutente->text().toStdString(), "ann");
    d->BOkClick();
    d.reset();
    EXPECT_EQ(ReadProgramString("ftpnet\\2", "server"), "loaded.example");
    EXPECT_EQ(ReadProgramString("ftpnet\\2", "nomeConf"), "Third");
    EXPECT_EQ(stores.secrets.entries["ftpnet\\2"], "pw-from-file");
    EXPECT_EQ(stores.OptionFile().find("pw-from-file"), std::string::npos);

    // "Save..." writes no password.
    auto again = std::make_unique<TFftp>();
    again->Mode = TFtpMode::Configurations;
    again->show();
    modal.file = (stores.dir / "out.txt").string();
    again->BsaveftpClick();
    const std::string saved = ReadFile(stores.dir / "out.txt");
    EXPECT_NE(saved.find("ftpserver=loaded.example"), std::string::npos);  // the last one chosen
    EXPECT_EQ(saved.find("pw-from-file"), std::string::npos);
    EXPECT_EQ(saved.find("password="), std::string::npos);
    EXPECT_EQ(saved.find(Password), std::string::npos);
}

// A server that answers PORT with 502: the folder is no empty folder with
// "no previous release" and a status of success, but a failed listing with
// the server's own reply.
TEST_F(FtpPublishing, ARefusedListingShowsTheServersReply) {
    testkit::FtpTestServer passiveOnly{TAVORA_FTP_SERVER, {"--refuse-port"}};
    ASSERT_GT(passiveOnly.Port(), 0);
    std::ofstream(fs::path(passiveOnly.Root()) / "index.htm") << "x";
    Reconfigure([&](TFtpConfig& c) {
        c.port = std::to_string(passiveOnly.Port());
        c.passive = false;
    });
    auto d = Open(TFtpMode::PublishHypertext);
    const std::string reply = "502 Active mode is not allowed here.";
    EXPECT_EQ(d->RemoteFiles->ListingFailure, reply);
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Listing failed: " + reply);
    const std::string label = d->LabelVersion->text().toStdString();
    EXPECT_NE(label.find(reply), std::string::npos) << label;
    EXPECT_EQ(label.find("Previous release not found"), std::string::npos) << label;
    EXPECT_EQ(d->RxBar->StatusLabel()->text().toStdString(), "Active mode is not allowed here.");
}

// While a listing still runs, every command of the page says that the
// connection is busy instead of doing nothing without a word.
TEST_F(FtpPublishing, ABusyConnectionAnswersEveryCommand) {
    fs::create_directories(fs::path(server.Root()) / "stall");
    Reconfigure([](TFtpConfig& c) { c.baseDir = "/stall"; });
    auto d = std::make_unique<TFftp>();
    d->Mode = TFtpMode::PublishHypertext;
    Export(*d);
    d->show();
    std::vector<std::string> said;
    bool tried = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto log = server.Log();
        if (tried || !d->RxBar->Comm()->Busy || Count(log, "LIST") == 0) return;
        tried = true;
        const std::pair<const char*, QPushButton*> commands[] = {{"Publish", d->BPubblica},
                                                                 {"New folder", d->BNewFolder1},
                                                                 {"Previous directory", d->BUp1},
                                                                 {"Reload", d->BReload}};
        for (const auto& [name, button] : commands) {
            answers.texts.clear();
            button->click();
            said.push_back(std::string(name) + ": " + (answers.texts.empty() ? "" : answers.texts.back()));
        }
        d->RxBar->StopButtonClick();
    });
    poll.start(5);
    d->BconnettiClick();
    poll.stop();
    ASSERT_TRUE(tried);
    const std::string busy = TRvFtpComm::BusyMessage;
    EXPECT_EQ(said, (std::vector<std::string>{"Publish: " + busy, "New folder: " + busy, "Previous directory: " + busy,
                                              "Reload: " + busy}));
    EXPECT_EQ(Count(server.Log(), "MKD"), 0u);
}

// Stop on a listing that never ends: the window says the listing was
// interrupted (in its status and in the bar) and keeps no rows of the earlier
// listing, which would read as the folder's present contents; the version on
// the server is unknown. Reload lists again.
TEST_F(FtpPublishing, AStoppedListingSaysSoAndShowsNoEarlierRows) {
    fs::create_directories(fs::path(server.Root()) / "stall");
    auto d = Open(TFtpMode::PublishHypertext);
    ASSERT_FALSE(d->RemoteFiles->findItems("stall", Qt::MatchExactly).isEmpty());
    // From here on the folder shown lists one line and never ends.
    ASSERT_EQ(d->RxBar->Comm()->ChangeDir("/stall"), 250);
    server.ClearLog();
    bool stopped = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (stopped || !d->RxBar->Comm()->Busy || Count(server.Log(), "LIST") == 0) return;
        stopped = true;
        d->RxBar->StopButtonClick();
    });
    poll.start(5);
    d->BReloadClick();
    poll.stop();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Interrupted by user");
    EXPECT_EQ(d->RxBar->StatusLabel()->text().toStdString(), "Interrupted by user");
    EXPECT_EQ(d->RemoteFiles->topLevelItemCount(), 0);
    EXPECT_NE(d->LabelVersion->text().toStdString().find("unknown"), std::string::npos)
        << d->LabelVersion->text().toStdString();
    // Back in a folder that lists, Reload shows it again.
    ASSERT_EQ(d->RxBar->Comm()->ChangeDir("/"), 250);
    d->BReloadClick();
    EXPECT_FALSE(d->RemoteFiles->findItems("stall", Qt::MatchExactly).isEmpty());
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "");
    EXPECT_NE(d->RxBar->StatusLabel()->text().toStdString(), "Interrupted by user");
}

TEST_F(FtpPublishing, ClosingDuringAListingAsksFirst) {
    for (const int answer : {idNo, idYes}) {
        auto d = std::make_unique<TFftp>();
        d->Mode = TFtpMode::PublishHypertext;
        Export(*d);
        d->show();
        QTimer poll;
        bool asked = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!asked && d->RxBar->Comm()->Busy) {
                asked = true;
                answers.answers = {answer};
                d->reject();
            }
        });
        poll.start(0);
        d->BconnettiClick();
        poll.stop();
        ASSERT_TRUE(asked);
        EXPECT_EQ(answers.texts.back(), "Network operation in progress. Abort?");
        if (answer == idNo) {
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->RemoteFiles->Directory(), "/");  // the listing went on
        } else {
            EXPECT_FALSE(d->isVisible());
        }
    }
}

// Each answer to the save question, and a save that fails: only No (the file
// as it is on disk) and a save that worked go on; a document never saved as a
// file is not published and says so.
TEST_F(FtpPublishing, UnsavedDocumentIsNotPublished) {
    const std::string neverSaved = (stores.dir / "never-saved.okw").string();
    const std::string notSaved = "Publishing cancelled: the hypertext is not saved as a file.";
    struct Case {
        TFtpMode mode;
        std::string document;
        int answer;      // 0: not asked (the whole hypertext's command asked before the window opened)
        bool saveWorks;  // what a Yes's save gives
        std::string status;
        bool sent;
    };
    const Case cases[] = {
        {TFtpMode::PublishHypertext, neverSaved, 0, false, notSaved, false},
        {TFtpMode::PublishPage, neverSaved, idNo, false, notSaved, false},
        {TFtpMode::PublishPage, docFile.string(), idCancel, true, "Interrupted by user", false},
        {TFtpMode::PublishPage, docFile.string(), idYes, false, "Interrupted by user", false},
        {TFtpMode::PublishPage, docFile.string(), idYes, true, "Publishing OK.", true},
        {TFtpMode::PublishPage, docFile.string(), idNo, false, "Publishing OK.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + c.document + " " + std::to_string(c.answer));
        host.Modified = true;
        host.DocumentName = c.document;
        host.SaveAnswer = c.saveWorks;
        host.SaveCalls = 0;
        auto d = Open(c.mode);
        server.ClearLog();
        answers.texts.clear();
        answers.answers.clear();
        if (c.answer) answers.answers.push_back(c.answer);
        d->BPubblicaClick();
        EXPECT_EQ(std::count(answers.texts.begin(), answers.texts.end(), "You must save the file locally first."),
                  c.answer ? 1 : 0);
        EXPECT_EQ(host.SaveCalls, c.answer == idYes ? 1 : 0);
        EXPECT_EQ(d->LabelStatus->text().toStdString(), c.status);
        EXPECT_EQ(!Stored(server.Log()).empty(), c.sent);
        EXPECT_TRUE(d->BPubblica->isEnabled());
    }
}

// Without a secret service: the window opens without a password and asks for
// it instead of failing a connection; a password typed into the box is used
// by Reload and by Publish, and kept (in memory) for the next opening.
TEST_F(FtpPublishing, TypedPasswordIsUsedWithoutASecretService) {
    stores.secrets.available = false;
    TFtpConfig c = ReadFtpConfig(0);
    c.savePass = true;
    ASSERT_FALSE(WriteFtpConfig(0, c, ""));
    std::ofstream(fs::path(server.Root()) / "listed.htm") << "x";
    // The boxes shown, leaving out the note of the lists' timer these tests keep off.
    const auto told = [&] {
        std::vector<std::string> texts;
        for (const auto& t : answers.texts)
            if (t.find("Multitimer") == std::string::npos) texts.push_back(t);
        return texts;
    };
    const struct {
        const char* name;
        bool publish;
    } cases[] = {{"Reload", false}, {"Publish", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        answers.texts.clear();
        server.ClearLog();
        auto d = Open(TFtpMode::PublishHypertext);
        EXPECT_EQ(d->Epass->text().toStdString(), k.publish ? Password : "");
        if (!k.publish) {
            EXPECT_EQ(d->LabelStatus->text().toStdString(), "Insert password!");
            QTest::mouseClick(d->BReload, Qt::LeftButton);  // still none: asked for, nothing sent
            EXPECT_EQ(d->LabelStatus->text().toStdString(), "Insert password!");
            EXPECT_EQ(told(), std::vector<std::string>{});
            EXPECT_TRUE(server.Log().empty());
            d->Epass->setFocus();
            QTest::keyClicks(d->Epass, Password);
            QTest::mouseClick(d->BReload, Qt::LeftButton);
            EXPECT_GT(d->RemoteFiles->topLevelItemCount(), 0);
        } else {
            // The kept password, with the server's address typed anew.
            d->Disconnect();
            d->Tabs->setCurrentWidget(d->TSconfig);
            d->Eserver->setText("localhost");
            d->Tabs->setCurrentWidget(d->TSpubblica);
            QTest::mouseClick(d->BPubblica, Qt::LeftButton);
            EXPECT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
            EXPECT_EQ(d->RxBar->Comm()->Client.HostName, "localhost");
        }
        EXPECT_EQ(told(), std::vector<std::string>{});
        const auto log = server.Log();
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("PASS ") + Password), log.end());
    }
    EXPECT_EQ(stores.OptionFile().find(Password), std::string::npos);
    EXPECT_TRUE(stores.secrets.entries.empty());
}

// Server names that begin with digits or a blank, or beside another file's
// name: each row shows its file's whole name, and every command of the row
// (the replace question, get, rename, delete, opening a folder) acts on that
// file and no other.
TEST_F(FtpPublishing, RowCommandsActOnTheFileTheRowNames) {
    const fs::path root = server.Root(), local = docFile.parent_path();
    const std::map<std::string, std::string> files = {
        {"2024 report.pdf", "dated"}, {"report.pdf", "plain"}, {" lead.txt", "server lead"},
        {"01 Intro.mp3", "intro"},    {"12 Dec.txt", "dec"},   {"Příliš žluťoučký kůň.txt", "server czech"}};
    for (const auto& [name, bytes] : files) std::ofstream(root / name, std::ios::binary) << bytes;
    fs::create_directories(root / "2024 photos");
    std::ofstream(root / "2024 photos" / "in.txt") << "in";
    // A name with a line break: no row for either half of it.
    std::ofstream(root / "cut\nlrwxrwxrwx link", std::ios::binary) << "cut";
    auto d = Open(TFtpMode::TransferFiles);
    TRvFTPlistView& remote = *d->HypRemoteFiles;
    const auto rows = [&] {
        std::set<std::string> names;
        for (int i = 0; i < remote.topLevelItemCount(); ++i)
            names.insert(remote.topLevelItem(i)->text(0).toStdString());
        return names;
    };
    std::set<std::string> expected = {"2024 photos"};
    for (const auto& f : files) expected.insert(f.first);
    ASSERT_EQ(rows(), expected);
    const auto select = [&](const std::string& name) {
        QTreeWidgetItem* row = remote.findItems(QString::fromStdString(name), Qt::MatchExactly).value(0);
        EXPECT_NE(row, nullptr) << name;
        remote.clearSelection();
        if (!row) return static_cast<QTreeWidgetItem*>(nullptr);
        remote.setCurrentItem(row);
        row->setSelected(true);
        return row;
    };

    for (int i = 0; i < remote.topLevelItemCount(); ++i)
        EXPECT_NE(remote.topLevelItem(i)->text(TRvFTPlistView::colType).toStdString(), "Link");

    // publish >: the server's " lead.txt" is replaced only at the user's word.
    std::ofstream(local / " lead.txt", std::ios::binary) << "local lead";
    d->LocalFiles->Reload();
    for (const int answer : {idNo, idYes}) {
        d->LocalFiles->clearSelection();
        QTreeWidgetItem* mine = d->LocalFiles->FindCaption(" lead.txt");
        ASSERT_NE(mine, nullptr);
        mine->setSelected(true);
        answers.texts.clear();
        answers.answers = {answer};
        d->BupLoadClick();
        ASSERT_EQ(answers.texts.size(), 1u) << answer;
        EXPECT_NE(answers.texts[0].find("Replace it?"), std::string::npos) << answers.texts[0];
        EXPECT_EQ(ReadFile(root / " lead.txt"), answer == idYes ? "local lead" : "server lead");
    }
    EXPECT_FALSE(fs::exists(root / "lead.txt"));

    // Each way, the question names the file with all its letters, those the
    // document's code page lacks too.
    const std::string czech = "Příliš žluťoučký kůň.txt";
    std::ofstream(local / czech, std::ios::binary) << "local czech";
    d->LocalFiles->Reload();
    const struct {
        const char* way;
        std::function<void()> run;
    } ways[] = {{"publish >",
                 [&] {
                     d->LocalFiles->clearSelection();
                     QTreeWidgetItem* mine = d->LocalFiles->FindCaption(QString::fromStdString(czech));
                     ASSERT_NE(mine, nullptr);
                     mine->setSelected(true);
                     d->BupLoadClick();
                 }},
                {"< get", [&] {
                     select(czech);
                     d->BdownloadClick();
                 }}};
    for (const auto& way : ways) {
        answers.texts.clear();
        answers.answers = {idNo};
        way.run();
        ASSERT_EQ(answers.texts.size(), 1u) << way.way;
        EXPECT_NE(answers.texts[0].find(czech + " exists"), std::string::npos) << way.way << ": " << answers.texts[0];
    }
    EXPECT_EQ(ReadFile(root / czech), "server czech");
    EXPECT_EQ(ReadFile(local / czech), "local czech");

    // < get fetches the row's own file.
    select("2024 report.pdf");
    d->BdownloadClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(), "Transfer OK");
    EXPECT_EQ(ReadFile(local / "2024 report.pdf"), "dated");
    EXPECT_FALSE(fs::exists(local / "report.pdf"));

    // Rename and delete name the row's file.
    server.ClearLog();
    select("12 Dec.txt")->setText(TRvFTPlistView::colName, "13 Dec.txt");
    EXPECT_EQ(ReadFile(root / "13 Dec.txt"), "dec");
    EXPECT_FALSE(fs::exists(root / "12 Dec.txt"));
    select("2024 report.pdf");
    remote.DeleteSelected();
    EXPECT_FALSE(fs::exists(root / "2024 report.pdf"));
    EXPECT_EQ(ReadFile(root / "report.pdf"), "plain");
    const std::vector<std::string> log = server.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "DELE /2024 report.pdf"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "RNFR /12 Dec.txt"), log.end());
    remote.Reload();
    expected.erase("2024 report.pdf");
    expected.erase("12 Dec.txt");
    expected.insert("13 Dec.txt");
    EXPECT_EQ(rows(), expected);

    // A folder whose name begins with a year opens.
    select("2024 photos");
    remote.DblClick();
    EXPECT_EQ(remote.Directory(), "/2024 photos/");
    EXPECT_EQ(rows(), std::set<std::string>{"in.txt"});
}

// The publishing run reads its version file and compares its shared files
// among files whose names end with theirs: a "2024 " copy beside one is
// another file, and what the server holds is not sent again.
TEST_F(FtpPublishing, APublicationFindsItsFilesAmongLookAlikeNames) {
    const std::string version = VersionFileName(converter.FilePrefix());
    {
        auto d = Open(TFtpMode::PublishHypertext);
        d->BPubblicaClick();
        ASSERT_EQ(d->LabelStatus->text().toStdString(), "Publishing OK.");
        d->BOkClick();
    }
    const fs::path root = server.Root();
    // Look-alikes of other sizes: read as the files they end with, they
    // would make the version unreadable and every page look changed.
    std::ofstream(root / ("2024 " + version), std::ios::binary) << "not a version";
    const std::string style = converter.StyleSheetName(), script = converter.ScriptFileName();
    std::ofstream(root / ("1 " + style), std::ios::binary) << "x";
    std::ofstream(root / (" " + script), std::ios::binary) << "x";
    std::ofstream(root / ("2024 " + PageFile(0)), std::ios::binary) << "x";
    auto d = Open(TFtpMode::PublishHypertext);
    EXPECT_EQ(d->ServerVersion, set->SaveCounter() - 1);
    EXPECT_EQ(d->LabelVersion->text().toStdString(),
              "Release currently on server: " + std::to_string(set->SaveCounter() - 1));
    d->BscegliModificateClick();
    EXPECT_EQ(CheckedRows(*d), 0);
    for (const std::string& name : {"2024 " + version, "1 " + style, " " + script, "2024 " + PageFile(0)})
        EXPECT_FALSE(d->RemoteFiles->findItems(QString::fromStdString(name), Qt::MatchExactly).isEmpty()) << name;
}

// The list and its count show only what the last listing said: a Reload
// that fails, whatever made it fail, leaves no row of the one before, and a
// row deleted leaves the count too.
TEST_F(FtpPublishing, AFailedReloadShowsNoEarlierRows) {
    const fs::path root = server.Root();
    const auto fill = [&] {
        fs::create_directories(root / "sub");
        for (const char* name : {"old.txt", "gone.txt"}) std::ofstream(root / "sub" / name) << name;
    };
    fill();
    Reconfigure([](TFtpConfig& c) { c.baseDir = "/sub"; });
    auto d = Open(TFtpMode::TransferFiles);
    TRvFTPlistView& remote = *d->HypRemoteFiles;
    // "local : server", the rows of each pane.
    const auto countShown = [&] {
        const std::string text = d->LabelNum->text().toStdString();
        return text.substr(text.rfind(' ') + 1);
    };
    ASSERT_EQ(remote.topLevelItemCount(), 2);
    EXPECT_EQ(countShown(), "2");
    QTreeWidgetItem* row = remote.findItems("gone.txt", Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    remote.clearSelection();
    row->setSelected(true);
    remote.DeleteSelected();
    ASSERT_EQ(remote.topLevelItemCount(), 1);
    EXPECT_EQ(countShown(), "1");

    const struct {
        const char* cause;
        std::function<void()> fail;
    } failures[] = {
        {"the folder is gone", [&] { fs::remove_all(root / "sub"); }},
        {"the server is down",
         [&] {
             server.Stop();
             testkit::WaitUntil([&] { return !d->HypRxBar->Comm()->Client.Connected(); });
         }},
    };
    for (const auto& f : failures) {
        fill();
        remote.Reload();
        ASSERT_EQ(remote.topLevelItemCount(), 2) << f.cause;
        ASSERT_EQ(countShown(), "2") << f.cause;
        f.fail();
        remote.Reload();
        EXPECT_EQ(remote.topLevelItemCount(), 0) << f.cause;
        EXPECT_EQ(countShown(), "0") << f.cause;
        EXPECT_FALSE(remote.ListingFailure.empty()) << f.cause;
        EXPECT_EQ(d->LabelStatus->text().toStdString().rfind("Listing failed: ", 0), 0u)
            << f.cause << ": " << d->LabelStatus->text().toStdString();
    }
}

// A "< get" that fails names the file it failed on and what was fetched
// before it; a local folder of the file's name is refused before anything
// is fetched or asked.
TEST_F(FtpPublishing, AFailedGetNamesItsFileAndWhatWasDone) {
    const fs::path root = server.Root(), local = docFile.parent_path();
    for (const char* name : {"a.txt", "b.txt", "fail425.txt", "c.txt"}) std::ofstream(root / name) << name;
    fs::create_directories(local / "c.txt");
    auto d = Open(TFtpMode::TransferFiles);
    TRvFTPlistView& remote = *d->HypRemoteFiles;
    const auto select = [&](std::initializer_list<const char*> names) {
        remote.clearSelection();
        for (const char* name : names) {
            QTreeWidgetItem* row = remote.findItems(name, Qt::MatchExactly).value(0);
            ASSERT_NE(row, nullptr) << name;
            row->setSelected(true);
        }
    };
    select({"a.txt", "b.txt", "fail425.txt"});
    d->BdownloadClick();
    EXPECT_EQ(d->LabelStatus->text().toStdString(),
              "Error: 425 Can't open data connection. (fetching fail425.txt; 2 file(s) fetched before it)");
    EXPECT_EQ(ReadFile(local / "b.txt"), "b.txt");
    EXPECT_FALSE(fs::exists(local / "fail425.txt"));

    server.ClearLog();
    select({"c.txt"});
    answers.texts.clear();
    answers.answers = {idYes};
    d->BdownloadClick();
    for (const std::string& text : answers.texts) EXPECT_EQ(text.find("Replace it?"), std::string::npos) << text;
    const std::string status = d->LabelStatus->text().toStdString();
    EXPECT_EQ(status, "Error: Cannot write " + (local / "c.txt").string() + ": " + std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory(local / "c.txt"));
    EXPECT_EQ(Count(server.Log(), "RETR"), 0u);
}

// A server that takes the connection and never greets is tried once per
// command, and the list shows nothing of it.
TEST_F(FtpPublishing, ASilentServerIsTriedOncePerCommand) {
    testkit::ScriptedPeer peer;
    const std::uint16_t port = peer.Listen({{{0, ""}}, {{0, ""}}, {{0, ""}}, {{0, ""}}});
    Reconfigure([&](TFtpConfig& c) { c.port = std::to_string(port); });
    auto d = Open(TFtpMode::PublishHypertext);
    EXPECT_EQ(peer.Connections(), 1u);
    EXPECT_EQ(d->RemoteFiles->topLevelItemCount(), 0);
    const std::string said = d->LabelStatus->text().toStdString();
    EXPECT_NE(said.find("No answer from the FTP server 127.0.0.1"), std::string::npos) << said;
    d->BReloadClick();
    EXPECT_EQ(peer.Connections(), 2u);
    EXPECT_EQ(d->RxBar->Comm()->StatusText.find("Connected to"), std::string::npos);
}

TEST_F(FtpPublishing, DeletingSeveralLocalFilesAsksOnce) {
    const fs::path folder = docFile.parent_path();
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) std::ofstream(folder / n) << n;
    for (const int answer : {idNo, idYes}) {
        auto d = std::make_unique<TFftp>();
        d->Mode = TFtpMode::TransferFiles;
        d->show();
        d->LocalFiles->clearSelection();
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) d->LocalFiles->FindCaption(n)->setSelected(true);
        answers.texts.clear();
        answers.answers = {answer};
        d->LocalDeleteKey();
        EXPECT_EQ(answers.texts, std::vector<std::string>{"This will delete all elements. Are you sure?"});
        EXPECT_EQ(fs::exists(folder / "b.txt"), answer == idNo);
    }
    EXPECT_TRUE(fs::exists(docFile));
}

}  // namespace
