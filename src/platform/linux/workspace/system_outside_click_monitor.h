#pragma once

#include "accessibility/logical_pixels.h"
#include "accessibility/outside_click_monitoring.h"
#include "foundation/main_queue.h"

#include <memory>

namespace tavlo {

// Raw button presses 1 to 3 (left, middle, right) anywhere on the X display, through XInput 2 on the
// root window, read by a thread with its own display connection while started. Each press reaches the
// handler on the main queue with the pointer position at that moment; wheel steps (buttons 4 to 7)
// and releases never do. The position, in X's device pixels, is converted with `pixels` when given.
// Main thread.
class SystemOutsideClickMonitor final : public OutsideClickMonitoring {
public:
    explicit SystemOutsideClickMonitor(MainQueue &mainQueue,
                                       const LogicalPixelMapping *pixels = nullptr);
    ~SystemOutsideClickMonitor() override;
    SystemOutsideClickMonitor(const SystemOutsideClickMonitor &) = delete;
    SystemOutsideClickMonitor &operator=(const SystemOutsideClickMonitor &) = delete;

    void start(Handler handler) override;
    void stop() override;
    // Whether the display answered and the watcher is listening.
    [[nodiscard]] bool isRunning() const;

    struct Watcher;

private:
    MainQueue &mainQueue_;
    const LogicalPixelMapping *pixels_;
    std::shared_ptr<Handler> handler_;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace tavlo
