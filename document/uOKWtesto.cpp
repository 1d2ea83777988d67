// The text object of a page: its working copy for the editor, the controls
// it makes, the commit that puts an edited copy back, and its release.
//
// Ownership while a page is edited: the working copy owns the copies of its
// embedded objects (and whatever the editor hands it with AdoptObject) and,
// through LocalObjects, its unregistered local links. The editor's visuals
// only borrow them. Registering an object at the commit hands it to the
// hypertext. The copy's text goes into the page object of its slot, which
// stays the object every window and reader holds; a new page's copy is
// registered itself and then belongs to the hypertext too.
#include "document/uOKWtesto.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtextHost.h"
#include "document/uOKWstatus.h"
#include "foundation/uMsgDir.h"

namespace tavora {

std::string TOKWtesto::GetExportName() {
    if (kind_ != testoHtml) return {};
    // Read anew each time: the block is in memory and small, and a cached copy
    // would go stale when undo, paste or a dialog replaces the block.
    // The page dialogs keep the name behind two i32: one not used here and
    // the name's length.
    if (!second_) return {};
    const std::string& bytes = second_->Bytes();
    if (bytes.size() < 8) return {};
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + 4, sizeof length);
    if (length <= 0) return {};
    // A damaged length reads no further than the block.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), bytes.size() - 8);
    return bytes.substr(8, n);
}

namespace {

// Objects linked through a field are copied and committed down to this depth.
constexpr int MaxLinkDepth = 5;
// Commits of longer texts show the busy cursor.
constexpr std::size_t BusyTextSize = 1000000;

constexpr std::uint32_t WorkingIdBase = std::uint32_t(WorkingIdTop) << 24;

const char* const InternalErrorText =
    "Internal error!\r"
    "It may be possible to use \"Save as...\" to save your work. You should save and exit from the program.\r"
    "Please report this condition through the program's web site.";

TTextPrintFactory& TextPrintFactory() {
    static TTextPrintFactory factory;
    return factory;
}

bool IsFormKind(int kind) { return kind >= inputStat && kind <= multiMedia; }

// Objects that a working copy copies out of its text: the embedded ones and
// internet links.
bool CopiedForEditing(std::uint8_t top) { return top == internetLink || ReleasedWithPage(top); }

// Objects whose visuals keep edited state that the commit must store.
bool KeepsVisualState(int kind) {
    return kind == tabellaHtml || kind == shortObj || kind == dbloc || kind == immagineNew || IsFormKind(kind);
}

// Record offsets of the fields through which an object links to others. A
// dbloc's four links count too: its release takes their special links with
// it, so the copy must not share them with the object it replaces.
std::vector<std::size_t> LinkFieldOffsets(const TOKWoggetto& object) {
    std::vector<std::size_t> offsets;
    switch (object.Kind()) {
        case speclink: offsets.push_back(rec::slink::Target::offset); break;
        case shortObj:
            if (object.Status() == status::small::Reference) offsets.push_back(rec::small::Reference::offset);
            break;
        case dbloc:
            for (std::size_t i = 0; i < 4; ++i) offsets.push_back(rec::db::LinksOffset + 4 * i);
            break;
        case immagineNew:
            // Zones with a link only: an empty entry is no zone, and a zone
            // without link keeps none.
            for (std::size_t z = 0; z < std::size_t(rec::zone::Count); ++z) {
                const std::size_t entry = rec::pimg::ZonesOffset + rec::zone::Bytes * z;
                if (ZoneLinkAt(object.Rec(), entry) != -1) offsets.push_back(entry + rec::zone::Link);
            }
            if (object.IsFloating()) offsets.push_back(rec::pimg::Link::offset);
            break;
        case bottoneCGI: offsets.push_back(rec::button::Link::offset); break;
        default: break;
    }
    return offsets;
}

bool IsZoneLinkField(const TOKWoggetto& object, std::size_t offset) {
    return object.Kind() == immagineNew && offset >= rec::pimg::ZonesOffset &&
           offset < rec::pimg::ZonesOffset + rec::zone::Bytes * rec::zone::Count;
}

std::int32_t FieldAt(const TOKWoggetto& object, std::size_t offset) {
    return IsZoneLinkField(object, offset) ? ZoneLinkAt(object.Rec(), offset) : object.Rec().At<std::int32_t>(offset);
}
// A zone whose link goes stays, without link; the first page keeps its mark.
void SetFieldAt(TOKWoggetto& object, std::size_t offset, std::int32_t id) {
    if (IsZoneLinkField(object, offset))
        SetZoneLinkAt(object.Rec(), offset, id);
    else
        object.Rec().SetAt<std::int32_t>(offset, id);
}

}  // namespace

