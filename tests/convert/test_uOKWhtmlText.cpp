/*
 * Checks the text encoders with tables of input and exact expected output, one table per output
 * context, so a changed escape fails with the input that shows it.
 */
#include <gtest/gtest.h>

#include "convert/uOKWhtmlText.h"

namespace tavora {
namespace {

struct Row {
    std::string in, out;
};

// Control characters are dropped, while apostrophes and bytes above 0x7F pass unchanged, so a
// value needs double quotes around it.
TEST(Encoders, HtmlValue) {
    const Row rows[] = {
        {"</title><script>", "&lt;/title&gt;&lt;script&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        // Values are plain text, escaped here once: "&" too.
        {"x?a=1&b=2", "x?a=1&#38;b=2"},
        {"a&#38;b", "a&#38;#38;b"},
        {"tab\there\r\nnext\x7f", "tabherenext"},
        {"caf\xE9 'x'", "caf\xE9 'x'"},
    };
    for (const Row& row : rows) EXPECT_EQ(EncodeHtmlValue(row.in), row.out) << row.in;
}

// Hex escapes keep "</script>" from ending the script element and "%27" from being percent-decoded
// into a quote.
TEST(Encoders, JsString) {
    const Row rows[] = {
        {"');alert(1);//", "\\');alert(1);//"}, {"a\\b", "a\\\\b"},     {"\"</script>", "\\x22\\x3C/script\\x3E"},
        {"line\r\nnext", "line\\r\\nnext"},     {"50%27", "50\\x2527"}, {std::string("\x01z", 2), "\\x01z"},
        {"plain text", "plain text"},
    };
    for (const Row& row : rows) EXPECT_EQ(EncodeJsString(row.in), row.out) << row.in;
}

// A blank splits each pair of adjacent hyphens: three become "- - -".
TEST(Encoders, Comment) {
    const Row rows[] = {
        {"-->", "- ->"},
        {"a--b---c", "a- -b- - -c"},
        {"C:\\doc\r\n.okw", "C:\\doc.okw"},
        {"one-two", "one-two"},
    };
    for (const Row& row : rows) EXPECT_EQ(EncodeHtmlComment(row.in), row.out) << row.in;
}

TEST(Encoders, CssIdentifierAndHref) {
    EXPECT_EQ(EncodeCssString("O'Brien \"Sans\""), "O\\'Brien &quot;Sans&quot;");
    EXPECT_EQ(ScriptIdentifier("win;alert(1)"), "win_alert_1_");
    // An identifier cannot start with a digit, hence the prefix.
    EXPECT_EQ(ScriptIdentifier("2nd"), "_2nd");
    EXPECT_EQ(ScriptIdentifier(""), "_");
    EXPECT_EQ(EncodeHrefPath("images/caf\xC3\xA9 1.gif"), "images/caf%C3%A9%201.gif");
    // An unescaped colon could make "a" a URL scheme.
    EXPECT_EQ(EncodeHrefPath("a:b?c#d'e\"f"), "a%3Ab%3Fc%23d%27e%22f");
    EXPECT_EQ(EncodeHrefPath("site_00001a.html"), "site_00001a.html");
}

}  // namespace
}  // namespace tavora
