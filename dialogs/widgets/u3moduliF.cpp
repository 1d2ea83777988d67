/*
 * Edits the record and the main block of one form field, with a tab for each field kind and a
 * second page for extra HTML. Shown loads Element into the controls, or prepares a new field when
 * it is null, and BOkClick writes the current tab back, creating the field if needed. Text areas
 * keep their lines in the main block, lists and combo boxes their options, which pass through a
 * three-column grid. Each grid is tied to a spin with the total of its rows, and a change of
 * either is meant to go through that spin. Hovering over a tab shows its caption for a while,
 * driven by a client of the shared timer.
 */
#include "dialogs/widgets/u3moduliF.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uFormWindows.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWformOptions.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWstatus.h"
#include "dialogs/uDialogHost.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/u3Utils.h"
#include "foundation/uRvTimer.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

namespace fd = rec::field;

// The kind tabs carry pictures in front of their captions.
const QString TabIndent(8, QLatin1Char(' '));
// Shared by the one-line edits of this window. It counts characters, so the stored bytes are
// checked separately on OK.
constexpr int TextLimit = 79;

QWidget* Sheet(QTabWidget* tabs, const char* name, const char* caption) {
    auto* sheet = new QWidget(tabs);
    sheet->setObjectName(name);
    // The indent becomes part of the caption, so code that reads a tab's text back, as TabsHover
    // does, has to strip it.
    tabs->addTab(sheet, TabIndent + FromUtf8(caption));
    return sheet;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text) {
    auto* edit = new QLineEdit(FromUtf8(text), parent);
    edit->setObjectName(name);
    edit->setMaxLength(TextLimit);
    return edit;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool checked) {
    auto* box = new QCheckBox(FromUtf8(caption), parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// The columns stand for the Text, Value and Mark of an option row, in that order; ReadOptions and
// OptionBlock address them by number. The ten rows match the starting value of the total spins.
QTableWidget* Grid(QWidget* parent, const char* name) {
    auto* grid = new QTableWidget(10, 3, parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Edit box text"), QStringLiteral("Line Id"), QStringLiteral("X=select.")});
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// A table widget holds no item for a cell that nobody has filled, so a null item simply means
// empty text.
std::string Cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? DocumentBytes(DialogHost().MainHypertext(), item->text()) : std::string();
}

// The table takes ownership of the new item and deletes the one that was in the cell.
void SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
    grid->setItem(row, column, new QTableWidgetItem(ShownText(DialogHost().MainHypertext(), text)));
}

// Loads the block on first need. When there is still none afterwards the result is empty, which
// the callers treat like a block without content.
std::string MainBytes(TOKWoggetto& object) {
    if (!object.MainBlock()) object.LoadMainBlock();
    return object.MainBlock() ? object.MainBlock()->Bytes() : std::string();
}

// The text area's lines as the main block keeps them: each ended by CR LF.
std::string MemoBlock(const QPlainTextEdit& memo) {
    // Takes the text apart at line feeds and ends each piece with CR LF: "a", line feed, "b"
    // becomes "a" CR LF "b" CR LF. An empty text returns early, as the split would otherwise yield
    // one empty line and a block of a lone CR LF.
    const QString text = memo.toPlainText();
    if (text.isEmpty()) return {};
    std::string block;
    for (const QString& line : text.split(QLatin1Char('\n')))
        block += DocumentBytes(DialogHost().MainHypertext(), line) + "\r\n";
    return block;
}

// The reverse of MemoBlock. Just one closing CR LF is dropped, because MemoBlock adds exactly one
// after the last line; blank lines at the end of the text thus survive the round trip.
QString MemoText(const std::string& block) {
    std::string text = block;
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a pair is skipped and its LF copied on the next turn, so a pair counts as one
        // line break. A CR standing alone is turned into a line feed.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i] == '\r' ? '\n' : text[i];
    }
    return ShownText(DialogHost().MainHypertext(), lines);
}

}  // namespace

