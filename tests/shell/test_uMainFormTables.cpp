// The table commands of the main window: Ctrl+T builds a table at the caret,
// the table properties colour a row, the document keeps it through a save and
// a reload, and rows are added after the selected cell.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <utility>

#include "dialogs/u3tabelle.h"
#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3tabelleF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3trovaF.h"
#include "foundation/uAImage.h"
#include "foundation/controls/uflview.h"
#include "platform/Messages.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "tests/document/DocumentTestKit.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormTables : public testkit::MainWindowFixture {
protected:
    // The program installs the page objects' controls at start.
    void SetUp() override {
        InstallPageObjectFactory();
        testkit::MainWindowFixture::SetUp();
    }
    void TearDown() override {
        SetModalRunner({});
        testkit::MainWindowFixture::TearDown();
    }
    TOKWboxView* Body() { return form->FrameSet()->GetMainPageBox(); }
    TZadTable* FirstTable() {
        for (auto* t : form->FrameSet()->findChildren<TZadTable*>())
            if (t->TableObj) return t;
        return nullptr;
    }
    // Ctrl+T with "List", 4 rows and 3 columns.
    TZadTable* InsertListTable() {
        TOKWoggetto* made = nullptr;
        SetModalRunner([&made](QDialog& d) {
            auto* dialog = dynamic_cast<TFnewTab*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->Erighe->SetValue(4);
            dialog->PresetList->setCurrentRow(11);
            dialog->BOkClick();
            made = dialog->ResultTable.get();
            return d.result();
        });
        Body()->setFocus();
        QApplication::processEvents();
        QTest::keyClick(Body(), Qt::Key_T, Qt::ControlModifier);
        QApplication::processEvents();
        SetModalRunner({});
        return made ? dynamic_cast<TZadTable*>(made->Visual()) : nullptr;
    }
    // Ctrl+T with the first look, rows x cols, Ok.
    TZadTable* InsertTable(int rows, int cols) {
        TOKWoggetto* made = nullptr;
        SetModalRunner([&](QDialog& d) {
            auto* dialog = dynamic_cast<TFnewTab*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->Erighe->SetValue(rows);
            dialog->Ecolonne->SetValue(cols);
            dialog->BOkClick();
            made = dialog->ResultTable.get();
            return d.result();
        });
        QTest::keyClick(Focused(), Qt::Key_T, Qt::ControlModifier);
        QApplication::processEvents();
        SetModalRunner({});
        return made ? dynamic_cast<TZadTable*>(made->Visual()) : nullptr;
    }
    QWidget* Focused() {
        QWidget* w = QApplication::focusWidget();
        EXPECT_NE(w, nullptr) << "no focus";
        return w ? w : Body();
    }
    void Keys(Qt::Key key, int times) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(Focused(), key);
            QApplication::processEvents();
        }
    }
    // Replace all on the page, each replacement asked: the answers go Yes a
    // few times more than the page has places to replace, then Cancel, so a
    // replace that keeps finding the same place ends with too many questions
    // instead of never returning. The questions asked.
    int ReplaceAllAsked(const std::string& what, const std::string& with) {
        form->Action("SearchReplace")->trigger();
        TFcerca* search = form->SearchWindow();
        if (!search) return -1;
        search->EsostSrc->setCurrentText(QString::fromStdString(what));
        search->EsostDest->setCurrentText(QString::fromStdString(with));
        search->CBconfT->setChecked(true);
        responder.messages.clear();
        responder.answers.assign(8, idYes);
        responder.answers.push_back(idCancel);
        search->BsostTutteClick();
        responder.answers.clear();
        int asked = 0;
        for (const std::string& m : responder.messages) asked += m.rfind("Replace " + what, 0) == 0;
        return asked;
    }
    // Row 1 coloured #112233 from its first cell through the table's
    // properties dialog ("Row" chosen as the reach).
    void ColourRowOne(TZadTable& table) {
        table.Cell(1, 0)->setFocus();
        form->FrameSet()->SetActiveWidget(table.Cell(1, 0));
        QApplication::processEvents();
        SetModalRunner([](QDialog& d) {
            if (auto* c = qobject_cast<QColorDialog*>(&d)) {
                c->setCurrentColor(QColor(0x11, 0x22, 0x33));
                return int(QDialog::Accepted);
            }
            auto* dialog = dynamic_cast<TFtabelle*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->BColoreSfondoCClick();
            dialog->SetApplyChoice(2);  // "Row"
            dialog->Tabs->setCurrentWidget(dialog->TabCell);
            dialog->BOkClick();
            return d.result();
        });
        form->Action("TableProperties")->trigger();
        SetModalRunner({});
    }
};

