/*
 * Feeds server replies to the FTP reply code without a connection. The first test passes lines one
 * by one to a TFtpReplyParser and checks its state, code and text; the second covers the
 * passive-mode, folder and PORT address formats.
 */
#include <arpa/inet.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "publish/uFtpReply.h"

using namespace tavora;

namespace {

struct ReplyCase {
    std::vector<std::string> lines;
    int code;  // 0: the reply is refused (Bad) at its last line
    const char* text;
};

TEST(FtpReply, SingleAndMultiLine) {
    // A reply opened by 230- ends only at a line starting with 230 and a blank. Prefixes are cut
    // and the texts joined by CR LF, but the indented 230 line is kept whole.
    const ReplyCase cases[] = {
        {{"220 ready"}, 220, "ready"},
        {{"200"}, 200, ""},
        {{"230-Welcome", "  230 is not the end here", "230-still going", "230 Logged in."},
         230,
         "Welcome\r\n  230 is not the end here\r\nstill going\r\nLogged in."},
        {{"553 Invalid directory."}, 553, "Invalid directory."},
        {{"hello"}, 0, ""},
        {{"99 too small"}, 0, ""},
        {{std::string(TFtpReplyParser::MaxLineBytes + 1, '2')}, 0, ""},
    };
    for (const ReplyCase& c : cases) {
        TFtpReplyParser p;
        TFtpReplyParser::State s = TFtpReplyParser::State::More;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            s = p.Feed(c.lines[i]);
            if (i + 1 < c.lines.size()) {
                ASSERT_EQ(s, TFtpReplyParser::State::More) << c.lines[0];
            }
        }
        if (c.code == 0) {
            EXPECT_EQ(s, TFtpReplyParser::State::Bad) << c.lines[0].substr(0, 20);
            continue;
        }
        EXPECT_EQ(s, TFtpReplyParser::State::Done) << c.lines[0];
        EXPECT_EQ(p.Code(), c.code);
        EXPECT_EQ(p.Text(), c.text);
    }
    // A reply that never ends is refused after MaxLines lines.
    TFtpReplyParser endless;
    TFtpReplyParser::State s = endless.Feed("220-start");
    // The opening line counts too, so the limit must be reached within this bound; a parser
    // without one fails here instead of looping.
    for (int i = 0; i < TFtpReplyParser::MaxLines && s == TFtpReplyParser::State::More; ++i) s = endless.Feed("more");
    EXPECT_EQ(s, TFtpReplyParser::State::Bad);
}

TEST(FtpReply, PassiveAndFolderReplies) {
    std::uint16_t port = 0;
    EXPECT_TRUE(ParsePasvReply("Entering Passive Mode (10,0,0,5,200,13).", port));
    // The last two numbers are the port's high and low byte: 200 * 256 + 13 is 51213.
    EXPECT_EQ(port, 200 * 256 + 13);
    EXPECT_TRUE(ParsePasvReply("Entering Passive Mode 127,0,0,1,4,1", port));
    EXPECT_EQ(port, 1025);
    for (const char* bad :
         {"Entering Passive Mode (1,2,3,4,5)", "(1,2,3,4,256,1)", "(1,2,3,4,0,0)", "", "(1,2,3,4,5,x)"})
        EXPECT_FALSE(ParsePasvReply(bad, port)) << bad;

    EXPECT_EQ(ParsePwdReply("\"/www\" is the current directory"), "/www");
    // Inside the quotes a doubled quote stands for one.
    EXPECT_EQ(ParsePwdReply("\"/a \"\"b\"\"\" is current"), "/a \"b\"");
    EXPECT_EQ(ParsePwdReply("/plain is current"), "/plain");
    EXPECT_EQ(ParsePwdReply("\"\""), "");
    EXPECT_EQ(ParsePwdReply("\"/unterminated"), "/unterminated");
    // The address goes in network byte order, and 1025 splits into 4 * 256 + 1.
    EXPECT_EQ(PortArgument(htonl(0x7F000001), 1025), "127,0,0,1,4,1");
}

}  // namespace
