/*
 * Pins the text of the debug report: its health checks, environment tables, settings and timeline.
 * Small builders create events at offsets from one fixed launch time, and a snapshot fixes the
 * moment of generation, so clock times, ages and durations in the expected text can be worked out
 * by hand. One long log is compared with a complete golden text. The other tests vary the options,
 * the snapshot or the events and look at the lines that change, or call the duration, time and
 * health helpers directly.
 */
#include "diagnostics/debug_report.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using Level = DebugEvent::Level;

// 2026-03-14 09:26:53 UTC.
const WallTime kLaunchTime = WallTime(std::chrono::seconds{1773480413});

// A field that is not sensitive: its value is printed as it is, whatever the query option says.
DebugEvent::Field plain(std::string key, std::string value) {
    return {std::move(key), std::move(value), false, std::nullopt};
}
// A sensitive field that still holds its value. Redacted output shows only its length, counted in
// code points, so "hé" gives ‹2 chars› although it takes three bytes in UTF-8.
DebugEvent::Field sensitive(std::string key, std::string value) {
    return {std::move(key), std::move(value), true, std::nullopt};
}
// A sensitive field whose text is gone and whose length alone was kept. The empty value must not
// be read as an empty query: with length 3 it prints as ‹3 chars› even when queries are included.
DebugEvent::Field withheld(std::string key, std::size_t length) {
    return {std::move(key), "", true, length};
}

// Builds an event relative to the launch time. Negative offsets belong to the previous run:
// -90000ms gives 09:25:23.000, ninety seconds before 09:26:53.
DebugEvent event(std::chrono::milliseconds sinceLaunch, std::string name, Level level = Level::info,
                 std::vector<DebugEvent::Field> fields = {}) {
    return {kLaunchTime + sinceLaunch, std::move(name), level, std::move(fields)};
}

DebugSnapshot snapshot() {
    DebugSnapshot result;
    // 3725 seconds are 1h 2m 5s, which gives the generation time 10:28:58 and, cut to two units,
    // the "up 1h 2m" of the report. The ages in the health checks count back from this moment too.
    result.generatedAt = kLaunchTime + 3725s;
    result.timeZone = "UTC";
    result.application = {"io.orvane.tavlo", "1.4.0", 812, "beta", "Release", kLaunchTime};
    result.mac = {"Linux Debian GNU/Linux 12 (bookworm) 6.1.0",
                  "x86_64",
                  "en_US",
                  {"en-US", "de-DE"},
                  "us",
                  "dark",
                  "unknown"};
    // The second display covers the awkward values: a negative, fractional origin, a fractional
    // scale, and a visible frame whose last flag is set, which is printed as "null" instead of as
    // a rectangle of zeros.
    result.displays = {{{0, 0, 1920, 1080, false}, {0, 27, 1920, 1053, false}, 1, true},
                       {{1920, -120.5, 2560, 1440, false}, {0, 0, 0, 0, true}, 1.5, false}};
    result.isAccessibilityTrusted = true;
    // Large enough to need the thousands separator, "3,790".
    result.emojiCount = 3790;
    result.settings = {{"trigger character", ":"}, {"skin tone", "none"}};
    return result;
}

