// The form button window: a button that submits or resets the form its
// form start opens, or jumps to a page of the hypertext. It has a caption,
// an optional identifier, an optional picture with its shown size (in
// pixels or percent of the picture), extra HTML for its tag, and it can get
// a picture that a text plug-in makes from its caption.
//
// Opener: Button nullptr makes a new button on OK (the open hypertext as
// owner, not registered) for the opener to insert; an existing button is
// changed in place. Cancel changes nothing; a picture chosen and not kept
// is freed with the window.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/controls/KeptDialog.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace tavora {

class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWoggetto;
class TOKWtesto;
class TRadioGroup;
class TRvSpinEdit;
class TWrapperPanel;

class TFbottoni : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFbottoni(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFbottoni() override;

    // ---- set by the opener ----
    TOKWoggetto* Button = nullptr;
    // The font part of a text plug-in's arguments; it begins with the double
    // quote that closes the caption.
    std::string FontParams = "\" /Ifont=\"Arial\" /Isize=10 /Icolor=#000000 /Ibg=#FFFFFF /Ib=0 /Ii=0 ";
    // The caption proposed for a new button.
    std::string SelectedText;

    // The text plug-ins (program, parameters) by menu tag and the menu that
    // runs them, as the main window has them.
    static void SetTextPlugins(std::vector<std::pair<std::string, std::string>> plugins, QMenu* menu);
    // The window while it exists (the text plug-in menu hands its items here).
    static TFbottoni* Current();

    // Runs the text plug-in of the item (its data is the plug-in's number)
    // on the caption; its picture becomes the button's image.
    void RunTextPlugin(QAction* item);
    void RunTextPlugin(int tag);

    QTabWidget* Tabs = nullptr;
    QWidget* TSbutton = nullptr;
    QWidget* TSavanzate = nullptr;
    QWidget* TShtml = nullptr;
    TRadioGroup* RGtipo = nullptr;
    QLineEdit* Ecaption = nullptr;
    QLineEdit* Ename = nullptr;
    QPushButton* BScegliImg = nullptr;
    QPushButton* BNoImg = nullptr;
    TRvSpinEdit* EditX = nullptr;
    TRvSpinEdit* EditY = nullptr;
    QCheckBox* CBpercent = nullptr;
    QLabel* DisplayImg = nullptr;
    QToolButton* BPluginText = nullptr;
    TRadioGroup* RGesteso = nullptr;
    QPushButton* BscegliPag = nullptr;
    QPushButton* BBack = nullptr;
    TOKWCustomFrameSet* PagePreview = nullptr;
    TWrapperPanel* CodePanel = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BCancel = nullptr;

    // ---- handlers ----
    void BOkClick();
    void RGestesoClick();
    void BScegliImgClick();
    void BNoImgClick();
    void BscegliPagClick();
    void PagePreviewDoLink(TOKWoggetto* object);
    void CBpercentClick();

    // ---- state, for tests ----
    TOKWoggetto* Target() const { return target_; }
    TOKWoggetto* Image() const { return image_; }

protected:
    void Shown() override;
    void done(int result) override;

private:
    struct TSize {
        int naturalWidth = 0, naturalHeight = 0, width = 0, height = 0;
        bool percent = false;
    };
    void TakeImage(TOKWoggetto* image);
    void DropImage();
    void ShowSize();
    void RefreshPreview();
    void ShowTarget();
    void SetTarget(TOKWoggetto* target, std::int32_t reference);
    void EnameChange();
    bool ChangePage() const;

    TOKWoggetto* target_ = nullptr;
    std::int32_t targetRef_ = -1;   // the reference made when the target was chosen
    TOKWoggetto* image_ = nullptr;  // owned while it is not registered
    TSize size_;
    TOKWtesto* pageText_ = nullptr;
    bool busy_ = false;
    bool renaming_ = false;
    QPointer<QMenu> pluginMenu_;
};

}  // namespace tavora
