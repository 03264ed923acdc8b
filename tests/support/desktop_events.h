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

} // namespace tavlo
