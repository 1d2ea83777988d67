/*
 * Checks the conversion between single-byte code pages and Unicode in both directions, for whole
 * strings and for single characters. Characters that a page lacks, charset numbers and unsupported
 * pages are covered too. The tests share no state.
 */
#include <gtest/gtest.h>

#include "foundation/CodePage.h"

using namespace tavora;

TEST(CodePage, EveryByteRoundTripsInEveryPage) {
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (int cp = 1250; cp <= 1258; ++cp) {
        QString u = ToUnicode(all, cp);
        // One UTF-16 unit per byte: undefined bytes may not be dropped, or the way back would lose
        // them.
        ASSERT_EQ(u.size(), 256) << cp;
        EXPECT_EQ(FromUnicode(u, cp), all) << "code page " << cp;
    }
}

TEST(CodePage, KnownCharacters) {
    struct Case {
        int cp;
        unsigned char byte;
        char16_t unicode;
    };
    const Case cases[] = {
        {1252, 0x80, 0x20AC},                        // euro sign
        {1252, 0x92, 0x2019},                        // right single quotation mark
        {1252, 0xE9, 0x00E9}, {1252, 0x81, 0x0081},  // undefined: kept as its own code point
        {1250, 0x8A, 0x0160},                        // S caron
        {1251, 0xC0, 0x0410},                        // Cyrillic A
        {1253, 0xC1, 0x0391},                        // Greek Alpha
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteToUnicode(c.byte, c.cp), c.unicode) << c.cp << " " << int(c.byte);
        unsigned char b = 0;
        ASSERT_TRUE(UnicodeToByte(c.unicode, c.cp, b));
        EXPECT_EQ(b, c.byte);
    }
}

TEST(CodePage, UnrepresentableCharactersBecomeFallback) {
    EXPECT_EQ(FromUnicode(QString::fromUtf8("a\u0410b"), 1252), "a?b");
    // The character takes two UTF-16 units but must give one fallback, not two.
    EXPECT_EQ(FromUnicode(QString::fromUtf8("\U0001F600"), 1252, '_'), "_");
    unsigned char b;
    EXPECT_FALSE(UnicodeToByte(0x10FFFF, 1252, b));
}

TEST(CodePage, CharsetsAndUnknownPages) {
    EXPECT_EQ(CodePageOfCharset(0), 1252);
    EXPECT_EQ(CodePageOfCharset(238), 1250);
    EXPECT_EQ(CodePageOfCharset(204), 1251);
    EXPECT_EQ(CodePageOfCharset(163), 1258);
    EXPECT_EQ(CodePageOfCharset(2), 1252);
    EXPECT_FALSE(IsSupportedCodePage(65001));
    // An unknown page reads as 1252 rather than failing.
    EXPECT_EQ(ByteToUnicode(0x80, 437), 0x20AC);
}
