#pragma once

#include <cstdint>

namespace tavlo {

// Modifier bits of a key event as the logic sees them. The X11 layer maps Shift to Shift, Ctrl to
// Command, Alt to Option and Super to Control, so shortcuts keep one meaning across the program.
using ModifierFlags = std::uint64_t;

inline constexpr ModifierFlags kShiftModifier = 0x20000;
inline constexpr ModifierFlags kControlModifier = 0x40000;
inline constexpr ModifierFlags kOptionModifier = 0x80000;
inline constexpr ModifierFlags kCommandModifier = 0x100000;
// The four modifiers that decide a shortcut; Caps Lock and NumLock never count.
inline constexpr ModifierFlags kShortcutModifierMask =
    kShiftModifier | kControlModifier | kOptionModifier | kCommandModifier;

// Command set, Shift, Control and Option clear.
[[nodiscard]] constexpr bool isCommandAlone(ModifierFlags flags) {
    return (flags & kShortcutModifierMask) == kCommandModifier;
}

[[nodiscard]] constexpr bool hasModifier(ModifierFlags flags, ModifierFlags modifier) {
    return (flags & modifier) != 0;
}

} // namespace tavlo
