// RTF as other programs write it: header groups and destinations, tables
// in groups and nested, Unicode, line ends, fields, lists, headings, and a
// document shaped like a word processor's, each checked as page text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "convert/uOKWrtfHeader.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"
#include "tests/convert/RtfImportKit.h"

namespace tavora {
namespace {

// The page text in short: "|" starts a paragraph, "/" ends a cell, "#" an
// object, "[" and "]" a link; other heads are dropped.
std::string Shape(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size();) {
        if (text[k] != '<') {
            out.push_back(text[k++]);
            continue;
        }
        const std::size_t end = text.find('>', k);
        const std::string tag = text.substr(k, end == std::string::npos ? std::string::npos : end - k + 1);
        if (tag.starts_with("<Z"))
            out += '|';
        else if (tag == "<T>")
            out += '/';
        else if (tag == "<%>")
            out += ']';
        else if (tag.starts_with("<$"))
            out += '#';
        k = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

struct RtfDocuments : testkit::RtfImportFixture {
    // One document imported as a file into one page.
    std::string Import(const std::string& rtf) {
        conv.ParagraphsPerPage = 1000;
        const std::int32_t page = conv.ImportRtfFiles({File("doc.rtf", rtf)}, false);
        return PageText(page);
    }
};

TEST_F(RtfDocuments, HeaderGroupsNeverReachThePage) {
    const std::string info = "{\\info{\\title My Title}{\\author Jane Roe}{\\operator Jane}}";
    struct Case {
        std::string rtf, shape;
    } cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}{\\stylesheet{\\s0 Normal;}}{\\info{\\author X}}\\pard Hello\\par}",
         "|Hello"},
        // Groups the header did not know stopped it before.
        {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;}{\\*\\defpap\\sa200}\\noqfpromote"
         "{\\stylesheet{\\s0 Normal;}}" +
             info + "\\pard Hello\\par}",
         "|Hello"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;}{\\mmathPr\\mmathFont34\\mbrkBin0}{\\stylesheet{\\s0 Normal;}}" +
             info + "Hello\\par}",
         "|Hello"},
        // A font table without a colour table.
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}}" + info + "Hello\\par}", "|Hello"},
        // More than seven header groups.
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;}{\\stylesheet{\\s0 "
         "Normal;}}{\\*\\listtable}{\\*\\listoverridetable}"
         "{\\*\\rsidtbl \\rsid1}{\\*\\generator Writer 1.0;}" +
             info +
             "{\\*\\xmlnstbl {\\xmlns1 x}}"
             "{\\*\\themedata 504b}{\\*\\colorschememapping 3c3f}{\\*\\latentstyles\\lsdstimax1{\\lsdlockedexcept "
             "Normal;}}"
             "\\pard Hello\\par}",
         "|Hello"},
        // Destinations in the body, starred or not.
        {"{\\rtf1 a\\par{\\stylesheet{\\s1 heading 1;}}{\\info{\\title T}}{\\themedata 0102}{\\datastore 0a}"
         "{\\listtable{\\list{\\listname Bullets;}}}{\\*\\anything words}b\\par}",
         "|a|b"},
        // Hidden text.
        {"{\\rtf1 a{\\v secret}b\\v hidden\\v0 c\\par}", "|abc"},
        {"{\\rtf1 a\\v x\\plain b\\par}", "|ab"},
        // Line ends: a backslash before one ends the paragraph, \line breaks it.
        {"{\\rtf1 a\\line b\\par}", "|a|b"},
        {"{\\rtf1\\ansi one\\\ntwo\\\r\nthree}", "|one|two|three"},
        // Control bytes never reach the text.
        {std::string("{\\rtf1 a\x01") + "b\\'0dc\\'00d\tz\\par}", "|abcd z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(Shape(Paste(c.rtf)), c.shape);
        EXPECT_EQ(Shape(Import(c.rtf)), c.shape);
    }
}

