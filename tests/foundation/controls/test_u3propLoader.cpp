#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/controls/u3propLoader.h"
#include "platform/Streams.h"

namespace tavora {
namespace {

// A block as it is stored: N as i32 little-endian, then the text.
std::string Block(std::int32_t n, const std::string& text) {
    const auto u = static_cast<std::uint32_t>(n);
    std::string out{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    return out + text;
}

// The example of two properties, Title (String) and bg (Color).
const std::string Definitions = Block(4, "bg\r\n3\r\nTitle\r\n1\r\n");
const std::string Values = Block(4, "bg\r\n#FFFFFF\r\ntitle\r\nHello\r\n");

TEST(PropLoader, DefinitionBlocks) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, int>> props;  // name, kind
    };
    const Case cases[] = {
        {"two properties", Definitions, {{"bg", 3}, {"Title", 1}}},
        {"N beyond the lines present", Block(10, "a\r\n1\r\nb\r\n2\r\nc\r\n9\r\n"), {{"a", 1}, {"b", 2}, {"c", 9}}},
        {"N = 0 whatever follows", Block(0, "a\r\n1\r\n"), {}},
        {"negative N", Block(-4, "a\r\n1\r\n"), {}},
        {"N cuts the lines", Block(2, "a\r\n1\r\nb\r\n2\r\n"), {{"a", 1}}},
        {"odd count drops the last line", Block(3, "a\r\n1\r\nb\r\n2\r\n"), {{"a", 1}}},
        {"odd number of lines", Block(8, "a\r\n1\r\nb"), {{"a", 1}}},
        {"kind that is no number", Block(2, "a\r\nabc\r\n"), {{"a", 0}}},
        {"kind outside the table kept", Block(4, "a\r\n42\r\nb\r\n-1\r\n"), {{"a", 42}, {"b", -1}}},
        {"CR, LF and a last line without break", Block(6, "a\r1\nb\r\n5"), {{"a", 1}, {"b", 5}}},
        {"empty lines count", Block(4, "\r\n1\r\nb\r\n\r\n"), {{"", 1}, {"b", 0}}},
        {"header only", Block(6, ""), {}},
    };
    for (const Case& c : cases) {
        TMemoryStream s(c.bytes);
        TRvPropLoader loader;
        loader.LoadDefinitions(s);
        ASSERT_EQ(loader.Count(), static_cast<int>(c.props.size())) << c.what;
        for (int i = 0; i < loader.Count(); ++i) {
            EXPECT_EQ(loader.Prop(i).Name, c.props[i].first) << c.what;
            EXPECT_EQ(loader.Prop(i).Kind, c.props[i].second) << c.what;
            EXPECT_EQ(loader.Prop(i).Value, "") << c.what;
        }
    }
}

TEST(PropLoader, ShortStreamsChangeNothing) {
    for (const std::string& bytes : {std::string(), std::string("\x02"), std::string("\x02\x00\x00", 3)}) {
        TRvPropLoader loader;
        TMemoryStream defs(Definitions);
        loader.LoadDefinitions(defs);
        TMemoryStream values(Values);
        loader.LoadValues(values);

        TMemoryStream shortStream(bytes);
        loader.LoadDefinitions(shortStream);
        loader.LoadValues(shortStream);
        ASSERT_EQ(loader.Count(), 2) << bytes.size() << " bytes";
        EXPECT_EQ(loader.FindProp("BG")->Value, "#FFFFFF");
    }
    // The guard counts the bytes left from the position, not the stream's size.
    TMemoryStream tail(Definitions + "xy");
    tail.SetPosition(static_cast<std::int64_t>(Definitions.size()));
    TRvPropLoader loader;
    TMemoryStream defs(Definitions);
    loader.LoadDefinitions(defs);
    loader.LoadDefinitions(tail);
    EXPECT_EQ(loader.Count(), 2);
}

TEST(PropLoader, ValuesMatchNamesIgnoringCaseAndSkipUnknownOnes) {
    TRvPropLoader loader;
    TMemoryStream defs(Definitions);
    loader.LoadDefinitions(defs);
    TMemoryStream values(Block(6, "BG\r\n#00FF00\r\nnobody\r\nx\r\nTITLE\r\nHi there\r\n"));
    loader.LoadValues(values);
    EXPECT_EQ(loader.FindProp("bg")->Value, "#00FF00");
    EXPECT_EQ(loader.FindProp("title")->Value, "Hi there");
    EXPECT_EQ(loader.FindProp("nobody"), nullptr);
    EXPECT_EQ(loader.Count(), 2);
}

TEST(PropLoader, WrittenBlocksKeepTheirPairsWhateverTheValuesHold) {
    const TPropLines pairs = {{"bg", "#FFFFFF"}, {"title", "Hello"}};
    TMemoryStream out;
    WriteCustomPropertyBlock(out, pairs);
    EXPECT_EQ(out.Bytes(), Values);

    // A line break inside a value would start a new line and pair every
    // later value with the wrong name.
    TMemoryStream broken;
    WriteCustomPropertyBlock(broken, {{"a", "one\r\ntwo\nthree\rfour"}, {"b", "B"}});
    EXPECT_EQ(broken.Bytes(), Block(4, "a\r\none two three four\r\nb\r\nB\r\n"));
    broken.SetPosition(0);
    TPropLines back;
    ASSERT_TRUE(ReadCustomPropertyBlock(broken, back));
    EXPECT_EQ(back, (TPropLines{{"a", "one two three four"}, {"b", "B"}}));
}

TEST(PropLoader, KindTexts) {
    EXPECT_EQ(PropKindText(pkColor), "Color");
    EXPECT_EQ(PropKindText(pkArchiveFile), "File from internal archive");
    EXPECT_EQ(PropKindText(pkExternalFile), "External file or http://");
    EXPECT_EQ(PropKindText(pkUnknown), "");
    EXPECT_EQ(PropKindText(TPropKind(42)), "");
}

}  // namespace
}  // namespace tavora
