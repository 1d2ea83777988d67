// The option block of a list or drop-down form element (the main data block
// of the element's object): for each option, in order, three fields - the
// text shown, the value sent and the selection mark - each ended by one LF
// byte. Nothing else is in the block; a field may be empty. Also the block of
// a text area: its starting text, each line ended by CR LF.
//
// The block is outside input: reading takes only what stands before an LF
// and stops at the first field without one, whatever the rest holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavora {

struct TOptionRow {
    std::string Text;
    std::string Value;
    std::string Mark;
    bool operator==(const TOptionRow&) const = default;
};

// The fields of a block: each up to its LF; a field without its LF ends
// the reading.
std::vector<std::string> FormOptionFields(std::string_view block);

// The options as an editor of the block shows them: three fields a row;
// a last row of one or two fields has its missing cells empty.
std::vector<TOptionRow> ReadFormOptions(std::string_view block);

// Only the options with all three fields (what a page shows and sends).
std::vector<TOptionRow> CompleteFormOptions(std::string_view block);

// The block of the options: every row's three fields, LF after each. A
// field is written up to its first LF (a field cannot hold one).
std::string WriteFormOptions(const std::vector<TOptionRow>& options);

// A text area's block holds each line of its starting text followed by CR
// LF, the last line too. The text is the block without that last CR LF (a
// block written without one, as older imports did, is the text itself).
std::string TextAreaValue(std::string_view block);
// The block of a text: its lines, whatever their line ends, each ended by CR
// LF; an empty text gives an empty block.
std::string TextAreaBlock(std::string_view value);

}  // namespace tavora
