// References between document objects: resolving the ids a page text and the
// link fields hold, making a reference for an object placed in a text, which
// objects an object uses or leads to, and dropping every reference to an
// object that is being deleted.
#include "document/uOKWrefs.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "document/uOKWrecord.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

constexpr std::int32_t ImageBackgroundTag = rec::table::BackgroundPicture;
constexpr const char* RawMarkers[] = {"!RefI:", "!RefL:", "!RefP:", "!RefF:"};
constexpr std::size_t MarkerLength = 6;

bool IsImageId(std::int32_t id) { return IdKind(id) == immagine; }

// A page still in the older tag set is converted before its text is read.
void ConvertIfOld(TOKWoggetto& object) {
    if (object.Kind() != testoHtml || object.Rec().Get<rec::page::TextVersion>() >= 2) return;
    if (auto* text = dynamic_cast<TOKWtesto*>(&object)) text->ConvertOldTags();
}

// The object embedded in a page text by a reference tag: any tag that does
// not name a page. Working ids belong to the editor's registry and are not
// resolved here.
TOKWoggetto* EmbeddedObject(TOKWoggetto& page, const TTagInfo& tag) {
    if (tag.Top() == 0 || tag.Top() == WorkingIdTop) return nullptr;
    TOKWoggetto* object = ResolveReference(page, static_cast<std::int32_t>(tag.id));
    return object == &page ? nullptr : object;
}

// A link field naming a special link of action 1 counts as naming its target.
std::int32_t JumpTarget(const TOKWoggetto& holder, std::int32_t id) {
    if (id == -1) return id;
    const TOKWoggetto* link = ResolveReference(holder, id);
    if (link && link != &holder && link->Kind() == speclink &&
        link->Rec().Get<rec::slink::Action>() == status::slink::ShowPage)
        return link->Rec().Get<rec::slink::Target>();
    return id;
}

}  // namespace

TGoneIds::TGoneIds(const std::vector<std::int32_t>& ids) {
    for (const std::int32_t id : ids) {
        ids_.insert(id);
        if (IsImageId(id)) images_.insert(IdIndex(id));
    }
}

namespace {

// A special link of action 1 (a jump) whose target is one of the objects
// that go.
bool JumpsToAny(const TOKWoggetto* link, const TOKWoggetto* holder, const TGoneIds& gone) {
    return link && link != holder && !link->IsFree() && link->Kind() == speclink &&
           link->Rec().Get<rec::slink::Action>() == status::slink::ShowPage &&
           gone.Has(link->Rec().Get<rec::slink::Target>());
}

// Offsets of the link fields of the zones of a page image.
std::size_t ZoneLinkOffset(int zone) {
    return rec::pimg::ZonesOffset + rec::zone::Bytes * static_cast<std::size_t>(zone) + rec::zone::Link;
}

bool ParseDecimal(std::string_view text, std::int32_t& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

bool ParseHex8Strict(std::string_view text, std::size_t at, std::int32_t& value) {
    if (at > text.size() || text.size() - at < 8) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = text[at + i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

// The property values of a prototype instance with the kinds its prototype
// defines for them: (kind, index of the pair in `values`).
struct InstanceValues {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::pair<int, std::size_t>> typed;
};

InstanceValues ReadInstanceValues(TOKWoggetto& instance) {
    InstanceValues out;
    TOKWoggetto* prototype = ResolveReference(instance, instance.Rec().Get<rec::media::Media>());
    if (!prototype || prototype->Kind() != custom) return out;
    const std::string* defs = MainBytes(*prototype);
    const std::string* vals = MainBytes(instance);
    if (!defs || !vals || defs->size() < 4) return out;
    std::int32_t fileListBytes = 0;
    std::memcpy(&fileListBytes, defs->data(), 4);
    if (fileListBytes < 0 || static_cast<std::uint64_t>(fileListBytes) + 4 > defs->size()) return out;
    const auto definitions = ReadPropertyPairs(std::string_view(*defs).substr(std::size_t(fileListBytes) + 4));
    out.values = ReadPropertyPairs(*vals);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        for (const auto& [name, kindText] : definitions) {
            if (!SameNameAZ(name, out.values[i].first)) continue;
            std::int32_t kind = 0;
            if (!ParseDecimal(kindText, kind)) kind = 0;
            out.typed.emplace_back(kind, i);
            break;
        }
    }
    return out;
}

// Ids of the file objects a custom prototype lists: i32 L, then L / 4 ids
// (never more than the block holds).
std::size_t PrototypeFileCount(const std::string& bytes, bool& damaged) {
    damaged = false;
    if (bytes.size() < 4) return 0;
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data(), 4);
    if (length < 0) {
        damaged = true;
        return 0;
    }
    return std::min<std::size_t>(static_cast<std::size_t>(length), bytes.size() - 4) / 4;
}

std::int32_t I32At(const std::string& bytes, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void SetI32At(std::string& bytes, std::size_t offset, std::int32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

// Table cells: one i32 per cell, row by row, as many as the block holds.
std::size_t CellCount(const TOKWoggetto& table, const std::string& bytes) {
    const std::size_t cells = std::size_t(table.Rec().Get<rec::table::Rows>()) * table.Rec().Get<rec::table::Columns>();
    return std::min(cells, bytes.size() / 4);
}

}  // namespace

// ---- shared readers ----

TOKWoggetto* ResolveReference(const TOKWoggetto& holder, std::int32_t id) {
    if (id == -1) return nullptr;
    if (IsLocalId(id)) {
        const TOKWtesto* text = holder.OwnerText;
        if (!text) text = dynamic_cast<const TOKWtesto*>(&holder);
        return text ? text->GetObjectByRef(id) : nullptr;
    }
    TOKWset* set = holder.Hypertext();
    return set ? set->GetObject(id) : nullptr;
}

const std::string* MainBytes(TOKWoggetto& object) {
    if (object.MainInDocumentFile()) object.LoadMainBlock();
    const TMemoryStream* block = object.MainBlock();
    return block ? &block->Bytes() : nullptr;
}

std::string MainText(TOKWoggetto& object) {
    const std::string* bytes = MainBytes(object);
    if (!bytes) return {};
    return bytes->substr(0, TaggedTextEnd(*bytes));
}

std::vector<std::pair<std::string, std::string>> ReadPropertyPairs(std::string_view block) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (block.size() < 4) return pairs;
    std::int32_t n = 0;
    std::memcpy(&n, block.data(), 4);
    if (n <= 0) return pairs;
    std::vector<std::string> lines;
    std::string_view rest = block.substr(4);
    // A line ends at CR LF, CR or LF; text after the last break is a line too.
    while (!rest.empty() && lines.size() < static_cast<std::size_t>(n)) {
        const std::size_t end = rest.find_first_of("\r\n");
        lines.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        std::size_t next = end + 1;
        if (rest[end] == '\r' && next < rest.size() && rest[next] == '\n') ++next;
        rest.remove_prefix(next);
    }
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) pairs.emplace_back(lines[i], lines[i + 1]);
    return pairs;
}

std::string WritePropertyPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    const auto n = static_cast<std::int32_t>(pairs.size() * 2);
    std::string out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    for (const auto& [name, value] : pairs) out += name + "\r\n" + value + "\r\n";
    return out;
}

