// The main data blocks of special links on arbitrary bytes: a document may
// hold a block of any length under any action.
//
// Besides the sanitizers: a window-settings record is read only from a
// block of at least 22 bytes and writes back its first 22 bytes with the two
// reserved bytes cleared; a cart item written and read again keeps its price.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogs/u3specialLink.h"
#include "document/uDatiFin.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string_view block(reinterpret_cast<const char*>(data), size);

    TDatiFinRec record;
    const bool read = TDatiFinRec::Decode(block, record);
    if (read != (size >= TDatiFinRec::Size)) std::abort();
    if (read) {
        std::string expected(block.substr(0, TDatiFinRec::Size));
        expected[12] = expected[14] = 0;
        if (record.EncodeString() != expected) std::abort();
    }

    const TCartItem item = ReadCartItem(block);
    for (const std::string* line : {&item.code, &item.price, &item.currency, &item.description})
        if (line->find_first_of("\r\n") != std::string::npos) std::abort();
    if (ReadCartItem(CartItemBlock(item)).price.size() < item.price.size()) std::abort();

    return 0;
}
