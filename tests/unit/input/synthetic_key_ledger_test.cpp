#include "input/synthetic_key_ledger.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using namespace std::chrono_literals;

TEST(SyntheticKeyLedger, OnePressAnswersRawEventAndGrabbedTwin) {
    ManualClock clock;
    SyntheticKeyLedger ledger(clock);
    ledger.recordPress(36);
    EXPECT_TRUE(ledger.matchRawPress(36));
    EXPECT_FALSE(ledger.matchRawPress(36)); // a second Return is someone else's
    EXPECT_TRUE(ledger.matchGrabbedPress(36));
    EXPECT_FALSE(ledger.matchGrabbedPress(36));
    EXPECT_EQ(ledger.pendingCount(), 0u);
}

TEST(SyntheticKeyLedger, MatchesOnlyRecordedKeysWhileFresh) {
    ManualClock clock;
    SyntheticKeyLedger ledger(clock);
    ledger.recordPress(22);
    EXPECT_FALSE(ledger.matchRawPress(23));
    clock.advance(SyntheticKeyLedger::kEntryLifetime + 1ms);
    EXPECT_FALSE(ledger.matchRawPress(22));
    ledger.recordPress(22);
    EXPECT_TRUE(ledger.matchRawPress(22));
    clock.advance(SyntheticKeyLedger::kGrabbedTwinWindow + 1ms);
    EXPECT_FALSE(ledger.matchGrabbedPress(22)); // no grab was held: the entry expired
}

} // namespace
} // namespace tavlo
