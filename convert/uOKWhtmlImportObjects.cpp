// Tags of the HTML import that become document objects rather than text:
// links, pictures and image maps, forms and their fields, embedded media,
// body scripts, comments and the ordering marker. Each object is made in the
// linked hypertext, registered and referenced from the page text.
#include <QString>
#include <algorithm>
#include <cstring>
#include <tuple>

#include "convert/uOKWhtmlEntities.h"
#include "convert/uOKWhtmlImport.h"
#include "convert/uOKWhtmlText.h"
#include "document/uOKWformOptions.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "document/uOKWtagscan.h"
#include "foundation/CodePage.h"
#include "platform/TextBytes.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerText(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}
std::uint8_t ClampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
std::int16_t Clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, 0, 32767)); }

// Whether text equals a lower-case word, letters compared without regard
// to case.
bool SameCaseless(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[i]) != word[i]) return false;
    return true;
}

// Whether text holds a lower-case word, letters compared without regard to
// case.
bool HoldsCaseless(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (SameCaseless(text.substr(at, word.size()), word)) return true;
    return false;
}

// Whether a link value names a page of a local file, as the import can
// follow it (its "#" part left aside), rather than an address. Judged in
// place, without copies: every link of a page asks.
bool NamesLocalPage(const std::string& href) {
    const std::string_view file = std::string_view(href).substr(0, href.find('#'));
    // Each scheme that makes an address ends with ":".
    if (file.find(':') != std::string_view::npos &&
        (HoldsCaseless(file, "http:") || HoldsCaseless(file, "ftp:") || HoldsCaseless(file, "mailto:")))
        return false;
    // The extension: from the last "." after the last separator.
    std::size_t dot = file.size();
    while (dot > 0 && file[dot - 1] != '.' && file[dot - 1] != '/' && file[dot - 1] != '\\') --dot;
    if (dot == 0 || file[dot - 1] != '.') return false;
    const std::string_view ext = file.substr(dot - 1);
    return SameCaseless(ext, ".htm") || SameCaseless(ext, ".html") || SameCaseless(ext, ".txt");
}

// Calls found(file, name) for each link value of the source that names a
// place: the HREF of an A or AREA holding a "#", file the part before it
// ("" for the page itself), name the part after (not empty), character
// references decoded. Only links count: the HREF of a LINK or BASE in the
// head names no place anybody jumps to.
template <class F>
void ForEachPlaceLink(const std::string& src, int codePage, F&& found) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto decoded = [codePage](std::string value) {
        if (value.find('&') == std::string::npos) return value;
        int unmapped = 0;  // counted when the link itself is read
        return DecodeHtmlReferences(value, codePage, unmapped, true);
    };
    // href="#x", href='#x', href=#x, href="other.htm#x".
    for (std::size_t at = src.find('#'); at != std::string::npos; at = src.find('#', at + 1)) {
        std::size_t start = at;
        while (start > 0 && !blank(src[start - 1]) && std::strchr("\"'=<>", src[start - 1]) == nullptr) --start;
        std::size_t p = start;
        const char quote = p > 0 && (src[p - 1] == '"' || src[p - 1] == '\'') ? src[p - 1] : '\0';
        if (quote) --p;
        while (p > 0 && blank(src[p - 1])) --p;
        if (p == 0 || src[p - 1] != '=') continue;
        --p;
        while (p > 0 && blank(src[p - 1])) --p;
        if (p < 5 || LowerText(std::string_view(src).substr(p - 4, 4)) != "href" || !blank(src[p - 5])) continue;
        const std::size_t open = src.rfind('<', p - 5);
        if (open == std::string::npos) continue;
        std::size_t nameEnd = open + 1;
        while (nameEnd < src.size() && !blank(src[nameEnd]) && src[nameEnd] != '>') ++nameEnd;
        const std::string tag = LowerText(std::string_view(src).substr(open + 1, nameEnd - open - 1));
        if (tag != "a" && tag != "area") continue;
        std::size_t end = at + 1;
        while (end < src.size() && (quote ? src[end] != quote : !blank(src[end]) && src[end] != '>')) ++end;
        std::string name = decoded(src.substr(at + 1, end - at - 1));
        if (!name.empty()) found(decoded(src.substr(start, at - start)), name);
    }
}

constexpr std::size_t MapBytes = rec::zone::Bytes * rec::zone::Count;

void PutI16(std::string& bytes, std::size_t at, std::int16_t v) { std::memcpy(bytes.data() + at, &v, 2); }
void PutI32(std::string& bytes, std::size_t at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

}  // namespace

// ---- dispatch -------------------------------------------------------------------------

