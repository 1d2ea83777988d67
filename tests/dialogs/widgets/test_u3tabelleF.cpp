// The new-table, table-properties and add windows on a table of the page
// being edited.
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "dialogs/u3newTab.h"
#include "dialogs/u3tabelle.h"
#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3tabelleF.h"
#include "document/uOKWrecord.h"
#include "foundation/controls/RvSpin.h"
#include "tests/TestMain.h"
#include "tests/dialogs/widgets/TableDialogFixture.h"
#include "tests/dialogs/widgets/WrapperCodeKit.h"

// Drives the table windows the way a user would: open on a table, set choices, press OK, then read
// back what the table stores. Tests of an existing table go through one helper that hands the
// window its table, object and cell before showing it, while the new-table tests read a result
// table or a preview set. Colours and images are scripted before the click that asks for them.
// Expected cell values are codes: -1 for a cell without background, otherwise a colour or an image
// code.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace tb = rec::table;

class TableWindows : public testkit::EditorFixture {
protected:
    // A 4 x 5 table without cell block.
    TZadTable* FiveColumns() { return InsertTable(BuildTable(set, 4, 5, 0, {})); }
    // The three fields are set before show() because showing is what loads the window: a window
    // shown without a table object reports an error at that moment. The table must not be null,
    // since its object is read here. A null cell is allowed and opens the window on the whole
    // table.
    void Open(TFtabelle& dialog, TZadTable* table, TOKWbox* cell) {
        dialog.Table = table;
        dialog.TableObject = table->TableObj;
        dialog.CellBox = cell;
        dialog.show();
        QApplication::processEvents();
    }
};

TEST_F(TableWindows, ARowPatternOnTheCellTabColoursOnlyItsCells) {
    TZadTable* table = FiveColumns();
    ASSERT_TRUE(table);
    TFtabelle dialog;
    Open(dialog, table, table->Cell(2, 2));
    EXPECT_TRUE(dialog.Tabs->isTabVisible(dialog.Tabs->indexOf(dialog.TabCell)));
    // The colour has to be scripted before the click, which takes it as the user's pick.
    ScriptColors(0x336699);
    dialog.BColoreSfondoCClick();
    EXPECT_EQ(dialog.ApplyChoice(), 1);  // a colour choice turns "DON'T APPLY" into "Cell"
    dialog.SetApplyChoice(6);            // "Row with alternate cols 1"
    dialog.Tabs->setCurrentWidget(dialog.TabCell);
    dialog.BOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            // The pattern is applied to the row of the chosen cell, here row 2, and colours its
            // columns 1 and 3. The chosen cell (2,2) falls between them and stays without colour.
            const bool hit = r == 2 && (c == 1 || c == 3);
            EXPECT_EQ(CellCode(*table->TableObj, r, c), hit ? 0x336699 : -1) << r << "," << c;
            EXPECT_EQ(table->Cell(r, c)->Transparent, !hit);
        }
    // The mask keeps the low 24 bits, so the comparison covers the colour alone.
    EXPECT_EQ(table->Cell(2, 1)->BackgroundColor & 0xFFFFFF, 0x336699u);
}

TEST_F(TableWindows, OkIsOneUndoStepThatBringsTheCellsBack) {
    TZadTable* table = InsertTable(BuildTable(set, 2, 2, 1, {}));  // row 0 filled
    ASSERT_TRUE(table);
    const std::string before = table->TableObj->MainBlock()->Bytes();
    // The count is compared as a difference, so steps already in the list do not matter.
    const int steps = set.UndoList().UndoCount();
    TFtabelle dialog;
    Open(dialog, table, table->Cell(1, 0));
    ScriptColors(0x0A0B0C);
    dialog.BColoreSfondoCClick();
    dialog.SetApplyChoice(2);
    dialog.Tabs->setCurrentWidget(dialog.TabCell);
    dialog.BOkClick();
    ASSERT_EQ(set.UndoList().UndoCount(), steps + 1);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Modify table");
    // The window was opened on cell (1,0), so a colour in (1,1) shows that choice 2 reaches beyond
    // the chosen cell.
    EXPECT_EQ(CellCode(*table->TableObj, 1, 1), 0x0A0B0C);
    set.UndoList().Undo();
    QApplication::processEvents();
    EXPECT_EQ(table->TableObj->MainBlock()->Bytes(), before);
}

