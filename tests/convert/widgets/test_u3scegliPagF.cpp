// The page picker: searching by title, adding and removing chosen pages, the
// OK rules and the preview that follows the list.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "convert/widgets/u3scegliPagF.h"
#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "editor/uTextMeasure.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/u3Units.h"
#include "platform/Messages.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Tests the page picker on a hypertext of five titled pages, two of which match the same search
// word. The list on the left, the preview and the list of chosen pages are linked: a selection
// moves the preview, and a page change in the preview moves the selection. The tests act on one of
// them and read the others through Selected(), MainPageNumber() and ChosenPages(). The dialog uses
// the set, the measurer and the editorPage callback, so it is created last and destroyed first.
class PagePicker : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        ScreenPixelsPerInch = 96;
        for (const char* title : {"Home", "Products", "About us", "Product list", "Contact"}) {
            TOKWtesto* page = testkit::AddPage(set, std::string("<Z S0 >") + title);
            page->SetName(title);
            // Keeps the real index of each page, so that the tests can name pages by their
            // position in the title list.
            pages.push_back(page->Index());
        }
        // The first and last pages become cover and contents, so the two buttons that jump there
        // have different targets.
        set.Header().SetAt<std::int32_t>(hdr::CoverPage, pages[0]);
        set.Header().SetAt<std::int32_t>(hdr::ContentsPage, pages[4]);
        dialog = std::make_unique<TFscegliPag>(
            nullptr, &set, [this] { return editorPage; }, &measurer);
        dialog->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        dialog.reset();
        SetMessageResponder(nullptr);
    }
    // Gives the page index of the selected row, or -1 when no object is selected.
    std::int32_t Selected() const {
        TOKWoggetto* o = dialog->OKWListViewPag->GetSelectedObject();
        return o ? o->Index() : -1;
    }

    testkit::RecordingResponder responder;
    TFixedTextMeasurer measurer;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    std::vector<std::int32_t> pages;
    // Read through the callback at the time the dialog asks; -1 until a test names a page.
    std::int32_t editorPage = -1;
    std::unique_ptr<TFscegliPag> dialog;
};

TEST_F(PagePicker, SearchGoesOnAfterTheSelectedRowAndPreviewsTheFind) {
    struct Case {
        std::int32_t from;  // index into pages, -1 none selected
        const char* text;
        std::int32_t expected;  // index into pages, -1 nothing selected
    };
    // Two titles contain "product", at positions 1 and 3. Starting from 1 the search finds 3, and
    // from 3 it wraps round to 1. The lower-case text also shows that case is ignored.
    const Case cases[] = {
        {-1, "product", 1},  // from the first row, any case
        {1, "product", 3},   // the next one after the selection
        {3, "product", 1},   // none later: round to the first
        {-1, "nothing", -1},
    };
    for (const Case& c : cases) {
        // Cleared in each round, because the search starts from the selection and would otherwise
        // depend on the previous case.
        dialog->OKWListViewPag->clearSelection();
        if (c.from >= 0) dialog->OKWListViewPag->SelectObject(pages[c.from]);
        dialog->Esearch->setText(c.text);
        dialog->Search();
        const std::int32_t expected = c.expected >= 0 ? pages[c.expected] : -1;
        EXPECT_EQ(Selected(), expected) << c.text << " from " << c.from;
        // Without a match there is no page to compare, so the preview is checked only after a
        // find.
        if (expected >= 0) {
            EXPECT_EQ(dialog->Preview->MainPageNumber(), expected);
        }
    }
    // F3 searches from anywhere in the window.
    dialog->OKWListViewPag->clearSelection();
    dialog->Esearch->setText("contact");
    // Sent to the dialog itself and not to the search box, so the key has to work without the
    // focus there.
    QTest::keyClick(dialog.get(), Qt::Key_F3);
    EXPECT_EQ(Selected(), pages[4]);
}

