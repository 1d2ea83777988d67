// Tagged text: the writer's bytes in each mode, the reader's model and its
// behaviour on damaged input, the page text and background streams, and
// write-read-write round trips over the fixture texts.
#include "EditorTestKit.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWparag.h"
#include "editor/uOKWtagged.h"
#include "editor/uTextMeasure.h"
#include "foundation/u3Utils.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

using namespace std::string_literals;

using testkit::RecordingResponder;

// An inline page object: a visual registered in the page's control registry.
using TestVisual = testkit::RegisteredVisual;

using TestTable = testkit::RegisteredTable;

class Tagged : public ::testing::Test {
protected:
    Tagged() {
        SetMessageResponder(&responder);
        set.NewDocument();
        page.workingText = &text;
        SetVisualFactory([this](TOKWoggetto& o, TControlHost&) -> std::unique_ptr<TObjectControl> {
            if (o.Kind() == tabellaHtml)
                return std::make_unique<TestTable>(o, page, &set, &measurer, o.Rec().Get<rec::table::Rows>(),
                                                   o.Rec().Get<rec::table::Columns>());
            return std::make_unique<TestVisual>(o, page, 30, 12);
        });
        box = NewBox();
    }
    ~Tagged() override {
        box.reset();
        objects.clear();
        SetVisualFactory(nullptr);
        SetMessageResponder(nullptr);
    }

    std::unique_ptr<TOKWbox> NewBox() {
        auto b = std::make_unique<TOKWbox>(&measurer);
        b->Page = &page;
        b->Hypertext = &set;
        b->SetBoundsRaw(0, 0, 600, 400);
        return b;
    }
    // An inline object with its visual; its control index is its place in
    // the page's registry.
    TOKWoggetto& AddObject(TOggettiHel kind = immagineNew) {
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(kind);
        obj->CreateVisual(&host);
        objects.push_back(std::move(obj));
        return *objects.back();
    }
    TOKWoggetto& AddTable(int rows, int cols) {
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(tabellaHtml);
        obj->Rec().Set<rec::table::Rows>(std::uint8_t(rows));
        obj->Rec().Set<rec::table::Columns>(std::uint8_t(cols));
        obj->CreateVisual(&host);
        objects.push_back(std::move(obj));
        return *objects.back();
    }
    static ITableCells& Cells(TOKWoggetto& table) { return *TableCellsOf(&table); }
    // The reference tag of an inline object while its page is edited.
    static std::string Ref(const TOKWoggetto& obj) {
        return "<$FF" + IntToHexLower(std::uint32_t(obj.GetControlIndex()), 6) + ">";
    }

    // Reads a whole text into the box (the body loop of a page or cell).
    void Load(const std::string& bytes, TOKWbox* into = nullptr) {
        TMemoryStream stream(bytes);
        (into ? into : box.get())->LoadParagraphs(pkBody, &stream, nullptr, nullptr);
    }
    std::string Body(TOKWbox* of = nullptr) {
        TMemoryStream out;
        (of ? of : box.get())->WriteBodyText(out);
        return out.Bytes();
    }
    TOKWparag& Para(std::size_t i = 0) { return *box->Paragraphs.at(i); }
    static std::string Write(TOKWparag& p, TTaggedMode mode, int from = 0, int to = -1) {
        TMemoryStream out;
        p.WriteTaggedRange(out, mode, from, to);
        return out.Bytes();
    }

    RecordingResponder responder;
    TOKWset set;
    TFixedTextMeasurer measurer;
    TTextPage page;
    TOKWtesto text;
    TControlHost host;
    std::vector<std::unique_ptr<TOKWoggetto>> objects;
    std::unique_ptr<TOKWbox> box;
};

// ------------------------------------------------------------------ writer

TEST_F(Tagged, ParagraphOverridingNothingWritesTheBareHead) {
    Load("<Z S1 >\0"s);
    EXPECT_EQ(Write(Para(), wmText), "<Z S1 >");
    TOKWparag fresh(box.get());
    EXPECT_EQ(Write(fresh, wmText), "<Z S0 >");
}

