/*
 * Builds the style sheet and the search page of a web-site export as strings; writing them to disk
 * is left to the caller. StyleSheetText turns each live paragraph style into a div rule and a link
 * rule, with its lengths going through CssLength. SearchPageText fills the placeholders of a
 * template looked up in the data folders, using SiteDomain to cut the address down. Style names,
 * font faces and the domain first pass through small filters, so that they cannot end the CSS or
 * HTML around them.
 */
#include "convert/uOKWexpSite.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "foundation/u3Const.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "foundation/uDataFolders.h"

namespace tavora {

namespace {

// A style name inside "/* ... */" must not end the comment.
std::string CommentSafe(std::string text) {
    std::string::size_type at;
    while ((at = text.find("*/")) != std::string::npos) text.replace(at, 2, "* /");
    return text;
}

// A font face inside "font-family:\"...\";" must not end the string, the
// declaration or the rule: quotes, ";", braces, "\" and control bytes go.
std::string FontFaceSafe(const std::string& face) {
    std::string out;
    for (const char c : face) {
        // Compared as unsigned, so bytes from 128 up are kept and non-ASCII face names survive; as
        // signed char they would count as below 32 and be dropped.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == ';' || c == '{' || c == '}' || c == '\\' || u < 32 || u == 127) continue;
        out += c;
    }
    return out;
}

// The domain goes into an attribute and into text: it must not end either.
std::string HtmlDomainText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) continue;
        if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string CssLength(std::int32_t pixels, std::uint8_t unit) {
    // The limit also protects the lookup in CssUnitNames below, since a record may hold any byte.
    // The result is a whole number: 2.5 gives 2 and 3.5 gives 4.
    const auto u = unit <= umPixel ? static_cast<TUnitOfMeasure>(unit) : umPixel;
    const float value = ConvertUnit(umPixel, u, static_cast<float>(pixels));
    const long rounded = std::lrint(static_cast<double>(value));  // half to even
    return std::to_string(rounded) + std::string(CssUnitNames[u]);
}

std::string StyleSheetText(TOKWset& set) {
    namespace st = rec::style;
    std::string css = "/* Tamberlo Ondix CSS */\n\n";
    const std::int32_t count = set.Count(stileParagrafo);
    for (std::int32_t i = 0; i < count; ++i) {
        TOKWoggetto* style = set.GetObjectAt(stileParagrafo, i);
        if (!style || style->IsFree()) continue;
        const TObjectRecord& r = style->Rec();
        // The class number is the slot index, and free slots leave gaps: with slot 1 free, the
        // rules are s0 and s2. Renumbering would detach the classes from the style indices.
        const std::string n = std::to_string(i);
        const std::uint8_t unit = r.Get<st::Unit>();
        const std::uint8_t bits = r.Get<st::StyleBits>();
        css += "/* " + CommentSafe(r.GetStr<st::Name>()) + " */\ndiv.s" + n + " {\n";
        css += "\tfont-family:\"" + FontFaceSafe(r.GetStr<st::FontName>()) + "\";\n";
        css += "\tfont-size:" + std::to_string(r.Get<st::Size>()) + "pt;\n";
        css += "\tcolor:#" + ColorToHex(r.Get<st::Color>()) + ";\n";
        if (bits & 2) css += "\tfont-style:italic;\n";
        if (bits & 1) css += "\tfont-weight:bold;\n";
        // One decoration at most is written and underline wins, so bits 4 and 8 together give
        // underline only.
        if (bits & 4)
            css += "\ttext-decoration:underline;\n";
        else if (bits & 8)
            css += "\ttext-decoration:line-through;\n";
        // The value -32000 stands for no line height of its own, and the property is then left
        // out.
        if (r.Get<st::LineHeight>() != -32000) css += "\tline-height:" + CssLength(r.Get<st::LineHeight>(), unit) + ";\n";
        css += "\tmargin-left:" + CssLength(r.Get<st::LeftIndent>(), unit) + ";\n";
        css += "\tmargin-right:" + CssLength(r.Get<st::RightIndent>(), unit) + ";\n";
        css += "\tmargin-top:" + CssLength(r.Get<st::SpaceBefore>(), unit) + ";\n";
        css += "\tmargin-bottom:" + CssLength(r.Get<st::SpaceAfter>(), unit) + ";\n";
        css += "\ttext-indent:" + CssLength(r.Get<st::FirstIndent>(), unit) + ";\n";
        const std::uint8_t align = r.Get<st::Alignment>();
        // An alignment beyond the table takes its first entry instead of reading past the end.
        css += "\ttext-align:" + std::string(HtmlAlignNames[align < HtmlAlignNames.size() ? align : 0]) + ";\n";
        switch (r.Get<st::Numbering>()) {
            case 6: css += "\tlist-style-type:decimal;"; break;
            case 10: css += "\tlist-style-type:disc;"; break;
            default: css += "\tlist-style-type:none;"; break;
        }
        css += "\t}\n";
        const std::uint8_t link = r.Get<st::LinkStyle>();
        css += "a.s" + n + " {\n\tcolor:#" + ColorToHex(r.Get<st::LinkColor>()) + ";\n";
        // A link size of 0 or less writes nothing, so the link inherits the size of the text
        // around it.
        if (r.Get<st::LinkSize>() > 0) css += "\tfont-size:" + std::to_string(r.Get<st::LinkSize>()) + "pt;\n";
        if (link & 2) css += "\tfont-style:italic;\n";
        if (link & 1) css += "\tfont-weight:bold;\n";
        // Bit 4 decides first. Without it the decoration is switched off, even if bit 8 is set;
        // with both the link is struck through; with bit 4 alone nothing is written and the
        // browser's own link style applies.
        if (!(link & 4))
            css += "\ttext-decoration:none;\n";
        else if (link & 8)
            css += "\ttext-decoration:line-through;\n";
        css += "\t}\n";
    }
    return css;
}

std::string SiteDomain(const std::string& address) {
    std::string domain;
    if (const auto www = address.find("www."); www != std::string::npos)
        domain = address.substr(www);
    else if (const auto p = address.find("://"); p != std::string::npos)
        domain = address.substr(p + 3);  // "https://" too, not only "http://" and "ftp://"
    // Only one trailing slash goes, and a path after the host stays. The empty test is needed
    // because back() is undefined on an empty string, which an address ending in "://" produces.
    if (!domain.empty() && domain.back() == '/') domain.pop_back();
    return domain;
}

std::string SearchPageText(const std::string& domain, const std::string& styleSheetName) {
    std::string d = SiteDomain(domain);
    if (d.empty()) d = SiteDomain(ProductWebAddress);
    const std::string path = FindDataFile(SearchPageTemplate);
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (path.empty() || !in) {
        text = "File not found: " + (path.empty() ? DataFolders().back() + SearchPageTemplate : path);
    } else {
        std::string line;
        while (std::getline(in, line)) {
            // The file is read in binary, so a CR LF template leaves a CR on each line. Dropping
            // it gives the same CR LF output for LF templates too.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            text += line + "\r\n";
        }
    }
    // The replacements also run over the "File not found" text, which then serves as the page.
    ReplaceAll(text, "!RefD", HtmlDomainText(d));
    ReplaceAll(text, "!RefL", styleSheetName);
    return text;
}

}  // namespace tavora
