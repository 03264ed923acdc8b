#pragma once

#include "input/command_shortcut_keys.h"
#include "input/key_code_map.h"

#include <mutex>
#include <optional>

namespace tavlo {

// What the keyboard hook's thread needs to decide, per key, whether the picker swallows it.
struct KeystrokeConsumptionState {
    bool showsPicker = false;
    std::optional<bool> pendingDetectionShowsPicker; // absent while no keystroke prediction exists
    bool bufferedDetectionShowsPicker = false;
    bool canCopyFocusedEmoji = false;
    CommandShortcutKeyCodes shortcutKeyCodes;
    KeyCodeMap namedKeys; // keycodes vary with the keymap, so they travel with the decision
    // The focus may take a trigger: the hook holds every navigation key, so one typed before the
    // session has read the keys before it waits for them instead of reaching the application.
    bool holdsNavigationKeys = false;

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
