// A printed page against the page as the reader shows it: every object of a
// line with a form (a form start, a text field, a check box, a drop-down
// list, a submit button) and the text after it lie where the page view lays
// them out, in printer dots; the field prints its value in a box and the
// button its caption.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/uOKWprint.h"
#include "convert/uPageSetup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWparag.h"
#include "editor/uTextMeasure.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/u3Units.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/ArtifactFolder.h"
#include "tests/convert/PrintTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

constexpr double MarginPt = 72.0;  // the default one-inch margins
constexpr double DotsPerPt = 600.0 / 72;

struct NoFrameSet : IBoxFrameSet {};

// Where a character of a laid-out line starts: x in the box, y of its top
// from the top of the paragraph's text.
struct Place {
    int x = 0;
    int y = 0;
};

class PrintLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenPixelsPerInch = 96;
        SetMessageResponder(&answers);
        InstallPageObjectFactory();
        InstallPrintMirrors();
        setup = std::make_unique<TPageSetupDialog>();
        undo = std::make_unique<TUndoFrameSet>(site.set);
    }
    void TearDown() override {
        view.reset();
        SetVisualFactory(nullptr);
        SetTextPrintFactory(nullptr);
        SetPrintFactory(nullptr);
        SetMessageResponder(nullptr);
    }
    TOKWoggetto* Field(std::uint8_t status, int size, const std::string& value) {
        TOKWoggetto* o = testkit::Add(site.set, inputStat, "f" + std::to_string(++named));
        o->SetStatus(status);
        TObjectRecord& r = o->Rec();
        r.SetStr<rec::field::Name>("f" + std::to_string(named));
        r.SetStr<rec::field::Value>(value);
        r.Set<rec::field::FieldSize>(std::uint8_t(size));
        r.Set<rec::field::InitialValue>(1);
        r.Set<rec::field::Checked>(1);
        return o;
    }
    // The page as the reader shows it.
    TOKWpage& Show(TOKWtesto* text) {
        window.resize(900, 600);
        view = std::make_unique<TOKWpage>(&window, &site.set, &measurer);
        view->FrameSet = &frameSet;
        view->SetUndoFrameSet(undo.get());
        view->setGeometry(0, 0, 900, 600);
        view->SetReadOnly(true);
        window.show();
        view->Open(text);
        view->show();
        QApplication::processEvents();
        return *view;
    }

    testkit::FakePrinters printers;
    testkit::ScriptedAnswers answers;
    testkit::TSite site;
    std::unique_ptr<TPageSetupDialog> setup;
    std::unique_ptr<TUndoFrameSet> undo;
    TQtTextMeasurer measurer;
    NoFrameSet frameSet;
    QWidget window;
    std::unique_ptr<TOKWpage> view;
    int named = 0;
};

std::string Ref(const TOKWoggetto* o) { return MakeRefTag(std::uint32_t(o->GetId())); }

// The places of the characters `wanted` of the view's first paragraph, in pixels.
std::vector<Place> ViewPlaces(const TOKWparag& p, const std::vector<int>& wanted) {
    std::vector<Place> places(wanted.size());
    for (const TOKWline& line : p.Lines) {
        int x = line.StartX + line.AlignOffset;
        for (int k = line.First; k < line.First + line.Count; ++k) {
            const TCharRec& c = p.Chars[std::size_t(k)];
            for (std::size_t w = 0; w < wanted.size(); ++w)
                if (wanted[w] == k) places[w] = {x, line.Top + line.Ascent - c.Ascent};
            x += c.DrawWidth;
        }
    }
    return places;
}

// The same of the printed paragraph, in dots: objects where their mirrors
// were drawn, text where its line put it.
std::vector<Place> PrintPlaces(const TOKWparagP& p, const std::vector<int>& wanted) {
    std::vector<Place> places(wanted.size());
    const int textTop = p.Top + p.SpaceBefore();
    for (const TOKWlineP& line : p.Lines) {
        int x = line.Indent + line.AlignOffset;
        for (int k = line.First; k < line.First + line.Count; ++k) {
            const TCharP& c = p.Chars[std::size_t(k)];
            for (std::size_t w = 0; w < wanted.size(); ++w) {
                if (wanted[w] != k) continue;
                places[w] = {x, line.Top + line.Ascent - c.Ascent};
                if (c.Object >= 0)
                    if (auto* mirror = dynamic_cast<TPrintual*>(p.Objects[std::size_t(c.Object)]->Printual()))
                        places[w] = {mirror->Left, mirror->Top - textTop};
            }
            x += c.Width;
        }
    }
    return places;
}

