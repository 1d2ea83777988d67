// The style editor: lists, creates, imports, edits and deletes the paragraph
// styles of the open hypertext: the whole list, one given style, or one new
// style (`TStyleEditMode`). The controls edit a working
// copy, the style object of the preview, which is written into the real
// style on OK or, in the list, when another style is chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/controls/KeptDialog.h"
#include "platform/Clock.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

namespace tavora {

class ITextMeasurer;
class TOKWListView;
class TOKWoggetto;
class TOKWset;
class TOKWstyleView;

// What the style editor works on.
enum class TStyleEditMode : std::uint8_t {
    StyleList = 0,    // the whole list: create, import, edit and delete styles
    ModifyStyle = 1,  // the one style given in StileDaMod
    NewStyle = 2,     // one new style, made from StileEsempio
};

class TFstili : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFstili(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFstili() override;

    // In: what the window works on.
    TStyleEditMode Mode = TStyleEditMode::StyleList;
    // The current style; when making one, the created style after OK.
    TOKWoggetto* StileDaMod = nullptr;
    // Modifying: the look to start from; making one: the template, name included.
    // Owned by the caller.
    TOKWoggetto* StileEsempio = nullptr;

    // The working copy (the preview's style object).
    TOKWoggetto& Working() const;
    bool ModifiedFlag() const { return modified_; }

    // ---- handlers ----
    void OKWstiliClick();
    void BnuovoStileClick();
    void BCancClick();
    // The list's Delete key on `item`'s style.
    void OKWstiliDel(TOKWoggetto* style);
    void BImportaStClick();
    void BOkClick();
    // Fills the controls from the working copy.
    void FillControls();

    // ---- controls ----
    QWidget *PanelStili = nullptr, *PanelStile = nullptr;
    TOKWListView* OKWstili = nullptr;
    QPushButton *BnuovoStile = nullptr, *BCanc = nullptr, *BImportaSt = nullptr;
    QLineEdit* Enome = nullptr;
    QLabel* LabelHint = nullptr;
    QTabWidget* Tabs = nullptr;
    QComboBox* FontName = nullptr;
    QSpinBox* FontSize = nullptr;
    QPushButton *FontColor = nullptr, *LinkColor = nullptr;
    QToolButton *BoldButton = nullptr, *ItalicButton = nullptr, *UndButton = nullptr;
    QToolButton *BoldLink = nullptr, *ItalicLink = nullptr, *UndLink = nullptr;
    QToolButton *LeftAlign = nullptr, *RightAlign = nullptr, *CenterAlign = nullptr, *JustifyAlign = nullptr;
    QDoubleSpinBox *SEsx = nullptr, *SEdx = nullptr, *SEmargtop = nullptr, *SEmargb = nullptr, *SElineh = nullptr,
                   *SEindent = nullptr;
    QCheckBox *CBint = nullptr, *cbLkSiz = nullptr;
    QSpinBox* ELinkSize = nullptr;
    QButtonGroup *RGnumb = nullptr, *RGmis = nullptr, *AlignGroup = nullptr;
    TOKWstyleView* StyleView = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

protected:
    void Shown() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TOKWset* Set() const;
    void Changed(bool relayout = true);
    void ReadFont();
    void ReadLengths();
    void ReadLink();
    // The font typed or chosen becomes the working copy's, when the
    // hypertext can hold its name.
    void TakeFontName();
    void CBintClick();
    void RGmisClick();
    void ChooseColor(bool link);
    // Writes the working copy into the current style when it changed, with
    // an undo step.
    void CommitCurrent();
    // After a rename in the list: the working copy takes the current style's
    // name, so that writing the copy back keeps it.
    void TakeListedName();
    void ShowFirstStyle();
    void DeleteStyles(const std::vector<TOKWoggetto*>& styles, bool fromButton);
    bool CloseRefused();

    bool modified_ = false;
    bool busy_ = false;
    bool confirmed_ = false;
    // A new style's name is opened for editing a moment after it is made,
    // unless the user has renamed it, chosen another style, or pressed a key
    // or clicked in the window meanwhile (the window watches the
    // application's events while the timer runs).
    TClockTimerPtr renameTimer_;
    void StopPendingRename();
};

}  // namespace tavora