bool THtmlImport::TranslateObjectTag(std::size_t name, bool endTag) {
    const std::size_t tag = name - (endTag ? 2 : 1);
    if (endTag) {
        if (NameIs(name, "a", true)) {
            // An A that made no link has nothing to end.
            if (OpenLinks > 0) {
                Out += "<%>";
                --OpenLinks;
            }
            return true;
        }
        return NameIs(name, "form", true);
    }
    const char c = Lower(At(name));
    if (c == '?') {
        // The ordering marker: an empty small object carrying ORDER.
        ScanTagAttributes(Source(), tag + 10, Attr);
        std::unique_ptr<TOKWoggetto> marker = set_.NewObjectOfKind(shortObj);
        marker->SetStatus(status::small::LinkPlaceholder);
        marker->SetMainBlock(std::make_unique<TMemoryStream>());
        marker->Rec().Set<rec::small::Reference>(Attr.GetInt("ORDER", 0));
        RegisterAndReference(std::move(marker));
        return true;
    }
    if (NameIs(name, "a", true)) {
        ReadAttributes(tag);
        if (Attr.Has("HREF")) ImportLink(Attr.Get("HREF"), true, FileValue("HREF"));
        return true;
    }
    if (NameIs(name, "img", true)) {
        ReadAttributes(tag);
        ImportImage();
        return true;
    }
    if (NameIs(name, "map", true)) {
        ReadAttributes(tag);
        ImportImageMap(tag);
        return true;
    }
    if (NameIs(name, "form", true)) {
        ReadAttributes(tag);
        ImportForm();
        return true;
    }
    if (NameIs(name, "input", true)) {
        ReadAttributes(tag);
        ImportInput();
        return true;
    }
    if (NameIs(name, "select", true)) {
        ReadAttributes(tag);
        ImportSelect(tag);
        return true;
    }
    if (NameIs(name, "textarea", false)) {
        if (SkipTables()) return true;
        ReadAttributes(tag);
        ImportTextArea(tag);
        return true;
    }
    if (NameIs(name, "embed", true)) {
        ReadAttributes(tag);
        ImportEmbed(tag);
        return true;
    }
    return false;
}

// ---- links ------------------------------------------------------------------------------

void THtmlImport::FindPlaceLinks() {
    places_.clear();
    ForEachPlaceLink(src_, codePage_, [this](const std::string& file, const std::string& name) {
        std::string path;
        if (!file.empty() &&
            (PagePath.empty() || !NamesLocalPage(file) || !SourceRelativePath(file, path) || path != PagePath))
            return;
        // A link naming the page's own file with a place jumps within it too.
        // A place is named as its link decodes it ("#Old%20style" jumps to NAME="Old style").
        const auto [place, fresh] = places_.try_emplace(PercentDecode(name));
        if (fresh) place->second.href = file + "#" + name;
    });
    // The places other pages jump to have the numbers their links were given.
    if (PagePath.empty()) return;
    const auto wanted = Cache->Places.find(PagePath);
    if (wanted == Cache->Places.end()) return;
    const std::vector<std::string>& names = wanted->second.names;
    for (std::size_t i = 0; i < names.size(); ++i) places_[names[i]].number = std::int32_t(i);
    nextAnchor_ = std::int32_t(names.size());
}

void THtmlImport::ListPlacesOfOtherPages() {
    if (!ImportedFiles) return;
    ForEachPlaceLink(src_, codePage_, [this](const std::string& file, const std::string& name) {
        std::string path;
        if (file.empty() || !NamesLocalPage(file) || !SourceRelativePath(file, path) || path == PagePath ||
            !ImportedFiles->count(path))
            return;
        THtmlImportCache::TPagePlaces& page = Cache->Places[path];
        const std::string key = PercentDecode(name);
        if (!page.numbers.try_emplace(key, std::int32_t(page.names.size())).second) return;
        page.names.push_back(key);
        page.placed.push_back(false);
        page.jumps.push_back(-1);
    });
}

void THtmlImport::JumpsToMissingPlacesToPageTops(THtmlImportCache& cache) {
    for (auto& [path, page] : cache.Places)
        for (std::size_t i = 0; i < page.jumps.size(); ++i)
            if (TOKWoggetto* jump = cache.Live(page.jumps[i], speclink); jump && !page.placed[i])
                jump->Rec().Set<rec::slink::Anchor>(-1);
}

std::int32_t THtmlImport::AnchorNumber(TPlace& place) {
    if (place.number < 0) place.number = nextAnchor_++;
    return place.number;
}

