/*
 * Translates between what the special-link editor shows, a tab and a radio choice, and the action
 * and jump bytes of a link record; it also reads and writes the cart item text and collects window
 * names. The small tables drive both directions: SpecialLinkKindOf picks a byte by position and
 * SpecialLinkPlaceOf searches the same table for it, so reordering a table reorders the meaning of
 * the radio buttons. The functions keep no state between calls.
 */
#include "dialogs/u3specialLink.h"

#include <algorithm>
#include <set>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Utils.h"

namespace tavora {

namespace {

constexpr std::string_view LineEnd = "\r\n";

// The choices of "Other", in their order, by action.
constexpr std::uint8_t OtherActions[] = {
    status::slink::Search,     status::slink::Previous,        status::slink::Next,
    status::slink::PrintFrame, status::slink::PrintNamedFrame, status::slink::ShowCart};
// The choices of "Normal" and of "Independent window or Popup".
constexpr std::uint8_t NormalJumps[] = {sljump::Current, sljump::Replace, sljump::NewBrowser};
// JumpHasWindowRecord tests for these same three kinds by name, so a kind added here has to be
// added there too.
constexpr std::uint8_t PopupJumps[] = {sljump::Independent, sljump::Popup, sljump::MouseOver};

template <std::size_t N>
int IndexIn(const std::uint8_t (&table)[N], std::uint8_t value) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == value) return int(i);
    return -1;
}

// A choice outside the table falls back to the first entry, so -1 from a group with nothing
// selected still gives a valid byte. Pick(NormalJumps, 3) finds 3 < 3 false and returns entry 0,
// Current.
template <std::size_t N>
std::uint8_t Pick(const std::uint8_t (&table)[N], int choice) {
    return table[choice >= 0 && std::size_t(choice) < N ? choice : 0];
}

}  // namespace

// Out-of-range values, lsTabCount included, give an empty string, so the result is never null.
const char* SpecialLinkTabCaption(TSpecialLinkTab tab) {
    static const char* const captions[lsTabCount] = {
        "Anchor", "Normal", "Independent window or Popup", "In frame or window", "Close window", "Other", "Auto import",
        "Cart",   "plugin"};
    return tab >= 0 && tab < lsTabCount ? captions[tab] : "";
}

// Tabs without a radio group ignore choice. The jump byte counts only with ShowPage; the other
// actions leave it at 0, although 0 is also the value of Replace.
TSpecialLinkKind SpecialLinkKindOf(TSpecialLinkTab tab, int choice) {
    switch (tab) {
        case lsAnchor: return {status::slink::ShowPage, sljump::Anchor};
        case lsNormal: return {status::slink::ShowPage, Pick(NormalJumps, choice)};
        case lsPopup: return {status::slink::ShowPage, Pick(PopupJumps, choice)};
        case lsFrame: return {status::slink::ShowPage, sljump::Named};
        case lsClose: return {status::slink::CloseWindow, 0};
        case lsOther: return {Pick(OtherActions, choice), 0};
        case lsAutoImport: return {status::slink::AutoImport, 0};
        case lsCart: return {status::slink::CartItem, 0};
        case lsPlugin: return {status::slink::Plugin, 0};
        default: return {};
    }
}

// The inverse of SpecialLinkKindOf: "Other" with choice 2 writes Next, and Next comes back as
// lsOther, 2. An unknown jump such as 9 shows "Normal" with choice 0, and writing that place back
// stores Current (5), not 9.
TSpecialLinkPlace SpecialLinkPlaceOf(std::uint8_t action, std::uint8_t jump) {
    switch (action) {
        case status::slink::ShowPage:
            if (jump == sljump::Named) return {lsFrame, 0};
            if (jump == sljump::Anchor) return {lsAnchor, 0};
            if (const int i = IndexIn(PopupJumps, jump); i >= 0) return {lsPopup, i};
            if (const int i = IndexIn(NormalJumps, jump); i >= 0) return {lsNormal, i};
            return {lsNormal, 0};
        case status::slink::CloseWindow: return {lsClose, 0};
        case status::slink::AutoImport: return {lsAutoImport, 0};
        case status::slink::CartItem: return {lsCart, 0};
        case status::slink::Plugin: return {lsPlugin, 0};
        default:
            if (const int i = IndexIn(OtherActions, action); i >= 0) return {lsOther, i};
            return {lsNormal, 0};
    }
}

bool JumpHasWindowRecord(std::uint8_t jump) {
    return jump == sljump::Independent || jump == sljump::Popup || jump == sljump::MouseOver;
}

bool JumpNeedsWindowName(std::uint8_t jump) { return jump == sljump::Named || JumpHasWindowRecord(jump); }

std::vector<std::string> BlockLines(std::string_view block) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(block.substr(start, i - start));
        // CR LF counts as one line end, so the LF is skipped here; otherwise "A\r\nB" would yield
        // an empty line between A and B.
        if (c == '\r' && i + 1 < block.size() && block[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text ending in a line end leaves start at the block's size, so no extra empty line is added.
    if (start < block.size()) lines.emplace_back(block.substr(start));
    return lines;
}

// An empty field still writes its CR LF, because ReadCartItem finds the fields by position alone.
// The replacements made here are not undone on reading.
std::string CartItemBlock(const TCartItem& item) {
    std::string block;
    for (const std::string& line : {UnderscoreUnsafe(item.code), ApostropheToEntity(item.price),
                                    ApostropheToEntity(item.currency), ApostropheToEntity(item.description)}) {
        block += line;
        block += LineEnd;
    }
    return block;
}

TCartItem ReadCartItem(std::string_view block) {
    const std::vector<std::string> lines = BlockLines(block);
    auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    return {line(0), line(1), line(2), line(3)};
}

std::vector<std::string> WindowNamesInUse(TOKWset& set) {
    std::set<std::string> names;
    // The null and kind tests matter for the second loop, where the id comes from a stored
    // reference. OpenMode is looked at only after the action proved to be ShowPage.
    auto take = [&](const TOKWoggetto* link) {
        if (!link || link->Kind() != speclink || link->IsFree()) return;
        const TObjectRecord& r = link->Rec();
        if (r.Get<rec::slink::Action>() != status::slink::ShowPage ||
            !JumpHasWindowRecord(r.Get<rec::slink::OpenMode>()))
            return;
        std::string name = r.GetStr<rec::slink::WindowName>();
        if (!name.empty()) names.insert(std::move(name));
    };
    for (std::int32_t i = 0; i < set.Count(speclink); ++i) take(set.GetObjectAt(speclink, i));
    // A link may be reached both directly and through a reference; the set keeps its name once.
    for (std::int32_t i = 0; i < set.Count(shortObj); ++i) {
        const TOKWoggetto* small = set.GetObjectAt(shortObj, i);
        if (small && !small->IsFree() && small->Status() == status::small::Reference)
            take(set.GetObject(small->Rec().Get<rec::small::Reference>()));
    }
    return {names.begin(), names.end()};
}

}  // namespace tavora
