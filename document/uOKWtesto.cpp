// The text object of a page. The tagged-text services come with the page
// text; for now a text has no style heads to renumber and no older tags to
// convert.
#include "document/uOKWtesto.h"

#include <algorithm>
#include <cstring>

namespace tavora {

bool TOKWtesto::RenumberStyle(std::int32_t /*from*/, std::int32_t /*to*/) { return false; }

void TOKWtesto::ConvertOldTags() {}

std::string TOKWtesto::GetExportName() {
    if (kind_ != testoHtml) return {};
    if (exportNameRead_) return exportNameCache_;
    // The page dialogs keep the name behind two i32: one not used here and
    // the name's length.
    if (!second_) return {};
    const std::string& bytes = second_->Bytes();
    if (bytes.size() < 8) return {};
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + 4, sizeof length);
    if (length <= 0) return {};
    // A damaged length reads no further than the block.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), bytes.size() - 8);
    exportNameCache_ = bytes.substr(8, n);
    exportNameRead_ = true;
    return exportNameCache_;
}

}  // namespace tavora
