// The plain-text member of the converter family: tagged text and pages to
// plain text, text files into pages, plain text into paste streams. The
// operations are filled in by the text converter; until then they do nothing.
#pragma once

#include "convert/uOKWconv.h"

namespace tavora {

class TOKWtoTxt : public TOKWconv {
public:
    void ConvertStream(TStream& source, TStream& dest) override;
    void ExportPages(const std::vector<std::int32_t>& pages) override;
    void ExportPage(TObjectList& files, TObjectList& written, std::int32_t pageIndex) override;
    std::int32_t ImportFiles(const std::vector<std::string>& files, bool split) override;
    void ImportStream(TStream& source, TStream& dest, bool asCode, std::int32_t style) override;
};

}  // namespace tavora
