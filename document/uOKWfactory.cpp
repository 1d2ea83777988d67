// The factories that bring content into a hypertext: file objects, images
// from picture files, images and custom prototypes of other hypertexts, page
// images and internet links, each with its record filled in and reusing an
// identical object the document already has.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "document/uDocText.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "foundation/uNamedFile.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// An image's transparency mark (i32 at 170, just past the archive name):
// -1 transparent, -2 opaque.
constexpr std::size_t ImageTransparencyOffset = 170;
static_assert(ImageTransparencyOffset + 4 <= std::size_t(ObjectRecordSize(immagine)));
// Quality of a bitmap that becomes a JPEG because it could not become a GIF.
constexpr int ConvertedJpegQuality = 90;

std::string NamePart(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\:");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A regular file read whole; a FIFO or device is refused without blocking.
bool ReadRegularFile(const std::string& path, std::string& bytes) {
    std::string reason;
    const int fd = OpenNamedFile(path, reason);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    return ok;
}

std::int16_t ClampI16(int value) { return static_cast<std::int16_t>(std::clamp(value, 0, 32767)); }

std::int32_t I32At(const std::string& bytes, std::size_t offset) {
    std::int32_t v = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void AppendI32(std::string& bytes, std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }

// Makes a new object of the kind in the hypertext the usual way.
std::unique_ptr<TOKWoggetto> NewObject(TOKWset& set, TOggettiHel kind, bool initialise) {
    auto object = std::make_unique<TOKWoggetto>();
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    if (initialise) object->InitNew();
    return object;
}

// Registers an object the caller made; the table owns it afterwards.
TOKWoggetto* RegisterOwned(std::unique_ptr<TOKWoggetto> object) {
    TOKWoggetto* raw = object.get();
    raw->Register(-1);
    if (!raw->Registered()) return nullptr;
    (void)object.release();
    return raw;
}

}  // namespace

TOKWoggetto* TOKWset::AddFileObject(const std::string& file, TOKWoggetto* object) {
    std::unique_ptr<TOKWoggetto> made;
    if (!object) {
        made = std::make_unique<TOKWoggetto>();
        object = made.get();
    }
    if (!object->Registered()) {
        object->SetKind(genLink);
        object->SetHypertext(this);
    } else if (!object->ExternalFileName.empty() && object->ExternalFileName != file &&
               IsOwnTempFile(object->ExternalFileName)) {
        // Only a copy of our own goes; a name from anywhere else is left alone.
        ::unlink(object->ExternalFileName.c_str());
    }
    object->Release();
    object->InitNew();
    // The archive name is the hypertext's text; the copy keeps the file's own.
    bool changed = false;
    const std::string archive = UniqueArchiveName(NameForFile(file, "file", changed));
    const std::string target = UniqueTempFileName(NamePart(file));
    if (!target.empty()) {
        CopyFileOverwrite(file, target);
        object->ExternalFileName = target;
    }
    object->SetName(archive);
    object->SetStatus(status::file::InUse);
    if (!object->Registered()) {
        object->Register(-1);  // the hypertext owns it from here on
        if (made) {
            if (!object->Registered()) return nullptr;
            (void)made.release();
        }
    }
    if (changed) TellNameForFile(file, archive);
    return object;
}

std::string TOKWset::NameForFile(const std::string& file, const std::string& fallback, bool& changed) {
    int lost = 0;
    const std::string name = FileNameAsText(*this, NamePart(file), &lost);
    changed = lost > 0;
    if (!changed) return name;
    // What is left of the name, without the blanks and marks that stood
    // between the letters that went.
    std::string extension = Extension(name);
    std::string stem = WithoutExtension(name);
    const auto edge = [](char c) { return c == ' ' || c == '_' || c == '-' || c == '.'; };
    while (!stem.empty() && edge(stem.back())) stem.pop_back();
    while (!stem.empty() && edge(stem.front())) stem.erase(stem.begin());
    if (extension.size() == 1) extension.clear();
    const bool meaningful = std::any_of(stem.begin(), stem.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c));
    });
    const auto taken = [this](const std::string& candidate) {
        for (TOggettiHel kind : {genLink, zipLink, immagine, mappaClic})
            for (const auto& o : TableOf(kind))
                if (o && SameNameAZ(WithoutExtension(o->GetFileName()), candidate)) return true;
        return false;
    };
    // A shortened name must not take the name of another file already in
    // the hypertext (nor leave the file that really has it renamed later).
    if (meaningful && !taken(stem)) return stem + extension;
    const std::string base = meaningful ? stem : fallback;
    for (int number = 1;; ++number) {
        const std::string candidate = base + std::to_string(number);
        if (!taken(candidate)) return candidate + extension;
    }
}

