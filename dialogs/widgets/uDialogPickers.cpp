/*
 * Wraps the modal choosers that hand a colour, page or image back to a property window, and paints
 * the result into labels. ChooseColor and ChoosePage write their output argument just on
 * acceptance, so a cancelled dialog leaves the caller's value alone. ChooseImage forwards to a
 * callback that SetImageChooser has to install first. An image so chosen can rest in a
 * TChosenImage, which frees it unless it is registered.
 */
#include "dialogs/widgets/uDialogPickers.h"

#include <QColorDialog>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include "dialogs/widgets/u3CollegaF.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWpicture.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// A function-local static is built on first use, so installing a chooser works even during static
// initialisation.
TImageChooser& Chooser() {
    static TImageChooser chooser;
    return chooser;
}

// Red sits in the lowest byte: 0x00FF8040 gives red 64, green 128, blue 255. Bits above the 24th
// are dropped.
QColor ToQColor(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

bool ChooseColor(std::uint32_t& color, QWidget* parent) {
    QColorDialog dialog(ToQColor(color), parent);
    dialog.setObjectName("ColorDialog");
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (RunModal(dialog) != QDialog::Accepted) return false;
    const QColor c = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    color = (std::uint32_t(c.blue()) << 16 | std::uint32_t(c.green()) << 8 | std::uint32_t(c.red())) & 0xFFFFFF;
    return true;
}

bool ChoosePage(TOKWoggetto* current, TOKWoggetto*& chosen, QWidget* parent) {
    // The main window's link dialog when it keeps one, so the chooser keeps
    // its place and state; one made for the call otherwise. A kept dialog
    // that is running already (a chooser opened from inside it) is left alone.
    std::unique_ptr<TFCollega> own;
    TFCollega* kept = FCollega().data();
    if (kept && kept->isVisible()) kept = nullptr;
    if (!kept) own = std::make_unique<TFCollega>(parent);
    TFCollega& dialog = kept ? *kept : *own;
    // A kept dialog still holds the settings of its last use, so each one is set again here before
    // it runs.
    dialog.Mode = TCollegaMode::ChoosePage;
    dialog.StartTab = 0;
    dialog.Anchor = -1;
    dialog.HideAnchorPanel = false;
    dialog.OnLink = nullptr;
    dialog.StartObject = current;
    if (RunModal(dialog) != QDialog::Accepted || !dialog.ChosenObject) return false;
    chosen = dialog.ChosenObject;
    return true;
}

void SetImageChooser(TImageChooser chooser) { Chooser() = std::move(chooser); }
bool ImageChooserAvailable() { return bool(Chooser()); }
TOKWoggetto* ChooseImage(TOKWoggetto* current, QWidget* parent) {
    if (!Chooser()) return nullptr;
    return Chooser()(current && current->Registered() ? current : nullptr, parent);
}

TChosenImage::~TChosenImage() { Clear(); }

void TChosenImage::Set(TOKWoggetto* image) {
    if (image == image_) return;
    // A registered image belongs to the document and is just let go. The equality test above
    // matters: setting the held image again would otherwise free it and keep a dangling pointer.
    if (image_ && !image_->Registered()) delete image_;
    image_ = image;
}

std::int32_t TChosenImage::Keep() {
    if (!image_) return -1;
    if (!image_->Registered()) {
        image_->Register(-1);
        // Registration failed: the image stays the window's to free.
        if (!image_->Registered()) return -1;
    }
    // Once registered, the image is no longer deleted by Set or the destructor, and a second Keep
    // simply returns its index.
    return image_->Index();
}

std::string PictureFileMask() {
    std::string mask = "*.gif;*.jpg;*.jpeg;*.bmp;*.wmf;";
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        // The closing semicolon makes the search match whole endings: "*.jpe;" is not found within
        // "*.jpeg;", so it is still added, while a second "*.jpg;" is skipped.
        const std::string pattern = "*." + StdBytes(format.toLower()) + ";";
        if (mask.find(pattern) == std::string::npos) mask += pattern;
    }
    return mask;
}

void PaintSwatch(QLabel* swatch, std::uint32_t color) {
    if (!swatch) return;
    swatch->setAutoFillBackground(true);
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    swatch->setPalette(p);
    swatch->setProperty("tavoraColor", QVariant::fromValue<uint>(color & 0xFFFFFF));
}

void ShowImageIn(QLabel* display, TOKWoggetto* image) {
    if (!display) return;
    TOKWpicture* picture = image ? image->GetPicture() : nullptr;
    if (!picture) {
        display->clear();
        return;
    }
    const QImage& img = picture->Image();
    // Scaled to the label's size at this moment; a later resize needs another call.
    display->setPixmap(QPixmap::fromImage(img).scaled(display->size(), Qt::KeepAspectRatio));
}

}  // namespace tavora
