/*
 * Checks the in-memory side of the debug log: a ring of the newest thousand events, a separate
 * list of events waiting to be written, and an optional handler that sees events as they are
 * recorded. One record call feeds these three, but the waiting list fills only after
 * beginCollectingPending, and takePending empties it. Restored events go in front of the current
 * run's. The later tests cover the text forms of levels, numbers and rectangles, which must not
 * depend on the locale.
 */
#include "debug_log/debug_log.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/decimal_comma_locale.h"
#include "support/manual_clock.h"

namespace tavlo {

TEST(DebugLog, RingKeepsNewestThousandInOrder) {
    ManualClock clock;
    DebugLog log(clock);
    // One more than the ring holds, so event 1 is pushed out and 2 becomes the oldest.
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
    // 1005 events overflow the limit by five, so the oldest five go and 6 is first. "before.store"
    // came before collecting began and was never among them.
    ASSERT_EQ(pending.size(), 1000u);
    EXPECT_EQ(pending.front().fields[0].value, "6");
    EXPECT_TRUE(log.takePending().empty());
}

TEST(DebugLog, SensitiveFieldsFollowPlainOnes) {
    ManualClock clock;
    DebugLog log(clock);
    // The third argument holds plain fields, the fourth sensitive ones. In memory a sensitive
    // value stays complete and has no withheld length; the length replaces the value only when the
    // event is encoded for a file.
    log.record("trigger.start", DebugEvent::Level::info, {{"app", "gedit"}},
               {{"query", "caf\u00E9s"}});
    const auto event = log.snapshot().at(0);
    ASSERT_EQ(event.fields.size(), 2u);
    EXPECT_FALSE(event.fields[0].isSensitive);
    EXPECT_TRUE(event.fields[1].isSensitive);
    EXPECT_EQ(event.fields[1].value, "caf\u00E9s");
    EXPECT_FALSE(event.fields[1].withheldLength.has_value());
}

TEST(DebugLog, HandlerGetsEventsOnlyWhileInstalled) {
    ManualClock clock;
    DebugLog log(clock);
    std::vector<std::string> received;
    log.record("before.handler");
    log.setDiagnosticsHandler([&](const DebugEvent &event) { received.push_back(event.name); });
    log.record("insert.result", DebugEvent::Level::info, {{"result", "replaced"}});
    // An empty function uninstalls the handler. The ring does not depend on it, so the snapshot
    // still has three events.
    log.setDiagnosticsHandler({});
    log.record("after.handler");
    EXPECT_EQ(received, std::vector<std::string>{"insert.result"});
    EXPECT_EQ(log.snapshot().size(), 3u);
}

// A handler may record itself (a mapping that logs); the lock is not held while it runs.
TEST(DebugLog, HandlerMayRecordWithoutDeadlock) {
    ManualClock clock;
    DebugLog log(clock);
    log.setDiagnosticsHandler([&](const DebugEvent &event) {
        // "inner" reaches the handler too, so without this check it would record itself without
        // end. The outer event is stored before the handler runs, which gives the order checked
        // below.
        if (event.name == "outer") {
            log.record("inner");
        }
    });
    log.record("outer");
    const auto events = log.snapshot();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "outer");
    EXPECT_EQ(events[1].name, "inner");
}

TEST(DebugLog, RecordsFromManyThreadsWithoutLosingAny) {
    ManualClock clock;
    DebugLog log(clock);
    log.beginCollectingPending();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log] {
            for (int i = 0; i < 200; ++i) {
                log.record("thread.event");
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    // Four threads with 200 events each make 800. That is below the limit of a thousand, so a
    // lower count would mean a lost record and not an overflow.
    EXPECT_EQ(log.snapshot().size(), 800u);
    EXPECT_EQ(log.takePending().size(), 800u);
}

TEST(DebugLog, RemoveAllEventsEmptiesRingAndPendingAndRecordingGoesOn) {
    ManualClock clock;
    DebugLog log(clock);
    log.beginCollectingPending();
    // 1500 events take the ring past its end, so clearing must also reset where the next event
    // goes and not just the contents.
    for (int i = 0; i < 1500; ++i) {
        log.record("test.event");
    }
    log.removeAllEvents();
    EXPECT_TRUE(log.snapshot().empty());
    EXPECT_TRUE(log.takePending().empty());
    log.record("after.clear");
    ASSERT_EQ(log.snapshot().size(), 1u);
    // Clearing leaves collection switched on: the new event waits for the disk without a second
    // beginCollectingPending.
    EXPECT_EQ(log.takePending().size(), 1u);
}

TEST(DebugLog, ExactlyAThousandKeepsRecordingOrder) {
    ManualClock clock;
    DebugLog log(clock);
    // The edge between filling and overwriting: the ring is full, but nothing has been dropped
    // yet.
    for (int i = 1; i <= 1000; ++i) {
        log.record("test.event", DebugEvent::Level::info, {{"n", std::to_string(i)}});
    }
    const auto events = log.snapshot();
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events.front().fields[0].value, "1");
    EXPECT_EQ(events.back().fields[0].value, "1000");
}

