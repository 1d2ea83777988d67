// The RTF reader on arbitrary bytes: a clipboard text pasted (stream mode,
// every object the text's own) and the same bytes imported into pages from
// memory, split or not.
//
// Besides the sanitizers: every paste stream written reads back whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/uOKWtortf.h"
#include "document/uOKWset.h"
#include "editor/uOKWpaste.h"
#include "foundation/u3Units.h"
#include "fuzz/FuzzEnvironment.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScreenPixelsPerInch = 96;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A new hypertext is an empty document already (a second NewDocument
    // doubled the setup of every run); one converter serves both reads.
    TOKWset set(&FuzzEnvironment());
    TOKWtortf conv;
    conv.SetLinkedOKWset(&set);
    {
        TMemoryStream source{std::string(input)}, paste;
        conv.ImportStream(source, paste, false, 0);
        paste.SetPosition(0);
        TPasteContent content;
        if (ParsePasteStream(paste, &set, content) != TPasteParse::Ok) {
            std::fprintf(stderr, "paste stream of RTF does not read back\n");
            std::abort();
        }
    }
    // Imported from memory, once: split into pages with a contents page or
    // not as the last byte says, so the corpus covers both.
    const bool split = !input.empty() && (static_cast<unsigned char>(input.back()) & 1) != 0;
    conv.ParagraphsPerPage = 5;
    conv.MakeContentsPage = split;
    conv.KeepContentsPage = true;
    conv.TitleLevel = 3;
    conv.ImportRtfData(input, split);
    return 0;
}
