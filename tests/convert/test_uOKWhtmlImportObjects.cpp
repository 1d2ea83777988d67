// The HTML import of tables, links, pictures, maps, forms, embedded objects,
// scripts, comments and the program's own markers.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "convert/uOKWhtmlImport.h"
#include "convert/uOKWhtmlText.h"
#include "document/uOKWformOptions.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/ImportTestKit.h"
#include "tests/convert/SiteFixture.h"

namespace tavora {
namespace {

using testkit::TSite;
namespace tb = rec::table;
namespace fs = std::filesystem;

// A folder for pages and the pictures they name.
struct TFolder {
    // Declared before root, whose initializer reads the folder's path. The folder and its files
    // are deleted with this object, so a test keeps its TFolder alive for as long as an import, a
    // save or an export uses those paths.
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    // Creates the parent folders first, so a name may hold a subfolder, and replaces a file of the
    // same name. The full path it returns is what tests hand to ImportFiles or compare with a
    // link's stored target.
    std::string Put(const std::string& name, const std::string& bytes) {
        const std::string path = root + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned. Binary mode keeps picture data and line ends exactly
        // as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

using testkit::Count;
using testkit::Translate;

// Reads the table's main block as packed 32-bit values, one for each cell in row order. The tests
// use the values as cell backgrounds and their number as the cell count: a table of 3 by 3 gives 9
// values from 36 bytes.
std::vector<std::int32_t> CellValues(TOKWoggetto& table) {
    std::vector<std::int32_t> values;
    const std::string& bytes = table.MainBlock()->Bytes();
    // Adding 4 to the index, rather than taking 4 from the unsigned size, keeps an empty block
    // from wrapping around to a huge limit. A tail shorter than 4 bytes is left out.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::int32_t v;
        // Copied instead of cast, because the bytes of a string carry no promise of alignment for
        // a 32-bit read.
        std::memcpy(&v, bytes.data() + i, 4);
        values.push_back(v);
    }
    return values;
}

// Collects the objects of one kind in slot order and passes over freed slots. A position in the
// result is therefore not a slot index once there are holes; use Index() for that. The pointers
// belong to the set and must not outlive it.
std::vector<TOKWoggetto*> Live(TOKWset& set, TOggettiHel kind) {
    std::vector<TOKWoggetto*> list;
    for (std::int32_t i = 0; i < set.Count(kind); ++i)
        if (TOKWoggetto* o = set.GetObjectAt(kind, i); o && !o->IsFree()) list.push_back(o);
    return list;
}

// Gives only the cells, numbered from 0, and leaves the row tags to the caller: Cells(3, "a")
// holds a0, a1 and a2. The distinct texts let a test find each cell by its position in the
// translated page.
std::string Cells(int n, const std::string& prefix) {
    std::string row;
    for (int c = 0; c < n; ++c) row += "<td>" + prefix + std::to_string(c) + "</td>";
    return row;
}

// ---- tables ---------------------------------------------------------------------------------

TEST(HtmlImportTables, ImportTableIsAnOrdinaryTableObject) {
    TFolder folder;
    TSite site;
    std::unique_ptr<TOKWoggetto> made = site.set.NewObjectOfKind(tabellaHtml, std::make_unique<THt2TabOKWoggetto>());
    ASSERT_NE(dynamic_cast<THt2TabOKWoggetto*>(made.get()), nullptr);
    made->Rec().Set<tb::Columns>(2);
    TOKWoggetto* table = made.get();
    table->Register(-1);
    // This check must come before the pointer lets go of the object: if registering fails, the
    // test ends here and the pointer still deletes the table.
    ASSERT_TRUE(table->Registered());
    (void)made.release();
    EXPECT_EQ(table->Kind(), tabellaHtml);
    EXPECT_EQ(site.set.GetObject(table->GetId()), table);
    // Saved and read back, it is a table like any other.
    testkit::AddPage(site.set, "<Z S0 >" + testkit::Ref(*table) + "<Z S1 >a<T><Z S1 >b<T>");
    const std::string file = folder.root + "/t.okw";
    ASSERT_TRUE(site.set.SaveToFile(file, 2, TSaveMode::Copy));  // a copy: the file stays free to read
    // A second set, so whatever is found in it came out of the file and not from the objects still
    // alive in the first one.
    TOKWset loaded(&site.env);
    ASSERT_TRUE(loaded.LoadFromFile(file));
    // Looked up by the id it had in the first set, since the references in page texts are built on
    // ids and must still lead to the table after loading.
    TOKWoggetto* back = loaded.GetObject(table->GetId());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Rec().Get<tb::Columns>(), 2);
}

TEST(HtmlImportTables, RowsColumnsAndFillers) {
    TSite site;
    // Rows of 3, 2 and 3 cells: the short row gets a filler at its end tag.
    std::string text = Translate(site.set, "<table><tr>" + Cells(3, "a") + "</tr><tr>" + Cells(2, "b") + "</tr><tr>" +
                                               Cells(3, "c") + "</tr></table>after");
    ASSERT_EQ(Live(site.set, tabellaHtml).size(), 1u);
    TOKWoggetto* table = Live(site.set, tabellaHtml)[0];
    EXPECT_NE(dynamic_cast<THt2TabOKWoggetto*>(table), nullptr);
    // Only the rows and columns of the grid count here. The short second row still makes a full
    // row, because its filler brings it to the width the first row set.
    EXPECT_EQ(table->Rec().Get<tb::Rows>(), 3);
    EXPECT_EQ(table->Rec().Get<tb::Columns>(), 3);
    EXPECT_EQ(Count(text, "<Z S0 ><patchtr><T>"), 1);
    EXPECT_EQ(Count(text, "<T>"), 9);
    // The background values have to keep step with the cell ends in the text: nine cells with the
    // filler, so nine values.
    EXPECT_EQ(CellValues(*table).size(), 9u);
    EXPECT_LT(text.find("b1"), text.find("<patchtr>"));
    EXPECT_GT(text.find("after"), text.rfind("<T>"));

    // A fourth cell after a first row of three joins the third.
    TSite four;
    // The first row fixes the width at three columns, so the seven source cells have to fit into
    // six places.
    text = Translate(four.set, "<table><tr>" + Cells(3, "a") + "</tr><tr>" + Cells(4, "d") + "</tr></table>");
    EXPECT_EQ(Count(text, "<T>"), 6);
    // The three cells of the first row and d0 end before d1, so the first cell end found from d1
    // on is the fifth. Text between it and the last one lies in the sixth cell, which is where d2
    // and d3 must both be.
    const std::size_t fifth = text.find("<T>", text.find("d1"));
    EXPECT_GT(text.find("d2"), fifth);
    EXPECT_GT(text.find("d3"), text.find("d2"));
    EXPECT_LT(text.find("d3"), text.rfind("<T>"));
    EXPECT_EQ(CellValues(*Live(four.set, tabellaHtml)[0]).size(), 6u);
}

TEST(HtmlImportTables, TableAttributes) {
    // A value of -1 means that the row makes no claim about that setting. Only percentFlag is
    // compared for every row, as 0 is one of its real values.
    struct Row {
        std::string attrs;
        int percentFlag, percent, pixels, border, padding;
    } rows[] = {
        {"width=80%", 1, 80, -1, -1, -1},
        {"width=600", 0, -1, 600, -1, -1},
        {"width=auto", 1, 100, -1, -1, -1},
        {"", 1, 100, -1, -1, -1},
        {"border=30 cellpadding=25", 1, 100, -1, 20, 2},  // the padding a new table has
        {"border cellpadding=7 cellspacing=3", 1, 100, -1, 1, 7},
    };
    for (const Row& row : rows) {
        // A new site for each row, so the table at position 0 is the one this row made.
        TSite site;
        Translate(site.set, "<table " + row.attrs + "><tr><td>x</td></tr></table>");
        const TObjectRecord& r = Live(site.set, tabellaHtml).at(0)->Rec();
        EXPECT_EQ(r.Get<tb::WidthInPercent>(), row.percentFlag) << row.attrs;
        if (row.percent >= 0) EXPECT_EQ(r.Get<tb::WidthPercent>(), row.percent) << row.attrs;
        if (row.pixels >= 0) EXPECT_EQ(r.Get<tb::WidthPixels>(), row.pixels) << row.attrs;
        // A border is held at 20, as border=30 shows, and BORDER without a value counts as 1.
        if (row.border >= 0) EXPECT_EQ(r.Get<tb::Border>(), row.border) << row.attrs;
        if (row.padding >= 0) EXPECT_EQ(r.Get<tb::Padding>(), row.padding) << row.attrs;
    }
    // Column widths come from the first row: relative, percent and pixels.
    TSite site;
    // The second row asks for 999 pixels in the first column. The checks below would show it if a
    // later row could replace the widths taken from the first.
    Translate(site.set,
              "<table><tr><td>a</td><td width=30%>b</td><td width=120>c</td></tr>"
              "<tr><td width=999>d</td><td>e</td><td>f</td></tr></table>");
    const TObjectRecord& r = Live(site.set, tabellaHtml).at(0)->Rec();
    // Each column has one byte for its mode and a 16-bit width, hence the steps of 1 and 2 in the
    // offsets. A cell without WIDTH gives mode 2 with 100, a percentage mode 0, and pixels mode 1.
    EXPECT_EQ(r.Byte(tb::WidthModesOffset), 2);
    EXPECT_EQ(r.At<std::int16_t>(tb::ColumnWidthsOffset), 100);
    EXPECT_EQ(r.Byte(tb::WidthModesOffset + 1), 0);
    EXPECT_EQ(r.At<std::int16_t>(tb::ColumnWidthsOffset + 2), 30);
    EXPECT_EQ(r.Byte(tb::WidthModesOffset + 2), 1);
    EXPECT_EQ(r.At<std::int16_t>(tb::ColumnWidthsOffset + 4), 120);
}

TEST(HtmlImportTables, EmptyUnclosedAndSkipped) {
    TSite empty;
    std::string text = Translate(empty.set, "<table></table>x");
    TOKWoggetto* table = Live(empty.set, tabellaHtml).at(0);
    // A table without rows still becomes one row with one cell, so the text after it has a cell
    // end to follow.
    EXPECT_EQ(table->Rec().Get<tb::Rows>(), 1);
    EXPECT_EQ(table->Rec().Get<tb::Columns>(), 1);
    EXPECT_EQ(Count(text, "<T>"), 1);

    // A table left open at the end of the page is closed with its missing cells.
    TSite open;
    text = Translate(open.set, "<table><tr>" + Cells(3, "a") + "</tr><tr><td>b");
    // The second row has only its first cell when the page ends. Three ends of the first row, the
    // one of b and two for the missing cells make six.
    EXPECT_EQ(Count(text, "<T>"), 6);
    EXPECT_LT(text.find('b'), text.find("<T>", text.find('b')));

    // With tables skipped the cells are words of the page.
    TSite skip;
    // Takes effect through the converter passed as the last argument below, so it has to be set
    // first. The same setting keeps the TEXTAREA from becoming a form field.
    skip.html.SkipTables = true;
    text = Translate(skip.set, "<table border=1><tr><td>one</td><td>two</td></tr></table><textarea>t</textarea>", "",
                     &skip.html);
    EXPECT_TRUE(Live(skip.set, tabellaHtml).empty());
    EXPECT_TRUE(Live(skip.set, inputStat).empty());
    // A blank has to stand between the two cells' words; without it they would run together as one
    // word.
    EXPECT_NE(text.find("one two"), std::string::npos);
    EXPECT_EQ(text.find("<T>"), std::string::npos);
}

TEST(HtmlImportTables, CellBackgrounds) {
    TFolder folder;
    folder.Put("row.gif", testkit::TinyGif());
    TSite site;
    Translate(site.set,
              "<table><tr background=row.gif><td bgcolor=#FF0000>a</td><td>b</td></tr>"
              "<tr bgcolor=#00FF00><td>c</td></tr></table>",
              folder.root);
    TOKWoggetto* table = Live(site.set, tabellaHtml).at(0);
    const std::int32_t picture = Live(site.set, immagine).at(0)->Index();
    // The second row is one cell short: its filler has no background.
    EXPECT_EQ(CellValues(*table), (std::vector<std::int32_t>{0x0000FF, 0x03000000 | picture, 0x00FF00, -1}));
}

TEST(HtmlImportTables, LongAndWideTables) {
    // 300 rows: the record counts 255, so the table goes on in a second one
    // with the same columns, and every cell keeps its own text.
    TSite tall;
    std::string source = "<table>";
    // Two cells in each of 300 rows give the 600 cell ends counted below, and the row number in
    // the text tells which table a row ended up in.
    for (int r = 0; r < 300; ++r) source += "<tr><td>r" + std::to_string(r) + "</td><td>x</td></tr>";
    std::string text = Translate(tall.set, source + "</table>");
    std::vector<TOKWoggetto*> tables = Live(tall.set, tabellaHtml);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->Rec().Get<tb::Rows>(), 255);
    // 300 rows less the 255 in the first table leave 45, and with two columns that makes the 90
    // values checked for the second one.
    EXPECT_EQ(tables[1]->Rec().Get<tb::Rows>(), 45);
    EXPECT_EQ(tables[1]->Rec().Get<tb::Columns>(), 2);
    EXPECT_EQ(CellValues(*tables[1]).size(), 90u);
    // Applied to the finished text before counting, because the counts must hold for the text
    // after repair. A cell end that belonged to no table would show up as a tab or as a number
    // other than 600.
    RepairTableMarkup(tall.set, text);
    EXPECT_EQ(Count(text, "<T>"), 600);
    EXPECT_EQ(text.find('\t'), std::string::npos);  // no cell end outside its table
    // Rows are numbered from 0, so r254 is the 255th and last row of the first table. The second
    // table's reference has to stand between it and r255.
    EXPECT_LT(text.find("r254"), text.find(testkit::Ref(*tables[1])));
    EXPECT_GT(text.find("r255"), text.find(testkit::Ref(*tables[1])));

