/*
 * Checks how the frontmost window is paired with the one accessible application that speaks for
 * it, and when no pairing may be made. An application can qualify by process number, by its claim
 * to the window's sandbox run, or by showing a window with the same title in the same place. The
 * matcher gets its facts through callbacks that take an index into the process list, and the tests
 * record some of those calls, because which applications get looked into is part of the rule.
 * Doubt ends in no match, not in a best guess. The later tables test the title and rectangle
 * comparisons by themselves.
 */
#include "accessibility/accessible_application_match.h"

#include <set>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// The editor's window: 400x250 at (651,120), inside a window manager's frame of 1, 1, 20 and 5 pixels.
constexpr ScreenRect kArea{651, 120, 400, 250};
// kArea grown by the decorations: x 651 - 1, y 120 - 20, width 400 + 1 + 1, height 250 + 20 + 5.
constexpr ScreenRect kFrame{650, 100, 402, 275};
// Same size and height on the screen as kArea, with only x changed, so a refusal can come from the
// position alone.
constexpr ScreenRect kElsewhere{100, 120, 400, 250};
// The same window as GTK 3 at scale 2 reports its frame: in its own pixels, half the device's.
constexpr ScreenRect kFrameAtTwo{325, 50, 201, 138};
// GTK 4 reports its window at (0, 0) whatever its place, 5 pixels in from the area on each side.
constexpr ScreenRect kWindowRelative{0, 0, 390, 240};
// The two runs share the application's name and differ only in the instance, so comparing the name
// alone would mix them up.
const SandboxIdentity kEditorRun{"org.example.Notes", "3021"};
const SandboxIdentity kEditorSecondRun{"org.example.Notes", "3022"};

// Builds the window that the cases vary. The declared number is what the window says about itself,
// the client number what the server reports; 2 beside 4100 stands for a process that sees its own
// number inside a sandbox's namespace.
FrontmostWindowFacts editorWindow(std::int32_t declared, std::optional<std::int32_t> client,
                                  std::vector<std::int32_t> owners = {},
                                  std::optional<SandboxIdentity> sandbox = std::nullopt) {
    FrontmostWindowFacts window;
    window.declaredProcess = declared;
    window.clientProcess = client;
    window.title = "Notes";
    window.geometry.area = kArea;
    // Ordered with the sides first, then top and bottom: kFrame begins 20 pixels above the area
    // and ends 5 below it.
    window.geometry.decorations = {1, 1, 20, 5};
    window.windowOwners = std::move(owners);
    window.sandbox = std::move(sandbox);
    return window;
}

struct Application {
    std::optional<std::int32_t> process;
    std::vector<AccessibleWindowFacts> windows;
    std::optional<SandboxIdentity> sandbox = std::nullopt;
    // Whether its connection's process comes from the window's sandbox launch.
    bool launchedWithWindow = true;
};

// One desktop and the answer expected from it. An empty expected means that no application may be
// chosen, which differs from a match at index 0.
struct MatchCase {
    // Becomes part of the generated test's name, so it must be unique within the table and made of
    // letters and digits.
    std::string_view name;
    FrontmostWindowFacts window;
    std::vector<Application> applications;
    std::optional<ApplicationMatch> expected;
    std::set<std::size_t> windowsRead; // the applications whose windows may be read
};

class AccessibleApplicationMatchTest : public testing::TestWithParam<MatchCase> {};

// Compares the set of applications read as well as the match, so finding the right one after
// reading too many windows fails the test.
TEST_P(AccessibleApplicationMatchTest, FindsTheFrontmostWindowsApplicationAndNoOther) {
    const auto &row = GetParam();
    // Keeps the order of row.applications, so that an index means the same application here, in
    // the callbacks and in the expected match.
    std::vector<std::optional<std::int32_t>> processes;
    for (const auto &application : row.applications) {
        processes.push_back(application.process);
    }
    std::set<std::size_t> read;
    const auto found = matchingAccessibleApplication(
        row.window, processes, [&](std::size_t i) { return row.applications.at(i).sandbox; },
        [&](std::size_t i) {
            // Noted before the answer is given, so an application counts as read even when its
            // window list is empty or does not fit.
            read.insert(i);
            return row.applications.at(i).windows;
        },
        [&](std::size_t i) { return row.applications.at(i).launchedWithWindow; });
    EXPECT_EQ(found, row.expected);
    EXPECT_EQ(read, row.windowsRead);
}

