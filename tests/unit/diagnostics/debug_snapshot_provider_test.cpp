/*
 * Checks what a DebugSnapshotProvider reports when its facts come from in-memory stores and small
 * lambdas instead of a real desktop. The fixture owns the state, and the provider is built anew
 * for each question, so a test changes a fixture member or a stored default and then asks again.
 * The first tests cover the whole snapshot, the texts for missing facts and the setting rows. The
 * last two need no fixture: they feed os-release text and a temporary folder of thermal zone files
 * to the Linux helper functions.
 */
#include "diagnostics/debug_snapshot_provider.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "diagnostics/linux_system_facts.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/disabled_application_store.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "support/manual_clock.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

class DebugSnapshotProviderTest : public ::testing::Test {
protected:
    // Several lambdas capture this and read the fixture's members when they are called, so a
    // provider must not outlive the fixture. The other lambdas return constants that the tests
    // compare against.
    DebugSnapshotProvider provider() {
        return {{"io.orvane.tavlo", "1.4.0", 812, "beta", "Release"},
                log,
                defaults,
                disabled,
                favorites,
                hidden,
                aliases,
                [] { return true; },
                [this] { return loginStatus; },
                [] { return std::int64_t{3790}; },
                [] {
                    DebugSnapshot::Mac mac;
                    mac.operatingSystem = "Linux Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)";
                    return mac;
                },
                [this] { return inputSource; },
                [] {
                    // A bar of 27 at the top explains the second rectangle: it starts at y 27 and
                    // is 900 - 27 = 873 high.
                    return std::vector<DebugSnapshot::Display>{
                        {{0, 0, 1440, 900}, {0, 27, 1440, 873}, 2, true}};
                },
                [] { return std::string("Europe/Berlin"); },
                [this] { return waylandSession; }};
    }
    // Searches the rows of a fresh provider by name. An unknown name yields a text that no
    // expectation uses, so a renamed row fails the comparison and shows why.
    std::string row(const std::string &name) {
        for (const auto &setting : provider().settingRows()) {
            if (setting.name == name) {
                return setting.value;
            }
        }
        return "<missing>";
    }

    // Members are built in the order of declaration and destroyed in reverse. The clock must
    // therefore stay above the log, and the log, defaults and hub above the stores that take them.
    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    DisabledApplicationStore disabled{defaults, hub, log};
    FavoriteEmojiStore favorites{defaults, hub, {}};
    HiddenEmojiStore hidden{defaults, hub, {}};
    CustomAliasStore aliases{defaults, hub, {}, log};
    // The provider's lambdas read this member and the next two, so assigning one is enough to
    // change what the next provider reports.
    LaunchAtLoginRegistrationStatus loginStatus = LaunchAtLoginRegistrationStatus::notRegistered;
    bool waylandSession = false;
    std::string inputSource = "de";
};

TEST_F(DebugSnapshotProviderTest, TakesEveryFactAtTheGivenMoment) {
    const auto at = WallTime(std::chrono::seconds{1767225600});
    const auto snapshot = provider().makeSnapshot(at);
    EXPECT_EQ(snapshot.generatedAt, at);
    EXPECT_EQ(snapshot.timeZone, "Europe/Berlin");
    EXPECT_EQ(snapshot.application.bundleIdentifier, "io.orvane.tavlo");
    EXPECT_EQ(snapshot.application.build, 812);
    // The launch time is taken from the creation time of the log, not from the moment passed in.
    EXPECT_EQ(snapshot.application.launchedAt, log.createdAt());
    EXPECT_EQ(snapshot.mac.inputSource, "de");
    EXPECT_TRUE(snapshot.isAccessibilityTrusted);
    EXPECT_EQ(snapshot.emojiCount, 3790);
    ASSERT_EQ(snapshot.displays.size(), 1U);
    EXPECT_EQ(snapshot.settings.size(), 11U);
    EXPECT_FALSE(snapshot.isWaylandSession);
    // A second provider asked for the same moment gives an equal snapshot as long as the fixture
    // is unchanged.
    EXPECT_EQ(provider().makeSnapshot(at), snapshot);
    waylandSession = true;
    EXPECT_TRUE(provider().makeSnapshot(at).isWaylandSession);
}

TEST_F(DebugSnapshotProviderTest, MissingFactsHaveTheirFixedTexts) {
    inputSource = "";
    auto withoutIdentifier = provider();
    // The identifier is emptied after construction and still replaced, so the fallback is applied
    // when the snapshot is made.
    withoutIdentifier.build.bundleIdentifier.clear();
    const auto snapshot = withoutIdentifier.makeSnapshot(clock.now());
    EXPECT_EQ(snapshot.application.bundleIdentifier, "unknown");
    EXPECT_EQ(snapshot.mac.inputSource, "unknown");
}

