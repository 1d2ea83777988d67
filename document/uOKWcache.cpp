// The image cache of a hypertext: decoded pictures of image objects, at most
// MaxCacheImg of them, and the page controls that show them, which are told
// before a picture they show is freed.
#include <algorithm>

#include "document/uOKWpicture.h"
#include "document/uOKWset.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

// Keeps decoded pictures for image objects in two parallel lists: cachedPictures_[i] belongs to
// cachedObjects_[i], so entries must enter and leave both together. The cache owns the pictures,
// but holds objects and controls as plain pointers, so an object has to be uncached, and a control
// removed, before it is destroyed. CachePicture makes room by dropping the oldest entry.
// DropCacheEntry and FlushImageCache make the listed controls let go of a picture before they free
// it.
void TOKWset::TPictureDeleter::operator()(TOKWpicture* picture) const { delete picture; }

void TOKWset::AddImageControl(IImageControl* control) {
    if (!control || std::find(imageControls_.begin(), imageControls_.end(), control) != imageControls_.end()) return;
    imageControls_.push_back(control);
}

void TOKWset::RemoveImageControl(IImageControl* control) {
    if (!control) return;
    const auto it = std::find(imageControls_.begin(), imageControls_.end(), control);
    if (it != imageControls_.end()) imageControls_.erase(it);
}

TOKWpicture* TOKWset::GetCachedPicture(const TOKWoggetto& object) const {
    if (object.Kind() != immagine && object.Kind() != immagineNew) return nullptr;
    const auto it = std::find(cachedObjects_.begin(), cachedObjects_.end(), &object);
    return it == cachedObjects_.end() ? nullptr
                                      : cachedPictures_[static_cast<std::size_t>(it - cachedObjects_.begin())].get();
}

TOKWpicture* TOKWset::CachePicture(TOKWoggetto& object, std::unique_ptr<TOKWpicture> picture) {
    if (object.Kind() != immagine) {
        ShowError("What happens? Image cache bug?");
        return nullptr;
    }
    // An object keeps its first picture: the one passed in is then destroyed, so callers must go
    // on with the returned pointer.
    if (TOKWpicture* existing = GetCachedPicture(object)) return existing;
    if (!picture) return nullptr;
    cachedObjects_.push_back(&object);
    cachedPictures_.emplace_back(picture.release());
    object.SetPictureCached(true);
    TOKWpicture* cached = cachedPictures_.back().get();
    // The entry just made always stays: a capacity below 1 counts as 1.
    const std::size_t capacity = static_cast<std::size_t>(std::max(MaxCacheImg, 1));
    const std::size_t count = cachedObjects_.size();
    // Position 0 is the oldest entry, as lookups do not reorder the lists. With MaxCacheImg 3, a
    // fourth entry gives count 4 > 3 and one is dropped; with FreeGdiResources() under 19 a third
    // entry is already enough, leaving two.
    if (count > 1 && (count > capacity || (count > 2 && FreeGdiResources() < 19))) DropCacheEntry(0);
    return cached;
}

void TOKWset::UncachePicture(const TOKWoggetto& object) {
    if (object.Kind() != immagine && object.Kind() != immagineNew) return;
    const auto it = std::find(cachedObjects_.begin(), cachedObjects_.end(), &object);
    if (it != cachedObjects_.end()) DropCacheEntry(static_cast<std::size_t>(it - cachedObjects_.begin()));
}

bool TOKWset::DropCacheEntry(std::size_t position) {
    if (position >= cachedObjects_.size()) return false;
    // The entry leaves the lists first, so that a control calling back into
    // the cache while it lets go cannot find it half gone.
    TOKWoggetto* object = cachedObjects_[position];
    // Moved into a local, the picture outlives its list entry and stays valid while controls are
    // compared with it and stop; it is freed on return.
    std::unique_ptr<TOKWpicture, TPictureDeleter> picture = std::move(cachedPictures_[position]);
    cachedObjects_.erase(cachedObjects_.begin() + static_cast<std::ptrdiff_t>(position));
    cachedPictures_.erase(cachedPictures_.begin() + static_cast<std::ptrdiff_t>(position));
    object->SetPictureCached(false);

    // Counting down lets RemoveImageControl erase the current control without the next step
    // skipping one.
    for (std::size_t i = imageControls_.size(); i-- > 0;) {
        if (i >= imageControls_.size()) continue;  // a callback removed controls
        IImageControl* control = imageControls_[i];
        if (!control || control->ShownPicture() != picture.get()) continue;
        control->StopAnimation();
        control->DropPicture();
        RemoveImageControl(control);
    }
    picture->Clear();
    return true;
}

bool TOKWset::IsCachedGif(const TOKWpicture* picture) const {
    if (!picture) return false;
    const auto it = std::find_if(cachedPictures_.begin(), cachedPictures_.end(),
                                 [picture](const auto& p) { return p.get() == picture; });
    // Kind() is read only after the pointer was found in the cache, so a pointer to a picture
    // already freed is not dereferenced.
    return it != cachedPictures_.end() && picture->Kind() == TGraphicKind::Gif;
}

void TOKWset::FlushImageCache() {
    // A control that asks for a flush while it lets go returns here; the outer call finishes the
    // work.
    if (flushingCache_) return;
    flushingCache_ = true;
    // Resets the flag on every way out, exceptions included; left set, it would make later flushes
    // do nothing.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{flushingCache_};

    std::vector<IImageControl*> controls;
    controls.swap(imageControls_);
    for (std::size_t i = controls.size(); i-- > 0;) {
        IImageControl* control = controls[i];
        if (!control) continue;
        const TOKWpicture* shown = control->ShownPicture();
        const bool cached = std::any_of(cachedPictures_.begin(), cachedPictures_.end(),
                                        [shown](const auto& p) { return shown && p.get() == shown; });
        if (!cached) continue;
        control->StopAnimation();
        control->DropPicture();
    }
    while (!cachedObjects_.empty()) {
        cachedObjects_.back()->SetPictureCached(false);
        cachedPictures_.back()->Clear();
        cachedObjects_.pop_back();
        cachedPictures_.pop_back();
    }
}

}  // namespace tavora