// ---- resolving and making references ----

std::int32_t ZoneLinkAt(const TObjectRecord& record, std::size_t entry) {
    const std::int32_t link = record.At<std::int32_t>(entry + rec::zone::Link);
    if (link != 0) return link < 0 ? -1 : link;
    return record.At<std::int32_t>(entry + rec::zone::Extra) == ZoneFirstPageMark ? 0 : -1;
}

void SetZoneLinkAt(TObjectRecord& record, std::size_t entry, std::int32_t link) {
    record.SetAt<std::int32_t>(entry + rec::zone::Link, link < 0 ? 0 : link);
    record.SetAt<std::int32_t>(entry + rec::zone::Extra, link == 0 ? ZoneFirstPageMark : 0);
}

TOKWoggetto* TOKWtesto::GetObjectByRef(std::int32_t id) const {
    if (id < 0) return nullptr;
    // Any registered object: a field may name a special link or a small
    // object of the hypertext as well as a page or a link.
    if ((static_cast<std::uint32_t>(id) >> 24) < static_cast<std::uint32_t>(KindCount))
        return set_ ? set_->GetObject(id) : nullptr;
    if (IsLocalId(id)) {
        const auto index = static_cast<std::size_t>(IdIndex(id));
        return index < LocalObjects.size() ? LocalObjects[index] : nullptr;
    }
    return nullptr;
}

std::int32_t TOKWoggetto::IsContainedIn(TOKWtesto* text) {
    if (!text) {
        ShowError("Bug calling IsContainedIn :( !");
        return -1;
    }
    std::int32_t id;
    if (registered_) {
        id = GetId();
    } else if (kind_ == internetLink || kind_ == speclink || kind_ == shortObj) {
        // The same object asked again in the same text keeps its place.
        const auto index = static_cast<std::size_t>(IdIndex(LocalId));
        const bool listed = OwnerText == text && IsLocalId(LocalId) && index < text->LocalObjects.size() &&
                            text->LocalObjects[index] == this;
        if (listed) {
            id = LocalId;
        } else {
            text->LocalObjects.push_back(this);
            OwnerText = text;
            id = MakeLocalId(static_cast<std::int32_t>(text->LocalObjects.size() - 1));
        }
    } else {
        id = GetId();
    }
    LocalId = id;
    return id;
}

