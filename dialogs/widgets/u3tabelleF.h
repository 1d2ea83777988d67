// "Table properties" and "Add rows/columns" for a table of the page being
// edited.
//
// The table window edits the table's width, spacing, inner border, border
// and background, the background of the selected cell spread over a pattern
// of cells, the selected cell's column size, and the extra attributes of the
// TABLE tag (the table object's second data block). It writes the table
// object on "&Ok" only, as one undo step, and lays the table out again.
//
// The add window only asks; the main window inserts the rows or columns.
#pragma once

#include <cstdint>

#include "dialogs/widgets/uDialogPickers.h"
#include "foundation/controls/KeptDialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tavora {

class TOKWbox;
class TOKWoggetto;
class TRvSpinEdit;
class TWrapperPanel;
class TZadTable;

class TFtabelle : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFtabelle(QWidget* parent = nullptr);
    ~TFtabelle() override;

    // In: the table control and its object; the cell's text box, or nullptr
    // for the whole table.
    TZadTable* Table = nullptr;
    TOKWoggetto* TableObject = nullptr;
    TOKWbox* CellBox = nullptr;

    void BOkClick();
    // "Background:" of the table (0 transparent, 1 image, 2 colour).
    void RGsfondoClick();
    void BVisImmagineClick();
    void BcoloreSfondoClick();
    // The same for the cell.
    void RGsfondoCClick();
    void BVisImgCasClick();
    void BColoreSfondoCClick();
    void CBbordoClick();
    void EbordoChange();

    int TableBackgroundChoice() const;
    int CellBackgroundChoice() const;
    void SetTableBackgroundChoice(int index);
    void SetCellBackgroundChoice(int index);
    int ApplyChoice() const;
    void SetApplyChoice(int index);
    int ColumnSizeChoice() const;
    void SetColumnSizeChoice(int index);
    std::uint32_t TableColor() const { return tableColor_; }
    std::uint32_t CellColor() const { return cellColor_; }

    QTabWidget* Tabs = nullptr;
    QWidget *TabTable = nullptr, *TabCell = nullptr, *TabHtml = nullptr;
    QButtonGroup *RGsfondo = nullptr, *RGsfondoC = nullptr, *RGapplica = nullptr, *RGdim = nullptr;
    QPushButton *BcoloreSfondo = nullptr, *BVisImmagine = nullptr, *BColoreSfondoC = nullptr, *BVisImgCas = nullptr;
    QLabel *DisplaySf = nullptr, *SColSfondo = nullptr, *DisplayC = nullptr, *SColSfondoC = nullptr;
    TRvSpinEdit *Ewidth = nullptr, *EcellSpace = nullptr, *EcellPadd = nullptr, *Ebordo = nullptr, *EsizeCol = nullptr;
    QCheckBox *cbPercent = nullptr, *CBbordo = nullptr;
    // The raw-HTML panel of the TABLE attributes (the table's second block).
    TWrapperPanel* CodePanel = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    void done(int result) override;

private:
    // The TABLE attributes: shown on showing, written on OK only when edited.
    void LoadCodePanel();
    void StoreCodePanel();
    void ShowBackgroundControls();
    void CellChoiceMade();
    int loading_ = 0;
    std::int32_t row_ = 0, col_ = 0;
    std::uint32_t tableColor_ = 0xFFFFFF, cellColor_ = 0xFFFFFF;
    TChosenImage tableImage_, cellImage_;
};

// What the insert window adds to a table.
enum class TTableAddKind : std::uint8_t { Rows, Columns };

class TFaggInTab : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFaggInTab(QWidget* parent = nullptr);

    // Set by the opener; the window itself does not use them.
    TOKWoggetto* TableObject = nullptr;
    TOKWbox* CellBox = nullptr;

    TTableAddKind AddKind() const;
    void SetAddKind(TTableAddKind kind);
    int Count() const;
    // 0 before the selected cell, 1 after it.
    int Position() const;
    void SetPosition(int position);

    QRadioButton *RBrows = nullptr, *RBcols = nullptr, *RBbefore = nullptr, *RBafter = nullptr;
    TRvSpinEdit* Enum = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
};

}  // namespace tavora
