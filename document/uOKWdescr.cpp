// Descriptions of document objects: a short text for lists and, after "|",
// a longer one for hints and status lines.
#include <string>

#include "document/uOKWlinks.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Const.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace {

// Builds the description of an object from its kind: GetDescription picks a helper, which reads
// the object's record, name and data blocks and usually joins a short text, "|" and a longer one.
// Links, buttons and references describe the object they point to by going back through
// DescriptionOf, which bounds that recursion, so helpers should not call GetDescription on another
// object directly. ShortPart takes the text before the bar; where a kind writes no bar, the whole
// text counts as the short one.
constexpr const char* CrLf = "\r\n";

// Descriptions follow links to other objects; a damaged document can make
// them run in a circle.
constexpr int MaxDescriptionDepth = 8;
thread_local int descriptionDepth = 0;

// Counts one level for as long as it lives, also when GetDescription throws; a copy would count
// down twice for one count up.
struct DepthGuard {
    DepthGuard() { ++descriptionDepth; }
    ~DepthGuard() { --descriptionDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

std::string DescriptionOf(const TOKWoggetto* object) {
    // A null object and a chain that is too deep both give an empty text. A GetDescription called
    // from outside is not counted, so eight nested descriptions can follow it and the ninth stays
    // empty.
    if (!object || descriptionDepth >= MaxDescriptionDepth) return {};
    DepthGuard guard;
    return object->GetDescription();
}

std::string Cut(std::string text, std::size_t n) {
    if (text.size() > n) text.resize(n);
    return text;
}

std::string ShortPart(const std::string& description) { return description.substr(0, description.find('|')); }

std::string WithoutFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameNameAZ(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The attribute list or code of the second data block, shown under the
// description when it holds more than `minimum` bytes.
std::string Preview(const TOKWoggetto& object, std::int64_t minimum) {
    TMemoryStream* second = object.SecondBlock();
    // The test is strict: with a minimum of 5, a block of 5 bytes shows nothing and one of 6 is
    // shown.
    if (!second || second->Size() <= minimum) return {};
    return std::string(CrLf) + "----------" + CrLf + StreamTextPreview(second);
}

std::string MainTextOf(const TOKWoggetto& object) {
    // Reading data still in the document file only fills a cache.
    return MainText(const_cast<TOKWoggetto&>(object));
}

std::string JumpDescription(const TOKWoggetto& link) {
    const TObjectRecord& r = link.Rec();
    const std::uint8_t jump = r.Get<rec::slink::OpenMode>();
    const std::string window = r.GetStr<rec::slink::WindowName>();
    const TOKWoggetto* target = nullptr;
    // Mode 6 stays in the current page, so no target is resolved; the "Error" this leaves in t is
    // replaced below.
    if (jump != 6) target = ResolveReference(link, r.Get<rec::slink::Target>());
    // Only the target's short part is used, so its own bar does not end up in this text:
    // "Home|Link to: Home (4)" gives "Home".
    const std::string t = target ? ShortPart(DescriptionOf(target)) : "Error";

    std::string text = t;
    // OpenMode is an unsigned byte, so this one test keeps the index within entries 0 to 7 of
    // LinkActionTexts; a higher mode shows just the target's short text.
    if (jump <= 7) {
        text = t + "|Here we " + std::string(LinkActionTexts[jump]);
        if (jump == 1) text += window + "\" with";
        if (jump == 2 || jump == 3 || jump == 4 || jump == 7) text += " \"" + window + "\" ";
        if (jump == 6) {
            text = "Here we jump in current page, to anchor: ";
        } else {
            const std::uint8_t sort = r.Get<rec::slink::TargetKind>();
            text += " " + std::string(LinkTargetKindTexts[sort == 1 ? 1 : 0]) + ": " + t;
        }
    }
    const std::int32_t anchor = r.Get<rec::slink::Anchor>();
    // An anchor of -1 means none. Anchor 12 on a target with index 3 adds " #a12 @3".
    if (anchor != -1) text += " #a" + std::to_string(anchor);
    if (target) text += " @" + std::to_string(target->Index());
    return text;
}

std::string SpecialLinkDescription(const TOKWoggetto& link) {
    const TObjectRecord& r = link.Rec();
    const std::string window = r.GetStr<rec::slink::WindowName>();
    switch (r.Get<rec::slink::Action>()) {
        case status::slink::ShowPage: return JumpDescription(link);
        case status::slink::CloseWindow:
            // The outer cut covers both parts. A 30-byte window name leaves 33 bytes before the
            // bar, then 1 + 14 + 19 = 34 from the bar on, so 19 bytes of the name show on each
            // side.
            return Cut(Cut("Close window: " + window, 33) + "|Close window: " + window, 67);
        case status::slink::Search: return "Keywords|Link to: keywords window";
        case status::slink::Previous: return "previous page|Link to: previous page";
        case status::slink::Next: return "next page|Link to: next page";
        case status::slink::AutoImport: {
            const std::string t = MainTextOf(link);
            return t.empty() ? "Auto import" : t + "|Auto import:" + t;
        }
        case status::slink::CartItem: {
            const std::string t = MainTextOf(link);
            return t.empty() ? std::string() : "Add in shopping cart: " + t + "|Add in shopping cart: " + t;
        }
        case status::slink::PrintFrame: return "Print current frame/window.|Print current frame/window.";
        case status::slink::PrintNamedFrame:
            if (LowerAZ(window) == "_showprint") return "Print frame/window: ";
            // The head is 20 bytes long, so up to 19 bytes of the name fit in the short part and
            // 59 in the long one.
            return Cut("Print frame/window: " + window, 39) + "|" + Cut("Print frame/window: " + window, 79);
        case status::slink::Plugin: {
            std::string t = MainTextOf(link);
            if (t.empty()) return {};
            constexpr std::string_view Marker = "$$ravo-heads$$";
            const std::size_t at = t.find(Marker);
            if (at != std::string::npos) t.erase(at, Marker.size());
            return "Link plugin: " + t + "|Link plugin: " + t;
        }
        default: return {};
    }
}

std::string InternetLinkDescription(const TOKWoggetto& link) {
    const std::string address = link.GetName();
    if (StartsWithNoCase(address, "ondix:") && link.Hypertext()) {
        std::string file;
        bool self = false;
        std::int32_t page = 0;
        link.Hypertext()->ParseHypertextLink(address, file, self, page);
        std::string title = ReadPageTitleInFile(file, page);
        // A page for which no title is found is shown by its number, as in " Page: 3".
        if (title.empty()) title = std::to_string(page);
        const std::string text = WithoutFolder(file) + " Page: " + title;
        return text + "|Link to hypertext: " + text;
    }
    if (StartsWithNoCase(address, "mailto:")) {
        const std::string to = address.substr(7);
        return to + "|Link to e-mail: " + to;
    }
    if (StartsWithNoCase(address, "prog:") || StartsWithNoCase(address, "run:")) return address;
    return address + "|Link to: " + address;
}

std::string SmallObjectDescription(const TOKWoggetto& object) {
    const std::int32_t ref = object.Rec().Get<rec::small::Reference>();
    switch (object.Status()) {
        // The whole description of the referenced object is passed on, both parts; a reference
        // that resolves to nothing gives an empty text.
        case status::small::Reference: return DescriptionOf(ResolveReference(object, ref));
        case status::small::LinkPlaceholder: return "Link" + std::to_string(ref);
        case status::small::Parameter:
        case status::small::FileRef: {
            const std::string head = object.Status() == status::small::Parameter ? "Parameter: " : "File: ";
            // Text still in the document file counts as present, and MainTextOf reads it. Without
            // any, only the reference number is shown, as in "File: #12".
            if (object.MainBlock() || object.MainInDocumentFile()) return head + MainTextOf(object);
            return head + "#" + std::to_string(ref);
        }
        default: return object.GetName();
    }
}

std::string FormFieldDescription(const TOKWoggetto& field) {
    const TObjectRecord& r = field.Rec();
    const std::string n = field.GetName();
    const std::string value = r.GetStr<rec::field::Value>();
    std::string text;
    switch (field.Status()) {
        case status::field::Edit:
        case status::field::Password:
        case status::field::FileBox: {
            static constexpr const char* heads[] = {"Edit box: ", "Password box: ", "File box: "};
            // Edit, Password and FileBox must stay consecutive and in this order, as the distance
            // from Edit picks the head.
            text = heads[field.Status() - status::field::Edit] + n;
            if (r.Get<rec::field::InitialValue>() != 0) text += std::string(CrLf) + "(" + value + ")";
            break;
        }
        case status::field::TextArea: text = Cut("Text box: " + n, 89); break;
        // Head, line break and brackets take 15 bytes here and 18 for a radio button, so 173 and
        // 176 both leave 158 bytes for name and value. The preview is added after the cut and is
        // not shortened by it.
        case status::field::Hidden: text = Cut("Invisible: " + n + CrLf + "(" + value + ")", 173); break;
        case status::field::Radio: text = Cut("Radio button: " + n + CrLf + "(" + value + ")", 176); break;
        case status::field::Check: text = "Check box: " + n; break;
        case status::field::List: text = "List: " + n; break;
        case status::field::Combo: text = "Combo list: " + n; break;
        default: break;
    }
    return text + Preview(field, 5);
}

std::string ButtonDescription(const TOKWoggetto& button) {
    const TOKWoggetto* link = ResolveReference(button, button.Rec().Get<rec::button::Link>());
    // A link's description may hold a bar, so what is added below lands in the long part:
    // "Home|Link to: Home (4)" becomes "Home|Link to: Home (4) for submit: Send", and the short
    // part stays "Home".
    std::string text = link ? DescriptionOf(link) : "Button";
    switch (button.Status()) {
        case status::button::Submit: text += " for submit"; break;
        case status::button::Reset: text += " for reset"; break;
        case status::button::Clear: text += " for reset [C]"; break;
        default: break;
    }
    const std::string n = button.GetName();
    if (!n.empty()) text += ": " + n;
    return text + Preview(button, 5);
}

std::string MultimediaDescription(const TOKWoggetto& media) {
    const std::int32_t ref = media.Rec().Get<rec::media::Media>();
    const TOKWoggetto* target = ResolveReference(media, ref);
    switch (media.Status()) {
        case status::media::Sound:
        case status::media::LastSound:
        case status::media::Video:
        case status::media::LastVideo: {
            // Relies on the sound statuses lying below the video ones; the case labels let no
            // other status in.
            std::string text = media.Status() <= status::media::LastSound ? "Sound: " : "Video: ";
            if (target) text += std::string(CrLf) + "(" + WithoutFolder(target->GetFileName()) + ")";
            return text;
        }
        case status::media::Embedded:
            return std::string("Java / ActiveX / Embed: ") + CrLf + StreamTextPreview(media.SecondBlock());
        case status::media::Instance: {
            std::string text = "Custom ";
            if (target) text += std::string(CrLf) + "(" + target->GetName() + ")";
            return text;
        }
        default: return {};
    }
}

}  // namespace

std::string TOKWoggetto::GetDescription() const {
    // A free object gets this fixed text before its name, kind or record is used.
    if (IsFree()) return "Undefined.";
    const std::string n = GetName();
    switch (kind_) {
        case testoHtml: return n + "|Link to: " + n + " (" + std::to_string(index_) + ")";
        case internetLink: return InternetLinkDescription(*this);
        case genLink: {
            const std::string file = WithoutFolder(GetFileName());
            return file + "|Link to file: " + file;
        }
        case immagine: return n;
        // The preview comes last, so it falls in the long part when the text has a bar and in the
        // short one when it has none.
        case speclink: return SpecialLinkDescription(*this) + Preview(*this, 5);
        case shortObj: return SmallObjectDescription(*this);
        case custom: return n + "|Custom  " + n;
        case inputStat: return FormFieldDescription(*this);
        case inputDin: {
            std::string text;
            switch (Status()) {
                case status::dyn::Edit: text = "Dyn edit box: " + n; break;
                case status::dyn::LiveList: text = "Live list, server side"; break;
                case status::dyn::ServerHtml: text = "HTML, server side"; break;
                default: break;
            }
            return text + Preview(*this, 5);
        }
        case bottoneCGI: return ButtonDescription(*this);
        case inizioForm: return "Form start: " + n + Preview(*this, 5);
        case multiMedia: return MultimediaDescription(*this);
        default: return {};
    }
}

}  // namespace tavora