std::string THtmlImport::PlaceNamedBy(std::size_t tagStart) {
    if (places_.empty()) return {};
    THtmlAttrList attr;
    ScanTagAttributes(src_, tagStart + 1, attr);
    for (const char* which : {"ID", "NAME"}) {
        if (!attr.Has(which)) continue;
        std::string name = attr.Get(which);
        if (name.find('&') != std::string::npos) {
            int unmapped = 0;
            name = DecodeHtmlReferences(name, codePage_, unmapped, true);
        }
        const auto place = places_.find(name);
        if (place != places_.end() && !place->second.placed) return name;
    }
    return {};
}

void THtmlImport::PlaceAnchor(const std::string& name) {
    const auto found = places_.find(name);
    if (found == places_.end() || found->second.placed) return;
    TPlace& place = found->second;
    std::unique_ptr<TOKWoggetto> anchor = set_.NewObjectOfKind(shortObj);
    anchor->SetStatus(status::small::Anchor);
    anchor->Rec().Set<rec::small::Reference>(AnchorNumber(place));
    if (ParCount < 0) OpenParagraph(false);
    // An anchor at the start of a list item stays with its number: the
    // item's paragraph still counts as just begun.
    const bool itemStart = itemHeadEnd_ == Out.size();
    if (RegisterAndReference(std::move(anchor))) place.placed = true;
    if (itemStart) itemHeadEnd_ = Out.size();
}

void THtmlImport::UnplacedJumpsToAddresses() {
    // Which of the places other pages jump to this page has.
    if (const auto wanted = Cache->Places.find(PagePath); !PagePath.empty() && wanted != Cache->Places.end()) {
        THtmlImportCache::TPagePlaces& page = wanted->second;
        for (std::size_t i = 0; i < page.names.size(); ++i) {
            const auto place = places_.find(page.names[i]);
            page.placed[i] = place != places_.end() && place->second.placed;
        }
    }
    std::vector<std::tuple<std::string, std::string, TOKWoggetto*>> unplaced;
    for (const auto& [name, place] : places_)
        if (!place.placed && place.link) unplaced.emplace_back(name, place.href, place.link);
    if (unplaced.empty()) return;
    // The source named places it does not have: those links keep the
    // address the source wrote, as any link the import cannot follow.
    std::unordered_map<std::uint32_t, TOKWoggetto*> addresses;
    for (const auto& [name, href, jump] : unplaced) {
        places_.erase(name);
        if (TOKWoggetto* address = ImportLink(href, false)) addresses[std::uint32_t(jump->GetId())] = address;
    }
    TTagScanner scan(Out);
    for (TTagInfo tag; scan.NextRef(tag);)
        if (const auto to = addresses.find(tag.id); to != addresses.end())
            PatchRefId(Out, tag, std::uint32_t(to->second->GetId()));
    for (const auto& [name, href, jump] : unplaced)
        if (addresses.count(std::uint32_t(jump->GetId()))) jump->Release();
}

TOKWoggetto* THtmlImport::JumpWithinPage(const std::string& href, const std::string& name, bool insert) {
    const auto found = places_.find(PercentDecode(name));
    if (found == places_.end()) return nullptr;
    TPlace& place = found->second;
    if (place.href.empty()) place.href = href;  // a place only other pages named so far
    if (!place.link) {
        std::unique_ptr<TOKWoggetto> made = set_.NewObjectOfKind(speclink);
        TObjectRecord& r = made->Rec();
        r.Set<rec::slink::Action>(status::slink::ShowPage);
        r.Set<rec::slink::Anchor>(AnchorNumber(place));
        r.Set<rec::slink::Target>(-1);
        r.Set<rec::slink::TargetKind>(0);
        r.Set<rec::slink::OpenMode>(6);  // within the page that shows it
        r.SetStr<rec::slink::WindowName>("");
        RegisterImported(*made);
        if (made->Registered()) place.link = made.release();
    }
    if (place.link && insert) {
        if (ParCount < 0) OpenParagraph(false);
        WriteReference(*place.link);
        ++OpenLinks;
    }
    return place.link;
}