TFmoduli::TFmoduli(QWidget* parent, ITextMeasurer* measurer) : TKeptDialog(parent, "Fmoduli") {
    auto* layout = new QVBoxLayout(this);
    MainTabs = new QTabWidget(this);
    MainTabs->setObjectName("MainTabs");
    auto* properties = new QWidget(MainTabs);
    properties->setObjectName("TSproprieta");
    auto* props = new QVBoxLayout(properties);
    LabelHint = new QLabel(properties);
    LabelHint->setObjectName("LabelHint");
    // The hint comes and goes while the pointer is over the kind tabs: while
    // hints are on (Shown), its line of one fixed height stays reserved, or
    // the tabs would jump away from under the pointer and the click meant
    // for one would land beside it.
    LabelHint->setText(QStringLiteral("(Password box)"));
    // Measured while a sample caption is in the label, since the height is wanted for a line of
    // text; the label is emptied only afterwards.
    LabelHint->setFixedHeight(LabelHint->sizeHint().height());
    LabelHint->setText(QString());
    LabelHint->hide();
    props->addWidget(LabelHint);
    Tabs = new QTabWidget(properties);
    Tabs->setObjectName("Tabs");
    props->addWidget(Tabs, 1);

    // The three one-line kinds differ only in names and members, so this builds each of their
    // sheets. The controls come in as references to the member pointers, which are set here.
    const auto boxSheet = [this](const char* name, const char* caption, QLineEdit*& value, TRvSpinEdit*& width,
                                 QCheckBox*& show, const char* valueName, const char* widthName, const char* showName) {
        QWidget* sheet = Sheet(Tabs, name, caption);
        value = Edit(sheet, valueName, "initial value");
        width = ByteSpin(sheet, widthName, 20);
        show = Check(sheet, showName, "Show initial value", true);
        auto* form = new QFormLayout(sheet);
        form->addRow(QStringLiteral("Initial value:"), value);
        form->addRow(QStringLiteral("Box width:"), width);
        form->addRow(show);
        return sheet;
    };
    TScasella = boxSheet("TScasella", "Box", Ecasella, EsizeCasella, CBshowCasella, "Ecasella", "EsizeCasella",
                         "CBshowCasella");
    TSpass = boxSheet("TSpass", "Password box", EPass, EsizePass, CBshowPass, "EPass", "EsizePass", "CBshowPass");
    TSfile = boxSheet("TSfile", "File box", Efile, EsizeFile, CBshowFile, "Efile", "EsizeFile", "CBshowFile");

    TSbox = Sheet(Tabs, "TSbox", "Text box");
    MemoMemo = new QPlainTextEdit(TSbox);
    MemoMemo->setObjectName("MemoMemo");
    Erows = ByteSpin(TSbox, "Erows", 10);
    Ecols = ByteSpin(TSbox, "Ecols", 40);
    CBshowMemo = Check(TSbox, "CBshowMemo", "Show initial value", true);
    auto* memo = new QFormLayout(TSbox);
    memo->addRow(MemoMemo);
    memo->addRow(QStringLiteral("Rows:"), Erows);
    memo->addRow(QStringLiteral("Columns:"), Ecols);
    memo->addRow(CBshowMemo);

    TSinvisibile = Sheet(Tabs, "TSinvisibile", "Invisible");
    Einvisibile = Edit(TSinvisibile, "Einvisibile", "Text");
    (new QFormLayout(TSinvisibile))->addRow(QStringLiteral("Value:"), Einvisibile);

    TSradio = Sheet(Tabs, "TSradio", "Radio button");
    Eradio = Edit(TSradio, "Eradio", "buttonid");
    CBradio = Check(TSradio, "CBradio", "Initially checked", false);
    auto* radio = new QFormLayout(TSradio);
    radio->addRow(QStringLiteral("Button name:"), Eradio);
    radio->addRow(CBradio);
    auto* radioNote = new QLabel(QStringLiteral("If many buttons pertain to a group (i.e. they share same main "
                                                "identifier), only one at a time may be checked."),
                                 TSradio);
    radioNote->setWordWrap(true);
    radio->addRow(radioNote);

    TScheck = Sheet(Tabs, "TScheck", "Check box");
    Echeck = Edit(TScheck, "Echeck", "on");
    CBcheck = Check(TScheck, "CBcheck", "Initially checked", false);
    auto* check = new QFormLayout(TScheck);
    check->addRow(QStringLiteral("Button ON value"), Echeck);
    check->addRow(CBcheck);

    TSlista = Sheet(Tabs, "TSlista", "List");
    ListOptions = Grid(TSlista, "ListOptions");
    ElistROws = ByteSpin(TSlista, "ElistROws", 10);
    ElistTotRows = ByteSpin(TSlista, "ElistTotRows", 10);
    CBmultiple = Check(TSlista, "CBmultiple", "Enable multiple selection", false);
    EparList = Edit(TSlista, "EparList", "");
    // Hidden, but not idle: it carries the stored Value of a list. Shown puts the text in and
    // BOkClick writes it back, so editing a list does not lose it. EparCombo and EwidthCombo do
    // the same for the combo box.
    EparList->hide();
    auto* list = new QFormLayout(TSlista);
    list->addRow(ListOptions);
    list->addRow(QStringLiteral("Shown rows:"), ElistROws);
    list->addRow(QStringLiteral("Total rows:"), ElistTotRows);
    list->addRow(CBmultiple);

    TScombo = Sheet(Tabs, "TScombo", "Combo box");
    ComboOptions = Grid(TScombo, "ComboOptions");
    EcomboTotRows = ByteSpin(TScombo, "EcomboTotRows", 10);
    EwidthCombo = ByteSpin(TScombo, "EwidthCombo", 0);
    EwidthCombo->hide();
    EparCombo = Edit(TScombo, "EparCombo", "");
    EparCombo->hide();
    auto* combo = new QFormLayout(TScombo);
    combo->addRow(ComboOptions);
    combo->addRow(QStringLiteral("Total rows:"), EcomboTotRows);

    Ename = new QLineEdit(properties);
    Ename->setObjectName("Ename");
    Ename->setMaxLength(TextLimit);
    auto* name = new QFormLayout;
    name->addRow(QStringLiteral("Identifier (for script/cgi):"), Ename);
    props->addLayout(name);
    MainTabs->addTab(properties, QStringLiteral("Properties"));

    CodePanel = AddFormHtmlTab(
        MainTabs, measurer,
        "You can insert HTML parameters. They will be inserted in <INPUT> (or other) tag, without any check.",
        "*.mod_txt;");
    layout->addWidget(MainTabs, 1);

    layout->addLayout(PropOkCancel(this, BOk, BCancel));
    connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

    // From here on the spins drive the grids: a new total resizes the grid that belongs to it.
    ElistTotRows->OnChange = [this](QObject*) { TotalRowsChanged(ListOptions, ElistTotRows); };
    EcomboTotRows->OnChange = [this](QObject*) { TotalRowsChanged(ComboOptions, EcomboTotRows); };
    ListOptions->installEventFilter(this);
    ComboOptions->installEventFilter(this);
    // Without tracking, a widget gets move events only while a button is held down, and the hover
    // hints would not appear.
    Tabs->tabBar()->setMouseTracking(true);
    Tabs->tabBar()->installEventFilter(this);
    // Choosing a kind moves the cursor on to the identifier. While the window is not visible, tab
    // changes made by the program leave the focus alone.
    connect(Tabs, &QTabWidget::currentChanged, this, [this] {
        if (isVisible()) Ename->setFocus();
    });

    // Used as a one-shot timer: the callback switches its own client off, then removes the hint
    // and the tooltip. TabsHover switches it on again.
    hintClient_ = SharedTimer().NewClient();
    hintClient_->SetInterval(500);
    hintClient_->SetOnTimer([this](TRvSingleTimer* sender) {
        sender->SetEnabled(false);
        LabelHint->hide();
        setToolTip(QString());
    });
    resize(680, 520);
    RestoreFormPlace(*this, "Fmoduli");
}