TEST_F(TableWindows, CellChoicesConfirmedOnAnotherTabLeaveCellsAsTheyWere) {
    TZadTable* table = FiveColumns();
    TFtabelle dialog;
    Open(dialog, table, table->Cell(1, 1));
    ScriptColors(0x00FF00);
    dialog.BColoreSfondoCClick();
    dialog.SetApplyChoice(2);
    // The tab in front when OK is pressed decides whether the cell choices are written. With the
    // table tab there, the colour and choice made above are dropped.
    dialog.Tabs->setCurrentWidget(dialog.TabTable);
    dialog.BOkClick();
    // The first confirmation gives the table its block, every cell -1.
    ASSERT_TRUE(table->TableObj->MainBlock());
    // 4 rows x 5 columns x 4 bytes gives 80 bytes, and four FF bytes read as a signed 32-bit
    // number are -1.
    EXPECT_EQ(table->TableObj->MainBlock()->Bytes(), std::string(4 * 5 * 4, '\xFF'));
}

TEST_F(TableWindows, TheWholeTableHidesTheCellTabAndKeepsColumnSizes) {
    TZadTable* table = FiveColumns();
    // The 50 bytes are copied out before OK changes the record. The explicit length keeps zero
    // bytes, which would otherwise end the string early.
    const std::string before(reinterpret_cast<const char*>(table->TableObj->Rec().data()) + 5, 50);
    TFtabelle dialog;
    Open(dialog, table, nullptr);
    EXPECT_FALSE(dialog.Tabs->isTabVisible(dialog.Tabs->indexOf(dialog.TabCell)));
    dialog.SetTableBackgroundChoice(2);
    ScriptColors(0x102030);
    dialog.BcoloreSfondoClick();
    dialog.BOkClick();
    const TObjectRecord& r = table->TableObj->Rec();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 5, 50), before);
    EXPECT_EQ(r.Get<tb::Background>(), 0x102030);
    EXPECT_FALSE(table->Transparent);
}

TEST_F(TableWindows, PercentWidthIsLaidOutForTheBoxThatHoldsTheTable) {
    TZadTable* table = FiveColumns();
    TFtabelle dialog;
    Open(dialog, table, nullptr);
    dialog.cbPercent->setChecked(true);
    dialog.Ewidth->SetValue(50);
    dialog.resize(900, 700);  // the window's own size plays no part
    dialog.BOkClick();
    EXPECT_EQ(table->TableObj->Rec().Get<tb::WidthPercent>(), 50);
    // The fixture's editor is 600 pixels wide; its body box leaves 552 for the table.
    ASSERT_EQ(table->LastAvailableWidth(), 552);
    // 50 percent of the 552 available pixels is 276. Taking the 900 pixel window as the base would
    // give a different width.
    EXPECT_EQ(table->LastLayoutWidth(), 276);
}

TEST_F(TableWindows, BorderBoxAndWidthFollowEachOther) {
    TZadTable* table = FiveColumns();
    TFtabelle dialog;
    Open(dialog, table, nullptr);
    // A width above zero ticks the box, and clicking the box off sets the width back to 0. The 2
    // entered after that is what OK stores.
    dialog.Ebordo->SetValue(3);
    EXPECT_TRUE(dialog.CBbordo->isChecked());
    dialog.CBbordo->click();
    EXPECT_EQ(dialog.Ebordo->Value(), 0);
    dialog.Ebordo->SetValue(2);
    dialog.BOkClick();
    EXPECT_EQ(table->TableObj->Rec().Get<tb::Border>(), 2);
}

