// "New table": a size, one of twelve style presets, a main and a second
// colour or a background image, and a border, with a live preview of the
// preset on a 3 x 3 table in a private hypertext. Confirming builds the
// table in the open hypertext (unregistered); the opener inserts it.
#pragma once

#include <memory>

#include "dialogs/u3newTab.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tavora {

class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWoggetto;
class TOKWset;
class TRvSpinEdit;

class TFnewTab : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFnewTab(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFnewTab() override;

    // Out: the table built on "&Ok", owned by the caller once taken.
    std::unique_ptr<TOKWoggetto> ResultTable;

    void BOkClick();
    void BcoloreSfondoClick();
    void BColore2Click();
    void BVisImmagineClick();
    // Any change of preset, colour, image or border.
    void PresetChanged();

    int Preset() const;
    TNewTableLook Look() const;
    TOKWset& PreviewSet() { return *OKWsetPreview; }
    TOKWCustomFrameSet* PreviewView() const { return Preview; }
    TOKWoggetto* ChosenImage() const { return image_.Get(); }

    TRvSpinEdit *Erighe = nullptr, *Ecolonne = nullptr;
    QListWidget* PresetList = nullptr;
    QRadioButton *RBcol = nullptr, *RBimg = nullptr;
    QLabel *SColSfondo2 = nullptr, *SColSfondo1 = nullptr;
    QPushButton *BcoloreSfondo = nullptr, *BColore2 = nullptr, *BVisImmagine = nullptr;
    QCheckBox* CBbordo = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;
    TOKWCustomFrameSet* Preview = nullptr;

protected:
    void Shown() override;
    void done(int result) override;

private:
    void BuildPreview();
    std::unique_ptr<TOKWset> OKWsetPreview;
    std::uint32_t mainColor_ = 0xFFC0A0, secondColor_ = 0xFFF0E0;
    TChosenImage image_;
    bool previewBuilt_ = false;
};

}  // namespace tavora
