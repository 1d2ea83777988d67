// Conversion of page texts written with the older tag set (text version 1),
// an HTML-like dialect, into the current tagged text. The old text is read
// from its start and a new one is written: paragraph heads for line breaks,
// alignment, lists and table cells, run heads whenever the font changed
// before a character, and object references brought up to current objects.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace {

constexpr int ListIndent = 40;
// <FONT SIZE=n>, n from 1 to 7.
constexpr int OldFontSizes[7] = {8, 10, 12, 14, 19, 27, 34};

struct OldFont {
    std::uint32_t color = 0;
    int size = 10;
    std::string name = "Arial";
    bool bold = false;
    bool italic = false;
};

class OldTagConverter {
public:
    OldTagConverter(TOKWtesto& page, std::string& out)
        : set_(page.Hypertext()), out_(out), linkColor_(page.Rec().Get<rec::page::LinkColor>()) {
        initialFont_.color = page.Rec().Get<rec::page::TextColor>();
        font_ = initialFont_;
    }

    void Convert(std::string_view text) {
        out_ += "<Z S0 C" + ColorToHex(linkColor_) + " >";
        TTagScanner scan(text);
        std::size_t from = 0;
        TTagInfo tag;
        while (scan.Next(tag)) {
            Characters(text.substr(from, tag.offset - from));
            Tag(tag.In(text), tag);
            from = tag.End();
        }
        // The characters up to the end of the text, or up to a tag left open
        // there (which is dropped).
        const std::string_view rest = scan.Text().substr(std::min(from, scan.End()));
        Characters(rest.substr(0, rest.find('<')));
    }

private:
    void RunHead() {
        out_ += "<Y c" + ColorToHex(font_.color) + " F\"" + font_.name + "\" s" + std::to_string(font_.size) + " y" +
                std::to_string((font_.bold ? 1 : 0) + (font_.italic ? 2 : 0)) + " p0 >";
        fontChanged_ = false;
    }

    void ParagraphHead() {
        out_ += pendingCells_ > 0 ? "<Z S1 " : "<Z S0 ";
        out_ += "A" + std::to_string(alignment_) + " ";
        if (indent_ > 0) out_ += "l" + std::to_string(indent_) + " ";
        out_ += "C" + ColorToHex(linkColor_) + " >";
        RunHead();
        hasContent_ = false;
    }

    void ResetFont() {
        font_ = initialFont_;
        fontChanged_ = true;
    }

    void Characters(std::string_view chars) {
        for (const char c : chars) {
            if (static_cast<unsigned char>(c) < 32) continue;
            hasContent_ = true;
            if (fontChanged_) RunHead();
            // An entity is copied whole, which is its bytes one by one.
            out_.push_back(c);
        }
    }

    void CellEnd(bool tableAlignment) {
        if (pendingCells_ > 0) --pendingCells_;
        if (tableAlignment) {
            alignment_ = tableAlignment_;
        } else if (!alignments_.empty()) {
            alignment_ = alignments_.back();
            alignments_.pop_back();
        }
        out_ += "<T>";
        ParagraphHead();
        ResetFont();
        indent_ = 0;
    }

    void Tag(std::string_view t, const TTagInfo& tag) {
        const auto starts = [t](std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; };
        // The tag without its closing ">": character positions are looked up in it.
        const std::string_view inner = t.substr(0, t.size() - 1);
        if (tag.isRef) {
            ObjectReference(t, tag);
        } else if (starts("<%")) {
            out_ += "<%>";
        } else if (starts("</B")) {
            font_.bold = false;
            fontChanged_ = true;
        } else if (starts("</I")) {
            font_.italic = false;
            fontChanged_ = true;
        } else if (starts("</P") || starts("</TT")) {
            font_.name = "Arial";
            fontChanged_ = true;
        } else if (starts("</U")) {
            indent_ = indent_ > ListIndent ? indent_ - ListIndent : 0;
            ParagraphHead();
        } else if (starts("<B>")) {
            font_.bold = true;
            fontChanged_ = true;
        } else if (starts("<B")) {
            ParagraphHead();
        } else if (starts("<C")) {
            alignment_ = 2;
            ParagraphHead();
        } else if (starts("<DI")) {
            // <DIV ALIGN=RIGHT>: the 12th character.
            alignment_ = inner.size() > 11 && inner[11] == 'R' ? 1 : 0;
            ParagraphHead();
        } else if (starts("<F")) {
            Font(inner);
        } else if (starts("<I")) {
            font_.italic = true;
            fontChanged_ = true;
        } else if (starts("<L")) {
            ParagraphHead();
        } else if (starts("<P") || starts("<TT")) {
            font_.name = "Courier New";
            fontChanged_ = true;
        } else if (starts("<TE")) {
            CellEnd(false);
        } else if (starts("<TF")) {
            CellEnd(true);
        } else if (starts("<U")) {
            indent_ += ListIndent;
            ParagraphHead();
        } else {
            out_ += t;
        }
    }

