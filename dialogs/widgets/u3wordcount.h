// "Word count": words, paragraphs and characters of the selection, of the
// text being edited (its unsaved edits included) and of the whole
// hypertext. Above 50 pages the hypertext waits for "Count!".
#pragma once

#include <cstdint>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tavora {

class TFwordcount : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFwordcount(QWidget* parent = nullptr);

    // Bit 0 numbers are words, bit 1 spaces and punctuation are characters.
    int Options() const { return options_; }
    bool Busy() const { return busy_; }

    void CountSelectionAndPage();
    void CountHypertext();
    void CBnumbersClick();
    void BOkClick();

    QLabel *LSelText = nullptr, *LselTextPar = nullptr, *LselTextChar = nullptr;
    QLabel *Lpage = nullptr, *LpagePar = nullptr, *LpageChar = nullptr;
    QLabel *Lhypertext = nullptr, *LhypertextPar = nullptr, *LhypertextChar = nullptr;
    QCheckBox *CBnumbers = nullptr, *CBspaces = nullptr;
    QPushButton *BCalcHyp = nullptr, *BOk = nullptr;
    QProgressBar* Progress = nullptr;

protected:
    void Shown() override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    int options_ = 0;
    bool busy_ = true;
    bool pageCounted_ = false;
    int pageWords_ = 0, pageLines_ = 0, pageChars_ = 0;
};

}  // namespace tavora
