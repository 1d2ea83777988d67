// Finding pages without an editor: the hypertext search's step from the page
// shown, and the link explorer's questions asked of a reading copy.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "document/uOKWsearch.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora {
namespace {

std::string Ref(const TOKWoggetto* object) { return MakeRefTag(static_cast<std::uint32_t>(object->GetId())); }

class SearchTest : public ::testing::Test {
protected:
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    TOKWtesto* Page(const std::string& body) { return testkit::AddPage(set, "<Z S0 >" + body); }
};

TEST_F(SearchTest, HypertextStepStartsAfterThePageShownAndSkipsFreePages) {
    Page("apple pie");                 // 0
    Page("nothing here");              // 1
    Page("Apple tart");                // 2
    TOKWtesto* freed = Page("apple");  // 3
    Page("pineapple juice");           // 4: the word only inside a longer one
    freed->Release();

    struct Case {
        std::int32_t after;
        TSearchTerms terms;
        TRvSearchTypes options;
        std::int32_t page;
        const char* term;
    };
    const TRvSearchTypes caseOn = SearchBit(stMatchCase), whole = SearchBit(stWholeWord);
    const Case cases[] = {
        {-1, {"apple"}, 0, 0, "apple"},
        {0, {"apple"}, 0, 2, "apple"},       // page 0 is never looked at again
        {2, {"apple"}, 0, 4, "apple"},       // freed page 3 skipped
        {2, {"apple"}, whole, 4, "apple"},   // whole word plays no part in finding pages
        {4, {"apple"}, 0, -1, ""},           // nothing left
        {0, {"apple"}, caseOn, 4, "apple"},  // "Apple" on page 2 differs in case
        {0, {"", "", "tart", ""}, 0, 2, "tart"},
        {-1, {"", "", "", "tart"}, 0, -1, ""},  // a lone last term finds nothing
        {-1, {"apple", "juice"}, 0, 4, "apple"},
        {-1, {}, 0, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.after) + " " + c.terms.word + "/" + c.terms.and1 + "/" + c.terms.orWord + "/" +
                     c.terms.and2);
        std::string term = "stale";
        EXPECT_EQ(NextPageMeeting(set, c.after, c.terms, c.options, term), c.page);
        EXPECT_EQ(term, c.term);
    }
}

TEST_F(SearchTest, ReferringPagesArriveInBatchesOfFiveFromACopy) {
    TOKWtesto* target = Page("target");
    std::vector<std::int32_t> referring;
    for (int i = 0; i < 7; ++i) {
        Page("no link");
        referring.push_back(Page("see " + Ref(target))->GetId());
    }
    std::unique_ptr<TOKWset> copy = MakeReadingCopy(set);
    // The original changes after the copy was taken: the copy answers for
    // the document as it was.
    set.GetObject(referring[0])->Release();
    Page("late " + Ref(target));

    std::vector<std::vector<std::int32_t>> batches;
    FindReferringPages(*copy, target->GetId(), nullptr, [&](std::vector<std::int32_t> b) { batches.push_back(b); });
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0], std::vector<std::int32_t>(referring.begin(), referring.begin() + 5));
    EXPECT_EQ(batches[1], std::vector<std::int32_t>(referring.begin() + 5, referring.end()));

    // Stopping ends the walk without the rest.
    int asked = 0;
    batches.clear();
    FindReferringPages(
        *copy, target->GetId(), [&] { return ++asked > 3; },
        [&](std::vector<std::int32_t> b) { batches.push_back(b); });
    EXPECT_TRUE(batches.empty());
    copy.reset();
    EXPECT_FALSE(set.GetObject(target->GetId())->IsFree()) << "the original outlives its copy untouched";
}

TEST_F(SearchTest, OutgoingLinksOfAPage) {
    TOKWtesto* a = Page("a");
    TOKWtesto* b = Page("b");
    TOKWtesto* from = Page("to " + Ref(a) + " and " + Ref(b) + " and " + Ref(a));
    std::unique_ptr<TOKWset> copy = MakeReadingCopy(set);
    EXPECT_EQ(OutgoingLinks(*copy, from->GetId()), (std::vector<std::int32_t>{a->GetId(), b->GetId()}));
    EXPECT_TRUE(OutgoingLinks(*copy, MakeObjectId(testoHtml, 999)).empty());
}

// A worker searches its copy while the document it came from loses pages
// and is then replaced; the copy shares nothing the original frees (the
// AddressSanitizer build of this test watches for it).
TEST_F(SearchTest, CopySearchedOnAnotherThreadWhileTheOriginalChanges) {
    TOKWtesto* target = Page("target");
    std::vector<TOKWtesto*> pages;
    for (int i = 0; i < 200; ++i) pages.push_back(Page("see " + Ref(target) + " and a long tail of words"));
    std::shared_ptr<TOKWset> copy(MakeReadingCopy(set).release());
    const std::int32_t id = target->GetId();
    std::size_t found = 0;
    std::thread worker([copy, id, &found] {
        FindReferringPages(*copy, id, nullptr, [&](std::vector<std::int32_t> b) { found += b.size(); });
    });
    for (std::size_t i = 0; i < pages.size(); i += 2) pages[i]->Release();
    set.NewDocument();
    worker.join();
    EXPECT_EQ(found, pages.size());
}

}  // namespace
}  // namespace tavora
