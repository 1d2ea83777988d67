// The frame record, the layout stream and the frameset HTML against the bytes
// that tests/editor/golden/frames/make_frames.py writes from the format; the
// layout files a user may be sent, damaged ones included; the sizes of child
// frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWfile.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWframeLayout.h"
#include "platform/Streams.h"
#include "tests/document/DocumentTestKit.h"

using namespace tavora;

namespace {

// Reads in binary mode so that the bytes reach the comparison untranslated. A file that does not
// open is reported by EXPECT rather than ASSERT, since ASSERT needs a function returning void; the
// caller then goes on with an empty string.
std::string Golden(const std::string& name) {
    const auto path = std::filesystem::path(TAVORA_TEST_DATA).parent_path() / "golden" / "frames" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Renders the frameset to memory. WriteHtml adds to a byte count held by the caller, so the count
// has to start at 0, and it must end equal to the stream size. Without a namer the output is what
// the document itself stores; `pages` collects the objects behind the frames.
std::string Html(const TNonVisCornice& root, IFramePageNamer* namer = nullptr,
                 std::vector<TOKWoggetto*>* pages = nullptr) {
    TMemoryStream out;
    std::int64_t count = 0;
    root.WriteHtml(out, namer, count, pages);
    EXPECT_EQ(count, out.Size());
    return out.Bytes();
}

// A frame as the frameset editor makes one, then changed by `edit`.
template <typename Edit>
TNonVisCornice* Frame(TNonVisCornice* parent, std::int32_t identity, Edit edit) {
    auto* node = parent->AddChild();
    // The whole record is replaced here, so `edit` must run afterwards or its changes would be
    // lost.
    node->Record = TFrameLayoutRecord::NewFrame(identity);
    edit(node->Record);
    return node;
}

// The tree of split30.frm: a root split once at the top, 30 percent above.
void BuildSplit30(TNonVisCornice& root) {
    // Only Kind, name and sizes are set by hand. The children keep the ParentIdentity of -1 that
    // NewFrame gives, so a saved stream that reads back as a tree depends on SaveLayout taking the
    // parent links from the tree itself.
    root.Record = TFrameLayoutRecord::NewFrame(1);
    root.Record.SetName("Pag0");
    // Kind 1 lays the children out as rows. The first child, of kind 0, is aligned to the top with
    // 30 percent, and the second, of kind 3, fills what is left.
    root.Record.Set<frec::Kind>(1);
    Frame(&root, 2, [](TFrameLayoutRecord& r) {
        r.Set<frec::Kind>(0);
        r.Set<frec::PageNumber>(2);
        r.Set<frec::Percent>(30);
        r.Set<frec::Resizable>(1);
    });
    Frame(&root, 3, [](TFrameLayoutRecord& r) {
        r.Set<frec::Kind>(3);
        r.Set<frec::PageNumber>(0);
        r.Set<frec::Scrolling>(0);
        r.Set<frec::Border>(0);
        r.Set<frec::SizeMode>(fsFree);
    });
}

TFrameReadResult LoadLayout(TNonVisCornice& root, const std::string& bytes) {
    TMemoryStream stream(bytes);
    return root.LoadLayout(stream);
}

}  // namespace

// Multi-byte fields get values whose bytes differ, such as 0x01020304, so that a wrong byte order
// shows, and 0x105 does not fit in a single byte. The 0xE8 in the name must pass through without
// any character conversion.
TEST(FrameRecord, FieldsLieWhereTheFormatPutsThem) {
    TFrameLayoutRecord r;
    r.Set<frec::Identity>(0x01020304);
    r.Set<frec::ParentIdentity>(-1);
    r.SetName("Top\xE8");
    r.Set<frec::Kind>(3);
    r.Set<frec::MarginWidth>(7);
    r.Set<frec::MarginHeight>(8);
    r.Set<frec::Scrolling>(0);
    r.Set<frec::HasChildren>(1);
    r.Set<frec::Resizable>(1);
    r.Set<frec::PageNumber>(0x105);
    r.Set<frec::Percent>(30);
    r.Set<frec::Reserved42>(0x11223344);
    r.Set<frec::Color>(0x00336699);
    r.Set<frec::Reserved50>(0xAB);
    r.Set<frec::Border>(0);
    r.Set<frec::Pixels>(-2);
    r.Set<frec::Spacing>(5);
    r.Set<frec::SizeMode>(fsFree);
    const std::string golden = Golden("record.bin");
    // Has to stop the test on failure, because the copy below takes 58 bytes from this string
    // whatever its length.
    ASSERT_EQ(golden.size(), 58u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data()), 58), golden);

    TFrameLayoutRecord back;
    // The same bytes are now read the other way, so an error shared by the setters and getters
    // cannot hide.
    std::memcpy(back.bytes.data(), golden.data(), 58);
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.Name(), "Top\xE8");
}

