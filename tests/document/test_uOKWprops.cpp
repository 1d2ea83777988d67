// Property lists of dbloc objects, attribute lists in second data blocks and
// the attribute parser.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/uOKWoggetto.h"

namespace tavora {
namespace {

// Only the kind is set here. Release and InitNew are not called, so a test that depends on a
// record field has to set that field itself.
std::unique_ptr<TOKWoggetto> Make(TOggettiHel kind) {
    auto o = std::make_unique<TOKWoggetto>();
    o->SetKind(kind);
    return o;
}

// The object takes over the new stream through the unique_ptr, and the old main block is replaced
// as a whole, not edited.
void SetMainText(TOKWoggetto& o, const std::string& text) { o.SetMainBlock(std::make_unique<TMemoryStream>(text)); }

// A second data block: i32 leading length, the leading bytes, the text.
std::string SecondBlockBytes(const std::string& text, const std::string& leading = {}) {
    // The length goes out low byte first, one byte at a time, so the result does not depend on the
    // machine's byte order. With leading = "lead" the block starts 04 00 00 00, then lead, and the
    // text begins at byte 8.
    const auto l = static_cast<std::uint32_t>(leading.size());
    std::string b{char(l & 0xFF), char(l >> 8 & 0xFF), char(l >> 16 & 0xFF), char(l >> 24 & 0xFF)};
    return b + leading + text;
}
void SetAttributeText(TOKWoggetto& o, const std::string& text, const std::string& leading = {}) {
    o.SetSecondBlock(std::make_unique<TMemoryStream>(SecondBlockBytes(text, leading)));
}
// Skips just the four length bytes, so the result is the bare text only when the leading length is
// 0. The second block has to exist, because the pointer is not checked.
std::string AttributeText(const TOKWoggetto& o) { return o.SecondBlock()->Bytes().substr(4); }

// Runs the parser with just the lines target set, so every entry comes back as one name="value"
// string in the order read. The target only points at the local vector, which outlives the call.
std::vector<std::string> ParseLines(const std::string& text) {
    std::vector<std::string> lines;
    TMemoryStream s(text);
    ParsedAttributes target;
    target.lines = &lines;
    ParseAttributes(s, target);
    return lines;
}

// ---- property lists ----

TEST(Properties, LineBreakValueRoundTripsStoredAsBytes2And3) {
    auto o = Make(dbloc);
    EXPECT_EQ(o->SetProperty("remark1", "first\r\nsecond\n"), 1);
    EXPECT_EQ(o->GetProperty("remark1"), "first\r\nsecond\n");
    ASSERT_NE(o->MainBlock(), nullptr);
    // CR is stored as byte 2 and LF as byte 3, so a value with line breaks still takes one line
    // and the name/value alternation holds. The lone LF after "second" becomes a single byte 3,
    // which is how it comes back without a CR.
    EXPECT_EQ(o->MainBlock()->Bytes(), "remark1\r\nfirst\x02\x03second\x03\r\n");
}

TEST(Properties, ANewMainBlockIsParsedAgain) {
    auto o = Make(dbloc);
    SetMainText(*o, "cart\r\njs.js\r\n");
    // This lookup has to come before the replacement: a list kept from it would go on answering
    // js.js for the new bytes.
    EXPECT_EQ(o->GetProperty("cart"), "js.js");
    SetMainText(*o, "cart\r\nshop.js\r\n");  // e.g. undo or a reload puts other bytes in place
    EXPECT_EQ(o->GetProperty("cart"), "shop.js");
    // Dropping the block must empty the list as well, otherwise shop.js would still be found.
    o->DropMainBlock();
    EXPECT_EQ(o->GetProperty("cart"), "");
}

TEST(Properties, NamesAreLowerCasedOnStoreAndLookup) {
    auto o = Make(dbloc);
    o->SetProperty("Index", "index.htm");
    EXPECT_EQ(o->GetProperty("index"), "index.htm");
    EXPECT_EQ(o->GetProperty("INDEX"), "index.htm");
    // The third spelling has to hit the pair already stored. If names were compared as given, the
    // block would end up with two pairs.
    o->SetProperty("INDEX", "home.htm");
    EXPECT_EQ(o->MainBlock()->Bytes(), "index\r\nhome.htm\r\n");
}

TEST(Properties, EmptyValueRemovesPairAndIgnoresAbsentName) {
    auto o = Make(dbloc);
    SetMainText(*o, "a\r\n1\r\nb\r\n2\r\n");
    // Name line and value line go together. Removing just one of them would turn the value 2 into
    // a name and break every later pair.
    o->SetProperty("A", "");
    EXPECT_EQ(o->PropertyList(), (std::vector<std::string>{"b", "2"}));
    EXPECT_EQ(o->MainBlock()->Bytes(), "b\r\n2\r\n");
    // Setting an absent name to empty must not append a pair with an empty value.
    o->SetProperty("missing", "");
    EXPECT_EQ(o->PropertyList(), (std::vector<std::string>{"b", "2"}));
    EXPECT_EQ(o->MainBlock()->Bytes(), "b\r\n2\r\n");
}

TEST(Properties, ReadsMainBlockAsStringList) {
    struct Case {
        std::string block, name, value;
    };
    const Case cases[] = {
        {"a\r\n1\r\nb", "b", ""},    // name on the last line without a value
        {"a\n1\rb\r\n2", "b", "2"},  // lone LF and CR end lines too
        {"a\r\n1\r\nb\r\n2\r\n", "B", "2"},
        {"x\r\nb\r\nb\r\n3\r\n", "b", "3"},  // only name lines are compared
        {"a\r\n\r\nb\r\n2\r\n", "a", ""},    // empty value line keeps the pairs aligned
        {"", "a", ""},
    };
    for (const Case& c : cases) {
        auto o = Make(dbloc);
        SetMainText(*o, c.block);
        EXPECT_EQ(o->GetProperty(c.name), c.value) << c.block;
    }
}

TEST(Properties, NameWithoutValueDoesNotShiftANewPair) {
    auto o = Make(dbloc);
    SetMainText(*o, "a\r\n1\r\nb");
    // The dangling b is dropped before the new pair is added. Kept, the lines would read a, 1, b,
    // c, 3, making c the value of b and leaving 3 as a name.
    o->SetProperty("c", "3");
    EXPECT_EQ(o->GetProperty("c"), "3");
    EXPECT_EQ(o->GetProperty("a"), "1");
    EXPECT_EQ(o->MainBlock()->Bytes(), "a\r\n1\r\nc\r\n3\r\n");
}

TEST(Properties, BlockStillInDocumentFileIsReplacedByMemoryBlock) {
    auto o = Make(dbloc);
    // The flag is set with no block in memory, so the lookup has nothing to read and answers
    // empty.
    o->SetMainInDocumentFile(true);
    EXPECT_EQ(o->GetProperty("a"), "");
    o->SetProperty("a", "1");
    // Storing a property clears the flag and makes a memory block with just the new pair, so the
    // object no longer points at the document file for its data.
    EXPECT_FALSE(o->MainInDocumentFile());
    ASSERT_NE(o->MainBlock(), nullptr);
    EXPECT_EQ(o->MainBlock()->Bytes(), "a\r\n1\r\n");
}

TEST(Properties, OtherKindsAnswerNothing) {
    // These kinds refuse the store with 0 where dbloc returned 1, and the refusal must not leave
    // an empty main block behind.
    for (TOggettiHel kind : {shortObj, custom, inputStat, speclink}) {
        auto o = Make(kind);
        EXPECT_EQ(o->SetProperty("index", "x.htm"), 0) << int(kind);
        EXPECT_EQ(o->GetProperty("index"), "") << int(kind);
        EXPECT_EQ(o->MainBlock(), nullptr) << int(kind);
    }
}

// ---- attribute lists ----

TEST(Attributes, NewEntriesAreAppendedWithoutLineBreak) {
    auto o = Make(inputStat);
    SetAttributeText(*o, "a=\"1\"\r\n");
    EXPECT_TRUE(o->SetAttribute("B", "2"));
    EXPECT_TRUE(o->SetAttribute("c", "3"));
    // New entries go straight after the last byte, with no separator, and the old CRLF stays where
    // it was. That is enough for the parser, since a closing quote already ends an entry.
    EXPECT_EQ(AttributeText(*o), "a=\"1\"\r\nb=\"2\"c=\"3\"");
    EXPECT_EQ(o->GetAttribute("a"), "1");
    EXPECT_EQ(o->GetAttribute("b"), "2");
    EXPECT_EQ(o->GetAttribute("C"), "3");
}

TEST(Attributes, FirstEntryMakesTheBlock) {
    auto o = Make(immagineNew);
    // There is no second block yet, so the call has to build one with leading length 0: four zero
    // bytes, then name="pic".
    o->SetAttribute("Name", "pic");
    ASSERT_NE(o->SecondBlock(), nullptr);
    EXPECT_EQ(o->SecondBlock()->Bytes(), SecondBlockBytes("name=\"pic\""));
}

TEST(Attributes, ReplacesOnlyTheEntryItSets) {
    struct Case {
        std::string before, name, value, after;
    };
    // Only the bytes of the matched entry change, while the spacing, line breaks and quote style
    // around it survive. In the third case x=1 gains double quotes but y='2' keeps its single
    // ones. In the fourth the last a is replaced, because changing the first would leave lookups
    // answering 2.
    const Case cases[] = {
        {"x=\"1\" y=\"2\"\r\nz=\"3\"\r\n", "y", "9", "x=\"1\" y=\"9\"\r\nz=\"3\"\r\n"},
        {"x=\"1\" y=\"2\"\r\n", "X", "9", "x=\"9\" y=\"2\"\r\n"},
        {"x=1 y='2'", "x", "a b", "x=\"a b\" y='2'"},      // unquoted value
        {"a=\"1\" a=\"2\"", "a", "3", "a=\"1\" a=\"3\""},  // the one readers see
    };
    for (const Case& c : cases) {
        auto o = Make(bottoneCGI);
        SetAttributeText(*o, c.before);
        o->SetAttribute(c.name, c.value);
        EXPECT_EQ(AttributeText(*o), c.after) << c.before;
        EXPECT_EQ(o->GetAttribute(c.name), c.value) << c.before;
    }
}

TEST(Attributes, ValuesRoundTripWithoutAddingEntries) {
    // Each value would break a plain name="value" text in some way. A raw quote would end the
    // value early and turn the rest into an onclick entry, the literal text &quot; must not come
    // back as a quote, and raw line breaks would be dropped by the parser inside quotes.
    const std::string values[] = {
        "say \"hi\"", "x\" onclick=\"alert(1)", "&quot;", "&amp;quot;", "a&b",
        "&&quot;",    "line1\r\nline2\n",       "it's",   "",
    };
    for (const std::string& v : values) {
        auto o = Make(inputStat);
        SetAttributeText(*o, "k=\"v\"\r\n");
        o->SetAttribute("t", v);
        EXPECT_EQ(o->GetAttribute("t"), v) << v;
        EXPECT_EQ(o->GetAttribute("k"), "v") << v;
        EXPECT_EQ(o->GetAttribute("onclick"), "") << v;
        // Exactly k and t must be there. A third entry would mean that part of the value was read
        // as an attribute of its own.
        EXPECT_EQ(ParseLines(AttributeText(*o)).size(), 2u) << v;
        o->SetAttribute("t", v);  // replacing finds the encoded entry again
        EXPECT_EQ(ParseLines(AttributeText(*o)).size(), 2u) << v;
        EXPECT_EQ(o->GetAttribute("t"), v) << v;
    }
}

TEST(Attributes, ReadingRules) {
    auto o = Make(inputStat);
    EXPECT_EQ(o->GetAttribute("a"), "");  // no block

    // The four bytes of "lead" push the text to byte 8. The name allfields is special: it returns
    // that whole text unparsed instead of looking for an entry.
    SetAttributeText(*o, "a=\"1\" b=\"x\"\r\na=\"2\"", "lead");
    EXPECT_EQ(o->GetAttribute("A"), "2");  // last of the name
    EXPECT_EQ(o->GetAttribute("missing"), "");
    EXPECT_EQ(o->GetAttribute("allfields"), "a=\"1\" b=\"x\"\r\na=\"2\"");

    // The length claims 0x50 = 80 bytes while only five follow it, so there is no text to read and
    // both lookups give empty. The count 9 is passed because the zero bytes would otherwise end
    // the literal early.
    o->SetSecondBlock(std::make_unique<TMemoryStream>(std::string("\x50\0\0\0a=\"1\"", 9)));  // leading length too big
    EXPECT_EQ(o->GetAttribute("a"), "");
    EXPECT_EQ(o->GetAttribute("allfields"), "");

    auto proto = Make(custom);
    SetAttributeText(*proto, "<b>code</b>");
    // For custom the text of the second block is code, not an attribute list. The call still
    // reports true, but it must leave the code untouched, so true does not prove that an entry was
    // stored.
    EXPECT_TRUE(proto->SetAttribute("a", "1"));
    EXPECT_EQ(AttributeText(*proto), "<b>code</b>");
    EXPECT_EQ(proto->GetAttribute("allfields"), "");
}

// ---- parser ----

TEST(ParseAttributes, EntriesAsLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Names come out in lower case and values always in double quotes, whatever quotes they had.
    // Quotes inside a value are not encoded here, so b="say "x"" is a result to compare, not text
    // to parse again.
    const Case cases[] = {
        {"a='x y' b=\"z\"", {"a=\"x y\"", "b=\"z\""}},
        {"a=\"x\ny\r\"", {"a=\"xy\""}},                       // line breaks inside quotes dropped
        {"A=1 checked\r\n\tb", {"a=\"1\"", "checked=\"\""}},  // bare name at the end is not an entry
        {std::string("a=\"1\"\0b=\"2\"", 11), {"a=\"1\""}},   // stops at a zero byte
        {"a=\"it's\" b='say \"x\"'", {"a=\"it's\"", "b=\"say \"x\"\""}},
        {"x=\"a=b\"", {"x=\"a=b\""}},
        {"a=\"open", {"a=\"open\""}},  // pending entry completed at the end
        {"a=\"1\"b=\"2\"", {"a=\"1\"", "b=\"2\""}},
        {"a=\"x\x02\x03y\" b=1\x02", {"a=\"x\x02\x03y\"", "b=\"1\""}},  // stored line breaks kept in quotes
    };
    for (const Case& c : cases) EXPECT_EQ(ParseLines(c.text), c.lines) << c.text;
}

TEST(ParseAttributes, ObjectsAndPickFromStreamPosition) {
    TMemoryStream s(SecondBlockBytes("A=\"1\" b='2' a=\"3\""));

    std::vector<std::pair<std::string, TOKWobjData>> objects;
    ParsedAttributes toObjects;
    toObjects.objects = &objects;
    // Parsing starts at the stream's current position. Position 4 skips the length, and it is set
    // again before each of the three parses because the earlier one has moved it.
    s.SetPosition(4);
    ParseAttributes(s, toObjects);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].first, "a");
    EXPECT_EQ(objects[0].second.value, "1");
    // The text supplies only name and value, so number stays 0 while flag is set on a parsed
    // entry.
    EXPECT_EQ(objects[0].second.number, 0);
    EXPECT_TRUE(objects[0].second.flag);
    EXPECT_EQ(objects[1].first, "b");
    EXPECT_EQ(objects[1].second.value, "2");

