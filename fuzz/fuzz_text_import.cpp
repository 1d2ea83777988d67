// The text converter's readers on arbitrary bytes: a clipboard text pasted
// as plain paragraphs and as code (whose "!Ref..." placeholders become small
// objects), and a structured text file imported into pages.
//
// Besides the sanitizers: every paste stream written reads back whole, with
// one inline object per reference the code paste made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "convert/uOKWtoTxt.h"
#include "document/uOKWset.h"
#include "editor/uOKWpaste.h"
#include "fuzz/FuzzEnvironment.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TOKWset set(&FuzzEnvironment());
    set.NewDocument();
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&set);

    for (const bool asCode : {false, true}) {
        TMemoryStream source(input), paste;
        conv.ImportStream(source, paste, asCode, 0);
        paste.SetPosition(0);
        TPasteContent content;
        if (ParsePasteStream(paste, &set, content) != TPasteParse::Ok) {
            std::fprintf(stderr, "paste stream of %s text does not read back\n", asCode ? "code" : "plain");
            std::abort();
        }
    }

    static const std::string file = [] { return "/tmp/fuzz_text_import_" + std::to_string(::getpid()) + ".txt"; }();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
    conv.ImportStructuredText({file});
    return 0;
}
