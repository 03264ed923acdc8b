#include "diagnostics/diagnostic_report_throttle.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

TEST(DiagnosticReportThrottle, LetsOneReportPerKeyThroughEveryThreeHundredSeconds) {
    ManualClock clock;
    DiagnosticReportThrottle throttle(clock);
    EXPECT_TRUE(throttle.shouldReport("data.usageSaveFailed"));
    clock.advance(10s);
    EXPECT_FALSE(throttle.shouldReport("data.usageSaveFailed"));
    // Refused attempts do not move the window: it runs from the report let through.
    clock.advance(289s + 999ms);
    EXPECT_FALSE(throttle.shouldReport("data.usageSaveFailed"));
    clock.advance(1ms); // exactly 300 s after the first report
    EXPECT_TRUE(throttle.shouldReport("data.usageSaveFailed"));
    clock.advance(299s);
    EXPECT_FALSE(throttle.shouldReport("data.usageSaveFailed"));
}

TEST(DiagnosticReportThrottle, ThrottlesEachKeyOnItsOwn) {
    ManualClock clock;
    DiagnosticReportThrottle throttle(clock);
    EXPECT_TRUE(throttle.shouldReport("data.usageSaveFailed"));
    EXPECT_TRUE(throttle.shouldReport("data.historySaveFailed"));
    EXPECT_TRUE(throttle.shouldReport("tap.disabled"));
    EXPECT_FALSE(throttle.shouldReport("tap.disabled"));
    EXPECT_EQ(throttle.keyCount(), 3u);
}

TEST(DiagnosticReportThrottle, ForgetsEveryKeyWhenCleared) {
    ManualClock clock;
    DiagnosticReportThrottle throttle(clock);
    EXPECT_TRUE(throttle.shouldReport("insert.aborted"));
    throttle.clear();
    EXPECT_TRUE(throttle.shouldReport("insert.aborted"));
}

TEST(DiagnosticReportThrottle, FollowsUptimeNotTheWallClock) {
    ManualClock clock;
    DiagnosticReportThrottle throttle(clock);
    EXPECT_TRUE(throttle.shouldReport("app.restartFailed"));
    clock.setWallTime(clock.now() + 1h); // the user moved the date forward
    EXPECT_FALSE(throttle.shouldReport("app.restartFailed"));
}

} // namespace
} // namespace tavlo
