// Printing pages into PDF files and checking where the text lands, against
// the layout arithmetic: margins and indents in hundredths of a millimetre
// and screen pixels become dots at 600 dots per inch.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "convert/uOKWprint.h"
#include "convert/uOKWtoHtml.h"
#include "convert/uPageSetup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Units.h"
#include "platform/Desktop.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/ArtifactFolder.h"
#include "tests/convert/PrintTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

using testkit::FindWord;
using testkit::PdfWords;

constexpr double A4WidthPt = 595.28;
constexpr double MarginPt = 72.0;  // the default one-inch margins

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenPixelsPerInch = 96;
        InstallPrintMirrors();
        SetMessageResponder(&answers);
        setup = std::make_unique<TPageSetupDialog>();
    }
    void TearDown() override {
        SetMessageResponder(nullptr);
        SetTextPrintFactory(nullptr);
        SetPrintFactory(nullptr);
    }
    // Prints pages as one job or one job each.
    void Print(const std::vector<TOKWtesto*>& pages, bool oneJob = true) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            TOKWpageP page;
            page.Riempi(pages[i], setup.get(), !oneJob || i == 0, !oneJob || i + 1 == pages.size());
        }
    }
    std::string Job(std::size_t i = 0) const { return i < printers.jobs.size() ? printers.jobs[i] : std::string(); }

    testkit::FakePrinters printers;
    testkit::ScriptedAnswers answers;
    testkit::TSite site;
    std::unique_ptr<TPageSetupDialog> setup;
};

TEST_F(PrintTest, OneParagraphPageIsOneA4SheetWithTextAtMarginPlusIndent) {
    // Left indent 48 pixels = half an inch = 36 points.
    TOKWtesto* page = testkit::AddPage(site.set, "<Z S0 l48 >Hello printed world");
    page->Rec().SetStr<rec::page::Title>("Intro");
    site.set.OKWFileName = "c:\\sites\\demo.okw";
    Print({page});
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(testkit::PdfPages(Job()), 1);
    const QString info = testkit::PdfInfo(Job());
    EXPECT_TRUE(info.contains("595 x 842 pts (A4)")) << info.toStdString();
    EXPECT_TRUE(info.contains("TAVORA, demo.okw from pag: Intro")) << info.toStdString();
    const auto words = PdfWords(Job());
    const testkit::PdfWord* hello = FindWord(words, "Hello");
    ASSERT_TRUE(hello);
    EXPECT_NEAR(hello->xMin, MarginPt + 36.0, 1.0);
    EXPECT_GT(hello->yMin, MarginPt);
    EXPECT_LT(hello->yMin, MarginPt + 30);
    // Kept for people to look at.
    EXPECT_FALSE(testkit::PdfFirstPage(Job(), 100, testkit::ArtifactPath("print_first_page.png")).isNull());
    // The page in the document is untouched: the print worked on a copy.
    EXPECT_EQ(page->MainBlock()->Bytes().substr(0, 9), "<Z S0 l48");
}

// Page text and page names are bytes of the hypertext's code page: the
// sheet and the PDF's title show their characters, not the bytes read as
// another code page.
TEST_F(PrintTest, TextAndTitleInTheHypertextsCodePage) {
    struct Row {
        int fontCharset;
        std::string title, text;
        QString shownTitle, shownText;
    } rows[] = {
        {0, "Bob\x92s", "caf\xE9 \x93quoted\x94", QString::fromUtf8("Bob’s"), QString::fromUtf8("café “quoted”")},
        {204, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xEC\xE8\xF0 \xE2\xE0\xEC", QString::fromUtf8("Привет"),
         QString::fromUtf8("мир вам")},
    };
    site.set.OKWFileName = "/sites/demo.okw";
    for (const Row& row : rows) {
        site.set.SetFontCharSet(row.fontCharset);
        TOKWtesto* page = testkit::AddPage(site.set, "<Z S0 >" + row.text);
        page->Rec().SetStr<rec::page::Title>(row.title);
        const std::size_t before = printers.jobs.size();
        Print({page});
        ASSERT_EQ(printers.jobs.size(), before + 1);
        const QString info = testkit::PdfInfo(printers.jobs.back());
        EXPECT_TRUE(info.contains("TAVORA, demo.okw from pag: " + row.shownTitle)) << info.toStdString();
        EXPECT_EQ(printers.titles.back(), ("TAVORA, demo.okw from pag: " + row.shownTitle).toStdString());
        const QString text =
            testkit::Run("pdftotext", {"-layout", QString::fromStdString(printers.jobs.back()), "-"}).simplified();
        EXPECT_EQ(text, row.shownText);
    }
}

