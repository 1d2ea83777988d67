// The hypertext options' site settings on arbitrary bytes: a document may
// carry any text in "rdwindow" and "cartcustom". The input is the two values,
// split at the first NUL byte.
//
// Besides the sanitizers: a reader-window setting written back reads as the
// same setting; the custom cart fields are stable once stored and hold no
// empty line; both survive the document's own option store.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogs/u3opzHyp.h"
#include "document/uOKWset.h"
#include "fuzz/FuzzEnvironment.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string window = input.substr(0, cut);
    const std::string fields = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    for (const std::uint8_t mode : {0, 1, 3}) {
        const TReaderWindow w = ParseReaderWindow(window, mode);
        if (ParseReaderWindow(FormatReaderWindow(w), mode == 1 ? 0 : mode) != w) std::abort();
    }

    const std::string stored = CustomCartFieldsText(fields);
    if (CustomCartFieldsText(stored) != stored) std::abort();
    if (stored.find("\r\n\r\n") != std::string::npos || stored.rfind("\r\n", 0) == 0) std::abort();

    static TOKWset set(&FuzzEnvironment());
    set.NewDocument();
    // The store keeps line breaks as bytes 2 and 3 and ends at a NUL.
    if (stored.find_first_of(std::string("\x02\x03", 2)) == std::string::npos &&
        stored.find('\0') == std::string::npos) {
        set.SetSiteOption("cartcustom", stored);
        if (set.GetSiteOption("cartcustom") != stored) std::abort();
    }
    const std::string text = FormatReaderWindow(ParseReaderWindow(window, 0));
    set.SetSiteOption("rdwindow", text);
    if (ParseReaderWindow(set.GetSiteOption("rdwindow"), 0) != ParseReaderWindow(window, 0)) std::abort();
    return 0;
}