// A morning's log: the previous run crashed after a restored session whose query was withheld;
// one inserted session, a disabled tap, one closed session, one ignored trigger and one session
// still open when the report was taken.
std::vector<DebugEvent> fixedLog() {
    // Order carries meaning here, because a session takes its field and app version from the focus
    // events before it. The first session precedes them all and shows "not recorded"; the one at
    // 5000ms shows version 45.3 and the "text" element; later ones show the "entry" element
    // focused at 7000ms. The app of the third session never had a focus.app event, so it has no
    // version. The app.launch event closes the session left over from the previous run as "Tavlo
    // stopped".
    return {
        event(-90000ms, "trigger.start", Level::info,
              {plain("app", "org.gnome.TextEditor"), plain("source", "S1"), plain("evidence", "E1"),
               plain("queryLen", "3"), withheld("query", 3)}),
        event(-89000ms, "insert.request"),
        event(0ms, "app.launch", Level::info,
              {plain("version", "1.4.0"), plain("build", "812"), plain("channel", "beta")}),
        event(1ms, "app.uncleanExit", Level::error),
        event(1200ms, "tap.start"),
        event(2000ms, "focus.app", Level::info,
              {plain("bundleID", "org.gnome.TextEditor"), plain("version", "45.3")}),
        event(2100ms, "focus.element", Level::info,
              {plain("role", "text"), plain("editable", "true"), plain("inputRole", "true"),
               plain("text", "I1"), plain("anchor", "O2")}),
        event(5000ms, "trigger.start", Level::info,
              {plain("app", "org.gnome.TextEditor"), plain("source", "S1"), plain("evidence", "E2"),
               plain("queryLen", "0"), sensitive("query", "")}),
        event(5200ms, "trigger.update", Level::info,
              {plain("queryLen", "1"), sensitive("query", "s")}),
        event(5300ms, "trigger.update", Level::info,
              {plain("queryLen", "2"), sensitive("query", "sm")}),
        event(5400ms, "trigger.update", Level::info,
              {plain("queryLen", "2"), sensitive("query", "sm")}),
        event(5500ms, "trigger.update", Level::info,
              {plain("queryLen", "3"), sensitive("query", "smi")}),
        event(5600ms, "anchor.resolve", Level::warning,
              {plain("source", "A2"), plain("caret", "C1@12")}),
        event(6400ms, "insert.request", Level::info, {sensitive("emoji", "😀")}),
        event(6500ms, "trigger.end", Level::info,
              {plain("reason", "pickerClosed"), plain("inserted", "true")}),
        event(6550ms, "insert.result", Level::error, {plain("result", "aborted")}),
        event(7000ms, "focus.element", Level::info,
              {plain("role", "entry"), plain("editable", "false"), plain("text", "I2"),
               plain("anchor", "O1")}),
        event(600000ms, "tap.disabled", Level::warning, {plain("reason", "timeout")}),
        event(600100ms, "tap.start"),
        event(900000ms, "trigger.start", Level::info,
              {plain("app", "org.kde.kate"), plain("source", "S2"), plain("evidence", "E1"),
               plain("queryLen", "2"), sensitive("query", "hé")}),
        event(902250ms, "trigger.end", Level::info,
              {plain("reason", "dismissed"), plain("inserted", "false")}),
        event(1000000ms, "trigger.suppressed", Level::info,
              {plain("reason", "appDisabled"), plain("app", "org.kde.konsole")}),
        event(3600000ms, "trigger.start", Level::info,
              {plain("app", "org.gnome.TextEditor"), plain("source", "S1"), plain("evidence", "E2"),
               plain("queryLen", "0"), sensitive("query", "")}),
        event(3600400ms, "focus.none"),
    };
}

// Checked line by line against the layout rules; box columns are code points ("✗└").
const std::string kRedacted = R"(# Tavlo Debug Info
Tavlo 1.4.0 (812) · beta · Linux Debian GNU/Linux 12 (bookworm) 6.1.0 · x86_64
Generated 2026-03-14 10:28:58 UTC · search queries: redacted

## Health checks
✓ Accessibility permission granted
✗ Previous launch ended unexpectedly (last event 03-14 09:25:24.000)
✓ Keystroke monitoring running (disabled 1× recently, last: timeout, 52m 5s ago)
✓ Emoji data loaded (3,790 emoji)
✓ 4 picker sessions recorded (1 inserted)
! 1 typed trigger was ignored (see Timeline)
✗ 2 errors, 2 warnings logged (see Timeline)

## Environment
### Tavlo
- bundle: io.orvane.tavlo
- configuration: Release
- launched: 2026-03-14 09:26:53 UTC (up 1h 2m)

