// The golden source pages build into documents whose tagged text and objects
// are what the goldens were written from.
#include <gtest/gtest.h>

#include "tests/convert/GoldenPages.h"

namespace {

using namespace tavora;

TEST(GoldenSources, EveryCaseBuildsItsPage) {
    for (const golden::GoldenCase& c : golden::GoldenCases()) {
        // Puts the case's file name into each failure message, since all cases share this one
        // test.
        SCOPED_TRACE(c.source.file);
        auto set = golden::BuildGoldenDocument(c);
        TOKWoggetto* page = set->GetObjectAt(testoHtml, c.source.page);
        // Fatal because page is dereferenced below; a failure leaves the whole test, so later
        // cases go unchecked.
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->IsFree());
        ASSERT_NE(page->MainBlock(), nullptr);
    }
}

TEST(GoldenSources, FramesetPageHoldsItsFrameMap) {
    const auto cases = golden::GoldenCases();
    // The iterator points into the local cases, which must outlive every use of it.
    const auto it =
        std::find_if(cases.begin(), cases.end(), [](const auto& c) { return c.source.file == "frameset.html"; });
    ASSERT_NE(it, cases.end());
    auto set = golden::BuildGoldenDocument(*it);
    TOKWoggetto* map = set->GetPageFrameMap(1);
    ASSERT_NE(map, nullptr);
    TNonVisCornice root;
    // set keeps ownership; declared earlier, it is destroyed after root.
    root.Hypertext = set.get();
    ASSERT_EQ(root.LoadFrameMap(*map), TFrameReadResult::Ok);
    // Fatal on a wrong count, because the checks below index child 1, the second of two.
    ASSERT_EQ(root.Children().size(), 2u);
    EXPECT_EQ(root.Children()[1]->Record.Name(), "right");
    EXPECT_EQ(root.Children()[1]->Record.Get<frec::PageNumber>(), 3);
}

}  // namespace
