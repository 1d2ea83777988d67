// The object records by kind: free defaults, data sizes, file and display
// names, content comparison and the page image made from an image.
#include <algorithm>
#include <cstring>

#include "document/uOKWfile.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "platform/Environment.h"

namespace tavora {

namespace {

void WritePageDefaults(TObjectRecord& r, const TOKWset* set) {
    r.Set<rec::page::Status>(status::page::Free);
    r.SetStr<rec::page::Title>("Untitled " + std::to_string(++UntitledCounter));
    if (set) {
        const THypertextHeader& h = set->Header();
        r.Set<rec::page::BackColor>(h.At<std::uint32_t>(hdr::NewPageBackColor));
        r.Set<rec::page::BackImage>(h.At<std::int32_t>(hdr::NewPageBackImage));
        r.Set<rec::page::TextColor>(h.At<std::uint32_t>(hdr::TextColor));
        r.Set<rec::page::LinkColor>(h.At<std::uint32_t>(hdr::LinkColor));
        r.Set<rec::page::VisitedColor>(h.At<std::uint32_t>(hdr::VisitedColor));
    } else {
        r.Set<rec::page::BackColor>(0xF0F0F0);
        r.Set<rec::page::TextColor>(0);
        r.Set<rec::page::LinkColor>(0xFF0000);
        r.Set<rec::page::VisitedColor>(0x0000FF);
    }
    r.Set<rec::page::Byte200>(0);
    r.Set<rec::page::TextVersion>(2);
    r.Set<rec::page::ChangeStamp>(set ? set->SaveCounter() : 0);
    r.Set<rec::page::Language>(1033);
    r.Set<rec::page::OutOfSequence>(1);
    r.Set<rec::page::BackMode>(0);
}

void WriteTableDefaults(TObjectRecord& r, const Environment& env) {
    r.Set<rec::table::Status>(status::table::Free);
    for (int i = 0; i < rec::table::MaxColumns; ++i) {
        r.SetByte(rec::table::WidthModesOffset + i, 1);
        r.SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * i, 0);
    }
    r.Set<rec::table::WidthInPercent>(1);
    r.Set<rec::table::EmptyMainMark>(-1);
    r.Set<rec::table::Byte88>(100);
    r.Set<rec::table::WidthPercent>(100);
    r.Set<rec::table::Padding>(2);
    r.Set<rec::table::Spacing>(2);
    r.Set<rec::table::Border>(0);
    r.Set<rec::table::Rows>(1);
    r.Set<rec::table::Columns>(1);
    r.Set<rec::table::Alignment>(0);
    r.Set<rec::table::Byte96>(0);
    r.Set<rec::table::Field197>(0);
    r.Set<rec::table::Field201>(0);
    r.Set<rec::table::Field205>(0);
    r.Set<rec::table::BorderLight>(env.buttonHighlight);
    r.Set<rec::table::BorderDark>(env.buttonShadow);
    r.Set<rec::table::CellDataVersion>(2);
}

void WriteStyleDefaults(TObjectRecord& r) {
    // A style starts from zero, not from the 0xFF fill: its in-memory
    // attribute bytes past the stored record must compare equal in new styles.
    r.Fill(0);
    r.SetStr<rec::style::FontName>("Arial");
    r.Set<rec::style::Size>(10);
    r.Set<rec::style::Color>(0);
    r.Set<rec::style::LinkSize>(-1);
    r.Set<rec::style::LinkColor>(0xFF0000);
    r.Set<rec::style::LinkStyle>(4);
    r.Set<rec::style::LeftIndent>(10);
    r.Set<rec::style::RightIndent>(10);
    r.Set<rec::style::LineHeight>(static_cast<std::int16_t>(0x8300));
    r.Set<rec::style::Unit>(1);
}

// The stored attribute bytes of a style; the in-memory tail past the stored
// record is left out so that a style read from a file still matches.
constexpr std::size_t StoredStyleAttributes =
    std::size_t(ObjectRecordSize(stileParagrafo)) - rec::style::AttributesOffset;
static_assert(StoredStyleAttributes == 31);

bool SameStoredStyleAttributes(const TObjectRecord& a, const TObjectRecord& b) {
    return std::memcmp(a.data() + rec::style::AttributesOffset, b.data() + rec::style::AttributesOffset,
                       StoredStyleAttributes) == 0;
}

}  // namespace