TEST(DebugEventLevel, ParsesExactlyTheThreeRawValues) {
    for (const auto level :
         {DebugEvent::Level::info, DebugEvent::Level::warning, DebugEvent::Level::error}) {
        EXPECT_EQ(parseDebugEventLevel(rawValue(level)), level);
    }
    EXPECT_EQ(parseDebugEventLevel("debug"), std::nullopt);
    // Matching is case-sensitive, and unknown or empty text gives nullopt instead of a default
    // level.
    EXPECT_EQ(parseDebugEventLevel("Info"), std::nullopt);
    EXPECT_EQ(parseDebugEventLevel(""), std::nullopt);
}

TEST(DebugLog, RestorePutsFileEventsBeforeThisRunsAndKeepsNewestThousand) {
    ManualClock clock;
    DebugLog log(clock);
    for (int i = 1; i <= 20; ++i) {
        log.record("current", DebugEvent::Level::info, {{"n", std::to_string(i)}});
    }
    std::vector<DebugEvent> fromFiles;
    for (int i = 1; i <= 990; ++i) {
        fromFiles.push_back(
            {clock.now(), "old", DebugEvent::Level::info, {{"n", std::to_string(i), false, {}}}});
    }
    log.restore(fromFiles);
    const auto events = log.snapshot();
    // 990 restored and 20 current events make 1010, so the ten oldest restored ones go. Those
    // left, 11 to 990, take positions 0 to 979, and the current run starts at 980.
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
void PrintTo(const NumberCase &row, std::ostream *out) { *out << row.name; }
class DebugNumberDescriptionTest : public testing::TestWithParam<NumberCase> {};
TEST_P(DebugNumberDescriptionTest, FormatsForFields) {
    EXPECT_EQ(debugNumberDescription(GetParam().number), GetParam().expected);
}
// Whole numbers lose their decimals, others get one. 9.0e18 fits a signed 64-bit integer and is
// written in full, while -1e19 does not and takes the exponent form. 0.25 is exact in binary, so
// the tie rounds to the even digit, 0.2. Negative zero loses its sign, but -0.04 keeps it after
// rounding.
INSTANTIATE_TEST_SUITE_P(
    Rows, DebugNumberDescriptionTest,
    testing::Values(
        NumberCase{"whole", 2.0, "2"}, NumberCase{"negativeFraction", -0.4, "-0.4"},
        NumberCase{"negativeZero", -0.0, "0"}, NumberCase{"half", 20.5, "20.5"},
        NumberCase{"nan", std::numeric_limits<double>::quiet_NaN(), "nan"},
        NumberCase{"infinity", std::numeric_limits<double>::infinity(), "inf"},
        NumberCase{"negativeInfinity", -std::numeric_limits<double>::infinity(), "-inf"},
        NumberCase{"huge", 1e300, "1e+300"}, NumberCase{"hugeNegative", -1e19, "-1e+19"},
        NumberCase{"largeWhole", 9.0e18, "9000000000000000000"},
        NumberCase{"roundsToOneDecimal", 0.25, "0.2"}, NumberCase{"smallNegative", -0.04, "-0.0"}),
    [](const auto &row) { return std::string(row.param.name); });

// A Qt program takes LC_NUMERIC from the environment; field values must not follow it.
TEST(DebugNumberDescription, IgnoresTheNumericLocale) {
    // Must stay alive to the end of the test, as the locale is meant to be in force during the
    // checks.
    const DecimalCommaLocale german;
    if (!german.isActive()) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // std::to_string follows LC_NUMERIC and gives "0,500000" here. Without this check the test
    // could pass with a locale that changes nothing.
    ASSERT_EQ(std::to_string(0.5).find(','), 1U) << "the locale writes a decimal comma";
    EXPECT_EQ(debugNumberDescription(20.5), "20.5");
    EXPECT_EQ(debugDecimalDescription(12.34, 1), "12.3");
    EXPECT_EQ(debugDecimalDescription(1.5, 3), "1.500");
}

TEST(DebugDecimalDescription, WritesAFixedNumberOfDecimalsLikeTheCLocale) {
    EXPECT_EQ(debugDecimalDescription(0.0, 1), "0.0");
    EXPECT_EQ(debugDecimalDescription(0.25, 1), "0.2");
    EXPECT_EQ(debugDecimalDescription(-3.14159, 3), "-3.142");
    // 1e300 has 301 digits before the point; the point and one decimal make 303. A short fixed
    // buffer would cut it off.
    EXPECT_EQ(debugDecimalDescription(1e300, 1).size(), 303U);
    EXPECT_EQ(debugDecimalDescription(std::nan(""), 1), "nan");
}

TEST(DebugRectDescription, UsesCommaSpaceAndMultiplicationSign) {
    // Each number drops its decimals when whole, as debugNumberDescription does. A rectangle whose
    // last member is true is written as "null" instead of four zeros.
    EXPECT_EQ(debugRectDescription({10, 20.5, 300, 40.7, false}), "10,20.5 300\u00D740.7");
    EXPECT_EQ(debugRectDescription({0, 0, 0, 0, true}), "null");
}

} // namespace tavlo