    ParsedAttributes pick;
    // The wanted name is matched without regard to case, and of the two a entries the later one,
    // 3, wins.
    pick.pick = "A";
    s.SetPosition(4);
    ParseAttributes(s, pick);
    EXPECT_TRUE(pick.found);
    EXPECT_EQ(pick.picked, "3");

    ParsedAttributes absent;
    absent.pick = "c";
    s.SetPosition(4);
    ParseAttributes(s, absent);
    // An entry with an empty value also gives an empty picked, so found is what tells the two
    // apart.
    EXPECT_FALSE(absent.found);
    EXPECT_EQ(absent.picked, "");
}

// ---- writing ----

TEST(WriteAttributes, DblocWithEmptyListWritesNothing) {
    auto o = Make(dbloc);
    SetAttributeText(*o, "a=\"1\"");
    TMemoryStream out;
    // With no property pairs even the attributes in the second block and the _idname line are left
    // out.
    o->WriteAttributes(out);
    EXPECT_EQ(out.Bytes(), "");
}

TEST(WriteAttributes, DblocWritesPairsIdNameThenAttributes) {
    auto o = Make(dbloc);
    o->Rec().SetStr<rec::db::Name>("Shop");
    o->SetProperty("Cart", "js.js");
    o->SetProperty("remark1", "a\r\n\"b\"");
    SetAttributeText(*o, "x=\"1\"\r\n", "lead");
    TMemoryStream out;
    o->WriteAttributes(out);
    // The order is fixed: property pairs, the _idname line, then the attribute text copied from
    // behind its leading bytes. Quotes in values become &quot; and CR LF become bytes 2 and 3, so
    // each pair stays on one line that the parser can read back.
    EXPECT_EQ(out.Bytes(), "cart=\"js.js\"\r\nremark1=\"a\x02\x03&quot;b&quot;\"\r\n_idname=\"" + o->GetIdName() +
                               "\"\r\nx=\"1\"\r\n");
}

TEST(WriteAttributes, OtherKindsCopyTextAfterLeadingBlock) {
    auto o = Make(immagineNew);
    TMemoryStream out;
    o->WriteAttributes(out);
    EXPECT_EQ(out.Bytes(), "");
    // The block starts with length 20 and twenty FF bytes, so the text begins at byte 24. Copying
    // from byte 4 would put those bytes into the output. The stream can be used again because the
    // first call wrote nothing.
    SetAttributeText(*o, "name=\"pic\"\r\n", std::string(20, '\xFF'));
    o->WriteAttributes(out);
    EXPECT_EQ(out.Bytes(), "name=\"pic\"\r\n");
}

}  // namespace
}  // namespace tavora
