#pragma once

#include "input/restart_managing.h"

#include <string>
#include <vector>

namespace tavlo {

// The trust verdict as the test sets it, with the calls the keyboard capture made. Main thread of the test.
class FakeRestartManager final : public RestartManaging {
public:
    [[nodiscard]] bool isAccessibilityTrusted() const override { return trusted && !accessDenied; }
    void refreshTrust() override { ++refreshCalls; }
    [[nodiscard]] bool isEventTapAccessDenied() const override { return accessDenied; }
    void eventTapCreationFailed() override {
        ++creationFailures;
        accessDenied = true;
    }
    void requestRestart(const std::string &reason) override { restartReasons.push_back(reason); }

    bool trusted = true;
    bool accessDenied = false;
    int refreshCalls = 0;
    int creationFailures = 0;
    std::vector<std::string> restartReasons;
};

} // namespace tavlo
