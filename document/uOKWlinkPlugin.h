// The text a link plug-in's special link keeps in its data block, and the two
// exchange files through which the plug-in edits it.
//
// The text is lines separated by CR LF: the plug-in's name, an empty line,
// the link code (what the page writes as the link), the marker line
// "$$ravo-heads$$" and the head lines (HTML the page needs in its head).
// Readers take the lines from the third on; the first marker line separates
// code from heads, and a line "$$ravo-future$$" ends what they take. Lines
// are kept exactly as written; nothing is escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavora {

inline constexpr std::string_view LinkPluginHeadsMarker = "$$ravo-heads$$";
inline constexpr std::string_view LinkPluginFutureMarker = "$$ravo-future$$";

struct TLinkPluginText {
    std::string PluginName;              // the sub-key under "PluginLink"
    std::vector<std::string> CodeLines;  // the link code
    std::vector<std::string> HeadLines;  // the head lines

    // Reads a stored text (any bytes). Lines end at LF; a CR before it is
    // part of the line break.
    static TLinkPluginText Parse(std::string_view text);

    // What the page writes as the link: the code lines without separators.
    std::string LinkCode() const;
    // The code and the heads as files hold them: lines joined by CR LF.
    std::string CodeText() const;
    std::string HeadText() const;
};

// The stored text: name, an empty line, the code with trailing blanks and
// line breaks trimmed, the marker, and the trimmed heads when not empty.
std::string LinkPluginText(std::string_view pluginName, std::string_view code, std::string_view heads);

}  // namespace tavora
