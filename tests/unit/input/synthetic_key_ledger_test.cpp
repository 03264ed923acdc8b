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

TEST(SyntheticKeyLedger, RefusesABackspaceAfterTheUsersKeyWithinARun) {
    ManualClock clock;
    SyntheticKeyLedger ledger(clock);
    ledger.recordUserPress(); // the trigger's last letter, before the run
    EXPECT_TRUE(ledger.claimDeletion());
    clock.advance(20ms);
    EXPECT_TRUE(ledger.claimDeletion());
    clock.advance(5ms);
    ledger.recordUserPress(); // typed while the run goes on
    clock.advance(5ms);
    EXPECT_FALSE(ledger.claimDeletion());
    EXPECT_FALSE(ledger.claimDeletion()) << "a refusal does not start a new run";
}

TEST(SyntheticKeyLedger, ANewRunStartsAfterAPause) {
    ManualClock clock;
    SyntheticKeyLedger ledger(clock);
    EXPECT_TRUE(ledger.claimDeletion());
    clock.advance(SyntheticKeyLedger::kDeletionRunGap);
    ledger.recordUserPress();
    clock.advance(1ms);
    EXPECT_TRUE(ledger.claimDeletion()) << "the previous BackSpace belongs to an earlier run";
}

} // namespace
} // namespace tavlo
