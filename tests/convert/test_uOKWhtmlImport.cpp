#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "convert/uOKWhtmlImport.h"
#include "convert/uOKWhtmlSource.h"
#include "foundation/TextConvert.h"
#include "foundation/u3Units.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/ImportTestKit.h"
#include "tests/convert/SiteFixture.h"

namespace tavora {
namespace {

using testkit::TSite;
namespace st = rec::style;
namespace fs = std::filesystem;

const std::string RunHead = "<Y c000000 F\"Arial\" s10 y0 p0 >";  // the run head of the first state
const std::string Para = "<Z S0 A0 >" + RunHead;

using testkit::Translate;

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string PageText(TOKWset& set, std::int32_t index) {
    const std::string& bytes = set.GetObjectAt(testoHtml, index)->MainBlock()->Bytes();
    return bytes.substr(0, bytes.find('\0'));
}

// ---- the links an import shares ----------------------------------------------------

TEST(HtmlImportLinkTable, FindsEveryAddressListedAsTheTableGrows) {
    THtmlLinkTable table;
    EXPECT_EQ(table.Find("a.htm"), -1);
    // Short addresses and ones too long to be kept inside a string.
    const auto address = [](int i) {
        return (i % 3 ? std::string("p") : std::string("http://example.com/a/long/path/")) + std::to_string(i);
    };
    const auto id = [](int i) { return MakeObjectId(internetLink, i); };
    for (int i = 0; i < 1000; ++i) table.Put(address(i), id(i), false);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(table.Find(address(i)), id(i)) << address(i);
    EXPECT_EQ(table.Find(address(1000)), -1);
    table.Put(address(7), id(8), false);
    EXPECT_EQ(table.Find(address(7)), id(7));  // the first listed stays
    table.Put(address(7), id(8), true);
    EXPECT_EQ(table.Find(address(7)), id(8));
    table.Clear();
    EXPECT_EQ(table.Find(address(7)), -1);
}

// ---- attributes --------------------------------------------------------------------

TEST(HtmlImportLexer, Attributes) {
    struct Row {
        std::string tag, name, value;
    } rows[] = {
        {"<a href = 'x.htm'>", "HREF", "x.htm"},
        {"<a title=\"it's mine\">", "TITLE", "it's mine"},
        {"<input type=checkbox checked>", "CHECKED", ""},
        {"<td width=50%>", "WIDTH", "50%"},
        {"<img Src=\"p.gif\">", "src", "p.gif"},
        {"<img\nsrc=\"p.gif\"\nalt=x>", "ALT", "x"},
        {"<a title=\"a>b\" alt = 'c>d'>", "ALT", "c>d"},  // a ">" in a quoted value ends no tag
        {"<a href=one.htm HREF=two.htm>", "Href", "one.htm"},
    };
    for (const Row& row : rows) {
        THtmlAttrList list;
        const std::size_t end = ScanTagAttributes(row.tag, 1, list);
        EXPECT_EQ(end, row.tag.rfind('>')) << row.tag;
        EXPECT_TRUE(list.Has(row.name)) << row.tag;
        EXPECT_EQ(list.Get(row.name), row.value) << row.tag;
    }
    THtmlAttrList list;
    EXPECT_EQ(ScanTagAttributes("<a href=x", 1, list), 1u);  // no ">": the position given back
    EXPECT_TRUE(list.Names.empty());

    ScanTagAttributes("<font color=#FF0000 face=\"Verdana, Arial\" size=abc x=blue y=red big=99999999999>", 1, list);
    EXPECT_EQ(list.GetColor("color", 7), 0x0000FFu);
    EXPECT_EQ(list.GetColor("x", 7), 7u);
    EXPECT_EQ(list.GetColor("y", 7), 0u);
    EXPECT_EQ(list.GetColor("none", 7), 7u);
    std::string face;
    ASSERT_TRUE(list.GetFontFace("FACE", face));
    EXPECT_EQ(face, "Verdana");
    EXPECT_EQ(list.GetInt("size", 3), 3);
    EXPECT_EQ(list.GetInt("big", 3), INT_MAX);  // clamped, not wrapped
}

// ---- CSS ---------------------------------------------------------------------------

TEST(HtmlImportLexer, CssValues) {
    ASSERT_EQ(ScreenPixelsPerInch, 96);
    EXPECT_EQ(CssFontSize("10.5pt"), 10);
    EXPECT_EQ(CssFontSize("12pt"), 12);
    EXPECT_EQ(CssFontSize("12px"), 10);
    EXPECT_EQ(CssFontSize("1.2em"), 10);
    EXPECT_EQ(CssFontSize("999999999999pt"), 32767);
    EXPECT_EQ(CssLength(""), 0);
    EXPECT_EQ(CssLength("12px"), 12);
    EXPECT_EQ(CssLength("1in"), 96);
    EXPECT_EQ(CssLength("2cm"), 76);  // 75.6 pixels, rounded
    EXPECT_EQ(CssLength("5"), 19);    // a bare number is millimetres: 18.9
    EXPECT_EQ(CssLength("auto"), 4);  // anything unreadable is 1 mm: 3.8
    EXPECT_EQ(CssLength("99999in"), 32767);

    THt2State s;
    s.Reset();
    ParseStyleAttribute("COLOR: #00FF00; Font-Weight: Bold", s, false);
    EXPECT_EQ(s.Get<st::Color>(), 0x00FF00u);
    EXPECT_EQ(s.Get<st::StyleBits>() & 1, 1);
    ParseStyleAttribute("color: green; font-family: \"Times New Roman\"; text-align: center; list-style-type: disc", s,
                        false);
    EXPECT_EQ(s.Get<st::Color>(), 0x00FF00u);
    EXPECT_EQ(s.FontFace(), "times new roman");
    EXPECT_EQ(s.Get<st::Alignment>(), 2);
    EXPECT_EQ(s.Numbering, 10);
    ParseStyleAttribute("font-size: 14pt; color: #0000ff; text-decoration: line-through; margin-left: 2cm", s, true);
    EXPECT_EQ(s.Get<st::LinkSize>(), 14);
    EXPECT_EQ(s.Get<st::LinkColor>(), 0xFF0000u);
    EXPECT_EQ(s.Get<st::LinkStyle>() & 12, 8);
    EXPECT_EQ(s.Get<st::LeftIndent>(), 10);  // link declarations only
}

TEST(HtmlImportLexer, StyleSheets) {
    QTemporaryDir dir;
    const std::string css = dir.path().toStdString() + "/s.css";
    Write(css,
          "/* Tamberlo Ondix CSS */\n"
          "/* Title */\n"
          "div.first {\n font-size: 14pt;\n}\n"
          "div.second {\n font-size: 19pt;\n}\n"
          "a.second {\n color: #00ff00;\n}\n"
          "div.oneline { font-size: 27pt }\n"  // swallows up to the next line with "}"
          "div.swallowed {\n font-size: 8pt;\n}\n");
    TSite site;
    THtmlImport imp(site.set);
    imp.Start("", css, "");
    imp.ParseStyleSheet(css);
    ASSERT_EQ(imp.ClassList.size(), 3u);
    imp.ClassList.insert(imp.ClassList.begin(), {"", nullptr});
    EXPECT_EQ(imp.ClassList[1].second->GetName(), "Title");
    EXPECT_EQ(imp.ClassList[1].second->Rec().Get<st::Size>(), 14);
    EXPECT_NE(imp.ClassList[2].second->GetName(), "Title");  // made unique
    EXPECT_EQ(imp.ClassList[2].second->Rec().Get<st::Size>(), 19);
    EXPECT_EQ(imp.ClassList[2].second->Rec().Get<st::LinkColor>(), 0x00FF00u);
    EXPECT_EQ(imp.ClassList[3].first, "oneline");
    // "}" on the rule line does not end it: the next rule is swallowed.
    EXPECT_EQ(imp.ClassList[3].second->Rec().Get<st::Size>(), 27);

    // A rule before any comment is named after its class.
    const std::string plain = dir.path().toStdString() + "/plain.css";
    Write(plain, "/* Tamberlo Ondix CSS */\ndiv.Plain {\n color: #ff0000;\n}\n");
    imp.ClassList.clear();
    imp.ParseStyleSheet(plain);
    ASSERT_EQ(imp.ClassList.size(), 1u);
    EXPECT_EQ(imp.ClassList[0].first, "plain");
    EXPECT_EQ(imp.ClassList[0].second->GetName(), "plain");
    EXPECT_TRUE(imp.ClassList[0].second->Registered());

    // The same rule again takes the style it made, registering none.
    const std::int32_t styles = site.set.CountUsed(stileParagrafo);
    imp.ClassList.clear();
    imp.ParseStyleSheet(plain);
    EXPECT_EQ(site.set.CountUsed(stileParagrafo), styles);

    // A DIV of a class takes the style; its STYLE items go into the head.
    const std::string out = Translate(site.set, "", "", nullptr, &imp);
    (void)out;
    imp.Start("<div class=FIRST style=\"text-align: right; margin-top: 12px\">x", css, "");
    imp.ClassList.emplace_back("first", site.set.GetStyleByName("Title"));
    while (!imp.Done()) imp.TranslateHtmlToken();
    const std::string index = std::to_string(site.set.GetStyleByName("Title")->Index());
    EXPECT_EQ(imp.Out, "<Z S" + index + " A1 t12 >x");
    // An LI under a style sheet is no bullet.
    imp.Start("<li>x", css, "");
    imp.ClassList.emplace_back("first", site.set.GetStyleByName("Title"));
    while (!imp.Done()) imp.TranslateHtmlToken();
    EXPECT_EQ(imp.Out.find("N10"), std::string::npos);
}

// ---- the translator ----------------------------------------------------------------------

TEST(HtmlImportTranslator, Text) {
    TSite site;
    const std::string para4000 = [&] {
        const std::string text(4000, 'x');
        const std::string out = Translate(site.set, text);
        return out;
    }();
    EXPECT_EQ(para4000,
              "<Z S0 >" + std::string(1801, 'x') + Para + std::string(1801, 'x') + Para + std::string(398, 'x'));
    struct Row {
        std::string source, expected;
    } rows[] = {
        {"Hello", "<Z S0 >Hello"},
        {"", "<Z S0 >"},
        {"<title>T</title>x", "<Z S0 >x"},  // the title, not text of the page
        {"a  b\r\nc", "<Z S0 >a b c"},
        {"<pre>a  b\nc</pre>", Para + "<Y c000000 F\"Courier New\" s8 y0 p0 >a  b<Z S0 A0 >" +
                                   "<Y c000000 F\"Courier New\" s8 y0 p0 >c" + RunHead + Para},
        {"<html>\n<head></head>\n\n<body>\n<p>x", Para + "x"},  // no blank paragraph before the first text
        {"a<p>b", "<Z S0 >a" + Para + Para + "b"},
        {"<p>b", Para + "b"},
        {"x&nbsp;&nbsp;&nbsp;y", "<Z S0 >x \xA0 y"},
        {"&nbsp;&nbsp;&nbsp;", "<Z S0 >\xA0\xA0\xA0"},
        {"&lt;b&gt;x&amp;", "<Z S0 >&lt;b&gt;x&#38;"},
        {"&unknown;", "<Z S0 >&#38;unknown;"},  // no reference: the "&" is text
        {"<h7>T</h7>", Para + "<Y c000000 F\"Arial\" s12 y0 p0 >T" + RunHead + Para},
        {"<b>b</b><i>i</i>",
         "<Z S0 ><Y c000000 F\"Arial\" s10 y1 p0 >b" + RunHead + "<Y c000000 F\"Arial\" s10 y2 p0 >i" + RunHead},
        {"<li>one", "<Z S0 A0 N10 I-38 l48 >" + RunHead + "one"},  // the bullet hangs in 10 mm past the style's 10 px
        {"<p align=center>c", "<Z S0 A2 >" + RunHead + "c"},
        {"<font color=#FF0000 face='Courier\"x' size=5>r", "<Z S0 ><Y cFF0000 F\"Courierx\" s19 y0 p0 >r"},
        {"<!-- <b>hidden</b> -->v", "<Z S0 ><$0b000000>v"},          // an annotation, none of its markup
        {"<script>if (a<b) x();</script>v", "<Z S0 ><$0b000001>v"},  // an HTML code object
        {"a<b", "<Z S0 >a"},                                         // a tag without ">" ends the file
    };
    for (const Row& row : rows) EXPECT_EQ(Translate(site.set, row.source), row.expected) << row.source;
}

TEST(HtmlImportTranslator, LineBreaksTabsAndZeroBytes) {
    TSite site;
    const std::string Courier = "<Y c000000 F\"Courier New\" s8 y0 p0 >";
    struct Row {
        std::string source, expected;
    } rows[] = {
        // Every form of BR ends the line.
        {"a<br>b", "<Z S0 >a" + Para + "b"},
        {"a<br/>b", "<Z S0 >a" + Para + "b"},
        {"a<br />b", "<Z S0 >a" + Para + "b"},
        {"a<BR>b", "<Z S0 >a" + Para + "b"},
        {"a<Br/>b<hr/>c", "<Z S0 >a" + Para + "b" + Para + "c"},
        // A tab in preformatted text fills up to the next stop of 8 columns.
        {"<pre>2\t\t\tCARD16\t\tMAJOR</pre>",
         Para + Courier + "2" + std::string(23, ' ') + "CARD16" + std::string(10, ' ') + "MAJOR" + RunHead + Para},
        {"<pre>1234567\tx\n12345678\ty</pre>",
         Para + Courier + "1234567 x<Z S0 A0 >" + Courier + "12345678" + std::string(8, ' ') + "y" + RunHead + Para},
        // Elsewhere a tab is white space.
        {"a\tb", "<Z S0 >a b"},
        // A zero byte ends nothing.
        {std::string("b\0c\0\0d", 6), "<Z S0 >bcd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(Translate(site.set, row.source), row.expected);
    }
}

// A "<" or ">" that makes no tag is text, as browsers show it; markup that
// browsers drop (an end tag without a name, a comment) is dropped up to its
// own end and no further.
TEST(HtmlImportTranslator, MarkupCharactersThatMakeNoTagAreText) {
    struct Row {
        std::string source, expected;
    } rows[] = {
        {"zpipe < foo.txt > foo.txt.z", "<Z S0 >zpipe &lt; foo.txt &gt; foo.txt.z"},
        {"a<3 b<=c", "<Z S0 >a&lt;3 b&lt;=c"},
        {"a <\xE9> b", "<Z S0 >a &lt;\xE9&gt; b"},
        {"end <", "<Z S0 >end &lt;"},
        {"end </", "<Z S0 >end &lt;/"},
        {"a </> b", "<Z S0 >a b"},          // no name: nothing
        {"a </ x> b", "<Z S0 >a b"},        // a bogus comment
        {"<!-->v", "<Z S0 ><$0b000000>v"},  // empty comments end where they begin
        {"<!--->v", "<Z S0 ><$0b000000>v"},
        {"<!-- a --!>v -->w", "<Z S0 ><$0b000000>v --&gt;w"},
        {"a\rb\fc", "<Z S0 >a b c"},  // a CR alone ends a line; a form feed is white space
        // A ">" inside a quoted value ends no tag; a quote that never closes
        // leaves the tag to its first ">".
        {"<b title=\"1 > 0\">x</b>", "<Z S0 ><Y c000000 F\"Arial\" s10 y1 p0 >x" + RunHead},
        {"<p title=\"a>b", Para + "b"},
    };
    for (const Row& row : rows) {
        TSite site;
        EXPECT_EQ(Translate(site.set, row.source), row.expected) << row.source;
    }

    // The head: a title and a comment that hold ">" or "<".
    TSite site;
    THtmlImport imp(site.set);
    Translate(site.set, "<head><title>a < b</title><!-- x > y --><meta name=a content=b></head>z", "", nullptr, &imp);
    EXPECT_EQ(imp.Title, "a < b");
    EXPECT_EQ(imp.HeadText, "<!-- x > y -->\r\n<meta name=a content=b>\r\n");
    EXPECT_EQ(imp.Out, "<Z S0 >z");

    // The readers of content: options, text areas, maps and embedded media.
    TSite objects;
    const std::string text = Translate(objects.set,
                                       "<select><option>a < b<option>c</select><textarea>if a < b</textarea>"
                                       "<textarea name=t>in <b>area</b> x<y</textarea><p>X</p>"
                                       "<embed>x < y</embed>after");
    std::vector<TOKWoggetto*> fields;
    for (std::int32_t i = 0; i < objects.set.Count(inputStat); ++i)
        fields.push_back(objects.set.GetObjectAt(inputStat, i));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0]->MainBlock()->Bytes(), "a < b\n\n\nc\n\n\n");
    EXPECT_EQ(fields[1]->MainBlock()->Bytes(), "if a < b\r\n");
    // What seems to open a tag inside an area ends with the area.
    EXPECT_EQ(fields[2]->MainBlock()->Bytes(), "in area x\r\n");
    EXPECT_NE(text.find("X"), std::string::npos) << text;
    ASSERT_EQ(objects.set.Count(multiMedia), 1);
    EXPECT_EQ(objects.set.GetObjectAt(multiMedia, 0)->SecondBlock()->Bytes(), std::string(4, '\0') + "x < y");
    THtmlImport mapped(objects.set);
    Translate(objects.set, "<map name=m>1 < 2<area href=x.htm coords=1,2,30,40></map>", "", nullptr, &mapped);
    ASSERT_EQ(mapped.ImageMaps.size(), 1u);
    std::int32_t link = -1;
    std::memcpy(&link, mapped.ImageMaps[0].second.data(), 4);
    EXPECT_NE(link, -1);  // the area after the "<" was read
    EXPECT_NE(text.find("after"), std::string::npos);
}

TEST(HtmlImportTranslator, CharacterReferences) {
    TSite site;
    struct Row {
        std::string source, expected;
    } rows[] = {
        {"a&mdash;b&hellip;&rsquo;&euro;&eacute;",
         "<Z S0 >a\x97"
         "b\x85\x92\x80\xE9"},
        {"&#8212;&#x2026;&#X2019;&#233;&#150;", "<Z S0 >\x97\x85\x92\xE9\x96"},  // 150: the dash 1252 has there
        {"&copy 2024 &notit; &amp", "<Z S0 >\xA9 2024 \xACit; &#38;"},           // bare old forms
        {"&#0;&#xD800;&#99999999;", "<Z S0 >???"},
        {"&#;&#x;& b", "<Z S0 >&#38;#;&#38;#x;&#38; b"},
        {"&lt;&LT;&gt;&quot;", "<Z S0 >&lt;&lt;&gt;\""},
        {"&alpha;&#x1F600;", "<Z S0 >??"},  // not in code page 1252
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(Translate(site.set, row.source), row.expected);
    }
    THtmlImport imp(site.set);
    Translate(site.set, "<head><title>Caf&eacute; &mdash; &alpha;</title></head>&alpha;&beta;x", "", nullptr, &imp);
    EXPECT_EQ(imp.Title, "Caf\xE9 \x97 ?");
    EXPECT_EQ(imp.Unmapped, 3);

    // Attribute values too; a bare name before "=" in a value is no reference.
    THtmlAttrList list;
    ScanTagAttributes("<a href=\"x?a=1&amp;b=2&copy=3&lang;\" title='&quot;A&quot; &amp B'>", 1, list);
    imp.DecodeAttributeValues(list);
    EXPECT_EQ(list.Get("HREF"), "x?a=1&b=2&copy=3?");
    EXPECT_EQ(list.Get("TITLE"), "\"A\" & B");
}

TEST(HtmlImportTranslator, ListsHeadingsAndRunStyles) {
    TSite site;
    const std::string Strike = "<Y c000000 F\"Arial\" s10 y8 p0 >";
    struct Row {
        std::string source, expected;
    } rows[] = {
        {"<s>a</s><strike>b</strike><del>c</del>",
         "<Z S0 >" + Strike + "a" + RunHead + Strike + "b" + RunHead + Strike + "c" + RunHead},
        {"<u>u</u>", "<Z S0 ><Y c000000 F\"Arial\" s10 y4 p0 >u" + RunHead},
        {"<ol><li>one<li>two</ol>x",
         Para + "<Z S0 A0 N6 I-38 l48 >" + RunHead + "one<Z S0 A0 N6 I-38 l48 >" + RunHead + "two" + Para + "x"},
        // A list inside another stands a step further in.
        {"<ul><li>a<ol><li>b</ol><li>c</ul>", Para + "<Z S0 A0 N10 I-38 l48 >" + RunHead + "a" + Para +
                                                  "<Z S0 A0 N6 I-38 l86 >" + RunHead + "b" + Para +
                                                  "<Z S0 A0 N10 I-38 l48 >" + RunHead + "c" + Para},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(Translate(site.set, row.source), row.expected);
    }

    // Headings take the heading styles, made once when missing; the
    // paragraph after one has the style of the one before.
    const std::int32_t styles = site.set.CountUsed(stileParagrafo);
    const std::string text = Translate(site.set, "<h1>Top</h1>x<h2 align=center>Sub</h2><h1>Again</h1>");
    // The translation makes the style its expected text names: it runs first.
    const std::string small = Translate(site.set, "<h6><small>s</small></h6>");
    ASSERT_NE(site.set.GetStyleByName("heading 6"), nullptr);
    EXPECT_EQ(
        small,
        "<Z S" + std::to_string(site.set.GetStyleByName("heading 6")->Index()) +
            " A0 ><Y c000000 F\"Arial\" s8 y1 p0 ><Y c000000 F\"Arial\" s8 y1 p0 >s<Y c000000 F\"Arial\" s8 y1 p0 >" +
            RunHead + Para);
    ASSERT_EQ(site.set.CountUsed(stileParagrafo), styles + 3);
    TOKWoggetto* h1 = site.set.GetStyleByName("heading 1");
    TOKWoggetto* h2 = site.set.GetStyleByName("heading 2");
    ASSERT_TRUE(h1 && h2);
    EXPECT_EQ(h1->Rec().Get<st::Size>(), 27);
    EXPECT_EQ(h2->Rec().Get<st::Size>(), 19);
    EXPECT_EQ(h1->Rec().Get<st::StyleBits>() & 1, 1);
    const std::string n1 = std::to_string(h1->Index()), n2 = std::to_string(h2->Index());
    const std::string head1 = "<Y c000000 F\"Arial\" s27 y1 p0 >", head2 = "<Y c000000 F\"Arial\" s19 y1 p0 >";
    EXPECT_EQ(text, "<Z S" + n1 + " A0 >" + head1 + "Top" + RunHead + Para + "x<Z S" + n2 + " A2 >" + head2 + "Sub" +
                        RunHead + Para + "<Z S" + n1 + " A0 >" + head1 + "Again" + RunHead + Para);
}

TEST(HtmlImportTranslator, HeadAndBody) {
    TSite site;
    THtmlImport imp(site.set);
    Translate(site.set,
              "<html><head><title>A &amp; B\n</title>"
              "<meta name=Keywords content=\"one, two;;three\">"
              "<meta name=generator content=x><meta http-equiv=refresh content=5>"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><meta charset=utf-8>"
              "<script>var a=1;</script><meta name=\"title\" content=\"A\">"
              "<!--pageOndix=\"1;x.okw\"--><!-- ver3.0 --><meta name=author content=me>"
              "<script>OndixF_open();</script></head>"
              "<body bgcolor=red text=#00FF00 link=blue>x&nbsp;&nbsp;</body>",
              "", nullptr, &imp);
    EXPECT_EQ(imp.Title, "A & B");
    EXPECT_EQ(imp.Keywords, (std::vector<std::string>{"one", "two", "three"}));
    // The character set is the export's to declare; the title meta tag and
    // what follows the marker of a page the export wrote are its own too.
    EXPECT_EQ(imp.HeadText, "<meta http-equiv=refresh content=5>\r\n<script>var a=1;</script>\r\n");
    EXPECT_TRUE(imp.PageMarker);
    EXPECT_EQ(imp.BackColor, 0u);
    EXPECT_EQ(imp.TextColor, 0x00FF00u);
    EXPECT_EQ(imp.LinkColor, 255u);
    EXPECT_FALSE(imp.VisitedColor);
    Translate(site.set, "<body bgcolor=blue>", "", nullptr, &imp);
    EXPECT_EQ(imp.BackColor, 0xFFFFFFu);
}

// Elements whose content a browser reads as text and not as markup: a
// title (the page's title, tags and all, whether the page has a head or
// not), a style sheet and a script (nothing of them on the page, no tag in
// them read).
TEST(HtmlImportTranslator, TitlesStylesAndScriptsHoldNoTags) {
    struct Row {
        std::string source, title, text;
        std::string head = "";
    } rows[] = {
        {"<title>T1 a &lt; b <img src=x.gif></title>x", "T1 a < b <img src=x.gif>", "<Z S0 >x"},
        {"<html><title>One</title><body><title>Two</title>x", "One", "<Z S0 >x"},
        {"<head><title><link rel=stylesheet href=s.css><body></title></head>x",
         "<link rel=stylesheet href=s.css><body>", "<Z S0 >x"},
        {"<title>runs to the end <p>x", "runs to the end <p>x", "<Z S0 >"},
        {"a<style>p { color: red } <b>x</b></style>b", "", "<Z S0 >ab"},
        {"<head><style><title>no</title></style></head>x", "", "<Z S0 >x"},
        {"<head><script>w('<title>no</title><link rel=stylesheet href=s.css>')</script></head>x", "", "<Z S0 >x",
         "<script>w('<title>no</title><link rel=stylesheet href=s.css>')</script>\r\n"},
    };
    for (const Row& row : rows) {
        TSite site;
        THtmlImport imp(site.set);
        EXPECT_EQ(Translate(site.set, row.source, "", nullptr, &imp), row.text) << row.source;
        EXPECT_EQ(imp.Title, row.title) << row.source;
        EXPECT_EQ(imp.HeadText, row.head) << row.source;
        EXPECT_TRUE(imp.ClassList.empty()) << row.source;
    }
}

TEST(HtmlImportTranslator, DeepNestingIsBounded) {
    TSite site;
    THtmlImport imp(site.set);
    std::string source;
    for (int i = 0; i < 20000; ++i) source += "<b><sub>";
    Translate(site.set, source + "x", "", nullptr, &imp);
    EXPECT_LE(imp.States().SavedCount(), MaxImportStateDepth);
}

// ---- the charset rule -------------------------------------------------------------------

TEST(HtmlImportCharset, Rows) {
    const std::string meta1250 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">";
    struct Row {
        std::string raw;
        int codePage;
        std::string expected;
    } rows[] = {
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         1252, "caf\xE9"},                                                                 // UTF-8 with BOM
        {"<meta charset=\"utf-8\">caf\xC3\xA9", 1252, "<meta charset=\"utf-8\">caf\xE9"},  // UTF-8 by META
        {"caf\xC3\xA9", 1252, "caf\xE9"},                      // nothing declared, valid UTF-8
        {"l\xE8ve caf\xC3\xA9", 1252, "l\xE8ve caf\xC3\xA9"},  // nothing declared, no UTF-8
        {"<meta charset=iso-8859-1>\xC3\xA9", 1252, "<meta charset=iso-8859-1>\xC3\xA9"},  // declared wins
        {"\xEF\xBB\xBF<meta charset=windows-1250>\xC3\xA9", 1252,
         "<meta charset=windows-1250>\xE9"},  // the mark wins over the declaration
        {std::string("\xFF\xFE"
                     "c\0\xE9\0\x2C\x20",
                     8),
         1252, "c\xE9?"},                                   // UTF-16LE, U+202C unmappable
        {meta1250 + "\x8A", 1250, meta1250 + "\x8A"},       // same code page: bytes kept
        {meta1250 + "\x8A\xE8", 1252, meta1250 + "\x8A?"},  // S caron kept, c caron not
        {"\xEF\xBB\xBF\xE2\x82\xAC", 1250, "\x80"},         // euro into 1250
        // A page in bytes that calls itself UTF-16 is read as UTF-8, as
        // browsers read it; "utf-32" is no label of theirs: the page reads
        // as if it declared nothing.
        {"<meta charset=utf-16>caf\xC3\xA9", 1252, "<meta charset=utf-16>caf\xE9"},
        {"<meta charset=utf-32>caf\xC3\xA9", 1252, "<meta charset=utf-32>caf\xE9"},
        {"<meta charset=utf-32>caf\xE9", 1252, "<meta charset=utf-32>caf\xE9"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HtmlSourceToCodePage(row.raw, row.codePage), row.expected) << row.raw;
        // Handing the bytes over gives the same text and counts the same.
        int viewed = 0, taken = 0;
        (void)HtmlSourceToCodePage(std::string_view(row.raw), row.codePage, viewed);
        EXPECT_EQ(HtmlSourceToCodePage(std::string(row.raw), row.codePage, taken), row.expected) << row.raw;
        EXPECT_EQ(taken, viewed) << row.raw;
    }
}

