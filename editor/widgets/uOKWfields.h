// Form fields on a page: single-line and multi-line text, list, drop-down
// list, radio button and check box. Each reads its size, initial value and
// options from its object and answers the form operations a button uses to
// submit, reset or clear its form in preview. Values changed in the editor
// or in preview are not written back into the objects.
#pragma once

#include <string>

#include "editor/uOKWform.h"
#include "editor/widgets/uOKWvisu.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace tavora {

class TZadEdit : public TZadVisual {
    Q_OBJECT
public:
    explicit TZadEdit(TOKWpage* page);
    const char* ClassName() const override { return "TZadEdit"; }
    void LoadObject() override;
    void RefreshFromObject() override;
    std::string GetValue() const override;
    int UnmappedInValue() const override;
    void SetValue(const std::string& value) override;
    void ResetValue() override;
    void DblClick() override;
    QLineEdit* Inner() const { return edit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
};

class TZadMemo : public TZadVisual {
    Q_OBJECT
public:
    explicit TZadMemo(TOKWpage* page);
    // Placing the control shows what needs a parent window.
    void Placed() override { RefreshFromObject(); }
    const char* ClassName() const override { return "TZadMemo"; }
    void LoadObject() override;
    void RefreshFromObject() override;
    std::string GetValue() const override;
    int UnmappedInValue() const override;
    void SetValue(const std::string& value) override;
    void ResetValue() override;
    void DblClick() override;
    QPlainTextEdit* Inner() const { return memo_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* memo_;
};

// Fills a list or drop-down list from an option block (see FillOptions) of
// the hypertext's bytes.
void FillOptionList(std::string_view block, QListWidget& list, std::string_view value, TOKWset* set);
void FillOptionList(std::string_view block, QComboBox& combo, std::string_view value, TOKWset* set);

class TZadListBox : public TZadVisual {
    Q_OBJECT
public:
    explicit TZadListBox(TOKWpage* page);
    const char* ClassName() const override { return "TZadListBox"; }
    void LoadObject() override;
    void RefreshFromObject() override;
    // The selected option's value; nothing for a multiple-selection list.
    std::string GetValue() const override;
    void DblClick() override;
    QListWidget* FList;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TZadComboBox : public TZadVisual {
    Q_OBJECT
public:
    explicit TZadComboBox(TOKWpage* page);
    const char* ClassName() const override { return "TZadComboBox"; }
    void LoadObject() override;
    void RefreshFromObject() override;
    std::string GetValue() const override;
    std::string GetText() const override;
    void DblClick() override;
    QComboBox* FList;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A radio button or check box that paints itself (13 x 13 and its caption).
class TZadCheckedControl : public TZadVisual {
    Q_OBJECT
public:
    explicit TZadCheckedControl(TOKWpage* page);
    bool IsOpaque() const override { return false; }
    void LoadObject() override;
    void RefreshFromObject() override;
    std::string GetValue() const override;
    // "checked" in any case checks; anything else unchecks.
    void SetValue(const std::string& value) override;
    void ResetValue() override;
    void DblClick() override;

    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool PressedLook = false;
    QString Caption;

    void PaintInline(QPainter& painter, const QRect& rect) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A release inside the control.
    virtual void ReleasedInside() = 0;
    virtual void PaintMark(QPainter& painter, int h) const = 0;

private:
    void PaintFace(QPainter& painter) const;
    bool checked_ = false;
};

class TZadRadioButton : public TZadCheckedControl {
    Q_OBJECT
public:
    explicit TZadRadioButton(TOKWpage* page) : TZadCheckedControl(page) {}
    const char* ClassName() const override { return "TZadRadioButton"; }

protected:
    // A radio button never unchecks itself.
    void ReleasedInside() override { SetChecked(true); }
    void PaintMark(QPainter& painter, int h) const override;
};

class TZadCheckBox : public TZadCheckedControl {
    Q_OBJECT
public:
    explicit TZadCheckBox(TOKWpage* page) : TZadCheckedControl(page) {}
    const char* ClassName() const override { return "TZadCheckBox"; }

protected:
    void ReleasedInside() override { SetChecked(!Checked()); }
    void PaintMark(QPainter& painter, int h) const override;
};

}  // namespace tavora
