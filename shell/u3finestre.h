// The "Windows" dialog of the Tools menu: the program's other open windows,
// to show or to close.
#pragma once

#include <QDialog>

#include "foundation/controls/KeptDialog.h"
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace tavora {

class TRvSingleTimer;

// ---- The windows list -------------------------------------------------------

class TFFinestre : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFFinestre(QWidget* parent = nullptr);
    ~TFFinestre() override;

    QListWidget* WindowList = nullptr;
    QPushButton* Bchiudi = nullptr;       // "C&lose"
    QPushButton* BMostra = nullptr;       // "&Show"
    QPushButton* BchiudiTutto = nullptr;  // "Close &all"
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;

    // The window of each line, in line order.
    std::vector<QPointer<QWidget>> Windows;
    // Fills the list (the dialog's show does it).
    void FillList();
    void BMostraClick();
    void BchiudiClick();
    void BchiudiTuttoClick();

protected:
    void Shown() override { FillList(); }

private:
    void RemoveLine(int row);
};

}  // namespace tavora
