#include "platform/linux/x11/x11_keyboard_hook.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "input/held_key_replay.h"
#include "platform/linux/x11/x11_error_trap.h"
#include "platform/linux/x11/x11_event_loop.h"
#include "platform/linux/x11/x11_keyboard_devices.h"
#include "platform/linux/x11/x11_keyboard_grab_watcher.h"
#include "platform/linux/x11/x11_window_properties.h"
#include "platform/linux/xkb/xkb_character_keys.h"

namespace tavlo {
namespace {

constexpr ModifierFlags kCapsLockFlag = 0x10000;

// The root window's events the hook always wants: its focus changes, for the grab watcher.
constexpr long kRootEventMask = FocusChangeMask;

// The core modifiers beyond the four shortcut ones and the locks that may choose a key's level
// (Mod5 for AltGr, Mod3 for a fifth level's shift): a grab of a key that types the trigger
// character may need them. SwallowedKey carries them above the logic's bits; they never leave the
// hook but in the report of a refused grab.
constexpr unsigned int kLevelCoreModifiers = Mod2Mask | Mod3Mask | Mod5Mask;
constexpr int kLevelModifierShift = 32;

[[nodiscard]] ModifierFlags levelModifierFlags(unsigned int state) {
    return ModifierFlags{state & kLevelCoreModifiers} << kLevelModifierShift;
}

// Logic modifier bits -> core X modifier masks (Ctrl stands for Command, Alt for Option, Super for
// Control).
[[nodiscard]] unsigned int xModifiers(ModifierFlags flags) {
    unsigned int mask = 0;
    if (flags & kShiftModifier)
        mask |= ShiftMask;
    if (flags & kCommandModifier)
        mask |= ControlMask;
    if (flags & kOptionModifier)
        mask |= Mod1Mask;
    if (flags & kControlModifier)
        mask |= Mod4Mask;
    return mask | (static_cast<unsigned int>(flags >> kLevelModifierShift) & kLevelCoreModifiers);
}

[[nodiscard]] ModifierFlags flagsFromCoreState(unsigned int state) {
    ModifierFlags flags = 0;
    if (state & ShiftMask)
        flags |= kShiftModifier;
    if (state & ControlMask)
        flags |= kCommandModifier;
    if (state & Mod1Mask)
        flags |= kOptionModifier;
    if (state & Mod4Mask)
        flags |= kControlModifier;
    if (state & LockMask)
        flags |= kCapsLockFlag;
    return flags;
}

class X11KeyboardHook final : public EventTapBackend::Tap {
public:
    X11KeyboardHook(Display *display, int xiOpcode, int xkbEventBase, int screenSaverEventBase,
                    X11KeyboardHookBackend::Callbacks callbacks)
        : display_(display), xiOpcode_(xiOpcode), xkbEventBase_(xkbEventBase),
          screenSaverEventBase_(screenSaverEventBase), callbacks_(std::move(callbacks)),
          loop_(display), errors_(loop_.errors()) {
        root_ = DefaultRootWindow(display_);
        activeWindowAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        numLockMask_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
        readDevices();
        auto slaves = x11::openSlaveKeyboards(display_);
        for (const auto code : x11::keysDownOn(display_, slaves.xtest)) {
            xtestDown_.insert(code);
        }
        x11::closeSlaveKeyboards(display_, slaves);
        loadKeymap();
        XSelectInput(display_, root_, kRootEventMask);
        grabWatcher_ = std::make_unique<x11::KeyboardGrabWatcher>(display_);
    }

    ~X11KeyboardHook() override {
        if (keyboardHeld_) {
            releaseKeyboardHold();
        }
        stopHolding();
        watchFocusDuringHold();
        replayQueuedGrabbedKeys();
        applyGrabs({});
        if (state_)
            xkb_state_unref(state_);
        if (keymap_)
            xkb_keymap_unref(keymap_);
        if (context_)
            xkb_context_unref(context_);
        if (xcb_)
            xcb_disconnect(xcb_);
        if (!errors_.connectionLost()) {
            grabWatcher_.reset();
            XCloseDisplay(display_);
        } else {
            grabWatcher_->forget(); // nothing to undo on a connection that is gone
        }
    }

    void stop() override { loop_.stop(); }

    void setSwallowedKeys(std::set<SwallowedKey> keys, std::string triggerCharacter) override {
        std::set<SwallowedKey> ahead;
        {
            const std::lock_guard lock(mutex_);
            wantedKeys_ = std::move(keys);
            wantedTriggerCharacter_ = std::move(triggerCharacter);
            grabsDirty_ = true;
            if (std::this_thread::get_id() == hookThread_) {
                ahead = wantedKeys_;
            }
        }
        // Asked on the hook's own thread, while it handles the key that starts a trigger: the new
        // grabs go out at once, before that key's handling goes on, as the keys typed right behind
        // it are on their way. They are confirmed, and a refusal told apart, once it is handled.
        if (!ahead.empty()) {
            sendGrabsAhead(ahead);
        }
        loop_.wake();
    }

    void setCapturePaused(bool paused) override {
        externalPause_ = paused;
        loop_.wake();
    }

