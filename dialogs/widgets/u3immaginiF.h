// "Insert images:" the one window through which pictures are chosen: the
// hypertext's own images (the album), picture files on disk (other formats
// converted to GIF or JPEG first) and the images of another hypertext file.
// The result is an image of the open hypertext, or a list of them.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

class QMenu;

namespace tavora {

// The sources the image chooser offers and what it returns. The values are
// the ones the openers have always passed.
enum class TImmaginiMode : std::uint8_t {
    AnySource = 0,        // album, disk and other hypertext; one picture
    AlbumOnly = 1,        // the album only
    Replacement = 2,      // disk and other hypertext (the album hidden): a picture to replace an album image
    DroppedPicture = 3,   // the disk only, showing DroppedFile
    SeveralPictures = 4,  // album, disk and other hypertext; several pictures (ChosenImages)
};

class TOKWListView;
class TOKWoggetto;
class TOKWset;
class TRvFileListView;

class TFimmagini : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFimmagini(QWidget* parent = nullptr);
    ~TFimmagini() override;

    TImmaginiMode Mode = TImmaginiMode::AnySource;
    std::int32_t CurrentImage = -1;  // the album image to preselect
    std::string DroppedFile;         // TImmaginiMode::DroppedPicture
    // Results. An image made from a file or copied from another hypertext
    // is not registered (the opener registers what it keeps), unless it was
    // one of several disk files or an identical image existed already.
    TOKWoggetto* ChosenImage = nullptr;
    std::vector<TOKWoggetto*> ChosenImages;

    // The object plug-ins the "Plugin" buttons offer (program, fixed
    // parameters), set by the main window with its object plug-in pop-up,
    // whose items (numbered by their data) the buttons show while this
    // window exists. Without a pop-up the buttons list the programs.
    static void SetObjectPlugins(std::vector<std::pair<std::string, std::string>> plugins, QMenu* popup = nullptr);

    // ---- what the window shows, for tests ----
    const std::string& ConvertedFile() const { return convertedFile_; }
    bool ConversionShown() const;
    bool OkEnabled() const;
    int CurrentTab() const;  // 0 album, 1 disk, 2 other hypertext, -1 none
    bool TabShown(int tab) const;
    TRvFileListView* DiskList() const { return fileListF_; }
    TOKWListView* AlbumList() const { return albumList_; }
    TOKWListView* OtherList() const { return otherList_; }
    // Shows the folder of the path on the disk tab (brought to front) and selects the file.
    void SelectDiskFile(const std::string& path);
    // Opens another hypertext on the third tab.
    void ShowOtherHypertext(const std::string& path);

    // ---- handlers ----
    void BOkClick();
    void ShowAlbumPreview();
    void ShowDiskPreview();
    void BClipartClick();
    void RunObjectPlugin(int index);

protected:
    void Shown() override;
    void done(int result) override;

private:
    void TabChange();
    void SetTab(int tab);
    void TakeAlbumChoice();
    void TakeDiskChoice();
    void TakeOtherChoice();
    void RemoveConverted();
    std::vector<std::string> SelectedDiskFiles() const;
    void UpdateCounter();

    QTabWidget* tabs_ = nullptr;
    QWidget* albumTab_ = nullptr;
    QWidget* diskTab_ = nullptr;
    QWidget* otherTab_ = nullptr;
    TOKWListView* albumList_ = nullptr;
    QLineEdit* albumSearch_ = nullptr;
    QLabel* albumPreview_ = nullptr;
    QLabel* counter_ = nullptr;
    QCheckBox* CBtransI_ = nullptr;
    TRvFileListView* fileListF_ = nullptr;
    QLineEdit* diskSearch_ = nullptr;
    QLabel* diskPreview_ = nullptr;
    QCheckBox* CBtrans_ = nullptr;
    QGroupBox* conversion_ = nullptr;
    QRadioButton* RBgif_ = nullptr;
    QRadioButton* RBjpg_ = nullptr;
    QSpinBox* Equality_ = nullptr;
    QLabel* LFrom_ = nullptr;
    QLabel* LTo_ = nullptr;
    QLabel* convertedPreview_ = nullptr;
    TRvFileListView* fileListAI_ = nullptr;
    TOKWListView* otherList_ = nullptr;
    QLabel* otherPreview_ = nullptr;
    QWidget* okButton_ = nullptr;

    std::unique_ptr<TOKWset> OKWsetAI;
    std::string convertedFile_;
    QImage shownPicture_;
    bool shownIsGif_ = false;
    bool updating_ = false;
    bool diskOpened_ = false, otherOpened_ = false;
};

}  // namespace tavora