TEST_F(Tagged, HeadAttributesInTheirOrderWithEscapedText) {
    Load("<Z S0 >a&#38;b&lt;c&gt;d\0"s);
    TOKWParaStyle& s = Para().Style;
    // Set out of order: the writer keeps the fixed order.
    s.SetLinkStyle(fsUnderline | fsBold);
    s.SetLinkSize(14);
    s.SetLinkColor(0x00804020);  // written RRGGBB
    s.SetSpaceAfterPx(6);
    s.SetSpaceBeforePx(4);
    s.SetRightIndentPx(11);
    s.SetLeftIndentPx(30);
    s.SetFirstIndentPx(-15);
    s.SetLineHeightPx(22);
    s.SetUnit(umPoints);
    s.SetNumbering(6);
    s.SetAlignment(2);
    s.SetAttributeP(5);
    s.SetPosition(1);
    s.SetStyle(fsBold | fsItalic);
    s.SetSize(12);
    s.SetName("Times \"New\" >Roman");
    s.SetColor(0x00123456);
    const std::string golden =
        "<Z S0 c563412 F\"Times New Roman\" s12 y3 p1 P5 A2 N6 M3 L22 I-15 l30 r11 t4 b6 C204080 S14 Y5 >"
        "a&#38;b&lt;c&gt;d";
    EXPECT_EQ(Write(Para(), wmText), golden);

    // Read back: every attribute is the paragraph's own again.
    Load(golden + '\0');
    const TOKWParaStyle& r = Para().Style;
    EXPECT_EQ(Para().Text, "a&b<c>d");
    EXPECT_EQ(r.GetColor(), 0x00123456u);
    EXPECT_EQ(r.GetName(), "Times New Roman");
    EXPECT_EQ(r.GetSize(), 12);
    EXPECT_EQ(r.GetStyle(), fsBold | fsItalic);
    EXPECT_EQ(r.GetPosition(), 1);
    EXPECT_EQ(r.GetAttributeP(), 5);
    EXPECT_EQ(r.GetAlignment(), 2);
    EXPECT_EQ(r.GetNumbering(), 6);
    EXPECT_EQ(r.GetUnit(), umPoints);
    EXPECT_EQ(r.GetLineHeightPx(), 22);
    EXPECT_EQ(r.GetFirstIndentPx(), -15);
    EXPECT_EQ(r.GetLeftIndentPx(), 30);
    EXPECT_EQ(r.GetRightIndentPx(), 11);
    EXPECT_EQ(r.GetSpaceBeforePx(), 4);
    EXPECT_EQ(r.GetSpaceAfterPx(), 6);
    EXPECT_EQ(r.GetLinkColor(), 0x00804020u);
    EXPECT_EQ(r.GetLinkSize(), 14);
    EXPECT_EQ(r.GetLinkStyle(), fsUnderline | fsBold);
    EXPECT_EQ(Write(Para(), wmText), golden);
}

TEST_F(Tagged, LinkStillOpenAtTheEndIsClosed) {
    Load("<Z S0 >go <$00000003>there\0"s);
    EXPECT_EQ(Write(Para(), wmText), "<Z S0 >go <$00000003>there<%>");
    // Up to the middle of the link: closed where the written range ends.
    EXPECT_EQ(Write(Para(), wmText, 0, 5), "<Z S0 >go <$00000003>th<%>");
}

TEST_F(Tagged, ModeTwoOpensWithTheFullFontAndRepeatsOverrides) {
    Load("<Z S0 s12 A1 >ab\0"s);
    const TMyFont f = Para().ParagraphFont();
    const std::string full =
        "c" + ColorToHex(f.Color) + " F\"" + f.Name + "\" s12 y" + std::to_string(f.Style & 15) + " p0 ";
    EXPECT_EQ(Write(Para(), wmContinuation), "<Y " + full + "s12 >ab");
    // A paragraph that starts with a table keeps its paragraph head.
    TOKWoggetto& table = AddTable(1, 1);
    Load("<Z S0 s12 >" + Ref(table) + "<@>\0");
    EXPECT_EQ(Write(Para(), wmContinuation), "<Z S0 s12 >" + Ref(table));
}

TEST_F(Tagged, CopyFromTheMiddleOpensWithTheFontAndLinkInEffect) {
    Load("<Z S0 >ab<Y y1 >cd<$00000007>ef<%>gh\0"s);
    // From inside the bold run and the link: a full-font run head, then the link.
    const TMyFont f = Para().ParagraphFont();
    const std::string head = "<Y c" + ColorToHex(f.Color) + " F\"" + f.Name + "\" s" + std::to_string(f.Size) + " y" +
                             std::to_string((f.Style | fsBold) & 15) + " p0 >";
    EXPECT_EQ(Write(Para(), wmText, 5, 7), "<Z S0 >" + head + "<$00000007>f<%>g");
    // Where a run starts at FromChar its own head stands instead.
    EXPECT_EQ(Write(Para(), wmText, 2, 3), "<Z S0 ><Y y1 >c");
}