    void run(const std::function<EventDisposition(const TapEvent &)> &dispatch) override {
        dispatch_ = &dispatch;
        {
            const std::lock_guard lock(mutex_);
            hookThread_ = std::this_thread::get_id();
        }
        screenSaverActive_ = queryScreenSaverActive();
        if (callbacks_.ledger != nullptr) {
            callbacks_.ledger->setHookWake([this] { loop_.wake(); });
        }
        const auto outcome = loop_.run([this](XEvent &event) { handleThenSyncGrabs(event); },
                                       [this] {
                                           updatePause();
                                           syncGrabs();
                                           replayHandedBackKeys();
                                           syncHold();
                                           watchFocusDuringHold();
                                           catchUpWithServer();
                                       },
                                       [this] { return millisecondsUntilHoldEnds(); });
        if (callbacks_.ledger != nullptr) {
            callbacks_.ledger->setHookWake({});
        }
        if (outcome == x11::EventLoop::Outcome::connectionLost) {
            TapEvent lost;
            lost.type = TapEventType::tapDisabled;
            lost.disabledReason = "connection lost";
            dispatch(lost);
        } else {
            flushHeldPress();
            if (keyboardHeld_) {
                releaseKeyboardHold();
            }
            stopHolding();
            watchFocusDuringHold();
        }
        dispatch_ = nullptr;
    }

private:
    // A round trip puts every event the server generated before it in the queue; handling them
    // before reporting tells the synthesiser about each key the user pressed until then.
    void catchUpWithServer() {
        if (callbacks_.ledger == nullptr) {
            return;
        }
        const auto requested = callbacks_.ledger->catchUpRequested();
        if (requested <= caughtUp_) {
            return;
        }
        XSync(display_, False);
        while (!errors_.connectionLost() && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
        caughtUp_ = requested;
        callbacks_.ledger->hookCaughtUp(requested);
    }

    void readDevices() {
        int count = 0;
        XIDeviceInfo *info = XIQueryDevice(display_, XIAllDevices, &count);
        syntheticDevices_.clear();
        for (int i = 0; i < count; ++i) {
            // Every XTEST client's keys come from the "... XTEST keyboard" slave device.
            if (info[i].use == XISlaveKeyboard && std::strstr(info[i].name, "XTEST") != nullptr) {
                syntheticDevices_.insert(info[i].deviceid);
            }
        }
        XIFreeDeviceInfo(info);
    }

    void loadKeymap() {
        if (!context_) {
            context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        }
        if (!xcb_) {
            xcb_ = xcb_connect(DisplayString(display_), nullptr);
            if (xcb_connection_has_error(xcb_) == 0) {
                xkb_x11_setup_xkb_extension(
                    xcb_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
            }
        }
        if (xcb_connection_has_error(xcb_) != 0 || context_ == nullptr) {
            return;
        }
        const auto device = xkb_x11_get_core_keyboard_device_id(xcb_);
        auto *keymap =
            xkb_x11_keymap_new_from_device(context_, xcb_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap == nullptr) {
            return;
        }
        auto *state = xkb_x11_state_new_from_device(keymap, xcb_, device);
        if (state == nullptr) {
            xkb_keymap_unref(keymap);
            return;
        }
        if (state_)
            xkb_state_unref(state_);
        if (keymap_)
            xkb_keymap_unref(keymap_);
        keymap_ = keymap;
        state_ = state;
        flags_ = currentFlags();
        triggerKeys_.reset();
        markGrabsDirty();
    }

    void markGrabsDirty() {
        const std::lock_guard lock(mutex_);
        grabsDirty_ = true;
    }

    // The modifiers a grab must name to take a key pressed with these core modifiers: the shortcut
    // modifiers and those that choose a level, not the locks.
    [[nodiscard]] ModifierFlags grabFlagsOf(unsigned int state) const {
        const auto core = state & ~(LockMask | numLockMask_);
        return (flagsFromCoreState(core) & kShortcutModifierMask) | levelModifierFlags(core);
    }
    // Those of a key pressed now.
    [[nodiscard]] ModifierFlags grabFlags() const {
        return state_ ? grabFlagsOf(xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE)) : 0;
    }

    // The keys (at their levels) that type `character` in the keymap and the layout in use, found
    // again after any change of either.
    const std::set<SwallowedKey> &keysTyping(const std::string &character) {
        const auto layout =
            state_ ? xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
        if (!triggerKeys_ || triggerKeys_->character != character ||
            triggerKeys_->layout != layout) {
            TriggerKeys found{character, layout, {}};
            for (const auto &chord :
                 x11::keysTypingCharacter(keymap_, layout, character, LockMask | numLockMask_)) {
                found.keys.insert(
                    {chord.keyCode, (flagsFromCoreState(chord.modifiers) & kShortcutModifierMask) |
                                        levelModifierFlags(chord.modifiers)});
            }
            triggerKeys_ = std::move(found);
        }
        return triggerKeys_->keys;
    }

    [[nodiscard]] ModifierFlags currentFlags() const {
        if (!state_) {
            return 0;
        }
        const auto active = [this](const char *name) {
            return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
        };
        ModifierFlags flags = 0;
        if (active(XKB_MOD_NAME_SHIFT))
            flags |= kShiftModifier;
        if (active(XKB_MOD_NAME_CTRL))
            flags |= kCommandModifier;
        if (active(XKB_MOD_NAME_ALT))
            flags |= kOptionModifier;
        if (active(XKB_MOD_NAME_LOGO))
            flags |= kControlModifier;
        if (active(XKB_MOD_NAME_CAPS))
            flags |= kCapsLockFlag;
        return flags;
    }

    // Compose and the dead keys type nothing themselves but make one character of the keys after
    // them; on a key that does not repeat (Compose on the right Alt) they are still no modifier.
    [[nodiscard]] bool composes(xkb_keycode_t keycode) const {
        const auto sym = state_ ? xkb_state_key_get_one_sym(state_, keycode) : XKB_KEY_NoSymbol;
        return sym == XKB_KEY_Multi_key || (sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek);
    }

    // What the key types with the current modifiers, without the control-character transformation.
    [[nodiscard]] std::string characters(xkb_keycode_t keycode) const {
        if (!state_) {
            return {};
        }
        const xkb_keysym_t *syms = nullptr;
        const int count = xkb_state_key_get_syms(state_, keycode, &syms);
        return x11::keysymsText(syms, count);
    }

    [[nodiscard]] bool queryScreenSaverActive() const {
        if (screenSaverEventBase_ < 0) {
            return false;
        }
        XScreenSaverInfo *info = XScreenSaverAllocInfo();
        bool active = false;
        if (info != nullptr && XScreenSaverQueryInfo(display_, root_, info) != 0) {
            active = info->state == ScreenSaverOn;
        }
        if (info != nullptr) {
            XFree(info);
        }
        return active;
    }

    // Paused while the screen saver runs or the desktop's lock service says the session is locked.
    void updatePause() {
        const bool paused = screenSaverActive_ || externalPause_.load();
        if (paused == capturePaused_) {
            return;
        }
        capturePaused_ = paused;
        if (paused) {
            // Nothing typed while the screen is locked may be observed, and nothing may be
            // swallowed.
            applyGrabs({});
            TapEvent paused;
            paused.type = TapEventType::capturePaused;
            (*dispatch_)(paused);
        } else {
            const std::lock_guard lock(mutex_);
            grabsDirty_ = true;
        }
    }

    // A key may start or end a trigger, which changes the grabs: they are set before the next
    // event is read, so a Return right behind the trigger finds its grab in place.
    void handleThenSyncGrabs(XEvent &event) {
        handle(event);
        syncGrabs();
        watchFocusDuringHold();
    }

    void handle(XEvent &event) {
        if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_) {
            if (XGetEventData(display_, &event.xcookie)) {
                handleRawEvent(event.xcookie);
                XFreeEventData(display_, &event.xcookie);
            }
            return;
        }
        if (event.type == KeyPress) {
            handleGrabbedPress(event.xkey);
            return;
        }
        if (event.type == KeyRelease) {
            handleReleaseDuringGrab(event.xkey);
            return;
        }
        if (event.type == ButtonPress) {
            handleClickDuringHold(event.xbutton);
            return;
        }
        if (event.type == FocusIn || event.type == FocusOut) {
            grabWatcher_->handle(event);
            return;
        }
        if (event.type == PropertyNotify) {
            if (event.xproperty.atom == activeWindowAtom_ && (holding_ || keyboardHeld_) &&
                !endingHold_ && activeWindow() != activeWindowAtHoldStart_) {
                endHoldAsTheFocusMoves();
            }
            return;
        }
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            return;
        }
        if (screenSaverEventBase_ >= 0 && event.type == screenSaverEventBase_ + ScreenSaverNotify) {
            const auto *notify = reinterpret_cast<const XScreenSaverNotifyEvent *>(&event);
            screenSaverActive_ = notify->state == ScreenSaverOn;
            updatePause();
            return;
        }
        if (event.type == xkbEventBase_) {
            if (serverGrabbed_) {
                xkbEventsUnderServerGrab_.push_back(event);
                return;
            }
            handleXkbEvent(reinterpret_cast<const XkbEvent &>(event));
        }
    }

