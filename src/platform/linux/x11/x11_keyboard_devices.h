#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

#include <set>
#include <vector>

namespace tavlo::x11 {

// The slave keyboards, opened through XInput, also those a grab of their own has floated: those
// that are not XTEST devices tell what the user really holds; the XTEST ones hold the keys pressed
// through XTEST, ours among them. The core keyboard mixes both (and, behind a grab, keys still on
// their way).
struct SlaveKeyboards {
    std::vector<XDevice *> physical;
    std::vector<XDevice *> xtest;
};
[[nodiscard]] SlaveKeyboards openSlaveKeyboards(Display *display);
void closeSlaveKeyboards(Display *display, SlaveKeyboards &keyboards);

// The keys the devices have down now.
[[nodiscard]] std::set<::KeyCode> keysDownOn(Display *display, const std::vector<XDevice *> &devices);
// The keys the core keyboard has down now.
[[nodiscard]] std::set<::KeyCode> keysDownOnCoreKeyboard(Display *display);
// The keys bound to a modifier, but those of the modifiers in `skipped` (a mask of core modifiers).
[[nodiscard]] std::set<::KeyCode> modifierKeys(Display *display, unsigned int skipped = 0);

} // namespace tavlo::x11
