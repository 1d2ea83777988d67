// The source pages of the hand-written golden pages in golden/: each builder
// makes, with the document API only, the hypertext whose page the golden
// shows. Shared by every golden: export prefix "site", document file
// "/home/user/demo.okw", character set "iso-8859-1", no authors, page 0 the
// cover page "Cover" (exported as the "index" option's "index.htm"), the page
// written is page 1 in the normal (mode 0) writer mode, colours text 000000,
// link 0000FF, visited 800080, background FFFFFF, no background image.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWframeLayout.h"
#include "platform/Environment.h"
#include "platform/Streams.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora::golden {

// What the test sets on the converter before writing the golden page.
struct GoldenSource {
    std::string file;       // the golden's file name in golden/
    std::int32_t page = 1;  // the page written
    bool redirect = false;  // the golden is the page's redirect page
    bool expAlt = false;    // click zones get alt and title
    std::string watermark;  // the converter's watermark
};

inline const Environment& GoldenEnv() {
    static const Environment env = testkit::TestEnv();
    return env;
}

// A page with its title, colours and tagged text (a zero byte is added).
inline TOKWtesto* AddGoldenPage(TOKWset& set, const std::string& title, const std::string& tagged) {
    TOKWtesto* page = testkit::AddPage(set, tagged);
    TObjectRecord& r = page->Rec();
    r.SetStr<rec::page::Title>(title);
    r.Set<rec::page::TextColor>(0x000000);
    r.Set<rec::page::LinkColor>(0xFF0000);     // written 0000FF
    r.Set<rec::page::VisitedColor>(0x800080);  // written 800080
    r.Set<rec::page::BackColor>(0xFFFFFF);
    r.Set<rec::page::BackImage>(-1);
    r.Set<rec::page::FrameMap>(-1);
    r.Set<rec::page::HeaderPage>(-1);
    r.Set<rec::page::FooterPage>(-1);
    r.Set<rec::page::SlidePage>(-1);
    r.Set<rec::page::SlideInterval>(0);
    r.Set<rec::page::NoSingleFrame>(0);
    r.SetStr<rec::page::ExportName>("");
    for (int k = 0; k < rec::page::KeywordSlots; ++k) r.SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * k, -1);
    return page;
}

// The shared document: settings and the cover page 0.
inline void SetUpGoldenDocument(TOKWset& set) {
    set.SetExpPrefix("site");
    set.OKWFileName = "/home/user/demo.okw";
    set.SetCharSet("iso-8859-1");
    set.Header().SetStr(hdr::Authors, 79, "");
    set.Header().SetStr(hdr::Copyright, 79, "");
    AddGoldenPage(set, "Cover", "<Z S0 >Cover");
}

template <typename T = TOKWoggetto>
T* AddObject(TOKWset& set, TOggettiHel kind, const std::string& name = "obj") {
    return testkit::Add<T>(set, kind, name);
}

// An image (immagine) archived under `archive`.
inline TOKWoggetto* AddImage(TOKWset& set, const std::string& name, const std::string& archive) {
    TOKWoggetto* image = AddObject(set, immagine, name);
    image->Rec().SetStr<rec::image::Name>(name);
    image->Rec().SetStr<rec::image::ArchiveName>(archive);
    return image;
}

// A file (genLink) archived under `archive`.
inline TOKWoggetto* AddFile(TOKWset& set, const std::string& archive) {
    TOKWoggetto* file = AddObject(set, genLink, archive);
    file->Rec().SetStr<rec::file::ArchiveName>(archive);
    return file;
}

inline void SetMain(TOKWoggetto& object, const std::string& bytes) {
    object.SetMainBlock(std::make_unique<TMemoryStream>(bytes));
}

// ---- the goldens ----

// empty.html: page 1 "Empty", text one empty paragraph of style 0.
inline void BuildEmpty(TOKWset& set) { AddGoldenPage(set, "Empty", "<Z S0 f0 ><Z S0 >"); }

