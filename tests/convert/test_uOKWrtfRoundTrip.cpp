// Pages written as RTF by the converter read back by it: the same
// paragraphs, runs, formatting, tables, pictures and annotations.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <cstring>

#include "convert/uOKWtortf.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Utils.h"
#include "tests/convert/RtfImportKit.h"

namespace tavora {
namespace {

// Tagged text as what a reader sees: per paragraph its layout, per run of
// characters the font in effect, objects by kind. Style numbers and the way
// runs are cut do not show.
std::string Normalise(TOKWset& set, const std::string& text, std::vector<TOKWoggetto*>& objects) {
    struct Font {
        std::string c, F, s, y, p;
        bool operator==(const Font&) const = default;
    };
    std::string out;
    Font para, run, shown{"?", {}, {}, {}, {}};
    const auto value = [](const std::string& head, char letter, std::string def) {
        for (std::size_t i = 0; i < head.size(); ++i) {
            if (head[i] != letter || (i > 0 && head[i - 1] != ' ')) continue;
            if (letter == 'F') return head.substr(i + 2, head.find('"', i + 2) - i - 2);
            return head.substr(i + 1, head.find(' ', i + 1) - i - 1);
        }
        return def;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            if (!(run == shown)) {
                out += "(" + run.c + "," + run.F + "," + run.s + "," + run.y + "," + run.p + ")";
                shown = run;
            }
            out += text[i++];
            continue;
        }
        const std::size_t close = text.find('>', i);
        const std::string tag = text.substr(i, close - i + 1);
        i = close + 1;
        if (tag.starts_with("<Z S")) {
            const std::string head = tag.substr(2, tag.size() - 3) + " ";
            TOKWoggetto* style = set.GetObjectAt(stileParagrafo, std::atoi(head.c_str() + 2));
            if (!style) return "no style: " + tag;
            const TObjectRecord& r = style->Rec();
            para = {value(head, 'c', ColorToHex(r.Get<rec::style::Color>())),
                    value(head, 'F', r.GetStr<rec::style::FontName>()),
                    value(head, 's', std::to_string(r.Get<rec::style::Size>())),
                    value(head, 'y', std::to_string(StyleBits(r.Get<rec::style::StyleBits>()))),
                    value(head, 'p', std::to_string(r.Get<rec::style::Position>()))};
            run = para;
            shown = Font{"?", {}, {}, {}, {}};
            out += "\n[A" + value(head, 'A', std::to_string(r.Get<rec::style::Alignment>())) + " N" +
                   value(head, 'N', std::to_string(r.Get<rec::style::Numbering>())) + " L" +
                   value(head, 'L', std::to_string(r.Get<rec::style::LineHeight>())) + " I" +
                   value(head, 'I', std::to_string(r.Get<rec::style::FirstIndent>())) + " l" +
                   value(head, 'l', std::to_string(r.Get<rec::style::LeftIndent>())) + " r" +
                   value(head, 'r', std::to_string(r.Get<rec::style::RightIndent>())) + " t" +
                   value(head, 't', std::to_string(r.Get<rec::style::SpaceBefore>())) + " b" +
                   value(head, 'b', std::to_string(r.Get<rec::style::SpaceAfter>())) + "]";
        } else if (tag.starts_with("<Y")) {
            const std::string head = tag.substr(2, tag.size() - 3) + " ";
            run = {value(head, 'c', para.c), value(head, 'F', para.F), value(head, 's', para.s),
                   value(head, 'y', para.y), value(head, 'p', para.p)};
        } else if (tag.starts_with("<$")) {
            TOKWoggetto* object = set.GetObject(std::int32_t(ParseHex8(tag.c_str() + 2)));
            objects.push_back(object);
            // A picture comes back as a page image of an image.
            const int kind = object ? object->Kind() : -1;
            out += "{" + std::to_string(kind == immagine ? int(immagineNew) : kind) + "}";
        } else if (tag == "<T>") {
            out += "|";
        }
    }
    return out;
}

struct RtfRoundTrip : testkit::RtfImportFixture {
    Environment envB = testkit::TestEnv();
    TOKWset target{&envB};
    TOKWtortf reader;
};

TEST_F(RtfRoundTrip, PagesReadBackAsWritten) {
    // Styles, runs, lists, indents.
    TOKWoggetto* quote = testkit::Add(set, stileParagrafo, "Quote");
    quote->Rec().Set<rec::style::StyleBits>(2);
    quote->Rec().Set<rec::style::Size>(12);
    quote->Rec().Set<rec::style::Alignment>(2);
    quote->Rec().Set<rec::style::LeftIndent>(30);
    quote->Rec().Set<rec::style::SpaceBefore>(5);
    quote->Rec().SetStr<rec::style::FontName>("Times New Roman");
    // A table with pixel widths and cell colours.
    TOKWoggetto* table = testkit::Add(set, tabellaHtml, "table");
    table->Rec().Set<rec::table::Rows>(2);
    table->Rec().Set<rec::table::Columns>(3);
    const std::int16_t widths[3] = {100, 60, 140};
    for (int k = 0; k < 3; ++k) {
        table->Rec().SetByte(rec::table::WidthModesOffset + std::size_t(k), 1);
        table->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + std::size_t(k) * 2, widths[k]);
    }
    const std::int32_t colours[6] = {0x0000FF, -1, 0x00FF00, -1, 0x123456, -1};
    table->SetMainBlock(std::make_unique<TMemoryStream>(std::string(reinterpret_cast<const char*>(colours), 24)));
    // A picture of a few colours.
    TOKWoggetto* image = testkit::Add(set, immagine, "pic");
    QImage pixels(5, 3, QImage::Format_RGB32);
    pixels.fill(qRgb(255, 255, 255));
    pixels.setPixel(0, 0, qRgb(255, 0, 0));
    pixels.setPixel(4, 2, qRgb(0, 0, 128));
    pixels.setPixel(2, 1, qRgb(10, 200, 30));
    image->Rec().Set<rec::image::Width>(5);
    image->Rec().Set<rec::image::Height>(3);
    auto picture = std::make_unique<TOKWpicture>();
    picture->AssignImage(pixels);
    set.CachePicture(*image, std::move(picture));
    // An annotation.
    TOKWoggetto* note = testkit::Add(set, shortObj, "note");
    note->SetStatus(status::small::Comment);
    note->SetMainBlock(std::make_unique<TMemoryStream>(std::string("Ann\r\nsee &lt;this&gt; &#38; that")));