TEST_F(PrintTest, JustifiedParagraphFillsItsFirstLineNotItsLast) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
    text += "end";
    TOKWtesto* page = testkit::AddPage(site.set, "<Z S0 A3 l0 r0 >" + text);
    Print({page});
    const auto words = PdfWords(Job());
    ASSERT_FALSE(words.empty());
    const double rightEdge = A4WidthPt - MarginPt;
    const double blank = 2.78;  // the trailing blank of a broken line, Arial 10 points
    // The last word of the first line reaches the right margin.
    const double firstLineY = words.front().yMin;
    double firstLineRight = 0;
    for (const auto& w : words)
        if (std::abs(w.yMin - firstLineY) < 1) firstLineRight = std::max(firstLineRight, w.xMax);
    EXPECT_NEAR(firstLineRight, rightEdge - blank, 1.0);
    // The last line stays left: its last word ends well before the margin.
    const testkit::PdfWord* end = FindWord(words, "end");
    ASSERT_TRUE(end);
    EXPECT_GT(end->yMin, firstLineY + 5);
    EXPECT_LT(end->xMax, rightEdge - 50);
}

TEST_F(PrintTest, LongPageFlowsOverSheetsAndParagraphsMoveWhole) {
    std::string tagged;
    // 80 one-line paragraphs, then a paragraph of several lines.
    for (int i = 0; i < 80; ++i) tagged += "<Z S0 >line" + std::to_string(i);
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "block" + std::to_string(i) + " ";
    tagged += "<Z S0 >" + longText;
    for (int i = 80; i < 140; ++i) tagged += "<Z S0 >line" + std::to_string(i);
    TOKWtesto* page = testkit::AddPage(site.set, tagged);
    Print({page});
    const int pages = testkit::PdfPages(Job());
    EXPECT_EQ(pages, 3);
    const auto words = PdfWords(Job());
    const testkit::PdfWord* first = FindWord(words, "block0");
    const testkit::PdfWord* last = FindWord(words, "block59");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->page, last->page);
    // No line is lost or printed twice.
    for (int i = 0; i < 140; ++i) {
        const QString name = "line" + QString::number(i);
        EXPECT_TRUE(FindWord(words, name)) << name.toStdString();
        EXPECT_FALSE(FindWord(words, name, 1)) << name.toStdString();
    }
    // Every sheet's text lies between the margins.
    for (const auto& w : words) {
        EXPECT_GE(w.yMin, MarginPt - 1);
        EXPECT_LE(w.yMax, 841.89 - MarginPt + 1);
    }
}

TEST_F(PrintTest, OneJobOrAJobPerPage) {
    std::vector<TOKWtesto*> pages;
    for (const char* t : {"<Z S0 >first", "<Z S0 >second", "<Z S0 >third"})
        pages.push_back(testkit::AddPage(site.set, t));
    Print(pages, true);
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(testkit::PdfPages(Job()), 3);
    const auto words = PdfWords(Job());
    ASSERT_TRUE(FindWord(words, "third"));
    EXPECT_EQ(FindWord(words, "third")->page, 3);
    // The later pages start at the top of their own sheet, as the first.
    EXPECT_NEAR(FindWord(words, "third")->yMin, FindWord(words, "first")->yMin, 0.5);

    testkit::FakePrinters others;
    setup = std::make_unique<TPageSetupDialog>();
    Print(pages, false);
    EXPECT_EQ(others.jobs.size(), 3u);
    for (const auto& job : others.jobs) EXPECT_EQ(testkit::PdfPages(job), 1);
}

