// Finding pages in a hypertext without an editor: the page criterion of the
// search window over its four terms, the step of the hypertext search, and
// the two questions of the link explorer (which pages refer to a page, what
// a page links to), asked of a reading copy that a worker thread may own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/u3Const.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;

// The four terms: a word, an "and" word, an "or" word and its "and" word.
struct TSearchTerms {
    TSearchTerms() = default;
    TSearchTerms(std::string w, std::string a1 = {}, std::string o = {}, std::string a2 = {})
        : word(std::move(w)), and1(std::move(a1)), orWord(std::move(o)), and2(std::move(a2)) {}
    std::string word, and1, orWord, and2;
    bool Empty() const { return word.empty() && and1.empty() && orWord.empty() && and2.empty(); }
};

// The term a page meets the criterion with ("" when it does not): without
// stMatchCase letters compare in lower case; stWholeWord plays no part.
// Anything but a live page gives "".
std::string PageCriterion(TOKWoggetto* page, const TSearchTerms& terms, TRvSearchTypes options);

// The first page after index `after` (in index order, up to the last page
// slot) that exists, is not free and meets the criterion; -1 when none.
// `term` takes the term it met the criterion with.
std::int32_t NextPageMeeting(TOKWset& set, std::int32_t after, const TSearchTerms& terms, TRvSearchTypes options,
                             std::string& term);

// A copy of the hypertext's tables for readers on another thread: records
// and in-memory blocks copied, blocks still in the document file read from
// the same open file. Made on the GUI thread; the copy shares nothing the
// GUI thread changes, so the original may be edited, replaced or freed
// while the copy is searched.
std::unique_ptr<TOKWset> MakeReadingCopy(const TOKWset& set);

// The pages that use the object `id` in any way, in index order, handed to
// `batch` whenever `batchSize` have gathered and once more with the rest.
// `stop` is asked before every page; true ends the walk without the rest.
void FindReferringPages(TOKWset& set, std::int32_t id, const std::function<bool()>& stop,
                        const std::function<void(std::vector<std::int32_t>)>& batch, std::size_t batchSize = 5);

// The ids of the pages, internet links and file links the page leads to
// (through the objects it embeds too), each once.
std::vector<std::int32_t> OutgoingLinks(TOKWset& set, std::int32_t pageId);

}  // namespace tavora