    // A first row of 60 cells: 50 columns, the rest joins the last cell.
    TSite wide;
    text = Translate(wide.set, "<table><tr>" + Cells(60, "w") + "</tr><tr>" + Cells(50, "v") + "</tr></table>");
    TOKWoggetto* table = Live(wide.set, tabellaHtml).at(0);
    EXPECT_EQ(table->Rec().Get<tb::Columns>(), 50);
    EXPECT_EQ(table->Rec().Get<tb::Rows>(), 2);
    EXPECT_EQ(Count(text, "<T>"), 100);
    EXPECT_EQ(CellValues(*table).size(), 100u);
    // Both checks together place the surplus text: w59 comes after w49, the last cell that has a
    // column, and before the second row begins. Nothing of the ten extra cells is lost or pushed
    // into the next row.
    EXPECT_LT(text.find("w59"), text.find("v0"));
    EXPECT_GT(text.find("w59"), text.find("w49"));
}

TEST(HtmlImportTables, TablesTakeFreeSlotsFirst) {
    TSite site;
    std::vector<TOKWoggetto*> made;
    // Fills slots 0, 1 and 2. The plain pointers are kept to tell these tables from the imported
    // ones later.
    for (int k = 0; k < 3; ++k) {
        std::unique_ptr<TOKWoggetto> table = site.set.NewObjectOfKind(tabellaHtml);
        table->Register(-1);
        made.push_back(table.release());
    }
    made[1]->Release();  // a hole in the middle
    std::string page;
    for (int k = 0; k < 3; ++k) page += "<table><tr><td>t" + std::to_string(k) + "</td></tr></table>";
    const std::string text = Translate(site.set, page);
    std::vector<std::int32_t> taken;
    for (TOKWoggetto* table : Live(site.set, tabellaHtml))
        if (std::find(made.begin(), made.end(), table) == made.end()) taken.push_back(table->Index());
    // Slots 0 and 2 stay in use, so the first imported table fills the hole at 1 and the other two
    // go behind the old ones, at 3 and 4.
    EXPECT_EQ(taken, (std::vector<std::int32_t>{1, 3, 4}));
    // The slots are handed out in page order: the reference to slot 1 stands before t0, and the
    // one to slot 4 before t2.
    EXPECT_LT(text.find(testkit::Ref(tabellaHtml, 1)), text.find("t0"));
    EXPECT_LT(text.find(testkit::Ref(tabellaHtml, 4)), text.find("t2"));
}

TEST(HtmlImportTables, NestedTableReturnsToItsCell) {
    TSite site;
    const std::string text =
        Translate(site.set, "<table><tr><td>a<table><tr><td>in</td></tr></table>b</td><td>c</td></tr></table>z");
    std::vector<TOKWoggetto*> tables = Live(site.set, tabellaHtml);
    ASSERT_EQ(tables.size(), 2u);
    // The outer table is opened first and so has the lower slot, although its last cell ends after
    // the inner table is complete.
    EXPECT_EQ(tables[0]->Rec().Get<tb::Columns>(), 2);
    EXPECT_EQ(tables[1]->Rec().Get<tb::Columns>(), 1);
    // One end for the inner cell, one for the outer cell that holds a, the inner table and b, and
    // one for c. The inner table adds no extra end to the cell around it.
    EXPECT_EQ(Count(text, "<T>"), 3);
    // After the inner table closes, the text has to go on in the outer cell, so b follows what the
    // inner cell holds.
    EXPECT_LT(text.find("in"), text.find('b'));
}

TEST(HtmlImportTables, SpanningCellsKeepTheOtherColumns) {
    // Every row describes a whole table body and the grid it must give. Places covered by a span
    // are expected as empty cells, so that the cells after them stay in their own columns: under
    // rowspan=3 the text b lands in column 1, not in column 0.
    struct Row {
        std::string name, rows;
        int columns, tableRows;
        // Each cell's text in grid order ("" for a place a span covers).
        std::vector<std::string> cells;
    } rows[] = {
        {"colspan over a first row",
         "<tr><th colspan=3>Head</th><td>x</td></tr><tr>" + Cells(4, "b") + "</tr>",
         4,
         2,
         {"Head", "", "", "x", "b0", "b1", "b2", "b3"}},
        {"colspan in a later row",
         "<tr>" + Cells(3, "a") + "</tr><tr><td colspan=2>wide</td><td>z</td></tr>",
         3,
         2,
         {"a0", "a1", "a2", "wide", "", "z"}},
        {"rowspan",
         "<tr><td rowspan=3>tall</td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr><tr>" + Cells(2, "d") +
             "</tr>",
         2,
         4,
         {"tall", "a", "", "b", "", "c", "d0", "d1"}},
        {"rowspan and colspan",
         "<tr><td rowspan=2 colspan=2>big</td><td>a</td></tr><tr><td>b</td></tr><tr>" + Cells(3, "c") + "</tr>",
         3,
         3,
         {"big", "", "a", "", "", "b", "c0", "c1", "c2"}},
        {"rowspan in the last column",
         "<tr><td>a</td><td rowspan=2>r</td></tr><tr><td>b</td></tr>",
         2,
         2,
         {"a", "r", "b", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSite site;
        std::string text = Translate(site.set, "<table>" + row.rows + "</table>");
        RepairTableMarkup(site.set, text);
        std::vector<TOKWoggetto*> tables = Live(site.set, tabellaHtml);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0]->Rec().Get<tb::Columns>(), row.columns);
        EXPECT_EQ(tables[0]->Rec().Get<tb::Rows>(), row.tableRows);
        // Covered places have a background value too, so the number of values is rows times
        // columns, such as 4 times 2 for the rowspan case.
        EXPECT_EQ(CellValues(*tables[0]).size(), row.cells.size());
        // The cells' texts, tags dropped.
        std::vector<std::string> cells;
        std::string cell;
        // Starts behind the table's reference, so that text or tags in front of the table cannot
        // count towards its first cell.
        const std::size_t start = text.find(testkit::Ref(*tables[0])) + 11;
        for (std::size_t i = start; i < text.size();) {
            // A cell end stores the text gathered so far, even when there is none, which is how
            // covered places come out as empty strings. For colspan=3 the row reads Head, two
            // empty strings, then x. Text behind the last cell end is never stored.
            if (text.compare(i, 3, "<T>") == 0) {
                cells.push_back(cell);
                cell.clear();
                i += 3;
            } else if (text[i] == '<') {
                i = text.find('>', i) + 1;
            } else {
                cell += text[i++];
            }
        }
        EXPECT_EQ(cells, row.cells);
    }
}

// ---- links ------------------------------------------------------------------------------------

TEST(HtmlImportObjects, Links) {
    TFolder folder;
    // Written in lower case while the link asks for page2.HTM, so on a file system that tells case
    // apart a plain open would not find it.
    const std::string page2 = folder.Put("page2.htm", "two");
    TSite site;
    const std::string text = Translate(site.set,
                                       "<a href=\"page2.HTM\">local</a> <a href=\"http://x.org/a.htm\">web</a> "
                                       "<a href=\" http://x.org/a.htm\">again</a> <a name=top>anchor</a> "
                                       "<a href=pic.gif>file</a> <a href=\"../out.htm\">outside</a>",
                                       folder.root);
    std::vector<TOKWoggetto*> special = Live(site.set, speclink);
    ASSERT_EQ(special.size(), 1u);
    EXPECT_EQ(special[0]->Rec().Get<rec::slink::Action>(), 6);
    EXPECT_EQ(special[0]->Rec().Get<rec::slink::Target>(), -1);
    EXPECT_EQ(special[0]->MainBlock()->Bytes(), page2);  // found ignoring case, full path
    std::vector<TOKWoggetto*> web = Live(site.set, internetLink);
    ASSERT_EQ(web.size(), 3u);  // the shared address, the picture, the page outside the folder
    EXPECT_EQ(web[0]->Status(), 4);
    EXPECT_EQ(web[0]->Rec().GetStr<rec::link::Address>(), "http://x.org/a.htm");
    // The second link to this address has a blank in front of it in the source. The blank is
    // dropped and the two links share one object, which the text then refers to twice.
    EXPECT_EQ(Count(text, testkit::Ref(*web[0])), 2);
    // Position 1 is the link to pic.gif, and position 2 the page above the folder, which keeps the
    // relative address from the source.
    EXPECT_EQ(web[2]->Rec().GetStr<rec::link::Address>(), "../out.htm");
    // The anchor makes neither a link nor a link end.
    EXPECT_EQ(Count(text, "<%>"), 5);
    EXPECT_NE(text.find("anchor"), std::string::npos);
}

TEST(HtmlImportObjects, LinkAddressesAsTheyWereMeant) {
    TFolder folder;
    const std::string start = folder.Put("start.htm",
                                         "<a href=\"search.htm?a=1&amp;b=2\">q</a> <a href=\"next.htm\">in</a> "
                                         "<a href=\"other.htm#part\">out</a> <a href=\"sub/missing.html\">gone</a> "
                                         "<a href=\"http://x.org/?p=1&amp;q=&lt;2&gt;\">web</a>");
    const std::string next = folder.Put("next.htm", "<a href=start.htm>back</a>");
    // This file and search.htm are there on disk but are not in the list given to the import. That
    // sets them apart from sub/missing.html, which does not exist; all three must end up as plain
    // addresses.
    folder.Put("other.htm", "other");
    folder.Put("search.htm", "search");
    TSite site;
    const std::int32_t first = site.html.ImportFiles({start, next}, false);
    // Run after both pages are in the set and before their texts are checked, because start.htm
    // links forward to next.htm, which is read after it.
    site.set.ResolvePageAliases();
    // The links come in slot order, which for these new objects is the order in the source. The
    // two links between imported pages are absent from the list because they become references to
    // the pages themselves.
    std::vector<std::string> addresses;
    for (TOKWoggetto* link : Live(site.set, internetLink))
        addresses.push_back(link->Rec().GetStr<rec::link::Address>());
    // Pages this import did not read keep the address the source wrote;
    // references are decoded once.
    EXPECT_EQ(addresses, (std::vector<std::string>{"search.htm?a=1&b=2", "other.htm#part", "sub/missing.html",
                                                   "http://x.org/?p=1&q=<2>"}));
    // The pages that were read link to each other.
    TOKWoggetto* startPage = site.set.GetObjectAt(testoHtml, first);
    // The pages take neighbouring slots in the order of the file list, so next.htm is one after
    // start.htm.
    TOKWoggetto* nextPage = site.set.GetObjectAt(testoHtml, first + 1);
    const std::string startText = startPage->MainBlock()->Bytes();
    // The page's own reference stands directly before the link text, so the jump leads to the page
    // object and not through an address.
    EXPECT_NE(startText.find(testkit::Ref(*nextPage) + "in"), std::string::npos);
    EXPECT_NE(nextPage->MainBlock()->Bytes().find(testkit::Ref(*startPage) + "back"), std::string::npos);
}

// ---- pictures and maps ---------------------------------------------------------------------------

TEST(HtmlImportObjects, LongLinkAddressesAreKeptWhole) {
    // As long as a search address of a real page: more than a link record holds.
    const std::string address = "https://example.org/catalogue/search?query=" + std::string(175, 'w') + "/page2#r";
    // 43 characters before the run of w, 175 in it and 8 behind it make 226. The check stops the
    // test if an edit changes the length it depends on.
    ASSERT_EQ(address.size(), 226u);
    TSite site;
    const std::string text = Translate(site.set, "<p>See <a href=\"" + address + "\">the results</a>.</p>");
    std::vector<TOKWoggetto*> web = Live(site.set, internetLink);
    ASSERT_EQ(web.size(), 1u);
    // Read through GetName and not through the record's Address field, as the Links test does for
    // short addresses, because that field cannot hold all of this one.
    EXPECT_EQ(web[0]->GetName(), address);
    EXPECT_EQ(Count(text, testkit::Ref(*web[0])), 1);
    // Exported again, the link leads to the same place.
    EXPECT_EQ(site.html.PageHref(web[0], wmPage), address);
}

TEST(HtmlImportObjects, Images) {
    TFolder folder;
    folder.Put("p.gif", testkit::TinyGif());
    // One byte longer than p.gif, so the two files differ in content as well as in name. The
    // checks below expect two picture objects, one for each role.
    folder.Put("low.gif", testkit::TinyGif() + "x");
    struct Row {
        std::string attrs;
        int alignment;
    } rows[] = {{"align=MIDDLE", 4}, {"align=absmiddle", 4}, {"align=left", 0}, {"ALIGN=Bottom", 5}, {"", 4}};
    for (const Row& row : rows) {
        TSite site;
        Translate(site.set, "<img src=p.gif " + row.attrs + ">", folder.root);
        // MIDDLE and absmiddle give 4, left 0 and bottom 5, in whatever case the attribute is
        // written. An image without ALIGN gets the same 4 as MIDDLE.
        EXPECT_EQ(Live(site.set, immagineNew).at(0)->Rec().Get<rec::pimg::Alignment>(), row.alignment) << row.attrs;
    }
    TSite site;
    const std::string text = Translate(site.set,
                                       "<img src=missing.gif> <img src=P.GIF width=40 height=30 lowsrc=low.gif "
                                       "alt=\"A very long alternative text that goes on and on\"> <img>",
                                       folder.root);
    EXPECT_EQ(text.find("[i]"), std::string::npos);
    std::vector<TOKWoggetto*> placed = Live(site.set, immagineNew);
    // Of the three IMG tags only the middle one can be placed: the first names a file that is not
    // there and the last has no SRC. P.GIF is found although the file is named in lower case.
    ASSERT_EQ(placed.size(), 1u);
    const TObjectRecord& r = placed[0]->Rec();
    EXPECT_EQ(r.Get<rec::pimg::Width>(), 40);
    EXPECT_EQ(r.Get<rec::pimg::Height>(), 30);
    // The alternative text is cut to the 32 characters compared here, which end inside a word: "A
    // very long alternative text tha".
    EXPECT_EQ(r.GetStr<rec::pimg::AltText>(), std::string("A very long alternative text that goes on").substr(0, 32));
    EXPECT_EQ(Live(site.set, immagine).size(), 2u);
    EXPECT_NE(r.Get<rec::pimg::LowResPicture>(), r.Get<rec::pimg::MainPicture>());
    EXPECT_NE(text.find(testkit::Ref(*placed[0])), std::string::npos);
}

TEST(HtmlImportObjects, PicturesOfOtherFormatsAreConverted) {
    TFolder folder;
    // Drawn here with a size of its own, 6 by 4, so that the width stored after conversion can be
    // recognised.
    QImage png(6, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString(folder.root + "/red.png"), "PNG"));
    ASSERT_TRUE(png.save(QString::fromStdString(folder.root + "/red.bmp"), "BMP"));
    // The name promises a PNG but the content is none, so only reading the data can show that the
    // picture has to be given up.
    folder.Put("bad.png", "not a picture");
    TSite site;
    const std::string text =
        Translate(site.set,
                  "<img src=red.png alt=Red> <img src=red.bmp> <img src=bad.png alt=\"Bad &amp; gone\">"
                  " <img src=missing.gif alt=Lost> <img src=missing.gif>",
                  folder.root);
    std::vector<TOKWoggetto*> placed = Live(site.set, immagineNew);
    // Five IMG tags, but only the PNG and the BMP can be read, so two images are placed.
    ASSERT_EQ(placed.size(), 2u);
    for (TOKWoggetto* image : Live(site.set, immagine)) {
        SCOPED_TRACE(image->GetFileName());
        const std::string data = image->MainBlock()->Bytes();
        // Whatever the source format was, the stored data has to begin as a GIF or as a JPEG does.
        EXPECT_TRUE(data.starts_with("GIF8") || data.starts_with("\xFF\xD8"));
        EXPECT_EQ(image->Rec().Get<rec::image::Width>(), 6);
    }
    EXPECT_NE(text.find(testkit::Ref(*placed[0])), std::string::npos);
    // Pictures that cannot be had leave their alternative text, never a marker.
    EXPECT_EQ(text.find("[i]"), std::string::npos);
    // The &amp; of the attribute is decoded and the sign written again as the numeric reference
    // the page text uses.
    EXPECT_NE(text.find("Bad &#38; gone"), std::string::npos);
    EXPECT_NE(text.find("Lost"), std::string::npos);
}

