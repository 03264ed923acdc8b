#pragma once

#include <map>
#include <string>
#include <vector>

#include "input/restart_managing.h"

namespace tavlo {

// The trust verdict as the test sets it, with the calls the keyboard capture and the focus tracker
// made. Main thread of the test.
class FakeRestartManager final : public RestartManaging {
public:
    [[nodiscard]] bool isAccessibilityTrusted() const override { return trusted && !accessDenied; }
    void refreshTrust() override { ++refreshCalls; }
    void addTrustObserver(const std::string &id, TrustObserver observer) override {
        observers[id] = std::move(observer);
    }
    void removeTrustObserver(const std::string &id) override { observers.erase(id); }
    [[nodiscard]] bool isEventTapAccessDenied() const override { return accessDenied; }
    void eventTapCreationFailed() override {
        ++creationFailures;
        accessDenied = true;
    }
    void requestRestart(const std::string &reason) override { restartReasons.push_back(reason); }

    // Changes the verdict and, when it changed, tells the observers as the real manager does.
    void setTrusted(bool newValue) {
        const bool before = isAccessibilityTrusted();
        trusted = newValue;
        if (isAccessibilityTrusted() == before) {
            return;
        }
        const auto copy = observers; // an observer may unregister itself
        for (const auto &[id, observer] : copy) {
            observer(isAccessibilityTrusted());
        }
    }
    [[nodiscard]] std::size_t trustObserverCount() const { return observers.size(); }

    bool trusted = true;
    bool accessDenied = false;
    int refreshCalls = 0;
    int creationFailures = 0;
    std::vector<std::string> restartReasons;
    std::map<std::string, TrustObserver> observers;
};

} // namespace tavlo