TEST_F(MainFormTables, ANewListTableKeepsARowColourThroughSaveAndReload) {
    TZadTable* table = InsertListTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), 4);
    EXPECT_EQ(table->ColumnCount(), 3);
    EXPECT_EQ(table->TableObj->Rec().Get<rec::table::PresetStyle>(), 11);

    ColourRowOne(*table);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(CellCode(*table->TableObj, 1, c), 0x332211) << c;

    saveAs = (data.path() + "/tables.okw").toStdString();
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    // The saved file read back on its own (a copy: the window keeps the
    // document locked).
    const QString copy = data.path() + "/copy.okw";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(saveAs), copy));
    TOKWset reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(copy.toStdString()));
    TOKWoggetto* stored = nullptr;
    for (std::int32_t i = 0; i < reloaded.Count(tabellaHtml) && !stored; ++i)
        if (TOKWoggetto* t = reloaded.GetObjectAt(tabellaHtml, i); t && !t->IsFree()) stored = t;
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->LoadMainBlock());
    EXPECT_EQ(stored->Rec().Get<rec::table::PresetStyle>(), 11);
    EXPECT_EQ(CellCode(*stored, 1, 0), 0x332211);
    EXPECT_EQ(CellCode(*stored, 1, 2), 0x332211);
    EXPECT_EQ(CellCode(*stored, 0, 2), 0xFFF0E0);  // the list's second colour
    EXPECT_EQ(CellCode(*stored, 2, 0), 0xFFC0A0);
}

// The saved document opened again in the same window: the old page, its
// table and cells freed, the table comes back with its colours. Opened a
// few times over, as the old document's cells once failed to go only now
// and then.
TEST_F(MainFormTables, ASavedListTableComesBackWhenReopenedInTheWindow) {
    TZadTable* table = InsertListTable();
    ASSERT_NE(table, nullptr);
    ColourRowOne(*table);
    saveAs = (data.path() + "/tables.okw").toStdString();
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(form->LoadDocument(saveAs, false));
        QApplication::processEvents();
        TZadTable* reloaded = FirstTable();
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(reloaded->RowCount(), 4);
        EXPECT_EQ(reloaded->ColumnCount(), 3);
        EXPECT_EQ(CellCode(*reloaded->TableObj, 1, 0), 0x332211);
        EXPECT_EQ(CellCode(*reloaded->TableObj, 0, 2), 0xFFF0E0);  // the list's second colour
        ASSERT_NE(reloaded->Cell(1, 1), nullptr);
        EXPECT_FALSE(reloaded->Cell(1, 1)->Transparent);
        EXPECT_EQ(reloaded->Cell(1, 1)->BackgroundColor & 0xFFFFFF, 0x332211u);
        // The next round opens it from a page whose cell has the focus.
        reloaded->Cell(1, 1)->setFocus();
        form->FrameSet()->SetActiveWidget(reloaded->Cell(1, 1));
        QApplication::processEvents();
    }
}

TEST_F(MainFormTables, RowsAddedAfterACellOfRowZeroStartAtRowOne) {
    TZadTable* table = InsertListTable();
    ASSERT_NE(table, nullptr);
    TOKWbox* marked = table->Cell(1, 0);
    form->FrameSet()->SetActiveWidget(table->Cell(0, 1));
    SetModalRunner([](QDialog& d) {
        auto* dialog = dynamic_cast<TFaggInTab*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        dialog->Enum->SetValue(3);
        dialog->SetPosition(1);
        return int(QDialog::Accepted);
    });
    form->Action("TableAdd")->trigger();
    SetModalRunner({});
    EXPECT_EQ(table->RowCount(), 7);
    EXPECT_EQ(table->Cell(4, 0), marked);  // the old row 1 moved behind the three new ones
}

TEST_F(MainFormTables, ScreenshotOfAListTable) {
    TZadTable* table = InsertListTable();
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    testkit::KeepPicture(*form, "table_list.png");
    // Under Xvfb the script asks for the whole screen as well.
    const QByteArray dump = qgetenv("TAVORA_SCREEN_DUMP");
    if (!dump.isEmpty()) QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(dump)});
    // The last column wears the list's second colour, row 1's first cell none.
    const QImage shot = form->grab().toImage();
    auto colourAt = [&](TOKWbox* cell) {
        auto* w = dynamic_cast<QWidget*>(cell);
        const QPoint p = w->mapTo(form.get(), QPoint(2, w->height() - 3));
        return shot.pixelColor(p * shot.devicePixelRatio()).rgb() & 0xFFFFFF;
    };
    EXPECT_EQ(colourAt(table->Cell(1, 2)), 0xE0F0FFu);
    EXPECT_EQ(colourAt(table->Cell(0, 0)), 0xA0C0FFu);
}

