/*
 * Plays the lock service on the session bus from the test's own process and checks that the
 * watcher turns its signals into lock reports, one per change of state.
 */
#include "platform/linux/x11/screen_lock_watcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tavlo {
namespace {

void sendActiveChanged(bool active) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                             QStringLiteral("org.freedesktop.ScreenSaver"),
                                             QStringLiteral("ActiveChanged"));
    signal << active;
    QDBusConnection::sessionBus().send(signal);
}

// Runs the event loop in slices of at most 50 ms, testing the condition after each; false once 5
// seconds pass without it holding.
bool processUntil(const std::function<bool()> &condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (condition()) {
            return true;
        }
    }
    return false;
}

TEST(SystemScreenLockWatcher, FollowsLockServiceSignal) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        GTEST_SKIP() << "needs the end-to-end desktop's session bus";
    }
    // QCoreApplication keeps references to argc and argv, so both must outlive it.
    int argc = 1;
    char name[] = "screen_lock_watcher_e2e_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Declared before the watcher, whose callback writes here by reference, so it is destroyed
    // after it.
    std::vector<bool> reports;
    SystemScreenLockWatcher watcher([&](bool locked) { reports.push_back(locked); });
    QCoreApplication::processEvents();
    sendActiveChanged(true);
    ASSERT_TRUE(processUntil([&] { return !reports.empty(); }));
    EXPECT_TRUE(watcher.isLocked());
    sendActiveChanged(true); // repeated answers report nothing new
    sendActiveChanged(false);
    // Signals from one sender arrive in order, so a reported repeat would give {true, true} here
    // and fail the comparison below.
    ASSERT_TRUE(processUntil([&] { return reports.size() >= 2; }));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace tavlo
