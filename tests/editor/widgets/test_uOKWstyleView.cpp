// The style preview: its private document with the sample page, styles
// copied in and shown (fonts of the laid-out paragraphs and the colours on
// screen), a second style laid over the same page, no style, and a new style.
#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWstyleView.h"
#include "foundation/u3Units.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/ArtifactFolder.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/document/DocumentTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace st = rec::style;
using testkit::RecordingResponder;

// The sample as the preview must hold it, written out here on its own.
const std::string kSample =
    std::string(
        "<Z S2 >The quick brown fox jumps over the lazy dog. The quick <$00000000>brown<%> fox jumps over "
        "the lazy dog. The quick brown fox jumps over the lazy dog.<Z S2 >The quick brown fox jumps over the "
        "lazy dog. The quick brown fox <$00000000>jumps over the lazy dog. The quick brown fox jumps<%> over "
        "the lazy dog,  1234567890 times. The quick brown fox jumps over the lazy dog.<Z S2 >The quick brown "
        "fox jumps over the lazy dog. The quick <$00000000>brown<%> fox jumps over the lazy dog. The quick "
        "brown fox jumps over the lazy dog.") +
    std::string(1, '\0');

// The settings of one style as a test states them. MakeStyle writes them into a record, and the
// laid-out preview is compared with the same values. Red sits in the low byte of a colour:
// 0x000000E0 is red and 0x00E00000 is blue.
struct StyleSpec {
    const char* name;
    std::int16_t size;
    TColor color;  // 0x00BBGGRR
    std::uint8_t bits;
    TColor linkColor;
    std::uint8_t linkBits;
};

// Builds a paragraph style in the given set and returns it registered. InitNew fills the record
// with defaults, so it has to run before the fields are written, or it would overwrite them.
// Register(-1) asks for no particular slot; callers read the one given with Index().
TOKWoggetto* MakeStyle(TOKWset& set, const StyleSpec& s) {
    auto* style = new TOKWoggetto;
    style->SetKind(stileParagrafo);
    style->SetHypertext(&set);
    style->Release();
    style->InitNew();
    style->SetName(s.name);
    style->Rec().SetStr<st::FontName>("DejaVu Sans");
    style->Rec().Set<st::Size>(s.size);
    style->Rec().Set<st::Color>(s.color);
    style->Rec().Set<st::StyleBits>(s.bits);
    style->Rec().Set<st::LinkColor>(s.linkColor);
    style->Rec().Set<st::LinkStyle>(s.linkBits);
    // Both compared styles get the same line height setting, so a difference in measured height
    // comes from their fonts.
    style->Rec().Set<st::LineHeight>(0);
    style->Register(-1);
    return style;
}

std::string Attributes(const TOKWoggetto& style) {
    return std::string(reinterpret_cast<const char*>(style.Rec().data()) + st::AttributesOffset, st::AttributesBytes);
}

// Pixels of the view that are clearly of one colour (anti-aliasing only
// mixes in white, which keeps the dominant channel ahead).
int CountColour(const QImage& img, TColor colour) {
    const int r = int(colour & 0xFF), g = int((colour >> 8) & 0xFF), b = int((colour >> 16) & 0xFF);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A pixel counts when each channel is less than 60 away from the wanted one. For
            // 0x000000E0 that means red above 164 with green and blue below 60, which keeps the
            // white background out.
            if (std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60) ++n;
        }
    return n;
}

class StyleView : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        SetClock(&clock);
        ScreenPixelsPerInch = 96;
        window.resize(520, 420);
        view = new TOKWstyleView(&window);  // the shared Qt text measurer
        view->setGeometry(0, 0, 500, 400);
        // Counts the notifications: SetStyle is expected to add one per call, with a null style
        // too, and NewStyle none.
        view->OnStyleChange = [this](TOKWstyleView& sender) {
            EXPECT_EQ(&sender, view);
            ++changes;
        };
        window.show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The view is deleted while the clock and the responder are still installed. Deleting it
        // by hand also takes it out of the window's children, so the window does not delete it a
        // second time.
        delete view;
        view = nullptr;
        SetClock(nullptr);
        SetMessageResponder(nullptr);
    }
    // Handling one event can post another, such as a repaint after a layout, so the queue is run
    // several times before a test reads fonts or grabs pixels.
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    RecordingResponder responder;
    ManualClock clock;
    // Must stand before source, which takes its address on construction and has to be destroyed
    // first.
    Environment env = testkit::TestEnv();
    TOKWset source{&env};  // the document whose style the dialog edits
    QWidget window;
    TOKWstyleView* view = nullptr;
    int changes = 0;
};