    void handleRawEvent(const XGenericEventCookie &cookie) {
        if (cookie.evtype == XI_KeyPress || cookie.evtype == XI_KeyRelease) {
            // Only a held keyboard sends these: its keys wait for the end of the hold.
            const auto *key = static_cast<const XIDeviceEvent *>(cookie.data);
            const auto keyCode = static_cast<unsigned int>(key->detail);
            const bool press = cookie.evtype == XI_KeyPress;
            if (isKeptDown(keyCode)) {
                if (press && (key->flags & XIKeyRepeat) != 0) {
                    return; // its repeats are ours
                }
                // Up (or pressed anew: its release was missed). The release goes on with the held
                // keys: the core keyboard, which saw the press, lets go of the key too.
                keyKeptUp();
            }
            if (holding_) {
                heldKeys_.hold(static_cast<KeyCode>(keyCode), press);
            } else if (!errors_.connectionLost()) {
                // Taken by the grab just before it ended and read after: it goes on at once.
                XTestFakeKeyEvent(display_, keyCode, press ? True : False, CurrentTime);
                XFlush(display_);
            }
            return;
        }
        if (dispatch_ == nullptr) {
            return; // the hook is stopping
        }
        if (cookie.evtype == XI_HierarchyChanged) {
            readDevices();
            return;
        }
        if (cookie.evtype != XI_RawKeyPress && cookie.evtype != XI_RawKeyRelease) {
            return;
        }
        const auto *raw = static_cast<const XIRawEvent *>(cookie.data);
        const auto keycode = static_cast<xkb_keycode_t>(raw->detail);
        const bool press = cookie.evtype == XI_RawKeyPress;
        if (syntheticDevices_.contains(raw->sourceid)) {
            if (press) {
                xtestDown_.insert(keycode);
            } else {
                xtestDown_.erase(keycode);
            }
            if (takeOwnKey(keycode, press)) {
                // Not the user's, but the keyboard's state moved with it (a modifier the replay
                // set), and later keys are read with that state.
                if (state_ && (raw->flags & XIKeyRepeat) == 0) {
                    xkb_state_update_key(state_, keycode, press ? XKB_KEY_DOWN : XKB_KEY_UP);
                }
                if (!capturePaused_) {
                    reportFlagsChange(static_cast<KeyCode>(keycode), true);
                }
                return;
            }
        } else if (!press) {
            releaseOnXtestToo(keycode);
        }
        if (isKeptDown(keycode)) {
            if ((keyboardHeld_ || holding_) && press && (raw->flags & XIKeyRepeat) != 0) {
                return; // a repeat of the kept key, which the hold takes and drops
            }
            if (!keyboardHeld_ && !holding_ && (!press || (raw->flags & XIKeyRepeat) == 0)) {
                keyKeptUp(); // held keyboards report its release themselves
            }
        }
        if (capturePaused_) {
            if (state_) {
                xkb_state_update_key(state_, keycode, press ? XKB_KEY_DOWN : XKB_KEY_UP);
            }
            return;
        }
        const bool autoRepeat = (raw->flags & XIKeyRepeat) != 0;
        if (const auto it = reportedFromGrab_.find(keycode); it != reportedFromGrab_.end()) {
            reportedFromGrab_.erase(it);
            if (press && !autoRepeat) {
                return; // reported when the grab took it
            }
        }
        // A held press whose grabbed twin never came was not grabbed on the server after all.
        flushHeldPress();
        TapEvent tapEvent;
        tapEvent.keyCode = static_cast<KeyCode>(raw->detail);
        tapEvent.fromSyntheticDevice = syntheticDevices_.contains(raw->sourceid);
        if (press) {
            tapEvent.type = TapEventType::keyDown;
            tapEvent.flags = currentFlags();
            tapEvent.characters = characters(keycode);
            // While the keyboard is ours, nobody else's.
            tapEvent.toOtherClient =
                !keyboardHeld_ && grabWatcher_->keyGoesToOtherClient(raw->time);
            const bool isModifier = keymap_ && xkb_keymap_key_repeats(keymap_, keycode) == 0 &&
                                    tapEvent.characters.empty() && !composes(keycode);
            if (grabbed_.contains({tapEvent.keyCode, grabFlags()})) {
                // The server holds this key back for us and sends its twin right after: the key is
                // reported once, with the decision, when the twin arrives.
                heldPress_ = tapEvent;
                heldPressRepeats_ = autoRepeat;
                heldPressTime_ = raw->time;
            } else if (!isModifier || autoRepeat) {
                (*dispatch_)(tapEvent);
            }
        }
        if (state_ && !autoRepeat) {
            xkb_state_update_key(state_, keycode, press ? XKB_KEY_DOWN : XKB_KEY_UP);
        }
        reportFlagsChange(tapEvent.keyCode, tapEvent.fromSyntheticDevice);
    }

    void reportFlagsChange(KeyCode keyCode, bool synthetic) {
        const auto flags = currentFlags();
        if (flags == flags_) {
            return;
        }
        flags_ = flags;
        TapEvent changed;
        changed.type = TapEventType::flagsChanged;
        changed.keyCode = keyCode;
        changed.flags = flags;
        changed.fromSyntheticDevice = synthetic;
        (*dispatch_)(changed);
    }

