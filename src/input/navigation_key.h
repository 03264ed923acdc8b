#pragma once

#include "input/modifier_flags.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavlo {

// The keys that drive the picker while it is open. `enter` is the main Return key and `returnKey` the
// keypad Enter: the names do not follow the key labels. Which X11 keycode carries each key depends on
// the keymap and is resolved at run time (KeyCodeMap).
enum class NavigationKey : std::uint8_t {
    leftArrow,
    rightArrow,
    downArrow,
    upArrow,
    enter,
    returnKey,
    escape,
};

inline constexpr std::array kAllNavigationKeys{
    NavigationKey::leftArrow, NavigationKey::rightArrow, NavigationKey::downArrow,
    NavigationKey::upArrow,   NavigationKey::enter,      NavigationKey::returnKey,
    NavigationKey::escape,
};

[[nodiscard]] constexpr std::string_view rawValue(NavigationKey key) {
    switch (key) {
    case NavigationKey::leftArrow: return "leftArrow";
    case NavigationKey::rightArrow: return "rightArrow";
    case NavigationKey::downArrow: return "downArrow";
    case NavigationKey::upArrow: return "upArrow";
    case NavigationKey::enter: return "enter";
    case NavigationKey::returnKey: return "returnKey";
    case NavigationKey::escape: return "escape";
    }
    return "escape";
}

[[nodiscard]] constexpr bool isConfirmKey(NavigationKey key) {
    return key == NavigationKey::enter || key == NavigationKey::returnKey;
}

[[nodiscard]] constexpr bool isArrowKey(NavigationKey key) {
    return key == NavigationKey::leftArrow || key == NavigationKey::rightArrow ||
           key == NavigationKey::downArrow || key == NavigationKey::upArrow;
}

// A confirm key with Shift held inserts and keeps the picker open.
[[nodiscard]] constexpr bool isShiftConfirm(NavigationKey key, ModifierFlags flags) {
    return isConfirmKey(key) && hasModifier(flags, kShiftModifier);
}

} // namespace tavlo