// Where a page names its set, found as browsers find it.
TEST(HtmlImportCharset, FoundAsBrowsersFindIt) {
    const std::string longHead = "<head><title>t</title>" + std::string(1500, ' ') + "<!-- " + std::string(600, '-') +
                                 " --><meta name=description content=\"a > b\">";
    using S = THtmlCharsetSource;
    const struct Row {
        std::string raw;
        int encoding;
        std::string name;
        S source;
        std::string unknown;
    } rows[] = {
        // A long head: the meta past the first 1,024 bytes counts.
        {longHead + "<meta charset=koi8-r></head>\xF2", heNamed, "KOI8-R", S::Meta, ""},
        // A meta in a comment does not count, the one after it does.
        {"<!-- <meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\"> -->"
         "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\xE0",
         1251, "", S::Meta, ""},
        // "<!-->" is a whole comment.
        {"<!--><meta charset=koi8-r>\xE0", heNamed, "KOI8-R", S::Meta, ""},
        // Inside another tag's attribute a meta is text.
        {"<img alt=\"<meta charset=koi8-r>\"><meta charset=iso-8859-2>\xE0", heNamed, "ISO-8859-2", S::Meta, ""},
        // A content without http-equiv declares nothing.
        {"<meta content=\"text/html; charset=koi8-r\">\xE0", heNone, "", S::Guessed, ""},
        {"<meta http-equiv=\"content-type\" content='text/html;charset = \"KOI8_R\"'>\xE0", heNamed, "KOI8-R", S::Meta,
         ""},
        // In the body a meta counts within the first 1,024 bytes, as in a
        // browser's prescan, and no further.
        {"<html><body><meta charset=koi8-r>\xE0", heNamed, "KOI8-R", S::Meta, ""},
        {"<body><p>" + std::string(900, 'x') + "<meta charset=koi8-r>\xE0", heNamed, "KOI8-R", S::Meta, ""},
        {"<body><p>" + std::string(1100, 'x') + "<meta charset=koi8-r>\xE0", heNone, "", S::Guessed, ""},
        // The XML declaration, when no meta names a set.
        {"<?xml version=\"1.0\" encoding=\"EUC-JP\"?><html>\xA4\xA2", heNamed, "EUC-JP", S::XmlDeclaration, ""},
        {"<?xml version='1.0' encoding='iso-8859-2'?><meta charset=koi8-r>\xE0", heNamed, "KOI8-R", S::Meta, ""},
        {"<p><?xml version=\"1.0\" encoding=\"EUC-JP\"?>\xA4\xA2", heNone, "", S::Guessed, ""},
        // Labels as browsers read them.
        {"<meta charset=\" Latin1 \">\x93", 1252, "", S::Meta, ""},
        {"<meta charset=cp819>\x93", 1252, "", S::Meta, ""},
        {"<meta charset=unicode-1-1-utf-8>\xC3\xA9", heUtf8, "", S::Meta, ""},
        {"<meta charset=x-user-defined>\xE9", 1252, "", S::Meta, ""},
        {"<meta charset=korean>\xB0\xA1", heNamed, "EUC-KR", S::Meta, ""},
        // A label no browser knows is named, and a later known one counts.
        {"<meta charset=utf-7>+ADw-b+AD4-\xE9", heNone, "", S::Guessed, "utf-7"},
        {"<meta charset=utf-7><meta charset=x-mac-cyrillic>\xE9", heNamed, "x-mac-cyrillic", S::Meta, "utf-7"},
        {"<meta charset=iso-2022-kr>\x0E\x21\xE9", heNone, "", S::Guessed, "iso-2022-kr"},
        // Nothing declared.
        {"<p>plain</p>", heNone, "", S::Ascii, ""},
        {"<p>caf\xC3\xA9</p>", heUtf8, "", S::Guessed, ""},
        {"\xEF\xBB\xBF<meta charset=koi8-r>", heUtf8, "", S::Mark, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw.substr(row.raw.size() > 200 ? row.raw.size() - 80 : 0));
        const THtmlCharset found = FindHtmlCharset(row.raw);
        EXPECT_EQ(found.encoding, row.encoding);
        EXPECT_EQ(found.name, row.name);
        EXPECT_EQ(int(found.source), int(row.source));
        EXPECT_EQ(found.unknown, row.unknown);
    }
}