TEST(FrameRecord, NamesAreCutToNineteenCharacters) {
    TFrameLayoutRecord r;
    r.SetName("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(r.Name(), "abcdefghijklmnopqrs");
    // The byte at NameOffset holds the length and the characters follow it. Name() has to cap 200
    // at 19, otherwise it would read beyond the 58-byte record.
    r.bytes[frec::NameOffset] = 200;  // damaged length byte
    EXPECT_EQ(r.Name(), "abcdefghijklmnopqrs");
}

TEST(FrameRecord, NewFrameDefaults) {
    // The default name is built from the identity as six lowercase hex digits, so 0x2a becomes
    // Frame00002a.
    const TFrameLayoutRecord r = TFrameLayoutRecord::NewFrame(0x2a);
    EXPECT_EQ(r.Get<frec::Identity>(), 0x2a);
    EXPECT_EQ(r.Get<frec::ParentIdentity>(), -1);
    EXPECT_EQ(r.Name(), "Frame00002a");
    EXPECT_EQ(r.Get<frec::Scrolling>(), 1);
    EXPECT_EQ(r.Get<frec::PageNumber>(), -1);
    EXPECT_EQ(r.Get<frec::Percent>(), 100);
    EXPECT_EQ(r.Get<frec::Color>(), 0x8000000Fu);
    EXPECT_EQ(r.Get<frec::Border>(), 1);
    EXPECT_EQ(r.Get<frec::Pixels>(), 20);
    EXPECT_EQ(r.Get<frec::Spacing>(), 3);
    EXPECT_EQ(r.Get<frec::SizeMode>(), fsPercent);
    EXPECT_EQ(r.Get<frec::Resizable>(), 0);
    // Children are attached by the identity of their parent, so two calls in a row must not return
    // the same number.
    EXPECT_NE(NewFrameIdentity(), NewFrameIdentity());

    // A page's own frameset nested in a frame takes only what places it.
    TFrameLayoutRecord held = r, read;
    // Every value set here differs from the one in `held`, so each check below tells a copied
    // field from a kept one. Percent 55 is the counterexample: the size and the name belong to the
    // frame that does the holding, and they stay at 100 and Frame00002a.
    read.Set<frec::Identity>(7);
    read.Set<frec::Kind>(5);
    read.Set<frec::HasChildren>(1);
    read.Set<frec::PageNumber>(9);
    read.Set<frec::Spacing>(6);
    read.Set<frec::SizeMode>(fsFree);
    read.Set<frec::Percent>(55);
    TakeNestedRootFields(held, read);
    EXPECT_EQ(held.Get<frec::Identity>(), 7);
    EXPECT_EQ(held.Get<frec::Kind>(), 5);
    EXPECT_EQ(held.Get<frec::HasChildren>(), 1);
    EXPECT_EQ(held.Get<frec::PageNumber>(), 9);
    EXPECT_EQ(held.Get<frec::Spacing>(), 6);
    EXPECT_EQ(held.Get<frec::SizeMode>(), fsFree);
    EXPECT_EQ(held.Get<frec::Percent>(), 100);
    EXPECT_EQ(held.Name(), "Frame00002a");
}

TEST(FrameRecord, KindsGiveAlignmentAndDirection) {
    struct Case {
        std::uint8_t kind;
        TFrameAlign align;
        TFrameDirection direction;
    } cases[] = {
        {0, TFrameAlign::Top, TFrameDirection::Columns}, {1, TFrameAlign::Left, TFrameDirection::Rows},
        {2, TFrameAlign::Top, TFrameDirection::Columns}, {3, TFrameAlign::Client, TFrameDirection::Columns},
        {4, TFrameAlign::Left, TFrameDirection::Rows},   {5, TFrameAlign::Client, TFrameDirection::Rows},
        {6, TFrameAlign::None, TFrameDirection::None},   {255, TFrameAlign::None, TFrameDirection::None},
    };
    // Kinds 6 and 255 stand for values outside the known range 0 to 5; they must give None for
    // both answers instead of falling into a neighbouring case.
    for (const Case& c : cases) {
        // The cast makes a failure print a number, since a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(FrameAlignOfKind(c.kind), c.align) << int(c.kind);
        EXPECT_EQ(FrameDirectionOfKind(c.kind), c.direction) << int(c.kind);
    }
}

TEST(FrameLayoutStream, WritesTheSplitAsTheFormatGivesIt) {
    TNonVisCornice root;
    BuildSplit30(root);
    TMemoryStream out;
    root.SaveLayout(out);
    EXPECT_EQ(out.Bytes(), Golden("split30.frm"));
}

TEST(FrameLayoutStream, ReadsTheSplitBack) {
    TNonVisCornice root;
    // ASSERT is used for the result and the child count because the lines below index into
    // Children().
    ASSERT_EQ(LoadLayout(root, Golden("split30.frm")), TFrameReadResult::Ok);
    ASSERT_EQ(root.Children().size(), 2u);
    EXPECT_EQ(root.Record.Get<frec::Kind>(), 1);
    EXPECT_EQ(root.Record.Get<frec::HasChildren>(), 1);
    const TFrameLayoutRecord& top = root.Children()[0]->Record;
    EXPECT_EQ(top.Get<frec::Kind>(), 0);
    EXPECT_EQ(top.Get<frec::SizeMode>(), fsPercent);
    EXPECT_EQ(top.Get<frec::Percent>(), 30);
    const TFrameLayoutRecord& rest = root.Children()[1]->Record;
    EXPECT_EQ(rest.Get<frec::Kind>(), 3);
    EXPECT_EQ(rest.Get<frec::SizeMode>(), fsFree);
    // Each child points back to the node that holds it, and reading has to set that link as well
    // as the records.
    EXPECT_EQ(root.Children()[0]->Owner(), &root);
}

TEST(FrameLayoutStream, RereadTreeWritesTheSameBytes) {
    // Reserved bytes 42 and 50 travel unchanged; the tree keeps its shape.
    TNonVisCornice first;
    ASSERT_EQ(LoadLayout(first, Golden("nested.frm")), TFrameReadResult::Ok);
    TMemoryStream written;
    first.SaveLayout(written);
    TNonVisCornice second;
    ASSERT_EQ(LoadLayout(second, written.Bytes()), TFrameReadResult::Ok);
    // CountNodes includes the root: here the root, its two children and the two frames inside the
    // second child.
    EXPECT_EQ(second.CountNodes(), 5u);
    const TFrameLayoutRecord& head = second.Children()[1]->Children()[0]->Record;
    EXPECT_EQ(head.Get<frec::Reserved42>(), 77);
    EXPECT_EQ(head.Get<frec::Reserved50>(), 9);
    EXPECT_EQ(Html(second), Golden("nested.html"));
}

// Fields that a 46-byte record does not carry are filled in by the reader. These values are not
// simply those of NewFrame: Border becomes 0 where a new frame has 1.
TEST(FrameLayoutStream, ShortRecordsGetTheDefaultsOfOlderFiles) {
    TNonVisCornice root;
    ASSERT_EQ(LoadLayout(root, Golden("short46.frm")), TFrameReadResult::Ok);
    ASSERT_EQ(root.Children().size(), 2u);
    const TFrameLayoutRecord& withMargins = root.Children()[0]->Record;
    EXPECT_EQ(withMargins.Get<frec::Percent>(), 40);
    EXPECT_EQ(withMargins.Get<frec::PageNumber>(), 4);
    EXPECT_EQ(withMargins.Get<frec::SizeMode>(), fsPercent);
    EXPECT_EQ(withMargins.Get<frec::Pixels>(), 20);
    EXPECT_EQ(withMargins.Get<frec::Color>(), FrameColorBtnFace);
    // Spacing is not one fixed default. It becomes 3 for this record but 0 for the root and the
    // second child, so the reader decides it record by record.
    EXPECT_EQ(withMargins.Get<frec::Spacing>(), 3);
    EXPECT_EQ(withMargins.Get<frec::Border>(), 0);
    EXPECT_EQ(withMargins.Get<frec::MarginWidth>(), 0);
    for (const TFrameLayoutRecord* r : {&root.Record, &root.Children()[1]->Record}) {
        EXPECT_EQ(r->Get<frec::Spacing>(), 0);
        EXPECT_EQ(r->Get<frec::Border>(), 0);
        EXPECT_EQ(r->Get<frec::Color>(), FrameColorBtnFace);
    }
}

TEST(FrameLayoutStream, LongerRecordsAreReadInTheirFirst58Bytes) {
    TNonVisCornice root, expected;
    // The reader must advance by the record size given in the header while using only the leading
    // 58 bytes. Advancing by 58 would take the tail of one record for the start of the next.
    ASSERT_EQ(LoadLayout(root, Golden("r1000.frm")), TFrameReadResult::Ok);
    ASSERT_EQ(LoadLayout(expected, Golden("split30.frm")), TFrameReadResult::Ok);
    EXPECT_EQ(Html(root), Html(expected));
    // The second child comes after the other records, so equality here shows that the step between
    // records was right all the way.
    EXPECT_EQ(root.Children()[1]->Record, expected.Children()[1]->Record);
}

// Every file that cannot be read leaves the tree that was there before.
TEST(FrameLayoutStream, DamagedFilesFailAndKeepThePriorTree) {
    struct Case {
        const char* file;
        TFrameReadResult result;
    } cases[] = {
        {"truncated.frm", TFrameReadResult::Damaged},
        {"r0.frm", TFrameReadResult::Damaged},
        {"deep.frm", TFrameReadResult::Damaged},
        {"bad_signature.frm", TFrameReadResult::BadSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TNonVisCornice root;
        // A known tree of three nodes is in place first, so a partly read file that replaced any
        // of it would change the HTML or the count.
        BuildSplit30(root);
        const std::string before = Html(root);
        TMemoryStream stream(Golden(c.file));
        // An odd starting position checks two things: the layout is still read from the start of
        // the stream, since from offset 5 the signature could not be recognised, and a failed read
        // puts the position back where it was.
        stream.SetPosition(5);
        EXPECT_EQ(root.LoadLayout(stream), c.result);
        // Both failures give the user the same text; only the result code tells them apart.
        EXPECT_EQ(FrameReadMessage(c.result), "File format error!");
        EXPECT_EQ(stream.Position(), 5);
        EXPECT_EQ(Html(root), before);
        EXPECT_EQ(root.CountNodes(), 3u);
    }
}

TEST(FrameLayoutStream, BoundsOfRecordSizeDepthAndCount) {
    // Builds the 8-byte header, the signature followed by the record size, as two 32-bit integers
    // in front of the records. The size is free to disagree with the records, which the cases
    // below use.
    const auto withHeader = [](std::int32_t size, const std::string& records) {
        std::string s(8, '\0');
        const std::int32_t head[2] = {FrameLayoutSignature, size};
        std::memcpy(s.data(), head, 8);
        return s + records;
    };
    // Each record names the one before it as parent, so `levels` records make a tree that deep.
    // For 3 the identities are 1, 2, 3 and the parents -1, 1, 2.
    const auto chain = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i) {
            TFrameLayoutRecord r = TFrameLayoutRecord::NewFrame(i + 1);
            r.Set<frec::ParentIdentity>(i == 0 ? -1 : i);
            s.append(reinterpret_cast<const char*>(r.bytes.data()), 58);
        }
        return s;
    };
    // One root with `children` frames directly below it, so the result holds children + 1 records.
    // With 0 it is the lone root record.
    const auto wide = [](int children) {
        std::string s;
        for (int i = 0; i <= children; ++i) {
            TFrameLayoutRecord r = TFrameLayoutRecord::NewFrame(i + 1);
            r.Set<frec::ParentIdentity>(i == 0 ? -1 : 1);
            s.append(reinterpret_cast<const char*>(r.bytes.data()), 58);
        }
        return s;
    };
    TNonVisCornice root;
    // No bytes at all is a result of its own, while two bytes, too few for a signature, count as a
    // bad signature.
    EXPECT_EQ(LoadLayout(root, ""), TFrameReadResult::Empty);
    EXPECT_EQ(LoadLayout(root, "\x34\x12"), TFrameReadResult::BadSignature);
    // A header with no record behind it is damaged, because even the smallest tree needs its root.
    EXPECT_EQ(LoadLayout(root, withHeader(58, "")), TFrameReadResult::Damaged);
    EXPECT_EQ(LoadLayout(root, withHeader(-58, chain(2))), TFrameReadResult::Damaged);
    EXPECT_EQ(LoadLayout(root, withHeader(7, chain(2))), TFrameReadResult::Damaged);
    EXPECT_EQ(LoadLayout(root, withHeader(58, chain(MaxFrameDepth + 1))), TFrameReadResult::Damaged);
    // The root counts towards the limit: MaxFrameCount children make MaxFrameCount + 1 records,
    // one too many.
    EXPECT_EQ(LoadLayout(root, withHeader(58, wide(int(MaxFrameCount)))), TFrameReadResult::Damaged);
    // The same root went through all the failures above and must still be the single node it began
    // as.
    EXPECT_EQ(root.CountNodes(), 1u);
    // The root is level 1, so a chain of exactly MaxFrameDepth records is the deepest that is
    // accepted.
    ASSERT_EQ(LoadLayout(root, withHeader(58, chain(MaxFrameDepth))), TFrameReadResult::Ok);
    EXPECT_EQ(root.CountNodes(), std::size_t(MaxFrameDepth));
    // A record that names no frame being read ends the tree; it stays unread.
    std::string stray = chain(2);
    // Bytes 4 to 7 hold the parent identity; they are replaced by 99, which no record here has.
    // The explicit length 4 is needed because the literal contains zero bytes.
    stray += wide(0).substr(0, 4) + std::string("\x63\0\0\0", 4) + wide(0).substr(8);
    TMemoryStream stream(withHeader(58, stray));
    ASSERT_EQ(root.LoadLayout(stream), TFrameReadResult::Ok);
    EXPECT_EQ(root.CountNodes(), 2u);
    // The position stops after the header and two records, at 124, and the count of 2 shows that
    // the deep tree loaded before was replaced, not extended.
    EXPECT_EQ(stream.Position(), 8 + 2 * 58);
}