// blanks.html: "a", one blank, "b", two blanks, "c", three blanks, "d".
inline void BuildBlanks(TOKWset& set) { AddGoldenPage(set, "Blanks", "<Z S0 f0 ><Z S0 >a b  c   d"); }

// bold.html: "a", a run that only turns bold "b", a run back to normal "c".
inline void BuildBold(TOKWset& set) {
    AddGoldenPage(set, "Bold",
                  "<Z S0 f0 ><Z S0 >a<Y c000000 F\"Arial\" s10 y1 p0 >b<Y c000000 F\"Arial\" s10 y0 p0 >c");
}

// font.html: "a", a run in Verdana "b", a run back in Arial "c".
inline void BuildFont(TOKWset& set) {
    AddGoldenPage(set, "Font",
                  "<Z S0 f0 ><Z S0 >a<Y c000000 F\"Verdana\" s10 y0 p0 >b<Y c000000 F\"Arial\" s10 y0 p0 >c");
}

// lists.html: a bulleted paragraph "Bullet", numbered paragraphs "One" and "Two".
inline void BuildLists(TOKWset& set) {
    AddGoldenPage(set, "Lists", "<Z S0 f0 ><Z S0 N10 >Bullet<Z S0 N6 >One<Z S0 N6 >Two");
}

// table.html: a 2 x 2 table (100 % wide, border 1, padding and spacing 2,
// both columns 50 %, cells at the top) in a paragraph of style 0; cells in
// style 1: the first empty, then "b", "c", "d"; cell colours none, 0000FF
// (written FF0000), 00FF00, FF0000 (written 0000FF); a paragraph "after".
inline void BuildTable(TOKWset& set) {
    TOKWoggetto* table = AddObject(set, tabellaHtml, "Table");
    TObjectRecord& r = table->Rec();
    r.Set<rec::table::Rows>(2);
    r.Set<rec::table::Columns>(2);
    r.Set<rec::table::WidthInPercent>(1);
    r.Set<rec::table::WidthPercent>(100);
    r.Set<rec::table::Border>(1);
    r.Set<rec::table::Padding>(2);
    r.Set<rec::table::Spacing>(2);
    r.Set<rec::table::Byte96>(0);  // vertical alignment: top
    r.Set<rec::table::Background>(-1);
    for (int c = 0; c < 2; ++c) {
        r.SetByte(rec::table::WidthModesOffset + c, 0);  // percent
        r.SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * c, 50);
    }
    std::string cells;
    for (std::int32_t v : {std::int32_t(-1), std::int32_t(0x0000FF), std::int32_t(0x00FF00), std::int32_t(0xFF0000)})
        cells.append(reinterpret_cast<const char*>(&v), 4);
    SetMain(*table, cells);
    AddGoldenPage(set, "Table", "<Z S0 f0 ><Z S0 ><$08000000><Z S1 ><T><Z S1 >b<T><Z S1 >c<T><Z S1 >d<T><Z S0 >after");
}