TOKWoggetto* TOKWoggetto::GetImage() const {
    if (!set_) return nullptr;
    const auto image = [this](std::int32_t index) -> TOKWoggetto* {
        if (index == -1) return nullptr;
        return set_->GetObjectAt(immagine, IdIndex(index));
    };
    switch (kind_) {
        case testoHtml: return image(rec_.Get<rec::page::BackImage>());
        case tabellaHtml: {
            const std::int32_t background = rec_.Get<rec::table::Background>();
            return rec::table::IsBackgroundPicture(background) ? image(background) : nullptr;
        }
        case immagineNew: return image(rec_.Get<rec::pimg::MainPicture>());
        case inputStat:
            // A floating frame shows its own picture; the page it shows is
            // another field.
            if (Status() != status::field::Floating) return nullptr;
            return image(rec_.Get<rec::field::FrameImage>());
        case bottoneCGI: return image(rec_.Get<rec::button::Image>());
        case multiMedia: {
            const std::int32_t media = rec_.Get<rec::media::Media>();
            if (media == -1) return nullptr;
            if (media >= 0 && media < 0x01000000) {
                ShowInfo("bug in aux");
                return image(media);
            }
            return set_->GetObject(media);
        }
        default: return nullptr;
    }
}

// ---- usage ----

namespace {

// The three kinds of id a use is looked for by: keywords by their index in a
// page's keyword slots, pictures by their index in the fields that show one,
// every other object by its id in links, tags and fields.
enum class TIdClass { Keyword, Picture, Other };

TIdClass ClassOf(std::int32_t id) {
    if (IdKind(id) == keyword) return TIdClass::Keyword;
    return IsImageId(id) ? TIdClass::Picture : TIdClass::Other;
}

// Collects the uses of the ids asked for, the first use of each. The checks
// of CollectUses run in the order a question for one id has always taken
// them, so the first use found is the one that question answers.
class TUseCollector {
public:
    TUseCollector(const TGoneIds& ids, TObjectUses& uses) : ids_(ids), uses_(uses) {}
    const TGoneIds& Asked() const { return ids_; }
    // `id` as a field names it, when it is of the class the field names.
    void Id(TIdClass kind, std::int32_t id, int code) {
        if (ClassOf(id) == kind && ids_.Has(id) && seen_.insert(id).second) uses_.emplace_back(id, code);
    }
    // A keyword or picture field holds an index; -1 and values outside an
    // index's range name nothing.
    void Index(TIdClass kind, std::int32_t index, int code) {
        if (index < 0 || index > 0xFFFFFF) return;
        Id(kind, MakeObjectId(kind == TIdClass::Keyword ? keyword : immagine, index), code);
    }
    // A link field: the object it names, or the target of the jump it names.
    void Link(const TOKWoggetto& holder, std::int32_t field, int code) {
        if (field == -1) return;
        Id(TIdClass::Other, field, code);
        Id(TIdClass::Other, JumpTarget(holder, field), code);
    }

private:
    const TGoneIds& ids_;
    TObjectUses& uses_;
    std::unordered_set<std::int32_t> seen_;
};

// The values of an instance's properties of the kinds given, as numbers.
std::vector<std::int32_t> InstanceNumbers(TOKWoggetto& instance, std::initializer_list<int> kinds) {
    std::vector<std::int32_t> numbers;
    const InstanceValues iv = ReadInstanceValues(instance);
    for (const auto& [kind, i] : iv.typed) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
        std::int32_t value = 0;
        if (ParseDecimal(iv.values[i].second, value)) numbers.push_back(value);
    }
    return numbers;
}