bool ReleasedWithPage(std::uint8_t top) {
    return top == tabellaHtml || top == speclink || top == shortObj || top == dbloc || top == immagineNew ||
           IsFormKind(top);
}

void SetTextPrintFactory(TTextPrintFactory factory) { TextPrintFactory() = std::move(factory); }

TOKWtesto::TOKWtesto() {
    kind_ = testoHtml;
    rec_.Set<rec::page::BackMode>(0);
}

TOKWtesto::~TOKWtesto() {
    headerCopy_.reset();
    footerCopy_.reset();
    DisposeLocals();
    held_.clear();
}

bool TOKWtesto::Holds(const TOKWoggetto* object) const {
    return object && std::any_of(held_.begin(), held_.end(), [object](const auto& h) { return h.get() == object; });
}

TOKWoggetto* TOKWtesto::AdoptObject(std::unique_ptr<TOKWoggetto> object) {
    if (!object || Holds(object.get())) return object.release();
    TOKWoggetto* raw = object.get();
    held_.push_back(std::move(object));
    return raw;
}

TOKWoggetto* TOKWtesto::GetPrintObject(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= printObjects_.size()) return nullptr;
    return printObjects_[static_cast<std::size_t>(index)];
}

void TOKWtesto::FreeHeaderFooter() {
    // Tags of working objects that lay in these texts can no longer be patched.
    for (TWorkingTag& where : workingTags_)
        if (where.text && (where.text == headerCopy_.get() || where.text == footerCopy_.get())) where.text = nullptr;
    headerCopy_.reset();
    footerCopy_.reset();
}

// ---- working copy ----