TOKWoggetto* THtmlImport::ImportLink(std::string href, bool insert, std::string file) {
    href.erase(0, href.find_first_not_of(' '));
    file.erase(0, file.find_first_not_of(' '));
    // A jump to a place of this page: to its anchor, wherever it comes.
    if (href.size() > 1 && href[0] == '#')
        if (TOKWoggetto* jump = JumpWithinPage(href, href.substr(1), insert)) return jump;
    std::string path;
    // A page outside the import root, or one this import does not read, is
    // kept as the address the source wrote.
    if (NamesLocalPage(href)) path = SourceFile(file.empty() ? FileValueOf(href) : file).path;
    const bool local = !path.empty() && (!ImportedFiles || ImportedFiles->count(path));
    TOKWoggetto* link = nullptr;
    // A place of another imported page: its anchor there. A place no link
    // was listed for leads to the page. The page's own file name with a
    // place jumps within the page.
    if (const std::size_t hash = href.find('#'); local && hash != std::string::npos) {
        if (path == PagePath)
            if (TOKWoggetto* jump = JumpWithinPage(href, href.substr(hash + 1), insert)) return jump;
        link = JumpToPlaceOf(path, PercentDecode(href.substr(hash + 1)));
    }
    if (!link && !local) {
        // An equal link of the hypertext is shared, as FindSameObject would
        // find it, without a search through every link for each one.
        THtmlImportCache& cache = *Cache;
        if (!cache.LinksListed) {
            for (std::int32_t i = 0, n = set_.Count(internetLink); i < n; ++i)
                if (TOKWoggetto* o = set_.GetObjectAt(internetLink, i); o && !o->IsFree())
                    cache.Links.Put(o->LinkAddress(), o->GetId(), false);
            cache.LinksListed = true;
        }
        // The slot the table names may have gone to another link since.
        TOKWoggetto* same = cache.Live(cache.Links.Find(href), internetLink);
        if (same && same->LinkAddress() == href) {
            link = same;
        } else {
            std::unique_ptr<TOKWoggetto> made = set_.NewObjectOfKind(internetLink);
            made->SetStatus(status::link::New);
            made->SetLinkAddress(href);
            RegisterImported(*made);
            if (made->Registered()) link = made.release();
            cache.Links.Put(href, link ? link->GetId() : -1, true);
        }
    } else if (!link) {
        link = NewAutoImportLink(path);
    }
    if (link && insert) {
        if (ParCount < 0) OpenParagraph(false);
        WriteReference(*link);
        ++OpenLinks;
    }
    return link;
}

TOKWoggetto* THtmlImport::NewAutoImportLink(const std::string& path) {
    std::unique_ptr<TOKWoggetto> made = set_.NewObjectOfKind(speclink);
    made->Rec().Set<rec::slink::Action>(status::slink::AutoImport);
    made->Rec().Set<rec::slink::Target>(-1);
    // The page is found by the name it was imported under.
    std::string name = path;
    if (ImportedFiles)
        if (const auto listed = ImportedFiles->find(path); listed != ImportedFiles->end()) name = listed->second;
    made->SetMainBlock(std::make_unique<TMemoryStream>(std::move(name)));
    RegisterImported(*made);
    return made->Registered() ? made.release() : nullptr;
}

TOKWoggetto* THtmlImport::JumpToPlaceOf(const std::string& path, const std::string& name) {
    const auto page = Cache->Places.find(path);
    if (page == Cache->Places.end()) return nullptr;
    const auto number = page->second.numbers.find(name);
    if (number == page->second.numbers.end()) return nullptr;
    std::int32_t& jumpId = page->second.jumps[std::size_t(number->second)];
    if (TOKWoggetto* jump = Cache->Live(jumpId, speclink)) return jump;
    jumpId = -1;
    // The jump names the page through an auto-import link, which becomes
    // the page itself once every page is made, as a plain link to it does.
    TOKWoggetto* to = NewAutoImportLink(path);
    if (!to) return nullptr;
    std::unique_ptr<TOKWoggetto> made = set_.NewObjectOfKind(speclink);
    TObjectRecord& r = made->Rec();
    r.Set<rec::slink::Action>(status::slink::ShowPage);
    r.Set<rec::slink::Anchor>(number->second);
    r.Set<rec::slink::Target>(to->GetId());
    // The page's own file, where a plain link to it leads too: as a lone
    // page the export would write each page jumped into a second time.
    r.Set<rec::slink::TargetKind>(1);
    r.Set<rec::slink::OpenMode>(5);  // in the window that shows the link
    r.SetStr<rec::slink::WindowName>("");
    RegisterImported(*made);
    if (!made->Registered()) return nullptr;
    jumpId = made->GetId();
    return made.release();
}

// ---- pictures and image maps -------------------------------------------------------------

TOKWoggetto* THtmlImport::ImportPicture(std::string_view value) {
    // An empty name asks for no picture at all.
    if (value.find_first_not_of(' ') == std::string_view::npos) return nullptr;
    const TSourceFile file = SourceFile(value);
    if (SurveyOutside) {
        // Only looked at: no picture is read.
        NoteOutside(file);
        return nullptr;
    }
    TLeftOutFile left;
    if (file.refusal == TSourceRefusal::None && file.exists && !file.folder) {
        if (TOKWoggetto* picture = set_.AddImageFile(file.path)) return picture;
        left.reason = TLeftOutReason::NotAPicture;
    } else if (file.exists && file.folder) {
        left.reason = TLeftOutReason::Folder;
    } else if (file.refusal == TSourceRefusal::NoFile) {
        left.reason = TLeftOutReason::NoFile;
    } else if (file.refusal == TSourceRefusal::Outside && file.exists) {
        left.reason = TLeftOutReason::Outside;
        left.real = file.real;
    }
    left.value = std::string(value);
    LeftOut.push_back(std::move(left));
    return nullptr;
}

