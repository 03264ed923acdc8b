#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/clock.h"
#include "input/emoji_trigger_detector.h"
#include "input/key_code_map.h"
#include "input/keystroke_buffer.h"
#include "input/keystroke_consumption.h"
#include "input/modifier_flags.h"

namespace tavlo {

class DebugLog;

// One key-down as the keyboard hook read it, with the hook's decision for it.
struct TypedKey {
    std::string characters; // what it types with its modifiers; empty for keys that type nothing
    KeyCode keyCode = 0;
    ModifierFlags flags = 0;
    bool swallowed = false; // the picker took it
    // Its number among the keys handed to the main thread (every key before it has a smaller one).
    std::uint64_t number = 0;
};

// Tells, on the keyboard hook's thread and from the keys the hook reads itself, whether a trigger
// is being typed: the trigger character at the start of a word, in a field the main thread last
// published as one that may take a trigger, followed by query characters. The keys are mirrored
// as the trigger session mirrors them and judged by the same `EmojiTriggerDetector`, so both agree
// on what starts and continues a query; the hook knows it before the main thread has read the
// keys. While it answers yes, the hook holds the picker's keys (Return, keypad Enter, Escape, the
// arrows), so a Return typed in the same burst as the trigger can wait for the session.
//
// The trigger ends with a character no query takes (the detector says so: a word boundary, "+"
// without a digit, more than 30 query characters), Return or Escape, an arrow or a shortcut the
// application receives, BackSpace over the trigger, Tab, Delete or any other key that types
// nothing (the caret or the text may change unseen), a focus change or a field that takes no
// trigger as published, and the session's end as the main thread publishes it once it has read
// the trigger. It also ends `kIdleLimit` after its last key: by then a session that was going to
// open has opened and holds the picker's keys itself, and a key typed later with no picker on
// screen is the application's. Without a published state nothing is under way. Not thread-safe:
// its owner serialises the calls (the hook's thread and the main thread's republishing).
class TypedTriggerTracker {
public:
    // The main thread shows a picker within its 30 ms detection pause and a read of the field,
    // and reads a late field again for up to 0.3 s; a second more covers a loaded machine.
    static constexpr auto kIdleLimit = std::chrono::seconds{1};

    explicit TypedTriggerTracker(DebugLog &debugLog);

    // A key-down the hook read at `at`, judged against the state the main thread last published
    // after it had handled `handledKeys` keys. Answers whether a trigger is under way after it.
    bool keyDown(const TypedKey &key, const KeystrokeConsumptionState &state,
                 std::uint64_t handledKeys, MonotonicTime at);
    // The main thread published `state` having handled `handledKeys` keys.
    void published(const KeystrokeConsumptionState &state, std::uint64_t handledKeys);
    // Ends a trigger whose last key is `kIdleLimit` old at `now`. Answers whether it ended one.
    bool expire(MonotonicTime now);

    [[nodiscard]] bool isUnderWay(MonotonicTime now) const;
    // The next key may start a trigger: what was typed last ends at the start of a word, where
    // the focus lets a trigger start as last published: in a readable field also when nothing is
    // known of what was typed; in a page that hides its text only after text typed there.
    [[nodiscard]] bool mayStartNext() const;
    // When the trigger under way ends unless a key extends it; none when none is under way.
    [[nodiscard]] std::optional<MonotonicTime> endsAt() const;

private:
    void follow(const KeystrokeConsumptionState &state, std::uint64_t handledKeys);
    void mirror(const TypedKey &key, const KeyCodeMap &namedKeys);
    void forget();

    EmojiTriggerDetector detector_;
    KeystrokeBuffer typed_;
    std::optional<std::uint64_t> focusRevision_;
    bool isUnderWay_ = false;
    bool wordStartsNext_ = false; // the mirror ends at a word start, or is empty
    TriggerStart triggerStart_ = TriggerStart::nowhere;
    std::uint64_t firstKey_ = 0;  // the number of the key that started the trigger
    bool sawSessionOpen_ = false; // published open after the main thread had read that key
    MonotonicTime lastKeyAt_{};
};

} // namespace tavlo
