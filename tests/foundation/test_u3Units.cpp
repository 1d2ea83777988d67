/*
 * Checks ConvertUnit between lengths and pixels with the screen resolution held at 96 per inch,
 * where one inch is 72 points, 6 picas or 25.4 millimetres.
 */
#include <gtest/gtest.h>

#include "foundation/u3Units.h"

using namespace tavora;

namespace {
// ScreenPixelsPerInch is global. It is saved when the fixture is built and restored after the
// test, even if the test has changed it.
struct PinnedScreen : ::testing::Test {
    int saved = ScreenPixelsPerInch;
    void SetUp() override { ScreenPixelsPerInch = 96; }
    void TearDown() override { ScreenPixelsPerInch = saved; }
};
}  // namespace

using ConvertUnitTest = PinnedScreen;

TEST_F(ConvertUnitTest, KnownEquivalences) {
    struct Case {
        TUnitOfMeasure from;
        float value;
        TUnitOfMeasure to;
        float expected;
    };
    const Case cases[] = {
        {umInches, 1, umPoints, 72},
        {umInches, 1, umPica, 6},
        {umInches, 1, umMillimeters, 25.4f},
        {umInches, 1, umCentimetres, 2.54f},
        {umInches, 1, umPixel, 96},
        {umPoints, 12, umPica, 1},
        {umPixel, 96, umInches, 1},
        {umPixel, 96, umPoints, 72},
        {umPixel, 96, umMillimeters, 25.4f},
        {umCentimetres, 2.54f, umPixel, 96},
        {umMillimeters, 25.4f, umPoints, 72},
        {umPica, 6, umInches, 1},
        {umCentimetres, 1, umMillimeters, 10},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ConvertUnit(c.from, c.to, c.value), c.expected, 1e-4) << int(c.from) << " -> " << int(c.to);
}

TEST_F(ConvertUnitTest, ZeroAndIdentity) {
    // Relies on the units being consecutive values from umCentimetres to umPixel.
    for (int f = umCentimetres; f <= umPixel; ++f)
        for (int t = umCentimetres; t <= umPixel; ++t) {
            EXPECT_EQ(ConvertUnit(TUnitOfMeasure(f), TUnitOfMeasure(t), 0.0f), 0.0f);
            if (f == t) {
                EXPECT_NEAR(ConvertUnit(TUnitOfMeasure(f), TUnitOfMeasure(t), 3.7f), 3.7f, 1e-5);
            }
        }
}

TEST_F(ConvertUnitTest, UnknownUnitLeavesValue) {
    // 9 lies outside the units; on either side it returns the value as it came.
    EXPECT_EQ(ConvertUnit(TUnitOfMeasure(9), umPixel, 5.0f), 5.0f);
    EXPECT_EQ(ConvertUnit(umPixel, TUnitOfMeasure(9), 5.0f), 5.0f);
}

TEST_F(ConvertUnitTest, FollowsTheScreenResolution) {
    ScreenPixelsPerInch = 120;
    EXPECT_NEAR(ConvertUnit(umInches, umPixel, 1), 120, 1e-4);
    // At 120 pixels per inch, 120 pixels are one inch and so 72 points.
    EXPECT_NEAR(ConvertUnit(umPixel, umPoints, 120), 72, 1e-4);
}
