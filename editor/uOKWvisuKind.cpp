#include "editor/uOKWvisuKind.h"

namespace tavora {

TVisualClass VisualClassFor(TOggettiHel kind, std::uint8_t status) {
    using C = TVisualClass;
    switch (kind) {
        case testoHtml: return C::Forbidden;
        case tabellaHtml: return C::Table;
        case shortObj:
            if (status == 5 || (status >= 10 && status <= 15) || (status >= 21 && status <= 28)) return C::BelPanel;
            return C::None;
        case dbloc:
        case multiMedia: return C::Multimedia;
        case immagineNew: return C::Image;
        case inputStat:
            switch (status) {
                case 1: case 2: case 3: return C::Edit;
                case 4: return C::Memo;
                case 5: return C::BelPanel;
                case 6: return C::RadioButton;
                case 7: return C::CheckBox;
                case 8: return C::ListBox;
                case 9: return C::ComboBox;
                case 18: return C::Floating;
                default: return C::None;
            }
        case inputDin:
            switch (status) {
                // The old dynamic box is no longer made but documents still
                // hold it: without a control the page would drop it.
                case 1: return C::Edit;
                case 2: return C::Memo;
                case 6: return C::ListBox;
                case 7: return C::ComboBox;
                case 11: case 12: return C::BelPanel;
                default: return C::None;
            }
        case bottoneCGI: return C::Button;
        case inizioForm: return C::InizioForm;
        default: return C::None;
    }
}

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

int PercentOf(int total, int percent) { return int(std::int64_t(total) * percent / 100); }

int ToPercent(int size, int total, int fallback) {
    if (total == 0) return fallback;
    return int(std::int64_t(size) * 100 / total);
}

}  // namespace tavora
