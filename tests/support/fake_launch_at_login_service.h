#pragma once

#include "ports/launch_at_login_servicing.h"

#include <optional>
#include <string>

namespace tavlo {

// Tests set `currentStatus` and `nextFailure`, then read `registerCalls` and `unregisterCalls`. A
// successful call moves the status as the desktop would. Main thread of the test.
class FakeLaunchAtLoginService final : public LaunchAtLoginServicing {
public:
    [[nodiscard]] LaunchAtLoginRegistrationStatus status() const override {
        ++statusReads;
        return currentStatus;
    }
    Expected<void, std::string> registerItem() override {
        ++registerCalls;
        return finish(LaunchAtLoginRegistrationStatus::enabled);
    }
    Expected<void, std::string> unregisterItem() override {
        ++unregisterCalls;
        return finish(LaunchAtLoginRegistrationStatus::notRegistered);
    }
    bool openSystemSettingsLoginItems() override { return ++openSettingsCalls, true; }

    LaunchAtLoginRegistrationStatus currentStatus = LaunchAtLoginRegistrationStatus::notRegistered;
    std::optional<std::string> nextFailure;
    int registerCalls = 0;
    int unregisterCalls = 0;
    int openSettingsCalls = 0;
    mutable int statusReads = 0;

private:
    Expected<void, std::string> finish(LaunchAtLoginRegistrationStatus after) {
        if (nextFailure) {
            auto message = std::move(*nextFailure);
            nextFailure.reset();
            return makeUnexpected(std::move(message));
        }
        currentStatus = after;
        return {};
    }
};

} // namespace tavlo
