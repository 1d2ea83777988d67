// Which control shows a page object, and the percent arithmetic that page
// objects sized in percent of their text or page share.
#pragma once

#include <cstdint>

#include "foundation/u3Const.h"

namespace tavora {

// The classes of page-object controls.
enum class TVisualClass : std::uint8_t {
    None,         // the object has no control on a page
    Forbidden,    // a page text: never shown as an object (an error box)
    Table,        // TZadTable
    BelPanel,     // TZadBelPanel: an icon for an object with no face of its own
    Multimedia,   // TZadMultimedia
    Image,        // TZadImage
    Edit,         // TZadEdit
    Memo,         // TZadMemo
    RadioButton,  // TZadRadioButton
    CheckBox,     // TZadCheckBox
    ListBox,      // TZadListBox
    ComboBox,     // TZadComboBox
    Floating,     // TZadFloating
    Button,       // TZadButton
    InizioForm,   // TZadInizioForm
};

// The class for an object kind and, for small objects and form fields, its
// status byte.
TVisualClass VisualClassFor(TOggettiHel kind, std::uint8_t status);
// The class name, as the controls' ClassName() answers it.
const char* VisualClassName(TVisualClass visualClass);

// percent % of total (integer, truncated).
int PercentOf(int total, int percent);
// size as a percent of total; `fallback` when total is 0 (offscreen and
// freshly made windows often are 0 pixels wide or high).
int ToPercent(int size, int total, int fallback);

}  // namespace tavora
