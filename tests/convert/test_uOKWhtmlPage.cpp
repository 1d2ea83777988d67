// The page writer against the hand-written golden pages, and the pages it
// writes against tidy and xmllint.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWrefs.h"
#include "foundation/u3Utils.h"
#include "document/uOKWwrapperStream.h"
#include "document/uOKWstatus.h"
#include "platform/Streams.h"
#include "tests/convert/GoldenPages.h"
#include "tests/convert/HtmlLint.h"

namespace {

using namespace tavora;

const std::string kDir = TAVORA_CONVERT_TEST_DIR;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the golden's page (or redirect page) as the site export would.
std::string WriteGolden(const golden::GoldenCase& c, const std::string& folder) {
    auto set = golden::BuildGoldenDocument(c);
    TOKWtoHtml html;
    html.SetLinkedOKWset(set.get());
    html.ExpAlt = c.source.expAlt;
    html.Watermark = c.source.watermark;
    TOKWoggetto* page = set->GetObjectAt(testoHtml, c.source.page);
    if (c.source.redirect) {
        const std::string path = html.WriteRedirectPage(*page, folder);
        return path.empty() ? std::string() : ReadFile(path);
    }
    TMemoryStream stream;
    TObjectList linked, files;
    html.WritePage(*page, stream, &linked, files, wmPage);
    return stream.Bytes();
}

TEST(PageWriter, GoldenPages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const golden::GoldenCase& c : golden::GoldenCases()) {
        SCOPED_TRACE(c.source.file);
        const std::string expected = ReadFile(kDir + "/golden/" + c.source.file);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(WriteGolden(c, dir.path().toStdString()), expected);
    }
}

}  // namespace

