#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "accessibility/accessibility_permission_checking.h"
#include "accessibility/accessibility_trust_polling.h"
#include "input/event_tap_access_verifying.h"

namespace tavlo {

// A permission answer the test flips; an untrusted answer names `failing` when set. Any thread.
class FakePermissionChecker final : public AccessibilityPermissionChecking {
public:
    explicit FakePermissionChecker(bool trusted = true) : trusted(trusted) {}
    bool isTrusted() const override {
        ++checks;
        return trusted.load();
    }
    TrustAnswer checkTrust() const override {
        const bool answer = isTrusted();
        const std::lock_guard lock(mutex_);
        return {answer, answer ? std::nullopt : failing};
    }
    void fail(std::optional<TrustCheck> check) {
        const std::lock_guard lock(mutex_);
        failing = check;
        trusted = !check.has_value();
    }
    std::atomic<bool> trusted;
    mutable std::atomic<int> checks{0};

private:
    mutable std::mutex mutex_;
    std::optional<TrustCheck> failing; // guarded by mutex_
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
    void report(bool trusted) const { report(TrustAnswer{trusted, std::nullopt}); }
    // Calls a copy of the handler, as the system poller does: nothing the handler keeps in itself
    // outlives the call.
    void report(const TrustAnswer &answer) const {
        if (Handler copy = handler) {
            copy(answer);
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

} // namespace tavlo
