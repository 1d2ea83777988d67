// Directory listings and control-connection replies on arbitrary bytes: both
// come from the server.
//
// Besides the sanitizers: the listing ends within as many calls as it has
// lines; every entry has a kind; a reply's text is never longer than the
// lines that made it; a name the local-name check lets through holds no
// separator.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "publish/uFtpListing.h"
#include "publish/uFtpReply.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    TListingReader reader;
    std::size_t lines = 1;
    for (char c : input) lines += c == '\n';
    std::size_t calls = 0;
    for (;;) {
        const T_Filedata e = reader.NextEntry(input, 2026);
        if (e.kind == TFtpEntryKind::None) break;
        if (static_cast<std::uint8_t>(e.kind) > static_cast<std::uint8_t>(TFtpEntryKind::Link)) std::abort();
        if (SafeLocalName(e.name) && e.name.find_first_of("/\\") != std::string::npos) std::abort();
        if (++calls > lines) std::abort();
    }

    TFtpReplyParser parser;
    std::size_t fed = 0;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t stop = input.find('\n', start);
        if (stop == std::string_view::npos) stop = input.size();
        const std::string_view line = input.substr(start, stop - start);
        fed += line.size() + 2;
        const auto state = parser.Feed(line);
        if (state == TFtpReplyParser::State::Done) {
            if (parser.Code() < 100 || parser.Code() > 999 || parser.Text().size() > fed) std::abort();
            std::uint16_t port = 0;
            if (ParsePasvReply(parser.Text(), port) && port == 0) std::abort();
            if (ParsePwdReply(parser.Text()).size() > parser.Text().size()) std::abort();
            parser.Reset();
            fed = 0;
        } else if (state == TFtpReplyParser::State::Bad) {
            parser.Reset();
            fed = 0;
        }
        start = stop + 1;
    }
    return 0;
}
