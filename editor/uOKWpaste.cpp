// The paste stream: its writer (CopyToStream, the image copy) and the first
// half of its reader, which takes a stream apart without changing anything.
// Putting what was read into a box is in uOKWpasteInsert.cpp.
#include "editor/uOKWpaste.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWtagged.h"
#include "foundation/u3Const.h"
#include "foundation/u3Utils.h"

namespace tavora {

const char* const PasteInternalError =
    "#12: Internal error!\r"
    "It may be possible to use \"Save as...\" to save your work. You should save and exit from the program.\r"
    "Please report this condition through the program's web site.\r";

namespace {

// index, kind, record, name length, main size, reserved, second size: the
// fewest bytes an object stream can take.
constexpr std::int64_t MinObjectStream = 4 + 1 + std::int64_t(ObjectRecordBytes) + 4 + 4 + 4 + 4;
constexpr std::int64_t MinLinkEntry = 8 + MinObjectStream;
constexpr std::int64_t MinSharedEntry = 4 + MinObjectStream;
constexpr std::int64_t MinInlineEntry = 8 + MinObjectStream;
// The shortest paragraph head, "<Z S0>".
constexpr std::int64_t MinParagraph = 6;
// How far a special link's chain of targets is followed.
constexpr int MaxTargetDepth = 6;

void PutI32(TStream& stream, std::int32_t value) {
    const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                               std::uint8_t(std::uint32_t(value) >> 24)};
    stream.Write(b, 4);
}

bool GetI32(TStream& stream, std::int32_t& value) {
    std::uint8_t b[4];
    if (!stream.ReadExact(b, 4)) return false;
    value = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                         std::uint32_t(b[3]) << 24);
    return true;
}

std::int64_t BytesLeft(TStream& stream) { return std::max<std::int64_t>(0, stream.Size() - stream.Position()); }

bool IsLinkEntryKind(int kind) { return kind == internetLink || kind == speclink || kind == shortObj; }
bool IsSharedEntryKind(int kind) { return kind == immagine || kind == mappaClic || kind == stileParagrafo; }
// Kinds that stand in a text as one character and have a visual there.
bool IsInlineEntryKind(int kind) {
    switch (kind) {
        case tabellaHtml:
        case shortObj:
        case dbloc:
        case immagineNew:
        case inputStat:
        case inputDin:
        case bottoneCGI:
        case inizioForm:
        case multiMedia: return true;
        default: return false;
    }
}

// ---------------------------------------------------------------- collecting

// What a copy carries, gathered in text order.
class TCopyCollector {
public:
    TCopyCollector(TOKWbox& box, TCopyMode mode)
        : box_(box), mode_(mode), text_(box.WorkingText()), set_(box.GetHypertext()) {}

    void Collect(TParaCharPos start, TParaCharPos end);
    const std::vector<TPasteLink>& Links() const { return links_; }
    const std::vector<TOKWoggetto*>& Shared() const { return shared_; }
    std::vector<TPasteInline> Inlines() const;
    TOKWoggetto* FirstPicture() const { return firstPicture_; }

private:
    TOKWoggetto* Resolve(std::int32_t ref) const;
    std::int32_t RefOf(TOKWoggetto* object) const;
    // A link object the copied text uses, its targets first.
    void AddLink(TOKWoggetto* object, std::int32_t ref, int depth);
    // A target named by `ref`; only internet links and special links come
    // in this way.
    void AddTarget(std::int32_t ref, int depth);
    // A link field of an inline object: any object that can be a link entry.
    void AddLinkField(std::int32_t ref);
    void AddPicture(std::int32_t indexOrId);
    void AddShared(TOKWoggetto* object);
    void ObjectRefs(TOKWoggetto& object);

    TOKWbox& box_;
    TCopyMode mode_;
    TOKWtesto* text_;
    TOKWset* set_;
    std::vector<TOKWoggetto*> objects_;
    std::vector<TOKWoggetto*> pictures_;
    std::vector<TPasteLink> links_;
    std::unordered_set<const TOKWoggetto*> linkSeen_;
    std::vector<TOKWoggetto*> shared_;
    TOKWoggetto* firstPicture_ = nullptr;
};

TOKWoggetto* TCopyCollector::Resolve(std::int32_t ref) const {
    if (ref == -1) return nullptr;
    TOKWoggetto* obj = nullptr;
    if (text_)
        obj = text_->GetObjectByRef(ref);
    else if (set_ && !IsLocalId(ref) && (std::uint32_t(ref) >> 24) < 0x08)
        obj = set_->GetObject(ref);
    return obj && !obj->IsFree() ? obj : nullptr;
}