// picture.html (ExpAlt on): "See ", a text link to page 2 "Target" around
// "the " and a placed picture, then " now". The picture (page image 0)
// shows image 0 "Photo" (photo.gif), rolls over to image 1 (over.gif), 40 x
// 30, border 0, aligned middle (4), alt "Photo"; zone 0 (0,0,20,30) links
// to page 2, zone 1 (20,0,20,30) links to nothing.
inline void BuildPicture(TOKWset& set) {
    AddImage(set, "Photo", "photo.gif");
    AddImage(set, "Over", "over.gif");
    TOKWoggetto* picture = AddObject(set, immagineNew, "Photo");
    TObjectRecord& r = picture->Rec();
    r.Set<rec::pimg::MainPicture>(0);
    r.Set<rec::pimg::LowResPicture>(-1);
    r.Set<rec::pimg::RolloverPicture>(1);
    r.Set<rec::pimg::Alignment>(4);
    r.Set<rec::pimg::Byte14>(0);
    r.Set<rec::pimg::Width>(40);
    r.Set<rec::pimg::Height>(30);
    r.SetStr<rec::pimg::AltText>("Photo");
    const auto zoneAt = [&](int z, std::int32_t link, std::int16_t left) {
        const std::size_t o = rec::pimg::ZonesOffset + rec::zone::Bytes * z;
        r.SetAt<std::int32_t>(o + rec::zone::Link, link);
        r.SetAt<std::int32_t>(o + rec::zone::Extra, 0);
        r.SetAt<std::int16_t>(o + rec::zone::Left, left);
        r.SetAt<std::int16_t>(o + rec::zone::Top, 0);
        r.SetAt<std::int16_t>(o + rec::zone::Width, 20);
        r.SetAt<std::int16_t>(o + rec::zone::Height, 30);
    };
    for (int z = 0; z < rec::zone::Count; ++z) zoneAt(z, -1, 0);
    zoneAt(0, MakeObjectId(testoHtml, 2), 0);
    zoneAt(1, -1, 20);
    AddGoldenPage(set, "Picture", "<Z S0 f0 ><Z S0 >See <$00000002>the <$10000000><%> now");
    AddGoldenPage(set, "Target", "<Z S0 >Target");
}

// form.html: paragraphs "One", "Two", "Three" + a form start (POST to
// "cgi/send.pl") + every field kind + a submit button, then "End". Fields:
// edit "who" value "me" size 20; password "pw" size 8; file "up" size 30;
// text area "note" 3 rows, 40 columns, text "Hello"; hidden "id" = "7";
// radio "r" = "a" checked; check box "c" = "y"; list "l" size 3, multiple,
// one option A/a/n; drop-down "d" with First/1/Yes, Second/2/no, Third/3/x;
// submit button "go" captioned "Send".
inline void BuildForm(TOKWset& set) {
    TOKWoggetto* form = AddObject(set, inizioForm, "Form");
    form->Rec().Set<rec::form::Method>(status::form::Post);
    form->Rec().SetStr<rec::form::Action>("cgi/send.pl");
    form->Rec().Set<rec::form::HasEncoding>(0);
    form->Rec().SetStr<rec::form::Encoding>("");
    const auto field = [&](std::uint8_t element, const std::string& name, const std::string& value) {
        TOKWoggetto* f = AddObject(set, inputStat, name);
        TObjectRecord& r = f->Rec();
        r.Set<rec::field::Element>(element);
        r.SetStr<rec::field::Name>(name);
        r.SetStr<rec::field::Value>(value);
        r.Set<rec::field::InitialValue>(0);
        r.Set<rec::field::Checked>(0);
        r.Set<rec::field::Multiple>(0);
        return f;
    };
    TOKWoggetto* edit = field(1, "who", "me");
    edit->Rec().Set<rec::field::InitialValue>(1);
    edit->Rec().Set<rec::field::FieldSize>(20);
    field(2, "pw", "")->Rec().Set<rec::field::FieldSize>(8);
    field(3, "up", "")->Rec().Set<rec::field::FieldSize>(30);
    TOKWoggetto* area = field(4, "note", "");
    area->Rec().Set<rec::field::Rows>(3);
    area->Rec().Set<rec::field::Columns>(40);
    area->Rec().Set<rec::field::InitialValue>(1);
    SetMain(*area, "Hello");
    field(5, "id", "7");
    field(6, "r", "a")->Rec().Set<rec::field::Checked>(1);
    field(7, "c", "y");
    TOKWoggetto* list = field(8, "l", "");
    list->Rec().Set<rec::field::FieldSize>(3);
    list->Rec().Set<rec::field::Multiple>(1);
    SetMain(*list, "A\r\na\r\nn\r\n");
    TOKWoggetto* drop = field(9, "d", "");
    SetMain(*drop, "First\r\n1\r\nYes\r\nSecond\r\n2\r\nno\r\nThird\r\n3\r\nx\r\n");
    TOKWoggetto* button = AddObject(set, bottoneCGI, "go");
    button->Rec().Set<rec::button::Type>(status::button::Submit);
    button->Rec().SetStr<rec::button::Name>("go");
    button->Rec().SetStr<rec::button::Caption>("Send");
    button->Rec().Set<rec::button::Image>(-1);
    button->Rec().Set<rec::button::Link>(-1);
    AddGoldenPage(set, "Form",
                  "<Z S0 f0 ><Z S0 >One<Z S0 >Two<Z S0 >Three<$17000000><$14000000><$14000001><$14000002>"
                  "<$14000003><$14000004><$14000005><$14000006><$14000007><$14000008><$16000000><Z S0 >End");
}