std::unique_ptr<TOKWtesto> TOKWtesto::MakeWorkingCopy(TWorkingCopyPart part, TWorkingCopyMode mode, TOKWtesto* owner,
                                                      void* callerData) {
    CallerData = callerData;
    // A text that cannot be read must not be edited as an empty page: its
    // commit would replace the page's real text.
    if (MainInDocumentFile() && !LoadMainBlock()) return nullptr;

    auto copy = std::make_unique<TOKWtesto>();
    copy->Assign(*this);
    copy->CallerData = callerData;
    copy->workOwner_ = owner ? owner : copy.get();
    copy->givesTextToBox_ = part == TWorkingCopyPart::Page && mode == TWorkingCopyMode::Edit;
    if (!copy->HasMainBlock()) copy->InitNew();
    TMemoryStream* block = copy->MainBlock();
    if (!block) return nullptr;
    std::string& text = block->Bytes();
    if (text.empty())
        text.assign("<Z S0 >\0", 8);
    else if (text.back() != '\0')
        text.push_back('\0');

    TOKWtesto& own = *copy->workOwner_;
    const bool locked = part == TWorkingCopyPart::HeaderOrFooter;
    // Ids are patched in place with the same number of digits, so the walk
    // goes on over the same bytes.
    TTagScanner scan(text);
    TTagInfo tag;
    while (scan.NextRef(tag)) {
        const std::uint8_t top = tag.Top();
        if (!CopiedForEditing(top)) continue;
        TOKWoggetto* source = set_ ? set_->GetObjectAt(AsKind(top), static_cast<std::int32_t>(tag.Low24())) : nullptr;
        if (!source || source->IsFree()) {
            FillTag(text, tag, '!');
            continue;
        }
        auto object = std::make_unique<TOKWoggetto>();
        object->Assign(*source);
        object->CallerData = callerData;
        object->Locked = locked;
        own.RewriteLinkFields(*object, 1);
        if (top == internetLink || top == speclink) {
            // The owner's local list owns it from here on.
            const std::int32_t local = object.release()->IsContainedIn(&own);
            PatchRefId(text, tag, static_cast<std::uint32_t>(local));
        } else {
            own.workingObjects_.push_back(object.get());
            own.workingTags_.push_back({copy.get(), tag.offset});
            own.held_.push_back(std::move(object));
            PatchRefId(text, tag, WorkingIdBase | static_cast<std::uint32_t>(own.workingObjects_.size() - 1));
        }
    }

    if (part == TWorkingCopyPart::Page && set_) {
        // A header or footer field of -1 takes the document's; other values
        // that name no page (-2: none) give no copy.
        const auto partPage = [this](std::int32_t field, std::size_t documentField) -> TOKWtesto* {
            const std::int32_t index = field == -1 ? set_->Header().I32(documentField) : field;
            auto* page = dynamic_cast<TOKWtesto*>(set_->GetObjectAt(testoHtml, index));
            return page && !page->IsFree() ? page : nullptr;
        };
        if (TOKWtesto* header = partPage(rec_.Get<rec::page::HeaderPage>(), hdr::HeaderPage))
            copy->headerCopy_ = header->MakeWorkingCopy(TWorkingCopyPart::HeaderOrFooter, mode, copy.get(), callerData);
        if (TOKWtesto* footer = partPage(rec_.Get<rec::page::FooterPage>(), hdr::FooterPage))
            copy->footerCopy_ = footer->MakeWorkingCopy(TWorkingCopyPart::HeaderOrFooter, mode, copy.get(), callerData);
    }
    return copy;
}

void TOKWtesto::RewriteLinkFields(TOKWoggetto& object, int depth) {
    TOKWset* set = object.Hypertext();
    for (const std::size_t offset : LinkFieldOffsets(object)) {
        TOKWoggetto* target = set ? set->GetObject(FieldAt(object, offset)) : nullptr;
        if (!target || target->IsFree()) {
            SetFieldAt(object, offset, -1);
            continue;
        }
        const int kind = target->Kind();
        if (kind != internetLink && kind != speclink && kind != shortObj) continue;
        auto copy = std::make_unique<TOKWoggetto>();
        copy->Assign(*target);
        copy->CallerData = object.CallerData;
        copy->Locked = object.Locked;
        if (depth < MaxLinkDepth) RewriteLinkFields(*copy, depth + 1);
        SetFieldAt(object, offset, copy.release()->IsContainedIn(this));
    }
}

void TOKWtesto::PatchWorkingTag(const TWorkingTag& where, std::uint32_t id) {
    if (!where.text || !where.text->MainBlock()) return;
    std::string& bytes = where.text->MainBlock()->Bytes();
    TTagInfo tag;
    if (ParseRefTag(bytes, where.offset, tag)) PatchRefId(bytes, tag, id);
}

// ---- visual and print controls ----

TObjectControl* TOKWtesto::CreateVisual(TControlHost* page) {
    auto* host = dynamic_cast<ITextHost*>(page);
    if (!host) return nullptr;
    visual_.reset();
    std::unique_ptr<TTextBoxControl> box = host->MakeTextBox(*this);
    if (!box) return nullptr;

    // The visuals only borrow the objects: this text keeps owning them.
    for (TOKWtesto* text : {this, headerCopy_.get(), footerCopy_.get()}) {
        if (!text) continue;
        for (std::size_t i = 0; i < text->workingObjects_.size(); ++i) {
            TOKWoggetto& object = *text->workingObjects_[i];
            const TWorkingTag where = text->workingTags_[i];
            object.CreateVisual(page);
            PatchWorkingTag(where, WorkingIdBase | (static_cast<std::uint32_t>(object.GetControlIndex()) & 0xFFFFFFu));
            const bool inHeader = where.text && where.text == headerCopy_.get();
            const bool inFooter = where.text && where.text == footerCopy_.get();
            if ((inHeader || inFooter) && object.IsFloating()) host->AddHeaderFooterObject(object, inFooter);
        }
        text->workingObjects_.clear();
        text->workingTags_.clear();
    }
    box->LoadText();
    visual_ = std::move(box);
    return visual_.get();
}