namespace {

// ---- pages built for one property each ----

struct TWritten {
    std::string html;
    TObjectList linked, files;
};

TWritten WritePageOf(TOKWset& set, std::int32_t index, const std::function<void(TOKWtoHtml&)>& setUp = {},
                     TWriterMode mode = wmPage) {
    TOKWtoHtml html;
    html.SetLinkedOKWset(&set);
    if (setUp) setUp(html);
    TWritten w;
    TMemoryStream stream;
    html.WritePage(*set.GetObjectAt(testoHtml, index), stream, &w.linked, w.files, mode);
    w.html = stream.Bytes();
    return w;
}

struct TEdgeCase {
    const char* name;
    std::function<void(TOKWset&)> build;  // page 1 is written
    std::function<void(TOKWtoHtml&)> setUp;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    TWriterMode mode = wmPage;
};

TOKWoggetto* AddKeyword(TOKWset& set, const std::string& name) {
    TOKWoggetto* k = golden::AddObject(set, keyword, name);
    k->Rec().SetStr<rec::kw::Name>(name);
    return k;
}

// A custom component whose template writes its colour property, and an
// instance of it on page 1 with the given colour value.
void BuildColorComponent(TOKWset& set, const std::string& value) {
    TOKWoggetto* definition = golden::AddObject(set, custom, "comp");
    std::string defs(4, '\0');  // no resource files
    defs += WritePropertyPairs({{"Tint", "3"}});
    golden::SetMain(*definition, defs);
    std::string raw(4, '\0');
    raw += "<p style=\"color:#!ReCP:tint!\">x</p>";
    raw += '\0';
    definition->SetSecondBlock(std::make_unique<TMemoryStream>(raw));
    TOKWoggetto* instance = golden::AddObject(set, multiMedia, "inst");
    instance->Rec().Set<rec::media::Status>(status::media::Instance);
    instance->Rec().Set<rec::media::Media>(definition->GetId());
    instance->Rec().Set<rec::media::Preview>(-1);
    golden::SetMain(*instance, WritePropertyPairs({{"Tint", value}}));
    golden::AddGoldenPage(set, "Comp", "<Z S0 >c<$18000000>");
}

void BuildVideo(TOKWset& set, const std::string& archive) {
    golden::AddFile(set, archive);
    TOKWoggetto* m = golden::AddObject(set, multiMedia, "video");
    m->Rec().Set<rec::media::Status>(status::media::Video);
    m->Rec().Set<rec::media::Media>(MakeObjectId(genLink, 0));
    m->Rec().Set<rec::media::Preview>(-1);
    m->Rec().Set<rec::media::AutoStart>(0);
    m->Rec().Set<rec::media::Plays>(0);
    m->Rec().Set<rec::media::InPercent>(0);
    golden::AddGoldenPage(set, "Video", "<Z S0 ><$18000000>");
}

TEST(PageWriter, EdgeCases) {
    const std::vector<TEdgeCase> cases = {
        {"title with a brace prefix",
         [](TOKWset& s) { golden::AddGoldenPage(s, "{x}y", "<Z S0 >t"); },
         {},
         {"<title>y\n</title>\n", "<meta name=\"title\" content=\"y\"/>\n"},
         {"{x}"}},
        {"page without title",
         [](TOKWset& s) { golden::AddGoldenPage(s, "", "<Z S0 >t"); },
         {},
         {},
         {"<title>", "name=\"title\""}},
        {"title prefix",
         [](TOKWset& s) {
             s.SetSiteOption("titleprefix", "Site: ");
             golden::AddGoldenPage(s, "Home", "<Z S0 >t");
         },
         {},
         {"<title>Site: Home\n</title>\n", "<meta name=\"title\" content=\"Home\"/>\n"},
         {}},
        {"two keywords, each followed by a comma",
         [](TOKWset& s) {
             AddKeyword(s, "alpha");
             AddKeyword(s, "beta");
             TOKWtesto* p = golden::AddGoldenPage(s, "K", "<Z S0 >t");
             p->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset, MakeObjectId(keyword, 0));
             p->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 8, MakeObjectId(keyword, 1));
         },
         {},
         {"<meta name=\"keywords\" content=\"alpha,beta,\"/>\n"},
         {}},
        {"keywords switched off",
         [](TOKWset& s) {
             AddKeyword(s, "alpha");
             golden::AddGoldenPage(s, "K", "<Z S0 >t")->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset, 0);
         },
         [](TOKWtoHtml& h) { h.ExpMetaKey = false; },
         {},
         {"keywords"}},
        {"script file only: the link and no inline script",
         [](TOKWset& s) {
             TOKWoggetto* cart = golden::AddObject(s, speclink, "cart");
             cart->Rec().Set<rec::slink::Action>(status::slink::CartItem);
             golden::AddGoldenPage(s, "Cart", "<Z S0 >buy <$0a000000>now<%>");
         },
         {},
         {"<script src=\"site_js.js\"></script>\n<base target=\"_top\"/>\n</head>\n"},
         {"<script language"}},
        {"blank watermark",
         [](TOKWset& s) { golden::AddGoldenPage(s, "W", "<Z S0 >t"); },
         [](TOKWtoHtml& h) { h.Watermark = "   "; },
         {"</div>\r\n\n</body></html>\r\n"},
         {"   \n</body>"}},
        {"watermark written as it stands",
         [](TOKWset& s) { golden::AddGoldenPage(s, "W", "<Z S0 >t"); },
         [](TOKWtoHtml& h) { h.Watermark = " <i>made</i> "; },
         {"</div>\r\n <i>made</i> \n</body></html>\r\n"},
         {}},
        {"video .Mov gets the QuickTime address",
         [](TOKWset& s) { BuildVideo(s, "clip.Mov"); },
         {},
         {" url=\"https://www.apple.com/quicktime/download/\""},
         {}},
        {"video .mpg does not",
         [](TOKWset& s) { BuildVideo(s, "clip.mpg"); },
         {},
         {"<embed src=\"site_g000000.mpg\""},
         {"url="}},
        {"component colour property",
         [](TOKWset& s) { BuildColorComponent(s, "#FF8800"); },
         {},
         {"<p style=\"color:#FF8800\">x</p>"},
         {"!ReCP"}},
        {"component colour property empty",
         [](TOKWset& s) { BuildColorComponent(s, ""); },
         {},
         {"<p style=\"color:#000000\">x</p>"},
         {"!ReCP"}},
        {"header page: the page's own body tag, then the header's text",
         [](TOKWset& s) {
             TOKWtesto* p = golden::AddGoldenPage(s, "P", "<Z S0 >mine");
             p->Rec().Set<rec::page::HeaderPage>(2);
             TOKWtesto* h = golden::AddGoldenPage(s, "H", "<Z S0 >head");
             h->Rec().Set<rec::page::BackColor>(0x0000FF);
         },
         {},
         {"bgcolor=\"#FFFFFF\">\n<base target=\"_top\"/>\n<div class=\"s0\">\nhead&#160;</div>\r\n<div "
          "class=\"s0\">\nmine"},
         {"bgcolor=\"#FF0000\""}},
        {"document default header page",
         [](TOKWset& s) {
             s.Header().SetI32(hdr::HeaderPage, 2);
             golden::AddGoldenPage(s, "P", "<Z S0 >mine");
             golden::AddGoldenPage(s, "H", "<Z S0 >head");
         },
         {},
         {"head&#160;</div>\r\n<div class=\"s0\">\nmine"},
         {}},
        {"form start with no paragraph before it starts the text, after the body tag",
         [](TOKWset& s) {
             TOKWoggetto* f = golden::AddObject(s, inizioForm, "f");
             f->Rec().Set<rec::form::Method>(status::form::Get);
             f->Rec().SetStr<rec::form::Action>("go.cgi");
             f->Rec().Set<rec::form::HasEncoding>(0);
             golden::AddGoldenPage(s, "F", "<Z S0 f0 ><$17000000><Z S0 >x");
         },
         {},
         {"<base target=\"_top\"/>\n<form target=\"_top\" method=\"GET\" action=\"go.cgi\" >\n<div class=\"s0\">\nx",
          "</div>\r\n</form>\n</body>"},
         {}},
        {"a second form closes the first",
         [](TOKWset& s) {
             for (int i = 0; i < 2; ++i) {
                 TOKWoggetto* f = golden::AddObject(s, inizioForm, "f");
                 f->Rec().Set<rec::form::Method>(status::form::Mail);
                 f->Rec().SetStr<rec::form::Action>("me@example.org");
             }
             golden::AddGoldenPage(s, "F", "<Z S0 >a<$17000000><Z S0 >b<$17000001>");
         },
         {},
         {"</form><form method=\"POST\" action=\"mailto:me@example.org\" enctype=\"text/plain\">\n<div "
          "class=\"s0\">\nb"},
         {}},
        {"a frame page that must not stand alone sends the reader to its page, at the link's anchor",
         [](TOKWset& s) { golden::AddGoldenPage(s, "F", "<Z S0 >t")->Rec().Set<rec::page::NoSingleFrame>(1); },
         {},
         {"<base target=\"_top\"/>\n<script language=javascript>\n<!--\nif(self.name==top.name){\n"
          "location.href=\"site_000001.html\"+location.hash\n}\n// -->\n</script>\n<div"},
         {},
         wmVariant},
        {"the same page in a normal page has no such script",
         [](TOKWset& s) { golden::AddGoldenPage(s, "F", "<Z S0 >t")->Rec().Set<rec::page::NoSingleFrame>(1); },
         {},
         {},
         {"self.name"}},
        {"a plug-in link's head lines go into the head once",
         [](TOKWset& s) {
             for (int i = 0; i < 2; ++i) {
                 TOKWoggetto* plug = golden::AddObject(s, speclink, "plug");
                 plug->Rec().Set<rec::slink::Action>(status::slink::Plugin);
                 golden::SetMain(*plug,
                                 "Plug\r\n\r\ngo();\r\n$$ravo-heads$$\r\n<script>h()</script>\r\n$$ravo-future$$\r\n");
             }
             golden::AddGoldenPage(s, "P", "<Z S0 ><$0a000000>x<%> <$0a000001>y<%>");
         },
         {},
         {"<script>h()</script>\r\n\n<base target=\"_top\"/>\n</head>"},
         {"<script>h()</script>\r\n\n<script>h()"}},
        {"centred paragraph with a margin in millimetres",
         [](TOKWset& s) { golden::AddGoldenPage(s, "C", "<Z S0 A2 M1 l11 >c"); },
         {},
         {"<div align=\"center\" class=\"s0\" style=\"text-align: center;margin-left: 3mm;\">\nc"},
         {}},
    };
    for (const TEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOKWset set(&golden::GoldenEnv());
        golden::SetUpGoldenDocument(set);
        c.build(set);
        const TWritten w = WritePageOf(set, 1, c.setUp, c.mode);
        for (const std::string& s : c.present) EXPECT_NE(w.html.find(s), std::string::npos) << s << "\n" << w.html;
        for (const std::string& s : c.absent) EXPECT_EQ(w.html.find(s), std::string::npos) << s << "\n" << w.html;
    }
}

