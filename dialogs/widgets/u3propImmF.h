// "Image properties": the appearance of a picture at one place of a page
// (alternative text, displayed size in pixels or percent, border, position
// in the line, low-resolution and rollover pictures), resampling the picture
// to the displayed size, its transparency everywhere, and replacing the
// picture in the whole hypertext. Without a page image, OK makes a new one.
//
// Each thing the user does is one undo step. Edits of a picture on the page
// are one step, recorded on OK. A window that opens as part of putting a
// picture in (a paste, a dropped file) hands the picture over as it came, so
// that the putting in is one step; a resample done in it is a step of its
// own after that, which the opener records once the picture stands on the
// page (ApplyAsStep).
//
// The extra IMG attributes live in the page image's second data block; the
// "Html" tab's raw-HTML panel shows them and writes them back on OK only
// when they were edited.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/uOKWrecord.h"
#include "foundation/controls/KeptDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace tavora {

class TOKWoggetto;
enum class TImmaginiMode : std::uint8_t;
class TWrapperPanel;

class TFPropImm : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFPropImm(QWidget* parent = nullptr);
    ~TFPropImm() override;

    // In: the page image to edit, or none (OK makes one and leaves it here,
    // not registered: the caller inserts it).
    TOKWoggetto* PageImage = nullptr;
    // In: an image to show instead of the page image's (paste), or the image
    // of a new page image (dropped file). Unregistered ones belong to the
    // window from now on: OK registers them, closing otherwise frees them.
    TOKWoggetto* NewImage = nullptr;
    TOKWoggetto* Image = nullptr;
    bool StartOnRollover = false;
    // Out, after OK of a window that made its page image: the page image's
    // record as the window leaves it when that differs from the picture as
    // it came (a resample), which PageImage holds. The opener applies it with
    // ApplyAsStep once PageImage stands on the page.
    std::optional<TObjectRecord> Resampled;

    // Gives a page image on a page `record` as one undo step ("Modify
    // image", recorded through its visual) and shows it. False, nothing
    // changed, when the page image stands on no page.
    static bool ApplyAsStep(TOKWoggetto& pageImage, const TObjectRecord& record);

    // The picture chooser (the insert image dialog in the given mode);
    // tests install their own. Returns the chosen image or nullptr.
    using TImageChooser = std::function<TOKWoggetto*(TImmaginiMode mode, QWidget* parent)>;
    static void SetImageChooser(TImageChooser chooser);

    // ---- what the window shows, for tests ----
    TOKWoggetto* ShownImage() const { return image_; }
    TOKWoggetto* LowResImage() const { return lowRes_; }
    TOKWoggetto* RolloverImage() const { return rollover_; }
    int ShownPosition() const;  // 0 bottom, 1 centre, 2 top

    // ---- handlers ----
    void BOkClick();
    void BResampleClick();
    void CBpercentClick();
    void BLowResClick();
    void BCancLowResClick();
    void BoverClick();
    void BcancOverClick();
    void BVisImmagineRimpiazzanteClick();
    void BRImpiazzaClick();

protected:
    void Shown() override;
    void done(int result) override;

private:
    void LoadCodePanel();
    void StoreCodePanel();
    void ShowSizes();
    void ShowPreviews();
    void ReadBoxes(int& width, int& height) const;
    TOKWoggetto* Choose(TImmaginiMode mode);
    void Own(TOKWoggetto* image);
    void Drop(TOKWoggetto*& image);
    void StopBlinking();

    QTabWidget* tabs_ = nullptr;
    QLineEdit* EAlt_ = nullptr;
    QSpinBox* SEx_ = nullptr;
    QSpinBox* SEy_ = nullptr;
    QLabel* LOrig_ = nullptr;
    QCheckBox* CBpercent_ = nullptr;
    QSpinBox* SEborder_ = nullptr;
    QWidget* RGposition_ = nullptr;
    QRadioButton* RBpos_[3] = {};
    QCheckBox* CBtrans_ = nullptr;
    QPushButton* BResample_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* lowResPicture_ = nullptr;
    QLabel* overPicture_ = nullptr;
    QLabel* LOver_ = nullptr;
    QLabel* currentPicture_ = nullptr;
    QLabel* replacementPicture_ = nullptr;
    QPushButton* BRImpiazza_ = nullptr;
    TWrapperPanel* codePanel_ = nullptr;
    QCheckBox* CBstretch_ = nullptr;
    QTimer* blink_ = nullptr;

    TOKWoggetto* image_ = nullptr;
    TOKWoggetto* lowRes_ = nullptr;
    TOKWoggetto* rollover_ = nullptr;
    TOKWoggetto* replacement_ = nullptr;
    // Unregistered images this window must free unless OK registered them.
    std::vector<std::unique_ptr<TOKWoggetto>> owned_;
    int naturalWidth_ = 0, naturalHeight_ = 0;
    // The picture shown before the first resample, kept (also when not
    // registered) until the window closes; and the displayed size the window
    // opened with.
    TOKWoggetto* resampledFrom_ = nullptr;
    int startWidth_ = 0, startHeight_ = 0;
    bool startPercent_ = false;
    bool floating_ = false;
    bool updating_ = false;
};

}  // namespace tavora