TObjectControl* TOKWtesto::CreatePrintual(void* owner) {
    printual_.reset();
    printObjects_.clear();
    if (!TextPrintFactory()) return nullptr;
    std::unique_ptr<TTextPrintBox> box = TextPrintFactory()(*this, owner);
    if (!box) return nullptr;

    for (TOKWtesto* text : {this, headerCopy_.get(), footerCopy_.get()}) {
        if (!text) continue;
        for (std::size_t i = 0; i < text->workingObjects_.size(); ++i) {
            TOKWoggetto& object = *text->workingObjects_[i];
            const auto place = static_cast<std::uint32_t>(printObjects_.size());
            printObjects_.push_back(&object);
            object.CreatePrintual(owner);
            object.PrintIndex = static_cast<std::int32_t>(place);
            PatchWorkingTag(text->workingTags_[i], WorkingIdBase | place);
        }
        text->workingObjects_.clear();
        text->workingTags_.clear();
    }
    box->LoadPageText();
    printual_ = std::move(box);
    return printual_.get();
}

// ---- commit ----

TOKWtesto* TOKWtesto::Commit(std::int32_t index, bool touch, TOKWtesto* replacing) {
    if (registered_) return nullptr;
    auto* box = dynamic_cast<TTextBoxControl*>(visual_.get());
    if (!box) {
        // Without the box the text still carries working ids and the
        // embedded objects are not stored: registering it would damage the
        // page, so the page stays as it was and the copy with its caller.
        ShowError(InternalErrorText);
        return nullptr;
    }
    box->SaveText(*this);
    if (replacing && replacing != this && replacing->Registered() && set_) {
        const TIncomingVersion incoming(*set_, *this);
        replacing->Release();
    }
    return CommitStoredCopy(index, touch);
}

TOKWtesto* TOKWtesto::RegisteredAfterCommit(std::int32_t index) {
    Register(index);
    if (registered_) return this;
    // The page object in the slot took the text (see TOKWset::RegisterObject).
    auto* page = set_ && index >= 0 ? dynamic_cast<TOKWtesto*>(set_->GetObjectAt(testoHtml, index)) : nullptr;
    return page && page != this && page->Registered() ? page : nullptr;
}

std::unique_ptr<TOKWtesto> TOKWtesto::StoredCopy() {
    auto* box = dynamic_cast<TTextBoxControl*>(visual_.get());
    if (registered_ || !box) {
        ShowError(InternalErrorText);
        return nullptr;
    }
    box->SaveText(*this);
    auto copy = std::make_unique<TOKWtesto>();
    copy->Assign(*this);
    // The box holds the text while the page is shown: the bytes just written
    // belong to the copy alone.
    if (givesTextToBox_)
        if (TMemoryStream* block = MainBlock()) {
            std::string().swap(block->Bytes());
            block->SetPosition(0);
        }
    TMemoryStream* block = copy->MainBlock();
    if (!block) return nullptr;

    // Every object the copy names becomes a local object of the copy, so
    // that registering it takes nothing from the page still shown. Links
    // keep their places (their local ids stay true in the copied fields).
    const auto ownCopy = [&copy](const TOKWoggetto& source) {
        auto object = std::make_unique<TOKWoggetto>();
        object->Assign(source);
        object->OwnerText = copy.get();
        object->LocalId = MakeLocalId(static_cast<std::int32_t>(copy->LocalObjects.size()));
        copy->LocalObjects.push_back(object.release());
        return copy->LocalObjects.back()->LocalId;
    };
    for (TOKWoggetto* local : LocalObjects) {
        if (local)
            (void)ownCopy(*local);
        else
            copy->LocalObjects.push_back(nullptr);
    }
    std::string& bytes = block->Bytes();
    std::vector<std::pair<const TOKWoggetto*, std::int32_t>> copied;
    TTagScanner scan(bytes);
    TTagInfo tag;
    while (scan.NextRef(tag)) {
        if (tag.Top() != WorkingIdTop) continue;
        TOKWoggetto* object = box->ObjectByUndoIndex(static_cast<std::int32_t>(tag.Low24()));
        // Left as it is: the commit blanks a working id that names nothing.
        if (!object) continue;
        const auto earlier =
            std::find_if(copied.begin(), copied.end(), [object](const auto& entry) { return entry.first == object; });
        std::int32_t local = 0;
        if (earlier != copied.end()) {
            local = earlier->second;
        } else {
            if (KeepsVisualState(object->Kind())) box->StoreVisualState(*object);
            local = ownCopy(*object);
            copied.emplace_back(object, local);
        }
        PatchRefId(bytes, tag, static_cast<std::uint32_t>(local));
    }
    return copy;
}

