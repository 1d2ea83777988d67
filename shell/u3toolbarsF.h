// The "Toolbars" dialog of the Tools menu: the visibility mode of every
// docked tool bar of the main window, one by one or all at once. A change
// applies at once; OK and Cancel only close the dialog.
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

#include "shell/u3finestre.h"

class QButtonGroup;
class QGroupBox;
class QListWidget;
class QMainWindow;
class QPushButton;

namespace tavora {

class TRvToolBar97;

class TFtoolbar : public TKeptDialog {
    Q_OBJECT
public:
    // mainWindow: the window whose docks are listed.
    explicit TFtoolbar(QMainWindow* mainWindow, QWidget* parent = nullptr);
    ~TFtoolbar() override;

    QListWidget* ListaTool = nullptr;
    QGroupBox* RGsel = nullptr;   // "Hide", "Show", "Automatic": the selected bar's mode
    QGroupBox* RGglob = nullptr;  // "Hide all", "Show all", "Automatic"
    QButtonGroup* RGselItems = nullptr;
    QButtonGroup* RGglobItems = nullptr;
    QPushButton* BapplicaGlob = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;

    // The tool bar of each line, in line order.
    std::vector<QPointer<TRvToolBar97>> Bars;
    // Lists the bars of the top, bottom, left and right docks, each dock in
    // its own order (the dialog's show does it).
    void FillList();
    void ListaToolClick();
    void RGselClick();
    void BapplicaGlobClick();

protected:
    void Shown() override { FillList(); }

private:
    QPointer<QMainWindow> mainWindow_;
};

}  // namespace tavora