TEST(FramesetHtml, TheSplitWrittenForTheDocument) {
    TNonVisCornice root;
    ASSERT_EQ(LoadLayout(root, Golden("split30.frm")), TFrameReadResult::Ok);
    EXPECT_EQ(Html(root), Golden("split30.html"));
}

TEST(FramesetHtml, FramesOfTheSiteAreNamedByTheGenerator) {
    struct Namer : IFramePageNamer {
        // The quotation mark in the name is deliberate: it has to come out as &quot; or it would
        // end the SRC attribute early.
        std::string PageFileName(TOKWoggetto& page) override { return "p\"" + std::to_string(page.Index()) + ".htm"; }
    } namer;
    TOKWset set(nullptr);
    set.NewDocument();
    while (set.Count(testoHtml) < 3) testkit::Add<TOKWtesto>(set, testoHtml, "page");
    TNonVisCornice root;
    // Page numbers are looked up in this set, so it must be assigned before the HTML is written
    // and must outlive that call.
    root.Hypertext = &set;
    ASSERT_EQ(LoadLayout(root, Golden("nested.frm")), TFrameReadResult::Ok);
    // The top byte 0x7F has to be masked off, which leaves page 2.
    root.Children()[1]->Children()[0]->Record.Set<frec::PageNumber>(0x7F000002);  // only the low 24 bits count
    std::vector<TOKWoggetto*> pages;
    const std::string html = Html(root, &namer, &pages);
    EXPECT_NE(html.find("<FRAME NAME=\"left\" SRC=\"p&quot;1.htm\""), std::string::npos) << html;
    EXPECT_NE(html.find("<FRAME NAME=\"head\" SRC=\"p&quot;2.htm\""), std::string::npos) << html;
    EXPECT_NE(html.find("<FRAME NAME=\"body\" SRC=\"\""), std::string::npos) << html;
    // Only frames without children get an entry, in the order they are written: five nodes give
    // three entries. A frame whose page is not found keeps its place as nullptr, so the list stays
    // in step with the FRAME tags.
    const std::vector<TOKWoggetto*> expected = {set.GetObjectAt(testoHtml, 1), set.GetObjectAt(testoHtml, 2), nullptr};
    EXPECT_EQ(pages, expected);
}

