// Pictures of document objects: loading, the display model, the picture
// operations of images and page images, extracting an object's data to the
// temp folder and the clipboard copy of an image.
#include "document/uOKWpicture.h"

#include <QBuffer>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cerrno>

#include "document/uOKWfile.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "document/uOKWstatus.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRvClipboard.h"
#include "platform/Desktop.h"

namespace tavora {

namespace {

// Writes the four raw bytes of the value in the machine's own byte order. Counts, kinds and ids of
// the clipboard stream pass through here, so a change of width would shift everything written
// after them.
void PutI32(TStream& stream, std::int32_t value) { stream.Write(&value, sizeof value); }

// Without the clamp the cast would wrap: 40000 would be stored as -25536, here it becomes 32767,
// and a negative value becomes 0.
std::int16_t ClampI16(int value) { return static_cast<std::int16_t>(std::clamp(value, 0, 32767)); }

// The file name with its extension (of the last part only) replaced.
std::string WithExtension(const std::string& fileName, const std::string& extension) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::size_t dot = fileName.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.b/c" gains the extension and becomes
    // "a.b/c.bmp", while "a/c.gif" becomes "a/c.bmp".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + extension;
    return fileName.substr(0, dot) + extension;
}

// The image a page image names by index at the field, nullptr when missing.
TOKWoggetto* PageImagePicture(const TOKWoggetto& pageImage, std::int32_t index) {
    TOKWset* set = pageImage.Hypertext();
    // An index of -1 stands for no picture. A freed object gives nullptr as well, so callers need
    // only one test.
    if (!set || index == -1) return nullptr;
    TOKWoggetto* image = set->GetObjectAt(immagine, IdIndex(index));
    return image && !image->IsFree() ? image : nullptr;
}

}  // namespace

// ---- TOKWpicture ----------------------------------------------------------------

void TOKWpicture::SetImageNameL(const std::string& fileName) {
    // Naming the same file again does not read it again. A load that throws ends here with name
    // and picture both cleared, so callers learn of failure through Empty() and the same name can
    // be tried once more.
    if (fileName == imageName_) return;
    imageName_ = fileName;
    Clear();
    if (fileName.empty()) return;
    try {
        LoadFromFile(fileName);
        if (Kind() == TGraphicKind::Jpeg && PaletteDisplay) ApplyWebPalette();
    } catch (...) {
        imageName_.clear();
        Clear();
    }
}

// No picture at all counts as opaque and a metafile never does; a GIF depends on its own
// transparency.
bool TOKWpicture::IsOpaque() const {
    switch (Kind()) {
        case TGraphicKind::None: return true;
        case TGraphicKind::Metafile: return false;
        case TGraphicKind::Gif: return !Gif()->IsTransparent();
        default: return true;
    }
}

void TOKWpicture::SetTransparent(bool transparent) {
    TGifImage* gif = Gif();
    if (!gif || imageName_.empty()) return;
    SetGifTransparency(*gif, imageName_, transparent);
    // The GIF is moved into a local first, so that AssignGif is not handed the very object this
    // picture still holds.
    TGifImage reloaded = std::move(*gif);
    AssignGif(std::move(reloaded));
}

void TOKWpicture::CopyToClipboard() const {
    if (!Empty()) RvClipboard().PutPicture(Image());
}

// ---- TOKWpictureDisplay ------------------------------------------------------------

void TOKWpictureDisplay::CopyPicture() {
    // The display draws from this copy, so later changes of the source show only after Refresh.
    // Resetting frame_ along with the lists keeps the index valid when the new picture has fewer
    // frames.
    copy_ = source_ ? *source_ : TOKWpicture();
    frames_.clear();
    delays_.clear();
    frame_ = 0;
    if (const TGifImage* gif = copy_.Gif(); gif && gif->Frames.size() > 1) {
        try {
            frames_ = gif->RenderFrames();
        } catch (...) {
            // When the frames cannot be rendered the list stays empty, and so does the delay list,
            // which is filled by the count of frames_.
            frames_.clear();
        }
        // GIF delays count hundredths of a second and this list holds milliseconds: a delay of 5
        // becomes 50. Both lists keep the same length because NextFrame uses one index for both.
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            TGifControl control;
            gif->Frames[i].GetControl(control);
            // A delay of 0 would spin: it shows as a tenth of a second.
            delays_.push_back(control.delay > 0 ? control.delay * 10 : 100);
        }
    }
}

