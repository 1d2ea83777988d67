/*
 * Checks a ruler's tick marks, numbers, markers and mouse dragging, and the way background panels
 * share one tiled picture. The ruler tests run on a fresh ruler in a shown window, with the
 * density fixed at 96 pixels per inch, so expected pixel positions can be worked out by hand.
 * Values go in through the setters in the current unit and are read back as marker positions in
 * pixels; drags go the other way, from pixels to values. The mouse is played by events sent
 * straight to a marker, and callbacks set beforehand count what the ruler reports.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/controls/RvRuler.h"
#include "foundation/u3Units.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

struct Ruler : ::testing::Test {
    QWidget window;
    // The window is the ruler's parent and deletes it, so the fixture must not. The window has to
    // be declared first, since this initializer already uses it.
    TRvRuler* ruler = new TRvRuler(&window);

    void SetUp() override {
        // A global that the expected numbers depend on: 10 mm is 10 x 96 / 25.4 = 37.8, so 38
        // pixels. At another density nearly all positions below would be wrong.
        ScreenPixelsPerInch = 96;
        ruler->move(10, 10);
        window.resize(400, 60);
        window.show();
    }

    // The point is given in the marker's own coordinates. A move names no button as its cause,
    // while the buttons still held go in the separate argument. sendEvent delivers at once, so the
    // result can be checked right after the call.
    static void Send(TRvMarker* m, QEvent::Type type, int localX, Qt::MouseButtons buttons) {
        const QPointF local(localX, 4);
        QMouseEvent e(type, local, m->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(m, &e);
    }
    // Presses the marker at its middle and moves the mouse by each step in turn
    // (screen pixels), as a hand on the mouse would.
    static void Drag(TRvMarker* m, const std::vector<int>& steps, bool release = true) {
        // The start is kept in screen coordinates because the marker moves under the mouse. Each
        // target is turned back into marker coordinates just before it is sent: with steps {4, 6}
        // and a marker that followed the first 4 pixels, the second move arrives at x = 5 + 10 - 4
        // = 11.
        const QPoint start = m->mapToGlobal(QPoint(5, 4));
        Send(m, QEvent::MouseButtonPress, 5, Qt::LeftButton);
        int dx = 0;
        for (int step : steps) {
            dx += step;
            Send(m, QEvent::MouseMove, m->mapFromGlobal(start + QPoint(dx, 0)).x(), Qt::LeftButton);
        }
        // Without the release the drag stays open, so a test can look at the state in the middle
        // of it; such a test sends the release itself.
        if (release) Send(m, QEvent::MouseButtonRelease, m->mapFromGlobal(start + QPoint(dx, 0)).x(), Qt::NoButton);
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (const TRulerTick& t : ruler->Ticks())
            if (!t.label.isEmpty()) labels.push_back(t.label.toStdString());
        return labels;
    }
};

TEST_F(Ruler, TicksAndNumbersAt96PixelsPerInch) {
    struct Case {
        TUnitOfMeasure unit;
        int windowSize;
        int divisions;
        std::vector<std::pair<int, int>> ticks;  // index, x
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // 96 / 25.4 = 3.78 pixels a millimetre; a number every centimetre.
        {umMillimeters, 200, 10, {{1, 4}, {5, 19}, {10, 38}, {20, 76}, {30, 113}}, {"10", "20", "30", "40"}},
        {umCentimetres, 200, 10, {{10, 38}, {20, 76}}, {"1", "2", "3", "4"}},
        {umInches, 200, 12, {{1, 8}, {12, 96}}, {"1"}},
        {umPoints, 200, 12, {{12, 96}}, {"72"}},
        {umPica, 200, 12, {{12, 96}}, {"12"}},
        {umPixel, 400, 10, {{1, 10}, {10, 100}}, {"100", "200"}},
    };
    // One ruler goes through the cases in turn, so the unit and the size are both set before
    // anything is read. The index is asserted first because the next line would otherwise read
    // past the end of the ticks.
    for (const Case& c : cases) {
        ruler->SetUnitOfMeasure(c.unit);
        ruler->SetWindowSize(c.windowSize);
        EXPECT_EQ(ruler->Divisions(), c.divisions) << int(c.unit);
        const std::vector<TRulerTick> ticks = ruler->Ticks();
        for (auto [index, x] : c.ticks) {
            ASSERT_LT(index, int(ticks.size())) << int(c.unit);
            EXPECT_EQ(ticks[index].pos, x) << int(c.unit) << " tick " << index;
        }
        EXPECT_LT(ticks.back().pos, c.windowSize) << "ticks stay inside the band";
        EXPECT_EQ(Labels(), c.labels) << int(c.unit);
    }
}

// Tick n stands at n x 3.78 pixels, rounded. A tick divisible by 10 is a whole unit, one divisible
// by 5 a half unit, and the rest are small and not black.
TEST_F(Ruler, TickShapesAndNumberPlaces) {
    const std::vector<TRulerTick> ticks = ruler->Ticks();  // millimetres, posA, 200 x 20
    ASSERT_EQ(ticks.size(), 53u);                          // 52 x 3.78 < 199
    const TRulerTick& one = ticks[1];
    const TRulerTick& five = ticks[5];
    const TRulerTick& ten = ticks[10];
    EXPECT_FALSE(one.black);
    EXPECT_TRUE(five.black);
    EXPECT_TRUE(ten.black);
    // posA: from the bottom of the band up to the middle (half units 2 higher),
    // whole units across the band.
    EXPECT_EQ(one.from, 20 - 3 - 2);
    EXPECT_EQ(one.to, 10);
    EXPECT_EQ(five.to, 8);
    EXPECT_EQ(ten.to, 3);
    EXPECT_EQ(ticks[0].from, ticks[0].to) << "no line at the band's start";
    EXPECT_EQ(ten.labelRect.topLeft(), QPoint(38 + 2, 3));

    // What is painted is what Ticks() says.
    QImage image(ruler->size(), QImage::Format_RGB32);
    ruler->SetShowControls(true);
    ruler->render(&image);
    // At y = 6 just the whole units have a line: they reach up to 3, while half units end at 8 and
    // small ones at 10.
    EXPECT_EQ(image.pixel(38, 6), qRgb(0, 0, 0)) << "whole unit across the band";
    // Tick 14 is neither a half nor a whole unit: 14 x 3.78 = 52.9, so 53. The two pixels checked
    // next lie on its column, one inside the line (y 15 to 10) and one above its end.
    ASSERT_EQ(ticks[14].pos, 53);
    EXPECT_EQ(image.pixel(53, 13), ruler->palette().color(QPalette::Dark).rgb()) << "small tick";
    EXPECT_EQ(image.pixel(53, 8), ruler->WindowColor().rgb()) << "small tick ends at the middle";
    // One dark pixel within the number's rectangle is enough, so the check does not hang on the
    // shape of the digits.
    bool numberDrawn = false;
    for (int y = ten.labelRect.top(); y <= ten.labelRect.bottom(); ++y)
        for (int x = ten.labelRect.left(); x <= ten.labelRect.right(); ++x)
            numberDrawn = numberDrawn || image.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(numberDrawn);
}

// Turning the ruler swaps its sides, 200 x 20 to 20 x 200. Numbers are centred across the band and
// start one font height above their tick. The count at the end keeps the loop from passing when
// there are no numbers.
TEST_F(Ruler, VerticalNumbersAreCentred) {
    ruler->SetRulerKind(rbVertical);
    EXPECT_EQ(ruler->size(), QSize(20, 200));
    const int fontHeight = QFontMetrics(ruler->font()).height();
    int labels = 0;
    for (const TRulerTick& t : ruler->Ticks()) {
        if (t.label.isEmpty()) continue;
        ++labels;
        EXPECT_EQ(t.labelRect.left(), (20 - t.labelRect.width()) / 2) << t.label.toStdString();
        EXPECT_EQ(t.labelRect.top(), t.pos - fontHeight);
    }
    EXPECT_EQ(labels, 5) << "every whole unit, 10 to 50";
}

// The indent counts from the left margin, so the first line stands at 10 + 5 = 15 mm, 57 pixels.
// The right margin counts from the far end: 20 mm is 76 pixels, which gives 200 - 76 = 124.
TEST_F(Ruler, SettingValuesPlacesMarkersAndCaption) {
    ruler->SetMargLeft(10);
    ruler->SetIndent(5);
    ruler->SetMargRight(20);
    EXPECT_EQ(ruler->Marker(TRvRuler::Left)->Position(), 38);
    EXPECT_EQ(ruler->Marker(TRvRuler::Box)->Position(), 38);
    EXPECT_EQ(ruler->Marker(TRvRuler::First)->Position(), 57);  // 15 mm
    EXPECT_EQ(ruler->Marker(TRvRuler::Right)->Position(), 200 - 76);
    EXPECT_EQ(ruler->Caption(), "5  [10:20]");

    // A negative size is ignored and the old one stays. A real change moves the right marker along
    // with the end: 300 - 76 = 224.
    ruler->SetWindowSize(-5);
    EXPECT_EQ(ruler->WindowSize(), 200);
    EXPECT_EQ(ruler->Marker(TRvRuler::Right)->Position(), 124);
    ruler->SetWindowSize(300);
    EXPECT_EQ(ruler->Marker(TRvRuler::Right)->Position(), 224);

    // A new unit converts the values and leaves the markers in place: 10 mm becomes 0.3937 inches,
    // still at 38 pixels.
    ruler->SetUnitOfMeasure(umInches);
    EXPECT_NEAR(ruler->MargLeft(), 10 / 25.4, 1e-4);
    EXPECT_EQ(ruler->Marker(TRvRuler::Left)->Position(), 38);
}

TEST_F(Ruler, DraggingTheLeftMarkerKeepsTheFirstLineOnThePaper) {
    ruler->SetMargLeft(10);
    int started = 0, stopped = 0, both = 0, other = 0;
    ruler->OnMoveStart = [&](QObject*) { ++started; };
    ruler->OnMoveStop = [&](QObject*) { ++stopped; };
    ruler->OnIAndLChangedAfterMove = [&](QObject*) { ++both; };
    ruler->OnIndentChangedAfterMove = ruler->OnLeftChangedAfterMove =
        ruler->OnRightChangedAfterMove = [&](QObject*) { ++other; };
    QWidget target(&window);
    target.setGeometry(0, 30, 400, 30);
    ruler->OnGetTarget = [&](QObject*, QWidget*& t) { t = &target; };

    Drag(ruler->Marker(TRvRuler::Left), {4, 6}, false);
    EXPECT_TRUE(ruler->Marker(TRvRuler::GhostLeft)->isVisible()) << "a ghost marks the old place";
    EXPECT_EQ(ruler->Marker(TRvRuler::GhostLeft)->Position(), 38);
    EXPECT_TRUE(ruler->HintWindow()->isVisible());
    EXPECT_GE(ruler->Marker(TRvRuler::Left)->GuidePosition(), 0) << "the guide line follows";
    // The marker has followed the mouse, so its middle, x = 5, is where the pointer is, and
    // letting go there adds no further movement.
    Send(ruler->Marker(TRvRuler::Left), QEvent::MouseButtonRelease, 5, Qt::NoButton);

    EXPECT_EQ(ruler->Marker(TRvRuler::Left)->Position(), 48);
    EXPECT_EQ(ruler->Marker(TRvRuler::Box)->Position(), 48);
    EXPECT_EQ(ruler->Marker(TRvRuler::First)->Position(), 38);
    // 48 pixels are 12.7 mm. The indent takes up the difference, 10 - 12.7 = -2.7 mm, so the first
    // line keeps its place. As both values change, the callback for the pair fires and the three
    // single ones stay silent.
    EXPECT_NEAR(ruler->MargLeft(), ConvertUnit(umPixel, umMillimeters, 48), 1e-4);
    EXPECT_NEAR(ruler->Indent() + ruler->MargLeft(), 10, 1e-4);
    EXPECT_EQ(std::vector<int>({started, stopped, both, other}), std::vector<int>({1, 1, 1, 0}));
    EXPECT_FALSE(ruler->Marker(TRvRuler::GhostLeft)->isVisible());
    EXPECT_FALSE(ruler->HintWindow()->isVisible());
}

TEST_F(Ruler, FirstLineMarkerResistsEightMovesBeforePassingZero) {
    TRvMarker* first = ruler->Marker(TRvRuler::First);
    // The pointer goes 8 pixels left in eight moves while the marker stays at 0. The next drag
    // presses again without a release between them, and the count of moves carries over.
    Drag(first, std::vector<int>(8, -1), false);
    EXPECT_EQ(first->Position(), 0);
    EXPECT_FALSE(first->Beyond());
    EXPECT_EQ(ruler->Indent(), 0);
    Drag(first, {-1}, false);  // the ninth move passes
    Send(first, QEvent::MouseButtonRelease, 0, Qt::NoButton);
    EXPECT_TRUE(first->Beyond());
    EXPECT_LT(first->Position(), 0);
    EXPECT_LT(ruler->Indent(), 0);

    int reported = 0;
    // Set after the drag has ended, so that the one report counted comes from the double click.
    ruler->OnIndentChangedAfterMove = [&](QObject*) { ++reported; };
    Send(first, QEvent::MouseButtonDblClick, 5, Qt::LeftButton);
    Send(first, QEvent::MouseButtonRelease, 5, Qt::NoButton);
    EXPECT_EQ(first->Position(), 0);
    EXPECT_FALSE(first->Beyond());
    EXPECT_EQ(ruler->Indent(), 0) << "the value comes back with the marker";
    EXPECT_EQ(reported, 1);
}

TEST_F(Ruler, RightMarkerStopsAtTheIndents) {
    ruler->SetMargLeft(20);  // 76 px
    ruler->SetIndent(10);    // first line at 30 mm = 113 px
    TRvMarker* right = ruler->Marker(TRvRuler::Right);
    // The mouse asks for 200 - 150 = 50, but the marker stops at the farther of the left margin
    // (76) and the first line (113).
    Drag(right, {-150});
    EXPECT_EQ(right->Position(), 113);
    EXPECT_NEAR(ruler->MargRight(), ConvertUnit(umPixel, umMillimeters, 200 - 113), 1e-4);
}

TEST(RvPanel, NeighboursContinueOnePattern) {
    QImage picture(10, 1, QImage::Format_RGB32);
    // Each column has its own red value, 0 to 180 in steps of 20, so one pixel tells which column
    // of the picture was drawn there.
    for (int x = 0; x < 10; ++x) picture.setPixel(x, 0, qRgb(20 * x, 0, 0));
    QWidget window;
    QWidget* area = new QWidget(&window);
    area->setGeometry(7, 0, 200, 20);
    TRvPanel* a = new TRvPanel(area);
    TRvPanel* b = new TRvPanel(area);
    a->setGeometry(0, 0, 13, 5);
    b->setGeometry(13, 0, 20, 5);
    QWidget* inner = new QWidget(area);
    inner->setGeometry(41, 0, 50, 5);
    // This panel sits one level deeper, so its tiles count from area and the 7 pixels of area's
    // own offset drop out: 41 + 4 = 45, column 5. With the trick off, just its offset of 4 in its
    // parent counts.
    TRvPanel* c = new TRvPanel(inner);
    c->setGeometry(4, 0, 20, 5);
    for (TRvPanel* p : {a, b, c}) p->SetBackground(picture);

    auto first = [](TRvPanel* p) {
        QImage image(p->size(), QImage::Format_RGB32);
        p->render(&image);
        return image.pixel(0, 0);
    };
    // Tiles are counted from the panels' parent's parent: area starts 7 on.
    EXPECT_EQ(first(a), picture.pixel(7, 0));
    EXPECT_EQ(first(b), picture.pixel((7 + 13) % 10, 0)) << "b goes on where a stops";
    EXPECT_EQ(first(c), picture.pixel((41 + 4) % 10, 0)) << "through its parent's place";
    c->SetBackgroundTrick(false);
    EXPECT_EQ(first(c), picture.pixel(4, 0)) << "its own place only";
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
