#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "input/command_shortcut_keys.h"
#include "input/key_code_map.h"

namespace tavlo {

// Where the next trigger may start, as the main thread knows the focus. The keys that type the
// trigger character are held for a moment only where one may: nowhere else should a program
// stopped or busy delay them, or hold a grab another program wants.
enum class TriggerStart : std::uint8_t {
    // No field the program can read and write: a window without an accessible text field (a
    // terminal), a field that takes no text, a password field, an excluded application, a focus
    // not read yet.
    nowhere,
    // A field the program reads and edits (or one of a page that is appearing now).
    inField,
    // A page that hides its text: the keys are its only witness, and a trigger opens a session
    // there only after other text typed in the same window.
    afterTypedText,
};

// What the keyboard hook's thread needs to decide, per key, whether the picker swallows it.
struct KeystrokeConsumptionState {
    bool showsPicker = false;
    std::optional<bool> pendingDetectionShowsPicker; // absent while no keystroke prediction exists
    bool bufferedDetectionShowsPicker = false;
    bool canCopyFocusedEmoji = false;
    CommandShortcutKeyCodes shortcutKeyCodes;
    KeyCodeMap namedKeys; // keycodes vary with the keymap, so they travel with the decision
    // What the hook's own reading of the keys needs to tell a trigger being typed before the
    // session has read it: whether the focus may take a trigger (an editable field or one not known
    // yet, in an application not excluded, no password field), the trigger character, whether a
    // session is open, and a revision raised at every change of focus.
    bool acceptsTrigger = false;
    TriggerStart triggerStart = TriggerStart::nowhere; // nowhere unless it accepts one
    std::string triggerCharacter;
    bool isSessionActive = false;
    std::uint64_t focusRevision = 0;

    friend bool operator==(const KeystrokeConsumptionState &, const KeystrokeConsumptionState &) = default;
};

// The trigger session writes, the hook's thread reads; each copies the whole state under the lock and
// does nothing else inside it. Any thread.
class KeystrokeConsumptionSnapshot {
public:
    void store(const KeystrokeConsumptionState &state) {
        const std::lock_guard lock(mutex_);
        state_ = state;
    }
    [[nodiscard]] KeystrokeConsumptionState load() const {
        const std::lock_guard lock(mutex_);
        return state_;
    }

private:
    mutable std::mutex mutex_;
    KeystrokeConsumptionState state_; // guarded by mutex_
};

} // namespace tavlo