TEST(HtmlImportObjects, ImageMaps) {
    TFolder folder;
    folder.Put("p.gif", testkit::TinyGif());
    folder.Put("a.htm", "a");
    std::string areas;
    // Area k has its left edge at k and the same other three sides as the rest, so a zone's left
    // edge tells which area filled it.
    for (int k = 0; k < 40; ++k) areas += "<area shape=rect coords=\"" + std::to_string(k) + ",0,50,60\" href=a.htm>";
    TSite site;
    // The picture before its map (as most pages have it), a circle, a
    // rectangle too small, and far too many areas.
    const std::string text = Translate(site.set,
                                       "<img src=p.gif usemap=\"#Nav\"><map name=nav>"
                                       "<area shape=circle coords=5,5,5 href=\"http://x.org/\">"
                                       "<area coords=\"10,10,12,100\" nohref>" +
                                           areas + "text inside</map>after",
                                       folder.root);
    EXPECT_EQ(text.find("inside"), std::string::npos);
    EXPECT_NE(text.find("after"), std::string::npos);
    const TObjectRecord& r = Live(site.set, immagineNew).at(0)->Rec();
    // Reads a 16-bit field of zone z: the zones lie one after another in the image's record, and
    // field is the offset inside one zone.
    const auto zone = [&](int z, std::size_t field) {
        return r.At<std::int16_t>(rec::pimg::ZonesOffset + rec::zone::Bytes * std::size_t(z) + field);
    };
    // The link is a 32-bit object id, so it needs a wider read than the other zone fields.
    const auto link = [&](int z) {
        return r.At<std::int32_t>(rec::pimg::ZonesOffset + rec::zone::Bytes * std::size_t(z) + rec::zone::Link);
    };
    EXPECT_EQ(link(0), Live(site.set, internetLink).at(0)->GetId());
    EXPECT_EQ(zone(0, rec::zone::Left), 0);  // the circle keeps the default zone
    EXPECT_EQ(zone(0, rec::zone::Width), 20);
    EXPECT_EQ(zone(1, rec::zone::Left), 10);
    // The coordinates 10,10,12,100 give a width of 2, which is raised to 5, while the height stays
    // 100 less 10, that is 90.
    EXPECT_EQ(zone(1, rec::zone::Width), 5);
    EXPECT_EQ(zone(1, rec::zone::Height), 90);
    EXPECT_EQ(link(1), -1);
    // Zones 0 and 1 belong to the circle and the small rectangle, so zone 29, the last of the
    // thirty, holds area 27 with its left edge at 27.
    EXPECT_EQ(zone(29, rec::zone::Left), 27);
    EXPECT_EQ(link(29), Live(site.set, speclink).at(27)->GetId());
    // Areas past the thirtieth make no link and touch nothing after the zone table.
    EXPECT_EQ(Live(site.set, speclink).size(), 28u);
    // Gives the values these bytes have in an image no map was applied to. A zone written past the
    // end of the table would make the placed image differ from it.
    std::unique_ptr<TOKWoggetto> fresh = site.set.AddImmagineNew(Live(site.set, immagine).at(0));
    for (std::size_t b = rec::pimg::FloatOffset; b < rec::pimg::FloatOffset + rec::pimg::FloatBytes; ++b)
        EXPECT_EQ(r.Byte(b), fresh->Rec().Byte(b)) << b;

    // A map read before its picture is applied at once; without NAME its
    // content is page text.
    TSite before;
    const std::string second = Translate(
        before.set, "<map name=m><area coords=1,2,30,40></map><img src=p.gif usemap=#m><map>plain</map>", folder.root);
    const TObjectRecord& q = Live(before.set, immagineNew).at(0)->Rec();
    EXPECT_EQ(q.At<std::int16_t>(rec::pimg::ZonesOffset + rec::zone::Top), 2);
    // The zone keeps a height and not the lower edge: the coordinates 1,2,30,40 give 40 less 2.
    EXPECT_EQ(q.At<std::int16_t>(rec::pimg::ZonesOffset + rec::zone::Height), 38);
    EXPECT_NE(second.find("plain"), std::string::npos);
}