void TOKWpictureDisplay::SetPicture(const TOKWpicture* picture) {
    // Only the pointer is kept, and CopyPicture reads through it again on each Refresh, so the
    // picture must outlive its use here or be replaced by another call.
    source_ = picture;
    CopyPicture();
    animate_ = copy_.Kind() == TGraphicKind::Gif && !showAsSfondo_;
    Repaint();
}

void TOKWpictureDisplay::SetShowAsSfondo(bool value) {
    if (value == showAsSfondo_) return;
    showAsSfondo_ = value;
    // A GIF stands still while it is tiled and starts again from its first frame whenever the mode
    // changes.
    if (copy_.Kind() == TGraphicKind::Gif) {
        animate_ = !value;
        frame_ = 0;
    }
    Repaint();
}

void TOKWpictureDisplay::Refresh() {
    CopyPicture();
    Repaint();
}

// Steps to the next frame, wrapping from the last to the first, and returns how many milliseconds
// that new frame is to stay; 0 means there is nothing to animate.
int TOKWpictureDisplay::NextFrame() {
    if (!Animating()) return 0;
    frame_ = (frame_ + 1) % frames_.size();
    Repaint();
    return delays_[frame_];
}

QImage TOKWpictureDisplay::CurrentImage() const {
    if (Animating()) return frames_[frame_];
    return copy_.Image();
}

void TOKWpictureDisplay::Paint(QPainter& painter, const QRect& rect) const {
    if (copy_.Kind() == TGraphicKind::Gif && GifTransparencyBusy) return;
    try {
        const QImage image = CurrentImage();
        // This test also protects the tiling loops below: a null image has no width or height, so
        // their steps would be 0 and they would never end.
        if (image.isNull()) return;
        if (!showAsSfondo_) {
            painter.drawImage(rect.topLeft(), image);
            return;
        }
        painter.save();
        painter.setClipRect(rect);
        // QRect's right and bottom are inclusive, hence the <=. A 40 pixel wide image in a 100
        // pixel wide area starting at 0 is drawn at x 0, 40 and 80, and the clip cuts the last
        // one.
        for (int y = rect.top(); y <= rect.bottom(); y += image.height())
            for (int x = rect.left(); x <= rect.right(); x += image.width()) painter.drawImage(x, y, image);
        painter.restore();
    } catch (...) {
        // A picture that cannot be drawn leaves the view as it was.
    }
}

// ---- picture operations of document objects -------------------------------------------

TOKWpicture* TOKWoggetto::GetPicture() {
    // The caller gets a borrowed pointer: the set's cache or this object keeps the picture, so it
    // must not be deleted, nor relied on after ReleasePicture.
    switch (kind_) {
        case immagine: {
            if (!set_) return nullptr;
            // Extraction and decoding happen only when the cache has nothing for this image.
            if (TOKWpicture* cached = set_->GetCachedPicture(*this)) return cached;
            auto picture = std::make_unique<TOKWpicture>();
            picture->SetImageNameL(ExtractFile());
            // A picture that could not be read must not wipe the stored size.
            if (!picture->Empty()) {
                rec_.Set<rec::image::Width>(ClampI16(picture->Width()));
                rec_.Set<rec::image::Height>(ClampI16(picture->Height()));
            }
            return set_->CachePicture(*this, std::move(picture));
        }
        case immagineNew: {
            // A picture loaded from outside takes precedence over the one the record names.
            if (outsidePicture_) return outsidePicture_.get();
            TOKWoggetto* image = PageImagePicture(*this, rec_.Get<rec::pimg::MainPicture>());
            return image ? image->GetPicture() : nullptr;
        }
        default: return nullptr;
    }
}