void THtmlImport::NoteOutside(const TSourceFile& file) {
    if (file.refusal != TSourceRefusal::Outside || !file.exists || file.folder) return;
    if (std::find(SurveyOutside->begin(), SurveyOutside->end(), file.real) == SurveyOutside->end())
        SurveyOutside->push_back(file.real);
}

void THtmlImport::ImportImage() {
    if (!Attr.Has("SRC")) return;
    TOKWoggetto* picture = ImportPicture(FileValue("SRC"));
    std::unique_ptr<TOKWoggetto> placement = picture ? set_.AddImmagineNew(picture) : nullptr;
    if (!placement) {
        // A picture that cannot be had leaves its alternative text, as a
        // browser shows it.
        const std::string alt = Attr.Get("ALT");
        if (alt.empty()) return;
        if (ParCount < 0) OpenParagraph(false);
        for (char c : alt) AppendTextChar(static_cast<unsigned char>(c) < 32 ? ' ' : c);
        // The text goes on after it as after any word: a blank that follows
        // is kept.
        ParCount += static_cast<int>(alt.size());
        LastBlank = static_cast<unsigned char>(alt.back()) <= ' ';
        NbspToggle = true;
        return;
    }
    TObjectRecord& r = placement->Rec();
    if (Attr.Has("WIDTH")) r.Set<rec::pimg::Width>(Clamp16(Attr.GetInt("WIDTH", 100)));
    if (Attr.Has("HEIGHT")) r.Set<rec::pimg::Height>(Clamp16(Attr.GetInt("HEIGHT", 100)));
    if (Attr.Has("LOWSRC"))
        if (TOKWoggetto* lowPicture = ImportPicture(FileValue("LOWSRC")))
            r.Set<rec::pimg::LowResPicture>(lowPicture->Index());
    std::string map;
    if (Attr.Has("USEMAP")) {
        map = Attr.Get("USEMAP");
        if (!map.empty() && map[0] == '#') map.erase(0, 1);
        map = LowerText(map);
    }
    if (Attr.Has("ALT")) r.SetStr<rec::pimg::AltText>(Attr.Get("ALT").substr(0, 32));
    static constexpr std::string_view aligns[] = {"left", "right", "center", "top", "middle", "bottom"};
    const std::string align = LowerText(Attr.Get("ALIGN"));
    for (std::uint8_t k = 0; k < 6; ++k)
        if (align == aligns[k]) r.Set<rec::pimg::Alignment>(k);
    r.Set<rec::pimg::Byte14>(0);
    TOKWoggetto* placed = RegisterAndReference(std::move(placement));
    if (!placed || map.empty()) return;
    const auto known = std::find_if(ImageMaps.begin(), ImageMaps.end(), [&](const auto& m) { return m.first == map; });
    if (known != ImageMaps.end()) {
        std::memcpy(placed->Rec().data() + rec::pimg::ZonesOffset, known->second.data(), MapBytes);
    } else {
        // Pages often define the map after the picture: it is applied when read.
        PendingMaps.emplace_back(map, placed);
    }
}

