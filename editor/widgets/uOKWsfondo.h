// The background of a page view behind its body text box: the page's colour,
// or its background picture tiled over the page on the grid of whole picture
// sizes from the page origin.
#pragma once

#include <functional>

#include <QImage>
#include <QWidget>

#include "document/uOKWoggetto.h"
#include "document/uOKWtesto.h"
#include "platform/VclFont.h"

namespace tavora {

class TOKWsfondo : public QWidget {
    Q_OBJECT
public:
    // The decoded picture of an image object and whether it covers every
    // pixel (false for metafiles and transparent GIFs); false when the
    // object has no picture to show.
    using TPictureSource = std::function<bool(TOKWoggetto& image, QImage& picture, bool& opaque)>;
    // Where every page background gets its pictures (the picture layer
    // installs it at start); until then backgrounds show their colour.
    static void SetPictureSource(TPictureSource source);
    // The decoded picture of an image object through the installed source;
    // false without a source or a picture.
    static bool PictureOf(TOKWoggetto& image, QImage& picture, bool& opaque);

    // page: the widget whose client area the background fills, kept in step
    // with its size; the background stays beneath the page's other children.
    explicit TOKWsfondo(QWidget* page);

    // The page's background colour, 0x00BBGGRR.
    TColor Color = 0;
    // The background picture: an image object of the page's hypertext (not
    // owned); nullptr when the page has none.
    TOKWoggetto* PictureObj = nullptr;
    // Runs after the background is painted, with the painter clipped to the
    // area being painted.
    std::function<void(QPainter& painter, const QRect& clip)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A new background for the page text (the page's colour and the image object
// at its background-picture index), child of page and painted; nullptr
// without a text. The previous background is the caller's to free.
TOKWsfondo* MakePageBackground(QWidget* page, TOKWtesto* text);

}  // namespace tavora
