// The choosers the property windows share: the colour dialog, the page
// chooser (the link dialog choosing a page) and the image chooser, plus a
// holder for an image that a window chose but has not put into the document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QWidget;

namespace tavora {

class TOKWoggetto;

// The colour dialog preset to color (0x00BBGGRR); true with color set to the
// choice (masked to 24 bits) when confirmed. Runs through RunModal.
bool ChooseColor(std::uint32_t& color, QWidget* parent);

// The link dialog choosing a page, preset to current; true with chosen set
// when confirmed with a page.
bool ChoosePage(TOKWoggetto* current, TOKWoggetto*& chosen, QWidget* parent);

// The image chooser (the insert image dialog in its album mode), preset to
// current when that is registered. It answers the chosen image, or nullptr
// when cancelled; a chosen image that is not registered belongs to the
// caller from then on. The image windows install it; while none is
// installed the windows offer no image button.
using TImageChooser = std::function<TOKWoggetto*(TOKWoggetto* current, QWidget* parent)>;
void SetImageChooser(TImageChooser chooser);
bool ImageChooserAvailable();
TOKWoggetto* ChooseImage(TOKWoggetto* current, QWidget* parent);

// The picture files the windows that take pictures from disk list (the
// insert image dialog, the gallery): the web formats and metafiles read
// directly and whatever Qt's image readers take (PNG, TIFF, WebP, ...),
// which are converted to GIF or JPEG before they go into the hypertext. A
// file-list mask: "*.gif;*.jpg;...;".
std::string PictureFileMask();

// An image a window holds: a registered one it only points at, or one not
// yet in the document that it owns until Keep registers it.
class TChosenImage {
public:
    TChosenImage() = default;
    ~TChosenImage();
    TChosenImage(const TChosenImage&) = delete;
    TChosenImage& operator=(const TChosenImage&) = delete;
    TOKWoggetto* Get() const { return image_; }
    // Takes another image; an unregistered previous one is freed.
    void Set(TOKWoggetto* image);
    // The index to store: registers an unregistered image in its hypertext
    // (any slot) first; -1 without an image.
    std::int32_t Keep();
    // Forgets the image, freeing it when it is not registered.
    void Clear() { Set(nullptr); }

private:
    TOKWoggetto* image_ = nullptr;
};

// A swatch showing a colour (0x00BBGGRR).
void PaintSwatch(QLabel* swatch, std::uint32_t color);
// A label showing an image's picture scaled into it, or empty.
void ShowImageIn(QLabel* display, TOKWoggetto* image);

}  // namespace tavora
