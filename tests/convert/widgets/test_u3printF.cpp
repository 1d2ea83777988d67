// The print dialog: its options in the option store, the page list commands,
// one job or a job per page, and the page order it stores.
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>

#include "convert/uOKWprint.h"
#include "convert/uPageSetup.h"
#include "convert/widgets/u3printF.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "document/widgets/uOKWorderedTree.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/uTextMeasure.h"
#include "foundation/u3Units.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/PrintTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

// Exercises the print dialog on a three-page hypertext, with fake printers, scripted answers to
// questions and a clock the test moves by hand. Open() builds the dialog on the shared set and
// page setup; the helpers then read the page list and the order tree, or send them synthetic
// clicks and drops. Printed output is checked through the jobs the fake printers collect. Options,
// clock, message responder and timer are global, so SetUp installs them and TearDown takes them
// away again after the dialog is gone.
class PrintDialog : public ::testing::Test {
public:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toUtf8());
        ReopenOptionStore();
        SetMessageResponder(&answers);
        // Fixed so that measurements do not depend on the screen the tests run on.
        ScreenPixelsPerInch = 96;
        InstallPrintMirrors();
        // The pages get the indexes 0, 1 and 2 in this order, and the tests use those numbers
        // directly.
        for (const char* title : {"Home", "Products", "About"}) {
            TOKWtesto* page = testkit::AddPage(set, std::string("<Z S0 >") + title + " text");
            page->SetName(title);
        }
        setup = std::make_unique<TPageSetupDialog>();
        // The clock is replaced before the timer is enabled, so countdowns run on test time and
        // move when a test calls Advance().
        SetClock(&clock);
        SharedTimer().SetEnabled(true);  // the dialog's countdowns run on it
    }
    void TearDown() override {
        // The dialog goes first because it was given pointers to the set, the page setup and the
        // measurer, and its countdowns use the shared timer. The timer is then stopped before the
        // manual clock is withdrawn.
        dialog.reset();
        SharedTimer().SetEnabled(false);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        ReopenOptionStore();
    }
    // Each call replaces the dialog of the previous one, so a reference returned earlier is
    // dangling afterwards. The new dialog is constructed before the old one is destroyed.
    TFprint& Open(TFprint::TMode mode = TFprint::ModePrint) {
        dialog = std::make_unique<TFprint>(
            nullptr, &set, setup.get(), mode, [this] { return editorPage; }, &measurer);
        dialog->show();
        QApplication::processEvents();
        return *dialog;
    }
    // Reads the page index stored with each row, not its caption, so the result does not depend on
    // names or their decoding.
    std::vector<int> Listed() const {
        std::vector<int> pages;
        for (int i = 0; i < dialog->PagScelte->count(); ++i)
            pages.push_back(dialog->PagScelte->item(i)->data(Qt::UserRole).toInt());
        return pages;
    }

    // The captions under the tree's root, in order.
    QStringList Ordered() const {
        QStringList captions;
        // Null when the tree is empty; the loop condition then stops at once and an empty list is
        // returned.
        QTreeWidgetItem* root = dialog->OrderTree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i) captions << root->child(i)->text(0);
        return captions;
    }
    // Returns the first match at any depth, or null when there is none. Once a page is in the
    // order twice, the later node cannot be reached by caption.
    QTreeWidgetItem* Node(const QString& caption) const {
        return dialog->OrderTree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }
    std::int32_t Id(int page) { return set.GetObjectAt(testoHtml, page)->GetId(); }
    // Builds the text the drop targets read: the source's address in decimal, followed by a colon
    // and the comma-separated ids if there are any. Ids "5,6" from address 1000 give "1000:5,6".
    // The caller owns the result and normally hands it to DropAt(), which deletes it.
    static QMimeData* Drag(const char* type, const void* source, const QByteArray& ids = {}) {
        auto* data = new QMimeData;
        QByteArray text = QByteArray::number(reinterpret_cast<quintptr>(source));
        if (!ids.isEmpty()) text += ':' + ids;
        data->setData(type, text);
        return data;
    }
    // Enter, move and drop at `at`; whether the drop was taken.
    static bool DropAt(QWidget* target, QPoint at, QMimeData* data) {
        // The three events go out in the order a real drag gives them, and sendEvent() returns
        // after each has been handled.
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // The events hold the pointer without owning it, so the data is released here and each
        // Drag() result serves for one drop.
        delete data;
        return drop.isAccepted();
    }
    bool DropOnNode(const QString& caption, QMimeData* data) {
        TOKWorderedTree* tree = dialog->OrderTree;
        // visualItemRect() works in viewport coordinates, so the events must go to the viewport
        // and not to the tree itself.
        return DropAt(tree->viewport(), tree->visualItemRect(Node(caption)).center(), data);
    }

    void Click(const QString& caption) {
        TOKWorderedTree* tree = dialog->OrderTree;
        const QRect rect = tree->visualItemRect(Node(caption));
        // Four pixels in from the row's left edge, at mid height, so that the click falls on the
        // row whatever the length of the caption.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 4, rect.center().y()));
    }

    ManualClock clock;
    QTemporaryDir config;
    testkit::ScriptedAnswers answers;
    testkit::FakePrinters printers;
    TFixedTextMeasurer measurer;
    // Declared above the set, which takes its address. Members are destroyed in reverse order, so
    // the set goes before the environment, and the dialog before the page setup and the set.
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    std::unique_ptr<TPageSetupDialog> setup;
    std::unique_ptr<TFprint> dialog;
    std::int32_t editorPage = 1;
};

