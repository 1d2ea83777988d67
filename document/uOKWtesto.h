// The text object of a page: a document object of kind testoHtml whose main
// data block holds the page's tagged text.
#pragma once

#include <string>

#include "document/uOKWoggetto.h"

namespace tavora {

class TOKWtesto : public TOKWoggetto {
public:
    TOKWtesto() = default;
    const char* ClassName() const override { return "TOKWtesto"; }

    // Rewrites paragraph heads that name style `from` to name `to`.
    // Returns true when the text changed.
    virtual bool RenumberStyle(std::int32_t from, std::int32_t to);
    // Converts a text of the older tag set (version 1) to tagged text.
    virtual void ConvertOldTags();
    // Suggested export file name kept in the second data block.
    virtual std::string GetExportName();

protected:
    std::string exportNameCache_;
    bool exportNameRead_ = false;
};

}  // namespace tavora