// How often `tag` opens ("<tag" followed by a blank or ">") and closes.
std::pair<int, int> TagCounts(const std::string& html, const std::string& tag) {
    int open = 0, close = 0;
    for (std::size_t at = html.find("<" + tag); at != std::string::npos; at = html.find("<" + tag, at + 1)) {
        const char next = at + tag.size() + 1 < html.size() ? html[at + tag.size() + 1] : '\0';
        if (next == ' ' || next == '>') ++open;
    }
    for (std::size_t at = html.find("</" + tag + ">"); at != std::string::npos;
         at = html.find("</" + tag + ">", at + 1))
        ++close;
    return {open, close};
}

// A table of `rows` x `columns` (no cell backgrounds).
TOKWoggetto* AddTable(TOKWset& set, int rows, int columns) {
    TOKWoggetto* t = golden::AddObject(set, tabellaHtml, "t");
    t->Rec().Set<rec::table::Rows>(std::int16_t(rows));
    t->Rec().Set<rec::table::Columns>(std::int16_t(columns));
    t->Rec().Set<rec::table::Background>(-1);
    return t;
}

TOKWoggetto* AddField(TOKWset& set, std::uint8_t element, const std::string& name, const std::string& value) {
    TOKWoggetto* f = golden::AddObject(set, inputStat, name);
    TObjectRecord& r = f->Rec();
    r.Set<rec::field::Element>(element);
    r.SetStr<rec::field::Name>(name);
    r.SetStr<rec::field::Value>(value);
    r.Set<rec::field::InitialValue>(1);
    r.Set<rec::field::Checked>(0);
    r.Set<rec::field::Multiple>(0);
    r.Set<rec::field::FieldSize>(1);
    return f;
}

