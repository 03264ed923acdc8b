/*
 * Drives the recovery from a lost accessibility bus by hand: the fake bus reports the loss, the
 * manual queue moves time on, and the recovery reads the announced address until a different one
 * shows up or it gives up. A lambda counts relaunches instead of performing one, and the log lines
 * carry the waited time in milliseconds.
 */
#include "app/restart/accessibility_bus_recovery.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "support/fake_accessibility_bus.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/logged_event_lines.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

class AccessibilityBusRecoveryTest : public testing::Test {
protected:
    [[nodiscard]] std::vector<std::string> events() const {
        return loggedEventLines(log);
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    FakeAccessibilityBus bus;
    int relaunches = 0;
    // Declared last because it is built from the members above and goes first when the fixture is
    // destroyed.
    AccessibilityBusRecovery recovery{bus, queue, clock, log, [this] { ++relaunches; }};
};

TEST_F(AccessibilityBusRecoveryTest, RelaunchesOnceWhenANewBusIsAnnounced) {
    bus.loseBus();
    EXPECT_TRUE(recovery.isWaiting());
    // Nothing answers at first, then the launcher still names the old bus.
    queue.advance(2s);
    bus.announced = bus.joined;
    queue.advance(1s);
    EXPECT_EQ(relaunches, 0);
    bus.announced = "unix:path=/run/user/1000/at-spi/bus_1";
    queue.advance(1s);
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(recovery.isWaiting());
    // 2 s without an answer, 1 s with the old address and 1 s until the new one is read make 4000
    // ms.
    EXPECT_EQ(events(), (std::vector<std::string>{"accessibility.busLost",
                                                  "accessibility.busReturned waited=4000"}));
    // A second loss report of the same bus relaunches nothing more.
    bus.loseBus();
    queue.advance(5s);
    EXPECT_EQ(relaunches, 1);
}

TEST_F(AccessibilityBusRecoveryTest, GivesUpAfterTwoMinutesWithoutANewBus) {
    bus.loseBus();
    queue.advance(10min);
    EXPECT_EQ(relaunches, 0);
    EXPECT_FALSE(recovery.isWaiting());
    // One read a second for 120 s; polling through the whole ten minutes would give 600.
    EXPECT_EQ(bus.announcementReads, 120);
    EXPECT_EQ(events(), (std::vector<std::string>{"accessibility.busLost",
                                                  "accessibility.busNotReturned waited=120000"}));
}

TEST_F(AccessibilityBusRecoveryTest, AnEmptyAnnouncementIsNoBus) {
    bus.announced = "";
    bus.loseBus();
    queue.advance(3s);
    EXPECT_EQ(relaunches, 0);
    EXPECT_TRUE(recovery.isWaiting());
}

} // namespace
} // namespace tavlo
