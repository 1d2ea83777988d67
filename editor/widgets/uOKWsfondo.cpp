#include "editor/widgets/uOKWsfondo.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"

namespace tavora {

namespace {

TOKWsfondo::TPictureSource& Source() {
    static TOKWsfondo::TPictureSource source;
    return source;
}

QColor FromTColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

void TOKWsfondo::SetPictureSource(TPictureSource source) { Source() = std::move(source); }

bool TOKWsfondo::PictureOf(TOKWoggetto& image, QImage& picture, bool& opaque) {
    opaque = true;
    return Source() && Source()(image, picture, opaque) && !picture.isNull();
}

TOKWsfondo::TOKWsfondo(QWidget* page) : QWidget(page) {
    // Not opaque: where an opaque picture's tiles leave gaps (the image
    // object records a larger size than the picture has), the page beneath
    // shows, not stale pixels.
    // Clicks on the bare page reach the page itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (page) {
        setGeometry(page->rect());
        page->installEventFilter(this);
    }
    lower();
}

bool TOKWsfondo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TOKWsfondo::paintEvent(QPaintEvent* event) {
    const QRect clip = event->rect();
    QPainter p(this);
    p.setClipRect(clip);
    const QColor colour = FromTColor(Color);

    QImage picture;
    bool opaque = true;
    if (PictureObj && PictureOf(*PictureObj, picture, opaque)) {
        // An opaque picture covers the colour anyway.
        if (!opaque) p.fillRect(clip, colour);
        // Tiles step by the size the image object records, so they sit on
        // the same grid however the area to paint is cut.
        const int w = PictureObj->Rec().Get<rec::image::Width>();
        const int h = PictureObj->Rec().Get<rec::image::Height>();
        if (w > 0 && h > 0) {
            const int clipRight = clip.x() + clip.width(), clipBottom = clip.y() + clip.height();
            for (int y = h * (clip.y() / h); y < clipBottom; y += h)
                for (int x = w * (clip.x() / w); x < clipRight; x += w) p.drawImage(x, y, picture);
        }
    } else {
        p.fillRect(clip, colour);
    }
    if (OnPaint) OnPaint(p, clip);
}

TOKWsfondo* MakePageBackground(QWidget* page, TOKWtesto* text) {
    if (!text) return nullptr;
    auto* background = new TOKWsfondo(page);
    const std::int32_t pictureIndex = text->Rec().Get<rec::page::BackImage>();
    if (TOKWset* set = text->Hypertext()) background->PictureObj = set->GetObjectAt(immagine, pictureIndex);
    background->Color = text->Rec().Get<rec::page::BackColor>();
    background->show();
    background->update();
    return background;
}

}  // namespace tavora
