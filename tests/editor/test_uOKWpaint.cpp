// Painting a laid-out text into a QImage with real fonts: a bold run, a link,
// a numbered list, a justified paragraph, a selection and a misspelling mark,
// checked by pixel probes. The image is kept under the build tree
// (artifacts/editor_paint.png) for people to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "platform/Environment.h"
#include "tests/ArtifactFolder.h"
#include "tests/editor/EditorTestKit.h"

using namespace tavora;
using namespace tavora::testkit;

namespace {

constexpr int kWidth = 400;

void UseFont(TOKWparag& p) {
    p.Style.SetName("DejaVu Sans");
    p.Style.SetSize(10);
}

// Dark pixels in a rectangle.
int Ink(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}

template <typename Pred>
int Count(const QImage& img, const QRect& r, Pred pred) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(QColor(img.pixel(x, y)))) ++n;
    return n;
}

// The rectangle of characters [from, to) on a paragraph's line.
QRect CharsRect(const TOKWparag& p, int line, int from, int to) {
    const TOKWline& l = p.Lines[std::size_t(line)];
    const int x0 = CharX(l, p, from), x1 = CharX(l, p, to);
    return QRect(x0, p.ContentTop() + l.Top, x1 - x0, l.Height);
}

TEST(Paint, LaidOutTextWithFormatsSelectionAndMarks) {
    EnsureGuiApp();
    TQtTextMeasurer measurer;
    BoxKit kit(kWidth, &measurer);
    TOKWbox& box = *kit.box;
    box.BackgroundColor = 0x00FFFFFF;

    TOKWparag& p0 = kit.Add();
    UseFont(p0);
    p0.Style.SetLinkColor(0x00FF0000);  // blue
    p0.Style.SetLinkStyle(fsUnderline);
    BoxKit::Append(p0, "Plain MMMM ");
    const TMyFont bold = Font("DejaVu Sans", 10, fsBold);
    BoxKit::Append(p0, "MMMM", &bold);
    const TMyFont plain = Font("DejaVu Sans", 10);
    BoxKit::Append(p0, " and a ", &plain);
    BoxKit::Append(p0, "link", nullptr, 0x00000004);
    BoxKit::Append(p0, ".");

    TOKWparag& p1 = kit.Add();
    TOKWparag& p2 = kit.Add();
    for (TOKWparag* p : {&p1, &p2}) {
        UseFont(*p);
        p->Style.SetNumbering(6);
        p->Style.SetLeftIndentPx(30);
    }
    BoxKit::Append(p1, "First item");
    BoxKit::Append(p2, "Second item");

    TOKWparag& p3 = kit.Add();
    UseFont(p3);
    p3.Style.SetAlignment(3);
    const std::string text =
        "Justified text spreads the rest of each line over its blanks, so that both edges stay straight; "
        "a mispelled word gets a dotted red line.";
    BoxKit::Append(p3, text);
    const std::size_t bad = text.find("mispelled");
    p3.SpellMarker.assign(text.size());
    p3.SpellMarker.mark(bad, 9);

    kit.Layout();
    box.SetBoundsRaw(0, 0, kWidth, p3.Bottom + 10);
    box.SetSelection({0, 0}, {0, 5});

    // Painting must leave every width as layout computed it.
    std::vector<TCharRecs> before;
    for (auto& p : box.Paragraphs) before.push_back(p->Chars);

    QImage img(kWidth, box.Height(), QImage::Format_RGB32);
    img.fill(Qt::magenta);  // anything the box does not paint would show
    {
        QPainter painter(&img);
        box.render(painter, img.rect());
    }
    const QString file = testkit::ArtifactFolder() + QStringLiteral("/editor_paint.png");
    ASSERT_TRUE(img.save(file));

    for (std::size_t i = 0; i < box.Paragraphs.size(); ++i) {
        const auto& now = box.Paragraphs[i]->Chars;
        ASSERT_EQ(now.size(), before[i].size());
        for (std::size_t k = 0; k < now.size(); ++k) {
            EXPECT_EQ(now[k].Width, before[i][k].Width);
            EXPECT_EQ(now[k].DrawWidth, before[i][k].DrawWidth);
        }
    }

    // Background: filled everywhere.
    EXPECT_EQ(QColor(img.pixel(kWidth - 2, 2)), QColor(Qt::white));

    // Selection: "Plain" on the highlight colour from the line's top row.
    const QRect sel = CharsRect(p0, 0, 0, 5);
    EXPECT_EQ(QColor(img.pixel(sel.left() + 1, sel.top())), QColor(0x00, 0x78, 0xD7));
    EXPECT_EQ(QColor(img.pixel(sel.right() - 1, sel.top())), QColor(0x00, 0x78, 0xD7));
    EXPECT_EQ(QColor(img.pixel(CharsRect(p0, 0, 6, 7).left() + 2, sel.top())), QColor(Qt::white));

    // Bold: the same four letters carry clearly more ink than the plain ones.
    const int plainInk = Ink(img, CharsRect(p0, 0, 6, 10));
    const int boldInk = Ink(img, CharsRect(p0, 0, 11, 15));
    EXPECT_GT(plainInk, 20);
    EXPECT_GT(boldInk, plainInk * 115 / 100);

    // Link: drawn in the link colour, underlined below the baseline.
    const QRect link = CharsRect(p0, 0, 22, 26);
    auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 90 && c.green() < 90; };
    EXPECT_GT(Count(img, link, blue), 15);
    const int baseline0 = p0.ContentTop() + p0.Lines[0].Ascent;
    EXPECT_GT(Count(img, QRect(link.left(), baseline0 + 1, link.width(), 3), blue), link.width() / 2);

    // Numbered list: labels stand left of the 30-pixel indent.
    EXPECT_EQ(p1.ListNumber, 1);
    EXPECT_EQ(p2.ListNumber, 2);
    for (TOKWparag* p : {&p1, &p2}) {
        const QRect label(0, p->ContentTop(), 30, p->Lines[0].Height);
        EXPECT_GT(Ink(img, label), 5);
    }

    // Justified: every line but the last fills the width; its last word ends at the right edge.
    ASSERT_GE(p3.Lines.size(), 3u);
    for (std::size_t i = 0; i + 1 < p3.Lines.size(); ++i) EXPECT_EQ(p3.Lines[i].UsedWidth, kWidth);
    const TOKWline& first = p3.Lines[0];
    const int lastChar = first.First + first.Count - 1;
    ASSERT_EQ(p3.Text[std::size_t(lastChar)], ' ');
    const int wordEnd = CharX(first, p3, lastChar);
    EXPECT_GT(wordEnd, kWidth - 12);
    EXPECT_GT(Ink(img, QRect(wordEnd - 6, p3.ContentTop(), 6, first.Height)), 3);
    EXPECT_LT(p3.Lines.back().UsedWidth, kWidth);

    // Misspelling: red dots two pixels below the baseline under the marked word.
    int line = 0;
    while (line + 1 < int(p3.Lines.size()) && p3.Lines[std::size_t(line + 1)].First <= int(bad)) ++line;
    const QRect word = CharsRect(p3, line, int(bad), int(bad) + 9);
    const int baseline = p3.ContentTop() + p3.Lines[std::size_t(line)].Top + p3.Lines[std::size_t(line)].Ascent;
    auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    EXPECT_GT(Count(img, QRect(word.left(), baseline + 2, word.width(), 1), red), word.width() / 4);
    EXPECT_EQ(Count(img, QRect(0, baseline + 2, word.left() - 1, 1), red), 0);
}

