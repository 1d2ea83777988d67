#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "platform/Environment.h"
#include "publish/widgets/u3internetViews.h"
#include "publish/widgets/u3reteF.h"
#include "tests/ArtifactFolder.h"
#include "tests/TestMain.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/publish/OndixServer.h"
#include "tests/publish/PublishFixture.h"

TAVORA_TEST_APPLICATION(QApplication);

using namespace tavora;
namespace fs = std::filesystem;

namespace {

using testkit::OndixAnswers;
using testkit::OndixServer;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The main window as the dialog sees it, with saving and loading recorded.
class Host : public testkit::FakeDialogHost {
public:
    std::function<bool()> OnFileSave;
    std::vector<std::string> Loaded;
    bool FileSave() override { return OnFileSave ? OnFileSave() : false; }
    bool LoadDocument(const std::string& fileName, bool) override {
        Loaded.push_back(fileName);
        return true;
    }
};

// ---- The three controls ----------------------------------------------------------------

struct Views : ::testing::Test {
    OndixServer server;
    OndixAnswers answers;
    TOndix3TxRxBar bar;
    TOndix3ComboBox combo;
    TOndix3ListView list;
    std::vector<std::string> statuses;

    void SetUp() override {
        bar.LinkedOndixCombo = &combo;
        bar.LinkedOndixList = &list;
        combo.LinkedOndixBar = &bar;
        list.LinkedOndixBar = &bar;
        list.OnStatus = [this](QObject*, const std::string& s) { statuses.push_back(s); };
        TOndix3Comm* c = bar.Comm();
        c->SetServer("127.0.0.1");
        c->SetPort(std::to_string(server.port()));
        c->SetUser("bob");
        c->SetCgiUpURL(server.UpUrl());
        c->CgiParseURL = "http://h/r";
        c->Pass = "secret";
    }
    void Publish(const std::string& name, int section = 1) {
        const fs::path file = fs::path(server.root()) / ("local-" + name);
        std::ofstream(file, std::ios::binary) << name;
        bar.Comm()->SelectSection(section);
        ASSERT_EQ(bar.Comm()->PublishFile(1, name, file.string(), name), 200);
    }
    QTreeWidgetItem* Item(const std::string& caption) {
        const auto found = list.findItems(QString::fromStdString(caption), Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(Views, SectionsAndTheirLists) {
    // An index past the sections: both listed, none chosen, the list empty.
    EXPECT_EQ(combo.LoadSections(2), 200);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.Chosen(), -1);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(statuses.back(), "Rights list received.");

    int changes = 0;
    combo.OnSezChange = [&] { ++changes; };
    Publish("b.okw");
    Publish("a.okw");
    Publish("c.txt");
    combo.SelectSection(1);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(list.topLevelItemCount(), 3);
    // By extension at creation, then by name, then by size.
    EXPECT_EQ(list.topLevelItem(0)->text(0), "a.okw");
    EXPECT_EQ(list.topLevelItem(2)->text(0), "c.txt");
    EXPECT_EQ(list.topLevelItem(0)->text(1), "5");
    EXPECT_EQ(list.topLevelItem(0)->text(3), "1");
    EXPECT_EQ(list.StatusText, "Hypertexts list received.");
    list.SortItems(fsType, true);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "c.txt");

    // A user without rights.
    bar.Comm()->SetUser("nobody");
    EXPECT_EQ(combo.LoadSections(0), 200);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(statuses.back(), "On remote system, selected user have no rights Please check the setup.");
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

// Deleting several: a step the server refuses ends the run with its reason,
// an entry leaves the list only when the server took the list without it,
// and "Deletion completed." is said only when every one was.
TEST_F(Views, DeletingSeveralEndsAtTheFirstRefusal) {
    ASSERT_EQ(combo.LoadSections(0), 200);
    for (const char* n : {"a.okw", "b.okw", "c.okw"}) Publish(n);
    combo.SelectSection(1);
    ASSERT_EQ(list.topLevelItemCount(), 3);
    list.selectAll();

    answers.script = {idNo};
    list.DeleteSelected();
    EXPECT_EQ(answers.messages.back().rfind("I'm deleting: ", 0), 0u);
    EXPECT_NE(answers.messages.back().find("... \nAre you sure?\rRemember you can't undo."), std::string::npos);
    EXPECT_EQ(list.topLevelItemCount(), 3);

    // No password: told, nothing asked.
    bar.Comm()->Pass.clear();
    answers.messages.clear();
    list.DeleteSelected();
    EXPECT_EQ(answers.messages, (std::vector<std::string>{"Enter password!"}));
    bar.Comm()->Pass = "secret";

    const std::string others = "\nThe other selected hypertexts were not deleted.";
    struct Case {
        const char* step;  // the command the server refuses
        std::string status;
        std::vector<std::string> listed;  // the server's list afterwards
        std::vector<std::string> stored;  // the files the section keeps
    } cases[] = {
        // The first list is refused: nothing changes.
        {"MPUT lista.html",
         "Hypertexts list upgrade not correctly completed.\nN: refused by the test" + others,
         {"a.okw", "b.okw", "c.okw"},
         {"a.okw", "b.okw", "c.okw"}},
        // a goes; b leaves the list, its file is refused; c stays.
        {"DEL b.okw",
         "Deletion  not correctly completed.\nN: refused by the test\nDeleted before it: a.okw." + others,
         {"c.okw"},
         {"b.okw", "c.okw"}},
        {"", "Deletion completed.", {}, {"b.okw"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        server.Fail(k.step, "N");
        statuses.clear();
        list.selectAll();
        answers.script = {idYes};
        list.DeleteSelected();
        EXPECT_EQ(statuses, (std::vector<std::string>{k.status}));
        std::vector<std::string> listed;
        for (const std::string& e : IndexEntryNamesOf(SplitLines(server.File("sec2/lista.html"))))
            listed.push_back(e.substr(0, e.find('"')));
        EXPECT_EQ(listed, k.listed);
        EXPECT_EQ(list.topLevelItemCount(), static_cast<int>(k.listed.size()));
        std::vector<std::string> stored;
        for (const char* n : {"a.okw", "b.okw", "c.okw"})
            if (server.Exists(std::string("sec2/") + n)) stored.push_back(n);
        EXPECT_EQ(stored, k.stored);
        server.Fail(k.step, "");
    }
}

// A step for an entry another publisher deleted since the list was shown
// says so, instead of the text of the step before it; the entry another
// publisher added meanwhile stays listed.
TEST_F(Views, DeletingAnEntryGoneMeanwhileSaysSo) {
    ASSERT_EQ(combo.LoadSections(0), 200);
    for (const char* n : {"a.okw", "b.okw"}) Publish(n);
    combo.SelectSection(1);
    ASSERT_EQ(list.topLevelItemCount(), 2);
    auto lines = SplitLines(server.File("sec2/lista.html"));
    RemoveIndexEntryFrom(lines, "a.okw");
    AddIndexEntryTo(lines, "z.okw", "<LI>z</A>", "<!=z.okw\"1\"1\"d>");
    server.Put("sec2/lista.html", JoinIndexLines(lines));
    list.selectAll();
    answers.script = {idYes};
    statuses.clear();
    list.DeleteSelected();
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            "Deletion  not correctly completed.\n\"a.okw\" is not in the list of hypertexts on the "
                            "server; it was not deleted.\nThe other selected hypertexts were not deleted."}));
    // b was not reached; z stays listed.
    std::vector<std::string> listed;
    for (const std::string& e : IndexEntryNamesOf(SplitLines(server.File("sec2/lista.html"))))
        listed.push_back(e.substr(0, e.find('"')));
    EXPECT_EQ(listed, (std::vector<std::string>{"b.okw", "z.okw"}));
    EXPECT_EQ(list.topLevelItemCount(), 2);
}

// The list cannot be read again before a deletion: nothing is deleted, and
// that stays the last word, though the list shown after it cannot be read
// either.
TEST_F(Views, ADeletionWhoseListCannotBeReadAgainSaysNothingWasDeleted) {
    ASSERT_EQ(combo.LoadSections(0), 200);
    Publish("a.okw");
    combo.SelectSection(1);
    ASSERT_EQ(list.topLevelItemCount(), 1);
    const std::string before = server.File("sec2/lista.html");
    server.Hostile("lista.html", "cut");
    list.selectAll();
    answers.script = {idYes};
    statuses.clear();
    list.DeleteSelected();
    ASSERT_FALSE(statuses.empty());
    const std::string& told = statuses.back();
    EXPECT_EQ(
        told.rfind("Deletion  not correctly completed.\nThe list of hypertexts on the server could not be read: ", 0),
        0u)
        << told;
    const std::string end = "\n\"a.okw\" was not deleted.";
    EXPECT_TRUE(told.size() > end.size() && told.compare(told.size() - end.size(), end.size(), end) == 0) << told;
    EXPECT_EQ(server.File("sec2/lista.html"), before);
    EXPECT_TRUE(server.Exists("sec2/a.okw"));
}

TEST_F(Views, LongSelectionIsCutAndStopEndsADownload) {
    ASSERT_EQ(combo.LoadSections(0), 200);
    for (int i = 0; i < 12; ++i) Publish("hypertext-with-a-long-name-" + std::to_string(i) + ".okw");
    combo.SelectSection(1);
    list.selectAll();
    answers.script = {idNo};
    list.DeleteSelected();
    const std::string& question = answers.messages.back();
    EXPECT_EQ(question.size(), std::string("I'm deleting: ").size() + 220 + 4 +
                                   std::string("\nAre you sure?\rRemember you can't undo.").size());

    server.Put("sec2/slow.okw", "x");
    server.config()["slowget"] = "slow.okw";
    server.Save();
    bool stopped = false;
    bar.OnStopClick = [&] { stopped = true; };
    // Stopped once the download is under way, however long it takes to start.
    QTimer stopper;
    stopper.setInterval(20);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!bar.Comm()->Busy() || !bar.isVisible()) return;
        stopper.stop();
        bar.StopButtonClick();
    });
    stopper.start();
    TMemoryStream body;
    EXPECT_EQ(bar.Comm()->Download(bar.Comm()->SectionUrl() + "slow.okw", body), 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(bar.Comm()->StatusText(), "Aborted by user");
    EXPECT_TRUE(bar.isHidden());
}

