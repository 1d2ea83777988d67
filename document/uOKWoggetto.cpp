// The document object core: kind and slot, registration, release to the free
// state, the in-use statuses, copying, and the hooks that make an object's
// visual and print controls.
#include "document/uOKWoggetto.h"

#include <algorithm>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/uMsgDir.h"

namespace tavora {

int UntitledCounter = 0;

namespace {

TVisualFactory& VisualFactory() {
    static TVisualFactory factory;
    return factory;
}

TPrintFactory& PrintFactory() {
    static TPrintFactory factory;
    return factory;
}

// Tagged text of an empty page: one paragraph of style 0, zero-terminated.
constexpr char EmptyPageText[] = "<Z S0 >";

// Shown when something asks the base class for the controls of a page: the
// text object makes those itself.
constexpr const char* PageControlError = "Internal error: this must not be used!";

}  // namespace

void SetVisualFactory(TVisualFactory factory) { VisualFactory() = std::move(factory); }
void SetPrintFactory(TPrintFactory factory) { PrintFactory() = std::move(factory); }

TOKWoggetto::TOKWoggetto() = default;

// Blocks, the property list and the controls are owned and go with the object;
// an image's cached picture goes from its hypertext's cache.
TOKWoggetto::~TOKWoggetto() {
    if (pictureCached_ && set_) set_->UncachePicture(*this);
}

void TOKWoggetto::SetKind(TOggettiHel kind) {
    if (registered_) {
        // The slot must not keep an object of another kind; the caller owns
        // the object from here on.
        if (set_) set_->ClearSlot(kind_, index_);
        registered_ = false;
    }
    kind_ = kind;
}

std::int32_t TOKWoggetto::GetId() const { return MakeObjectId(kind_, index_); }

void TOKWoggetto::Register(std::int32_t index) {
    if (registered_ || !set_) return;
    // The hypertext sets the slot and the registration of whichever object
    // the slot holds afterwards; a kind without a table changes nothing.
    (void)set_->RegisterObject(kind_, index, this);
}

void TOKWoggetto::ReleaseDependentSpecialLink(std::int32_t id) {
    if (!set_) return;
    try {
        TOKWoggetto* link = set_->GetObject(id);
        // A link another page or object names too stays for it.
        if (link && link != this && link->Kind() == speclink && !link->IsFree() && set_->LastUserOf(id, *this))
            link->Release();
    } catch (...) {
        // A damaged link must not stop the release of the object that names it.
    }
}

std::vector<std::int32_t> TOKWoggetto::LinksReleasedWithIt() const {
    std::vector<std::int32_t> ids;
    switch (kind_) {
        case shortObj:
            if (Status() == status::small::Reference) ids.push_back(rec_.Get<rec::small::Reference>());
            break;
        case dbloc:
            for (std::size_t i = 0; i < 4; ++i) ids.push_back(rec_.At<std::int32_t>(rec::db::LinksOffset + 4 * i));
            break;
        case immagineNew:
            for (std::size_t i = 0; i < std::size_t(rec::zone::Count); ++i)
                ids.push_back(rec_.At<std::int32_t>(rec::pimg::ZonesOffset + rec::zone::Bytes * i + rec::zone::Link));
            if (IsFloating()) ids.push_back(rec_.Get<rec::pimg::Link>());
            break;
        case bottoneCGI: ids.push_back(rec_.Get<rec::button::Link>()); break;
        default: break;
    }
    ids.erase(std::remove(ids.begin(), ids.end(), -1), ids.end());
    return ids;
}

void TOKWoggetto::Release() {
    if (kind_ == immagine) ReleasePicture();
    for (const std::int32_t id : LinksReleasedWithIt()) ReleaseDependentSpecialLink(id);
    Clear();
    DropMainBlock();  // a document file shared as main block is only let go
    second_.reset();
    hiddenCells_.reset();
    properties_.reset();
}

void TOKWoggetto::Clear() {
    rec_.Fill(0xFF);
    ExternalFileName.clear();
    WriteFreeDefaults();
    if (registered_) NoteRecordWrite();
}

void TOKWoggetto::NoteRecordWrite() const {
    if (set_) set_->NoteSlotMayBeFree(*this);
}

void TOKWoggetto::InitNew() {
    if (const int value = status::NewOf(kind_); value >= 0) SetStatus(static_cast<std::uint8_t>(value));
    if (kind_ == testoHtml)
        SetMainBlock(std::make_unique<TMemoryStream>(std::string(EmptyPageText, sizeof EmptyPageText)));
    SetChangeStamp(set_ ? set_->SaveCounter() : 0);
}

bool TOKWoggetto::IsFree() const {
    if (kind_ == keyword) return rec_.GetStr<rec::kw::Name>() == "-";
    const int free = status::FreeOf(kind_);
    return free >= 0 && Status() == free;
}

void TOKWoggetto::EnsureMainBlock() {
    if (!HasMainBlock()) main_ = std::make_unique<TMemoryStream>();
}

// The parsed property list mirrors the main block: whoever replaces the block
// drops the list so it is parsed again from the new bytes.
void TOKWoggetto::SetMainInDocumentFile(bool inFile) {
    if (inFile) main_.reset();
    mainInFile_ = inFile;
    properties_.reset();
}

void TOKWoggetto::SetMainBlock(std::unique_ptr<TMemoryStream> block) {
    main_ = std::move(block);
    mainInFile_ = false;
    properties_.reset();
}

void TOKWoggetto::DropMainBlock() {
    main_.reset();
    mainInFile_ = false;
    properties_.reset();
}

void TOKWoggetto::CopyForReading(const TOKWoggetto& source, TOKWset* set) {
    kind_ = source.kind_;
    index_ = source.index_;
    registered_ = source.registered_;
    set_ = set;
    rec_ = source.rec_;
    main_ = source.main_ ? std::make_unique<TMemoryStream>(source.main_->Bytes()) : nullptr;
    mainInFile_ = source.mainInFile_;
    docFile_ = source.docFile_;
    second_ = source.second_ ? std::make_unique<TMemoryStream>(source.second_->Bytes()) : nullptr;
    hiddenCells_ = source.hiddenCells_ ? std::make_unique<TMemoryStream>(source.hiddenCells_->Bytes()) : nullptr;
    ExternalFileName = source.ExternalFileName;
}

void TOKWoggetto::Assign(const TOKWoggetto& source) {
    if (&source == this) return;
    // A page still in the older tag set is brought up to date before anyone
    // copies its text.
    if (source.kind_ == testoHtml && source.registered_ && source.HasMainBlock() &&
        source.rec_.Get<rec::page::TextVersion>() == 1) {
        if (auto* text = dynamic_cast<const TOKWtesto*>(&source)) const_cast<TOKWtesto*>(text)->ConvertOldTags();
    }

    const bool fromImage = source.kind_ == immagine;
    const TOggettiHel newKind = fromImage ? immagineNew : source.kind_;
    if (newKind != kind_) SetKind(newKind);
    if (!fromImage) {
        if (source.main_) {
            SetMainBlock(std::make_unique<TMemoryStream>(source.main_->Bytes()));
        } else if (source.mainInFile_) {
            SetMainInDocumentFile(true);
            // The copy reads the same file as its source, even after the
            // hypertext has moved on to another one.
            docFile_ = source.docFile_;
        }
        if (source.second_) second_ = std::make_unique<TMemoryStream>(source.second_->Bytes());
        if (source.hiddenCells_) hiddenCells_ = std::make_unique<TMemoryStream>(source.hiddenCells_->Bytes());
        // A link's block is its long address: a copy of a short one has none.
        if (newKind == internetLink && !source.main_) DropMainBlock();
    }

    index_ = source.index_;
    rec_ = source.rec_;
    set_ = source.set_;
    if (registered_) NoteRecordWrite();

    if (fromImage) MakePageImageFrom(source);
}

bool TOKWoggetto::SwapStoredContent(TOKWoggetto& other) {
    if (&other == this) return true;
    if (other.kind_ != kind_) return false;
    // A cached picture is keyed by its object: it goes with the content it was
    // decoded from.
    if (pictureCached_ && set_) set_->UncachePicture(*this);
    if (other.pictureCached_ && other.set_) other.set_->UncachePicture(other);
    std::swap(rec_, other.rec_);
    std::swap(main_, other.main_);
    std::swap(mainInFile_, other.mainInFile_);
    std::swap(second_, other.second_);
    std::swap(hiddenCells_, other.hiddenCells_);
    std::swap(properties_, other.properties_);
    std::swap(docFile_, other.docFile_);
    std::swap(outsidePicture_, other.outsidePicture_);
    std::swap(ExternalFileName, other.ExternalFileName);
    if (registered_) NoteRecordWrite();
    if (other.registered_) other.NoteRecordWrite();
    return true;
}

TObjectControl* TOKWoggetto::CreateVisual(TControlHost* page) {
    if (!page) return nullptr;
    visual_.reset();
    if (kind_ == testoHtml) {
        ShowError(PageControlError);
        return nullptr;
    }
    if (VisualFactory()) visual_ = VisualFactory()(*this, *page);
    if (visual_) PlacementPending = true;
    return visual_.get();
}

TObjectControl* TOKWoggetto::CreatePrintual(void* owner) {
    printual_.reset();
    if (kind_ == testoHtml) {
        ShowError(PageControlError);
        return nullptr;
    }
    if (PrintFactory()) printual_ = PrintFactory()(*this, owner);
    if (printual_) PlacementPending = true;
    return printual_.get();
}

std::int32_t TOKWoggetto::GetChangeStamp() const {
    switch (kind_) {
        case testoHtml: return rec_.Get<rec::page::ChangeStamp>();
        case zipLink:
        case genLink: return rec_.Get<rec::file::ChangeStamp>();
        case immagine:
        case mappaClic: return rec_.Get<rec::image::ChangeStamp>();
        default: return set_ ? set_->SaveCounter() : 0;
    }
}

void TOKWoggetto::SetChangeStamp(std::int32_t value) {
    switch (kind_) {
        case testoHtml: rec_.Set<rec::page::ChangeStamp>(value); break;
        case zipLink:
        case genLink: rec_.Set<rec::file::ChangeStamp>(value); break;
        case immagine:
        case mappaClic: rec_.Set<rec::image::ChangeStamp>(value); break;
        default: break;
    }
}

bool TOKWoggetto::IsHypertextLink() const {
    if (kind_ != internetLink) return false;
    return Status() == status::link::Hypertext || rec_.GetStr<rec::link::Address>().starts_with("ondix://");
}

std::uint8_t TOKWoggetto::GetAlignment() const {
    if (kind_ == shortObj) return 5;
    if (kind_ == immagineNew) return rec_.Get<rec::pimg::Alignment>();
    return 4;
}

bool TOKWoggetto::IsFloating() const { return kind_ == immagineNew && rec_.Get<rec::pimg::Alignment>() > 253; }

void TOKWoggetto::SetFloating(bool floating) {
    if (kind_ != immagineNew) return;
    if (floating) {
        rec_.Set<rec::pimg::Alignment>(255);
    } else if (IsFloating()) {
        rec_.Set<rec::pimg::Alignment>(4);
    }
}

std::int32_t TOKWoggetto::GetControlIndex() const {
    if (!visual_) return -1;
    switch (kind_) {
        case tabellaHtml:
        case shortObj:
        case dbloc:
        case immagineNew:
        case inputStat:
        case inputDin:
        case bottoneCGI:
        case inizioForm:
        case multiMedia: return visual_->ControlIndex();
        default: return -1;
    }
}

void TOKWoggetto::GetVisualExtent(int zoom, int& width, int& height) const {
    if (!visual_) {
        width = 0;
        height = 0;
        return;
    }
    if (visual_->IsHidden(zoom)) {
        width = 0;
        height = 10;
    } else {
        width = visual_->Width();
        height = visual_->Height();
    }
    if (kind_ == inputStat || kind_ == inputDin || kind_ == bottoneCGI) height += FormFieldExtraHeight;
}

}  // namespace tavora
