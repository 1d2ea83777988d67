// The modal list "Choose:": one list filling the window, "&Ok" (also a
// double click in the list) and "&Cancel".
#pragma once

#include "foundation/controls/KeptDialog.h"

class QListWidget;
class QPushButton;

namespace tavora {

class TFlist : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFlist(QWidget* parent = nullptr);
    QListWidget* ListBox = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;
};

}  // namespace tavora