    void handleGrabbedPress(const XKeyEvent &key) {
        grabWatcher_->ownGrabTookKey(); // a key press comes to us through a grab of ours only
        if (takeOwnKey(key.keycode, true)) {
            return;
        }
        if (keyboardHeld_) {
            if (isKeptDown(key.keycode)) {
                return; // the kept key repeating while it is down
            }
            if (heldPress_ && heldPress_->keyCode == key.keycode) {
                flushHeldPress();
            }
            keysDownInGrab_.insert(key.keycode);
            heldKeys_.hold(static_cast<KeyCode>(key.keycode), true);
            return;
        }
        auto disposition = EventDisposition::forward;
        bool repeats = false;
        if (heldPress_ && heldPress_->keyCode == key.keycode) {
            TapEvent tapEvent = *heldPress_;
            repeats = heldPressRepeats_;
            heldPress_.reset();
            tapEvent.type = TapEventType::grabbedKeyDown;
            tapEvent.flags =
                flagsFromCoreState(key.state) | (tapEvent.flags & ~kShortcutModifierMask);
            disposition = (*dispatch_)(tapEvent);
            if (disposition == EventDisposition::consume) {
                keptKeyCode_ = key.keycode;
                if (!repeats) {
                    keepDown({static_cast<KeyCode>(key.keycode), grabFlagsOf(key.state)});
                    if (holdAfterReturn(key.keycode)) {
                        return;
                    }
                }
            }
        } else if (isKeptDown(key.keycode)) {
            // The kept key repeating, taken by its own grab with no raw event: the picker may
            // still want it (an arrow held on the list), the application never gets it.
            disposition = (*dispatch_)(tapEventTakenByGrab(key, TapEventType::grabbedKeyDown));
            repeats = true;
        } else if (keyKeptDown_) {
            reportPressTakenByGrab(key);
        }
        if (disposition == EventDisposition::forward && repeats && isKeptDown(key.keycode)) {
            // A key kept for the picker stays the picker's until it is up: its repeats never
            // reach the application, whether or not a picker still wants them.
            keptKeyCode_ = key.keycode;
            disposition = EventDisposition::consume;
        }
        // Without a held press the key was already reported as the application's: it goes on.
        // The keyboard is frozen until we answer: keep the key, or hand it on as if never grabbed.
        // A kept key's grab lasts until that key is up, and every key pressed or released meanwhile
        // would come to us instead of the application: the keyboard goes on one event at a time, so
        // the first such key is handed on and ends the grab (a typist rolling from Return into the
        // next word; our own keys posted while the user still holds the key).
        const bool keep = disposition == EventDisposition::consume;
        XAllowEvents(display_, keep ? SyncKeyboard : ReplayKeyboard, key.time);
        keyKeptDown_ = keep;
        XFlush(display_);
    }

    // A key pressed while a kept key's grab froze the keyboard comes to us through that grab, and
    // the server sends no raw event for it: it is reported here, as the application's, which it
    // becomes when it is handed on. Should its raw press come after all, that is skipped.
    void reportPressTakenByGrab(const XKeyEvent &key) {
        const auto keycode = static_cast<xkb_keycode_t>(key.keycode);
        const auto tapEvent = tapEventTakenByGrab(key, TapEventType::keyDown);
        const bool isModifier = keymap_ && xkb_keymap_key_repeats(keymap_, keycode) == 0 &&
                                tapEvent.characters.empty() && !composes(keycode);
        if (!isModifier) {
            (*dispatch_)(tapEvent);
        }
        if (state_) {
            xkb_state_update_key(state_, keycode, XKB_KEY_DOWN);
        }
        reportedFromGrab_.insert(keycode);
        reportFlagsChange(tapEvent.keyCode, false);
    }

    [[nodiscard]] TapEvent tapEventTakenByGrab(const XKeyEvent &key, TapEventType type) const {
        TapEvent tapEvent;
        tapEvent.type = type;
        tapEvent.keyCode = static_cast<KeyCode>(key.keycode);
        tapEvent.flags = currentFlags();
        tapEvent.characters = characters(static_cast<xkb_keycode_t>(key.keycode));
        return tapEvent;
    }

    void handleReleaseDuringGrab(const XKeyEvent &key) {
        if (takeOwnKey(key.keycode, false)) {
            return;
        }
        if (keyboardHeld_) {
            if (isKeptDown(key.keycode)) {
                keyKeptUp(); // the kept Return's release is ours
            } else {
                keysDownInGrab_.erase(key.keycode);
                heldKeys_.hold(static_cast<KeyCode>(key.keycode), false);
            }
            return;
        }
        if (!keyKeptDown_) {
            return;
        }
        // The kept key's own release ends its grab; any other release goes on to the application.
        XAllowEvents(display_, key.keycode == keptKeyCode_ ? AsyncKeyboard : ReplayKeyboard,
                     key.time);
        keyKeptDown_ = false;
        XFlush(display_);
    }