// The labels browsers know, each to the set they read it as, and each set
// one the system's converter reads (but the one browsers refuse).
TEST(HtmlImportCharset, TheLabelTableOfBrowsers) {
    const std::pair<const char*, const char*> rows[] = {
        {"x-mac-cyrillic", "x-mac-cyrillic"},
        {"koi8_r", "KOI8-R"},
        {"l9", "ISO-8859-15"},
        {"gb_2312-80", "GBK"},
        {"korean", "EUC-KR"},
        {"windows-949", "EUC-KR"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"cp819", "windows-1252"},
        {"IBM819", "windows-1252"},
        {"sun_eu_greek", "ISO-8859-7"},
        {"dos-874", "windows-874"},
        {"ms932", "Shift_JIS"},
        {"iso-2022-kr", "replacement"},
        {"utf-7", ""},
        {"x-no-such-set", ""},
        {"utf-8//IGNORE", ""},
    };
    for (const auto& [label, encoding] : rows) EXPECT_EQ(EncodingOfLabel(label), encoding) << label;
    const std::vector<std::string_view> labels = CharsetLabels();
    EXPECT_EQ(std::set<std::string_view>(labels.begin(), labels.end()).size(), labels.size());  // no label twice
    for (const std::string_view label : labels) {
        const std::string encoding = EncodingOfLabel(label);
        EXPECT_FALSE(encoding.empty()) << label;
        TCharsetDecoder decoder(label);
        EXPECT_EQ(decoder.Known(), encoding != "replacement" && encoding != "x-user-defined") << label;
    }
}

