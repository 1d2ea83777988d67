// The integer entry field with up and down arrows that the dialogs use for
// sizes, counts and margins.
//
// It is a line edit of its own rather than a QSpinBox because callers rely on
// two things a spin box would not do: the text may hold anything the user
// typed (a text that is no number reads as MinValue and is kept as typed when
// the field is left), and with MinValue equal to MaxValue there is no limit
// at all.
#pragma once

#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace tavora {

// Two arrow buttons, up above down.
class TRvSpinButton : public QWidget {
    Q_OBJECT
public:
    using TNotify = std::function<void(QObject* sender)>;

    explicit TRvSpinButton(QWidget* parent = nullptr);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }
    // The button the space bar clicks; the up button at first.
    QToolButton* FocusedButton() const { return focused_; }

    // A null picture brings back the plain arrow.
    void SetUpGlyph(const QPixmap& glyph);
    void SetDownGlyph(const QPixmap& glyph);

    // The control that takes the focus when an arrow is pressed with the
    // mouse; forgotten when that control is destroyed.
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* control) { focusControl_ = control; }

    TNotify OnUpClick;
    TNotify OnDownClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceButtons();
    void Click(QToolButton* button);
    void TakeFocusFor(QToolButton* pressed);

    QToolButton* up_;
    QToolButton* down_;
    QToolButton* focused_;
    QPointer<QWidget> focusControl_;
};

class TRvSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    using TNotify = std::function<void(QObject* sender)>;

    explicit TRvSpinEdit(QWidget* parent = nullptr);

    std::int32_t MinValue() const { return minValue_; }
    void SetMinValue(std::int32_t value) { minValue_ = value; }
    std::int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int32_t value) { maxValue_ = value; }
    std::int32_t Increment() const { return increment_; }
    void SetIncrement(std::int32_t value) { increment_ = value; }

    // The text as a decimal integer; a text that is no integer gives
    // MinValue. Not clamped.
    std::int32_t Value() const;
    // Writes the value clamped to [MinValue, MaxValue]; when the two are
    // equal nothing is clamped.
    void SetValue(std::int32_t value);

    // False makes the text closed to typing, cutting and pasting while the
    // arrows still change the value.
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool value) { editorEnabled_ = value; }

    // Select the whole text when the field is entered other than by the mouse.
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }

    TRvSpinButton* Button() const { return button_; }

    virtual bool IsValidChar(char32_t ch) const;
    // Value + Increment (Value - Increment), saturating at the ends of the
    // 32-bit range; a beep instead when read-only. OnBtnClick fires after.
    virtual void UpClick();
    virtual void DownClick();

    TNotify OnChange;    // any change of the text
    TNotify OnBtnClick;  // after an arrow, also when read-only
    TNotify OnReturn;    // Enter in the field

    // The least height the field takes for its font.
    int LeastHeight() const;

protected:
    // The refusal sound; tests count it.
    virtual void Beep();

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The value clamped as SetValue clamps it.
    std::int32_t CheckValue(std::int64_t value) const;
    bool MayEditClipboard() const { return editorEnabled_ && !isReadOnly(); }
    void PlaceButton();

    std::int32_t minValue_ = 0;
    std::int32_t maxValue_ = 0;
    std::int32_t increment_ = 1;
    TRvSpinButton* button_;
    bool editorEnabled_ = true;
    bool autoSelect_ = true;
};

}  // namespace tavora
