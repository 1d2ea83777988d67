// Cart item blocks and the "cartCustom" option on arbitrary bytes: a
// document may hold anything there. The input is the option, a zero byte,
// then item blocks separated by zero bytes.
//
// Besides the sanitizers: every line of the order text up to "remark2="
// starts with one of the keys the shop reads, so no price, description or
// field name can add a line of its own; a destination read from the same
// bytes never names a second address or carries a line break.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "publish/uCartOrder.h"

using namespace tavora;

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    SetCartDecimalPoint('.');
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\0') {
            parts.push_back(input.substr(start, i - start));
            start = i + 1;
        }

    TCartOrder order;
    for (const std::string& name : CartCustomFields(parts[0])) {
        if (name.empty() || name.find_first_of("\r\n") != std::string::npos) std::abort();
        order.custom.emplace_back(name, std::string(parts[0]));
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        TCartProduct product;
        std::string error;
        if (!ReadCartProduct(parts[i], product, error)) {
            if (error.empty()) std::abort();
            continue;
        }
        order.rows.push_back({product.code, CartQuantity(product.currency), product.price, product.description});
        order.name = product.description;
        order.memo = product.priceText;
    }
    const std::string text = CartOrderText(order);
    // Values hold no line break, so the first "remark2=" line is the memo's.
    const std::size_t memo = text.find("\r\nremark2=");
    if (memo == std::string::npos) std::abort();
    const std::string_view head = std::string_view(text).substr(0, memo + 2);
    std::size_t at = 0;
    while (at < head.size()) {
        const std::size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos) std::abort();
        const std::string_view line = head.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
        bool known = false;
        for (const char* key :
             {"it_", "itq_", "itu_", "itd_", "idcustom_", "name=", "address=", "email=", "phone=", "remark="})
            known = known || StartsWith(line, key);
        if (!known) std::abort();
        at = end + 2;
    }

    for (const std::string_view part : parts) {
        const TCartDestination d = ParseCartDestination(part);
        if (d.address.find_first_of("\r\n") != std::string::npos) std::abort();
        if (d.error.find_first_of("\r\n") != std::string::npos) std::abort();
        if (d.kind == TCartDestination::Mail && d.address.find_first_of(",; <>?") != std::string::npos) std::abort();
    }
    if (CartMailSubject(parts.back()).find_first_of("\r\n") != std::string::npos) std::abort();
    return 0;
}