TOKWtesto* TOKWtesto::CommitStoredCopy(std::int32_t index, bool touch) {
    if (registered_) return nullptr;
    givesTextToBox_ = false;
    CommitTextRefs(*this);
    rec_.Set<rec::page::TextVersion>(2);
    if (touch && set_ && GetChangeStamp() < set_->SaveCounter()) SetChangeStamp(set_->SaveCounter());
    TitleFromText();
    return RegisteredAfterCommit(index);
}

namespace {

// An object's stored image followed by those of the links its fields name,
// whose ids alone would not show a changed address.
void AppendObjectImage(const TOKWset& set, const TOKWoggetto& object, std::string& image, int depth) {
    object.AppendStoredImage(image);
    if (depth >= MaxLinkDepth) return;
    for (const std::size_t offset : LinkFieldOffsets(object)) {
        const TOKWoggetto* target = set.GetObject(FieldAt(object, offset));
        image += '>';
        // A page linked to is named by its id: its text is not stored here.
        if (target && target->Kind() == testoHtml)
            image += std::to_string(target->GetId());
        else if (target && target != &object && !target->IsFree())
            AppendObjectImage(set, *target, image, depth + 1);
        else
            image += '-';
    }
}

}  // namespace

std::string TOKWtesto::StoredImage() const {
    std::string image;
    const TMemoryStream* block = MainBlock();
    if (!registered_ || !set_ || !block) return image;
    AppendStoredImage(image);
    TTagScanner scan(block->Bytes());
    TTagInfo tag;
    while (scan.NextRef(tag)) {
        const TOKWoggetto* object = set_->GetObjectAt(AsKind(tag.Top()), static_cast<std::int32_t>(tag.Low24()));
        image += '@';
        if (object && object != this && !object->IsFree())
            AppendObjectImage(*set_, *object, image, 1);
        else
            image += '-';
    }
    return image;
}

TOKWoggetto* TOKWtesto::CommitObject(TOKWoggetto& object) {
    if (object.Registered()) return &object;
    if (object.Kind() == internetLink && object.Hypertext()) {
        TOKWoggetto* same = object.Hypertext()->FindSameObject(object);
        if (same && same != &object && same->Registered() && !same->IsFree()) {
            DropLocal(&object);
            return same;
        }
    }
    // The hypertext takes the object over: the text lets go of it first.
    std::unique_ptr<TOKWoggetto> owned;
    if (std::find(LocalObjects.begin(), LocalObjects.end(), &object) != LocalObjects.end()) {
        std::replace(LocalObjects.begin(), LocalObjects.end(), &object, static_cast<TOKWoggetto*>(nullptr));
        if (!Holds(&object)) owned.reset(&object);
    }
    if (!owned) {
        const auto it =
            std::find_if(held_.begin(), held_.end(), [&object](const auto& h) { return h.get() == &object; });
        if (it != held_.end()) {
            owned = std::move(*it);
            held_.erase(it);
        }
    }
    if (!owned) {
        // Nobody handed this object to the text: the hypertext gets a copy,
        // so that no object ends up with two owners.
        owned = std::make_unique<TOKWoggetto>();
        owned->Assign(object);
    }
    TOKWoggetto* committed = owned.get();
    committed->Register(-1);
    if (committed->Registered())
        (void)owned.release();
    else
        held_.push_back(std::move(owned));
    return committed;
}