TEST(FrameMap, CarriesTheRecordsWithoutHeader) {
    TNonVisCornice alone;
    // A root without children is no frameset, so there is no map object for it and SaveLayout
    // writes nothing, not even a header.
    EXPECT_EQ(CreateFrameMapObject(nullptr, alone), nullptr);
    TMemoryStream nothing;
    alone.SaveLayout(nothing);
    EXPECT_EQ(nothing.Size(), 0);

    TNonVisCornice root;
    BuildSplit30(root);
    // The caller owns the new map; it is not registered in any document.
    const std::unique_ptr<TOKWoggetto> map = CreateFrameMapObject(nullptr, root);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Kind(), mappaFrame);
    EXPECT_FALSE(map->Registered());
    EXPECT_FALSE(map->IsFree());
    // The block has no header, so the record size travels in the object's own record instead, and
    // LoadFrameMap depends on it.
    EXPECT_EQ(map->Rec().Get<rec::fmap::FrameRecordSize>(), 58);
    ASSERT_NE(map->MainBlock(), nullptr);
    EXPECT_EQ(map->MainBlock()->Bytes(), Golden("split30.frm").substr(8));

    TNonVisCornice back;
    ASSERT_EQ(back.LoadFrameMap(*map), TFrameReadResult::Ok);
    EXPECT_EQ(Html(back), Golden("split30.html"));

    // An older map of 46-byte records is read with the size its record names.
    std::string old = Golden("short46.frm");
    // The block and its record size must change together, because the reader steps through the
    // block by that size. The first 8 bytes of the file are dropped, as a map holds no header.
    map->MainBlock()->Assign(old.substr(8));
    map->Rec().Set<rec::fmap::FrameRecordSize>(46);
    ASSERT_EQ(back.LoadFrameMap(*map), TFrameReadResult::Ok);
    EXPECT_EQ(back.Children()[0]->Record.Get<frec::Percent>(), 40);
}

