// The naming rule of generated sites and the name table of one export.
#include <QString>
#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "convert/uOKWhtmlText.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWlinks.h"
#include "document/uOKWset.h"
#include "foundation/CodePage.h"
#include "foundation/u3Utils.h"
#include "foundation/uSafePath.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// Null counts as not live, so the loops below can hand over what GetObjectAt returned without a
// check of their own.
bool Live(const TOKWoggetto* object) { return object && !object->IsFree(); }

// Characters of the prefix kept in file names.
constexpr std::size_t MaxPrefixChars = 64;
// Longest extension kept in a generated name.
constexpr std::size_t MaxExtensionBytes = 16;

// Record and option text is held as bytes of the document's code page, while file names are built
// in UTF-8. Without a set the default code page is assumed.
std::string Utf8Of(TOKWset* set, std::string_view bytes) {
    const int codePage = set ? DocumentCodePage(*set) : DefaultCodePage;
    return ToUtf8(ToUnicode(bytes, codePage));
}

// Case-insensitive key of a UTF-8 name.
std::string FoldKey(const std::string& utf8) {
    // Plain ASCII folds to its lower case; only other text needs Unicode's rules.
    if (std::all_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return LowerAZ(utf8);
    return ToUtf8(FromUtf8(utf8).toCaseFolded());
}

// The lower-cased extension of an archived name, "" when it has none or it
// would not make a plain file name.
std::string ArchivedExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    // A dot inside a folder name starts no extension: in "a.b/c" the dot is at 1 and the separator
    // at 3, so the result is "".
    const std::size_t sep = name.find_last_of("/\\:");
    if (sep != std::string::npos && sep > dot) return {};
    std::string ext = LowerAZ(name.substr(dot));
    // The limit counts the dot too. A longer extension is dropped whole, since a cut one would
    // name a different type.
    if (ext.size() > MaxExtensionBytes) return {};
    for (char ch : ext) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // One unfit character rejects the whole extension. What passes is plain ASCII, so callers
        // can append it to UTF-8 text or to code page bytes without converting it.
        if (c <= 32 || c >= 127 || ch == '"' || ch == '*' || ch == '?' || ch == '<' || ch == '>' || ch == '|')
            return {};
    }
    return ext;
}

bool IsCover(const TOKWoggetto& page) {
    TOKWset* set = page.Hypertext();
    return set && set->GetCoverPage() == page.Index();
}

bool CoverAsIndexFlag(const TOKWoggetto& page) {
    TOKWset* set = page.Hypertext();
    return set && set->Header().Byte(hdr::CoverAsIndex) != 0;
}

// The letter keeps the names of one page apart: its wmPage and wmVariant files share prefix and
// index and differ only here.
char ModeLetter(TWriterMode mode) { return mode == wmVariant ? '-' : mode == wmData ? '=' : '_'; }

// Images keep their archived name only when origName is set. Files also keep it when their last
// extension starts with ".cla" or ".mov", in any letter case: "Clock.CLASS" gives the tail
// ".class", which matches.
bool KeepsArchivedName(const TOKWoggetto& object, bool origName) {
    if (origName) return true;
    if (object.Kind() != genLink) return false;
    const std::string ext = LowerAZ(object.GetFileName());
    const std::size_t dot = ext.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string tail = ext.substr(dot);
    return tail.find(".cla") != std::string::npos || tail.find(".mov") != std::string::npos;
}

std::string Describe(const TOKWoggetto& object) {
    switch (object.Kind()) {
        case testoHtml: return "page " + std::to_string(object.Index());
        case immagine: return "image " + std::to_string(object.Index());
        case genLink: return "file " + std::to_string(object.Index());
        default: return "object " + std::to_string(object.Index());
    }
}

}  // namespace

// ---- the rule -----------------------------------------------------------------------

std::string TOKWtoHtml::FilePrefix() {
    // The length is cut on the bytes before conversion, so the UTF-8 result can be longer than
    // MaxPrefixChars. Separators and control characters become "_" so that the prefix cannot add a
    // folder to the name.
    std::string prefix = GetExpPrefix();
    if (prefix.size() > MaxPrefixChars) prefix.resize(MaxPrefixChars);
    for (char& ch : prefix) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127 || ch == '/' || ch == '\\' || ch == ':') ch = '_';
    }
    // Every generated name starts with the prefix: a leading dot would make
    // them all hidden files, which listings and web servers leave out.
    prefix.erase(0, prefix.find_first_not_of('.'));
    // A prefix made only of dots is empty by now, because find_first_not_of gives npos and erase
    // then removes everything. Generated names still begin with the mode letter, "_i" or "_g".
    return Utf8Of(LinkedOKWset(), prefix);
}