void THtmlImport::ImportImageMap(std::size_t tagStart) {
    if (!Attr.Has("NAME")) return;  // its content is read as ordinary text and tags
    const std::string name = LowerText(Attr.Get("NAME"));
    std::string zones(MapBytes, '\xff');
    int count = 0;
    std::size_t p = tagStart + 1;
    THtmlAttrList area;
    while (p < Source().size() && At(p) != '\0') {
        if (At(p) != '<' || !StartsTag(p)) {
            ++p;
            continue;
        }
        if (At(p + 1) == '/' && NameIs(p + 2, "map", false)) break;
        if (NameIs(p + 1, "area", false) && count < rec::zone::Count) {
            // Read as every tag is, so that HREF names its file as the page wrote it.
            const THtmlAttrList keep = Attr;
            ReadAttributes(p);
            area = Attr;
            const std::size_t z = rec::zone::Bytes * std::size_t(count);
            std::int32_t linkId = -1;
            if (area.Has("HREF"))
                if (TOKWoggetto* link = ImportLink(area.Get("HREF"), false, FileValue("HREF"))) linkId = link->GetId();
            Attr = keep;
            PutI32(zones, z + rec::zone::Link, linkId);
            int left = count * 10, top = 0, width = 20, height = 20;
            const std::string shape = LowerText(area.Get("SHAPE"));
            if (!area.Has("SHAPE") || shape == "rect") {
                const std::string coords = area.Get("COORDS");
                const std::size_t c1 = coords.find(',');
                const std::size_t c2 = c1 == std::string::npos ? c1 : coords.find(',', c1 + 1);
                left = DigitsToInt(coords.substr(0, c1), 0);
                if (c1 != std::string::npos)
                    top = DigitsToInt(coords.substr(c1 + 1, c2 - (c1 + 1)), 0);
                else
                    top = 0;
                const std::size_t c3 = c2 == std::string::npos ? c2 : coords.find(',', c2 + 1);
                if (c3 != std::string::npos) {
                    const int x2 = DigitsToInt(coords.substr(c2 + 1, c3 - (c2 + 1)), 0);
                    const int y2 = DigitsToInt(coords.substr(c3 + 1), 0);
                    width = std::max(x2 - left, 5);
                    height = std::max(y2 - top, 5);
                }
            }
            PutI16(zones, z + rec::zone::Left, Clamp16(left));
            PutI16(zones, z + rec::zone::Top, Clamp16(top));
            PutI16(zones, z + rec::zone::Width, Clamp16(width));
            PutI16(zones, z + rec::zone::Height, Clamp16(height));
            ++count;  // areas past the zone table are read over
        }
        const std::size_t gt = TagEnd(p + 1);
        p = gt == std::string::npos ? Source().size() : gt + 1;
    }
    SetPos(std::min(p, Source().size()));
    for (auto it = PendingMaps.begin(); it != PendingMaps.end();) {
        if (it->first == name) {
            if (!it->second->IsFree())
                std::memcpy(it->second->Rec().data() + rec::pimg::ZonesOffset, zones.data(), MapBytes);
            it = PendingMaps.erase(it);
        } else {
            ++it;
        }
    }
    ImageMaps.emplace_back(name, std::move(zones));
}

// ---- forms ---------------------------------------------------------------------------------

void THtmlImport::ImportForm() {
    std::unique_ptr<TOKWoggetto> form = set_.NewObjectOfKind(inizioForm);
    TObjectRecord& r = form->Rec();
    const std::string method = LowerText(Attr.Get("METHOD"));
    if (!Attr.Has("METHOD") || method == "post")
        r.Set<rec::form::Method>(status::form::Post);
    else if (method == "get")
        r.Set<rec::form::Method>(status::form::Get);
    // Both kept whole, however long: a form cut short posts elsewhere.
    const std::string action = Attr.Get("ACTION");
    if (LowerText(action).starts_with("mailto:")) r.Set<rec::form::Method>(status::form::Mail);
    r.Set<rec::form::HasEncoding>(Attr.Has("ENCTYPE") ? 1 : 0);
    form->SetFormValues(action, Attr.Has("ENCTYPE") ? Attr.Get("ENCTYPE") : std::string());
    RegisterAndReference(std::move(form));
}

void THtmlImport::ImportInput() {
    const std::string type = LowerText(Attr.Get("TYPE"));
    int element = 0, button = 0;
    if (!Attr.Has("TYPE") || type == "edit" || type == "text" || type == "int")
        element = 1;
    else if (type == "password")
        element = 2;
    else if (type == "file")
        element = 3;
    else if (type == "hidden")
        element = 5;
    else if (type == "radio")
        element = 6;
    else if (type == "checkbox")
        element = 7;
    else if (type == "submit")
        button = 1;
    else if (type == "reset")
        button = 3;
    else if (type == "image")
        button = 2;
    else
        return;  // buttons of scripts and unknown types make nothing
    const std::string name = Attr.Get("NAME").substr(0, 79);
    std::string value = Attr.Get("VALUE").substr(0, 79);
    if (element) {
        std::unique_ptr<TOKWoggetto> field = set_.NewObjectOfKind(inputStat);
        TObjectRecord& r = field->Rec();
        r.Set<rec::field::Element>(static_cast<std::uint8_t>(element));
        r.SetStr<rec::field::Name>(name);
        r.SetStr<rec::field::Value>(value);
        r.Set<rec::field::FieldSize>(ClampByte(Attr.GetInt("SIZE", 20)));
        r.Set<rec::field::Checked>(Attr.Has("CHECKED") ? 1 : 0);
        RegisterAndReference(std::move(field));
        return;
    }
    std::unique_ptr<TOKWoggetto> made = set_.NewObjectOfKind(bottoneCGI);
    TObjectRecord& r = made->Rec();
    r.Set<rec::button::Type>(static_cast<std::uint8_t>(button));
    if (value.empty() && button == 1) value = "Submit";
    if (value.empty() && button == 3) value = "Reset";
    r.SetStr<rec::button::Name>(name);
    r.SetStr<rec::button::Caption>(value);
    if (button == 2) {
        if (TOKWoggetto* picture = ImportPicture(FileValue("SRC"))) r.Set<rec::button::Image>(picture->Index());
        if (Attr.Has("WIDTH")) r.Set<rec::button::Width>(Clamp16(Attr.GetInt("WIDTH", 100)));
        if (Attr.Has("HEIGHT")) r.Set<rec::button::Height>(Clamp16(Attr.GetInt("HEIGHT", 100)));
    }
    RegisterAndReference(std::move(made));
}

