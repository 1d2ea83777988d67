/*
 * Keeps the shopping cart of the program: one window whose rows come from cart links, and which
 * sends or prints them as an order. ShowCart makes the window when needed and hands the link to
 * AddItem, which copies the shop's settings out of the link's hypertext, adds or raises a row and
 * recomputes the sums. Sending and printing both check the quantities first and then read the rows
 * and customer fields. The settings are a copy in shop_, refreshed through shopSet_ while the
 * edited hypertext is open, so the cart can outlive that document.
 */
#include "shell/u3cart.h"

#include <QCloseEvent>
#include <QEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "convert/uOKWprinter.h"
#include "convert/uPageSetup.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "foundation/CodePageInfo.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "publish/uCartOrder.h"
#include "publish/uRvThreads.h"
#include "publish/widgets/uSendProgress.h"
#include "shell/u3email.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

// A QPointer turns null by itself when the window is destroyed, so it can be tested at any time.
QPointer<TFCart> instance;

// Column widths shared by the heads and the rows.
constexpr int ColNumber = 34, ColQuantity = 64, ColUnit = 96, ColCode = 90, ColDesc = 230, ColTotal = 100;

// The lowest byte is red and the third is blue. 16773360, which is 0xFFF0F0, thus gives red 240,
// green 240 and blue 255.
QColor ColorOf(unsigned bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// Heads and rows take the same fixed widths, which keeps the columns in line without a common
// grid.
QLabel* Fixed(QWidget* parent, const char* name, const QString& text, int width) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFixedWidth(width);
    return l;
}

// The block is loaded on demand. An object without a block and one whose block cannot be loaded
// both give an empty text.
std::string BlockText(TOKWoggetto& object) {
    if (!object.HasMainBlock()) return {};
    if (!object.MainBlock() && !object.LoadMainBlock()) return {};
    return object.MainBlock() ? object.MainBlock()->Bytes() : std::string();
}

// mayHaveArrived: the failure came after the whole order had gone, so the
// shop may have it.
void ReportSent(const std::string& failure, bool mayHaveArrived = false) {
    if (failure.empty())
        ShowInfo("Cart data sent.");
    else if (mayHaveArrived)
        ShowError("The cart data may or may not have been received: " + failure);
    else
        ShowError("The cart data were not sent: " + failure);
}

// Used by the window and by the printed page. The order must match the widths in the constructor
// and the values printed for a row.
const char* const Heads[] = {"N.", "Quantity", "Unit price", "Code", "Descr.", "Total"};

}  // namespace

// ---- rows --------------------------------------------------------------------------

TCartElem::TCartElem(QWidget* parent) : QFrame(parent), CodePage(HypertextCodePage(nullptr)) {
    // Needed for SetRowColor: without it a plain child widget does not paint its palette's window
    // colour.
    setAutoFillBackground(true);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    Lnum = Fixed(this, "Lnum", QString(), ColNumber);
    Equant = new QLineEdit(QStringLiteral("1"), this);
    Equant->setObjectName("Equant");
    // The 8 pixels taken off here come back as spacing after the field, so the column is still
    // ColQuantity wide.
    Equant->setFixedWidth(ColQuantity - 8);
    Lunit = Fixed(this, "Lunit", QString(), ColUnit);
    Lcode = Fixed(this, "Lcode", QString(), ColCode);
    QFont small = Lcode->font();
    // The point size is -1 for a font whose size is set in pixels; such a font is left as it is.
    if (small.pointSizeF() > 1) small.setPointSizeF(small.pointSizeF() - 1);
    Lcode->setFont(small);
    Ldesc = Fixed(this, "Ldesc", QString(), ColDesc);
    Ldesc->setWordWrap(true);
    Ltot = Fixed(this, "Ltot", QString(), ColTotal);
    l->addWidget(Lnum);
    l->addWidget(Equant);
    l->addSpacing(8);
    for (QLabel* label : {Lunit, Lcode, Ldesc, Ltot}) l->addWidget(label);
    l->addStretch(1);
}

// The field shows what it is given, but Quantity changes only for 1 or more. After 3 and then 0
// the field reads "0" and Quantity is still 3.
void TCartElem::SetQuantity(int quantity) {
    Equant->setText(QString::number(quantity));
    if (quantity >= 1) Quantity = quantity;
}

