#pragma once

#include <string_view>

namespace tavlo {

class UserDefaults;

inline constexpr std::string_view kShowMenuBarItemKey = "showMenuBarItem";
inline constexpr std::string_view kOnboardingCompletedVersionKey = "onboardingCompletedVersion";

// Whether the tray icon is shown: always until the first-run onboarding has been completed once (so
// the program can always be reached while it is being set up), afterwards as "showMenuBarItem"
// says, true when absent. Only read: a tray that drops the icon never changes the preference. Main
// thread.
[[nodiscard]] bool isMenuBarItemInserted(const UserDefaults &defaults);

} // namespace tavlo