void TOKWoggetto::WriteFreeDefaults() {
    TObjectRecord& r = rec_;
    switch (kind_) {
        case testoHtml: WritePageDefaults(r, set_); break;
        case internetLink: r.Set<rec::link::Status>(status::link::Free); break;
        case genLink:
            r.Set<rec::file::Status>(status::file::Free);
            r.Set<rec::file::ChangeStamp>(set_ ? set_->SaveCounter() : 0);
            break;
        case keyword: r.SetStr<rec::kw::Name>("-"); break;
        case immagine:
            r.Set<rec::image::Status>(status::image::Free);
            r.Set<rec::image::ZonesMark>(0);
            r.Set<rec::image::ChangeStamp>(set_ ? set_->SaveCounter() : 0);
            break;
        case programma: r.Set<rec::prog::Status>(status::prog::Free); break;
        case tabellaHtml: WriteTableDefaults(r, set_ ? set_->Env() : CurrentEnvironment()); break;
        case mappaFrame:
            r.Set<rec::fmap::Status>(status::fmap::Free);
            r.SetStr<rec::fmap::Name>("Map");
            break;
        case speclink:
            r.Set<rec::slink::Action>(status::slink::Free);
            r.SetStr<rec::slink::WindowName>("Rv");
            break;
        case custom:
            r.Set<rec::proto::Status>(status::proto::Free);
            r.SetStr<rec::proto::Name>("New prototype");
            break;
        case dbloc:
            r.Set<rec::db::Status>(status::db::Free);
            r.SetStr<rec::db::Name>("db");
            r.Set<rec::db::Role>(0);
            break;
        case stileParagrafo: WriteStyleDefaults(r); break;
        case shortObj:
        case immagineNew:
        case fontFace:
        case formato:
        case inputStat:
        case inputDin:
        case bottoneCGI:
        case inizioForm:
        case multiMedia: SetStatus(static_cast<std::uint8_t>(status::FreeOf(kind_))); break;
        default: break;  // zipLink, mappaClic, spazio4, spazio5, none, testoHtmlRtf: the fill alone
    }
}

std::int32_t TOKWoggetto::GetDataSize() const {
    switch (kind_) {
        case testoHtml:
            if (main_) return static_cast<std::int32_t>(main_->Size());
            return mainInFile_ ? rec_.Get<rec::page::MainSize>() : 0;
        case zipLink:
        case genLink: return rec_.Get<rec::file::MainSize>();
        case immagine:
            if (main_) return static_cast<std::int32_t>(main_->Size());
            return rec_.Get<rec::image::MainSize>();
        case custom: return rec_.Get<rec::proto::MainSize>() + rec_.Get<rec::proto::SecondSize>();
        case dbloc: return rec_.Get<rec::db::MainSize>() + rec_.Get<rec::db::SecondSize>();
        default: return 0;
    }
}

std::string TOKWoggetto::GetFileName() const {
    switch (kind_) {
        case genLink: return rec_.GetStr<rec::file::ArchiveName>();
        case immagine: return rec_.GetStr<rec::image::ArchiveName>();
        case programma: return rec_.GetStr<rec::prog::FileName>();
        default: return {};
    }
}

void TOKWoggetto::SetFileName(const std::string& name) {
    if (kind_ != genLink && kind_ != immagine && kind_ != programma) return;
    const std::string unique = set_ ? set_->UniqueArchiveName(name) : name;
    switch (kind_) {
        case genLink: rec_.SetStr<rec::file::ArchiveName>(unique); break;
        case immagine: rec_.SetStr<rec::image::ArchiveName>(unique); break;
        default: rec_.SetStr<rec::prog::FileName>(unique); break;
    }
}

void TOKWoggetto::SetName(const std::string& name) {
    switch (kind_) {
        case testoHtml: rec_.SetStr<rec::page::Title>(name); break;
        case internetLink: SetLinkAddress(name); break;
        case genLink: rec_.SetStr<rec::file::ArchiveName>(name); break;
        case keyword: rec_.SetStr<rec::kw::Name>(name); break;
        case immagine: rec_.SetStr<rec::image::Name>(name); break;
        case programma: rec_.SetStr<rec::prog::Name>(name); break;
        case mappaFrame: rec_.SetStr<rec::fmap::Name>(name); break;
        case custom: rec_.SetStr<rec::proto::Name>(name); break;
        case dbloc: rec_.SetStr<rec::db::Name>(name); break;
        case immagineNew: rec_.SetStr<rec::pimg::AltText>(name); break;
        case stileParagrafo: rec_.SetStr<rec::style::Name>(name); break;
        case fontFace: rec_.SetStr<rec::face::Name>(name); break;
        case inputStat: rec_.SetStr<rec::field::Name>(name); break;
        case inputDin: rec_.SetStr<rec::dyn::Name>(name); break;
        case bottoneCGI: rec_.SetStr<rec::button::Name>(name); break;
        case inizioForm: SetFormValues(name, FormEncoding()); break;
        default: break;
    }
    if (registered_) NoteRecordWrite();  // a keyword named "-" is free
}

