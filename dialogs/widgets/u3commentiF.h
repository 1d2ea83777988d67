// The special-objects dialog: creates or edits a small object that sits in
// a page's text as an icon. This build has its "Html" sheet: raw HTML or a
// script written into the generated page unchanged, with references to the
// objects of the hypertext.
//
// Opener: SpecialObject nullptr makes a new object on OK (kind shortObj, the
// open hypertext as owner, not registered) that the opener inserts at the
// caret; an existing object of status 11 is changed in place. Cancel leaves
// everything as it was.
#pragma once

#include "foundation/controls/KeptDialog.h"

class QPushButton;
class QTabWidget;

namespace tavora {

class ITextMeasurer;
class TOKWoggetto;
class TWrapperPanel;

class TFcommenti : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFcommenti(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFcommenti() override;

    TOKWoggetto* SpecialObject = nullptr;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TShtml = nullptr;
    TWrapperPanel* WrapperPanel1 = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BAnnulla = nullptr;

    void BOkClick();

protected:
    void Shown() override;
};

}  // namespace tavora
