/*
 * A two-column grid of named properties, used either to define them (name and kind) or to fill in
 * their values, as kind_ says. Each row item owns its TProp. DrawRow paints the cells, and
 * ShowEditor lays one of a few shared editor widgets over the current cell. editProp_ and
 * editColumn_ remember what the open editor belongs to, and the Commit methods write there.
 * HideEditors commits pending text, so it has to run before rows go or kind_ changes, and
 * editProp_ must be cleared before its property is freed.
 */
#include "foundation/controls/u3propList.h"
#include "platform/TextBytes.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "foundation/CodePageInfo.h"
#include "foundation/uMessageText.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/Fontcomb.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "platform/Environment.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

constexpr const char* DefaultPropName = "NewProperty";
constexpr const char* IncorrectUsageText = "incorrect usage";
constexpr int SplitGrip = 3;     // pixels either side of the split that grab it
constexpr int SplitMargin = 20;  // the split stays this far from both edges

// Kinds as the value column edits them; numbers outside 1..9 act as 0.
TPropKind EditKind(const TProp& p) { return IsKnownPropKind(p.Kind) ? p.Kind : pkUnknown; }
// Values of these kinds are shown as a caption and changed through OnEdit, not typed in.
bool IsObjectKind(int kind) { return kind == pkPage || kind == pkImage || kind == pkArchiveFile; }
bool IsTextKind(int kind) {
    return kind == pkString || kind == pkNumber || kind == pkFontStyle || kind == pkExternalFile;
}

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) { return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16; }

// A row owns its property.
class PropItem : public QListWidgetItem {
public:
    // The property is moved in first, because the body already reads its name.
    PropItem(std::unique_ptr<TProp> p, const TRvPropList& grid) : prop(std::move(p)) {
        SetLowerName(LowerPropName(prop->Name), grid);
    }
    // lowerName serves sorting and the search for taken names. DrawRow paints the property's own
    // spelling, not this item text.
    void SetLowerName(const std::string& lower, const TRvPropList& grid) {
        lowerName = lower;
        setText(grid.ShownText(lower));
    }
    std::unique_ptr<TProp> prop;
    std::string lowerName;
};

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(TRvPropList* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        grid_->DrawRow(*painter, option.rect, index.row());
    }
    // Every row gets the grid's fixed height, in keeping with setUniformItemSizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), grid_->ItemHeight());
    }

private:
    TRvPropList* grid_;
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

TRvPropList::TRvPropList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    viewport()->setBackgroundRole(QPalette::Button);
    // Without tracking, moves with no button held would not arrive and the split cursor would not
    // show.
    viewport()->setMouseTracking(true);

    // The editors are children of the viewport, so rectangles from visualItemRect can be used for
    // them unchanged.
    QWidget* area = viewport();
    colorList_ = new TFColorComboBox(area);
    colorList_->SetDisplayNames(displayColorNames_);
    colorList_->OnCustomColor = [this](QObject*) { AskCustomColor(); };
    colorList_->OnClick = [this](QObject*) { CommitColor(); };

    fontList_ = new TFFontComboBox(area);
    fontList_->SetFontName(QStringLiteral("Arial"));
    fontList_->OnClick = [this](QObject*) { CommitFont(); };

    kindList_ = new QComboBox(area);
    std::vector<std::pair<std::string, int>> kinds;
    // The list is sorted by text, so the kind number travels as item data; the index says nothing
    // about the kind.
    for (int k = pkString; k <= pkExternalFile; ++k) kinds.emplace_back(PropKindText(TPropKind(k)), k);
    std::sort(kinds.begin(), kinds.end());
    for (const auto& [text, k] : kinds) kindList_->addItem(FromUtf8(text), k);
    // activated comes from the user's choice alone, so setCurrentIndex in ShowEditor does not
    // commit anything.
    connect(kindList_, &QComboBox::activated, this, [this] { CommitKind(); });

    textEdit_ = new QLineEdit(area);
    ellipsis_ = new QToolButton(area);
    ellipsis_->setText(QStringLiteral("..."));
    connect(ellipsis_, &QToolButton::clicked, this, [this] { EditObject(); });

    for (QWidget* w : std::initializer_list<QWidget*>{colorList_, fontList_, kindList_, textEdit_, ellipsis_}) {
        w->hide();
        w->installEventFilter(this);
    }
    split_ = viewport()->width() / 2;
}