// Writes the number it read back into the field, so the reader sees what his text was taken for.
// The result may be below 1; the caller has to check it.
int TCartElem::GetQuantity() {
    const int q = CartQuantity(CartBytes(Equant->text(), CodePage));
    SetQuantity(q);
    return q;
}

void TCartElem::SetNumber(int number) {
    Number = number;
    Lnum->setText(QString::number(number));
}

// The bytes are kept unchanged for the order, and only the label gets converted text. CodePage
// therefore has to be set before this call.
void TCartElem::SetCode(const std::string& code) {
    Code = code;
    Lcode->setText(CartText(code, CodePage));
}

void TCartElem::SetDescription(const std::string& description) {
    Description = description;
    Ldesc->setText(CartText(description, CodePage));
}

// Also redraws both amounts, from Price and Quantity as they are now, so those two must be set
// first. Two pieces at 2.5 give a total of 5.
void TCartElem::SetCurrency(const std::string& currency) {
    Currency = currency;
    Lunit->setText(CartText(currency + " " + FormatCartAmount(Price), CodePage));
    Ltot->setText(CartText(currency + " " + FormatCartAmount(double(Quantity) * Price), CodePage));
}

void TCartElem::SetRowColor(unsigned color) {
    RowColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorOf(color));
    setPalette(p);
}

// ---- the window --------------------------------------------------------------------

