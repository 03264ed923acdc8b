/*
 * Checks how DebugTriggerSessions groups a flat event log into sessions and which event positions
 * it reports as consumed. Each table row gives a short log, which is turned into DebugEvents and
 * passed to the constructor. The resulting entries are flattened into one line of text each, so
 * that a failed row shows the whole session at once. The last test covers the lookup of a single
 * event field by its key.
 */
#include "diagnostics/debug_trigger_sessions.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using Kind = DebugTriggerSessions::Outcome::Kind;

// One event per row: a name and plain fields. Each event's date is its position in milliseconds, so
// a remembered field event can be told by its date.
struct Ev {
    std::string name;
    DebugFields fields;
};

// Position i becomes a date of i milliseconds, and the fields keep their order. The describe
// function relies on this date to print a position for the remembered field.
std::vector<DebugEvent> events(const std::vector<Ev> &rows) {
    std::vector<DebugEvent> result;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        DebugEvent event{
            WallTime(std::chrono::milliseconds{i}), rows[i].name, DebugEvent::Level::info, {}};
        for (const auto &[key, value] : rows[i].fields) {
            event.fields.push_back({key, value, false, std::nullopt});
        }
        result.push_back(std::move(event));
    }
    return result;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new Kind here. The final return covers values outside the enumeration.
std::string kindText(Kind kind) {
    switch (kind) {
    case Kind::inserted:
        return "inserted";
    case Kind::closed:
        return "closed";
    case Kind::didNotOpen:
        return "didNotOpen";
    case Kind::stillOpen:
        return "stillOpen";
    }
    return "?";
}

// "open=3 app=A ver=4.2 field=2 events=4,5 end=9 last=10 inserted:pickerClosed"
std::string describe(const DebugTriggerSessions::Entry &entry) {
    std::string text = "open=" + std::to_string(entry.opening.index) + " app=" + entry.app;
    text += " ver=" + entry.appVersion.value_or("-");
    // The remembered field is read as an event without a position, so its date is turned back into
    // milliseconds: the event at position 2 prints as "field=2".
    text += " field=" + (entry.field
                             ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  entry.field->date.time_since_epoch())
                                                  .count())
                             : std::string("-"));
    text += " events=";
    for (std::size_t i = 0; i < entry.events.size(); ++i) {
        text += (i > 0 ? "," : "") + std::to_string(entry.events[i].index);
    }
    text += " end=" + (entry.end ? std::to_string(entry.end->index) : std::string("-"));
    // This can lie beyond the end event: in the "worked" row the session ends at 9, but an
    // insert.result at 10 still joins it. With neither events nor an end it is the opening
    // position.
    text += " last=" + std::to_string(entry.lastIndex());
    text += " " + kindText(entry.outcome.kind);
    // A session that is still open has no reason, so its line stops after the kind.
    if (!entry.outcome.reason.empty()) {
        text += ":" + entry.outcome.reason;
    }
    return text;
}

struct GroupingCase {
    std::string_view name;
    std::vector<Ev> log;
    std::vector<std::string> expectedEntries;
    std::vector<std::size_t> expectedConsumed;
};

class DebugTriggerSessionsTest : public testing::TestWithParam<GroupingCase> {};

TEST_P(DebugTriggerSessionsTest, GroupsEventsIntoSessions) {
    // The constructor does all the grouping. Whether an event joins depends on the whole first
    // word of its name: "search" and "picker.show" join an open session, "triggered.x" and
    // "inserting" do not. Once a session has ended only the word "insert" still joins, even after
    // unrelated events in between. A leading dot is skipped, so ".insert" counts as well.
    const DebugTriggerSessions sessions(events(GetParam().log));
    std::vector<std::string> described;
    for (const auto &entry : sessions.entries()) {
        described.push_back(describe(entry));
    }
    EXPECT_EQ(described, GetParam().expectedEntries);
    // The comparison is sensitive to order, so the expected positions are listed in ascending
    // order, also where an event belongs to a later entry than its neighbour.
    EXPECT_EQ(std::vector<std::size_t>(sessions.consumedIndices().begin(),
                                       sessions.consumedIndices().end()),
              GetParam().expectedConsumed);
}

