// The "Search file" window: file types per mode, the search on a fixture
// tree (level order, one folder, one name), previews, the result, Stop and
// closing while a search runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "dialogs/widgets/u3TrovaFileF.h"
#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/dialogs/FindFileFixture.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/PictureKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

class TrovaFile : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
    }
    void TearDown() override {
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    // A real hypertext in place of a fixture file: one page, its cover.
    static void Hypertext(const std::string& path) {
        TOKWset set;
        set.NewDocument();
        TOKWtesto* page = testkit::AddPage(set, "<Z S0 >The cover page of " + fs::path(path).filename().string());
        set.Header().SetI32(hdr::CoverPage, page->Index());
        ASSERT_TRUE(set.SaveToFile(path, 2, TSaveMode::Copy));
    }
    static void WaitIdle(TFTrovaFile& d) {
        QElapsedTimer guard;
        guard.start();
        while (d.Searching() && guard.elapsed() < 20000) {
            QApplication::processEvents();
            QThread::msleep(1);
        }
        ASSERT_FALSE(d.Searching());
    }
    void Search(TFTrovaFile& d, const std::string& folder) {
        d.FileList->SetDirectory(folder);
        d.BCerca->click();
        WaitIdle(d);
    }
    static void Select(TFTrovaFile& d, const std::string& path) {
        const std::vector<std::string> hits = d.Hits();
        const auto at = std::find(hits.begin(), hits.end(), path);
        ASSERT_NE(at, hits.end()) << path;
        d.FoundFiles->item(int(at - hits.begin()))->setSelected(true);
    }
    std::vector<std::string> Relative(const std::vector<std::string>& paths) const {
        std::vector<std::string> out;
        for (const std::string& p : paths) out.push_back(p.substr(tree.root.size()));
        return out;
    }
    QTemporaryDir config;
    testkit::RecordingResponder responder;
    testkit::FindFileTree tree;
};

TEST_F(TrovaFile, FileTypesAndCaptionsByMode) {
    struct Case {
        TFileSearchMode mode;
        QStringList masks;
        const char* open;
        const char* close;
    };
    const std::vector<Case> cases = {
        {TFileSearchMode::Hypertexts, {"*.OKW", "*.*"}, "&Open", "C&lose"},
        {TFileSearchMode::Images,
         {"*.GIF", "*.JPG;*.JPEG", "*.BMP", "*.PCX", "*.TIF", "*.WMF", "*.EMF", "*.*"},
         "&Ok",
         "&Cancel"},
        {TFileSearchMode::LibrariesAndHypertexts, {"*.CUS", "*.OKW"}, "&Ok", "&Cancel"},
        {TFileSearchMode::HtmlPages, {"*.htm", "*.*"}, "&Ok", "&Cancel"},
        {TFileSearchMode(7), {"*.OKW", "*.*"}, "&Open", "C&lose"},  // the window as designed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TFTrovaFile d;
        d.Mode = c.mode;
        d.show();
        QStringList masks;
        for (int i = 0; i < d.FilterCombo->count(); ++i) masks << d.FilterCombo->itemData(i).toString();
        EXPECT_EQ(masks, c.masks);
        EXPECT_EQ(d.BApri->text(), c.open);
        EXPECT_EQ(d.BChiudi->text(), c.close);
        EXPECT_FALSE(d.BApri->isEnabled());
        EXPECT_TRUE(d.CBsubfolders->isChecked());
        EXPECT_EQ(d.Finder.Filter, c.masks.front().toStdString());
    }
    EXPECT_EQ(TFTrovaFile().FilterCombo->itemText(0), "TAVORA  document (*.okw)");
}

