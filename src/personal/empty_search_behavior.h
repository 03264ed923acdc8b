#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "foundation/user_defaults.h"

namespace tavlo {

// What the picker offers while the query after the trigger character is still empty. Stored by raw
// value under "emptySearchBehavior". Header-only on purpose: the search-result model names it as
// the source of empty-query results and must not link the picker for that.
enum class EmptySearchBehavior { favorites, frequentlyUsed, popular, hidePicker };

inline constexpr std::string_view kEmptySearchBehaviorKey = "emptySearchBehavior";

inline constexpr std::array kAllEmptySearchBehaviors{
    EmptySearchBehavior::favorites, EmptySearchBehavior::frequentlyUsed,
    EmptySearchBehavior::popular, EmptySearchBehavior::hidePicker};

[[nodiscard]] constexpr std::string_view rawValue(EmptySearchBehavior behavior) {
    switch (behavior) {
    case EmptySearchBehavior::favorites:
        return "favorites";
    case EmptySearchBehavior::frequentlyUsed:
        return "frequentlyUsed";
    case EmptySearchBehavior::popular:
        return "popular";
    case EmptySearchBehavior::hidePicker:
        return "hidePicker";
    }
    return "favorites";
}

// Exact, case-sensitive match of a stored string; anything else is no behaviour.
[[nodiscard]] constexpr std::optional<EmptySearchBehavior>
parseEmptySearchBehavior(std::string_view raw) {
    for (const auto behavior : kAllEmptySearchBehaviors) {
        if (rawValue(behavior) == raw) {
            return behavior;
        }
    }
    return std::nullopt;
}

// The user's current choice, read afresh at every call so a change in the settings applies at once.
// A missing, non-text or unknown value reads as `favorites`.
[[nodiscard]] inline EmptySearchBehavior storedEmptySearchBehavior(const UserDefaults &defaults) {
    const auto stored = defaults.string(kEmptySearchBehaviorKey);
    if (!stored) {
        return EmptySearchBehavior::favorites;
    }
    return parseEmptySearchBehavior(*stored).value_or(EmptySearchBehavior::favorites);
}

} // namespace tavlo