TEST_F(StyleView, HoldsTheSampleAndShowsNothingAtFirst) {
    TOKWset* own = view->LinkedOKWset();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &source);
    EXPECT_EQ(own->Count(testoHtml), 1);
    auto* sample = dynamic_cast<TOKWtesto*>(own->GetObjectAt(testoHtml, 0));
    ASSERT_NE(sample, nullptr);
    EXPECT_FALSE(sample->IsFree());
    ASSERT_NE(sample->MainBlock(), nullptr);
    // The size includes the closing zero byte, which kSample has to add explicitly because a
    // std::string built from a literal leaves the literal's terminator out.
    EXPECT_EQ(sample->MainBlock()->Size(), 530);
    EXPECT_EQ(sample->MainBlock()->Bytes(), kSample);
    EXPECT_EQ(TOKWstyleView::SampleText(), kSample);

    TOKWoggetto* style = view->StyleObject();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Kind(), stileParagrafo);
    // Slots 0 and 1 belong to the two "no style" entries checked below, so the preview's own style
    // is number 2. The sample's paragraphs refer to it by that number in their "<Z S2 >" tags,
    // which is why the index has to survive every later change of style.
    EXPECT_EQ(style->Index(), 2);
    EXPECT_EQ(own->GetObjectAt(stileParagrafo, 2), style);
    EXPECT_FALSE(style->IsFree());
    EXPECT_EQ(own->GetObjectAt(stileParagrafo, 0)->GetName(), "[no style]");
    EXPECT_EQ(own->GetObjectAt(stileParagrafo, 1)->GetName(), "[no style intab]");

    EXPECT_EQ(view->MainPageNumber(), -1);
    EXPECT_EQ(view->RootFrame(), nullptr);
    EXPECT_TRUE(view->ReadOnly());
    EXPECT_FALSE(view->ShowNested());
    EXPECT_FALSE(view->SaveOnExit());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(StyleView, ShowsTheSampleInEachStyleSetAndCopiesItBack) {
    // A style of the source document at index 3, so that keeping the
    // preview's own index 2 is visible.
    MakeStyle(source, {"Filler", 10, 0, 0, 0, 0});
    // The four colours differ from each other by far more than the tolerance of 60 in at least one
    // channel, so text of one is not counted as another. That lets the second pass demand a count
    // of exactly 0 for the first pass's colours.
    const StyleSpec cases[] = {
        {"Big red", 20, 0x000000E0, fsBold, 0x0000A000, fsUnderline},  // red text, green underlined links
        {"Small blue", 9, 0x00E00000, 0, 0x00E000E0, 0},               // blue text, magenta links
    };
    TOKWboxView* firstBox = nullptr;
    TOKWFrame* firstRoot = nullptr;
    int firstLineHeight[2] = {0, 0};
    TOKWoggetto* sources[2] = {MakeStyle(source, cases[0]), MakeStyle(source, cases[1])};
    ASSERT_EQ(sources[0]->Index(), 3);
    for (int i = 0; i < 2; ++i) {
        const StyleSpec& c = cases[i];
        SCOPED_TRACE(c.name);
        TOKWoggetto* src = sources[i];
        view->SetStyle(src);
        Settle();
        EXPECT_EQ(changes, i + 1);
        EXPECT_EQ(view->StyleObject()->Index(), 2);
        EXPECT_EQ(view->StyleObject()->GetName(), c.name);
        EXPECT_EQ(view->MainPageNumber(), 0);
        EXPECT_EQ(view->LinkedOKWset()->Count(testoHtml), 1);

        TOKWboxView* box = view->GetMainPageBox();
        ASSERT_NE(box, nullptr);
        if (i == 0) {
            firstBox = box;
            firstRoot = view->RootFrame();
        } else {
            // The second style is laid over the page shown, not a reloaded one.
            EXPECT_EQ(box, firstBox);
            EXPECT_EQ(view->RootFrame(), firstRoot);
        }

        ASSERT_EQ(box->Paragraphs.size(), 3u);
        // The words between "<$00000000>" and "<%>" in each paragraph. The number in the tag is
        // the LinkId expected below, while characters outside a link carry -1.
        const std::string linked[3] = {"brown", "jumps over the lazy dog. The quick brown fox jumps", "brown"};
        for (int p = 0; p < 3; ++p) {
            const TOKWparag& para = *box->Paragraphs[std::size_t(p)];
            EXPECT_EQ(para.Style.StyleObj, view->StyleObject());
            const TMyFont font = para.ParagraphFont();
            EXPECT_EQ(font.Name, "DejaVu Sans");
            EXPECT_EQ(font.Size, c.size);
            EXPECT_EQ(font.Color, c.color);
            EXPECT_EQ(font.Style, c.bits);
            // The linked words, and the link format on them.
            std::string inLink;
            int first = -1;
            for (std::size_t k = 0; k < para.Text.size(); ++k)
                if (para.Chars[k].LinkId != -1) {
                    EXPECT_EQ(para.Chars[k].LinkId, 0);
                    if (first < 0) first = int(k);
                    inLink += para.Text[k];
                }
            EXPECT_EQ(inLink, linked[p]);
            ASSERT_GE(first, 0);
            const TMyFont link = para.FontAt(first);
            EXPECT_EQ(link.Color, c.linkColor);
            // Link bits toggle the paragraph's bits and do not replace them. In the first case
            // bold with underline gives bold underlined links; a link bit the paragraph already
            // has would switch that attribute off.
            EXPECT_EQ(link.Style, TFontStyles(c.bits ^ c.linkBits));
            EXPECT_EQ(link.Size, c.size);
            // The index first - 1 is valid because text stands before the link in each paragraph.
            // That character must still have the plain paragraph font, so the link format starts
            // exactly at the link.
            EXPECT_EQ(para.FontAt(first - 1), font);
        }
        EXPECT_NE(box->Paragraphs[1]->Text.find("dog,  1234567890 times."), std::string::npos);
        firstLineHeight[i] = box->Paragraphs[0]->Lines[0].Height;

        // On screen: text and links in the style's colours, nothing left
        // in the colours of the style before.
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shot.save(testkit::ArtifactFolder() + QStringLiteral("/style-view-%1.png").arg(i)));
        // These are lower limits, as the exact count depends on how the glyphs are rendered. Links
        // cover far fewer letters than the rest of the text, hence the smaller limit for their
        // colour.
        EXPECT_GT(CountColour(shot, c.color), 300);
        EXPECT_GT(CountColour(shot, c.linkColor), 40);
        if (i > 0) {
            EXPECT_EQ(CountColour(shot, cases[i - 1].color), 0);
            EXPECT_EQ(CountColour(shot, cases[i - 1].linkColor), 0);
        }

        // Copied back into a style of the source document, which keeps its slot.
        TOKWoggetto* back = MakeStyle(source, {"Other", 14, 0, 0, 0, 0});
        const std::int32_t backIndex = back->Index();
        // The target was made with other values (14 points, both colours 0), so equal attributes
        // afterwards can only come from this copy.
        view->GetStyle(*back);
        EXPECT_EQ(back->Index(), backIndex);
        EXPECT_EQ(back->GetName(), c.name);
        EXPECT_EQ(Attributes(*back), Attributes(*src));
        EXPECT_EQ(back->Rec().GetStr<st::FontName>(), "DejaVu Sans");
    }
    // 20 points against 9 points.
    EXPECT_GT(firstLineHeight[0], firstLineHeight[1] * 3 / 2);
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(StyleView, NoStyleShowsNothingAndStillNotifies) {
    TOKWoggetto* src = MakeStyle(source, {"Shown", 12, 0x000000E0, 0, 0x0000A000, 0});
    view->SetStyle(src);
    Settle();
    ASSERT_NE(view->RootFrame(), nullptr);
    view->SetStyle(nullptr);
    Settle();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(view->MainPageNumber(), -1);
    EXPECT_EQ(view->RootFrame(), nullptr);
    EXPECT_EQ(CountColour(view->grab().toImage().convertToFormat(QImage::Format_RGB32), 0x000000E0), 0);
    // Shown again by the next style.
    view->SetStyle(src);
    // No Settle() comes before this: the page and its box must exist as soon as SetStyle returns.
    EXPECT_EQ(view->MainPageNumber(), 0);
    EXPECT_NE(view->GetMainPageBox(), nullptr);
}