std::string TOKWtoHtml::ImagesFolder() {
    // The result is either empty or ends with "/", so callers simply put it in front of a file
    // name.
    if (!ExpSepImage) return {};
    std::string folder;
    const std::string images = Utf8Of(LinkedOKWset(), ExpImages);
    if (!SafeRelativeName(images, &folder)) folder = "images";
    return folder + "/";
}

// Works out prefix and folder again on each call. The table builder uses the overload below
// instead, with values it computed once.
std::string TOKWtoHtml::GeneratedName(const TOKWoggetto& object, TWriterMode mode) {
    // Pages go into the export folder itself, images and files into the images folder.
    return GeneratedName(object, mode, FilePrefix(), object.Kind() == testoHtml ? std::string() : ImagesFolder());
}

std::string TOKWtoHtml::GeneratedName(const TOKWoggetto& object, TWriterMode mode, const std::string& prefix,
                                      const std::string& imagesFolder) {
    // ExpTipoExt comes from stored option text and can be any integer; one outside the list
    // selects the first extension.
    const std::size_t extIndex = ExpTipoExt >= 0 && std::size_t(ExpTipoExt) < PageExtensions.size() ? ExpTipoExt : 0;
    const std::string hex = IntToHexLower(static_cast<std::uint32_t>(object.Index()), 6);
    switch (object.Kind()) {
        case testoHtml:
            // With the prefix "site" the cover page becomes "site_index" plus the extension, and
            // "site-index" in variant mode. Other pages carry their index in hex.
            return prefix + ModeLetter(mode) + (IsCover(object) ? std::string("index") : hex) +
                   std::string(PageExtensions[extIndex]);
        // The letters "i" and "g" are not hex digits, so images, files and pages with equal
        // indexes get different names even when all share one folder.
        case immagine: return imagesFolder + prefix + "_i" + hex + ArchivedExtension(object.GetFileName());
        case genLink: return imagesFolder + prefix + "_g" + hex + ArchivedExtension(object.GetFileName());
        default: return {};
    }
}

// The alias is returned in the document's code page; ChosenName and ChosenRedirect convert it to
// UTF-8.
std::string TOKWtoHtml::PageAliasName(const TOKWoggetto* object) const {
    if (!Live(object) || object->Kind() != testoHtml) return {};
    const std::uint8_t length = object->Rec().Byte(rec::page::ExportName::offset);
    // The first byte of the field is the length of the name; 0 and 255 both count as no alias.
    if (length == 0 || length == 255) return {};
    std::string alias = UnderscoreUnsafe(object->Rec().GetStr<rec::page::ExportName>());
    // An alias cut short where it was stored lost its extension: the page
    // gets the export's page extension, so that web servers serve it as HTML.
    if (ArchivedExtension(alias).empty()) {
        const std::size_t extIndex =
            ExpTipoExt >= 0 && std::size_t(ExpTipoExt) < PageExtensions.size() ? ExpTipoExt : 0;
        alias += std::string(PageExtensions[extIndex]);
    }
    return alias;
}

// The name the document chooses for a page (mode 0), an image or a file;
// "" when it chooses none.
std::string TOKWtoHtml::ChosenName(const TOKWoggetto& object) {
    TOKWset* set = object.Hypertext();
    switch (object.Kind()) {
        case testoHtml: {
            // This goes before the alias and does not depend on ExpOrigHtml. It returns even when
            // the "index" option is empty, so the alias is then not tried and the page keeps its
            // generated name.
            if (IsCover(object) && CoverAsIndexFlag(object) && set) return Utf8Of(set, set->GetSiteOption("index"));
            const std::string alias = PageAliasName(&object);
            // Without ExpOrigHtml the alias does not name the page itself; ChosenRedirect offers
            // it for a redirect page instead.
            return ExpOrigHtml && !alias.empty() ? Utf8Of(set, alias) : std::string();
        }
        case immagine:
        case genLink:
            if (!KeepsArchivedName(object, ExpOrigName)) return {};
            // The images folder is put in front so that kept names land beside the generated ones.
            return ImagesFolder() + Utf8Of(set, object.GetFileName());
        default: return {};
    }
}