TEST_F(MainFormTables, CancellingTheNewTableInsertsNothing) {
    const auto before = Body()->Paragraphs.size();
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    Body()->setFocus();
    form->Action("Tabella1")->trigger();
    SetModalRunner({});
    EXPECT_EQ(FirstTable(), nullptr);
    EXPECT_EQ(Body()->Paragraphs.size(), before);
}

// Right-clicking any cell, the first one included, opens the table pop-up
// on that cell; a row added from it lands in the clicked cell's table.
TEST_F(MainFormTables, ACellsPopupIsTheTableMenuAndAddsARow) {
    TZadTable* table = InsertListTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RowCount(), 4);
    for (auto [row, col] : {std::pair{0, 0}, std::pair{2, 1}}) {
        SCOPED_TRACE(row * 10 + col);
        TZadCell* cell = table->Cell(row, col);
        ASSERT_NE(cell, nullptr);
        const int rows = table->RowCount();
        form->FrameSet()->SetActiveWidget(Body());
        QMenu* opened = nullptr;
        SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            opened = &menu;
            QAction* add = form->Action("TableAddRow");
            if (menu.actions().contains(add)) add->trigger();  // as the menu would
            return add;
        });
        QTest::mouseClick(cell, Qt::RightButton, {}, QPoint(2, 2));
        SetMenuRunner({});
        EXPECT_EQ(opened, form->PopupMenuTabella);
        EXPECT_EQ(table->RowCount(), rows + 1);
    }
}

// Keys typed in a cell stay in the table: Tab and Shift+Tab go from cell to
// cell, and never on to the format bar (where the next letters would pick
// fonts and restyle the cell).
TEST_F(MainFormTables, TabAndShiftTabMoveBetweenCells) {
    TZadTable* table = InsertListTable();
    ASSERT_NE(table, nullptr);
    // The table window was the active one: the keys go to the main window again.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto text = [](TOKWbox* cell) { return cell->Paragraphs.empty() ? std::string() : cell->Paragraphs[0]->Text; };
    QTest::mouseClick(table->Cell(0, 0), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    testkit::WaitUntil([&] { return QApplication::focusWidget() == table->Cell(0, 0); });
    ASSERT_EQ(QApplication::focusWidget(), table->Cell(0, 0));
    const struct {
        const char* typed;
        Qt::KeyboardModifiers modifiers;
        int row, col;  // where the focus goes
    } steps[] = {
        {"Name", Qt::NoModifier, 0, 1}, {"Colour", Qt::NoModifier, 0, 2},
        {"", Qt::NoModifier, 1, 0},     // the row's last cell wraps to the next row
        {"", Qt::ShiftModifier, 0, 2},  // and back
        {"s", Qt::ShiftModifier, 0, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.typed) + (s.modifiers ? " Shift+Tab" : " Tab"));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), s.typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, s.modifiers);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), table->Cell(s.row, s.col));
    }
    EXPECT_EQ(text(table->Cell(0, 0)), "Name");
    EXPECT_EQ(text(table->Cell(0, 1)), "Colour");
    EXPECT_EQ(text(table->Cell(0, 2)), "s");
    // Tab in the page's body text changes nothing and keeps the focus.
    Body()->setFocus();
    QApplication::processEvents();
    const auto before = Body()->Paragraphs.size();
    QTest::keyClick(Body(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Body());
    EXPECT_EQ(Body()->Paragraphs.size(), before);
}