// Eight lower-case hex digits at `at`, as IntToHexLower writes an id.
bool ParseHex8Lower(std::string_view text, std::size_t at, std::int32_t& value) {
    if (at > text.size() || text.size() - at < 8) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = text[at + i];
        if (c >= '0' && c <= '9')
            v = (v << 4) | static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = (v << 4) | static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

void CollectUses(TOKWoggetto& user, TUseCollector& found) {
    if (user.IsFree()) return;
    ConvertIfOld(user);
    constexpr TIdClass Keyword = TIdClass::Keyword, Picture = TIdClass::Picture, Other = TIdClass::Other;
    const TObjectRecord& rec = user.Rec();

    // The raw code names objects of every class.
    if (user.Kind() != custom && user.SecondBlock()) {
        const std::string& code = user.SecondBlock()->Bytes();
        for (const char* marker : RawMarkers)
            for (std::size_t at = code.find(marker); at != std::string::npos; at = code.find(marker, at + 1)) {
                std::int32_t id = 0;
                if (ParseHex8Lower(code, at + MarkerLength, id)) found.Id(ClassOf(id), id, 6);
            }
    }

    switch (user.Kind()) {
        case testoHtml: {
            for (int i = 0; i < rec::page::KeywordSlots; ++i)
                found.Index(Keyword, rec.At<std::int32_t>(rec::page::KeywordsOffset + 4 * std::size_t(i)), 1);
            found.Index(Picture, rec.Get<rec::page::BackImage>(), 2);
            found.Id(Other, rec.Get<rec::page::SlidePage>(), 5);
            found.Id(Other, rec.Get<rec::page::HeaderPage>(), 4);
            found.Id(Other, rec.Get<rec::page::FooterPage>(), 4);
            const std::string* text = MainBytes(user);
            if (!text) return;
            TTagScanner scan(*text);
            TTagInfo tag;
            while (scan.NextRef(tag)) found.Id(Other, static_cast<std::int32_t>(tag.id), 1);
            // The objects a page embeds answer for it after its own fields and
            // tags, for pictures and other objects; never for keywords.
            TTagScanner embedded(*text);
            while (embedded.NextRef(tag)) {
                TOKWoggetto* object = EmbeddedObject(user, tag);
                if (!object) continue;
                TObjectUses inner;
                ObjectsUsedBy(*object, found.Asked(), inner);
                for (const auto& [id, code] : inner)
                    if (ClassOf(id) != Keyword) found.Id(ClassOf(id), id, code);
            }
            return;
        }
        case tabellaHtml: {
            const auto background = [&found](std::int32_t tagged) {
                if (rec::table::IsBackgroundPicture(tagged)) found.Index(Picture, IdIndex(tagged), 3);
            };
            background(rec.Get<rec::table::Background>());
            if (const std::string* cells = MainBytes(user))
                for (std::size_t i = 0, n = CellCount(user, *cells); i < n; ++i) background(I32At(*cells, 4 * i));
            return;
        }
        case immagineNew:
            found.Index(Picture, rec.Get<rec::pimg::MainPicture>(), 1);
            found.Index(Picture, rec.Get<rec::pimg::LowResPicture>(), 1);
            found.Index(Picture, rec.Get<rec::pimg::RolloverPicture>(), 1);
            for (int i = 0; i < rec::zone::Count; ++i) found.Link(user, ZoneLinkAt(rec, ZoneLinkOffset(i)), 11);
            if (user.IsFloating()) found.Link(user, rec.Get<rec::pimg::Link>(), 11);
            return;
        case inputStat:
            if (user.Status() != status::field::Floating) return;
            found.Index(Picture, rec.Get<rec::field::FrameImage>(), 8);
            if (rec.Get<rec::field::FramePage>() != -1) found.Id(Other, rec.Get<rec::field::FramePage>(), 8);
            return;
        case bottoneCGI:
            found.Index(Picture, rec.Get<rec::button::Image>(), 9);
            found.Link(user, rec.Get<rec::button::Link>(), 9);
            return;
        case dbloc: {
            // The picture field is read as an object id; older values may be
            // a bare index.
            const std::int32_t image = rec.Get<rec::db::Image>();
            if (image != -1) {
                found.Id(Picture, image, 16);
                found.Index(Picture, image, 16);
            }
            for (int i = 0; i < 4; ++i)
                found.Link(user, rec.At<std::int32_t>(rec::db::LinksOffset + 4 * std::size_t(i)), 16);
            return;
        }
        case multiMedia: {
            const std::int32_t media = rec.Get<rec::media::Media>();
            if (user.Status() == status::media::Instance) {
                for (const std::int32_t id : InstanceNumbers(user, {7})) found.Id(Picture, id, 15);
                found.Id(Other, media, 15);
                for (const std::int32_t id : InstanceNumbers(user, {6, 8})) found.Id(Other, id, 15);
            } else {
                found.Index(Picture, rec.Get<rec::media::Preview>(), 7);
                if (media != -1) found.Id(Other, media, 14);
            }
            return;
        }
        case speclink:
            if (rec.Get<rec::slink::Action>() == status::slink::ShowPage)
                found.Link(user, rec.Get<rec::slink::Target>(), 10);
            return;
        case shortObj:
            if (user.Status() == status::small::Reference) found.Link(user, rec.Get<rec::small::Reference>(), 12);
            return;
        case custom: {
            const std::string* bytes = MainBytes(user);
            if (!bytes) return;
            bool damaged = false;
            for (std::size_t i = 0, n = PrototypeFileCount(*bytes, damaged); i < n; ++i)
                if (const std::int32_t id = I32At(*bytes, 4 + 4 * i); IdKind(id) == genLink) found.Id(Other, id, 13);
            return;
        }
        default: return;
    }
}

}  // namespace

void ObjectsUsedBy(TOKWoggetto& user, const TGoneIds& ids, TObjectUses& uses) {
    if (ids.Empty()) return;
    TUseCollector found(ids, uses);
    CollectUses(user, found);
}

