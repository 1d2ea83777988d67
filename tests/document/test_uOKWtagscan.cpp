#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/uOKWtagscan.h"
#include "platform/Streams.h"

namespace tavora {
namespace {

struct Seen {
    std::size_t offset;
    std::size_t length;
    char letter;
    bool isRef;
    std::uint32_t id;
};

std::vector<Seen> Walk(std::string_view text) {
    std::vector<Seen> out;
    TTagScanner scan(text);
    TTagInfo t;
    while (scan.Next(t)) out.push_back({t.offset, t.length, t.letter, t.isRef, t.id});
    return out;
}

TEST(TagScan, FindsHeadsRunsReferencesAndLinkEnds) {
    const std::string text = std::string("<Z S0 >ab<Y c00FF00 >c<$0100000A>x<%>&lt;<$ff000003><T>") + '\0' + "<Z S1 >";
    const auto tags = Walk(text);
    ASSERT_EQ(tags.size(), 6u);
    EXPECT_EQ(tags[0].letter, 'Z');
    EXPECT_EQ(tags[0].length, 7u);
    EXPECT_EQ(tags[1].letter, 'Y');
    EXPECT_TRUE(tags[2].isRef);
    EXPECT_EQ(tags[2].id, 0x0100000Au);
    EXPECT_EQ(tags[2].length, 11u);
    EXPECT_EQ(tags[3].letter, '%');
    EXPECT_EQ(tags[4].id, 0xFF000003u);  // either case of hex digits
    EXPECT_EQ(tags[5].letter, 'T');      // the paragraph after the zero byte is not walked
}

TEST(TagScan, ReferenceFormsAndLookalikes) {
    struct Case {
        const char* text;
        bool isRef;
        std::uint32_t id;
        std::size_t length;  // 0: no tag at all
    };
    const Case cases[] = {
        {"<$6f000001>", true, 0x6F000001u, 11},
        {"<6F000001>", true, 0x6F000001u, 10},  // "$" optional
        {"<$6f00001>", false, 0, 10},           // seven digits: an ordinary tag
        {"<$6f0000g1>", false, 0, 11},          // not hexadecimal
        {"<$6f000001", false, 0, 0},            // open at the end
        {"<$6f0000", false, 0, 0},              // cut inside the digits
        {"<$6f000001 >", false, 0, 12},         // no ">" right after the digits
        {"!!!!!!!!!!!", false, 0, 0},           // a blanked-out reference is text
        {"<", false, 0, 0},
        {"<>", false, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tags = Walk(c.text);
        if (c.length == 0) {
            EXPECT_TRUE(tags.empty());
            continue;
        }
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0].isRef, c.isRef);
        EXPECT_EQ(tags[0].length, c.length);
        if (c.isRef) {
            EXPECT_EQ(tags[0].id, c.id);
        }
    }
}

TEST(TagScan, OpenTagEndsTheWalkAndNeverReadsPastTheView) {
    // The view ends inside the tag; the byte after it would close the tag.
    const std::string backing = "<Z S0 >ab<Y c00FF00>";
    const std::string_view cut(backing.data(), backing.size() - 1);
    TTagScanner scan(cut);
    TTagInfo t;
    ASSERT_TRUE(scan.Next(t));
    EXPECT_EQ(t.letter, 'Z');
    EXPECT_FALSE(scan.Next(t));
    EXPECT_EQ(scan.Position(), cut.size());
    EXPECT_FALSE(scan.Next(t));

    const std::string refCut = "<$ff00000";  // 9 bytes, the id cut short
    for (std::size_t n = 0; n <= refCut.size(); ++n) EXPECT_TRUE(Walk(std::string_view(refCut.data(), n)).empty());
}

TEST(TagScan, PatchKeepsLengthAndWritesLowerCase) {
    std::string text = std::string("<Z S0 >a<$FF000002>b<6F000001>") + '\0';
    TTagScanner scan(text);
    TTagInfo t;
    ASSERT_TRUE(scan.NextRef(t));
    EXPECT_TRUE(PatchRef(text, t, 0x08, 0xABCDEF));
    ASSERT_TRUE(scan.NextRef(t));
    EXPECT_TRUE(PatchRefId(text, t, 0x0100001Fu));
    EXPECT_EQ(text, std::string("<Z S0 >a<$08abcdef>b<0100001f>") + '\0');
    EXPECT_FALSE(scan.NextRef(t));

    TMemoryStream stream(std::string("<$00000001>"));
    TTagScanner s2(stream);
    ASSERT_TRUE(s2.NextRef(t));
    EXPECT_TRUE(PatchRefId(stream, t, 0xFF00000Au));
    EXPECT_EQ(stream.Bytes(), "<$ff00000a>");

    // A tag that no longer fits the buffer is not written.
    std::string shorter = "<$0000";
    EXPECT_FALSE(PatchRefId(shorter, t, 1));
    EXPECT_FALSE(FillTag(shorter, t, '!'));
    EXPECT_EQ(shorter, "<$0000");
    EXPECT_TRUE(FillTag(stream.Bytes(), t, '#'));
    EXPECT_EQ(stream.Bytes(), "###########");
    EXPECT_EQ(MakeRefTag(0x6F0000ABu), "<$6f0000ab>");
}

}  // namespace
}  // namespace tavora