TEST(Paint, OnlyParagraphsMeetingTheClipArePainted) {
    EnsureGuiApp();
    BoxKit kit(200);
    kit.box->BackgroundColor = 0x00FFFFFF;
    for (int i = 0; i < 3; ++i) kit.Add("MMMMMMMM");
    kit.Layout();
    kit.box->SetBoundsRaw(0, 0, 200, 80);
    QImage img(200, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        const QRect clip(0, 28, 200, 20);  // the second paragraph only
        kit.box->render(painter, clip);
    }
    EXPECT_EQ(Ink(img, QRect(0, 8, 200, 20)), 0);
    EXPECT_GT(Ink(img, QRect(0, 28, 200, 20)), 20);
}

TEST(Paint, CellBordersAndLockedHatching) {
    BoxKit kit(100);
    TOKWparag& p = kit.Add();
    FakeTable& t = kit.AppendTable(p, 1, 1, 60, "x");
    TOKWbox& cell = *t.CellAt(0, 0);
    cell.BackgroundColor = 0x00FFFFFF;
    cell.BorderWidth = 2;
    cell.SetBoundsRaw(0, 0, 60, 30);
    const Environment saved = CurrentEnvironment();
    Environment env;
    env.buttonHighlight = 0x00FFFFFF;
    env.buttonShadow = 0x00808080;
    CurrentEnvironment() = env;
    QImage img(60, 30, QImage::Format_RGB32);
    {
        QPainter painter(&img);
        cell.render(painter, img.rect());
    }
    // Sunken: shadow on the left and top, highlight on the right and bottom, two pixels deep.
    EXPECT_EQ(QColor(img.pixel(0, 25)), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(QColor(img.pixel(1, 25)), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(QColor(img.pixel(30, 1)), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(QColor(img.pixel(59, 25)), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(2, 25)), QColor(Qt::white)) << "inside the border: the cell's background";

    cell.Locked = true;  // hatched, no border
    img.fill(Qt::black);
    {
        QPainter painter(&img);
        cell.render(painter, img.rect());
    }
    int grey = 0;
    for (int x = 0; x < 60; ++x)
        if (QColor(img.pixel(x, 25)) == QColor(0x80, 0x80, 0x80)) ++grey;
    EXPECT_GT(grey, 3);
    EXPECT_LT(grey, 40);
    CurrentEnvironment() = saved;
}

}  // namespace