void TOKWset::TellNameForFile(const std::string& file, const std::string& name) {
    renamedFiles_.emplace_back(file, name);
    if (fileNameNotices_ == 0) TellRenamedFiles();
}

void TOKWset::TellRenamedFiles() {
    std::vector<std::pair<std::string, std::string>> told;
    told.swap(renamedFiles_);
    if (told.empty()) return;
    // File names are Unicode: the message shows them whole, as a box in the
    // hypertext's code page could not.
    const auto shown = [this](const std::string& name) { return "\"" + ToUtf8(ShownText(*this, name)) + "\""; };
    if (told.size() == 1) {
        ShowWarningUnicode("The name of the file \"" + FileNameUnicode(told[0].first) +
                           "\" has letters this hypertext cannot hold: in the hypertext it is named " +
                           shown(told[0].second) + ".");
        return;
    }
    std::string text = "The names of these files have letters this hypertext cannot hold; in the hypertext:";
    constexpr std::size_t Listed = 12;
    for (std::size_t i = 0; i < told.size() && i < Listed; ++i)
        text += "\r\n\"" + FileNameUnicode(told[i].first) + "\" is named " + shown(told[i].second);
    if (told.size() > Listed) text += "\r\n... and " + std::to_string(told.size() - Listed) + " more.";
    ShowWarningUnicode(text);
}

TFileNameNotice::TFileNameNotice(TOKWset* set) : set_(set) {
    if (set_) ++set_->fileNameNotices_;
}

TFileNameNotice::~TFileNameNotice() {
    if (!set_ || --set_->fileNameNotices_ > 0) return;
    try {
        set_->TellRenamedFiles();
    } catch (...) {
        // A message that cannot be shown does not undo the step it follows.
    }
}

TOKWoggetto* TOKWset::NewImageObject(const std::string& file, bool transparent, int width, int height,
                                     const std::string& keptName, const std::string& namedAfter) {
    std::string bytes;
    if (!ReadRegularFile(file, bytes)) {
        // No image is made of a file that is not there.
        ShowError("File not found: " + FileNameText(file));
        return nullptr;
    }
    std::unique_ptr<TOKWoggetto> image = NewObject(*this, immagine, false);
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    image->SetMainBlock(std::make_unique<TMemoryStream>(std::move(bytes)));
    // Its names are the hypertext's text (shown, exported, copied into alt
    // texts): a file's name comes in through the seam, as typed text does.
    bool changed = false;
    const std::string& source = namedAfter.empty() ? file : namedAfter;
    const std::string name =
        WithoutExtension(NamePart(keptName.empty() ? NameForFile(source, "image", changed) : keptName));
    const std::string extension = FileNameAsText(*this, Extension(NamePart(file)));
    image->SetFileName(name + extension);
    TObjectRecord& r = image->Rec();
    r.SetStr<rec::image::Name>(name);
    image->SetStatus(LowerAZ(extension) == ".gif" ? 0 : 1);
    r.SetAt<std::int32_t>(ImageTransparencyOffset, transparent ? -1 : -2);
    r.Set<rec::image::MainSize>(size);
    r.Set<rec::image::Width>(ClampI16(width));
    r.Set<rec::image::Height>(ClampI16(height));
    if (TOKWoggetto* same = FindSameObject(*image)) return same;
    // The name the image really has: a clash may have changed it again.
    if (changed) TellNameForFile(source, image->GetFileName());
    return image.release();
}