TRvPropList::~TRvPropList() {
    // Editors losing the focus while the grid goes must not commit into
    // properties that are being freed.
    destroying_ = true;
    editProp_ = nullptr;
    for (QWidget* w : std::initializer_list<QWidget*>{colorList_, fontList_, kindList_, textEdit_, ellipsis_})
        w->removeEventFilter(this);
}

// A font 16 pixels high gives rows of 25.
int TRvPropList::ItemHeight() const { return fontMetrics().height() + 3 + 6; }

// AddRow inserts nothing but PropItem, which makes the cast valid. A row outside the list, such as
// -1 for no current row, gives nullptr.
TProp* TRvPropList::PropAt(int row) const {
    auto* it = static_cast<PropItem*>(item(row));
    return it ? it->prop.get() : nullptr;
}

int TRvPropList::RowOf(const std::string& name) const {
    const std::string lower = LowerPropName(name);
    for (int r = 0; r < count(); ++r)
        if (LowerPropName(PropAt(r)->Name) == lower) return r;
    return -1;
}

void TRvPropList::SetTextCrossing(TShowBytes show, TStoreText store, std::function<int()> codePage) {
    showBytes_ = std::move(show);
    storeText_ = std::move(store);
    codePage_ = std::move(codePage);
    viewport()->update();
}

QString TRvPropList::ShownText(std::string_view bytes) const {
    return showBytes_ ? showBytes_(bytes) : MessageText(bytes);
}

// bytes is filled even when characters could not be mapped, so a caller must test the result
// before using it.
bool TRvPropList::StoredText(const QString& text, std::string& bytes) const {
    int unmapped = 0;
    bytes = storeText_ ? storeText_(text, unmapped) : MessageBytes(text, &unmapped);
    return unmapped == 0;
}

// Goes in after rows of an equal or smaller name, so equal names keep their order of arrival.
// Takes over the property and returns its row.
int TRvPropList::AddRow(std::unique_ptr<TProp> prop) {
    auto* it = new PropItem(std::move(prop), *this);
    int row = 0;
    while (row < count() && static_cast<PropItem*>(item(row))->lowerName <= it->lowerName) ++row;
    insertItem(row, it);
    return row;
}

void TRvPropList::SelectRow(int row) {
    if (row >= 0 && row < count())
        setCurrentRow(row);
    else
        setCurrentRow(-1);
}

void TRvPropList::IncorrectUsage() { ShowWarning(IncorrectUsageText); }

void TRvPropList::SetKind(TRvPropListType kind) {
    if (kind == kind_) return;
    // Cleared while kind_ still has its old value, because the text commit inside depends on it.
    ClearProps();
    kind_ = kind;
    ShowEditor(false);
}

void TRvPropList::SetDisplayColorNames(bool value) {
    if (value == displayColorNames_) return;
    displayColorNames_ = value;
    colorList_->SetDisplayNames(value);
    ShowEditor(false);
    viewport()->update();
}

void TRvPropList::ClearProps() {
    HideEditors();
    // The pending text has been committed by now; clear() frees the properties, so the pointer
    // must go first.
    editProp_ = nullptr;
    clear();
}

void TRvPropList::AddProp() {
    if (kind_ == pgPropEdit) {
        IncorrectUsage();
        SelectRow(0);
        return;
    }
    HideEditors();
    auto prop = std::make_unique<TProp>();
    prop->Kind = pkString;
    // An empty text asks for the default: NewProperty, then NewProperty1, NewProperty2 and so on.
    prop->Name = MakeUniqueName(std::string());
    const int row = AddRow(std::move(prop));
    // Column 0 makes ShowEditor open the name for typing.
    activeColumn_ = 0;
    SelectRow(row);
    ShowEditor(true);
}