    // Return kept for the picker starts an insertion on the main thread, and the letters typed
    // right after it would reach the field before that insertion has read it: they are held from
    // now on, before the next event is read. Grabbing the whole keyboard while it is frozen turns
    // the key's own grab into one that outlives Return's release, so the keys frozen behind Return
    // come to us in order. Once no key that went through that grab is down (or the insertion's own
    // hold begins), the physical keyboards are held instead, as for an insertion, whose hold nests
    // inside: the keys of XTEST, ours, reach the application again. Answers whether the keyboard
    // was taken (its frozen keys need no answer then).
    bool holdAfterReturn(unsigned int keyCode) {
        if (callbacks_.ledger == nullptr || capturePaused_ || holding_ || state_ == nullptr ||
            errors_.connectionLost()) {
            return false;
        }
        const auto sym = xkb_state_key_get_one_sym(state_, keyCode);
        if (sym != XKB_KEY_Return && sym != XKB_KEY_KP_Enter) {
            return false;
        }
        if (XGrabKeyboard(display_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
            GrabSuccess) {
            return false;
        }
        callbacks_.ledger->holdUserKeysForReturn();
        keyboardHeld_ = true;
        keysDownInGrab_.clear();
        keyKeptDown_ = false;
        if (const auto until = callbacks_.ledger->userKeysHeldUntil()) {
            holdUntil_ = *until;
        }
        XFlush(display_);
        return true;
    }

    // Hands the held keys from the keyboard's grab over to the physical keyboards' hold.
    void holdPhysicalKeyboardsInstead() {
        startHolding();
        XSync(display_, False);
        while (!errors_.connectionLost() && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
        // The core keyboard saw the presses of the keys still down (the kept Return, keys typed
        // behind it) but now the held keyboards take their releases: it would keep them down and
        // repeat them into the application. Released on it while our grab takes what that posts;
        // the held keyboards still report the real releases, in their order.
        if (holding_) {
            const auto modifiers = x11::modifierKeys(display_);
            const auto xtestDown = x11::keysDownOn(display_, heldKeyboards_.xtest);
            std::vector<::KeyCode> down;
            for (const auto code : x11::keysDownOnCoreKeyboard(display_)) {
                if (!modifiers.contains(code) && !xtestDown.contains(code)) {
                    down.push_back(code);
                }
            }
            for (auto &event : releaseOnCoreKeyboard(down)) {
                handle(event); // the server is not grabbed here
            }
        }
        XUngrabKeyboard(display_, CurrentTime);
        keyboardHeld_ = false;
        XSync(display_, False);
        if (!holding_) {
            releaseKeyboardHold(); // no physical keyboard could be held: the keys go on now
        }
    }

    void releaseKeyboardHold() {
        const EndingHold ending(endingHold_);
        if (!errors_.connectionLost()) {
            auto later = takePendingUnderServerGrab();
            if (keyboardHeld_) {
                XUngrabKeyboard(display_, CurrentTime);
            }
            keyboardHeld_ = false;
            replayHeldKeys();
            ungrabServer();
            for (auto &event : later) {
                handle(event);
            }
        }
        keyboardHeld_ = false;
        heldKeys_.clear();
    }

    // Handles every event the server has sent until now, in order, but the keymap's, which it
    // returns.
    [[nodiscard]] std::vector<XEvent> handleAllButKeymapEvents() {
        XSync(display_, False);
        std::vector<XEvent> later;
        while (!errors_.connectionLost() && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == xkbEventBase_) {
                later.push_back(event);
            } else {
                handle(event);
            }
        }
        return later;
    }

    // Grabs the server and reads every key it took from the held keyboards until now, every event
    // in its order but the keyboard's own: a keymap change reads the keymap on another connection,
    // which the grabbed server would not answer, so those are returned to be handled once it is
    // free.
    std::vector<XEvent> takePendingUnderServerGrab() {
        XGrabServer(display_);
        serverGrabbed_ = true;
        return handleAllButKeymapEvents();
    }

    // Posts the held keys as they were typed (HeldKeyReplay), after any key the session handed
    // back meanwhile, and lets go of keys left down on XTEST that no keyboard of the user's holds,
    // unless a run of the synthesiser, whose keys those may be, still goes on. A key the user still
    // holds stays down on XTEST until the user lets go of it (releaseOnXtestToo).
    void replayHeldKeys() {
        (void)putHandedBackKeysFirst();
        const auto now = readKeyboards();
        const bool runGoesOn = callbacks_.ledger != nullptr && callbacks_.ledger->runHolds();
        const auto replay = heldKeys_.take(now, !runGoesOn);
        // Entries of an earlier replay whose keys never came back are not coming.
        ownKeys_.clear();
        for (const auto &key : replay.events) {
            if (!key.typed) {
                ownKeys_.push_back({key.keyCode, key.press, 1});
            }
            XTestFakeKeyEvent(display_, key.keyCode, key.press ? True : False, CurrentTime);
        }
        xtestDown_.clear();
        xtestDown_.insert(replay.xtestAfter.begin(), replay.xtestAfter.end());
        XFlush(display_);
    }

    [[nodiscard]] HeldKeyReplay::Keyboards readKeyboards() {
        HeldKeyReplay::Keyboards now;
        const auto copy = [](const std::set<::KeyCode> &from, std::set<KeyCode> &to) {
            to.insert(from.begin(), from.end());
        };
        const auto read = [&](const x11::SlaveKeyboards &slaves) {
            copy(x11::keysDownOn(display_, slaves.xtest), now.xtest);
            copy(x11::keysDownOn(display_, slaves.physical), now.physical);
        };
        if (holding_) {
            read(heldKeyboards_);
        } else {
            auto slaves = x11::openSlaveKeyboards(display_);
            read(slaves);
            x11::closeSlaveKeyboards(display_, slaves);
        }
        copy(x11::keysDownOnCoreKeyboard(display_), now.core);
        copy(x11::modifierKeys(display_, LockMask | numLockMask_), now.modifiers);
        return now;
    }

    // The keys the session handed back since the hook last asked go ahead of every key held now.
    // Answers whether there were any.
    bool putHandedBackKeysFirst() {
        if (callbacks_.ledger == nullptr) {
            return false;
        }
        const auto keys = callbacks_.ledger->takeHandedBackKeys();
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            heldKeys_.putBackFirst(*it);
        }
        return !keys.empty();
    }

    // Keys kept for the picker that the session did not act on go to the application after all:
    // ahead of the keys held behind them, or now. Each comes back as the user's key.
    void replayHandedBackKeys() {
        if (callbacks_.ledger == nullptr || errors_.connectionLost()) {
            return;
        }
        if (putHandedBackKeysFirst() && !keyboardHeld_ && !holding_) {
            replayHeldKeys();
        }
    }

    // A key pressed through XTEST stays down on that device after a keyboard of the user's lets go
    // of the same key (the core keyboard lets go at once): a replayed press the user held longer
    // than the hold, a modifier of the user's pressed back around our keys. It is released there
    // as the user lets go; the core keyboard, which shows the key up already, sends nothing more.
    void releaseOnXtestToo(unsigned int keyCode) {
        if (xtestDown_.erase(keyCode) == 0 || errors_.connectionLost()) {
            return;
        }
        ownKeys_.push_back({keyCode, false, 1});
        XTestFakeKeyEvent(display_, keyCode, False, CurrentTime);
        XFlush(display_);
    }

    void flushHeldPress() {
        if (!heldPress_) {
            return;
        }
        auto held = *heldPress_;
        heldPress_.reset();
        if (!held.toOtherClient && !keyboardHeld_ && !holding_ && !errors_.connectionLost()) {
            // No twin: our grab never took the key, which another client's grab may have.
            held.toOtherClient = grabWatcher_->ownGrabPassedOver(heldPressTime_);
        }
        (*dispatch_)(held);
    }