void TOKWtesto::CommitLinkFields(TOKWoggetto& object, int depth) {
    for (const std::size_t offset : LinkFieldOffsets(object)) {
        const std::int32_t id = FieldAt(object, offset);
        // The page being committed is set aside meanwhile, its slot free: a
        // link to the page itself stays as it is.
        if (id != -1 && Kind() == testoHtml && id == MakeObjectId(testoHtml, Index())) continue;
        TOKWoggetto* target = GetObjectByRef(id);
        if (!target || target->IsFree()) {
            SetFieldAt(object, offset, -1);
            continue;
        }
        if (target != &object && (target->Kind() == internetLink || target->Kind() == speclink)) {
            // A registered special link named directly may have other users.
            if (target->Kind() == speclink && target->Registered() && set_) set_->NoteDirectUse(target->GetId());
            if (target->Kind() == speclink && depth < MaxLinkDepth) CommitLinkFields(*target, depth + 1);
            target = CommitObject(*target);
        }
        SetFieldAt(object, offset, target->GetId());
    }
}

void TOKWtesto::DropLocal(TOKWoggetto* object) {
    if (!object || std::find(LocalObjects.begin(), LocalObjects.end(), object) == LocalObjects.end()) return;
    // Emptied, not erased: the places of the others are their local ids.
    std::replace(LocalObjects.begin(), LocalObjects.end(), object, static_cast<TOKWoggetto*>(nullptr));
    if (!object->Registered() && !Holds(object)) delete object;
}

void TOKWtesto::DisposeLocals() {
    std::vector<TOKWoggetto*> seen;
    for (TOKWoggetto* object : LocalObjects) {
        if (!object || std::find(seen.begin(), seen.end(), object) != seen.end()) continue;
        seen.push_back(object);
        if (!object->Registered()) {
            if (!Holds(object)) delete object;
        } else if (object->Kind() == speclink || object->Kind() == shortObj) {
            try {
                object->Release();
            } catch (...) {
                // One damaged leftover must not keep the others.
            }
        }
    }
    LocalObjects.clear();
}