std::string TOKWoggetto::LinkAddress() const {
    std::string start = rec_.GetStr<rec::link::Address>();
    // A block left over from an earlier, longer address is no longer this
    // link's: only one that continues the record's text is.
    if (kind_ == internetLink && main_ && start.size() == rec::link::Address::max) {
        const std::string& whole = main_->Bytes();
        if (whole.size() > start.size() && whole.starts_with(start)) return whole;
    }
    return start;
}

void TOKWoggetto::SetLinkAddress(std::string_view address) {
    if (kind_ != internetLink) return;
    rec_.SetStr<rec::link::Address>(address.substr(0, rec::link::Address::max));
    if (address.size() > rec::link::Address::max)
        SetMainBlock(std::make_unique<TMemoryStream>(std::string(address)));
    else
        DropMainBlock();
}

namespace {

// The whole action and encoding of a form start whose main block holds
// them: only a block that continues the record's texts, and is longer only
// where a field is full, is the form's; one left from earlier values is not.
bool FormLongValues(const TObjectRecord& r, const TMemoryStream* block, std::string& action, std::string& encoding) {
    if (!block) return false;
    const std::string& bytes = block->Bytes();
    std::uint32_t n = 0;
    if (bytes.size() < sizeof n) return false;
    std::memcpy(&n, bytes.data(), sizeof n);
    if (n > bytes.size() - sizeof n) return false;
    action = bytes.substr(sizeof n, n);
    encoding = bytes.substr(sizeof n + n);
    const std::string actionStart = r.GetStr<rec::form::Action>(), encodingStart = r.GetStr<rec::form::Encoding>();
    const bool longAction = action.size() > actionStart.size(), longEncoding = encoding.size() > encodingStart.size();
    return action.starts_with(actionStart) && encoding.starts_with(encodingStart) && (longAction || longEncoding) &&
           (!longAction || actionStart.size() == rec::form::Action::max) &&
           (!longEncoding || encodingStart.size() == rec::form::Encoding::max);
}

}  // namespace

std::string TOKWoggetto::FormAction() const {
    std::string action, encoding;
    if (kind_ == inizioForm && FormLongValues(rec_, main_.get(), action, encoding)) return action;
    return rec_.GetStr<rec::form::Action>();
}

std::string TOKWoggetto::FormEncoding() const {
    std::string action, encoding;
    if (kind_ == inizioForm && FormLongValues(rec_, main_.get(), action, encoding)) return encoding;
    return rec_.GetStr<rec::form::Encoding>();
}

void TOKWoggetto::SetFormValues(std::string_view action, std::string_view encoding) {
    if (kind_ != inizioForm) return;
    // A field whose text stays is left as it is, length byte included.
    const std::string_view actionStart = action.substr(0, rec::form::Action::max);
    const std::string_view encodingStart = encoding.substr(0, rec::form::Encoding::max);
    if (rec_.GetStr<rec::form::Action>() != actionStart) rec_.SetStr<rec::form::Action>(actionStart);
    if (rec_.GetStr<rec::form::Encoding>() != encodingStart) rec_.SetStr<rec::form::Encoding>(encodingStart);
    if (action.size() <= rec::form::Action::max && encoding.size() <= rec::form::Encoding::max) {
        DropMainBlock();
        return;
    }
    const auto n = static_cast<std::uint32_t>(action.size());
    std::string bytes(sizeof n, '\0');
    std::memcpy(bytes.data(), &n, sizeof n);
    bytes += action;
    bytes += encoding;
    SetMainBlock(std::make_unique<TMemoryStream>(std::move(bytes)));
}

