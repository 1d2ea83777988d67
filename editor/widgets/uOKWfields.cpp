/*
 * Puts the input fields of a form on the page and translates between stored bytes and what the
 * user sees. Text line, text area, list and combo box each wrap a Qt widget, while radio button
 * and check box paint their own mark. LoadObject runs RefreshFromObject, which takes state from
 * the object's record or main block, and then picks the popup menu. GetValue goes the other way
 * and returns bytes. The inner Qt widgets receive the mouse first, so event filters hand double
 * clicks back to the enclosing visual.
 */
#include "editor/widgets/uOKWfields.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

#include "document/uOKWformOptions.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWstatus.h"
#include "document/uDocText.h"
#include "foundation/u3Const.h"

namespace tavora {

namespace {

// Loads the main block on first use, so the call can change the object. A missing object or block
// gives an empty string. Trailing zero bytes are dropped, while zeros inside the data stay:
// "ab\0\0" becomes "ab".
std::string MainBytes(TOKWoggetto* object) {
    if (!object) return {};
    if (!object->MainBlock()) object->LoadMainBlock();
    if (!object->MainBlock()) return {};
    std::string bytes = object->MainBlock()->Bytes();
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    return bytes;
}

std::string FieldValue(const TOKWoggetto* object) {
    return object ? object->Rec().GetStr<rec::field::Value>() : std::string();
}

bool IsDoubleClick(QEvent* event) { return event->type() == QEvent::MouseButtonDblClick; }

// The tooltip goes on the inner widget because that is the one under the mouse. Without an object
// an empty text removes an earlier tooltip.
void Relay(TZadVisual& visual, QWidget* inner) {
    if (inner) inner->setToolTip(visual.Object() ? visual.VisualText(visual.Object()->GetDescription()) : QString());
}

}  // namespace

// ---------------------------------------------------------------------------
// single-line text

TZadEdit::TZadEdit(TOKWpage* page) : TZadVisual(page), edit_(new QLineEdit(this)) {
    UndoDescription = "Modify edit box";
    BorderGroup()->SetResizeMode(TResizeMode::Fixed);
    HasOwnPopup = true;
    TakesFormInput = true;
    SetFocusByMessages(false);
    // The line edit covers the visual and gets its mouse events, so the filter is what lets the
    // visual notice a double click.
    edit_->installEventFilter(this);
}

bool TZadEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && IsDoubleClick(event)) {
        ChildDblClick();
        // Returning true consumes the event, so the line edit does not also select the word under
        // the mouse.
        return true;
    }
    return TZadVisual::eventFilter(watched, event);
}

void TZadEdit::LoadObject() {
    RefreshFromObject();
    // A visual without an object still gets the Input popup; the Din one needs an object of kind
    // inputDin.
    OwnPopup = FrameSetPopup(*this, object_ && object_->Kind() == inputDin ? TObjectPopup::Din : TObjectPopup::Input);
    SetPopup(OwnPopup);
}

void TZadEdit::RefreshFromObject() {
    if (!object_) return;
    int width = 0, height = 0;
    FormControlSize(*object_, width, height);
    edit_->resize(width, height);
    // Other kinds only get their size here and keep the text they show.
    if (object_->Kind() == inputStat) {
        edit_->setEchoMode(object_->Status() == status::field::Password ? QLineEdit::Password : QLineEdit::Normal);
        // With any other initial value the present text stays, so a refresh does not wipe it.
        if (object_->Rec().Get<rec::field::InitialValue>() == 1) edit_->setText(VisualText(FieldValue(object_)));
    }
    // The visual takes its size from the line edit, so this has to follow the edit's own resize.
    resize(edit_->size());
    Relay(*this, edit_);
}

std::string TZadEdit::GetValue() const { return VisualBytes(edit_->text()); }
// Converts the text again just for the count; the bytes are dropped. GetValue makes the same
// conversion without counting.
int TZadEdit::UnmappedInValue() const {
    int unmapped = 0;
    VisualBytes(edit_->text(), &unmapped);
    return unmapped;
}
void TZadEdit::SetValue(const std::string& value) { edit_->setText(VisualText(value)); }
void TZadEdit::ResetValue() { edit_->clear(); }

void TZadEdit::DblClick() {
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->ShowProperties(object_);
    TZadVisual::DblClick();
}

// ---------------------------------------------------------------------------
// multi-line text

TZadMemo::TZadMemo(TOKWpage* page) : TZadVisual(page), memo_(new QPlainTextEdit(this)) {
    UndoDescription = "Modify text box";
    BorderGroup()->SetResizeMode(TResizeMode::Fixed);
    HasOwnPopup = true;
    TakesFormInput = true;
    SetFocusByMessages(false);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A scroll area receives mouse events through its viewport, so a filter on the memo itself
    // would miss the double clicks.
    memo_->viewport()->installEventFilter(this);
}