TOKWoggetto* Table(TOKWset& set, int rows, int cols) {
    TOKWoggetto* table = testkit::Add(set, tabellaHtml, "table");
    TObjectRecord& r = table->Rec();
    r.Set<rec::table::Rows>(std::uint8_t(rows));
    r.Set<rec::table::Columns>(std::uint8_t(cols));
    r.Set<rec::table::WidthInPercent>(1);
    r.Set<rec::table::WidthPercent>(100);
    r.Set<rec::table::Padding>(0);
    r.Set<rec::table::Spacing>(0);
    r.Set<rec::table::Border>(0);
    return table;
}

std::string Ref(const TOKWoggetto* o) { return MakeRefTag(std::uint32_t(o->GetId())); }

TEST_F(PrintTest, TableColumnsOfPercentPixelsAndFreeWidth) {
    TOKWoggetto* table = Table(site.set, 1, 3);
    TObjectRecord& r = table->Rec();
    const int kinds[] = {0, 1, 2}, values[] = {50, 100, 0};
    for (int c = 0; c < 3; ++c) {
        r.SetByte(rec::table::WidthModesOffset + c, std::uint8_t(kinds[c]));
        r.SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * c, std::int16_t(values[c]));
    }
    TOKWtesto* page =
        testkit::AddPage(site.set, "<Z S0 l0 r0 >" + Ref(table) +
                                       "<Z S0 l0 >alpha<T><Z S0 l0 >beta<T><Z S0 l0 >gamma<T><Z S0 l0 >after");
    Print({page});
    const auto words = PdfWords(Job());
    const auto* alpha = FindWord(words, "alpha");
    const auto* beta = FindWord(words, "beta");
    const auto* gamma = FindWord(words, "gamma");
    ASSERT_TRUE(alpha && beta && gamma);
    // As the page shows it, in the printable width W = 451.28 pt (spacing
    // 0): column 2 is 100 pixels at 0.25 mm each = 25 mm = 70.87 pt, the
    // free column 3 as wide as its text, and the percent column 1 takes
    // what they leave: the table ends at the right margin.
    const double W = A4WidthPt - 2 * MarginPt;
    EXPECT_NEAR(alpha->xMin, MarginPt, 1.0);
    EXPECT_NEAR(gamma->xMin - beta->xMin, 25.0 / 25.4 * 72, 1.0);
    EXPECT_LE(gamma->xMax, MarginPt + W + 1.0);
    EXPECT_GT(gamma->xMax, MarginPt + W - 25.0);
    EXPECT_GT(FindWord(words, "after")->yMin, alpha->yMin + 8);
}

// A table from an HTML import (free columns, no widths given) prints as the
// page shows it: each column as wide as its text, every cell on the paper
// inside the margins, in one job or one per page; a table whose words are
// wider than the paper is printed with a word to the user.
TEST_F(PrintTest, ImportedTablePrintsAsThePageShowsItInsideTheMargins) {
    QTemporaryDir folder;
    const auto import = [&](const std::string& name, const std::string& html) {
        const std::string file = folder.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(file, std::ios::binary) << html;
        TOKWtoHtml importer;
        importer.SetLinkedOKWset(&site.set);
        TOKWtesto* page = dynamic_cast<TOKWtesto*>(site.set.GetObjectAt(testoHtml, importer.ImportHtmlFiles({file})));
        EXPECT_NE(page, nullptr) << name;
        return page;
    };
    TOKWtesto* three =
        import("three.htm", "<table border=1><tr><td>left</td><td>middle</td><td>right cell ZZEND</td></tr></table>");
    TOKWtesto* two = import("two.htm",
                            "<table border=1 width=\"100%\"><tr><td>first column of two</td>"
                            "<td>second column YYEND</td></tr></table>");
    ASSERT_TRUE(three && two);
    const double W = A4WidthPt - 2 * MarginPt;
    for (const bool oneJob : {true, false}) {
        SCOPED_TRACE(oneJob ? "Print all" : "Print");
        printers.jobs.clear();
        answers.messages.clear();
        Print({three, two}, oneJob);
        ASSERT_EQ(printers.jobs.size(), oneJob ? 1u : 2u);
        std::vector<testkit::PdfWord> words;
        for (const std::string& job : printers.jobs)
            for (const testkit::PdfWord& w : PdfWords(job)) words.push_back(w);
        for (const char* text : {"left", "middle", "right", "ZZEND", "first", "YYEND"}) {
            const testkit::PdfWord* word = FindWord(words, text);
            ASSERT_TRUE(word) << text;
            EXPECT_GE(word->xMin, MarginPt - 1.0) << text;
            EXPECT_LE(word->xMax, MarginPt + W + 1.0) << text;
        }
        // Natural widths, in the order of the page: nothing takes the rest.
        const testkit::PdfWord* left = FindWord(words, "left");
        const testkit::PdfWord* middle = FindWord(words, "middle");
        const testkit::PdfWord* right = FindWord(words, "right");
        EXPECT_LT(middle->xMin - left->xMax, 30.0);
        EXPECT_LT(right->xMin - middle->xMax, 30.0);
        EXPECT_TRUE(answers.messages.empty());
    }

    // A word wider than the paper cannot be made to fit: the user is told.
    TOKWtesto* wide = import("wide.htm", "<table><tr><td>" + std::string(300, 'W') + "</td></tr></table>");
    ASSERT_NE(wide, nullptr);
    answers.messages.clear();
    Print({wide});
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find("wider than the space between the margins"), std::string::npos);
}