TFCart::TFCart(TPageSetupDialog* pageSetup, std::function<void(QObject*)> release)
    : QWidget(nullptr, Qt::Window), pageSetup_(pageSetup), release_(std::move(release)), countdown_(this, 600) {
    // Gives the code page a valid start value, as texts may be converted before a hypertext has
    // been read.
    shop_.codePage = HypertextCodePage(nullptr);
    setObjectName("FCart");
    setWindowTitle("Shopping cart");
    setFont(QFont(QStringLiteral("Arial"), 10));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Scroller = new QScrollArea(this);
    Scroller->setObjectName("Scroller");
    Scroller->setWidgetResizable(true);
    outer->addWidget(Scroller);
    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    Scroller->setWidget(content);

    PanelTop = new QWidget(content);
    PanelTop->setObjectName("PanelTop");
    {
        auto* v = new QVBoxLayout(PanelTop);
        v->setContentsMargins(2, 2, 2, 2);
        auto* title = new QLabel("Shopping cart", PanelTop);
        title->setObjectName("LabelTitle");
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        v->addWidget(title);
        auto* heads = new QHBoxLayout;
        // The three lists go by the same index: width, object name and heading of a column.
        const int widths[] = {ColNumber, ColQuantity, ColUnit, ColCode, ColDesc, ColTotal};
        const char* names[] = {"LabelNumber", "LabelQuantity",    "LabelUnit",
                               "LabelCode",   "LabelDescription", "LabelTotal"};
        for (int i = 0; i < 6; ++i) heads->addWidget(Fixed(PanelTop, names[i], FromUtf8(Heads[i]), widths[i]));
        heads->addStretch(1);
        v->addLayout(heads);
    }
    column->addWidget(PanelTop);

    PanelMiddle = new QWidget(content);
    PanelMiddle->setObjectName("PanelMiddle");
    rowsLayout_ = new QVBoxLayout(PanelMiddle);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    column->addWidget(PanelMiddle);

    PanelBottomT = new QWidget(content);
    PanelBottomT->setObjectName("PanelBottomT");
    {
        auto* g = new QGridLayout(PanelBottomT);
        auto* totalLabel = new QLabel("Total:", PanelBottomT);
        totalLabel->setObjectName("LabelTotalCaption");
        LabelTot = new QLabel(PanelBottomT);
        LabelTot->setObjectName("LabelTot");
        QFont bold = LabelTot->font();
        bold.setBold(true);
        LabelTot->setFont(bold);
        Brefresh = new QPushButton("Refresh", PanelBottomT);
        Brefresh->setObjectName("Brefresh");
        g->addWidget(totalLabel, 0, 0);
        g->addWidget(LabelTot, 0, 1);
        g->addWidget(Brefresh, 0, 2);
        const std::pair<const char*, const char*> fields[] = {{"LabelName", "Name:"},
                                                              {"LabelAddress", "Address:"},
                                                              {"LabelEmail", "Email:"},
                                                              {"LabelPhone", "Phone:"},
                                                              {"LabelRemark", "Remark:"}};
        // Pointers to the members themselves, so that the loop can fill them. The order has to
        // follow the captions in fields.
        QLineEdit** edits[] = {&Ename, &Eaddress, &Email, &Ephone, &Eremarks};
        const char* editNames[] = {"Ename", "Eaddress", "Email", "Ephone", "Eremarks"};
        for (int i = 0; i < 5; ++i) {
            auto* label = new QLabel(FromUtf8(fields[i].second), PanelBottomT);
            label->setObjectName(fields[i].first);
            *edits[i] = new QLineEdit(PanelBottomT);
            (*edits[i])->setObjectName(editNames[i]);
            g->addWidget(label, i + 1, 0);
            g->addWidget(*edits[i], i + 1, 1, 1, 2);
        }
        Ename->setText("abc");
    }
    column->addWidget(PanelBottomT);

    PanelBottomM = new QWidget(content);
    PanelBottomM->setObjectName("PanelBottomM");
    customLayout_ = new QGridLayout(PanelBottomM);
    // Stays hidden until BuildCustomFields has made at least one field.
    PanelBottomM->hide();
    column->addWidget(PanelBottomM);

    PanelBottom = new QWidget(content);
    PanelBottom->setObjectName("PanelBottom");
    {
        auto* v = new QVBoxLayout(PanelBottom);
        Lremark = new QLabel(PanelBottom);
        Lremark->setObjectName("Lremark");
        Lremark->setWordWrap(true);
        NoteMemo = new QPlainTextEdit(PanelBottom);
        NoteMemo->setObjectName("NoteMemo");
        NoteMemo->setMinimumHeight(60);
        NoteMemo->setMaximumHeight(120);
        Lsend = new QLabel(PanelBottom);
        Lsend->setObjectName("Lsend");
        Lsend->setWordWrap(true);
        auto* buttons = new QHBoxLayout;
        BSend = new QPushButton("Send", PanelBottom);
        BSend->setObjectName("BSend");
        BPrint = new QPushButton("Print", PanelBottom);
        BPrint->setObjectName("BPrint");
        auto* resetNote = new QLabel("Close the window or press Reset to delete the cart.", PanelBottom);
        resetNote->setObjectName("LabelResetNote");
        resetNote->setWordWrap(true);
        Breset = new QPushButton("Reset", PanelBottom);
        Breset->setObjectName("Breset");
        buttons->addWidget(BSend);
        buttons->addWidget(BPrint);
        buttons->addWidget(resetNote, 1);
        buttons->addWidget(Breset);
        v->addWidget(Lremark);
        v->addWidget(NoteMemo);
        v->addWidget(Lsend);
        v->addLayout(buttons);
    }
    column->addWidget(PanelBottom);
    column->addStretch(1);

    connect(Brefresh, &QPushButton::clicked, this, &TFCart::BrefreshClick);
    connect(BSend, &QPushButton::clicked, this, &TFCart::BSendClick);
    connect(BPrint, &QPushButton::clicked, this, &TFCart::BPrintClick);
    connect(Breset, &QPushButton::clicked, this, &TFCart::BresetClick);
    // The columns add up to 614 pixels; the other 80 leave room for margins and the scroll bar.
    resize(ColNumber + ColQuantity + ColUnit + ColCode + ColDesc + ColTotal + 80, 560);
}

// The rows are deleted while their panel and layout still exist.
TFCart::~TFCart() { ClearRows(); }

// Called each time the shop's settings are shown, so unchanged names leave the fields alone. When
// the names change, the text typed so far moves to the field of the same name: going from "Size,
// Colour" to "Colour, Gift" keeps the colour and drops the size.
void TFCart::BuildCustomFields(const std::string& option) {
    const std::vector<std::string> names = CartCustomFields(option);
    bool same = names.size() == custom_.size();
    for (std::size_t i = 0; same && i < names.size(); ++i) same = names[i] == custom_[i].first;
    if (same) return;
    std::map<std::string, QString> typed;
    for (const auto& [name, edit] : custom_) typed[name] = edit->text();
    // Deleting a widget also takes it out of its layout. custom_ points to some of these widgets,
    // so both lists are cleared together.
    for (QWidget* widget : customWidgets_) delete widget;
    customWidgets_.clear();
    custom_.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* label = new QLabel(CartText(names[i], shop_.codePage), PanelBottomM);
        label->setObjectName(QStringLiteral("Lcustom%1").arg(i));
        auto* edit = new QLineEdit(PanelBottomM);
        edit->setObjectName(QStringLiteral("Ecustom%1").arg(i));
        if (auto it = typed.find(names[i]); it != typed.end()) edit->setText(it->second);
        customLayout_->addWidget(label, int(i), 0);
        customLayout_->addWidget(edit, int(i), 1);
        customWidgets_.push_back(label);
        customWidgets_.push_back(edit);
        custom_.emplace_back(names[i], edit);
    }
    PanelBottomM->setVisible(!custom_.empty());
}