    // A stopping hook still holds the frozen keyboard for any grabbed key it has not answered: hand
    // each one on, so no key the user typed is lost.
    void replayQueuedGrabbedKeys() {
        if (errors_.connectionLost()) {
            return;
        }
        XSync(display_, False);
        while (!errors_.connectionLost() && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress || (event.type == KeyRelease && keyKeptDown_)) {
                XAllowEvents(display_, ReplayKeyboard, event.xkey.time);
                keyKeptDown_ = false;
            } else if (event.type == ButtonPress) {
                XAllowEvents(display_, ReplayPointer, event.xbutton.time);
            }
        }
        XFlush(display_);
    }

    // The user's keys are held by grabbing each physical keyboard (a slave device) on its own: its
    // keys then come to us alone and not through the core keyboard, so the focused window sees no
    // focus change and the keys of XTEST, ours, still reach it. When the hold ends they are posted
    // through XTEST in the order they came, with their releases; a key still down then is released
    // by the keyboard itself later. The server is grabbed meanwhile, so no key typed during that
    // hand-over passes the held ones.
    void syncHold() {
        if (callbacks_.ledger == nullptr) {
            return;
        }
        const auto until = capturePaused_ ? std::nullopt : callbacks_.ledger->userKeysHeldUntil();
        if (keyboardHeld_) {
            if (!until) {
                releaseKeyboardHold();
                return;
            }
            holdUntil_ = *until;
            // A key that went down through the keyboard's grab must come up through it too.
            if ((!keptDown_ && keysDownInGrab_.empty()) || callbacks_.ledger->runHolds()) {
                holdPhysicalKeyboardsInstead();
            }
            return;
        }
        if (until && !holding_) {
            startHolding();
        }
        if (holding_ && until) {
            holdUntil_ = *until;
        } else if (holding_) {
            stopHolding();
        }
    }

    // While the user's keys are held, the focus must not move away from where they were typed: a
    // click is held back at once (a synchronous grab of every button on the root window, which
    // comes before any window's), and another window made active is watched for. Neither costs
    // anything outside a hold.
    void watchFocusDuringHold() {
        const bool wanted = (holding_ || keyboardHeld_) && !errors_.connectionLost();
        if (wanted == watchingFocus_ || errors_.connectionLost()) {
            return;
        }
        watchingFocus_ = wanted;
        if (wanted) {
            XSelectInput(display_, root_, kRootEventMask | PropertyChangeMask);
            // Window managers write the property again on many a focus event (the grab that holds
            // the keys is one): only another window ends the hold.
            activeWindowAtHoldStart_ = activeWindow();
            errors_.reset();
            XGrabButton(display_, AnyButton, AnyModifier, root_, False, ButtonPressMask,
                        GrabModeSync, GrabModeAsync, None, None);
            XSync(display_, False);
            // Another client's grab of a button on the root window: clicks are only watched for
            // through the active window then.
            buttonsGrabbed_ = !errors_.sawAccessError();
            errors_.reset();
        } else {
            XSelectInput(display_, root_, kRootEventMask);
            if (buttonsGrabbed_) {
                XUngrabButton(display_, AnyButton, AnyModifier, root_);
                buttonsGrabbed_ = false;
            }
            XFlush(display_);
        }
    }

    // The click goes on once the keys typed before it have reached the window they were typed in.
    void handleClickDuringHold(const XButtonEvent &click) {
        if ((holding_ || keyboardHeld_) && !endingHold_) {
            endHoldAsTheFocusMoves();
        }
        if (!errors_.connectionLost()) {
            XAllowEvents(display_, ReplayPointer, click.time);
            XFlush(display_);
        }
    }

    [[nodiscard]] Window activeWindow() const {
        return static_cast<Window>(
            x11::cardinalProperty(display_, root_, activeWindowAtom_, XA_WINDOW).value_or(0));
    }

    void endHoldAsTheFocusMoves() {
        if (callbacks_.ledger != nullptr) {
            callbacks_.ledger->focusMayMove();
        }
        syncHold();
        if (!errors_.connectionLost()) {
            XSync(display_, False);
        }
    }