TEST_F(PrintDialog, OptionsAreReadWhenShownAndOnlySomeAreStored) {
    struct Row {
        const char* option;
        const char* stored;
        bool checked;   // what the dialog shows
        bool persists;  // written back when the dialog closes
    } rows[] = {
        {"printasblack", "1", true, true}, {"allinone", "1", true, true},       {"printsf", "1", true, false},
        {"printsft", "1", true, false},    {"clicprintprev", "0", false, true}, {"anteprintprev", "", true, true},
    };
    for (const Row& r : rows) WriteOptionString(r.option, r.stored);
    // Not a number, so the dialog falls back to 2500. The text must survive unchanged, even after
    // the box is set to 900.
    WriteOptionString("printscale", "abc");
    TFprint& f = Open();
    // Must stay in the same order as the rows above, since both are walked with one index.
    QCheckBox* boxes[] = {f.CBprintcolorasblack, f.CBallinone, f.CBsfondo, f.CBsfondoTab, f.CBprev, f.CBante};
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(boxes[i]->isChecked(), rows[i].checked) << rows[i].option;
    EXPECT_EQ(f.Escale->value(), 2500);
    // Flipping each box makes a written option differ from its stored value, so an option that is
    // wrongly written or wrongly skipped shows up.
    for (QCheckBox* b : boxes) b->setChecked(!b->isChecked());
    f.Escale->setValue(900);
    // Closing by cancel writes the options too; they are not tied to printing.
    f.reject();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // An option that persists now holds the opposite of what was shown: printasblack was
        // checked and becomes "0". One that does not persist keeps its old text: printsf stays "1"
        // although its box was cleared.
        const std::string expected = rows[i].persists ? (rows[i].checked ? "0" : "1") : rows[i].stored;
        EXPECT_EQ(ReadOptionString(rows[i].option), expected) << rows[i].option;
    }
    EXPECT_EQ(ReadOptionString("printscale"), "abc");
    // The next dialog shows the stored values again.
    TFprint& again = Open();
    EXPECT_TRUE(again.CBsfondo->isChecked());
    EXPECT_EQ(again.Escale->value(), 2500);
    EXPECT_FALSE(again.CBprintcolorasblack->isChecked());
}

TEST_F(PrintDialog, PageListCommands) {
    TFprint& f = Open();
    f.BCorrenteClick();
    f.BCorrenteClick();  // already listed: nothing
    // Indexes outside 0 to 2 are ignored without a message, below the range as well as above it.
    f.AddPage(-1);
    f.AddPage(99);
    EXPECT_EQ(Listed(), (std::vector<int>{1}));
    f.AllPagesClick();
    // Page 1 was listed already, yet the result has no second 1 and is in page order.
    EXPECT_EQ(Listed(), (std::vector<int>{0, 1, 2}));
    f.PagScelte->setCurrentRow(0);
    f.MoveSelected(1);
    EXPECT_EQ(Listed(), (std::vector<int>{1, 0, 2}));
    // The current row moves along with the page, which is why the next call takes the same page
    // back up.
    EXPECT_EQ(f.PagScelte->currentRow(), 1);
    f.MoveSelected(-1);
    f.MoveSelected(-1);  // at the top: nothing
    EXPECT_EQ(Listed(), (std::vector<int>{0, 1, 2}));
    f.PagScelte->clearSelection();
    f.PagScelte->item(0)->setSelected(true);
    f.PagScelte->item(2)->setSelected(true);
    // Rows 0 and 2 go in one call. Removing the first must not shift the second out of reach, so
    // page 1 has to be what remains.
    f.DeleteSelected();
    EXPECT_EQ(Listed(), (std::vector<int>{1}));
    f.BtutteClick();
    EXPECT_EQ(Listed(), (std::vector<int>{0, 1, 2}));
}