// Tables longer than a sheet: every row on one sheet, once, the sheet ending
// between two rows; a row taller than a sheet split between its lines; the
// rows of a table in a cell alike.
TEST_F(PrintTest, ALongTablePrintsEachRowOnceAcrossSheets) {
    const std::string p = "<Z S0 l0 >";
    // 90 rows of two cells; the spacing between them 0 or 2 pixels.
    const auto rows = [&](const std::string& prefix, int count, int spacing) {
        TOKWoggetto* table = Table(site.set, count, 2);
        table->Rec().Set<rec::table::Spacing>(std::uint8_t(spacing));
        // Half the width each: the two cells' words stay apart.
        for (int c = 0; c < 2; ++c) {
            table->Rec().SetByte(rec::table::WidthModesOffset + c, 0);
            table->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * c, 50);
        }
        std::string tagged = "<Z S0 >" + Ref(table);
        for (int r = 0; r < count; ++r)
            tagged += p + prefix + "L" + std::to_string(r) + "<T>" + p + prefix + "R" + std::to_string(r) + "<T>";
        return tagged;
    };
    std::string tall;
    {
        TOKWoggetto* table = Table(site.set, 3, 1);
        tall = "<Z S0 >" + Ref(table) + p + "tallfirst<T>";
        for (int l = 0; l < 130; ++l) tall += p + "tall" + std::to_string(l);
        tall += "<T>" + p + "talllast<T>";
    }
    std::string nested;
    {
        TOKWoggetto* outer = Table(site.set, 1, 1);
        nested = "<Z S0 >" + Ref(outer) + p + "outerfirst" + rows("in", 80, 0) + "<T>";
    }
    struct Case {
        const char* name;
        std::string tagged;
        std::vector<std::string> words;
        bool insideMargins;
    } cases[] = {
        {"no spacing", rows("n", 90, 0), {}, true},
        {"spacing", rows("s", 90, 2), {}, true},
        {"a row taller than a sheet", tall, {"tallfirst", "talllast"}, false},
        {"a table in a cell", nested, {"outerfirst"}, true},
    };
    for (int r = 0; r < 90; ++r)
        for (const char* side : {"L", "R"}) {
            cases[0].words.push_back("n" + std::string(side) + std::to_string(r));
            cases[1].words.push_back("s" + std::string(side) + std::to_string(r));
            if (r < 80) cases[3].words.push_back("in" + std::string(side) + std::to_string(r));
        }
    for (int l = 0; l < 130; ++l) cases[2].words.push_back("tall" + std::to_string(l));
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        printers.jobs.clear();
        TOKWtesto* page = testkit::AddPage(site.set, c.tagged + "<Z S0 >afterword");
        Print({page});
        ASSERT_EQ(printers.jobs.size(), 1u);
        EXPECT_GE(testkit::PdfPages(Job()), 2);
        const auto words = PdfWords(Job());
        c.words.push_back("afterword");
        int lastPage = 0;
        for (const std::string& text : c.words) {
            const QString word = QString::fromStdString(text);
            const testkit::PdfWord* once = FindWord(words, word);
            ASSERT_TRUE(once) << text;
            EXPECT_FALSE(FindWord(words, word, 1)) << text << " printed twice";
            if (c.insideMargins) {
                EXPECT_GE(once->yMin, MarginPt - 1) << text;
                EXPECT_LE(once->yMax, 841.89 - MarginPt + 1) << text;
            }
            lastPage = std::max(lastPage, once->page);
        }
        EXPECT_EQ(FindWord(words, "afterword")->page, lastPage);
    }
}