    [[nodiscard]] int millisecondsUntilHoldEnds() const {
        if ((!holding_ && !keyboardHeld_) || callbacks_.ledger == nullptr) {
            return -1;
        }
        const auto left = holdUntil_ - callbacks_.ledger->clock().uptime();
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::max<std::int64_t>(0, ms));
    }

    void startHolding() {
        if (errors_.connectionLost()) {
            return;
        }
        heldKeyboards_ = x11::openSlaveKeyboards(display_);
        int count = 0;
        XIDeviceInfo *info = XIQueryDevice(display_, XIAllDevices, &count);
        std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
        XISetMask(bits.data(), XI_KeyPress);
        XISetMask(bits.data(), XI_KeyRelease);
        for (int i = 0; i < count; ++i) {
            const auto id = info[i].deviceid;
            if (info[i].use != XISlaveKeyboard || syntheticDevices_.contains(id)) {
                continue;
            }
            XIEventMask mask{id, static_cast<int>(bits.size()), bits.data()};
            if (XIGrabDevice(display_, id, root_, CurrentTime, None, XIGrabModeAsync,
                             XIGrabModeAsync, False, &mask) == Success) {
                heldSlaves_.push_back(id);
            }
        }
        XIFreeDeviceInfo(info);
        XSync(display_, False);
        holding_ = !heldSlaves_.empty();
        if (!holding_) {
            x11::closeSlaveKeyboards(display_, heldKeyboards_);
        }
    }

    void stopHolding() {
        if (!holding_) {
            return;
        }
        const EndingHold ending(endingHold_);
        std::vector<XEvent> later;
        if (!errors_.connectionLost()) {
            later = takePendingUnderServerGrab();
            replayHeldKeys();
            for (const auto id : heldSlaves_) {
                XIUngrabDevice(display_, id, CurrentTime);
            }
            x11::closeSlaveKeyboards(display_, heldKeyboards_);
            ungrabServer();
        }
        heldKeyboards_ = {};
        holding_ = false;
        heldSlaves_.clear();
        heldKeys_.clear();
        for (auto &event : later) {
            handle(event);
        }
    }

    [[nodiscard]] bool isKeptDown(unsigned int keyCode) const {
        return keptDown_ && keptDown_->keyCode == keyCode;
    }
    void keepDown(SwallowedKey key) {
        keptDown_ = key;
        markGrabsDirty();
    }
    void keyKeptUp() {
        keptDown_.reset();
        markGrabsDirty();
    }

    // Posts a press and a release of each key through XTEST while our grab of the keyboard takes
    // them: the core keyboard shows them up afterwards, and no application sees them. The hook
    // itself skips them as they come back. Keys from the XTEST device switch the core keyboard's
    // keymap: those events are returned, as the server may be grabbed (takePendingUnderServerGrab).
    [[nodiscard]] std::vector<XEvent> releaseOnCoreKeyboard(const std::vector<::KeyCode> &codes) {
        for (const auto code : codes) {
            ownKeys_.push_back({code, true, 2});
            ownKeys_.push_back({code, false, 2});
            XTestFakeKeyEvent(display_, code, True, CurrentTime);
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
        }
        auto later = handleAllButKeymapEvents();
        ownKeys_.clear(); // whatever did not come back is not coming
        return later;
    }

    // Whether the event is one of those keys coming back (as a raw event and through the grab).
    bool takeOwnKey(unsigned int keyCode, bool press) {
        for (auto it = ownKeys_.begin(); it != ownKeys_.end(); ++it) {
            if (it->keyCode == keyCode && it->press == press) {
                if (--it->left == 0) {
                    ownKeys_.erase(it);
                }
                return true;
            }
        }
        return false;
    }

    // A keymap is read on another connection, which a server we grabbed would never answer: its
    // events wait until the grab is over.
    void ungrabServer() {
        XUngrabServer(display_);
        serverGrabbed_ = false;
        XSync(display_, False);
        for (auto &event : std::exchange(xkbEventsUnderServerGrab_, {})) {
            handle(event);
        }
    }

    void handleXkbEvent(const XkbEvent &event) {
        switch (event.any.xkb_type) {
        case XkbNewKeyboardNotify:
        case XkbMapNotify:
            loadKeymap();
            if (callbacks_.keyboardLayoutChanged) {
                callbacks_.keyboardLayoutChanged();
            }
            break;
        case XkbStateNotify: {
            const auto &state = event.state;
            if (state_) {
                xkb_state_update_mask(state_, state.base_mods, state.latched_mods,
                                      state.locked_mods,
                                      static_cast<xkb_layout_index_t>(state.base_group),
                                      static_cast<xkb_layout_index_t>(state.latched_group),
                                      static_cast<xkb_layout_index_t>(state.locked_group));
            }
            if ((state.changed & XkbGroupStateMask) != 0) {
                markGrabsDirty(); // the trigger character may sit on other keys now
                if (callbacks_.keyboardLayoutChanged) {
                    callbacks_.keyboardLayoutChanged();
                }
            }
            break;
        }
        default:
            break;
        }
    }

    void syncGrabs() {
        std::set<SwallowedKey> wanted;
        std::string triggerCharacter;
        {
            const std::lock_guard lock(mutex_);
            if (!grabsDirty_) {
                return;
            }
            grabsDirty_ = false;
            wanted = wantedKeys_;
            triggerCharacter = wantedTriggerCharacter_;
        }
        if (!triggerCharacter.empty()) {
            const auto &typing = keysTyping(triggerCharacter);
            wanted.insert(typing.begin(), typing.end());
        }
        if (keptDown_) {
            wanted.insert(*keptDown_); // its repeats come to us until it is up
        }
        if (capturePaused_) {
            wanted.clear();
        }
        for (const auto &key : applyGrabs(wanted)) {
            if (refusalsReported_.insert(key).second) {
                TapEvent refused;
                refused.type = TapEventType::grabRefused;
                refused.keyCode = key.keyCode;
                refused.flags = key.modifiers;
                (*dispatch_)(refused);
            }
        }
    }

    // Grabs each wanted key in its lock variants. All of them go in one round trip, as a trigger
    // typed in a burst needs them at once; only when another client holds one of them (BadAccess)
    // are they taken back and grabbed one round trip per key, so that key is told apart: it stays
    // ungrabbed, and only the grabs that took are recorded. A key refused before is tried on its
    // own after the others. Answers the refused keys.
    std::set<SwallowedKey> applyGrabs(const std::set<SwallowedKey> &wanted) {
        std::set<SwallowedKey> refused;
        // Republished states mostly leave the grabs as they are: no round trip then.
        if (errors_.connectionLost() || (wanted == grabbed_ && sentAhead_.empty())) {
            return refused;
        }
        const auto ungrab = [&](const SwallowedKey &key) { ungrabKey(key); };
        // Grabs sent ahead are not recorded yet: those still wanted are grabbed again below.
        for (const auto &key : std::exchange(sentAhead_, {})) {
            if (!wanted.contains(key)) {
                ungrab(key);
            }
        }
        for (auto it = grabbed_.begin(); it != grabbed_.end();) {
            if (!wanted.contains(*it)) {
                ungrab(*it);
                it = grabbed_.erase(it);
            } else {
                ++it;
            }
        }
        const auto grab = [&](const SwallowedKey &key) { grabKey(key); };
        std::vector<SwallowedKey> fresh;
        std::vector<SwallowedKey> oneByOne;
        for (const auto &key : wanted) {
            if (!grabbed_.contains(key)) {
                (refusalsReported_.contains(key) ? oneByOne : fresh).push_back(key);
            }
        }
        errors_.reset();
        for (const auto &key : fresh) {
            grab(key);
        }
        XSync(display_, False);
        if (!errors_.sawAccessError()) {
            grabbed_.insert(fresh.begin(), fresh.end());
        } else {
            for (const auto &key : fresh) {
                ungrab(key);
            }
            oneByOne.insert(oneByOne.end(), fresh.begin(), fresh.end());
        }
        for (const auto &key : oneByOne) {
            errors_.reset();
            grab(key);
            XSync(display_, False);
            if (errors_.sawAccessError()) {
                ungrab(key); // some lock variants may have taken
                refused.insert(key);
            } else {
                grabbed_.insert(key);
            }
        }
        XSync(display_, False);
        errors_.reset();
        return refused;
    }

    // Every key in its lock variants (Lock and NumLock do not matter to the picker).
    [[nodiscard]] std::array<unsigned int, 4> lockVariants() const {
        return {0u, LockMask, numLockMask_, LockMask | numLockMask_};
    }
    void grabKey(const SwallowedKey &key) {
        for (const auto variant : lockVariants()) {
            XGrabKey(display_, key.keyCode, xModifiers(key.modifiers) | variant, root_, False,
                     GrabModeAsync, GrabModeSync);
        }
    }
    void ungrabKey(const SwallowedKey &key) {
        for (const auto variant : lockVariants()) {
            XUngrabKey(display_, key.keyCode, xModifiers(key.modifiers) | variant, root_);
        }
    }

    // Sends the grabs not held yet without waiting for the server's answer.
    void sendGrabsAhead(const std::set<SwallowedKey> &wanted) {
        if (capturePaused_ || errors_.connectionLost()) {
            return;
        }
        for (const auto &key : wanted) {
            if (!grabbed_.contains(key) && !refusalsReported_.contains(key) &&
                sentAhead_.insert(key).second) {
                grabKey(key);
            }
        }
        XFlush(display_);
    }

    Display *display_;
    int xiOpcode_;
    int xkbEventBase_;
    int screenSaverEventBase_;
    X11KeyboardHookBackend::Callbacks callbacks_;
    x11::EventLoop loop_;
    std::unique_ptr<x11::KeyboardGrabWatcher> grabWatcher_;
    std::uint64_t caughtUp_ = 0; // the latest catch-up reported to the ledger
    x11::ErrorTrap &errors_;
    Window root_ = 0;
    Atom activeWindowAtom_ = 0;
    bool watchingFocus_ = false; // during a hold: the active window and clicks
    bool endingHold_ = false;    // the held keys are being handed on
    struct EndingHold {
        explicit EndingHold(bool &flag) : flag_(flag), was_(std::exchange(flag, true)) {}
        ~EndingHold() { flag_ = was_; }
        EndingHold(const EndingHold &) = delete;
        EndingHold &operator=(const EndingHold &) = delete;
        bool &flag_;
        bool was_;
    };
    bool buttonsGrabbed_ = false; // every button on the root window, for that
    Window activeWindowAtHoldStart_ = 0;
    bool serverGrabbed_ = false;
    std::vector<XEvent> xkbEventsUnderServerGrab_;
    unsigned int numLockMask_ = 0;
    std::set<int> syntheticDevices_;
    xcb_connection_t *xcb_ = nullptr;
    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    xkb_state *state_ = nullptr;
    ModifierFlags flags_ = 0;
    bool capturePaused_ = false;
    bool screenSaverActive_ = false;
    std::atomic<bool> externalPause_{false};
    std::set<SwallowedKey> grabbed_;   // the grabs that took
    std::set<SwallowedKey> sentAhead_; // sent, not confirmed yet
    std::thread::id hookThread_;       // guarded by mutex_
    std::set<SwallowedKey> refusalsReported_;
    std::optional<TapEvent> heldPress_;        // a grabbed key's raw press, waiting for its twin
    bool keyKeptDown_ = false;                 // a kept key's grab goes on one event at a time
    unsigned int keptKeyCode_ = 0;             // the key whose grab that is
    bool heldPressRepeats_ = false;            // that press is a repeat
    Time heldPressTime_ = 0;                   // and its server time
    std::set<xkb_keycode_t> reportedFromGrab_; // presses the grab took, their raw events not seen
    std::optional<SwallowedKey> keptDown_; // a key kept for the picker, its release not yet seen
    struct OwnKey {
        unsigned int keyCode;
        bool press;
        int left; // raw and grabbed
    };
    std::vector<OwnKey> ownKeys_; // posted to mend the core keyboard's state, coming back
    // Down on the XTEST keyboard, as its raw events and the replays tell.
    std::set<unsigned int> xtestDown_;
    bool keyboardHeld_ = false; // the whole keyboard is grabbed for the keys after that Return
    std::set<unsigned int> keysDownInGrab_; // pressed while it is, not yet released
    const std::function<EventDisposition(const TapEvent &)> *dispatch_ = nullptr;
    bool holding_ = false;
    std::vector<int> heldSlaves_;
    // Opened before those grabs and closed after them: closing a device ends this client's grab of
    // it, and a grabbed slave keyboard shows as floating meanwhile.
    x11::SlaveKeyboards heldKeyboards_;
    HeldKeyReplay heldKeys_;
    MonotonicTime holdUntil_{};
    std::mutex mutex_;
    std::set<SwallowedKey> wantedKeys_;  // guarded by mutex_
    std::string wantedTriggerCharacter_; // guarded by mutex_: the keys that type it grabbed too
    bool grabsDirty_ = true;             // guarded by mutex_
    struct TriggerKeys {
        std::string character;
        xkb_layout_index_t layout = 0;
        std::set<SwallowedKey> keys;
    };
    std::optional<TriggerKeys> triggerKeys_; // for the keymap in use
};

} // namespace

