// The three files every web-site export writes beside the pages: the style
// sheet made from the paragraph styles, the search page made from its
// template, and the readers' shopping-cart script made from its template.
// The texts are built here; the HTML converter writes them into the export
// folder.
#pragma once

#include <cstdint>
#include <string>

namespace tavora {

class TOKWset;

// The product's own site: the search page's domain when the hypertext names
// none, and the address the export options propose.
inline constexpr const char* ProductWebAddress = "https://www.tavora-editor.org/";
// The order address of a cart whose hypertext names none.
inline constexpr const char* PlaceholderCartMail = "orders@example.com";
// The search page's and the cart script's file names in the data folders.
inline constexpr const char* SearchPageTemplate = "Utils/search-ondix.htm";
inline constexpr const char* CartTemplateFolder = "HtmlTemplates";
inline constexpr const char* DefaultCartTemplate = "js.js";
inline constexpr const char* SearchPageName = "search-ondix.htm";

// The style sheet of the hypertext's paragraph styles: a "div.s<i>" and an
// "a.s<i>" rule per live style, TAB-indented, LF line ends.
std::string StyleSheetText(TOKWset& set);

// The domain of a web address: from the first "www." on, else what follows
// the first "://" (any scheme), else empty; without a trailing "/".
std::string SiteDomain(const std::string& address);

// The search page: the template's lines joined with CR LF, "!RefD" replaced
// by the domain (HTML-encoded) and "!RefL" by the style sheet's file name.
// Without a template the page says which file was missing.
std::string SearchPageText(const std::string& domain, const std::string& styleSheetName);

// A CSS length: the pixel value in the unit of measure (0..5, others count
// as pixels), rounded half to even, with the unit's CSS name.
std::string CssLength(std::int32_t pixels, std::uint8_t unit);

}  // namespace tavora
