#pragma once

#include "input/keyboard_grab_tracker.h"

struct _XDisplay;
union _XEvent;

namespace tavlo::x11 {

// Tells the keyboard hook whether a key went to another client's active keyboard grab. It listens,
// on the hook's own Display, to the focus events of the window that has the X input focus (a
// selection of ours on that window: the application pays nothing for it) and follows the focus
// from window to window. A grab that begins or ends shows there as a focus change of mode grab or
// ungrab; whose grab it is, a keyboard grab request at a time still to come tells without grabbing
// anything: the server answers "already grabbed" when another client holds the keyboard and
// "invalid time" otherwise, and sends no focus event either way. A grab on the very window that
// has the focus shows it nothing: the hook tells of a key its own grab should have taken
// (`ownGrabPassedOver`). The hook selects the root window's focus events (the root's mask is the
// hook's): they tell when the focus comes from no window or from one that went away.
// The hook's thread only.
class KeyboardGrabWatcher {
public:
    explicit KeyboardGrabWatcher(_XDisplay *display);
    ~KeyboardGrabWatcher();
    KeyboardGrabWatcher(const KeyboardGrabWatcher &) = delete;
    KeyboardGrabWatcher &operator=(const KeyboardGrabWatcher &) = delete;

    // A FocusIn or FocusOut event (the hook selects them nowhere else).
    void handle(const _XEvent &event);
    // One of our own grabs took a key.
    void ownGrabTookKey() { tracker_.ownGrabTookKey(); }
    // The connection is gone: nothing to deselect.
    void forget() { watched_ = 0; }
    // A key pressed at `keyTime` that a grab of ours should have taken did not come through it:
    // whether another client's grab took it.
    [[nodiscard]] bool ownGrabPassedOver(unsigned long keyTime);
    // A key pressed at the server time `keyTime`: whether another client's grab takes it.
    [[nodiscard]] bool keyGoesToOtherClient(unsigned long keyTime);

private:
    void followFocus();
    [[nodiscard]] bool otherClientHoldsKeyboard(unsigned long keyTime) const;

    _XDisplay *display_;
    unsigned long watched_ = 0; // the focus window selected on; 0: none
    KeyboardGrabTracker tracker_;
};

} // namespace tavlo::x11