X11KeyboardHookBackend::X11KeyboardHookBackend(Callbacks callbacks)
    : callbacks_(std::move(callbacks)) {}

std::unique_ptr<EventTapBackend::Tap> X11KeyboardHookBackend::create() {
    x11::installErrorHandlers();
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    int xiOpcode = 0, event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 2)) {
        XCloseDisplay(display);
        return nullptr;
    }
    int xkbEventBase = -1, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion,
        xkbOpcode = 0;
    if (!XkbQueryExtension(display, &xkbOpcode, &xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        xkbEventBase = -1;
    } else {
        XkbSelectEvents(display, XkbUseCoreKbd,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask);
    }
    int saverEventBase = -1, saverError = 0;
    const Window root = DefaultRootWindow(display);
    if (XScreenSaverQueryExtension(display, &saverEventBase, &saverError)) {
        XScreenSaverSelectInput(display, root, ScreenSaverNotifyMask);
    } else {
        saverEventBase = -1;
    }
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> mask{};
    XISetMask(mask.data(), XI_RawKeyPress);
    XISetMask(mask.data(), XI_RawKeyRelease);
    XIEventMask rawMask{XIAllMasterDevices, static_cast<int>(mask.size()), mask.data()};
    XISelectEvents(display, root, &rawMask, 1);
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> hierarchy{};
    XISetMask(hierarchy.data(), XI_HierarchyChanged);
    XIEventMask hierarchyMask{XIAllDevices, static_cast<int>(hierarchy.size()), hierarchy.data()};
    XISelectEvents(display, root, &hierarchyMask, 1);
    XSync(display, False);
    return std::make_unique<X11KeyboardHook>(display, xiOpcode, xkbEventBase, saverEventBase,
                                             callbacks_);
}

std::unique_ptr<EventTapHost> makeSystemEventTapHost(X11KeyboardHookBackend::Callbacks callbacks) {
    return std::make_unique<EventTapHost>(
        std::make_shared<X11KeyboardHookBackend>(std::move(callbacks)));
}

} // namespace tavlo