// ---- forms --------------------------------------------------------------------------------------

TEST(HtmlImportObjects, FormAndInputs) {
    TSite site;
    const std::string text =
        Translate(site.set,
                  "<form method=GET action=\"mailto:me@x.org\" enctype=text/plain>"
                  "<input name=a value=v size=12 checked><input type=password><input type=FILE><input type=hidden>"
                  "<input type=radio><input type=checkbox><input type=button value=b><input type=submit>"
                  "<input type=reset value=Clear><input type=image width=9></form>");
    TOKWoggetto* form = Live(site.set, inizioForm).at(0);
    EXPECT_EQ(form->Rec().Get<rec::form::Method>(), 4);
    EXPECT_EQ(form->Rec().Get<rec::form::HasEncoding>(), 1);
    EXPECT_EQ(form->Rec().GetStr<rec::form::Encoding>(), "text/plain");
    std::vector<TOKWoggetto*> fields = Live(site.set, inputStat);
    // The text, password, file, hidden, radio and checkbox inputs are fields. Submit, reset and
    // image become buttons, a kind of their own.
    ASSERT_EQ(fields.size(), 6u);
    // The numbers follow the order of the inputs above. The 4 left out is the one a TEXTAREA gets,
    // as the test of selects and text areas shows.
    const int elements[] = {1, 2, 3, 5, 6, 7};
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]->Rec().Get<rec::field::Element>(), elements[i]) << i;
    EXPECT_EQ(fields[0]->Rec().GetStr<rec::field::Name>(), "a");
    EXPECT_EQ(fields[0]->Rec().GetStr<rec::field::Value>(), "v");
    EXPECT_EQ(fields[0]->Rec().Get<rec::field::FieldSize>(), 12);
    EXPECT_EQ(fields[0]->Rec().Get<rec::field::Checked>(), 1);
    // An input without SIZE gets 20.
    EXPECT_EQ(fields[1]->Rec().Get<rec::field::FieldSize>(), 20);
    EXPECT_EQ(fields[1]->Rec().Get<rec::field::Checked>(), 0);
    std::vector<TOKWoggetto*> buttons = Live(site.set, bottoneCGI);
    ASSERT_EQ(buttons.size(), 3u);  // TYPE=button makes nothing
    EXPECT_EQ(buttons[0]->Rec().Get<rec::button::Type>(), 1);
    // This SUBMIT has no VALUE, so a caption is supplied; the RESET after it keeps the one it was
    // given.
    EXPECT_EQ(buttons[0]->Rec().GetStr<rec::button::Caption>(), "Submit");
    EXPECT_EQ(buttons[1]->Rec().GetStr<rec::button::Caption>(), "Clear");
    EXPECT_EQ(buttons[2]->Rec().Get<rec::button::Type>(), 2);
    EXPECT_EQ(buttons[2]->Rec().Get<rec::button::Width>(), 9);
    // One reference for the form start, six for the fields and three for the buttons. The ignored
    // button and the form's end tag add none.
    EXPECT_EQ(Count(text, "<$"), 10);

    // GET is 1, and POST or no METHOD is 2. An address beginning with mailto:, in either case of
    // letters, gives 4 even when METHOD says GET.
    struct Method {
        std::string attrs;
        int method;
    } methods[] = {{"", 2}, {"method=post", 2}, {"method=Get", 1}, {"action=MAILTO:x method=get", 4}};
    for (const Method& m : methods) {
        TSite one;
        Translate(one.set, "<form " + m.attrs + ">");
        EXPECT_EQ(Live(one.set, inizioForm).at(0)->Rec().Get<rec::form::Method>(), m.method) << m.attrs;
    }
}

