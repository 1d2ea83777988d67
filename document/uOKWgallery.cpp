/*
 * Builds a picture album inside a hypertext: index pages of linked thumbnails, and one page per
 * picture with links to its neighbours. Make first turns the files into image objects, copies and
 * then thumbnails, and only when that ran through without a stop does BuildPages create pages and
 * links. Copies, Thumbnails and PicturePages run parallel to the file list, and a null entry marks
 * something that could not be made, which the page text then leaves out. The settings come from
 * the program's stored options, and the scaling functions work on plain images and sizes.
 */
#include "document/uOKWgallery.h"

#include <QPainter>

#include <algorithm>
#include <string_view>
#include <filesystem>
#include <memory>

#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Utils.h"
#include "foundation/uAImage.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "foundation/uResample.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

constexpr char Section[] = "gallery";
// BuildPages compares the end of a page's text with this byte for byte to see whether a paragraph
// was just begun, so its spelling has to match what the pages hold.
constexpr char Para[] = "<Z S0 >";
// The hints of the main window's previous and next page buttons.
constexpr char PreviousText[] = "Previous";
constexpr char NextText[] = "Next";

// Takes a stored number only when the whole text is one: "12px", or a value too large for a long,
// gives the fallback. A number outside the range is pulled to its nearer end instead, so a thWidth
// of 5000 loads as 1000.
int ReadNumber(const char* name, int fallback, int low, int high) {
    const std::string text = ReadProgramString(Section, name);
    if (text.empty()) return fallback;
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        if (used != text.size()) return fallback;
        return int(std::clamp<long>(value, low, high));
    } catch (const std::exception&) {
        return fallback;
    }
}

// Any stored text other than "0" counts as on; only a missing or empty entry gives the fallback.
bool ReadFlag(const char* name, bool fallback) {
    const std::string text = ReadProgramString(Section, name);
    if (text.empty()) return fallback;
    return text != "0";
}

// The clamp keeps the cast within 1 to 6 also for settings that were filled in without Load.
TResampleFilter FilterOf(int index) { return static_cast<TResampleFilter>(std::clamp(index, 1, 6)); }

// The extension comes with its dot: "Photo.BMP" gives ".bmp", a name without extension gives "".
std::string LowerExtension(const std::string& file) {
    return LowerAZ(std::filesystem::path(file).extension().string());
}

std::string Stem(const std::string& file) { return std::filesystem::path(file).stem().string(); }

// The page's block holds its text with a closing zero byte, so a text of 3 characters makes a
// block of 4 bytes. The page's previous main block is replaced.
void SetText(TOKWoggetto& page, std::string text) {
    text.push_back('\0');
    page.SetMainBlock(std::make_unique<TMemoryStream>(std::move(text)));
}

// Scales to exactly the given size without regard to proportions, which the caller has already
// worked out. The target has no alpha channel, so transparent parts of the picture show the fill
// colour, white when none is given.
QImage Stretch(const QImage& picture, int width, int height, const QColor& fill) {
    QImage target(width, height, QImage::Format_RGB32);
    target.fill(fill.isValid() ? fill : QColor(Qt::white));
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, width, height),
                      picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return target;
}

}  // namespace

void TGallerySettings::Load() {
    directory = ReadProgramString(Section, "PathInWindow");
    const std::string t = ReadProgramString(Section, "Title");
    // An empty title cannot be told from one never stored, so a title saved as "" comes back as
    // the default.
    title = t.empty() ? std::string("Image ") : t;
    thumbWidth = ReadNumber("thWidth", 120, 10, 1000);
    perRow = ReadNumber("perRow", 5, 1, 100);
    rowsPerPage = ReadNumber("perPage", 5, 1, 100);
    sizeX = ReadNumber("sizeX", 500, 1, 10000);
    sizeY = ReadNumber("sizeY", 500, 1, 10000);
    resize = ReadNumber("resize", 460, 10, 10000);
    quality = ReadNumber("quality", 75, 0, 100);
    qualityL = ReadNumber("qualityL", 75, 0, 100);
    filter = ReadNumber("fi", 3, 1, 6);
    filter2 = ReadNumber("fi2", 2, 1, 6);
    antialias = ReadFlag("antialias", true);
    resample = ReadFlag("resample", false);
}