// The code page is set before the caller fills in any text, because the setters convert with it.
// The row is not yet in rows_ or byCode_; AddItem enters it there.
TCartElem* TFCart::NewRow() {
    auto* row = new TCartElem(PanelMiddle);
    row->CodePage = shop_.codePage;
    rowsLayout_->addWidget(row);
    return row;
}

// Without a link the cart is only refreshed and shown. Otherwise the shop's settings are taken
// from the link's hypertext first, since the texts and colours of the row depend on them.
void TFCart::AddItem(TOKWoggetto* link) {
    if (!link) {
        RefreshShop();
        Recalculate();
        countdown_.Arm();
        return;
    }
    if (TOKWset* set = link->Hypertext()) {
        // Only the hypertext being edited is remembered for later reading, as its closing is
        // reported to the cart. For any other one the copy made now has to do.
        shopSet_ = set == EditedHypertext ? set : nullptr;
        ReadShop(*set);
    }
    ShowShop();

    if (link->HasMainBlock()) {
        TCartProduct product;
        std::string error;
        if (!ReadCartProduct(BlockText(*link), product, error)) {
            // The item stays out; the cart keeps what it holds.
            ShowError(error);
            Recalculate();
            countdown_.Arm();
            return;
        }
        // The key is in lower case, so the codes "AB1" and "ab1" share one row.
        const QString key = CartText(product.code, shop_.codePage).toLower();
        TCartElem* row = nullptr;
        bool added = false;
        if (auto it = byCode_.find(key); it != byCode_.end()) {
            row = it->second;
            // A quantity the cart refused is not counted on: one more than the
            // last it accepted.
            const int q = row->GetQuantity();
            // A field that reads 4 becomes 5. If it reads 0 and 2 was the last accepted quantity,
            // it becomes 3.
            row->SetQuantity((q >= 1 ? q : row->Quantity) + 1);
        } else {
            row = NewRow();
            added = true;
        }
        // An existing row takes the price and description of the newest link too. SetCurrency
        // comes last because it draws the amounts from the price.
        row->SetCode(product.code);
        row->Price = product.price;
        row->SetDescription(product.description);
        row->SetCurrency(product.currency);
        if (added) {
            // A row is entered in the map and the list together. Its number is its place in the
            // list, starting at 1, and its colour follows from that number.
            byCode_[key] = row;
            rows_.push_back(row);
            row->SetNumber(int(rows_.size()));
            row->SetRowColor(row->Number % 2 ? shop_.colorOdd : shop_.colorEven);
        }
        // The currency of the grand total is taken from this row.
        lastRow_ = row;
    }
    Recalculate();
    countdown_.Arm();
}

// Everything the cart needs is copied, so no other method reads the document's options. A new shop
// option should be added here and not read at its place of use.
void TFCart::ReadShop(TOKWset& set) {
    shop_.codePage = HypertextCodePage(&set);
    shop_.file = set.OKWFileName;
    shop_.destination = set.GetSiteOption("cartemail");
    shop_.fax = set.GetSiteOption("cartfax");
    shop_.colorEven = CartColor(set.GetSiteOption("cartcolp"), 16773360);
    shop_.colorOdd = CartColor(set.GetSiteOption("cartcold"), 16769248);
    shop_.remark = set.GetSiteOption("cartRemark");
    shop_.customFields = set.GetSiteOption("cartCustom");
}

