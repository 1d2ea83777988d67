#include "document/uOKWset.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "document/uOKWlistItems.h"
#include "document/uOKWorder.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/CodePage.h"
#include "foundation/uMsgDir.h"
#include "platform/Memory.h"

namespace tavora {

namespace {

constexpr std::int32_t MaxIndex = 0xFFFFFF;

// Kinds whose tables registration and lookup serve. none and testoHtmlRtf have
// a table too, but nothing is ever placed there: a lookup could not find it.
constexpr bool IsTableKind(TOggettiHel kind) { return kind < none; }

// A decimal integer, optionally signed, surrounded by nothing but blanks.
bool ParseInt(std::string_view text, int& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// The file's name without its folder; stored paths may use either separator.
std::string NamePart(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\:");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// ---- names ----

std::string LowerAZ(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string UpperAZ(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool SameNameAZ(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// ---- life ----

TOKWset::TOKWset(const Environment* environment) : env_(environment), undo_(std::make_unique<TOKWundoList>()) {
    NewDocument();
}

TOKWset::~TOKWset() {
    // A window may free its hypertext before the editors that show it:
    // they let go now, while it is whole, so none of them later writes into
    // the freed hypertext (their pages, their undo registration).
    for (std::int32_t i = 0; i <= frameSets_.LastIndex(); ++i)
        if (auto* editor = static_cast<IFrameSetEditor*>(frameSets_.Get(i))) {
            try {
                editor->HypertextGoing();
            } catch (...) {
            }
            // Whatever it did, it is no longer this hypertext's.
            frameSets_.Put(nullptr, i);
        }
    while (!pageWatchers_.empty()) {
        IPageWatcher* watcher = pageWatchers_.back();
        pageWatchers_.pop_back();
        try {
            watcher->HypertextGoing();
        } catch (...) {
        }
    }
    try {
        Clear();
    } catch (...) {
        // A half-broken document must still go away.
    }
    // Caches that outlive the hypertext find it gone.
    for (TObjectCache* cache : objectCaches_) cache->set_ = nullptr;
    objectCaches_.clear();
    RemoveTempFolder();
    ReturnFreedMemory();
}

const Environment& TOKWset::Env() const { return env_ ? *env_ : CurrentEnvironment(); }

void TOKWset::ObjectsGoing() {
    // A copy: a cache may not leave the list while it forgets, but nothing
    // is lost if one does.
    const std::vector<TObjectCache*> caches = objectCaches_;
    for (TObjectCache* cache : caches) cache->ObjectsGone();
}

TObjectCache::TObjectCache(TOKWset& set) : set_(&set) { set.objectCaches_.push_back(this); }

TObjectCache::~TObjectCache() {
    if (!set_) return;
    auto& list = set_->objectCaches_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TOKWset::Clear() {
    // Whatever keeps the objects between calls forgets them before they go.
    ObjectsGoing();
    globalMarginCache_ = -1;
    fontCharSetCache_ = 255;
    charSetCache_ = "\xA3\xA3";
    expPrefixCache_.clear();

    LeaveReadOnly();
    Modified = false;
    ReadOnlyCopy = false;
    TextFile = TTextFileForm();

    for (std::int32_t i = 0; i <= frameSets_.LastIndex(); ++i)
        if (auto* editor = static_cast<IFrameSetEditor*>(frameSets_.Get(i))) editor->ClearFrames();

    // Objects are destroyed outside their table: a destructor that calls back
    // into the hypertext then sees empty tables, not half-destroyed ones.
    for (Table& table : tables_) {
        Table dying;
        dying.swap(table);
        dying.clear();
    }
    freeHints_ = {};
    retiredPages_.clear();
    sharedObjects_.clear();
    sharedObjectsFound_ = false;

    undo_ = std::make_unique<TOKWundoList>();
    undo_->SetDepth(undoDeep_);

    // Objects that still share the document file let go of it with their own end.
    docFile_.reset();
    OKWFileName.clear();
    defaultStyle_ = nullptr;
    defaultTableStyle_ = nullptr;

    FlushImageCache();
    if (!tempFolder_.empty()) DeleteFolderFiles(tempFolder_);
}

void TOKWset::SetUndoDeep(int depth) {
    undoDeep_ = depth;
    undo_->SetDepth(depth);
}

// ---- lookup and registration ----

TOKWoggetto* TOKWset::GetObject(std::int32_t id) const { return GetObjectAt(IdKind(id), IdIndex(id)); }

TOKWoggetto* TOKWset::GetObjectAt(TOggettiHel kind, std::int32_t index) const {
    if (index < 0 || index > MaxIndex) return nullptr;
    if (!IsTableKind(kind)) return nullptr;
    if (kind == zipLink || kind == mappaClic) {
        // Objects of these version-1 kinds were converted when the document
        // was read; their old ids lead to the objects that replaced them.
        const std::int32_t id = MakeObjectId(kind, index);
        const auto it = std::find(oldIds_.begin(), oldIds_.end(), id);
        if (it != oldIds_.end()) {
            const auto pos = static_cast<std::size_t>(it - oldIds_.begin());
            if (pos < newIds_.size()) {
                kind = IdKind(newIds_[pos]);
                index = IdIndex(newIds_[pos]);
                if (!IsTableKind(kind)) return nullptr;
            }
        }
    }
    const Table& table = TableOf(kind);
    if (static_cast<std::size_t>(index) < table.size()) return table[static_cast<std::size_t>(index)].get();
    return nullptr;
}

std::int32_t TOKWset::Count(TOggettiHel kind) const {
    if (kind > none) return 0;
    return static_cast<std::int32_t>(TableOf(kind).size());
}

std::int32_t TOKWset::CountUsed(TOggettiHel kind) const {
    if (kind > none) return 0;
    const Table& table = TableOf(kind);
    return static_cast<std::int32_t>(
        std::count_if(table.begin(), table.end(), [](const auto& o) { return o && !o->IsFree(); }));
}

std::unique_ptr<TOKWset> TOKWset::ReadingCopy() const {
    auto copy = std::make_unique<TOKWset>(env_);
    copy->Clear();
    copy->readingCopy_ = true;
    copy->header_ = header_;
    copy->oldIds_ = oldIds_;
    copy->newIds_ = newIds_;
    copy->styleNames_ = styleNames_;
    copy->docFile_ = docFile_;
    copy->OKWFileName = OKWFileName;
    for (std::size_t kind = 0; kind < tables_.size(); ++kind) {
        Table& target = copy->tables_[kind];
        target.reserve(tables_[kind].size());
        for (const auto& held : tables_[kind]) {
            std::unique_ptr<TOKWoggetto> object;
            if (held) {
                object = dynamic_cast<const TOKWtesto*>(held.get()) ? std::make_unique<TOKWtesto>()
                                                                    : std::make_unique<TOKWoggetto>();
                object->CopyForReading(*held, copy.get());
            }
            target.push_back(std::move(object));
        }
    }
    copy->Modified = false;
    return copy;
}

std::int32_t TOKWset::RegisterObject(TOggettiHel kind, std::int32_t index, TOKWoggetto* object) {
    if (!object || !IsTableKind(kind)) return -1;
    Table& table = TableOf(kind);
    const auto size = static_cast<std::int32_t>(table.size());
    const auto slotTakes = [&](std::int32_t i) {
        const auto& held = table[static_cast<std::size_t>(i)];
        if (held && held.get() == object) return true;
        return (!held || held->IsFree()) && !RetiredSlot(kind, i);
    };

    std::int32_t slot = -1;
    const bool explicitSlot = index >= 0 && index <= MaxIndex;
    if (explicitSlot) {
        if (index < size) slot = index;
    } else {
        const std::int32_t own = object->Index();
        if (own >= 0 && own < size && slotTakes(own))
            slot = own;
        else
            slot = LowestFreeSlot(kind, object);
    }

    TFreeSlotHint& hint = freeHints_[static_cast<std::size_t>(kind)];
    const bool hintHolds = hint.table == table.data();
    if (slot < 0) {
        // Make room first, then take ownership: nothing can throw in between.
        table.emplace_back();
        table.back().reset(object);
        slot = static_cast<std::int32_t>(table.size()) - 1;
        // Growing the table moves it, but what the hint says of the slots
        // below stays true.
        if (hintHolds) hint.table = table.data();
    } else {
        auto& held = table[static_cast<std::size_t>(slot)];
        if (explicitSlot && held && held.get() != object) {
            // A new version of the object in that slot (an edited page put
            // back, an undo step's copy). The object stays where it is and
            // takes the new content: every window, reader, undo step or
            // dialog that holds it goes on holding a live object, now showing
            // what was stored. What hangs on the old content goes first,
            // except what the new content names too. The caller keeps its
            // object, with the old content.
            {
                const TIncomingVersion incoming(*this, *object);
                held->Release();
            }
            if (held->SwapStoredContent(*object)) {
                object->SetIndex(slot);
                object->SetRegistered(false);
                held->SetIndex(slot);
                held->SetRegistered(true);
                NoteFreeSlotCandidate(kind, slot);
                Modified = true;
                return slot;
            }
            return -1;
        }
        // A new object in the slot of a deleted one takes over its id: a
        // node of the page-order tree that still names the id must not
        // place the new object where the deleted one stood.
        const bool takesDeletedSlot = !explicitSlot && held && held.get() != object && held->IsFree();
        if (held.get() != object) held.reset(object);
        if (takesDeletedSlot) ForgetStoredTreeNodes(*this, MakeObjectId(kind, slot));
    }

    object->SetIndex(slot);
    object->SetRegistered(true);
    // The new holder may itself be free (the next registration then takes
    // the slot again, as it always has).
    NoteFreeSlotCandidate(kind, slot);
    Modified = true;
    return slot;
}

std::int32_t TOKWset::LowestFreeSlot(TOggettiHel kind, const TOKWoggetto* object) {
    Table& table = TableOf(kind);
    const auto size = static_cast<std::int32_t>(table.size());
    const auto slotTakes = [&](std::int32_t i) {
        ++slotsSearched_;
        const auto& held = table[static_cast<std::size_t>(i)];
        if (held && held.get() == object) return true;
        return (!held || held->IsFree()) && !RetiredSlot(kind, i);
    };
    if (readingCopy_) {
        for (std::int32_t i = 0; i < size; ++i)
            if (slotTakes(i)) return i;
        return -1;
    }
    TFreeSlotHint& hint = freeHints_[static_cast<std::size_t>(kind)];
    if (hint.table != table.data()) {
        // The table was replaced behind the hint's back: look at everything.
        hint.scanned = 0;
        hint.recheck.clear();
        hint.table = table.data();
    }
    hint.scanned = std::min(hint.scanned, size);

    // Slots below `scanned` whose objects were written since, kept as a heap
    // with the lowest on top: the first of them that takes an object is the
    // lowest free slot of all. One found in use is vouched for again; the one
    // found stays listed until it is looked at once more.
    std::vector<std::int32_t>& recheck = hint.recheck;
    while (!recheck.empty()) {
        const std::int32_t i = recheck.front();
        if (i < hint.scanned && slotTakes(i)) return i;
        // In use, or looked at by the search below anyway.
        std::pop_heap(recheck.begin(), recheck.end(), std::greater<>());
        recheck.pop_back();
    }
    for (std::int32_t i = hint.scanned; i < size; ++i) {
        if (slotTakes(i)) {
            hint.scanned = i;
            return i;
        }
    }
    hint.scanned = size;
    return -1;
}

void TOKWset::NoteFreeSlotCandidate(TOggettiHel kind, std::int32_t index) {
    if (readingCopy_) return;
    TFreeSlotHint& hint = freeHints_[static_cast<std::size_t>(kind)];
    if (index >= hint.scanned) return;  // the search looks there anyway
    std::vector<std::int32_t>& recheck = hint.recheck;
    if (!recheck.empty() && recheck.front() == index) return;
    recheck.push_back(index);
    std::push_heap(recheck.begin(), recheck.end(), std::greater<>());
    // A long list (many objects written between two registrations) is
    // folded into searching on from its lowest slot: never more work than
    // looking at the slots once more.
    const std::size_t limit = std::max<std::size_t>(1024, 2 * TableOf(kind).size());
    if (recheck.size() > limit) {
        hint.scanned = recheck.front();
        recheck.clear();
    }
}

void TOKWset::NoteSlotMayBeFree(const TOKWoggetto& object) {
    const TOggettiHel kind = object.Kind();
    if (readingCopy_ || !IsTableKind(kind)) return;
    const Table& table = TableOf(kind);
    const std::int32_t index = object.Index();
    if (index >= 0 && static_cast<std::size_t>(index) < table.size() &&
        table[static_cast<std::size_t>(index)].get() == &object) {
        NoteFreeSlotCandidate(kind, index);
        return;
    }
    // An object that says it is registered here but is not where its index
    // says: nothing below can be vouched for any more.
    TFreeSlotHint& hint = freeHints_[static_cast<std::size_t>(kind)];
    hint.scanned = 0;
    hint.recheck.clear();
}

void TOKWset::ClearSlot(TOggettiHel kind, std::int32_t index) {
    if (kind >= KindCount || index < 0) return;
    Table& table = TableOf(kind);
    // The object lives on (it is changing its kind); only the slot lets go.
    if (static_cast<std::size_t>(index) < table.size()) {
        (void)table[static_cast<std::size_t>(index)].release();
        NoteFreeSlotCandidate(kind, index);
    }
}

bool TOKWset::NameExists(const std::string& name, TOggettiHel kind) const {
    if (kind >= KindCount) return false;
    for (const auto& o : TableOf(kind))
        if (o && !o->IsFree() && SameNameAZ(o->GetName(), name)) return true;
    return false;
}

std::string TOKWset::UniqueName(const std::string& name, TOggettiHel kind) const {
    if (!NameExists(name, kind)) return name;
    for (int n = 1;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (!NameExists(candidate, kind)) return candidate;
    }
}

TOKWoggetto* TOKWset::FindSameName(const TOKWoggetto& object) const {
    const TOggettiHel kind = object.Kind();
    if (kind >= KindCount) return nullptr;
    const std::string name = object.GetName();
    for (const auto& o : TableOf(kind))
        if (o && !o->IsFree() && SameNameAZ(o->GetName(), name)) return o.get();
    return nullptr;
}

TOKWoggetto* TOKWset::FindSameObject(TOKWoggetto& object) const {
    const TOggettiHel kind = object.Kind();
    if (kind >= KindCount) return nullptr;
    for (const auto& o : TableOf(kind))
        if (o && object.SameContent(*o)) return o.get();
    return nullptr;
}

TOKWoggetto* TOKWset::FindPageByExportName(const std::string& name) const {
    const std::string wanted = UpperAZ(name);
    for (const auto& o : TableOf(testoHtml)) {
        if (!o || o->IsFree()) continue;
        auto* page = dynamic_cast<TOKWtesto*>(o.get());
        if (page && UpperAZ(page->GetExportName()) == wanted) return page;
    }
    return nullptr;
}

TOKWoggetto* TOKWset::GetPageFrameMap(std::int32_t pageIndex) const {
    const TOKWoggetto* page = GetObjectAt(testoHtml, pageIndex);
    if (!page) return nullptr;
    const std::int32_t map = page->Rec().Get<rec::page::FrameMap>();
    if (map < 0 || map > MaxIndex || map >= Count(mappaFrame)) return nullptr;
    return GetObjectAt(mappaFrame, map);
}

std::string TOKWset::UniqueArchiveName(const std::string& fileName) {
    const auto taken = [this](const std::string& candidate) {
        const std::string lower = LowerAZ(candidate);
        for (TOggettiHel kind : {genLink, zipLink, immagine, mappaClic})
            for (const auto& o : TableOf(kind))
                if (o && LowerAZ(o->GetFileName()) == lower) return true;
        return false;
    };
    std::string name = NamePart(fileName);
    if (!taken(name)) return name;
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::uniform_int_distribution<std::uint32_t> pick(0, 0xFFFFFE);
    do {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06x", static_cast<unsigned>(pick(random_)));
        name = "ed" + std::string(digits) + extension;
    } while (taken(name));
    return name;
}

// ---- special objects ----

TOKWoggetto* TOKWset::MakeSpecialObject(TOggettiHel kind, std::size_t headerField) {
    auto made = std::make_unique<TOKWoggetto>();
    made->SetKind(kind);
    made->SetHypertext(this);
    made->Release();
    made->InitNew();
    if (kind == shortObj) made->SetStatus(status::small::Comment);  // the text of a tree
    if (kind == dbloc) made->Rec().Set<rec::db::Role>(1);           // the site options
    TOKWoggetto* object = made.get();
    object->Register(-1);
    if (object->Registered()) (void)made.release();  // the table owns it now
    header_.SetI32(headerField, object->GetId());
    return object;
}

TOKWoggetto* TOKWset::GetPageTreeObject() {
    const std::int32_t id = header_.I32(hdr::PageTreeId);
    if (id > 0)
        if (TOKWoggetto* found = GetObject(id)) return found;
    return MakeSpecialObject(shortObj, hdr::PageTreeId);
}

TOKWoggetto* TOKWset::GetCustomTreeObject() {
    const std::int32_t id = header_.I32(hdr::CustomTreeId);
    if (id > 0)
        if (TOKWoggetto* found = GetObject(id)) return found;
    return MakeSpecialObject(shortObj, hdr::CustomTreeId);
}

TOKWoggetto* TOKWset::GetGlobalProps() {
    const std::int32_t id = header_.I32(hdr::GlobalPropsId);
    if (id > 0)
        if (TOKWoggetto* found = GetObject(id)) return found;
    return MakeSpecialObject(dbloc, hdr::GlobalPropsId);
}

// ---- header and site options ----

std::int32_t TOKWset::GetContentsPage() const { return header_.I32(hdr::ContentsPage); }
std::int32_t TOKWset::GetCoverPage() const { return header_.I32(hdr::CoverPage); }
int TOKWset::GetVersion() const { return header_.At<std::int16_t>(hdr::Version); }
std::int32_t TOKWset::SaveCounter() const { return header_.I32(hdr::SaveCounter); }

std::string TOKWset::GetSiteOption(const std::string& name) { return GetGlobalProps()->GetProperty(name); }

void TOKWset::SetSiteOption(const std::string& name, const std::string& value) {
    GetGlobalProps()->SetProperty(name, value);
}

std::string TOKWset::GetCharSet() {
    if (charSetCache_ == "\xA3\xA3") charSetCache_ = GetSiteOption("CharSet");
    return charSetCache_;
}

void TOKWset::SetCharSet(const std::string& value) {
    charSetCache_ = value;
    SetSiteOption("CharSet", value);
}

int TOKWset::GetFontCharSet() {
    if (fontCharSetCache_ == 255) {
        const std::string text = GetSiteOption("FCharSet");
        int value = 1;
        if (!text.empty() && text != "-1" && !ParseInt(text, value)) value = 1;
        fontCharSetCache_ = value;
    }
    return fontCharSetCache_;
}

int TOKWset::GetEditPasswordCodePage() {
    int codePage = 0;
    const std::string text = GetSiteOption("NewPHa_cp");
    return !text.empty() && ParseInt(text, codePage) && IsSupportedCodePage(codePage) ? codePage : 0;
}

void TOKWset::SetEditPasswordDigest(const std::string& digest, int codePage) {
    SetSiteOption("NewPHa_h", digest);
    SetSiteOption("NewPHa_cp", std::to_string(codePage));
}

void TOKWset::SetFontCharSet(int value) {
    // A digest made before the document kept its code page was made in the
    // one the hypertext has until now; after the switch nothing else says so.
    if (value != GetFontCharSet() && !GetSiteOption("NewPHa_h").empty() && GetEditPasswordCodePage() == 0)
        SetSiteOption("NewPHa_cp", std::to_string(DocumentCodePage(*this)));
    fontCharSetCache_ = value;
    SetSiteOption("FCharSet", std::to_string(value));
}

std::string TOKWset::GetExpPrefix() {
    if (expPrefixCache_.empty()) {
        expPrefixCache_ = GetSiteOption("extendedprefix");
        if (expPrefixCache_.empty()) expPrefixCache_ = header_.Str(hdr::ExportPrefix, 16);
    }
    return LowerAZ(expPrefixCache_);
}

void TOKWset::SetExpPrefix(const std::string& value) {
    expPrefixCache_ = value;
    if (value.size() <= 16) {
        header_.SetStr(hdr::ExportPrefix, 16, value);
        if (!GetSiteOption("extendedprefix").empty()) SetSiteOption("extendedprefix", value);
    } else {
        // The header field holds 16 characters; the whole prefix lives in the option.
        header_.SetStr(hdr::ExportPrefix, 16, value.substr(0, 16));
        SetSiteOption("extendedprefix", value);
    }
}

int TOKWset::GetGlobalMargin() {
    if (globalMarginCache_ == -1) {
        int value = -1;
        if (!ParseInt(GetSiteOption("GlobalMargin"), value)) value = -1;
        globalMarginCache_ = value;
    }
    return globalMarginCache_;
}

void TOKWset::SetGlobalMargin(int value) {
    globalMarginCache_ = value;
    SetSiteOption("GlobalMargin", std::to_string(value));
}

// ---- frameset editors ----

// What deletes a page calls this first, while the page is whole. A commit
// that puts the edited copy into the page's slot deletes nothing (the page
// object stays and takes the text) and does not.
void TOKWset::PageGoing(std::int32_t page) {
    if (page >= 0 && page <= MaxIndex) {
        if (static_cast<std::size_t>(page) >= retiredPages_.size())
            retiredPages_.resize(static_cast<std::size_t>(page) + 1);
        retiredPages_[static_cast<std::size_t>(page)] = true;
    }
    for (std::int32_t i = 0; i <= frameSets_.LastIndex(); ++i)
        if (auto* editor = static_cast<IFrameSetEditor*>(frameSets_.Get(i))) {
            try {
                editor->PageGoing(page);
            } catch (...) {
                // One editor's trouble must not keep the others showing the page.
            }
        }
    // A watcher may leave (or another join) while it is told.
    const std::vector<IPageWatcher*> watchers = pageWatchers_;
    for (IPageWatcher* watcher : watchers) {
        if (std::find(pageWatchers_.begin(), pageWatchers_.end(), watcher) == pageWatchers_.end()) continue;
        try {
            watcher->PageGoing(page);
        } catch (...) {
        }
    }
}

void TOKWset::DocumentGoing() {
    if (OnBeforeNew) OnBeforeNew(*this);
    // A watcher may leave (or another join) while it is told.
    const std::vector<IPageWatcher*> watchers = pageWatchers_;
    for (IPageWatcher* watcher : watchers) {
        if (std::find(pageWatchers_.begin(), pageWatchers_.end(), watcher) == pageWatchers_.end()) continue;
        try {
            watcher->DocumentGoing();
        } catch (...) {
        }
    }
}

void TOKWset::AddPageWatcher(IPageWatcher* watcher) {
    if (watcher && std::find(pageWatchers_.begin(), pageWatchers_.end(), watcher) == pageWatchers_.end())
        pageWatchers_.push_back(watcher);
}

void TOKWset::RemovePageWatcher(IPageWatcher* watcher) { std::erase(pageWatchers_, watcher); }

void* TOKWset::FindFrame(const std::string& name, IFrameSetEditor* skip) const {
    for (std::int32_t i = 0; i <= frameSets_.LastIndex(); ++i) {
        auto* editor = static_cast<IFrameSetEditor*>(frameSets_.Get(i));
        if (!editor || editor == skip) continue;
        if (void* frame = editor->FindFrame(name)) return frame;
    }
    return nullptr;
}

}  // namespace tavora
