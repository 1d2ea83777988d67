// The special-link editor's rules: tab and choice to action and jump kind
// and back, and the texts of the cart-item and plug-in blocks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dialogs/u3specialLink.h"
#include "document/uOKWlinkPlugin.h"
#include "document/uOKWrecord.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora {
namespace {

std::string Golden(const char* name) {
    std::ifstream in(std::string(TAVORA_TEST_DATA) + "/../golden/speclink/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SpecialLinkKinds, EveryTabAndChoiceWritesItsKindAndReadsBack) {
    const struct {
        TSpecialLinkTab tab;
        int choice;
        std::uint8_t action, jump;
    } cases[] = {
        {lsAnchor, 0, 1, 6},     {lsNormal, 0, 1, 5}, {lsNormal, 1, 1, 0},  {lsNormal, 2, 1, 3}, {lsPopup, 0, 1, 2},
        {lsPopup, 1, 1, 4},      {lsPopup, 2, 1, 7},  {lsFrame, 0, 1, 1},   {lsClose, 0, 2, 0},  {lsOther, 0, 3, 0},
        {lsOther, 1, 4, 0},      {lsOther, 2, 5, 0},  {lsOther, 3, 8, 0},   {lsOther, 4, 9, 0},  {lsOther, 5, 11, 0},
        {lsAutoImport, 0, 6, 0}, {lsCart, 0, 7, 0},   {lsPlugin, 0, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(SpecialLinkTabCaption(c.tab)) + " " + std::to_string(c.choice));
        const TSpecialLinkKind kind = SpecialLinkKindOf(c.tab, c.choice);
        EXPECT_EQ(kind.action, c.action);
        EXPECT_EQ(kind.jump, c.jump);
        const TSpecialLinkPlace place = SpecialLinkPlaceOf(c.action, c.jump);
        EXPECT_EQ(place.tab, c.tab);
        EXPECT_EQ(place.choice, c.choice);
    }
    // Unknown stored values open a tab that exists.
    EXPECT_EQ(SpecialLinkPlaceOf(1, 200).tab, lsNormal);
    EXPECT_EQ(SpecialLinkPlaceOf(99, 0).tab, lsNormal);
    EXPECT_EQ(SpecialLinkKindOf(lsOther, 17).action, 3);
}

TEST(SpecialLinkBlocks, CartItemLines) {
    const TCartItem item{"id42", "12.50", "'$", "Joe's mug"};
    EXPECT_EQ(CartItemBlock(item), Golden("cart.txt"));
    EXPECT_EQ(CartItemBlock({"my code", "1", "$", "x"}).substr(0, 9), "my_code\r\n");
    const TCartItem back = ReadCartItem(Golden("cart.txt"));
    EXPECT_EQ(back.code, "id42");
    EXPECT_EQ(back.description, "Joe&#180;s mug");
    // Short blocks, other line ends.
    const TCartItem shortItem = ReadCartItem("a\nb");
    EXPECT_EQ(shortItem.price, "b");
    EXPECT_EQ(shortItem.currency, "");
    EXPECT_EQ(ReadCartItem("").code, "");
}

// The editor writes the plug-in block through the document's own writer:
// these are the bytes it stores, and what the reader takes back from them.
TEST(SpecialLinkBlocks, PluginTextWithAndWithoutHeadLines) {
    EXPECT_EQ(
        LinkPluginText("map-plugin", "<a href=\"x\">\r\nlink</a>\r\n  \r\n", "<script src=\"m.js\"></script>\r\n"),
        Golden("plugin.txt"));
    EXPECT_EQ(LinkPluginText("map-plugin", "<a>", "\r\n "), Golden("plugin_nohead.txt"));

    const TLinkPluginText read = TLinkPluginText::Parse(Golden("plugin.txt"));
    EXPECT_EQ(read.PluginName, "map-plugin");
    EXPECT_EQ(read.CodeLines, (std::vector<std::string>{"<a href=\"x\">", "link</a>"}));
    EXPECT_EQ(read.HeadLines, (std::vector<std::string>{"<script src=\"m.js\"></script>"}));

    // Without a heads marker everything is link text; nothing after the
    // future marker is read; a second heads marker is a head line.
    const TLinkPluginText odd =
        TLinkPluginText::Parse("p\r\n\r\na\r\n$$ravo-heads$$\r\n$$ravo-heads$$\r\n$$ravo-future$$\r\nz\r\n");
    EXPECT_EQ(odd.CodeLines, std::vector<std::string>{"a"});
    EXPECT_EQ(odd.HeadLines, std::vector<std::string>{"$$ravo-heads$$"});
    EXPECT_EQ(TLinkPluginText::Parse("p\r\nx\r\na\r\nb").CodeLines, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(TLinkPluginText::Parse("").PluginName.empty());
}

TEST(SpecialLinkBlocks, WindowNamesOfTheLinksThatOpenWindows) {
    TOKWset set;
    set.NewDocument();
    auto link = [&](std::uint8_t action, std::uint8_t jump, const char* name) {
        TOKWoggetto* l = testkit::Add(set, speclink, "");
        l->Rec().Set<rec::slink::Action>(action);
        l->Rec().Set<rec::slink::OpenMode>(jump);
        l->Rec().SetStr<rec::slink::WindowName>(name);
        return l;
    };
    link(1, 2, "zeta");
    link(1, 4, "alpha");
    link(1, 7, "alpha");
    link(1, 1, "frame");  // a named frame is no window of its own
    link(2, 2, "closer");
    link(1, 4, "");
    TOKWoggetto* freed = link(1, 2, "gone");
    freed->Release();
    EXPECT_EQ(WindowNamesInUse(set), (std::vector<std::string>{"alpha", "zeta"}));
}

}  // namespace
}  // namespace tavora
