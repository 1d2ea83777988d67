// "Anchor": a new number for an anchor. The opener sets the box, runs the
// window and on OK stores the box's number.
#pragma once

#include <cstdint>

#include "foundation/controls/KeptDialog.h"
#include "platform/Clock.h"

class QPushButton;

namespace tavora {

class TRvSpinEdit;

class TFancora : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFancora(QWidget* parent = nullptr);
    ~TFancora() override;
    TRvSpinEdit* Eancora = nullptr;
    QPushButton *Bok = nullptr, *Bcancel = nullptr;
    void BokClick() { done(QDialog::Accepted); }
    void BcancelClick() { done(QDialog::Rejected); }

protected:
    void Shown() override;

private:
    TClockTimerPtr focusTimer_;
};

}  // namespace tavora
