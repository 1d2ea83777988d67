// The hypertexts the site-export tests share: a set of paragraph styles whose
// style sheet is known by hand, and a small site of many pages.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora::testkit {

// Five style slots after the two every hypertext has ("[no style]" and
// "[no style intab]"), the third released. Every field the style sheet writes
// differs from its default somewhere: units (mm, pt, cm, in), rounding half
// to even, each style bit, link styles, numbering, a name that would close
// its comment and a font face that would leave its string.
inline void AddFixtureStyles(TOKWset& set) {
    namespace st = rec::style;
    Add(set, stileParagrafo, "Normal");  // the defaults a new style gets
    TObjectRecord& h = Add(set, stileParagrafo, "Heading */ x")->Rec();
    h.SetStr<st::FontName>("Times \"New\"; {Roman}");
    h.Set<st::Size>(18);
    h.Set<st::Color>(0x000080);
    h.Set<st::StyleBits>(15);
    h.Set<st::Unit>(3);
    h.Set<st::LineHeight>(24);
    h.Set<st::LeftIndent>(0);
    h.Set<st::RightIndent>(0);
    h.Set<st::SpaceBefore>(12);
    h.Set<st::SpaceAfter>(6);  // 4.5 pt: rounds to 4
    h.Set<st::FirstIndent>(-16);
    h.Set<st::Alignment>(2);
    h.Set<st::Numbering>(6);
    h.Set<st::LinkColor>(0x00FF00);
    h.Set<st::LinkSize>(20);
    h.Set<st::LinkStyle>(15);
    TOKWoggetto* gap = Add(set, stileParagrafo, "Gap");
    TObjectRecord& l = Add(set, stileParagrafo, "List item")->Rec();
    l.SetStr<st::FontName>("Courier");
    l.Set<st::Size>(9);
    l.Set<st::Color>(0x123456);
    l.Set<st::StyleBits>(8);
    l.Set<st::Unit>(0);
    l.Set<st::LeftIndent>(38);
    l.Set<st::RightIndent>(0);
    l.Set<st::FirstIndent>(57);
    l.Set<st::Alignment>(3);
    l.Set<st::Numbering>(10);
    l.Set<st::LinkColor>(0);
    l.Set<st::LinkSize>(0);
    l.Set<st::LinkStyle>(0);
    TObjectRecord& i = Add(set, stileParagrafo, "Inches")->Rec();
    i.SetStr<st::FontName>("Verdana");
    i.Set<st::Size>(12);
    i.Set<st::Color>(0xFFFFFF);
    i.Set<st::Unit>(2);
    i.Set<st::LineHeight>(336);   // 3.5 in: rounds to 4
    i.Set<st::LeftIndent>(144);   // 1.5 in: rounds to 2
    i.Set<st::RightIndent>(48);   // 0.5 in: rounds to 0
    i.Set<st::SpaceBefore>(240);  // 2.5 in: rounds to 2
    i.Set<st::SpaceAfter>(96);
    i.Set<st::Alignment>(7);  // out of range: left
    i.Set<st::LinkStyle>(0);
    gap->Release();  // after the others, so none takes its slot
}

// A page with a title and an alias (empty: none).
inline TOKWtesto* AddNamedPage(TOKWset& set, const std::string& title, const std::string& tagged,
                               const std::string& alias = std::string()) {
    TOKWtesto* page = AddPage(set, tagged);
    page->SetName(title);
    page->Rec().SetStr<rec::page::Title>(title);
    if (!alias.empty()) page->Rec().SetStr<rec::page::ExportName>(alias);
    return page;
}

// An object reference of the tagged text: "<$" and the id's 8 hex digits.
inline std::string Ref(TOggettiHel kind, std::int32_t index) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "<$%02X%06X>", static_cast<unsigned>(kind), static_cast<unsigned>(index));
    return buf;
}