TEST(HtmlImportObjects, LongFormActionsAndEncodingsAreKeptWhole) {
    // A search form of a real page: more than the form record holds.
    const std::string action = "https://example.org/cgi-bin/order?shop=tea&list=" + std::string(260, 'q') + "&x=1";
    const std::string encoding = "multipart/form-data; boundary=" + std::string(70, 'b') + "end";
    // Ties the test to the record's real limits: if a field grows past these lengths, the test
    // stops here instead of passing with values that would have fitted.
    ASSERT_GT(action.size(), rec::form::Action::max);
    ASSERT_GT(encoding.size(), rec::form::Encoding::max);
    // The long values are tried together and one at a time, because either one alone must not
    // disturb the other. The last row shows that short values work the same way.
    const struct {
        std::string action, encoding;
    } rows[] = {{action, encoding}, {action, "text/plain"}, {"/cgi-bin/short", encoding}, {"/cgi-bin/short", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action.size());
        SCOPED_TRACE(row.encoding.size());
        TFolder folder;
        TSite site;
        const std::string html = "<form method=post action=\"" + row.action + "\"" +
                                 (row.encoding.empty() ? "" : " enctype=\"" + row.encoding + "\"") +
                                 "><input name=a></form>";
        // The index of the page is kept, because the same index finds it in the set loaded from
        // the file further down.
        const std::int32_t page = site.html.ImportFiles({folder.Put("form.htm", html)}, false);
        const TOKWoggetto* form = Live(site.set, inizioForm).at(0);
        EXPECT_EQ(form->FormAction(), row.action);
        EXPECT_EQ(form->FormEncoding(), row.encoding);
        EXPECT_EQ(form->GetName(), row.action);

        // Saved and opened again, then exported: the form posts where it did.
        const std::string file = folder.root + "/f.okw";
        ASSERT_TRUE(site.set.SaveToFile(file, 2, TSaveMode::Copy));
        // A separate site, so the action and encoding can only come from the file, including the
        // parts that do not fit into the record.
        TSite loaded;
        ASSERT_TRUE(loaded.set.LoadFromFile(file));
        const TOKWoggetto* back = Live(loaded.set, inizioForm).at(0);
        EXPECT_EQ(back->FormAction(), row.action);
        EXPECT_EQ(back->FormEncoding(), row.encoding);
        loaded.html.SetExportPath(folder.root + "/out");
        loaded.html.ExportPages({page});
        const std::string exported = testkit::ReadFile(
            folder.root + "/out/" + loaded.html.PageHref(loaded.set.GetObjectAt(testoHtml, page), wmPage));
        // Encoded before the search, because the action holds & signs, which are written as
        // references inside an attribute.
        EXPECT_NE(exported.find(" action=\"" + EncodeHtmlValue(row.action) + "\""), std::string::npos) << exported;
        // Compares both ways: the attribute has to be there when the form has an encoding, and for
        // the row without one no empty ENCTYPE may be written.
        EXPECT_EQ(exported.find("enctype=\"" + row.encoding + "\"") != std::string::npos, !row.encoding.empty())
            << exported;
    }
}