// The id by which the page text names an object: its place in the text's
// local objects, else its object id.
std::int32_t TCopyCollector::RefOf(TOKWoggetto* object) const {
    if (text_) {
        const auto& local = text_->LocalObjects;
        const auto it = std::find(local.begin(), local.end(), object);
        if (it != local.end()) return MakeLocalId(std::int32_t(it - local.begin()));
    }
    return object->GetId();
}

void TCopyCollector::AddLink(TOKWoggetto* object, std::int32_t ref, int depth) {
    if (!object || !IsLinkEntryKind(object->Kind()) || linkSeen_.count(object)) return;
    linkSeen_.insert(object);
    // A special link's target goes first, so that the reader has translated
    // it before it meets the link. Cycles end at the depth limit.
    if (object->Kind() == speclink && depth < MaxTargetDepth)
        AddTarget(object->Rec().Get<rec::slink::Target>(), depth + 1);
    links_.push_back({object, ref});
}

void TCopyCollector::AddTarget(std::int32_t ref, int depth) {
    TOKWoggetto* target = Resolve(ref);
    if (target && (target->Kind() == internetLink || target->Kind() == speclink)) AddLink(target, ref, depth);
}

void TCopyCollector::AddLinkField(std::int32_t ref) {
    if (TOKWoggetto* target = Resolve(ref)) AddLink(target, ref, 0);
}

void TCopyCollector::AddShared(TOKWoggetto* object) {
    if (object && std::find(shared_.begin(), shared_.end(), object) == shared_.end()) shared_.push_back(object);
}

void TCopyCollector::AddPicture(std::int32_t indexOrId) {
    if (indexOrId == -1 || !set_) return;
    TOKWoggetto* picture = set_->GetObjectAt(immagine, IdIndex(indexOrId));
    if (!picture || picture->IsFree()) return;
    if (!firstPicture_) firstPicture_ = picture;
    if (mode_ == cmOutside) AddShared(picture);
}

// The objects and pictures an inline object refers to through its record.
void TCopyCollector::ObjectRefs(TOKWoggetto& object) {
    const TObjectRecord& r = object.Rec();
    const bool outside = mode_ == cmOutside;
    switch (object.Kind()) {
        case shortObj:
            if (object.Status() == status::small::Reference) AddTarget(r.Get<rec::small::Reference>(), 0);
            break;
        case dbloc:
            for (int i = 0; i < 4; ++i) AddLinkField(r.At<std::int32_t>(rec::db::LinksOffset + std::size_t(i) * 4));
            AddPicture(r.Get<rec::db::Image>());
            break;
        case immagineNew: {
            for (int z = 0; z < rec::zone::Count; ++z) {
                const std::size_t at = rec::pimg::ZonesOffset + std::size_t(z) * rec::zone::Bytes + rec::zone::Link;
                AddLinkField(r.At<std::int32_t>(at));
            }
            if (object.IsFloating()) AddLinkField(r.Get<rec::pimg::Link>());
            const std::int32_t picture = r.Get<rec::pimg::MainPicture>();
            if (picture != -1) {
                AddPicture(picture);
            } else if (!outside && !object.ExternalFileName.empty()) {
                // A picture held only as a file: a copy inside the hypertext
                // names the file, so the paste can load it again.
                object.SetAttribute("externalfile", object.ExternalFileName);
            }
            if (r.Get<rec::pimg::LowResPicture>() >= 0) AddPicture(r.Get<rec::pimg::LowResPicture>());
            if (r.Get<rec::pimg::RolloverPicture>() >= 0) AddPicture(r.Get<rec::pimg::RolloverPicture>());
            break;
        }
        case bottoneCGI:
            if (outside) {
                AddPicture(r.Get<rec::button::Image>());
                AddLinkField(r.Get<rec::button::Link>());
            }
            break;
        case inputStat:
            if (!outside) {
                if (auto* shown = dynamic_cast<IShownValue*>(object.Visual()))
                    object.SetAttribute("thevaluetoprint", shown->ShownValue());
            }
            break;
        default: break;
    }
}

