/*
 * Drives AccessibilityBusState through a fake probe that logs its watch, read and connect calls.
 * Tests change what the fake would answer, fire the notices it kept, and compare both the reported
 * value and the call log, so an extra or missing question to the desktop fails a test too. The
 * enabled flag and the bus connection are checked separately.
 */
#include "accessibility/accessibility_bus_state.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// Records each desktop call; the notices are kept so a test can deliver them.
class FakeBusProbe final : public AccessibilityBusProbing {
public:
    bool watch(std::function<void(bool)> enabledChanged,
               std::function<void()> launcherChanged) override {
        calls.emplace_back("watch");
        // A failed watch keeps no callbacks, so onEnabled and onLauncher stay empty and must not
        // be called by the test.
        if (!watchWorks) {
            return false;
        }
        onEnabled = std::move(enabledChanged);
        onLauncher = std::move(launcherChanged);
        return true;
    }
    std::optional<bool> readEnabled() override {
        calls.emplace_back("read");
        // Runs before the answer is returned, which lets a test deliver a notice in the middle of
        // a read.
        if (duringRead) {
            duringRead();
        }
        return enabledOnBus;
    }
    // Not logged, so the call lists show connection attempts but not the checks before them.
    bool connectionOpen() override { return open; }
    bool connect() override {
        calls.emplace_back("connect");
        open = busUp;
        return busUp;
    }

    std::vector<std::string> calls;
    bool watchWorks = true;
    // No value means that the read got no answer.
    std::optional<bool> enabledOnBus = true;
    bool open = false;
    bool busUp = true;
    std::function<void()> duringRead;
    std::function<void(bool)> onEnabled;
    std::function<void()> onLauncher;
};

TEST(AccessibilityBusState, ReadsTheFlagOnceThenFollowsTheNotices) {
    FakeBusProbe probe;
    AccessibilityBusState state(probe);
    EXPECT_EQ(state.enabled(), true);
    // Answered from the kept value, hence a single read in the log.
    EXPECT_EQ(state.enabled(), true);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"watch", "read"}));

    probe.enabledOnBus = false;
    probe.onEnabled(false);
    EXPECT_EQ(state.enabled(), false);
    // The fake would still read false here, so true can only come from the notice itself.
    probe.onEnabled(true);
    EXPECT_EQ(state.enabled(), true);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"watch", "read"}));
}

TEST(AccessibilityBusState, ALauncherRestartOrAnUnansweredReadAsksAgain) {
    FakeBusProbe probe;
    AccessibilityBusState state(probe);
    probe.enabledOnBus = std::nullopt; // the launcher is not there yet
    // A missing answer is not kept, so the next check reads again.
    EXPECT_EQ(state.enabled(), std::nullopt);
    probe.enabledOnBus = false;
    EXPECT_EQ(state.enabled(), false);
    probe.enabledOnBus = true; // a new launcher with its own flag
    probe.onLauncher();
    EXPECT_EQ(state.enabled(), true);
    // Served from the value read just before: four checks cost three reads, while the watch is set
    // up once.
    EXPECT_EQ(state.enabled(), true);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"watch", "read", "read", "read"}));
}

// Without notices a kept value could go stale unseen, so nothing is kept while watching fails. The
// third check gets its watch, and the value read then is kept, so the fourth adds no call.
TEST(AccessibilityBusState, WithoutNoticesEveryCheckReadsAndWatchingIsRetried) {
    FakeBusProbe probe;
    probe.watchWorks = false;
    AccessibilityBusState state(probe);
    EXPECT_EQ(state.enabled(), true);
    probe.enabledOnBus = false;
    EXPECT_EQ(state.enabled(), false);
    probe.watchWorks = true;
    EXPECT_EQ(state.enabled(), false);
    EXPECT_EQ(state.enabled(), false);
    EXPECT_EQ(probe.calls,
              (std::vector<std::string>{"watch", "read", "watch", "read", "watch", "read"}));
}

TEST(AccessibilityBusState, ANoticeDuringTheReadWinsOverTheReadsAnswer) {
    FakeBusProbe probe;
    AccessibilityBusState state(probe);
    // The notice says false while the read goes on to answer true. The running check returns true,
    // but the notice is what stays known.
    probe.duringRead = [&] { probe.onEnabled(false); };
    EXPECT_EQ(state.enabled(), true); // the answer as read
    // With the hook gone a fresh read would give true, so false below proves that the notice's
    // value was kept.
    probe.duringRead = nullptr;
    EXPECT_EQ(state.enabled(), false);
}

TEST(AccessibilityBusState, OwnChangeIsKnownAtOnce) {
    FakeBusProbe probe;
    AccessibilityBusState state(probe);
    EXPECT_EQ(state.enabled(), true);
    // The probe still holds true and is not read again; the value set here replaces the kept one.
    state.enabledSet(false);
    EXPECT_EQ(state.enabled(), false);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"watch", "read"}));
}

TEST(AccessibilityBusState, ConnectsOnlyWhileNoConnectionIsOpen) {
    FakeBusProbe probe;
    AccessibilityBusState state(probe);
    EXPECT_TRUE(state.busAnswers());
    EXPECT_TRUE(state.busAnswers());
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"connect"}));

    // The bus dies: the connection closes and the next check fails.
    probe.open = false;
    probe.busUp = false;
    EXPECT_FALSE(state.busAnswers());
    EXPECT_FALSE(state.busAnswers());
    probe.busUp = true;
    EXPECT_TRUE(state.busAnswers());
    // One connect at the start, two failed ones while the bus is down, and one that succeeds after
    // it returns. The second check of the test adds none because the connection was open.
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"connect", "connect", "connect", "connect"}));
}

TEST(AccessibilityBusState, ANoticeAfterTheStateIsGoneIsIgnored) {
    FakeBusProbe probe;
    {
        AccessibilityBusState state(probe);
        (void)state.enabled();
    }
    // The probe still holds callbacks made by the destroyed state. There is no expectation: the
    // test is that calling them does not reach the dead object.
    probe.onEnabled(false);
    probe.onLauncher();
}

} // namespace
} // namespace tavlo