bool TZadMemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memo_->viewport() && IsDoubleClick(event)) {
        ChildDblClick();
        return true;
    }
    return TZadVisual::eventFilter(watched, event);
}

// Here the inner widget follows the visual, the reverse of TZadEdit.
void TZadMemo::resizeEvent(QResizeEvent* event) {
    TZadVisual::resizeEvent(event);
    memo_->setGeometry(rect());
}

void TZadMemo::LoadObject() {
    RefreshFromObject();
    OwnPopup = FrameSetPopup(*this, object_ && object_->Kind() == inputDin ? TObjectPopup::Din : TObjectPopup::Input);
    SetPopup(OwnPopup);
}

void TZadMemo::RefreshFromObject() {
    if (!object_) return;
    const TObjectRecord& r = object_->Rec();
    int width = 0, height = 0;
    FormControlSize(*object_, width, height);
    resize(width, height);
    // Any non-zero initial value loads the text, and only once the visual has a parent. Loading
    // replaces what was typed.
    if (object_->Kind() == inputStat && r.Get<rec::field::InitialValue>() != 0 && parentWidget())
        memo_->setPlainText(VisualText(TextAreaValue(MainBytes(object_))));
    // Needed besides resizeEvent: Qt sends no resize event when the size is unchanged and delays
    // it while the widget is hidden.
    memo_->setGeometry(rect());
    Relay(*this, memo_);
}

std::string TZadMemo::GetValue() const { return VisualBytes(memo_->toPlainText()); }
int TZadMemo::UnmappedInValue() const {
    int unmapped = 0;
    VisualBytes(memo_->toPlainText(), &unmapped);
    return unmapped;
}
void TZadMemo::SetValue(const std::string& value) { memo_->setPlainText(VisualText(value)); }
void TZadMemo::ResetValue() { memo_->clear(); }

void TZadMemo::DblClick() {
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->ShowProperties(object_);
    TZadVisual::DblClick();
}

// ---------------------------------------------------------------------------
// lists

void FillOptionList(std::string_view block, QListWidget& list, std::string_view value, TOKWset* set) {
    // Read from the widget, so the caller must set the selection mode before filling.
    const bool multiple = list.selectionMode() == QAbstractItemView::MultiSelection;
    // The last argument is true only for a multiple list with no wanted value; a given value
    // switches it off.
    const TOptionFill fill = FillOptions(block, value, multiple && value.empty());
    list.setUpdatesEnabled(false);
    list.clear();
    for (const std::string& item : fill.Items) list.addItem(ShownText(set, item));
    list.setUpdatesEnabled(true);
    // Stops at the shorter of the two, since item() returns null past the last row.
    for (std::size_t i = 0; i < fill.Selected.size() && int(i) < list.count(); ++i)
        list.item(int(i))->setSelected(fill.Selected[i]);
    // In a single-selection list this also selects the row, which TZadListBox::GetValue relies on.
    // An index outside the list leaves the current row alone.
    if (fill.ItemIndex >= 0 && fill.ItemIndex < list.count()) list.setCurrentRow(fill.ItemIndex);
}

void FillOptionList(std::string_view block, QComboBox& combo, std::string_view value, TOKWset* set) {
    const TOptionFill fill = FillOptions(block, value, false);
    combo.setUpdatesEnabled(false);
    combo.clear();
    for (const std::string& item : fill.Items) combo.addItem(ShownText(set, item));
    combo.setUpdatesEnabled(true);
    // Adding to an empty combo box makes Qt choose entry 0, so "no choice" has to be set
    // explicitly as -1.
    combo.setCurrentIndex(fill.ItemIndex >= 0 && fill.ItemIndex < combo.count() ? fill.ItemIndex : -1);
}

TZadListBox::TZadListBox(TOKWpage* page) : TZadVisual(page), FList(new QListWidget(this)) {
    UndoDescription = "Modify list";
    BorderGroup()->SetResizeMode(TResizeMode::Fixed);
    HasOwnPopup = true;
    TakesFormInput = true;
    SetFocusByMessages(false);
    FList->viewport()->installEventFilter(this);
}

bool TZadListBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FList->viewport() && IsDoubleClick(event)) {
        ChildDblClick();
        return true;
    }
    return TZadVisual::eventFilter(watched, event);
}

void TZadListBox::resizeEvent(QResizeEvent* event) {
    TZadVisual::resizeEvent(event);
    FList->setGeometry(rect());
}

void TZadListBox::LoadObject() {
    RefreshFromObject();
    OwnPopup = FrameSetPopup(*this, object_ && object_->Kind() == inputDin ? TObjectPopup::Din : TObjectPopup::Input);
    SetPopup(OwnPopup);
}