void TCopyCollector::Collect(TParaCharPos start, TParaCharPos end) {
    std::vector<TOKWoggetto*> charLinks;
    for (std::int32_t p = start.Para; p <= end.Para; ++p) {
        const TOKWparag& para = *box_.Paragraphs[std::size_t(p)];
        const int from = p == start.Para ? start.Char : 0;
        const int to = p == end.Para ? end.Char : -1;
        para.CollectObjectsAndLinks(objects_, pictures_, charLinks, from, to);
    }
    // Backgrounds of tables and cells.
    for (TOKWoggetto* picture : pictures_) {
        if (!picture) continue;
        if (!firstPicture_) firstPicture_ = picture;
        if (mode_ == cmOutside) AddShared(picture);
    }
    for (TOKWoggetto* link : charLinks) AddLink(link, RefOf(link), 0);
    if (mode_ == cmOutside) {
        std::vector<TOKWoggetto*> styles;
        for (std::int32_t p = start.Para; p <= end.Para; ++p) box_.Paragraphs[std::size_t(p)]->CollectStyles(styles);
        for (TOKWoggetto* style : styles)
            if (style && !style->IsFree()) AddShared(style);
    }
    for (TOKWoggetto* object : objects_)
        if (object) ObjectRefs(*object);
}

std::vector<TPasteInline> TCopyCollector::Inlines() const {
    std::vector<TPasteInline> list;
    for (TOKWoggetto* object : objects_) {
        // An object without a place in the page's registry cannot be named
        // by the text; it has nothing to travel for.
        if (!object || object->GetControlIndex() < 0) continue;
        list.push_back({object, object->GetControlIndex()});
    }
    return list;
}

// ---------------------------------------------------------------- reading

// Loads one object stream into an unregistered object that must be of `kind`.
std::unique_ptr<TOKWoggetto> LoadEntryObject(TMemoryStream& stream, TOKWset* hypertext, int kind) {
    auto object = std::make_unique<TOKWoggetto>();
    object->SetHypertext(hypertext);
    if (!object->LoadFromStream(stream) || object->Kind() != kind) return nullptr;
    return object;
}

}  // namespace

// ---------------------------------------------------------------- writing

void WritePasteEntries(TStream& stream, std::int32_t version, const std::vector<TPasteLink>& links,
                       const std::vector<TOKWoggetto*>& shared, const std::vector<TPasteInline>& inlines) {
    PutI32(stream, version);
    PutI32(stream, std::int32_t(links.size()));
    for (const TPasteLink& link : links) {
        PutI32(stream, link.Object->Kind());
        PutI32(stream, link.Ref);
        link.Object->SaveToStream(stream);
    }
    PutI32(stream, std::int32_t(shared.size()));
    for (TOKWoggetto* object : shared) {
        PutI32(stream, object->Kind());
        object->SaveToStream(stream);
    }
    PutI32(stream, std::int32_t(inlines.size()));
    for (const TPasteInline& entry : inlines) {
        PutI32(stream, entry.Object->Kind());
        PutI32(stream, entry.ControlIndex);
        entry.Object->SaveToStream(stream);
    }
}

void WriteImagePasteStream(TStream& stream, TOKWoggetto& pageImage, const std::vector<TPasteLink>& links,
                           const std::vector<TOKWoggetto*>& pictures) {
    WritePasteEntries(stream, PasteVersionImage, links, pictures, {{&pageImage, 1}});
    PutI32(stream, 1);
    stream.WriteBytes("<Z S0 ><$FF000001>");
    const char zero = '\0';
    stream.Write(&zero, 1);
}

TOKWoggetto* CopyToStream(TOKWbox& box, TStream& stream, TCopyMode mode) {
    TParaCharPos start, end;
    box.GetSelStart(start);
    box.GetSelEnd(end);
    const std::int32_t count = std::int32_t(box.Paragraphs.size());
    if (start.Para < 0 || start.Char < 0 || end.Para < 0 || end.Char < 0) return nullptr;
    if (start.Para >= count || end.Para >= count || end.Para < start.Para) return nullptr;

    TCopyCollector collector(box, mode);
    collector.Collect(start, end);
    WritePasteEntries(stream, PasteVersionText, collector.Links(), collector.Shared(), collector.Inlines());

    PutI32(stream, end.Para - start.Para + 1);
    for (std::int32_t p = start.Para; p <= end.Para; ++p) {
        TOKWparag& para = *box.Paragraphs[std::size_t(p)];
        const int from = p == start.Para ? start.Char : 0;
        const int to = p == end.Para ? end.Char : int(para.Text.size());
        para.WriteTaggedRange(stream, wmText, from, to);
    }
    const char zero = '\0';
    stream.Write(&zero, 1);
    return collector.FirstPicture();
}

// ---------------------------------------------------------------- parsing

