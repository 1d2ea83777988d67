// The form element window: creates or edits a form element of a page (a
// one-line box, password or file box, text area, hidden value, radio
// button, check box, list or drop-down list). The element's kind is the tab
// on which OK is pressed; an existing element keeps its kind (its tab is
// locked). Lists and drop-down lists keep their options in a grid of three
// columns (text shown, value, selection mark).
//
// Opener: Element nullptr makes a new element on OK (the open hypertext as
// owner, not registered) for the opener to insert; an existing element is
// changed in place. Cancel changes nothing.
#pragma once

#include <string>

#include "document/uOKWstatus.h"
#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tavora {

class ITextMeasurer;
class TOKWoggetto;
class TRvSingleTimer;
class TRvSpinEdit;
class TWrapperPanel;

class TFmoduli : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFmoduli(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFmoduli() override;

    TOKWoggetto* Element = nullptr;

    QTabWidget* MainTabs = nullptr;  // "Properties" and "Html"
    QTabWidget* Tabs = nullptr;      // the element kinds, in kind order
    QWidget* TScasella = nullptr;
    QWidget* TSpass = nullptr;
    QWidget* TSfile = nullptr;
    QWidget* TSbox = nullptr;
    QWidget* TSinvisibile = nullptr;
    QWidget* TSradio = nullptr;
    QWidget* TScheck = nullptr;
    QWidget* TSlista = nullptr;
    QWidget* TScombo = nullptr;
    QLabel* LabelHint = nullptr;  // the tab under the mouse, beside the tab row
    QLineEdit* Ename = nullptr;
    QLineEdit* Ecasella = nullptr;
    QLineEdit* EPass = nullptr;
    QLineEdit* Efile = nullptr;
    TRvSpinEdit* EsizeCasella = nullptr;
    TRvSpinEdit* EsizePass = nullptr;
    TRvSpinEdit* EsizeFile = nullptr;
    QCheckBox* CBshowCasella = nullptr;
    QCheckBox* CBshowPass = nullptr;
    QCheckBox* CBshowFile = nullptr;
    QPlainTextEdit* MemoMemo = nullptr;
    TRvSpinEdit* Erows = nullptr;
    TRvSpinEdit* Ecols = nullptr;
    QCheckBox* CBshowMemo = nullptr;
    QLineEdit* Einvisibile = nullptr;
    QLineEdit* Eradio = nullptr;
    QCheckBox* CBradio = nullptr;
    QLineEdit* Echeck = nullptr;
    QCheckBox* CBcheck = nullptr;
    QTableWidget* ListOptions = nullptr;
    TRvSpinEdit* ElistROws = nullptr;
    TRvSpinEdit* ElistTotRows = nullptr;
    QCheckBox* CBmultiple = nullptr;
    QLineEdit* EparList = nullptr;  // hidden: "Selected item is parameter:"
    QTableWidget* ComboOptions = nullptr;
    TRvSpinEdit* EcomboTotRows = nullptr;
    TRvSpinEdit* EwidthCombo = nullptr;  // hidden
    QLineEdit* EparCombo = nullptr;      // hidden
    TWrapperPanel* CodePanel = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;

    // The element kind of a tab (Edit to Combo), Free for none.
    status::field::TStatus KindOfTab(QWidget* sheet) const;
    QWidget* TabOfKind(status::field::TStatus kind) const;
    // Whether the kind tabs are locked (an existing element).
    bool TabsLocked() const;

    void BOkClick();
    // The mouse over the tab at index: its caption as the hint, hidden again
    // by the 500 ms countdown.
    void TabsHover(int index);
    // Down released on a grid's last row adds a row.
    void GridKeyUp(QTableWidget* grid);
    TRvSingleTimer* HintClient() const { return hintClient_; }

protected:
    void Shown() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TotalRowsChanged(QTableWidget* grid, TRvSpinEdit* total);
    void ReadOptions(QTableWidget* grid);
    std::string OptionBlock(const QTableWidget* grid) const;

    TRvSingleTimer* hintClient_ = nullptr;
};

}  // namespace tavora
