// The keywords window on a page's working copy, the summary and symbol
// windows, and the word count.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>

#include "dialogs/uKeywordTools.h"
#include "dialogs/widgets/u3index.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "dialogs/widgets/u3wordcount.h"
#include "document/uOKWrecord.h"
#include "document/widgets/uOKWListView.h"
#include "document/widgets/uOKWorderedTree.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/CodePage.h"
#include "tests/TestMain.h"
#include "tests/dialogs/widgets/TextToolsKit.h"

namespace tavora {
namespace {

// Sets the keyword slots to -1, the mark of an empty slot. The slots are 32-bit integers side by
// side, so slot s lies 4 * s bytes past KeywordsOffset; slot 3 is at offset + 12.
void NoKeywords(TOKWoggetto& page) {
    for (int s = 0; s < rec::page::KeywordSlots; ++s)
        page.Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * s, -1);
}

// Two stored pages, two global keywords and a window on the working copy of the first page. Green
// starts on the second page only and blue on none. The working copy is a separate object from
// first, so a test must change working to see what the window shows. The summary and word count
// tests below use the same two pages.
class Keywords : public testkit::TextToolsFixture {
protected:
    void SetUp() override {
        TextToolsFixture::SetUp();
        NoKeywords(*first);
        NoKeywords(*second);
        green = testkit::Add<TOKWoggetto>(set, keyword, "green");
        blue = testkit::Add<TOKWoggetto>(set, keyword, "blue");
        // Pages refer to keywords by index, while the lists select them by id. The two numbers are
        // not interchangeable.
        AddKeywordToPage(*second, green->Index());
        ShowInEditor(first);
        // The window edits this copy, which the editor holds while the page is shown; it exists
        // only after ShowInEditor.
        working = editor->GetShownPages().front()->WorkText;
        ASSERT_NE(working, nullptr);
        window.show();
        window.SetPage(working);
    }
    QStringList PageList() {
        QStringList names;
        for (int i = 0; i < window.KeyList->count(); ++i) names << window.KeyList->item(i)->text();
        return names;
    }
    // Selecting a row from code does not run the click handler, so the handler is called by hand.
    // It makes the keyword the filter of the pages list.
    void Choose(TOKWoggetto* word) {
        window.OKWListViewKW->SelectObject(word->GetId());
        window.OKWListViewKWClick();
    }
    TOKWoggetto *green = nullptr, *blue = nullptr;
    // Belongs to the editor's shown page. The pointer is dead once the editor moves to another
    // page.
    TOKWtesto* working = nullptr;
    TFKeywords window;
};

TEST_F(Keywords, AddingToThePageKeepsItUniqueAndWithinTwentySlots) {
    Choose(green);
    window.AddKeyGloToPageClick();
    window.AddKeyGloToPageClick();  // a second time changes nothing
    EXPECT_EQ(PageList(), QStringList{"green"});
    EXPECT_TRUE(editor->Modified());
    // Green takes one slot and these nineteen take the rest: 1 + 19 = 20, so the page is full when
    // extra is tried.
    for (int i = 0; i < 19; ++i) {
        TOKWoggetto* w = testkit::Add<TOKWoggetto>(set, keyword, "k" + std::to_string(i));
        AddKeywordToPage(*working, w->Index());
    }
    TOKWoggetto* extra = testkit::Add<TOKWoggetto>(set, keyword, "extra");
    // The new keywords went straight into the set, so the list must be read again before extra can
    // be selected in it.
    window.OKWListViewKW->Reload();
    // A copy of the whole record, so that a change to any slot or other field shows up in the
    // comparison below.
    const TObjectRecord before = working->Rec();
    const std::size_t messages = responder.messages.size();
    Choose(extra);
    window.AddKeyGloToPageClick();
    EXPECT_EQ(working->Rec(), before);
    // A full page refuses the keyword silently: no message comes up.
    EXPECT_EQ(responder.messages.size(), messages);
    // The filter follows the chosen keyword, and the page being edited
    // counts with the keywords it has now, saved or not.
    Choose(green);
    EXPECT_EQ(window.FilterKeyword(), green->Index());
    EXPECT_EQ(window.CBListaPag->text(), "Pages containing \"green\"");
    // The second page has green in its stored record, the first only in the unsaved working copy.
    ASSERT_EQ(window.OKWListViewPag->topLevelItemCount(), 2);
    std::set<TOKWoggetto*> listed;
    for (int i = 0; i < 2; ++i)
        listed.insert(window.OKWListViewPag->GetItemObject(window.OKWListViewPag->topLevelItem(i)));
    // The row for the page being edited carries the stored page object, not the working copy.
    EXPECT_EQ(listed, (std::set<TOKWoggetto*>{first, second}));
    // Unticked, the pages list stays empty.
    window.CBListaPag->click();
    Choose(blue);
    EXPECT_EQ(window.OKWListViewPag->topLevelItemCount(), 0);
}

// The list of the keyword's pages follows the page's keywords at once:
// adding the keyword lists the page, taking it away unlists it.
TEST_F(Keywords, ThePagesOfTheKeywordFollowItsAddingAndRemoving) {
    // Gathers the listed pages into a set, so the order of the rows does not matter to the
    // comparisons.
    const auto listed = [this] {
        std::set<TOKWoggetto*> pages;
        for (int i = 0; i < window.OKWListViewPag->topLevelItemCount(); ++i)
            pages.insert(window.OKWListViewPag->GetItemObject(window.OKWListViewPag->topLevelItem(i)));
        return pages;
    };
    window.OKWListViewKW->SelectObject(blue->GetId());  // selected, never clicked
    window.AddKeyGloToPageClick();
    // Adding a keyword makes it the filter too, even though its click handler did not run.
    EXPECT_EQ(window.FilterKeyword(), blue->Index());
    EXPECT_EQ(listed(), std::set<TOKWoggetto*>{first});
    Choose(green);
    window.AddKeyGloToPageClick();
    EXPECT_EQ(listed(), (std::set<TOKWoggetto*>{first, second}));
    // Only the green row may be selected, or the deletion below would take blue away as well.
    window.KeyList->clearSelection();
    for (int i = 0; i < window.KeyList->count(); ++i)
        if (window.KeyList->item(i)->text() == "green") window.KeyList->item(i)->setSelected(true);
    window.CancellaParolaChiaveClick();
    // The filter is still green. The first page drops out of the list and the second, which was
    // not touched, stays.
    EXPECT_EQ(listed(), std::set<TOKWoggetto*>{second});
}

TEST_F(Keywords, SearchSelectsTheNextKeywordContainingTheText) {
    struct Case {
        const char* answer;  // nullptr: Cancel
        // 0 means green's index, which is known only at run time; -2 is the filter of a window
        // where no keyword is chosen.
        std::int32_t filter;
    };
    // "REE" finds "green", so the search ignores case and matches inside the word. An empty text
    // that is accepted leaves the filter as Cancel does.
    for (const Case c : {Case{"REE", 0}, Case{nullptr, -2}, Case{"", -2}}) {
        SCOPED_TRACE(c.answer ? c.answer : "cancel");
        // A new window for each case, so that no filter is carried over from the case before.
        TFKeywords w;
        w.show();
        // Queues the user's part for the next modal dialog. The queue being empty afterwards
        // proves that the search did open its input box.
        runs.push_back([c](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>("ValueEdit");
            if (!c.answer || !edit) return int(QDialog::Rejected);
            edit->setText(c.answer);
            return int(QDialog::Accepted);
        });
        w.CercaKeyClick();
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(w.FilterKeyword(), c.filter == 0 ? green->Index() : -2);
    }
    // The keyword searched for is the one selected already: it stays, with
    // the pages that have it.
    Choose(green);
    // Only the second page has green here, so one row is right both before and after the search.
    ASSERT_EQ(window.OKWListViewPag->topLevelItemCount(), 1);
    runs.push_back([](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>("ValueEdit");
        if (!edit) return int(QDialog::Rejected);
        edit->setText("green");
        return int(QDialog::Accepted);
    });
    window.CercaKeyClick();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(window.OKWListViewKW->GetSelectedObject(), green);
    EXPECT_EQ(window.FilterKeyword(), green->Index());
    EXPECT_EQ(window.OKWListViewPag->topLevelItemCount(), 1);
}

TEST_F(Keywords, DeletingSelectedPageKeywordsEmptiesTheirSlots) {
    AddKeywordToPage(*working, green->Index());
    AddKeywordToPage(*working, blue->Index());
    // Writes into slot 7 an index that no keyword has. The window must pass over it and still list
    // the valid ones.
    working->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * 7, 9999);  // past the table
    // The record was changed directly, so the page is set again to make the window read it.
    window.SetPage(working);
    // Green was added first but blue is listed first: the list is in alphabetical order, not in
    // slot order.
    EXPECT_EQ(PageList(), (QStringList{"blue", "green"}));
    window.KeyList->selectAll();
    window.CancellaParolaChiaveClick();
    EXPECT_TRUE(PageList().isEmpty());
    // Looks in the record itself, since an empty list alone would not prove that the slots were
    // emptied.
    EXPECT_FALSE(PageHasKeyword(*working, green->Index()));
    EXPECT_FALSE(PageHasKeyword(*working, blue->Index()));
}