// ---- The dialog ------------------------------------------------------------------------

struct Dialog : ::testing::Test {
    testkit::PublishStores stores;
    OndixServer server;
    OndixAnswers answers;
    Environment env;
    std::unique_ptr<TOKWset> set;
    Host host;
    std::unique_ptr<testkit::HostGuard> guard;
    fs::path docFile;
    QString chosenFolder;  // what the folder dialog answers; empty cancels
    int folderRuns = 0;

    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        env.codePage = 1252;
        env.pixelsPerInch = 96;
        set = std::make_unique<TOKWset>(&env);
        set->NewDocument();
        set->Header().SetStr(hdr::Title, 79, "<!/listaondixtesti><b>");
        docFile = stores.dir / "docs" / "Fixture.okw";
        fs::create_directories(docFile.parent_path());
        ASSERT_TRUE(set->SaveToFile(docFile.string()));
        host.Set = set.get();
        host.DocumentName = docFile.string();
        guard = std::make_unique<testkit::HostGuard>(host);
        WriteProgramString("ondixnet", "numConfTot", "1");
        const std::string c = "ondixnet\\0";
        WriteProgramString(c, "nomeConf", "Test");
        WriteProgramString(c, "server", "127.0.0.1");
        WriteProgramString(c, "port", std::to_string(server.port()));
        WriteProgramString(c, "ondixBaseDir", "templates/");
        WriteProgramString(c, "ondixBaseDir2", "scripts/");
        WriteProgramString(c, "user", "bob");
        WriteProgramString(c, "sezione", "1");
        SetModalRunner([this](QDialog& d) {
            ++folderRuns;
            auto* fd = qobject_cast<QFileDialog*>(&d);
            if (!fd || chosenFolder.isEmpty()) return int(QDialog::Rejected);
            fd->setDirectory(chosenFolder);
            d.accept();
            return fd->result();
        });
    }
    void TearDown() override { SetModalRunner({}); }

    std::unique_ptr<TFrete> Open(TOndixMode mode) {
        auto d = std::make_unique<TFrete>();
        d->Mode = mode;
        d->SetActivePage(TFrete::pagePublish);
        d->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->RightsLoaded; }, 120000));
        return d;
    }
};