// The list shows page names as the hypertext's code page reads them.
TEST_F(PrintDialog, PageListShowsNamesInTheHypertextsCodePage) {
    struct Row {
        int fontCharset;
        // Raw bytes as the document stores them. Byte 0x92 is a curly apostrophe under charset 0;
        // under 204 the bytes are Cyrillic letters.
        std::string name;
        QString shown;
    } rows[] = {{0, "Bob\x92s", QString::fromUtf8("Bob’s")},
                {204, "\xCF\xF0\xE8\xE2\xE5\xF2", QString::fromUtf8("Привет")}};
    for (const Row& row : rows) {
        // Charset and name are set before the dialog opens, and the dialog is dropped at the end
        // of the round so that the next one starts with an empty list.
        set.SetFontCharSet(row.fontCharset);
        set.GetObjectAt(testoHtml, 1)->SetName(row.name);
        TFprint& f = Open();
        f.BCorrenteClick();
        ASSERT_EQ(f.PagScelte->count(), 1);
        EXPECT_EQ(f.PagScelte->item(0)->text(), row.shown);
        dialog.reset();
    }
}

// A paper printer prints a job per page unless "all pages at once" is on; a
// printer that writes a file puts every page into that one file.
TEST_F(PrintDialog, PrintsOneJobOrAJobPerPage) {
    const struct {
        const char* printer;
        bool oneJob;
        std::size_t jobs;
    } cases[] = {
        {"Office laser", true, 1}, {"Office laser", false, 3}, {PdfPrinterName, true, 1}, {PdfPrinterName, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + (c.oneJob ? ", one job" : ", a job per page"));
        // A new set of fake printers for each case, so that the job count starts at zero and does
        // not include the jobs of earlier rounds.
        testkit::FakePrinters fresh;
        // Built again while the new fake printers are in place, and before Open() hands its
        // pointer to the dialog.
        setup = std::make_unique<TPageSetupDialog>();
        TPrinterSettings chosen = setup->Printer();
        chosen.device = c.printer;
        ASSERT_TRUE(setup->SelectPrinter(chosen));
        TFprint& f = Open();
        f.BtutteClick();
        f.CBallinone->setChecked(c.oneJob);
        f.BOkClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_TRUE(f.OrderStored());
        ASSERT_EQ(fresh.jobs.size(), c.jobs);
        // Counts pages over all jobs: three jobs of one page and one job of three must both give
        // 3, so a page lost or printed twice fails here even if the job count is right.
        int pages = 0;
        for (const auto& job : fresh.jobs) pages += testkit::PdfPages(job);
        EXPECT_EQ(pages, 3);
        EXPECT_TRUE(f.BOk->isEnabled());
    }
}