// With ExpOrigHtml the alias already is the page's own name, so no redirect is wanted. Otherwise
// the alias comes first, and a cover page without one offers its generated index name, which leads
// visitors on to the name taken from the "index" option.
std::string TOKWtoHtml::ChosenRedirect(const TOKWoggetto& page) {
    if (ExpOrigHtml) return {};
    const std::string alias = PageAliasName(&page);
    if (!alias.empty()) return Utf8Of(page.Hypertext(), alias);
    if (IsCover(page) && CoverAsIndexFlag(page)) return GeneratedName(page, wmPage);
    return {};
}

// ---- the table ----------------------------------------------------------------------

// Builds the table: fixed names, then every generated name, then the names
// documents choose, pages before images before files, each kind by index.
class TNameTableBuilder {
public:
    explicit TNameTableBuilder(TOKWtoHtml& owner) : owner_(owner) {}

    void Run() {
        TOKWset* set = owner_.LinkedOKWset();
        // Cleared before the check for a set, so that a converter without a hypertext ends with an
        // empty table and not with the names of an earlier one.
        owner_.names_.clear();
        owner_.nameReport_.clear();
        if (!set) return;
        // Fixed names have no owning object, so a document name equal to one of them is refused as
        // taken.
        Reserve(SearchPageName, nullptr, 0);
        Reserve(owner_.StyleSheetName(), nullptr, 0);
        Reserve(owner_.ScriptFileName(), nullptr, 0);
        const TOggettiHel kinds[] = {testoHtml, immagine, genLink};
        owner_.names_.reserve(
            static_cast<std::size_t>(set->Count(testoHtml) + set->Count(immagine) + set->Count(genLink)));
        // The same for every name of the table.
        const std::string prefix = owner_.FilePrefix();
        const std::string imagesFolder = owner_.ImagesFolder();
        // Every generated name is reserved before any document name is looked at. Otherwise a
        // chosen name could occupy the name another object falls back on when its own choice is
        // refused.
        for (TOggettiHel kind : kinds)
            for (std::int32_t i = 0; i < set->Count(kind); ++i) {
                TOKWoggetto* object = set->GetObjectAt(kind, i);
                if (!Live(object)) continue;
                TOKWtoHtml::TNames& names = owner_.names_[object->GetId()];
                names.Page = owner_.GeneratedName(*object, wmPage, prefix, imagesFolder);
                Reserve(names.Page, object, wmPage);
                if (kind == testoHtml) {
                    names.Variant = owner_.GeneratedName(*object, wmVariant, prefix, imagesFolder);
                    Reserve(names.Variant, object, wmVariant);
                }
            }
        // The first to ask wins: of two images both archived as "logo.gif" the one with the lower
        // index gets the name, the other keeps its generated name and is reported.
        for (TOggettiHel kind : kinds)
            for (std::int32_t i = 0; i < set->Count(kind); ++i) {
                TOKWoggetto* object = set->GetObjectAt(kind, i);
                if (Live(object)) Choose(*object);
            }
        // Redirects come last because ChooseRedirect compares with the final name of the page,
        // which the loop above settles.
        for (std::int32_t i = 0; i < set->Count(testoHtml); ++i) {
            TOKWoggetto* page = set->GetObjectAt(testoHtml, i);
            if (Live(page)) ChooseRedirect(*page);
        }
    }

private:
    struct TOwner {
        const TOKWoggetto* object = nullptr;
        int mode = 0;
    };

    void Reserve(const std::string& name, const TOKWoggetto* object, int mode) {
        // emplace keeps the first owner when the key is already there, so reserving a name again
        // never moves it to another object.
        if (!name.empty()) taken_.emplace(FoldKey(name), TOwner{object, mode});
    }
    // Whose name it is: nullptr object for free names (or fixed ones).
    const TOwner* Owner(const std::string& name) const {
        // Names are compared folded: "Logo.GIF" and "logo.gif" count as one, as they would be one
        // file where the file system ignores case.
        auto it = taken_.find(FoldKey(name));
        return it == taken_.end() ? nullptr : &it->second;
    }
    void Report(const TOKWoggetto& object, const std::string& chosen, const char* why, const std::string& used) {
        owner_.nameReport_.push_back(
            "The name \"" + chosen + "\" of " + Describe(object) + " " + why +
            (used.empty() ? std::string("; it gets none") : "; it is written as \"" + used + "\""));
    }