// Enter in the window presses none of its buttons: a selected page keyword
// stays, wherever the focus is.
TEST_F(Keywords, EnterDeletesNoKeyword) {
    AddKeywordToPage(*working, green->Index());
    window.SetPage(working);
    window.activateWindow();
    // Qt makes the push buttons of a dialog auto-default, and Enter then presses one of them. Both
    // properties must be off on every button.
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
    // The three places tried include the delete button itself, where a key press would do the most
    // harm.
    for (QWidget* focus :
         std::initializer_list<QWidget*>{window.KeyList, window.BCancellaParola, window.OKWListViewKW}) {
        SCOPED_TRACE(focus->metaObject()->className());
        // Also guards item(0) below: had the previous round deleted the keyword, there would be no
        // row to select.
        ASSERT_EQ(window.KeyList->count(), 1);
        window.KeyList->setCurrentRow(0);
        window.KeyList->item(0)->setSelected(true);
        focus->setFocus();
        // Qt tells the main Return key from the Enter key of the keypad, so both are sent.
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
        EXPECT_EQ(PageList(), QStringList{"green"});
        EXPECT_TRUE(PageHasKeyword(*working, green->Index()));
    }
}

TEST_F(Keywords, DeletingAGlobalKeywordAsksFirst) {
    AddKeywordToPage(*working, green->Index());
    window.SetPage(working);
    Choose(green);
    // The answer for the question the deletion asks. After No the page, the keyword and the list
    // must all be as before.
    responder.answers = {idNo};
    window.CancellaKeyGlobClick();
    EXPECT_EQ(PageList(), QStringList{"green"});
    EXPECT_FALSE(green->IsFree());
    EXPECT_EQ(window.OKWListViewKW->topLevelItemCount(), 2);

    responder.answers = {idYes};
    window.CancellaKeyGlobClick();
    EXPECT_TRUE(PageList().isEmpty());
    // Deleting the global keyword also takes it off the stored page that is not on show, so no
    // slot is left with the index of a freed object.
    EXPECT_FALSE(PageHasKeyword(*second, green->Index()));
    EXPECT_TRUE(green->IsFree());
    EXPECT_EQ(window.OKWListViewKW->topLevelItemCount(), 1);
    EXPECT_EQ(window.OKWListViewPag->topLevelItemCount(), 0);
}