// Text, a table typed into, then Ctrl+Z step by step: a table that the page
// text no longer holds is no longer on the page, and typing goes on in the
// body.
TEST_F(MainFormTables, UndoOfATableTypedIntoLeavesNothingBehind) {
    Body()->setFocus();
    QTest::keyClicks(Body(), "Undo test");
    QTest::keyClick(Body(), Qt::Key_Return);
    TZadTable* inserted = InsertListTable();
    ASSERT_NE(inserted, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QPointer<QWidget> table = inserted;
    QTest::mouseClick(inserted->Cell(0, 0), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    testkit::WaitUntil([&] { return QApplication::focusWidget() == inserted->Cell(0, 0); });
    ASSERT_EQ(QApplication::focusWidget(), inserted->Cell(0, 0));
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Z,
                        Qt::ControlModifier);
        QApplication::processEvents();
    }
    EXPECT_TRUE(table.isNull() || !table->isVisible());
    EXPECT_EQ(FirstTable(), nullptr);
    ASSERT_FALSE(Body()->Paragraphs.empty());
    EXPECT_EQ(Body()->Paragraphs[0]->Text, "Undo test");
    Body()->setFocus();
    QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), "!");
    EXPECT_EQ(QApplication::focusWidget(), Body());
    EXPECT_EQ(Body()->Paragraphs.back()->Text.back(), '!');
}