// The timer callback captures this window, so the client has to be freed before the window is
// gone. An exception must not leave a destructor, as that would end the program, hence the empty
// handler.
TFmoduli::~TFmoduli() {
    try {
        SharedTimer().FreeClient(hintClient_);
    } catch (...) {
    }
}

// Works by position: the sheets stand in the order of the status values that start at Edit. TSbox
// at index 3 gives Edit + 3, which has to be TextArea. A new kind must be added at the same place
// here, in TabOfKind and in the loop's count of 9. Free means that the sheet is not one of these.
status::field::TStatus TFmoduli::KindOfTab(QWidget* sheet) const {
    const QWidget* tabs[] = {TScasella, TSpass, TSfile, TSbox, TSinvisibile, TSradio, TScheck, TSlista, TScombo};
    for (int i = 0; i < 9; ++i)
        if (tabs[i] == sheet) return status::field::TStatus(status::field::Edit + i);
    return status::field::Free;
}

// The inverse of KindOfTab, with the same order of sheets. The kind comes from a stored record, so
// both ends are checked before it becomes an index; a value outside gives null.
QWidget* TFmoduli::TabOfKind(status::field::TStatus kind) const {
    QWidget* tabs[] = {TScasella, TSpass, TSfile, TSbox, TSinvisibile, TSradio, TScheck, TSlista, TScombo};
    return kind >= status::field::Edit && kind <= status::field::Combo ? tabs[kind - status::field::Edit] : nullptr;
}

