#include "document/uOKWobjectTexts.h"

#include <cstring>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWstatus.h"
#include "platform/Streams.h"

namespace tavora {

namespace {

// A short string whose length byte is past the field's size was never set:
// a new record holds 0xFF there and in the bytes behind it. It holds no
// text, so nothing of it is converted or counted, and it stays byte for byte.
template <typename F>
bool FieldSet(TOKWoggetto& object) {
    return object.Rec().Byte(F::offset) <= F::max;
}

// A short string of the record, when it is set. A text that comes out the
// same is left as it was, length byte and the bytes behind it included.
template <typename F>
void RecodeField(TOKWoggetto& object, const TTextRecode& recode) {
    if (!FieldSet<F>(object)) return;
    TObjectRecord& r = object.Rec();
    const std::string text = r.GetStr<F>();
    std::string recoded = recode(text);
    if (recoded != text) r.SetStr<F>(recoded);
}

TMemoryStream* Main(TOKWoggetto& object) {
    if (!object.MainBlock() && object.MainInDocumentFile()) object.LoadMainBlock();
    return object.MainBlock();
}

// The whole block is text (a list's options, a text area's text, a page's
// tagged text, a comment, the property lines of a data object).
void RecodeWhole(TMemoryStream* block, const TTextRecode& recode) {
    if (block) block->Bytes() = recode(block->Bytes());
}

// Text after a leading block (i32 L, L bytes): raw code, an embedded
// element's HTML.
void RecodeAfterLeading(TMemoryStream* block, const TTextRecode& recode) {
    if (!block || block->Bytes().size() < 4) return;
    std::string& bytes = block->Bytes();
    std::int32_t leading = 0;
    std::memcpy(&leading, bytes.data(), 4);
    if (leading < 0 || std::size_t(leading) > bytes.size() - 4) return;
    const std::size_t start = 4 + std::size_t(leading);
    bytes = bytes.substr(0, start) + recode(std::string_view(bytes).substr(start));
}

void RecodeAttributes(TMemoryStream* block, const TTextRecode& recode) {
    if (block) RecodeAttributeText(block->Bytes(), recode);
}

// A placed component's property block (i32 N, then name / value lines): its
// values. The names stay, so that they still match the prototype's
// definitions; numbers and ids are plain digits, which every page writes
// alike.
void RecodePropertyValues(TMemoryStream* main, const TTextRecode& recode) {
    if (!main || main->Bytes().size() < 4) return;
    std::string& block = main->Bytes();
    std::int32_t n = 0;
    std::memcpy(&n, block.data(), 4);
    std::string out = block.substr(0, 4);
    std::size_t at = 4;
    for (std::int32_t line = 0; line < n && at < block.size(); ++line) {
        std::size_t end = block.find_first_of("\r\n", at);
        if (end == std::string::npos) end = block.size();
        const std::string_view text(block.data() + at, end - at);
        out += line % 2 == 1 ? recode(text) : std::string(text);
        at = end;
        if (at < block.size() && block[at] == '\r') out += block[at++];
        if (at < block.size() && block[at] == '\n') out += block[at++];
    }
    out.append(block, at, std::string::npos);
    block = std::move(out);
}

}  // namespace

void RecodeObjectTexts(TOKWoggetto& object, const TTextRecode& recode) {
    switch (object.Kind()) {
        case testoHtml:
            RecodeField<rec::page::Title>(object, recode);
            RecodeField<rec::page::ExportName>(object, recode);
            RecodeWhole(Main(object), recode);
            RecodeAfterLeading(object.SecondBlock(), recode);
            break;
        case internetLink:
            if (FieldSet<rec::link::Address>(object)) object.SetLinkAddress(recode(object.LinkAddress()));
            break;
        case zipLink:
        case genLink: RecodeField<rec::file::ArchiveName>(object, recode); break;
        case keyword: RecodeField<rec::kw::Name>(object, recode); break;
        case immagine:
        case mappaClic:
            RecodeField<rec::image::Name>(object, recode);
            RecodeField<rec::image::ArchiveName>(object, recode);
            break;
        case programma: RecodeField<rec::prog::Name>(object, recode); break;
        case tabellaHtml: RecodeAttributes(object.SecondBlock(), recode); break;
        case mappaFrame: RecodeField<rec::fmap::Name>(object, recode); break;
        case speclink:
            RecodeField<rec::slink::WindowName>(object, recode);
            RecodeWhole(Main(object), recode);
            RecodeAttributes(object.SecondBlock(), recode);
            break;
        case shortObj:
            switch (object.Status()) {
                case status::small::Comment:
                case status::small::Parameter:
                case status::small::FileRef: RecodeWhole(Main(object), recode); break;
                default: break;
            }
            // Code snippets and attribute lists alike: text after a leading block.
            if (object.Status() == status::small::HtmlCode || object.Status() == status::small::ProgramCode)
                RecodeAfterLeading(object.SecondBlock(), recode);
            else
                RecodeAttributes(object.SecondBlock(), recode);
            break;
        case custom:
            // The property definitions stay: placed components match them by
            // their names as stored.
            RecodeField<rec::proto::Name>(object, recode);
            RecodeAfterLeading(object.SecondBlock(), recode);
            break;
        case dbloc:
            RecodeField<rec::db::Name>(object, recode);
            RecodeWhole(Main(object), recode);
            RecodeAttributes(object.SecondBlock(), recode);
            break;
        case immagineNew:
            RecodeField<rec::pimg::AltText>(object, recode);
            RecodeAttributes(object.SecondBlock(), recode);
            break;
        case stileParagrafo:
            RecodeField<rec::style::Name>(object, recode);
            RecodeField<rec::style::FontName>(object, recode);
            break;
        case fontFace: RecodeField<rec::face::Name>(object, recode); break;
        case inputStat:
            RecodeField<rec::field::Name>(object, recode);
            // A floating frame keeps numbers where a field keeps its value.
            if (object.Status() != status::field::Floating) {
                RecodeField<rec::field::Value>(object, recode);
                RecodeWhole(Main(object), recode);
            }
            RecodeAttributes(object.SecondBlock(), recode);
            break;
        case inputDin:
            RecodeField<rec::dyn::Name>(object, recode);
            RecodeField<rec::dyn::ServerFile>(object, recode);
            // Its second block is the code of its panel.
            RecodeAfterLeading(object.SecondBlock(), recode);
            break;
        case bottoneCGI:
            RecodeField<rec::button::Name>(object, recode);
            RecodeField<rec::button::Caption>(object, recode);
            RecodeAttributes(object.SecondBlock(), recode);
            break;
        case inizioForm: {
            std::string action = object.FormAction();
            std::string encoding = object.FormEncoding();
            if (FieldSet<rec::form::Action>(object)) action = recode(action);
            if (FieldSet<rec::form::Encoding>(object)) encoding = recode(encoding);
            object.SetFormValues(action, encoding);
            RecodeAttributes(object.SecondBlock(), recode);
            break;
        }
        case multiMedia:
            if (object.Status() == status::media::Instance) {
                RecodePropertyValues(Main(object), recode);
                RecodeAttributes(object.SecondBlock(), recode);
            } else if (object.Status() == status::media::Embedded) {
                RecodeAfterLeading(object.SecondBlock(), recode);
            } else {
                RecodeAttributes(object.SecondBlock(), recode);
            }
            break;
        default: break;
    }
}

}  // namespace tavora