TEST_F(Dialog, PublishGetDeleteRoundTrip) {
    auto d = Open(TOndixMode::Publish);
    EXPECT_EQ(d->windowTitle(), "Publish in internet/intranet (with server extensions)");
    EXPECT_EQ(d->Ondix3ComboBox1->Chosen(), 1);
    EXPECT_EQ(d->LabelLiberiCaption->text(), "Used:");
    EXPECT_EQ(d->LabelLiberi->text(), "0 bytes");
    EXPECT_EQ(d->Lindirizzo->text().toStdString(),
              "http://127.0.0.1:" + std::to_string(server.port()) + "/sec2/fixture.htm");

    // No password: told, nothing sent.
    server.ClearLog();
    d->BpubblicaClick();
    EXPECT_EQ(answers.messages.back(), "Insert password!");
    EXPECT_TRUE(server.Commands().empty());

    d->Epass->setText("secret");
    d->BpubblicaClick();
    EXPECT_EQ(d->LabelInfo->text(), "Hypertext published.");
    EXPECT_EQ(server.File("sec2/fixture.okw"), ReadAll(docFile));
    EXPECT_TRUE(server.Exists("sec2/fixture.htm"));
    const std::string index = server.File("sec2/lista.html");
    EXPECT_EQ(IndexEntryNamesOf(SplitLines(index)).size(), 1u);
    EXPECT_NE(index.find("&lt;!/listaondixtesti&gt;&lt;b&gt;</A>"), std::string::npos);
    ASSERT_EQ(d->Ondix3ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(d->LabelLiberi->text().toStdString(), std::to_string(fs::file_size(docFile)) + " bytes");
    EXPECT_TRUE(d->Bpubblica->isEnabled());
    const fs::path shots = testkit::ArtifactFolder().toStdString();
    EXPECT_TRUE(d->grab().toImage().save(QString::fromStdString((shots / "ondix_dialog_published.png").string())));
    // tools/screenshot-ondix-dialog.sh keeps the window up for a picture of the screen.
    if (const int hold = qEnvironmentVariableIntValue("TAVORA_SCREENSHOT_HOLD_MS"); hold > 0) QTest::qWait(hold);
    d->BOkClick();

    // Get mode: Save is byte-identical; a cancelled folder dialog changes nothing.
    auto g = Open(TOndixMode::Get);
    EXPECT_EQ(g->windowTitle(), "Get hypertext from the net");
    EXPECT_FALSE(g->Bpubblica->isVisible());
    g->Ondix3ListView1->topLevelItem(0)->setSelected(true);
    const int runsBefore = folderRuns;
    g->BSalvaClick();
    EXPECT_EQ(folderRuns, runsBefore + 1);
    EXPECT_TRUE(g->BSalva->isEnabled() && g->Ondix3ListView1->isEnabled());
    const fs::path received = stores.dir / "received";
    fs::create_directories(received);
    std::ofstream(received / "fixture.okw") << "older";
    chosenFolder = QString::fromStdString(received.string());
    answers.script = {idNo};
    g->BSalvaClick();
    EXPECT_EQ(ReadAll(received / "fixture.okw"), "older");
    answers.script = {idYes};
    g->BSalvaClick();
    EXPECT_EQ(g->LabelInfo->text(), "File reception OK");
    EXPECT_EQ(ReadAll(received / "fixture.okw"), ReadAll(docFile));
    EXPECT_EQ(ReadProgramString("ondixnet\\0", "directoryGet").rfind(received.string(), 0), 0u);
    // A name with a blank is fetched as well.
    server.Put("sec2/two words.okw", "blank");
    g->Ondix3ListView1->clearSelection();
    auto* blank = new QTreeWidgetItem(g->Ondix3ListView1, QStringList{"two words.okw"});
    blank->setSelected(true);
    // Under a umask that keeps the user's files to himself the new file is his alone.
    const mode_t mask = ::umask(077);
    g->BSalvaClick();
    ::umask(mask);
    EXPECT_EQ(ReadAll(received / "two words.okw"), "blank") << g->LabelInfo->text().toStdString();
    EXPECT_EQ(fs::status(received / "two words.okw").permissions(), fs::perms(0600));
    fs::remove(received / "two words.okw");
    delete blank;
    g->Ondix3ListView1->topLevelItem(0)->setSelected(true);
    // A failed fetch leaves the old file and no partial one.
    fs::remove(fs::path(server.root()) / "sec2" / "fixture.okw");
    answers.script = {idYes};
    g->BSalvaClick();
    EXPECT_EQ(ReadAll(received / "fixture.okw"), ReadAll(docFile));
    EXPECT_EQ(std::distance(fs::directory_iterator(received), fs::directory_iterator()), 1);
    EXPECT_TRUE(g->ReceivedFile.empty());

    // Delete through the list.
    g->Epass->setText("secret");
    g->Ondix3ListView1->topLevelItem(0)->setSelected(true);
    g->Ondix3ListView1->setFocus();
    answers.script = {idYes};
    QTest::keyClick(g->Ondix3ListView1, Qt::Key_Delete);
    EXPECT_EQ(g->Ondix3ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(server.File("sec2/lista.html").find("fixture.okw"), std::string::npos);
    g->BOkClick();
}

// Another publisher lists a hypertext after the window has shown the
// section: publishing and deleting from the window keep its entry, as each
// changes only its own in the list the server holds then.
TEST_F(Dialog, AnEntryListedSinceTheWindowOpenedStaysListed) {
    server.Put("sec2/lista.html", BuiltInIndexTemplate());
    auto d = Open(TOndixMode::Publish);
    ASSERT_EQ(d->Ondix3ListView1->topLevelItemCount(), 0);
    auto listed = [&] {
        std::vector<std::string> names;
        for (const std::string& e : IndexEntryNamesOf(SplitLines(server.File("sec2/lista.html"))))
            names.push_back(e.substr(0, e.find('"')));
        return names;
    };
    auto addElsewhere = [&](const std::string& name) {
        auto lines = SplitLines(server.File("sec2/lista.html"));
        AddIndexEntryTo(lines, name, "<LI>" + name + "</A>", "<!=" + name + "\"1\"1\"d>");
        server.Put("sec2/lista.html", JoinIndexLines(lines));
        server.Put("sec2/" + name, "x");
    };
    addElsewhere("theirs.okw");
    d->Epass->setText("secret");
    d->BpubblicaClick();
    EXPECT_EQ(d->LabelInfo->text(), "Hypertext published.");
    EXPECT_EQ(listed(), (std::vector<std::string>{"theirs.okw", "fixture.okw"}));
    EXPECT_EQ(d->Ondix3ListView1->topLevelItemCount(), 2);

    addElsewhere("later.okw");
    d->Ondix3ListView1->clearSelection();
    for (int i = 0; i < d->Ondix3ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = d->Ondix3ListView1->topLevelItem(i);
        item->setSelected(item->text(0) == "fixture.okw");
    }
    answers.script = {idYes};
    d->Ondix3ListView1->DeleteSelected();
    EXPECT_EQ(listed(), (std::vector<std::string>{"theirs.okw", "later.okw"}));
    EXPECT_FALSE(server.Exists("sec2/fixture.okw"));
    EXPECT_EQ(d->Ondix3ListView1->topLevelItemCount(), 2);
    d->BOkClick();
}

TEST_F(Dialog, TheCurrentFileIsNamedAsTheFileSystemSpellsIt) {
    const fs::path named = stores.dir / "docs" / "Résumé.okw";
    fs::copy_file(docFile, named);
    host.DocumentName = named.string();
    auto d = Open(TOndixMode::Publish);
    EXPECT_EQ(d->LabelIp->text(), "Current hypertext:" + QString::fromStdString(named.string()) + " (" +
                                      QString::number(fs::file_size(named)) + " bytes)");
}

TEST_F(Dialog, AModifiedDocumentIsSavedFirst) {
    auto d = Open(TOndixMode::Publish);
    d->Epass->setText("secret");
    // Modified, not saved when asked, and no file: nothing goes out.
    host.Modified = true;
    host.DocumentName = (stores.dir / "Untitled.okw").string();
    int saves = 0;
    host.OnFileSave = [&] {
        ++saves;
        return false;
    };
    server.ClearLog();
    answers.script = {idNo};
    d->BpubblicaClick();
    EXPECT_EQ(answers.messages.back(), "You must save the file locally first.");
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(server.Commands().empty());
    EXPECT_TRUE(d->Bpubblica->isEnabled());

    // Yes saves first and then publishes the saved file.
    host.OnFileSave = [&] {
        ++saves;
        host.DocumentName = docFile.string();
        host.Modified = false;
        return true;
    };
    answers.script = {idYes};
    d->BpubblicaClick();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(d->LabelInfo->text(), "Hypertext published.");
}

// Whatever ends a publication early, Stop or closing the window, the
// server's list names only files that are there, and the status line says
// what the server holds. The server keeps each request named here without
// an answer until the client goes.
TEST_F(Dialog, APublicationEndedEarlyLeavesTheListNamingOnlyFilesThatAreThere) {
    const std::string reload = "\nPress \"Reload\" to read the sections again.";
    struct Case {
        const char* hung;
        bool close;        // the window is closed (No, then Yes to the question), not stopped
        std::string info;  // the status line afterwards
        bool sent;         // the hypertext's file is on the server
    } cases[] = {
        {"MPUT fixture.okw", false,
         "Interrupted by user. The list of hypertexts on the server was not changed." + reload, false},
        {"MPUT fixture.okw", true, "", false},
        {"MPUT lista.html", false,
         "Interrupted by user. The hypertext's files were sent; the server may or may not have taken its new list." +
             reload,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.hung) + (k.close ? ", closed" : ", stopped"));
        auto d = Open(TOndixMode::Publish);
        d->Epass->setText("secret");
        server.Fail(k.hung, "hang");
        server.ClearLog();
        std::vector<std::string> questions;
        // Once the server holds the request, however long it takes to come.
        QTimer stopper;
        stopper.setInterval(20);
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            const std::vector<std::string> sent = server.Commands();
            if (std::find(sent.begin(), sent.end(), k.hung) == sent.end()) return;
            stopper.stop();
            if (!k.close) {
                d->RxBar->StopButtonClick();
                return;
            }
            // No keeps the window and its work; Yes stops it and closes.
            answers.script = {idNo};
            d->reject();
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(d->RxBar->Comm()->Busy());
            answers.script = {idYes};
            d->reject();
        });
        stopper.start();
        answers.messages.clear();
        d->BpubblicaClick();
        for (const std::string& entry : IndexEntryNamesOf(SplitLines(server.File("sec2/lista.html")))) {
            const std::string name = entry.substr(0, entry.find('"'));
            EXPECT_TRUE(server.Exists("sec2/" + name)) << name;
        }
        EXPECT_EQ(server.File("sec2/lista.html").find("fixture.okw"), std::string::npos);
        EXPECT_EQ(server.Exists("sec2/fixture.okw"), k.sent);
        if (k.close) {
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(answers.messages, (std::vector<std::string>{"Network operation in progress. Abort?",
                                                                  "Network operation in progress. Abort?"}));
        } else {
            EXPECT_EQ(d->LabelInfo->text().toStdString(), k.info);
            EXPECT_TRUE(d->Bpubblica->isEnabled());
            EXPECT_TRUE(answers.messages.empty());
        }
        server.Fail(k.hung, "");
    }
}