    const std::string ref = [](TOKWoggetto* o) { return MakeRefTag(std::uint32_t(o->GetId())); }(table);
    const std::string quoteHead = "<Z S" + std::to_string(quote->Index()) + " >";
    const std::string source = "<Z S0 >Plain <Y y1 >bold<Y > and <Y c" + ColorToHex(0x0000FF) +
                               " s14 >red big<Y > end &lt;x&gt; &#38;" + quoteHead + "quoted <Y y3 >words<Y >" +
                               "<Z S0 N6 >one<Z S0 N6 >two<Z S0 N10 >dot" +
                               "<Z S0 A1 l40 r20 I-20 t4 b6 L-30 >indented <Y p2 >up<Y p1 >down" + "<Z S0 >" + ref +
                               "<Z S0 >a<T><Z S0 y1 >b<T><Z S0 >c<T><Z S0 >d<T><Z S0 >e<T><Z S0 >f<T>" +
                               "<Z S0 >after table" + "<Z S0 >pic " + MakeRefTag(std::uint32_t(image->GetId())) +
                               " done" + "<Z S0 >noted" + MakeRefTag(std::uint32_t(note->GetId())) + " here";
    testkit::AddPage(set, source);

    conv.SetExportFileName(dir.path().toStdString() + "/round.rtf");
    conv.ExportRtfFile({0});
    reader.SetLinkedOKWset(&target);
    reader.ParagraphsPerPage = 1000;
    const std::int32_t before = target.Count(testoHtml);
    const std::int32_t page = reader.ImportRtfFiles({dir.path().toStdString() + "/round.rtf"}, false);
    ASSERT_EQ(page, before);
    TOKWoggetto* imported = target.GetObjectAt(testoHtml, page);
    const std::string& bytes = imported->MainBlock()->Bytes();
    const std::string text = bytes.substr(0, bytes.find('\0'));

    std::vector<TOKWoggetto*> written, read;
    const std::string expected = Normalise(set, source, written);
    EXPECT_EQ(Normalise(target, text, read), expected) << text;
    ASSERT_EQ(read.size(), 3u);

    // The table's layout and colours.
    ASSERT_NE(read[0], nullptr);
    const TObjectRecord& r = read[0]->Rec();
    EXPECT_EQ(r.Get<rec::table::Rows>(), 2);
    EXPECT_EQ(r.Get<rec::table::Columns>(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.Byte(rec::table::WidthModesOffset + std::size_t(k)), 1);
        EXPECT_EQ(r.At<std::int16_t>(rec::table::ColumnWidthsOffset + std::size_t(k) * 2), widths[k]) << k;
    }
    ASSERT_NE(read[0]->MainBlock(), nullptr);
    EXPECT_EQ(read[0]->MainBlock()->Bytes(), std::string(reinterpret_cast<const char*>(colours), 24));

    // The picture's pixels.
    ASSERT_NE(read[1], nullptr);
    EXPECT_EQ(read[1]->Kind(), immagineNew);
    EXPECT_EQ(read[1]->Rec().Get<rec::pimg::Width>(), 5);
    EXPECT_EQ(read[1]->Rec().Get<rec::pimg::Height>(), 3);
    TOKWpicture* back = read[1]->GetPicture();
    ASSERT_NE(back, nullptr);
    const QImage got = back->Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), pixels.size());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(got.pixel(x, y), pixels.pixel(x, y)) << x << "," << y;

    // The annotation's author and text.
    ASSERT_NE(read[2], nullptr);
    EXPECT_EQ(read[2]->Kind(), shortObj);
    EXPECT_EQ(read[2]->Status(), 10);
    EXPECT_EQ(read[2]->MainBlock()->Bytes(), "Ann\r\nsee &lt;this&gt; &#38; that");

    // The clipboard form reads back the same way.
    TMemoryStream tagged(source + std::string(1, '\0')), rtf;
    conv.ConvertStream(tagged, rtf);
    TOKWtortf paster;
    paster.SetLinkedOKWset(&target);
    TMemoryStream clip(rtf.Bytes().substr(0, rtf.Bytes().size() - 1)), paste;
    paster.ImportStream(clip, paste, false, 0);
    paste.SetPosition(0);
    TPasteContent content;
    ASSERT_EQ(ParsePasteStream(paste, &target, content), TPasteParse::Ok);
    EXPECT_EQ(content.Inline.size(), 3u);
    EXPECT_EQ(content.ParagraphCount, 10);
}

}  // namespace
}  // namespace tavora
