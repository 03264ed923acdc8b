#include "picker_ui/screen_providing.h"

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "accessibility/logical_pixels.h"
#include "unit/picker_ui/picker_ui_printers.h"

namespace tavlo {
namespace {

using Side = PopoverPlacement::Side;

TEST(ScreenDisplays, FlipsAtTheMenuBarScreensBottom) {
    // A 1440×900 screen with a panel on top, a 1280×600 screen to its right, top-aligned.
    const auto displays = screenDisplays(
        {{{0, 0, 1440, 900}, {0, 25, 1440, 875}}, {{1440, 0, 1280, 600}, {1440, 0, 1280, 600}}});
    EXPECT_EQ(displays.flip, ScreenFlip{900});
    ASSERT_EQ(displays.displays.size(), 2u);
    EXPECT_EQ(displays.displays[0].frame, (ScreenFrame{0, 0, 1440, 900}));
    EXPECT_EQ(displays.displays[0].visibleFrame, (ScreenFrame{0, 0, 1440, 875}));
    EXPECT_EQ(displays.displays[1].frame, (ScreenFrame{1440, 300, 1280, 600}));
    ASSERT_TRUE(displays.menuBarDisplay);
    EXPECT_EQ(displays.menuBarDisplay->frame, (ScreenFrame{0, 0, 1440, 900}));
    EXPECT_EQ(displays.flip.toTopLeft(ScreenFrame{100, 582, 270, 96}),
              (ScreenRect{100, 222, 270, 96}));
}

TEST(ScreenDisplays, WithoutAScreenAtTheOriginTheFirstServesForBoth) {
    const auto displays = screenDisplays({{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}},
                                          {{0, 360, 1920, 1080}, {0, 360, 1920, 1080}}});
    EXPECT_EQ(displays.flip, ScreenFlip{1440});
    ASSERT_TRUE(displays.menuBarDisplay);
    EXPECT_EQ(displays.menuBarDisplay->frame, (ScreenFrame{1920, 0, 2560, 1440}));
}

TEST(ScreenDisplays, NoScreensGiveNothing) {
    const auto displays = screenDisplays({});
    EXPECT_TRUE(displays.displays.empty());
    EXPECT_FALSE(displays.menuBarDisplay);
}

// Whole placements as the desktop sees them: screens and caret in its top-left coordinates, the
// surface's frame converted back with the same flip.
struct ArrangementCase {
    std::string_view name;
    std::vector<ScreenGeometry> screens;
    TriggerAnchor anchor;
    ScreenRect expected;
    Side side = Side::below;
};

class ScreenArrangementTest : public testing::TestWithParam<ArrangementCase> {};

TEST_P(ScreenArrangementTest, PutsTheSurfaceNextToTheCaret) {
    const auto &row = GetParam();
    const auto screens = screenDisplays(row.screens);
    ASSERT_TRUE(screens.menuBarDisplay);
    const auto result = PopoverPlacement{6, 24}.place({270, 96}, row.anchor, screens.displays,
                                                      *screens.menuBarDisplay, screens.flip);
    ASSERT_TRUE(result);
    EXPECT_EQ(screens.flip.toTopLeft(result->frame), row.expected);
    EXPECT_EQ(result->side, row.side);
}

ScreenGeometry whole(ScreenRect frame) { return {frame, frame}; }
TriggerAnchor caretAt(double x, double y) {
    return {{x, y, 2, 16}, TriggerAnchor::Source::renderedCaret};
}
TriggerAnchor fallbackOver(ScreenRect rect) {
    return {rect, TriggerAnchor::Source::displayFallback};
}

// A 1920×1080 laptop 360 lower than a 2560×1440 monitor to its right, each listed first.
const ScreenGeometry kOffsetLaptop = whole({0, 360, 1920, 1080});
const ScreenGeometry kOffsetMonitor = whole({1920, 0, 2560, 1440});
// The laptop under the monitor, 320 in from its left edge, with a 48 panel along its bottom.
const ScreenGeometry kStackedMonitor = whole({0, 0, 2560, 1440});
const ScreenGeometry kStackedLaptop{{320, 1440, 1920, 1080}, {320, 1440, 1920, 1032}};
// A monitor left of and above the screen at the origin: negative coordinates.
const ScreenGeometry kOriginLaptop = whole({0, 0, 1920, 1080});
const ScreenGeometry kNegativeMonitor = whole({-2560, -200, 2560, 1440});

INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenArrangementTest,
    testing::Values(
        // The caret's bottom is 1016, the laptop's 1440: 424 of room below.
        ArrangementCase{"offsetLaptopFirstBelow",
                        {kOffsetLaptop, kOffsetMonitor},
                        caretAt(100, 1000),
                        {100, 1022, 270, 96}},
        ArrangementCase{"offsetMonitorFirstBelow",
                        {kOffsetMonitor, kOffsetLaptop},
                        caretAt(100, 1000),
                        {100, 1022, 270, 96}},
        // 24 of room below the caret on the laptop: above it, 6 over its top.
        ArrangementCase{"offsetLaptopNearItsBottom",
                        {kOffsetMonitor, kOffsetLaptop},
                        caretAt(100, 1400),
                        {100, 1298, 270, 96},
                        Side::above},
        ArrangementCase{"offsetOnTheMonitor",
                        {kOffsetLaptop, kOffsetMonitor},
                        caretAt(2000, 100),
                        {2000, 122, 270, 96}},
        // The laptop's top edge is at 360: no room above a caret at its top either way.
        ArrangementCase{"offsetLaptopTopEdge",
                        {kOffsetMonitor, kOffsetLaptop},
                        caretAt(100, 362),
                        {100, 384, 270, 96}},
        ArrangementCase{"stackedOnTheLaptop",
                        {kStackedMonitor, kStackedLaptop},
                        caretAt(400, 2000),
                        {400, 2022, 270, 96}},
        // The panel leaves the laptop's visible bottom at 2472.
        ArrangementCase{"stackedAboveThePanel",
                        {kStackedMonitor, kStackedLaptop},
                        caretAt(400, 2400),
                        {400, 2298, 270, 96},
                        Side::above},
        ArrangementCase{"stackedOnTheMonitorsBottom",
                        {kStackedMonitor, kStackedLaptop},
                        caretAt(100, 1420),
                        {100, 1318, 270, 96},
                        Side::above},
        ArrangementCase{"negativeMonitorNearItsBottom",
                        {kOriginLaptop, kNegativeMonitor},
                        caretAt(-2500, 1200),
                        {-2500, 1098, 270, 96},
                        Side::above},
        ArrangementCase{"negativeMonitorRightEdge",
                        {kOriginLaptop, kNegativeMonitor},
                        caretAt(-20, -150),
                        {-270, -128, 270, 96}},
        ArrangementCase{"negativeMonitorListedFirst",
                        {kNegativeMonitor, kOriginLaptop},
                        caretAt(500, 500),
                        {500, 522, 270, 96}},
        // Centred 24 above the bottom of the display the window lies on.
        ArrangementCase{"fallbackOnTheOffsetMonitor",
                        {kOffsetLaptop, kOffsetMonitor},
                        fallbackOver({2500, 300, 400, 300}),
                        {3065, 1320, 270, 96}},
        ArrangementCase{"fallbackOnTheOffsetLaptop",
                        {kOffsetMonitor, kOffsetLaptop},
                        fallbackOver({200, 600, 400, 300}),
                        {825, 1320, 270, 96}}),
    [](const auto &row) { return std::string(row.param.name); });