TEST(FrameMap, TheDocumentWriterStoresItsHtmlBeforeItsRecords) {
    // The writer is installed globally, which is why the test clears it again at the end.
    InstallFrameMapHtmlWriter();
    TNonVisCornice root;
    BuildSplit30(root);
    const std::unique_ptr<TOKWoggetto> map = CreateFrameMapObject(nullptr, root);
    const std::string records = map->MainBlock()->Bytes();
    // Sixteen filler bytes make the expected HtmlPos differ from 0, so a position that was never
    // filled in cannot pass.
    TMemoryStream data(std::string(16, 'x'));
    // The blocks are written at the current position, so it has to be moved behind the filler
    // first.
    data.Seek(0, SeekOrigin::End);
    // The positions go into this separate copy, which is the record meant for the file.
    TObjectRecord stored = map->Rec();
    std::vector<std::string> errors;
    ASSERT_TRUE(WriteObjectBlocks(*map, stored, data, errors));
    const std::string html = Golden("split30.html");
    EXPECT_EQ(data.Bytes(), std::string(16, 'x') + html + records);
    EXPECT_EQ(stored.Get<rec::fmap::HtmlPos>(), 16);
    EXPECT_EQ(stored.Get<rec::fmap::HtmlSize>(), std::int32_t(html.size()));

    // Records that cannot be read give no HTML.
    map->Rec().Set<rec::fmap::FrameRecordSize>(0);
    TMemoryStream none;
    // With a record size of 0 the map cannot be read back as a tree, and the writer leaves the
    // stream empty instead of writing a partial frameset.
    WriteFrameMapHtml(*map, none);
    EXPECT_EQ(none.Size(), 0);
    // Clears the installed writer so that tests running later do not inherit it.
    SetFrameMapHtmlWriter({});
}

