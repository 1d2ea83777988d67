// The photo-album generator behind the gallery window: for a list of picture
// files it makes display copies and thumbnails (JPEG, through the shared
// resampler), registers them as images, and writes index pages with a grid
// of thumbnails plus one page per picture with its title, the picture and
// navigation links. Everything it makes is an ordinary document object, so
// the album is edited, exported and published like any other page.
//
// Widget-free: the window pumps messages and sets the stop flag through the
// two callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QSize>

#include "document/uDatiFin.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;
class TOKWtesto;

// How a thumbnail opens its picture page.
enum class TGalleryLink { SimplePage = 0, Popup = 1, NamedWindow = 2 };
// Vertical placement of the thumbnails in their line.
enum class TGalleryPosition { Bottom = 0, Center = 1, Top = 2 };

struct TGallerySettings {
    // Kept under the program sub-key "gallery".
    std::string directory;
    std::string title = "Image ";
    int thumbWidth = 120;  // 10-1000
    int perRow = 5;        // 1-100
    int rowsPerPage = 5;   // 1-100
    int sizeX = 500;       // 1-10000
    int sizeY = 500;       // 1-10000
    int resize = 460;      // 10-10000
    int quality = 75;      // thumbnails, 0-100
    int qualityL = 75;     // display copies, 0-100
    int filter = 3;        // display copies, 1-6
    int filter2 = 2;       // thumbnails, 1-6
    bool antialias = true;
    bool resample = false;

    // Reset with every window.
    std::string popupName = "the_large";
    bool autosize = false;
    std::uint32_t backColor = 0xFFFFFF;  // 0x00BBGGRR
    TOKWoggetto* backImage = nullptr;    // registered, or none
    TGalleryLink link = TGalleryLink::SimplePage;
    TGalleryPosition position = TGalleryPosition::Bottom;

    // Reads the stored values (defaults for missing or unreadable ones,
    // numbers brought into their ranges) and writes them back.
    void Load();
    void Save() const;
};

// Height of a picture brought to `width`, in proportion (rounded down, at
// least 1).
int GalleryHeight(int width, int pictureWidth, int pictureHeight);

// The picture brought to width x height: without antialias stretched
// straight onto the target; with it first stretched onto `intermediate`
// and then rescaled with the filter (1 Triangle .. 6 Mitchell). The target
// is first filled with `fill` when given (transparent pictures).
QImage GalleryScale(const QImage& picture, int width, int height, bool antialias, QSize intermediate, int filter,
                    const QColor& fill = QColor());

// The intermediate sizes: display copies go through at most twice the
// target (the picture's own size where smaller), thumbnails through exactly
// twice the target.
QSize GalleryCopyIntermediate(QSize picture, QSize target);
QSize GalleryThumbIntermediate(QSize target);

// The window a pop-up thumbnail link opens: sizeX x sizeY, or with autosize
// the display copy's size added (less one pixel each); no position, resizable
// with scroll bars.
TDatiFinRec GalleryPopupWindow(const TGallerySettings& settings, int copyWidth, int copyHeight);

class TGalleryMaker {
public:
    TGalleryMaker(TOKWset& set, const TGallerySettings& settings);

    // Called after each file of each pass (the window pumps messages there);
    // step counts from 1 to twice the number of files.
    std::function<void(int step)> OnProgress;
    // Asked before each file; true stops the image passes.
    std::function<bool()> Stopped;
    // Called once the images are made, right before the pages are written
    // (no messages are pumped from here on): the editor lets go of the page.
    std::function<void()> OnBeforePages;

    // Makes the album from the files (full names, kept as given) with the
    // page of index `firstIndex` as first index page; the page is looked up
    // after OnBeforePages, since an editor letting go of a page may put
    // another object in its place. False when the image passes were
    // stopped (the images made stay, no page is made, and "Interrupted by
    // user" has been shown) or when there is no such page.
    bool Make(const std::vector<std::string>& files, std::int32_t firstIndex);

    // Set: the first index page's text is not written; its album part (from
    // "Page 1" to the last page-link line, whole paragraphs) is left in
    // FirstIndexText for the editor to insert at its caret as one step.
    // Otherwise it is appended to the page's text, in paragraphs of its own.
    bool FirstIndexApart = false;
    std::string FirstIndexText;
    // What Make built, in order (for the caller and the tests).
    std::vector<TOKWtesto*> IndexPages;
    std::vector<TOKWtesto*> PicturePages;
    std::vector<TOKWoggetto*> Copies;      // per file, nullptr when none
    std::vector<TOKWoggetto*> Thumbnails;  // per file, nullptr when none

private:
    TOKWoggetto* MakeCopy(const std::string& file);
    TOKWoggetto* MakeThumbnail(const std::string& file);
    TOKWoggetto* SaveJpeg(const QImage& image, const std::string& file, const std::string& suffix, int quality);
    TOKWtesto* NewPage();
    TOKWoggetto* NewPageImage(TOKWoggetto* image, bool thumbnail);
    // The opening tag of a link to the page: its own id for simple pages,
    // else a new special link (jump kind 0, or the thumbnail's window).
    std::string LinkTo(TOKWtesto& page, bool thumbnail, int copyWidth, int copyHeight);
    std::string PageLinkLine();
    void BuildPages(const std::vector<std::string>& files);
    void WriteIndex(std::size_t k, std::string text);

    TOKWset& set_;
    TGallerySettings s_;
};

}  // namespace tavora