TOKWoggetto* TOKWset::AddImageFile(const std::string& file, const std::string& nameFrom) {
    std::string converted;
    const auto dropConverted = [&] {
        if (!converted.empty() && IsOwnTempFile(converted)) ::unlink(converted.c_str());
        converted.clear();
    };
    try {
        if (!IsRegularFile(file)) return nullptr;
        const std::string extension = LowerAZ(Extension(NamePart(file)));
        std::string source = file;
        TPicture picture;
        if (extension == ".gif" || extension == ".jpeg" || extension == ".jpg" || extension == ".wmf" ||
            extension == ".emf") {
            picture.LoadFromFile(file);
        } else {
            // BMP, PNG and the other formats Qt reads: the document stores
            // GIF and JPEG only, so the picture is converted as the picture
            // dialog converts it.
            TPicture bitmap;
            bitmap.LoadFromFile(file);
            const std::string base = WithoutExtension(NamePart(file));
            std::string saved;
            try {
                converted = UniqueTempFileName(base + ".gif");
                if (converted.empty()) throw EGraphicError("No temp folder");
                SaveGraphicAs(bitmap.Image(), &picture, true, false, 0, converted, 0, saved);
            } catch (const std::exception&) {
                dropConverted();
                converted = UniqueTempFileName(base + ".jpg");
                if (converted.empty()) return nullptr;
                SaveGraphicAs(bitmap.Image(), &picture, false, false, 0, converted, ConvertedJpegQuality, saved);
            }
            source = converted;
        }
        const bool transparent = picture.Gif() && picture.Gif()->IsTransparent();
        // A converted picture keeps the name of the file it was made from.
        TOKWoggetto* image = NewImageObject(source, transparent, picture.Width(), picture.Height(), {},
                                            nameFrom.empty() ? file : nameFrom);
        dropConverted();
        if (!image) return nullptr;
        if (!image->Registered()) return RegisterOwned(std::unique_ptr<TOKWoggetto>(image));
        return image;
    } catch (...) {
        dropConverted();
        return nullptr;
    }
}

TOKWoggetto* TOKWset::ImportImage(TOKWoggetto& image) {
    if (image.Kind() != immagine) return nullptr;
    TMemoryStream stream;
    image.SaveToStream(stream);
    stream.SetPosition(0);
    std::unique_ptr<TOKWoggetto> copy = NewObject(*this, immagine, false);
    if (!copy->LoadFromStream(stream)) return nullptr;
    // The data came along; the other hypertext's extracted file stays its own.
    if (copy->HasMainBlock()) copy->ExternalFileName.clear();
    if (TOKWoggetto* same = FindSameObject(*copy)) return same;
    return copy.release();
}

std::unique_ptr<TOKWoggetto> TOKWset::AddImmagineNew(TOKWoggetto* image) {
    std::unique_ptr<TOKWoggetto> page = NewObject(*this, immagineNew, true);
    if (!image) {
        TOKWoggetto* first = GetObjectAt(immagine, 0);
        if (first && first->Registered() && !first->IsFree()) image = first;
    }
    TObjectRecord& r = page->Rec();
    if (image) {
        if (image->Hypertext() != this) {
            ShowError("Different OKWset in AddImmagineNew!");
            return nullptr;
        }
        if (image->Registered()) {
            std::memcpy(r.data() + rec::pimg::ZonesOffset, image->Rec().data() + rec::image::ZonesOffset,
                        rec::zone::Bytes * rec::zone::Count);
        } else {
            image->Register(-1);  // the hypertext owns it from here on
        }
        r.Set<rec::pimg::MainPicture>(image->Index());
        r.SetStr<rec::pimg::AltText>(CopyAltText ? image->Rec().GetStr<rec::image::Name>() : std::string());
        r.Set<rec::pimg::Byte23>(0);
        const std::int16_t width = image->Rec().Get<rec::image::Width>();
        const std::int16_t height = image->Rec().Get<rec::image::Height>();
        r.Set<rec::pimg::NaturalWidth>(width);
        r.Set<rec::pimg::NaturalHeight>(height);
        r.Set<rec::pimg::Width>(width);
        r.Set<rec::pimg::Height>(height);
    } else {
        r.SetStr<rec::pimg::AltText>("");
        r.Set<rec::pimg::MainPicture>(-1);
        r.Set<rec::pimg::Byte23>(0);
        r.Set<rec::pimg::NaturalWidth>(100);
        r.Set<rec::pimg::NaturalHeight>(100);
        r.Set<rec::pimg::Width>(100);
        r.Set<rec::pimg::Height>(100);
    }
    r.Set<rec::pimg::Alignment>(4);
    r.Set<rec::pimg::Byte14>(0);
    return page;
}