// The qualification is needed: without it the name would find this member instead of the function
// in the namespace.
bool TFmoduli::TabsLocked() const { return tavora::TabsLocked(*Tabs); }

// Cutting the row count drops the cells of the removed rows. For the list, the shown rows may not
// exceed the total: with 10 shown and the total lowered to 4, the shown rows become 4 too. Raising
// the total leaves them alone.
void TFmoduli::TotalRowsChanged(QTableWidget* grid, TRvSpinEdit* total) {
    grid->setRowCount(ByteValue(*total));
    if (grid == ListOptions && ElistROws->Value() > ElistTotRows->Value()) ElistROws->SetValue(ElistTotRows->Value());
}

// Lets the user extend the grid from the keyboard. With 10 rows only row 9 passes the test, and
// the total goes to 11. An empty grid passes as well, its current row and its row count less one
// both being -1, and gets a first row. The spin is set rather than the grid, so that the two stay
// in step.
void TFmoduli::GridKeyUp(QTableWidget* grid) {
    if (grid->currentRow() != grid->rowCount() - 1) return;
    TRvSpinEdit* total = grid == ListOptions ? ElistTotRows : EcomboTotRows;
    total->SetValue(grid->rowCount() + 1);
}

void TFmoduli::TabsHover(int index) {
    // The tab bar reports -1 when the pointer is beside the tabs.
    if (index < 0 || index >= Tabs->count()) return;
    QString caption = Tabs->tabText(index);
    if (caption.startsWith(TabIndent)) caption.remove(0, TabIndent.size());
    const QString hint = QLatin1Char('(') + caption + QLatin1Char(')');
    LabelHint->setText(hint);
    setToolTip(hint);
    // Shown sets this property to true for a new element and to false for an existing one; in the
    // second case only the tooltip appears.
    if (LabelHint->property("tavoraHints").toBool()) LabelHint->show();
    // Off and on again restarts the wait, so the hint goes away a while after the last movement,
    // not after the first.
    hintClient_->SetEnabled(false);
    hintClient_->SetEnabled(true);
}

// Only watches: each event still goes on to the base class, so tabs and grids react as usual. The
// key is taken on release, when the press has already moved the current row; arriving on the last
// row with Down is therefore enough to add another.
bool TFmoduli::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Tabs->tabBar() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        TabsHover(Tabs->tabBar()->tabAt(move->position().toPoint()));
    } else if ((watched == ListOptions || watched == ComboOptions) && event->type() == QEvent::KeyRelease &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        GridKeyUp(static_cast<QTableWidget*>(watched));
    }
    return TKeptDialog::eventFilter(watched, event);
}

// Fills rows that are already there, so the caller has to set the row count first. The smaller of
// the two counts wins: with 8 rows and 12 options the first 8 are shown, and with fewer options
// the remaining rows are not touched.
void TFmoduli::ReadOptions(QTableWidget* grid) {
    const std::vector<TOptionRow> options = ReadFormOptions(MainBytes(*Element));
    const int rows = std::min<int>(grid->rowCount(), int(options.size()));
    for (int row = 0; row < rows; ++row) {
        SetCell(grid, row, 0, options[std::size_t(row)].Text);
        SetCell(grid, row, 1, options[std::size_t(row)].Value);
        SetCell(grid, row, 2, options[std::size_t(row)].Mark);
    }
}

// Hands over one entry for each grid row, blank rows included, so the position in the grid is the
// position in the list.
std::string TFmoduli::OptionBlock(const QTableWidget* grid) const {
    std::vector<TOptionRow> options;
    for (int row = 0; row < grid->rowCount(); ++row)
        options.push_back({Cell(grid, row, 0), Cell(grid, row, 1), Cell(grid, row, 2)});
    return WriteFormOptions(options);
}

