#pragma once

#include "foundation/expected.h"

#include <string>

namespace tavlo {

enum class LaunchAtLoginRegistrationStatus { enabled, requiresApproval, notRegistered, unavailable };

// Starting the program when the user logs in. Main thread; the calls are synchronous.
class LaunchAtLoginServicing {
public:
    virtual ~LaunchAtLoginServicing() = default;
    [[nodiscard]] virtual LaunchAtLoginRegistrationStatus status() const = 0;
    // `register` is a C++ keyword, hence the suffix on both verbs. The error is a message for the
    // user.
    [[nodiscard]] virtual Expected<void, std::string> registerItem() = 0;
    [[nodiscard]] virtual Expected<void, std::string> unregisterItem() = 0;
    // Opens the desktop's settings for programs started at login; false when there is none.
    virtual bool openSystemSettingsLoginItems() = 0;
};

} // namespace tavlo
