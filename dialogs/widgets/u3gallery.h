// "Image gallery / photo album": the user picks picture files from a folder
// list (or drops them on the window), sets thumbnail, copy and pop-up
// options, and "Create" turns them into an album around the page shown in
// the editor (document/uOKWgallery does the work).
#pragma once

#include <QListWidget>

#include <string>
#include <vector>

#include "dialogs/widgets/uDialogPickers.h"
#include "document/uOKWgallery.h"
#include "document/uOKWundo.h"
#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace tavora {

class TOKWbox;
class TOKWset;

class TRvFileListView;
class TFgallery;

// The list of chosen files: takes items dragged from the folder list and
// files dropped from the desktop.
class TGalleryFileList : public QListWidget {
    Q_OBJECT
public:
    TGalleryFileList(TFgallery& owner, QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    TFgallery& owner_;
};

class TFgallery : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFgallery(QWidget* parent = nullptr);
    ~TFgallery() override;

    // ---- handlers ----
    void BOkClick();
    void BAnnullaClick();
    void BCercaClick();
    void BnuovacartClick();
    void BReloadClick();
    void BUpClick();
    void FileListDblClick();
    void FileListDirectoryChanged();
    void BAggiungiFileClick();
    void BcancFilClick();
    void BbrowseImageClick();
    void BVisImmagineClick();
    void BcoloreSfondoClick();
    void CBsfondoClick();
    // Files dropped from the desktop: only GIF and JPEG pictures are taken.
    void DropFiles(const std::vector<std::string>& files);

    // The chosen files, in list order.
    std::vector<std::string> ChosenFiles() const;
    // Adds a file unless exactly that name is listed already.
    void AddChosen(const std::string& file);
    // The settings as the controls show them.
    TGallerySettings Settings() const;
    void ShowSettings(const TGallerySettings& settings);
    TOKWoggetto* BackgroundImage() const { return background_.Get(); }
    // Set while "Create" works; "Cancel" then stops it.
    bool Creating() const { return creating_; }
    TRvFileListView* FileList() const { return fileList_; }
    QListWidget* Chosen() const { return FilesScelti_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TGalleryFileList;
    void AddSelectedFromList();
    void Blink();
    void MakeAlbum(const std::vector<std::string>& files, const TGallerySettings& settings);
    // Pastes the first index page's album text at the box's caret, in
    // paragraphs of its own, as one undo step that also takes away the
    // objects made since `slotsBefore`. False when nothing went in.
    static bool InsertIndexAtCaret(TOKWbox& box, TOKWset& set, const std::string& index,
                                   const TMadeObjectsBackup::TUsedSlots& slotsBefore);

    QTabWidget* tabs_ = nullptr;
    QLineEdit* Edir_ = nullptr;
    TRvFileListView* fileList_ = nullptr;
    TGalleryFileList* FilesScelti_ = nullptr;
    QLabel* chosenLabel_ = nullptr;
    QLineEdit* Etitle_ = nullptr;
    QSpinBox* Ethwidth_ = nullptr;
    QSpinBox* EperRow_ = nullptr;
    QSpinBox* EperPage_ = nullptr;
    QSpinBox* EsizeX_ = nullptr;
    QSpinBox* EsizeY_ = nullptr;
    QSpinBox* Eresize_ = nullptr;
    QSpinBox* Equality_ = nullptr;
    QSpinBox* EqualityL_ = nullptr;
    QSpinBox* efi_ = nullptr;
    QSpinBox* efi2_ = nullptr;
    QCheckBox* CBantialias_ = nullptr;
    QCheckBox* CBresize_ = nullptr;
    QLineEdit* EpopName_ = nullptr;
    QCheckBox* CBautosize_ = nullptr;
    QLabel* SColSfondo2_ = nullptr;
    QCheckBox* CBsfondo_ = nullptr;
    QRadioButton* linkKinds_[3] = {};
    QRadioButton* positions_[3] = {};
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* BOk_ = nullptr;
    QPushButton* BAnnulla_ = nullptr;
    QTimer* blink_ = nullptr;
    int blinkSteps_ = 0;

    std::uint32_t backColor_ = 0xFFFFFF;
    TChosenImage background_;
    bool stop_ = false;
    bool creating_ = false;
};

}  // namespace tavora