// Save takes a body only whole: the local file is replaced by a complete
// download or stays as it was, and the status line says which.
TEST_F(Dialog, HostileDownloadsLeaveTheLocalFileAlone) {
    auto g = Open(TOndixMode::Get);
    g->DownloadLimit = 200000;
    const fs::path received = stores.dir / "received";
    fs::create_directories(received);
    chosenFolder = QString::fromStdString(received.string());
    const std::string body(1000, 'b');
    // Only the answer that stalls is meant to run out of time: it is given a
    // second, the others far more than a busy machine takes for them.
    const struct {
        const char* how;
        int timeoutMs;
        bool replaced;
        const char* label;
    } rows[] = {
        {"short", 300000, false, "The answer from 127.0.0.1 ended after 1000 of the 100000 bytes it announced"},
        {"long", 300000, true, "File reception OK"},
        {"endless", 300000, false, "The answer is longer than 200000 bytes"},
        {"stall", 1000, false, "The server 127.0.0.1 did not end its answer in 1 s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        g->RxBar->Comm()->TimeoutMs = row.timeoutMs;
        const std::string name = std::string(row.how) + ".okw";
        server.Put("sec2/" + name, body);
        server.Hostile(name, row.how);
        std::ofstream(received / name) << "older";
        g->Ondix3ListView1->clear();
        (new QTreeWidgetItem(g->Ondix3ListView1, QStringList{QString::fromStdString(name)}))->setSelected(true);
        answers.script = {idYes};
        g->BSalvaClick();
        EXPECT_EQ(ReadAll(received / name), row.replaced ? body : "older");
        EXPECT_EQ(g->LabelInfo->text().toStdString(), row.label);
        EXPECT_TRUE(g->BSalva->isEnabled());
    }
    // Nothing but the files themselves: no partial file left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(received), fs::directory_iterator()), 4);

    // A name that would leave the folder: told, and the last success is not
    // left standing on the status line.
    g->Ondix3ListView1->clear();
    (new QTreeWidgetItem(g->Ondix3ListView1, QStringList{"../evil.okw"}))->setSelected(true);
    g->BSalvaClick();
    const std::string refused = g->LabelInfo->text().toStdString();
    EXPECT_EQ(refused.rfind("Error writing file " + received.string(), 0), 0u) << refused;
    EXPECT_EQ(refused.substr(refused.size() - 12), "/../evil.okw");
    EXPECT_FALSE(fs::exists(stores.dir / "evil.okw"));
}

// Stop during a download that hangs leaves no section, no list and no quota
// on screen, and Save cannot build an address without a section.
TEST_F(Dialog, StopDuringAStalledDownloadEmptiesTheWindow) {
    auto g = Open(TOndixMode::Get);
    server.Put("sec2/hang.okw", std::string(1000, 'h'));
    server.Hostile("hang.okw", "stall");
    const fs::path received = stores.dir / "received";
    fs::create_directories(received);
    chosenFolder = QString::fromStdString(received.string());
    (new QTreeWidgetItem(g->Ondix3ListView1, QStringList{"hang.okw"}))->setSelected(true);
    ASSERT_FALSE(g->LabelLiberi->text().isEmpty());
    QTimer stopper;
    stopper.setInterval(20);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!g->RxBar->Comm()->Busy() || !g->RxBar->isVisible()) return;
        stopper.stop();
        g->RxBar->StopButtonClick();
    });
    stopper.start();
    g->BSalvaClick();
    EXPECT_EQ(g->Ondix3ComboBox1->count(), 0);
    EXPECT_EQ(g->Ondix3ComboBox1->Chosen(), -1);
    EXPECT_EQ(g->Ondix3ListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(g->LabelLiberi->text().isEmpty());
    EXPECT_TRUE(g->LabelQuota->text().isEmpty());
    EXPECT_EQ(g->LabelInfo->text(), "Interrupted by user\nPress \"Reload\" to read the sections again.");
    EXPECT_FALSE(fs::exists(received / "hang.okw"));
    EXPECT_TRUE(g->BSalva->isEnabled());

    // An item still selected somehow: nothing is fetched from a bare name.
    (new QTreeWidgetItem(g->Ondix3ListView1, QStringList{"other.okw"}))->setSelected(true);
    const int runs = folderRuns;
    g->BSalvaClick();
    EXPECT_EQ(folderRuns, runs);
    EXPECT_EQ(answers.messages.back(), "No section chosen. Press \"Reload\" to read the sections again.");

    // Reload brings the sections back.
    g->BReloadClick();
    EXPECT_EQ(g->Ondix3ComboBox1->count(), 2);
}