TOKWpicture* TOKWoggetto::GetRolloverPicture() {
    if (kind_ != immagineNew) return nullptr;
    TOKWoggetto* image = PageImagePicture(*this, rec_.Get<rec::pimg::RolloverPicture>());
    return image ? image->GetPicture() : nullptr;
}

TOKWpicture* TOKWoggetto::LoadOutsidePicture(const std::string& fileName) {
    if (kind_ != immagineNew || !set_) return nullptr;
    // The earlier picture goes first, so after a failed load GetPicture falls back to the main
    // picture of the record.
    outsidePicture_.reset();
    // Files of the program's own temp folders are taken as they are; any
    // other name only by its name part, inside this hypertext's temp folder.
    const std::string path = TOKWset::IsProgramTempFile(fileName) ? fileName : set_->TempFilePath(fileName);
    // The path is tested again because it may have been built from the name part; an empty or
    // outside path ends here.
    if (path.empty() || !TOKWset::IsProgramTempFile(path)) return nullptr;
    auto picture = std::make_shared<TOKWpicture>();
    picture->SetImageNameL(path);
    if (picture->Empty()) return nullptr;
    outsidePicture_ = std::move(picture);
    return outsidePicture_.get();
}

// For a page image this drops the cached pictures of the main and rollover images, which other
// page images may share; they are loaded again on demand. A picture loaded from outside stays.
void TOKWoggetto::ReleasePicture() {
    if (!set_) return;
    switch (kind_) {
        case immagine: set_->UncachePicture(*this); break;
        case immagineNew:
            for (std::int32_t index : {rec_.Get<rec::pimg::MainPicture>(), rec_.Get<rec::pimg::RolloverPicture>()})
                if (TOKWoggetto* image = PageImagePicture(*this, index)) set_->UncachePicture(*image);
            break;
        default: break;
    }
}

bool TOKWoggetto::IsOpaque() {
    const TOKWpicture* picture = GetPicture();
    return picture ? picture->IsOpaque() : true;
}