### System
- locale: en_US
- preferred languages: en-US, de-DE
- input source: us
- appearance: dark
- thermal state: unknown

### Displays
Rects in this report are in points from the top-left of the menu bar display.

| # | frame | visible frame | scale | menu bar |
|---|---|---|---|---|
| 0 | 0,0 1920×1080 | 0,27 1920×1053 | 1× | yes |
| 1 | 1920,-120.5 2560×1440 | null | 1.5× |  |

## Settings
- trigger character: :
- skin tone: none

## Timeline (times in UTC)
```
03-14 09:25:23.000  ┌ session · org.gnome.TextEditor · closed: Tavlo stopped
                    │ field: not recorded
                    │ opened by: S1 · evidence: E1
                    │ queries: ‹3 chars›
03-14 09:25:24.000  │ insert.request
                    └ Tavlo stopped
03-14 09:26:53.000    app.launch version=1.4.0 build=812 channel=beta
03-14 09:26:53.001 ✗  app.uncleanExit
03-14 09:26:54.200    tap.start
03-14 09:26:55.000    focus.app bundleID=org.gnome.TextEditor version=45.3
03-14 09:26:55.100    focus.element role=text editable=true inputRole=true text=I1 anchor=O2
03-14 09:26:58.000  ┌ session · org.gnome.TextEditor 45.3 · inserted · 1.5s
                    │ field: text · editable · text via I1 · anchor via O2
                    │ opened by: S1 · evidence: E2
                    │ queries: ‹0 chars› → ‹1 chars› → ‹2 chars› → ‹3 chars›
03-14 09:26:58.600 !│ anchor.resolve source=A2 caret=C1@12
03-14 09:26:59.400  │ insert.request emoji=‹1 chars›
03-14 09:26:59.500  │ ended: pickerClosed
03-14 09:26:59.550 ✗└ insert.result result=aborted
03-14 09:27:00.000    focus.element role=entry editable=false text=I2 anchor=O1
03-14 09:36:53.000 !  tap.disabled reason=timeout
03-14 09:36:53.100    tap.start
03-14 09:41:53.000  ┌ session · org.kde.kate · closed: dismissed · 2.2s
                    │ field: entry · not editable · text via I2 · anchor via O1
                    │ opened by: S2 · evidence: E1
                    │ queries: ‹2 chars›
03-14 09:41:55.250  └ ended: dismissed
03-14 09:43:33.000  ┌ trigger ignored · org.kde.konsole · appDisabled
                    └ field: entry · not editable · text via I2 · anchor via O1
03-14 10:26:53.000  ┌ session · org.gnome.TextEditor 45.3 · still open
                    │ field: entry · not editable · text via I2 · anchor via O1
                    │ opened by: S1 · evidence: E2
                    └ queries: ‹0 chars›
03-14 10:26:53.400  │ focus.none
```
)";

// The totals follow from the log. Four trigger.start events make four sessions, while
// trigger.suppressed is counted apart as an ignored trigger. The errors are app.uncleanExit and
// insert.result; the warnings are anchor.resolve and tap.disabled. The tap was disabled at 600s,
// so its age is 3725 - 600 = 3125s, or 52m 5s, and the tap.start 100ms later makes the check pass
// again.
TEST(DebugReport, RendersTheFixedLogAsGoldenText) {
    // The session at 5000ms tests several rules at once. Its repeated "sm" appears once in the
    // query chain. Its length runs to trigger.end, 6500 - 5000 = 1.5s, yet insert.result at 6550ms
    // is still drawn as the last line of its box. It counts as inserted because trigger.end says
    // so, even though that result reads "aborted".
    EXPECT_EQ(DebugReport::render(snapshot(), fixedLog(), DebugReportOptions{false}), kRedacted);
}

