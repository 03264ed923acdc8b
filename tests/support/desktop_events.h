#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>

#include "platform/linux/atspi/atspi_accessibility.h"
#include "support/desktop_harness.h"

namespace tavlo {

// Runs Qt's and the accessibility bus's pending events until `done` holds or the patience runs out.
inline bool pumpDesktopEvents(const std::function<bool()> &done, std::chrono::milliseconds patience) {
    return waitUntil(
        [] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            AtspiAccessibility::processPendingEvents();
        },
        done, patience);
}

// The same, also running the tasks due on `queue`: what the platform's adapters post there (the
// workspace forgets what it read of a window once another activation is reported) happens only
// while the test pumps it.
inline bool pumpDesktopEvents(PumpedMainQueue &queue, const std::function<bool()> &done,
                              std::chrono::milliseconds patience) {
    return waitUntil(
        [&queue] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            AtspiAccessibility::processPendingEvents();
            queue.runDue();
        },
        done, patience);
}

} // namespace tavlo
