/*
 * Checks how a build's info table becomes ReleaseMetadata, or the first error found in it. Most
 * tests start from validRelease(), change or remove entries through with() and without(), and pass
 * the result to ReleaseMetadata::make. One table lists inputs that must fail with an exact
 * message, another lists inputs that must parse to a given value. The rest cover the startup
 * failure text, the table of the build under test, and the step that adds a telemetry app ID from
 * the environment before parsing.
 */
#include "app/release_metadata.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tavlo {

namespace {

using Kind = ReleaseMetadata::ValidationError::Kind;

// The smallest table used here that parses. The build number is text on purpose, since an integer
// entry is reported as missing. The release channel needs no URLs, whereas beta would need two.
InfoDictionary validRelease() {
    return {{"CFBundleShortVersionString", std::string("1.4.2")},
            {"CFBundleVersion", std::string("42")},
            {"TavloReleaseDisplayLabel", std::string("1.4.2 (42)")},
            {"TavloReleaseChannel", std::string("release")}};
}

// Works on its own copy of the table, so calls can be nested to change several entries.
// insert_or_assign also replaces a key that is already there, where insert would leave the old
// value.
InfoDictionary with(InfoDictionary info, const std::string &key, InfoValue value) {
    info.insert_or_assign(key, std::move(value));
    return info;
}

InfoDictionary without(InfoDictionary info, const std::string &key) {
    info.erase(key);
    return info;
}

} // namespace

TEST(ReleaseMetadata, ReadsAValidReleaseBuild) {
    // The spaces around the DSN must be trimmed before the URL check, because a space inside a URL
    // is an error.
    const auto metadata = ReleaseMetadata::make(
        with(validRelease(), "TavloCrashDSN", std::string(" https://key@errors.example.org/12 ")));
    ASSERT_TRUE(metadata.has_value()) << metadata.error().description();
    EXPECT_EQ(metadata->version, "1.4.2");
    EXPECT_EQ(metadata->build, 42);
    EXPECT_EQ(metadata->displayLabel, "1.4.2 (42)");
    EXPECT_EQ(metadata->channel, ReleaseMetadata::Channel::release);
    EXPECT_EQ(metadata->crashReportingDSN, "https://key@errors.example.org/12");
    // Optional entries that are absent stay empty on the release channel and do not make parsing
    // fail.
    EXPECT_EQ(metadata->updateFeedURL, std::nullopt);
    EXPECT_EQ(metadata->telemetryDeckAppID, std::nullopt);
    // Without an entry of its own, test mode follows the channel: off here for release, on for
    // debug.
    EXPECT_FALSE(metadata->telemetryDeckTestMode);
}