// Choosing a section reads its index once, for the list and the quota. The
// index hangs and the read is stopped: no figure is written for a section
// no longer chosen.
TEST_F(Dialog, StopWhileTheIndexHangsLeavesNoQuota) {
    WriteProgramString("ondixnet\\0", "timeout", "1");
    server.Put("sec2/lista.html", BuiltInIndexTemplate());
    server.Hostile("lista.html", "stall");
    auto d = std::make_unique<TFrete>();
    d->Mode = TOndixMode::Publish;
    d->SetActivePage(TFrete::pagePublish);
    QTimer stopper;
    stopper.setInterval(20);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // The sections are in: what runs now is the index read.
        if (!d->RxBar->Comm()->Busy() || d->Ondix3ComboBox1->count() == 0) return;
        stopper.stop();
        d->RxBar->StopButtonClick();
    });
    stopper.start();
    d->show();
    testkit::WaitUntil([&] { return !stopper.isActive() && !d->RxBar->Comm()->Busy(); });
    EXPECT_FALSE(d->RightsLoaded);
    EXPECT_EQ(d->Ondix3ComboBox1->count(), 0);
    EXPECT_TRUE(d->LabelLiberi->text().isEmpty()) << d->LabelLiberi->text().toStdString();
    EXPECT_TRUE(d->Lindirizzo->text().isEmpty());
    EXPECT_EQ(d->LabelInfo->text(), "Interrupted by user\nPress \"Reload\" to read the sections again.");
}

