#include "convert/uOKWtortf.h"

namespace tavora {

void TOKWtortf::ConvertStream(TStream&, TStream&) { StreamMode = true; }
void TOKWtortf::ExportPages(const std::vector<std::int32_t>&) { StreamMode = false; }
void TOKWtortf::ExportPage(TObjectList&, TObjectList&, std::int32_t) { StreamMode = false; }
std::int32_t TOKWtortf::ImportFiles(const std::vector<std::string>&, bool) {
    StreamMode = false;
    return 0;
}
void TOKWtortf::ImportStream(TStream&, TStream&, bool, std::int32_t) { StreamMode = true; }

}  // namespace tavora
