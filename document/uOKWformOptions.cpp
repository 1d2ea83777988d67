/*
 * Converts the data blocks of form elements to rows or text and back, keeping no state between
 * calls. Options lie flat as fields ended by LF and are grouped three to a row; both option
 * readers build on the same splitter and differ only in whether an incomplete last row survives.
 */
#include "document/uOKWformOptions.h"

namespace tavora {

std::vector<std::string> FormOptionFields(std::string_view block) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < block.size()) {
        const std::size_t lf = block.find('\n', start);
        if (lf == std::string_view::npos) break;
        fields.emplace_back(block.substr(start, lf - start));
        start = lf + 1;
    }
    return fields;
}

std::vector<TOptionRow> ReadFormOptions(std::string_view block) {
    const std::vector<std::string> fields = FormOptionFields(block);
    std::vector<TOptionRow> options;
    // Rounded up so that a partial last row is counted: 7 fields give (7 + 2) / 3 = 3 rows.
    options.reserve((fields.size() + 2) / 3);
    for (std::size_t i = 0; i < fields.size(); i += 3) {
        TOptionRow option;
        option.Text = fields[i];
        if (i + 1 < fields.size()) option.Value = fields[i + 1];
        if (i + 2 < fields.size()) option.Mark = fields[i + 2];
        options.push_back(std::move(option));
    }
    return options;
}

std::vector<TOptionRow> CompleteFormOptions(std::string_view block) {
    std::vector<TOptionRow> options = ReadFormOptions(block);
    // A remainder means the last row was padded with empty cells; at least one field exists then,
    // so there is a row to drop.
    if (FormOptionFields(block).size() % 3 != 0) options.pop_back();
    return options;
}

std::string WriteFormOptions(const std::vector<TOptionRow>& options) {
    std::string block;
    const auto field = [&block](const std::string& text) {
        // Without an LF, find gives npos and the whole text is appended. An LF let through would
        // split the field and shift every later one.
        block.append(text, 0, text.find('\n'));
        block += '\n';
    };
    for (const TOptionRow& option : options) {
        field(option.Text);
        field(option.Value);
        field(option.Mark);
    }
    return block;
}

std::string TextAreaValue(std::string_view block) {
    if (block.ends_with("\r\n")) block.remove_suffix(2);
    return std::string(block);
}

std::string TextAreaBlock(std::string_view value) {
    if (value.empty()) return {};
    std::string block;
    block.reserve(value.size() + 2);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' || value[i] == '\n') {
            // CR LF is one line end: its LF is skipped here, or it would add an empty line.
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            block += "\r\n";
        } else {
            block += value[i];
        }
    }
    return block + "\r\n";
}

}  // namespace tavora