// A Flash movie (HTML code naming file 0, a .swf) with its code in the
// second block, or in the main block as earlier versions stored it.
void BuildFlash(TOKWset& set, bool inMainBlock) {
    golden::AddFile(set, "movie.swf");
    TOKWoggetto* m = golden::AddObject(set, multiMedia, "flash");
    m->Rec().Set<rec::media::Status>(status::media::Embedded);
    m->Rec().Set<rec::media::Media>(MakeObjectId(genLink, 0));
    const std::string code =
        MakeWrapperStream("<object data=\"!RefF:03000000\"><param name=\"movie\" value=\"!RefF:03000000\"></object>");
    if (inMainBlock)
        golden::SetMain(*m, code);
    else
        m->SetSecondBlock(std::make_unique<TMemoryStream>(code));
    golden::AddGoldenPage(set, "Flash", "<Z S0 >movie <$18000000>");
}

// What pages imported or made by other programs hold: every page stays
// well formed and says what the document says.
TEST(PageWriter, ImportedAndDamagedTextIsWrittenWellFormed) {
    const std::string head = "<meta charset=\"utf-8\"> <script src=\"b.js\"></script>";
    const std::vector<TEdgeCase> cases = {
        {"a link to a page with head text: only attributes in the tag",
         [&](TOKWset& s) {
             golden::AddGoldenPage(s, "A", "<Z S0 >see <$00000002>B<%>");
             golden::AddGoldenPage(s, "B", "<Z S0 >b")
                 ->SetSecondBlock(std::make_unique<TMemoryStream>(MakeWrapperStream(head)));
         },
         {},
         {"href=\"site_000002.html\">B</a>"},
         {"b.js", "charset=\"utf-8\""}},
        {"the page's own head text stays in its head, without a character set of its own",
         [&](TOKWset& s) {
             s.SetCharSet("iso-8859-1");
             const std::string declared =
                 "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1250\">\r\n";
             golden::AddGoldenPage(s, "A", "<Z S0 >a")
                 ->SetSecondBlock(std::make_unique<TMemoryStream>(MakeWrapperStream(declared + head)));
         },
         {},
         {" <script src=\"b.js\"></script><meta name=\"title\"", "charset=iso-8859-1"},
         {"charset=\"utf-8\"", "windows-1250"}},
        {"runs inside a link close inside it",
         [](TOKWset& s) {
             golden::AddGoldenPage(s, "L",
                                   "<Z S0 g1 >bold <$00000002>link <Y g0 >plain<Y i1 g1 >both<%> after"
                                   "<Z S0 ><$00000002><Y F\"Verdana\" s14 >face <Y g1 >bold face<%>plain "
                                   "<Y i1 >it<Y i1 g1 >it bold<Y g1 >bold<Y p2 >up<Y >");
             golden::AddGoldenPage(s, "B", "<Z S0 >b");
         },
         {},
         {"link", "face", "it bold", "up"},
         {}},
        {"a 2 x 2 table with one cell mark",
         [](TOKWset& s) {
             AddTable(s, 2, 2);
             golden::AddGoldenPage(s, "T", "<Z S0 >x<$08000000><Z S0 >a<T><Z S0 >b<Z S0 >after");
         },
         {},
         {"</td></tr></table>"},
         {}},
        {"a table of no columns and rows",
         [](TOKWset& s) {
             AddTable(s, 0, 0);
             golden::AddGoldenPage(s, "T", "<Z S0 >x<$08000000><Z S0 >a<Z S0 >b");
         },
         {},
         {"<tr>\n<td", "</td></tr></table>"},
         {}},
        {"a nested table short of marks inside a table short of marks, a link left open",
         [](TOKWset& s) {
             AddTable(s, 1, 2);
             AddTable(s, 2, 1);
             golden::AddGoldenPage(s, "T", "<Z S0 ><$08000000><Z S0 >a<T><$08000001><Z S0 ><$00000000>in");
         },
         {},
         {"in</a>"},
         {}},
        {"underline and strike-out of runs and paragraphs",
         [](TOKWset& s) {
             golden::AddGoldenPage(s, "U", "<Z S0 >a<Y y4 >under<Y y8 >struck<Y y12 >both<Z S0 y4 >para<Z S0 y1 >bold");
         },
         {},
         {"text-decoration:underline;\">under", "text-decoration:line-through;\">struck",
          "text-decoration:underline line-through;\">both", "text-decoration:underline;\">para", "<b>bold"},
         {"text-decoration:normal"}},
        {"attribute values escaped once",
         [](TOKWset& s) {
             AddField(s, 1, "q", "a&b \"c\"");
             TOKWoggetto* web = golden::AddObject(s, internetLink, "web");
             web->Rec().SetStr<rec::link::Address>("x?a=1&b=2");
             golden::AddGoldenPage(s, "E", "<Z S0 ><$14000000><$01000000>web<%> Tom &#38; Jerry");
         },
         {},
         {"value=\"a&#38;b &quot;c&quot;\"", "href=\"x?a=1&#38;b=2\">web</a>", "Tom &#38; Jerry"},
         {"&#38;#38;", "&amp;"}},
        {"options and check boxes without a value post what the browser posts",
         [](TOKWset& s) {
             golden::SetMain(*AddField(s, 9, "colour", ""), "Red\r\n\r\n\r\nBlue\r\nb\r\nX\r\n");
             AddField(s, 7, "c", "");
             AddField(s, 6, "r", "");
             AddField(s, 7, "d", "y");
             golden::AddGoldenPage(s, "F", "<Z S0 ><$14000000><$14000001><$14000002><$14000003>");
         },
         {},
         {"<select name=\"colour\" >\n<option>Red</option>\n<option value=\"b\" selected>Blue</option>\n</select>",
          "<input type=\"checkbox\" name=\"c\" />", "<input type=\"radio\" name=\"r\" />",
          "<input type=\"checkbox\" name=\"d\" value=\"y\" />"},
         {"value=\"\"", "/><option", "<select name=\"colour\"  />"}},
        {"a form between bulleted paragraphs nests validly",
         [](TOKWset& s) {
             TOKWoggetto* f = golden::AddObject(s, inizioForm, "f");
             f->Rec().Set<rec::form::Method>(status::form::Get);
             f->Rec().SetStr<rec::form::Action>("go.cgi");
             f->Rec().Set<rec::form::HasEncoding>(0);
             AddField(s, 1, "q", "");
             golden::AddGoldenPage(s, "L", "<Z S0 N10 >one<Z S0 N10 >two<$17000000><$14000000><Z S0 N10 >three");
         },
         {},
         {"</li></ul></div>\r\n<form ", "\n<div class=\"s0\" style=\"list-style-type:disc;\">\n<ul "},
         {}},
        {"a Flash movie refers to its file",
         [](TOKWset& s) { BuildFlash(s, false); },
         {},
         {"<object data=\"site_g000000.swf\"><param name=\"movie\" value=\"site_g000000.swf\"></object>"},
         {"!RefF"}},
        {"a Flash movie stored by earlier versions too",
         [](TOKWset& s) { BuildFlash(s, true); },
         {},
         {"<object data=\"site_g000000.swf\">"},
         {"!RefF"}},
    };
    for (const TEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOKWset set(&golden::GoldenEnv());
        golden::SetUpGoldenDocument(set);
        c.build(set);
        const TWritten w = WritePageOf(set, 1, c.setUp, c.mode);
        for (const std::string& s : c.present) EXPECT_NE(w.html.find(s), std::string::npos) << s << "\n" << w.html;
        for (const std::string& s : c.absent) EXPECT_EQ(w.html.find(s), std::string::npos) << s << "\n" << w.html;
        for (const char* tag : {"table", "tr", "td", "a", "ul", "li", "select", "option", "form", "div"}) {
            const auto [open, close] = TagCounts(w.html, tag);
            EXPECT_EQ(open, close) << "<" << tag << "> opened " << open << ", closed " << close << "\n" << w.html;
        }
        EXPECT_EQ(lint::NestingFault(w.html), "") << w.html;
    }
}