// One input that must be refused, with the whole message expected for it.
struct FailureCase {
    std::string_view name;
    InfoDictionary info;
    std::string_view description;
};
// GoogleTest finds this through the namespace of the type and prints the row's name in a failure,
// in place of a dump of the whole struct.
void PrintTo(const FailureCase &row, std::ostream *out) { *out << row.name; }
class ReleaseMetadataFailureTest : public testing::TestWithParam<FailureCase> {};
TEST_P(ReleaseMetadataFailureTest, StopsAtTheFirstBrokenRule) {
    const auto metadata = ReleaseMetadata::make(GetParam().info);
    // Must stop the test here, since reading error() is only valid when there is no value.
    ASSERT_FALSE(metadata.has_value());
    EXPECT_EQ(metadata.error().description(), GetParam().description);
}
// Required values of the wrong type or only blanks count as missing. A build number must be a
// whole number above zero that fits its type: 99999999999999999999 has 20 digits, one more than
// the largest 64-bit integer. Channel names are case-sensitive, so Beta fails. Messages quote the
// trimmed text, as " Maybe " shows. The last rows fix the order of the checks: build before
// channel, and for beta the feed URL before the download URL.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReleaseMetadataFailureTest,
    testing::Values(
        FailureCase{
            "emptyTable", {}, "Missing release metadata value for CFBundleShortVersionString."},
        FailureCase{"blankVersion",
                    with(validRelease(), "CFBundleShortVersionString", std::string(" \n")),
                    "Missing release metadata value for CFBundleShortVersionString."},
        FailureCase{"buildAsNumber", with(validRelease(), "CFBundleVersion", std::int64_t{42}),
                    "Missing release metadata value for CFBundleVersion."},
        FailureCase{"buildZero", with(validRelease(), "CFBundleVersion", std::string("0")),
                    "Invalid bundle build number: 0."},
        FailureCase{"buildNegative", with(validRelease(), "CFBundleVersion", std::string("-3")),
                    "Invalid bundle build number: -3."},
        FailureCase{"buildFraction", with(validRelease(), "CFBundleVersion", std::string("1.2")),
                    "Invalid bundle build number: 1.2."},
        FailureCase{"buildWord", with(validRelease(), "CFBundleVersion", std::string("abc")),
                    "Invalid bundle build number: abc."},
        FailureCase{"buildTooLarge",
                    with(validRelease(), "CFBundleVersion", std::string("99999999999999999999")),
                    "Invalid bundle build number: 99999999999999999999."},
        FailureCase{"noLabel", without(validRelease(), "TavloReleaseDisplayLabel"),
                    "Missing release metadata value for TavloReleaseDisplayLabel."},
        FailureCase{"noChannel", without(validRelease(), "TavloReleaseChannel"),
                    "Missing release metadata value for TavloReleaseChannel."},
        FailureCase{"channelCapitalised",
                    with(validRelease(), "TavloReleaseChannel", std::string("Beta")),
                    "Invalid release channel: Beta."},
        FailureCase{"channelNightly",
                    with(validRelease(), "TavloReleaseChannel", std::string("nightly")),
                    "Invalid release channel: nightly."},
        FailureCase{"bareWordURL",
                    with(validRelease(), "TavloStableDownloadURL", std::string("downloads")),
                    "Invalid URL for TavloStableDownloadURL: downloads."},
        FailureCase{"mailAddressURL",
                    with(validRelease(), "TavloStableDownloadURL",
                         std::string("mailto:someone@example.com")),
                    "Invalid URL for TavloStableDownloadURL: mailto:someone@example.com."},
        FailureCase{"urlWithSpace",
                    with(validRelease(), "TavloCrashDSN", std::string("https://exa mple.com")),
                    "Invalid URL for TavloCrashDSN: https://exa mple.com."},
        FailureCase{"urlWithoutHost",
                    with(validRelease(), "TavloUpdateFeedURL", std::string("https:///feed")),
                    "Invalid URL for TavloUpdateFeedURL: https:///feed."},
        FailureCase{"testModeTwo",
                    with(validRelease(), "TavloTelemetryDeckTestMode", std::string("2")),
                    "Invalid Boolean for TavloTelemetryDeckTestMode: 2. Expected YES or NO."},
        FailureCase{"testModeKeepsCase",
                    with(validRelease(), "TavloTelemetryDeckTestMode", std::string(" Maybe ")),
                    "Invalid Boolean for TavloTelemetryDeckTestMode: Maybe. Expected YES or NO."},
        FailureCase{"betaWithoutEitherURL",
                    with(validRelease(), "TavloReleaseChannel", std::string("beta")),
                    "Missing required release URL for TavloUpdateFeedURL."},
        FailureCase{"betaWithoutStableURL",
                    with(with(validRelease(), "TavloReleaseChannel", std::string("beta")),
                         "TavloUpdateFeedURL", std::string("https://updates.example.com/beta.xml")),
                    "Missing required release URL for TavloStableDownloadURL."},
        FailureCase{"buildCheckedBeforeChannel",
                    with(with(validRelease(), "CFBundleVersion", std::string("x")),
                         "TavloReleaseChannel", std::string("nightly")),
                    "Invalid bundle build number: x."}),
    [](const auto &row) { return std::string(row.param.name); });

