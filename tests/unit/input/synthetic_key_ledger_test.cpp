#include "input/synthetic_key_ledger.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/manual_clock.h"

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

TEST(SyntheticKeyLedger, HandedBackKeysReachTheHookOnceInOrderAndWakeIt) {
    ManualClock clock;
    SyntheticKeyLedger ledger{clock};
    int wakes = 0;
    ledger.setHookWake([&] { ++wakes; });
    ledger.handBackKey(36);
    ledger.handBackKey(104);
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(ledger.takeHandedBackKeys(), (std::vector<KeyCode>{36, 104}));
    EXPECT_TRUE(ledger.takeHandedBackKeys().empty());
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

// The first BackSpace of a run has no earlier one to compare with: the reading of the field that
// allowed it is the mark, and a key stamped at the very moment that reading began counts as after
// it.
TEST(SyntheticKeyLedger, RefusesTheFirstBackspaceAfterAUserKeySinceTheFieldCheck) {
    ManualClock clock;
    SyntheticKeyLedger ledger(clock);
    ledger.recordUserPress(); // the trigger's last letter
    clock.advance(10ms);
    const auto checked = clock.uptime();
    EXPECT_TRUE(ledger.claimDeletion(checked)) << "nothing typed since the check";
    clock.advance(SyntheticKeyLedger::kDeletionRunGap + 1ms);

    const auto checkedAgain = clock.uptime();
    ledger.recordUserPress();
    clock.advance(3ms);
    EXPECT_FALSE(ledger.claimDeletion(checkedAgain));
    clock.advance(1ms);
    EXPECT_TRUE(ledger.claimDeletion(clock.uptime())) << "a fresh check saw that key";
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

TEST(SyntheticKeyLedger, WithoutAHookNothingIsAwaited) {
    ManualClock clock;
    SyntheticKeyLedger ledger(clock);
    EXPECT_FALSE(ledger.catchUpWithHook(std::chrono::hours{1}));
    EXPECT_EQ(ledger.catchUpRequested(), 0u);
}

// The hook's thread wakes, reads what the server handled and reports; a report for an earlier
// request does not answer a later one.
TEST(SyntheticKeyLedger, CatchUpReturnsOnceTheHookReportsThatRequest) {
    ManualClock clock;
    SyntheticKeyLedger ledger(clock);
    std::atomic<int> wakes{0};
    ledger.setHookWake([&] { ++wakes; });
    std::thread hook([&] {
        while (ledger.catchUpRequested() == 0) {
            std::this_thread::yield();
        }
        ledger.hookCaughtUp(ledger.catchUpRequested());
    });
    EXPECT_TRUE(ledger.catchUpWithHook(std::chrono::hours{1}));
    hook.join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_FALSE(ledger.catchUpWithHook(std::chrono::milliseconds{0})) << "request 2 is unanswered";
    ledger.setHookWake({});
    EXPECT_FALSE(ledger.catchUpWithHook(std::chrono::hours{1})) << "the hook has stopped";
}

// The hold tests: a hook that counts its wakes, and a run that the hook has taken the hold for.
class SyntheticKeyLedgerHoldTest : public testing::Test {
protected:
    SyntheticKeyLedgerHoldTest() {
        ledger.setHookWake([this] { ++wakes; });
    }
    ~SyntheticKeyLedgerHoldTest() override { ledger.setHookWake({}); }

    void runStarts() {
        ledger.holdUserKeys(0ms);
        ledger.hookCaughtUp(ledger.catchUpRequested());
    }

    ManualClock clock;
    SyntheticKeyLedger ledger{clock};
    int wakes = 0;
};

// The hook holds the user's keys from the request until the release, also through a run a slow
// page makes long, and never past the cap counted from the request: a hung run gets the user's
// keys in the middle again, but they are never held longer.
TEST_F(SyntheticKeyLedgerHoldTest, HoldsTheUsersKeysUntilReleasedAndNeverPastTheCap) {
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt) << "nobody asked";
    const auto askedAt = clock.uptime();
    ledger.holdUserKeys(0ms);
    EXPECT_EQ(wakes, 1) << "the hook is woken to take the hold";
    EXPECT_EQ(ledger.userKeysHeldUntil(), askedAt + SyntheticKeyLedger::kRunHoldCap);
    clock.advance(SyntheticKeyLedger::kRunHoldCap - 1ms);
    EXPECT_EQ(ledger.userKeysHeldUntil(), askedAt + SyntheticKeyLedger::kRunHoldCap);
    clock.advance(1ms);
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt) << "the cap passed";
    ledger.holdUserKeys(0ms); // a keystroke method inside the hung run
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt) << "it renews nothing";
    ledger.releaseUserKeys();

    const auto wakesBefore = wakes;
    ledger.releaseUserKeys();
    EXPECT_EQ(wakes, wakesBefore + 1) << "the hook hands the keys on";
    ledger.releaseUserKeys();
    EXPECT_EQ(wakes, wakesBefore + 1) << "nothing held, nothing to hand on";

    // A new run asks again and gets the whole cap; its release ends the hold at once.
    clock.advance(40ms);
    ledger.holdUserKeys(0ms);
    EXPECT_EQ(ledger.userKeysHeldUntil(), clock.uptime() + SyntheticKeyLedger::kRunHoldCap);
    clock.advance(10ms);
    ledger.releaseUserKeys();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
}