void CommitTextRefs(TOKWtesto& text) {
    if (text.Kind() != testoHtml) return;
    TMemoryStream* block = text.MainBlock();
    if (!block) {
        text.DisposeLocals();
        return;
    }
    std::string& bytes = block->Bytes();
    auto* box = dynamic_cast<TTextBoxControl*>(text.Visual());
    const bool busy = box && bytes.size() > BusyTextSize;
    if (busy) box->SetBusy(true);

    std::string lastRunHead;
    bool haveRunHead = false;
    // Local ids already committed in this text and the ids they became.
    std::vector<std::pair<std::uint32_t, std::int32_t>> committedLocals;
    try {
        TTagScanner scan(bytes);
        TTagInfo tag;
        while (scan.Next(tag)) {
            if (tag.isRef) {
                const std::uint8_t top = tag.Top();
                if (top != LocalIdTop && top != WorkingIdTop) {
                    // An object the text names by its id was not made for
                    // it: another page may name it too.
                    if (ReleasedWithPage(top) && text.Hypertext())
                        text.Hypertext()->NoteDirectUse(static_cast<std::int32_t>(tag.id));
                    continue;
                }
                const bool local = top == LocalIdTop;
                TOKWoggetto* object = local ? text.GetObjectByRef(static_cast<std::int32_t>(tag.id))
                                      : box ? box->ObjectByUndoIndex(static_cast<std::int32_t>(tag.Low24()))
                                            : nullptr;
                if (object) {
                    if (object->Kind() == tabellaHtml) haveRunHead = false;  // its cells' paragraphs follow
                    if (box && KeepsVisualState(object->Kind())) box->StoreVisualState(*object);
                }
                if (!object || object->IsFree()) {
                    text.DropLocal(object);
                    const auto earlier = std::find_if(committedLocals.begin(), committedLocals.end(),
                                                      [&tag](const auto& entry) { return entry.first == tag.id; });
                    if (local && earlier != committedLocals.end())
                        PatchRefId(bytes, tag, static_cast<std::uint32_t>(earlier->second));
                    else
                        FillTag(bytes, tag, '#');
                    continue;
                }
                text.CommitLinkFields(*object, 1);
                TOKWoggetto* committed = text.CommitObject(*object);
                if (local) committedLocals.emplace_back(tag.id, committed->GetId());
                PatchRefId(bytes, tag, static_cast<std::uint32_t>(committed->GetId()));
                continue;
            }
            switch (tag.letter) {
                case 'D':
                case 'F':
                case 'R':
                case 'T':
                case 'Z': haveRunHead = false; break;
                case 'Y': {
                    // A run head equal to the one before it changes nothing:
                    // its bytes become 3, which readers skip.
                    const std::string_view head = tag.In(bytes);
                    if (haveRunHead && head == lastRunHead) {
                        FillTag(bytes, tag, '\x03');
                    } else {
                        lastRunHead.assign(head);
                        haveRunHead = true;
                    }
                    break;
                }
                default: break;
            }
        }
    } catch (...) {
        if (busy) box->SetBusy(false);
        throw;
    }
    if (busy) box->SetBusy(false);
    text.DisposeLocals();
}

// ---- release ----

void TOKWtesto::Release() {
    if (registered_ && set_ && HasMainBlock()) {
        if (MainInDocumentFile()) LoadMainBlock();
        if (const TMemoryStream* block = MainBlock()) {
            // A copy: releasing an object must not be able to pull the text
            // from under the walk.
            const std::string bytes = block->Bytes();
            TTagScanner scan(bytes);
            TTagInfo tag;
            while (scan.NextRef(tag)) {
                if (!ReleasedWithPage(tag.Top())) continue;
                TOKWoggetto* object = set_->GetObjectAt(AsKind(tag.Top()), static_cast<std::int32_t>(tag.Low24()));
                if (!object || object == this || object->IsFree()) continue;
                try {
                    // An object another page or object names too stays for it.
                    if (set_->LastUserOf(object->GetId(), *this)) object->Release();
                } catch (...) {
                    // The page is released whatever one of its objects does.
                }
            }
        }
    }
    TOKWoggetto::Release();
}

// ---- objects named from two places ----