TEST_F(DebugSnapshotProviderTest, SettingRowsReadTheStoredValuesOrTheirDefaults) {
    // The order matters, because the rows are compared with this table position by position.
    const std::vector<std::pair<std::string, std::string>> unset{
        {"trigger character", ":"}, {"empty search", "favorites"},
        {"skin tone", "none"},      {"theme", "system"},
        {"launch at login", "off"}, {"disabled apps", "0"},
        {"custom aliases", "0"},    {"favorites", "0"},
        {"hidden emoji", "0"},      {"usage data", "off"},
        {"diagnostic data", "off"},
    };
    const auto rows = provider().settingRows();
    // Stops the test on a different size, since the loop below would otherwise index past the end
    // of the shorter table.
    ASSERT_EQ(rows.size(), unset.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, unset[i].first);
        EXPECT_EQ(rows[i].value, unset[i].second) << rows[i].name;
    }

    struct Case {
        std::string key;
        DefaultsValue stored;
        std::string row;
        std::string shown;
    };
    // Stored values pile up from case to case, so order counts: ";" is accepted first, and the
    // following "ab" shows ":" again, which proves a fallback to the default and not to the last
    // good value. A letter, a digit and a space are refused as trigger too. The last trigger is
    // two UTF-8 bytes but one character, so length is counted in characters. Names such as
    // "Popular" must match in case, and the string "yes" does not count as a true consent.
    const std::vector<Case> cases{
        {"triggerCharacter", std::string(";"), "trigger character", ";"},
        {"triggerCharacter", std::string("ab"), "trigger character", ":"},
        {"triggerCharacter", std::string("a"), "trigger character", ":"},
        {"triggerCharacter", std::string("7"), "trigger character", ":"},
        {"triggerCharacter", std::string(" "), "trigger character", ":"},
        {"triggerCharacter", std::string("\xC2\xA7"), "trigger character", "\xC2\xA7"},
        {"emptySearchBehavior", std::string("popular"), "empty search", "popular"},
        {"emptySearchBehavior", std::string("Popular"), "empty search", "favorites"},
        {"theme", std::string("dark"), "theme", "dark"},
        {"theme", std::string("DARK"), "theme", "system"},
        {"skinTone", std::string("mediumDark"), "skin tone", "mediumDark"},
        {"telemetryConsent.usageAnalytics", true, "usage data", "on"},
        {"telemetryConsent.diagnosticData", true, "diagnostic data", "on"},
        {"telemetryConsent.diagnosticData", std::string("yes"), "diagnostic data", "off"},
    };
    for (const auto &c : cases) {
        defaults.set(c.key, c.stored);
        EXPECT_EQ(row(c.row), c.shown) << c.key;
    }
}

TEST_F(DebugSnapshotProviderTest, LaunchAtLoginByRegistrationStatus) {
    // A registration that still awaits approval counts as on, with a note, while an unavailable
    // one reads the same as one never registered.
    const std::vector<std::pair<LaunchAtLoginRegistrationStatus, std::string>> cases{
        {LaunchAtLoginRegistrationStatus::enabled, "on"},
        {LaunchAtLoginRegistrationStatus::requiresApproval, "on (awaiting approval)"},
        {LaunchAtLoginRegistrationStatus::notRegistered, "off"},
        {LaunchAtLoginRegistrationStatus::unavailable, "off"},
    };
    for (const auto &[status, shown] : cases) {
        loginStatus = status;
        EXPECT_EQ(row("launch at login"), shown);
    }
}

TEST(LinuxSystemFacts, DescribesTheDistributionAndKernel) {
    // PRETTY_NAME wins even when NAME comes first, and NAME is the fallback. Double or single
    // quotes are stripped, and the last line needs no newline. An empty kernel drops the whole
    // bracket, and with both inputs empty only "Linux" is left.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "6.1.0-13-amd64", "Linux Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-13-amd64)"},
        {"NAME=Fedora\n", "6.5.6", "Linux Fedora (kernel 6.5.6)"},
        {"PRETTY_NAME='Arch Linux'", "", "Linux Arch Linux"},
        {"", "", "Linux"},
    };
    for (const auto &[osRelease, kernel, description] : cases) {
        EXPECT_EQ(linuxSystemDescription(osRelease, kernel), description);
    }
}

TEST(LinuxSystemFacts, ThermalStateFromTheWorstZone) {
    TemporaryFolder folder;
    // A folder that does not exist gives "unknown", which is kept apart from a measured "nominal".
    EXPECT_EQ(thermalState(folder.path() / "missing"), "unknown");
    // Temperatures are in thousandths of a degree Celsius. At 45000 the zone is below both its
    // passive trip at 80000 and its critical one at 100000.
    folder.write("thermal_zone0/temp", "45000\n");
    folder.write("thermal_zone0/trip_point_0_temp", "80000\n");
    folder.write("thermal_zone0/trip_point_0_type", "passive\n");
    folder.write("thermal_zone0/trip_point_1_temp", "100000\n");
    folder.write("thermal_zone0/trip_point_1_type", "critical\n");
    EXPECT_EQ(thermalState(folder.path()), "nominal");
    // The first zone stays in place and is still cool, so "fair" comes from this zone alone: 85000
    // is past its passive trip at 80000.
    folder.write("thermal_zone1/temp", "85000\n");
    folder.write("thermal_zone1/trip_point_0_temp", "80000\n");
    folder.write("thermal_zone1/trip_point_0_type", "passive\n");
    EXPECT_EQ(thermalState(folder.path()), "fair");
    // Passing a critical trip, 101000 against 100000, outranks the passive trip passed in the
    // second zone.
    folder.write("thermal_zone2/temp", "101000\n");
    folder.write("thermal_zone2/trip_point_0_temp", "100000\n");
    folder.write("thermal_zone2/trip_point_0_type", "critical\n");
    EXPECT_EQ(thermalState(folder.path()), "critical");
}

} // namespace
} // namespace tavlo
