#pragma once

#include <cstdint>

namespace tavlo {

// What the tray item and its menu follow: the first-run onboarding is still open, or done.
enum class AppPhase { settingUp, ready };

// Derived from the onboarding's completed version, never stored.
[[nodiscard]] constexpr AppPhase appPhase(std::int64_t onboardingCompletedVersion) {
    return onboardingCompletedVersion > 0 ? AppPhase::ready : AppPhase::settingUp;
}

} // namespace tavlo
