#include "convert/uOKWtoTxt.h"

namespace tavora {

void TOKWtoTxt::ConvertStream(TStream&, TStream&) { StreamMode = true; }
void TOKWtoTxt::ExportPages(const std::vector<std::int32_t>&) { StreamMode = false; }
void TOKWtoTxt::ExportPage(TObjectList&, TObjectList&, std::int32_t) {}
std::int32_t TOKWtoTxt::ImportFiles(const std::vector<std::string>&, bool) {
    StreamMode = false;
    return 0;
}
void TOKWtoTxt::ImportStream(TStream&, TStream&, bool, std::int32_t) {}

}  // namespace tavora
