/*
 * Tests on a short-lived connection of its own whether the server offers the extensions the
 * keyboard hook needs, and answers false when no display opens.
 */
#include "platform/linux/x11/x11_keyboard_access_probe.h"

#include "platform/linux/x11/x11_error_trap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace tavlo::x11 {

bool probeKeyboardHookAccess() {
    installErrorHandlers();
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    bool allowed = false;
    {
        // Scoped so the trap erases its record before XCloseDisplay frees the display that is its
        // key.
        const ErrorTrap trap(display);
        int opcode = 0, event = 0, error = 0;
        int major = 2, minor = 2;
        // The version goes in as the client's and comes back as the one to use: 2.0 fails, 2.2
        // passes.
        const bool hasXInput = XQueryExtension(display, "XInputExtension", &opcode, &event, &error) &&
                               XIQueryVersion(display, &major, &minor) == Success &&
                               (major > 2 || (major == 2 && minor >= 2));
        int testEvent = 0, testError = 0, testMajor = 0, testMinor = 0;
        const bool hasXTest = XTestQueryExtension(display, &testEvent, &testError, &testMajor, &testMinor);
        allowed = hasXInput && hasXTest && !trap.connectionLost();
    }
    XCloseDisplay(display);
    return allowed;
}

} // namespace tavlo::x11