TEST_F(Keywords, APageTheEditorNoLongerHoldsIsLeftAlone) {
    window.SetPage(working);
    // From here on working points to a freed object and must not be read, by the test or by the
    // window.
    editor->SetMainPageNumber(second->Index());  // the working copy goes
    Choose(green);
    window.AddKeyGloToPageClick();  // must not touch it
    EXPECT_EQ(window.Page(), nullptr);
    // Reload takes up the page the editor shows now, the second one, which has had green since
    // SetUp.
    window.Reload();
    ASSERT_NE(window.Page(), nullptr);
    EXPECT_EQ(PageList(), QStringList{"green"});
}

// ---- summary and symbol ------------------------------------------------------------

TEST_F(Keywords, SummaryOfSelectedPagesOnlyWithNoneSelectedIsEmpty) {
    TFindice d;
    d.show();
    // Limits the summary to selected pages. With nothing selected the result is an empty list, not
    // the whole hypertext.
    d.CBsel->setChecked(true);
    d.OKWListViewPag->clearSelection();
    d.BokClick();
    EXPECT_TRUE(d.Items.empty());
    EXPECT_EQ(d.TargetMode, TLinkListTarget::CurrentFrame);

    TFindice all;
    all.show();
    // Button 2 of the group is the named frame, as the TargetMode checked at the end shows.
    all.RGcoll->button(2)->click();
    all.BokClick();
    ASSERT_EQ(all.Items.size(), 2u);
    for (const auto& [line, page] : all.Items) {
        // The text is just the level and a dot here; the page of the link comes from the second
        // member of the pair.
        EXPECT_EQ(line, "1.");
        EXPECT_NE(page, nullptr);
    }
    EXPECT_EQ(all.TargetMode, TLinkListTarget::NamedFrame);
}

TEST_F(Keywords, SummaryInPredefinedOrderKeepsChaptersUnlinked) {
    // Each line holds a level, a reference and a name. The root at level 0 yields no item; -3
    // marks a chapter, which keeps its own name and gets no page. A positive reference is a page
    // id, and the page's own name replaces the "x": the a2 line gives "2.Second".
    const std::string lines =
        "a0,-2,Site\r\n"
        "a1,-3,Chapter one\r\n"
        "a2," +
        std::to_string(second->GetId()) +
        ",x\r\n"
        "a1," +
        std::to_string(first->GetId()) + ",x\r\n";
    set.GetPageTreeObject()->SetMainBlock(std::make_unique<TMemoryStream>(lines));
    TFindice d;
    d.show();
    d.Tabs->setCurrentIndex(1);
    d.BokClick();
    const std::vector<std::pair<std::string, TOKWoggetto*>> expected = {
        {"1.Chapter one", nullptr}, {"2.Second", second}, {"1.First", first}};
    EXPECT_EQ(d.Items, expected);
}