// A site of `pages` pages: the fixture styles, styled paragraphs and runs,
// numbered and bulleted lists, links from every page to the next and back to
// the cover, external and file links, a few aliases, and the cover page
// exported as "index.htm".
inline std::vector<TOKWtesto*> BuildSiteFixture(TOKWset& set, int pages = 30) {
    AddFixtureStyles(set);
    set.SetExpPrefix("site");
    set.SetSiteOption("index", "index.htm");
    set.Header().SetAt<std::uint8_t>(hdr::CoverAsIndex, 1);
    auto* web = Add(set, internetLink, "Web");
    web->Rec().SetStr<rec::link::Address>("https://www.example.org/a.asp?x=1&y=2");
    std::vector<TOKWtesto*> list;
    for (int n = 0; n < pages; ++n) list.push_back(AddNamedPage(set, "Page " + std::to_string(n + 1), ""));
    for (int n = 0; n < pages; ++n) {
        const std::int32_t next = list[(n + 1) % pages]->Index();
        std::string text = "<Z S3 >Chapter " + std::to_string(n + 1);
        text += "<Z S2 >Plain text, <Y c800000 F\"Verdana\" s12 y1 p0 >a red run<Y >, and " + Ref(testoHtml, next) +
                "the next page<%>, " + Ref(testoHtml, list[0]->Index()) + "the cover<%> and " +
                Ref(internetLink, web->Index()) + "a web page<%>.";
        text += "<Z S3 >First step<Z S3 >Second step";
        text += "<Z S5 >A bullet<Z S5 >Another bullet";
        text += "<Z S6 >Tax &lt; 5 &#38; more &gt; 2";
        list[n]->SetMainBlock(std::make_unique<TMemoryStream>(text + std::string(1, '\0')));
    }
    list[0]->SetName("Cover");
    set.Header().SetAt<std::int32_t>(hdr::CoverPage, list[0]->Index());
    if (pages > 3) {
        list[1]->Rec().SetStr<rec::page::ExportName>("about us.htm");
        list[2]->Rec().SetStr<rec::page::ExportName>("products.htm");
    }
    return list;
}