void THtmlImport::ImportSelect(std::size_t tagStart) {
    std::unique_ptr<TOKWoggetto> field = set_.NewObjectOfKind(inputStat);
    TObjectRecord& r = field->Rec();
    r.SetStr<rec::field::Name>(Attr.Get("NAME").substr(0, 79));
    r.Set<rec::field::Multiple>(Attr.Has("MULTIPLE") ? 1 : 0);
    const int size = Attr.GetInt("SIZE", 1);
    // A list box shows SIZE rows; a combo box reads the byte as its width in
    // characters, where 0 gives the usual width (1 would make it one character wide).
    r.Set<rec::field::FieldSize>(size == 1 ? 0 : ClampByte(size));
    r.Set<rec::field::Element>(size == 1 ? 9 : 8);

    // The options' texts and values as a browser shows and sends them
    // (references decoded, every character kept); the export writes them
    // back escaped. A field of the block ends at LF, so white space,
    // which the text shows as one blank anyway, is blanks.
    const auto oneLine = [](std::string text) {
        std::replace_if(
            text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\r' || ch == '\t' || ch == '\f'; },
            ' ');
        return text;
    };
    const auto shownText = [&](const std::string& raw) {
        std::string text;
        for (char ch : oneLine(DecodeHtmlReferences(raw, codePage_, Unmapped, false)))
            if (static_cast<unsigned char>(ch) > 32 || (ch == ' ' && !text.empty() && text.back() != ' ')) text += ch;
        if (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    std::string data;
    int count = 0;
    bool pending = false;
    std::string display, valueLine, markLine;
    const auto writeOption = [&] {
        if (!pending) return;
        data += shownText(display);
        data += '\n';
        data += valueLine;
        data += markLine;
        pending = false;
    };
    THtmlAttrList option;
    std::size_t p = tagStart + 1;
    while (p < Source().size() && At(p) != '\0') {
        const char c = At(p);
        if (c != '<' || !StartsTag(p)) {
            if (pending) display += c;
            ++p;
            continue;
        }
        if (NameIs(p + 1, "option", false)) {
            writeOption();
            if (count < MaxImportOptions) {
                ++count;
                ScanTagAttributes(Source(), p + 1, option);
                DecodeAttributeValues(option);
                valueLine = oneLine(option.Get("VALUE")) + "\n";
                markLine = option.Has("SELECTED") ? "X\n" : "\n";
                display.clear();
                pending = true;
            }
        } else if (At(p + 1) == '/' && Lower(At(p + 2)) == 's') {
            if (NameIs(p + 2, "select", false)) {
                writeOption();
                break;
            }
        } else if (At(p + 1) == '/' || Lower(At(p + 1)) != 'o') {
            writeOption();
        }
        const std::size_t gt = TagEnd(p + 1);
        p = gt == std::string::npos ? Source().size() : gt + 1;
    }
    writeOption();
    SetPos(std::min(p, Source().size()));
    r.Set<rec::field::Rows>(static_cast<std::uint8_t>(count));
    field->SetMainBlock(std::make_unique<TMemoryStream>(std::move(data)));
    RegisterAndReference(std::move(field));
}

void THtmlImport::ImportTextArea(std::size_t tagStart) {
    std::unique_ptr<TOKWoggetto> field = set_.NewObjectOfKind(inputStat);
    TObjectRecord& r = field->Rec();
    r.Set<rec::field::Element>(status::field::TextArea);
    r.Set<rec::field::Rows>(ClampByte(Attr.GetInt("ROWS", 8)));
    r.Set<rec::field::Columns>(ClampByte(Attr.GetInt("COLS", 40)));
    r.SetStr<rec::field::Name>(Attr.Get("NAME").substr(0, 79));
    std::string text;
    const std::size_t gt = TagEnd(tagStart);
    std::size_t p = gt == std::string::npos ? Source().size() : gt + 1;
    // The line end right after the start tag is no part of the value (a
    // browser drops it, and the export writes one there).
    if (p < Source().size() && At(p) == '\r') ++p;
    if (p < Source().size() && At(p) == '\n' && (p == gt + 1 || At(p - 1) == '\r')) ++p;
    // A browser reads no tag inside a text area: its text ends at the first
    // "</textarea" (or the page's end), whatever a "<" inside seems to open.
    const std::size_t areaEnd = p < Source().size() ? FindAhead("</textarea", p) : std::string::npos;
    const std::size_t end = areaEnd == std::string::npos ? Source().size() : areaEnd;
    while (p < end) {
        const char c = At(p);
        if (c == '<' && StartsTag(p)) {
            // What reads as a tag is left out, as the export leaves the
            // area's text without markup; never past the area's end.
            const std::size_t close = TagEnd(p + 1);
            p = close == std::string::npos || close >= end ? end : close + 1;
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        if (b == '\t' || b == '\n' || b == '\r' || b >= 32) text += c;
        ++p;
    }
    SetPos(std::min(p, Source().size()));
    field->SetMainBlock(std::make_unique<TMemoryStream>(TextAreaBlock(text)));
    RegisterAndReference(std::move(field));
}

void THtmlImport::ImportEmbed(std::size_t tagStart) {
    std::unique_ptr<TOKWoggetto> media = set_.NewObjectOfKind(multiMedia);
    media->SetStatus(status::media::Embedded);
    std::string text;
    const std::size_t gt = TagEnd(tagStart);
    const std::size_t from = gt == std::string::npos ? Source().size() : gt + 1;
    // EMBED has no end tag in most pages: without one nothing after it is
    // taken, or the rest of the page would vanish into the object.
    std::size_t end = from < Source().size() ? FindAhead("</embed", from) : std::string::npos;
    // An end tag behind another EMBED belongs to that one.
    if (end != std::string::npos && FindAhead("<embed", from) < end) end = std::string::npos;
    if (end != std::string::npos) {
        for (std::size_t p = from; p < end;) {
            if (At(p) == '<' && StartsTag(p)) {
                const std::size_t close = TagEnd(p + 1);
                p = close == std::string::npos || close > end ? end : close + 1;
                continue;
            }
            text += At(p);
            ++p;
        }
        SetPos(end);
    }
    std::string block(4, '\0');
    block += text;
    media->SetSecondBlock(std::make_unique<TMemoryStream>(std::move(block)));
    RegisterAndReference(std::move(media));
}

// ---- scripts and comments ---------------------------------------------------------------------

void THtmlImport::AddCommentObject(std::size_t start, std::size_t end, std::string_view head, std::uint8_t status) {
    start = std::min(start, Source().size());
    end = std::clamp(end, start, Source().size());
    const std::string_view text = std::string_view(Source()).substr(start, end - start);
    std::unique_ptr<TOKWoggetto> object = set_.NewObjectOfKind(shortObj);
    object->SetStatus(status);
    if (status == status::small::Comment) {
        std::string block(head);
        block += text;
        object->SetMainBlock(std::make_unique<TMemoryStream>(std::move(block)));
        object->Rec().Set<rec::small::Imported>(1);
    } else {
        std::string block(4, '\0');
        block += text;
        object->SetSecondBlock(std::make_unique<TMemoryStream>(std::move(block)));
    }
    RegisterAndReference(std::move(object));
}

void THtmlImport::CloseScript(std::size_t endPos) {
    if (BodyScriptStart() == std::string::npos) return;
    AddCommentObject(BodyScriptStart(), endPos == std::string::npos ? Pos() : endPos + 1, "", 11);
}

std::size_t THtmlImport::CommentEnd(std::size_t tagStart, std::size_t& textStart, std::size_t& textEnd) {
    textStart = std::min(tagStart + 2, Source().size());
    if (At(tagStart + 2) == '-' && At(tagStart + 3) == '-') {
        textStart = std::min(tagStart + 4, Source().size());
        // "<!-->" and "<!--->" end where they begin.
        if (At(textStart) == '>' || (At(textStart) == '-' && At(textStart + 1) == '>')) {
            textEnd = textStart;
            return At(textStart) == '>' ? textStart : textStart + 1;
        }
        const std::size_t close = FindAhead("-->", textStart);
        const std::size_t bang = FindAhead("--!>", textStart);
        if (close != std::string::npos || bang != std::string::npos) {
            textEnd = std::min(close, bang);
            return textEnd + (textEnd == close ? 2 : 3);
        }
    }
    const std::size_t gt = Find('>', textStart);
    textEnd = gt == std::string::npos ? Source().size() : gt;
    return gt;
}

void THtmlImport::ImportComment(std::size_t tagStart) {
    std::size_t start = 0, end = 0;
    const std::size_t gt = CommentEnd(tagStart, start, end);
    if (gt == std::string::npos) return;  // the translation ends at the open tag
    AddCommentObject(start, end, ImportedCommentHead, 10);
    SetPos(gt);  // the ">" the translator steps past
}

}  // namespace tavora