// A print that fails writes nothing, drops its job and says why through the
// window that opened the dialog; the next print starts a job of its own.
TEST_F(PrintDialog, AFailedPrintDropsItsJobAndTheNextOneStartsAfresh) {
    TPrinterSettings chosen = setup->Printer();
    chosen.device = PdfPrinterName;
    ASSERT_TRUE(setup->SelectPrinter(chosen));
    // The two ways in report differently. BOkClick() called directly throws to its caller. An
    // exception must not pass through Qt's signal delivery, so the button closes the dialog as
    // rejected and keeps the exception in PrintFailure().
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "the Print button" : "BOkClick");
        // Fails the "write" step alone, as a full disk would; 0 lets the other steps go ahead.
        SetFileStepSeam([](const std::string& step, const std::string&) { return step == "write" ? ENOSPC : 0; });
        TFprint& f = Open();
        f.BtutteClick();
        std::string said;
        if (byButton) {
            f.BOk->click();
            // Stops here when nothing was kept, because rethrowing a null exception pointer is
            // undefined.
            ASSERT_TRUE(f.PrintFailure());
            EXPECT_EQ(f.result(), QDialog::Rejected);
            try {
                std::rethrow_exception(f.PrintFailure());
            } catch (const EPrinterFailure& failure) {
                said = failure.what();
            }
        } else {
            try {
                f.BOkClick();
            } catch (const EPrinterFailure& failure) {
                said = failure.what();
            }
        }
        // The seam is global, so it is removed before the next round and before the print that has
        // to succeed.
        SetFileStepSeam(nullptr);
        EXPECT_NE(said.find("No space left on device writing "), std::string::npos) << said;
        EXPECT_TRUE(printers.jobs.empty());
        EXPECT_FALSE(setup->Device()->Printing());
        EXPECT_TRUE(f.BOk->isEnabled());
    }
    TFprint& f = Open();
    f.BtutteClick();
    f.BOkClick();
    // Exactly one job with three pages: nothing from the two failed attempts was kept or added to
    // it.
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(testkit::PdfPages(printers.jobs[0]), 3);
}

TEST_F(PrintDialog, EmptyListPrintsThePreviewPage) {
    TFprint& f = Open();
    // The preview starts on the editor's page, index 1. With no page listed, that is the page
    // printed.
    ASSERT_EQ(f.Preview->MainPageNumber(), 1);
    f.BOkClick();
    ASSERT_EQ(printers.jobs.size(), 1u);
    const auto words = testkit::PdfWords(printers.jobs[0]);
    EXPECT_TRUE(testkit::FindWord(words, "Products"));
    EXPECT_FALSE(testkit::FindWord(words, "Home"));
}

TEST_F(PrintDialog, PageOrderModeAndTheRebuildQuestion) {
    TFprint& f = Open(TFprint::ModeOrder);
    EXPECT_EQ(f.windowTitle(), "Predefined page order; Chapters; TOC");
    EXPECT_EQ(f.Tabs->count(), 1);
    EXPECT_FALSE(f.BOk->isVisible());
    EXPECT_TRUE(f.Bokey->isVisible());
    for (int answer : {idNo, idYes}) {
        answers.script = {answer};
        // Adds a chapter first, so that the order differs from the plain page list and the rebuild
        // has something to remove.
        f.AddChapter(false);
        // The tree may have no root at this point; after DeleteAndListAll() the root is taken for
        // granted.
        const int before = f.OrderTree->topLevelItemCount() > 0 ? f.OrderTree->topLevelItem(0)->childCount() : 0;
        f.DeleteAndListAll();
        const int after = f.OrderTree->topLevelItem(0)->childCount();
        if (answer == idNo)
            EXPECT_EQ(after, before);
        else
            EXPECT_EQ(after, 3);  // every page in number order, no chapter
    }
    EXPECT_EQ(answers.messages.back(),
              "I will delete all, then I will list all hypertext pages, ordered by number, are you sure?");
    f.BokeyClick();
    // This button stores the order and sends nothing to a printer, unlike BOkClick(), which does
    // both.
    EXPECT_TRUE(f.OrderStored());
    EXPECT_TRUE(printers.jobs.empty());
}

