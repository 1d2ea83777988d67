/*
 * Two switches and two small calculations, none of which keeps any state. An object's kind, and
 * for some kinds its status byte, is first mapped to a TVisualClass, which a second lookup turns
 * into a class name. A new control class therefore needs a case in both switches. The percent
 * functions are independent of them and roughly undo each other.
 */
#include "editor/uOKWvisuKind.h"
#include "document/uOKWstatus.h"

namespace tavora {

// The status counts only for shortObj, inputStat and inputDin; other kinds ignore it. A kind or
// status without a case ends as None.
TVisualClass VisualClassFor(TOggettiHel kind, std::uint8_t status) {
    using C = TVisualClass;
    switch (kind) {
        case testoHtml: return C::Forbidden;
        case tabellaHtml: return C::Table;
        case shortObj:
            // The two range tests depend on the numeric order of the status constants: a new
            // status numbered between Comment and LinkPlaceholder would get a panel without any
            // change here.
            if (status == status::small::PlaceholderPanel ||
                (status >= status::small::Comment && status <= status::small::LinkPlaceholder) ||
                (status >= status::small::ImageRef && status <= status::small::FileRef))
                return C::BelPanel;
            return C::None;
        case dbloc:
        case multiMedia: return C::Multimedia;
        case immagineNew: return C::Image;
        case inputStat:
            switch (status) {
                case status::field::Edit:
                case status::field::Password:
                case status::field::FileBox: return C::Edit;
                case status::field::TextArea: return C::Memo;
                case status::field::Hidden: return C::BelPanel;
                case status::field::Radio: return C::RadioButton;
                case status::field::Check: return C::CheckBox;
                case status::field::List: return C::ListBox;
                case status::field::Combo: return C::ComboBox;
                case status::field::Floating: return C::Floating;
                default: return C::None;
            }
        case inputDin:
            switch (status) {
                // The old dynamic box is no longer made but documents still
                // hold it: without a control the page would drop it.
                case status::dyn::Edit: return C::Edit;
                case status::dyn::Memo: return C::Memo;
                case status::dyn::List: return C::ListBox;
                case status::dyn::Combo: return C::ComboBox;
                case status::dyn::LiveList:
                case status::dyn::ServerHtml: return C::BelPanel;
                default: return C::None;
            }
        case bottoneCGI: return C::Button;
        case inizioForm: return C::InizioForm;
        default: return C::None;
    }
}

// None and Forbidden share the default's empty string, so the result is never null. All results
// are literals that the caller must not free.
const char* VisualClassName(TVisualClass visualClass) {
    switch (visualClass) {
        case TVisualClass::Table: return "TZadTable";
        case TVisualClass::BelPanel: return "TZadBelPanel";
        case TVisualClass::Multimedia: return "TZadMultimedia";
        case TVisualClass::Image: return "TZadImage";
        case TVisualClass::Edit: return "TZadEdit";
        case TVisualClass::Memo: return "TZadMemo";
        case TVisualClass::RadioButton: return "TZadRadioButton";
        case TVisualClass::CheckBox: return "TZadCheckBox";
        case TVisualClass::ListBox: return "TZadListBox";
        case TVisualClass::ComboBox: return "TZadComboBox";
        case TVisualClass::Floating: return "TZadFloating";
        case TVisualClass::Button: return "TZadButton";
        case TVisualClass::InizioForm: return "TZadInizioForm";
        default: return "";
    }
}

// The product is formed in 64 bits because it can exceed an int: 50,000,000 * 50 is 2,500,000,000,
// yet the result 25,000,000 fits.
int PercentOf(int total, int percent) { return int(std::int64_t(total) * percent / 100); }

int ToPercent(int size, int total, int fallback) {
    if (total == 0) return fallback;
    // Truncation makes the round trip lossy: 333 of 1000 gives 33, and PercentOf(1000, 33) gives
    // 330.
    return int(std::int64_t(size) * 100 / total);
}

}  // namespace tavora