void TRvPropList::DeleteProp() {
    const int row = currentRow();
    if (row < 0) return;
    if (kind_ == pgPropEdit) {
        IncorrectUsage();
        return;
    }
    HideEditors();
    editProp_ = nullptr;
    // takeItem hands the item over to the caller, and deleting it frees the property too.
    delete takeItem(row);
    // The next row has moved up to this index. After the last row was deleted the index is out of
    // range and the selection is cleared.
    SelectRow(row);
    ShowEditor(true);
}

void TRvPropList::LoadDefinitions(TStream& stream) {
    TRvPropLoader loader;
    // With fewer than 4 bytes left the present rows stay as they are.
    if (stream.Size() - stream.Position() >= 4) {
        // Read into the loader before the rows are cleared, so an exception during reading leaves
        // the grid unchanged.
        loader.LoadDefinitions(stream);
        ClearProps();
        for (const TRvPropLoader::Entry& e : loader.Entries()) AddRow(std::make_unique<TProp>(*e.prop));
    }
    SelectRow(0);
    ShowEditor(true);
}

void TRvPropList::SaveDefinitions(TStream& stream) {
    if (kind_ == pgPropEdit) {
        IncorrectUsage();
        return;
    }
    TPropLines pairs;
    for (int r = 0; r < count(); ++r) pairs.emplace_back(PropAt(r)->Name, std::to_string(PropAt(r)->Kind));
    WriteCustomPropertyBlock(stream, pairs);
}

void TRvPropList::LoadValues(TStream& stream) {
    if (kind_ == pgPropCreate) {
        IncorrectUsage();
    } else {
        TPropLines pairs;
        if (ReadCustomPropertyBlock(stream, pairs)) {
            // Pending text is committed before the loaded values arrive; later it would overwrite
            // them.
            HideEditors();
            // Names without a row are skipped, and rows not named keep their value. If a name
            // comes twice, the later value stays.
            for (auto& [name, value] : pairs)
                if (const int row = RowOf(name); row >= 0) PropAt(row)->Value = value;
        }
    }
    SelectRow(0);
    ShowEditor(true);
}

void TRvPropList::SaveValues(TStream& stream) {
    if (kind_ == pgPropCreate) {
        IncorrectUsage();
        return;
    }
    TPropLines pairs;
    // Values go out under the lower-case name, definitions under the spelled one; RowOf compares
    // in lower case, so either finds its row.
    for (int r = 0; r < count(); ++r) pairs.emplace_back(static_cast<PropItem*>(item(r))->lowerName, PropAt(r)->Value);
    WriteCustomPropertyBlock(stream, pairs);
}

void TRvPropList::DoEdit(TProp& prop) {
    if (!OnEdit) return;
    OnEdit(this, prop);
    // The handler may have changed the value, so the caption is set up anew.
    ShowEditor(false);
}

void TRvPropList::DoShowObj(TProp& prop) {
    if (OnShowObj) OnShowObj(this, prop);
}

// Without a handler the caption of a value "7" is "val.7".
std::string TRvPropList::GetCaption(const std::string& value) const {
    if (!OnGetName) return "val." + value;
    std::string val;
    OnGetName(const_cast<TRvPropList*>(this), value, val);
    return val;
}

// Works byte by byte: "2nd name" becomes "_nd_name", as a digit may not come first, and a letter
// of several bytes gives several underscores. Empty text stays empty.
std::string TRvPropList::IdentifierOf(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const bool ok = IsLetter(c) || c == '_' || (i > 0 && c >= '0' && c <= '9');
        if (!ok) out[i] = '_';
    }
    return out;
}

// Compares without regard to case: with rows title and Title1, asking for "Title" gives "Title2".
// The property in except does not count as taken.
std::string TRvPropList::MakeUniqueName(const std::string& text, const TProp* except) const {
    const std::string base = text.empty() ? std::string(DefaultPropName) : text;
    for (int n = 0;; ++n) {
        const std::string candidate = n == 0 ? base : base + std::to_string(n);
        const std::string lower = LowerPropName(candidate);
        bool taken = false;
        for (int r = 0; r < count() && !taken; ++r) {
            const auto* it = static_cast<const PropItem*>(item(r));
            taken = it->prop.get() != except && it->lowerName == lower;
        }
        if (!taken) return candidate;
    }
}