TEST_F(PrintLayout, FormObjectsAndTheTextAfterThemLieWhereTheViewShowsThem) {
    TOKWoggetto* form = testkit::Add(site.set, inizioForm, "form");
    TOKWoggetto* name = Field(1, 20, "hello");
    TOKWoggetto* check = Field(7, 0, "yes");
    TOKWoggetto* list = Field(9, 12, "");
    TOKWoggetto* send = testkit::Add(site.set, bottoneCGI, "send");
    send->Rec().Set<rec::button::Image>(-1);
    send->Rec().SetStr<rec::button::Caption>("Send");
    const std::string text =
        "<Z S0 >ABC " + Ref(form) + "Name " + Ref(name) + " " + Ref(check) + " " + Ref(list) + " " + Ref(send) + " XYZ";
    TOKWtesto* page = testkit::AddPage(site.set, text);

    TOKWpage& shown = Show(page);
    ASSERT_FALSE(shown.Body->Paragraphs.empty());
    const TOKWparag& viewed = *shown.Body->Paragraphs[0];
    // The characters to compare: every object and the first letter after them.
    std::vector<int> wanted;
    for (int i = 0; i < int(viewed.Text.size()); ++i)
        if (viewed.ObjectAt(i)) wanted.push_back(i);
    ASSERT_EQ(wanted.size(), 5u);
    const int xyz = int(viewed.Text.find("XYZ"));
    ASSERT_GT(xyz, 0);
    wanted.push_back(xyz);
    const std::vector<Place> inView = ViewPlaces(viewed, wanted);
    ASSERT_EQ(viewed.Lines.size(), 1u) << "the line must fit the view";

    TOKWpageP print;
    print.Riempi(page, setup.get(), true, true);
    ASSERT_TRUE(print.Mirror);
    ASSERT_FALSE(print.Mirror->Paragraphs.empty());
    const TOKWparagP& printed = *print.Mirror->Paragraphs[0];
    ASSERT_EQ(printed.Lines.size(), 1u);
    ASSERT_EQ(printed.Text, viewed.Text);
    const std::vector<Place> inPrint = PrintPlaces(printed, wanted);

    // Text is measured on the screen and on the printer: a few pixels may
    // part over a line, never the width of an object.
    const int slack = PixelsToDotsX(3);
    const char* what[] = {"form start", "text field", "check box", "drop-down list", "button", "XYZ"};
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        SCOPED_TRACE(what[w]);
        EXPECT_NEAR(inPrint[w].x, PixelsToDotsX(inView[w].x), slack);
        EXPECT_NEAR(inPrint[w].y, PixelsToDotsY(inView[w].y), PixelsToDotsY(1));
    }
    // Each object is as wide as the view's control.
    for (std::size_t w = 0; w + 1 < wanted.size(); ++w) {
        SCOPED_TRACE(what[w]);
        const TCharRec& v = viewed.Chars[std::size_t(wanted[w])];
        const TCharP& p = printed.Chars[std::size_t(wanted[w])];
        EXPECT_NEAR(p.Width, PixelsToDotsX(v.Width), 1);
        EXPECT_NEAR(p.Height, PixelsToDotsY(v.Height), 1);
    }

    // On the sheet: the value inside the field's box, the caption on the
    // button, and the text after them where the layout put it.
    ASSERT_EQ(printers.jobs.size(), 1u);
    const auto words = testkit::PdfWords(printers.jobs[0]);
    const testkit::PdfWord* value = testkit::FindWord(words, "hello");
    const testkit::PdfWord* caption = testkit::FindWord(words, "Send");
    const testkit::PdfWord* after = testkit::FindWord(words, "XYZ");
    ASSERT_TRUE(value);
    ASSERT_TRUE(caption);
    ASSERT_TRUE(after);
    const auto pt = [](int dots) { return MarginPt + dots / DotsPerPt; };
    const int fieldLeft = inPrint[1].x, fieldRight = fieldLeft + printed.Chars[std::size_t(wanted[1])].Width;
    EXPECT_GT(value->xMin, pt(fieldLeft));
    EXPECT_LT(value->xMax, pt(fieldRight));
    const int buttonLeft = inPrint[4].x, buttonRight = buttonLeft + printed.Chars[std::size_t(wanted[4])].Width;
    EXPECT_GT(caption->xMin, pt(buttonLeft));
    EXPECT_LT(caption->xMax, pt(buttonRight));
    EXPECT_NEAR(after->xMin, pt(inPrint[5].x), 1.5);

    // The field's box and the button are drawn: dark pixels along the
    // field's left edge, a grey face around the caption.
    const QImage sheet = testkit::PdfFirstPage(printers.jobs[0], 144);
    ASSERT_FALSE(sheet.isNull());
    const double scale = 144.0 / 72;
    const int edgeX = int(pt(fieldLeft) * scale + 0.5);
    const int midY = int((value->yMin + value->yMax) / 2 * scale);
    int dark = 0;
    for (int dx = -1; dx <= 1; ++dx) dark += qGray(sheet.pixel(edgeX + dx, midY)) < 200;
    EXPECT_GT(dark, 0) << "no box edge at the field's left";
    const QRgb face = sheet.pixel(int((caption->xMin - 2) * scale), int((caption->yMin + caption->yMax) / 2 * scale));
    EXPECT_LT(qGray(face), 250) << "no button face behind the caption";
    EXPECT_GT(qGray(face), 150);
}

