#pragma once

#include "input/command_shortcut_keys.h"
#include "search/keyboard_proximity.h"

#include <memory>

namespace tavlo::x11 {

// Reads the keymap of the display's core keyboard: what each keycode types on its first level in the
// active layout and in the first layout that types ASCII letters, and the keycodes of the named keys.
// Without a display the answer is empty, which keeps every fallback code. Opens a connection of its
// own; any thread.
[[nodiscard]] CommandShortcutKeys::Layouts readCommandShortcutLayouts();

// What the keys of the main block type without modifiers in the active layout, placed by position, and
// the layout's name as the model's identifier ("unknown" when it has none). Without a display, the
// model with no positions ("unavailable").
[[nodiscard]] std::shared_ptr<const KeyboardProximity> readTypingKeyboardLayout();

} // namespace tavlo::x11
