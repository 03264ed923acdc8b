#pragma once

#include "app/desktop_services.h"

#include <functional>
#include <memory>

namespace tavlo {

class DebugLog;
class MainQueue;

// The Linux desktop under the input pipeline: the accessibility bus (libatspi), the window manager
// (EWMH), the keyboard hook (XInput2 and XTEST), the trust poll on its own queue, and the picker
// window and insertion makers. Built by the program's entry before the composition root, which it
// outlives. Main thread.
class SystemDesktopServices {
public:
    SystemDesktopServices(MainQueue &mainQueue, DebugLog &debugLog,
                          std::function<void()> stopDebugLogStore);
    ~SystemDesktopServices();
    SystemDesktopServices(const SystemDesktopServices &) = delete;
    SystemDesktopServices &operator=(const SystemDesktopServices &) = delete;

    [[nodiscard]] DesktopServices &services();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo
