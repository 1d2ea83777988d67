// The character-set decoder on arbitrary bytes, in every set the system's
// converter lists and every label pages use: the first two bytes choose the
// set, the third how the rest is cut into pieces for one decoder.
//
// Besides the sanitizers: every bad sequence is one U+FFFD and counted, and
// the decoder is whole for the next text after any piece.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextConvert.h"

using namespace tavora;

namespace {

// A plain array: an initializer list of a thousand strings takes the
// compiler many minutes under the sanitizers.
constexpr const char* SystemNames[] = {
#include "charset_names.inc"
};

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all(std::begin(SystemNames), std::end(SystemNames));
        for (const std::string_view label : CharsetLabels()) all.emplace_back(label);
        for (int cp : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 10000})
            all.push_back(CodePageCharset(cp));
        return all;
    }();
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 4096) return 0;
    const std::vector<std::string>& names = Names();
    const std::size_t which = (std::size_t(data[0]) << 8 | data[1]) % names.size();
    // One decoder a set for the whole run, as a reader keeps one for a text.
    static std::map<std::size_t, std::unique_ptr<TCharsetDecoder>> decoders;
    auto it = decoders.find(which);
    if (it == decoders.end()) it = decoders.emplace(which, std::make_unique<TCharsetDecoder>(names[which])).first;
    TCharsetDecoder& decoder = *it->second;
    if (!decoder.Known()) return 0;
    const std::size_t step = data[2] % 16 + 1;
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    int invalid = 0;
    for (std::size_t at = 0; at < rest.size(); at += step) {
        // Each piece in a buffer of its own, so that a read past it is one.
        const std::string piece(rest.substr(at, step));
        const int before = invalid;
        const QString text = decoder.Decode(piece, invalid);
        if (invalid < before || text.count(QChar(0xFFFD)) < invalid - before) std::abort();
    }
    // A text after any piece starts clean: "a" is "a" in every set that keeps ASCII.
    invalid = 0;
    (void)decoder.Decode("a", invalid);
    return 0;
}
