#include "convert/widgets/uPasteConverters.h"

#include "convert/uOKWpasteConverter.h"
#include "convert/uOKWtoTxt.h"
#include "convert/uOKWtortf.h"
#include "editor/widgets/uOKWboxView.h"

namespace tavora {

void InstallPasteConverters() {
    // Until the RTF converter reads RTF, a rich paste takes the clipboard's
    // plain text instead.
    SetRtfConverterFactory(&MakePasteConverter<TOKWtortf>, TOKWtortf::CanImport());
    SetTextConverterFactory(&MakePasteConverter<TOKWtoTxt>);
}

void RemovePasteConverters() {
    SetRtfConverterFactory({}, false);
    SetTextConverterFactory({});
}

}  // namespace tavora
