// Link texts on arbitrary bytes: any document may carry them.
//
// Besides the sanitizers: only the four web schemes open unasked; a program
// or file it would start lies inside the hypertext's or the CD folder; a
// refusal always says why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/uLinkPolicy.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TLinkPlace place;
    place.Document = "/tmp/tavora-fuzz/site/a.okw";
    place.HypertextFolder = "/tmp/tavora-fuzz/site";
    place.CdFolder = "/tmp/tavora-fuzz/cd";
    place.RegistryValue = [](const std::string& path) {
        return path.size() % 2 ? std::string("/usr/bin/true") : std::string();
    };
    const TLaunchRequest r = DecideLink(text, place);
    switch (r.Verdict) {
        case TLinkVerdict::Open:
            if (r.How != TLaunchHow::Hypertext && !IsWebAddress(text)) std::abort();
            break;
        case TLinkVerdict::Refuse:
            if (r.Reason.empty() || r.How != TLaunchHow::None) std::abort();
            break;
        case TLinkVerdict::Ask: {
            if (r.How == TLaunchHow::None) std::abort();
            const bool fromRegistry = r.Target == "/usr/bin/true";
            if (!fromRegistry && !r.Target.empty() && !IsWebAddress(r.Target) &&
                r.Target.rfind("/tmp/tavora-fuzz/site/", 0) != 0 && r.Target.rfind("/tmp/tavora-fuzz/cd/", 0) != 0)
                std::abort();
            if (r.Question().empty()) std::abort();
            break;
        }
    }
    return 0;
}
