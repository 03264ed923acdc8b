#include "accessibility/application_pixels.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// Windows and what their applications report, as measured on a 2560x1600 test desktop (openbox
// decorates with 1, 1, 20 and 5 pixels).
constexpr WindowInsets kOpenbox{1, 1, 20, 5};

WindowGeometry window(ScreenRect area, WindowInsets decorations = {}, WindowInsets shadow = {}) {
    return {1, area, decorations, shadow};
}

struct PixelsCase {
    std::string_view name;
    WindowGeometry window;
    ScreenRect reported; // the top-level element's extents
    ToolkitUnits hint;
    std::optional<ApplicationPixels> expected;
    ScreenRect field;       // a rectangle inside, as reported
    ScreenRect fieldDevice; // the same on the screen
};

class ApplicationPixelsTest : public testing::TestWithParam<PixelsCase> {};

TEST_P(ApplicationPixelsTest, FindsTheScaleAndOriginFromTheWindow) {
    const auto &row = GetParam();
    const auto pixels = applicationPixels(row.window, row.reported, row.hint);
    ASSERT_EQ(pixels, row.expected);
    if (pixels) {
        EXPECT_EQ(pixels->toDevice(row.field), row.fieldDevice);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Toolkits, ApplicationPixelsTest,
    testing::Values(
        // GTK 3 reports the window manager's frame, in its own pixels rounded down.
        PixelsCase{"gtk3AtScaleTwoReportsItsFrame", window({1301, 220, 800, 500}, kOpenbox),
                   {650, 100, 401, 263}, {}, ApplicationPixels{2, {650, 100}, {1300, 200}, false},
                   {650, 110, 400, 34}, {1300, 220, 800, 68}},
        PixelsCase{"gtk3AtScaleOne", window({651, 120, 400, 250}, kOpenbox), {650, 100, 402, 275}, {},
                   ApplicationPixels{1, {650, 100}, {650, 100}, false}, {685, 128, 8, 17}, {685, 128, 8, 17}},
        // Qt reports its window's own area, its corner rounded to the nearest pixel.
        PixelsCase{"qt6AtScaleTwo", window({201, 220, 1000, 600}, kOpenbox), {101, 110, 500, 300}, {},
                   ApplicationPixels{2, {101, 110}, {201, 220}, false}, {162, 121, 8, 14}, {323, 242, 16, 28}},
        PixelsCase{"qt5AtScaleTwo", window({580, 307, 1400, 1000}, kOpenbox), {290, 154, 700, 500}, {},
                   ApplicationPixels{2, {290, 154}, {580, 307}, false}, {356, 248, 8, 17}, {712, 495, 16, 34}},
        PixelsCase{"qtAtOneAndAHalf", window({300, 150, 1200, 900}), {200, 100, 800, 600}, {},
                   ApplicationPixels{1.5, {200, 100}, {300, 150}, false}, {210, 110, 8, 14}, {315, 165, 12, 21}},
        PixelsCase{"qtBetweenTheQuarters", window({110, 110, 770, 550}), {100, 100, 700, 500}, {},
                   ApplicationPixels{1.1, {100, 100}, {110, 110}, false}, {100, 100, 10, 10}, {110, 110, 11, 11}},
        // Qt scales about its monitor's corner: on a second monitor at x 1920 its numbers are not
        // half the device's, yet the window anchors them.
        PixelsCase{"qtAtScaleTwoOnASecondMonitor", window({2000, 100, 1000, 600}), {1960, 50, 500, 300}, {},
                   ApplicationPixels{2, {1960, 50}, {2000, 100}, false}, {1970, 60, 8, 14}, {2020, 120, 16, 28}},
        PixelsCase{"firefoxAtScaleTwo", window({0, 19, 2560, 1581}, {0, 0, 19, 0}), {0, 9, 1280, 791}, {},
                   ApplicationPixels{2, {0, 9}, {0, 19}, false}, {0, 141, 1280, 658}, {0, 283, 2560, 1316}},
        PixelsCase{"chromiumWindowAtScaleTwo", window({20, 20, 2100, 1560}, kOpenbox), {10, 10, 1050, 780}, {},
                   ApplicationPixels{2, {10, 10}, {20, 20}, false}, {10, 66, 1050, 724}, {20, 132, 2100, 1448}},
        // GTK 4 reports its window at (0, 0), 5 of its pixels in from the area on every side where
        // the window manager does not take its frame extents.
        PixelsCase{"gtk4AtScaleTwo", window({580, 280, 1400, 1040}), {0, 0, 690, 510}, {},
                   ApplicationPixels{2, {0, 0}, {590, 290}, true}, {84, 61, 9, 17}, {758, 412, 18, 34}},
        PixelsCase{"gtk4AtScaleOne", window({290, 140, 700, 520}), {0, 0, 690, 510}, {},
                   ApplicationPixels{1, {0, 0}, {295, 145}, true}, {57, 61, 9, 17}, {352, 206, 9, 17}},
        PixelsCase{"gtk4WithItsShadowTaken", window({280, 130, 740, 560}, {}, {20, 20, 15, 25}), {0, 0, 700, 520},
                   {}, ApplicationPixels{1, {0, 0}, {300, 145}, true}, {10, 10, 9, 17}, {310, 155, 9, 17}},
        // At the screen's corner a window's own positions and the screen's are the same numbers.
        PixelsCase{"atTheScreensCornerTheToolkitTells", window({0, 0, 1380, 1020}), {0, 0, 690, 510},
                   {true, false}, ApplicationPixels{2, {0, 0}, {0, 0}, true}, {84, 61, 9, 17}, {168, 122, 18, 34}},
        PixelsCase{"atTheScreensCornerScreenPositions", window({0, 0, 1380, 1020}), {0, 0, 690, 510}, {},
                   ApplicationPixels{2, {0, 0}, {0, 0}, false}, {84, 61, 9, 17}, {168, 122, 18, 34}},
        PixelsCase{"anotherWindowsSize", window({201, 220, 1000, 600}), {100, 100, 300, 200}, {},
                   std::nullopt, {}, {}},
        PixelsCase{"widerThanItsBorderAllows", window({651, 120, 400, 250}), {671, 140, 360, 210}, {},
                   std::nullopt, {}, {}},
        PixelsCase{"noArea", WindowGeometry{1, std::nullopt, {}, {}}, {0, 0, 690, 510}, {}, std::nullopt, {}, {}},
        PixelsCase{"nothingReported", window({201, 220, 1000, 600}), {101, 110, 0, 0}, {}, std::nullopt, {}, {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ApplicationPixels, LeavesTheNullRectangleAsItIs) {
    const ApplicationPixels pixels{2, {10, 10}, {20, 20}, false};
    EXPECT_TRUE(pixels.toDevice(ScreenRect::null()).isNull());
}

struct PageCase {
    std::string_view name;
    WindowGeometry window;
    ApplicationPixels pixels;
    ScreenRect page;
    ToolkitUnits hint;
    bool expected;
};

class PageInDevicePixelsTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageInDevicePixelsTest, ReadsThePageTheWayItFitsTheWindow) {
    const auto &row = GetParam();
    EXPECT_EQ(pageInDevicePixels(row.window, row.pixels, row.page, row.hint), row.expected);
}

constexpr ApplicationPixels kChromiumAtTwo{2, {10, 10}, {20, 20}, false};
constexpr ApplicationPixels kFirefoxAtTwo{2, {0, 9}, {0, 19}, false};

INSTANTIATE_TEST_SUITE_P(
    Browsers, PageInDevicePixelsTest,
    testing::Values(
        // Chromium at --force-device-scale-factor=2: its page in device pixels, its window not.
        PageCase{"chromiumsPageDoubledWouldLeaveTheWindow", window({20, 20, 2100, 1560}, kOpenbox),
                 kChromiumAtTwo, {20, 132, 2100, 1448}, {}, true},
        PageCase{"firefoxsPageSpansTheWindowOnlyDoubled", window({0, 19, 2560, 1581}, {0, 0, 19, 0}),
                 kFirefoxAtTwo, {0, 141, 1280, 658}, {}, false},
        PageCase{"bothReadingsFitAndNeitherSpansTheToolkitTells", window({0, 0, 2560, 1600}),
                 ApplicationPixels{2, {0, 0}, {0, 0}, false}, {100, 100, 600, 400}, {false, true}, true},
        PageCase{"bothReadingsFitAndNeitherSpans", window({0, 0, 2560, 1600}),
                 ApplicationPixels{2, {0, 0}, {0, 0}, false}, {100, 100, 600, 400}, {}, false},
        PageCase{"atScaleOneThereIsNoQuestion", window({20, 20, 1050, 780}), ApplicationPixels{},
                 {20, 76, 1050, 724}, {false, true}, false}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
