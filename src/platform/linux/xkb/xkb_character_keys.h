#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "input/key_code_map.h"

struct xkb_keymap;

namespace tavlo::x11 {

// A key and a set of the X11 core modifiers (Shift, AltGr's Mod5...) that choose one of its levels.
struct KeyLevelChord {
    KeyCode keyCode = 0;
    unsigned int modifiers = 0; // core modifier masks: ShiftMask is 1, Mod5Mask 0x80
    friend auto operator<=>(const KeyLevelChord &, const KeyLevelChord &) = default;
};

// Every key that types `character` in `layout` of `keymap`, each with every set of modifiers that
// chooses the level it sits on: what passive grabs need to catch that character as it is typed,
// whichever key and level the layout puts it on. The sets leave out `lockModifiers` (Caps Lock,
// NumLock), as a grab is asked for with and without them anyway: where one of them chooses the
// level (NumLock on the keypad), the grab without it catches it, and the same key without the lock
// too. Empty for an empty character or one the layout does not type. Any thread.
[[nodiscard]] std::set<KeyLevelChord> keysTypingCharacter(xkb_keymap *keymap, std::uint32_t layout,
                                                          std::string_view character,
                                                          unsigned int lockModifiers);

// The text `count` keysyms type, joined, without the control-character transformation.
[[nodiscard]] std::string keysymsText(const std::uint32_t *syms, int count);

} // namespace tavlo::x11