// A run inside a longer one (a keystroke method inside a whole replacement) holds within the outer
// run's cap; its end hands nothing on, as the outer run goes on: only the outermost release does.
TEST_F(SyntheticKeyLedgerHoldTest,
       ANestedHoldKeepsTheOuterCapAndOnlyTheOutermostReleaseHandsTheKeysOn) {
    const auto cap = clock.uptime() + SyntheticKeyLedger::kRunHoldCap;
    ledger.holdUserKeys(0ms);
    clock.advance(200ms);
    ledger.holdUserKeys(0ms);
    EXPECT_EQ(ledger.userKeysHeldUntil(), cap);
    const auto wakesBefore = wakes;
    ledger.releaseUserKeys();
    EXPECT_EQ(wakes, wakesBefore) << "the outer run still holds them";
    EXPECT_EQ(ledger.userKeysHeldUntil(), cap);
    ledger.releaseUserKeys();
    EXPECT_EQ(wakes, wakesBefore + 1);
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
    ledger.releaseUserKeys();
    EXPECT_EQ(wakes, wakesBefore + 1) << "an extra release leaves nothing to hand on";
    ledger.holdUserKeys(0ms);
    ledger.releaseUserKeys();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt) << "the count starts afresh";
}

// The synthesiser counts the user's keys as waiting only once the hook has taken the hold (it
// answers the catch-up asked with the hold), and no longer after the release or the limit.
TEST(SyntheticKeyLedger, TheUsersKeysWaitOnlyWhileTheHookHasTakenTheHold) {
    ManualClock clock;
    SyntheticKeyLedger ledger(clock);
    ledger.holdUserKeys(0ms);
    EXPECT_FALSE(ledger.userKeysWait()) << "no hook holds them";
    ledger.releaseUserKeys();

    ledger.setHookWake([] {});
    ledger.holdUserKeys(0ms);
    EXPECT_FALSE(ledger.userKeysWait()) << "the hook has not answered yet";
    ledger.hookCaughtUp(ledger.catchUpRequested());
    EXPECT_TRUE(ledger.userKeysWait());
    ledger.holdUserKeys(0ms); // nested: a new answer is awaited
    EXPECT_FALSE(ledger.userKeysWait());
    ledger.hookCaughtUp(ledger.catchUpRequested());
    EXPECT_TRUE(ledger.userKeysWait());
    ledger.releaseUserKeys();
    EXPECT_TRUE(ledger.userKeysWait()) << "the outer run still holds them";
    ledger.releaseUserKeys();
    EXPECT_FALSE(ledger.userKeysWait());

    ledger.holdUserKeys(0ms);
    ledger.hookCaughtUp(ledger.catchUpRequested());
    clock.advance(SyntheticKeyLedger::kRunHoldCap);
    EXPECT_FALSE(ledger.userKeysWait()) << "the cap passed";
    ledger.releaseUserKeys();
    ledger.setHookWake({});
}

