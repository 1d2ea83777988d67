#include "document/uOKWlinkPlugin.h"

#include "foundation/u3Utils.h"

namespace tavora {

namespace {

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (last && line.empty()) break;  // a final line break opens no line
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += separator;
        out += lines[i];
    }
    return out;
}

}  // namespace

TLinkPluginText TLinkPluginText::Parse(std::string_view text) {
    TLinkPluginText result;
    const std::vector<std::string> lines = SplitLines(text);
    if (!lines.empty()) result.PluginName = lines[0];
    bool inHeads = false;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A marker followed by blanks or stray CRs is still the marker: the
        // writer trims those from the end of the code, so read otherwise such
        // a line would turn into the marker only after a save.
        const std::string bare = TrimTrailingBreaks(line);
        if (bare == LinkPluginFutureMarker) break;
        if (!inHeads && bare == LinkPluginHeadsMarker) {
            inHeads = true;
            continue;
        }
        (inHeads ? result.HeadLines : result.CodeLines).push_back(line);
    }
    return result;
}

std::string TLinkPluginText::LinkCode() const { return JoinLines(CodeLines, {}); }
std::string TLinkPluginText::CodeText() const { return JoinLines(CodeLines, "\r\n"); }
std::string TLinkPluginText::HeadText() const { return JoinLines(HeadLines, "\r\n"); }

std::string LinkPluginText(std::string_view pluginName, std::string_view code, std::string_view heads) {
    std::string text(pluginName);
    text += "\r\n\r\n";
    text += TrimTrailingBreaks(code);
    text += "\r\n";
    text += LinkPluginHeadsMarker;
    const std::string trimmedHeads = TrimTrailingBreaks(heads);
    if (!trimmedHeads.empty()) {
        text += "\r\n";
        text += trimmedHeads;
    }
    return text;
}

}  // namespace tavora
