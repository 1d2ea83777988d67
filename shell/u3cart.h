// The readers' shopping cart: one window for the whole program, opened by
// the cart links a reader follows. It keeps one row per product code
// (letters compared ignoring case), totals them, takes the reader's name,
// address and the hypertext's own fields, and sends the order by mail or to
// a web address, or prints it. Closing it empties it.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/controls/ChildSignals.h"
#include "foundation/controls/KeptDialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QGridLayout;

namespace tavora {

class TMainForm;
class TOKWoggetto;
class TOKWset;
class TPageSetupDialog;

// What the shop's hypertext says about its cart: where orders go, the fax
// number and remark shown, the row colours and the reader's extra fields.
struct TCartShop {
    std::string destination, fax, remark, customFields;
    unsigned colorEven = 16773360, colorOdd = 16769248;
    // The hypertext's file, named in the subject of a mailed order.
    std::string file;
    // The code page of the hypertext's texts.
    int codePage = 0;
};

// One row of the cart: a product with its quantity edit.
class TCartElem : public QFrame {
    Q_OBJECT
public:
    explicit TCartElem(QWidget* parent);
    int Number = 0;
    double Price = 0;
    std::string Description;
    std::string Currency;
    std::string Code;
    unsigned RowColor = 0;  // 0x00BBGGRR
    // The code page of the hypertext the row's product comes from.
    int CodePage = 0;

    QLineEdit* Equant = nullptr;
    QLabel* Lnum = nullptr;
    QLabel* Lunit = nullptr;
    QLabel* Lcode = nullptr;
    QLabel* Ldesc = nullptr;
    QLabel* Ltot = nullptr;

    // The last quantity the cart accepted (1 or more): the row total and the
    // cart's total count it, so a refused edit never reaches a sum.
    int Quantity = 1;

    void SetQuantity(int quantity);
    // The edit as a whole number, 1 when it is none; the edit then shows it.
    int GetQuantity();
    void SetNumber(int number);
    void SetCode(const std::string& code);
    void SetDescription(const std::string& description);
    // Stores the currency and rewrites the unit price and the row total.
    void SetCurrency(const std::string& currency);
    void SetRowColor(unsigned color);
};

class TFCart : public QWidget {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    // `pageSetup` is the main window's (its profile "PrinterSettings1" prints
    // the order); `release` frees the window after it closed.
    TFCart(TPageSetupDialog* pageSetup, std::function<void(QObject*)> release);
    ~TFCart() override;

    QScrollArea* Scroller = nullptr;
    QWidget* PanelTop = nullptr;
    QWidget* PanelMiddle = nullptr;
    QWidget* PanelBottomT = nullptr;
    QWidget* PanelBottomM = nullptr;
    QWidget* PanelBottom = nullptr;
    QLabel* LabelTot = nullptr;
    QPushButton* Brefresh = nullptr;
    QLineEdit* Ename = nullptr;
    QLineEdit* Eaddress = nullptr;
    QLineEdit* Email = nullptr;
    QLineEdit* Ephone = nullptr;
    QLineEdit* Eremarks = nullptr;
    QLabel* Lremark = nullptr;
    QPlainTextEdit* NoteMemo = nullptr;
    QLabel* Lsend = nullptr;
    QPushButton* BSend = nullptr;
    QPushButton* BPrint = nullptr;
    QPushButton* Breset = nullptr;

    // Adds the product of a cart link (nil: none) and recalculates.
    void AddItem(TOKWoggetto* link);
    void Recalculate();
    void ClearRows();
    void BSendClick();
    void BPrintClick();
    void BresetClick();
    void BrefreshClick() { Recalculate(); }

    // The rows in the order their codes were first added.
    const std::vector<TCartElem*>& Rows() const { return rows_; }
    // The custom fields' names and edits, in the hypertext's order.
    const std::vector<std::pair<std::string, QLineEdit*>>& CustomFields() const { return custom_; }
    // The order text as Send would send it (quantities corrected first).
    std::string OrderText();
    // Where Send sends the order now.
    std::string Destination();

    // The hypertext open for editing: its cart settings can change while
    // the cart is open, so while the last item came from it they are read
    // from it each time the cart uses them.
    const TOKWset* EditedHypertext = nullptr;
    // The hypertext is about to be closed or replaced: the cart keeps its
    // settings as they were and stops reading them from it.
    void HypertextClosing(TOKWset& set);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Every row orders at least one: a row below is named, its quantity
    // selected, and false comes back (nothing is sent or printed); the rows
    // that pass keep their quantity as accepted.
    bool QuantitiesAccepted();
    TCartElem* NewRow();
    // Reads the shop's settings again from its hypertext while it is open,
    // and shows them.
    void RefreshShop();
    void ReadShop(TOKWset& set);
    void ShowShop();
    // The reader's extra fields as the shop names them now; what was typed
    // stays with the fields whose names remain.
    void BuildCustomFields(const std::string& option);

    TPageSetupDialog* pageSetup_;
    std::function<void(QObject*)> release_;
    std::map<QString, TCartElem*> byCode_;
    std::vector<TCartElem*> rows_;
    std::vector<std::pair<std::string, QLineEdit*>> custom_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QGridLayout* customLayout_ = nullptr;
    TCartElem* lastRow_ = nullptr;
    // The settings of the hypertext of the last item added; the order's
    // typed fields are written in its code page, beside the products' own
    // texts.
    TCartShop shop_;
    // That hypertext while the cart may read it again (see EditedHypertext).
    TOKWset* shopSet_ = nullptr;
    std::vector<QWidget*> customWidgets_;
    bool closing_ = false;
    TFrontCountdown countdown_;
};

// The cart window open now (nullptr when none).
TFCart* CartWindow();
// Adds the product of `link` (nil: none) to the cart, opening it first when
// needed, and brings it to the front.
void ShowCart(TMainForm& form, TOKWoggetto* link);
// Makes the main window's cart links open the cart; the cart goes with the
// main window.
void InstallCart(TMainForm& form);

}  // namespace tavora
