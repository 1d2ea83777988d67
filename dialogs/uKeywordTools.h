// The keyword slots of a page: 20 indices into the hypertext's keyword
// table, -1 where a slot is empty.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavora {

class TOKWoggetto;
class TOKWset;

bool PageHasKeyword(const TOKWoggetto& page, std::int32_t index);
// Puts the index into the first empty slot: false (nothing changed) when the
// page has it already or all slots are used.
bool AddKeywordToPage(TOKWoggetto& page, std::int32_t index);
// Empties the slot; false for a slot out of range.
bool ClearKeywordSlot(TOKWoggetto& page, int slot);
// Empties the first slot that holds the index; false when none does.
bool RemoveKeywordFromPage(TOKWoggetto& page, std::int32_t index);
// The page's keywords that name a live keyword of the hypertext, as (name,
// slot); slots naming no keyword are left out.
std::vector<std::pair<std::string, int>> PageKeywords(const TOKWset& set, const TOKWoggetto& page);
// Takes the keyword off every live page of the hypertext and off the extra
// page (the working copy being edited), then frees the keyword. Returns the
// pages changed.
int DeleteGlobalKeyword(TOKWset& set, std::int32_t index, TOKWoggetto* extraPage);

}  // namespace tavora