// A Return kept for the picker holds the keys at once; the insertion it starts nests inside that
// hold, and the keys go on when the insertion ends, or at the limit when none follows.
TEST_F(SyntheticKeyLedgerHoldTest, AKeptReturnHoldsTheKeysUntilItsInsertionEnds) {
    ledger.holdUserKeysForReturn();
    EXPECT_EQ(ledger.userKeysHeldUntil(), clock.uptime() + SyntheticKeyLedger::kHoldLimit);
    EXPECT_TRUE(ledger.userKeysWait()) << "the hook holds the keyboard as it asks";
    EXPECT_FALSE(ledger.runHolds()) << "no insertion yet";
    EXPECT_EQ(wakes, 0) << "asked on the hook's own thread";
    const auto cap = clock.uptime() + SyntheticKeyLedger::kReturnHoldCap;
    clock.advance(30ms);
    runStarts(); // the insertion's run: it holds as long as it goes on
    EXPECT_TRUE(ledger.runHolds());
    EXPECT_EQ(ledger.userKeysHeldUntil(), cap) << "within the Return's cap";
    clock.advance(5ms);
    runStarts(); // a keystroke method inside it
    ledger.releaseUserKeys();
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt) << "the outer run still holds them";
    const auto wakesBefore = wakes;
    ledger.releaseUserKeys();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt) << "Return's hold ends with the insertion";
    EXPECT_FALSE(ledger.runHolds());
    EXPECT_EQ(wakes, wakesBefore + 1) << "the hook hands the keys on";

    // No insertion follows: the limit ends the hold.
    ledger.holdUserKeysForReturn();
    clock.advance(SyntheticKeyLedger::kHoldLimit - 1ms);
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt);
    clock.advance(1ms);
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
    EXPECT_FALSE(ledger.userKeysWait());
    ledger.holdUserKeys(0ms); // a late insertion holds on its own
    EXPECT_EQ(ledger.userKeysHeldUntil(), clock.uptime() + SyntheticKeyLedger::kRunHoldCap);
    ledger.releaseUserKeys();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
}

// The session may act on a kept Return late (a first picker being built under load): the letters
// after it wait for that, and the usual limit counts from when the session handled it, so they
// cannot reach the field before the insertion the Return starts.
TEST_F(SyntheticKeyLedgerHoldTest, AKeptReturnHoldsTheKeysUntilABusySessionHasHandledIt) {
    ledger.pickerKeyPosted();
    ledger.holdUserKeysForReturn();
    clock.advance(SyntheticKeyLedger::kHoldLimit + 200ms);
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt)
        << "the session has not seen the Return yet";
    EXPECT_TRUE(ledger.userKeysWait());
    ledger.pickerKeyHandled();
    EXPECT_EQ(wakes, 1) << "the hook reads the new end";
    EXPECT_EQ(ledger.userKeysHeldUntil(), clock.uptime() + SyntheticKeyLedger::kHoldLimit);
    clock.advance(SyntheticKeyLedger::kHoldLimit);
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt) << "no insertion followed";

    // A picker key typed before the Return (Down, then Return in one burst) does not end the wait.
    ledger.pickerKeyPosted();
    ledger.pickerKeyPosted();
    ledger.holdUserKeysForReturn();
    ledger.pickerKeyHandled();
    clock.advance(SyntheticKeyLedger::kHoldLimit);
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt);
    ledger.pickerKeyHandled();
    EXPECT_EQ(ledger.userKeysHeldUntil(), clock.uptime() + SyntheticKeyLedger::kHoldLimit);
    runStarts(); // the insertion it starts nests inside
    ledger.releaseUserKeys();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt) << "Return's hold ends with the insertion";

    // The insertion the Return asks for starts late (its reads wait for a busy main thread): the
    // keys wait for its first run, and go on when it ends.
    ledger.pickerKeyPosted();
    const auto returnCap = clock.uptime() + SyntheticKeyLedger::kReturnHoldCap;
    ledger.holdUserKeysForReturn();
    ledger.insertionRequested();
    ledger.pickerKeyHandled();
    clock.advance(SyntheticKeyLedger::kHoldLimit + 400ms);
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt) << "the insertion has not begun";
    runStarts();
    EXPECT_EQ(ledger.userKeysHeldUntil(), returnCap);
    ledger.releaseUserKeys();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
    ledger.insertionRequested(); // an insertion without a kept Return holds nothing
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
    // One that never starts a run cannot keep the keyboard either.
    ledger.pickerKeyPosted();
    ledger.holdUserKeysForReturn();
    ledger.insertionRequested();
    ledger.pickerKeyHandled();
    clock.advance(SyntheticKeyLedger::kReturnHandlingLimit);
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);

    // An insertion that ends without a run holding the keys (an emoji added at the caret, one
    // refused or stopped before its first reading) lets them go as it ends, not at the limit.
    ledger.pickerKeyPosted();
    ledger.holdUserKeysForReturn();
    ledger.pickerKeyHandled();
    ledger.insertionRequested();
    clock.advance(SyntheticKeyLedger::kHoldLimit);
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt) << "its run has not begun";
    const auto wakesBefore = wakes;
    ledger.insertionFinished();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
    EXPECT_FALSE(ledger.userKeysWait());
    EXPECT_EQ(wakes, wakesBefore + 1) << "the hook lets the held keys go";
    // One whose run held the keys is over with that run; a later end changes nothing.
    ledger.pickerKeyPosted();
    ledger.holdUserKeysForReturn();
    ledger.pickerKeyHandled();
    ledger.insertionRequested();
    runStarts();
    ledger.insertionFinished();
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt) << "the run still holds them";
    ledger.releaseUserKeys();
    ledger.insertionFinished();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);

    // A session that never gets to it cannot keep the keyboard: the longer bound ends the hold, and
    // a late handling starts no new one.
    ledger.pickerKeyPosted();
    ledger.holdUserKeysForReturn();
    clock.advance(SyntheticKeyLedger::kReturnHandlingLimit - 1ms);
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt);
    clock.advance(1ms);
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
    EXPECT_FALSE(ledger.userKeysWait());
    ledger.pickerKeyHandled();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
}

