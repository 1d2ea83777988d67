// The search and word count of a page on arbitrary page text: a document
// may hold anything in a page's text.
//
// Besides the sanitizers: they read the text where it lies, and must find
// and count exactly what the page's plain copy holds. The first byte picks
// the term's length (up to 8), the case flag and the tag set; the term is
// taken from the plain copy when it is long enough, else from the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/uOKWpagetext.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "fuzz/FuzzEnvironment.h"
#include "platform/Streams.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 16384) return 0;
    static TOKWset set(&FuzzEnvironment());
    static TOKWtesto* page = [] {
        auto* p = new TOKWtesto;
        p->SetHypertext(&set);
        p->Release();
        p->InitNew();
        p->Register(-1);
        return p;
    }();
    const int flags = (data[0] & 0x80) ? TOKWtesto::PlainKeepCase : 0;
    const std::size_t length = 1 + (data[0] & 7);
    page->Rec().Set<rec::page::TextVersion>((data[0] & 0x40) ? 1 : 2);
    page->SetMainBlock(std::make_unique<TMemoryStream>(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));

    const std::string plain = page->GetPlainText(flags);
    // From the middle of the plain copy, where it is long enough.
    const std::string term = plain.size() >= length
                                 ? plain.substr((plain.size() - length) / 2, length)
                                 : std::string(reinterpret_cast<const char*>(data + 1), std::min(size - 1, length));
    const std::string sought = (flags & TOKWtesto::PlainKeepCase) ? term : LowerCodePage(term, 1252);
    const bool inCopy = !sought.empty() && plain.find(sought) != std::string::npos;
    if (page->MatchTerms(term, "", "", "", flags).empty() == inCopy) std::abort();

    for (int countFlags = 0; countFlags < 4; ++countFlags) {
        int lines = 0, characters = 0, copyLines = 0, copyCharacters = 0;
        if (page->CountWords(countFlags, lines, characters) !=
                CountWords(page->GetPlainText(0), countFlags, copyLines, copyCharacters) ||
            lines != copyLines || characters != copyCharacters)
            std::abort();
    }
    return 0;
}