// Prepares the controls for the element given by the opener. The tabs are unlocked before one is
// chosen, because an earlier showing may have locked them, and for an existing element they are
// locked at the end.
void TFmoduli::Shown() {
    MainTabs->setCurrentIndex(0);
    SetTabsLocked(*Tabs, false);
    // An element being edited shows no hints and keeps no line for them.
    QSizePolicy hintPolicy = LabelHint->sizePolicy();
    hintPolicy.setRetainSizeWhenHidden(!Element);
    LabelHint->setSizePolicy(hintPolicy);
    if (!Element) {
        LabelHint->setProperty("tavoraHints", true);
        setWindowTitle(QStringLiteral("Insert form elements"));
        Tabs->setCurrentWidget(TScasella);
        // The totals go back to their starting value, which also matters for the grids sized by
        // them.
        ElistTotRows->SetValue(10);
        EcomboTotRows->SetValue(10);
        CodePanel->LoadFromStream(nullptr);
        return;
    }
    LabelHint->setProperty("tavoraHints", false);
    LabelHint->hide();
    setWindowTitle(QStringLiteral("Form elements properties"));
    // The field names used below apply to this kind of record only; for another kind nothing is
    // loaded.
    if (Element->Kind() == inputStat) {
        const TObjectRecord& r = Element->Rec();
        SetFormText(*Ename, r.GetStr<fd::Name>());
        CodePanel->LoadFromStream(Element->SecondBlock());
        const auto kind = status::field::TStatus(r.Get<fd::Element>());
        // A stored kind without a sheet yields null here, and the current tab then stays.
        if (QWidget* sheet = TabOfKind(kind)) Tabs->setCurrentWidget(sheet);
        const std::string value = r.GetStr<fd::Value>();
        const bool show = r.Get<fd::InitialValue>() != 0;
        switch (kind) {
            case status::field::Edit:
            case status::field::Password:
            case status::field::FileBox: {
                QLineEdit* edits[] = {Ecasella, EPass, Efile};
                TRvSpinEdit* widths[] = {EsizeCasella, EsizePass, EsizeFile};
                QCheckBox* shows[] = {CBshowCasella, CBshowPass, CBshowFile};
                // The distance from Edit picks the controls: 0 for the box, 1 for the password
                // box, 2 for the file box. The three arrays must keep that order, here and in
                // BOkClick.
                SetFormText(*edits[kind - status::field::Edit], value);
                widths[kind - status::field::Edit]->SetValue(r.Get<fd::FieldSize>());
                shows[kind - status::field::Edit]->setChecked(show);
                break;
            }
            case status::field::TextArea:
                CBshowMemo->setChecked(show);
                Ecols->SetValue(r.Get<fd::Columns>());
                Erows->SetValue(r.Get<fd::Rows>());
                MemoMemo->setPlainText(show ? MemoText(MainBytes(*Element)) : QString());
                break;
            case status::field::Hidden: SetFormText(*Einvisibile, value); break;
            case status::field::Radio:
            case status::field::Check:
                SetFormText(kind == status::field::Radio ? *Eradio : *Echeck, value);
                (kind == status::field::Radio ? CBradio : CBcheck)->setChecked(r.Get<fd::Checked>() != 0);
                break;
            case status::field::List:
                // The shown rows go in before the total, so that a change of the total can still
                // cut them down to it.
                ElistROws->SetValue(r.Get<fd::FieldSize>());
                ElistTotRows->SetValue(r.Get<fd::Rows>());
                // Sized directly and not left to the spin's change handler, since ReadOptions
                // fills only rows that exist.
                ListOptions->setRowCount(r.Get<fd::Rows>());
                CBmultiple->setChecked(r.Get<fd::Multiple>() != 0);
                SetFormText(*EparList, value);
                ReadOptions(ListOptions);
                break;
            case status::field::Combo:
                EcomboTotRows->SetValue(r.Get<fd::Rows>());
                EwidthCombo->SetValue(r.Get<fd::FieldSize>());
                ComboOptions->setRowCount(r.Get<fd::Rows>());
                SetFormText(*EparCombo, value);
                ReadOptions(ComboOptions);
                break;
            default: break;
        }
    }
    // An existing element keeps its kind.
    SetTabsLocked(*Tabs, true);
}

