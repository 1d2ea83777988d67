#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/controls/AlignLayout.h"
#include "foundation/controls/WRvSplit.h"
#include "foundation/controls/uOKWsplit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// A 400 × 300 window: a panel on the left or right edge, the bar beside it,
// a client area filling the rest.
struct Split : ::testing::Test {
    QWidget window;
    AlignLayout* layout = new AlignLayout(&window);
    QWidget* side = new QWidget(&window);
    TWRvSplit* bar = new TWRvSplit(&window);
    QWidget* client = new QWidget(&window);
    std::vector<std::string> events;

    void Build(TAlign edge) {
        window.resize(400, 300);
        side->resize(100, 10);
        layout->AddWidget(side, edge);
        layout->AddWidget(bar);
        layout->AddWidget(client, alClient);
        bar->SetTargetControl(side);
        bar->OnBeginSplit = [this](QObject*) { events.push_back("begin"); };
        bar->OnMoveSplit = [this](QObject*) { events.push_back("move"); };
        bar->OnEndingSplit = [this](QObject*) { events.push_back("ending"); };
        bar->OnEndSplit = [this](QObject*) { events.push_back("end"); };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Presses on the bar's left edge, moves by dx and releases.
    void Drag(int dx, bool release = true) {
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(0, 50));
        QTest::mouseMove(bar, QPoint(dx, 50));
        if (release) QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(dx, 50));
    }
};

TEST_F(Split, TheBarTakesItsTargetsEdgeAndResizesItOnRelease) {
    Build(alLeft);
    EXPECT_EQ(AlignOf(bar), alLeft);
    EXPECT_TRUE(bar->Vertical());
    EXPECT_EQ(bar->geometry(), QRect(100, 0, 3, 300));
    EXPECT_EQ(client->geometry(), QRect(103, 0, 297, 300));

    Drag(50, false);
    EXPECT_TRUE(bar->Splitting());
    EXPECT_EQ(side->width(), 100);  // nothing moves before the release
    EXPECT_EQ(bar->GuideRect().center().x(), 150);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(side->width(), 150);
    EXPECT_EQ(bar->x(), 150);
    EXPECT_EQ(client->x(), 153);
    EXPECT_TRUE(bar->GuideRect().isEmpty());
    EXPECT_EQ(bar->Offset(), QPoint(0, 0));
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "move", "ending", "end"}));
}

TEST_F(Split, AClickWithoutMovingChangesNothing) {
    Build(alLeft);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(2, 50));
    EXPECT_EQ(side->width(), 100);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "ending", "end"}));
}

TEST_F(Split, DraggingPastALimitStopsTheGuideAndTheTargetAtIt) {
    Build(alLeft);
    bar->SetMaxTargetLimit(50);
    bar->SetMintargetlimit(40);
    struct Case {
        int dx, width;
    } cases[] = {{1000, 350}, {-1000, 40}};
    for (const Case& c : cases) {
        const int before = side->width();
        Drag(c.dx, false);
        // In one jump beyond the parent the guide still ends at the limit.
        EXPECT_EQ(bar->Offset().x(), c.width - before) << c.dx;
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(c.dx, 50));
        EXPECT_EQ(side->width(), c.width) << c.dx;
    }
}

TEST_F(Split, ARightEdgeTargetGrowsWhenTheBarMovesLeft) {
    Build(alRight);
    EXPECT_EQ(bar->geometry(), QRect(297, 0, 3, 300));
    Drag(-30);
    EXPECT_EQ(side->width(), 130);
    EXPECT_EQ(side->x(), 270);
}

TEST_F(Split, NoDragWithoutASuitableTargetOrWithAModifier) {
    Build(alLeft);
    bar->SetSizeable(false);
    Drag(50);
    bar->SetSizeable(true);
    QTest::mousePress(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(0, 50));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 50));
    EXPECT_EQ(side->width(), 100);

    SetAlign(side, alClient);  // a client-aligned target is refused
    bar->SetTargetControl(side);
    EXPECT_EQ(bar->TargetControl(), nullptr);
    EXPECT_EQ(AlignOf(bar), alNone);
    Drag(50);
    EXPECT_TRUE(events.empty());
}

TEST_F(Split, RemovingTheTargetWhileDraggingEndsTheDrag) {
    Build(alLeft);
    Drag(30, false);
    delete side;
    EXPECT_FALSE(bar->Splitting());
    EXPECT_EQ(bar->TargetControl(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "move", "ending", "end"}));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(30, 50));
    EXPECT_EQ(events.size(), 4u);
}

TEST(OKWSplit, PlacesItselfAtTheTargetsFarEdgeAndDragsVertically) {
    QWidget window;
    window.resize(300, 300);
    auto* frame = new QWidget(&window);
    frame->setGeometry(0, 0, 300, 120);
    SetAlign(frame, alTop);
    auto* bar = new TOKWSplit(&window);
    bar->resize(300, 3);
    bar->SetTargetControl(frame);
    EXPECT_FALSE(bar->Vertical());
    EXPECT_EQ(bar->y(), 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 0));
    QTest::mouseMove(bar, QPoint(10, 40));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(10, 40));
    EXPECT_EQ(frame->height(), 160);
}

TEST(TigerSplit, LineStepBelowOneIsIgnored) {
    TTigerSplit bar;
    EXPECT_EQ(bar.LineStep(), 10);
    bar.SetLineStep(0);
    EXPECT_EQ(bar.LineStep(), 10);
    bar.SetLineStep(4);
    EXPECT_EQ(bar.LineStep(), 4);
    EXPECT_FALSE(bar.DefaultToXColor());
}

TEST(NoBgPaintPanel, AMarginMakesItPaintAndKeepsChildrenInside) {
    QWidget window;
    window.resize(200, 200);
    auto* panel = new TNoBgPaintPanel(&window);
    panel->setGeometry(0, 0, 100, 100);
    auto* layout = new AlignLayout(panel);
    auto* child = new QWidget(panel);
    layout->AddWidget(child, alClient);
    int painted = 0;
    panel->OnPaint = [&](QObject*) { ++painted; };
    EXPECT_TRUE(panel->Transparent());

    panel->SetColor(QColor(200, 10, 10));
    panel->SetMargin(10);
    EXPECT_FALSE(panel->Transparent());
    EXPECT_EQ(child->geometry(), QRect(10, 10, 80, 80));
    const QImage image = panel->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));  // the frame
    EXPECT_EQ(image.pixelColor(5, 5), QColor(200, 10, 10));
    EXPECT_GE(painted, 1);

    panel->SetMargin(0);
    EXPECT_TRUE(panel->Transparent());
    EXPECT_EQ(child->geometry(), QRect(0, 0, 100, 100));
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
