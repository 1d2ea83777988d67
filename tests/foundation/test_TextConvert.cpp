#include "foundation/TextConvert.h"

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
        {"document 1252", "\xE9", [](std::string_view b) { return FromDocBytes(b, 1252); },
         [](const QString& t) { return ToDocBytes(t, 1252); }},
        {"document 1250", "\xE9", [](std::string_view b) { return FromDocBytes(b, 1250); },
         [](const QString& t) { return ToDocBytes(t, 1250); }},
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
    EXPECT_EQ(FromDocBytes("\xE8", 1251), QString::fromUtf8("и"));
    EXPECT_EQ(FromDocBytes("\xE8", 1252), QString::fromUtf8("è"));
}

}  // namespace
}  // namespace tavora