// ---- Editors -----------------------------------------------------------------

QWidget* TRvPropList::VisibleEditor() const {
    // The ellipsis button is left out, as it takes no value. isHidden() also answers correctly
    // while the grid itself is not on screen yet.
    for (QWidget* w : std::initializer_list<QWidget*>{textEdit_, kindList_, fontList_, colorList_})
        if (!w->isHidden()) return w;
    return nullptr;
}

void TRvPropList::HideEditors() {
    // Must come first: the commit still needs the editor's text and the old editProp_.
    CommitText();
    // The focus comes back to the grid first: hiding a focused editor would
    // let Qt move it along the tab chain.
    for (QWidget* w : std::initializer_list<QWidget*>{colorList_, fontList_, kindList_, textEdit_, ellipsis_})
        if (w->hasFocus() && !destroying_) setFocus();
    for (QWidget* w : std::initializer_list<QWidget*>{colorList_, fontList_, kindList_, textEdit_, ellipsis_})
        w->hide();
}

// Rebuilds the editor for the current row and activeColumn_. focus moves the keyboard into it and
// also reports the property through OnShowObj; object kinds are reported either way.
void TRvPropList::ShowEditor(bool focus) {
    if (destroying_) return;
    HideEditors();
    const int row = currentRow();
    TProp* p = PropAt(row);
    if (!p) return;
    const QRect r = visualItemRect(item(row));
    // DrawRow puts the two split lines at split_ and split_ + 1, so the cell begins at split_ + 2.
    const QRect cell(QPoint(split_ + 2, r.top()), QPoint(r.right(), r.bottom()));
    editProp_ = p;
    // Kept apart from activeColumn_, which a mouse press changes before the old editor has
    // committed.
    editColumn_ = activeColumn_;
    QWidget* editor = nullptr;
    bool showObject = false;

    auto openText = [&](const QRect& where, const QString& text, bool readOnly) {
        textEdit_->setGeometry(where);
        textEdit_->setReadOnly(readOnly);
        textEdit_->setBackgroundRole(readOnly ? QPalette::Button : QPalette::Base);
        QPalette pal = textEdit_->palette();
        pal.setBrush(QPalette::Base, palette().brush(readOnly ? QPalette::Button : QPalette::Base));
        textEdit_->setPalette(pal);
        textEdit_->setText(text);
        // CommitText goes by this flag, so text that was opened but not touched is not written
        // back.
        textEdit_->setModified(false);
        editor = textEdit_;
    };

    if (activeColumn_ == 0) {
        if (kind_ == pgPropCreate) openText(QRect(0, r.top(), split_, r.height()), ShownText(p->Name), false);
    } else if (kind_ == pgPropCreate) {
        kindList_->setGeometry(cell);
        // A kind missing from the list gives index -1, which leaves the box without a selection.
        kindList_->setCurrentIndex(kindList_->findData(p->Kind));
        editor = kindList_;
    } else {
        switch (const int k = EditKind(*p)) {
            case pkColor:
                colorList_->setGeometry(cell);
                colorList_->SetColorValue(HtmlColorToColor(p->Value));
                editor = colorList_;
                break;
            case pkFontName:
                // Opening the cell is enough to store the default; no choice by the user is
                // needed.
                if (p->Value.empty()) p->Value = "Arial";
                fontList_->setGeometry(cell);
                fontList_->SetFontName(ShownText(p->Value));
                editor = fontList_;
                break;
            case pkPage:
            case pkImage:
            case pkArchiveFile: {
                // A row 25 high gives a button of 23, one pixel clear of the top and bottom and
                // flush with the right edge.
                const int side = std::max(1, r.height() - 2);
                ellipsis_->setGeometry(r.right() - side + 1, r.top() + 1, side, side);
                ellipsis_->show();
                ellipsis_->raise();
                const int left = split_ + 2;
                // The caption fills what the button leaves free. It is read-only, so it cannot
                // become modified by typing.
                openText(QRect(left, r.top(), std::max(0, ellipsis_->x() - left), r.height()),
                         ShownText(GetCaption(p->Value)), true);
                showObject = true;
                break;
            }
            default:
                // An unknown kind gets no editor at all.
                if (IsTextKind(k)) openText(cell, ShownText(p->Value), false);
                break;
        }
    }

    if (editor) {
        editor->show();
        editor->raise();
        if (focus && editor->isEnabled() && editor->focusPolicy() != Qt::NoFocus) editor->setFocus();
    }
    if (focus || showObject) DoShowObj(*p);
    viewport()->update(r);
}

