#pragma once

#include "support/desktop_harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char **environ;

namespace tavlo::e2e {

using PumpedQueue = PumpedMainQueue;
using Target = TargetProcess;

// Types as a user does: key events from the server's own keyboard device ("Xvfb keyboard"), which
// receivers cannot tell from a physical keyboard, never from the XTEST device.
class HardwareKeyboard {
public:
    HardwareKeyboard() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        int count = 0;
        XIDeviceInfo *info = XIQueryDevice(display_, XIAllDevices, &count);
        int id = 0;
        for (int i = 0; i < count; ++i) {
            if (info[i].use == XISlaveKeyboard && std::strstr(info[i].name, "XTEST") == nullptr) {
                id = info[i].deviceid;
                break;
            }
        }
        XIFreeDeviceInfo(info);
        device_ = id != 0 ? XOpenDevice(display_, static_cast<XID>(id)) : nullptr;
    }
    ~HardwareKeyboard() {
        if (device_ != nullptr) {
            XCloseDevice(display_, device_);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    HardwareKeyboard(const HardwareKeyboard &) = delete;
    HardwareKeyboard &operator=(const HardwareKeyboard &) = delete;

    [[nodiscard]] bool isAvailable() const { return device_ != nullptr; }
    // Whether the core keyboard shows the key down.
    [[nodiscard]] bool isDown(KeySym keysym) const {
        char keys[32];
        XQueryKeymap(display_, keys);
        const auto code = XKeysymToKeycode(display_, keysym);
        return (keys[code / 8] & (1 << (code % 8))) != 0;
    }

    void press(KeySym keysym, bool shift = false) {
        const auto code = XKeysymToKeycode(display_, keysym);
        const auto shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
        if (shift) {
            XTestFakeDeviceKeyEvent(display_, device_, shiftCode, True, nullptr, 0, CurrentTime);
        }
        XTestFakeDeviceKeyEvent(display_, device_, code, True, nullptr, 0, CurrentTime);
        XTestFakeDeviceKeyEvent(display_, device_, code, False, nullptr, 0, CurrentTime);
        if (shift) {
            XTestFakeDeviceKeyEvent(display_, device_, shiftCode, False, nullptr, 0, CurrentTime);
        }
        XSync(display_, False);
    }
    // One half of a key stroke, for keys that overlap (the next key pressed before this one is up).
    void down(KeySym keysym) { toggle(keysym, true); }
    void up(KeySym keysym) { toggle(keysym, false); }
    // A key with modifiers held (XK_Control_L, XK_Alt_L, ...).
    void chord(KeySym keysym, std::initializer_list<KeySym> modifiers) {
        for (const auto modifier : modifiers) {
            XTestFakeDeviceKeyEvent(display_, device_, XKeysymToKeycode(display_, modifier), True, nullptr, 0,
                                    CurrentTime);
        }
        const auto code = XKeysymToKeycode(display_, keysym);
        XTestFakeDeviceKeyEvent(display_, device_, code, True, nullptr, 0, CurrentTime);
        XTestFakeDeviceKeyEvent(display_, device_, code, False, nullptr, 0, CurrentTime);
        for (const auto modifier : modifiers) {
            XTestFakeDeviceKeyEvent(display_, device_, XKeysymToKeycode(display_, modifier), False, nullptr, 0,
                                    CurrentTime);
        }
        XSync(display_, False);
    }
    // Letters (capitals with Shift), digits, space and ":".
    // A quick typist's keys around Return: `trigger` typed `gap` apart, Return `gap` later, then
    // `after` `gap` apart. With `rollover` the first letter goes down before Return comes up.
    void typeAroundReturn(std::string_view trigger, std::chrono::milliseconds gap, bool rollover,
                          std::string_view after,
                          const std::function<void(std::chrono::milliseconds)> &wait) {
        const auto pause = [&] {
            if (gap > std::chrono::milliseconds{0}) {
                wait(gap);
            }
        };
        for (const char c : trigger) {
            type(std::string(1, c));
            pause();
        }
        const auto first = after.empty() ? 0 : static_cast<KeySym>(after.front());
        if (rollover && first != 0) {
            down(XK_Return);
            down(first);
            up(XK_Return);
            up(first);
        } else {
            press(XK_Return);
            if (first != 0) {
                pause();
                press(first);
            }
        }
        for (const char c : after.substr(after.empty() ? 0 : 1)) {
            pause();
            press(static_cast<KeySym>(c));
        }
    }

    void type(std::string_view text) {
        for (const char c : text) {
            if (c == ':') {
                press(XK_semicolon, true);
            } else if (c >= 'A' && c <= 'Z') {
                press(static_cast<KeySym>(c - 'A' + 'a'), true);
            } else {
                press(static_cast<KeySym>(static_cast<unsigned char>(c)));
            }
        }
    }

private:
    void toggle(KeySym keysym, bool pressed) {
        XTestFakeDeviceKeyEvent(display_, device_, XKeysymToKeycode(display_, keysym),
                                pressed ? True : False, nullptr, 0, CurrentTime);
        XSync(display_, False);
    }

    Display *display_;
    XDevice *device_ = nullptr;
};

// Every key down on a keyboard device now, as "device name: keycode": each slave keyboard (the
// user's and the XTEST one, where a key pressed through XTEST stays down until XTEST releases it)
// and the core keyboard. Empty when none is down.
inline std::vector<std::string> keysDownOnEveryKeyboard() {
    std::vector<std::string> down;
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return {"no display"};
    }
    const auto addKeys = [&](const std::string &name, const char *bits, int count) {
        for (int code = 0; code < count && code < 256; ++code) {
            if (bits[code / 8] & (1 << (code % 8))) {
                down.push_back(name + ": " + std::to_string(code));
            }
        }
    };
    int count = 0;
    XIDeviceInfo *info = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (info[i].use != XISlaveKeyboard) {
            continue;
        }
        XDevice *device = XOpenDevice(display, static_cast<XID>(info[i].deviceid));
        if (device == nullptr) {
            continue;
        }
        if (XDeviceState *state = XQueryDeviceState(display, device)) {
            auto *cls = state->data;
            for (int c = 0; c < state->num_classes; ++c) {
                if (cls->c_class == KeyClass) {
                    const auto *keys = reinterpret_cast<XKeyState *>(cls);
                    addKeys(info[i].name, keys->keys, keys->num_keys);
                }
                cls = reinterpret_cast<XInputClass *>(reinterpret_cast<char *>(cls) + cls->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(display, device);
    }
    XIFreeDeviceInfo(info);
    char core[32] = {};
    XQueryKeymap(display, core);
    addKeys("core keyboard", core, 256);
    XCloseDisplay(display);
    return down;
}

// Whether another program may grab `keysym` with `modifiers` on the root window now: false while a
// client holds that grab (the server refuses it with BadAccess). The probe lets it go at once.
inline bool anotherProgramCanGrabKey(KeySym keysym, unsigned int modifiers) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    static Display *probe = nullptr;
    static bool refused = false;
    probe = display;
    refused = false;
    const auto previous = XSetErrorHandler([](Display *from, XErrorEvent *error) {
        refused = refused || (from == probe && error->error_code == BadAccess);
        return 0;
    });
    const auto code = XKeysymToKeycode(display, keysym);
    const Window root = DefaultRootWindow(display);
    XGrabKey(display, code, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XUngrabKey(display, code, modifiers, root);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return !refused;
}

// A plain window of the test's own, another application for the user to click into: it records the
// characters it receives.
class TypingWindow {
public:
    // At `x`, `y` on the screen (a position the user asked for, which the window manager keeps).
    TypingWindow(int x, int y) : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, 300, 200, 0, 0,
                                      WhitePixel(display_, DefaultScreen(display_)));
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = 300;
        hints.height = 200;
        XSetWMNormalHints(display_, window_, &hints);
        XStoreName(display_, window_, "Another application");
        XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~TypingWindow() {
        if (display_ != nullptr) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }
    TypingWindow(const TypingWindow &) = delete;
    TypingWindow &operator=(const TypingWindow &) = delete;

    [[nodiscard]] bool isShown() {
        read();
        return mapped_;
    }
    // A click of the first button in the middle of the window.
    void click() {
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 150, 100, &x, &y,
                              &child);
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }
    [[nodiscard]] bool hasFocus() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus == window_;
    }
    // What it received so far.
    [[nodiscard]] const std::string &typed() {
        read();
        return typed_;
    }

private:
    void read() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify) {
                mapped_ = true;
            } else if (event.type == KeyPress) {
                char text[8] = {};
                KeySym sym = 0;
                const int count = XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
                typed_.append(text, static_cast<std::size_t>(std::max(count, 0)));
            }
        }
    }

    Display *display_;
    Window window_ = 0;
    bool mapped_ = false;
    std::string typed_;
};

// After an insertion the user types on: `more` ("ab" and a capital) reaches the field right after
// what it shows (`shown`, read back through `read`), and afterwards no key of any keyboard device
// is down. `waitUntil` pumps the test's events while it waits.
inline std::string typeOnAfterInsertion(
    HardwareKeyboard &keyboard, const std::string &shown,
    const std::function<std::optional<std::string>()> &read,
    const std::function<bool(const std::function<bool()> &, std::chrono::milliseconds)> &waitUntil,
    std::string_view more = " aB") {
    keyboard.type(more);
    const auto expected = shown + std::string(more);
    std::string failure;
    if (!waitUntil([&] { return read() == expected; }, std::chrono::seconds{5})) {
        failure = "typed on: \"" + read().value_or("(unreadable)") + "\", not \"" + expected + "\"";
    }
    std::vector<std::string> down;
    if (!waitUntil(
            [&] {
                down = keysDownOnEveryKeyboard();
                return down.empty();
            },
            std::chrono::seconds{2})) {
        failure += failure.empty() ? "" : "; ";
        failure += "keys left down:";
        for (const auto &key : down) {
            failure += " [" + key + "]";
        }
    }
    return failure;
}

} // namespace tavlo::e2e