// The words of every sheet of the jobs from `first` on, sheet after sheet as
// they came out, jobs in the order they were printed.
std::vector<QStringList> SheetWords(const std::vector<std::string>& jobs, std::size_t first) {
    std::vector<QStringList> sheets;
    for (std::size_t j = first; j < jobs.size(); ++j) {
        const std::size_t base = sheets.size();
        sheets.resize(base + std::size_t(std::max(0, testkit::PdfPages(jobs[j]))));
        for (const testkit::PdfWord& w : PdfWords(jobs[j]))
            if (w.page >= 1 && base + std::size_t(w.page) <= sheets.size())
                sheets[base + std::size_t(w.page) - 1] << w.text;
    }
    return sheets;
}

// A range of sheets chosen for a print: the sheets of the whole print that
// lie in it come out, each as it is in the whole print, with no sheet for
// the others; counted over all pages in one job and over the jobs of a job
// per page; a range beyond the last sheet prints nothing and says so.
TEST_F(PrintTest, ARangeOfSheetsPrintsThoseSheetsOfTheWholePrint) {
    TOKWoggetto* table = Table(site.set, 150, 1);
    std::string tagged = "<Z S0 >" + Ref(table);
    for (int r = 0; r < 150; ++r) tagged += "<Z S0 l0 >row" + std::to_string(r) + "<T>";
    const std::vector<TOKWtesto*> pages = {testkit::AddPage(site.set, "<Z S0 >first"),
                                           testkit::AddPage(site.set, tagged + "<Z S0 >after"),
                                           testkit::AddPage(site.set, "<Z S0 >third")};
    // Each print has a device of its own, whose first file is not there yet.
    const auto clear = [&] {
        for (const std::string& job : printers.jobs) QFile::remove(QString::fromStdString(job));
    };
    const auto print = [&](const std::string& printer, bool oneJob, TSheetRange range) {
        clear();
        TPrinterSettings settings = setup->Printer();
        settings.device = printer;
        settings.range = range;
        EXPECT_TRUE(setup->SelectPrinter(settings));
        TPrintRun run(*setup);
        Print(pages, oneJob);
        return run.Finish();
    };
    for (const bool oneJob : {true, false}) {
        const std::string printer = oneJob ? PdfPrinterName : "Office laser";
        SCOPED_TRACE(oneJob ? "one job into a PDF file" : "a job per page on paper");
        std::size_t first = printers.jobs.size();
        ASSERT_TRUE(print(printer, oneJob, {}));
        const std::vector<QStringList> whole = SheetWords(printers.jobs, first);
        const int last = int(whole.size());
        ASSERT_GE(last, 5);
        ASSERT_EQ(whole[0], QStringList{"first"});
        ASSERT_EQ(whole.back(), QStringList{"third"});
        const struct {
            TSheetRange range;
            int jobs;  // of a job per page
        } cases[] = {
            {{2, 3}, 1}, {{1, 1}, 1}, {{last, last}, 1}, {{3, last}, 2}, {{2, 0}, 2}, {{last + 1, last + 2}, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.range.from) + " to " + std::to_string(c.range.to));
            first = printers.jobs.size();
            answers.messages.clear();
            const int newPages = printers.newPages;
            const bool printed = print(printer, oneJob, c.range);
            const int to = c.range.to > 0 ? std::min(c.range.to, last) : last;
            const std::vector<QStringList> want(whole.begin() + std::min(c.range.from - 1, last), whole.begin() + to);
            EXPECT_EQ(SheetWords(printers.jobs, first), want);
            EXPECT_EQ(printers.jobs.size() - first, std::size_t(want.empty() ? 0 : oneJob ? 1 : c.jobs));
            // A new sheet only between two printed ones of a job.
            EXPECT_EQ(printers.newPages - newPages, int(want.size()) - int(printers.jobs.size() - first));
            EXPECT_EQ(printed, !want.empty());
            if (want.empty()) {
                ASSERT_EQ(answers.messages.size(), 1u);
                EXPECT_NE(answers.messages[0].find("Nothing was printed"), std::string::npos) << answers.messages[0];
            } else {
                EXPECT_TRUE(answers.messages.empty());
            }
        }
        // The range went with its print: the next prints every sheet.
        clear();
        first = printers.jobs.size();
        Print(pages, oneJob);
        EXPECT_EQ(SheetWords(printers.jobs, first), whole);
    }
}

