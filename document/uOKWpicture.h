// Pictures of document objects: the picture loaded from a file name, what
// the image cache asks of the page controls that show pictures, the display
// model the dialogs' picture views paint through, and the paste stream an
// image goes to the clipboard in.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/uAImage.h"
#include "platform/Streams.h"

class QPainter;
class QRect;

namespace tavora {

class TOKWoggetto;

class TOKWpicture : public TPicture {
public:
    TOKWpicture() = default;

    // The file the picture was loaded from.
    const std::string& ImageNameL() const { return imageName_; }
    // Loads the picture from the file; the same name again does nothing, ""
    // clears it. A file that cannot be read empties the picture and the
    // name, without a message. A JPEG takes the web palette on a palette screen.
    void SetImageNameL(const std::string& fileName);
    // True without a graphic and for non-GIF bitmaps; false for a metafile;
    // a GIF is opaque unless its first frame is transparent.
    bool IsOpaque() const;
    // Switches a GIF loaded from a file to transparent or back, rewriting the file.
    void SetTransparent(bool transparent);
    // Adds the picture to the program's clipboard when there is one.
    void CopyToClipboard() const;

private:
    std::string imageName_;
};

// What the image cache asks of a page control that shows a picture (the
// editor's image objects).
class IImageControl {
public:
    virtual ~IImageControl() = default;
    // The picture the control shows, nullptr for none.
    virtual const TOKWpicture* ShownPicture() const = 0;
    virtual void StopAnimation() = 0;
    // The picture is about to be freed: the control lets go of it.
    virtual void DropPicture() = 0;
};

// What a picture view of a dialog shows: a copy of a picture, plain or
// tiled as a background; GIFs animate unless tiled. The window that shows
// it paints through Paint and repaints on OnRepaint.
class TOKWpictureDisplay {
public:
    TOKWpictureDisplay() = default;
    virtual ~TOKWpictureDisplay() = default;

    // Shows a copy of the picture (nullptr clears).
    void SetPicture(const TOKWpicture* picture);
    const TOKWpicture* Picture() const { return source_; }
    bool ShowAsSfondo() const { return showAsSfondo_; }
    void SetShowAsSfondo(bool value);
    // Copies the picture again and repaints.
    void Refresh();

    // Whether a GIF shown animates.
    bool Animating() const { return animate_ && !frames_.empty(); }
    // Moves an animation on by one frame; the delay of the frame now shown
    // in milliseconds, 0 when nothing animates.
    int NextFrame();
    // The image shown now (null without a picture).
    QImage CurrentImage() const;

    // Skipped while a GIF file is being rewritten; errors are swallowed.
    void Paint(QPainter& painter, const QRect& rect) const;

    std::function<void()> OnRepaint;

private:
    void Repaint() {
        if (OnRepaint) OnRepaint();
    }
    void CopyPicture();

    const TOKWpicture* source_ = nullptr;
    TOKWpicture copy_;
    std::vector<QImage> frames_;
    std::vector<int> delays_;
    std::size_t frame_ = 0;
    bool showAsSfondo_ = false;
    bool animate_ = false;
};

// The image dialogs' picture view; the same as its base.
class TAImageDisplay : public TOKWpictureDisplay {};

// Writes the paste stream of an image or page image: version 3, the links
// of a page image's zones, its pictures as shared entries, one inline page
// image, and the paragraph that shows it.
void WriteImageClipboard(TMemoryStream& stream, TOKWoggetto& object);

}  // namespace tavora