TEST(PageWriter, RedirectPages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TOKWset set(&golden::GoldenEnv());
    golden::SetUpGoldenDocument(set);
    golden::AddGoldenPage(set, "Plain", "<Z S0 >p");
    TOKWtesto* aliased = golden::AddGoldenPage(set, "Aliased", "<Z S0 >a");
    aliased->Rec().SetStr<rec::page::ExportName>("my page.htm");
    TOKWtoHtml html;
    html.SetLinkedOKWset(&set);
    const std::string folder = dir.path().toStdString();
    // Neither an alias nor the index cover page: no redirect page.
    EXPECT_EQ(html.WriteRedirectPage(*set.GetObjectAt(testoHtml, 1), folder), "");
    const std::string path = html.WriteRedirectPage(*aliased, folder);
    ASSERT_EQ(path, folder + "/my_page.htm");
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("<!-- pagOndix=\"2;/home/user/demo.okw\" REDIR -->\n"), std::string::npos);
    EXPECT_NE(text.find("CONTENT=\"0;URL=site_000002.html\">"), std::string::npos);
    // The pages the export writes under their aliases have none.
    html.ExpOrigHtml = true;
    html.ClearNameTable();
    EXPECT_EQ(html.WriteRedirectPage(*aliased, folder), "");
}