std::unique_ptr<TOKWoggetto> TOKWset::NewObjectOfKind(TOggettiHel kind, std::unique_ptr<TOKWoggetto> made) {
    if (!made) return NewObject(*this, kind, true);
    made->SetKind(kind);
    made->SetHypertext(this);
    made->Release();
    made->InitNew();
    return made;
}

std::unique_ptr<TOKWoggetto> TOKWset::NewLinkObject(const std::string& address) {
    std::unique_ptr<TOKWoggetto> link = NewObject(*this, internetLink, true);
    link->SetLinkAddress(address);
    // The scheme is compared as written: "HTTP:" keeps the status of InitNew.
    if (address.starts_with("ondix:"))
        link->SetStatus(status::link::Hypertext);
    else if (address.starts_with("http:"))
        link->SetStatus(status::link::Http);
    else if (address.starts_with("mailto:"))
        link->SetStatus(status::link::Mail);
    return link;
}

int TOKWset::ImportPrototype(TOKWoggetto& source, TOKWoggetto*& object, bool overwrite) {
    const std::string wanted = UpperAZ(source.GetName());
    TOKWoggetto* hit = nullptr;
    for (const auto& o : TableOf(custom))
        if (o && !o->IsFree() && UpperAZ(o->GetName()) == wanted) {
            hit = o.get();
            break;
        }
    if (hit) {
        object = hit;
        if (!overwrite) return 1;
    }
    int result = hit ? 1 : 0;
    if (!hit) {
        object = RegisterOwned(NewObject(*this, custom, true));
        if (!object) return result;
    }

    if (!source.HasMainBlock()) return result;
    const std::string* main = MainBytes(source);
    if (!main) return result;

    // The id list: i32 byte count, then count / 4 ids (never past the block).
    std::size_t ids = 0, listEnd = 0;
    if (main->size() > 3) {
        const std::int32_t length = I32At(*main, 0);
        ids = length > 0 ? std::min<std::size_t>(static_cast<std::size_t>(length), main->size() - 4) / 4 : 0;
        listEnd = 4 + 4 * ids;
    }
    TOKWset* from = source.Hypertext();
    std::string block;
    AppendI32(block, static_cast<std::int32_t>(4 * ids));
    for (std::size_t i = 0; i < ids; ++i) {
        const std::int32_t id = I32At(*main, 4 + 4 * i);
        std::int32_t mapped = 0;
        if (id != 0) {
            TOKWoggetto* used = from ? from->GetObject(id) : nullptr;
            if (!used) {
                result = 2;
            } else if (TOKWoggetto* same = FindSameName(*used)) {
                mapped = same->GetId();
                result = 3;
            } else {
                // A file object of our own holding a copy of the object's file;
                // ExtractFile only ever hands out the program's own temp files.
                const std::string extracted = used->ExtractFile();
                const std::string target = extracted.empty() ? std::string() : UniqueTempFileName(extracted);
                if (target.empty() || !CopyFileOverwrite(extracted, target)) {
                    result = 2;
                } else {
                    std::unique_ptr<TOKWoggetto> file = NewObject(*this, genLink, true);
                    file->ExternalFileName = target;
                    const std::string archive = used->GetFileName().empty() ? NamePart(extracted) : used->GetFileName();
                    file->SetName(UniqueArchiveName(archive));
                    file->SetStatus(status::file::InUse);
                    if (TOKWoggetto* registered = RegisterOwned(std::move(file))) mapped = registered->GetId();
                }
            }
        }
        AppendI32(block, mapped);
    }
    block.append(*main, std::min(listEnd, main->size()));
    object->SetMainBlock(std::make_unique<TMemoryStream>(std::move(block)));
    object->SetSecondBlock(
        std::make_unique<TMemoryStream>(source.SecondBlock() ? source.SecondBlock()->Bytes() : std::string()));
    std::memcpy(object->Rec().data(), source.Rec().data(), 80);
    return result;
}

void TOKWset::FindPrototypesUsing(TOKWoggetto& object, std::vector<TOKWoggetto*>& list) {
    const std::int32_t id = object.GetId();
    for (const auto& o : TableOf(custom))
        if (o && !o->IsFree() && o->UsesObject(id) != 0) list.push_back(o.get());
}

}  // namespace tavora
