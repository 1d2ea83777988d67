// The hypertexts the site-export tests share: a set of paragraph styles whose
// style sheet is known by hand, and a small site of many pages.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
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

}  // namespace tavora::testkit