void TOKWoggetto::SaveAsBitmap(const std::string& fileName) {
    if (kind_ != immagine && kind_ != immagineNew) return;
    if (const TOKWpicture* picture = GetPicture(); picture && !picture->Empty()) {
        QImage bitmap(picture->Width(), picture->Height(), QImage::Format_RGB32);
        // The bitmap has no alpha channel, so transparent parts of the picture come out white.
        bitmap.fill(Qt::white);
        {
            // The inner block ends the painter before the bitmap is encoded.
            QPainter painter(&bitmap);
            painter.drawImage(0, 0, picture->Image());
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The picture is encoded in memory first, so a failed encoding never touches the target
        // file.
        if (buffer.open(QIODevice::WriteOnly) && bitmap.save(&buffer, "BMP"))
            WriteFileAtomically(WithExtension(fileName, ".bmp"), std::string_view(bytes.constData(), bytes.size()),
                                UserFileMode);
    }
    ReleasePicture();
}

bool TOKWoggetto::ReplaceContent(TOKWoggetto* source) {
    if (!source) return false;
    // An unregistered source is the caller's gift: freed on every way out.
    std::unique_ptr<TOKWoggetto> owned(!source->Registered() && source != this ? source : nullptr);
    if (kind_ != immagine) {
        ShowInfo("ReplaceContent called improperly...");
        return false;
    }
    // Replacing an image by itself changes nothing and succeeds; the owner above leaves this case
    // out, or the object would delete itself.
    if (source == this) return true;
    TMemoryStream stream;
    source->SaveToStream(stream);
    // The undo copy has to be taken before LoadFromStream overwrites the old content.
    if (registered_) TogBackup::Create(*this, bmUndo, "Modify image " + GetName());
    // Saving leaves the position at the end, so loading needs it back at the start.
    stream.SetPosition(0);
    LoadFromStream(stream);
    // The cached picture still shows the old data; once it is dropped, the next GetPicture
    // extracts the new.
    ReleasePicture();
    if (set_) SetChangeStamp(set_->SaveCounter());
    // Every page that shows the picture shows the new one at its size,
    // whether it was ever opened or not.
    if (registered_ && set_) FollowPictureSizes(*set_, GetId());
    return true;
}

void TOKWoggetto::CopyToClipboard() {
    if (kind_ != immagine && kind_ != immagineNew) {
        ShowError("Allowed only for pictures");
        return;
    }
    // The stream is complete before the clipboard is opened, so it is not held open while objects
    // are being saved.
    TMemoryStream stream;
    WriteImageClipboard(stream, *this);
    TRvClipboard& clipboard = RvClipboard();
    clipboard.Open();
    // The destructor closes the clipboard on every way out, also when one of the calls below
    // throws.
    struct Close {
        TRvClipboard& c;
        ~Close() { c.Close(); }
    } close{clipboard};
    clipboard.PutStream(PictureClipFormat, stream);
    if (const TOKWpicture* picture = GetPicture()) picture->CopyToClipboard();
}

std::string TOKWoggetto::ExtractFile() {
    // After a successful extraction the block is gone and the name is set, so later calls return
    // the same temp file from here.
    if (!HasMainBlock()) {
        // A name that came with the object is used only when it is one of
        // the program's own temporary files: never a path a document names.
        return TOKWset::IsProgramTempFile(ExternalFileName) ? ExternalFileName : std::string();
    }
    const std::string archive = GetFileName();
    if (archive.empty() || !set_) return {};
    const std::string target = set_->UniqueTempFileName(archive);
    if (target.empty() || !SaveDataToFile(target)) {
        // Read before anything else, since the calls below may change errno. If it is 0, the
        // message falls back to EIO.
        const int error = errno;
        std::int64_t size = 0, position = 0;
        GetMainBlockPos(size, position);
        // Only data still lying in the document file can have been changed there by another
        // program; a block held in memory gets the general message.
        const TDocumentFile* file = mainInFile_ && !main_ ? DocumentFile() : nullptr;
        if (file && !file->Unchanged(position, size)) {
            // Said once: the page asks for the picture at every repaint.
            if (file->FirstToldOfChange(position, size))
                ShowError("The data of " + GetName() + " can no longer be read from " + FileNameText(file->Path()) +
                          ": another program changed that file while it was open.");
        } else
            ShowError("Error unpacking file: " + FileNameText(target.empty() ? archive : target) + " (" +
                      ReasonText(error ? error : EIO) + ")");
        return {};
    }
    // Reached only once the file is written. On failure the block stays, so the data is not lost
    // and a later call can try again.
    DropMainBlock();
    ExternalFileName = target;
    return target;
}

// ---- the clipboard stream of an image ------------------------------------------------

namespace {

struct LinkEntry {
    TOKWoggetto* object;
    std::int32_t id;
};

// Adds the internet link or special link the id names, a special link's
// target first (down to five levels); each object once.
void CollectLink(const TOKWoggetto& holder, std::int32_t id, int depth, std::vector<LinkEntry>& links) {
    // The depth also ends cycles. If A targets B and B targets A, the calls go down to depth 5, B
    // is added there, then A, and the levels above find both already listed.
    if (id == -1 || depth > 5) return;
    TOKWoggetto* link = ResolveReference(holder, id);
    if (!link || link == &holder || (link->Kind() != internetLink && link->Kind() != speclink)) return;
    for (const LinkEntry& e : links)
        if (e.object == link) return;
    // Going down first puts a target ahead of the link that points to it in the stream.
    if (link->Kind() == speclink) CollectLink(*link, link->Rec().Get<rec::slink::Target>(), depth + 1, links);
    for (const LinkEntry& e : links)
        if (e.object == link) return;  // reached again through its own targets
    links.push_back({link, id});
}

}  // namespace

// Expects an image or a page image, as CopyToClipboard ensures. The stream holds links, pictures,
// one inline object and one paragraph, each section led by its count, so a count must match what
// follows it even when it is 0.
void WriteImageClipboard(TMemoryStream& stream, TOKWoggetto& object) {
    TOKWset* set = object.Hypertext();
    PutI32(stream, 3);

    // Links.
    std::vector<LinkEntry> links;
    if (object.Kind() == immagineNew) {
        if (!object.Visual()) {
            ShowInfo("The picture is not shown: it is copied without its links.");
        } else {
            for (int zone = 0; zone < rec::zone::Count; ++zone)
                CollectLink(object,
                            object.Rec().At<std::int32_t>(rec::pimg::ZonesOffset +
                                                          rec::zone::Bytes * std::size_t(zone) + rec::zone::Link),
                            0, links);
            // A floating page image has a link of its own besides those of its zones.
            if (object.IsFloating()) CollectLink(object, object.Rec().Get<rec::pimg::Link>(), 0, links);
        }
    }
    PutI32(stream, static_cast<std::int32_t>(links.size()));
    for (const LinkEntry& e : links) {
        PutI32(stream, e.object->Kind());
        PutI32(stream, e.id);
        e.object->SaveToStream(stream);
    }

    // Shared objects: the pictures.
    if (object.Kind() == immagine) {
        PutI32(stream, 1);
        PutI32(stream, immagine);
        object.SaveToStream(stream);
    } else {
        // Without a main picture, GetPicture can only return one loaded from outside. Its file
        // name is set on the object itself here, before the object is saved further down.
        if (object.Rec().Get<rec::pimg::MainPicture>() == -1) {
            if (const TOKWpicture* own = object.GetPicture(); own && !own->ImageNameL().empty())
                object.SetAttribute("externalfile", own->ImageNameL());
        }
        // Collected before writing, because the count comes first and must leave out missing or
        // freed images.
        std::vector<TOKWoggetto*> pictures;
        for (std::int32_t index :
             {object.Rec().Get<rec::pimg::MainPicture>(), object.Rec().Get<rec::pimg::LowResPicture>(),
              object.Rec().Get<rec::pimg::RolloverPicture>()})
            if (TOKWoggetto* image = PageImagePicture(object, index)) pictures.push_back(image);
        PutI32(stream, static_cast<std::int32_t>(pictures.size()));
        for (TOKWoggetto* image : pictures) {
            PutI32(stream, immagine);
            image->SaveToStream(stream);
        }
    }

    // The inline object: a page image showing the picture.
    PutI32(stream, 1);
    PutI32(stream, immagineNew);
    PutI32(stream, 1);
    if (object.Kind() == immagine) {
        // A bare image has no page image to save, so a temporary one is built, pointing at the
        // image by index, and it ends with this block.
        TOKWoggetto page;
        page.SetKind(immagineNew);
        page.SetHypertext(set);
        page.Release();
        page.InitNew();
        page.SetStatus(status::inuse::InUse);
        TObjectRecord& r = page.Rec();
        r.Set<rec::pimg::MainPicture>(object.Index());
        const std::int16_t width = object.Rec().Get<rec::image::Width>();
        const std::int16_t height = object.Rec().Get<rec::image::Height>();
        // Natural and shown size are both taken from the image's record, so the picture appears
        // unscaled.
        r.Set<rec::pimg::NaturalWidth>(width);
        r.Set<rec::pimg::NaturalHeight>(height);
        r.Set<rec::pimg::Width>(width);
        r.Set<rec::pimg::Height>(height);
        // An image named Logo gets "Logo="; a name of 32 or more characters is cut to 32 and loses
        // the sign.
        r.SetStr<rec::pimg::AltText>(set && set->CopyAltText ? (object.GetName() + "=").substr(0, 32) : std::string());
        page.SaveToStream(stream);
    } else {
        object.SaveToStream(stream);
    }

    // The paragraph that shows it.
    PutI32(stream, 1);
    static constexpr char Paragraph[] = "<Z S0 ><$FF000001>";
    stream.Write(Paragraph, sizeof Paragraph);  // with its closing zero byte
}

}  // namespace tavora
