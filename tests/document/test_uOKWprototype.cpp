// Prototype definition blocks as documents and component libraries hold
// them, damaged ones included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/uOKWprototype.h"

namespace tavora {
namespace {

// Copies the value's own bytes, so the expected blocks follow the byte order of the machine
// running the test.
std::string I32(std::int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

TEST(PrototypeBlock, WrittenBlocksReadBack) {
    // A prototype without files and parameters: L = 0, N = 0.
    EXPECT_EQ(WritePrototypeBlock({}), I32(0) + I32(0));

    TPrototypeBlock block;
    block.Files = {0x02000003, 0};
    block.Definitions = {{"Title", "1"}, {"Back colour", "3"}};
    const std::string bytes = WritePrototypeBlock(block);
    // L counts bytes: two files of four bytes make 8. N counts lines, not parameters: two
    // definitions with a name and a value line each make 4.
    EXPECT_EQ(bytes, I32(8) + I32(0x02000003) + I32(0) + I32(4) + "Title\r\n1\r\nBack colour\r\n3\r\n");
    TPrototypeBlock read;
    ASSERT_TRUE(ReadPrototypeBlock(bytes, read));
    EXPECT_EQ(read, block);
}

TEST(PrototypeBlock, CountsAreBoundedByTheBytesPresent) {
    // A file list length that is negative or runs past the end makes the read fail, while a
    // parameter count that is too high is cut to the full pairs present. With 200 claimed and the
    // lines a, 1, b, one definition remains.
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        std::size_t files, definitions;
    } cases[] = {
        {"none yet", "", true, 0, 0},
        {"too short for L", std::string(3, '\0'), true, 0, 0},
        {"file list past the end", I32(4000) + I32(7), false, 0, 0},
        {"negative file list", I32(-4) + I32(0), false, 0, 0},
        {"files, no property block", I32(8) + I32(1) + I32(2), true, 2, 0},
        {"more parameters claimed than lines", I32(0) + I32(200) + "a\r\n1\r\nb\r\n", true, 0, 1},
        {"odd last line dropped", I32(0) + I32(3) + "a\r\n1\r\nb\r\n", true, 0, 1},
    };
    for (const auto& c : cases) {
        TPrototypeBlock block;
        // The old entry must be gone after the call, even where nothing is read or the read fails.
        block.Files = {99};
        EXPECT_EQ(ReadPrototypeBlock(c.bytes, block), c.ok) << c.name;
        EXPECT_EQ(block.Files.size(), c.files) << c.name;
        EXPECT_EQ(block.Definitions.size(), c.definitions) << c.name;
    }
}

}  // namespace
}  // namespace tavora