// A text area's starting text goes out as the field holds it and comes back
// the same: however many rounds it makes, no line end is added.
TEST(HtmlImportObjects, TextAreaTextMakesRoundTripsUnchanged) {
    for (const std::string value : {"line one\r\nline two", "one", "\r\nafter an empty line\r\n\r\n"}) {
        SCOPED_TRACE(value);
        // HTML drops one line break right after the TEXTAREA tag. The extra one here is the one to
        // lose, so a value that itself begins with an empty line keeps it.
        std::string html = "<textarea name=t>\n" + value + "</textarea>";
        // Each round imports what the one before exported. A line end added by either direction
        // would pile up and show in the second or third round.
        for (int round = 0; round < 3; ++round) {
            TSite site;
            const std::string text = Translate(site.set, html);
            const std::vector<TOKWoggetto*> fields = Live(site.set, inputStat);
            ASSERT_EQ(fields.size(), 1u);
            // The stored block closes the text with a line end of its own, as the next test shows,
            // so the value is compared through TextAreaValue and not with the raw bytes.
            EXPECT_EQ(TextAreaValue(fields[0]->MainBlock()->Bytes()), value) << round;
            TOKWtesto* page = site.PageAt(1);
            // Translate hands the text back, so it is put into a page by hand for the export. The
            // zero byte at the end marks where the page's text stops.
            page->SetMainBlock(std::make_unique<TMemoryStream>(text + std::string(1, '\0')));
            TMemoryStream out;
            TObjectList linked, files;
            site.html.WritePage(*page, out, &linked, files, wmPage);
            const std::string& written = out.Bytes();
            const std::size_t start = written.find("<textarea"), end = written.find("</textarea>");
            ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << written;
            // The 11 characters added are the length of the end tag, so the next round gets just
            // the element, without the page the export wrote around it.
            html = written.substr(start, end + 11 - start);
            EXPECT_EQ(html.substr(html.find('>') + 1), "\n" + value + "</textarea>") << round;
        }
    }
}