// A list that cannot be read, whatever the reason, is no empty section: the
// window says so, shows no free space, and Publish writes nothing. Each
// command reads it once, however many figures need it.
TEST_F(Dialog, AnIndexThatCannotBeReadIsToldAndReadOncePerCommand) {
    WriteProgramString("ondixnet\\0", "timeout", "1");
    // Reload chooses the first section, the window opens on the second.
    for (const char* section : {"sec1/", "sec2/"})
        server.Put(std::string(section) + "lista.html", BuiltInIndexTemplate());
    server.Hostile("lista.html", "drip");
    auto d = Open(TOndixMode::Publish);
    EXPECT_EQ(server.Gets("sec2/lista.html"), 1);
    EXPECT_EQ(d->LabelLiberi->text(), "unknown: the list could not be read");
    d->Epass->setText("secret");
    const std::string unreadable = "The list of hypertexts on the server could not be read: ";
    const struct {
        const char* how;
        const char* cause;
    } rows[] = {
        {"drip", "The server 127.0.0.1 did not end its answer in 1 s"},
        {"stall", "The server 127.0.0.1 did not end its answer in 1 s"},
        {"cut", "The answer from 127.0.0.1 ended after "},
    };
    int gets = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        server.Hostile("lista.html", row.how);
        d->BReloadClick();
        EXPECT_EQ(server.Gets("sec1/lista.html") - gets, 1);
        gets = server.Gets("sec1/lista.html");
        EXPECT_EQ(d->Ondix3ListView1->topLevelItemCount(), 0);
        EXPECT_EQ(d->LabelLiberi->text(), "unknown: the list could not be read");
        EXPECT_TRUE(d->LabelQuota->text().isEmpty());
        const std::string info = d->LabelInfo->text().toStdString();
        EXPECT_EQ(info.rfind(unreadable + row.cause, 0), 0u) << info;

        answers.messages.clear();
        d->BpubblicaClick();
        EXPECT_EQ(server.Gets("sec1/lista.html") - gets, 1);
        gets = server.Gets("sec1/lista.html");
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].rfind(unreadable + row.cause, 0), 0u) << answers.messages[0];
        EXPECT_EQ(d->LabelLiberi->text(), "unknown: the list could not be read");
        EXPECT_TRUE(server.Commands().empty());
        EXPECT_EQ(server.File("sec1/lista.html"), BuiltInIndexTemplate());
    }
}

