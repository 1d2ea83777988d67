/*
 * Pins down the byte layout of the wrapper stream in both directions. The writer's output is
 * compared with golden files, and the readers get streams built by hand, so damaged header lengths
 * are covered too.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "document/uOKWwrapperStream.h"

namespace tavora {
namespace {

std::string Golden(const char* name) {
    // Binary mode keeps CR LF pairs as stored. A file that can't be opened yields an empty string,
    // which the first test rules out before comparing.
    std::ifstream in(std::string(TAVORA_TEST_DATA) + "/../golden/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Le32(std::int32_t v) {
    // Going through unsigned keeps the shifts well defined for negative input. The low byte comes
    // first: 3 gives 03 00 00 00 and -1 gives four FF.
    const auto u = std::uint32_t(v);
    return {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
}

TEST(WrapperStream, WritesFourZeroBytesTheCrLfCodeAndOneNul) {
    const std::string code = "<embed src=\"!RefI:ffffffff\">\r\n<p>two</p>";
    const std::string golden = Golden("wrapper_code.bin");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(MakeWrapperStream(code), golden);
    // The code as the panel's text writer hands it, NUL included, gets no second NUL.
    EXPECT_EQ(MakeWrapperStream(code + std::string(1, '\0')), golden);
    EXPECT_EQ(WrapperStreamCode(golden), code);
    EXPECT_EQ(MakeWrapperStream(""), Golden("wrapper_empty.bin"));
    EXPECT_EQ(WrapperStreamCode(Golden("wrapper_empty.bin")), "");
}

TEST(WrapperStream, HeaderLengthDecidesWhereTheCodeStartsAndDamageGivesNoCode) {
    const struct {
        const char* what;
        std::string stream;
        bool ok;
        std::string code;
    } cases[] = {
        {"no header", Le32(0) + "a\r\nb" + '\0', true, "a\r\nb"},
        {"header skipped", Le32(3) + "xyz" + "code" + '\0', true, "code"},
        {"header up to the end", Le32(3) + "xyz", true, ""},
        {"no closing NUL", Le32(0) + "open", true, "open"},
        {"negative length", Le32(-1) + "code" + '\0', false, ""},
        {"most negative length", Le32(INT32_MIN) + "code" + '\0', false, ""},
        {"length beyond the size", Le32(6) + "code" + '\0', false, ""},
        {"length just past the end", Le32(6) + "12345", false, ""},
        {"under four bytes", std::string("\0\0\0", 3), false, ""},
        {"empty", std::string(), false, ""},
    };
    // A header may end exactly at the stream's end, 4 + 3 = 7 bytes, but not past it: a length of
    // 6 needs 10 bytes where both such cases have 9.
    for (const auto& c : cases) {
        std::string_view body;
        EXPECT_EQ(WrapperStreamBody(c.stream, body), c.ok) << c.what;
        EXPECT_EQ(WrapperStreamCode(c.stream), c.code) << c.what;
    }
}

}  // namespace
}  // namespace tavora
