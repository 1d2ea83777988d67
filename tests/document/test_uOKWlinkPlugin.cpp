/*
 * Tests the text form of a link plugin in both directions: TLinkPluginText::Parse splits it into a
 * name, code lines and head lines, and LinkPluginText builds it from those three parts, so the
 * last checks can run one through the other.
 */
#include "document/uOKWlinkPlugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavora {
namespace {

using Lines = std::vector<std::string>;

// The first line is the name, the second is skipped, and code runs from the third up to a heads or
// future marker. In the row with stray CRs the marker is still recognized, but the closing h keeps
// its CR because no LF follows to end that line.
TEST(LinkPluginText, ReadersTakeCodeAndHeadsUpToTheFutureMarker) {
    struct Case {
        const char* what;
        std::string text;
        std::string name;
        Lines code, heads;
    } cases[] = {
        {"code and heads",
         "Clock\r\n\r\n<a href=\"x\">\r\nnow</a>\r\n$$ravo-heads$$\r\n<script src=c.js>",
         "Clock",
         {"<a href=\"x\">", "now</a>"},
         {"<script src=c.js>"}},
        {"no heads marker: all code", "P\r\n\r\none\r\ntwo", "P", {"one", "two"}, {}},
        {"empty heads: nothing after the marker", "P\r\n\r\ncode\r\n$$ravo-heads$$", "P", {"code"}, {}},
        {"the future marker ends the code", "P\r\n\r\na\r\n$$ravo-future$$\r\n$$ravo-heads$$\r\nh", "P", {"a"}, {}},
        {"the future marker ends the heads",
         "P\r\n\r\na\r\n$$ravo-heads$$\r\nh\r\n$$ravo-future$$\r\nlater",
         "P",
         {"a"},
         {"h"}},
        {"a second heads marker is a head line",
         "P\r\n\r\na\r\n$$ravo-heads$$\r\n$$ravo-heads$$",
         "P",
         {"a"},
         {"$$ravo-heads$$"}},
        {"markers only whole lines; line 1 is skipped whatever it holds",
         "P\r\n$$ravo-heads$$\r\n x$$ravo-heads$$",
         "P",
         {" x$$ravo-heads$$"},
         {}},
        {"bare LF lines", "P\n\na\nb", "P", {"a", "b"}, {}},
        // The writer trims blanks and CRs from the code's end, so a marker
        // followed by them is read as the marker, not turned into one later.
        {"stray CRs after a marker", "P\r\n\r\na\r\n$$ravo-heads$$\r\r\r\nh\r", "P", {"a"}, {"h\r"}},
        {"blanks after a marker", "P\r\n\r\na\r\n$$ravo-heads$$  \r\nh", "P", {"a"}, {"h"}},
        {"name only", "P", "P", {}, {}},
        {"empty", "", "", {}, {}},
    };
    for (const Case& c : cases) {
        const TLinkPluginText t = TLinkPluginText::Parse(c.text);
        EXPECT_EQ(t.PluginName, c.name) << c.what;
        EXPECT_EQ(t.CodeLines, c.code) << c.what;
        EXPECT_EQ(t.HeadLines, c.heads) << c.what;
    }
}

TEST(LinkPluginText, WriterTrimsAndAlwaysWritesTheMarker) {
    EXPECT_EQ(LinkPluginText("Clock", "<a>\r\nx</a>  \r\n\r\n", "<meta>\r\n"),
              "Clock\r\n\r\n<a>\r\nx</a>\r\n$$ravo-heads$$\r\n<meta>");
    // Heads holding nothing but blanks and line ends shrink to nothing, and the marker then ends
    // the text without a CRLF.
    EXPECT_EQ(LinkPluginText("P", "c", " \r\n"), "P\r\n\r\nc\r\n$$ravo-heads$$");
    const TLinkPluginText t = TLinkPluginText::Parse(LinkPluginText("P", "<a\r\nb>", "h1\r\nh2"));
    // LinkCode joins the lines without a separator, so "<a" and "b>" become one tag; CodeText puts
    // CRLF back between them.
    EXPECT_EQ(t.LinkCode(), "<ab>");
    EXPECT_EQ(t.CodeText(), "<a\r\nb>");
    EXPECT_EQ(t.HeadText(), "h1\r\nh2");
}

}  // namespace
}  // namespace tavora