// Pages in those sets come in as browsers show them.
TEST(HtmlImportCharset, PagesReadAsBrowsersReadThem) {
    const struct Row {
        std::string raw;
        int codePage;
        std::string expected;
    } rows[] = {
        // cp819 is windows-1252 to browsers: the quotes and the euro stay.
        {"<meta charset=cp819>\x93\x80\x94", 1252, "<meta charset=cp819>\x93\x80\x94"},
        // The XML declaration's set: o double acute, not o tilde.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><p>\xF5</p>", 1250,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><p>\xF5</p>"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><p>\xF5</p>", 1252,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><p>?</p>"},
        // UTF-7 is no set to browsers: its "+ADw-" stays text, no markup.
        {"<meta charset=utf-7>+ADw-img src=x+AD4-", 1252, "<meta charset=utf-7>+ADw-img src=x+AD4-"},
        // A meta past a long head.
        {"<head>" + std::string(1100, ' ') + "<meta charset=koi8-r>\xF2", 1251,
         "<head>" + std::string(1100, ' ') + "<meta charset=koi8-r>\xD0"},
    };
    for (const Row& row : rows) EXPECT_EQ(HtmlSourceToCodePage(row.raw, row.codePage), row.expected) << row.raw;
}

// A page that needs no conversion is taken over as it was read, not copied:
// the import of a large page holds one buffer of it, not two.
TEST(HtmlImportCharset, PageInTheCodePageIsTakenOver) {
    std::string raw = "<p>" + std::string(100000, 'x') + "</p>";
    const char* bytes = raw.data();
    int unmapped = 0;
    const std::string page = HtmlSourceToCodePage(std::move(raw), 1252, unmapped);
    EXPECT_EQ(page.data(), bytes);
    EXPECT_EQ(page.size(), 100007u);
    EXPECT_EQ(unmapped, 0);
}

// ---- the driver ----------------------------------------------------------------------------