TEST_F(RtfDocuments, TablesWhereverTheyStand) {
    struct Case {
        std::string rtf, shape;
        std::vector<std::pair<int, int>> tables;  // rows, columns of each table made
        std::string pageShape = {};               // on a page, when it differs
    } cases[] = {
        // No font table before the first row.
        {"{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row\\pard After\\par}",
         "|#|A/|B/|After",
         {{1, 2}}},
        // Cells in groups, paragraphs ended inside them.
        {"{\\rtf1{\\trowd\\cellx2000\\cellx4000\\intbl{{\\intbl{\\pard A\\par}\\cell}{\\intbl{\\pard B\\par}\\cell}}"
         "\\intbl\\row}{\\trowd\\cellx2000\\cellx4000\\intbl{{\\intbl{\\pard C\\par}\\cell}{\\intbl{\\pard "
         "D\\par}\\cell}}"
         "\\intbl\\row}{\\pard After\\par}}",
         "|#|A/|B/|C/|D/|After",
         {{2, 2}}},
        // A nested table, its row defined after its cells; the fallback text dropped.
        {"{\\rtf1\\trowd\\cellx3000\\cellx6000\\pard\\intbl\\itap1 Out\\cell\\pard\\intbl\\itap2 In1\\nestcell "
         "In2\\nestcell"
         "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables fallback\\par}"
         "\\pard\\intbl\\itap1\\cell\\trowd\\cellx3000\\cellx6000\\row\\pard After\\par}",
         "|#|Out/|#|In1/|In2/|/|After",
         {{1, 2}, {1, 2}}},
        // \itap3 with one table open: the next level.
        {"{\\rtf1\\trowd\\cellx3000\\pard\\intbl\\itap3 X\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
         "\\pard\\intbl\\itap1\\cell\\row\\pard After\\par}",
         "|#|#|X/|/|After",
         {{1, 1}, {1, 1}}},
        // A table the document never ends: closed with all its cells.
        // (on a page a paragraph follows every table).
        {"{\\rtf1\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell}", "|#|A/|/", {{1, 2}}, "|#|A/|/|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        TPasteContent content;
        EXPECT_EQ(Shape(Paste(c.rtf, &content)), c.shape);
        ASSERT_EQ(content.Inline.size(), c.tables.size());
        for (std::size_t k = 0; k < c.tables.size(); ++k) {
            EXPECT_EQ(content.Inline[k].Object->Rec().Get<rec::table::Rows>(), c.tables[k].first) << k;
            EXPECT_EQ(content.Inline[k].Object->Rec().Get<rec::table::Columns>(), c.tables[k].second) << k;
        }
        EXPECT_EQ(Shape(Import(c.rtf)), c.pageShape.empty() ? c.shape : c.pageShape);
    }
}

TEST_F(RtfDocuments, WhatTheDocumentOpensWithIsTheBodys) {
    // A word processor writes a paragraph's leading blank as a group of its
    // own after a line end; the header took such a group as one showing
    // nothing, with the paragraph or row words before it.
    struct Case {
        std::string body, shape;
    } cases[] = {
        {"\\pard\\plain \\s0\\ql\\ltrpar{\n }{\\loch\nlead}\n\\par\\pard after\\par", "| lead|after"},
        {"{ }{\\loch\nlead}\\par", "| lead"},
        {"\\trowd\\cellx2000\\cellx4000\\pard\\plain \\s0\\intbl\\ql\\ltrpar{\n }{\\loch\na}\\cell"
         "\\pard\\plain \\s0\\intbl\\ql\\ltrpar{\n  }{\\loch\nb}\\cell\\row\\pard after\\par",
         "|#| a/|  b/|after"},
        // A group that shows nothing after the first row's words.
        {"\\trowd\\cellx2000\\pard\\intbl{\\b}A\\cell\\row\\pard after\\par", "|#|A/|after"},
    };
    for (const Case& c : cases) {
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + c.body + "}";
        SCOPED_TRACE(rtf);
        EXPECT_EQ(Shape(Paste(rtf)), c.shape);
        EXPECT_EQ(Shape(Import(rtf)), c.shape);
    }
}

TEST_F(RtfDocuments, UnicodeCharacters) {
    struct Case {
        int charset;  // of the document
        std::string rtf, shape;
        int unmapped;
    } cases[] = {
        {161, "{\\rtf1{\\uc1\\u945 a}\\par}", "|\xe1", 0},             // alpha in Greek
        {0, "{\\rtf1{\\uc1\\u945 a}\\par}", "|?", 1},                  // not in Western
        {0, "{\\rtf1\\uc0 caf\\u233 s\\par}", "|caf\xe9s", 0},         // no fallback
        {0, "{\\rtf1\\uc2 x\\u8364\\'80\\'80y\\par}", "|x\x80y", 0},   // two fallback characters
        {0, "{\\rtf1\\uc1 \\u-1279 ?b\\par}", "|?b", 1},               // negative: U+FB01
        {0, "{\\rtf1\\uc1 \\u55357 ?\\u56832 ?!\\par}", "|?!", 1},     // a surrogate pair, once
        {0, "{\\rtf1\\ansi\\ansicpg1251 \\'e9\\'41\\par}", "|?A", 1},  // a byte of another code page
        {204, "{\\rtf1\\ansi\\ansicpg1252 \\'e9\\par}", "|?", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        set.SetFontCharSet(c.charset);
        answers.messages.clear();
        EXPECT_EQ(Shape(Import(c.rtf)), c.shape);
        if (c.unmapped == 0) {
            EXPECT_TRUE(answers.messages.empty());
        } else {
            ASSERT_EQ(answers.messages.size(), 1u);
            EXPECT_EQ(answers.messages[0],
                      "1 character of the imported text is not in the document's character set "
                      "(code page " +
                          std::to_string(c.charset == 204 ? 1251 : 1252) + ") and was replaced by \"?\".");
        }
    }
    // Counted over the whole import, told once.
    set.SetFontCharSet(0);
    answers.messages.clear();
    Import("{\\rtf1 \\u945?\\u946?\\par\\u947?}");
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0],
              "3 characters of the imported text are not in the document's character set (code "
              "page 1252) and were replaced by \"?\".");
}

