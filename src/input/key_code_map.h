#pragma once

#include "input/navigation_key.h"

#include <cstdint>
#include <optional>

namespace tavlo {

// A key code as the keyboard hook sees it: an X11 keycode.
using KeyCode = std::uint16_t;

// The keycodes of the named keys in the current keymap. The X11 layer resolves them from keysyms
// (Left, Right, Down, Up, Return, KP_Enter, Escape, Tab, BackSpace, Delete) whenever the keymap
// changes; the defaults are the evdev keycodes nearly every X server uses. A plain value; any thread.
struct KeyCodeMap {
    KeyCode leftArrow = 113;
    KeyCode rightArrow = 114;
    KeyCode downArrow = 116;
    KeyCode upArrow = 111;
    KeyCode enter = 36;      // Return
    KeyCode returnKey = 104; // KP_Enter
    KeyCode escape = 9;
    KeyCode tab = 23;
    KeyCode deleteKey = 22;     // BackSpace: deletes backwards
    KeyCode forwardDelete = 119; // Delete

    [[nodiscard]] constexpr KeyCode code(NavigationKey key) const {
        switch (key) {
        case NavigationKey::leftArrow: return leftArrow;
        case NavigationKey::rightArrow: return rightArrow;
        case NavigationKey::downArrow: return downArrow;
        case NavigationKey::upArrow: return upArrow;
        case NavigationKey::enter: return enter;
        case NavigationKey::returnKey: return returnKey;
        case NavigationKey::escape: return escape;
        }
        return escape;
    }

    // The navigation key a keycode stands for, or none. A keycode of 0 (unresolved) matches nothing.
    [[nodiscard]] constexpr std::optional<NavigationKey> navigationKey(KeyCode keyCode) const {
        if (keyCode == 0) {
            return std::nullopt;
        }
        for (const auto key : kAllNavigationKeys) {
            if (code(key) == keyCode) {
                return key;
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] constexpr bool isNavigationKeyCode(KeyCode keyCode) const {
        return navigationKey(keyCode).has_value();
    }

    friend constexpr bool operator==(const KeyCodeMap &, const KeyCodeMap &) = default;
};

} // namespace tavlo
