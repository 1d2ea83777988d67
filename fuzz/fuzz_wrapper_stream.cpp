// A raw-HTML panel's stored stream on arbitrary bytes: the header check, the
// code it yields pasted as code (reference codes becoming small objects),
// and the stored form written back from that code.
//
// Besides the sanitizers: the code never holds a NUL byte, the paste stream
// of the code reads back whole, and storing the code and reading it again
// gives the same code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/uOKWtoTxt.h"
#include "document/uOKWset.h"
#include "document/uOKWwrapperStream.h"
#include "editor/uOKWpaste.h"
#include "fuzz/FuzzEnvironment.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string_view body;
    const bool ok = WrapperStreamBody(input, body);
    const std::string code = WrapperStreamCode(input);
    if ((!ok && !code.empty()) || code.find('\0') != std::string::npos) {
        std::fprintf(stderr, "damaged stream gave code, or code holds a NUL\n");
        std::abort();
    }
    if (WrapperStreamCode(MakeWrapperStream(code)) != code) {
        std::fprintf(stderr, "stored code does not read back\n");
        std::abort();
    }
    if (!ok) return 0;

    TOKWset set(&FuzzEnvironment());
    set.NewDocument();
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&set);
    TMemoryStream source{std::string(body)}, paste;
    conv.ImportStream(source, paste, true, 0);
    paste.SetPosition(0);
    TPasteContent content;
    if (ParsePasteStream(paste, &set, content) != TPasteParse::Ok) {
        std::fprintf(stderr, "paste stream of the code does not read back\n");
        std::abort();
    }
    return 0;
}
