// The link explorer: the search tab's steps, Stop and kind changes; the
// explore tab's batches from worker threads over a copy, with pages deleted
// and a document replaced while they run; following entries; closing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "dialogs/widgets/u3ricerca.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtagscan.h"
#include "document/widgets/uOKWListView.h"
#include "tests/PictureKit.h"
#include "tests/TestMain.h"
#include "tests/dialogs/widgets/TextToolsKit.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

std::string Ref(const TOKWoggetto* object) { return MakeRefTag(static_cast<std::uint32_t>(object->GetId())); }

class Explorer : public testkit::TextToolsFixture {
protected:
    void SetUp() override {
        TextToolsFixture::SetUp();
        first->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >target" + std::string(1, '\0')));
        for (int i = 0; i < 7; ++i) {
            TOKWtesto* page = testkit::AddPage(set, "<Z S0 >see " + Ref(first));
            page->SetName("Referring " + std::to_string(i));
            referring.push_back(page);
        }
        ShowInEditor(first);
        window = std::make_unique<TFricerca>();
        window->OnDestroyRequest = [this](TFricerca*) { ++destroyRequests; };
    }
    void TearDown() override {
        window.reset();
        TextToolsFixture::TearDown();
    }
    // Runs the event loop until the workers are done and their calls arrived.
    void Settle() {
        window->JoinWorkers();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    int Rows(TOKWListView* list) { return list->topLevelItemCount(); }
    void Select(TOKWListView* list, TOKWoggetto* object) {
        list->clearSelection();
        list->SelectObject(object->GetId());
    }

    std::vector<TOKWtesto*> referring;
    std::unique_ptr<TFricerca> window;
    int destroyRequests = 0;
};

TEST_F(Explorer, ReferringPagesArriveInBatchesOfFiveAndLinksOnce) {
    TOKWoggetto* web = set.NewLinkObject("https://example.org/").release();
    web->SetHypertext(&set);
    web->Register(-1);
    first->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >to " + Ref(second) + Ref(web) + std::string(1, '\0')));
    // The number of referring pages listed after each batch that added some.
    std::vector<int> sizes;
    QObject::connect(window.get(), &TFricerca::BatchDelivered, [&] {
        const int rows = Rows(window->OKWListViewDa);
        if (sizes.empty() ? rows > 0 : rows != sizes.back()) sizes.push_back(rows);
    });
    window->ShowExploreTab();
    window->show();  // the explore tab is out of date: showing it explores
    Settle();
    EXPECT_EQ(window->Lcorrente->text(), "First");
    ASSERT_EQ(Rows(window->OKWListViewDa), 7);
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes.front(), 5) << "the first batch holds five pages";
    EXPECT_EQ(Rows(window->OKWListViewPer), 2);
    EXPECT_FALSE(window->ExploreOutOfDate());

    // Following a link: a page is explored in turn, a web address goes to
    // the link policy, an "ondix:" address to the main window.
    Select(window->OKWListViewPer, web);
    window->NavigateTo(window->OKWListViewPer);
    EXPECT_EQ(host.TestedLinks, std::vector<std::string>{"https://example.org/"});
    web->Rec().SetStr<rec::link::Address>("ondix://other.okw|3");
    window->NavigateTo(window->OKWListViewPer);
    EXPECT_EQ(host.OndixLinks, std::vector<std::string>{"ondix://other.okw|3"});
    Settle();
    Select(window->OKWListViewDa, referring[2]);
    window->NavigateTo(window->OKWListViewDa);
    Settle();
    EXPECT_EQ(editor->MainPageNumber(), referring[2]->Index());
    EXPECT_EQ(window->Lcorrente->text(), "Referring 2");
    EXPECT_EQ(Rows(window->OKWListViewDa), 0);
    EXPECT_EQ(Rows(window->OKWListViewPer), 1) << "the page links to the first page";
}

// Update explores the document as it is in the window: the page shown
// gives its edits (here a link typed to the second page) to the hypertext
// before anything is read, saved or not; so does a search.
TEST_F(Explorer, UpdateSeesTheEditsOfThePageShown) {
    host.OnCommitPage = [&] {
        first->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >to " + Ref(second) + std::string(1, '\0')));
    };
    window->ShowExploreTab();
    window->show();
    Settle();
    EXPECT_EQ(Rows(window->OKWListViewPer), 1);
    EXPECT_GE(host.CommitCalls, 1);

    const int commits = host.CommitCalls;
    window->ShowSearchTab();
    window->UpdateActiveTab();
    Select(window->OKWListViewOgg, first);
    window->StartSearch();
    EXPECT_EQ(host.CommitCalls, commits + 1);
}