void TRvPropList::CommitText() {
    if (!editProp_ || destroying_ || !textEdit_->isModified()) return;
    // Lowered before the error message: should that take the focus, the FocusOut handler calls
    // this method again and must find nothing to do.
    textEdit_->setModified(false);
    std::string typed;
    if (!StoredText(textEdit_->text(), typed)) {
        // Refused, not stored with "?" in place of letters.
        ShowError(
            UnmappedFieldMessage(editProp_->Name, storeText_ ? (codePage_ ? codePage_() : 0) : OpenDocumentCodePage()));
        // The property keeps its former value.
        return;
    }
    // The remembered column and the mode decide whether the text is a value or a name. Other
    // combinations store nothing.
    if (editColumn_ == 1 && kind_ == pgPropEdit && IsTextKind(EditKind(*editProp_)))
        editProp_->Value = OneLinePropText(typed);
    else if (editColumn_ == 0 && kind_ == pgPropCreate)
        Rename(*editProp_, typed);
    viewport()->update();
}

void TRvPropList::Rename(TProp& prop, const std::string& typed) {
    // The row itself does not count as taken, so keeping a name keeps it.
    const std::string name = MakeUniqueName(IdentifierOf(OneLinePropText(typed)), &prop);
    prop.Name = name;
    // lowerName must follow the new name, or MakeUniqueName would test the old one. The row keeps
    // its place in the list.
    for (int r = 0; r < count(); ++r) {
        auto* it = static_cast<PropItem*>(item(r));
        if (it->prop.get() == &prop) it->SetLowerName(LowerPropName(name), *this);
    }
}

void TRvPropList::CommitKind() {
    if (!editProp_ || kind_ != pgPropCreate || editColumn_ != 1) return;
    editProp_->Kind = TPropKind(kindList_->currentData().toInt());
    viewport()->update();
}

void TRvPropList::CommitColor() {
    if (!editProp_ || kind_ != pgPropEdit || editColumn_ != 1 || EditKind(*editProp_) != pkColor) return;
    editProp_->Value = "#" + ColorToHex(colorList_->ColorValue());
    viewport()->update();
}

void TRvPropList::AskCustomColor() {
    // Without a linked dialog the custom colour entry does nothing; cancelling the dialog keeps
    // the colour.
    if (!linkedColorDialog_) return;
    linkedColorDialog_->setCurrentColor(ToQColor(colorList_->ColorValue()));
    if (RunModal(*linkedColorDialog_) == QDialog::Accepted)
        colorList_->SetColorValue(FromQColor(linkedColorDialog_->currentColor()));
}

void TRvPropList::CommitFont() {
    if (!editProp_ || kind_ != pgPropEdit || editColumn_ != 1 || EditKind(*editProp_) != pkFontName) return;
    std::string name;
    if (!StoredText(fontList_->FontName(), name)) {
        ShowError(
            UnmappedFieldMessage(editProp_->Name, storeText_ ? (codePage_ ? codePage_() : 0) : OpenDocumentCodePage()));
        return;
    }
    editProp_->Value = name;
    viewport()->update();
}

void TRvPropList::EditObject() {
    TProp* p = PropAt(currentRow());
    if (!p || kind_ != pgPropEdit || !IsObjectKind(EditKind(*p))) return;
    DoEdit(*p);
    // Brings the keyboard back from the ellipsis button, so the arrow keys move between rows
    // again.
    setFocus();
    viewport()->update();
}

// ---- Keys and mouse ------------------------------------------------------------