// The site's default "iso-8859-1" holds for a page only while the code page
// agrees with it on every byte the page holds; a character set the user
// chose stays.
TEST(PageWriter, DeclaresTheCharacterSetItsBytesAreIn) {
    struct Row {
        int fontCharset;
        std::string siteCharset, title, text, declared;
    } rows[] = {
        {0, "iso-8859-1", "Caf\xE9", "<Z S0 >na\xEFve", "iso-8859-1"},
        {0, "iso-8859-1", "Bob\x92s", "<Z S0 >t", "windows-1252"},
        {0, "ISO-8859-1", "\x93Quoted\x94", "<Z S0 >\x80 5", "windows-1252"},
        {204, "iso-8859-1", "\xCF\xF0\xE8\xE2\xE5\xF2", "<Z S0 >\xEC\xE8\xF0", "windows-1251"},
        // A set the bytes are not in is not declared: the code page is.
        {0, "utf-8", "Bob\x92s", "<Z S0 >t", "windows-1252"},
        {0, "utf-8", "Bob's", "<Z S0 >t", "utf-8"},
        {238, "iso-8859-2", "P\xF8\xEDli\x9A", "<Z S0 >t", "windows-1250"},
        {238, "iso-8859-2", "P\xF8\xEDli", "<Z S0 >t", "iso-8859-2"},
    };
    // A site with a character set writes its letters as they are.
    const bool literal = std::exchange(LiteralHighCharacters, true);
    for (const Row& row : rows) {
        TOKWset set(&golden::GoldenEnv());
        golden::SetUpGoldenDocument(set);
        set.SetFontCharSet(row.fontCharset);
        set.SetCharSet(row.siteCharset);
        golden::AddGoldenPage(set, row.title, row.text)->Rec().SetStr<rec::page::ExportName>("alias.htm");
        const std::string html = WritePageOf(set, 1).html;
        const std::string meta =
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + row.declared + "\"/>";
        EXPECT_NE(html.find(meta), std::string::npos) << row.title << html.substr(0, 300);
        EXPECT_EQ(html.find("charset="), html.rfind("charset=")) << row.title;
        // The page that leads to an alias says the same.
        QTemporaryDir dir;
        TOKWtoHtml writer;
        writer.SetLinkedOKWset(&set);
        const std::string redirect =
            ReadFile(writer.WriteRedirectPage(*set.GetObjectAt(testoHtml, 1), dir.path().toStdString()));
        EXPECT_NE(redirect.find("charset=" + row.declared + "\">"), std::string::npos) << row.title << redirect;
    }
    LiteralHighCharacters = literal;
}

}  // namespace

namespace {

// ---- document values that try to end their element or attribute ----

struct TValues {
    std::string title, keyword, author, copyright, value, caption, option, remark, area, frameName;
};

const TValues kHarmless = {"Title", "word", "Ann", "Ann Co", "val", "Send", "pick", "note", "text", "side"};
const TValues kHostile = {
    "T\"i<t>le</title><script>alert(1)</script>",
    "w\"o<rd\"/><script>",
    "A\"nn<b>",
    "C\" <i>o --> </title>",
    "v\"a<l>\" onclick=\"x",
    "Se\"nd<b>",
    "pi\"ck</option></select><b>",
    "no --> <b>bold</b> <!-- te",
    "te</textarea><b>x</b></TEXTAREA><i>",
    "si\"de<b>",
};

// Page 1: a title, a keyword, authors and copyright, an exported remark, an
// edit field, a text area, a drop-down, a button and a floating frame, each
// holding the values given; page 2 is the frame's page.
void BuildValuesPage(TOKWset& set, const TValues& v) {
    set.Header().SetStr(hdr::Authors, 79, v.author);
    set.Header().SetStr(hdr::Copyright, 79, v.copyright);
    AddKeyword(set, v.keyword);
    TOKWoggetto* remark = golden::AddObject(set, shortObj, "remark");
    remark->SetStatus(status::small::Comment);
    remark->Rec().Set<rec::small::Imported>(1);
    golden::SetMain(*remark, v.remark);
    const auto field = [&](std::uint8_t element) {
        TOKWoggetto* f = golden::AddObject(set, inputStat, "f");
        TObjectRecord& r = f->Rec();
        r.Set<rec::field::Element>(element);
        r.SetStr<rec::field::Name>(v.value);
        r.SetStr<rec::field::Value>(v.value);
        r.Set<rec::field::InitialValue>(1);
        r.Set<rec::field::FieldSize>(10);
        return f;
    };
    field(1);
    golden::SetMain(*field(4), v.area);
    golden::SetMain(*field(9), v.option + "\r\n" + v.value + "\r\nYes\r\n");
    TOKWoggetto* frame = field(18);
    frame->Rec().SetStr<rec::field::Name>(v.frameName);
    frame->Rec().SetByte(97, 0);
    frame->Rec().SetByte(98, 0);
    frame->Rec().SetByte(99, 0);
    frame->Rec().Set<rec::field::FramePage>(2);
    frame->Rec().Set<rec::field::FrameShowFrameset>(0);
    frame->Rec().SetByte(117, 0);
    frame->Rec().Set<rec::field::FrameFollowLinks>(0);
    frame->Rec().Set<rec::field::FrameInPercent>(0);
    frame->Rec().Set<rec::field::FrameHeight>(100);
    frame->Rec().Set<rec::field::FrameWidth>(200);
    TOKWoggetto* button = golden::AddObject(set, bottoneCGI, "b");
    button->Rec().Set<rec::button::Type>(status::button::Submit);
    button->Rec().SetStr<rec::button::Name>(v.value);
    button->Rec().SetStr<rec::button::Caption>(v.caption);
    button->Rec().Set<rec::button::Image>(-1);
    button->Rec().Set<rec::button::Link>(-1);
    TOKWtesto* page = golden::AddGoldenPage(
        set, v.title, "<Z S0 f0 ><Z S0 >a<$0b000000>b<Z S0 ><$14000000><$14000001><$14000002><$16000000><$14000003>");
    page->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset, MakeObjectId(keyword, 0));
    golden::AddGoldenPage(set, "Frame page", "<Z S0 >f");
}

