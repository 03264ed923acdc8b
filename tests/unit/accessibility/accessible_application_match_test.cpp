#include "accessibility/accessible_application_match.h"

#include <set>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// The editor's window: 400x250 at (651,120), inside a window manager's frame of 1, 1, 20 and 5 pixels.
constexpr ScreenRect kArea{651, 120, 400, 250};
constexpr ScreenRect kFrame{650, 100, 402, 275};
constexpr ScreenRect kElsewhere{100, 120, 400, 250};

FrontmostWindowFacts editorWindow(std::int32_t declared, std::optional<std::int32_t> client,
                                  std::vector<std::int32_t> owners = {}) {
    FrontmostWindowFacts window;
    window.declaredProcess = declared;
    window.clientProcess = client;
    window.title = "Notes";
    window.area = kArea;
    window.decorations = {1, 1, 20, 5};
    window.windowOwners = std::move(owners);
    return window;
}

struct Application {
    std::optional<std::int32_t> process;
    std::vector<AccessibleWindowFacts> windows;
};

struct MatchCase {
    std::string_view name;
    FrontmostWindowFacts window;
    std::vector<Application> applications;
    std::optional<std::size_t> expected;
    std::set<std::size_t> windowsRead; // the applications whose windows may be read
};

class AccessibleApplicationMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(AccessibleApplicationMatchTest, FindsTheFrontmostWindowsApplicationAndNoOther) {
    const auto &row = GetParam();
    std::vector<std::optional<std::int32_t>> processes;
    for (const auto &application : row.applications) {
        processes.push_back(application.process);
    }
    std::set<std::size_t> read;
    const auto found = matchingAccessibleApplication(row.window, processes, [&](std::size_t i) {
        read.insert(i);
        return row.applications.at(i).windows;
    });
    EXPECT_EQ(found, row.expected);
    EXPECT_EQ(read, row.windowsRead);
}

// Process 300 is an ordinary application with windows of its own; 5200 and 5300 are proxies on the
// accessibility bus (they own no window); 4100 and 4200 are sandboxed editors the server sees.
INSTANTIATE_TEST_SUITE_P(
    Desktops, AccessibleApplicationMatchTest,
    testing::Values(
        MatchCase{"sameProcess", editorWindow(4100, 4100, {300, 4100}),
                  {{300, {{"Notes", kFrame, false}}}, {4100, {}}}, 1, {}},
        MatchCase{"serverSeesTheProcessTheWindowNumbersInItsNamespace", editorWindow(2, 4100, {300, 4100}),
                  {{2, {}}, {4100, {}}}, 1, {}},
        MatchCase{"withoutTheServersWordTheDeclaredProcessCounts", editorWindow(4100, std::nullopt),
                  {{300, {}}, {4100, {}}}, 1, {}},
        MatchCase{"proxyBetweenIsFoundByTheWindowItShows", editorWindow(2, 4100, {300, 4100}),
                  {{300, {{"Other", kElsewhere, true}}}, {5200, {{"Notes", kFrame, true}}}}, 1, {1}},
        MatchCase{"proxyReportingTheWindowsOwnAreaAsToolkitsDo", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kArea, false}}}}, 0, {0}},
        MatchCase{"anApplicationWithWindowsOfItsOwnNeverSpeaksForAnother", editorWindow(2, 4100, {300, 4100}),
                  {{300, {{"Notes", kFrame, true}}}, {5200, {{"Notes", kFrame, false}}}}, 1, {1}},
        MatchCase{"ofTwoLookalikesBehindProxiesTheActiveOne", editorWindow(2, 4100, {300, 4100, 4200}),
                  {{5200, {{"Notes", kFrame, false}}}, {5300, {{"Notes", kFrame, true}}}}, 1, {0, 1}},
        MatchCase{"twoLookalikesNeitherActiveAreNotGuessed", editorWindow(2, 4100, {300, 4100, 4200}),
                  {{5200, {{"Notes", kFrame, false}}}, {5300, {{"Notes", kFrame, false}}}}, std::nullopt,
                  {0, 1}},
        MatchCase{"theSameTitleElsewhereIsAnotherWindow", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kElsewhere, true}}}}, std::nullopt, {0}},
        MatchCase{"anotherTitleInPlaceIsAnotherWindow", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes - Draft", kFrame, true}}}}, std::nullopt, {0}},
        MatchCase{"noAccessibleApplicationAtAll", editorWindow(4100, 4100, {300, 4100}),
                  {{300, {{"Other", kElsewhere, true}}}}, std::nullopt, {}}),
    [](const auto &row) { return std::string(row.param.name); });

struct ShowsCase {
    std::string_view name;
    ScreenRect extents;
    WindowInsets shadow;
    bool expected;
};

class ShowsWindowTest : public testing::TestWithParam<ShowsCase> {};

TEST_P(ShowsWindowTest, CoversTheAreaAndStaysWithinTheDecorations) {
    auto window = editorWindow(2, 4100);
    window.shadow = GetParam().shadow;
    EXPECT_EQ(showsWindow({"Notes", GetParam().extents, true}, window), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, ShowsWindowTest,
    testing::Values(ShowsCase{"withTheDecorations", kFrame, {}, true},
                    ShowsCase{"theAreaAlone", kArea, {}, true},
                    ShowsCase{"roundedByAPixel", {652, 119, 399, 251}, {}, true},
                    ShowsCase{"withinTheShadowOfItsOwnDecorations", {671, 140, 360, 210}, {20, 20, 20, 20}, true},
                    ShowsCase{"smallerThanTheArea", {671, 140, 360, 210}, {}, false},
                    ShowsCase{"beyondTheDecorations", {640, 90, 422, 295}, {}, false},
                    ShowsCase{"shiftedBesideIt", {700, 100, 402, 275}, {}, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ShowsWindow, NeedsTheTitleAndBothRectangles) {
    const auto window = editorWindow(2, 4100);
    EXPECT_FALSE(showsWindow({"notes", kFrame, true}, window));
    EXPECT_FALSE(showsWindow({"Notes", std::nullopt, true}, window));
    EXPECT_FALSE(showsWindow({"Notes", ScreenRect{651, 120, 0, 0}, true}, window));
    auto unknownArea = window;
    unknownArea.area.reset();
    EXPECT_FALSE(showsWindow({"Notes", kFrame, true}, unknownArea));
}

} // namespace
} // namespace tavlo