// Replace all over a page whose table holds a picture in a cell, and over a
// table that lost a row: every place is replaced once and the replace ends.
TEST_F(MainFormTables, ReplaceAllEndsOverTablesWithPicturesAndDeletedRows) {
    TOKWset& set = form->mainOKWset();
    {
        SCOPED_TRACE("a picture in cell 1,1");
        form->FrameSet()->SetMainPageNumber(
            testkit::AddPage(set, "<Z S0 >amber alpha recieve cake<Z S0 >recieve cake gamma")->Index());
        QApplication::processEvents();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Body()->setFocus();
        Body()->FocusAtStart();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), Body());
        Keys(Qt::Key_Right, 3);
        TZadTable* table = InsertTable(3, 2);
        ASSERT_NE(table, nullptr);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::mouseClick(table->Cell(1, 1), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        testkit::WaitUntil([&] { return QApplication::focusWidget() == table->Cell(1, 1); });
        ASSERT_EQ(QApplication::focusWidget(), table->Cell(1, 1));
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(Qt::red);
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(data.path().toStdString() + "/cell.gif");
        SetModalRunner([&](QDialog& dialog) {
            auto* chooser = qobject_cast<TFimmagini*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            chooser->show();
            chooser->SelectDiskFile(data.path().toStdString() + "/cell.gif");
            chooser->ShowDiskPreview();
            chooser->BOkClick();
            return chooser->result();
        });
        form->Action("Immagine1")->trigger();
        SetModalRunner({});
        QApplication::processEvents();
        EXPECT_EQ(ReplaceAllAsked("alpha", "delta"), 1);
        EXPECT_NE(Body()->Paragraphs.back()->Text.find("recieve cake gamma"), std::string::npos);
    }
    {
        SCOPED_TRACE("a 2x3 table whose row 1 was deleted");
        form->FrameSet()->SetMainPageNumber(testkit::AddPage(set, "<Z S0 >top")->Index());
        QApplication::processEvents();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Body()->setFocus();
        QApplication::processEvents();
        TZadTable* table = InsertTable(2, 3);
        ASSERT_NE(table, nullptr);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        for (int c : {0, 2}) {
            QTest::mouseClick(table->Cell(0, c), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            testkit::WaitUntil([&] { return QApplication::focusWidget() == table->Cell(0, c); });
            ASSERT_EQ(QApplication::focusWidget(), table->Cell(0, c));
            QTest::keyClicks(table->Cell(0, c), "cake");
        }
        QTest::mouseClick(table->Cell(1, 1), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        testkit::WaitUntil([&] { return QApplication::focusWidget() == table->Cell(1, 1); });
        ASSERT_TRUE(table->DeleteRowAt(table->Cell(1, 1)));
        testkit::WaitUntil([&] { return table->RowCount() == 1; });
        ASSERT_EQ(table->RowCount(), 1);
        Body()->FocusAtStart();  // the replace goes on from the caret
        QApplication::processEvents();
        EXPECT_EQ(ReplaceAllAsked("cake", "pie"), 2);
        EXPECT_EQ(table->Cell(0, 0)->Paragraphs[0]->Text, "pie");
        EXPECT_EQ(table->Cell(0, 2)->Paragraphs[0]->Text, "pie");
    }
}

// Replace all over a cell of a table that stands in a cell of another table
// (three levels deep): the word is replaced, also after Search has selected
// it, and the status bar says so only when it was.
TEST_F(MainFormTables, ReplaceAllReachesACellOfANestedTable) {
    TOKWset& set = form->mainOKWset();
    form->FrameSet()->SetMainPageNumber(testkit::AddPage(set, "<Z S0 >amber alpha")->Index());
    QApplication::processEvents();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Body()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(Body(), Qt::Key_End);
    TZadTable* outer = InsertTable(2, 1);
    ASSERT_NE(outer, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Keys(Qt::Key_Right, 2);
    Keys(Qt::Key_Home, 3);
    TZadTable* middle = InsertTable(3, 1);
    ASSERT_NE(middle, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Keys(Qt::Key_Right, 2);
    QTest::keyClicks(Focused(), "light");
    QApplication::processEvents();
    auto* typedIn = dynamic_cast<TOKWboxView*>(Focused());
    ASSERT_NE(typedIn, nullptr);
    Keys(Qt::Key_Left, 2);
    TZadTable* inner = InsertTable(1, 2);
    ASSERT_NE(inner, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QApplication::processEvents();
    // The word stands in a cell of the middle table, which stands in a cell
    // of the outer one; the third table stands in the word's paragraph.
    ASSERT_TRUE(typedIn->IsTableCell());
    ASSERT_EQ(typedIn->Table, middle);
    ASSERT_NE(middle->HoldingBox(), nullptr);
    ASSERT_TRUE(middle->HoldingBox()->IsTableCell());
    ASSERT_EQ(inner->HoldingBox(), typedIn);
    auto cellText = [&] {
        std::string all;
        for (const auto& p : typedIn->Paragraphs)
            if (p) all += p->Text + "|";
        return all;
    };
    // The caret stands after the word: nothing after it to replace, and the
    // replace says so instead of "complete", with the caret at the page start.
    EXPECT_EQ(ReplaceAllAsked("lig", "amber"), 0);
    EXPECT_EQ(form->statusBar()->currentMessage().toStdString(), searchtext::PageReplaceNoneAfterCaret);
    EXPECT_EQ(cellText().find("amber"), std::string::npos) << cellText();
    // Run again, it reaches the cell three levels deep and replaces the word.
    EXPECT_EQ(ReplaceAllAsked("lig", "amber"), 1);
    EXPECT_EQ(form->statusBar()->currentMessage().toStdString(), searchtext::PageReplaceComplete);
    EXPECT_NE(cellText().find("amber"), std::string::npos) << cellText();
    EXPECT_EQ(cellText().find("lig"), std::string::npos) << cellText();
}

// Replace all over a page with a table: touching places in the body and in
// a cell all go with an empty replacement, and a replacement holding the word
// is made once per place, asked once per place with confirmation on.
TEST_F(MainFormTables, ReplaceAllInCellsGoesOnFromTheEndOfEachPlace) {
    TOKWset& set = form->mainOKWset();
    form->FrameSet()->SetMainPageNumber(testkit::AddPage(set, "<Z S0 >xx lig")->Index());
    QApplication::processEvents();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Body()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(Body(), Qt::Key_End);
    TZadTable* table = InsertTable(1, 2);
    ASSERT_NE(table, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const auto& [col, text] : {std::pair{0, "xxx"}, std::pair{1, "lig"}}) {
        table->Cell(0, col)->setFocus();
        form->FrameSet()->SetActiveWidget(table->Cell(0, col));
        QApplication::processEvents();
        QTest::keyClicks(table->Cell(0, col), text);
        QApplication::processEvents();
    }
    auto cell = [&](int col) { return table->Cell(0, col)->Paragraphs[0]->Text; };
    ASSERT_EQ(cell(0), "xxx");
    ASSERT_EQ(cell(1), "lig");
    const std::int32_t first = Body()->FirstBodyIndex();

    form->FrameSet()->GoToTextStart();
    form->Action("SearchReplace")->trigger();
    TFcerca* search = form->SearchWindow();
    ASSERT_NE(search, nullptr);
    search->EsostSrc->setCurrentText("x");
    search->EsostDest->setCurrentText("");
    search->CBconfT->setChecked(false);
    search->BsostTutteClick();
    EXPECT_EQ(Body()->Paragraphs[std::size_t(first)]->Text, " lig");
    EXPECT_EQ(cell(0), "");
    EXPECT_EQ(form->statusBar()->currentMessage().toStdString(), searchtext::PageReplaceComplete);

    form->FrameSet()->GoToTextStart();
    EXPECT_EQ(ReplaceAllAsked("lig", "ligx"), 2);
    EXPECT_EQ(Body()->Paragraphs[std::size_t(first)]->Text, " ligx");
    EXPECT_EQ(cell(1), "ligx");
    EXPECT_EQ(form->statusBar()->currentMessage().toStdString(), searchtext::PageReplaceComplete);
}

}  // namespace
}  // namespace tavora
TAVORA_TEST_APPLICATION(QApplication);
