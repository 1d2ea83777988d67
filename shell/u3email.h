// The e-mail settings: the outgoing SMTP server and the user's own address,
// which the program needs to send orders and form data by mail itself.
#pragma once

#include "foundation/controls/KeptDialog.h"

class QLineEdit;
class QPushButton;

namespace tavora {

class TFemail : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFemail(QWidget* parent = nullptr);
    QLineEdit* Esmtp = nullptr;
    QLineEdit* Email = nullptr;
    QPushButton* BOk = nullptr;
    // "&Ok": both values stored as typed (an empty one too, so the next mail
    // asks again), then the dialog closes with OK; a server whose port is
    // no number from 1 to 65535 is said and nothing is stored.
    void BOkClick();

protected:
    void Shown() override;
};

}  // namespace tavora
