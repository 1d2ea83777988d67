// The link plug-in text on arbitrary bytes: a document or a plug-in's
// exchange file may hold anything.
//
// Besides the sanitizers: writing what was read and reading it again is
// stable after one round (trimming is the only change a round makes), and
// no code line read is a heads marker.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/uOKWlinkPlugin.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TLinkPluginText read = TLinkPluginText::Parse(text);
    for (const std::string& line : read.CodeLines)
        if (line == LinkPluginHeadsMarker || line == LinkPluginFutureMarker) std::abort();
    const std::string once = LinkPluginText(read.PluginName, read.CodeText(), read.HeadText());
    const TLinkPluginText again = TLinkPluginText::Parse(once);
    const std::string twice = LinkPluginText(again.PluginName, again.CodeText(), again.HeadText());
    if (twice != LinkPluginText(TLinkPluginText::Parse(twice).PluginName, TLinkPluginText::Parse(twice).CodeText(),
                                TLinkPluginText::Parse(twice).HeadText()))
        std::abort();
    return 0;
}
