#include "publish/uServerText.h"

#include "foundation/CodePage.h"

namespace tavora {

namespace {

// The page the extension reads and writes.
constexpr int ServerCodePage = 1252;

}  // namespace

QString ServerText(std::string_view bytes) { return ToUnicode(bytes, ServerCodePage); }

std::string ServerBytes(const QString& text) { return FromUnicode(text, ServerCodePage); }

}  // namespace tavora
