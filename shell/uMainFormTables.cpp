// The main window's table commands that open a table window: "&Table..."
// (Ctrl+T) and the "Insert table" button build a new table at the caret,
// "Table properties" edits the current table, "Add rows/columns" adds to it.
#include <QAction>
#include <QDialog>

#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3tabelleF.h"
#include "document/uOKWoggetto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/TextBytes.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// Opens the table windows and applies their results. A new table is built by its dialog and
// inserted through the frame set's text attributes, while the properties and add commands first
// ask CurrentTable which table and cell they are meant for. CurrentTable relies on TableOf, which
// accepts a table control or the text box of a cell, and tries the popup's control only when the
// active one is no use. The three handlers run inside RunCommand and do nothing in help mode.
constexpr const char* fTables = "tables";

// A table control, or a cell of one (with that cell).
bool TableOf(QObject* control, TZadTable*& table, TOKWbox*& cell) {
    // A null cell tells the callers that the table as a whole is meant. If neither form matches,
    // both outputs keep their old values, which is why CurrentTable clears them first.
    if (auto* t = dynamic_cast<TZadTable*>(control)) {
        table = t;
        cell = nullptr;
        return true;
    }
    if (auto* box = dynamic_cast<TOKWboxView*>(control))
        if (box->IsTableCell())
            if (auto* t = dynamic_cast<TZadTable*>(box->Table)) {
                table = t;
                cell = box;
                return true;
            }
    return false;
}

}  // namespace

void TMainForm::ConnectTableCommands() {
    const struct {
        const char* name;
        void (TMainForm::*handler)();
    } commands[] = {
        {"Tabella1", &TMainForm::TableButtonClick},
        {"TableButton", &TMainForm::TableButtonClick},
        {"TableProperties", &TMainForm::ProprietaTabellaClick},
        {"TableProp", &TMainForm::ProprietaTabellaClick},
        {"TableAdd", &TMainForm::Aggiungi1Click},
        {"BaggInTab", &TMainForm::Aggiungi1Click},
    };
    // Menu item and button come in pairs that share one handler; a name without an action is
    // passed over.
    for (const auto& c : commands) {
        QAction* action = Action(c.name);
        if (!action) continue;
        action->setProperty("tavoraFeature", FromUtf8(fTables));
        connect(action, &QAction::triggered, this, c.handler);
    }
    SetFeatureBuilt(fTables);
}

bool TMainForm::CurrentTable(TZadTable*& table, TOKWbox*& cell) {
    table = nullptr;
    cell = nullptr;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (frameSet && TableOf(frameSet->ActiveControl(), table, cell)) return true;
    // The popup's control is used up by this attempt: it is cleared before the test, so a later
    // command cannot pick up a stale one. It stays set if the active control already gave a table.
    QObject* popup = PopupControl.data();
    PopupControl = nullptr;
    return TableOf(popup, table, cell);
}

void TMainForm::TableButtonClick() {
    RunCommand([this] {
        if (HelpMode) return;
        TOKWCustomFrameSet* frameSet = FrameSet();
        if (!frameSet || !frameSet->GetActiveBox()) return;
        TFnewTab dialog(this, frameSet->Measurer());
        dialog.ResultTable.reset();
        // The dialog owns the new table until release() hands it to InsertObject. If the dialog is
        // cancelled or there are no text attributes, the table remains with the dialog and is
        // destroyed with it.
        if (RunModal(dialog) == QDialog::Accepted && dialog.ResultTable)
            if (TOKWTextAttributes* attributes = frameSet->GetTextAttributes()) {
                attributes->InsertObject(dialog.ResultTable.release(), true);
                UpdateTextTools();
            }
        frameSet->FocusFrameSet();
    });
}

void TMainForm::ProprietaTabellaClick() {
    RunCommand([this] {
        if (HelpMode) return;
        TZadTable* table = nullptr;
        TOKWbox* cell = nullptr;
        if (!CurrentTable(table, cell) || !table->TableObj) return;
        TFtabelle dialog(this);
        dialog.Table = table;
        dialog.TableObject = table->TableObj;
        // Null when the table itself is selected and not one of its cells.
        dialog.CellBox = cell;
        // The result is not needed, since nothing is left to insert: the dialog was given the
        // table, its object and the cell to work on.
        RunModal(dialog);
        if (TOKWCustomFrameSet* frameSet = FrameSet()) frameSet->FocusFrameSet();
    });
}

void TMainForm::Aggiungi1Click() {
    RunCommand([this] {
        if (HelpMode) return;
        TZadTable* table = nullptr;
        TOKWbox* cell = nullptr;
        if (!CurrentTable(table, cell) || !table->TableObj) return;
        TFaggInTab dialog(this);
        dialog.TableObject = table->TableObj;
        dialog.CellBox = cell;
        if (RunModal(dialog) != QDialog::Accepted) return;
        // Without a cell the whole table counts: "before" is its start,
        // "after" its end.
        std::int32_t row = 0, col = 0;
        if (cell) {
            table->GetCellPos(cell, row, col);
        } else if (dialog.Position() == 1) {
            // With "after", the last row and column are taken, so adding the position gives the
            // end: in a table of 4 rows, 3 + 1 inserts at row 4. With "before", both stay 0.
            row = table->RowCount() - 1;
            col = table->ColumnCount() - 1;
        }
        // Position is added to the cell's own index. For a cell in row 2, position 0 inserts at
        // row 2, ahead of it, and position 1 at row 3, behind it.
        if (dialog.AddKind() == TTableAddKind::Rows)
            table->InsertRows(row + dialog.Position(), dialog.Count());
        else
            table->InsertColumns(col + dialog.Position(), dialog.Count());
    });
}

}  // namespace tavora
