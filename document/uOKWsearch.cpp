/*
 * Walks a hypertext's page table in index order to find pages by text or by use. A page meets a
 * search when its criterion returns a non-empty term, which the step search hands on with the
 * index. The link queries ask the page objects instead, and no state is kept between calls.
 */
#include "document/uOKWsearch.h"

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"

namespace tavora {

std::string PageCriterion(TOKWoggetto* page, const TSearchTerms& terms, TRvSearchTypes options) {
    auto* text = dynamic_cast<TOKWtesto*>(page);
    if (!text || text->Kind() != testoHtml || text->IsFree() || terms.Empty()) return {};
    const int flags = (options & SearchBit(stMatchCase)) ? TOKWtesto::PlainKeepCase : 0;
    return text->MatchTerms(terms.word, terms.and1, terms.orWord, terms.and2, flags);
}

std::int32_t NextPageMeeting(TOKWset& set, std::int32_t after, const TSearchTerms& terms, TRvSearchTypes options,
                             std::string& term) {
    // Cleared first, so a result of -1 never leaves an earlier term behind.
    term.clear();
    if (terms.Empty()) return -1;
    const std::int32_t count = set.Count(testoHtml);
    // Passing the last hit back continues the search: -1 starts at page 0, 4 at page 5, without
    // wrapping round.
    for (std::int32_t i = after < -1 ? 0 : after + 1; i < count; ++i) {
        TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
        if (!page || page->IsFree()) continue;
        std::string met = PageCriterion(page, terms, options);
        if (!met.empty()) {
            term = std::move(met);
            return i;
        }
    }
    return -1;
}

std::unique_ptr<TOKWset> MakeReadingCopy(const TOKWset& set) { return set.ReadingCopy(); }

void FindReferringPages(TOKWset& set, std::int32_t id, const std::function<bool()>& stop,
                        const std::function<void(std::vector<std::int32_t>)>& batch, std::size_t batchSize) {
    std::vector<std::int32_t> found;
    const std::int32_t count = set.Count(testoHtml);
    for (std::int32_t i = 0; i < count; ++i) {
        if (stop && stop()) return;
        TOKWoggetto* page = set.GetObjectAt(testoHtml, i);
        if (!page || page->IsFree()) continue;
        if (page->UsesObject(id) == 0) continue;
        found.push_back(page->GetId());
        // With 12 hits and a size of 5, the batches hold 5, 5 and 2 ids.
        if (found.size() >= batchSize) {
            batch(std::move(found));
            // A moved-from vector has unspecified content, so it is emptied before gathering
            // again.
            found.clear();
        }
    }
    if (!found.empty()) batch(std::move(found));
}

std::vector<std::int32_t> OutgoingLinks(TOKWset& set, std::int32_t pageId) {
    std::vector<std::int32_t> list;
    TOKWoggetto* page = set.GetObject(pageId);
    // An unknown id, another kind or a freed page gives an empty list.
    if (page && page->Kind() == testoHtml && !page->IsFree()) page->CollectLinks(list);
    return list;
}

}  // namespace tavora