void TZadListBox::RefreshFromObject() {
    if (!object_) return;
    const TObjectRecord& r = object_->Rec();
    int width = 0, height = 0;
    FormControlSize(*object_, width, height);
    resize(width, height);
    FList->setGeometry(rect());
    // Must come before FillOptionList, which reads the mode to decide how options are marked.
    FList->setSelectionMode(r.Get<rec::field::Multiple>() ? QAbstractItemView::MultiSelection
                                                          : QAbstractItemView::SingleSelection);
    if (object_->Kind() == inputStat) FillOptionList(MainBytes(object_), *FList, {}, TextHypertext());
    Relay(*this, FList);
}

std::string TZadListBox::GetValue() const {
    // A multiple list has no single value to give, so the result is empty whatever is selected.
    if (FList->selectionMode() == QAbstractItemView::MultiSelection) return {};
    const int row = FList->currentRow();
    // The current row may exist without being selected, and then it does not count as a choice.
    if (row < 0 || !FList->item(row) || !FList->item(row)->isSelected()) return {};
    // The row number is the link to the stored options, so rows must stay in the order
    // FillOptionList added them. With row 2 selected, option 2 of the main block supplies the
    // value, not the text shown.
    return OptionValueAt(MainBytes(object_), row);
}

void TZadListBox::DblClick() {
    // Lists open the properties only; the base handling does not run.
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->ShowProperties(object_);
}

TZadComboBox::TZadComboBox(TOKWpage* page) : TZadVisual(page), FList(new QComboBox(this)) {
    UndoDescription = "Modify combo list";
    BorderGroup()->SetResizeMode(TResizeMode::Fixed);
    HasOwnPopup = true;
    TakesFormInput = true;
    SetFocusByMessages(false);
    FList->installEventFilter(this);
}

bool TZadComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FList && IsDoubleClick(event)) {
        ChildDblClick();
        return true;
    }
    return TZadVisual::eventFilter(watched, event);
}

void TZadComboBox::LoadObject() {
    RefreshFromObject();
    const bool dynamic = object_ && object_->Kind() == inputDin;
    // Comes after the refresh so that it overrides the width set there, and before the final
    // resize, which fits the visual to the combo box.
    if (dynamic) FList->resize(MetricListWidth, FList->height());
    OwnPopup = FrameSetPopup(*this, dynamic ? TObjectPopup::Din : TObjectPopup::Input);
    SetPopup(OwnPopup);
    resize(FList->size());
}

void TZadComboBox::RefreshFromObject() {
    if (!object_) return;
    int width = 0, height = 0;
    FormControlSize(*object_, width, height);
    FList->resize(width, height);
    if (object_->Kind() == inputStat) FillOptionList(MainBytes(object_), *FList, {}, TextHypertext());
    resize(FList->size());
    Relay(*this, FList);
}

// Looks the value up in the stored options by index, whereas GetText returns the entry as
// displayed.
std::string TZadComboBox::GetValue() const { return OptionValueAt(MainBytes(object_), FList->currentIndex()); }
std::string TZadComboBox::GetText() const { return VisualBytes(FList->currentText()); }

void TZadComboBox::DblClick() {
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->ShowProperties(object_);
}

// ---------------------------------------------------------------------------
// radio buttons and check boxes

TZadCheckedControl::TZadCheckedControl(TOKWpage* page) : TZadVisual(page) {
    UndoDescription = "Modify box";
    BorderGroup()->SetResizeMode(TResizeMode::Fixed);
    HasOwnPopup = true;
    TakesFormInput = true;
    resize(13, 13);
}

void TZadCheckedControl::SetChecked(bool value) {
    if (checked_ == value) return;
    checked_ = value;
    update();
}

void TZadCheckedControl::LoadObject() {
    RefreshFromObject();
    resize(13, 13);
    OwnPopup = FrameSetPopup(*this, TObjectPopup::Input);
    SetPopup(OwnPopup);
}

void TZadCheckedControl::RefreshFromObject() {
    if (!object_) return;
    SetChecked(object_->Rec().Get<rec::field::Checked>() != 0);
    setToolTip(VisualText(object_->GetDescription()));
}

// An unchecked box yields an empty string; a checked one yields the value from its record.
std::string TZadCheckedControl::GetValue() const { return checked_ ? FieldValue(object_) : std::string(); }

// Takes a state, not the value GetValue returns. Case is ignored for ASCII letters, so "CHECKED"
// checks the box, while any other text, the empty one included, unchecks it.
void TZadCheckedControl::SetValue(const std::string& value) {
    std::string lower = value;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    SetChecked(lower == "checked");
    update();
}

