#pragma once

#include "input/event_tap_host.h"
#include "input/synthetic_key_ledger.h"

#include <functional>
#include <memory>

namespace tavlo {

// The X11 keyboard hook: a Display of its own on the hook's thread, never the toolkit's connection.
// XInput2 raw key events on the root window show every key of every application; an xkbcommon state
// fed by them (and corrected by XKB state events) gives the characters and modifiers that raw
// events lack. Keys the picker may swallow are grabbed on the root window in synchronous mode, so
// each one is decided as it arrives: kept, or replayed to the application. The keys that type the
// trigger character are found in the hook's keymap (each at the level that types it, with Shift or
// AltGr) and found again after a change of keymap or layout. A grabbed key is reported once, with
// its twin's decision; every other key as already the application's. While the screen saver or
// locker is on, no key is observed at all. A grab another client holds is reported once and that
// key stays unswallowed; a lost connection is reported as a disabled hook. Keys still frozen when
// the hook stops are replayed to the application. A key that another client's grab of the keyboard
// takes (a password prompt, a menu) is reported as that client's (`x11::KeyboardGrabWatcher`).
class X11KeyboardHookBackend final : public EventTapBackend {
public:
    struct Callbacks {
        // Hook thread: the keymap or the active layout changed.
        std::function<void()> keyboardLayoutChanged;
        // Asks the hook, through its wake, to read every key the server has handled so far before a
        // BackSpace is posted; null: nobody asks.
        SyntheticKeyLedger *ledger;
    };

    explicit X11KeyboardHookBackend(Callbacks callbacks = {});
    [[nodiscard]] std::unique_ptr<Tap> create() override;

private:
    Callbacks callbacks_;
};

// The keyboard hook on its worker thread.
[[nodiscard]] std::unique_ptr<EventTapHost> makeSystemEventTapHost(X11KeyboardHookBackend::Callbacks callbacks = {});

} // namespace tavlo