// The element tree xmllint reads from a page: one line per element (depth,
// name, attribute names) and per comment.
std::string ElementTree(const std::string& path) {
    QProcess p;
    p.start("xmllint", {"--html", "--xmlout", QString::fromStdString(path)});
    if (!p.waitForFinished(60000)) return "xmllint did not run";
    QXmlStreamReader xml(p.readAllStandardOutput());
    std::string tree;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                tree += std::string(std::size_t(depth) * 2, ' ') + xml.name().toString().toStdString();
                QStringList names;
                for (const QXmlStreamAttribute& a : xml.attributes()) names << a.name().toString();
                tree += " [" + names.join(',').toStdString() + "]\n";
                ++depth;
                break;
            }
            case QXmlStreamReader::EndElement: --depth; break;
            case QXmlStreamReader::Comment: tree += std::string(std::size_t(depth) * 2, ' ') + "#comment\n"; break;
            default: break;
        }
    }
    if (xml.hasError()) tree += "XML error: " + xml.errorString().toStdString();
    return tree;
}

TEST(PageWriter, HostileValuesCannotChangeThePage) {
    if (!lint::ToolsPresent()) GTEST_SKIP() << "tidy or xmllint not installed (tools/install-deps.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const TValues& v, const std::string& name) {
        TOKWset set(&golden::GoldenEnv());
        golden::SetUpGoldenDocument(set);
        BuildValuesPage(set, v);
        const std::string before = set.GetObjectAt(testoHtml, 1)->MainBlock()->Bytes();
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << WritePageOf(set, 1).html;
        EXPECT_EQ(set.GetObjectAt(testoHtml, 1)->MainBlock()->Bytes(), before);
        return path;
    };
    const std::string harmless = write(kHarmless, "hostile-harmless.html");
    const std::string hostile = write(kHostile, "hostile.html");
    const std::string tree = ElementTree(harmless);
    ASSERT_NE(tree.find("textarea"), std::string::npos) << tree;
    EXPECT_EQ(ElementTree(hostile), tree);
    // The values are there, made harmless.
    const std::string html = ReadFile(hostile);
    for (const char* s :
         {"<title>T&quot;i&lt;t&gt;le&lt;/title&gt;", "content=\"w&quot;o&lt;rd&quot;/&gt;&lt;script&gt;,\"",
          "te&lt;/textarea&gt;&lt;b&gt;x&lt;/b&gt;&lt;/TEXTAREA&gt;&lt;i&gt;", "value=\"Se&quot;nd&lt;b&gt;\""})
        EXPECT_NE(html.find(s), std::string::npos) << s;
    EXPECT_EQ(html.find("-->"),
              html.find("<!-- pagOndix") + std::string("<!-- pagOndix=\"1;/home/user/demo.okw\" ").size());

    const lint::AllowList allow = lint::LoadAllowList(kDir + "/html-lint-allow.txt");
    for (const std::string& page : {harmless, hostile}) {
        SCOPED_TRACE(page);
        for (const std::string& m : lint::UnexpectedMessages(page, allow)) ADD_FAILURE() << m;
    }
}

// What the golden pages' writer produced passes the same check as the goldens.
TEST(PageWriter, WrittenPagesAreCleanOutsideTheAllowList) {
    if (!lint::ToolsPresent()) GTEST_SKIP() << "tidy or xmllint not installed (tools/install-deps.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const lint::AllowList allow = lint::LoadAllowList(kDir + "/html-lint-allow.txt");
    for (const golden::GoldenCase& c : golden::GoldenCases()) {
        SCOPED_TRACE(c.source.file);
        const std::string path = dir.filePath(QString::fromStdString(c.source.file)).toStdString();
        std::ofstream(path, std::ios::binary) << WriteGolden(c, dir.path().toStdString());
        for (const std::string& m : lint::UnexpectedMessages(path, allow)) ADD_FAILURE() << m;
    }
}