    void Choose(const TOKWoggetto& object) {
        const std::string chosen = owner_.ChosenName(object);
        if (chosen.empty()) return;
        TOKWtoHtml::TNames& names = owner_.names_[object.GetId()];
        std::string safe;
        // Pages stay in the export folder itself: their links are relative to it.
        const bool pageName = object.Kind() == testoHtml;
        if (!SafeRelativeName(chosen, &safe) || (pageName && safe.find('/') != std::string::npos)) {
            Report(object, chosen, "is not a plain file name", names.Page);
            return;
        }
        const TOwner* owner = Owner(safe);
        // An object may choose the very name generated for it; any other existing owner blocks the
        // choice.
        if (owner && !(owner->object == &object && owner->mode == wmPage)) {
            Report(object, chosen, "is taken", names.Page);
            return;
        }
        // The generated name stays reserved for this object though it is no longer used.
        // ChooseRedirect relies on that entry to hand the name to the page's redirect.
        names.Page = safe;
        Reserve(safe, &object, wmPage);
    }

    void ChooseRedirect(const TOKWoggetto& page) {
        const std::string chosen = owner_.ChosenRedirect(page);
        if (chosen.empty()) return;
        TOKWtoHtml::TNames& names = owner_.names_[page.GetId()];
        std::string safe;
        if (!SafeRelativeName(chosen, &safe) || safe.find('/') != std::string::npos) {
            Report(page, chosen, "is not a plain file name for a redirect page", {});
            return;
        }
        // A redirect may take only the page's own unused generated name.
        const TOwner* owner = Owner(safe);
        // Example: a cover page generated as "site_index" plus extension was renamed by the
        // "index" option. The old name still belongs to the page but differs from names.Page, so
        // the redirect may have it.
        const bool ownUnused =
            owner && owner->object == &page && owner->mode == wmPage && FoldKey(names.Page) != FoldKey(safe);
        if (owner && !ownUnused) {
            // The page itself already has the name: nothing to redirect.
            if (FoldKey(names.Page) != FoldKey(safe)) Report(page, chosen, "is taken for a redirect page", {});
            return;
        }
        names.Redirect = safe;
        // For a free name this blocks later pages. For the page's own unused name the existing
        // entry simply stays.
        Reserve(safe, &page, 3);
    }

    TOKWtoHtml& owner_;
    std::unordered_map<std::string, TOwner> taken_;
};

// The flag is set even when no hypertext is linked and the table is empty, so it tells that the
// table was built, not that it holds names.
void TOKWtoHtml::BuildNameTable() {
    TNameTableBuilder(*this).Run();
    tableBuilt_ = true;
}

// nameReport_ is left alone, so the refused names can still be read after the table is gone; the
// next build clears it.
void TOKWtoHtml::ClearNameTable() {
    names_.clear();
    tableBuilt_ = false;
}

// Scopes can be nested: only the one that found no table builds it and clears it again, so an
// inner scope leaves the outer one's table in place. The converter must outlive the scope.
TNameTableScope::TNameTableScope(TOKWtoHtml& converter) : converter_(converter) {
    if (!converter_.HasNameTable()) {
        converter_.BuildNameTable();
        owns_ = true;
    }
}

TNameTableScope::~TNameTableScope() {
    if (owns_) converter_.ClearNameTable();
}

const TOKWtoHtml::TNames* TOKWtoHtml::FindNames(const TOKWoggetto& object) {
    // The table is keyed by id and holds the linked hypertext only; an object from elsewhere could
    // share an id and get a stranger's name. The returned pointer is valid until the table is
    // cleared or rebuilt.
    if (!object.Registered() || object.Hypertext() != LinkedOKWset()) return nullptr;
    auto it = names_.find(object.GetId());
    return it == names_.end() ? nullptr : &it->second;
}

// ---- names asked for ------------------------------------------------------------------

std::string TOKWtoHtml::LinkAddressName(const TOKWoggetto& link) {
    // Only "&" is replaced, also where it already begins an entity: "&amp;" becomes "&#38;amp;".
    std::string out;
    for (char ch : LinkAddress(link)) {
        if (ch == '&')
            out += "&#38;";
        else
            out += ch;
    }
    return out;
}