bool TRvPropList::event(QEvent* e) {
    // Tab moves between rows instead of leaving the grid.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Shift+Tab arrives as Key_Backtab and still leaves the grid.
        if (key->key() == Qt::Key_Tab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QListWidget::event(e);
}

bool TRvPropList::EditorKeys(QWidget* editor, QKeyEvent* key) {
    int k = key->key();
    switch (k) {
        case Qt::Key_Tab: k = Qt::Key_Down; [[fallthrough]];
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Taking the focus makes the text edit lose it, which commits the text before the row
            // changes.
            setFocus();
            // Posted, not sent: the grid handles the key after this filter has returned, since it
            // then hides and moves the very editor that got the key. The event queue owns the new
            // event.
            QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, k, key->modifiers()));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (editor == textEdit_)
                setFocus();  // the edit's loss of focus commits the text
            else if (editor == kindList_)
                CommitKind();
            else if (editor == colorList_)
                CommitColor();
            else if (editor == fontList_)
                CommitFont();
            // Enter goes no further, so it does not reach a dialog's default button.
            return true;
        default: return false;
    }
}

bool TRvPropList::eventFilter(QObject* watched, QEvent* e) {
    if (!destroying_) {
        // Keys on the ellipsis button pass through, so it can still be pressed from the keyboard.
        if (e->type() == QEvent::KeyPress && watched != ellipsis_) {
            if (EditorKeys(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(e))) return true;
        } else if (e->type() == QEvent::FocusOut && watched == textEdit_) {
            CommitText();
        }
    }
    return QListWidget::eventFilter(watched, e);
}

void TRvPropList::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int k = e->key() == Qt::Key_Tab ? Qt::Key_Down : e->key();
            // The list knows Tab under another meaning, so it gets a Down key in its place; the
            // editor then follows to the new row.
            QKeyEvent moved(QEvent::KeyPress, k, e->modifiers());
            QListWidget::keyPressEvent(&moved);
            ShowEditor(true);
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter: e->accept(); return;
        default: break;
    }
    // Typing while the grid has the focus goes to the open editor. The key is sent on as a copy so
    // that its first character is not lost.
    if (QWidget* editor = VisibleEditor(); editor && !e->text().isEmpty()) {
        editor->setFocus();
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), e->count());
        QCoreApplication::sendEvent(editor, &copy);
        return;
    }
    QListWidget::keyPressEvent(e);
}

void TRvPropList::RefreshSplit(int from) {
    viewport()->update(QRect(from, 0, viewport()->width() - from, viewport()->height()));
}

void TRvPropList::mousePressEvent(QMouseEvent* e) {
    const int x = qRound(e->position().x());
    // With the split at 100, x from 97 to 103 grabs it. Other buttons are swallowed here without
    // starting a drag.
    if (std::abs(x - split_) <= SplitGrip) {
        if (e->button() == Qt::LeftButton) {
            dragging_ = true;
            HideEditors();
        }
        e->accept();
        return;
    }
    // Set before the list changes its current row, so the release opens the editor in the column
    // that was pressed.
    activeColumn_ = x > split_ ? 1 : 0;
    QListWidget::mousePressEvent(e);
}

void TRvPropList::mouseMoveEvent(QMouseEvent* e) {
    const int x = qRound(e->position().x());
    if (dragging_) {
        const int old = split_;
        // In a viewport 200 wide the split stays within 20 to 180. Below a width of 40 the left
        // margin wins.
        split_ = std::max(SplitMargin, std::min(x, viewport()->width() - SplitMargin));
        // Everything left of both the old and the new position looks the same and needs no
        // repaint.
        RefreshSplit(std::min(old, split_));
        return;
    }
    viewport()->setCursor(std::abs(x - split_) <= SplitGrip ? Qt::SplitHCursor : Qt::ArrowCursor);
    QListWidget::mouseMoveEvent(e);
}

void TRvPropList::mouseReleaseEvent(QMouseEvent* e) {
    const bool wasDragging = dragging_;
    dragging_ = false;
    // The list got no press for a drag, so it gets no release either. The editor hidden at the
    // start of the drag reopens at the new split.
    if (!wasDragging) QListWidget::mouseReleaseEvent(e);
    ShowEditor(true);
}

