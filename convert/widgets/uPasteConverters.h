// The clipboard of the text boxes copies and pastes through the converters:
// RTF and plain text made by our own writers, plain text read by the text
// converter.
#pragma once

namespace tavora {

// Installs the text boxes' RTF and text converter factories (at start).
void InstallPasteConverters();
// Removes them again (tests, end of run).
void RemovePasteConverters();

}  // namespace tavora
