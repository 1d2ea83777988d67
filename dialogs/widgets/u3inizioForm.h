// The form start marker window: what sending the form that the marker opens
// does (mail the data, start a program on the server with GET or POST, jump
// to the page a button names, save the data to a file) and extra HTML for
// the FORM tag.
//
// Opener: Marker nullptr makes a new marker on OK (the open hypertext as
// owner, not registered) for the opener to insert; an existing marker is
// changed in place. Cancel changes nothing.
#pragma once

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TOKWoggetto;
class TWrapperPanel;

class TFinizioForm : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFinizioForm(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFinizioForm() override;

    TOKWoggetto* Marker = nullptr;

    QTabWidget* Tabs = nullptr;        // "Properties" and "Html"
    QTabWidget* ActionTabs = nullptr;  // the actions
    QWidget* TSmail = nullptr;
    QWidget* TSpost = nullptr;
    QWidget* TSget = nullptr;
    QWidget* TSautopass = nullptr;
    QWidget* TSsave = nullptr;
    QLineEdit* Email = nullptr;
    QLineEdit* Eazione = nullptr;
    QCheckBox* CBputEncType = nullptr;
    QLineEdit* Eenctype = nullptr;
    QLineEdit* EazioneG = nullptr;
    QCheckBox* CBputEncTypeG = nullptr;
    QLineEdit* EencTypeG = nullptr;
    QLineEdit* Esave = nullptr;
    TWrapperPanel* CodePanel = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;

    void BOkClick();

protected:
    void Shown() override;
};

}  // namespace tavora