// Uses the same section and key names as Load; a key changed in one place only would make that
// setting fall back to its default at the next Load.
void TGallerySettings::Save() const {
    WriteProgramString(Section, "PathInWindow", directory);
    WriteProgramString(Section, "Title", title);
    // The two flags travel as numbers and are written as "0" or "1", which is what ReadFlag
    // expects.
    const std::pair<const char*, int> numbers[] = {
        {"thWidth", thumbWidth}, {"perRow", perRow}, {"perPage", rowsPerPage}, {"sizeX", sizeX},
        {"sizeY", sizeY},        {"resize", resize}, {"quality", quality},     {"qualityL", qualityL},
        {"fi", filter},          {"fi2", filter2},   {"antialias", antialias}, {"resample", resample}};
    for (const auto& [name, value] : numbers) WriteProgramString(Section, name, std::to_string(value));
}

// The height that keeps the picture's proportions at the given width, rounded down: 800 x 600 at
// width 120 gives 120 * 600 / 800 = 90. The product is formed in 64 bits so that large pictures do
// not overflow it. A very flat picture still gets height 1, as does one without a valid size.
int GalleryHeight(int width, int pictureWidth, int pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return 1;
    const long long h = static_cast<long long>(width) * pictureHeight / pictureWidth;
    return int(std::clamp<long long>(h, 1, 32767));
}

// Twice the target, but never larger than the picture itself. For a target of 460 x 345, a picture
// of 4000 x 3000 goes through 920 x 690, while one of 800 x 600 keeps its own size.
QSize GalleryCopyIntermediate(QSize picture, QSize target) {
    return {std::min(picture.width(), 2 * target.width()), std::min(picture.height(), 2 * target.height())};
}

// Unlike the copy's intermediate size this ignores the picture's own, so a small picture is first
// enlarged to twice the thumbnail.
QSize GalleryThumbIntermediate(QSize target) { return target * 2; }

// With antialias the picture is scaled in two steps: a smooth stretch to the intermediate size,
// then Resample with the chosen filter. Without it one stretch goes straight to the target, and
// `intermediate` and `filter` have no effect. A null picture or an empty target gives a null
// image, which SaveJpeg answers with nullptr.
QImage GalleryScale(const QImage& picture, int width, int height, bool antialias, QSize intermediate, int filter,
                    const QColor& fill) {
    if (picture.isNull() || width <= 0 || height <= 0) return {};
    if (!antialias) return Stretch(picture, width, height, fill);
    const QImage middle = Stretch(picture, std::max(1, intermediate.width()), std::max(1, intermediate.height()), fill);
    return Resample(middle, width, height, FilterOf(filter));
}

// Describes the window a thumbnail's popup link opens. With autosize the stored size is a margin
// added around the copy: sizeX 500 and a copy 460 wide give 500 + 460 - 1 = 959. Without autosize,
// or when the copy's size is unknown (0), sizeX and sizeY are the window's size.
TDatiFinRec GalleryPopupWindow(const TGallerySettings& settings, int copyWidth, int copyHeight) {
    TDatiFinRec r;
    r.left = TDatiFinRec::NotGiven;
    r.top = 0;
    r.screenX = TDatiFinRec::NotGiven;
    r.screenY = 0;
    int width = settings.sizeX, height = settings.sizeY;
    if (settings.autosize && copyWidth > 0 && copyHeight > 0) {
        width += copyWidth - 1;
        height += copyHeight - 1;
    }
    // The stored fields are 16 bits wide: a huge picture must not wrap round
    // to a negative (or "not given") size.
    r.width = std::int16_t(std::clamp(width, 1, 32767));
    r.height = std::int16_t(std::clamp(height, 1, 32767));
    r.dependent = r.fullscreen = r.location = r.menubar = 0;
    r.resizable = 1;
    r.scrollbars = 1;
    r.status = r.toolbar = 0;
    return r;
}

// ---------------------------------------------------------------- the maker

TGalleryMaker::TGalleryMaker(TOKWset& set, const TGallerySettings& settings) : set_(set), s_(settings) {}

