// Pictures shared by the image dialogs, the document's pictures and the page
// editor: reading them from files, the GIF model (frames, colour maps,
// extensions), colour reduction to at most 256 colours, saving as GIF or
// JPEG, and switching the transparency of a GIF file.
//
// GIF goes through giflib and JPEG through libjpeg, both on our own model;
// other raster formats (BMP, PNG) through QImage. Windows metafiles (WMF,
// EMF) cannot be drawn here: their bytes are kept unchanged and a
// placeholder of their size stands in for them on screen.
//
// Everything here works on QImage: no windows. GUI thread only.
#pragma once

#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QRect;

namespace tavora {

// True when the screen shows 256 colours or fewer: pictures are then given
// the web palette. False until DetectPaletteDisplay() runs.
extern bool PaletteDisplay;
// True while SetGifTransparency rewrites a file; painters skip GIFs meanwhile.
extern bool GifTransparencyBusy;
// Sets PaletteDisplay from the primary screen (needs the GUI application).
void DetectPaletteDisplay();

// A picture that cannot be read, reduced or written.
class EGraphicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest picture read or made, in pixels: larger ones are refused rather
// than allocated, whatever a file's header claims.
inline constexpr std::int64_t MaxPicturePixels = 64LL * 1024 * 1024;

// ---- colours ----------------------------------------------------------------

// The 216 colours of six levels (0, 51, 102, 153, 204, 255) of red, green and
// blue; index = 36 * red level + 6 * green level + blue level.
const std::array<QRgb, 216>& WebPalette();
// Index of the web colour nearest to the colour.
int NearestWebColor(QRgb color);

enum class TColorReduction {
    Octree,      // an optimised palette of at most 256 colours
    WebPalette,  // the fixed 216-colour web palette
};

// The picture as colour indices into at most 256 colours (Format_Indexed8).
// Transparent parts are laid on white first. Raises EGraphicError.
QImage ReduceColors(const QImage& image, TColorReduction reduction);

// Called before every reduction with its kind. Tests set it to make a
// reduction fail (by raising); empty in the program.
extern std::function<void(TColorReduction)> ColorReductionProbe;

// ---- GIF ----------------------------------------------------------------------

inline constexpr int GifControlFunction = 0xF9;

// One extension block: its function code and data sub-blocks (1 to 255 bytes each).
struct TGifExtension {
    int function = 0;
    std::vector<std::string> blocks;
};

// The fields of a graphic control extension.
struct TGifControl {
    int disposal = 0;  // 0 none, 1 keep, 2 restore background, 3 restore previous
    bool userInput = false;
    bool transparent = false;
    int delay = 0;  // hundredths of a second
    int transparentIndex = 0;
};

struct TGifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;                // as stored; pixels below are always in row order
    std::vector<QRgb> colorMap;             // the frame's own map; empty: the global one
    std::vector<std::uint8_t> pixels;       // width * height colour indices, row by row
    std::vector<TGifExtension> extensions;  // the extensions that came before the frame

    // The frame's graphic control extension, nullptr without one.
    TGifExtension* ControlExtension();
    const TGifExtension* ControlExtension() const;
    // False without a control extension (control then untouched).
    bool GetControl(TGifControl& control) const;
    // Rewrites the control extension, adding one when the frame has none.
    void SetControl(const TGifControl& control);
};

class TGifImage {
public:
    int Width = 0;  // logical screen
    int Height = 0;
    std::vector<QRgb> GlobalMap;
    int BackgroundIndex = 0;
    int AspectByte = 0;
    std::vector<TGifFrame> Frames;
    // Extensions after the last frame, kept so that a rewrite loses nothing.
    std::vector<TGifExtension> TrailingExtensions;

    bool Empty() const { return Frames.empty(); }
    void Clear() { *this = TGifImage(); }

    // Raise EGraphicError when the bytes are not a GIF that can be read.
    void LoadFromBytes(std::string_view bytes);
    void LoadFromFile(const std::string& path);
    // Raise EGraphicError when the image cannot be written. The file is
    // written beside its place and renamed into it, so a failure leaves the
    // previous file as it was.
    std::string SaveToBytes() const;
    void SaveToFile(const std::string& path) const;

    // A one-frame GIF of the picture, reduced to at most 256 colours.
    static TGifImage FromImage(const QImage& image, TColorReduction reduction);

