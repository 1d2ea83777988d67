// Display names of document objects: what lists, trees and dialogs show for
// an object.
#include "document/uOKWoggetto.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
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
        case internetLink: return LinkAddress();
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
        case inizioForm: return FormAction();
        case immagineNew: return rec_.GetStr<rec::pimg::AltText>();

        case speclink: {
            const std::string window = rec_.GetStr<rec::slink::WindowName>();
            switch (rec_.Get<rec::slink::Action>()) {
                case status::slink::ShowPage:
                    if (rec_.Get<rec::slink::OpenMode>() == 6) return "--";
                    return NameOfObject(*this, rec_.Get<rec::slink::Target>());
                case status::slink::CloseWindow: return Cut("Close window: " + window, 33);
                case status::slink::Search: return "keywords window";
                case status::slink::Previous: return "previous page";
                case status::slink::Next: return "next page";
                case status::slink::AutoImport: return "Auto import";
                case status::slink::CartItem: return "Add in shopping cart: ";
                case status::slink::PrintFrame: return "Print current frame/window.";
                case status::slink::PrintNamedFrame: return Cut("Print frame/window: " + window, 39);
                case status::slink::Plugin: return "Link plugin: ";
                default: return {};
            }
        }

        case shortObj: {
            const std::int32_t ref = rec_.Get<rec::small::Reference>();
            const std::uint8_t status = Status();
            switch (status) {
                case status::small::Comment: return DecodeEntities(MainText(main_.get()));
                case status::small::HtmlCode:
                case status::small::ProgramCode: return StreamTextPreview(second_.get());
                case status::small::Reference: return NameOfObject(*this, ref);
                case status::small::Anchor: return "Anchor: a" + std::to_string(ref);
                case status::small::ImageRef:
                case status::small::PageOrLinkRef:
                case status::small::PageText:
                case status::small::MasterRef: {
                    std::string text(LinkPromptTexts[status - status::small::ImageRef]);
                    if (set_ && set_->GetObject(ref)) text += " " + NameOfObject(*this, ref);
                    return text;
                }
                case status::small::SizeX:
                case status::small::SizeY: return std::string(LinkPromptTexts[status - status::small::ImageRef]);
                case status::small::Parameter:
                case status::small::FileRef:
                    if (main_) return MainText(main_.get());
                    return "File #" + std::to_string(ref);
                default: return {};
            }
        }

        default: return {};
    }
}

}  // namespace tavora