// Looks for single lines instead of a second golden text, since including the queries changes just
// the header wording and the sensitive values.
TEST(DebugReport, ShowsHeldSensitiveValuesOnlyWhenQueriesAreIncluded) {
    const auto report = DebugReport::render(snapshot(), fixedLog(), DebugReportOptions{true});
    EXPECT_NE(report.find("search queries: included\n"), std::string::npos);
    // The empty first query appears as a pair of quotes, so it stays visible as the start of the
    // chain.
    EXPECT_NE(report.find("│ queries: \"\" → \"s\" → \"sm\" → \"smi\"\n"), std::string::npos);
    EXPECT_NE(report.find("insert.request emoji=😀\n"), std::string::npos);
    EXPECT_NE(report.find("│ queries: \"hé\"\n"), std::string::npos);
    // Restored from the files: only the length was kept, so only the length can be shown.
    EXPECT_NE(report.find("│ queries: ‹3 chars›\n"), std::string::npos);

    // Apart from the shown values the document is the redacted one.
    auto redacted = DebugReport::render(snapshot(), fixedLog(), DebugReportOptions{false});
    // The reverse check: none of the texts found above may appear once the option is off.
    EXPECT_EQ(redacted.find("\"smi\""), std::string::npos);
    EXPECT_EQ(redacted.find("😀"), std::string::npos);
    EXPECT_EQ(redacted.find("hé"), std::string::npos);
}

// With no rows, the displays table keeps its header and the settings keep their heading. The
// timeline loses both its time zone note and its code fence and becomes one sentence. Monitoring
// without any tap event is marked "!", as not started, while missing permission and missing emoji
// data are marked as failures.
TEST(DebugReport, RendersNoEventsAsTheFixedEmptyTimeline) {
    auto empty = snapshot();
    empty.displays.clear();
    empty.settings.clear();
    empty.emojiCount = 0;
    empty.isAccessibilityTrusted = false;
    const auto report = DebugReport::render(empty, {}, DebugReportOptions{false});
    const std::string expectedTail = R"(## Health checks
✗ Accessibility permission not granted
! Keystroke monitoring not started
✗ Emoji data missing
✓ 0 picker sessions recorded (0 inserted)
✓ No problems logged
)";
    EXPECT_NE(report.find(expectedTail), std::string::npos);
    const std::string displaysAndAfter = R"(|---|---|---|---|---|

## Settings

## Timeline
No events recorded.
)";
    // Must stop the test on failure: with a shorter report the unsigned subtraction below would
    // wrap around, and substr would throw.
    ASSERT_GE(report.size(), displaysAndAfter.size());
    // Compares the very end of the report, so extra text after the empty timeline would fail as
    // well.
    EXPECT_EQ(report.substr(report.size() - displaysAndAfter.size()), displaysAndAfter);
}