// Unchecks whatever the record says; RefreshFromObject is what brings back the stored state.
void TZadCheckedControl::ResetValue() { SetChecked(false); }

void TZadCheckedControl::DblClick() {
    if (IBoxFrameSet* fs = BoxFrameSet()) fs->ShowProperties(object_);
    TZadVisual::DblClick();
}

void TZadCheckedControl::mousePressEvent(QMouseEvent* event) {
    TZadVisual::mousePressEvent(event);
    PressedLook = true;
    update();
}

void TZadCheckedControl::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared for every release, even one outside the box, so the mark cannot stay in its pressed
    // look.
    PressedLook = false;
    const QPoint p = event->position().toPoint();
    // Only a left release over the box counts, and not the one that ends a double click. The upper
    // bounds are inclusive: at 13 by 13, positions 0 to 13 are accepted.
    if (event->button() == Qt::LeftButton && !AfterDblClick && p.x() >= 0 && p.y() >= 0 && p.x() <= width() &&
        p.y() <= height())
        ReleasedInside();
    update();
    TZadVisual::mouseReleaseEvent(event);
}

void TZadCheckedControl::PaintFace(QPainter& painter) const {
    const int h = 6;  // half the height of the box's font
    PaintMark(painter, h);
    if (!Caption.isEmpty()) {
        painter.setPen(Qt::black);
        // The text starts at 14, clear of the mark in columns 0 to 12. The width of 1000 just
        // leaves room for a long caption.
        painter.drawText(14, 0, 1000, height(), Qt::AlignLeft | Qt::AlignVCenter, Caption);
    }
}

void TZadCheckedControl::paintEvent(QPaintEvent*) {
    if (!parentWidget()) return;
    QPainter painter(this);
    PaintFace(painter);
}

void TZadCheckedControl::PaintInline(QPainter& painter, const QRect& rect) {
    // Draws only onto an image; for other paint devices the call does nothing.
    if (!painter.device() || painter.device()->devType() != QInternal::Image) return;
    // PaintFace draws from the origin and leaves pen, brush and render hints changed, so the
    // caller's painter state is saved around it.
    painter.save();
    painter.translate(rect.topLeft());
    PaintFace(painter);
    painter.restore();
}

void TZadRadioButton::PaintMark(QPainter& p, int h) const {
    const QPalette pal = palette();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Outer ring: shadow above left, highlight below right.
    p.setPen(pal.color(QPalette::Dark));
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. Starting at
    // 45 and spanning 180 covers the upper left half; starting at 225 covers the lower right.
    p.drawArc(QRect(0, h - 4, 12, 12), 45 * 16, 180 * 16);
    p.setPen(pal.color(QPalette::Light));
    p.drawArc(QRect(0, h - 4, 12, 12), 225 * 16, 180 * 16);
    p.setPen(Qt::black);
    p.drawArc(QRect(1, h - 3, 11, 11), 45 * 16, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.color(QPalette::Button));
    p.drawEllipse(QRect(1, h - 3, 10, 10));
    // While pressed, the white disc is left out and the button colour shows through.
    if (!PressedLook) {
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(2, h - 2, 8, 8));
    }
    if (Checked()) {
        p.setBrush(Qt::black);
        // With h = 6 the dot fills columns 4 to 7 and rows 6 to 9, centred in the white disc at
        // columns 2 to 9 and rows 4 to 11.
        p.drawEllipse(QRect(4, h, 4, 4));
    }
}

void TZadCheckBox::PaintMark(QPainter& p, int h) const {
    const QPalette pal = palette();
    p.fillRect(QRect(1, h - 3, 11, 11), pal.color(QPalette::Button));
    if (!PressedLook) p.fillRect(QRect(2, h - 2, 9, 9), Qt::white);
    if (Checked()) {
        p.setPen(Qt::black);
        // Draws the tick three times, each one pixel higher, to make it thick. With h = 6 the
        // first pass runs (3,9), (5,11), (10,6) and the last (3,7), (5,9), (10,4).
        for (int up = 0; up < 3; ++up) {
            const QPoint pts[3] = {QPoint(3, h + 3 - up), QPoint(5, h + 5 - up), QPoint(10, h - up)};
            p.drawPolyline(pts, 3);
        }
    }
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, h + 8, 0, h - 4);
    p.drawLine(0, h - 4, 12, h - 4);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(12, h - 4, 12, h + 8);
    p.drawLine(12, h + 8, 0, h + 8);
    // The inner edge shares column 1 and row h - 3 with the button-coloured fill, so it must be
    // drawn after it.
    p.setPen(Qt::black);
    p.drawLine(1, h + 6, 1, h - 3);
    p.drawLine(1, h - 3, 11, h - 3);
}

}  // namespace tavora