TEST(HtmlImportDriver, PagesProgressAndSecondBlock) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Write(root + "/One.htm",
          "<html><head><title>First</title><meta name=keywords content=k1></head>"
          "<body bgcolor=#102030>one</body>");
    Write(root + "/three.htm", "");
    TSite site;
    std::vector<std::tuple<int, int, int>> progress;
    site.html.OnExpProgress = [&](TOKWconv&, int pag, int tot, int phase) { progress.emplace_back(pag, tot, phase); };
    const std::int32_t before = site.set.Count(testoHtml);
    const std::int32_t first =
        site.html.ImportFiles({root + "/one.htm", root + "/missing.htm", root + "/three.htm"}, false);
    EXPECT_EQ(site.set.Count(testoHtml), before + 2);
    EXPECT_EQ(first, before);
    EXPECT_EQ(progress, (std::vector<std::tuple<int, int, int>>{{0, 3, 1}, {2, 3, 1}}));
    EXPECT_EQ(PageText(site.set, first), "<Z S0 >one");
    EXPECT_EQ(PageText(site.set, first + 1), "<Z S0 >");
    TOKWoggetto* page = site.set.GetObjectAt(testoHtml, first);
    EXPECT_EQ(page->Rec().GetStr<rec::page::Title>(), "First");
    EXPECT_EQ(page->Rec().Get<rec::page::BackColor>(), 0x302010u);
    const std::string name = root + "/one.htm";  // as the list holds it
    std::string expected(8, '\0');
    const std::int32_t n = static_cast<std::int32_t>(name.size() + 4), len = static_cast<std::int32_t>(name.size());
    std::memcpy(expected.data(), &n, 4);
    std::memcpy(expected.data() + 4, &len, 4);
    expected += name + " ";
    EXPECT_EQ(page->SecondBlock()->Bytes(), expected);
    EXPECT_EQ(site.html.ImportFiles({root + "/missing.htm"}, false), 0);
}

TEST(HtmlImportDriver, CharsetAndNamedFiles) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Write(root + "/cz.htm", "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1250\">\x8A\xE8");
    Write(root + "/utf8.htm",
          "\xEF\xBB\xBF"
          "caf\xC3\xA9 \xC5\xA0");
    fs::copy_file(std::string(TAVORA_TEST_DATA) + "/../../foundation/data/pictures/" + "tiny.gif",
                  root + "/my pic.gif");
    Write(root + "/pic.htm", "<body background=\"My%20Pic.GIF\">x");
    TSite cz;
    cz.set.SetFontCharSet(238);  // a 1250 document
    const std::int32_t a = cz.html.ImportFiles({root + "/cz.htm", root + "/utf8.htm"}, false);
    EXPECT_EQ(PageText(cz.set, a), "<Z S0 >\x8A\xE8");          // kept byte for byte
    EXPECT_EQ(PageText(cz.set, a + 1), "<Z S0 >caf\xE9 \x8A");  // UTF-8 into 1250
    TSite west;
    const std::int32_t b = west.html.ImportFiles({root + "/cz.htm", root + "/utf8.htm", root + "/pic.htm"}, false);
    EXPECT_EQ(PageText(west.set, b), "<Z S0 >\x8A?");  // c caron is not in 1252
    EXPECT_EQ(PageText(west.set, b + 1), "<Z S0 >caf\xE9 \x8A");
    const std::int32_t image = west.set.GetObjectAt(testoHtml, b + 2)->Rec().Get<rec::page::BackImage>();
    ASSERT_GE(image, 0);  // percent-decoded, found ignoring case
    EXPECT_TRUE(west.set.GetObjectAt(immagine, image));

    // Files are named as the page wrote them, whatever letters the
    // hypertext's code page lacks: each of these is found, and the one
    // outside is asked about and named by its own letters.
    const std::string photo = "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE";        // Cyrillic "foto"
    const std::string yellow = "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD";  // Czech, t and c with carons
    const std::string pictures = root + "/names/obr\xC3\xA1zky";
    Write(root + "/names/" + photo + ".gif", testkit::TinyGif());
    Write(pictures + "/" + yellow + ".gif", testkit::TinyGif() + "y");
    Write(root + "/names/" + photo + "2.gif", testkit::TinyGif() + "2");
    Write(root + "/" + photo + "/out.gif", testkit::TinyGif() + "o");
    const std::string names = root + "/names/names.htm";
    Write(names, "<meta charset=utf-8><img src=\"" + photo + ".gif\" alt=A><img src='obr\xC3\xA1zky/" + yellow +
                     ".gif' alt=B><img src=\"&#x444;&#x43E;&#x442;&#x43E;2.gif\" alt=C>"
                     "<img src=\"../" +
                     photo + "/out.gif\" alt=D>");
    TSite letters;
    EXPECT_EQ(letters.html.FilesOutside({names}), std::vector<std::string>{root + "/" + photo + "/out.gif"});
    letters.html.AllowedFolders = {root};
    testkit::ScriptedAnswers quiet;
    SetMessageResponder(&quiet);
    const std::int32_t n = letters.html.ImportFiles({names}, false);
    SetMessageResponder(nullptr);
    EXPECT_TRUE(letters.html.LeftOutFiles.empty()) << letters.html.LeftOutFiles.front().value;
    EXPECT_EQ(PageText(letters.set, n).find_first_of("ABCD"), std::string::npos) << PageText(letters.set, n);
}

// Pages in character sets other than UTF and the Windows code pages come
// into the hypertext's code page as characters, not as their bytes; what the
// code page cannot hold is counted, and a set that cannot be read is named.
TEST(HtmlImportDriver, PagesInOtherCharacterSets) {
    const std::string russian = "\xF2\xD5\xCB\xCF\xD7\xCF\xC4\xD3\xD4\xD7\xCF";  // KOI8-R
    const std::string czech = "u\xBEivatel P\xF8\xEDli\xB9";                     // ISO-8859-2
    const std::string lost1252 =
        " characters of the imported text are not in the document's character set (code page 1252) and were "
        "replaced by \"?\".";
    struct Row {
        std::string charset, bytes;
        int fontCharset;  // the hypertext's
        std::string text, message;
    } rows[] = {
        {"koi8-r", russian, 204, "\xD0\xF3\xEA\xEE\xE2\xEE\xE4\xF1\xF2\xE2\xEE", ""},
        {"KOI8-R", russian, 0, "???????????", "11" + lost1252},
        {"iso-8859-2", czech, 238, "u\x9Eivatel P\xF8\xEDli\x9A", ""},
        // Shift_JIS as pages mean it: the backslash and the tilde stay.
        {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA C:\\tmp ~a", 0, "??? C:\\tmp ~a", "3" + lost1252},
        {"x-no-such-set", "caf\xE9", 0, "caf\xE9",
         "The character set \"x-no-such-set\" of PAGE cannot be converted: its text was read as bytes of the "
         "document's code page 1252 and may be wrong."},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        const std::string page = dir.path().toStdString() + "/page.htm";
        Write(page, "<meta http-equiv=Content-Type content=\"text/html; charset=" + row.charset + "\">" + row.bytes);
        TSite site;
        if (row.fontCharset) site.set.SetFontCharSet(row.fontCharset);
        testkit::ScriptedAnswers answers;
        SetMessageResponder(&answers);
        const std::int32_t first = site.html.ImportFiles({page}, false);
        SetMessageResponder(nullptr);
        EXPECT_EQ(PageText(site.set, first), "<Z S0 >" + row.text) << row.charset;
        std::string message = row.message;
        if (const std::size_t at = message.find("PAGE"); at != std::string::npos) message.replace(at, 4, page);
        EXPECT_EQ(answers.messages, message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message})
            << row.charset;
    }
}

TEST(HtmlImportDriver, UndeclaredUtf8AndLostCharactersSaidOnce) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Write(root + "/plain.htm",
          "<p>l\xC3\xAA"
          "ers \xCE\xB1 &beta;</p>");  // UTF-8, no charset said
    Write(root + "/greek.htm", "<title>\xCE\xB3</title>\xCE\xB4 &#x3B5;");
    Write(root + "/latin.htm",
          "<p>l\xEA"
          "ers</p>");  // no UTF-8: the document's code page
    Write(root + "/cell.htm", "<table><tr><td title=\"&#x3B6;\">z</td></tr></table>");  // counted once
    TSite site;
    testkit::ScriptedAnswers answers;
    SetMessageResponder(&answers);
    const std::int32_t first = site.html.ImportFiles(
        {root + "/plain.htm", root + "/greek.htm", root + "/latin.htm", root + "/cell.htm"}, false);
    SetMessageResponder(nullptr);
    EXPECT_EQ(PageText(site.set, first), Para +
                                             "l\xEA"
                                             "ers ? ?" +
                                             Para);
    EXPECT_EQ(PageText(site.set, first + 2), Para +
                                                 "l\xEA"
                                                 "ers" +
                                                 Para);
    ASSERT_EQ(answers.messages.size(), 1u);  // one box for the whole import
    // The pages that name no set and hold more than ASCII are named: their
    // text may be wrong without a "?" in it.
    EXPECT_EQ(answers.messages[0],
              root + "/plain.htm does not name its character set: its text was read as UTF-8 and may be wrong.\r" +
                  root + "/greek.htm does not name its character set: its text was read as UTF-8 and may be wrong.\r" +
                  root +
                  "/latin.htm does not name its character set: its text was read as the document's code page 1252 "
                  "and may be wrong.\r"
                  "6 characters of the imported text are not in the document's character set (code page 1252) and "
                  "were replaced by \"?\".");
    // The preview says nothing.
    site.html.ImpPreview = true;
    SetMessageResponder(&answers);
    site.html.ImportFiles({root + "/greek.htm"}, false);
    SetMessageResponder(nullptr);
    EXPECT_EQ(answers.messages.size(), 1u);
}

