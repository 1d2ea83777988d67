// Display names of document objects: what lists, trees and dialogs show for
// an object.
#include "document/uOKWoggetto.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "foundation/u3Const.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace {

// Special links and references name other objects by id. A damaged document
// can make such names run in a circle; a few levels are all that real
// documents use.
constexpr int MaxNameDepth = 8;
thread_local int nameDepth = 0;

struct DepthGuard {
    DepthGuard() { ++nameDepth; }
    ~DepthGuard() { --nameDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The display name of the object an id of `holder` names; empty when there
// is none. Local ids are looked up in the page text that owns the holder.
std::string NameOfObject(const TOKWoggetto& holder, std::int32_t id) {
    if (nameDepth >= MaxNameDepth) return {};
    const TOKWoggetto* target = ResolveReference(holder, id);
    if (!target) return {};
    DepthGuard guard;
    return target->GetName();
}

std::string Cut(std::string text, std::size_t n) {
    if (text.size() > n) text.resize(n);
    return text;
}

// The main data block as text, up to its terminating zero.
std::string MainText(const TMemoryStream* block) {
    if (!block) return {};
    const std::string& bytes = block->Bytes();
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

std::string TOKWoggetto::GetName() const {
    switch (kind_) {
        case testoHtml: return rec_.GetStr<rec::page::Title>();
        case internetLink: return rec_.GetStr<rec::link::Address>();
        case zipLink:
        case genLink: return rec_.GetStr<rec::file::ArchiveName>();
        case immagine: return rec_.GetStr<rec::image::Name>();
        case programma: return rec_.GetStr<rec::prog::Name>();
        case mappaFrame: return rec_.GetStr<rec::fmap::Name>();
        case stileParagrafo: return rec_.GetStr<rec::style::Name>();
        case fontFace: return rec_.GetStr<rec::face::Name>();
        case keyword: return rec_.GetStr<rec::kw::Name>();
        case custom: return rec_.GetStr<rec::proto::Name>();
        case dbloc: return rec_.GetStr<rec::db::Name>();
        case inputStat: return rec_.GetStr<rec::field::Name>();
        case inputDin: return rec_.GetStr<rec::dyn::Name>();
        case bottoneCGI: return rec_.GetStr<rec::button::Name>();
        case inizioForm: return rec_.GetStr<rec::form::Action>();
        case immagineNew: return rec_.GetStr<rec::pimg::AltText>();

        case speclink: {
            const std::string window = rec_.GetStr<rec::slink::WindowName>();
            switch (rec_.Get<rec::slink::Action>()) {
                case 1:
                    if (rec_.Get<rec::slink::OpenMode>() == 6) return "--";
                    return NameOfObject(*this, rec_.Get<rec::slink::Target>());
                case 2: return Cut("Close window: " + window, 33);
                case 3: return "keywords window";
                case 4: return "previous page";
                case 5: return "next page";
                case 6: return "Auto import";
                case 7: return "Add in shopping cart: ";
                case 8: return "Print current frame/window.";
                case 9: return Cut("Print frame/window: " + window, 39);
                case 10: return "Link plugin: ";
                default: return {};
            }
        }

        case shortObj: {
            const std::int32_t ref = rec_.Get<rec::small::Reference>();
            const std::uint8_t status = Status();
            switch (status) {
                case 10: return DecodeEntities(MainText(main_.get()));
                case 11:
                case 12: return StreamTextPreview(second_.get());
                case 13: return NameOfObject(*this, ref);
                case 14: return "Anchor: a" + std::to_string(ref);
                case 21:
                case 22:
                case 23:
                case 24: {
                    std::string text(LinkPromptTexts[status - 21]);
                    if (set_ && set_->GetObject(ref)) text += " " + NameOfObject(*this, ref);
                    return text;
                }
                case 25:
                case 26: return std::string(LinkPromptTexts[status - 21]);
                case 27:
                case 28:
                    if (main_) return MainText(main_.get());
                    return "File #" + std::to_string(ref);
                default: return {};
            }
        }

        default:
            return {};
    }
}

}  // namespace tavora
