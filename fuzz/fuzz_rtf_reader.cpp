// The RTF reader on arbitrary bytes, one of three ways as the input's length
// says: a clipboard text pasted (stream mode, every object the text's own),
// or the bytes imported into pages from memory, split with a contents page
// or not. The three share the reader; reading every input each way tripled
// the time of a run for little more coverage, and the corpus covers all
// three.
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

// The sanitizer keeps freed memory aside to catch late uses, 256 MB by
// default. A run here frees a few megabytes, so 32 MB still spans many runs;
// the default made the process touch three times the memory, which cost up
// to half the inputs a second where new memory is slow to come by. ASAN_OPTIONS
// still overrides it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScreenPixelsPerInch = 96;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A new hypertext is an empty document already (a second NewDocument
    // doubled the setup of every run).
    TOKWset set(&FuzzEnvironment());
    TOKWtortf conv;
    conv.SetLinkedOKWset(&set);
    const std::size_t way = size % 3;
    if (way == 0) {
        TMemoryStream source{std::string(input)}, paste;
        conv.ImportStream(source, paste, false, 0);
        paste.SetPosition(0);
        TPasteContent content;
        if (ParsePasteStream(paste, &set, content) != TPasteParse::Ok) {
            std::fprintf(stderr, "paste stream of RTF does not read back\n");
            std::abort();
        }
        return 0;
    }
    const bool split = way == 2;
    conv.ParagraphsPerPage = 5;
    conv.MakeContentsPage = split;
    conv.KeepContentsPage = true;
    conv.TitleLevel = 3;
    conv.ImportRtfData(input, split);
    return 0;
}