// The "\'hh" bytes are in the character set of the font they stand in, and
// a double-byte code page's lead byte and the byte after it are one
// character, whether written as "\'hh" or as the byte itself.
TEST_F(RtfDocuments, BytesInTheFontsCharacterSet) {
    const std::string fonts =
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset204 Times New Roman Cyr;}"
        "{\\f2\\fnil\\fcharset128 MS Mincho;}{\\f3\\fnil\\cpg1251 Code;}}";
    struct Case {
        int charset;  // of the document
        std::string rtf, shape;
        int unmapped;
    } cases[] = {
        // A Cyrillic font in a Western document, into a Cyrillic hypertext.
        {204, "{\\rtf1\\ansi\\ansicpg1252" + fonts + "\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\f0  ok\\par}",
         "|\xcf\xf0\xe8\xe2\xe5\xf2 ok", 0},
        {204, "{\\rtf1\\ansi\\ansicpg1252" + fonts + "{\\f3 \\'e4\\'e0}\\par}", "|\xe4\xe0", 0},
        // The font's group ends, the document's code page is back.
        {0, "{\\rtf1\\ansi\\ansicpg1252" + fonts + "{\\f1 \\'e4}\\'e4\\par}", "|?\xe4", 1},
        // Japanese: a character each pair, escaped, raw or split by a line end.
        {0, "{\\rtf1\\ansi\\ansicpg932" + fonts + "\\f2 \\'82\\'b1\\'83A\\'95\\'5c\\'82\r\n\\'f1 x\\par}", "|???? x",
         4},
        {0, "{\\rtf1\\ansi\\ansicpg932\\deff2" + fonts + "\\'93\\'fa end\\par}", "|? end", 1},
        // A lead byte without its second byte is no character.
        {0, "{\\rtf1\\ansi\\ansicpg932" + fonts + "{\\f2 \\'82}a\\par}", "|?a", 1},
        // Text that also gives the character says it once.
        {0, "{\\rtf1\\ansi\\ansicpg932\\uc2" + fonts + "\\f2 \\u12371\\'82\\'b1!\\par}", "|?!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        set.SetFontCharSet(c.charset);
        answers.messages.clear();
        EXPECT_EQ(Shape(Import(c.rtf)), c.shape);
        if (c.unmapped == 0) {
            EXPECT_TRUE(answers.messages.empty());
        } else {
            ASSERT_EQ(answers.messages.size(), 1u);
            EXPECT_EQ(answers.messages[0].substr(0, 2), std::to_string(c.unmapped) + " ");
        }
    }
}

TEST_F(RtfDocuments, FieldsListsAndHeadings) {
    const std::string text = Import(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}"
        "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 Heading 1;}{\\s2\\outlinelevel1\\i Sub;}}"
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}}"
        "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'01.;}}\\listid7}{\\list{\\listlevel\\levelnfc4}\\listid8}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}{\\listoverride\\listid8\\ls2}}"
        "\\pard\\s1 Title\\par\\pard\\s2 Part\\par\\pard\\outlinelevel2 Deep\\par"
        "\\pard\\ls1{\\listtext \\'b7\\tab}dot\\par\\pard\\ls1\\ilvl1{\\listtext 1.\\tab}one\\par"
        "\\pard\\ls2{\\listtext a.\\tab}alpha\\par\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}legacy\\par"
        "\\pard See {\\field{\\*\\fldinst HYPERLINK \"http://example.com/a?b=1&c=2\" \\\\o \"tip\"}"
        "{\\fldrslt {\\ul site}}} and {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}.\\par"
        // A link whose result is empty makes none.
        "\\pard {\\field{\\*\\fldinst{HYPERLINK \"#_name\"}}{\\fldrslt{\\ul\r\n\r\n}}}\r\nName\\par}");
    EXPECT_EQ(Shape(text), "|Title|Part|Deep|dot|one|a. alpha|legacy|See #site] and 7.|Name");
    // Headings by name in any case, by a style's outline level and by a
    // paragraph's, made when the hypertext has none.
    for (const auto& [level, word] : {std::pair{1, "Title"}, {2, "Part"}, {3, "Deep"}}) {
        TOKWoggetto* heading = set.GetStyleByName("heading " + std::to_string(level));
        ASSERT_NE(heading, nullptr) << level;
        EXPECT_NE(text.find("<Z S" + std::to_string(heading->Index()) + " "), std::string::npos) << level;
        EXPECT_NE(text.find(std::string(" >") + word), std::string::npos) << word;
    }
    EXPECT_EQ(set.GetStyleByName("heading 3")->Rec().Get<rec::style::StyleBits>() & 1, 1);
    // Lists: bullets, numbers, letters, the legacy numbering.
    const auto numbering = [&](const std::string& word) {
        const std::size_t at = text.find(word);
        const std::size_t head = text.rfind("<Z ", at);
        const std::string h = text.substr(head, text.find('>', head) - head);
        const std::size_t n = h.find(" N");
        return n == std::string::npos ? 0 : std::stoi(h.substr(n + 2));
    };
    EXPECT_EQ(numbering("dot"), 10);
    EXPECT_EQ(numbering("one"), 6);
    EXPECT_EQ(numbering("alpha"), 0);  // letters: the page numbers with digits
    EXPECT_EQ(numbering("legacy"), 6);
    EXPECT_EQ(numbering("See"), 0);
    // The link's address, once decoded.
    const std::size_t ref = text.find("<$");
    TTagInfo tag;
    ASSERT_TRUE(ParseRefTag(text, ref, tag));
    TOKWoggetto* link = set.GetObject(std::int32_t(tag.id));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Kind(), internetLink);
    EXPECT_EQ(link->Rec().GetStr<rec::link::Address>(), "http://example.com/a?b=1&c=2");
}

