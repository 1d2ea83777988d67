// What a page text needs of the editor and of the print mirrors.
//
// A page is edited on a working copy (TOKWtesto::MakeWorkingCopy). Its visual
// control is the page's text box, which the page view makes; committing the
// copy asks that box to write the text back and to name the objects its
// inline controls show. The document layer knows them only through these
// interfaces: the editor implements them, tests implement fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "document/uOKWoggetto.h"

namespace tavora {

class TOKWtesto;

// The text box of a page being edited: the visual control of its working text.
class TTextBoxControl : public TObjectControl {
public:
    // Writes the page text stream (page-object paragraphs, body paragraphs,
    // one zero byte) into the text's main data block; text version 2.
    virtual void SaveText(TOKWtesto& text) = 0;
    // Reads the text into the box: header, body and footer paragraphs.
    virtual void LoadText() = 0;
    // The object whose visual is registered under `index` in the page's
    // control registry; nullptr when there is none.
    virtual TOKWoggetto* ObjectByUndoIndex(std::int32_t index) = 0;
    // The object's visual writes what was edited on it into the object (a
    // table its cell codes and backgrounds, the other visuals their state).
    virtual void StoreVisualState(TOKWoggetto& object) = 0;
    // Shows the busy cursor (letting pending events run once) while a long
    // text is committed; false puts the cursor back.
    virtual void SetBusy(bool busy) {}
};

// The page view as a page text sees it. The view derives from TControlHost
// and from this interface; TOKWtesto::CreateVisual finds it by dynamic_cast.
class ITextHost {
public:
    virtual ~ITextHost() = default;
    // Makes the text box of the page: owned by the view and showing in it,
    // filling it, registered in the view's control registry, with the view's
    // read-only state and client size, and from the text its background
    // picture (GetImage), background colour and background mode (0 to 3).
    // nullptr when it cannot.
    virtual std::unique_ptr<TTextBoxControl> MakeTextBox(TOKWtesto& text) = 0;
    // A floating page image of the header or footer text: the view shows it
    // outside the text flow.
    virtual void AddHeaderFooterObject(TOKWoggetto& object, bool footer) = 0;
};

// The print box of a page: the print control of its working text.
class TTextPrintBox : public TObjectControl {
public:
    // Reads the page text (header, body, footer) for printing.
    virtual void LoadPageText() = 0;
};

// Makes the print box for a page text on the printable page `owner` (its
// size, the text's background picture and colour). The print mirrors
// install it at start; without one a page text has no print control.
using TTextPrintFactory = std::function<std::unique_ptr<TTextPrintBox>(TOKWtesto& text, void* owner)>;
void SetTextPrintFactory(TTextPrintFactory factory);

}  // namespace tavora