// Brings a scaled image into the set by way of a temporary JPEG file: "photo.bmp" with the suffix
// "_thu.jpg" is added as "photo_thu.jpg". Result nullptr when the image is null, no work file name
// is to be had or the writing fails; the caller then carries on with the next picture.
TOKWoggetto* TGalleryMaker::SaveJpeg(const QImage& image, const std::string& file, const std::string& suffix,
                                     int quality) {
    if (image.isNull()) return nullptr;
    const std::string name = set_.UniqueTempFileName(Stem(file) + suffix);
    if (name.empty()) return nullptr;
    try {
        std::string saved;
        SaveGraphicAs(image, nullptr, false, false, 0, name, std::clamp(quality, 1, 100), saved);
    } catch (const std::exception&) {
        return nullptr;
    }
    // Named after the picture, whatever name the work file had to take.
    TOKWoggetto* made = set_.AddImageFile(name, Stem(file) + suffix);
    // The image holds the bytes now; the work file is not needed.
    TOKWset::RemoveProgramTempFile(name);
    return made;
}

// The picture as its own page shows it. Without resampling a file is added as it is, except a
// .bmp, which is rewritten as JPEG at its own width; with resampling every file is scaled to the
// width `resize`. A file that cannot be loaded gives nullptr.
TOKWoggetto* TGalleryMaker::MakeCopy(const std::string& file) {
    int width = 0;
    if (s_.resample) {
        width = s_.resize;
    } else if (LowerExtension(file) != ".bmp") {
        return set_.AddImageFile(file);
    }
    TPicture picture;
    try {
        picture.LoadFromFile(file);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (picture.Empty() || picture.Width() <= 0 || picture.Height() <= 0) return nullptr;
    // Width 0 stands for a .bmp that keeps its size.
    if (width == 0) width = picture.Width();
    const int height = GalleryHeight(width, picture.Width(), picture.Height());
    const QSize middle = GalleryCopyIntermediate(picture.Image().size(), {width, height});
    const QImage scaled = GalleryScale(picture.Image(), width, height, s_.antialias, middle, s_.filter);
    return SaveJpeg(scaled, file, "_sca_.jpg", s_.qualityL);
}

TOKWoggetto* TGalleryMaker::MakeThumbnail(const std::string& file) {
    TPicture picture;
    try {
        picture.LoadFromFile(file);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (picture.Empty() || picture.Width() <= 0 || picture.Height() <= 0) return nullptr;
    const int width = s_.thumbWidth;
    const int height = GalleryHeight(width, picture.Width(), picture.Height());
    const std::uint32_t c = s_.backColor;
    // The lowest byte of the colour is red, then green, then blue: 0x0000FF is pure red. The
    // thumbnail is filled with the page's background colour so that transparent parts blend into
    // the index page.
    const QColor fill(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    const QImage scaled = GalleryScale(picture.Image(), width, height, s_.antialias,
                                       GalleryThumbIntermediate({width, height}), s_.filter2, fill);
    return SaveJpeg(scaled, file, "_thu.jpg", s_.quality);
}

// Makes an empty page with the album's background and registers it in the set. The local pointer
// gives the page up only once it is registered; when that fails the page is deleted here and the
// result is nullptr.
TOKWtesto* TGalleryMaker::NewPage() {
    auto page = std::make_unique<TOKWtesto>();
    page->SetKind(testoHtml);
    page->SetHypertext(&set_);
    page->Release();
    page->InitNew();
    page->Rec().Set<rec::page::BackColor>(s_.backColor);
    page->Rec().Set<rec::page::BackImage>(s_.backImage ? s_.backImage->Index() : -1);
    TOKWtesto* raw = page.get();
    raw->Register(-1);
    if (!raw->Registered()) return nullptr;
    page.release();
    return raw;
}

// Places an image object on a page through a page image of its own, whose id the page text then
// names. A null image, the mark of a picture that failed earlier, passes through as nullptr, so
// callers need not test for it first.
TOKWoggetto* TGalleryMaker::NewPageImage(TOKWoggetto* image, bool thumbnail) {
    if (!image) return nullptr;
    std::unique_ptr<TOKWoggetto> made = set_.AddImmagineNew(image);
    if (!made) return nullptr;
    if (thumbnail) made->Rec().Set<rec::pimg::Alignment>(std::uint8_t(int(s_.position) + 3));
    made->Register(-1);
    if (!made->Registered()) return nullptr;
    return made.release();
}

// Returns the opening tag of a link to `page`; the caller adds the link's text and the closing
// tag. A simple link names the page directly, the other kinds need a link object of their own for
// each call. Only thumbnails open a separate window; links between pages (`thumbnail` false) keep
// open mode 0.
std::string TGalleryMaker::LinkTo(TOKWtesto& page, bool thumbnail, int copyWidth, int copyHeight) {
    if (s_.link == TGalleryLink::SimplePage) return MakeRefTag(std::uint32_t(page.GetId()));
    auto special = std::make_unique<TOKWoggetto>();
    special->SetKind(speclink);
    special->SetHypertext(&set_);
    special->Release();
    special->InitNew();
    TObjectRecord& r = special->Rec();
    r.Set<rec::slink::Action>(status::slink::ShowPage);
    r.Set<rec::slink::Anchor>(-1);
    r.Set<rec::slink::Target>(page.Index());
    r.Set<rec::slink::TargetKind>(0);
    r.Set<rec::slink::OpenMode>(0);
    if (thumbnail) {
        // The window name is cut to 19 characters after its unsafe ones are replaced.
        r.SetStr<rec::slink::WindowName>(UnderscoreUnsafe(s_.popupName).substr(0, 19));
        if (s_.link == TGalleryLink::Popup) {
            r.Set<rec::slink::OpenMode>(2);
            TMemoryStream block;
            WriteDatiFin(block, GalleryPopupWindow(s_, copyWidth, copyHeight));
            special->SetMainBlock(std::make_unique<TMemoryStream>(block.Bytes()));
        } else {
            r.Set<rec::slink::OpenMode>(1);
        }
    }
    special->Register(-1);
    // When the link object cannot be registered, a plain link to the page takes its place, so the
    // page stays reachable.
    if (!special->Registered()) return MakeRefTag(std::uint32_t(page.GetId()));
    return MakeRefTag(std::uint32_t(special.release()->GetId()));
}

// Links to all index pages, "Page 1" onwards. IndexPages must be complete before the first call,
// which is why BuildPages creates every index page before writing any text.
std::string TGalleryMaker::PageLinkLine() {
    std::string line = Para;
    for (std::size_t k = 0; k < IndexPages.size(); ++k)
        line += LinkTo(*IndexPages[k], false, 0, 0) + "Page " + std::to_string(k + 1) + "<%> ";
    return line + Para;
}

// Runs in a fixed order: all copies, all thumbnails, then the pages. A stop is looked for before
// each picture, and progress counts up to twice the number of files. False when the user stopped
// it or the first index page is missing or free; no page has been written then, but images already
// added stay in Copies and Thumbnails.
bool TGalleryMaker::Make(const std::vector<std::string>& files, std::int32_t firstIndex) {
    FirstIndexText.clear();
    IndexPages.clear();
    PicturePages.clear();
    Copies.assign(files.size(), nullptr);
    Thumbnails.assign(files.size(), nullptr);
    const auto stopped = [this] { return Stopped && Stopped(); };
    // Pictures whose names had to change are told once, together.
    const TFileNameNotice notice(&set_);
    int step = 0;
    bool interrupted = false;
    for (std::size_t n = 0; n < files.size(); ++n) {
        if (stopped()) {
            interrupted = true;
            break;
        }
        Copies[n] = MakeCopy(files[n]);
        if (OnProgress) OnProgress(++step);
    }
    for (std::size_t n = 0; !interrupted && n < files.size(); ++n) {
        if (stopped()) {
            interrupted = true;
            break;
        }
        Thumbnails[n] = MakeThumbnail(files[n]);
        if (OnProgress) OnProgress(++step);
    }
    // Asks once more, so that a stop requested during the last thumbnail still counts.
    if (interrupted || stopped()) {
        ShowInfo("Interrupted by user");
        return false;
    }
    if (OnBeforePages) OnBeforePages();
    // Looked up only after OnBeforePages, so that whatever the hook changed in the set is taken
    // into account.
    auto* first = dynamic_cast<TOKWtesto*>(set_.GetObjectAt(testoHtml, firstIndex));
    if (!first || first->IsFree()) return false;
    IndexPages.push_back(first);
    BuildPages(files);
    return true;
}

void TGalleryMaker::BuildPages(const std::vector<std::string>& files) {
    const std::size_t count = files.size();
    if (count == 0) return;
    const std::size_t perPage = std::size_t(std::max(1, s_.perRow)) * std::size_t(std::max(1, s_.rowsPerPage));
    // Rounded up: 60 files at 5 x 5 per page give (60 + 24) / 25 = 3 index pages. The first exists
    // already, so the loop below adds the other two.
    const std::size_t pages = (count + perPage - 1) / perPage;
    for (std::size_t k = 1; k < pages; ++k)
        if (TOKWtesto* page = NewPage()) IndexPages.push_back(page);
    const std::string title = AttributeText(s_.title);

    const auto copySize = [&](std::size_t n, int& w, int& h) {
        w = h = 0;
        if (TOKWoggetto* copy = Copies[n]) {
            w = copy->Rec().Get<rec::image::Width>();
            h = copy->Rec().Get<rec::image::Height>();
        }
    };

    // The picture pages, made one step ahead so that each can link to the next.
    PicturePages.assign(count, nullptr);
    PicturePages[0] = NewPage();
    std::string indexText;
    std::size_t indexNo = 0;  // index page being filled, from 1
    std::size_t onPage = 0;   // files on it so far
    for (std::size_t n = 0; n < count; ++n) {
        // Starts an index page at the first file and whenever the current one is full. The
        // finished page is written first, and indexNo never goes past the last page that could be
        // made.
        if (n == 0 || onPage == perPage) {
            if (indexNo > 0) WriteIndex(indexNo - 1, indexText + PageLinkLine());
            if (indexNo < IndexPages.size()) ++indexNo;
            // The album starts a paragraph of its own after what the page
            // holds (an empty last paragraph takes it).
            indexText = indexNo == 1 && FirstIndexApart ? std::string() : MainText(*IndexPages[indexNo - 1]);
            const std::string_view para(Para);
            if (indexText.size() < para.size() ||
                indexText.compare(indexText.size() - para.size(), para.size(), para) != 0)
                indexText += Para;
            indexText += "Page " + std::to_string(indexNo) + Para + PageLinkLine() + Para;
            onPage = 0;
        }
        // The next picture's page has to exist before this page's text is put together, since its
        // "Next" link needs that page's id or index.
        if (n + 1 < count) PicturePages[n + 1] = NewPage();
        TOKWtesto* page = PicturePages[n];
        int copyWidth = 0, copyHeight = 0;
        copySize(n, copyWidth, copyHeight);
        // A thumbnail enters the index only when it and its picture page both exist. The file
        // still uses up its place in the row and on the page, so the later pictures keep their
        // positions.
        if (TOKWoggetto* thumb = NewPageImage(Thumbnails[n], true); thumb && page)
            indexText +=
                LinkTo(*page, true, copyWidth, copyHeight) + MakeRefTag(std::uint32_t(thumb->GetId())) + "<%> ";
        if (page) {
            std::string text = std::string(Para) + title + " " + std::to_string(n + 1) + Para;
            if (TOKWoggetto* shown = NewPageImage(Copies[n], false))
                text += MakeRefTag(std::uint32_t(shown->GetId())) + Para + Para;
            if (n > 0 && PicturePages[n - 1])
                text += LinkTo(*PicturePages[n - 1], false, 0, 0) + "&lt;&lt; " + PreviousText + "<%> ";
            if (n + 1 < count && PicturePages[n + 1])
                text += LinkTo(*PicturePages[n + 1], false, 0, 0) + NextText + " &gt;&gt;<%>";
            if (s_.link == TGalleryLink::SimplePage) text += PageLinkLine();
            SetText(*page, std::move(text));
        }
        ++onPage;
        // Ends a row after every perRow files: with 5 per row, after the 5th, the 10th and so on.
        if (onPage % std::size_t(std::max(1, s_.perRow)) == 0) indexText += Para;
    }
    // The loop writes an index page only when the next one begins, so the last one is written
    // here.
    WriteIndex(indexNo - 1, indexText + PageLinkLine());
}

// With FirstIndexApart the first index page itself is left alone and its album text is handed over
// in FirstIndexText; the other index pages are always written directly.
void TGalleryMaker::WriteIndex(std::size_t k, std::string text) {
    if (k == 0 && FirstIndexApart)
        FirstIndexText = std::move(text);
    else
        SetText(*IndexPages[k], std::move(text));
}

}  // namespace tavora
