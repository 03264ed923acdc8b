/*
 * Checks the in-memory debug log: how many events it holds, in what order, and how numbers and
 * rectangles become field text. record() feeds a bounded history read by snapshot() and, once
 * beginCollectingPending() has been called, a second bounded list that takePending() hands over
 * and empties. restore() puts events from earlier runs in front of those already recorded. Each
 * log test builds its own log on a manual clock, so no state carries over.
 */
#include "app/debug_log.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>
#include <limits>

namespace tavlo {

TEST(DebugLog, RingKeepsNewestThousandInOrder) {
    ManualClock clock;
    DebugLog log(clock);
    // One event more than the limit: 1001 go in, event 1 falls out, and the oldest one left is 2.
    for (int i = 1; i <= 1001; ++i) {
        log.record("test.event", DebugEvent::Level::info, {{"n", std::to_string(i)}});
    }
    const auto events = log.snapshot();
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events.front().fields[0].value, "2");
    EXPECT_EQ(events.back().fields[0].value, "1001");
}

TEST(DebugLog, PendingHoldsOnlyEventsAfterCollectionBeganAndAtMostAThousand) {
    ManualClock clock;
    DebugLog log(clock);
    log.record("before.store");
    log.beginCollectingPending();
    for (int i = 1; i <= 1005; ++i) {
        log.record("test.event", DebugEvent::Level::info, {{"n", std::to_string(i)}});
    }
    const auto pending = log.takePending();
    ASSERT_EQ(pending.size(), 1000u);
    // 1005 events exceed the limit by five, so 1 to 5 are dropped and 6 leads; before.store came
    // too early to be collected.
    EXPECT_EQ(pending.front().fields[0].value, "6");
    // Taking the list empties it, so an event is not handed over twice.
    EXPECT_TRUE(log.takePending().empty());
}

TEST(DebugLog, SensitiveFieldsFollowPlainOnes) {
    ManualClock clock;
    DebugLog log(clock);
    log.record("trigger.start", DebugEvent::Level::info, {{"app", "gedit"}}, {{"query", "caf\u00E9s"}});
    const auto event = log.snapshot().at(0);
    ASSERT_EQ(event.fields.size(), 2u);
    EXPECT_FALSE(event.fields[0].isSensitive);
    EXPECT_TRUE(event.fields[1].isSensitive);
    EXPECT_EQ(event.fields[1].value, "caf\u00E9s");
    EXPECT_FALSE(event.fields[1].withheldLength.has_value());
}

TEST(DebugLog, RestorePutsFileEventsBeforeThisRunsAndKeepsNewestThousand) {
    ManualClock clock;
    DebugLog log(clock);
    for (int i = 1; i <= 20; ++i) {
        log.record("current", DebugEvent::Level::info, {{"n", std::to_string(i)}});
    }
    std::vector<DebugEvent> fromFiles;
    for (int i = 1; i <= 990; ++i) {
        fromFiles.push_back({clock.now(), "old", DebugEvent::Level::info, {{"n", std::to_string(i), false, {}}}});
    }
    // 20 current plus 990 old events make 1010, so the ten oldest go. Old events 11 to 990 then
    // fill indexes 0 to 979, and the current run starts at 980.
    log.restore(fromFiles);
    const auto events = log.snapshot();
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events.front().name, "old");
    EXPECT_EQ(events.front().fields[0].value, "11");
    EXPECT_EQ(events[979].name, "old");
    EXPECT_EQ(events[980].name, "current");
    EXPECT_EQ(events.back().fields[0].value, "20");
}

struct NumberCase {
    std::string_view name;
    double number;
    std::string_view expected;
};
class DebugNumberDescriptionTest : public testing::TestWithParam<NumberCase> {};
TEST_P(DebugNumberDescriptionTest, FormatsForFields) {
    EXPECT_EQ(debugNumberDescription(GetParam().number), GetParam().expected);
}
// Negative zero loses its sign, and a whole number is written without a decimal point.
INSTANTIATE_TEST_SUITE_P(
    Rows, DebugNumberDescriptionTest,
    testing::Values(NumberCase{"whole", 2.0, "2"}, NumberCase{"negativeFraction", -0.4, "-0.4"},
                    NumberCase{"negativeZero", -0.0, "0"}, NumberCase{"half", 20.5, "20.5"},
                    NumberCase{"nan", std::numeric_limits<double>::quiet_NaN(), "nan"},
                    NumberCase{"infinity", std::numeric_limits<double>::infinity(), "inf"},
                    NumberCase{"huge", 1e300, "1e+300"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(DebugRectDescription, UsesCommaSpaceAndMultiplicationSign) {
    EXPECT_EQ(debugRectDescription({10, 20.5, 300, 40.7, false}), "10,20.5 300\u00D740.7");
    // The trailing true selects the word null in place of the four numbers.
    EXPECT_EQ(debugRectDescription({0, 0, 0, 0, true}), "null");
}

} // namespace tavlo
