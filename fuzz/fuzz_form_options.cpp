// The option block of a list form element on arbitrary bytes: a document
// may hold anything there.
//
// Besides the sanitizers: what an editor reads writes back to a block that
// reads the same, and the whole options are the first rows of what it reads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/uOKWformOptions.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384) return 0;
    const std::string block(reinterpret_cast<const char*>(data), size);
    const std::vector<TOptionRow> rows = ReadFormOptions(block);
    const std::vector<TOptionRow> whole = CompleteFormOptions(block);
    if (whole.size() > rows.size() || rows.size() - whole.size() > 1) std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (!(whole[i] == rows[i])) std::abort();
    const std::string written = WriteFormOptions(rows);
    if (written.size() > block.size() + 2) std::abort();
    if (!(ReadFormOptions(written) == rows) || !(CompleteFormOptions(written) == rows)) std::abort();
    return 0;
}