namespace {

// The text of a page, from memory or read from the document file into
// `loaded` (not kept); nullptr when there is none.
const std::string* PageBytes(const TOKWoggetto& page, std::string& loaded) {
    if (const TMemoryStream* block = page.MainBlock()) return &block->Bytes();
    if (page.MainInDocumentFile() && page.ReadMainData(loaded)) return &loaded;
    return nullptr;
}

// Kinds whose objects name special links that their release takes along.
constexpr TOggettiHel LinkHolderKinds[] = {shortObj, dbloc, immagineNew, bottoneCGI};

// Calls use(named id, user) for every object the text of `user`, a page, or
// its fields, a holder's, name that goes with it; false when use stopped.
template <typename Use>
bool ForEachUseBy(const TOKWoggetto& user, const Use& use) {
    if (user.IsFree()) return true;
    if (user.Kind() == testoHtml) {
        std::string loaded;
        const std::string* bytes = PageBytes(user, loaded);
        if (!bytes) return true;
        const auto* text = dynamic_cast<const TOKWtesto*>(&user);
        auto* box = text ? dynamic_cast<TTextBoxControl*>(text->Visual()) : nullptr;
        TTagScanner scan(*bytes);
        TTagInfo tag;
        while (scan.NextRef(tag)) {
            const std::uint8_t top = tag.Top();
            if (top == LocalIdTop || top == WorkingIdTop) {
                // An object of a text not stored yet: what its fields name
                // (a button's special link) is used too.
                const TOKWoggetto* object = !text ? nullptr
                                            : top == LocalIdTop
                                                ? text->GetObjectByRef(static_cast<std::int32_t>(tag.id))
                                            : box ? box->ObjectByUndoIndex(static_cast<std::int32_t>(tag.Low24()))
                                                  : nullptr;
                if (object && object != &user && !ForEachUseBy(*object, use)) return false;
                continue;
            }
            if (ReleasedWithPage(top))
                if (!use(MakeObjectId(AsKind(top), static_cast<std::int32_t>(tag.Low24())), user)) return false;
        }
        return true;
    }
    if (std::find(std::begin(LinkHolderKinds), std::end(LinkHolderKinds), user.Kind()) != std::end(LinkHolderKinds))
        for (const std::int32_t id : user.LinksReleasedWithIt())
            if (!use(id, user)) return false;
    return true;
}

// Calls use(named id, user) for every object a page text or a holder's field
// names that goes with it, each user over the live pages and holders.
template <typename Use>
void ForEachReleasingUse(const TOKWset& set, const Use& use) {
    std::string loaded;
    for (std::int32_t i = 0, n = set.Count(testoHtml); i < n; ++i) {
        const TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
        if (!page || page->IsFree()) continue;
        const std::string* bytes = PageBytes(*page, loaded);
        if (!bytes) continue;
        TTagScanner scan(*bytes);
        TTagInfo tag;
        while (scan.NextRef(tag))
            if (ReleasedWithPage(tag.Top()))
                if (!use(MakeObjectId(AsKind(tag.Top()), static_cast<std::int32_t>(tag.Low24())), *page)) return;
    }
    for (const TOggettiHel kind : LinkHolderKinds)
        for (std::int32_t i = 0, n = set.Count(kind); i < n; ++i) {
            const TOKWoggetto* holder = set.GetObjectAt(kind, i);
            if (!holder || holder->IsFree()) continue;
            for (const std::int32_t id : holder->LinksReleasedWithIt())
                if (!use(id, *holder)) return;
        }
    // The version being stored, not registered yet, uses what it names.
    if (const TOKWoggetto* incoming = set.IncomingVersion()) ForEachUseBy(*incoming, use);
}

}  // namespace

void TOKWset::FindSharedObjects() {
    // The first user each object was met with; a second one makes it shared.
    std::unordered_map<std::int32_t, const TOKWoggetto*> firstUser;
    ForEachReleasingUse(*this, [&](std::int32_t id, const TOKWoggetto& user) {
        const auto [at, added] = firstUser.emplace(id, &user);
        if (!added && at->second != &user) sharedObjects_.insert(id);
        return true;
    });
}

bool TOKWset::NamedByAnother(std::int32_t id, const TOKWoggetto& user) const {
    bool named = false;
    ForEachReleasingUse(*this, [&](std::int32_t used, const TOKWoggetto& by) {
        named = used == id && &by != &user;
        return !named;
    });
    return named;
}

bool TOKWset::LastUserOf(std::int32_t id, const TOKWoggetto& user) {
    if (readingCopy_) return true;
    // The new version of the user, being stored, names it still.
    if (incoming_ && incoming_ != &user) {
        bool named = false;
        ForEachUseBy(*incoming_, [&](std::int32_t used, const TOKWoggetto&) {
            named = used == id;
            return !named;
        });
        if (named) return false;
    }
    if (!sharedObjectsFound_) {
        FindSharedObjects();
        sharedObjectsFound_ = true;
    }
    if (sharedObjects_.count(id) == 0) return true;
    if (NamedByAnother(id, user)) return false;
    sharedObjects_.erase(id);
    return true;
}

void TOKWset::NoteDirectUse(std::int32_t id) {
    // Before the first look the look finds it anyway.
    if (sharedObjectsFound_) sharedObjects_.insert(id);
}

}  // namespace tavora