// A connection dropped while publishing is told; the overwrite question is
// not covered by the transfer bar.
TEST_F(Dialog, DroppedPublishIsToldAndTheQuestionIsNotCovered) {
    auto d = Open(TOndixMode::Publish);
    d->Epass->setText("secret");
    d->BpubblicaClick();
    ASSERT_EQ(d->LabelInfo->text(), "Hypertext published.");
    server.Fail("MPUT fixture.okw", "drop");
    std::vector<bool> barShown;
    answers.onMessage = [&](const MessageRequest&) { barShown.push_back(d->RxBar->isVisible()); };
    answers.script = {idYes};
    d->BpubblicaClick();
    answers.onMessage = nullptr;
    ASSERT_GE(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[answers.messages.size() - 2], "Hypertext already exists. Overwrite?");
    EXPECT_FALSE(barShown[barShown.size() - 2]);
    const std::string dropped =
        "The server 127.0.0.1 closed the connection without an answer\n"
        "The list of hypertexts on the server was not changed.";
    EXPECT_EQ(answers.messages.back(), dropped);
    EXPECT_EQ(d->LabelInfo->text().toStdString(), dropped);
    EXPECT_TRUE(d->Bpubblica->isEnabled());
}

TEST_F(Dialog, PasswordChecksAndChange) {
    auto d = Open(TOndixMode::Publish);
    d->SetActivePage(TFrete::pagePassword);
    struct Case {
        const char* old;
        const char* fresh;
        const char* again;
        const char* message;
    };
    const Case cases[] = {
        {"", "newpass1", "newpass1", "Insert password!"},
        {"secret", "abcd", "abcd", "Too short!"},
        {"secret", "newpass1", "newpass2",
         "There's something wrong: the two passwords\rare different! Please check and retry."},
        {"secret", "secret", "secret", "New password is the same than older one!\r Please check and retry."},
    };
    server.ClearLog();
    for (const Case& c : cases) {
        d->Epass->setText(c.old);
        d->Enuova->setText(c.fresh);
        d->Enuova1->setText(c.again);
        d->BchPassClick();
        EXPECT_EQ(answers.messages.back(), c.message);
        EXPECT_TRUE(d->BchPass->isEnabled());
    }
    EXPECT_TRUE(server.Commands().empty());

    d->Epass->setText("wrong");
    d->Enuova->setText("newpass1");
    d->Enuova1->setText("newpass1");
    d->BchPassClick();
    EXPECT_EQ(d->LabelInfo->text(), "Problems while changing password.");
    EXPECT_EQ(answers.messages.back(), "Problems while changing password.\nN: password");

    d->Epass->setText("secret");
    d->BchPassClick();
    EXPECT_EQ(d->LabelInfo->text(), "Password changed.");
    EXPECT_EQ(server.Password("bob"), "newpass1");
}

