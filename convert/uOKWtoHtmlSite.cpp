// The site drivers and the shared files of an export: the whole site, all
// pages for publishing, one page, the style sheet, the search page and the
// cart script. The drivers build the name table first (TNameTableScope),
// write every file through ExportTarget and the platform's atomic writer,
// and take the shared file names from StyleSheetName, ScriptFileName and
// SearchPageName. Until they are built they write nothing.
#include "convert/uOKWtoHtml.h"

#include "foundation/uDataFolders.h"

namespace tavora {

void TOKWtoHtml::ExportPages(const std::vector<std::int32_t>&) {}
void TOKWtoHtml::ExportPage(TObjectList&, TObjectList&, std::int32_t) {}
void TOKWtoHtml::ExportAllPages(TObjectList&) {}
void TOKWtoHtml::WriteStyleSheet() {}
void TOKWtoHtml::WriteSearchPage() {}
void TOKWtoHtml::ExportJS() {}
std::string TOKWtoHtml::StyleSheetText() { return {}; }
std::string TOKWtoHtml::SearchPageText(const std::string&) { return {}; }

std::string TOKWtoHtml::SiteDomain(const std::string& address) {
    std::string domain;
    const std::size_t www = address.find("www.");
    if (www != std::string::npos) {
        domain = address.substr(www);
    } else {
        const std::size_t scheme = address.find("p://");
        if (scheme != std::string::npos) domain = address.substr(scheme + 4);
    }
    if (!domain.empty() && domain.back() == '/') domain.pop_back();
    return domain;
}

std::string TOKWtoHtml::SearchPageTemplate() { return FindDataFile("Utils/search-ondix.htm"); }
std::string TOKWtoHtml::DefaultScriptTemplate() { return FindDataFile("HtmlTemplates/js.js"); }

}  // namespace tavora