TEST(FrameSizes, SharesTheExtentAmongTheChildren) {
    const auto make = [](std::uint8_t mode, std::int32_t percent, std::int32_t pixels) {
        TFrameLayoutRecord r = TFrameLayoutRecord::NewFrame(1);
        r.Set<frec::SizeMode>(mode);
        r.Set<frec::Percent>(percent);
        r.Set<frec::Pixels>(pixels);
        return r;
    };
    // Percent children take their share of the extent, pixel children their pixels, and free
    // children the remainder: 394 gives 197, 100 and 97. Pixels that exceed the extent are scaled
    // and rounded down, 394 * 300 / 500 = 236 and 394 * 200 / 500 = 157, so one pixel stays
    // unused. Percents that sum to 0 become equal shares, with the odd pixel of 301 going to the
    // last child.
    struct Case {
        const char* what;
        std::int32_t extent;
        std::vector<TFrameLayoutRecord> children;
        std::vector<std::int32_t> sizes;
    } cases[] = {
        {"percent, pixels and free", 394, {make(0, 50, 0), make(1, 0, 100), make(2, 0, 0)}, {197, 100, 97}},
        {"pixels shrink in proportion", 394, {make(1, 0, 300), make(1, 0, 200)}, {236, 157}},
        {"30 percent and the rest", 300, {make(0, 30, 0), make(2, 0, 0)}, {90, 210}},
        {"percents that add up to nothing", 301, {make(0, 0, 0), make(0, 0, 0)}, {150, 151}},
        {"no extent", 0, {make(0, 50, 0), make(1, 0, 100), make(2, 0, 0)}, {0, 0, 0}},
        {"negative extent", -40, {make(1, 0, 100)}, {0}},
        {"damaged negative pixels take no room", 100, {make(1, 0, -50), make(2, 0, 0)}, {0, 100}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointers refer to elements of c.children, so that vector must not grow while they
        // are in use.
        std::vector<TFrameLayoutRecord*> pointers;
        for (auto& r : c.children) pointers.push_back(&r);
        const std::vector<TFrameLayoutRecord> before = c.children;
        EXPECT_EQ(LayoutChildSizes(c.extent, pointers), c.sizes);
        // LayoutChildSizes may write into the records it is given, but without a positive extent
        // it must leave them as they were, so a collapsed window does not wipe out the stored
        // sizes.
        if (c.extent <= 0) {
            EXPECT_EQ(c.children, before);
        }
    }

    // The pixel children record their shrunk pixels and their percent.
    TFrameLayoutRecord a = make(1, 0, 300), b = make(0, 50, 0), c = make(2, 0, 0);
    TFrameLayoutRecord* three[] = {&a, &b, &c};
    // 300 pixels fit into 394 and stay as they are; the matching percent is 300 * 100 / 394
    // rounded down, which is 76.
    LayoutChildSizes(394, three);
    EXPECT_EQ(a.Get<frec::Pixels>(), 300);
    EXPECT_EQ(a.Get<frec::Percent>(), 76);

    TFrameLayoutRecord r = make(0, 33, 0);
    // With a total of 0 there is nothing to take a percentage of, so only the pixels are recorded
    // and the 33 percent stays.
    RecordFrameSize(r, TFrameBarMode::Top, 120, 0);
    EXPECT_EQ(r.Get<frec::Pixels>(), 120);
    EXPECT_EQ(r.Get<frec::Percent>(), 33);
    // Now the total is known: 120 of 400 is 30 percent.
    RecordFrameSize(r, TFrameBarMode::Left, 120, 400);
    EXPECT_EQ(r.Get<frec::Percent>(), 30);
    // Without a bar there is no split to share, so the frame counts as 100 percent whatever sizes
    // are passed.
    RecordFrameSize(r, TFrameBarMode::None, 120, 400);
    EXPECT_EQ(r.Get<frec::Percent>(), 100);
}