TEST_F(TableWindows, TheHtmlTabShowsTheStoredCodeAndStoresOnlyAnEdit) {
    struct Case {
        const char* stored;  // nullptr: the table has no second block
        const char* typed;   // nullptr: OK without edits
        const char* after;   // the code the table holds after OK
    };
    const Case cases[] = {
        {"summary=\"s\" !RefI:ffffffff", nullptr, "summary=\"s\" !RefI:ffffffff"},
        {"summary=\"s\"", "class=\"t\"\r\nid=\"u\"", "class=\"t\"\r\nid=\"u\""},
        {nullptr, nullptr, "<none>"},
        {nullptr, "class=\"t\"", "class=\"t\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " / " + (c.typed ? c.typed : "(no edit)"));
        TZadTable* table = FiveColumns();
        TOKWoggetto* object = table->TableObj;
        if (c.stored) object->SetSecondBlock(testkit::WrapperStream(c.stored));
        const std::string before = object->SecondBlock() ? object->SecondBlock()->Bytes() : "<none>";
        TFtabelle dialog;
        Open(dialog, table, nullptr);
        EXPECT_EQ(testkit::PanelCode(*dialog.CodePanel), c.stored ? c.stored : "");
        if (c.typed) testkit::TypeCode(*dialog.CodePanel, c.typed);
        dialog.BOkClick();
        EXPECT_EQ(testkit::WrapperCode(object->SecondBlock()), c.after);
        if (!c.typed) {
            // Equal code is not enough here: without an edit the raw bytes must match too, and a
            // table without a second block must not gain one.
            EXPECT_EQ(object->SecondBlock() ? object->SecondBlock()->Bytes() : "<none>", before);
        }
    }
}

TEST_F(TableWindows, WithoutTableObjectNothingLoadsAndOkWritesNothing) {
    TFtabelle dialog;
    dialog.show();
    QApplication::processEvents();
    ASSERT_FALSE(responder.messages.empty());
    EXPECT_EQ(responder.messages.back(), "OggettoTabella NIL");
    dialog.BOkClick();
    // A dialog that was never accepted has this result, so OK did not close the window as a
    // success.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(TableWindows, AChosenImageIsKeptOnlyWhenAPresetPaintsCells) {
    TOKWoggetto* chosen = nullptr;
    SetImageChooser([&](TOKWoggetto*, QWidget*) {
        // release() gives up ownership, so the test keeps a bare pointer to look at the image
        // after OK.
        chosen = set.NewObjectOfKind(immagine).release();
        return chosen;
    });
    for (const int preset : {0, 11}) {
        SCOPED_TRACE(preset);
        const std::int32_t imagesBefore = set.CountUsed(immagine);
        TFnewTab dialog;
        dialog.show();
        QApplication::processEvents();
        dialog.BVisImmagineClick();
        EXPECT_TRUE(dialog.RBimg->isChecked());
        dialog.PresetList->setCurrentRow(preset);
        dialog.BOkClick();
        ASSERT_TRUE(dialog.ResultTable);
        if (preset == 0) {
            // With preset 0 no cell uses the image, so it stays out of the set and the count is
            // unchanged.
            EXPECT_FALSE(chosen->Registered());
            EXPECT_EQ(set.CountUsed(immagine), imagesBefore);
            EXPECT_FALSE(dialog.ResultTable->HasMainBlock());
        } else {
            ASSERT_TRUE(chosen->Registered());
            // The cell code is built from the image's index, so the image has to be registered
            // first.
            EXPECT_EQ(CellCode(*dialog.ResultTable, 0, 0), ImageBackgroundCode(chosen->Index()));
            EXPECT_EQ(CellCode(*dialog.ResultTable, 0, 2), 0xFFF0E0);
        }
    }
}

TEST_F(TableWindows, APreviewFollowsTheColourAndPreset) {
    TFnewTab dialog;
    dialog.show();
    QApplication::processEvents();
    ScriptColors(0x0000FF);
    // The image choice is set first so that the colour click has something to change: picking a
    // colour must move the choice to RBcol.
    dialog.RBimg->setChecked(true);
    dialog.PresetList->setCurrentRow(5);  // "First column"
    dialog.BcoloreSfondoClick();
    EXPECT_TRUE(dialog.RBcol->isChecked());
    TOKWoggetto* shown = dialog.PreviewSet().GetObjectAt(tabellaHtml, 0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Rec().Get<tb::PresetStyle>(), 5);
    // Preset 5 paints column 0 and leaves column 1 at -1. The values come from the table in the
    // preview's own set, before any OK.
    EXPECT_EQ(CellCode(*shown, 1, 0), 0x0000FF);
    EXPECT_EQ(CellCode(*shown, 1, 1), -1);
    EXPECT_EQ(dialog.PreviewView()->MainPageNumber(), 0);
}

}  // namespace
}  // namespace tavora