int TOKWoggetto::UsesObject(std::int32_t id) {
    TObjectUses uses;
    ObjectsUsedBy(*this, TGoneIds({id}), uses);
    return uses.empty() ? 0 : uses.front().second;
}

// ---- links reachable ----

void TOKWoggetto::CollectLinks(std::vector<std::int32_t>& list) {
    if (IsFree()) return;

    const auto add = [this, &list](std::int32_t id) {
        if (id == -1) return;
        const TOKWoggetto* found = ResolveReference(*this, id);
        if (found && found != this && found->Kind() == speclink &&
            found->Rec().Get<rec::slink::Action>() == status::slink::ShowPage) {
            id = found->Rec().Get<rec::slink::Target>();
            found = id == -1 ? nullptr : ResolveReference(*found, id);
        }
        if (!found || found->IsFree()) return;
        const int kind = found->Kind();
        if (kind != testoHtml && kind != internetLink && kind != genLink) return;
        // Registered objects by their current id (an old id may lead to a
        // converted object); a text's own links by the id the text uses.
        const std::int32_t listed = found->Registered() ? found->GetId() : id;
        if (std::find(list.begin(), list.end(), listed) == list.end()) list.push_back(listed);
    };

    if (kind_ != custom && second_) {
        const std::string& code = second_->Bytes();
        for (const char* marker : {"!RefL:", "!RefP:", "!RefF:"}) {
            for (std::size_t at = code.find(marker); at != std::string::npos;
                 at = code.find(marker, at + MarkerLength)) {
                std::int32_t id = 0;
                if (ParseHex8Strict(code, at + MarkerLength, id)) add(id);
            }
        }
    }

    switch (kind_) {
        case testoHtml: {
            ConvertIfOld(*this);
            if (const std::string* text = MainBytes(*this)) {
                // Embedded objects may rewrite nothing here, but keep the
                // walk on a copy so that no callee can move the text under it.
                const std::string copy = *text;
                TTagScanner scan(copy);
                TTagInfo tag;
                while (scan.NextRef(tag)) {
                    add(static_cast<std::int32_t>(tag.id));
                    if (TOKWoggetto* object = EmbeddedObject(*this, tag)) object->CollectLinks(list);
                }
            }
            add(rec_.Get<rec::page::SlidePage>());
            add(rec_.Get<rec::page::HeaderPage>());
            add(rec_.Get<rec::page::FooterPage>());
            break;
        }
        case speclink:
            if (rec_.Get<rec::slink::Action>() == status::slink::ShowPage) add(rec_.Get<rec::slink::Target>());
            break;
        case shortObj:
            if (Status() == status::small::Reference) add(rec_.Get<rec::small::Reference>());
            break;
        case custom:
            if (const std::string* bytes = MainBytes(*this)) {
                bool damaged = false;
                for (std::size_t i = 0, n = PrototypeFileCount(*bytes, damaged); i < n; ++i)
                    add(I32At(*bytes, 4 + 4 * i));
            }
            break;
        case dbloc:
            for (int i = 0; i < 4; ++i) add(rec_.At<std::int32_t>(rec::db::LinksOffset + 4 * std::size_t(i)));
            break;
        case immagineNew:
            for (int i = 0; i < rec::zone::Count; ++i) add(ZoneLinkAt(rec_, ZoneLinkOffset(i)));
            if (IsFloating()) add(rec_.Get<rec::pimg::Link>());
            break;
        case inputStat:
            if (Status() == status::field::Floating) add(rec_.Get<rec::field::FramePage>());
            break;
        case bottoneCGI: add(rec_.Get<rec::button::Link>()); break;
        case multiMedia: {
            const std::uint8_t status = Status();
            if (status == status::media::Instance) {
                add(rec_.Get<rec::media::Media>());
                const InstanceValues iv = ReadInstanceValues(*this);
                for (const auto& [kind, i] : iv.typed) {
                    std::int32_t value = -1;
                    if ((kind == 6 || kind == 8) && ParseDecimal(iv.values[i].second, value)) add(value);
                }
            } else if (status != status::media::Embedded) {
                add(rec_.Get<rec::media::Media>());
            }
            break;
        }
        default: break;
    }
}

// ---- removing references to a deleted object ----

void TOKWoggetto::RemoveReferences(std::int32_t id) { RemoveReferences(TGoneIds({id})); }

void TOKWoggetto::RemoveReferences(const std::vector<std::int32_t>& ids) { RemoveReferences(TGoneIds(ids)); }

