#pragma once

#include "foundation/main_queue.h"
#include "foundation/signal.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tavlo {

class Workspace;

// Calls the focus tracker back periodically and whenever another application becomes active.
class FocusPollScheduling {
public:
    virtual ~FocusPollScheduling() = default;
    // A second start replaces the first.
    virtual void start(std::function<void()> handler) = 0;
    virtual void stop() = 0;
};

// Every 0.5 s on the main queue, and on each activation the workspace reports. Main thread.
class SystemFocusPollScheduler final : public FocusPollScheduling {
public:
    static constexpr auto kInterval = std::chrono::milliseconds{500};

    SystemFocusPollScheduler(Workspace &workspace, MainQueue &mainQueue);
    ~SystemFocusPollScheduler() override;
    SystemFocusPollScheduler(const SystemFocusPollScheduler &) = delete;
    SystemFocusPollScheduler &operator=(const SystemFocusPollScheduler &) = delete;

    void start(std::function<void()> handler) override;
    void stop() override;
    [[nodiscard]] bool isRunning() const { return elementUpdateTimer_.isScheduled(); }

private:
    void scheduleTick();

    Workspace &workspace_;
    MainQueue &mainQueue_;
    std::shared_ptr<std::function<void()>> handler_;
    ScheduledTask elementUpdateTimer_;
    Connection workspaceActivationObserver_;
};

} // namespace tavlo