    // <FONT COLOR=#RRGGBB> (7th character C, digits from the 14th) and
    // <FONT SIZE=n> (7th character S, the digit the 12th).
    void Font(std::string_view inner) {
        if (inner.size() <= 6) return;
        if (inner[6] == 'C' && inner.size() >= 19) {
            font_.color = HexColorToColor(inner.substr(13, 6));
            fontChanged_ = true;
        } else if (inner[6] == 'S' && inner.size() > 11 && inner[11] >= '1' && inner[11] <= '7') {
            font_.size = OldFontSizes[inner[11] - '1'];
            fontChanged_ = true;
        }
    }

    void ObjectReference(std::string_view t, const TTagInfo& tag) {
        std::uint32_t id = tag.id;
        TOKWoggetto* object = set_ ? set_->GetObject(static_cast<std::int32_t>(id)) : nullptr;
        switch (tag.Top()) {
            case zipLink:
                // Version-1 file links lead through the document's remap to
                // the objects that replaced them.
                id = object ? static_cast<std::uint32_t>(object->GetId()) : 0;
                break;
            case immagine:
            case mappaClic:
                if (object && object->Kind() == immagine) {
                    auto placed = std::make_unique<TOKWoggetto>();
                    placed->Assign(*object);  // a page image showing the image
                    placed->Register(-1);
                    if (placed->Registered()) id = static_cast<std::uint32_t>(placed.release()->GetId());
                }
                break;
            case inputStat:
                if (object && object->Status() >= status::small::Comment && object->Status() <= status::small::Anchor) {
                    auto small = std::make_unique<TOKWoggetto>();
                    small->Assign(*object);
                    small->SetKind(shortObj);
                    small->Register(-1);
                    if (small->Registered()) {
                        id = static_cast<std::uint32_t>(small.release()->GetId());
                        object->Release();
                    }
                }
                break;
            default: break;
        }
        const std::string ref = id == tag.id ? std::string(t) : MakeRefTag(id);
        const int kind = static_cast<int>(id >> 24);
        if (kind == internetLink || kind == genLink || kind == programma || kind == speclink) {
            out_ += ref;
            return;
        }
        if (fontChanged_) RunHead();
        TOKWoggetto* table = kind == tabellaHtml && set_ ? set_->GetObject(static_cast<std::int32_t>(id)) : nullptr;
        if (table) {
            alignments_.push_back(alignment_);
            if (hasContent_) ParagraphHead();
            switch (table->Rec().Get<rec::table::Alignment>()) {
                case 0: alignment_ = 0; break;
                case 1: alignment_ = 1; break;
                case 3: alignment_ = 3; break;
                default: alignment_ = 2; break;
            }
            tableAlignment_ = alignment_;
            pendingCells_ += table->Rec().Get<rec::table::Rows>() * table->Rec().Get<rec::table::Columns>();
            ResetFont();
            out_ += ref;
            ParagraphHead();
        } else {
            out_ += ref;
        }
        if (kind == shortObj || kind == immagineNew || (kind >= inputStat && kind <= multiMedia)) hasContent_ = true;
    }

    TOKWset* set_;
    std::string& out_;
    std::uint32_t linkColor_;
    int alignment_ = 0;
    int indent_ = 0;
    int pendingCells_ = 0;
    std::vector<int> alignments_;
    int tableAlignment_ = 0;
    OldFont initialFont_;
    OldFont font_;
    bool fontChanged_ = false;
    bool hasContent_ = false;
};

}  // namespace

void TOKWtesto::ConvertOldTags() {
    if (kind_ != testoHtml || rec_.Get<rec::page::TextVersion>() >= 2 || !HasMainBlock()) return;
    if (MainInDocumentFile() && !LoadMainBlock()) return;
    std::string converted;
    try {
        OldTagConverter(*this, converted).Convert(main_->Bytes());
    } catch (...) {
        // What was written so far stands: the text is version 2 either way.
    }
    converted.push_back('\0');
    SetMainBlock(std::make_unique<TMemoryStream>(std::move(converted)));
    rec_.Set<rec::page::TextVersion>(2);
}

}  // namespace tavora
