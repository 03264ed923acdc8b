#pragma once

#include <chrono>
#include <compare>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "input/key_code_map.h"
#include "input/modifier_flags.h"

namespace tavlo {

// What the handler decides for one event.
enum class EventDisposition { consume, forward };

enum class TapEventType {
    // Observed, and already on its way to the application: the hook holds no grab on it, so the
    // handler's answer cannot keep it.
    keyDown,
    // Held back by a swallow grab: the handler's answer decides whether it goes on. The hook
    // reports
    // such a key once, here, never also as a keyDown.
    grabbedKeyDown,
    flagsChanged,
    tapDisabled,   // the hook lost its footing (a lost display connection)
    capturePaused, // the screen saver or locker took over: typed text must not be kept
    // Another program holds this key and modifiers: it stays unswallowed. Reported once per hook.
    grabRefused,
};

// One event of the keyboard hook. Characters come from the keymap state on the hook's thread: what
// the key types with the current modifiers (empty for dead keys and keys that type nothing).
struct TapEvent {
    TapEventType type = TapEventType::keyDown;
    KeyCode keyCode = 0;
    ModifierFlags flags = 0;
    std::string characters;
    bool fromSyntheticDevice = false; // posted through XTEST, by us or by any other client
    // keyDown: another client's grab of the whole keyboard took the key (a password prompt, a
    // menu), so neither the focused window nor the picker has it.
    bool toOtherClient = false;
    std::string disabledReason;       // for tapDisabled
};

// A key with an exact set of the four shortcut modifiers that the hook holds back from applications
// while it is in the set (Lock and NumLock do not matter).
struct SwallowedKey {
    KeyCode keyCode = 0;
    ModifierFlags modifiers = 0;
    friend auto operator<=>(const SwallowedKey &, const SwallowedKey &) = default;
};

// The system-wide keyboard hook on a thread of its own. Any thread.
class EventTapHosting {
public:
    using EventHandler = std::function<EventDisposition(const TapEvent &)>;
    using FailureHandler = std::function<void()>;

    virtual ~EventTapHosting() = default;
    // Requests the hook. A second start while it runs only retargets it: the new handler gets the
    // next event. Handlers run on the hook's thread; `failureHandler` when the hook could not be
    // created or ended while still wanted (that request is then dropped).
    virtual void start(EventHandler eventHandler, FailureHandler failureHandler) = 0;
    virtual void stop() = 0;
    // Stops, and returns once no handler runs any more and the hook's thread has ended. Never from
    // the hook's own thread.
    virtual void stopAndJoin() = 0;
    // X11 cannot drop a key as it arrives, so the keys that may be swallowed are grabbed
    // beforehand; a grabbed key still goes to the handler, whose answer sends it on or keeps it.
    // Every key that types `triggerCharacter` (none when empty) is grabbed too, at the level that
    // types it (with Shift, AltGr...), as the hook's keymap and layout say; the hook follows their
    // changes itself. The keyboard then waits at that key until the grabs it leads to are asked
    // for; the handler sends it on at once.
    virtual void setSwallowedKeys(std::set<SwallowedKey> keys, std::string triggerCharacter) = 0;
    // The session is locked (as the desktop's screen-lock service says): observe and swallow
    // nothing.
    virtual void setCapturePaused(bool paused) = 0;
};

// Runs one cancellable delayed action on the main queue. Main thread.
class EventTapRecoveryScheduling {
public:
    virtual ~EventTapRecoveryScheduling() = default;
    virtual void schedule(std::chrono::nanoseconds delay, std::function<void()> action) = 0;
    virtual void cancel() = 0;
};

} // namespace tavlo