// Puts shop_ on the screen without reading the document again. Without a destination the Send
// button and its text disappear, and only printing is left.
void TFCart::ShowShop() {
    BuildCustomFields(shop_.customFields);
    Lsend->setText(shop_.fax.empty()
                       ? QStringLiteral("Press Send to send data by Internet ")
                       : CartText("Press Send to send data by Internet (or print the form and send them to the fax "
                                  "number: " +
                                      shop_.fax + ")",
                                  shop_.codePage));
    Lremark->setText(CartText(shop_.remark, shop_.codePage));
    const bool canSend = !TrimBlanks(shop_.destination).empty();
    BSend->setVisible(canSend);
    BSend->setEnabled(canSend);
    Lsend->setVisible(canSend);
    Lsend->setEnabled(canSend);
    // The note field grows by the height of the hidden line, so the panel keeps roughly its size.
    const int memoHeight = canSend ? 60 : 60 + Lsend->sizeHint().height();
    NoteMemo->setMinimumHeight(memoHeight);
    NoteMemo->setMaximumHeight(memoHeight + 60);
    // The colours may have changed with the settings, so existing rows are painted again.
    for (TCartElem* row : rows_) row->SetRowColor(row->Number % 2 ? shop_.colorOdd : shop_.colorEven);
}

// Does nothing when the cart's shop is not the edited hypertext or that one has closed; shop_ then
// keeps its last values.
void TFCart::RefreshShop() {
    if (!shopSet_) return;
    ReadShop(*shopSet_);
    ShowShop();
    // ShowShop has just set this text, but an empty cart has nothing to send. Recalculate clears
    // it for the same reason.
    if (rows_.empty()) Lsend->clear();
}

// Takes a last copy of the settings and then forgets the hypertext, so that no later refresh
// follows a pointer to a closed document. A different hypertext is ignored.
void TFCart::HypertextClosing(TOKWset& set) {
    if (shopSet_ != &set) return;
    ReadShop(set);
    shopSet_ = nullptr;
}

// Refreshes first, so an address changed in the properties a moment ago is the one returned.
std::string TFCart::Destination() {
    RefreshShop();
    return shop_.destination;
}

void TFCart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Back from the hypertext's properties, the cart shows what they say now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) RefreshShop();
}

// Brings all amounts up to date with the quantity fields. It may show a message and move the focus
// when a quantity is refused. An empty cart loses its total but keeps the shop's remark.
void TFCart::Recalculate() {
    if (rows_.empty()) {
        Lsend->clear();
        Lremark->setText(CartText(shop_.remark, shop_.codePage));
        LabelTot->clear();
        return;
    }
    // Every recomputation takes the quantities as Send and Print take them:
    // a refused one is named and selected, and the sums keep the quantity
    // last accepted.
    QuantitiesAccepted();
    double total = 0;
    for (TCartElem* row : rows_) {
        total += double(row->Quantity) * row->Price;
        // Passing the row its own currency is how its unit price and total are drawn again.
        row->SetCurrency(row->Currency);
    }
    const std::string currency = lastRow_ ? lastRow_->Currency : std::string();
    LabelTot->setText(CartText(currency + " " + FormatCartAmount(total), shop_.codePage));
}

// rows_, byCode_ and lastRow_ point to the same widgets, so they have to be emptied together.
void TFCart::ClearRows() {
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) delete *it;
    rows_.clear();
    byCode_.clear();
    lastRow_ = nullptr;
}

// Collects the order from the fields as they are now. The quantities are not checked here, so the
// caller must have had true from QuantitiesAccepted. Typed texts go back into the shop's code
// page, in which code and description are already kept.
std::string TFCart::OrderText() {
    TCartOrder order;
    for (TCartElem* row : rows_) order.rows.push_back({row->Code, row->GetQuantity(), row->Price, row->Description});
    for (const auto& [name, edit] : custom_) order.custom.emplace_back(name, CartBytes(edit->text(), shop_.codePage));
    order.name = CartBytes(Ename->text(), shop_.codePage);
    order.address = CartBytes(Eaddress->text(), shop_.codePage);
    order.email = CartBytes(Email->text(), shop_.codePage);
    order.phone = CartBytes(Ephone->text(), shop_.codePage);
    order.remark = CartBytes(Eremarks->text(), shop_.codePage);
    order.memo = CartBytes(NoteMemo->toPlainText(), shop_.codePage);
    return CartOrderText(order);
}