void TOKWoggetto::RemoveReferences(const TGoneIds& gone) {
    if (IsFree() || gone.Empty()) return;
    ConvertIfOld(*this);

    // Raw-HTML placeholders keep their marker and name no object any more.
    if (kind_ != custom && second_) {
        std::string& code = second_->Bytes();
        for (const char* marker : RawMarkers)
            for (std::size_t at = code.find(marker); at != std::string::npos; at = code.find(marker, at + 1)) {
                std::int32_t named = 0;
                // Written in lower case by the placeholder writer; another
                // spelling names no object here.
                if (!ParseHex8Strict(code, at + MarkerLength, named) || !gone.Has(named) ||
                    code.compare(at + MarkerLength, 8, IntToHexLower(static_cast<std::uint32_t>(named), 8)) != 0)
                    continue;
                code.replace(at + MarkerLength, 8, "ffffffff");
            }
    }

    if (set_) {
        THypertextHeader& header = set_->Header();
        for (std::size_t field : {hdr::HeaderPage, hdr::FooterPage})
            if (gone.HasPage(header.I32(field))) header.SetI32(field, -1);
        for (std::size_t field : {hdr::ContentsPage, hdr::CoverPage})
            if (gone.HasPage(header.I32(field))) header.SetI32(field, 0);
        if (gone.HasImage(header.I32(hdr::NewPageBackImage))) header.SetI32(hdr::NewPageBackImage, -1);
    }

    // A link field that names the object, or a jump whose target it is.
    const auto clearLink = [this, &gone](std::size_t offset) {
        const std::int32_t value = rec_.At<std::int32_t>(offset);
        if (value == -1) return;
        if (gone.Has(value)) {
            rec_.SetAt<std::int32_t>(offset, -1);
            return;
        }
        // A jump to the object goes too, so that no link is left without a
        // target. The jump keeps its own target until it is cleaned itself:
        // other users of it still have to see where it led.
        TOKWoggetto* link = ResolveReference(*this, value);
        if (JumpsToAny(link, this, gone)) rec_.SetAt<std::int32_t>(offset, -1);
    };
    const auto clearImage = [this, &gone](std::size_t offset) {
        if (gone.HasImage(rec_.At<std::int32_t>(offset))) rec_.SetAt<std::int32_t>(offset, -1);
    };
    const auto clearId = [this, &gone](std::size_t offset) {
        if (gone.Has(rec_.At<std::int32_t>(offset))) rec_.SetAt<std::int32_t>(offset, -1);
    };

    switch (kind_) {
        case testoHtml: {
            if (MainBytes(*this)) {
                std::string& text = main_->Bytes();
                // The tags that go, rewritten once the walk is over. The text
                // around them stays as it was: a link to the object ends
                // where it began, an object that goes takes its tag along.
                // (A tag given the id -1 would be read as an inline object
                // that is missing, and stand in the text as a blank.)
                std::vector<std::pair<TTagInfo, std::string_view>> dropped;
                const auto drop = [&dropped](const TTagInfo& tag) {
                    const std::uint8_t top = tag.Top();
                    const bool linkStart = top <= genLink || top == speclink || top == LocalIdTop;
                    dropped.emplace_back(tag, linkStart ? std::string_view("<%>") : std::string_view());
                };
                TTagScanner scan(text);
                TTagInfo tag;
                while (scan.NextRef(tag)) {
                    if (gone.Has(static_cast<std::int32_t>(tag.id))) {
                        drop(tag);
                        continue;
                    }
                    TOKWoggetto* object = EmbeddedObject(*this, tag);
                    if (!object) continue;
                    // Text linked through a jump to the object becomes plain
                    // text, as text linked to it directly does.
                    if (JumpsToAny(object, this, gone)) {
                        drop(tag);
                        continue;
                    }
                    const bool pictured = object->Kind() == immagineNew && !object->IsFree() &&
                                          object->Rec().Get<rec::pimg::MainPicture>() != -1;
                    object->RemoveReferences(gone);
                    // A page image left without its picture shows nothing.
                    if (pictured && object->Rec().Get<rec::pimg::MainPicture>() == -1) {
                        drop(tag);
                        object->Release();
                    }
                }
                for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
                    if (it->first.End() <= text.size()) text.replace(it->first.offset, it->first.length, it->second);
            }
            clearImage(rec::page::BackImage::offset);
            clearId(rec::page::SlidePage::offset);
            clearId(rec::page::HeaderPage::offset);
            clearId(rec::page::FooterPage::offset);
            break;
        }
        case tabellaHtml: {
            if (!gone.AnyImage()) break;
            // A background picture is its index with the picture tag.
            const auto taggedGone = [&gone](std::int32_t value) {
                return value != -1 && (value & ~0xFFFFFF) == ImageBackgroundTag && gone.HasImage(value & 0xFFFFFF);
            };
            if (taggedGone(rec_.Get<rec::table::Background>())) rec_.Set<rec::table::Background>(-1);
            if (MainBytes(*this)) {
                std::string& cells = main_->Bytes();
                for (std::size_t i = 0, n = CellCount(*this, cells); i < n; ++i)
                    if (taggedGone(I32At(cells, 4 * i))) SetI32At(cells, 4 * i, -1);
            }
            break;
        }
        case speclink:
            if (rec_.Get<rec::slink::Action>() == status::slink::ShowPage) clearId(rec::slink::Target::offset);
            break;
        case shortObj:
            if (Status() == status::small::Reference) clearLink(rec::small::Reference::offset);
            break;
        case custom: {
            if (!MainBytes(*this)) break;
            std::string& bytes = main_->Bytes();
            bool damaged = false;
            const std::size_t n = PrototypeFileCount(bytes, damaged);
            if (damaged) {
                ShowError("Error in custom comp.");
                break;
            }
            for (std::size_t i = 0; i < n; ++i)
                if (gone.Has(I32At(bytes, 4 + 4 * i))) SetI32At(bytes, 4 + 4 * i, -1);
            break;
        }
        case dbloc:
            for (int i = 0; i < 4; ++i) clearLink(rec::db::LinksOffset + 4 * std::size_t(i));
            break;
        case immagineNew:
            clearImage(rec::pimg::MainPicture::offset);
            clearImage(rec::pimg::LowResPicture::offset);
            clearImage(rec::pimg::RolloverPicture::offset);
            // A zone whose link goes stays, without link.
            for (int i = 0; i < rec::zone::Count; ++i) {
                const std::size_t entry = ZoneLinkOffset(i);
                const std::int32_t value = ZoneLinkAt(rec_, entry);
                if (value != -1 && (gone.Has(value) || JumpsToAny(ResolveReference(*this, value), this, gone)))
                    SetZoneLinkAt(rec_, entry, -1);
            }
            if (IsFloating()) clearLink(rec::pimg::Link::offset);
            break;
        case inputStat:
            if (Status() != status::field::Floating) break;
            clearImage(rec::field::FrameImage::offset);
            clearId(rec::field::FramePage::offset);
            break;
        case bottoneCGI:
            clearLink(rec::button::Link::offset);
            clearImage(rec::button::Image::offset);
            break;
        case multiMedia: {
            const std::uint8_t status = Status();
            if (status == status::media::Embedded) {
                clearId(rec::media::Media::offset);
            } else if (status == status::media::Instance) {
                InstanceValues iv = ReadInstanceValues(*this);
                clearId(rec::media::Media::offset);
                bool changed = false;
                for (const auto& [kind, i] : iv.typed) {
                    std::int32_t value = 0;
                    if ((kind == 6 || kind == 7 || kind == 8) && ParseDecimal(iv.values[i].second, value) &&
                        gone.Has(value)) {
                        iv.values[i].second = "-1";
                        changed = true;
                    }
                }
                if (changed && main_) {
                    main_->Assign(WritePropertyPairs(iv.values));
                    properties_.reset();
                }
            } else {
                clearId(rec::media::Media::offset);
                clearImage(rec::media::Preview::offset);
            }
            break;
        }
        default: break;
    }
}