TEST_F(StyleView, NewStyleHasTheDefaultsAndANumberedName) {
    view->SetStyle(MakeStyle(source, {"Before", 22, 0x000000E0, fsItalic, 0x0000A000, 0}));
    ASSERT_EQ(view->MainPageNumber(), 0);
    const int notified = changes;

    // The same seed is set again before the second NewStyle, which must then produce the same
    // number and so the same name.
    view->LinkedOKWset()->Random().seed(7);
    view->NewStyle();
    EXPECT_EQ(changes, notified);
    EXPECT_EQ(view->MainPageNumber(), -1);
    EXPECT_EQ(view->RootFrame(), nullptr);
    EXPECT_EQ(view->StyleObject()->Index(), 2);

    TOKWoggetto got;
    view->GetStyle(got);
    EXPECT_EQ(got.Kind(), stileParagrafo);
    EXPECT_FALSE(got.IsFree());
    const std::string name = got.GetName();
    const std::string prefix = "New style ";
    // rfind with position 0 looks only at the start of the string, so a result of 0 means that the
    // name begins with the prefix.
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    const std::string digits = name.substr(prefix.size());
    ASSERT_FALSE(digits.empty());
    ASSERT_LE(digits.size(), 4u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;

    // The defaults of any new style.
    TOKWoggetto fresh;
    fresh.SetKind(stileParagrafo);
    fresh.Release();
    fresh.InitNew();
    EXPECT_EQ(Attributes(got), Attributes(fresh));
    EXPECT_EQ(got.Rec().GetStr<st::FontName>(), fresh.Rec().GetStr<st::FontName>());

    // The number comes from the preview document's generator.
    view->LinkedOKWset()->Random().seed(7);
    view->NewStyle();
    EXPECT_EQ(view->StyleObject()->GetName(), name);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
