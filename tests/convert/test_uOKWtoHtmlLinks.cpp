#include <gtest/gtest.h>

#include "convert/uOKWhtmlText.h"
#include "tests/convert/ConvertTestKit.h"

namespace tavora {
namespace {

using testkit::TSite;

// Page 5 is being written; pages 0..6 form one browse sequence in index
// order; special links aim at page 2 from the window "win".
struct TLinkSite : TSite {
    TObjectList files, linked;
    std::vector<std::string> heads;
    THtmlContext ctx;
    int flags = 0;

    TLinkSite() {
        html.ExpTipoExt = 0;
        for (int i = 0; i <= 6; ++i) {
            PageAt(i)->Rec().Set<rec::page::BrowseGroup>(0);
            PageAt(i)->Rec().Set<rec::page::BrowseNumber>(static_cast<std::int16_t>(i));
        }
        ctx.Files = &files;
        ctx.Linked = &linked;
        ctx.HeadItems = &heads;
        ctx.Page = PageAt(5);
    }
    TOKWoggetto* Special(int action, int jump, int windowKind = 1, std::int32_t anchor = -1,
                         const std::string& window = "win", std::int32_t target = 2) {
        TOKWoggetto* link = testkit::Add(set, speclink, "link");
        TObjectRecord& r = link->Rec();
        r.Set<rec::slink::Action>(static_cast<std::uint8_t>(action));
        r.Set<rec::slink::OpenMode>(static_cast<std::uint8_t>(jump));
        r.Set<rec::slink::TargetKind>(static_cast<std::uint8_t>(windowKind));
        r.Set<rec::slink::Anchor>(anchor);
        r.Set<rec::slink::Target>(target);
        r.SetStr<rec::slink::WindowName>(window);
        link->DropMainBlock();
        return link;
    }
};

const std::string Open = "javascript:OndixF_open('site_000002.htm','win','','Pag5');";
const std::string Search =
    "javascript:OndixF_open('search-ondix.htm','ondixsearch','height=140,width=450,dependent=0,fullscreen=0,"
    "location=0,menubar=0,resizable=0,scrollbars=0,status=0,toolbar=0','Pag5');";
const std::string Cart = "javascript:MyAddAndShowCart('c1','9.90','EUR','Tea',colpari,coldisp)";
const std::string ShowCart = "javascript:MyShowCart(CartTop(),colpari,coldisp)";

struct TLinkRow {
    int action, jump;
    std::int32_t anchor;
    std::string href, button;
    int flags;
    int buttonFlags = -1;  // -1: as flags
};

const TLinkRow LinkRows[] = {
    {1, 0, -1, "target=\"_self\" href=\"site_000002.htm\"", "  onClick=\"javascript:location='site_000002.htm'\"", 0},
    {1, 1, -1, "target=\"win\" href=\"site_000002.htm\"", "  onClick=\"javascript:location='site_000002.htm'\"", 0},
    {1, 1, 3, "target=\"win\" href=\"site_000002.htm#an3\"", "  onClick=\"javascript:location='site_000002.htm#an3'\"",
     0},
    {1, 2, -1, "href=\"" + Open + "\"", " onClick=\"" + Open + "\"", snOpenWindow},
    {1, 3, -1, "href=\"site_000002.htm\" target=\"_new\" ", " onClick=\"javascript:OndixF_openB('site_000002.htm');\"",
     0, snOpenNewWindow},
    {1, 4, -1, "href=\"" + Open + "\"", " onClick=\"" + Open + "\"", snOpenWindow},
    {1, 5, -1, "href=\"site_000002.htm\"", " onClick=\"javascript:location='site_000002.htm'\"", 0},
    {1, 6, 3, "href=\"#an3\" target=_self", " onClick=\"javascript:location='#an3'\" ", 0},
    {1, 7, -1, "onMouseOver=\"" + Open + "\"", " onMouseOver=\"" + Open + "\"", snOpenWindow},
    {1, 8, -1, "", "", 0},
    {2, 0, -1, "href=\"javascript:OndixF_close('win');\"", " onClick=\"javascript:OndixF_close('win');\" ",
     snCloseWindow},
    {3, 0, -1, "href=\"" + Search + "\"", "", snOpenWindow, 0},
    {4, 0, 3, "href=\"site_000004.htm\"", " onClick=\"javascript:location='site_000004.htm#an3'\"", 0},
    {5, 0, -1, "href=\"site_000006.htm\"", " onClick=\"javascript:location='site_000006.htm'\"", 0},
    {6, 0, -1, "", "", 0},
    {7, 0, -1, "href=\"" + Cart + "\"", " onClick=\"" + Cart + "\" ", snScriptFile},
    {8, 0, -1, "href=\"javascript:window.print()\" ", " onClick=\"javascript:window.print()\" ", 0},
    {9, 0, -1, "href=\"javascript:win.print()\" ", " onClick=\"javascript:win.print()\" ", 0},
    {10, 0, -1, "href=\"doIt();more();\"", " onClick=\"doIt();more();\" ", 0},
    {11, 0, -1, "href=\"" + ShowCart + "\"", " onClick=\"" + ShowCart + "\" ", snScriptFile},
};

class LinkTable : public ::testing::TestWithParam<TLinkRow> {};

TEST_P(LinkTable, HrefAndButton) {
    const TLinkRow& row = GetParam();
    for (bool button : {false, true}) {
        TLinkSite s;
        TOKWoggetto* link = s.Special(row.action, row.jump, 1, row.anchor);
        if (row.action == 7) TSite::SetMainText(*link, "c1\r\n9.90\r\nEUR\r\nTea\r\n");
        if (row.action == 10) TSite::SetMainText(*link, "Plugin\r\n\r\ndoIt();\r\nmore();\r\n$$ravo-future$$\r\n");
        const std::string text =
            button ? s.html.ButtonLinkAction(*link, s.flags, s.ctx) : s.html.LinkHref(*link, s.flags, s.ctx);
        EXPECT_EQ(text, button ? row.button : row.href) << "action " << row.action << " jump " << row.jump;
        const int flags = button && row.buttonFlags >= 0 ? row.buttonFlags : row.flags;
        EXPECT_EQ(s.flags, flags) << "action " << row.action << " jump " << row.jump;
        // Targets shown in the same window are plain pages: nothing to write as a variant.
        EXPECT_TRUE(s.linked.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(ActionsByJumpKind, LinkTable, ::testing::ValuesIn(LinkRows));

TEST(Links, OrdinaryLinksAndExtraAttributes) {
    TLinkSite s;
    TOKWoggetto* address = s.ObjectAt(internetLink, 0);
    address->Rec().SetStr<rec::link::Address>("http://x.test/?a=1&b=2");
    TSite::SetRawHtml(*address, "title=\"T\"");
    EXPECT_EQ(s.html.LinkHref(*address, s.flags, s.ctx), "href=\"http://x.test/?a=1&#38;b=2\" title=\"T\"");
    EXPECT_EQ(s.html.ButtonLinkAction(*s.PageAt(2), s.flags, s.ctx),
              " onClick=\"javascript:location='site_000002.htm'\" ");
    TLinkLook paragraph{-1, 0xFF0000, fsUnderline};
    EXPECT_EQ(s.html.LinkOpenTag(*s.PageAt(2), 3, paragraph, paragraph, s.flags, s.ctx),
              "<a class=\"s3\" href=\"site_000002.htm\"");
    TLinkLook state{14, 0x0000FF, fsBold};
    EXPECT_EQ(s.html.LinkOpenTag(*s.PageAt(2), 3, paragraph, state, s.flags, s.ctx),
              "<a class=\"s3\" style=\"color:#FF0000;font-size:14pt;font-weight:bold;text-decoration:none;\" "
              "href=\"site_000002.htm\"");
    EXPECT_EQ(s.flags, 0);
}

// An address is written as the reader follows it: a control byte in it is
// percent-encoded, never dropped (dropped, "run:evil.sh<NUL>.txt" that the
// reader refuses would become another link, "run:evil.sh.txt").
TEST(Links, ControlBytesInAnAddressAreKept) {
    const struct {
        std::string address;
        std::string href;
    } rows[] = {
        {std::string("run:evil.sh\0.txt", 16), "run:evil.sh%00.txt"},
        {"http://x.test/a\tb\nc\x7f", "http://x.test/a%09b%0Ac%7F"},
        {"http://x.test/\"<&>", "http://x.test/&quot;&lt;&#38;&gt;"},
    };
    for (const auto& row : rows) {
        TLinkSite s;
        TOKWoggetto* address = s.ObjectAt(internetLink, 0);
        address->Rec().SetStr<rec::link::Address>(row.address);
        EXPECT_EQ(s.html.LinkHref(*address, s.flags, s.ctx), "href=\"" + row.href + "\"") << row.href;
        EXPECT_EQ(s.html.ButtonLinkAction(*address, s.flags, s.ctx),
                  " onClick=\"javascript:location='" + EncodeJsString(row.href) + "'\" ")
            << row.href;
    }
}

TEST(Links, OwnWindowNamesTheVariantAndCollectsFiles) {
    TLinkSite s;
    TOKWoggetto* toPage = s.Special(1, 2, 0);
    EXPECT_EQ(s.html.LinkHref(*toPage, s.flags, s.ctx),
              "href=\"javascript:OndixF_open('site-000002.htm','win','','Pag5');\"");
    EXPECT_EQ(s.linked, (TObjectList{s.PageAt(2)}));
    // A file shown in any window is copied with the site.
    TOKWoggetto* file = s.File(0, "a.pdf");
    TOKWoggetto* toFile = s.Special(1, 0, 1, -1, "win", file->GetId());
    EXPECT_EQ(s.html.LinkHref(*toFile, s.flags, s.ctx), "target=\"_self\" href=\"site_g000000.pdf\"");
    EXPECT_EQ(s.files, (TObjectList{file}));
    // A target that is gone yields no address, but the attribute is written.
    TOKWoggetto* toNothing = s.Special(1, 5, 1, -1, "win", 0x00000063);
    EXPECT_EQ(s.html.LinkHref(*toNothing, s.flags, s.ctx), "href=\"\"");
    // The script block of the object writer.
    int flags = 0;
    EXPECT_EQ(s.html.LinkTarget(TLinkTargetKind::ScriptBlock, 1, "win", nullptr, -1, 5, s.PageAt(2), flags, s.ctx),
              "\n<script language=\"javascript\">\n<!--//\n  win=OndixF_open('site_000002.htm','win','','Pag5');"
              "\n//-->\n</script>\n");
    EXPECT_EQ(flags, snOpenWindow);
    EXPECT_EQ(s.html.CloseWindowScript(true, "win", flags),
              "\n<script language=\"javascript\"><!--//\n  win=open('','win' );\n  win.close( );\n//--></script>\n");
}

std::string SettingsBytes(std::int16_t left, std::int16_t top, std::int16_t width, std::int16_t height, std::int16_t sx,
                          std::int16_t sy, const char flags[9]) {
    std::string bytes;
    for (std::int16_t v : {left, top, width, height, sx, sy}) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    // 12 (0), 13 dependent, 14 (0), 15 full screen .. 21 tool bar
    bytes += '\0';
    bytes += static_cast<char>(flags[0] - '0');
    bytes += '\0';
    for (int i = 1; i < 8; ++i) bytes += static_cast<char>(flags[i] - '0');
    return bytes;
}

TEST(Links, WindowFeatures) {
    EXPECT_EQ(TOKWtoHtml::WindowFeatures(nullptr), ",''");
    struct Row {
        std::string bytes, features;
    };
    const Row rows[] = {
        {SettingsBytes(-20000, 0, -20000, 0, -20000, 0, "10010101"),
         ",'dependent=1,fullscreen=0,location=0,menubar=1,resizable=0,scrollbars=1,status=0,toolbar=1'"},
        {SettingsBytes(10, 20, -20000, 0, -20000, 0, "00000000"),
         ",'dependent=0,fullscreen=0,location=0,menubar=0,resizable=0,scrollbars=0,status=0,toolbar=0,left=10,top=20'"},
        {SettingsBytes(10, 20, 300, 200, 5, 6, "01000000"),
         ",'dependent=0,fullscreen=1,location=0,menubar=0,resizable=0,scrollbars=0,status=0,toolbar=0,"
         "height=200,width=300,screenX=5,left=10,screenY=6,top=20'"},
    };
    for (const Row& row : rows) {
        TWindowSettings settings;
        ASSERT_TRUE(TWindowSettings::Read(row.bytes, settings));
        EXPECT_EQ(TOKWtoHtml::WindowFeatures(&settings), row.features);
    }
    TWindowSettings settings;
    EXPECT_FALSE(TWindowSettings::Read(std::string(21, '\0'), settings));
    // A link with its settings record opens its window with them.
    TLinkSite s;
    TOKWoggetto* link = s.Special(1, 2);
    TSite::SetMainText(*link, SettingsBytes(10, 20, -20000, 0, -20000, 0, "00000000"));
    EXPECT_EQ(
        s.html.LinkHref(*link, s.flags, s.ctx),
        "href=\"javascript:OndixF_open('site_000002.htm','win',"
        "'dependent=0,fullscreen=0,location=0,menubar=0,resizable=0,scrollbars=0,status=0,toolbar=0,left=10,top=20',"
        "'Pag5');\"");
}

TEST(Links, CartWithoutDataAndHostileValues) {
    TLinkSite s;
    TOKWoggetto* cart = s.Special(7, 0);
    EXPECT_EQ(s.html.CartLink(*cart, s.flags),
              "javascript:MyAddAndShowCart('auto" + std::to_string(cart->Index()) + "','0','$','',colpari,coldisp)");
    TSite::SetMainText(*cart, "');alert(1);//\r\n1\r\n\"><script>\r\n");
    EXPECT_EQ(s.html.CartLink(*cart, s.flags),
              "javascript:MyAddAndShowCart('\\');alert(1);//','1','\\x22\\x3E\\x3Cscript\\x3E','',colpari,coldisp)");
    // A window name stays a name: attribute text, script string, identifier.
    TOKWoggetto* window = s.Special(9, 0, 1, -1, "w');x(\"");
    EXPECT_EQ(s.html.LinkHref(*window, s.flags, s.ctx), "href=\"javascript:w___x__.print()\" ");
    TOKWoggetto* close = s.Special(2, 0, 1, -1, "a\\'\"<b");
    const std::string closing = s.html.LinkHref(*close, s.flags, s.ctx);
    EXPECT_EQ(closing.find('"', 6), closing.size() - 1) << closing;
    EXPECT_EQ(closing.find('<'), std::string::npos) << closing;
}

TEST(Links, PluginHeadItemsComeOnce) {
    TLinkSite s;
    const std::string text =
        "Plugin\r\n\r\ncode();\r\n$$ravo-heads$$\r\n<script src=a.js></script>\r\n<meta x>\r\n"
        "$$ravo-future$$\r\nignored\r\n";
    TOKWoggetto* first = s.Special(10, 0);
    TOKWoggetto* second = s.Special(10, 0);
    TSite::SetMainText(*first, text);
    TSite::SetMainText(*second, text);
    EXPECT_EQ(s.html.PluginLinkCode(*first, s.ctx), "code();");
    EXPECT_EQ(s.html.PluginLinkCode(*second, s.ctx), "code();");
    EXPECT_EQ(s.heads, (std::vector<std::string>{"<script src=a.js></script>\r\n<meta x>"}));
}

}  // namespace
}  // namespace tavora
