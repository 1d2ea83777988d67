// The floating frame dialog: creates or edits an independent (floating)
// frame, a form-element object (status::field::Floating) that shows another page of the
// open hypertext inside the page, as an inline frame of the generated site.
// The page is chosen in a live, read-only preview; size (pixels or percent),
// margins, margin colour, name, scroll bars and whether the page's frameset
// shows are set here; extra attributes of the IFRAME tag are typed in a
// raw-HTML panel.
//
// Opener: FloatObject nullptr makes a new object on OK (the open hypertext as
// owner, not registered) for the opener to insert at the caret; an existing
// one is changed in place inside one undo step of its icon. OwnPage is the
// page the frame sits in, which it may not show; an opener that does not
// know it leaves -1 and the record's value (0 for a new frame) is used.
#pragma once

#include <cstdint>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace tavora {

class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWoggetto;
class TWrapperPanel;

class TFFloat : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFFloat(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFFloat() override;

    TOKWoggetto* FloatObject = nullptr;
    std::int32_t OwnPage = -1;
    std::uint32_t MarginColor = 0x00FFFFFF;

    QTabWidget* Tabs = nullptr;
    QWidget *TSfloat = nullptr, *TShtml = nullptr;
    QPushButton* BscegliPag = nullptr;
    QToolButton* BBack = nullptr;
    QSpinBox *EditX = nullptr, *EditY = nullptr, *EditMH = nullptr, *EditMW = nullptr;
    QCheckBox *CBpercent = nullptr, *CBuseframeset = nullptr, *CBscroll = nullptr;
    QPushButton* BBorderCol = nullptr;
    QLineEdit* Ename = nullptr;
    TOKWCustomFrameSet* PagePreview = nullptr;
    TWrapperPanel* CodePanel = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

    void BOkClick();
    void BscegliPagClick();
    void BBorderColClick();
    void CBpercentClick();
    void CBuseframesetClick();
    void BBackClick();
    void ShowColor();

protected:
    void Shown() override;
};

}  // namespace tavora
