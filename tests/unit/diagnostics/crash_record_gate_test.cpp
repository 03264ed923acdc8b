/*
 * Checks who may write a crash record when threads crash at once or the handler is being removed.
 * The thread ids are plain numbers and each test runs on one thread, so every interleaving is
 * fixed. A gate must be opened before enter grants the writer role, and close then waits for that
 * writer by calling the callback it was given.
 */
#include "diagnostics/reporter/crash_record_gate.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using Entry = CrashRecordGate::Entry;

constexpr long kFirstThread = 101;
constexpr long kSecondThread = 102;

TEST(CrashRecordGate, TheFirstCrashWritesAndEveryOtherLeavesTheEndToIt) {
    CrashRecordGate gate;
    EXPECT_EQ(gate.enter(kFirstThread), Entry::closed) << "nothing installed yet";
    gate.open();
    EXPECT_EQ(gate.enter(kFirstThread), Entry::writer);
    EXPECT_EQ(gate.enter(kSecondThread), Entry::anotherWriter);
    EXPECT_EQ(gate.enter(kFirstThread), Entry::writingAgain);
}

// The handler is removed (consent withdrawn) while another thread may be crashing. The pause
// stands for the time the crashing thread runs while the removal waits.
struct RemovalCase {
    std::string name;
    bool crashing;          // a crash entered before the removal
    // Compared with the number of pauses so far, which starts at 1, so -1 never matches.
    int pausesUntilWritten; // how long its writer takes; -1: it hangs
    bool recordStays;
    int pausesTaken;
};

class CrashRecordGateRemoval : public testing::TestWithParam<RemovalCase> {};

TEST_P(CrashRecordGateRemoval, WaitsForTheCrashBeingWrittenAndKeepsItsRecord) {
    const auto &row = GetParam();
    CrashRecordGate gate;
    gate.open();
    if (row.crashing) {
        ASSERT_EQ(gate.enter(kFirstThread), Entry::writer);
    }
    int pauses = 0;
    std::vector<Entry> crashesMeanwhile;
    // With 3, the third pause calls written() and close ends after 3 pauses. With -1 nothing is
    // written, and the fifth pause returns false (5 < 5), which ends the wait. In both cases close
    // returns false, because a crash had entered.
    const bool removable = gate.close([&] {
        ++pauses;
        crashesMeanwhile.push_back(gate.enter(kSecondThread));
        if (pauses == row.pausesUntilWritten) {
            gate.written();
        }
        return pauses < 5; // the removal's patience
    });
    EXPECT_EQ(removable, !row.recordStays);
    EXPECT_EQ(pauses, row.pausesTaken);
    for (const auto entry : crashesMeanwhile) {
        EXPECT_EQ(entry, Entry::anotherWriter) << "a crash during the wait leaves it to the writer";
    }
    if (removable) {
        EXPECT_EQ(gate.enter(kSecondThread), Entry::closed) << "a crash after the removal";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CrashRecordGateRemoval,
                         testing::Values(RemovalCase{"noCrash", false, 0, false, 0},
                                         RemovalCase{"crashBeingWritten", true, 3, true, 3},
                                         RemovalCase{"writerHangs", true, -1, true, 5}),
                         [](const auto &row) { return row.param.name; });

TEST(CrashRecordGate, OpensAgainForTheNextInstall) {
    CrashRecordGate gate;
    gate.open();
    // With no crash entered, close succeeds even though the callback would refuse to wait.
    ASSERT_TRUE(gate.close([] { return false; }));
    gate.open();
    EXPECT_EQ(gate.enter(kSecondThread), Entry::writer);
    EXPECT_FALSE(gate.close([&] {
        gate.written();
        return true;
    }));
}

} // namespace
} // namespace tavlo