// The server's number outranks the window's own: declared 2 with client 4100 picks application
// 4100 at index 1, although an application numbered 2 comes first. Without a client number the
// declared one decides. No windows are read either way.
constexpr auto kProcess = ApplicationMatchBasis::process;
// A lone claimant of the window's own run is taken whatever its windows show, provided it comes
// from the window's launch. If it does not, the result is no match, without falling back to looks:
// application 5900, which claims no sandbox, is not even read beside such a claimant.
constexpr auto kSandbox = ApplicationMatchBasis::sandbox;
// Two connections of one run are told apart by which has the active window, so both are read: 5200
// is inactive and 5300 active, giving index 1. One claimant from another launch among them spoils
// the whole group, and then nothing is read.
constexpr auto kActiveInSandbox = ApplicationMatchBasis::activeInSandbox;
// Left for applications that claim no sandbox and own no window. Process 300 is among the window
// owners, so even its active, identical window is passed over unread in favour of 5200 at index 1.
// The lookalike must also be active: a lone inactive one is refused, and so are two active ones.
constexpr auto kLooks = ApplicationMatchBasis::looks;

// Process 300 is an ordinary application with windows of its own; 5200 and 5300 are proxies on the
// accessibility bus (they own no window); 4100 and 4200 are sandboxed editors the server sees.
INSTANTIATE_TEST_SUITE_P(
    Desktops, AccessibleApplicationMatchTest,
    testing::Values(
        MatchCase{"sameProcess", editorWindow(4100, 4100, {300, 4100}),
                  {{300, {{"Notes", kFrame, false}}}, {4100, {}}}, ApplicationMatch{1, kProcess}, {}},
        MatchCase{"serverSeesTheProcessTheWindowNumbersInItsNamespace", editorWindow(2, 4100, {300, 4100}),
                  {{2, {}}, {4100, {}}}, ApplicationMatch{1, kProcess}, {}},
        MatchCase{"withoutTheServersWordTheDeclaredProcessCounts", editorWindow(4100, std::nullopt),
                  {{300, {}}, {4100, {}}}, ApplicationMatch{1, kProcess}, {}},
        MatchCase{"proxyInTheWindowsSandboxWhateverItShows",
                  editorWindow(2, 4100, {300, 4100}, kEditorRun),
                  {{300, {{"Notes", kFrame, true}}}, {5200, {{"Other", kElsewhere, false}}, kEditorRun}},
                  ApplicationMatch{1, kSandbox}, {}},
        MatchCase{"ofTwoRunsOfOneApplicationTheWindowsOwn",
                  editorWindow(2, 4100, {300, 4100, 4200}, kEditorSecondRun),
                  {{5200, {{"Notes", kFrame, true}}, kEditorRun}, {5300, {{"Notes", kFrame, false}}, kEditorSecondRun}},
                  ApplicationMatch{1, kSandbox}, {}},
        MatchCase{"twoConnectionsOfOneRunTheActiveOne", editorWindow(2, 4100, {300, 4100}, kEditorRun),
                  {{5200, {{"Notes", kFrame, false}}, kEditorRun}, {5300, {{"Notes", kFrame, true}}, kEditorRun}},
                  ApplicationMatch{1, kActiveInSandbox}, {0, 1}},
        MatchCase{"aProxyOfAnotherSandboxNeverByLooks", editorWindow(2, 4100, {300, 4100}, kEditorSecondRun),
                  {{5200, {{"Notes", kFrame, true}}, kEditorRun}}, std::nullopt, {}},
        MatchCase{"aSandboxedProxyNeverSpeaksForAWindowOutsideSandboxes", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kFrame, true}}, kEditorRun}}, std::nullopt, {}},
        MatchCase{"proxyWithoutSandboxIsFoundByTheWindowItShows", editorWindow(2, 4100, {300, 4100}, kEditorRun),
                  {{300, {{"Other", kElsewhere, true}}}, {5200, {{"Notes", kFrame, true}}}},
                  ApplicationMatch{1, kLooks}, {1}},
        MatchCase{"proxyReportingTheWindowsOwnAreaAsToolkitsDo", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kArea, true}}}}, ApplicationMatch{0, kLooks}, {0}},
        MatchCase{"proxyReportingItsOwnPixelsAtScaleTwo", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kFrameAtTwo, true}}}}, ApplicationMatch{0, kLooks}, {0}},
        MatchCase{"proxyReportingPositionsInItsWindow", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kWindowRelative, true}}}}, ApplicationMatch{0, kLooks}, {0}},
        MatchCase{"aLoneLookalikeThatIsNotActiveIsNotTaken", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kFrame, false}}}}, std::nullopt, {0}},
        MatchCase{"anApplicationWithWindowsOfItsOwnNeverSpeaksForAnother", editorWindow(2, 4100, {300, 4100}),
                  {{300, {{"Notes", kFrame, true}}}, {5200, {{"Notes", kFrame, true}}}},
                  ApplicationMatch{1, kLooks}, {1}},
        MatchCase{"ofTwoLookalikesBehindProxiesTheActiveOne", editorWindow(2, 4100, {300, 4100, 4200}),
                  {{5200, {{"Notes", kFrame, false}}}, {5300, {{"Notes", kFrame, true}}}},
                  ApplicationMatch{1, kLooks}, {0, 1}},
        MatchCase{"twoActiveLookalikesAreNotGuessed", editorWindow(2, 4100, {300, 4100, 4200}),
                  {{5200, {{"Notes", kFrame, true}}}, {5300, {{"Notes", kFrame, true}}}}, std::nullopt,
                  {0, 1}},
        MatchCase{"theSameTitleElsewhereIsAnotherWindow", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kElsewhere, true}}}}, std::nullopt, {0}},
        MatchCase{"anotherTitleInPlaceIsAnotherWindow", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes - Draft", kFrame, true}}}}, std::nullopt, {0}},
        MatchCase{"aClaimantFromAnotherLaunchIsNotTaken", editorWindow(2, 4100, {300, 4100}, kEditorRun),
                  {{5200, {{"Notes", kFrame, true}}, kEditorRun, false}}, std::nullopt, {}},
        MatchCase{"aWindowOfAnotherLaunchClaimingTheInstanceGetsNothing",
                  editorWindow(9, 4300, {300, 4100, 4300}, kEditorRun),
                  {{5200, {{"Notes", kFrame, false}}, kEditorRun, false}, {5900, {{"Spoof", kFrame, true}}}},
                  std::nullopt, {}},
        MatchCase{"twoClaimantsOfOneInstanceMatchNothing", editorWindow(2, 4100, {300, 4100}, kEditorRun),
                  {{5200, {{"Notes", kFrame, true}}, kEditorRun}, {5300, {{"Notes", kFrame, true}}, kEditorRun, false}},
                  std::nullopt, {}},
        MatchCase{"aForeignClaimantBesideTheActiveConnectionsOfTheRun",
                  editorWindow(2, 4100, {300, 4100}, kEditorRun),
                  {{5200, {{"Notes", kFrame, false}}, kEditorRun},
                   {5300, {{"Notes", kFrame, true}}, kEditorRun},
                   {5400, {{"Notes", kFrame, true}}, kEditorRun, false}},
                  std::nullopt, {}},
        MatchCase{"aClaimOfAnotherInstanceLeavesTheWindowToItsLooks", editorWindow(2, 4100, {300, 4100}),
                  {{5200, {{"Notes", kFrame, true}}, kEditorRun, false}, {5300, {{"Notes", kFrame, true}}}},
                  ApplicationMatch{1, kLooks}, {1}},
        MatchCase{"noAccessibleApplicationAtAll", editorWindow(4100, 4100, {300, 4100}),
                  {{300, {{"Other", kElsewhere, true}}}}, std::nullopt, {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(AccessibleApplicationMatch, AsksForTheLaunchOnlyOfTheWindowsClaimants) {
    const auto window = editorWindow(2, 4100, {300, 4100}, kEditorRun);
    const std::vector<std::optional<std::int32_t>> processes{300, 5200, 5300, std::nullopt};
    const std::vector<std::optional<SandboxIdentity>> sandboxes{kEditorRun, kEditorSecondRun, kEditorRun, kEditorRun};
    std::set<std::size_t> asked;
    // The null argument leaves the matcher no way to read windows, so it cannot learn which of the
    // claimants at 2 and 3 is active and must return nothing.
    const auto found = matchingAccessibleApplication(
        window, processes, [&](std::size_t i) { return sandboxes.at(i); }, nullptr,
        [&](std::size_t i) {
            asked.insert(i);
            return true;
        });
    // 300 owns windows; 5200 claims another run; the connection of no known process claims the
    // instance as well, so it is asked too, and two claimants of one launch are left to the active one.
    EXPECT_EQ(asked, (std::set<std::size_t>{2, 3}));
    EXPECT_EQ(found, std::nullopt);
}

// The claim names the right run and has no rival, which would be enough with a confirmed launch. A
// missing launch callback therefore has to count as a refusal, not as consent.
TEST(AccessibleApplicationMatch, WithoutWordOfTheLaunchNoClaimIsTaken) {
    const auto window = editorWindow(2, 4100, {300, 4100}, kEditorRun);
    const std::vector<std::optional<std::int32_t>> processes{5200};
    EXPECT_EQ(matchingAccessibleApplication(
                  window, processes, [](std::size_t) { return std::optional(kEditorRun); }, nullptr, nullptr),
              std::nullopt);
}

// A rectangle reported for the window, together with the shadow that the window's own drawing
// leaves around its visible part.
struct ShowsCase {
    std::string_view name;
    ScreenRect extents;
    WindowInsets shadow;
    bool expected;
};

class ShowsWindowTest : public testing::TestWithParam<ShowsCase> {};

// Title and active state are the same in each row, so the rectangle and the shadow alone decide.
TEST_P(ShowsWindowTest, IsTheWindowAtSomeScaleWhereTheWindowIs) {
    auto window = editorWindow(2, 4100);
    window.geometry.shadow = GetParam().shadow;
    EXPECT_EQ(showsWindow({"Notes", GetParam().extents, true}, window), GetParam().expected);
}

// Sizes between the area and the decorated frame pass, with a pixel of slack. A shadow of 20
// allows a smaller one: 651 + 20 = 671 and 400 - 40 = 360, while the same rectangle without a
// shadow fails. At scale two the frame's 650, 100, 402, 275 become 325, 50, 201 and 138, the last
// rounded up from 137.5. Ten pixels beyond the frame on each side, or a frame moved 50 to the
// right, is too much.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, ShowsWindowTest,
    testing::Values(ShowsCase{"withTheDecorations", kFrame, {}, true},
                    ShowsCase{"theAreaAlone", kArea, {}, true},
                    ShowsCase{"roundedByAPixel", {652, 119, 399, 251}, {}, true},
                    ShowsCase{"withinTheShadowOfItsOwnDecorations", {671, 140, 360, 210}, {20, 20, 20, 20}, true},
                    ShowsCase{"halfTheDeviceNumbersAtScaleTwo", kFrameAtTwo, {}, true},
                    ShowsCase{"atItsWindowsCornerInItsWindow", kWindowRelative, {}, true},
                    ShowsCase{"smallerThanTheArea", {671, 140, 360, 210}, {}, false},
                    ShowsCase{"beyondTheDecorations", {640, 90, 422, 295}, {}, false},
                    ShowsCase{"shiftedBesideIt", {700, 100, 402, 275}, {}, false},
                    ShowsCase{"atScaleTwoShiftedBesideIt", {400, 50, 201, 138}, {}, false}),
    [](const auto &row) { return std::string(row.param.name); });

// Takes away one requirement at a time from a window that otherwise matches: the title differs in
// case only, the extents are absent or have no size, and finally the window's own area is unknown.
// Missing geometry must not pass as agreement.
TEST(ShowsWindow, NeedsTheTitleAndBothRectangles) {
    const auto window = editorWindow(2, 4100);
    EXPECT_FALSE(showsWindow({"notes", kFrame, true}, window));
    EXPECT_FALSE(showsWindow({"Notes", std::nullopt, true}, window));
    EXPECT_FALSE(showsWindow({"Notes", ScreenRect{651, 120, 0, 0}, true}, window));
    auto unknownArea = window;
    unknownArea.geometry.area.reset();
    EXPECT_FALSE(showsWindow({"Notes", kFrame, true}, unknownArea));
}

struct TitleCase {
    std::string_view name, elementName, title;
    bool expected;
};

class TitlesWindowTest : public testing::TestWithParam<TitleCase> {};

// The order of the arguments matters: the element's name may be shorter than the window's title,
// but not the reverse.
TEST_P(TitlesWindowTest, TakesTheNameOrTheNameWithTheApplicationsAfterAnEmDash) {
    EXPECT_EQ(titlesWindow(GetParam().elementName, GetParam().title), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitlesWindowTest,
    testing::Values(TitleCase{"same", "Notes", "Notes", true},
                    TitleCase{"qtAddsTheApplicationsName", "kate-doc.txt ",
                              "kate-doc.txt  \xE2\x80\x94 Kate", true},
                    TitleCase{"aHyphenIsPartOfAnotherTitle", "Notes", "Notes - Draft", false},
                    TitleCase{"nothingAfterTheDash", "Notes", "Notes \xE2\x80\x94 ", false},
                    TitleCase{"anotherNameBeforeTheDash", "Note", "Notes \xE2\x80\x94 Kate", false},
                    TitleCase{"longerName", "Notes and more", "Notes", false}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
