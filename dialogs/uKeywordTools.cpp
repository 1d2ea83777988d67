/*
 * Reads and writes the keyword slots that lie inside a page's record. A slot holds an index into
 * the hypertext's keyword table or -1, and both reading and writing find it through SlotOffset.
 * The slot numbers PageKeywords returns are the ones ClearKeywordSlot takes.
 */
#include "dialogs/uKeywordTools.h"

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"

namespace tavora {

namespace {

// Slots are 4 bytes wide, so slot 3 lies 12 bytes past KeywordsOffset. The range is not checked
// here; callers keep it.
std::size_t SlotOffset(int slot) { return rec::page::KeywordsOffset + 4 * static_cast<std::size_t>(slot); }
std::int32_t Slot(const TOKWoggetto& page, int slot) { return page.Rec().At<std::int32_t>(SlotOffset(slot)); }

}  // namespace

bool PageHasKeyword(const TOKWoggetto& page, std::int32_t index) {
    for (int i = 0; i < rec::page::KeywordSlots; ++i)
        if (Slot(page, i) == index) return true;
    return false;
}

bool AddKeywordToPage(TOKWoggetto& page, std::int32_t index) {
    // A negative index is refused because a stored -1 would read as an empty slot.
    if (index < 0 || PageHasKeyword(page, index)) return false;
    for (int i = 0; i < rec::page::KeywordSlots; ++i)
        if (Slot(page, i) == -1) {
            page.Rec().SetAt<std::int32_t>(SlotOffset(i), index);
            return true;
        }
    return false;
}

bool ClearKeywordSlot(TOKWoggetto& page, int slot) {
    if (slot < 0 || slot >= rec::page::KeywordSlots) return false;
    page.Rec().SetAt<std::int32_t>(SlotOffset(slot), -1);
    return true;
}

bool RemoveKeywordFromPage(TOKWoggetto& page, std::int32_t index) {
    for (int i = 0; i < rec::page::KeywordSlots; ++i)
        if (Slot(page, i) == index) return ClearKeywordSlot(page, i);
    return false;
}

std::vector<std::pair<std::string, int>> PageKeywords(const TOKWset& set, const TOKWoggetto& page) {
    std::vector<std::pair<std::string, int>> list;
    for (int i = 0; i < rec::page::KeywordSlots; ++i) {
        const std::int32_t index = Slot(page, i);
        // Guards the table lookup against empty slots and indices past its end.
        if (index < 0 || index >= set.Count(keyword)) continue;
        const TOKWoggetto* word = set.GetObjectAt(keyword, index);
        if (word && !word->IsFree()) list.emplace_back(word->GetName(), i);
    }
    return list;
}

int DeleteGlobalKeyword(TOKWset& set, std::int32_t index, TOKWoggetto* extraPage) {
    int changed = 0;
    for (std::int32_t i = 0; i < set.Count(testoHtml); ++i) {
        TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
        if (page && !page->IsFree() && RemoveKeywordFromPage(*page, index)) ++changed;
    }
    if (extraPage && RemoveKeywordFromPage(*extraPage, index)) ++changed;
    // Released after the pages have let go of its index. The pages are cleaned even when the
    // keyword is missing or already free.
    if (TOKWoggetto* word = set.GetObjectAt(keyword, index); word && !word->IsFree()) word->Release();
    return changed;
}

}  // namespace tavora
