// A whole page as the user sees it: the page view grabbed with real fonts,
// showing a tiled background picture, a bold run, a web link, a numbered
// list, a justified paragraph and a selection. The grab is kept under the
// build tree (artifacts/page-shot.png) for people to look at; the test checks
// it with pixel probes that count pixels in areas rather than match glyphs.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWsfondo.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/ArtifactFolder.h"
#include "tests/editor/EditorTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

constexpr int kTile = 16;
const QColor kTileA(255, 236, 179);  // pale amber
const QColor kTileB(204, 238, 255);  // pale blue
const QColor kHighlight(0x00, 0x78, 0xD7);

// Quadrants of a 16 x 16 tile: A top-left and bottom-right, B elsewhere.
QColor TileColourAt(int x, int y) {
    const bool right = (x % kTile) >= kTile / 2, low = (y % kTile) >= kTile / 2;
    return right == low ? kTileA : kTileB;
}

QImage MakeTile() {
    QImage tile(kTile, kTile, QImage::Format_RGB32);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) tile.setPixelColor(x, y, TileColourAt(x, y));
    return tile;
}

template <typename Pred>
int Count(const QImage& img, const QRect& r, Pred pred) {
    int n = 0;
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (pred(img.pixelColor(x, y))) ++n;
    return n;
}

int Ink(const QImage& img, const QRect& r) {
    return Count(img, r, [](const QColor& c) { return qGray(c.rgb()) < 110; });
}

bool IsLinkBlue(const QColor& c) { return c.blue() > 150 && c.red() < 90 && c.green() < 90; }

TOKWoggetto* Register(TOKWset& set, TOggettiHel kind) {
    auto* object = new TOKWoggetto;
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    object->InitNew();
    object->Register(-1);
    return object;
}

class PageShot : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        SetClock(&clock);
        ScreenPixelsPerInch = 96;
        frameSet = std::make_unique<TUndoFrameSet>(set);
        tile = MakeTile();
        TOKWsfondo::SetPictureSource([this](TOKWoggetto& image, QImage& picture, bool& opaque) {
            if (&image != picture_) return false;
            picture = tile;
            opaque = true;
            return true;
        });
    }
    void TearDown() override {
        page.reset();
        TOKWsfondo::SetPictureSource(nullptr);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
    }

    class Responder : public IMessageResponder {
    public:
        int Answer(const MessageRequest& request) override { return DefaultAnswer(request.kind); }
    } responder;
    ManualClock clock;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    std::unique_ptr<TUndoFrameSet> frameSet;
    IBoxFrameSet frames;
    QImage tile;
    TOKWoggetto* picture_ = nullptr;
    // The window outlives the page it holds: the page goes in TearDown.
    QWidget window;
    std::unique_ptr<TOKWpage> page;
};