TEST_F(PrintTest, NumberedListRestartsAfterAPlainParagraph) {
    TOKWtesto* page = testkit::AddPage(site.set, "<Z S0 N6 l48 >one<Z S0 N6 l48 >two<Z S0 >plain<Z S0 N6 l48 >again");
    Print({page});
    const QString text = testkit::Run("pdftotext", {"-layout", QString::fromStdString(Job()), "-"});
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QStringList trimmed;
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty()) trimmed << l.simplified();
    ASSERT_GE(trimmed.size(), 4);
    EXPECT_EQ(trimmed[0], "1. one");
    EXPECT_EQ(trimmed[1], "2. two");
    EXPECT_EQ(trimmed[2], "plain");
    EXPECT_EQ(trimmed[3], "1. again");
}

TEST_F(PrintTest, BulletsHeaderFooterAndFieldValues) {
    TOKWtesto* header = testkit::AddPage(site.set, "<Z S0 >HeaderLine");
    TOKWtesto* footer = testkit::AddPage(site.set, "<Z S0 >FooterLine");
    TOKWoggetto* field = testkit::Add(site.set, inputStat, "who");
    field->SetStatus(status::field::Edit);
    field->Rec().Set<rec::field::FieldSize>(20);
    field->SetAttribute("thevaluetoprint", "typed");
    TOKWtesto* page = testkit::AddPage(site.set, "<Z S0 N10 I20 l48 >bulleted<Z S0 >name " + Ref(field) + " end");
    page->Rec().Set<rec::page::HeaderPage>(header->Index());
    page->Rec().Set<rec::page::FooterPage>(footer->Index());
    Print({page});
    const QString text = testkit::Run("pdftotext", {"-layout", QString::fromStdString(Job()), "-"}).simplified();
    EXPECT_TRUE(text.startsWith("HeaderLine")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("FooterLine")) << text.toStdString();
    EXPECT_EQ(text.count("HeaderLine"), 1);
    EXPECT_TRUE(text.contains(QString(QChar(0x25C6)))) << text.toStdString();
    // The text of the bulleted line starts at left + first indent: 68 pixels.
    const auto words = PdfWords(Job());
    const testkit::PdfWord* bulleted = nullptr;
    for (const auto& w : words)
        if (w.text.endsWith("bulleted")) bulleted = &w;
    ASSERT_TRUE(bulleted);
    EXPECT_NEAR(bulleted->xMax - QFontMetricsF(QFont("Arial", 10)).horizontalAdvance("bulleted") * 72.0 / 96,
                MarginPt + 68 * 0.75, 3.0);
    EXPECT_TRUE(text.contains("typed")) << text.toStdString();
}

TEST_F(PrintTest, RunHeadWithoutASizeTakesTheParagraphFonts) {
    // The second run leaves out its size: it prints at the paragraph's 10
    // points, not at the 30 points of the run before it.
    TOKWtesto* page = testkit::AddPage(
        site.set, "<Z S0 s10 l0 >small <Y c000000 F\"Arial\" s30 y0 p0 >big <Y c000000 F\"Arial\" y0 p0 >again");
    Print({page});
    const auto words = PdfWords(Job());
    const auto* small = FindWord(words, "small");
    const auto* big = FindWord(words, "big");
    const auto* again = FindWord(words, "again");
    ASSERT_TRUE(small && big && again);
    EXPECT_NEAR(again->yMax - again->yMin, small->yMax - small->yMin, 0.5);
    EXPECT_GT(big->yMax - big->yMin, 2.5 * (small->yMax - small->yMin));
}

