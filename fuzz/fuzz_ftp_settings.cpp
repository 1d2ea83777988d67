// FTP settings files and the version file read back from a server, on
// arbitrary bytes: the first comes from another machine, the second from the
// server.
//
// Besides the sanitizers: every key found is in lower case and holds no "=";
// a version read back is never below -1; file records are whole.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "publish/uFtpConfig.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> values;
    ParseFtpSettings(input, values);
    for (const auto& [key, value] : values) {
        if (key.find('=') != std::string::npos) std::abort();
        for (unsigned char c : key)
            if (c >= 'A' && c <= 'Z') std::abort();
    }
    if (ParseServerVersion(input) < -1) std::abort();
    const std::vector<TPublishedFile> files = ParsePublishedFiles(input);
    if (files.size() > MaxPublishedFiles) std::abort();
    for (const TPublishedFile& f : files)
        if (f.size < 0 || f.sha256.size() != 64 || f.name.empty()) std::abort();
    // A held version read back is written back the same.
    const THeldVersions held = ParseHeldVersions(input);
    for (const auto& [id, v] : held)
        if (v < -1) std::abort();
    if (ParseHeldVersions(BuildVersionFile("a.okw", 1, {}, held)) != held) std::abort();
    return 0;
}