TEST_F(PagePicker, AddingKeepsEachPageOnceAndDeleteRemovesTheSelectedRows) {
    // Page 2 is offered twice. The second attempt is dropped, and the result keeps the order of
    // adding: 2, then 0.
    for (int i : {2, 0, 2}) {
        dialog->OKWListViewPag->SelectObject(pages[i]);
        dialog->BAggiungiPagina->click();
    }
    EXPECT_EQ(dialog->ChosenPages(), (std::vector<std::int32_t>{pages[2], pages[0]}));
    EXPECT_EQ(dialog->PagScelte->item(0)->text(), "About us");
    // A double click adds too.
    dialog->OKWListViewPag->SelectObject(pages[4]);
    // Emits the list's signal with its current row, which stands for a double click without
    // needing mouse positions.
    emit dialog->OKWListViewPag->itemDoubleClicked(dialog->OKWListViewPag->currentItem(), 0);
    EXPECT_EQ(dialog->ChosenPages().size(), 3u);
    // The Delete key in the chosen list removes every selected row.
    dialog->PagScelte->item(0)->setSelected(true);
    // Rows 0 and 2 hold pages 2 and 4; page 0, between them, has to survive their removal.
    dialog->PagScelte->item(2)->setSelected(true);
    QTest::keyClick(dialog->PagScelte, Qt::Key_Delete);
    EXPECT_EQ(dialog->ChosenPages(), (std::vector<std::int32_t>{pages[0]}));
    dialog->PagScelte->item(0)->setSelected(true);
    dialog->BCestinaFile->click();
    EXPECT_TRUE(dialog->ChosenPages().empty());
}

TEST_F(PagePicker, OkNeedsAPageAndTakesTheSelectedOneWhenNoneWasAdded) {
    // Nothing anywhere: the window stays open.
    dialog->OKWListViewPag->clearSelection();
    dialog->BOk->click();
    EXPECT_TRUE(dialog->isVisible());
    // Rejected is also 0, so it is the visibility check that shows the dialog was not closed.
    EXPECT_EQ(dialog->result(), 0);
    // A page selected on the left only: that page is the result.
    dialog->OKWListViewPag->SelectObject(pages[3]);
    dialog->BOk->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->ChosenPages(), (std::vector<std::int32_t>{pages[3]}));
}

TEST_F(PagePicker, OkWithTheFocusInTheSearchBoxSearchesInstead) {
    dialog->activateWindow();
    dialog->Esearch->setFocus();
    QApplication::processEvents();
    // The test rests on where the focus is, and some platforms give a window none; it is skipped
    // there, not failed.
    if (!dialog->Esearch->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
    dialog->Esearch->setText("about");
    // With the focus in the box, Ok() runs the search and leaves the dialog open, so a user who
    // presses Enter after typing does not close it.
    dialog->Ok();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Selected(), pages[2]);
}

TEST_F(PagePicker, CancelReturnsNothing) {
    dialog->OKWListViewPag->SelectObject(pages[1]);
    dialog->BAggiungiPagina->click();
    dialog->BCancel->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(PagePicker, PreviewNavigationSelectsThePageShown) {
    dialog->OKWListViewPag->SelectObject(pages[2]);
    EXPECT_EQ(dialog->Preview->MainPageNumber(), pages[2]);
    dialog->Bcover->click();
    EXPECT_EQ(dialog->Preview->MainPageNumber(), pages[0]);
    EXPECT_EQ(Selected(), pages[0]);
    dialog->BSummary->click();
    EXPECT_EQ(Selected(), pages[4]);
    // Changed after the dialog was created, which shows that the button asks the callback when it
    // is clicked.
    editorPage = pages[1];
    dialog->BCurPage->click();
    EXPECT_EQ(dialog->Preview->MainPageNumber(), pages[1]);
    EXPECT_EQ(Selected(), pages[1]);
    // None of these counted as browsing.
    dialog->CBsegna->setChecked(true);
    // The jump comes from the dialog's own button, so nothing is added even with the box ticked.
    dialog->Bcover->click();
    EXPECT_TRUE(dialog->ChosenPages().empty());
}

TEST_F(PagePicker, PagesReachedThroughThePreviewAreAddedWhenAsked) {
    dialog->CBsegna->setChecked(true);
    // A page change the dialog did not make is a followed link.
    dialog->Preview->SetMainPageNumber(pages[3]);
    EXPECT_EQ(Selected(), pages[3]);
    EXPECT_EQ(dialog->ChosenPages(), (std::vector<std::int32_t>{pages[3]}));
    dialog->CBsegna->setChecked(false);
    dialog->Preview->SetMainPageNumber(pages[1]);
    EXPECT_EQ(Selected(), pages[1]);
    // With the box off the selection still follows the preview, but the chosen list keeps its
    // single page.
    EXPECT_EQ(dialog->ChosenPages().size(), 1u);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
