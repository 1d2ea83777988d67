// The tip-of-the-day window: one tip at a time, chosen at random from the
// list its opener fills, a "show at next start" box and the contact line.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <string>

#include "foundation/controls/ChildSignals.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavora {

// Where the contact line leads; the program version is appended.
// The contact page under the product's web site; "" without one.
std::string ContactPageAddress();

class TTipForm : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TTipForm(QWidget* parent = nullptr);
    ~TTipForm() override;

    QLabel* Header = nullptr;
    QLabel* TipText = nullptr;
    QCheckBox* ShowAtStart = nullptr;  // "Show on next Start of application"
    QPushButton* Next = nullptr;
    QPushButton* CloseBtn = nullptr;
    QLabel* LabelAV = nullptr;  // the contact line
    QStringList Tips;
    // The tip shown now (an index in Tips).
    int Current = -1;
    // A number in [0, count); tests make the choice predictable.
    std::function<int(int count)> Random;

    // Fills Tips from a text of lines ended by CR LF (or LF).
    void SetTipsText(const std::string& text);
    void NextClick();
    void CloseBtnClick();
    void LabelAVClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void ShowRandomTip();
};

}  // namespace tavora