// However late the session handles the Return and however its insertion renews the hold, the
// keyboard is the user's again at the cap counted from the kept Return; a later run is held on its
// own terms.
TEST_F(SyntheticKeyLedgerHoldTest, AKeptReturnsHoldEndsAtItsCapWhateverRenewsIt) {
    const auto cap = clock.uptime() + SyntheticKeyLedger::kReturnHoldCap;

    ledger.pickerKeyPosted();
    ledger.holdUserKeysForReturn();
    ledger.insertionRequested();
    clock.advance(SyntheticKeyLedger::kReturnHoldCap - 100ms);
    ledger.pickerKeyHandled();
    EXPECT_EQ(ledger.userKeysHeldUntil(), cap) << "a late handling renews no further";
    clock.advance(50ms);
    runStarts(); // the insertion's run
    EXPECT_EQ(ledger.userKeysHeldUntil(), cap) << "nor does its run";
    clock.advance(50ms);
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
    EXPECT_FALSE(ledger.userKeysWait());
    EXPECT_TRUE(ledger.runHolds()) << "the run goes on, the keys no longer wait for it";
    ledger.releaseUserKeys();

    runStarts(); // a run of a later insertion, with no Return kept
    EXPECT_EQ(ledger.userKeysHeldUntil(), clock.uptime() + SyntheticKeyLedger::kRunHoldCap);
    ledger.releaseUserKeys();
}

// A session busier than the cap (the picker closed by an Escape typed before the Return, and only
// read 3 s later) hands the Return back: the keys typed after it wait for that word, so the Return
// goes first, and are let go as soon as it has come, the cap having passed.
TEST_F(SyntheticKeyLedgerHoldTest, KeysAfterAKeptReturnWaitForTheSessionsWordPastTheCap) {
    ledger.pickerKeyPosted(); // Escape
    ledger.pickerKeyPosted(); // Return
    const auto returnAt = clock.uptime();
    ledger.holdUserKeysForReturn();
    EXPECT_EQ(ledger.userKeysHeldUntil(), returnAt + SyntheticKeyLedger::kReturnHandlingLimit);
    clock.advance(3s);
    ledger.pickerKeyHandled(); // Escape closes the picker
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt) << "the Return is not handled yet";
    EXPECT_TRUE(ledger.userKeysWait());
    ledger.handBackKey(36);
    const auto wakesBefore = wakes;
    ledger.pickerKeyHandled(); // the Return, handed back
    EXPECT_EQ(ledger.takeHandedBackKeys(), (std::vector<KeyCode>{36}));
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt) << "past the cap: the keys go on";
    EXPECT_EQ(wakes, wakesBefore + 1) << "the hook hands them on";
}

// A click or another window made active ends the hold at once, whoever asked for it; a run that
// starts afterwards holds the keys again on its own terms.
TEST_F(SyntheticKeyLedgerHoldTest, AFocusThatMayMoveEndsTheHoldAtOnce) {
    ledger.pickerKeyPosted();
    ledger.holdUserKeysForReturn();
    runStarts(); // the insertion's run, nested
    const auto wakesBefore = wakes;
    ledger.focusMayMove();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
    EXPECT_FALSE(ledger.userKeysWait());
    EXPECT_EQ(wakes, wakesBefore + 1) << "the hook lets the held keys go";
    ledger.pickerKeyHandled(); // a late handling starts no new hold
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);

    runStarts(); // the next run of the same insertion
    EXPECT_EQ(ledger.userKeysHeldUntil(), clock.uptime() + SyntheticKeyLedger::kRunHoldCap);
    ledger.releaseUserKeys();
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt) << "the outer run still holds them";
    ledger.releaseUserKeys();
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);

    ledger.focusMayMove(); // no hold: nothing to end
    EXPECT_EQ(ledger.userKeysHeldUntil(), std::nullopt);
}

} // namespace
} // namespace tavlo
