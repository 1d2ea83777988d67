// The server-side form element window: a text area, list, drop-down list,
// live list or free output that the web server fills, when the page is
// read, from a file named in the element.
//
// Opener: Element nullptr makes a new element on OK (the open hypertext as
// owner, not registered) for the opener to insert; an existing element is
// changed in place and keeps its kind. Cancel changes nothing.
#pragma once

#include <QDialog>

#include "foundation/controls/ChildSignals.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TOKWoggetto;
class TRvSpinEdit;
class TWrapperPanel;

class TFdin : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFdin(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFdin() override;

    TOKWoggetto* Element = nullptr;

    QTabWidget* MainTabs = nullptr;  // "Select a form element:" and "Html"
    QTabWidget* Tabs = nullptr;      // the elements
    QWidget* TScasella = nullptr;
    QWidget* TSbox = nullptr;
    QWidget* TSlista = nullptr;
    QWidget* TScombo = nullptr;
    QWidget* TSlistaViva = nullptr;
    QWidget* TSlibero = nullptr;
    QWidget* TSinvisibile = nullptr;
    QWidget* TSradio = nullptr;
    QWidget* TScheck = nullptr;
    QWidget* TSnonSupp = nullptr;
    QLineEdit* Ename = nullptr;
    QLineEdit* EFile = nullptr;
    TRvSpinEdit* Erows = nullptr;
    TRvSpinEdit* Ecols = nullptr;
    TRvSpinEdit* ElistRows = nullptr;
    TRvSpinEdit* ElistTotRows = nullptr;
    QCheckBox* CBmulti = nullptr;
    QListWidget* SampleList = nullptr;
    TRvSpinEdit* EcomboTotRows = nullptr;
    QComboBox* SampleCombo = nullptr;
    TRvSpinEdit* Eremarks = nullptr;
    TRvSpinEdit* Espacing = nullptr;
    TRvSpinEdit* Ewidth = nullptr;  // an old box's width, shown on "Not supported"
    TWrapperPanel* CodePanel = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;

    void BOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
};

}  // namespace tavora