void TFCart::BSendClick() {
    // The hypertext's settings as they are now, not as they were when the
    // cart opened: the reader is told where the order goes, and it goes there.
    const TCartDestination where = ParseCartDestination(Destination());
    // An empty destination ends quietly; Destination has refreshed the window, which hides the
    // Send button in that case.
    if (where.kind == TCartDestination::None) return;
    if (where.kind == TCartDestination::Invalid) {
        ShowError(where.error);
        return;
    }
    // From here on each quantity is at least 1, so the text below can be built without further
    // checks.
    if (!QuantitiesAccepted()) return;
    const std::string text = OrderText();
    // Brings the sums on the screen in line with the text the reader is about to confirm.
    Recalculate();
    // The document decides where the reader's data go: the reader sees where
    // and what before anything leaves.
    const std::string to =
        where.kind == TCartDestination::Mail ? "by e-mail to " + where.address : "to the web address " + where.address;
    if (AskYesNo("The order will be sent " + to + ":\r\n\r\n" + text + "\r\nSend it?") != idYes) return;
    if (where.kind == TCartDestination::Mail) {
        // Without a sender address the options window comes first. Both options are read after it,
        // so what the reader enters there is used at once; if one is still empty, nothing is sent.
        if (ReadOptionString("email1").empty()) {
            TFemail dialog(this);
            RunModal(dialog);
        }
        const std::string from = ReadOptionString("email1");
        const std::string server = ReadOptionString("smtp1");
        if (from.empty() || server.empty()) {
            ReportSent("your e-mail address and the outgoing mail server are needed (Tools >Email options).");
            return;
        }
        // No receiver: the outcome is told also when the cart has closed since.
        const TSenderId sender = TRvMailThread::Create(
            from, where.address, server, CartMailSubject(shop_.file), text, shop_.codePage, nullptr,
            [](const TSendOutcome& outcome) { ReportSent(outcome.error, outcome.mayHaveArrived); });
        ShowSendProgress(this, "Sending the order " + to + "...", sender);
        return;
    }
    // A copy of its own for the callback, which may run after this method has returned and where
    // is gone.
    const std::string url = where.address;
    // The text is moved into a stream that the sender takes over. As with mail there is no
    // receiver, so the result is reported even after the cart has closed.
    const TSenderId sender = TRvWebThread::Create(
        url, std::make_unique<TMemoryStream>(text), nullptr,
        [url](const TSendOutcome& outcome) {
            // Three outcomes are told apart: a transport error, an answer outside 200 to 299, and
            // success. A status of 404 is therefore reported as not sent, although the server did
            // answer.
            if (!outcome.error.empty())
                ReportSent(url + " [" + outcome.error + "]", outcome.mayHaveArrived);
            else if (outcome.code < 200 || outcome.code > 299)
                ReportSent(url + " answered with status " + std::to_string(outcome.code) + ".");
            else
                ReportSent({});
        },
        true);
    ShowSendProgress(this, "Sending the order " + to + "...", sender);
}

// Reads each quantity field and returns false if one is below 1. Only the first refused row is
// reported and selected, so several wrong rows give one message and the focus stays on the
// topmost.
bool TFCart::QuantitiesAccepted() {
    bool accepted = true;
    for (TCartElem* row : rows_) {
        const int q = row->GetQuantity();
        if (q >= 1) continue;
        // Later rows are still read, so an edit to them that passes counts.
        if (!accepted) continue;
        accepted = false;
        ShowError("The quantity in row " + std::to_string(row->Number) + " is " + std::to_string(q) +
                  ": a product is ordered 1 or more times.");
        row->Equant->setFocus();
        row->Equant->selectAll();
    }
    return accepted;
}