TEST_F(Explorer, PagesDeletedOrADocumentLoadedMeanwhileLeaveNoStaleEntry) {
    window->ShowExploreTab();
    window->show();
    window->StartExplore();
    // The workers read their copy; the document changes under them.
    referring[0]->Release();
    referring[6]->Release();
    Settle();
    EXPECT_EQ(Rows(window->OKWListViewDa), 5) << "deleted pages are left out of the batches";

    int delivered = 0;
    QObject::connect(window.get(), &TFricerca::BatchDelivered, [&] { ++delivered; });
    window->StartExplore();
    const std::uint64_t before = window->Generation();
    set.NewDocument();  // what a load does to the hypertext
    window->MarkOutOfDate();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GT(window->Generation(), before);
    EXPECT_EQ(delivered, 0) << "batches of the old document are dropped";
    EXPECT_EQ(Rows(window->OKWListViewDa), 0);
    EXPECT_FALSE(window->WorkersRunning());
    EXPECT_TRUE(window->ExploreOutOfDate() || window->isActiveWindow());
}

TEST_F(Explorer, SearchTabStepsStopsAndEmptiesOnAnotherKind) {
    for (int i = 0; i < 3 * TFricerca::SearchStep; ++i) testkit::AddPage(set, "<Z S0 >x " + Ref(first));
    window->show();
    window->ShowSearchTab();
    window->UpdateActiveTab();
    Select(window->OKWListViewOgg, first);
    QSignalSpy ended(window.get(), &TFricerca::SearchEnded);
    window->StartSearch();
    EXPECT_TRUE(window->Busy());
    EXPECT_TRUE(window->BInterrompi->isVisibleTo(window.get()));
    QCoreApplication::processEvents();  // one step
    window->StopSearch();
    const int kept = Rows(window->OKWListViewTrov);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 3 * TFricerca::SearchStep + 7);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Rows(window->OKWListViewTrov), kept) << "Stop keeps the pages found so far";
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->BInterrompi->isVisibleTo(window.get()));
    EXPECT_EQ(ended.count(), 1);

    // A whole run finds every referring page.
    window->StartSearch();
    ASSERT_TRUE(ended.wait(120000));
    EXPECT_EQ(Rows(window->OKWListViewTrov), 3 * TFricerca::SearchStep + 7);
    Select(window->OKWListViewTrov, referring[3]);
    window->ShowFoundPage(window->OKWListViewTrov);
    EXPECT_EQ(editor->MainPageNumber(), referring[3]->Index());
    EXPECT_TRUE(window->ExploreOutOfDate());

    window->CBtipoRic->setCurrentIndex(3);
    window->KindChosen(3);
    EXPECT_EQ(window->OKWListViewOgg->Objects(), keyword);
    EXPECT_EQ(Rows(window->OKWListViewTrov), 0) << "another kind empties the pages found";
    EXPECT_FALSE(window->BVaiAPag->isVisibleTo(window.get()));

    // A document replaced during a search ends it.
    window->KindChosen(0);
    Select(window->OKWListViewOgg, first);
    window->StartSearch();
    set.NewDocument();
    window->MarkOutOfDate();
    EXPECT_FALSE(window->Busy());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Rows(window->OKWListViewTrov), 0);
}

TEST_F(Explorer, ClosingStopsEverythingAndAsksToBeFreed) {
    window->ShowExploreTab();
    window->show();
    window->StartExplore();
    window->close();
    EXPECT_FALSE(window->WorkersRunning());
    EXPECT_EQ(destroyRequests, 1);
    int delivered = 0;
    QObject::connect(window.get(), &TFricerca::BatchDelivered, [&] { ++delivered; });
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0) << "nothing arrives after the close";
}

}  // namespace
}  // namespace tavora

namespace tavora {
namespace {

TEST_F(Explorer, Screenshot) {
    first->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >to " + Ref(second) + std::string(1, '\0')));
    window->resize(760, 420);
    window->ShowExploreTab();
    window->show();
    Settle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    testkit::WaitUntilShown(*window);
    const bool onScreen = QGuiApplication::platformName() == "xcb";
    const QPixmap shot = testkit::SavePicture(*window, onScreen ? "link_explorer_xcb.png" : "link_explorer.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(Rows(window->OKWListViewDa), 7);
}

}  // namespace
}  // namespace tavora