std::string TOKWtoHtml::LinkAddress(const TOKWoggetto& link) {
    std::string address = link.LinkAddress();
    TOKWset* set = link.Hypertext() ? link.Hypertext() : LinkedOKWset();
    std::string file;
    bool self = false;
    std::int32_t page = -1;
    // Only a link that names another hypertext's file is rewritten to that hypertext's page; other
    // addresses keep their text up to the last step.
    if (set && set->ParseHypertextLink(address, file, self, page) && !file.empty()) {
        namespace fs = std::filesystem;
        const std::size_t extIndex =
            ExpTipoExt >= 0 && std::size_t(ExpTipoExt) < PageExtensions.size() ? ExpTipoExt : 0;
        std::string folder;
        const fs::path target = fs::path(BackslashesToSlashes(file)).parent_path();
        const fs::path own = fs::path(BackslashesToSlashes(set->OKWFileName)).parent_path();
        if (!own.empty() && target.lexically_normal() != own.lexically_normal()) {
            // The paths are compared as text, without touching the disk. From "/docs/a" to
            // "/docs/b" the folder is "../b/". The result is empty when no relative path exists,
            // as between two drives, and the target's full folder is used then.
            const fs::path relative = target.lexically_relative(own);
            folder = (relative.empty() ? target : relative).generic_string() + "/";
        }
        address =
            BackslashesToSlashes(folder + OtherHypertextPageName(file, page, std::string(PageExtensions[extIndex])));
    }
    return EncodeAddressControls(address);
}

std::string TOKWtoHtml::PageFileName(const TOKWoggetto* object, TWriterMode mode) {
    if (!object) return {};
    switch (object->Kind()) {
        case internetLink: return LinkAddressName(*object);
        case immagineNew: {
            const TOKWoggetto* image = object->GetImage();
            // The comparison with the object itself keeps a self-reference from recursing without
            // end.
            return image && image != object ? PageFileName(image, mode) : std::string();
        }
        case testoHtml:
        case immagine:
        case genLink: break;
        default: return {};
    }
    // Builds a table for this one call, and the repeated call then finds tableBuilt_ set. As that
    // covers the whole hypertext each time, code asking for many names should hold a
    // TNameTableScope around them.
    if (!tableBuilt_ && object->Registered() && object->Hypertext() == LinkedOKWset() && LinkedOKWset()) {
        TNameTableScope scope(*this);
        return PageFileName(object, mode);
    }
    if (const TNames* names = FindNames(*object)) {
        if (object->Kind() == testoHtml && mode == wmVariant) return names->Variant;
        if (object->Kind() != testoHtml || mode == wmPage) return names->Page;
    }
    // Reached for objects outside the table and for pages in modes the table does not store, such
    // as wmData.
    return GeneratedName(*object, mode);
}

std::string TOKWtoHtml::PageHref(const TOKWoggetto* object, TWriterMode mode) {
    if (!object) return {};
    // Takes LinkAddress and not LinkAddressName, whose "&" is already replaced and would be
    // encoded a second time here.
    if (object->Kind() == internetLink) return EncodeHtmlValue(LinkAddress(*object));
    return EncodeHrefPath(PageFileName(object, mode));
}

std::string TOKWtoHtml::RedirectFileName(const TOKWoggetto* page) {
    if (!Live(page) || page->Kind() != testoHtml || ExpOrigHtml) return {};
    // Redirect names exist only in the table, so there is no generated name to fall back on: an
    // object without an entry gets "".
    if (!tableBuilt_ && page->Registered() && page->Hypertext() == LinkedOKWset() && LinkedOKWset()) {
        TNameTableScope scope(*this);
        return RedirectFileName(page);
    }
    const TNames* names = FindNames(*page);
    return names ? names->Redirect : std::string();
}

std::string TOKWtoHtml::ExportTarget(const std::string& name) { return SafeJoin(ExportPath(), name, true); }

std::string TFramePageNamer::PageFileName(TOKWoggetto& page) {
    if (linked_) AddOnce(*linked_, &page);
    // Frames point to the wmVariant file. WritePage puts a page's frameset only into its wmPage
    // file, so linking that one could nest a frameset in its own frame.
    return converter_.PageHref(&page, wmVariant);
}

}  // namespace tavora
