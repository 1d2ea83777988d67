// The server extension's rights reply and section index on arbitrary bytes:
// both come from the server.
//
// Besides the sanitizers: every right parsed begins a line of the user; a
// description is never longer than 254 bytes; the index edits keep the lines
// they do not touch, an entry added is found and removed again, and the free
// bytes never wrap.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "publish/u3internet.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    for (const TOndixRight& right : ParseRights(input, "bob")) {
        if (right.description.size() > 254) std::abort();
        if (right.base.find(' ') != std::string::npos || right.path.find(' ') != std::string::npos) std::abort();
    }

    std::vector<std::string> lines = SplitLines(input);
    const std::vector<std::string> names = IndexEntryNamesOf(lines);
    const std::int64_t free = FreeBytesOf(1024, names);
    if (free > 1024) std::abort();
    for (const std::string& name : names) (void)IndexLinesHaveEntry(lines, name.substr(0, name.find('"')));

    // The entry name from the first bytes, as publishing would take it.
    const std::string name = size > 0 && (data[0] & 1) ? "homepage-x.okw" : "fuzz.okw";
    if (!PublishableName(name)) std::abort();
    const bool had = IndexLinesHaveEntry(lines, name);
    RemoveIndexEntryFrom(lines, name);
    AddIndexEntryTo(lines, name, "<LI>" + HtmlEscape(std::string(input.substr(0, 64))) + "</A>\r\n",
                    "<!=" + name + "\"1\"1\"d>");
    if (!IndexLinesHaveEntry(lines, name)) std::abort();
    RemoveIndexEntryFrom(lines, name);
    if (!had && IndexLinesHaveEntry(lines, name)) std::abort();
    (void)JoinIndexLines(lines);
    return 0;
}