// The checks and the choice of printer come before the job begins, so leaving early needs no
// clean-up. After that a failure is thrown as EPrinterFailure and handled at the end, where the
// open job is dropped.
void TFCart::BPrintClick() {
    if (LowResourcesStop(true) || !pageSetup_) return;
    if (!QuantitiesAccepted()) return;
    // The remark and the code page are printed from shop_, so they are brought up to date first.
    RefreshShop();
    TPageSetupDialog& setup = *pageSetup_;
    setup.LoadSettings(MainProfileName);
    // The printer window comes on every cart print; its Cancel prints nothing.
    if (!ChoosePrinter(setup)) return;
    TPrinterDevice* device = setup.Device();
    if (!device) {
        ShowError(NoPrinterMessage);
        return;
    }
    // Spans the whole job; Finish is reached only when everything was drawn and EndDoc has
    // returned.
    TPrintRun run(setup);
    try {
        setup.RecomputeMetrics();
        device->SetTitle("TAVORA - cart.");
        device->BeginDoc();
        QPainter* p = device->Canvas();
        if (!p) throw EPrinterFailure("no page to draw on");
        const int pageW = device->PageWidth(), pageH = device->PageHeight();
        // H and V are the two margins of a direction together, in device pixels. Half of each goes
        // to either side, so the printed area is centred on the page. With a page width of 2480
        // and H at 480, W is 2000, X0 is 240 and U is 100.
        const int H = int(std::lround((setup.MarginLeft() + setup.MarginRight()) * setup.FactorX()));
        const int V = int(std::lround((setup.MarginTop() + setup.MarginBottom()) * setup.FactorY()));
        const int W = pageW - H, PH = pageH - V;
        const int X0 = (pageW - W) / 2, Y0 = (pageH - PH) / 2, U = W / 20;
        QFont normal(QStringLiteral("Arial"));
        normal.setPointSizeF(10);
        QFont bold = normal;
        bold.setBold(true);
        // Each sheet has a canvas of its own (one that keeps nothing for a
        // sheet outside a range chosen in the printer window).
        const auto nextSheet = [&] {
            device->NewPage();
            p = device->Canvas();
            if (!p) throw EPrinterFailure("no page to draw on");
            p->setFont(normal);
        };
        p->setFont(bold);
        // Heights are measured for the printer and not for the screen, because the positions are
        // in its pixels.
        const QFontMetrics metrics(normal, device->MeasureDevice());
        const int L = metrics.height();
        // Takes y as the top of the line. drawText wants the baseline, so the ascent of the
        // current font is added.
        auto at = [&](int x, int y, const std::string& text) {
            p->drawText(QPoint(x, y + QFontMetrics(p->font(), device->MeasureDevice()).ascent()),
                        CartText(text, shop_.codePage));
        };
        // Columns in twentieths of the printed width; the description gets the widest one, 8
        // units. With X0 at 240 and U at 100 they start at 240, 440, 640, 840, 1140 and 1940.
        const int cols[] = {X0, X0 + 2 * U, X0 + 4 * U, X0 + 6 * U, X0 + 9 * U, X0 + 17 * U};
        at(X0, Y0, "Shopping cart (" + CartBytes(windowTitle(), shop_.codePage) + ")");
        int Y = Y0 + L;
        // Draws the headings with a rule beneath and moves Y down by half a line. The row loop
        // adds a full line before drawing, so the first row begins half a line below the rule.
        auto heads = [&] {
            p->setFont(normal);
            for (int i = 0; i < 6; ++i) at(cols[i], Y, Heads[i]);
            p->drawLine(X0, Y + L, X0 + 20 * U, Y + L);
            Y += L / 2;
        };
        heads();
        double sum = 0;
        for (TCartElem* row : rows_) {
            Y += L;
            // On a new sheet the headings are repeated, and Y moves on by a line so that the row
            // does not cover them.
            if (Y > Y0 + PH) {
                nextSheet();
                Y = Y0;
                heads();
                Y += L;
            }
            // The sum is built from the same q that is printed in the row, so paper and total
            // agree.
            const int q = row->GetQuantity();
            const std::string values[] = {std::to_string(row->Number),
                                          std::to_string(q),
                                          row->Currency + " " + FormatCartAmount(row->Price),
                                          row->Code,
                                          row->Description,
                                          row->Currency + " " + FormatCartAmount(double(q) * row->Price)};
            for (int i = 0; i < 6; ++i) at(cols[i], Y, values[i]);
            sum += double(q) * row->Price;
        }
        p->setFont(bold);
        at(X0 + 17 * U, Y + L, "(" + FormatCartAmount(sum) + ")");
        at(X0, Y + 2 * L, shop_.remark);
        // The total stands one line below the last row and the remark two lines below; four lines
        // leave a gap before the customer's data.
        Y += 4 * L;
        // The five customer lines are kept on one sheet: if they do not fit as a block, all of
        // them move to the next.
        if (Y + 5 * L > Y0 + PH) {
            nextSheet();
            Y = Y0;
        }
        p->setFont(normal);
        const std::pair<const char*, QLineEdit*> customer[] = {
            {"Name:", Ename}, {"Address:", Eaddress}, {"Email:", Email}, {"Phone:", Ephone}, {"Remark:", Eremarks}};
        for (const auto& [label, edit] : customer) {
            at(X0, Y, std::string(label) + " " + CartBytes(edit->text(), shop_.codePage));
            Y += L;
        }
        // Moves down before it draws, while the loop above moves down afterwards. This leaves one
        // blank line after the customer's data.
        auto line = [&](const std::string& text) {
            Y += L;
            if (Y > Y0 + PH) {
                nextSheet();
                Y = Y0;
            }
            at(X0, Y, text);
        };
        for (const auto& [name, edit] : custom_) line(name + " " + CartBytes(edit->text(), shop_.codePage));
        // drawText at a point draws a single line, so the note is split here and each part gets
        // its own page check.
        for (const QString& memoLine : NoteMemo->toPlainText().split(u'\n')) line(CartBytes(memoLine, shop_.codePage));
        device->EndDoc();
        run.Finish();
    } catch (const EPrinterFailure& failure) {
        // The job that failed is dropped, not handed on half drawn, and the
        // user is told why (a file kept, a full disk).
        if (device->Printing()) device->AbortDoc();
        ShowPrintFailure(failure);
    }
}

