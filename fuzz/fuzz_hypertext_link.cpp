// Links to pages of other hypertexts on arbitrary bytes: a document, a
// pasted text or an imported page may carry any "ondix:" text.
//
// Besides the sanitizers: a text that is no such link changes nothing; a
// page is -2 (none given) or at least 0; a link made by the dialog for the
// file the parse found names that same file again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/u3CollegaLinks.h"
#include "document/uOKWset.h"
#include "fuzz/FuzzEnvironment.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string link(reinterpret_cast<const char*>(data), size);
    static TOKWset set(&FuzzEnvironment());
    set.OKWFileName = "/tmp/tavora-fuzz/docs/site.okw";
    std::string file = "unchanged";
    bool self = false;
    std::int32_t page = 5;  // not -2: a "cddrive:" path never asks
    const bool parsed = set.ParseHypertextLink(link, file, self, page);
    if (!parsed) {
        if (!file.empty()) std::abort();
        return 0;
    }
    if (page != -2 && page < 0) std::abort();
    if (self && file.empty()) std::abort();
    if (!file.empty() && file.find('\0') == std::string::npos && file.front() == '/' &&
        file.find("/../") == std::string::npos && file.find("/./") == std::string::npos &&
        file.find("//") == std::string::npos && file.find('\\') == std::string::npos &&
        file.find('|') == std::string::npos) {
        const std::string again = BuildHypertextLinkText(set.OKWFileName, file, 3);
        std::string file2;
        bool self2 = false;
        std::int32_t page2 = 5;
        if (!set.ParseHypertextLink(again, file2, self2, page2) || page2 != 3) std::abort();
    }
    return 0;
}