// The object each reference tag of a page text names, in order.
std::vector<TOKWoggetto*> Referenced(TOKWset& set, const std::string& text) {
    std::vector<TOKWoggetto*> objects;
    for (std::size_t at = text.find("<$"); at != std::string::npos; at = text.find("<$", at + 1)) {
        TTagInfo tag;
        if (ParseRefTag(text, at, tag)) objects.push_back(set.GetObject(std::int32_t(tag.id)));
    }
    return objects;
}

TEST_F(RtfDocuments, LinksToBookmarksJumpToTheirAnchors) {
    const std::string link = "{\\field{\\*\\fldinst HYPERLINK \\\\l \"b1\"}{\\fldrslt go}}";
    const std::string mark = "{\\*\\bkmkstart b1}Target{\\*\\bkmkend b1}";
    struct Case {
        std::string name, body;
        std::string shape;  // of the one page
    } cases[] = {
        {"bookmark after the link", link + "\\par " + mark + "\\par", "|#go]|#Target"},
        {"bookmark before the link", mark + "\\par " + link + "\\par", "|#Target|#go]"},
        {"switch as a control word", "{\\field{\\*\\fldinst HYPERLINK \\l \"b1\"}{\\fldrslt go}}\\par " + mark,
         "|#go]|#Target"},
        {"address that is only a place", "{\\field{\\*\\fldinst{HYPERLINK \"#b1\"}}{\\fldrslt go}}\\par " + mark,
         "|#go]|#Target"},
        {"bookmark on an empty paragraph", link + "\\par{\\*\\bkmkstart b1}{\\*\\bkmkend b1}\\par Next\\par",
         "|#go]|#|Next"},
        {"bookmark before the paragraph's style", link + "\\par{\\*\\bkmkstart b1}\\pard\\s1 Title\\par",
         "|#go]|#Title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Import("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}" + c.body + "}");
        EXPECT_EQ(Shape(text), c.shape);
        TOKWoggetto *jump = nullptr, *anchor = nullptr;
        for (TOKWoggetto* o : Referenced(set, text)) {
            ASSERT_NE(o, nullptr);
            if (o->Kind() == speclink) jump = o;
            if (o->Kind() == shortObj) anchor = o;
        }
        ASSERT_NE(jump, nullptr);
        ASSERT_NE(anchor, nullptr);
        EXPECT_EQ(anchor->Status(), 14);
        const TObjectRecord& r = jump->Rec();
        EXPECT_EQ(r.Get<rec::slink::Action>(), 1);
        EXPECT_EQ(r.Get<rec::slink::OpenMode>(), 6);  // inside the page itself
        EXPECT_EQ(r.Get<rec::slink::Target>(), -1);
        EXPECT_EQ(r.Get<rec::slink::Anchor>(), anchor->Rec().Get<rec::small::Reference>());
    }
    // A place no bookmark names: no link.
    for (const std::string& body : {link + "\\par", link + "{\\*\\bkmkstart b2}x\\par"}) {
        SCOPED_TRACE(body);
        const std::string text = Import("{\\rtf1 " + body + "}");
        EXPECT_EQ(Shape(text).find(']'), std::string::npos) << text;
        for (TOKWoggetto* o : Referenced(set, text)) EXPECT_NE(o ? o->Kind() : speclink, speclink);
    }
    // A place after an address stays part of the address.
    const std::string web = Import(
        "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://example.com/\" \\\\l \"top\"}"
        "{\\fldrslt site}}\\par}");
    const std::vector<TOKWoggetto*> refs = Referenced(set, web);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0]->Rec().GetStr<rec::link::Address>(), "http://example.com/#top");
}