// The offset arrangement on a desktop scaled by 2: the toolkit lists each screen at its device
// corner with half the size; the caret comes from the accessibility bus in device pixels.
const std::vector<DevicePixelScreen> kScaledDevice{{{0, 360, 1920, 1080}, 2},
                                                   {{1920, 0, 2560, 1440}, 2}};
const std::vector<ScreenGeometry> kScaledLogical{whole({0, 360, 960, 540}),
                                                 whole({1920, 0, 1280, 720})};

struct ScaledCase {
    std::string_view name;
    ScreenRect deviceCaret;
    ScreenRect expected;
    Side side = Side::below;
};

class ScaledArrangementTest : public testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledArrangementTest, PutsTheSurfaceNextToTheCaretInLogicalPixels) {
    const auto &row = GetParam();
    const auto screens = screenDisplays(kScaledLogical);
    ASSERT_TRUE(screens.menuBarDisplay);
    const TriggerAnchor anchor{logicalRect(row.deviceCaret, kScaledDevice),
                               TriggerAnchor::Source::renderedCaret};
    const auto result = PopoverPlacement{6, 24}.place({270, 96}, anchor, screens.displays,
                                                      *screens.menuBarDisplay, screens.flip);
    ASSERT_TRUE(result);
    EXPECT_EQ(screens.flip.toTopLeft(result->frame), row.expected);
    EXPECT_EQ(result->side, row.side);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScaledArrangementTest,
    testing::Values(
        // Device (100, 1000) is logical (50, 680); the caret ends at 688, the laptop at 900.
        ScaledCase{"onTheLaptop", {100, 1000, 2, 16}, {50, 694, 270, 96}},
        ScaledCase{"onTheMonitor", {2000, 100, 2, 16}, {1960, 64, 270, 96}},
        // Logical (50, 880): 12 left below, so above.
        ScaledCase{"nearTheLaptopsBottom", {100, 1400, 2, 16}, {50, 778, 270, 96}, Side::above},
        // Logical x 3160; the monitor ends at 3200.
        ScaledCase{"atTheMonitorsRightEdge", {4400, 100, 2, 16}, {2930, 64, 270, 96}}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