// One row of the duration table. The name becomes part of the test name, so it has to be unique
// and made of letters, digits or underscores.
struct DurationCase {
    std::string_view name;
    double seconds;
    std::string_view expected;
};
class DebugReportDurationTest : public testing::TestWithParam<DurationCase> {};
// Keeps the two largest units and cuts the rest without rounding: 59.9 stays "59s" instead of
// becoming a minute. 90000 seconds are 86400 + 3600, hence "1d 1h". A zero second unit is still
// written, as in "1h 0m", and negative input is held at "0s".
TEST_P(DebugReportDurationTest, TruncatesToTwoUnits) {
    EXPECT_EQ(DebugReport::duration(GetParam().seconds), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, DebugReportDurationTest,
                         testing::Values(DurationCase{"justUnderAMinute", 59.9, "59s"},
                                         DurationCase{"oneMinute", 60, "1m 0s"},
                                         DurationCase{"oneHour", 3600, "1h 0m"},
                                         DurationCase{"dayAndHour", 90000, "1d 1h"},
                                         DurationCase{"negative", -5, "0s"},
                                         DurationCase{"zero", 0, "0s"}),
                         [](const auto &row) { return std::string(row.param.name); });

// Rounding happens before the time is split into fields, so it can carry: 999.6ms becomes 1000ms
// and moves the seconds from 53 to 54 instead of printing a four-digit fraction. 1.5ms goes up to
// .002 and 1.499ms down to .001. The last row checks the zone argument; Berlin is one hour ahead
// of UTC on this date.
TEST(DebugReport, EventTimeRoundsMillisecondsHalfAwayFromZero) {
    const auto base = WallTime(std::chrono::seconds{1773480413});
    EXPECT_EQ(DebugReport::eventTime(base + 999600us, "UTC"), "03-14 09:26:54.000");
    EXPECT_EQ(DebugReport::eventTime(base + 1500us, "UTC"), "03-14 09:26:53.002");
    EXPECT_EQ(DebugReport::eventTime(base + 1499us, "UTC"), "03-14 09:26:53.001");
    EXPECT_EQ(DebugReport::eventTime(base, "Europe/Berlin"), "03-14 10:26:53.000");
}

// One log with the health lines it must produce, in report order.
struct HealthCase {
    std::string_view name;
    // Offsets count from the launch time, while the snapshot fixes the report 3725s later, so the
    // ages in the expected lines are exact.
    std::vector<DebugEvent> events;
    std::vector<std::string> expectedSummaries; // without the always-present first and emoji lines
};
class DebugReportHealthTest : public testing::TestWithParam<HealthCase> {};
TEST_P(DebugReportHealthTest, SummarisesTheLog) {
    const auto &events = GetParam().events;
    // The sessions are built from the same events that the checks receive, so session counts and
    // logged problems describe one log.
    const auto checks = DebugReport::healthChecks(snapshot(), events, DebugTriggerSessions(events));
    std::vector<std::string> summaries;
    for (const auto &check : checks) {
        // These two lines depend on the snapshot, which is the same for every row, so leaving them
        // out keeps the rows about the events.
        if (check.label != "Accessibility" && check.label != "Emoji data") {
            // The status goes in front of the text, so that a right sentence with a wrong status
            // still fails.
            summaries.push_back(
                std::string(check.status == DebugHealthCheck::Status::passed   ? "passed "
                            : check.status == DebugHealthCheck::Status::failed ? "failed "
                                                                               : "attention ") +
                check.summary);
        }
    }
    // Comparing whole vectors also catches extra, missing or reordered lines.
    EXPECT_EQ(summaries, GetParam().expectedSummaries);
}
// An unclean exit matters only after the newest launch: followed by another app.launch it loses
// its own line but still counts as an error. With no earlier event, the "last event" note is left
// out. For the tap, the latest event decides the state, so tap.stop wins over two disables and a
// restart request over a failed creation. The age belongs to the last disable: 3725 - 120 = 3605s
// gives "1h 0m". A disable without a reason reads "unknown". A suppressed trigger inside a session
// does not end it, and at warning level it adds to the warnings too.
INSTANTIATE_TEST_SUITE_P(
    Rows, DebugReportHealthTest,
    testing::Values(
        HealthCase{"uncleanExitBeforeNewestLaunchIsOld",
                   {event(0ms, "app.launch"), event(1ms, "app.uncleanExit", Level::error),
                    event(5s, "app.launch")},
                   {"attention Keystroke monitoring not started",
                    "passed 0 picker sessions recorded (0 inserted)",
                    "failed 1 error logged (see Timeline)"}},
        HealthCase{"uncleanExitAsFirstRun",
                   {event(0ms, "app.launch"), event(1ms, "app.uncleanExit")},
                   {"failed Previous launch ended unexpectedly",
                    "attention Keystroke monitoring not started",
                    "passed 0 picker sessions recorded (0 inserted)", "passed No problems logged"}},
        HealthCase{"stoppedAfterTwoDisables",
                   {event(0ms, "tap.start"),
                    event(60s, "tap.disabled", Level::warning, {plain("reason", "timeout")}),
                    event(120s, "tap.disabled", Level::warning, {plain("reason", "user input")}),
                    event(125s, "tap.stop")},
                   {"attention Keystroke monitoring stopped (disabled 2× recently, last: user "
                    "input, 1h 0m ago)",
                    "passed 0 picker sessions recorded (0 inserted)",
                    "attention 2 warnings logged (see Timeline)"}},
        HealthCase{"tapStillDisabled",
                   {event(0ms, "tap.disabled", Level::warning)},
                   {"failed Keystroke monitoring disabled by the system, recovering (disabled "
                    "1× recently, last: unknown, 1h 2m ago)",
                    "passed 0 picker sessions recorded (0 inserted)",
                    "attention 1 warning logged (see Timeline)"}},
        HealthCase{"createFailedAndGaveUp",
                   {event(0ms, "tap.createFailed", Level::error),
                    event(1ms, "tap.restartRequested", Level::error)},
                   {"failed Keystroke monitoring gave up; Tavlo asked to restart",
                    "passed 0 picker sessions recorded (0 inserted)",
                    "failed 2 errors logged (see Timeline)"}},
        HealthCase{"oneSessionOneIgnored",
                   {event(0ms, "trigger.start"), event(1ms, "trigger.suppressed", Level::warning),
                    event(2ms, "trigger.end", Level::info, {plain("inserted", "true")})},
                   {"attention Keystroke monitoring not started",
                    "passed 1 picker session recorded (1 inserted)",
                    "attention 1 typed trigger was ignored (see Timeline)",
                    "attention 1 warning logged (see Timeline)"}}),
    [](const auto &row) { return std::string(row.param.name); });

// Fixes both wording and place: the expected text starts at the section heading, so another line
// in between would break the match.
TEST(DebugReport, WaylandSessionSaysWhichApplicationsAreServedRightAfterTheAccessibilityLine) {
    auto wayland = snapshot();
    wayland.isWaylandSession = true;
    const auto report = DebugReport::render(wayland, {}, DebugReportOptions{false});
    EXPECT_NE(
        report.find("## Health checks\n"
                    "\u2713 Accessibility permission granted\n"
                    "! Wayland session: only applications running under XWayland are served\n"),
        std::string::npos)
        << report;
    // Without the flag the word must not occur anywhere in the report.
    EXPECT_EQ(DebugReport::render(snapshot(), {}, DebugReportOptions{false}).find("Wayland"),
              std::string::npos);
}

// The focus.element at 1ms lies between two events of session "a", so it is drawn on the box with
// its error mark. The focus.none at 3ms comes after the session's last own event and is drawn
// outside. The second trigger.start arrives without a trigger.end before it, so "a" is closed as
// "no end recorded", while "b", with nothing after it, is still open. Neither session has a query
// field, so the queries line is missing.
TEST(DebugReport, DrawsStandAloneEventsInsideASessionOnItsBox) {
    const std::vector<DebugEvent> events{
        event(0ms, "trigger.start", Level::info, {plain("app", "a")}),
        event(1ms, "focus.element", Level::error),
        event(2ms, "anchor.resolve"),
        event(3ms, "focus.none"),
        event(4ms, "trigger.start", Level::info, {plain("app", "b")}),
    };
    const auto report = DebugReport::render(snapshot(), events, DebugReportOptions{false});
    const std::string expected = R"(```
03-14 09:26:53.000  ┌ session · a · closed: no end recorded
                    │ field: not recorded
                    │ opened by: unknown · evidence: unknown
03-14 09:26:53.001 ✗│ focus.element
03-14 09:26:53.002  │ anchor.resolve
                    └ no end recorded
03-14 09:26:53.003    focus.none
03-14 09:26:53.004  ┌ session · b · still open
                    │ field: not recorded
                    └ opened by: unknown · evidence: unknown
```
)";
    EXPECT_NE(report.find(expected), std::string::npos) << report;
}

} // namespace
} // namespace tavlo