// One input that must parse, with a check of the single value that the row is about.
struct ValueCase {
    std::string_view name;
    InfoDictionary info;
    // A plain function pointer is enough because the lambdas in the rows capture nothing.
    bool (*check)(const ReleaseMetadata &);
};
void PrintTo(const ValueCase &row, std::ostream *out) { *out << row.name; }
class ReleaseMetadataValueTest : public testing::TestWithParam<ValueCase> {};
TEST_P(ReleaseMetadataValueTest, ReadsValue) {
    const auto metadata = ReleaseMetadata::make(GetParam().info);
    // Stops before *metadata is read, and shows the parser's own message if the row failed to
    // parse.
    ASSERT_TRUE(metadata.has_value()) << metadata.error().description();
    EXPECT_TRUE(GetParam().check(*metadata));
}
// An optional URL of the wrong type is treated as absent, while a required value of the wrong type
// is an error. Test mode accepts YES, No and 1, so letter case doesn't matter there, unlike for
// channels. The beta row has to supply both URLs, or it would fail before its trimmed channel
// could be checked. Plain http with a port is accepted as a URL.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReleaseMetadataValueTest,
    testing::Values(
        ValueCase{"buildTrimmed", with(validRelease(), "CFBundleVersion", std::string(" 42 ")),
                  [](const ReleaseMetadata &m) { return m.build == 42; }},
        ValueCase{
            "channelTrimmed",
            with(with(with(validRelease(), "TavloReleaseChannel", std::string("beta ")),
                      "TavloUpdateFeedURL", std::string("https://updates.example.com/beta.xml")),
                 "TavloStableDownloadURL", std::string("https://example.com/download")),
            [](const ReleaseMetadata &m) { return m.channel == ReleaseMetadata::Channel::beta; }},
        ValueCase{"emptyURLIsAbsent",
                  with(validRelease(), "TavloStableDownloadURL", std::string("")),
                  [](const ReleaseMetadata &m) { return !m.stableDownloadURL; }},
        ValueCase{"urlOfAnotherTypeIsAbsent", with(validRelease(), "TavloCrashDSN", true),
                  [](const ReleaseMetadata &m) { return !m.crashReportingDSN; }},
        ValueCase{
            "urlWithPort",
            with(validRelease(), "TavloUpdateFeedURL", std::string("http://127.0.0.1:8080/f")),
            [](const ReleaseMetadata &m) { return m.updateFeedURL == "http://127.0.0.1:8080/f"; }},
        ValueCase{"testModeYes",
                  with(validRelease(), "TavloTelemetryDeckTestMode", std::string("YES")),
                  [](const ReleaseMetadata &m) { return m.telemetryDeckTestMode; }},
        ValueCase{"testModeNo",
                  with(validRelease(), "TavloTelemetryDeckTestMode", std::string("No")),
                  [](const ReleaseMetadata &m) { return !m.telemetryDeckTestMode; }},
        ValueCase{"testModeOne",
                  with(validRelease(), "TavloTelemetryDeckTestMode", std::string("1")),
                  [](const ReleaseMetadata &m) { return m.telemetryDeckTestMode; }},
        ValueCase{"testModeDefaultsOnForDebug",
                  with(validRelease(), "TavloReleaseChannel", std::string("debug")),
                  [](const ReleaseMetadata &m) { return m.telemetryDeckTestMode; }},
        ValueCase{"appIDTrimmed",
                  with(validRelease(), "TavloTelemetryDeckAppID",
                       std::string(" 0B9E3C8A-1111-4222-8333-444455556666\n")),
                  [](const ReleaseMetadata &m) {
                      // The identifier loses the space before it and the line break after it; its
                      // letters keep their case.
                      return m.telemetryDeckAppID == "0B9E3C8A-1111-4222-8333-444455556666";
                  }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ReleaseMetadata, FailureMessageNamesTheError) {
    const auto metadata =
        ReleaseMetadata::make(with(validRelease(), "TavloReleaseChannel", std::string("nightly")));
    ASSERT_FALSE(metadata.has_value());
    // The second member, left empty here, is the place for a key: the message for a bad channel
    // names only the value.
    EXPECT_EQ(metadata.error(),
              (ReleaseMetadata::ValidationError{Kind::invalidChannel, {}, "nightly"}));
    // The text is a fixed lead-in followed by what description() returns for the same error.
    EXPECT_EQ(releaseMetadataFailureMessage(metadata.error()),
              "Invalid release metadata: Invalid release channel: nightly.");
}

// Catches a build configured with values the program would refuse to start with.
TEST(ReleaseMetadata, ThisBuildsTableIsValid) {
    // The input is the table bundled with this build, so the result depends on how the build was
    // configured and not on validRelease().
    const auto metadata = ReleaseMetadata::make(bundledInfoDictionary());
    ASSERT_TRUE(metadata.has_value()) << metadata.error().description();
    EXPECT_FALSE(metadata->version.empty());
}

// built is the entry in the table and environment the outside value; for both, no value means it
// isn't there at all, and for expected it means that no ID results.
struct EnvironmentAppIDCase {
    std::string_view name;
    std::optional<InfoValue> built;
    std::optional<std::string> environment;
    std::optional<std::string> expected;
};
void PrintTo(const EnvironmentAppIDCase &row, std::ostream *out) { *out << row.name; }

class EnvironmentAnalyticsAppIDTest : public testing::TestWithParam<EnvironmentAppIDCase> {};

// The environment fills in only what the build left empty; a built-in ID always stands.
TEST_P(EnvironmentAnalyticsAppIDTest, TakesTheEnvironmentOnlyWithoutABuiltInID) {
    const auto &row = GetParam();
    auto info = validRelease();
    // validRelease() has no such entry now. Erasing it keeps the missing case truly missing even
    // if one is added there later.
    info.erase("TavloTelemetryDeckAppID");
    // An entry is written only when the row has one, so a blank entry and a missing key are tested
    // as separate cases.
    if (row.built) {
        info["TavloTelemetryDeckAppID"] = *row.built;
    }
    // The environment has to be merged in before make() runs, because parsing sees only the
    // finished table. The ID is then compared after parsing, so the rows cover both steps
    // together.
    const auto metadata =
        ReleaseMetadata::make(withEnvironmentAnalyticsAppID(info, row.environment));
    ASSERT_TRUE(metadata.has_value()) << metadata.error().description();
    EXPECT_EQ(metadata->telemetryDeckAppID, row.expected);
}

// The first row gives both sources and expects the built-in ID. A built-in entry of one space
// counts as empty, so the environment's ID is used, just as when the key is missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, EnvironmentAnalyticsAppIDTest,
    testing::Values(
        EnvironmentAppIDCase{"builtInWins",
                             InfoValue(std::string("0B9E3C8A-1111-4222-8333-444455556666")),
                             std::string("11111111-2222-4333-8444-555555555555"),
                             std::string("0B9E3C8A-1111-4222-8333-444455556666")},
        EnvironmentAppIDCase{"emptyBuiltInTakesTheEnvironment", InfoValue(std::string(" ")),
                             std::string("11111111-2222-4333-8444-555555555555"),
                             std::string("11111111-2222-4333-8444-555555555555")},
        EnvironmentAppIDCase{"missingBuiltInTakesTheEnvironment", std::nullopt,
                             std::string("11111111-2222-4333-8444-555555555555"),
                             std::string("11111111-2222-4333-8444-555555555555")},
        EnvironmentAppIDCase{"neither", InfoValue(std::string("")), std::nullopt, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace tavlo
