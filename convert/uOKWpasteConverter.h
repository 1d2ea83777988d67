// A converter of the family serving the editor's clipboard copy and paste:
// the editor speaks IPasteConverter (editor/uOKWpaste.h), the converters
// speak TOKWconv; this adapter joins them.
#pragma once

#include <memory>

#include "convert/uOKWconv.h"
#include "editor/uOKWpaste.h"

namespace tavora {

class TPasteConverterAdapter : public IPasteConverter {
public:
    explicit TPasteConverterAdapter(std::unique_ptr<TOKWconv> converter) : converter_(std::move(converter)) {}
    void ConvertStream(TMemoryStream& tagged, TStream& out) override { converter_->ConvertStream(tagged, out); }
    void ImportStream(TStream& source, TMemoryStream& pasteStream, bool wrapper, std::int32_t styleIndex) override {
        converter_->ImportStream(source, pasteStream, wrapper, styleIndex);
    }
    void NumberAnchorsFrom(std::int32_t first) override { converter_->FirstPastedAnchor = first; }
    TOKWconv& Converter() { return *converter_; }

private:
    std::unique_ptr<TOKWconv> converter_;
};

// A short-lived converter for one clipboard operation, set up the way the
// editor needs it: linked to the hypertext, with the page whose local
// objects the text names and the editor's working objects.
template <typename TConverter>
std::unique_ptr<IPasteConverter> MakePasteConverter(TOKWset* set, TOKWtesto* currentPage,
                                                    TOKWundoIndiciList* workingObjects) {
    auto converter = std::make_unique<TConverter>();
    converter->SetLinkedOKWset(set);
    converter->CurrentPage = currentPage;
    converter->WorkingObjects = workingObjects;
    return std::make_unique<TPasteConverterAdapter>(std::move(converter));
}

}  // namespace tavora