TEST_F(TrovaFile, SearchesTheTreeLevelByLevelOrOneFolder) {
    TFTrovaFile d;
    d.show();
    d.FileList->SetDirectory(tree.root);
    d.BCerca->click();
    EXPECT_TRUE(d.Searching());
    EXPECT_EQ(d.BCerca->text(), "&Stop");
    WaitIdle(d);
    EXPECT_EQ(d.BCerca->text(), "&Search");
    const std::vector<std::string> hits = Relative(d.Hits());
    ASSERT_EQ(hits.size(), 8u);
    for (std::size_t i = 1; i < hits.size(); ++i)
        EXPECT_LE(std::count(hits[i - 1].begin(), hits[i - 1].end(), '/'),
                  std::count(hits[i].begin(), hits[i].end(), '/'))
            << hits[i - 1] << " before " << hits[i];
    EXPECT_EQ(d.Hits().back(), tree.deep);
    // Rows show the middle of a long path left out.
    EXPECT_EQ(d.FoundFiles->item(int(hits.size()) - 1)->text().toStdString(),
              tree.deep.substr(0, 3) + "..." + tree.deep.substr(tree.deep.size() - 26));

    // Without subfolders: the start folder's hits only.
    d.CBsubfolders->setChecked(false);
    d.BCerca->click();
    WaitIdle(d);
    std::vector<std::string> top = Relative(d.Hits());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"B.OKW", "a.okw", "linked.okw"}));

    // One name, typed in another case, through the whole tree.
    d.CBsubfolders->setChecked(true);
    d.RBuno->setChecked(true);
    d.Ename->setText("D.OKW");
    d.BCerca->click();
    WaitIdle(d);
    EXPECT_EQ(Relative(d.Hits()), std::vector<std::string>{"level1/level2/d.okw"});
}

TEST_F(TrovaFile, PreviewsAndTheChosenFile) {
    Hypertext(tree.root + "level1/c.okw");
    tree.Write("level1/lib.cus");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(tree.root + "level1/shot.bmp"), "BMP"));
    TFTrovaFile d;
    d.Mode = TFileSearchMode::LibrariesAndHypertexts;
    d.show();
    d.RBuno->setChecked(true);
    d.Ename->setText("*.okw;*.cus;*.bmp");
    Search(d, tree.root + "level1/");
    EXPECT_FALSE(d.BApri->isEnabled());

    Select(d, tree.root + "level1/c.okw");
    EXPECT_TRUE(d.BApri->isEnabled());
    EXPECT_EQ(d.PreviewedFile(), tree.root + "level1/c.okw");
    EXPECT_EQ(d.PreviewSet().OKWFileName, tree.root + "level1/c.okw");
    EXPECT_TRUE(d.PagePreview->isVisible());
    EXPECT_TRUE(d.PagePreview->IsReadOnly());
    TOKWboxView* cover = d.PagePreview->GetMainPageBox();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->Paragraphs[std::size_t(cover->FirstBodyIndex())]->Text, "The cover page of c.okw");
    EXPECT_FALSE(d.PicturePreview->isVisible());
    EXPECT_EQ(d.LabelFN->text().toStdString(), tree.root + "level1/c.okw");

    Select(d, tree.root + "level1/shot.bmp");
    EXPECT_FALSE(d.PagePreview->isVisible());
    EXPECT_TRUE(d.PicturePreview->isVisible());
    EXPECT_EQ(d.PicturePreview->pixmap().size(), QSize(40, 30));

    Select(d, tree.root + "level1/lib.cus");
    EXPECT_FALSE(d.PagePreview->isVisible());
    EXPECT_FALSE(d.PicturePreview->isVisible());
    EXPECT_TRUE(d.PreviewSet().OKWFileName.empty());

    // A damaged hypertext: the reader says so, the preview stays empty.
    Select(d, tree.root + "level1/Upper.Okw");
    EXPECT_TRUE(d.PreviewSet().OKWFileName.empty());
    EXPECT_FALSE(responder.messages.empty());

    Select(d, tree.root + "level1/c.okw");
    d.BApri->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.ChosenFile, tree.root + "level1/c.okw");
    EXPECT_FALSE(d.isVisible());
}

TEST_F(TrovaFile, CloseChoosesNothingAndTheHomeFolderIsTheDefault) {
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(tree.root + "other"));
    TFTrovaFile d;
    d.show();
    qputenv("HOME", home);
    EXPECT_EQ(d.Finder.Directory, tree.root + "other/");
    EXPECT_EQ(d.FileList->Directory(), tree.root + "other/");
    d.BCerca->click();
    WaitIdle(d);
    EXPECT_EQ(d.Hits(), std::vector<std::string>{tree.root + "other/e.okw"});
    d.FoundFiles->item(0)->setSelected(true);
    d.BChiudi->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(d.ChosenFile.empty());
}

// Holds the search at its second folder until it is told to stop.
void HoldAtSecondFolder(TFTrovaFile& d, std::atomic<int>& folders) {
    d.Finder.OnNewPath = [&folders](TFindFile* f, const std::string&, bool&) {
        if (++folders < 2) return;
        QElapsedTimer guard;
        guard.start();
        while (!f->Cancelled() && guard.elapsed() < 20000) QThread::msleep(1);
    };
}

