// The multimedia dialog: creates or edits a multimedia object of the open
// hypertext in one of three forms:
//   "Multimedia object"   an audio (Sound) or video (Video) file the
//                         browser plays, with loops, player controls, size
//                         and an alternative image;
//   "Generic object"      a Java applet, ActiveX control or plug-in embed
//                         whose HTML is written in a raw-HTML panel (Embedded);
//   "Custom"              a prototype of the custom-component library with
//                         values for its parameters (Instance; status::media).
//
// Opener: MediaObject nullptr makes a new object on OK (the open hypertext as
// owner, not registered) for the opener to insert at the caret; StartSheet
// chooses the sheet and PreselectPrototype the library prototype shown on
// the Custom sheet. An existing object is changed in place, inside one undo
// step of its icon. Results besides OK and Cancel: ResultInsertImage (the
// user chose a GIF: Insert image is the command for it) and
// ResultInsertFlash (a Flash movie).
//
// The media file plays through the program's media player (IMediaPlayer)
// from a copy in the hypertext's temporary folder, deleted when the dialog
// closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace tavora {

class IMediaPlayer;
class ITextMeasurer;
class TOKWCustomFrameSet;
class TOKWoggetto;
class TOKWorderedTree;
class TRadioGroup;
class TRvPropList;
class TWrapperPanel;
struct TProp;

class TFmultimedia : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFmultimedia(QWidget* parent = nullptr, ITextMeasurer* measurer = nullptr);
    ~TFmultimedia() override;

    enum TSheet { shMedia = 0, shGeneric = 1, shCustom = 2 };
    static constexpr int ResultInsertImage = 3;
    static constexpr int ResultInsertFlash = 4;

    TOKWoggetto* MediaObject = nullptr;
    int StartSheet = shMedia;
    std::int32_t PreselectPrototype = -1;

    // Working state.
    TOKWoggetto* MediaFile = nullptr;
    TOKWoggetto* AltImage = nullptr;
    TOKWoggetto* Prototype = nullptr;
    TOKWoggetto* EditFileObject = nullptr;
    std::string PlayerCopy;

    QTabWidget* Tabs = nullptr;
    QWidget *TSmulti = nullptr, *TShtml = nullptr, *TScustom = nullptr;
    // Multimedia object.
    QPushButton* Bname = nullptr;
    QSpinBox* Eloop = nullptr;
    QCheckBox* CInfiniti = nullptr;
    TRadioGroup *RTipoAz = nullptr, *RGtipo = nullptr;
    QWidget* PanelSiz = nullptr;
    QSpinBox *EditX = nullptr, *EditY = nullptr;
    QCheckBox* CBpercent = nullptr;
    QWidget* PanelMulti = nullptr;
    QToolButton *BPlay = nullptr, *BPause = nullptr, *BStop = nullptr;
    QLabel* LFile = nullptr;
    // In the player panel: why the file does not play, when it cannot.
    QLabel* LPlayer = nullptr;
    QPushButton *BscegliImg = nullptr, *BNoImg = nullptr;
    QLabel* DisplayImg = nullptr;
    // Generic object.
    TWrapperPanel* CodePanel = nullptr;
    // Custom.
    TOKWorderedTree* PrototypeTree = nullptr;
    QPushButton* BProt = nullptr;
    QCheckBox* CBante = nullptr;
    QWidget* PDimensioni = nullptr;
    QSpinBox *EDimX = nullptr, *EDimY = nullptr;
    QCheckBox* CBpercentCus = nullptr;
    TRvPropList* PropList = nullptr;
    QPushButton* BEditaFile = nullptr;
    QLabel* ImagePreview = nullptr;
    // Shown on the Custom sheet while the library has no components.
    QLabel* LNoComponents = nullptr;
    TOKWCustomFrameSet* PagePreview = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr;

    void BOkClick();
    void BnameClick();
    void BScegliImgClick();
    void BNoImgClick();
    void RGtipoClick();
    void BProtClick();
    void BEditaFileClick();
    void PrototypeTreeClick();
    void PropListEdit(TProp& prop);
    void PropListShowObj(TProp& prop);
    void SetActiveSheet(QWidget* sheet);
    void LoadPlayer(TOKWoggetto* fileObject);
    void ShowPrototype(TOKWoggetto* prototype);
    void ShowAltImage();
    void SetFileCaption(const std::string& name);
    // Opens the media file with the desktop unless its content is a program.
    void FileLabelClick();
    IMediaPlayer* Player() const { return player_.get(); }

    // Whether a file's content (not its name) makes it a program.
    static bool IsExecutableContent(const std::string& path);
    // The name Bname shows: longer than 30 characters, its first 3, "..."
    // and its last 26.
    static std::string FileCaption(const std::string& name);

protected:
    void Shown() override;
    void done(int result) override;

private:
    void ClosePlayer();
    std::unique_ptr<IMediaPlayer> player_;
};

}  // namespace tavora
