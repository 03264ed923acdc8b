#pragma once

#include "foundation/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tavlo {

// The keys the hook has handed to the main thread and how many of them the main thread has handled.
// A navigation key typed in the same burst as the letters before it (":tada" and Return) reaches
// the hook before the session has read those letters: the snapshot still describes the field
// without them. The hook keeps such a key (and, the keyboard being frozen meanwhile, every key
// after it) until the session has read them, and decides it then; never longer than `kHoldLimit`,
// after which it decides with what the snapshot says. Any thread; locks internally.
class KeystrokeHandoff {
public:
    static constexpr auto kHoldLimit = std::chrono::milliseconds{300};

    explicit KeystrokeHandoff(const Clock &clock) : clock_(clock) {}
    KeystrokeHandoff(const KeystrokeHandoff &) = delete;
    KeystrokeHandoff &operator=(const KeystrokeHandoff &) = delete;

    // Hook thread: a key-down goes to the main thread. Answers its number.
    [[nodiscard]] std::uint64_t keyPosted();
    // Main thread: the key with this number has been handled (and the snapshot republished).
    void keyHandled(std::uint64_t number);

    // Hook thread: waits until every key posted so far has been handled, or until `kHoldLimit` has
    // passed on the clock. Answers false on the time-out.
    bool awaitKeysHandled();
    // The same, until `deadline` on the clock at the latest.
    bool awaitKeysHandledUntil(MonotonicTime deadline);

    // How many keys were posted, and how many of the first ones have been handled.
    [[nodiscard]] std::uint64_t postedCount();
    [[nodiscard]] std::uint64_t handledCount();

private:
    const Clock &clock_;
    std::mutex mutex_;
    std::condition_variable handled_;
    std::uint64_t postedCount_ = 0;  // guarded by mutex_
    std::uint64_t handledCount_ = 0; // guarded by mutex_
};

} // namespace tavlo
