// The special-link editor's rules that need no window: which record an
// editor tab and choice write, which tab and choice show a stored record,
// the cart item of the main data block, and the
// window names the close-window box offers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWstatus.h"

namespace tavora {

class TOKWset;

// The kind tabs of the special-link editor, in their order on the tab row.
enum TSpecialLinkTab : int {
    lsAnchor = 0,  // "Anchor"
    lsNormal,      // "Normal"
    lsPopup,       // "Independent window or Popup"
    lsFrame,       // "In frame or window"
    lsClose,       // "Close window"
    lsOther,       // "Other"
    lsAutoImport,  // "Auto import"
    lsCart,        // "Cart"
    lsPlugin,      // "plugin"
    lsTabCount
};
const char* SpecialLinkTabCaption(TSpecialLinkTab tab);

// Special-link jump kinds (record byte 18); the actions (byte 4) are status::slink.
namespace sljump {
inline constexpr std::uint8_t Replace = 0, Named = 1, Independent = 2, NewBrowser = 3, Popup = 4, Current = 5,
                              Anchor = 6, MouseOver = 7;
}

// What a tab and its choice (the item of its radio group; 0 for tabs
// without one) write: the action and, for ShowPage, the jump kind.
struct TSpecialLinkKind {
    std::uint8_t action = status::slink::ShowPage;
    std::uint8_t jump = 0;
};
TSpecialLinkKind SpecialLinkKindOf(TSpecialLinkTab tab, int choice);
// The tab and choice that show a stored action and jump kind; an unknown
// action shows "Normal" with its first choice.
struct TSpecialLinkPlace {
    TSpecialLinkTab tab = lsNormal;
    int choice = 0;
};
TSpecialLinkPlace SpecialLinkPlaceOf(std::uint8_t action, std::uint8_t jump);
// Jump kinds whose main block holds a window-settings record, and those
// that need a window or frame name.
bool JumpHasWindowRecord(std::uint8_t jump);
bool JumpNeedsWindowName(std::uint8_t jump);

// ---- main data blocks ----

// A block read as lines: CR LF, LF or a lone CR end a line; a last line
// without an end counts.
std::vector<std::string> BlockLines(std::string_view block);

// The cart item of action CartItem: four lines (each ended by CR LF) of product
// code, price, currency or label, description.
struct TCartItem {
    std::string code, price, currency, description;
};
// The block as the editor writes it: the code with blanks and the other
// unsafe characters made "_", apostrophes of the other lines as "&#180;".
std::string CartItemBlock(const TCartItem& item);
// Lines 0 to 3 of a block; missing lines are empty.
TCartItem ReadCartItem(std::string_view block);

// The link plug-in text of action Plugin is read and written by
// document/uOKWlinkPlugin.h, as the HTML generator does.

// ---- the close-window box ----

// The names (not empty, sorted, each once) of the special links in use that
// open a window of their own (action ShowPage, jump kind 2, 4 or 7), also those a
// show-window object (small object of status Reference) refers to.
std::vector<std::string> WindowNamesInUse(TOKWset& set);

}  // namespace tavora