// Goes through closeEvent, which asks the question and empties the cart.
void TFCart::BresetClick() { close(); }

// A refused question leaves cart and window untouched. closing_ marks that the window has been
// given up, so a second close event neither asks nor releases it again.
void TFCart::closeEvent(QCloseEvent* event) {
    if (!closing_ && AskYesNo("This will empty the cart. Are you sure?", idNo) != idYes) {
        event->ignore();
        return;
    }
    ClearRows();
    if (!closing_) {
        closing_ = true;
        // A cart link followed before the window is freed opens a new cart.
        if (instance == this) instance = nullptr;
        // The window cannot be deleted inside its own event handler; the release function arranges
        // for that to happen later.
        if (release_) release_(this);
    }
    event->accept();
}

// ---- the program's one cart -------------------------------------------------------

TFCart* CartWindow() { return instance.data(); }

// Opens the cart or brings the open one to the front, adding the link's product if there is one. A
// null link only shows it.
void ShowCart(TMainForm& form, TOKWoggetto* link) {
    const bool onTop = form.isMaximized();
    if (!instance) {
        // The release function may run after the main window is gone, so it holds a guarded
        // pointer and falls back to Qt's own deferred deletion.
        QPointer<TMainForm> owner(&form);
        instance = new TFCart(form.PageSetupDialog(), [owner](QObject* cart) {
            if (owner)
                owner->PostDestroy(cart, 0);
            else
                cart->deleteLater();
        });
        // Set before AddItem runs, which compares the link's hypertext with it.
        instance->EditedHypertext = &form.mainOKWset();
    }
    TFCart* cart = instance.data();
    cart->AddItem(link);
    // Over a maximised main window the cart stays on top, else it is a normal window.
    if (bool(cart->windowFlags() & Qt::WindowStaysOnTopHint) != onTop)
        cart->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window flag hides the window in Qt, so show has to follow. That is also why the
    // flag is touched only when it differs.
    cart->show();
    cart->raise();
    cart->activateWindow();
}

// Connects the cart with the main window: cart links open it, the main window's end deletes it,
// and the closing of the edited hypertext is passed on to it. The main window has to exist
// already.
void InstallCart(TMainForm& form) {
    form.ShowCart = [&form](TOKWoggetto* link) { ShowCart(form, link); };
    // The cart prints through the main window's page setup: it goes first.
    QObject::connect(&form, &QObject::destroyed, [] { delete instance.data(); });
    TOKWset& set = form.mainOKWset();
    // An earlier handler is kept and called first, so installing the cart does not cut off others
    // who wait for the same event.
    auto before = std::move(set.OnBeforeNew);
    set.OnBeforeNew = [before](TOKWset& sender) {
        if (before) before(sender);
        // The settings are still readable at this moment, which HypertextClosing needs for its
        // last copy. Without an open cart there is nothing to do.
        if (instance) instance->HypertextClosing(sender);
    };
}

}  // namespace tavora
