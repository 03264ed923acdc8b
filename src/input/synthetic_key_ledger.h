#pragma once

#include "foundation/clock.h"
#include "input/key_code_map.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace tavlo {

// The keys our own synthesiser just pressed, so the keyboard hook lets them pass without treating them
// as the user's typing. XTEST is shared by every client that fakes input (scripts, on-screen keyboards,
// remote desktops), so "from XTEST" alone is not "from us": a key counts as ours only when it comes
// from the XTEST device and matches a press recorded here moments before. The hook sees each key once
// as a raw event and, while it holds a swallow grab on it, once more as a grabbed key; one recorded
// press answers both. Any thread; locks internally.
class SyntheticKeyLedger {
public:
    static constexpr auto kEntryLifetime = std::chrono::milliseconds{2000};
    // After its raw event, an entry waits only briefly for a grabbed twin.
    static constexpr auto kGrabbedTwinWindow = std::chrono::milliseconds{250};

    explicit SyntheticKeyLedger(const Clock &clock) : clock_(clock) {}
    SyntheticKeyLedger(const SyntheticKeyLedger &) = delete;
    SyntheticKeyLedger &operator=(const SyntheticKeyLedger &) = delete;

    // The synthesiser, right before it posts a key press.
    void recordPress(KeyCode keyCode);
    // The hook, for a raw key press from the XTEST device: whether it is one of ours.
    [[nodiscard]] bool matchRawPress(KeyCode keyCode);
    // The hook, for a key press held back by a grab (its source device is unknown there).
    [[nodiscard]] bool matchGrabbedPress(KeyCode keyCode);
    [[nodiscard]] std::size_t pendingCount() const;

private:
    struct Entry {
        KeyCode keyCode = 0;
        MonotonicTime postedAt;
        std::optional<MonotonicTime> rawSeenAt;
    };
    void dropExpiredLocked(MonotonicTime now);

    const Clock &clock_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_; // guarded by mutex_, oldest first
};

} // namespace tavlo