// Export never writes into the document: the text keeps its blanks, and a
// picture's border of 255 and size units above 1 stay as stored.
TEST(PageWriter, ExportLeavesTheDocumentAsItWas) {
    TOKWset set(&golden::GoldenEnv());
    golden::SetUpGoldenDocument(set);
    golden::AddImage(set, "Photo", "photo.gif");
    TOKWoggetto* picture = golden::AddObject(set, immagineNew, "p");
    picture->Rec().Set<rec::pimg::MainPicture>(0);
    picture->Rec().Set<rec::pimg::LowResPicture>(-1);
    picture->Rec().Set<rec::pimg::RolloverPicture>(-1);
    picture->Rec().Set<rec::pimg::Alignment>(0);
    picture->Rec().Set<rec::pimg::Byte14>(255);
    golden::AddFile(set, "clip.avi");
    TOKWoggetto* media = golden::AddObject(set, multiMedia, "m");
    media->Rec().Set<rec::media::Status>(status::media::Video);
    media->Rec().Set<rec::media::Media>(MakeObjectId(genLink, 0));
    media->Rec().Set<rec::media::Preview>(-1);
    media->Rec().Set<rec::media::InPercent>(2);
    media->Rec().Set<rec::media::Width>(50);
    media->Rec().Set<rec::media::Height>(40);
    TOKWtesto* page = golden::AddGoldenPage(set, "P", "<Z S0 >a  b   c<$10000000><$18000000>");
    std::vector<TObjectRecord> records;
    for (int k = 0; k < KindCount; ++k)
        for (std::int32_t i = 0, n = set.Count(AsKind(k)); i < n; ++i)
            if (TOKWoggetto* o = set.GetObjectAt(AsKind(k), i)) records.push_back(o->Rec());
    const std::string text = page->MainBlock()->Bytes();

    const TWritten w = WritePageOf(set, 1);
    EXPECT_NE(w.html.find("a &nbsp;b &nbsp;&nbsp;c"), std::string::npos);
    EXPECT_NE(w.html.find("border=\"0\""), std::string::npos);
    EXPECT_NE(w.html.find("width=\"50%\" height=\"40%\""), std::string::npos);

    EXPECT_EQ(page->MainBlock()->Bytes(), text);
    std::size_t k = 0;
    for (int kind = 0; kind < KindCount; ++kind)
        for (std::int32_t i = 0, n = set.Count(AsKind(kind)); i < n; ++i)
            if (TOKWoggetto* o = set.GetObjectAt(AsKind(kind), i)) {
                EXPECT_TRUE(o->Rec() == records[k++]) << kind << "/" << i;
            }
}

// Sizes are kept in 16 bits: a picture or video declaring 65535 or 65500
// pixels is written with that size, never as a negative number.
TEST(PageWriter, SixteenBitSizesAreWrittenUnsigned) {
    const struct {
        std::int16_t stored;
        const char* written;
    } rows[] = {{-1, "65535"}, {-36, "65500"}, {32767, "32767"}, {0, "0"}, {120, "120"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.written);
        TOKWset set(&golden::GoldenEnv());
        golden::SetUpGoldenDocument(set);
        golden::AddImage(set, "Photo", "photo.gif");
        TOKWoggetto* picture = golden::AddObject(set, immagineNew, "p");
        picture->Rec().Set<rec::pimg::MainPicture>(0);
        picture->Rec().Set<rec::pimg::LowResPicture>(-1);
        picture->Rec().Set<rec::pimg::RolloverPicture>(-1);
        picture->Rec().Set<rec::pimg::Width>(row.stored);
        picture->Rec().Set<rec::pimg::Height>(row.stored);
        golden::AddFile(set, "clip.avi");
        TOKWoggetto* media = golden::AddObject(set, multiMedia, "m");
        media->Rec().Set<rec::media::Status>(status::media::Video);
        media->Rec().Set<rec::media::Media>(MakeObjectId(genLink, 0));
        media->Rec().Set<rec::media::Preview>(-1);
        media->Rec().Set<rec::media::InPercent>(0);
        media->Rec().Set<rec::media::Width>(row.stored);
        media->Rec().Set<rec::media::Height>(row.stored);
        golden::AddGoldenPage(set, "P", "<Z S0 >a<$10000000><$18000000>");
        const std::string html = WritePageOf(set, 1).html;
        const std::string size = std::string("width=\"") + row.written + "\" height=\"" + row.written + "\"";
        EXPECT_NE(html.find("<img "), std::string::npos);
        EXPECT_NE(html.find(size + " />"), std::string::npos) << html;  // the picture
        EXPECT_NE(html.find("<embed src=\""), std::string::npos);
        EXPECT_NE(html.find(size, html.find("<embed")), std::string::npos) << html;  // the video
        EXPECT_EQ(html.find("=\"-"), std::string::npos) << html;
    }
}

}  // namespace

namespace {

// What the export must copy and write besides the page: its pictures and
// files, and the frame variants of the pages its frames show.
TEST(PageWriter, CollectsFilesAndFramePages) {
    const auto written = [](const char* file) {
        for (const golden::GoldenCase& c : golden::GoldenCases()) {
            if (c.source.file != file) continue;
            auto set = golden::BuildGoldenDocument(c);
            TWritten w = WritePageOf(*set, 1, [&](TOKWtoHtml& h) { h.ExpAlt = c.source.expAlt; });
            std::vector<std::string> files, linked;
            for (TOKWoggetto* o : w.files) files.push_back(o->GetFileName());
            for (TOKWoggetto* o : w.linked) linked.push_back(o->GetName());
            return std::make_pair(files, linked);
        }
        return std::make_pair(std::vector<std::string>{}, std::vector<std::string>{});
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(written("picture.html"), std::make_pair(V{"photo.gif", "over.gif"}, V{}));
    EXPECT_EQ(written("media.html"), std::make_pair(V{"song.wav", "clip.MOV", "poster.jpg"}, V{}));
    EXPECT_EQ(written("iframe.html"), std::make_pair(V{}, V{"Target"}));
    EXPECT_EQ(written("frameset.html"), std::make_pair(V{}, V{"Left", "Right"}));
}

}  // namespace