TEST(Symbols, CodesRunRowByRowInTheDocumentsCodePage) {
    TOKWset set;
    set.NewDocument();
    // The charset must be set before the window is shown, since the grid's characters depend on
    // it.
    set.SetFontCharSet(204);  // Cyrillic
    testkit::FakeDialogHost host;
    host.Set = &set;
    testkit::HostGuard guard(host);
    TFInsSym d;
    d.show();
    EXPECT_EQ(TFInsSym::CellCode(0, 0), 32);
    // Seven rows of 32 codes starting at 32: 32 + 6 * 32 + 31 = 255.
    EXPECT_EQ(TFInsSym::CellCode(6, 31), 255);
    EXPECT_EQ(d.SymbolGrid->item(6, 31)->text(), QString(QChar(ByteToUnicode(255, 1251))));
    // The line above checks the grid against the program's own converter; this one pins the
    // character itself, byte 255 of code page 1251 being U+044F.
    EXPECT_EQ(d.SymbolGrid->item(6, 31)->text(), QString(QChar(0x044F)));
    d.SymbolGrid->setCurrentCell(6, 31);
    EXPECT_TRUE(d.Magnifier->isVisible());
    d.BOkClick();
    // The result is the byte in the document's code page, not the Unicode value shown in the cell.
    EXPECT_EQ(d.ChosenChar, 255);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// The whole set is in sight when the window opens, and a grid made smaller
// than its cells gets scroll bars: every symbol is reached by the mouse.
TEST(Symbols, EverySymbolIsInSightOrReachable) {
    TOKWset set;
    set.NewDocument();
    testkit::FakeDialogHost host;
    host.Set = &set;
    testkit::HostGuard guard(host);
    TFInsSym d;
    d.FontName = "DejaVu Sans";
    d.show();
    // Lets the layout that follows show() take place; the cell rectangles mean little before it.
    QCoreApplication::processEvents();
    const QRect view = d.SymbolGrid->viewport()->rect();
    // The four corners are enough: when they are inside the viewport, so are the cells between
    // them.
    for (const auto& [row, column] : {std::pair{0, 0}, std::pair{0, 31}, std::pair{6, 31}, std::pair{6, 0}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        EXPECT_TRUE(view.contains(d.SymbolGrid->visualItemRect(d.SymbolGrid->item(row, column))))
            << "column at " << d.SymbolGrid->columnViewportPosition(column) << " in " << view.width();
    }
    EXPECT_NE(d.SymbolGrid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(d.SymbolGrid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// ---- word count --------------------------------------------------------------------

TEST_F(Keywords, WordCountIncludesTheUnsavedEditsOfThePage) {
    WriteOptionString("WordCountNumbers", "0");
    TOKWboxView* box = editor->GetMainPageBox();
    ASSERT_NE(box, nullptr);
    editor->SetActiveControl(box);
    // The letter goes into the working copy only, so the counts below are right only if the window
    // reads that copy.
    box->GetTextAttributes()->InsertChar('X');  // an unsaved edit: "XOne two three"
    TFwordcount d;
    d.show();
    EXPECT_EQ(d.Lpage->text(), "3");
    // Three words on the edited page and two on the second page.
    EXPECT_EQ(d.Lhypertext->text(), "5");
    EXPECT_FALSE(d.BCalcHyp->isVisible());
    // "XOne", "two" and "three" have 4 + 3 + 5 = 12 characters; with the two spaces counted the
    // number becomes 14.
    EXPECT_EQ(d.LpageChar->text(), "12");
    d.CBspaces->click();
    EXPECT_EQ(d.LpageChar->text(), "14");
    d.BOkClick();
    // OK stores the choice just made and leaves the option that was not touched at its value.
    EXPECT_EQ(ReadOptionString("WordCountSpaces"), "1");
    EXPECT_EQ(ReadOptionString("WordCountNumbers"), "0");
}

TEST_F(Keywords, FiftyOnePagesWaitForCount) {
    // The fixture has two pages already, so 49 more make 51, enough for the window to wait for the
    // button.
    for (int i = 0; i < 49; ++i) testkit::AddPage(set, "<Z S0 >a b");
    ASSERT_EQ(set.CountUsed(testoHtml), 51);
    TFwordcount d;
    d.show();
    EXPECT_TRUE(d.BCalcHyp->isVisible());
    EXPECT_EQ(d.Lhypertext->text(), "???");
    d.BCalcHyp->click();
    // Three words on the first page, two on the second and two on each of the 49 added: 103.
    EXPECT_EQ(d.Lhypertext->text(), QString::number(3 + 2 + 49 * 2));
}

}  // namespace
}  // namespace tavora

// The application ends before the program's statics do.
TAVORA_TEST_APPLICATION(QApplication);