TEST_F(PageShot, APageWithEveryKindOfTextLooksRight) {
    picture_ = Register(set, immagine);
    picture_->Rec().Set<rec::image::Width>(kTile);
    picture_->Rec().Set<rec::image::Height>(kTile);
    TOKWoggetto* link = Register(set, internetLink);
    link->Rec().SetStr<rec::link::Address>("https://example.org/");

    const std::string head = "<Z S0 F\"DejaVu Sans\" s12 ";
    const std::string linkTag = "<$" + IntToHexLower(std::uint32_t(link->GetId()), 8) + ">";
    const std::string tagged =
        head + "C0000FF Y4 >Plain MMMM <Y y1 >MMMM<Y y0 > and a " + linkTag + "web link<%> here." +  //
        head + ">Selected words stand out." +                                                        //
        head + "N6 l40 >First item" + head + "N6 l40 >Second item" + head + "N6 l40 >Third item" +   //
        head +
        "A3 >Justified text spreads what is left of each line over its blanks, so that both "
        "edges of the paragraph stay straight while the last line keeps its natural width.";

    auto* text = new TOKWtesto;
    text->SetKind(testoHtml);
    text->SetHypertext(&set);
    text->Release();
    text->InitNew();
    text->SetName("Shot");
    text->Rec().Set<rec::page::BackImage>(picture_->Index());
    text->Rec().Set<rec::page::BackColor>(0x00FFFFFFu);
    text->Rec().Set<rec::page::BackMode>(0);
    text->SetMainBlock(std::make_unique<TMemoryStream>(tagged + std::string(1, '\0')));
    text->Register(-1);

    window.resize(520, 420);
    page = std::make_unique<TOKWpage>(&window, &set, nullptr);  // the shared Qt text measurer
    page->FrameSet = &frames;
    page->SetUndoFrameSet(frameSet.get());
    page->setGeometry(0, 0, 500, 400);
    window.show();
    page->Open(text);
    page->show();
    QApplication::processEvents();
    ASSERT_NE(page->Body, nullptr);
    TOKWboxView& box = *page->Body;
    box.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(box.Paragraphs.size(), 6u);
    const TOKWparag& p0 = *box.Paragraphs[0];
    const TOKWparag& sel = *box.Paragraphs[1];
    const TOKWparag& just = *box.Paragraphs[5];
    ASSERT_EQ(p0.Text, "Plain MMMM MMMM and a web link here.");
    ASSERT_EQ(box.BackgroundPicture, picture_);

    // "Selected words" chosen with the keyboard, as a user would.
    box.SetSelectionAndRepaint({1, 0}, {1, 0});
    for (int i = 0; i < 14; ++i) QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(box.HasSelection);
    ASSERT_EQ(SelectionPlainText(box), "Selected words");
    QApplication::processEvents();

    const QImage shot = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(testkit::ArtifactFolder() + QStringLiteral("/page-shot.png")));

    // Box coordinates to shot coordinates.
    const QPoint origin = box.mapTo(page.get(), QPoint(0, 0));
    auto rectOf = [&](const TOKWparag& p, int line, int from, int to) {
        const TOKWline& l = p.Lines[std::size_t(line)];
        const int x0 = CharX(l, p, from), x1 = CharX(l, p, to);
        return QRect(x0, p.ContentTop() + l.Top, x1 - x0, l.Height).translated(origin);
    };

    // Background: the tile's quadrants repeat on a 16-pixel grid from the box's
    // origin, in the empty area below the text and right of a short line.
    const TOKWparag& last = *box.Paragraphs.back();
    const int below = last.Bottom + 12;
    ASSERT_LT(below + 3 * kTile, page->ClientHeight());
    std::vector<QPoint> probes;
    for (int x : {3, 11, 100, 109, 333, 340})
        for (int y : {below + 2, below + 10, below + 2 * kTile + 5}) probes.emplace_back(x, y);
    probes.emplace_back(page->ClientWidth() - 6, sel.ContentTop() + 2);
    for (const QPoint& at : probes)
        EXPECT_EQ(shot.pixelColor(at + origin), TileColourAt(at.x(), at.y())) << at.x() << "," << at.y();

    // Selection: the highlight covers most of "Selected words" (the white
    // letters take the rest) and stops at the range's end.
    const QRect selected = rectOf(sel, 0, 0, 14);
    const int lit = Count(shot, selected, [](const QColor& c) { return c == kHighlight; });
    EXPECT_GT(lit, selected.width() * selected.height() * 6 / 10);
    EXPECT_EQ(shot.pixelColor(selected.left() + 1, selected.top()), kHighlight);
    EXPECT_EQ(Count(shot, rectOf(sel, 0, 15, 20), [](const QColor& c) { return c == kHighlight; }), 0);

    // Bold: the same four letters, wider and carrying clearly more ink.
    const QRect plainM = rectOf(p0, 0, 6, 10), boldM = rectOf(p0, 0, 11, 15);
    EXPECT_GT(boldM.width(), plainM.width());
    const int plainInk = Ink(shot, plainM), boldInk = Ink(shot, boldM);
    EXPECT_GT(plainInk, 30);
    EXPECT_GT(boldInk, plainInk * 120 / 100);

    // Link: blue letters, and one unbroken underline below the baseline
    // that the blank between the words continues at the letters' height.
    EXPECT_TRUE(p0.FontAt(22).Style & fsUnderline);
    const QRect linkRect = rectOf(p0, 0, 22, 30);
    EXPECT_GT(Count(shot, linkRect, IsLinkBlue), 40);
    EXPECT_EQ(Count(shot, rectOf(p0, 0, 0, 21), IsLinkBlue), 0);
    const int baseline = origin.y() + p0.ContentTop() + p0.Lines[0].Ascent;
    const QRect lastLetter = rectOf(p0, 0, 29, 30);  // "k": no descender to confuse the underline
    int underlineRow = -1;
    for (int y = baseline; y < baseline + 4 && underlineRow < 0; ++y)
        if (Count(shot, QRect(lastLetter.left(), y, lastLetter.width(), 1), IsLinkBlue) == lastLetter.width())
            underlineRow = y;
    ASSERT_GE(underlineRow, baseline) << "no underline below the link";
    const QRect row(linkRect.left(), underlineRow, linkRect.width(), 1);
    EXPECT_GE(Count(shot, row, IsLinkBlue), row.width() - 1) << "the underline breaks inside the link";

    // Numbered list: a label left of the 40-pixel indent of each item, and
    // the labels differ (1., 2., 3.).
    std::vector<QImage> labels;
    for (int i = 2; i <= 4; ++i) {
        const TOKWparag& item = *box.Paragraphs[std::size_t(i)];
        EXPECT_EQ(item.ListNumber, i - 1);
        EXPECT_GE(CharX(item.Lines[0], item, 0), 40);
        const QRect label = QRect(0, item.ContentTop(), 40, item.Lines[0].Height).translated(origin);
        EXPECT_GT(Ink(shot, label), 8) << "item " << i - 1;
        labels.push_back(shot.copy(label));
    }
    EXPECT_NE(labels[0], labels[1]);
    EXPECT_NE(labels[1], labels[2]);

    // Justified: the page keeps the same margin on both sides; every line
    // but the last fills the width up to the right margin (its trailing
    // blank included), so its last word ends with ink just before the margin
    // and none beyond it; the last line stops well short of it.
    ASSERT_GE(just.Lines.size(), 3u);
    const int margin = p0.Lines[0].StartX;
    const int rightMargin = origin.x() + box.LayoutWidth - margin;
    for (std::size_t i = 0; i + 1 < just.Lines.size(); ++i) {
        const TOKWline& l = just.Lines[i];
        const int top = origin.y() + just.ContentTop() + l.Top;
        EXPECT_EQ(l.StartX + l.UsedWidth, box.LayoutWidth - margin) << "line " << i;
        EXPECT_GT(Ink(shot, QRect(rightMargin - 12, top, 12, l.Height)), 3) << "line " << i;
        EXPECT_EQ(Ink(shot, QRect(rightMargin + 1, top, margin - 1, l.Height)), 0) << "line " << i;
    }
    const TOKWline& lastLine = just.Lines.back();
    const QRect lastEdge(rightMargin - 40, origin.y() + just.ContentTop() + lastLine.Top, 40, lastLine.Height);
    EXPECT_EQ(Ink(shot, lastEdge), 0);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