// A manual's page in a sub-folder names pictures in the folder above, by an
// absolute path, and beyond: none is dropped without a word, and an allowed
// folder brings its pictures in like the page's own.
TEST(HtmlImportDriver, PicturesOutsideThePagesFolderAreNamedAndComeInWhenAllowed) {
    QTemporaryDir dir;
    const std::string top = fs::canonical(dir.path().toStdString()).string();
    const std::string manual = top + "/manual";
    Write(manual + "/logo.gif", testkit::TinyGif());
    Write(manual + "/abs.gif", testkit::TinyGif() + "a");
    Write(manual + "/manual.css", "/* style sheet */\n");
    Write(manual + "/html/same.gif", testkit::TinyGif() + "s");
    Write(top + "/outside/secret.gif", testkit::TinyGif() + "k");
    const std::string page = manual + "/html/page.htm";
    Write(page,
          "<link rel=stylesheet href=\"../manual.css\"><p>1 < 2 <img src=\"../logo.gif\" alt=\"Logo\">"
          "<a href=\"other.htm\"><img src=\"../logo.gif\" alt=\"Logo\"></a> <img src=\"" +
              manual +
              "/abs.gif\" alt=\"Abs\"> <img src=same.gif><img src=\"./../html/same.gif\">"
              "<img src=missing.gif alt=M> <img src=\"../../outside/secret.gif\" alt=K>"
              "<!-- <img src=\"../commented.gif\"> -->");
    const auto placements = [](TOKWset& set) {
        int n = 0;
        for (std::int32_t i = 0; i < set.Count(immagineNew); ++i)
            if (TOKWoggetto* o = set.GetObjectAt(immagineNew, i); o && !o->IsFree()) ++n;
        return n;
    };
    using R = TLeftOutReason;
    struct Run {
        std::vector<std::string> allowed;
        std::vector<std::string> outside;  // what the import window asks about
        int placed;
        std::vector<std::pair<std::string, R>> leftOut;
    } runs[] = {
        {{},
         {manual + "/manual.css", manual + "/logo.gif", manual + "/abs.gif", top + "/outside/secret.gif"},
         2,
         {{"../manual.css", R::Outside},
          {"../logo.gif", R::Outside},
          {"../logo.gif", R::Outside},
          {manual + "/abs.gif", R::Outside},
          {"missing.gif", R::Missing},
          {"../../outside/secret.gif", R::Outside}}},
        {{manual},
         {top + "/outside/secret.gif"},
         5,
         {{"missing.gif", R::Missing}, {"../../outside/secret.gif", R::Outside}}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.allowed.size());
        TSite site;
        site.html.AllowedFolders = run.allowed;
        EXPECT_EQ(site.html.FilesOutside({page}), run.outside);
        testkit::ScriptedAnswers answers;
        SetMessageResponder(&answers);
        const std::int32_t first = site.html.ImportFiles({page}, false);
        SetMessageResponder(nullptr);
        EXPECT_EQ(placements(site.set), run.placed);
        std::vector<std::pair<std::string, R>> leftOut;
        for (const TLeftOutFile& f : site.html.LeftOutFiles) {
            leftOut.emplace_back(f.value, f.reason);
            EXPECT_EQ(f.page, page);
        }
        EXPECT_EQ(leftOut, run.leftOut);
        // Once said, in one box: each file once, with why.
        ASSERT_EQ(answers.messages.size(), 1u);
        const std::string& message = answers.messages[0];
        EXPECT_NE(message.find("the picture missing.gif (page.htm): there is no such file."), std::string::npos)
            << message;
        EXPECT_NE(message.find("the picture ../../outside/secret.gif (page.htm): it is " + top +
                               "/outside/secret.gif, outside the folders the import may read."),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find("../logo.gif") != std::string::npos, run.allowed.empty()) << message;
        EXPECT_EQ(message.find("../logo.gif"), message.rfind("../logo.gif")) << message;
        EXPECT_EQ(message.find("commented"), std::string::npos);
        // A picture left out leaves its alternative text, as a browser shows it.
        const std::string text = PageText(site.set, first);
        EXPECT_EQ(text.find("Logo") != std::string::npos, run.allowed.empty()) << text;
        EXPECT_NE(text.find("K"), std::string::npos);
    }
}

// Pages that share web addresses, jumps into another page, pictures and a
// style sheet, in the folder and outside it, are asked about and imported
// one after another: the question reads them into a hypertext it empties
// after each page, and neither it nor the import keeps a link of an
// emptied hypertext. Each address, picture and style comes in once.
TEST(HtmlImportDriver, PagesSharingAddressesPicturesAndStyleSheets) {
    QTemporaryDir dir;
    const std::string top = fs::canonical(dir.path().toStdString()).string();
    const std::string site = top + "/site";
    Write(site + "/pic.gif", testkit::TinyGif());
    Write(top + "/shared/out.gif", testkit::TinyGif() + "o");
    Write(site + "/s.css", "/* Tamberlo Ondix CSS */\n/* Shared */\ndiv.shared {\n font-size: 14pt;\n}\n");
    Write(top + "/shared/o.css", "/* Tamberlo Ondix CSS */\n/* Outer */\ndiv.outer {\n font-size: 9pt;\n}\n");
    std::vector<std::string> pages;
    for (int k = 0; k < 3; ++k) {
        pages.push_back(site + "/p" + std::to_string(k) + ".htm");
        Write(pages.back(),
              "<link rel=stylesheet href=s.css><link rel=stylesheet href=../shared/o.css>"
              "<div class=shared><a href=\"http://example.org/\">x</a> <a href=\"http://example.org/" +
                  std::to_string(k) + "\">own</a> <a href=\"p" + std::to_string((k + 1) % 3) +
                  ".htm#top\">next</a> <a name=top>t</a> <img src=pic.gif> <img src=../shared/out.gif>"
                  "<a href=\"mailto:x@example.org\">m</a></div>");
    }
    for (const int answer : {idNo, idYes}) {
        SCOPED_TRACE(answer);
        TSite site;
        // A link the hypertext had before is shared too.
        testkit::Add(site.set, internetLink, "")->SetLinkAddress("http://example.org/");
        testkit::ScriptedAnswers answers;
        answers.script = {answer};
        SetMessageResponder(&answers);
        ASSERT_TRUE(site.html.AskToAllowFilesOutside(pages));
        EXPECT_EQ(answers.messages.size(), 1u);
        const std::int32_t first = site.html.ImportFiles(pages, false);
        SetMessageResponder(nullptr);
        EXPECT_EQ(site.set.CountUsed(testoHtml) - first, 3);
        const auto used = [&](TOggettiHel kind) {
            std::vector<TOKWoggetto*> found;
            for (std::int32_t i = 0; i < site.set.Count(kind); ++i)
                if (TOKWoggetto* o = site.set.GetObjectAt(kind, i); o && !o->IsFree()) found.push_back(o);
            return found;
        };
        std::vector<std::string> addresses;
        for (TOKWoggetto* link : used(internetLink)) addresses.push_back(link->LinkAddress());
        std::sort(addresses.begin(), addresses.end());
        EXPECT_EQ(addresses,
                  (std::vector<std::string>{"http://example.org/", "http://example.org/0", "http://example.org/1",
                                            "http://example.org/2", "mailto:x@example.org"}));
        // Every page names the shared links, and every link it names lives.
        for (std::int32_t k = 0; k < 3; ++k) {
            const std::string text = PageText(site.set, first + k);
            for (TOKWoggetto* link : used(internetLink))
                if (link->LinkAddress().find("/" + std::to_string(k)) != std::string::npos ||
                    link->LinkAddress().back() == '/' || link->LinkAddress()[0] == 'm')
                    EXPECT_NE(text.find(testkit::Ref(*link)), std::string::npos) << link->LinkAddress() << " " << text;
        }
        EXPECT_EQ(used(immagine).size(), answer == idYes ? 2u : 1u);
        EXPECT_NE(site.set.GetStyleByName("Shared"), nullptr);
        EXPECT_EQ(site.set.GetStyleByName("Outer") != nullptr, answer == idYes);
    }
}

// The box at the end names the first files left out and how many more;
// its details list every one of them, missing pages and pages in unknown
// character sets as well.
TEST(HtmlImportDriver, EveryFileLeftOutIsListed) {
    QTemporaryDir dir;
    const std::string root = fs::canonical(dir.path().toStdString()).string();
    std::string source;
    for (int k = 0; k < 15; ++k) source += "<img src=\"gone" + std::to_string(k) + ".gif\">";
    Write(root + "/page.htm", source);
    std::vector<std::string> files{root + "/page.htm"};
    for (int k = 0; k < 7; ++k) files.push_back(root + "/absent" + std::to_string(k) + ".htm");
    TSite site;
    testkit::ScriptedAnswers answers;
    SetMessageResponder(&answers);
    site.html.ImportFiles(files, false);
    SetMessageResponder(nullptr);
    ASSERT_EQ(answers.messages.size(), 1u);
    const std::string& text = answers.messages[0];
    const std::string& details = answers.details[0];
    EXPECT_NE(text.find("gone9.gif"), std::string::npos) << text;
    EXPECT_EQ(text.find("gone10.gif"), std::string::npos) << text;
    EXPECT_NE(text.find("5 more files were left out: \"Show Details...\" lists all 15."), std::string::npos) << text;
    EXPECT_NE(text.find("2 more files were not imported"), std::string::npos) << text;
    for (int k = 0; k < 15; ++k)
        EXPECT_NE(details.find("the picture gone" + std::to_string(k) + ".gif (page.htm): there is no such file."),
                  std::string::npos)
            << k << details;
    for (int k = 0; k < 7; ++k)
        EXPECT_NE(details.find("/absent" + std::to_string(k) + ".htm was not imported"), std::string::npos) << details;
    // A short list is all in the text: no details.
    Write(root + "/page.htm", "<img src=gone.gif>");
    SetMessageResponder(&answers);
    site.html.ImportFiles({root + "/page.htm"}, false);
    SetMessageResponder(nullptr);
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.details[1], "");
}