TEST_F(Dialog, UnknownUserAndConfigurations) {
    WriteProgramString("ondixnet\\0", "user", "unknown");
    auto d = std::make_unique<TFrete>();
    d->show();
    // The rights timer has had its tick once it stops: the unknown user was
    // seen then, and the server was not asked.
    ASSERT_TRUE(d->TimerGUR->isActive());
    testkit::WaitUntil([&] { return !d->TimerGUR->isActive(); });
    EXPECT_FALSE(d->RightsLoaded);
    EXPECT_EQ(d->LabelInfo->text(), "Waiting for user rights from server.");
    EXPECT_TRUE(server.Log().empty());
    // Nor is it asked while no user is named at all.
    d->Eutente->clear();
    d->TimerTick();
    EXPECT_FALSE(d->RightsLoaded);
    EXPECT_TRUE(server.Log().empty());

    // A new configuration starts from the defaults; Close stores the choice.
    std::vector<std::string> asked;  // the caption and the prompt of each box
    SetModalRunner([&asked](QDialog& dialog) {
        asked.push_back(dialog.windowTitle().toStdString());
        if (auto* label = dialog.findChild<QLabel*>()) asked.push_back(label->text().toStdString());
        if (auto* e = dialog.findChild<QLineEdit*>("ValueEdit")) e->setText("Second");
        dialog.accept();
        return int(QDialog::Accepted);
    });
    d->BnuovaClick();
    EXPECT_EQ(asked, (std::vector<std::string>{"Publish in internet/intranet (with server extensions)",
                                               "Name of the new configuration:"}));
    // Renaming asks in the same box; cancelled, nothing changes.
    asked.clear();
    SetModalRunner([&asked](QDialog& dialog) {
        asked.push_back(dialog.windowTitle().toStdString());
        if (auto* label = dialog.findChild<QLabel*>()) asked.push_back(label->text().toStdString());
        return int(QDialog::Rejected);
    });
    d->BrinominaClick();
    EXPECT_EQ(asked, (std::vector<std::string>{"Publish in internet/intranet (with server extensions)",
                                               "New name for the configuration \"Second\":"}));
    EXPECT_EQ(d->CBconfig->count(), 2);
    EXPECT_EQ(d->Eserver->text(), "server.example");
    EXPECT_EQ(d->EondixBaseDir->text(), "/scripts/cgi-ondix/");
    EXPECT_EQ(ReadProgramString("ondixnet", "numConfTot"), "2");
    d->BOkClick();
    EXPECT_EQ(ReadProgramString("ondixnet", "numSelectedConf"), "1");
    EXPECT_EQ(ReadProgramString("ondixnet\\1", "nomeConf"), "Second");
    EXPECT_EQ(ReadProgramString("ondixnet\\0", "server"), "127.0.0.1");
    // No password anywhere in the store.
    EXPECT_EQ(stores.OptionFile().find("secret"), std::string::npos);
}

}  // namespace
