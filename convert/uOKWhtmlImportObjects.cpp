// Tags of the HTML import that become document objects or that the program
// wrote itself: tables, links, pictures, image maps, forms and their fields,
// embedded media, body scripts, comments and the program's own markers.
//
// Until those translations exist the tags are skipped whole (their text, if
// any, is read as text), comments are skipped to their "-->" so markup inside
// them never reaches the page, and body scripts are dropped.
#include "convert/uOKWhtmlImport.h"

namespace tavora {

bool THtmlImport::TranslateTableTag(std::size_t /*namePos*/, bool /*endTag*/) { return false; }

bool THtmlImport::TranslateObjectTag(std::size_t /*namePos*/, bool /*endTag*/) { return false; }

void THtmlImport::TranslateComment(std::size_t tagStart) {
    if (At(tagStart + 2) == '-' && At(tagStart + 3) == '-') {
        const std::size_t close = Source().find("-->", tagStart + 4);
        if (close != std::string::npos) SetPos(close + 2);
    }
}

void THtmlImport::CloseScript(std::size_t /*endPos*/) {}

void THtmlImport::CloseOpenTables() {}

}  // namespace tavora