// ---- pointing the uses of an image at another image ----

void TOKWoggetto::RepointImage(std::int32_t from, std::int32_t to) {
    if (IsFree() || from == to || !IsImageId(from) || !IsImageId(to)) return;
    ConvertIfOld(*this);
    const std::int32_t fromIndex = IdIndex(from), toIndex = IdIndex(to);

    if (kind_ != custom && second_) {
        std::string& code = second_->Bytes();
        const std::string placeholder = std::string(RawMarkers[0]) + IntToHexLower(static_cast<std::uint32_t>(from), 8);
        const std::string digits = IntToHexLower(static_cast<std::uint32_t>(to), 8);
        for (std::size_t at = code.find(placeholder); at != std::string::npos; at = code.find(placeholder, at + 1))
            code.replace(at + MarkerLength, 8, digits);
    }

    const auto repointIndex = [this, fromIndex, toIndex](std::size_t offset) {
        if (rec_.At<std::int32_t>(offset) == fromIndex) rec_.SetAt<std::int32_t>(offset, toIndex);
    };

    switch (kind_) {
        case testoHtml: {
            repointIndex(rec::page::BackImage::offset);
            if (const std::string* text = MainBytes(*this)) {
                // The embedded objects change, never the text: walk a copy.
                const std::string copy = *text;
                TTagScanner scan(copy);
                TTagInfo tag;
                while (scan.NextRef(tag))
                    if (TOKWoggetto* object = EmbeddedObject(*this, tag)) object->RepointImage(from, to);
            }
            break;
        }
        case tabellaHtml: {
            const std::int32_t oldTag = ImageBackgroundTag | fromIndex, newTag = ImageBackgroundTag | toIndex;
            if (rec_.Get<rec::table::Background>() == oldTag) rec_.Set<rec::table::Background>(newTag);
            if (MainBytes(*this)) {
                std::string& cells = main_->Bytes();
                for (std::size_t i = 0, n = CellCount(*this, cells); i < n; ++i)
                    if (I32At(cells, 4 * i) == oldTag) SetI32At(cells, 4 * i, newTag);
            }
            break;
        }
        case immagineNew:
            repointIndex(rec::pimg::MainPicture::offset);
            repointIndex(rec::pimg::LowResPicture::offset);
            repointIndex(rec::pimg::RolloverPicture::offset);
            break;
        case inputStat:
            if (Status() == status::field::Floating) repointIndex(rec::field::FrameImage::offset);
            break;
        case bottoneCGI: repointIndex(rec::button::Image::offset); break;
        case dbloc: {
            // Kept in the form it was written in: an id, or an older bare index.
            const std::int32_t image = rec_.Get<rec::db::Image>();
            if (image == from)
                rec_.Set<rec::db::Image>(to);
            else if (image == fromIndex)
                rec_.Set<rec::db::Image>(toIndex);
            break;
        }
        case multiMedia:
            if (Status() == status::media::Instance) {
                InstanceValues iv = ReadInstanceValues(*this);
                bool changed = false;
                for (const auto& [kind, i] : iv.typed) {
                    std::int32_t value = 0;
                    if (kind == 7 && ParseDecimal(iv.values[i].second, value) && value == from) {
                        iv.values[i].second = std::to_string(to);
                        changed = true;
                    }
                }
                if (changed && main_) {
                    main_->Assign(WritePropertyPairs(iv.values));
                    properties_.reset();
                }
            } else {
                repointIndex(rec::media::Preview::offset);
            }
            break;
        default: break;
    }
}