TEST_F(Tagged, TwoRunHeadsNeverStandSideBySide) {
    Load("<Z S0 >ab<Y y1 >c<Y s20 >d\0"s);
    TOKWparag& p = Para();
    ASSERT_EQ(p.Runs.size(), 2u);
    EXPECT_EQ(Write(p, wmText), "<Z S0 >ab<Y y1 >c<Y s20 >d");
    // Runs on consecutive characters, the first character not written: only
    // the head of the run that covers written text stays.
    p.Text[2] = '\x01';
    EXPECT_EQ(Write(p, wmText), "<Z S0 >ab<Y s20 >d");
}

TEST_F(Tagged, TablesCarryTheirCellsByModeAndRange) {
    TOKWoggetto& table = AddTable(1, 2);
    const std::string ref = Ref(table);
    Load("<Z S0 >x" + ref + "y\0");
    Load("<Z S1 >one<T>"s, Cells(table).CellAt(0, 0));
    Load("<Z S1 >two<T>"s, Cells(table).CellAt(0, 1));
    const std::string cells = "<Z S1 >one<T><Z S1 >two<T>";
    struct Case {
        TTaggedMode mode;
        int from, to;
        std::string expect;
    } cases[] = {
        {wmText, 0, -1, "<Z S0 >x" + ref + cells + "y"},         {wmInEditor, 0, -1, "<Z S0 >x" + ref + "y"},
        {wmUndoSelection, 1, 2, "<Z S0 >x" + ref + cells + "y"}, {wmUndoSelection, 2, 3, "<Z S0 >x" + ref + "<@>y"},
        {wmUndoSelection, 0, 1, "<Z S0 >x" + ref + "<@>y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Write(Para(), c.mode, c.from, c.to), c.expect) << int(c.mode) << " " << c.from;
}

TEST_F(Tagged, FontNamesThatWouldBreakTheHeadAreCleaned) {
    EXPECT_EQ(TaggedFontName("Arial"), "Arial");
    EXPECT_EQ(TaggedFontName("A\"b>c\x01"
                             "d"),
              "Abcd");
    Load("<Z S0 >x<Y s14 >y\0"s);
    Para().Runs[0]->SetName("Evil\" c0000FF >");
    const std::string written = Write(Para(), wmText);
    EXPECT_EQ(written, "<Z S0 >x<Y F\"Evil c0000FF \" s14 >y");
    Load(written + '\0');
    EXPECT_EQ(Para().Text, "xy");
    EXPECT_EQ(Para().Runs.at(0)->GetName(), "Evil c0000FF ");
}

TEST_F(Tagged, RunBackOnItsStyleUnderAnOverridingParagraphSurvives) {
    // The reader fills what a run head leaves out from the paragraph, so a
    // run that follows its style where the paragraph does not names it.
    Load("<Z S0 c800000 >a<Y >b\0"s);
    TOKWFontStyle& run = *Para().Runs.at(0);
    EXPECT_EQ(run.GetColor(), 0x00000080u);
    TOKWParaStyle plain;
    plain.SetStyleObject(Para().Style.StyleObj);
    run.SetColor(plain.GetColor());
    const std::string written = Write(Para(), wmText);
    EXPECT_EQ(written, "<Z S0 c800000 >a<Y c" + ColorToHex(plain.GetColor()) + " >b");
    Load(written + '\0');
    EXPECT_EQ(Para().Runs.at(0)->GetColor(), plain.GetColor());
    EXPECT_EQ(Write(Para(), wmText), written);
}

TEST_F(Tagged, NumbersAreKeptInTheRangesTheyAreWrittenIn) {
    Load("<Z S0 s99999 p130 A200 L-70000 >x<Y s-99999 p129 >y\0"s);
    const TOKWParaStyle& s = Para().Style;
    EXPECT_EQ(s.GetSize(), 32767);
    EXPECT_EQ(s.GetPosition(), 2);
    EXPECT_EQ(s.GetAlignment(), 72);
    EXPECT_EQ(s.GetLineHeightPx(), -32768);
    EXPECT_EQ(Para().Runs.at(0)->GetSize(), -32768);
    EXPECT_EQ(Para().Runs.at(0)->GetPosition(), 1);
    EXPECT_EQ(Write(Para(), wmText), "<Z S0 s32767 p2 A72 L-32768 >x<Y s-32768 p1 >y");
}

// ------------------------------------------------------------------ reader

TEST_F(Tagged, ReaderBuildsRecordsRunsLinksAndObjects) {
    TOKWoggetto& image = AddObject();
    const std::string ref = Ref(image);
    Load("<Z S0 >a<Y y1 >b<$00000002>c" + ref + "<%>d\0");
    TOKWparag& p = Para();
    ASSERT_EQ(p.Text, "abc d");
    ASSERT_EQ(p.Chars.size(), p.Text.size() + 1);
    EXPECT_EQ(p.Chars[1].RunIndex, 0);
    EXPECT_TRUE(p.Runs[0]->GetStyle() & fsBold);
    EXPECT_EQ(p.Chars[1].Width, p.Chars[0].Width + 1);  // bold is a pixel wider
    EXPECT_EQ(p.Chars[1].LinkId, -1);
    EXPECT_EQ(p.Chars[2].LinkId, 2);
    EXPECT_EQ(p.Chars[3].LinkId, 2);
    EXPECT_EQ(p.Chars[4].LinkId, -1);
    EXPECT_EQ(p.ObjectAt(3), &image);
    EXPECT_EQ(p.Chars[3].Width, 30);
    EXPECT_EQ(p.Chars[3].Height, 12);
    ASSERT_EQ(p.Lines.size(), 1u);
    EXPECT_EQ(p.Lines[0].Count, 5);
}

TEST_F(Tagged, ReaderCases) {
    struct Case {
        const char* name;
        std::string in;
        std::string text;
    } cases[] = {
        {"entities", "<Z S0 >&#38;&lt;&gt;&amp;&eacute;&#65;\0"s,
         "&<>&\xE9"
         "A"},
        {"control bytes dropped",
         "<Z S0 >a\x03\x03\x03"
         "b\x1F\0"s,
         "ab"},
        {"overwritten tags are text", "<Z S0 >!!!!!!!!!!!x###########\0"s, "!!!!!!!!!!!x###########"},
        {"unknown tags skipped", "<Z S0 >a<Q whatever>b<%>c\0"s, "abc"},
        {"legacy block skipped", "<Z S0 >a<D junk <b> more><d>b\0"s, "ab"},
        {"unknown object is a blank", "<Z S0 >a<$FF00abcd>b\0"s, "a b"},
        {"other top bytes ignored", "<Z S0 >a<$42000001>b\0"s, "ab"},
        {"upper-case digits", "<Z S0 >a<$0000000A>b\0"s, "ab"},
    };
    for (const Case& c : cases) {
        Load(c.in);
        EXPECT_EQ(Para().Text, c.text) << c.name;
    }
    Load("<Z S0 >a<$0000000A>b\0"s);
    EXPECT_EQ(Para().Chars[1].LinkId, 10);
    Load("<Z S0 >a<$FF00abcd>b\0"s);
    EXPECT_EQ(Para().Chars[1].Width, 0);
    EXPECT_EQ(Para().Chars[1].ObjIndex, -1);
}

TEST_F(Tagged, AttributesOutOfOrderAreNotSeen) {
    Load("<Z S0 s14 c0000FF >x\0"s);
    EXPECT_EQ(Para().Style.GetSize(), 14);
    EXPECT_FALSE(Para().Style.Override[paColor]);
    // Lower-case colour digits are accepted.
    Load("<Z S0 cff8000 >x\0"s);
    EXPECT_EQ(Para().Style.GetColor(), 0x000080FFu);
}

TEST_F(Tagged, RunHeadItalicAndBoldFlags) {
    Load("<Z S0 y4 >a<Y i1 >b<Y g1 i0 >c<Y >d\0"s);
    TOKWparag& p = Para();
    // i and g start a new run from no style bits; a head without them takes
    // the paragraph's (underline here).
    EXPECT_EQ(p.Runs.at(0)->GetStyle(), fsItalic);
    EXPECT_EQ(p.Runs.at(1)->GetStyle(), fsBold);
    EXPECT_EQ(p.Runs.at(2)->GetStyle(), fsUnderline);
    // Two heads in a row make one run.
    Load("<Z S0 >a<Y s20 ><Y y2 >b\0"s);
    ASSERT_EQ(Para().Runs.size(), 1u);
    EXPECT_EQ(Para().Runs[0]->GetSize(), 20);
    EXPECT_EQ(Para().Runs[0]->GetStyle(), fsItalic);
}

TEST_F(Tagged, ResultAndPositionAtEachStop) {
    struct Case {
        std::string in;
        bool result;
        std::int64_t position;
    } cases[] = {
        {"<Z S0 >ab<Z S0 >c\0"s, false, 9},  // at the next head's "<"
        {"<Z S0 >ab<T>rest"s, true, 12},     // behind "<T>"
        {"<Z S0 >ab\0<Z S0 >"s, true, 9},    // at the zero byte
        {"<Z S0 >ab"s, true, 9},             // at the end of the buffer
        {"<Z >ab>c\0"s, false, 3},           // no style number: at the next ">"
        {"<Z S-1 >x\0"s, false, 7},          // negative style number
        {"no tag at all\0"s, false, 0},      // nothing read, nothing moved
    };
    for (const Case& c : cases) {
        TMemoryStream stream(c.in);
        TOKWparag p(box.get());
        EXPECT_EQ(p.ReadTagged(stream, wmText), c.result) << c.in;
        EXPECT_EQ(stream.Position(), c.position) << c.in;
        EXPECT_EQ(p.Chars.size(), p.Text.size() + 1) << c.in;
        EXPECT_FALSE(p.Lines.empty()) << c.in;
    }
    // Any other stream class reads nothing.
    struct OtherStream : TStream {
        std::int64_t Read(void*, std::int64_t) override { return 0; }
        std::int64_t Write(const void*, std::int64_t c) override { return c; }
        std::int64_t Seek(std::int64_t, SeekOrigin) override { return 0; }
        std::int64_t Size() const override { return 0; }
        void SetSize(std::int64_t) override {}
    } other;
    TOKWparag p(box.get());
    EXPECT_FALSE(p.ReadTagged(other, wmText));
}

// A text file imported on one line is one paragraph of millions of
// characters: its text and records are allocated once, at their size, not
// grown by doubling (which holds the records one and a half times over
// while they move, and keeps up to twice their room for good).
TEST_F(Tagged, ALongParagraphTakesTheRoomOfItsCharactersOnce) {
    const std::size_t n = 3'000'000;  // doubling would reach 4,194,304
    std::string long_(n, 'w');
    for (std::size_t i = 7; i < n; i += 8) long_[i] = ' ';
    Load("<Z S0 >" + long_ + "<Z S0 >after<T>x\0"s);
    ASSERT_EQ(box->Paragraphs.size(), 2u);
    const TOKWparag& p = Para(0);
    ASSERT_EQ(p.Text, long_);
    ASSERT_EQ(p.Chars.size(), n + 1);
    EXPECT_LE(p.Chars.capacity(), n + 1);
    EXPECT_LE(p.Text.capacity(), n + 16);
    // A record of text in one font is its width: a byte, not a full record
    // per character.
    EXPECT_LE(p.Chars.MemoryBytes(), n + 1 + 4096);
    // The room of a paragraph ends at the next head or cell end.
    EXPECT_EQ(Para(1).Text, "after");
    EXPECT_LE(Para(1).Chars.capacity(), 16u);
}

TEST_F(Tagged, TruncatedAttributesAreReportedAndMissing) {
    Load("<Z S0 s12"s);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Truncated line!"});
    responder.messages.clear();
    Load("<Z S0 F\"Arial"s);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Truncated line!"});
    EXPECT_FALSE(Para().Style.Override[paName]);
    // A value without a blank within 12 bytes: those 12 bytes are the value
    // and the 13th is stepped over.
    responder.messages.clear();
    Load("<Z S0 s000000000012Xt5 >x\0"s);
    EXPECT_EQ(Para().Style.GetSize(), 12);
    EXPECT_EQ(Para().Style.GetSpaceBeforePx(), 5);
    EXPECT_TRUE(responder.messages.empty());
}

// Every cut of a text full of tags reads without looking past the buffer
// and leaves whole paragraphs.
TEST_F(Tagged, EveryPrefixOfATextReadsCleanly) {
    TOKWoggetto& table = AddTable(1, 2);
    TOKWoggetto& image = AddObject();
    const std::string t = Ref(table);
    const std::string i = Ref(image);
    const std::string full = "<Z S0 c00FF00 F\"Arial\" s12 >a&amp;b<Y y1 >c<$00000001>d<%>" + i + "<D x><d><Z S1 >" +
                             t + "<Z S1 >e<T><Z S1 >f<Y s9 >g<T>h\0";
    for (std::size_t n = 0; n <= full.size(); ++n) {
        auto b = NewBox();
        TMemoryStream stream(full.substr(0, n));
        b->LoadParagraphs(pkBody, &stream, nullptr, nullptr);
        ASSERT_FALSE(b->Paragraphs.empty()) << n;
        for (const auto& p : b->Paragraphs) {
            ASSERT_EQ(p->Chars.size(), p->Text.size() + 1) << n;
            ASSERT_FALSE(p->Lines.empty()) << n;
        }
        EXPECT_LE(stream.Position(), std::int64_t(n));
    }
}

TEST_F(Tagged, AnObjectReferencedTwiceIsPlacedOnce) {
    TOKWoggetto& image = AddObject();
    TOKWoggetto& table = AddTable(1, 1);
    const std::string i = Ref(image);
    const std::string t = Ref(table);
    // Across paragraphs of one text, and a table naming itself in its cell.
    Load("<Z S0 >a" + i + "b<Z S0 >c" + i + "d<Z S0 >" + t + "<Z S1 >x" + t + "y<T>\0");
    ASSERT_EQ(box->Paragraphs.size(), 3u);
    EXPECT_EQ(Para(0).ObjectAt(1), &image);
    EXPECT_EQ(Para(1).Text, "c d");
    EXPECT_EQ(Para(1).ObjectAt(1), nullptr);
    EXPECT_EQ(Para(1).Chars[1].Width, 0);
    EXPECT_EQ(Para(2).ObjectAt(0), &table);
    TOKWparag& cell = *Cells(table).CellAt(0, 0)->Paragraphs.at(0);
    EXPECT_EQ(cell.Text, "x y");
    EXPECT_EQ(cell.ObjectAt(1), nullptr);
    EXPECT_EQ(Body(), "<Z S0 >a" + i + "b<Z S0 >c d<Z S0 >" + t + "<Z S1 >x y<T>");
}

TEST_F(Tagged, ATableNeverStandsInItsOwnCell) {
    TOKWoggetto& table = AddTable(1, 1);
    TOKWbox* cell = Cells(table).CellAt(0, 0);
    // A cell text read on its own (a paste, an undo step) naming its table.
    for (TTaggedMode mode : {wmText, wmInEditor}) {
        TMemoryStream stream("<Z S1 >a" + Ref(table) + "<Z S1 >x<T>b<T>\0");
        TOKWparag& p = *cell->Paragraphs.at(0);
        p.ReadTagged(stream, mode);
        EXPECT_EQ(p.ObjectAt(1), nullptr) << mode;
        EXPECT_EQ(p.Chars[1].Width, 0) << mode;
    }
    // Nor inside a table that stands in its cell.
    TOKWoggetto& inner = AddTable(1, 1);
    Load("<Z S1 >" + Ref(inner) + "<Z S1 >" + Ref(table) + "<Z S1 >y<T><T>\0", cell);
    TOKWparag& innerCell = *Cells(inner).CellAt(0, 0)->Paragraphs.at(0);
    EXPECT_EQ(cell->Paragraphs.at(0)->ObjectAt(0), &inner);
    EXPECT_EQ(innerCell.ObjectAt(0), nullptr);
}

TEST_F(Tagged, CellOmissionKeepsTheCells) {
    TOKWoggetto& table = AddTable(1, 1);
    const std::string t = Ref(table);
    Load("<Z S1 >kept<T>"s, Cells(table).CellAt(0, 0));
    Load("<Z S0 >" + t + "<@>after\0");
    EXPECT_EQ(Para().Text, " after");
    EXPECT_EQ(Cells(table).CellAt(0, 0)->Paragraphs.at(0)->Text, "kept");
    // Outside mode 0 the reference is bare and what follows is text.
    TMemoryStream stream("<Z S0 >" + t + "<Z S1 >x<T>\0");
    TOKWparag p(box.get());
    EXPECT_FALSE(p.ReadTagged(stream, wmInEditor));
    EXPECT_EQ(Cells(table).CellAt(0, 0)->Paragraphs.at(0)->Text, "kept");
}

TEST_F(Tagged, TablesNestDownToTheLimitOnly) {
    // A chain of 1 x 1 tables, each in the cell of the one before.
    const int n = MaxTableNesting + 2;
    std::vector<TOKWoggetto*> tables;
    for (int k = 0; k < n; ++k) tables.push_back(&AddTable(1, 1));
    const auto ref = [](TOKWoggetto* t) { return Ref(*t); };
    std::string text = "<Z S0 >";
    for (int k = 0; k < n; ++k) text += ref(tables[std::size_t(k)]) + "<Z S1 >";
    text += "deep";
    for (int k = 0; k < n; ++k) text += "<T>";
    text += '\0';
    Load("<Z S1 >untouched<T>"s, Cells(*tables[MaxTableNesting]).CellAt(0, 0));
    Load(text);
    // Level MaxTableNesting - 1 read its cell; the table inside it did not.
    TOKWbox* last = Cells(*tables[MaxTableNesting - 1]).CellAt(0, 0);
    EXPECT_EQ(last->Paragraphs.at(0)->ObjectAt(0), tables[MaxTableNesting]);
    EXPECT_EQ(Cells(*tables[MaxTableNesting]).CellAt(0, 0)->Paragraphs.at(0)->Text, "untouched");
    // The writer stops at the same depth.
    const std::string written = Body();
    EXPECT_NE(written.find(ref(tables[MaxTableNesting]) + "<@>"), std::string::npos);
}

TEST_F(Tagged, MapsTranslateObjectsStylesAndLocalLinks) {
    TOKWoggetto& image = AddObject();
    auto style = std::make_unique<TOKWoggetto>();
    style->SetKind(stileParagrafo);
    style->SetHypertext(&set);
    style->Release();
    style->SetStatus(status::inuse::InUse);
    style->SetName("Mapped");
    style->Register(-1);
    ASSERT_TRUE(style->Registered());
    TOKWoggetto* styleObj = style.release();
    const TIdMap map1{77}, map2{image.GetControlIndex()};
    const TIdMap map3{MakeObjectId(stileParagrafo, 9), 0x6F000005}, map4{styleObj->GetId(), 0x6F000002};
    TMemoryStream stream("<Z S9 >a<$FF00004d>b<$6F000005>c<$6F000006>d\0"s);
    TOKWparag p(box.get());
    EXPECT_TRUE(p.ReadTaggedMapped(stream, wmText, &map1, &map2, &map3, &map4));
    EXPECT_EQ(p.Style.StyleObj, styleObj);
    EXPECT_EQ(p.ObjectAt(1), &image);
    EXPECT_EQ(p.Chars[3].LinkId, 0x6F000002);
    // A local link the maps do not hold is no link.
    EXPECT_EQ(p.Chars[4].LinkId, -1);
    // Without maps the ids stay; a style number without object takes style 0.
    TMemoryStream plain("<Z S9 >c<$6F000006>d\0"s);
    TOKWparag q(box.get());
    q.ReadTagged(plain, wmText);
    EXPECT_EQ(q.Style.StyleObj, set.GetObjectAt(stileParagrafo, 0));
    EXPECT_EQ(q.Chars[1].LinkId, 0x6F000006);
}

// ------------------------------------------------------------------ streams

TEST_F(Tagged, PageTextStreamRoundTrip) {
    TOKWoggetto& a = AddObject();
    TOKWoggetto& table = AddTable(1, 1);
    Load("<Z S1 >in cell<T>"s, Cells(table).CellAt(0, 0));
    page.pageObjects = {&a, &table};
    Load("<Z S0 >\0"s);
    box->SaveText();
    const std::string ra = Ref(a);
    const std::string rt = Ref(table);
    const std::string stored = "<Z S0 f0 >" + ra + "<Z S0 f0 >" + rt + "<Z S1 >in cell<T><Z S0 >\0"s;
    ASSERT_NE(text.MainBlock(), nullptr);
    EXPECT_EQ(text.MainBlock()->Bytes(), stored);
    EXPECT_EQ(text.Rec().Get<rec::page::TextVersion>(), 2);

    page.pageObjects.clear();
    Load("<Z S1 >changed<T>"s, Cells(table).CellAt(0, 0));
    auto loaded = NewBox();
    loaded->LoadText();
    EXPECT_EQ(page.pageObjects, (std::vector<TOKWoggetto*>{&a, &table}));
    ASSERT_EQ(loaded->Paragraphs.size(), 1u);
    EXPECT_EQ(loaded->Paragraphs[0]->Text, "");
    EXPECT_EQ(Cells(table).CellAt(0, 0)->Paragraphs.at(0)->Text, "in cell");
    EXPECT_TRUE(loaded->Loaded);
    loaded->SaveText();
    EXPECT_EQ(text.MainBlock()->Bytes(), stored);
}

TEST_F(Tagged, LoadTextWithHeaderAndFooterAndOldVersion) {
    text.SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >body\0"s));
    auto loaded = NewBox();
    loaded->LoadText();
    ASSERT_EQ(loaded->Paragraphs.size(), 1u);
    EXPECT_EQ(loaded->Paragraphs[0]->Text, "body");
    TMemoryStream header("<Z S0 >h1<Z S0 >h2\0"s), footer("<Z S0 >f\0"s);
    TMemoryStream body("<Z S0 >b\0"s);
    loaded->LoadParagraphs(pkBody, &body, &header, &footer);
    ASSERT_EQ(loaded->Paragraphs.size(), 4u);
    EXPECT_EQ(loaded->HeaderCount, 2);
    EXPECT_EQ(loaded->FooterCount, 1);
    EXPECT_EQ(loaded->Paragraphs[0]->Kind, pkHeader);
    EXPECT_EQ(loaded->Paragraphs[3]->Kind, pkFooter);
    EXPECT_EQ(Body(loaded.get()), "<Z S0 >b");

    text.Rec().Set<rec::page::TextVersion>(1);
    auto refused = NewBox();
    refused->LoadText();
    EXPECT_EQ(responder.messages,
              std::vector<std::string>{"Internal error: a text in the old format reached the page editor!"});
    EXPECT_TRUE(refused->Paragraphs.empty());
}

TEST_F(Tagged, BackgroundStream) {
    // Empty: nothing changes.
    box->BackgroundColor = 0x00ABCDEF;
    TMemoryStream empty;
    box->LoadBackground(empty);
    EXPECT_EQ(box->BackgroundColor, 0x00ABCDEFu);

    // Colour only: four bytes.
    box->BackgroundColor = 0x00112233;
    TMemoryStream colour;
    box->SaveBackground(colour);
    EXPECT_EQ(colour.Bytes(), "\x33\x22\x11\x00"s);

    // With a picture: the registered image with the same content is used.
    auto image = std::make_unique<TOKWoggetto>();
    image->SetKind(immagine);
    image->SetHypertext(&set);
    image->InitNew();
    image->SetMainBlock(std::make_unique<TMemoryStream>("IMAGEBYTES"s));
    image->Rec().Set<rec::image::MainSize>(10);
    image->Register(-1);
    ASSERT_TRUE(image->Registered());
    TOKWoggetto* picture = image.release();
    box->BackgroundPicture = picture;
    TMemoryStream withPicture;
    box->SaveBackground(withPicture);
    EXPECT_GT(withPicture.Size(), 4);

    auto other = NewBox();
    other->LoadBackground(withPicture);
    EXPECT_EQ(other->BackgroundColor, 0x00112233u);
    EXPECT_EQ(other->BackgroundPicture, picture);
    EXPECT_EQ(text.Rec().Get<rec::page::BackColor>(), 0x00112233u);
    EXPECT_EQ(text.Rec().Get<rec::page::BackImage>(), picture->Index());
    other->LoadBackground(colour);
    EXPECT_EQ(other->BackgroundPicture, nullptr);
    EXPECT_EQ(text.Rec().Get<rec::page::BackImage>(), -1);
}

// ------------------------------------------------------------------ round trips

// The fixture texts name inline objects by the control indices the fixture
// below hands out: 0 an image, 1 a 2 x 2 table, 2 a 1 x 2 table that stands
// in a cell of the first, 3 another image.
class TaggedFixtures : public Tagged {
protected:
    void SetUp() override {
        AddObject();
        AddTable(2, 2);
        AddTable(1, 2);
        AddObject();
        for (std::size_t i = 0; i < objects.size(); ++i) ASSERT_EQ(objects[i]->GetControlIndex(), std::int32_t(i));
    }
};

TEST_F(TaggedFixtures, WriteReadWriteGivesTheSameBytes) {
    const std::filesystem::path dir = std::filesystem::path(TAVORA_TEST_DATA).parent_path() / "golden" / "tagged";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".tag") continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(bytes.back(), '\0') << entry.path();
        // The fixtures are written as the writer writes: one read and write
        // gives them back, and so does a second.
        Load(bytes);
        const std::string once = Body() + '\0';
        EXPECT_EQ(once, bytes) << entry.path();
        Load(once);
        EXPECT_EQ(Body() + '\0', once) << entry.path();
    }
    EXPECT_GE(files, 4);
}

}  // namespace
}  // namespace tavora