// A launch closes a session left open, with the reason "Tavlo stopped", and forgets the focused
// app and field. A start after it therefore has neither version nor field.
const Ev kLaunch{"app.launch", {}};
// The version reaches a session only if the bundle equals the app of the start event, so a start
// for "B" after this event has none. Focusing an app also drops the field remembered before it.
const Ev kFocusAppA{"focus.app", {{"bundleID", "A"}, {"version", "4.2"}}};
// The latest of these before a session opens becomes its field. One that arrives during a session
// is not consumed and leaves that session's field alone, but it serves the sessions after it.
const Ev kField{"focus.element", {}};
// A start while another session is open closes that one with "no end recorded" and then opens its
// own.
Ev start(std::string app) { return {"trigger.start", {{"app", std::move(app)}}}; }
// The flag is passed as text because only the exact "true" makes the outcome inserted; "True",
// "false" or no flag give closed. A missing reason reads "unknown", and an end with no open
// session is not consumed.
Ev end(std::string reason, std::string inserted) {
    return {"trigger.end", {{"reason", std::move(reason)}, {"inserted", std::move(inserted)}}};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DebugTriggerSessionsTest,
    testing::Values(
        GroupingCase{"empty", {}, {}, {}},
        GroupingCase{"onlyAppAndFocusEvents",
                     {kLaunch, kFocusAppA, kField, {"focus.none", {}}, {"app.quit", {}}},
                     {},
                     {}},
        GroupingCase{"worked",
                     {kLaunch,
                      kFocusAppA,
                      kField,
                      start("A"),
                      {"trigger.update", {}},
                      {"anchor.resolve", {}},
                      {"popover.place", {}},
                      kField,
                      {"insert.request", {}},
                      end("pickerClosed", "true"),
                      {"insert.result", {}},
                      {"trigger.suppressed", {{"app", "B"}, {"reason", "appDisabled"}}},
                      {"insert.result", {}},
                      start("A"),
                      {"trigger.update", {}}},
                     {"open=3 app=A ver=4.2 field=2 events=4,5,6,8,10 end=9 last=10 "
                      "inserted:pickerClosed",
                      "open=11 app=B ver=- field=7 events= end=- last=11 didNotOpen:appDisabled",
                      "open=13 app=A ver=4.2 field=7 events=14 end=- last=14 stillOpen"},
                     {3, 4, 5, 6, 8, 9, 10, 11, 13, 14}},
        GroupingCase{"twoStartsInARow",
                     {start("A"), {"search", {}}, start("A")},
                     {"open=0 app=A ver=- field=- events=1 end=- last=1 closed:no end recorded",
                      "open=2 app=A ver=- field=- events= end=- last=2 stillOpen"},
                     {0, 1, 2}},
        GroupingCase{"launchStopsAnOpenSessionAndForgetsFocus",
                     {kFocusAppA, kField, start("A"), kLaunch, start("A")},
                     {"open=2 app=A ver=4.2 field=1 events= end=- last=2 closed:Tavlo stopped",
                      "open=4 app=A ver=- field=- events= end=- last=4 stillOpen"},
                     {2, 4}},
        GroupingCase{"insertedMustBeExactlyTrue",
                     {start("A"),
                      end("x", "True"),
                      start("A"),
                      end("y", "false"),
                      start("A"),
                      {"trigger.end", {}},
                      start("A"),
                      end("z", "true")},
                     {"open=0 app=A ver=- field=- events= end=1 last=1 closed:x",
                      "open=2 app=A ver=- field=- events= end=3 last=3 closed:y",
                      "open=4 app=A ver=- field=- events= end=5 last=5 closed:unknown",
                      "open=6 app=A ver=- field=- events= end=7 last=7 inserted:z"},
                     {0, 1, 2, 3, 4, 5, 6, 7}},
        GroupingCase{"endWithoutSessionIsNotConsumed",
                     {end("a", "true"), start("A"), end("b", "false"), end("c", "true")},
                     {"open=1 app=A ver=- field=- events= end=2 last=2 closed:b"},
                     {1, 2}},
        GroupingCase{"onlyInsertEventsJoinAnEndedSession",
                     {start("A"),
                      end("r", "true"),
                      {"insert.result", {}},
                      {"anchor.resolve", {}},
                      {"trigger.detect", {}},
                      {".insert", {}},
                      {"inserting.x", {}}},
                     {"open=0 app=A ver=- field=- events=2,5 end=1 last=5 inserted:r"},
                     {0, 1, 2, 5}},
        GroupingCase{"suppressedWhileOpenKeepsTheSessionOpen",
                     {start("A"), {"trigger.suppressed", {{"app", "B"}}}, {"picker.show", {}}},
                     {"open=0 app=A ver=- field=- events=2 end=- last=2 stillOpen",
                      "open=1 app=B ver=- field=- events= end=- last=1 didNotOpen:unknown"},
                     {0, 1, 2}},
        GroupingCase{"longerFirstWordsDoNotJoin",
                     {start("A"), {"triggered.x", {}}, {"inserting", {}}, {"search", {}}},
                     {"open=0 app=A ver=- field=- events=3 end=- last=3 stillOpen"},
                     {0, 3}},
        GroupingCase{"focusAppBetweenFieldAndStartDropsTheField",
                     {kField, kFocusAppA, start("A")},
                     {"open=2 app=A ver=4.2 field=- events= end=- last=2 stillOpen"},
                     {2}},
        GroupingCase{"versionNeedsTheSameBundleAndAVersionField",
                     {{"focus.app", {{"bundleID", "A"}}}, start("A"), kFocusAppA, start("B")},
                     {"open=1 app=A ver=- field=- events= end=- last=1 closed:no end recorded",
                      "open=3 app=B ver=- field=- events= end=- last=3 stillOpen"},
                     {1, 3}},
        GroupingCase{"sessionPrefixWithNothingOpen",
                     {{"insert.result", {}}, {"popover.place", {}}},
                     {},
                     {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(DebugEventValue, TakesTheFirstFieldWithTheKey) {
    // The key "a" appears twice with different values and flags, so the result shows that the
    // first match wins. A key that is absent gives an empty optional, not an empty string.
    const DebugEvent event{WallTime{},
                           "x",
                           DebugEvent::Level::info,
                           {{"a", "1", false, std::nullopt}, {"a", "2", true, std::nullopt}}};
    EXPECT_EQ(debugEventValue(event, "a"), "1");
    EXPECT_EQ(debugEventValue(event, "b"), std::nullopt);
}

} // namespace
} // namespace tavlo