void RepointImageUses(TOKWset& set, std::int32_t from, std::int32_t to) {
    if (from == to || !IsImageId(from) || !IsImageId(to)) return;
    // Pages reach the objects their texts embed (local ones included); the
    // registered objects that show a picture are visited themselves too, so
    // that one no page holds any more still names a live image.
    for (const TOggettiHel kind : {testoHtml, tabellaHtml, immagineNew, inputStat, bottoneCGI, dbloc, multiMedia})
        for (std::int32_t i = 0, n = set.Count(kind); i < n; ++i)
            if (TOKWoggetto* user = set.GetObjectAt(kind, i); user && !user->IsFree()) user->RepointImage(from, to);
    THypertextHeader& header = set.Header();
    if (header.I32(hdr::NewPageBackImage) == IdIndex(from)) header.SetI32(hdr::NewPageBackImage, IdIndex(to));
    // The uses now show another picture, at its size.
    FollowPictureSizes(set, to);
}

bool FollowPictureSize(TOKWoggetto& use) {
    if (use.Kind() != immagineNew) return false;
    const TOKWoggetto* image = use.GetImage();
    if (!image) return false;
    const std::int16_t width = image->Rec().Get<rec::image::Width>();
    const std::int16_t height = image->Rec().Get<rec::image::Height>();
    TObjectRecord& r = use.Rec();
    if (width <= 0 || height <= 0 ||
        (width == r.Get<rec::pimg::NaturalWidth>() && height == r.Get<rec::pimg::NaturalHeight>()))
        return false;
    r.Set<rec::pimg::NaturalWidth>(width);
    r.Set<rec::pimg::NaturalHeight>(height);
    r.Set<rec::pimg::Width>(width);
    r.Set<rec::pimg::Height>(height);
    return true;
}

void FollowPictureSizes(TOKWset& set, std::int32_t id) {
    if (!IsImageId(id)) return;
    const std::int32_t index = IdIndex(id);
    const auto follow = [index](TOKWoggetto& use) {
        // Stored as the image's index or, by older writers, its whole id.
        const std::int32_t main = use.Rec().Get<rec::pimg::MainPicture>();
        if (use.Kind() == immagineNew && main != -1 && IdIndex(main) == index) FollowPictureSize(use);
    };
    // As the uses are found when an image is repointed: the registered page
    // images, and those the page texts embed.
    for (std::int32_t i = 0, n = set.Count(immagineNew); i < n; ++i)
        if (TOKWoggetto* use = set.GetObjectAt(immagineNew, i); use && !use->IsFree()) follow(*use);
    for (std::int32_t i = 0, n = set.Count(testoHtml); i < n; ++i) {
        TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
        if (!page || page->IsFree()) continue;
        ConvertIfOld(*page);
        const std::string* text = MainBytes(*page);
        if (!text) continue;
        const std::string copy = *text;
        TTagScanner scan(copy);
        TTagInfo tag;
        while (scan.NextRef(tag))
            if (TOKWoggetto* object = EmbeddedObject(*page, tag)) follow(*object);
    }
}

}  // namespace tavora