// A "file:" address of this computer names a file as its path does: it is
// asked about when outside the folders the import may read, and comes in
// when allowed; one of another host or another system's drive stays an
// address.
TEST(HtmlImportDriver, FileAddressesOfThisComputerAreItsFiles) {
    EXPECT_EQ(FileUrlPath("file:///home/a.gif"), "/home/a.gif");
    EXPECT_EQ(FileUrlPath("FILE://localhost/home/a.gif"), "/home/a.gif");
    EXPECT_EQ(FileUrlPath("file:/home/a.gif"), "/home/a.gif");
    EXPECT_EQ(FileUrlPath("file://server/share/a.gif"), "file://server/share/a.gif");
    EXPECT_EQ(FileUrlPath("file://localhostx/a.gif"), "file://localhostx/a.gif");
    EXPECT_EQ(FileUrlPath("file:a.gif"), "file:a.gif");
    EXPECT_EQ(FileUrlPath("http://example.org/a.gif"), "http://example.org/a.gif");
    QTemporaryDir dir;
    const std::string top = fs::canonical(dir.path().toStdString()).string();
    Write(top + "/site/in.gif", testkit::TinyGif());
    Write(top + "/out/x y.gif", testkit::TinyGif() + "x");
    const std::string page = top + "/site/page.htm";
    Write(page, "<img src=\"file://" + top + "/site/in.gif\" alt=I><img src=\"file://localhost" + top +
                    "/out/x%20y.gif\" alt=O><img src=\"file:///C:/pics/c.gif\" alt=C>"
                    "<img src=\"file://server/share/s.gif\" alt=S>");
    using R = TLeftOutReason;
    for (const int answer : {idNo, idYes}) {
        SCOPED_TRACE(answer);
        TSite site;
        testkit::ScriptedAnswers answers;
        answers.script = {answer};
        SetMessageResponder(&answers);
        EXPECT_EQ(site.html.FilesOutside({page}), std::vector<std::string>{top + "/out/x y.gif"});
        ASSERT_TRUE(site.html.AskToAllowFilesOutside({page}));
        site.html.ImportFiles({page}, false);
        SetMessageResponder(nullptr);
        EXPECT_EQ(site.set.CountUsed(immagine), answer == idYes ? 2 : 1);
        std::vector<std::pair<std::string, R>> leftOut;
        for (const TLeftOutFile& f : site.html.LeftOutFiles) leftOut.emplace_back(f.value, f.reason);
        std::vector<std::pair<std::string, R>> expected;
        if (answer == idNo) expected.emplace_back("file://localhost" + top + "/out/x%20y.gif", R::Outside);
        expected.emplace_back("file:///C:/pics/c.gif", R::NoFile);
        expected.emplace_back("file://server/share/s.gif", R::NoFile);
        EXPECT_EQ(leftOut, expected);
    }
}

// The question before an import names exactly the files the import reads
// outside the pages' folder, since the import itself reads the pages for
// it: nothing a title, a text area, a style, a script, a comment or an
// option holds, and no folder, which is no picture.
TEST(HtmlImportDriver, FilesAskedAboutAreThoseTheImportReads) {
    QTemporaryDir dir;
    const std::string top = fs::canonical(dir.path().toStdString()).string();
    Write(top + "/out/x.gif", testkit::TinyGif());
    Write(top + "/out/s.css", "p { }\n");
    const std::string page = top + "/site/page.htm";
    struct Row {
        std::string source;
        std::vector<std::string> asked;
    } rows[] = {
        {"1 < 2 <img src=../out/x.gif><link rel=stylesheet href=../out/s.css><img src=\"../out/x.gif\">",
         {top + "/out/x.gif", top + "/out/s.css"}},
        {"<title>T <img src=../out/x.gif></title>", {}},
        {"<head><title><link rel=stylesheet href=../out/s.css></title></head>", {}},
        {"<textarea><img src=../out/x.gif></textarea>", {}},
        {"<style><img src=../out/x.gif></style>", {}},
        {"<head><script>w('<link rel=stylesheet href=../out/s.css>')</script></head>", {}},
        {"<script>x = '<img src=../out/x.gif>';</script>", {}},
        {"<!-- <img src=../out/x.gif> -->", {}},
        {"<select><option><img src=../out/x.gif></select>", {}},
        {"<img src=\"../../..\"><img src=../><img src=/><body background=../out>", {}},
        {"<table background=../out/x.gif><tr><td><input type=image src=../out/x.gif></table>", {top + "/out/x.gif"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        Write(page, row.source);
        TSite site;
        EXPECT_EQ(site.html.FilesOutside({page}), row.asked);
        testkit::ScriptedAnswers answers;
        SetMessageResponder(&answers);
        site.html.ImportFiles({page}, false);
        SetMessageResponder(nullptr);
        std::vector<std::string> readOutside;
        for (const TLeftOutFile& f : site.html.LeftOutFiles)
            if (f.reason == TLeftOutReason::Outside &&
                std::find(readOutside.begin(), readOutside.end(), f.real) == readOutside.end())
                readOutside.push_back(f.real);
        EXPECT_EQ(readOutside, row.asked);
        // The hypertext is not touched by the question's reading.
        TSite fresh;
        fresh.html.FilesOutside({page});
        EXPECT_EQ(fresh.set.CountUsed(testoHtml), 0);
        EXPECT_EQ(fresh.set.CountUsed(immagineNew), 0);
    }
    // A folder a page names as a picture is named as such at the end.
    Write(page, "<img src=../out>");
    TSite site;
    testkit::ScriptedAnswers answers;
    SetMessageResponder(&answers);
    site.html.ImportFiles({page}, false);
    SetMessageResponder(nullptr);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find("the picture ../out (page.htm): it is a folder, not a picture."),
              std::string::npos)
        << answers.messages[0];
}

// The question names the first files and folders and how many more; a
// folder inside another is not named apart, since allowing a folder allows
// what it holds, and Yes allows every folder, named or not.
TEST(HtmlImportDriver, TheQuestionNamesFoldersAsItNamesFiles) {
    QTemporaryDir dir;
    const std::string top = fs::canonical(dir.path().toStdString()).string();
    std::string source;
    for (int k = 0; k < 12; ++k) {
        const std::string name = "f" + std::to_string(k) + "/p.gif";
        Write(top + "/" + name, testkit::TinyGif());
        source += "<img src=\"../" + name + "\">";
    }
    Write(top + "/f0/inner/q.gif", testkit::TinyGif());
    source += "<img src=\"../f0/inner/q.gif\">";
    const std::string page = top + "/site/page.htm";
    Write(page, source);
    for (const int answer : {idCancel, idNo, idYes}) {
        SCOPED_TRACE(answer);
        TSite site;
        testkit::ScriptedAnswers answers;
        answers.script = {answer};
        SetMessageResponder(&answers);
        EXPECT_EQ(site.html.AskToAllowFilesOutside({page}), answer != idCancel);
        SetMessageResponder(nullptr);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.defaults[0], idCancel);
        const std::string& question = answers.messages[0];
        EXPECT_EQ(question.rfind("The pages name 13 files outside the folders the import may read:\r", 0), 0u)
            << question;
        EXPECT_NE(question.find("\rand 3 more.\r\rAllow these 12 folders, and the folders in them, for this import"),
                  std::string::npos)
            << question;
        EXPECT_NE(question.find("\r" + top + "/f9\rand 2 more.\rYes: allow."), std::string::npos) << question;
        EXPECT_EQ(question.find(top + "/f0/inner\r"), std::string::npos) << question;
        EXPECT_EQ(site.html.AllowedFolders.size(), answer == idYes ? 12u : 0u);
        if (answer == idYes) {
            site.html.ImportFiles({page}, false);
            EXPECT_EQ(site.set.CountUsed(immagineNew), 13);
            EXPECT_TRUE(site.html.LeftOutFiles.empty());
        }
    }
}

TEST(HtmlImportDriver, Preview) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/long.htm";
    std::string source;
    for (int i = 0; i < 3000; ++i) source += "<p>word";
    Write(file, source);
    TSite site;
    site.html.ImpPreview = true;
    const std::int32_t first = site.html.ImportFiles({file}, false);
    const std::string text = PageText(site.set, first);
    EXPECT_GE(text.size(), 5000u);
    EXPECT_LT(text.size(), 5200u);
}

// ---- following links and confinement ------------------------------------------------------

struct TLinkSite {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/site";
    TSite site;
    std::vector<std::string> List(const std::string& start, int levels) {
        std::vector<std::string> list;
        site.html.ListLinkedFiles(root + "/" + start, list, nullptr, levels);
        for (std::string& f : list) f = f.substr(root.size() + 1);
        return list;
    }
};

