#include "foundation/TextConvert.h"

#include "foundation/CodePage.h"

#include <gtest/gtest.h>

namespace tavora {
namespace {

// One character, "é", as each kind of text holds it: the conversions must
// not be interchangeable, or a call copied to the wrong place goes unnoticed.
TEST(TextConvert, EachKindReadsItsOwnBytes) {
    const QString e = QString::fromUtf8("é");
    const struct {
        const char* kind;
        std::string bytes;
        QString (*from)(std::string_view);
        std::string (*to)(const QString&);
    } cases[] = {
        {"document 1252", "\xE9", [](std::string_view b) { return ToUnicode(b, 1252); },
         [](const QString& t) { return FromUnicode(t, 1252); }},
        {"document 1250", "\xE9", [](std::string_view b) { return ToUnicode(b, 1250); },
         [](const QString& t) { return FromUnicode(t, 1250); }},
        {"file name", "\xC3\xA9", FromFileName, ToFileName},
        {"UTF-8", "\xC3\xA9", FromUtf8, ToUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.from(c.bytes), e);
        EXPECT_EQ(c.to(e), c.bytes);
        // Embedded NULs are text like any other.
        EXPECT_EQ(c.from(std::string("a\0b", 3)).size(), 3);
    }
    // A file name is bytes: what is no valid UTF-8 comes back unchanged.
    for (const std::string& name :
         {std::string("/p/b\xE9nner\x81"), std::string("caf\xC3\xA9"), std::string("\xC3"), std::string("\xED\xB2\x80"),
          std::string("\xF0\x9F\x98\x80"), std::string("\xC0\xAF"), std::string("\xF4\x90\x80\x80")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ToFileName(FromFileName(name)), name);
    }
    EXPECT_EQ(FromFileName("\xF0\x9F\x98\x80"), QString::fromUtf8("\U0001F600"));

    // The same byte is another letter in another page.
    EXPECT_EQ(ToUnicode("\xE8", 1251), QString::fromUtf8("и"));
    EXPECT_EQ(ToUnicode("\xE8", 1252), QString::fromUtf8("è"));
}

// Character sets named by pages and documents: what the system's converter
// knows is read as characters, a damaged sequence as U+FFFD, and a name it
// does not know (or one that would pass it options) is refused.
TEST(TextConvert, NamedCharacterSets) {
    struct Row {
        std::string charset, bytes;
        bool known;
        QString text;
        int invalid;
    } rows[] = {
        {"KOI8-R", "\xF2\xD5\xD3\xD3\xCB\xC9\xCA", true, QString::fromUtf8("Русский"), 0},
        {"iso-8859-2", "u\xBEivatel", true, QString::fromUtf8("uživatel"), 0},
        // Pages mean the Windows superset: the backslash and tilde stay.
        {"Shift_JIS", "\x93\xFA\x96\x7B C:\\~", true, QString::fromUtf8("日本 C:\\~"), 0},
        {"iso-2022-jp", "\x1B$BF|K\\\x1B(B!", true, QString::fromUtf8("日本!"), 0},
        {"shift_jis",
         "a\xFF"
         "b\x82",
         true, QString::fromUtf8("a\uFFFDb\uFFFD"), 2},
        // Browsers' tables where the system's converter reads otherwise:
        // KOI8-U's degree sign and Belarusian short u, the Mac euro sign.
        {"koi8-u", "\x9C\xAE\xBE\xA4\xF2", true, QString::fromUtf8("°ўЎєР"), 0},
        {"KOI8-RU", "\x9C\xAE", true, QString::fromUtf8("°ў"), 0},
        {"x-mac-cyrillic", "\xFF\xA2\xB6\x80\xE0 ok", true, QString::fromUtf8("€ҐґАа ok"), 0},
        {"x-no-such-set", "abc", false, QString(), 0},
        {"utf-8//IGNORE", "abc", false, QString(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.charset);
        QString text = "left over";
        int invalid = 0;
        EXPECT_EQ(FromCharset(row.bytes, row.charset, text, invalid), row.known);
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(invalid, row.invalid);
    }
    // One decoder, many pieces.
    TCharsetDecoder decoder(CodePageCharset(932));
    ASSERT_TRUE(decoder.Known());
    int invalid = 0;
    EXPECT_EQ(decoder.Decode("\x82\xB1", invalid) + decoder.Decode("\x82\xF1", invalid), QString::fromUtf8("こん"));
    EXPECT_EQ(invalid, 0);
}

// Sets whose converter reports a bad sequence only after taking all of it,
// at the end of the input: the decoder stops at the end of its piece and
// never reads the bytes after it (under the sanitizers, a read past the
// piece fails the test; without them, the bytes after it would show).
TEST(TextConvert, BadSequenceAtTheEndStaysInsideThePiece) {
    const struct {
        const char* charset;
        std::string bytes;
        std::size_t piece;
    } rows[] = {
        {"euc-kr",
         "\xA2\xE8"
         "after",
         2},
        // Browsers refuse the label "iso-2022-cn-ext"; the converter's own
        // name for the set still reaches it.
        {"ISO2022CNEXT",
         "\x0E"
         "after",
         1},
        {"euc-kr",
         "ok\xA2\xE8"
         "after",
         4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.charset);
        // The piece has its own buffer, so that a read past it is one.
        const std::string piece = row.bytes.substr(0, row.piece);
        TCharsetDecoder decoder(row.charset);
        ASSERT_TRUE(decoder.Known());
        int invalid = 0;
        const QString text = decoder.Decode(piece, invalid);
        EXPECT_FALSE(text.contains("after"));
        EXPECT_TRUE(text.endsWith(QChar(0xFFFD))) << text.toStdString();
        EXPECT_EQ(invalid, 1);
        // The decoder is whole for the next piece.
        invalid = 0;
        EXPECT_EQ(decoder.Decode("abc", invalid), "abc");
        EXPECT_EQ(invalid, 0);
    }
}

}  // namespace
}  // namespace tavora