// iframe.html: "Frame:" and a floating frame "side" showing page 2 (as its
// frame variant), 50 % high and 80 % wide, no margins, scroll bars, border
// colour 000000, link target "_top", its extra attributes on.
inline void BuildIframe(TOKWset& set) {
    TOKWoggetto* frame = AddObject(set, inputStat, "side");
    TObjectRecord& r = frame->Rec();
    r.Set<rec::field::Element>(status::field::Floating);
    r.SetStr<rec::field::Name>("side");
    r.SetByte(97, 1);                       // scroll bars
    r.SetByte(98, 0);                       // margin height
    r.SetByte(99, 0);                       // margin width
    r.SetAt<std::uint32_t>(100, 0x000000);  // border colour
    r.Set<rec::field::FramePage>(2);
    r.Set<rec::field::FrameShowFrameset>(0);  // the frame variant of the page
    r.SetByte(117, 0);                        // extra attributes on
    r.Set<rec::field::FrameFollowLinks>(0);   // target "_top"
    r.Set<rec::field::FrameInPercent>(1);
    r.Set<rec::field::FrameHeight>(50);
    r.Set<rec::field::FrameWidth>(80);
    AddGoldenPage(set, "Frame", "<Z S0 f0 ><Z S0 >Frame:<$14000000>");
    AddGoldenPage(set, "Target", "<Z S0 >Target");
}

// media.html: "Sound" + a sound (status 1) playing song.wav (file 0) at
// start, looping for ever; "Video" + a video (status 3) of clip.MOV (file 1),
// 320 x 240 pixels, no autostart, loop value 0, preview image 0 "Poster"
// (poster.jpg).
inline void BuildMedia(TOKWset& set) {
    AddFile(set, "song.wav");
    AddFile(set, "clip.MOV");
    AddImage(set, "Poster", "poster.jpg");
    const auto media = [&](std::uint8_t status, std::int32_t file, std::int32_t preview, bool autostart,
                           std::int16_t plays, std::int16_t w, std::int16_t h) {
        TOKWoggetto* m = AddObject(set, multiMedia, "media");
        TObjectRecord& r = m->Rec();
        r.Set<rec::media::Status>(status);
        r.Set<rec::media::Media>(MakeObjectId(genLink, file));
        r.Set<rec::media::Preview>(preview);
        r.Set<rec::media::AutoStart>(autostart ? 1 : 0);
        r.Set<rec::media::Plays>(plays);
        r.Set<rec::media::Width>(w);
        r.Set<rec::media::Height>(h);
        r.Set<rec::media::InPercent>(0);
    };
    media(1, 0, -1, true, -1, 0, 0);
    media(3, 1, 0, false, 0, 320, 240);
    AddGoldenPage(set, "Media", "<Z S0 f0 ><Z S0 >Sound<$18000000><Z S0 >Video<$18000001>");
}