// Stores the current tab in the element. Both checks stand before the element is created or backed
// up, so a refused OK alters nothing and keeps the window open.
void TFmoduli::BOkClick() {
    if (!FormTextsFit(*this)) return;
    const status::field::TStatus kind = KindOfTab(Tabs->currentWidget());
    if (kind == status::field::Free) return;
    // Remembered now, because Element is non-null from the next step on, whether it was just made
    // or not.
    const bool existed = Element != nullptr;
    if (!Element)
        Element = NewFormObject(inputStat);
    else
        BackupFormVisual(*Element);
    TObjectRecord& r = Element->Rec();
    r.Set<fd::Element>(std::uint8_t(kind));
    // The way a typed text reaches the record when it is to be an attribute. The hidden texts of
    // list and combo box go without AttributeText and are written back as they were loaded.
    const auto attribute = [](const QLineEdit& edit) { return AttributeText(FormText(edit)); };
    std::string block;
    switch (kind) {
        case status::field::Edit:
        case status::field::Password:
        case status::field::FileBox: {
            QLineEdit* edits[] = {Ecasella, EPass, Efile};
            TRvSpinEdit* widths[] = {EsizeCasella, EsizePass, EsizeFile};
            QCheckBox* shows[] = {CBshowCasella, CBshowPass, CBshowFile};
            r.SetStr<fd::Value>(attribute(*edits[kind - status::field::Edit]));
            r.Set<fd::FieldSize>(ByteValue(*widths[kind - status::field::Edit]));
            r.Set<fd::InitialValue>(shows[kind - status::field::Edit]->isChecked() ? 1 : 0);
            break;
        }
        case status::field::TextArea:
            r.Set<fd::Columns>(ByteValue(*Ecols));
            r.Set<fd::Rows>(ByteValue(*Erows));
            r.Set<fd::InitialValue>(CBshowMemo->isChecked() ? 1 : 0);
            block = MemoBlock(*MemoMemo);
            break;
        case status::field::Hidden:
            r.SetStr<fd::Value>(attribute(*Einvisibile));
            // This sheet has no "Show initial value" box, so the flag is always set; the same goes
            // for radio buttons and check boxes.
            r.Set<fd::InitialValue>(1);
            break;
        case status::field::Radio:
        case status::field::Check:
            r.SetStr<fd::Value>(attribute(kind == status::field::Radio ? *Eradio : *Echeck));
            r.Set<fd::InitialValue>(1);
            r.Set<fd::Checked>((kind == status::field::Radio ? CBradio : CBcheck)->isChecked() ? 1 : 0);
            break;
        case status::field::List:
            r.SetStr<fd::Value>(FormText(*EparList));
            // The field is a single byte. Without the limit 256 rows would be stored as 0.
            r.Set<fd::Rows>(std::uint8_t(std::min(ListOptions->rowCount(), 255)));
            r.Set<fd::FieldSize>(ByteValue(*ElistROws));
            r.Set<fd::Multiple>(CBmultiple->isChecked() ? 1 : 0);
            block = OptionBlock(ListOptions);
            break;
        case status::field::Combo:
            r.SetStr<fd::Value>(FormText(*EparCombo));
            r.Set<fd::Rows>(std::uint8_t(std::min(ComboOptions->rowCount(), 255)));
            r.Set<fd::FieldSize>(ByteValue(*EwidthCombo));
            r.Set<fd::Multiple>(0);
            block = OptionBlock(ComboOptions);
            break;
        default: break;
    }
    // Done for every kind: those without lines or options pass an empty block, which takes the
    // place of whatever was there.
    Element->SetMainBlock(std::make_unique<TMemoryStream>(block));
    StoreFormHtml(*CodePanel, *Element);
    r.SetStr<fd::Name>(attribute(*Ename));
    // Comes last, when the record, the main block and the HTML are all in their final state.
    RefreshFormVisual(*Element, existed);
    accept();
}

// Stops the pending hint first, so that its callback does not run for a window already closed.
void TFmoduli::done(int result) {
    hintClient_->SetEnabled(false);
    TKeptDialog::done(result);
}

}  // namespace tavora
