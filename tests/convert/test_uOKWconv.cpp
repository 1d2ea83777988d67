/*
 * Checks the converter's handling of export targets, the cached export prefix, the slots given to
 * imported pages, the repair of table markup in page text, and the adapter through which the
 * editor pastes. The converter works on a linked set, so the tests link one before they ask for
 * pages or a prefix. The repair takes the set and a text together: it rewrites the text in place
 * and also changes the table objects the text refers to. The paste test replaces the conversions
 * with a recording subclass, so it shows only that calls and arguments pass through the adapter.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <filesystem>

#include "convert/uOKWpasteConverter.h"
#include "convert/uOKWtoTxt.h"
#include "document/uOKWtagscan.h"
#include "tests/convert/ConvertTestKit.h"

namespace tavora {
namespace {

using testkit::TSite;

// Until a file is named, the output goes to a file called temp in the export folder; a named file
// then takes precedence over the folder. The expected text is only the word, as the paragraph tag
// is not exported.
TEST(Converter, SingleFileExportsGoToTheExportFolderUntilAFileIsNamed) {
    QTemporaryDir dir;
    TSite site;
    testkit::AddPage(site.set, "<Z S0 >one");
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    const std::string folder = dir.path().toStdString() + "/a/b";
    conv.SetExportPath(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));  // made with its parents
    conv.SetExportPath("");                              // ignored: the folder stays
    conv.ExportPages({0});
    EXPECT_EQ(testkit::ReadFile(folder + "/temp"), "one");

    const std::string named = dir.path().toStdString() + "/out.txt";
    conv.SetExportFileName(named);
    conv.ExportPages({0});
    EXPECT_EQ(testkit::ReadFile(named), "one");

    conv.SetExportPath("/");
    EXPECT_EQ(conv.ExportPath(), "/");  // no second slash on the root
}

// The prefix is lower-cased when it is read from the set and then kept, so a later change in the
// set shows only after the cache is cleared. A value given by hand replaces the cached one, but
// with no set linked the answer is empty even so.
TEST(Converter, PrefixCache) {
    TOKWtoTxt conv;
    EXPECT_EQ(conv.GetExpPrefix(), "");
    TSite site;
    site.set.SetExpPrefix("First");
    conv.SetLinkedOKWset(&site.set);
    EXPECT_EQ(conv.GetExpPrefix(), "first");
    site.set.SetExpPrefix("second");
    EXPECT_EQ(conv.GetExpPrefix(), "first");  // cached until refreshed
    conv.ClearExpPrefixCache();
    EXPECT_EQ(conv.GetExpPrefix(), "second");
    conv.SetExpPrefixCache("given");
    EXPECT_EQ(conv.GetExpPrefix(), "given");
    conv.SetLinkedOKWset(nullptr);
    EXPECT_EQ(conv.GetExpPrefix(), "");
}

TEST(Converter, NewImportPage) {
    TSite site;
    TOKWtoTxt conv;
    // Without a linked set there is nowhere to create a page, so callers must expect null.
    EXPECT_EQ(conv.NewImportPage(), nullptr);
    conv.SetLinkedOKWset(&site.set);
    conv.ImportBackColor = 0x123456;
    TOKWtesto* first = conv.NewImportPage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(first->Rec().Get<rec::page::BackColor>(), 0x123456u);
    EXPECT_EQ(first->Rec().Get<rec::page::BackImage>(), -1);
    site.PageAt(3);
    // Releasing the object leaves a free slot at index 2, which the next page must take instead of
    // growing the list.
    site.set.GetObjectAt(testoHtml, 2)->Release();
    conv.ImportBackImage = site.Image(4, "b.gif");
    TOKWtesto* second = conv.NewImportPage();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Index(), 2);
    EXPECT_EQ(second->Rec().Get<rec::page::BackImage>(), 4);
    // In an import: free slots first; once a page went to the end, the next
    // go there without a search, even past a slot freed meanwhile.
    site.set.GetObjectAt(testoHtml, 1)->Release();
    conv.StartImport();
    EXPECT_EQ(conv.NewImportPage()->Index(), 1);
    // The count is read before the call because the new page is appended at exactly this index and
    // raises the count.
    const std::int32_t end = site.set.Count(testoHtml);
    EXPECT_EQ(conv.NewImportPage()->Index(), end);
    site.set.GetObjectAt(testoHtml, 0)->Release();
    EXPECT_EQ(conv.NewImportPage()->Index(), end + 1);
    conv.EndImport();
    // Outside an import the search for a free slot starts again, so slot 0, passed over a moment
    // ago, is used now.
    EXPECT_EQ(conv.NewImportPage()->Index(), 0);
}

// ---- table markup repair ----

struct TTableSpec {
    int rows, columns;
};

// Gives the reference as it stands in page text. It is built from the live object's id, so it fits
// only the set the table was added to.
std::string Ref(TOKWoggetto* table) { return MakeRefTag(static_cast<std::uint32_t>(table->GetId())); }

// Adds a table without a main block, so it starts with no cell colours stored. Rows and columns
// are narrowed to one byte each, so sizes here must stay within 0 to 255.
TOKWoggetto* Table(TOKWset& set, int rows, int columns) {
    TOKWoggetto* table = testkit::Add(set, tabellaHtml, "table");
    table->Rec().Set<rec::table::Rows>(static_cast<std::uint8_t>(rows));
    table->Rec().Set<rec::table::Columns>(static_cast<std::uint8_t>(columns));
    table->DropMainBlock();
    return table;
}

// Reads the main block as consecutive 4-byte integers in the machine's byte order, one per cell.
// No block gives an empty list, and up to three odd bytes at the end are ignored.
std::vector<std::int32_t> Cells(TOKWoggetto* table) {
    std::vector<std::int32_t> cells;
    if (!table->MainBlock()) return cells;
    const std::string& bytes = table->MainBlock()->Bytes();
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + i, 4);
        cells.push_back(v);
    }
    return cells;
}

TEST(RepairTableMarkup, Rows) {
    // P1 is the paragraph tag the repair inserts around tables and cells, T the mark that ends a
    // cell. A finished table has rows times columns marks of its own, followed by a paragraph.
    const std::string P1 = "<Z S1 >", T = "<T>";
    struct Row {
        const char* what;
        std::vector<TTableSpec> tables;
        // Texts with {0}, {1} standing for the tables' references.
        std::string in, out;
    };
    const std::string tabs11(11, '\t'), tabs3(3, '\t');
    // In the first row the text gets its missing opening paragraph, then P1 before the reference
    // because text precedes it, P1 after it, four pairs of P1 and T for the 2 x 2 cells, and a
    // closing P1. A table with 0 columns has no cells: its reference becomes 11 tabs and a stray
    // cell end 3. References that are cut short or name no object stay as they are.
    const Row rows[] = {
        {"2 x 2 without cells after text",
         {{2, 2}},
         "abc{0}",
         "<Z S0 >abc" + P1 + "{0}" + P1 + P1 + T + P1 + T + P1 + T + P1 + T + P1},
        {"0 columns and a stray cell end", {{2, 0}}, "<Z S0 >x{0}y<T>z", "<Z S0 >x" + tabs11 + "y" + tabs3 + "z"},
        {"0 rows count as 1", {{0, 2}}, "<Z S1 >{0}<Z S1 >a<T><Z S1 >b<T>", "<Z S1 >{0}<Z S1 >a<T><Z S1 >b<T>" + P1},
        {"after a run head", {{1, 1}}, "<Z S0 ><Y c0 >{0}<Z S1 >x<T>", "<Z S0 ><Y c0 >{0}<Z S1 >x<T>" + P1},
        {"after another tag", {{1, 1}}, "<Z S0 ><%>{0}", "<Z S0 ><%>" + P1 + "{0}" + P1 + P1 + T + P1},
        {"controls before the first cell", {{1, 1}}, "<Z S0 >{0}\x03\x03x<T>", "<Z S0 >{0}\x03\x03" + P1 + "x<T>" + P1},
        {"nested",
         {{1, 2}, {1, 1}},
         "<Z S0 >{0}<Z S1 >{1}<Z S1 >in<T><T><Z S1 >b<T>",
         "<Z S0 >{0}<Z S1 >{1}<Z S1 >in<T><T><Z S1 >b<T>" + P1},
        {"a nested table right after an added cell paragraph",
         {{1, 2}, {1, 1}},
         "<Z S0 >{0}<Z S1 >a<T>{1}<Z S1 >in<T><T>",
         "<Z S0 >{0}<Z S1 >a<T>" + P1 + "{1}<Z S1 >in<T><T>" + P1},
        {"a run head between an added cell paragraph and a nested table",
         {{1, 2}, {1, 1}},
         "<Z S0 >{0}<Z S1 >a<T><Y c0 >{1}<Z S1 >in<T><T>",
         "<Z S0 >{0}<Z S1 >a<T>" + P1 + "<Y c0 >{1}<Z S1 >in<T><T>" + P1},
        {"cut reference", {{1, 1}}, "<Z S0 >a<$0800", "<Z S0 >a<$0800"},
        {"reference to no object", {}, "<Z S0 >a<$08000063>", "<Z S0 >a<$08000063>"},
        {"zero tables", {}, "", "<Z S0 >"},
    };
    for (const Row& row : rows) {
        // A new set for each row, since the repair also alters the tables and ids must not depend
        // on earlier rows.
        TSite site;
        std::vector<TOKWoggetto*> tables;
        for (const TTableSpec& t : row.tables) tables.push_back(Table(site.set, t.rows, t.columns));
        // Applied to both the input and the expected text, so the two carry the same ids. The
        // inner loop replaces every occurrence of a key and ends because a reference does not
        // contain the key.
        const auto fill = [&](std::string text) {
            for (std::size_t i = 0; i < tables.size(); ++i) {
                const std::string key = "{" + std::to_string(i) + "}";
                for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                    text.replace(at, key.size(), Ref(tables[i]));
            }
            return text;
        };
        std::string text = fill(row.in);
        RepairTableMarkup(site.set, text);
        EXPECT_EQ(text, fill(row.out)) << row.what;
    }
}

// The objects are brought into line with the text: the colour list grows to rows times columns, so
// 2 x 2 gives four entries of -1, and 0 x 3 becomes one row with three. A table with no columns
// cannot hold a cell and is released.
TEST(RepairTableMarkup, TablesAreCompletedOrReleased) {
    TSite site;
    TOKWoggetto* grid = Table(site.set, 2, 2);
    TOKWoggetto* flat = Table(site.set, 0, 3);
    TOKWoggetto* empty = Table(site.set, 2, 0);
    // One stored cell colour is kept; the rest are "none".
    site.SetMainText(*flat, std::string("\x00\xFF\x00\x00", 4));
    std::string text = "<Z S0 >" + Ref(grid) + "<Z S0 >" + Ref(flat) + "<Z S0 >" + Ref(empty);
    RepairTableMarkup(site.set, text);
    EXPECT_EQ(Cells(grid), (std::vector<std::int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(flat->Rec().Get<rec::table::Rows>(), 1);
    EXPECT_EQ(Cells(flat), (std::vector<std::int32_t>{0xFF00, -1, -1}));
    EXPECT_TRUE(empty->IsFree());
    EXPECT_FALSE(grid->IsFree());
}

// At 96 pixels per inch, 3 mm is 3 / 25.4 * 96 = 11.3 pixels, which becomes 11.
TEST(Converter, MinIndentIsThreeMillimetres) { EXPECT_EQ(MinIndentPx(), 11); }

}  // namespace
}  // namespace tavora

namespace tavora {
namespace {

// Records what the editor's side asks of it.
class TRecordingConverter : public TOKWtoTxt {
public:
    void ConvertStream(TStream& source, TStream& dest) override {
        // The size in the output shows how many bytes of the source reached the converter.
        dest.WriteBytes("converted:" + std::to_string(source.Size()));
    }
    void ImportStream(TStream&, TStream& dest, bool asCode, std::int32_t style) override {
        dest.WriteBytes(std::string(asCode ? "code " : "text ") + std::to_string(style));
    }
};

TEST(PasteConverter, ServesTheEditorThroughTheConverter) {
    TSite site;
    std::unique_ptr<IPasteConverter> paste =
        MakePasteConverter<TRecordingConverter>(&site.set, site.PageAt(0), nullptr);
    // The cast is unchecked and relies on the factory returning this adapter type; it is needed to
    // reach the converter behind the interface.
    auto& adapter = static_cast<TPasteConverterAdapter&>(*paste);
    EXPECT_EQ(adapter.Converter().LinkedOKWset(), &site.set);
    EXPECT_EQ(adapter.Converter().CurrentPage, site.PageAt(0));
    // Eight characters and an embedded zero make nine bytes. The explicit length keeps the zero,
    // and the expected 9 shows that the adapter passes it on.
    TMemoryStream tagged(std::string("<Z S0 >x\0", 9)), out;
    paste->ConvertStream(tagged, out);
    EXPECT_EQ(out.Bytes(), "converted:9");
    TMemoryStream source, stream;
    paste->ImportStream(source, stream, true, 4);
    EXPECT_EQ(stream.Bytes(), "code 4");
}

}  // namespace
}  // namespace tavora
