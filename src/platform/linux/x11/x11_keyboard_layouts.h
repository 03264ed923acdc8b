#pragma once

#include "input/command_shortcut_keys.h"

namespace tavlo::x11 {

// Reads the keymap of the display's core keyboard: what each keycode types on its first level in the
// active layout and in the first layout that types ASCII letters, and the keycodes of the named keys.
// Without a display the answer is empty, which keeps every fallback code. Opens a connection of its
// own; any thread.
[[nodiscard]] CommandShortcutKeys::Layouts readCommandShortcutLayouts();

} // namespace tavlo::x11