bool TOKWoggetto::SameContent(TOKWoggetto& other) {
    if (IsFree() || other.kind_ != kind_) return false;
    switch (kind_) {
        case internetLink:
        case keyword: return GetName() == other.GetName();
        case immagine: {
            if (rec_.Get<rec::image::MainSize>() != other.rec_.Get<rec::image::MainSize>()) return false;
            // Data still in the document file, or extracted to be shown, is
            // read for the comparison only: a picture once shown is still
            // the same picture.
            std::string own, theirs;
            if (!ReadMainData(own) || !other.ReadMainData(theirs)) return false;
            return theirs.starts_with(own);
        }
        case stileParagrafo:
            // The two default styles match on their attributes alone.
            if (!registered_ || index_ > 1) {
                if (rec_.GetStr<rec::style::FontName>() != other.rec_.GetStr<rec::style::FontName>()) return false;
            }
            return SameStoredStyleAttributes(rec_, other.rec_);
        default: return false;
    }
}

void TOKWoggetto::AppendStoredImage(std::string& image) const {
    const auto number = [&image](std::int64_t value) {
        image += std::to_string(value);
        image += ';';
    };
    const auto bytes = [&](std::string_view data) {
        number(static_cast<std::int64_t>(data.size()));
        image.append(data);
    };
    number(kind_);
    bytes(std::string_view(reinterpret_cast<const char*>(rec_.data()), rec_.bytes.size()));
    bytes(ExternalFileName);
    // Loaded data is compared by its bytes; data left in the file by the
    // record's place of it, already above.
    if (main_)
        bytes(main_->Bytes());
    else
        number(mainInFile_ ? -2 : -1);
    if (second_)
        bytes(second_->Bytes());
    else
        number(-1);
    if (properties_) {
        number(static_cast<std::int64_t>(properties_->size()));
        for (const std::string& line : *properties_) bytes(line);
    } else {
        number(-1);
    }
}

bool TOKWoggetto::SameStyleAttributes(const TOKWoggetto& other) const {
    return kind_ == stileParagrafo && !IsFree() && SameStoredStyleAttributes(rec_, other.rec_);
}

std::string TOKWoggetto::GetIdName() const {
    switch (kind_) {
        case dbloc:
        case inputStat:
        case inputDin:
        case bottoneCGI: {
            const std::string name = GetName();
            return name.empty() ? "element" + std::to_string(GetControlIndex()) : LowerAZ(name);
        }
        case immagineNew: return GetAttribute("name");
        case inizioForm: {
            const std::string name = GetAttribute("name");
            return name.empty() ? "formstart" + std::to_string(GetControlIndex()) : name;
        }
        default: return {};
    }
}

void TOKWoggetto::MakePageImageFrom(const TOKWoggetto& image) {
    const TObjectRecord& src = image.rec_;
    TObjectRecord& r = rec_;
    r.Set<rec::pimg::MainPicture>(image.index_);
    r.Set<rec::pimg::Status>(status::inuse::InUse);
    r.Set<rec::pimg::LowResPicture>(-1);
    r.Set<rec::pimg::RolloverPicture>(-1);
    r.Set<rec::pimg::Alignment>(src.Get<rec::image::Alignment>());
    r.Set<rec::pimg::Byte14>(0);
    r.Set<rec::pimg::NaturalWidth>(src.Get<rec::image::Width>());
    r.Set<rec::pimg::NaturalHeight>(src.Get<rec::image::Height>());
    r.Set<rec::pimg::Width>(src.Get<rec::image::Width>());
    r.Set<rec::pimg::Height>(src.Get<rec::image::Height>());
    r.Set<rec::pimg::Byte23>(0);
    r.Set<rec::pimg::Color24>(0xFF0000);
    r.SetStr<rec::pimg::AltText>(src.GetStr<rec::image::Name>());
    // The copied image bytes here would read as a block place; the new page
    // image has no second data block.
    r.Set<rec::pimg::SecondPos>(-1);
    r.Set<rec::pimg::SecondSize>(-1);
    r.Set<rec::pimg::Link>(-1);
    constexpr std::size_t zoneBytes = rec::zone::Bytes * rec::zone::Count;
    const bool zonesAbsent = src.Get<rec::image::OldMapId>() == -1 && src.Get<rec::image::ZonesMark>() == 0;
    if (zonesAbsent) {
        std::memset(r.data() + rec::pimg::ZonesOffset, 0xFF, zoneBytes);
    } else {
        std::memcpy(r.data() + rec::pimg::ZonesOffset, src.data() + rec::image::ZonesOffset, zoneBytes);
    }
}

}  // namespace tavora
