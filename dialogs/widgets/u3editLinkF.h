// "Edit link": whether editing a link changes this occurrence only or the
// linked object wherever it appears. The opener reads the result and the
// choice.
#pragma once

#include <QDialog>

#include "foundation/controls/ChildSignals.h"

class QPushButton;

namespace tavora {

class TRadioGroup;

class TFeditLink : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFeditLink(QWidget* parent = nullptr);
    // 0 "this link", 1 "this link each time it appears in the hypertext".
    TRadioGroup* RGtipoM = nullptr;
    QPushButton *Bok = nullptr, *Bannulla = nullptr;
    void BokClick() { done(QDialog::Accepted); }
    void BannullaClick() { done(QDialog::Rejected); }
};

}  // namespace tavora