TEST(HtmlImportLinks, ListLinkedFiles) {
    TLinkSite s;
    Write(s.root + "/start.htm", "<a href=\"a.htm\">a</a>");
    Write(s.root + "/a.htm", "<a href=start.htm>s</a><A HREF='B.HTM#top'>b</A><img src=p.gif>");
    Write(s.root + "/b.htm",
          "<base href=\"sub/\"><a href=\"my%20c.html\">c</a>"
          "<base href=\"http://example.com/\"><a href=d.txt>d</a><a href=http://x/y.htm>x</a>");
    Write(s.root + "/sub/my c.html", "<a href=../b.htm>loop</a>");
    Write(s.root + "/d.txt", "");
    EXPECT_EQ(s.List("start.htm", 2), (std::vector<std::string>{"a.htm", "b.htm"}));
    EXPECT_EQ(s.List("start.htm", 9), (std::vector<std::string>{"a.htm", "b.htm", "sub/my c.html", "d.txt"}));
    EXPECT_TRUE(s.List("start.htm", 0).empty());
    std::vector<std::string> kept{"x"};
    s.site.html.ListLinkedFiles(s.root + "/start.htm", kept, nullptr, 0);
    EXPECT_EQ(kept, std::vector<std::string>{"x"});
}

TEST(HtmlImportLinks, Confinement) {
    TLinkSite s;
    const std::string outside = s.dir.path().toStdString() + "/outside";
    Write(outside + "/secret.htm", "secret");
    Write(outside + "/x.gif", "GIF89a");
    fs::create_directories(s.root);
    fs::create_symlink(outside + "/secret.htm", s.root + "/link.htm");
    fs::create_directory_symlink(outside, s.root + "/out");
    Write(s.root + "/start.htm",
          "<a href=\"../outside/secret.htm\"><a href=\"/etc/hosts.htm\"><a href=\"C:\\x.htm\">"
          "<a href=link.htm><a href=out/secret.htm><a href=ok.htm>");
    Write(s.root + "/ok.htm", "<base href=\"/\"><a href=\"etc/passwd.htm\"><a href=ok.htm>");
    Write(s.root + "/etc/passwd.htm", "");
    // BASE "/" is ignored: the link stays relative to the page's own folder.
    EXPECT_EQ(s.List("start.htm", 5), (std::vector<std::string>{"ok.htm", "etc/passwd.htm"}));

    // Pictures named by a page are read only inside the root.
    Write(s.root + "/deep/page.htm", "<body background=\"../../outside/x.gif\">x");
    const std::int32_t first = s.site.html.ImportFiles({s.root + "/deep/page.htm"}, false);
    EXPECT_EQ(s.site.set.GetObjectAt(testoHtml, first)->Rec().Get<rec::page::BackImage>(), -1);
    EXPECT_EQ(s.site.set.CountUsed(immagine), 0);
    THtmlImport imp(s.site.set);
    imp.Start("", s.root + "/deep/page.htm", s.root);
    std::string path;
    EXPECT_FALSE(imp.SourceRelativePath("../../outside/x.gif", path));
    EXPECT_FALSE(imp.SourceRelativePath("/etc/passwd", path));
    EXPECT_FALSE(imp.SourceRelativePath("http://example.com/x.gif", path));
    EXPECT_TRUE(imp.SourceRelativePath("../START.HTM", path));  // case-insensitive in its folder
    EXPECT_EQ(path, fs::canonical(s.root + "/start.htm").string());
}

TEST(HtmlImportLinks, OneImportsLookupsConfineAsEachLookupAlone) {
    // The folders an import has looked at are kept: asked again, in any
    // order, each name gets the answer a lookup of its own gives, links
    // leading out of the root refused however often their folder was read.
    TLinkSite s;
    const std::string outside = s.dir.path().toStdString() + "/outside";
    Write(outside + "/secret.htm", "secret");
    Write(s.root + "/Page.htm", "p");
    Write(s.root + "/sub/Deep.htm", "d");
    fs::create_symlink(outside + "/secret.htm", s.root + "/link.htm");
    fs::create_symlink(s.root + "/Page.htm", s.root + "/inner.htm");
    fs::create_directory_symlink(outside, s.root + "/out");
    fs::create_directory_symlink(s.root + "/sub", s.root + "/alias");
    const std::string folder = s.root + "/sub/";
    const char* values[] = {"../page.htm",       "../PAGE.HTM",       "Deep.htm",        "deep.HTM",
                            "missing.htm",       "../link.htm",       "../LINK.htm",     "../inner.htm",
                            "../out/secret.htm", "../alias/deep.htm", "./x/../Deep.htm", "../../outside/secret.htm",
                            "%2E%2E/Page.htm"};
    TSourcePaths paths;
    for (int pass = 0; pass < 2; ++pass)
        for (const char* value : values) {
            SCOPED_TRACE(std::string(value) + " pass " + std::to_string(pass));
            EXPECT_EQ(paths.Resolve(s.root, folder, value), ConfinedSourcePath(s.root, folder, value));
        }
    const std::string canon = fs::canonical(s.root).string();
    EXPECT_EQ(paths.Resolve(s.root, folder, "../PAGE.HTM"), canon + "/Page.htm");
    EXPECT_EQ(paths.Resolve(s.root, folder, "../inner.htm"), canon + "/Page.htm");
    EXPECT_EQ(paths.Resolve(s.root, folder, "missing.htm"), canon + "/sub/missing.htm");
    for (const char* out : {"../link.htm", "../LINK.htm", "../out/secret.htm", "../../outside/secret.htm"})
        EXPECT_EQ(paths.Resolve(s.root, folder, out), "") << out;
}

// A path is followed as the kernel follows it: ".." from the real folder a
// link led to, a link's relative target from the folder it lies in; the
// check applies to the file reached.
TEST(HtmlImportLinks, PathsAreFollowedAsTheKernelFollowsThem) {
    TLinkSite s;
    const std::string outside = s.dir.path().toStdString() + "/outside";
    Write(outside + "/secret.gif", "s");
    Write(s.root + "/a/b/x.gif", "x");
    Write(s.root + "/a/y.gif", "kernel");
    Write(s.root + "/page/y.gif", "lexical");
    fs::create_directory_symlink("../a/b", s.root + "/page/l");
    fs::create_directory_symlink("l", s.root + "/page/m");
    fs::create_symlink("loop", s.root + "/page/loop");
    fs::create_symlink("gone.gif", s.root + "/page/dead.gif");
    fs::create_directory_symlink(outside, s.root + "/page/out");
    const std::string real = fs::canonical(s.root).string();
    const std::string folder = s.root + "/page/";
    using R = TSourceRefusal;
    struct Row {
        std::string value;
        R refusal;
        std::string path;  // below the real root; for Outside the real path
        bool exists;
    } rows[] = {
        {"l/x.gif", R::None, real + "/a/b/x.gif", true},
        {"l/../y.gif", R::None, real + "/a/y.gif", true},  // not page/y.gif
        {"m/X.GIF", R::None, real + "/a/b/x.gif", true},   // a link to a link; the name ignoring case
        {"loop/x.gif", R::Missing, "", false},
        {"nothere/../y.gif", R::Missing, "", false},  // no such folder to step out of
        {"y.gif/", R::Missing, "", false},            // a file is no folder
        {"y.gif/.", R::Missing, "", false},
        {"y.gif/../y.gif", R::Missing, "", false},
        {"./l/./x.gif", R::None, real + "/a/b/x.gif", true},
        {"l/", R::None, real + "/a/b", true},  // a folder, which the caller refuses as a picture
        {"dead.gif", R::None, real + "/page/gone.gif", false},
        {s.root + "/a/y.gif", R::None, real + "/a/y.gif", true},  // absolute, inside
        {"out/secret.gif", R::Outside, fs::canonical(outside).string() + "/secret.gif", true},
        {"../../outside/secret.gif", R::Outside, fs::canonical(outside).string() + "/secret.gif", true},
        {"http://example.com/x.gif", R::NoFile, "", false},
        {"C:\\x.gif", R::NoFile, "", false},
    };
    TSourcePaths paths;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const TSourceFile file = paths.Find(s.root, {}, folder, row.value);
        EXPECT_EQ(file.refusal, row.refusal);
        EXPECT_EQ(row.refusal == R::Outside ? file.real : file.path, row.path);
        EXPECT_EQ(file.exists, row.exists);
    }
    // An allowed folder lets its files through, wherever the path came from.
    for (const char* value : {"out/secret.gif", "../../outside/secret.gif"}) {
        const TSourceFile file = paths.Find(s.root, {outside}, folder, value);
        EXPECT_EQ(file.refusal, R::None) << value;
        EXPECT_EQ(file.path, fs::canonical(outside).string() + "/secret.gif") << value;
    }
}

TEST(HtmlImportLinks, LoopAndManyPages) {
    TLinkSite s;
    Write(s.root + "/start.htm", "<a href=p0.htm>");
    for (int i = 0; i < 3000; ++i)
        Write(s.root + "/p" + std::to_string(i) + ".htm",
              "<a href=p" + std::to_string(i + 1) + ".htm><a href=start.htm><a href=p0.htm>");
    int steps = 0;
    std::vector<std::string> list;
    s.site.html.ListLinkedFiles(
        s.root + "/start.htm", list, [&] { ++steps; }, 50);
    EXPECT_EQ(list.size(), 50u);  // one page per level
    list.clear();
    // A page linking to 3,000 pages stops at the page limit.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "<a href=p" + std::to_string(i) + ".htm>";
    Write(s.root + "/start.htm", many);
    s.site.html.ListLinkedFiles(s.root + "/start.htm", list, nullptr, 3);
    EXPECT_EQ(list.size(), MaxLinkedPages);
    EXPECT_GT(steps, 0);
}

}  // namespace
}  // namespace tavora