TEST(HtmlImportObjects, SelectsAndTextAreas) {
    TSite site;
    const std::string text = Translate(site.set,
                                       "<select name=s><option value=1>One<option value=\"2\" selected>Two</option>"
                                       "<OPTION>Three</select>after<select size=5 multiple><option>x</select>"
                                       "<textarea name=t rows=3>line <b>one</b>\r\n\ttwo &amp;\x01</textarea>end");
    std::vector<TOKWoggetto*> fields = Live(site.set, inputStat);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0]->Rec().Get<rec::field::Element>(), 9);
    // For a list this field holds the number of options, while for a TEXTAREA it holds the ROWS
    // attribute.
    EXPECT_EQ(fields[0]->Rec().Get<rec::field::Rows>(), 3);
    // Each option takes three lines: its text, its value, and X if it is selected or nothing if
    // not. The third option has no VALUE, so its second line is empty as well.
    EXPECT_EQ(fields[0]->MainBlock()->Bytes(), "One\n1\n\nTwo\n2\nX\nThree\n\n\n");
    EXPECT_EQ(fields[0]->Rec().Get<rec::field::FieldSize>(), 0);  // the usual combo width
    EXPECT_EQ(fields[1]->Rec().Get<rec::field::Element>(), 8);
    EXPECT_EQ(fields[1]->Rec().Get<rec::field::FieldSize>(), 5);  // rows shown
    EXPECT_EQ(fields[1]->Rec().Get<rec::field::Multiple>(), 1);
    EXPECT_EQ(fields[2]->Rec().Get<rec::field::Element>(), 4);
    EXPECT_EQ(fields[2]->Rec().Get<rec::field::Rows>(), 3);
    EXPECT_EQ(fields[2]->Rec().Get<rec::field::Columns>(), 40);
    // Tags inside the text are dropped and so is the control character, while the tab and the
    // reference &amp; stay as written. A line end is added behind the text.
    EXPECT_EQ(fields[2]->MainBlock()->Bytes(), "line one\r\n\ttwo &amp;\r\n");
    EXPECT_NE(text.find("after"), std::string::npos);
    EXPECT_NE(text.find("end"), std::string::npos);
    EXPECT_EQ(text.find("Two"), std::string::npos);

    // A byte counts the options: the 256th and later are left out.
    TSite many;
    std::string source = "<select>";
    for (int k = 0; k < 300; ++k) source += "<option>o" + std::to_string(k);
    Translate(many.set, source + "</select>");
    TOKWoggetto* list = Live(many.set, inputStat).at(0);
    // The options o0 to o254 are kept. The count and the lines must agree, so the block holds 255
    // times 3 line ends and nothing of the other 45 options.
    EXPECT_EQ(list->Rec().Get<rec::field::Rows>(), 255);
    EXPECT_EQ(Count(list->MainBlock()->Bytes(), "\n"), 255 * 3);
}

// ---- embedded objects, scripts, comments ---------------------------------------------------------

TEST(HtmlImportObjects, EmbedsScriptsCommentsAndOrder) {
    TSite site;
    const std::string text = Translate(site.set,
                                       "<!DOCTYPE html>a<embed src=x.swf>b<embed>in <i>it</i></embed>c"
                                       "<script>if (a<b) x();</script>d<!-- note <b>bold</b> -->e<?ondixord ORDER=7>f");
    std::vector<TOKWoggetto*> media = Live(site.set, multiMedia);
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0]->Status(), 5);
    EXPECT_EQ(media[0]->SecondBlock()->Bytes(), std::string(4, '\0'));  // no end tag: nothing taken
    // The content follows four zero bytes and has lost its tags: "in <i>it</i>" is kept as "in
    // it".
    EXPECT_EQ(media[1]->SecondBlock()->Bytes(), std::string(4, '\0') + "in it");
    // The document type declaration makes nothing.
    std::vector<TOKWoggetto*> small = Live(site.set, shortObj);
    ASSERT_EQ(small.size(), 3u);
    EXPECT_EQ(small[0]->Status(), 11);
    // A script is kept whole, with its own tags, and the < in its condition does not start a tag.
    EXPECT_EQ(small[0]->SecondBlock()->Bytes(), std::string(4, '\0') + "<script>if (a<b) x();</script>");
    EXPECT_EQ(small[1]->Status(), 10);
    EXPECT_EQ(small[1]->Rec().Get<rec::small::Imported>(), 1);
    // A comment, unlike the EMBED above, keeps the tags inside it. A first line stands in front of
    // the text taken from the source.
    EXPECT_EQ(small[1]->MainBlock()->Bytes(), "n.n.\r\n note <b>bold</b> ");
    EXPECT_EQ(small[2]->Status(), 15);
    // The ORDER marker leaves no text in the page, only an object that carries its number.
    EXPECT_EQ(small[2]->Rec().Get<rec::small::Reference>(), 7);
    EXPECT_EQ(text.find("DOCTYPE"), std::string::npos);
    EXPECT_EQ(text.find("bold"), std::string::npos);
    EXPECT_EQ(text.find("x()"), std::string::npos);
    for (const char* word : {"a", "b", "c", "d", "e", "f"}) EXPECT_NE(text.find(word), std::string::npos) << word;
}

// ---- own markers --------------------------------------------------------------------------------

TEST(HtmlImportMarkers, OwnMarkersMode) {
    TSite site;
    // Made here and passed to two translations, so that the language can be read from it and the
    // second page shows what it carries over from the first.
    THtmlImport imp(site.set);
    std::string text = Translate(site.set, "<ul>a<!ox_s1 >b<!ONDIX x><ul>c<!ox_s1 >d<!ox_l1040 >", "", nullptr, &imp);
    // Once the marker has switched the mode on, the second UL makes no paragraph; only the one
    // before it does.
    EXPECT_EQ(Count(text, "<Z S0 A0 >"), 1);  // the list before the marker only
    EXPECT_EQ(Count(text, "<Z S1 >"), 1);     // the style marker inside the mode only
    EXPECT_LT(text.find("<Z S1 >"), text.find('d'));
    EXPECT_GT(text.find("<Z S1 >"), text.find('c'));
    EXPECT_EQ(imp.Language, 1040);
    // The mode lasts to the end of its file.
    text = Translate(site.set, "<ul>x", "", nullptr, &imp);
    EXPECT_EQ(Count(text, "<Z S0 A0 >"), 1);
    // A style marker names a number, nothing else.
    text = Translate(site.set, "<!ONDIX><!ox_s1<$01000000 >z");
    // The text behind the style number looks like an object reference. Copied into the page it
    // would point to an object nobody placed there.
    EXPECT_EQ(text.find("<$"), std::string::npos);
}