TEST_F(PrintTest, BorderTwoCellOnA4800DotPageHasANineDotOutline) {
    // 4,800 dots at 600 dots per inch: 8 inches of paper.
    TPrinterSettings paper = setup->Printer();
    paper.paperSize = 0;
    paper.paperWidth = 2032;
    paper.paperLength = 2794;
    ASSERT_TRUE(setup->SelectPrinter(paper));
    ASSERT_EQ(setup->Device()->PageWidth(), 4800);
    TOKWoggetto* table = Table(site.set, 1, 1);
    table->Rec().Set<rec::table::Border>(2);
    table->Rec().SetByte(rec::table::WidthModesOffset, 0);
    table->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset, 100);
    TOKWtesto* page = testkit::AddPage(site.set, "<Z S0 >" + Ref(table) + "<Z S0 >cell<T>");
    Print({page});
    const QImage image = testkit::PdfFirstPage(Job(), 600);
    ASSERT_FALSE(image.isNull());
    // Across the top rows of the cell: the first dark run is the outline.
    int found = -1;
    for (int row = 600; row < 1400 && found < 0; row += 7) {
        int x = 0;
        while (x < image.width() && qGray(image.pixel(x, row)) > 128) ++x;
        if (x >= image.width()) continue;
        int w = 0;
        while (x + w < image.width() && qGray(image.pixel(x + w, row)) <= 128) ++w;
        if (w > 3 && w < 30) found = w;
    }
    EXPECT_EQ(found, 9);
}

TEST_F(PrintTest, WidePictureShrinksToThePrintableWidth) {
    QTemporaryDir dir;
    const QString file = dir.filePath("wide.png");
    QImage wide(800, 100, QImage::Format_RGB32);
    wide.fill(Qt::black);
    ASSERT_TRUE(wide.save(file));
    TOKWoggetto* picture = testkit::Add(site.set, immagineNew, "wide");
    TObjectRecord& r = picture->Rec();
    r.Set<rec::pimg::MainPicture>(-1);
    r.Set<rec::pimg::NaturalWidth>(800);
    r.Set<rec::pimg::NaturalHeight>(100);
    r.Set<rec::pimg::Width>(800);
    r.Set<rec::pimg::Height>(100);
    picture->SetAttribute("externalfile", file.toStdString());
    TOKWtesto* page = testkit::AddPage(site.set, "<Z S0 l0 >" + Ref(picture));
    Print({page});
    const QImage image = testkit::PdfFirstPage(Job(), 72);
    ASSERT_FALSE(image.isNull());
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int yy = 0; yy < image.height(); ++yy)
        for (int xx = 0; xx < image.width(); ++xx)
            if (qGray(image.pixel(xx, yy)) < 60) {
                left = std::min(left, xx), right = std::max(right, xx);
                top = std::min(top, yy), bottom = std::max(bottom, yy);
            }
    // 800 pixels at 0.25 mm would be 200 mm; it prints 451 points wide and
    // keeps its proportions (8 : 1).
    EXPECT_NEAR(left, MarginPt, 2);
    EXPECT_NEAR(right - left + 1, A4WidthPt - 2 * MarginPt, 3);
    EXPECT_NEAR(bottom - top + 1, (A4WidthPt - 2 * MarginPt) / 8, 3);
}

