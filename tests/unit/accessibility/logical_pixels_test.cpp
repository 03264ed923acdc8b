#include "accessibility/logical_pixels.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {

// Readable rectangles in failure messages; found by argument lookup.
inline void PrintTo(const ScreenRect &rect, std::ostream *out) {
    *out << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

namespace {

// A 2560×1600 device-pixel laptop at ratio 2 (1280×800 logical) and, to its right, a 1920×1080
// monitor 200 lower at ratio 1.
const std::vector<DevicePixelScreen> kMixed{{{0, 0, 2560, 1600}, 2}, {{2560, 200, 1920, 1080}, 1}};
// Two screens at ratio 2, the second above-left of the first, in negative coordinates.
const std::vector<DevicePixelScreen> kNegative{{{0, 0, 2560, 1440}, 2},
                                               {{-3840, -400, 3840, 2160}, 2}};

struct RectCase {
    std::string_view name;
    std::vector<DevicePixelScreen> screens;
    ScreenRect device;
    ScreenRect expected;
};

class LogicalRectTest : public testing::TestWithParam<RectCase> {};

TEST_P(LogicalRectTest, ConvertsOnTheScreenOfTheCentre) {
    EXPECT_EQ(logicalRect(GetParam().device, GetParam().screens), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LogicalRectTest,
    testing::Values(
        // The caret the desktop saw at (244, 262) device pixels is at (122, 131) for the views.
        RectCase{"halvedOnTheScaledScreen", kMixed, {244, 262, 4, 32}, {122, 131, 2, 16}},
        // The monitor's corner keeps its coordinates; distances from it are unscaled at ratio 1.
        RectCase{"unchangedAtRatioOne", kMixed, {2600, 300, 2, 16}, {2600, 300, 2, 16}},
        RectCase{"fromTheCornerOfANegativeScreen",
                 kNegative,
                 {-3000, 1000, 40, 20},
                 {-3420, 300, 20, 10}},
        // The centre lies right of every screen: the nearest (the monitor) converts it.
        RectCase{"offEveryScreenUsesTheNearest", kMixed, {4600, 400, 10, 10}, {4600, 400, 10, 10}},
        RectCase{"noScreensLeaveItAlone", {}, {244, 262, 4, 32}, {244, 262, 4, 32}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(LogicalPixels, NullRectangleStaysNull) {
    EXPECT_TRUE(logicalRect(ScreenRect::null(), kMixed).isNull());
}

TEST(LogicalPixels, PointsBelongToTheScreenThatHoldsThem) {
    // A click at the laptop's right edge and one on the monitor, one device pixel apart.
    EXPECT_EQ(logicalPoint({2559, 700}, kMixed), (ScreenPoint{1279.5, 350}));
    EXPECT_EQ(logicalPoint({2560, 700}, kMixed), (ScreenPoint{2560, 700}));
    EXPECT_EQ(logicalPoint({-1, -1}, kNegative), (ScreenPoint{-1920.5, -200.5}));
}

} // namespace
} // namespace tavlo