TEST_F(RtfDocuments, LinksToBookmarksOnOtherPages) {
    // Split every two paragraphs: the link on the first page, the anchor on the third.
    conv.ParagraphsPerPage = 2;
    const std::int32_t before = Pages();
    conv.ImportRtfFiles({File("s.rtf",
                              "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\\\l \"far\"}{\\fldrslt go}}\\par "
                              "b\\par c\\par d\\par e\\par {\\*\\bkmkstart far}f\\par}")},
                        true);
    TOKWoggetto *jump = nullptr, *anchor = nullptr;
    std::int32_t anchorPage = -1;
    for (std::int32_t k = before; k < Pages(); ++k)
        for (TOKWoggetto* o : Referenced(set, PageText(k))) {
            if (o && o->Kind() == speclink) jump = o;
            if (o && o->Kind() == shortObj && o->Status() == status::small::Anchor) {
                anchor = o;
                anchorPage = k;
            }
        }
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(anchor, nullptr);
    EXPECT_NE(PageText(anchorPage).find(">f"), std::string::npos);
    EXPECT_EQ(jump->Rec().Get<rec::slink::OpenMode>(), 5);
    EXPECT_EQ(jump->Rec().Get<rec::slink::Target>(), set.GetObjectAt(testoHtml, anchorPage)->GetId());
    EXPECT_EQ(jump->Rec().Get<rec::slink::Anchor>(), anchor->Rec().Get<rec::small::Reference>());
    // The exported site: the link goes to the anchor on the other page.
    TOKWtoHtml html;
    html.SetLinkedOKWset(&set);
    const std::string out = dir.path().toStdString() + "/site";
    html.SetExportPath(out);
    std::vector<std::int32_t> all;
    for (std::int32_t k = before; k < Pages(); ++k) all.push_back(k);
    html.ExportPages(all);
    const auto read = [&](const std::string& href) {
        std::ifstream in(out + "/" + href, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // A jump to another page is a page link: it leads to the page's own
    // file, and no single-page copy of the page is written beside it.
    EXPECT_EQ(jump->Rec().Get<rec::slink::TargetKind>(), 1);
    const std::string target = html.PageHref(set.GetObjectAt(testoHtml, anchorPage), wmPage);
    EXPECT_FALSE(
        std::filesystem::exists(out + "/" + html.PageFileName(set.GetObjectAt(testoHtml, anchorPage), wmVariant)));
    const std::string name = "an" + std::to_string(anchor->Rec().Get<rec::small::Reference>());
    EXPECT_NE(read(target).find("<a name=\"" + name + "\">"), std::string::npos) << target;
    bool linked = false;
    for (std::int32_t k = before; k < Pages(); ++k)
        linked =
            linked ||
            read(html.PageHref(set.GetObjectAt(testoHtml, k), wmPage)).find("href=\"" + target + "#" + name + "\"") !=
                std::string::npos;
    EXPECT_TRUE(linked) << target;
}

// A word processor's table of contents: jumps to bookmarks at the headings,
// which the import cuts into pages under a contents page of its own. The
// exported site holds each page once, and every entry leads to its page.
TEST_F(RtfDocuments, TableOfContentsLeadsToThePagesThemselves) {
    CutAtHeadings(1);
    const std::int32_t before = Pages();
    const auto entry = [](const char* mark, const char* title) {
        return std::string("{\\field{\\*\\fldinst HYPERLINK \\\\l \"") + mark + "\"}{\\fldrslt " + title + "}}\\par ";
    };
    conv.ImportRtfFiles(
        {File("manual.rtf",
              std::string("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}"
                          "{\\field{\\*\\fldinst TOC \\\\o \"1-1\" \\\\h}{\\fldrslt ") +
                  entry("_Toc1", "Alpha") + entry("_Toc2", "Beta") +
                  "}}\\pard\\s1 {\\*\\bkmkstart _Toc1}Alpha{\\*\\bkmkend _Toc1}\\par\\pard\\s0 first\\par"
                  "\\pard\\s1 {\\*\\bkmkstart _Toc2}Beta{\\*\\bkmkend _Toc2}\\par\\pard\\s0 second\\par}")},
        true);
    ASSERT_GE(Pages(), before + 3);
    TOKWtoHtml html;
    html.SetLinkedOKWset(&set);
    const std::string out = dir.path().toStdString() + "/site";
    html.SetExportPath(out);
    std::vector<std::int32_t> all;
    for (std::int32_t k = before; k < Pages(); ++k) all.push_back(k);
    html.ExportPages(all);
    // Each page once: its own file, and no single-page copy beside it.
    std::set<std::string> pageFiles;
    std::string site;
    for (std::int32_t k : all) {
        TOKWoggetto* page = set.GetObjectAt(testoHtml, k);
        pageFiles.insert(html.PageHref(page, wmPage));
        EXPECT_FALSE(std::filesystem::exists(out + "/" + html.PageFileName(page, wmVariant))) << k;
        std::ifstream in(out + "/" + html.PageFileName(page, wmPage), std::ios::binary);
        site += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    int jumps = 0;
    for (std::size_t at = site.find("href=\""); at != std::string::npos; at = site.find("href=\"", at + 1)) {
        const std::string href = site.substr(at + 6, site.find('"', at + 6) - at - 6);
        if (href.find("#an") == std::string::npos || href.starts_with("#")) continue;
        ++jumps;
        EXPECT_TRUE(pageFiles.count(href.substr(0, href.find('#')))) << href;
    }
    EXPECT_GE(jumps, 2);
}

TEST_F(RtfDocuments, PastedLinks) {
    // The receiving page uses anchors 0 to 2: the pasted ones come after.
    conv.FirstPastedAnchor = 3;
    // A link entry: a web address, or "#n" for a jump to anchor n.
    struct Case {
        std::string rtf, shape;
        std::vector<std::string> links;
        std::vector<std::int32_t> anchors;  // numbers of the anchors made, in order
    } cases[] = {
        {"{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"http://example.com/\"}{\\fldrslt site}}.}",
         "|See #site].",
         {"http://example.com/"},
         {}},
        {"{\\rtf1 {\\*\\bkmkstart b1}A {\\field{\\*\\fldinst HYPERLINK \\\\l \"b1\"}{\\fldrslt go}}}",
         "|#A #go]",
         {"#3"},
         {3}},
        // A contents list before its headings; two links to one place share
        // their link, and a bookmark no link names makes no anchor.
        {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\l \"two\"}{\\fldrslt 2}}"
         "{\\field{\\*\\fldinst HYPERLINK \"#two\"}{\\fldrslt again}}\\par"
         "{\\*\\bkmkstart one}One\\par{\\*\\bkmkstart two}Two\\par}",
         "|#2]#again]|One|#Two",
         {"#3"},
         {3}},
        // No such bookmark: plain text, and the links after it keep theirs.
        {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\l \"none\"}{\\fldrslt a}} "
         "{\\field{\\*\\fldinst HYPERLINK \"http://x.example/\"}{\\fldrslt b}}"
         "{\\*\\bkmkstart c}{\\field{\\*\\fldinst HYPERLINK \\l \"c\"}{\\fldrslt c}}}",
         "|a #b]##c]",
         {"http://x.example/", "#3"},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        TPasteContent content;
        const std::string text = Paste(c.rtf, &content);
        EXPECT_EQ(Shape(text), c.shape);
        std::vector<std::string> links;
        for (const TPasteEntry& link : content.Links) {
            const TObjectRecord& r = link.Object->Rec();
            if (link.Object->Kind() == speclink) {
                // A jump within the page the text goes into.
                EXPECT_EQ(r.Get<rec::slink::Target>(), -1);
                EXPECT_EQ(r.Get<rec::slink::OpenMode>(), 6);
                links.push_back("#" + std::to_string(r.Get<rec::slink::Anchor>()));
            } else {
                EXPECT_EQ(link.Object->Kind(), internetLink);
                links.push_back(r.GetStr<rec::link::Address>());
            }
            // The text names each link by its entry's id.
            EXPECT_NE(text.find(MakeRefTag(std::uint32_t(link.Ref))), std::string::npos);
        }
        EXPECT_EQ(links, c.links);
        // The anchors the text shows (the paste leaves out any other object).
        std::set<std::uint32_t> shown;
        TTagScanner scan(text);
        for (TTagInfo tag; scan.NextRef(tag);)
            if (tag.Top() == 0xFF) shown.insert(tag.Low24());
        std::vector<std::int32_t> anchors;
        for (const TPasteEntry& object : content.Inline)
            if (object.Object->Kind() == shortObj && object.Object->Status() == status::small::Anchor &&
                shown.count(std::uint32_t(object.Ref)))
                anchors.push_back(object.Object->Rec().Get<rec::small::Reference>());
        EXPECT_EQ(anchors, c.anchors);
    }
}

TEST_F(RtfDocuments, LongLinkAddressesAreKeptWhole) {
    // Longer than a link record holds, and than the field's address once was cut to.
    const std::string address = "https://example.com/search?q=" + std::string(300, 'q') + "&page=2";
    const std::string rtf = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"" + address + "\"}{\\fldrslt go}}\\par}";
    const std::int32_t before = Pages();
    conv.ImportRtfFiles({File("long.rtf", rtf)}, true);
    ASSERT_GT(Pages(), before);
    std::vector<std::string> imported;
    for (TOKWoggetto* o : Referenced(set, PageText(before)))
        if (o && o->Kind() == internetLink) imported.push_back(o->GetName());
    EXPECT_EQ(imported, std::vector<std::string>{address});

    TPasteContent content;
    Paste(rtf, &content);
    ASSERT_EQ(content.Links.size(), 1u);
    EXPECT_EQ(content.Links[0].Object->GetName(), address);
}

TEST_F(RtfDocuments, HeadingBrokenByALineStartsOnePage) {
    CutAtHeadings(2);
    const std::int32_t before = Pages();
    conv.ImportRtfFiles({File("h.rtf",
                              "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}intro\\par"
                              "\\pard\\s1 Long\\line title\\par\\pard body\\par}")},
                        true);
    ASSERT_EQ(Pages(), before + 3);  // contents, intro, the heading with its body
    EXPECT_NE(Shape(PageText(before + 2)).find("|Long|title|body"), std::string::npos);
}

TEST_F(RtfDocuments, FootnotesAreParagraphsWithoutLineEnds) {
    const std::string text =
        Import("{\\rtf1 b\\chftn{\\footnote \\pard\\chftn  first}c\\chftn{\\footnote \\chftn  second}\\par}");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Shape(text), "|b1c2||1 first|2 second");
}

TEST_F(RtfDocuments, AFootnoteInACellIsNoTable) {
    // A converter marks every paragraph of a cell's group as in the table,
    // the paragraphs of a footnote standing in it too. The note is a
    // paragraph after the text; a table it defines itself stays a table.
    const struct {
        const char* note;
        const char* shape;
        int tables;
    } rows[] = {
        {"\\plain\\pard\\intbl {\\pard\\intbl \\ql Older versions may work.\\par}", "||1 Older versions may work.", 1},
        {"\\pard\\itap1 Older versions may work.\\par", "||1 Older versions may work.", 1},
        {"\\trowd\\cellx1000\\pard\\intbl N\\cell\\row", "||1 |#|N/|", 2},
    };
    // Tables made, and tables made and dropped again.
    const auto tables = [this] {
        std::pair<int, int> count;
        for (std::int32_t k = 0; k < set.Count(tabellaHtml); ++k)
            ++(set.GetObjectAt(tabellaHtml, k)->IsFree() ? count.second : count.first);
        return count;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const int before = tables().first;
        const std::string text =
            Import(std::string("{\\rtf1\\trowd\\trgaph120\\cellx2000\\cellx4000\\trkeep\\intbl{{\\pard\\intbl \\ql "
                               "Linux{\\super\\chftn}{\\*\\footnote\\chftn\\~") +
                   row.note + "}\\par}\\cell}{{\\pard\\intbl \\ql x64\\par}\\cell}\\intbl\\row}{\\pard After\\par}}");
        EXPECT_EQ(Shape(text), std::string("|#|Linux1/|x64/|After") + row.shape);
        EXPECT_EQ(text.find('\t'), std::string::npos);
        EXPECT_EQ(tables(), std::make_pair(before + row.tables, 0));
    }
}

TEST_F(RtfDocuments, WordProcessorDocument) {
    std::ifstream in(std::string(TAVORA_TEST_DATA) + "/rtfimport/report.rtf", std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(rtf.empty());
    answers.messages.clear();
    const std::string text = Import(rtf);
    EXPECT_EQ(Shape(text),
              "|Quarterly Report|Sales rose in the caf\xe9 and the \x93shop\x94 alike.|Costs fell by 3 % to 12\xa0\x80."
              "|First point|Second step|See #the full report]."
              "|#|Region/|Q1/|Q2/|North/|10/|12/|/|11/|13/|# Chart");
    EXPECT_TRUE(answers.messages.empty());  // every character has its byte
    // Nothing of the header, the info group, themes or list tables.
    for (const char* metadata : {"Jane", "Draft", "Example Ltd", "WordProcessor", "Normal;", "504b", "3c3f", "Bullets",
                                 "rsid", "Symbol", "1.", "\xb7", "schemas"}) {
        EXPECT_EQ(text.find(metadata), std::string::npos) << metadata;
    }
    // The table: three rows of three columns, the merged cell empty.
    std::vector<TOKWoggetto*> tables, pictures;
    for (std::size_t at = text.find("<$"); at != std::string::npos; at = text.find("<$", at + 1)) {
        TTagInfo tag;
        if (!ParseRefTag(text, at, tag)) continue;
        TOKWoggetto* object = set.GetObject(std::int32_t(tag.id));
        if (object && object->Kind() == tabellaHtml) tables.push_back(object);
        if (object && object->Kind() == immagineNew) pictures.push_back(object);
    }
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->Rec().Get<rec::table::Rows>(), 3);
    EXPECT_EQ(tables[0]->Rec().Get<rec::table::Columns>(), 3);
    // The picture from the PNG, not the metafile stand-in.
    ASSERT_EQ(pictures.size(), 1u);
    TOKWoggetto* image = set.GetObjectAt(immagine, pictures[0]->Rec().Get<rec::pimg::MainPicture>());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Rec().Get<rec::image::Width>(), 2);
    // The heading paragraph uses the hypertext's heading style.
    TOKWoggetto* heading = set.GetStyleByName("heading 1");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(text.rfind("<Z S" + std::to_string(heading->Index()) + " ", 0), 0u) << text.substr(0, 40);
}

std::string DataFile(const std::string& name) {
    std::ifstream in(std::string(TAVORA_TEST_DATA) + "/rtfimport/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The numbering of the paragraph head before `word`; -1 without one.
int NumberingBefore(const std::string& text, const std::string& word) {
    const std::size_t at = text.find(word);
    const std::size_t head = text.rfind("<Z ", at);
    if (at == std::string::npos || head == std::string::npos) return -1;
    const std::string h = text.substr(head, text.find('>', head) - head);
    const std::size_t n = h.find(" N");
    return n == std::string::npos ? 0 : std::stoi(h.substr(n + 2));
}

// A page from a word processor: line ends after the words before each run,
// lists nested, a table with merged cells, a picture whose data lines end
// with LF alone.
TEST_F(RtfDocuments, WriterDocument) {
    const std::string rtf = DataFile("writer-notes.rtf");
    ASSERT_FALSE(rtf.empty());
    const std::string text = Import(rtf);
    EXPECT_EQ(Shape(text),
              "|Quarterly notes|This covers bold and italic words, from 1990\x96"
              "2024 \x97 Jackie said an em\x97 dash."
              "|First item|1. Sub one|2. Sub two|2. Second item|3. Third item|Apples|Pears|Green pears"
              "|#|Region/|Q1/|Q2/|North/|10/|12/|South all year/|/|11/|Total/|46/|/"
              "|A logo: # and a screen: |The end of the notes.");
    // The list keeps the page's numbering where it shows the same number.
    EXPECT_EQ(NumberingBefore(text, "First item"), 6);
    EXPECT_EQ(NumberingBefore(text, "Sub one"), 0);
    EXPECT_EQ(NumberingBefore(text, "Third item"), 0);
    for (const char* bullet : {"Apples", "Pears", "Green pears"}) EXPECT_EQ(NumberingBefore(text, bullet), 10);
    // One table of three columns at the first row's boundaries.
    std::vector<TOKWoggetto*> tables, pictures;
    for (TOKWoggetto* o : Referenced(set, text)) {
        ASSERT_NE(o, nullptr);
        if (o->Kind() == tabellaHtml) tables.push_back(o);
        if (o->Kind() == immagineNew) pictures.push_back(o);
    }
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->Rec().Get<rec::table::Rows>(), 4);
    EXPECT_EQ(tables[0]->Rec().Get<rec::table::Columns>(), 3);
    int widths = 0;
    for (std::size_t k = 0; k < 3; ++k)
        widths += tables[0]->Rec().At<std::int16_t>(rec::table::ColumnWidthsOffset + k * 2);
    EXPECT_EQ(widths, RtfTwipsToPx(1876));
    // The picture itself, not the stand-in for one that could not be read.
    ASSERT_EQ(pictures.size(), 1u);
    TOKWoggetto* image = set.GetObjectAt(immagine, pictures[0]->Rec().Get<rec::pimg::MainPicture>());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Rec().Get<rec::image::Width>(), 6);
    EXPECT_EQ(image->Rec().Get<rec::image::Height>(), 4);
}

// Every dash as the document converter writes it: \uN and "-" as fallback.
TEST_F(RtfDocuments, DashesWithAMinusAsFallback) {
    EXPECT_EQ(Shape(Import(DataFile("pandoc-dashes.rtf"))),
              "|From 1990\x96"
              "2024 the era ran.|An em\x97 dash, and \x97 Jackie said so."
              "|This covers bold and italic words.");
}

TEST_F(RtfDocuments, ListNumbersAsTheDocumentShowsThem) {
    struct Case {
        std::string name, body, shape;
        std::vector<int> numbering;  // of each paragraph
    } cases[] = {
        // Old-style numbering: the number before each paragraph and the
        // paragraph's own numbering group.
        {"old-style numbers",
         "{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}"
         "\\fi-360\\li720 one\\par{\\pntext\\f0 2.\\tab}two\\par\\pard after\\par",
         "|one|two|after",
         {6, 6, 0}},
        {"old-style bullets",
         "{\\pntext\\f1\\'b7\\tab}\\pard{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li720 dot\\par",
         "|dot",
         {10}},
        // The numbering group before the paragraph's reset: the numbers and
        // bullets before each paragraph still make it a list item.
        {"numbering reset after its group",
         "{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}\\pard\\fi-360\\li720 dot\\par"
         "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}\\pard one\\par{\\pntext 2.\\tab}\\pard two\\par",
         "|dot|one|two",
         {10, 6, 6}},
        // A list that starts at 3: the number is text.
        {"numbers from 3",
         "{\\pntext 3.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart3}c\\par{\\pntext 4.\\tab}d\\par",
         "|3. c|4. d",
         {0, 0}},
        // Letters: the page numbers with digits only.
        {"letters", "{\\listtext a)\\tab}{\\*\\pn\\pnlvlbody\\pnlcltr}x\\par", "|a) x", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Import("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}" + c.body + "}");
        EXPECT_EQ(Shape(text), c.shape);
        std::vector<int> numbering;
        for (std::size_t at = text.find("<Z "); at != std::string::npos; at = text.find("<Z ", at + 1)) {
            const std::string h = text.substr(at, text.find('>', at) - at);
            const std::size_t n = h.find(" N");
            numbering.push_back(n == std::string::npos ? 0 : std::stoi(h.substr(n + 2)));
        }
        EXPECT_EQ(numbering, c.numbering);
    }
}

}  // namespace
}  // namespace tavora