// The smallest GIF: one transparent pixel.
inline std::string TinyGif() {
    static const unsigned char bytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04,
                                          0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                          0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline std::string Ref(const TOKWoggetto& object) { return Ref(object.Kind(), object.Index()); }

inline void SetPageText(TOKWtesto& page, const std::string& tagged) {
    page.SetMainBlock(std::make_unique<TMemoryStream>(tagged + std::string(1, '\0')));
}

// A special link: action, window kind, window name and target page.
inline TOKWoggetto* AddSpecialLink(TOKWset& set, int action, int windowKind, const std::string& window,
                                   std::int32_t target) {
    TOKWoggetto* link = Add(set, speclink, "special");
    TObjectRecord& r = link->Rec();
    r.Set<rec::slink::Action>(static_cast<std::uint8_t>(action));
    r.Set<rec::slink::OpenMode>(static_cast<std::uint8_t>(windowKind));
    r.Set<rec::slink::TargetKind>(0);
    r.Set<rec::slink::Anchor>(-1);
    r.Set<rec::slink::Target>(target);
    r.SetStr<rec::slink::WindowName>(window);
    link->DropMainBlock();
    return link;
}

// The 30-page site with every kind of content a site export meets, on pages
// 4 to 11: a table holding a table, a picture with click zones and a
// rollover, a form, a floating frame, pop-up, frame and cart links, a file
// link; images and files carry data to copy.
inline std::vector<TOKWtesto*> BuildCompleteSite(TOKWset& set) {
    std::vector<TOKWtesto*> pages = BuildSiteFixture(set, 30);
    const auto page = [&](int n) { return pages[static_cast<std::size_t>(n)]; };

    // A 1 x 2 table whose second cell holds a 1 x 1 table.
    const auto table = [&](int rows, int columns) {
        TOKWoggetto* t = Add(set, tabellaHtml, "Table");
        TObjectRecord& r = t->Rec();
        r.Set<rec::table::Rows>(static_cast<std::int16_t>(rows));
        r.Set<rec::table::Columns>(static_cast<std::int16_t>(columns));
        r.Set<rec::table::WidthInPercent>(1);
        r.Set<rec::table::WidthPercent>(100);
        r.Set<rec::table::Border>(1);
        r.Set<rec::table::Background>(-1);
        std::string cells;
        for (int c = 0; c < rows * columns; ++c) {
            const std::int32_t none = -1;
            cells.append(reinterpret_cast<const char*>(&none), 4);
        }
        t->SetMainBlock(std::make_unique<TMemoryStream>(cells));
        return t;
    };
    TOKWoggetto* outer = table(1, 2);
    TOKWoggetto* inner = table(1, 1);
    SetPageText(*page(4), "<Z S0 >Tables<Z S0 >" + Ref(*outer) + "<Z S1 >left<T><Z S1 >" + Ref(*inner) +
                              "<Z S1 >inner<T><T><Z S0 >after");

    // A picture showing photo.gif, rolling over to over.gif, with a zone to
    // page 6 and one to the web.
    TOKWoggetto* photo = Add(set, immagine, "Photo");
    photo->Rec().SetStr<rec::image::Name>("Photo");
    photo->Rec().SetStr<rec::image::ArchiveName>("photo.gif");
    photo->SetMainBlock(std::make_unique<TMemoryStream>(TinyGif()));
    TOKWoggetto* over = Add(set, immagine, "Over");
    over->Rec().SetStr<rec::image::Name>("Over");
    over->Rec().SetStr<rec::image::ArchiveName>("over.gif");
    over->SetMainBlock(std::make_unique<TMemoryStream>(TinyGif()));
    TOKWoggetto* picture = Add(set, immagineNew, "Photo");
    TObjectRecord& p = picture->Rec();
    p.Set<rec::pimg::MainPicture>(photo->Index());
    p.Set<rec::pimg::LowResPicture>(-1);
    p.Set<rec::pimg::RolloverPicture>(over->Index());
    p.Set<rec::pimg::Alignment>(4);
    p.Set<rec::pimg::Width>(40);
    p.Set<rec::pimg::Height>(30);
    p.SetStr<rec::pimg::AltText>("Photo");
    TOKWoggetto* web = set.GetObjectAt(internetLink, 0);
    const auto zone = [&](int z, std::int32_t link, std::int16_t left) {
        const std::size_t o = rec::pimg::ZonesOffset + rec::zone::Bytes * z;
        p.SetAt<std::int32_t>(o + rec::zone::Link, link);
        p.SetAt<std::int32_t>(o + rec::zone::Extra, 0);
        p.SetAt<std::int16_t>(o + rec::zone::Left, left);
        p.SetAt<std::int16_t>(o + rec::zone::Top, 0);
        p.SetAt<std::int16_t>(o + rec::zone::Width, 20);
        p.SetAt<std::int16_t>(o + rec::zone::Height, 30);
    };
    for (int z = 0; z < rec::zone::Count; ++z) zone(z, -1, 0);
    zone(0, MakeObjectId(testoHtml, page(6)->Index()), 0);
    zone(1, MakeObjectId(internetLink, web->Index()), 20);
    SetPageText(*page(5), "<Z S0 >Picture " + Ref(*picture) + " with zones");

    // A form with an edit field and a submit button.
    TOKWoggetto* form = Add(set, inizioForm, "Form");
    form->Rec().Set<rec::form::Method>(status::form::Post);
    form->Rec().SetStr<rec::form::Action>("cgi/send.pl");
    TOKWoggetto* edit = Add(set, inputStat, "who");
    edit->Rec().Set<rec::field::Element>(status::field::Edit);
    edit->Rec().SetStr<rec::field::Name>("who");
    edit->Rec().SetStr<rec::field::Value>("me");
    edit->Rec().Set<rec::field::FieldSize>(20);
    TOKWoggetto* button = Add(set, bottoneCGI, "go");
    button->Rec().Set<rec::button::Type>(status::button::Submit);
    button->Rec().SetStr<rec::button::Name>("go");
    button->Rec().SetStr<rec::button::Caption>("Send");
    button->Rec().Set<rec::button::Image>(-1);
    button->Rec().Set<rec::button::Link>(-1);
    SetPageText(*page(6), "<Z S0 >Form" + Ref(*form) + Ref(*edit) + Ref(*button) + "<Z S0 >End");

    // A floating frame showing page 8 as its frame variant.
    TOKWoggetto* frame = Add(set, inputStat, "side");
    TObjectRecord& f = frame->Rec();
    f.Set<rec::field::Element>(status::field::Floating);
    f.SetStr<rec::field::Name>("side");
    f.Set<rec::field::FramePage>(page(8)->Index());
    f.Set<rec::field::FrameShowFrameset>(0);
    f.Set<rec::field::FrameInPercent>(1);
    f.Set<rec::field::FrameHeight>(50);
    f.Set<rec::field::FrameWidth>(80);
    SetPageText(*page(7), "<Z S0 >Frame:" + Ref(*frame));

    // A pop-up window, a named frame and the cart; a file link.
    TOKWoggetto* popup = AddSpecialLink(set, 1, 2, "pop", page(10)->Index());
    TOKWoggetto* named = AddSpecialLink(set, 1, 1, "main", page(11)->Index());
    TOKWoggetto* cart = AddSpecialLink(set, 7, 0, "", -1);
    TOKWoggetto* file = Add(set, genLink, "report.pdf");
    file->Rec().SetStr<rec::file::ArchiveName>("report.pdf");
    file->SetMainBlock(std::make_unique<TMemoryStream>(std::string("%PDF-1.4\n%%EOF\n")));
    SetPageText(*page(9), "<Z S0 >" + Ref(*popup) + "Pop-up<%> " + Ref(*named) + "In a frame<%> " + Ref(*cart) +
                              "Buy<%> " + Ref(*file) + "The report<%>");
    return pages;
}

}  // namespace tavora::testkit