// A page with a form, a table and a picture: the view and the printed sheet
// are kept with the build's test files for people to compare; the sheet
// shows the table's cells, the picture and the field's value.
TEST_F(PrintLayout, PageWithAFormATableAndAPicture) {
    const QString file = testkit::ArtifactPath("print_layout_red.png");
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file));
    TOKWoggetto* picture = testkit::Add(site.set, immagineNew, "red");
    TObjectRecord& pr = picture->Rec();
    pr.Set<rec::pimg::MainPicture>(-1);
    pr.Set<rec::pimg::NaturalWidth>(64);
    pr.Set<rec::pimg::NaturalHeight>(48);
    pr.Set<rec::pimg::Width>(64);
    pr.Set<rec::pimg::Height>(48);
    picture->SetAttribute("externalfile", file.toStdString());
    TOKWoggetto* table = testkit::Add(site.set, tabellaHtml, "table");
    TObjectRecord& tr = table->Rec();
    tr.Set<rec::table::Rows>(1);
    tr.Set<rec::table::Columns>(2);
    tr.Set<rec::table::WidthInPercent>(1);
    tr.Set<rec::table::WidthPercent>(60);
    tr.Set<rec::table::Border>(1);
    for (int c = 0; c < 2; ++c) {
        tr.SetByte(rec::table::WidthModesOffset + c, 0);
        tr.SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * c, 50);
    }
    TOKWoggetto* form = testkit::Add(site.set, inizioForm, "form");
    TOKWoggetto* name = Field(1, 20, "hello");
    TOKWoggetto* send = testkit::Add(site.set, bottoneCGI, "send");
    send->Rec().Set<rec::button::Image>(-1);
    send->Rec().SetStr<rec::button::Caption>("Send");
    TOKWtesto* page = testkit::AddPage(
        site.set, "<Z S0 >Order " + Ref(form) + "Name " + Ref(name) + " " + Ref(send) + " XYZ<Z S0 >" + Ref(table) +
                      "<Z S0 >leftcell<T><Z S0 >rightcell<T><Z S0 >Picture " + Ref(picture) + " end");
    TOKWpage& shown = Show(page);
    TOKWpageP print;
    print.Riempi(page, setup.get(), true, true);
    ASSERT_EQ(printers.jobs.size(), 1u);

    // Kept for people to look at, and the document to print by hand.
    EXPECT_TRUE(shown.grab().save(testkit::ArtifactPath("print_layout_view.png")));
    site.set.SaveToFile(testkit::ArtifactPath("print_layout.okw").toStdString(), 2, TSaveMode::Copy);
    const QImage sheet = testkit::PdfFirstPage(printers.jobs[0], 96, testkit::ArtifactPath("print_layout_sheet.png"));
    ASSERT_FALSE(sheet.isNull());
    const auto words = testkit::PdfWords(printers.jobs[0]);
    for (const char* word : {"Order", "hello", "Send", "XYZ", "leftcell", "rightcell", "Picture", "end"})
        EXPECT_TRUE(testkit::FindWord(words, word)) << word;
    int reds = 0;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) {
            const QColor c = sheet.pixelColor(x, y);
            reds += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(reds, 1000);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