TPasteParse ParsePasteStream(TMemoryStream& stream, TOKWset* hypertext, TPasteContent& content, std::string* message) {
    content = TPasteContent{};
    const auto damaged = [&](const char* text) {
        if (message) *message = text;
        content = TPasteContent{};
        return TPasteParse::Damaged;
    };

    if (!GetI32(stream, content.Version)) return TPasteParse::OtherVersion;
    if (content.Version != PasteVersionText && content.Version != PasteVersionImage) return TPasteParse::OtherVersion;

    // Link entries.
    std::int32_t count = 0;
    if (!GetI32(stream, count) || count < 0 || count > BytesLeft(stream) / MinLinkEntry)
        return damaged(PasteInternalError);
    for (std::int32_t i = 0; i < count; ++i) {
        TPasteEntry entry;
        if (!GetI32(stream, entry.Kind) || !GetI32(stream, entry.Ref)) return damaged(PasteInternalError);
        const int kind = entry.Kind & 0xFF;
        if (!IsLinkEntryKind(kind)) return damaged(PasteInternalError);
        entry.Object = LoadEntryObject(stream, hypertext, kind);
        if (!entry.Object) return damaged(PasteInternalError);
        content.Links.push_back(std::move(entry));
    }

    // Shared entries: pictures, click maps and paragraph styles.
    if (!GetI32(stream, count) || count < 0 || count > BytesLeft(stream) / MinSharedEntry)
        return damaged(StreamReadError);
    for (std::int32_t i = 0; i < count; ++i) {
        TPasteEntry entry;
        if (!GetI32(stream, entry.Kind) || !IsSharedEntryKind(entry.Kind)) return damaged(StreamReadError);
        entry.Object = LoadEntryObject(stream, hypertext, entry.Kind);
        if (!entry.Object) return damaged(StreamReadError);
        entry.Ref = MakeObjectId(entry.Object->Kind(), entry.Object->Index());
        content.Shared.push_back(std::move(entry));
    }

    // Inline entries: each names the control index its tag carries, once.
    if (!GetI32(stream, count) || count < 0 || count > BytesLeft(stream) / MinInlineEntry)
        return damaged(StreamReadError);
    std::unordered_set<std::int32_t> indices;
    for (std::int32_t i = 0; i < count; ++i) {
        TPasteEntry entry;
        if (!GetI32(stream, entry.Kind) || !GetI32(stream, entry.Ref)) return damaged(StreamReadError);
        const bool known = IsInlineEntryKind(entry.Kind) && entry.Ref >= 0 && entry.Ref <= 0xFFFFFF;
        if (!known || !indices.insert(entry.Ref).second) return damaged(StreamReadError);
        entry.Object = LoadEntryObject(stream, hypertext, entry.Kind);
        if (!entry.Object) return damaged(StreamReadError);
        content.Inline.push_back(std::move(entry));
    }

    // The paragraphs, up to the closing zero byte.
    if (!GetI32(stream, content.ParagraphCount) || content.ParagraphCount < 1 ||
        content.ParagraphCount > BytesLeft(stream) / MinParagraph)
        return damaged(StreamReadError);
    content.TextStart = stream.Position();
    const std::string& bytes = stream.Bytes();
    const std::size_t zero = bytes.find('\0', std::size_t(content.TextStart));
    if (zero == std::string::npos) return damaged(StreamReadError);
    content.TextEnd = std::int64_t(zero);
    // The text opens with a paragraph head.
    const std::size_t head = bytes.find('<', std::size_t(content.TextStart));
    if (head >= zero || head + 1 >= zero || bytes[head + 1] != 'Z') return damaged(StreamReadError);

    // Every object reference the tagged-text reader can meet in the text, read
    // the way it reads them: one that no inline entry names must not find an
    // object the page already shows.
    for (std::size_t at = bytes.find("<$", std::size_t(content.TextStart)); at < zero; at = bytes.find("<$", at + 1)) {
        std::array<char, 9> digits{};
        for (std::size_t k = 0; k < 8; ++k) digits[k] = at + 2 + k < bytes.size() ? bytes[at + 2 + k] : '\0';
        std::uint8_t top = 0;
        std::uint32_t low = 0;
        SplitHex8(digits.data(), top, low);
        if (top != 0xFF || indices.count(std::int32_t(low))) continue;
        if (std::find(content.UnknownRefs.begin(), content.UnknownRefs.end(), std::int32_t(low)) ==
            content.UnknownRefs.end())
            content.UnknownRefs.push_back(std::int32_t(low));
    }
    return TPasteParse::Ok;
}

}  // namespace tavora