TEST(HtmlImportMarkers, StyleTable) {
    TSite site;
    testkit::ScriptedAnswers answers;
    // The responder is set for the whole program and points to a local object, so it has to be
    // taken back before that object goes away. Until then messages are collected in answers.
    SetMessageResponder(&answers);
    const std::string text = Translate(site.set,
                                       "<!ox_z styles\r\nBody\r\nc102030 F\"Georgia\" s14 y3 A2 l5 C00FF00 Y4 \r\n"
                                       "Cells\r\nc000000 y1 N6 b7 \r\nBroken\r\nc000000 s\r\n>after");
    SetMessageResponder(nullptr);
    namespace st = rec::style;
    TOKWoggetto* body = site.set.GetObjectAt(stileParagrafo, 0);
    EXPECT_EQ(body->GetName(), "Body");
    // The digits are read as red, green and blue, and the record holds red in the lowest byte:
    // 102030 becomes 0x302010.
    EXPECT_EQ(body->Rec().Get<st::Color>(), 0x302010u);
    EXPECT_EQ(body->Rec().GetStr<st::FontName>(), "Georgia");
    EXPECT_EQ(body->Rec().Get<st::Size>(), 14);
    // Only the lowest four bits hold the value that y gives, so the others are masked off; the
    // link style below is read in the same way.
    EXPECT_EQ(body->Rec().Get<st::StyleBits>() & 15, 3);
    EXPECT_EQ(body->Rec().Get<st::Alignment>(), 2);
    EXPECT_EQ(body->Rec().Get<st::LeftIndent>(), 5);
    EXPECT_EQ(body->Rec().Get<st::LinkColor>(), 0x00FF00u);
    EXPECT_EQ(body->Rec().Get<st::LinkStyle>() & 15, 4);
    // Never registered, it only supplies the size a new style starts with, so the test does not
    // depend on that number.
    std::unique_ptr<TOKWoggetto> fresh = site.set.NewObjectOfKind(stileParagrafo);
    TOKWoggetto* cells = site.set.GetObjectAt(stileParagrafo, 1);
    EXPECT_EQ(cells->GetName(), "Cells");
    EXPECT_EQ(cells->Rec().Get<st::Size>(), fresh->Rec().Get<st::Size>());  // no s: a new style's size
    EXPECT_EQ(cells->Rec().Get<st::Numbering>(), 6);
    EXPECT_EQ(cells->Rec().Get<st::SpaceAfter>(), 7);
    // The last line breaks off after s, without its number. The style is still made under its
    // name, and a single message reports the line.
    EXPECT_EQ(site.set.GetObjectAt(stileParagrafo, 2)->GetName(), "Broken");
    EXPECT_EQ(answers.messages, std::vector<std::string>{"Truncated line!"});
    EXPECT_NE(text.find("after"), std::string::npos);
    EXPECT_EQ(text.find("Georgia"), std::string::npos);
}

TEST(HtmlImportMarkers, TableLayoutAnnotationsAndListNumbers) {
    TSite site;
    std::string text = Translate(
        site.set, "<!ONDIX><!ox_t R=2 C=3 W0=40 P0=0 W1=25><table width=50% cellpadding=4><tr>" + Cells(3, "a") +
                      "</tr><tr>" + Cells(3, "b") + "</tr></table><!ox_c Say <b & bye><!lisnum>1.<!/lisnum>item");
    TOKWoggetto* table = Live(site.set, tabellaHtml).at(0);
    const TObjectRecord& r = table->Rec();
    // The marker gives the size, and the TABLE tag that follows belongs to the same object: its
    // WIDTH and CELLPADDING are added and no second table is made.
    EXPECT_EQ(r.Get<tb::Rows>(), 2);
    EXPECT_EQ(r.Get<tb::Columns>(), 3);
    EXPECT_EQ(r.At<std::int16_t>(tb::ColumnWidthsOffset), 40);
    EXPECT_EQ(r.At<std::int16_t>(tb::ColumnWidthsOffset + 2), 25);
    // The marker names no width for the third column. It has 30 here, not the 35 that 40 and 25
    // leave of 100.
    EXPECT_EQ(r.At<std::int16_t>(tb::ColumnWidthsOffset + 4), 30);
    EXPECT_EQ(r.Get<tb::WidthPercent>(), 50);
    EXPECT_EQ(r.Get<tb::Padding>(), 4);
    EXPECT_EQ(r.Get<tb::Border>(), 1);
    const std::size_t ref = text.find(testkit::Ref(*table));
    ASSERT_NE(ref, std::string::npos);
    // Counted from the reference on: two rows of three cells fill the announced size exactly, so
    // no filler is needed.
    EXPECT_EQ(Count(text.substr(ref), "<T>"), 6);
    EXPECT_EQ(text.find("patch"), std::string::npos);
    TOKWoggetto* note = Live(site.set, shortObj).at(0);
    EXPECT_EQ(note->Status(), 10);
    // The note is kept as text, so its <, & and > are stored as references and cannot be taken for
    // tags.
    EXPECT_EQ(note->MainBlock()->Bytes(), " Say &lt;b &#38; bye&gt;");
    // The number between the two list markers is dropped together with them, while the item's own
    // text stays.
    EXPECT_EQ(text.find("1."), std::string::npos);
    EXPECT_NE(text.find("item"), std::string::npos);

    // A marker outside the mode makes no table; one asking for 100000 rows
    // gets 255, and its missing cells are bounded by that.
    TSite outside;
    Translate(outside.set, "<!ox_t R=2 C=3>");
    EXPECT_TRUE(Live(outside.set, tabellaHtml).empty());
    TSite huge;
    text = Translate(huge.set, "<!ONDIX><!ox_t R=100000 C=3><table><tr><td>x</td></table>");
    table = Live(huge.set, tabellaHtml).at(0);
    EXPECT_EQ(table->Rec().Get<tb::Rows>(), 255);
    // The page has a single cell; the other 764 ends are added to fill the 255 rows of three
    // columns.
    EXPECT_EQ(Count(text, "<T>"), 255 * 3);
    TSite wide;
    // Asks for more columns than a table can have and gives a width to one beyond the fiftieth, so
    // both the count and the width's column need a limit.
    Translate(wide.set, "<!ONDIX><!ox_t R=1 C=70 W60=5>");
    EXPECT_EQ(Live(wide.set, tabellaHtml).at(0)->Rec().Get<tb::Columns>(), 50);
}

}  // namespace
}  // namespace tavora
