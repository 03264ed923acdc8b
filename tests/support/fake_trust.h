#pragma once

#include "accessibility/repeating_timer.h"
#include "accessibility/accessibility_permission_checking.h"
#include "accessibility/accessibility_trust_polling.h"
#include "input/event_tap_access_verifying.h"

#include <atomic>
#include <vector>

namespace tavlo {

// A permission answer the test flips. Any thread.
class FakePermissionChecker final : public AccessibilityPermissionChecking {
public:
    explicit FakePermissionChecker(bool trusted = true) : trusted(trusted) {}
    bool isTrusted() const override {
        ++checks;
        return trusted.load();
    }
    std::atomic<bool> trusted;
    mutable std::atomic<int> checks{0};
};

// A poller whose answers the test delivers with `report`.
class FakeTrustPoller final : public AccessibilityTrustPolling {
public:
    void start(Handler newHandler) override {
        handler = std::move(newHandler);
        ++starts;
    }
    void pollNow() override { ++pollNowCalls; }
    void stop() override {
        handler = nullptr;
        ++stops;
    }
    void report(bool trusted) const {
        if (handler) {
            handler(trusted);
        }
    }
    Handler handler;
    int starts = 0;
    int stops = 0;
    int pollNowCalls = 0;
};

class FakeEventTapAccessVerifier final : public EventTapAccessVerifying {
public:
    void start(Handler newHandler) override { handler = std::move(newHandler); }
    void verify() override { ++verifyCalls; }
    void stop() override {
        handler = nullptr;
        ++stops;
    }
    void report(bool allowed) const {
        if (handler) {
            handler(allowed);
        }
    }
    Handler handler;
    int verifyCalls = 0;
    int stops = 0;
};

// Timers that tick only when the test fires them.
class FakeRepeatingTimerFactory final : public RepeatingTimerFactory {
public:
    struct Timer final : RepeatingTimer {
        explicit Timer(std::shared_ptr<std::function<void()>> tick) : tick(std::move(tick)) {}
        ~Timer() override { *tick = nullptr; }
        std::shared_ptr<std::function<void()>> tick;
    };
    std::unique_ptr<RepeatingTimer> start(std::chrono::milliseconds interval, std::function<void()> tick) override {
        intervals.push_back(interval);
        ticks.push_back(std::make_shared<std::function<void()>>(std::move(tick)));
        return std::make_unique<Timer>(ticks.back());
    }
    // Fires every live timer once.
    void fire() {
        for (const auto &tick : ticks) {
            if (*tick) {
                (*tick)();
            }
        }
    }
    [[nodiscard]] int liveTimers() const {
        int n = 0;
        for (const auto &tick : ticks) {
            n += *tick ? 1 : 0;
        }
        return n;
    }
    std::vector<std::chrono::milliseconds> intervals;
    std::vector<std::shared_ptr<std::function<void()>>> ticks;
};

} // namespace tavlo