TEST_F(PrintTest, DamagedInputsPrintWithoutCrash) {
    TOKWoggetto* zero = testkit::Add(site.set, immagineNew, "zero");
    zero->Rec().Set<rec::pimg::MainPicture>(-1);
    zero->Rec().Set<rec::pimg::NaturalWidth>(0);
    zero->Rec().Set<rec::pimg::NaturalHeight>(0);
    zero->Rec().Set<rec::pimg::Width>(40);
    zero->Rec().Set<rec::pimg::Height>(30);
    QTemporaryDir dir;
    const QString file = dir.filePath("p.png");
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    small.save(file);
    zero->SetAttribute("externalfile", file.toStdString());
    TOKWoggetto* missing = testkit::Add(site.set, immagineNew, "missing");
    missing->Rec().Set<rec::pimg::MainPicture>(-1);
    missing->SetAttribute("externalfile", "/dev/zero");
    const std::string texts[] = {
        "<Z S0 A3 >alone ",                  // one word and its blank, justified
        "<Z S0 A3 >" + Ref(zero) + " ",      // a picture alone, justified
        "<Z S0 >" + Ref(missing) + "x",      // a picture file that is no picture
        "<Z S0 s99999999999999 >truncated",  // a number without its blank
        "<Z S0 F\"open >x",                  // a name without its quote
        "<Z S0 ><$FF000099>x<$0",            // references to nothing, cut short
        "<Z S0 >&#9999999;&#;&",             // entities cut short
        "<Z S0 L-50 t-9999 >negative lengths",
    };
    for (const std::string& t : texts) {
        TOKWtesto* page = testkit::AddPage(site.set, t);
        EXPECT_NO_THROW(Print({page})) << t;
    }
    EXPECT_EQ(printers.jobs.size(), std::size(texts));
}

TEST_F(PrintTest, RiempiWithoutSetupOrPage) {
    TOKWpageP page;
    EXPECT_EQ(page.Riempi(nullptr, nullptr, true, true), nullptr);
    EXPECT_EQ(page.Riempi(nullptr, setup.get(), true, true), nullptr);
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[0], "pagesetupdialog=NIL");
    EXPECT_EQ(answers.messages[1], "Invalid use of TOKWpageP.Riempi");
    EXPECT_TRUE(printers.jobs.empty());
}

// A job goes into its file whole or not at all: a create, write, sync or
// rename that fails leaves the file printed before as it was with nothing
// beside it, says why, and the printer takes the next job.
TEST_F(PrintTest, AJobThatCannotBeWrittenLeavesTheEarlierFileAndSaysWhy) {
    TOKWtesto* earlier = testkit::AddPage(site.set, "<Z S0 >earlier");
    TOKWtesto* later = testkit::AddPage(site.set, "<Z S0 >later");
    Print({earlier});
    ASSERT_EQ(printers.jobs.size(), 1u);
    const std::string file = Job();
    const QDir folder(printers.dir.path());
    const struct {
        const char* step;
        int error;
        const char* reason;
    } cases[] = {{"create", EACCES, "Permission denied"},
                 {"write", ENOSPC, "No space left on device"},
                 {"sync", EIO, "Input/output error"},
                 {"rename", EROFS, "Read-only file system"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        setup = std::make_unique<TPageSetupDialog>();  // a new device writes the same file again
        SetFileStepSeam([&](const std::string& step, const std::string&) { return step == c.step ? c.error : 0; });
        std::string said;
        try {
            Print({later});
        } catch (const EPrinterFailure& failure) {
            said = failure.what();
        }
        SetFileStepSeam(nullptr);
        EXPECT_EQ(said, std::string(c.reason) + " writing " + file);
        EXPECT_FALSE(setup->Device()->Printing());
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(QString::fromStdString(file)).fileName()});
        const auto words = PdfWords(file);
        EXPECT_TRUE(FindWord(words, "earlier"));
        EXPECT_FALSE(FindWord(words, "later"));
        // The next job of the same printer goes into the file it names.
        Print({later});
        EXPECT_TRUE(FindWord(PdfWords(file), "later"));
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), 1);
        setup = std::make_unique<TPageSetupDialog>();
        Print({earlier});
    }
}

// A PDF printer without a chosen file writes into the documents folder, or
// into the home folder where there is none (the job used to fail there).
TEST(PdfPrinter, DefaultFileFallsBackToTheHomeFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    for (const bool withDocuments : {false, true}) {
        SCOPED_TRACE(withDocuments);
        if (withDocuments) ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
        TPrinterSettings settings;
        settings.device = PdfPrinterName;
        TPdfPrinter printer(settings);
        ASSERT_NO_THROW(printer.BeginDoc());
        printer.EndDoc();
        const QString expected =
            withDocuments ? home.filePath("Documents/tavora-print.pdf") : home.filePath("tavora-print.pdf");
        EXPECT_TRUE(QFileInfo(expected).isFile()) << expected.toStdString();
    }
    qputenv("HOME", oldHome);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QGuiApplication);
