#pragma once

namespace tavlo::x11 {

// Whether the keyboard hook can be set up: the display answers and offers XInput 2.2 (raw key events)
// and XTEST (our own typing). Opens and closes a connection of its own; any thread.
[[nodiscard]] bool probeKeyboardHookAccess();

} // namespace tavlo::x11
