// "Options" for the HTML export: edits the options of an HTML converter and
// stores them either for every hypertext (the program's "htmlexp" section)
// or in the open hypertext's site options, so a hypertext can carry its own.
#pragma once

#include "foundation/controls/KeptDialog.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavora {

class TOKWset;
class TOKWtoHtml;

class TFopzExp : public TKeptDialog {
    Q_OBJECT
public:
    // `set` is the open hypertext (nullptr: only the global place works).
    TFopzExp(QWidget* parent, TOKWtoHtml& converter, TOKWset* set);

    // OK: the controls into the converter, the place recorded and the ten
    // values written there; the dialog closes with 1.
    void Ok();
    // A switch between the two places takes effect at once (also when the
    // dialog is cancelled afterwards): recorded, and the options loaded from it.
    void PlaceChanged();
    // The converter's options into the controls.
    void FillControls();

    QRadioButton *RBsetGlobal = nullptr, *RBsetCurrent = nullptr;
    QCheckBox *CBdir = nullptr, *CBnomi = nullptr, *CBhtm = nullptr, *CBmeta = nullptr, *CBkey = nullptr,
              *CBExpCompatibleOB = nullptr, *CBaltExp = nullptr;
    QButtonGroup* RGext = nullptr;
    QLineEdit *Eimages = nullptr, *Edomain = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;

private:
    TOKWtoHtml& converter_;
    TOKWset* set_;
    bool filling_ = false;
};

}  // namespace tavora