// frameset.html: page 1 "Frameset" holds a frameset of two columns of 50 %
// (spacing 2): "left" shows page 2, "right" page 3 (scroll bars, border,
// resizable); its own text "No frames".
inline void BuildFrameset(TOKWset& set) {
    TNonVisCornice root;
    root.Hypertext = &set;
    root.Record = TFrameLayoutRecord::NewFrame(1);
    root.Record.Set<frec::Kind>(0);  // children side by side
    root.Record.Set<frec::Spacing>(2);
    const auto child = [&](const char* name, std::int32_t page) {
        TNonVisCornice* c = root.AddChild();
        c->Record = TFrameLayoutRecord::NewFrame(page);
        c->Record.SetName(name);
        c->Record.Set<frec::Kind>(3);
        c->Record.Set<frec::SizeMode>(fsPercent);
        c->Record.Set<frec::Percent>(50);
        c->Record.Set<frec::PageNumber>(page);
        c->Record.Set<frec::Scrolling>(1);
        c->Record.Set<frec::Border>(1);
        c->Record.Set<frec::Resizable>(1);
    };
    child("left", 2);
    child("right", 3);
    std::unique_ptr<TOKWoggetto> map = CreateFrameMapObject(&set, root);
    map->Register(-1);
    const std::int32_t mapIndex = map->Index();
    (void)map.release();  // the hypertext owns it now
    TOKWtesto* page = AddGoldenPage(set, "Frameset", "<Z S0 f0 ><Z S0 >No frames");
    page->Rec().Set<rec::page::FrameMap>(mapIndex);
    AddGoldenPage(set, "Left", "<Z S0 >Left");
    AddGoldenPage(set, "Right", "<Z S0 >Right");
}

// headfoot.html (watermark "Made with care"): page 1 "Header" with text
// "Middle", header page 2 ("Top", other colours) and footer page 3 ("Bottom").
inline void BuildHeadFoot(TOKWset& set) {
    TOKWtesto* page = AddGoldenPage(set, "Header", "<Z S0 f0 ><Z S0 >Middle");
    page->Rec().Set<rec::page::HeaderPage>(2);
    page->Rec().Set<rec::page::FooterPage>(3);
    TOKWtesto* top = AddGoldenPage(set, "Top", "<Z S0 f0 ><Z S0 >Top");
    top->Rec().Set<rec::page::BackColor>(0x00FFFF);
    top->Rec().Set<rec::page::TextColor>(0x0000FF);
    AddGoldenPage(set, "Bottom", "<Z S0 f0 ><Z S0 >Bottom");
}

// redirect.html: the redirect page of the cover page 0 "Cover" retitled
// "Home", exported as the index page (header flag on, option "index"
// "index.htm"): named "site_index.html", leading to "index.htm".
inline void BuildRedirect(TOKWset& set) {
    set.GetObjectAt(testoHtml, 0)->Rec().SetStr<rec::page::Title>("Home");
    set.Header().SetByte(hdr::CoverAsIndex, 1);
    set.SetSiteOption("index", "index.htm");
}

struct GoldenCase {
    GoldenSource source;
    void (*build)(TOKWset&);
};

inline std::vector<GoldenCase> GoldenCases() {
    return {
        {{"empty.html", 1, false, false, ""}, BuildEmpty},
        {{"blanks.html", 1, false, false, ""}, BuildBlanks},
        {{"bold.html", 1, false, false, ""}, BuildBold},
        {{"font.html", 1, false, false, ""}, BuildFont},
        {{"lists.html", 1, false, false, ""}, BuildLists},
        {{"table.html", 1, false, false, ""}, BuildTable},
        {{"picture.html", 1, false, true, ""}, BuildPicture},
        {{"form.html", 1, false, false, ""}, BuildForm},
        {{"iframe.html", 1, false, false, ""}, BuildIframe},
        {{"media.html", 1, false, false, ""}, BuildMedia},
        {{"frameset.html", 1, false, false, ""}, BuildFrameset},
        {{"headfoot.html", 1, false, false, "Made with care"}, BuildHeadFoot},
        {{"redirect.html", 0, true, false, ""}, BuildRedirect},
    };
}

// A fresh hypertext holding the golden's source page.
inline std::unique_ptr<TOKWset> BuildGoldenDocument(const GoldenCase& c) {
    auto set = std::make_unique<TOKWset>(&GoldenEnv());
    SetUpGoldenDocument(*set);
    c.build(*set);
    return set;
}

}  // namespace tavora::golden
