// The HTML import on arbitrary bytes: the charset rule, the tokenizer with
// its attribute and CSS readers, and the translator, token by token, into
// tagged text.
//
// Besides the sanitizers: every token moves the position on, and the text
// made always begins with a paragraph head.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/uOKWhtmlImport.h"
#include "convert/uOKWhtmlSource.h"
#include "document/uOKWset.h"
#include "fuzz/FuzzEnvironment.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TOKWset set(&FuzzEnvironment());
    // The first byte picks the document's code page, so conversions into
    // other pages are reached too.
    if (!input.empty() && (static_cast<unsigned char>(input[0]) & 1)) set.SetFontCharSet(238);

    THtmlAttrList attr;
    ScanTagAttributes(input, 1, attr);
    THt2State state;
    state.Reset();
    ParseStyleAttribute(input, state, false);
    ParseStyleAttribute(input, state, true);
    (void)CssLength(input);

    THtmlImport imp(set);
    // No files are read: the root is a folder that does not exist.
    imp.Start(HtmlSourceToCodePage(input, 1252), "/nonexistent-fuzz-root/page.htm", "/nonexistent-fuzz-root");
    while (!imp.Done()) {
        const std::size_t before = imp.Pos();
        const bool wasHead = imp.InHead || imp.InTitle;
        imp.TranslateHtmlToken();
        // Only BODY leaving the head stays where it is, to be read again.
        const bool leftHead = wasHead && !imp.InHead && !imp.InTitle;
        if (!imp.Done() && imp.Pos() <= before && !leftHead) {
            std::fprintf(stderr, "the position did not move at %zu\n", before);
            std::abort();
        }
    }
    imp.Finish();
    if (imp.Out.compare(0, 4, "<Z S") != 0) {
        std::fprintf(stderr, "no paragraph head\n");
        std::abort();
    }
    return 0;
}