TEST_F(PrintDialog, PagesDragIntoTheOrderAndNodesOntoTheDeleteButton) {
    TFprint& f = Open(TFprint::ModeOrder);
    ASSERT_EQ(Ordered(), (QStringList{"Home", "Products", "About"}));
    // Page 2 comes before page 1 on purpose, to show that the order of the payload is kept and not
    // sorted.
    const QByteArray two = QByteArray::number(Id(2)) + ',' + QByteArray::number(Id(1));
    // Rows of the dialog's page list go in front, in the list's order.
    EXPECT_TRUE(DropOnNode("Products", Drag(ObjectListMimeType, f.PageList, two)));
    // The rows land at the front of the whole order, not before the node they were dropped on:
    // Home was ahead of Products and is now third. Pages already in the order are added again, so
    // three nodes become five.
    EXPECT_EQ(Ordered(), (QStringList{"About", "Products", "Home", "Products", "About"}));
    // Rows of another list, and ids that are no page, add nothing.
    int other = 0;
    DropOnNode("Home", Drag(ObjectListMimeType, &other, two));
    DropOnNode("Home", Drag(ObjectListMimeType, f.PageList, "abc,99999"));
    EXPECT_EQ(Ordered().size(), 5);

    const QPoint middle = f.BdelTOC->rect().center();
    // The tree's payload carries no ids, so the node to delete is the current one: the first
    // About. The later About must stay.
    f.OrderTree->setCurrentItem(f.OrderTree->topLevelItem(0)->child(0));
    // Only a node of this tree is taken by the delete button.
    EXPECT_FALSE(DropAt(f.BdelTOC, middle, Drag(OrderTreeMimeType, &other)));
    EXPECT_FALSE(DropAt(f.BdelTOC, middle, Drag(ObjectListMimeType, f.PageList, two)));
    EXPECT_EQ(Ordered().size(), 5);
    EXPECT_TRUE(DropAt(f.BdelTOC, middle, Drag(OrderTreeMimeType, f.OrderTree)));
    EXPECT_EQ(Ordered(), (QStringList{"Products", "Home", "Products", "About"}));
    EXPECT_FALSE(set.GetObjectAt(testoHtml, 2)->IsFree());  // it only left the order
}

TEST_F(PrintDialog, OrderPreviewFollowsTheTreeOnceTheSelectionRests) {
    TFprint& f = Open(TFprint::ModeOrder);
    TOKWorderedTree* tree = f.OrderTree;
    ASSERT_EQ(f.PreviewOrd->MainPageNumber(), 1);
    Click("Home");
    EXPECT_EQ(tree->currentItem()->text(0), "Home");
    // The delay lies between 400 and 500. The click starts it at 0 and the key restarts it at 400.
    // At 800 nothing has changed, though the first countdown would have ended by then; at 900, 500
    // after the key, the preview moves to page 2.
    clock.Advance(400);
    EXPECT_EQ(f.PreviewOrd->MainPageNumber(), 1);
    QTest::keyClick(tree, Qt::Key_End);  // a key starts the countdown again
    clock.Advance(400);
    EXPECT_EQ(f.PreviewOrd->MainPageNumber(), 1);
    clock.Advance(100);
    EXPECT_EQ(f.PreviewOrd->MainPageNumber(), 2);

    // Nothing follows with "Preview" off, for a node that is no page, or
    // after the Delete key.
    f.CBante->setChecked(false);
    Click("Home");
    clock.Advance(600);
    // Switched on again after the wait, so that the root click and the Delete key are tested with
    // the preview on.
    f.CBante->setChecked(true);
    const QRect root = tree->visualItemRect(tree->topLevelItem(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(root.left() + 4, root.center().y()));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    clock.Advance(600);
    // Makes Products current without a click; the Delete key then removes it from the order while
    // the preview stays put.
    tree->setCurrentItem(Node("Products"));
    QTest::keyClick(tree, Qt::Key_Delete);
    clock.Advance(600);
    EXPECT_EQ(f.PreviewOrd->MainPageNumber(), 2);
    EXPECT_EQ(Ordered(), (QStringList{"Home", "About"}));
}

TEST_F(PrintDialog, NextSlideShowsThePageTheShownPageNames) {
    // Writes the id of the next slide into the page's record. The value is an object id, not an
    // index, hence Id() below.
    auto slide = [this](int page, std::int32_t target) {
        set.GetObjectAt(testoHtml, page)->Rec().Set<rec::page::SlidePage>(target);
    };
    // Page 0 names no successor, page 1 leads to page 2, and page 2 has a well-formed id that
    // matches no page.
    slide(0, -1);
    slide(1, Id(2));
    slide(2, MakeObjectId(testoHtml, 77));  // names a page that does not exist
    TFprint& f = Open();
    ASSERT_EQ(f.PopupPreview->actions().value(0)->text(), "Next slide...");
    ASSERT_EQ(f.Preview->MainPageNumber(), 1);
    f.PopupPreview->actions().value(0)->trigger();
    EXPECT_EQ(f.Preview->MainPageNumber(), 2);
    // From page 2 the target cannot be found, so the preview stays where it is.
    f.NextSlide();
    EXPECT_EQ(f.Preview->MainPageNumber(), 2);
    f.Preview->SetMainPageNumber(0);
    f.NextSlide();
    EXPECT_EQ(f.Preview->MainPageNumber(), 0);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
