#include "platform/linux/x11/x11_keyboard_grab_watcher.h"

#include <X11/Xlib.h>

namespace tavlo::x11 {
namespace {

// A grab request stamped this far after a key's time is always later than the server's clock
// (which the key's time trails by far less), and no more than half the clock's range ahead, where
// the server would read it as a time long past.
constexpr unsigned long kAheadOfServerMs = 1UL << 30;

} // namespace

KeyboardGrabWatcher::KeyboardGrabWatcher(Display *display) : display_(display) { followFocus(); }

KeyboardGrabWatcher::~KeyboardGrabWatcher() {
    if (watched_ != 0) {
        // A window gone meanwhile answers BadWindow, which the display's error trap takes.
        XSelectInput(display_, watched_, NoEventMask);
    }
}

void KeyboardGrabWatcher::handle(const XEvent &event) {
    const auto &focus = event.xfocus;
    if (event.type != FocusIn && event.type != FocusOut) {
        return;
    }
    if (focus.window == DefaultRootWindow(display_)) {
        // The focus came from, or went to, no window, the pointer's or the root: where there was
        // no window to follow, or the one followed went away.
        if ((focus.mode == NotifyNormal || focus.mode == NotifyWhileGrabbed) &&
            focus.detail != NotifyPointer) {
            followFocus();
        }
        return;
    }
    if (focus.window != watched_) {
        return;
    }
    if (focus.mode == NotifyGrab) {
        if (event.type == FocusOut) {
            tracker_.grabBegan();
        }
        return;
    }
    if (focus.mode == NotifyUngrab) {
        if (event.type == FocusIn) {
            tracker_.grabEnded();
        }
        return;
    }
    if (event.type == FocusOut && focus.detail != NotifyPointer) {
        followFocus(); // the focus moved on (also while a grab lasts): its next window tells on
    }
}

bool KeyboardGrabWatcher::keyGoesToOtherClient(unsigned long keyTime) {
    return tracker_.keyGoesToOtherClient([&] { return otherClientHoldsKeyboard(keyTime); });
}

bool KeyboardGrabWatcher::ownGrabPassedOver(unsigned long keyTime) {
    return tracker_.ownGrabPassedOver([&] { return otherClientHoldsKeyboard(keyTime); });
}

void KeyboardGrabWatcher::followFocus() {
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    const Window root = DefaultRootWindow(display_);
    if (focus == PointerRoot || focus == root) {
        focus = 0;
    }
    if (focus == watched_) {
        return;
    }
    if (watched_ != 0) {
        XSelectInput(display_, watched_, NoEventMask);
    }
    watched_ = focus;
    if (watched_ != 0) {
        // The selection is this connection's own: the window's owner keeps its mask.
        XSelectInput(display_, watched_, FocusChangeMask);
    }
    XFlush(display_);
}

bool KeyboardGrabWatcher::otherClientHoldsKeyboard(unsigned long keyTime) const {
    const auto future = static_cast<Time>((keyTime + kAheadOfServerMs) & 0xFFFFFFFFUL);
    const int status = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                     GrabModeAsync, future);
    if (status == GrabSuccess) {
        XUngrabKeyboard(display_, CurrentTime); // a server that took the time after all
        XFlush(display_);
    }
    return status == AlreadyGrabbed || status == GrabFrozen;
}

} // namespace tavlo::x11
