#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavlo {

// The frontmost application: its process, display name and bundle identifier (the desktop-file id or
// window class; see application_identity.h). Either string may be missing.
struct FocusedApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleIdentifier;
    friend bool operator==(const FocusedApplication &, const FocusedApplication &) = default;
};

} // namespace tavlo
