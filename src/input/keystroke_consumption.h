#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "input/command_shortcut_keys.h"
#include "input/key_code_map.h"

namespace tavlo {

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