void TRvPropList::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // In the value column a double click on an object kind does the same as the ellipsis button.
    if (kind_ == pgPropEdit && pos.x() > split_) {
        const int row = indexAt(pos).row();
        if (TProp* p = PropAt(row); p && IsObjectKind(EditKind(*p))) {
            SelectRow(row);
            EditObject();
            return;
        }
    }
    QListWidget::mouseDoubleClickEvent(e);
}

void TRvPropList::resizeEvent(QResizeEvent* e) {
    QListWidget::resizeEvent(e);
    // Any resize puts the split back in the middle, also after the user has dragged it; an open
    // editor is then laid over the new cell.
    split_ = viewport()->width() / 2;
    if (VisibleEditor()) ShowEditor(false);
    viewport()->update();
}

// ---- Painting --------------------------------------------------------------------

void TRvPropList::DrawRow(QPainter& painter, const QRect& rect, int row) const {
    const TProp* p = PropAt(row);
    if (!p) return;
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light);
    const bool selected = row == currentRow();
    const QWidget* editor = VisibleEditor();
    // The half under the open editor is neither filled nor given text, as the editor widget covers
    // it. During a drag both halves are drawn.
    const bool covered = selected && !dragging_ && editor && editProp_ == p;
    const bool nameCovered = covered && activeColumn_ == 0;
    const bool valueCovered = covered && activeColumn_ == 1;

    QRect filled = rect;
    if (nameCovered) filled.setLeft(split_);
    if (valueCovered) filled.setRight(split_);
    painter.fillRect(filled, face);

    painter.setPen(selected ? light : shadow);
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (selected) {
        painter.setPen(light);
        painter.drawLine(filled.left(), rect.bottom() - 1, filled.right(), rect.bottom() - 1);
        painter.setPen(shadow);
        painter.drawLine(filled.left(), rect.top() + 1, filled.right(), rect.top() + 1);
    }
    painter.setPen(shadow);
    painter.drawLine(split_, rect.top() + 1, split_, rect.bottom());
    painter.setPen(light);
    painter.drawLine(split_ + 1, rect.top() + 1, split_ + 1, rect.bottom());

    painter.setFont(font());
    painter.setPen(Qt::black);
    if (!valueCovered) {
        const QRect area(QPoint(split_ + 4, rect.top() + 3), QPoint(rect.right(), rect.bottom() - 2));
        auto text = [&](const std::string& s) {
            painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ShownText(OneLinePropText(s)));
        };
        const int k = EditKind(*p);
        if (kind_ == pgPropCreate) {
            text(PropKindText(p->Kind));
        } else if (k == pkColor) {
            const TColor c = HtmlColorToColor(p->Value);
            // With names shown the swatch is 20 pixels wide, from left + 2 to left + 21, and the
            // name starts at left + 28. Otherwise it spans nearly the whole cell.
            const int right = displayColorNames_ ? area.left() + 21 : area.right() - 3;
            const QRect swatch(QPoint(area.left() + 2, area.top() + 2), QPoint(right, area.bottom() - 2));
            painter.setBrush(Qt::NoBrush);
            // drawRect paints one pixel beyond the given size, so the outline lies exactly on the
            // swatch's edge and the fill inside it.
            painter.drawRect(swatch.adjusted(0, 0, -1, -1));
            painter.fillRect(swatch.adjusted(1, 1, -1, -1), ToQColor(c));
            if (displayColorNames_)
                painter.drawText(QRect(QPoint(area.left() + 28, area.top()), area.bottomRight()),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FromUtf8(ColorDisplayName(c)));
        } else if (IsObjectKind(k)) {
            text(GetCaption(p->Value));
        } else {
            text(p->Value);
        }
    }
    if (!nameCovered) {
        const QRect area(QPoint(rect.left() + 5, rect.top() + 3), QPoint(split_ - 1, rect.bottom() - 2));
        painter.save();
        // Clips a long name at the split; save and restore keep the clip from reaching the next
        // row.
        painter.setClipRect(area);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ShownText(p->Name));
        painter.restore();
    }
}

}  // namespace tavora
