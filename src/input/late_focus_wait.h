#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/clock.h"
#include "input/keystroke_buffer.h"

namespace tavlo {

// Where the keys go: the frontmost process and its top-level window that holds the keyboard
// (none when that window cannot be named).
struct KeyboardPlace {
    std::int32_t processIdentifier = 0;
    std::optional<std::uint64_t> window;
    friend bool operator==(const KeyboardPlace &, const KeyboardPlace &) = default;
};

// What a key kept for a late focus does to the text before the field's caret.
struct KeptKey {
    std::string_view characters; // typed
    bool deletes = false;        // BackSpace
};

// An application just started or brought to the front takes keys before it lets its focused field
// be read: Kate and gnome-text-editor report no focus for 18 ms to 2 s after their window becomes
// active. Keys typed there meanwhile are kept in mind, and once the focus of that same window reads
// as a field that takes text, the field is read once, so a trigger typed among them still opens the
// picker. Only within `kWait` of the application's window taking the keyboard: a window whose focus
// stays unreadable longer (an application off the accessibility bus, a terminal) is left alone
// after that, and its keys are never kept. Another process taking the keyboard drops what was kept;
// another window of the same process does not (the field read decides by its own text, which
// there must be exactly what the keys typed). Plain state, no clock of its own; main thread.
class LateFocusWait {
public:
    // The focus came up to 2 s after activation on an idle desktop, later on a loaded one.
    static constexpr auto kWait = std::chrono::seconds{5};

    // The keyboard is at `place` (a key arrived, or a focus read found nothing): a new place starts
    // its wait at `now` and drops the keys kept for the old one.
    void seen(const KeyboardPlace &place, MonotonicTime now);
    // A key typed at `place` while no focus could be read. Answers whether it is kept for the
    // field: the place took the keyboard less than `kWait` ago.
    bool keyTyped(const KeyboardPlace &place, MonotonicTime now, KeptKey key = {});
    // The focus reads as a field that takes text while the keyboard is at `place`: whether to read
    // that field for the keys kept. Answers true once; the keys are dropped either way.
    [[nodiscard]] bool takeReadableFocus(const KeyboardPlace &place, MonotonicTime now);
    // Every key kept was typed in the window of `place`. Otherwise a field read there shows the
    // keys only if it was made for them (a window the application mapped as it started).
    [[nodiscard]] bool wereTypedIn(const KeyboardPlace &place) const;
    // The text the keys kept last typed, as far as they tell; still there once they are taken,
    // until the next key is kept.
    [[nodiscard]] const std::string &keptText() const { return keptText_.text(); }
    void forget() { keysKept_ = false; }

    [[nodiscard]] bool isPending(MonotonicTime now) const { return keysKept_ && now < endsAt(); }
    // Keys are kept, but their wait is over.
    [[nodiscard]] bool hasExpired(MonotonicTime now) const { return keysKept_ && now >= endsAt(); }
    // When the wait for the keys kept ends.
    [[nodiscard]] MonotonicTime endsAt() const;

private:
    std::optional<KeyboardPlace> place_;
    MonotonicTime since_{};
    bool keysKept_ = false;
    std::optional<std::uint64_t> keysWindow_; // of the first key kept
    bool keysInOneWindow_ = false;
    KeystrokeBuffer keptText_;
};

} // namespace tavlo