    const std::vector<QRgb>& ColorMapOf(const TGifFrame& frame) const;
    // The first frame's transparency flag (false without frames or extension).
    bool IsTransparent() const;
    // The frames as they show one after the other on the logical screen
    // (ARGB32, transparent where nothing was drawn).
    std::vector<QImage> RenderFrames() const;
    QImage FirstImage() const;
};

// Switches the transparency of every frame of a GIF that was loaded from
// fileName on or off and rewrites the file; the image is then loaded again
// from the file. Frames taller than one pixel take their bottom-left pixel's
// index as transparent colour when switched on. Never raises: a failed
// write leaves the file as it was.
void SetGifTransparency(TGifImage& gif, const std::string& fileName, bool on);

// ---- JPEG ---------------------------------------------------------------------

// Raise EGraphicError.
QImage DecodeJpeg(std::string_view bytes);
std::string EncodeJpeg(const QImage& image, int quality);

// ---- pictures -------------------------------------------------------------------

enum class TGraphicKind { None, Bitmap, Gif, Jpeg, Metafile };

// A picture of any kind the program reads. Copies are deep.
class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = default;
    TPicture& operator=(const TPicture&) = default;
    virtual ~TPicture() = default;

    TGraphicKind Kind() const { return kind_; }
    bool Empty() const { return kind_ == TGraphicKind::None; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    // What is drawn: the decoded bitmap, a GIF's first frame, a metafile's placeholder.
    const QImage& Image() const { return image_; }
    // The GIF model, nullptr for other kinds.
    TGifImage* Gif() { return kind_ == TGraphicKind::Gif ? &gif_ : nullptr; }
    const TGifImage* Gif() const { return kind_ == TGraphicKind::Gif ? &gif_ : nullptr; }
    // A metafile's bytes as read; true for an enhanced one.
    const std::string& MetafileBytes() const { return metafile_; }
    bool IsEnhancedMetafile() const { return enhanced_; }

    void Clear();
    // Reads any supported picture; the kind comes from the content, not the
    // name. Raises EGraphicError and leaves the picture empty on failure.
    void LoadFromFile(const std::string& path);
    void LoadFromBytes(std::string_view bytes);
    void AssignImage(const QImage& image, TGraphicKind kind = TGraphicKind::Bitmap);
    void AssignGif(TGifImage gif);
    // Gives a JPEG or bitmap the web palette (the screen shows few colours).
    void ApplyWebPalette();

private:
    TGraphicKind kind_ = TGraphicKind::None;
    QImage image_;
    TGifImage gif_;
    std::string metafile_;
    bool enhanced_ = false;
};

// The grey box that stands in for a metafile on screen, of the size its
// header gives (100 x 100 when it gives none).
QImage MetafilePlaceholder(std::string_view bytes);

// ---- the picture control ---------------------------------------------------

// An image that loads its picture from a file name; its size follows the
// picture (auto size). The windows that show it call Paint and listen to
// OnChange.
class TAImage {
public:
    TAImage() = default;
    virtual ~TAImage() = default;

    const std::string& ImageNameL() const { return imageName_; }
    // Loads the picture from the file; the same name again does nothing.
    // A file that cannot be read leaves the picture empty, without a message.
    void SetImageNameL(const std::string& fileName);
    bool PaintBackGround() const { return paintBackground_; }
    void SetPaintBackGround(bool value);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    bool AutoSize = true;
    int Width() const { return AutoSize ? picture_.Width() : width_; }
    int Height() const { return AutoSize ? picture_.Height() : height_; }
    void SetSize(int width, int height) {
        width_ = width;
        height_ = height;
    }

    // Draws the picture at the top left corner of the rectangle.
    void Paint(QPainter& painter, const QRect& rect) const;
    // Called whenever the control must be drawn again.
    std::function<void()> OnChange;

private:
    void Invalidate() {
        if (OnChange) OnChange();
    }
    std::string imageName_;
    bool paintBackground_ = false;
    TPicture picture_;
    int width_ = 0, height_ = 0;
};

// Writes the graphic to fileName: as GIF (optimised palette, else the web
// palette; with `transparent`, the first frame shows `transparentColor` as
// transparent) or as JPEG of the quality (1 to 100). The picture it becomes
// goes into `target` when given, which is then reloaded from the file.
// savedName is always fileName. Raises EGraphicError when the file cannot be
// made.
void SaveGraphicAs(const QImage& graphic, TPicture* target, bool asGif, bool transparent, QRgb transparentColor,
                   const std::string& fileName, int jpegQuality, std::string& savedName);

}  // namespace tavora
