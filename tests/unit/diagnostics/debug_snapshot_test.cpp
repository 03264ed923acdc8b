/*
 * Checks that equality of DebugSnapshot takes in nested values and the order of its lists. One
 * helper builds a filled snapshot, and each row of the parameterized test changes a single thing
 * in a copy, which must then compare unequal to a fresh one.
 */
#include "diagnostics/debug_snapshot.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// Displays, settings and languages hold two different entries each, because the order rows swap
// them and swapping equal entries would change nothing. The second display starts at x 1920, where
// the first one ends.
DebugSnapshot twoDisplaysTwoSettings() {
    DebugSnapshot snapshot;
    snapshot.generatedAt = WallTime(std::chrono::seconds{1767225600});
    snapshot.timeZone = "Europe/Berlin";
    snapshot.application = {"io.orvane.tavlo", "1.0",     7,
                            "release",         "Release", snapshot.generatedAt};
    snapshot.mac = {
        "Linux Debian 12 6.1.0", "x86_64", "de_DE", {"de-DE", "en-US"}, "de", "light", "nominal"};
    snapshot.displays = {{{0, 0, 1920, 1080, false}, {0, 0, 1920, 1040, false}, 1, true},
                         {{1920, 0, 1280, 1024, false}, {1920, 0, 1280, 1024, false}, 2, false}};
    snapshot.isAccessibilityTrusted = true;
    snapshot.emojiCount = 3790;
    snapshot.settings = {{"trigger character", ":"}, {"theme", "system"}};
    return snapshot;
}

struct ChangeCase {
    std::string_view name;
    std::function<void(DebugSnapshot &)> change;
};
class DebugSnapshotEqualityTest : public testing::TestWithParam<ChangeCase> {};
TEST_P(DebugSnapshotEqualityTest, DiffersAsSoonAsOneFieldDiffers) {
    // Two separate builds must be equal first, otherwise the inequality below could come from
    // something other than the change.
    EXPECT_EQ(twoDisplaysTwoSettings(), twoDisplaysTwoSettings());
    auto changed = twoDisplaysTwoSettings();
    GetParam().change(changed);
    EXPECT_NE(changed, twoDisplaysTwoSettings());
}
// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, DebugSnapshotEqualityTest,
    testing::Values(
        ChangeCase{"displayRect", [](DebugSnapshot &s) { s.displays[1].frame.width = 1281; }},
        ChangeCase{"displayRectNull",
                   [](DebugSnapshot &s) { s.displays[1].visibleFrame.isNull = true; }},
        ChangeCase{"displayOrder",
                   [](DebugSnapshot &s) { std::swap(s.displays[0], s.displays[1]); }},
        ChangeCase{"settingsOrder",
                   [](DebugSnapshot &s) { std::swap(s.settings[0], s.settings[1]); }},
        ChangeCase{"languagesOrder",
                   [](DebugSnapshot &s) {
                       std::swap(s.mac.preferredLanguages[0], s.mac.preferredLanguages[1]);
                   }},
        ChangeCase{"scale", [](DebugSnapshot &s) { s.displays[0].scale = 1.5; }},
        ChangeCase{"launch",
                   [](DebugSnapshot &s) { s.application.launchedAt += std::chrono::seconds{1}; }},
        ChangeCase{"timeZone", [](DebugSnapshot &s) { s.timeZone = "UTC"; }}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