bool WaitFolders(const std::atomic<int>& folders) {
    QElapsedTimer guard;
    guard.start();
    while (folders.load() < 2 && guard.elapsed() < 20000) QThread::msleep(1);
    return folders.load() >= 2;
}

void Pump() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(1);
    }
}

TEST_F(TrovaFile, StopKeepsTheHitsListed) {
    TFTrovaFile d;
    d.show();
    std::atomic<int> folders{0};
    HoldAtSecondFolder(d, folders);
    d.FileList->SetDirectory(tree.root);
    d.BCerca->click();
    ASSERT_TRUE(WaitFolders(folders));
    // The running search's settings are the worker's: a change waits for
    // the next search.
    d.CBsubfolders->setChecked(false);
    d.FilterCombo->setCurrentIndex(1);
    EXPECT_TRUE(d.Finder.Recurse);
    EXPECT_EQ(d.Finder.Filter, "*.OKW");
    d.BCerca->click();  // "&Stop"
    EXPECT_FALSE(d.Searching());
    EXPECT_EQ(d.BCerca->text(), "&Search");
    std::vector<std::string> hits = Relative(d.Hits());
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<std::string>{"B.OKW", "a.okw", "linked.okw"}));
    Pump();
    EXPECT_EQ(d.Hits().size(), 3u);
    // The next click is a new search with the new settings: every name of
    // the top folder.
    d.Finder.OnNewPath = nullptr;
    d.BCerca->click();
    WaitIdle(d);
    EXPECT_EQ(d.Finder.Filter, "*.*");
    EXPECT_EQ(d.Hits().size(), 6u);
}

TEST_F(TrovaFile, NothingReachesTheWindowAfterItCloses) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        auto d = std::make_unique<TFTrovaFile>();
        d->show();
        std::atomic<int> folders{0};
        HoldAtSecondFolder(*d, folders);
        d->FileList->SetDirectory(tree.root);
        d->BCerca->click();
        ASSERT_TRUE(WaitFolders(folders));
        // The top folder's hits are on their way, not yet delivered.
        if (destroy) {
            d.reset();
            Pump();
            continue;
        }
        d->BChiudi->click();
        EXPECT_FALSE(d->WinThreadFind.Running());
        Pump();
        EXPECT_TRUE(d->Hits().empty());
        EXPECT_EQ(d->BCerca->text(), "&Search");
        EXPECT_FALSE(d->Searching());
    }
}

// A picture of the window for people to look at: the screen's under Xvfb,
// the widget's own rendering otherwise.
// Other dialogs open the window through the runner: caption and a missing
// file's name preset the search; only a confirmed hit changes the file.
TEST_F(TrovaFile, RunnerPresetsTheSearchAndReturnsTheChosenHit) {
    struct Case {
        int result;
        const char* chosen;
        bool expected;
        const char* fileAfter;
    } cases[] = {{QDialog::Accepted, "/found/a.okw", true, "/found/a.okw"},
                 {QDialog::Rejected, "", false, "/old/missing.okw"},
                 {QDialog::Accepted, "", false, "/old/missing.okw"}};
    for (const Case& c : cases) {
        QString title, name;
        bool one = false;
        auto mode = TFileSearchMode(99);
        SetModalRunner([&](QDialog& d) {
            auto& w = static_cast<TFTrovaFile&>(d);
            title = w.windowTitle();
            name = w.Ename->text();
            one = w.RBuno->isChecked();
            mode = w.Mode;
            w.ChosenFile = c.chosen;
            return c.result;
        });
        std::string file = "/old/missing.okw";
        EXPECT_EQ(RunFileSearch(TFileSearchMode::HtmlPages, "Find the page", file, nullptr), c.expected);
        SetModalRunner({});
        EXPECT_EQ(file, c.fileAfter);
        EXPECT_EQ(title, "Find the page");
        EXPECT_EQ(name, "missing.okw");
        EXPECT_TRUE(one);
        EXPECT_EQ(mode, TFileSearchMode::HtmlPages);
    }
}

TEST_F(TrovaFile, Screenshot) {
    Hypertext(tree.root + "a.okw");
    TFTrovaFile d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    Search(d, tree.root);
    Select(d, tree.root + "a.okw");
    testkit::WaitUntilShown(d);
    EXPECT_EQ(d.PreviewedFile(), tree.root + "a.okw");
    const QPixmap shot = testkit::SavePicture(d, "file_search_window.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 300);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
