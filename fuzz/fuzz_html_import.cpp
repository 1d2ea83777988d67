// The HTML import on arbitrary bytes: the charset rule, the tokenizer with
// its attribute and CSS readers, and the translator, token by token, into
// tagged text.
//
// Besides the sanitizers: every token moves the position on, the text made
// always begins with a paragraph head, and a source without markup (no tag,
// no reference) comes through whole: every character it shows, in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>

#include "convert/uOKWhtmlImport.h"
#include "convert/uOKWhtmlSource.h"
#include "document/uOKWset.h"
#include "fuzz/FuzzEnvironment.h"

using namespace tavora;

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the source holds anything but text for a browser: a "<" that
// starts a tag or a comment, or a "&" that may start a reference.
bool HasMarkup(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') return true;
        if (s[i] != '<' || i + 1 >= s.size()) continue;
        const char c = s[i + 1];
        if (IsLetter(c) || c == '!' || c == '?' || (c == '/' && i + 2 < s.size())) return true;
    }
    return false;
}

// The characters a text shows, in order: white space and other control
// characters left aside (a long paragraph is split where it is, so blanks
// are not compared). In tagged text the heads ("<...>") show nothing and the
// escaped markup characters show themselves.
std::string Shown(const std::string& text, bool tagged) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (tagged && c == '<') {
            i = text.find('>', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (tagged && c == '&') {
            for (const auto& [escape, ch] : {std::pair<const char*, char>{"&lt;", '<'}, {"&gt;", '>'}, {"&#38;", '&'}})
                if (text.compare(i, std::strlen(escape), escape) == 0) {
                    c = ch;
                    i += std::strlen(escape) - 1;
                    break;
                }
        }
        if (static_cast<unsigned char>(c) > 32) out += c;
    }
    return out;
}

}  // namespace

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
    if (!HasMarkup(imp.Source()) && Shown(imp.Out, true) != Shown(imp.Source(), false)) {
        std::fprintf(stderr, "text without markup did not come through whole\n");
        std::abort();
    }
    return 0;
}
