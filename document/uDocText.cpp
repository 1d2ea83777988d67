/*
 * Converts between a hypertext's bytes and Unicode, counting the letters that have no byte in the
 * target page. FitsDocument and AcceptFieldText both judge by the count DocumentBytes gives them.
 * Counters passed in by callers are added to and not reset, so one counter can sum several fields
 * but must be set to zero beforehand.
 */
#include "document/uDocText.h"

#include "document/uOKWlistItems.h"
#include "document/uOKWset.h"
#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"
#include "foundation/uMsgDir.h"

namespace tavora {

int TextCodePageOf(TOKWset* set) { return HypertextCodePage(set); }

// The check covers both sources: an unsupported page, from the charset or from the environment,
// ends as DefaultCodePage.
int CodePageForCharset(TOKWset& set, int charset) {
    const int codePage = charset != 1 ? CodePageOfCharset(charset) : set.Env().codePage;
    return IsSupportedCodePage(codePage) ? codePage : DefaultCodePage;
}

QString ShownText(TOKWset& set, std::string_view bytes) { return ToUnicode(bytes, DocumentCodePage(set)); }
QString ShownText(TOKWset* set, std::string_view bytes) { return ToUnicode(bytes, HypertextCodePage(set)); }

std::string DocumentBytes(TOKWset& set, const QString& text, int* unmapped) {
    return DocumentBytes(&set, text, unmapped);
}

std::string DocumentBytes(TOKWset* set, const QString& text, int* unmapped) {
    int missing = 0;
    std::string bytes = FromUnicode(text, HypertextCodePage(set), '?', missing);
    if (unmapped) *unmapped += missing;
    return bytes;
}

// Goes by the count, since a "?" in the bytes may also be one the user typed.
bool FitsDocument(TOKWset* set, const QString& text) {
    int missing = 0;
    DocumentBytes(set, text, &missing);
    return missing == 0;
}

bool AcceptFieldText(TOKWset* set, const QString& text, std::string_view field, std::string& bytes) {
    int missing = 0;
    std::string made = DocumentBytes(set, text, &missing);
    if (missing > 0) {
        ShowError(UnmappedFieldMessage(field, HypertextCodePage(set)));
        return false;
    }
    bytes = std::move(made);
    return true;
}

std::string FileNameAsText(TOKWset& set, std::string_view fileName, int* lost) {
    // A file name never holds a NUL: it marks the letters that have no byte
    // here, which then go.
    int missing = 0;
    std::string bytes = FromUnicode(FromFileName(fileName), DocumentCodePage(set), '\0', missing);
    // A name without a single letter the page can hold comes out empty; `lost` tells why.
    std::erase(bytes, '\0');
    if (lost) *lost += missing;
    return bytes;
}

std::string CharsetBytes(TOKWset& set, int charset, const QString& text, int* unmapped) {
    int missing = 0;
    // The page follows from the `charset` argument; the hypertext itself is not switched.
    std::string bytes = FromUnicode(text, CodePageForCharset(set, charset), '?', missing);
    if (unmapped) *unmapped += missing;
    return bytes;
}

bool EditPasswordBytes(TOKWset& set, const QString& typed, std::string& bytes) {
    const int kept = set.GetEditPasswordCodePage();
    int missing = 0;
    // A kept page of 0 means none is recorded, and the document's page serves. Unlike in
    // AcceptFieldText, `bytes` is overwritten even when the answer is false.
    bytes = FromUnicode(typed, kept ? kept : DocumentCodePage(set), '?', missing);
    return missing == 0;
}

std::string RecodeBytes(std::string_view bytes, int fromCodePage, int toCodePage, int& unmapped) {
    if (fromCodePage == toCodePage || !IsSupportedCodePage(fromCodePage) || !IsSupportedCodePage(toCodePage))
        return std::string(bytes);
    // ASCII is the same in every page: only texts with high bytes convert.
    bool high = false;
    for (const char c : bytes) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (!high) return std::string(bytes);
    int missing = 0;
    // Goes by way of Unicode: 0xE9 is "é" in page 1252 but has no place in 1251, so between those
    // two it becomes "?" and adds 1.
    std::string text = FromUnicode(ToUnicode(bytes, fromCodePage), toCodePage, '?', missing);
    unmapped += missing;
    return text;
}

}  // namespace tavora
