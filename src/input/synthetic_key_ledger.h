#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/clock.h"
#include "input/key_code_map.h"

namespace tavlo {

// The keys our own synthesiser just pressed, so the keyboard hook lets them pass without treating
// them as the user's typing. XTEST is shared by every client that fakes input (scripts, on-screen
// keyboards, remote desktops), so "from XTEST" alone is not "from us": a key counts as ours only
// when it comes from the XTEST device and matches a press recorded here moments before. The hook
// sees each key once as a raw event and, while it holds a swallow grab on it, once more as a
// grabbed key; one recorded press answers both. It also keeps when the user last pressed a key that
// went to the application, so the synthesiser never sends a BackSpace that could land on it. Any
// thread; locks internally.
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

    // Deleting keys posted at most this far apart belong to one run of BackSpaces.
    static constexpr auto kDeletionRunGap = std::chrono::milliseconds{1000};

    // The hook, for a key of the user's that the application receives (not swallowed, not ours).
    void recordUserPress();
    // The hook, for any key a grab of ours held back (whatever becomes of it): an application may
    // report that grab as a focus move away from its field and back.
    void recordGrabbedKey();
    // How long ago that was; none: never.
    [[nodiscard]] std::optional<MonotonicTime::duration> sinceGrabbedKey() const;

    // The session's thread: a key the hook kept for the picker that the session did not act on (the
    // session ended first). It goes to the application after all, ahead of any key held behind it.
    void handBackKey(KeyCode keyCode);
    // The hook: the keys handed back since it last asked, in order.
    [[nodiscard]] std::vector<KeyCode> takeHandedBackKeys();
    // The synthesiser, right before it posts a BackSpace: false when the user pressed a key for the
    // application since `fieldCheckedAt` (when the reading of the field that allows this BackSpace
    // began) or since the previous BackSpace of this run. The field was read before that key may
    // have been handled, and the application receives the user's key first: the BackSpace would
    // delete the user's character instead of ours. True records this BackSpace as the run's latest.
    [[nodiscard]] bool claimDeletion(std::optional<MonotonicTime> fieldCheckedAt = std::nullopt);

    // How long the synthesiser waits for the hook to catch up before deciding with what it knows.
    static constexpr auto kHookCatchUpPatience = std::chrono::milliseconds{50};

    // The hook, when its thread starts reading keys: how to wake that thread. It only signals (it
    // must not block or call back here); empty when the hook stops.
    void setHookWake(std::function<void()> wake);
    // The synthesiser, right before `claimDeletion`: has the hook read every key the X server had
    // handled when this was asked? The user's key may be on its way to the hook still. True once
    // the hook reports back; false without a hook or after `patience`.
    bool catchUpWithHook(std::chrono::milliseconds patience);
    // The hook thread: the latest catch-up asked for, and the report that it has read every key up
    // to that request.
    [[nodiscard]] std::uint64_t catchUpRequested() const;
    void hookCaughtUp(std::uint64_t request);

    // A user's key landing between the keys of one run (between two BackSpaces, on a selection made
    // by Shift+Left) would take the place of the trigger. While a run goes on, the hook holds the
    // user's keys back and then hands them on in order, after the run. A slow page applies and
    // reports a run's keys late (a browser on a loaded machine takes 0.4 s to show a Shift+Left
    // selection): the hold lasts as long as the run, and never longer than this from the start of
    // the outermost run, so a hung run cannot keep the keyboard.
    static constexpr auto kRunHoldCap = std::chrono::milliseconds{2000};
    // How long a kept Return's hold lasts once the session has handled it, while no run holds.
    static constexpr auto kHoldLimit = std::chrono::milliseconds{300};
    // The synthesiser, before the run's first key: asks for the hold and waits (up to `patience`)
    // until the hook has read every key the server had handled and holds the keyboard. Holds nest:
    // a run inside a longer one (a keystroke method inside a whole replacement) holds within the
    // outer run's bound, and the keys go on only when the outermost run ends, so none slips in
    // between two runs.
    void holdUserKeys(std::chrono::milliseconds patience);
    // The synthesiser, when a run ends: the held keys go on once no run holds them.
    void releaseUserKeys();
    // The hook, when it keeps a Return for the picker: the letters typed right after it would reach
    // the field before the insertion Return starts has read it, so the hook holds them at once. The
    // insertion's runs nest inside this hold, which ends with the outermost of them, or at the
    // limit when no insertion follows. The hook already holds the keyboard when it asks: no
    // catch-up is awaited.
    void holdUserKeysForReturn();
    // A busy session (a first picker being built, a slow application's answer) may act on that
    // Return later than `kHoldLimit` after the hook kept it: the letters would then reach the field
    // before the insertion, or before the Return itself when the session hands it back (the picker
    // closed meanwhile). Until the session has handled the Return, the hold waits for it, up to
    // this long after the Return: as long as the main thread may be busy before the program counts
    // it as hung. The usual limit counts from when it was handled.
    static constexpr auto kReturnHandlingLimit = std::chrono::milliseconds{5000};
    // Whatever renews it once the session has handled the Return (its insertion, the runs of
    // that), the hold a kept Return starts ends this long after that Return at the latest: the
    // keyboard is the user's again.
    static constexpr auto kReturnHoldCap = std::chrono::milliseconds{2000};
    // The hook, right before it hands the session a key the picker takes.
    void pickerKeyPosted();
    // The session's thread, once it has handled such a key (in the order they were posted).
    void pickerKeyHandled();
    // The session's thread: the picker asked for an insertion. Its first run may start late (its
    // reads of the field wait for a main thread busy with a slow application): keys still held for
    // a kept Return wait for that run, within `kReturnHoldCap`, and then nest inside it.
    void insertionRequested();
    // The session's thread: that insertion is over, whatever its result. One that ended before
    // any run of the synthesiser held the keys (refused, aborted early, typed nothing) lets the
    // keys held for it go now.
    void insertionFinished();
    // The hook: the focus may be moving (a click during the hold, another window made active). The
    // keys held so far were typed where the focus was: the hold ends at once, so they go on before
    // the focus moves. A run still going holds no longer; a later run holds on its own.
    void focusMayMove();
    // The hook: whether a run of the synthesiser holds the keys (not only a kept Return).
    [[nodiscard]] bool runHolds() const;
    // The hook: until when the user's keys are to be held; nullopt when not (never asked, released,
    // or the limit passed).
    [[nodiscard]] std::optional<MonotonicTime> userKeysHeldUntil() const;
    // The synthesiser: whether the hook has taken the hold asked for and it still stands. The
    // user's key changes meanwhile wait in the hook's queue, so the physical keyboard is ahead of
    // what the application has seen: a modifier it shows up may have its release still queued.
    [[nodiscard]] bool userKeysWait() const;
    [[nodiscard]] const Clock &clock() const { return clock_; }

private:
    struct Entry {
        KeyCode keyCode = 0;
        MonotonicTime postedAt;
        std::optional<MonotonicTime> rawSeenAt;
    };
    void dropExpiredLocked(MonotonicTime now);
    [[nodiscard]] std::optional<MonotonicTime> holdEndLocked() const;
    void restartHoldLocked(MonotonicTime now);
    void endHoldLocked();

    const Clock &clock_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;                   // guarded by mutex_, oldest first
    std::optional<MonotonicTime> lastUserPress_;  // guarded by mutex_
    std::optional<MonotonicTime> lastGrabbedKey_; // guarded by mutex_
    std::vector<KeyCode> handedBack_;             // guarded by mutex_
    std::optional<MonotonicTime> lastDeletion_;   // guarded by mutex_
    std::function<void()> hookWake_;              // guarded by mutex_
    std::uint64_t catchUpRequested_ = 0;          // guarded by mutex_
    std::uint64_t catchUpDone_ = 0;               // guarded by mutex_
    std::optional<MonotonicTime> holdAskedAt_;    // guarded by mutex_
    int holdDepth_ = 0;                           // guarded by mutex_
    MonotonicTime runHoldStartedAt_{};            // guarded by mutex_: the outermost run's start
    std::optional<MonotonicTime> keptReturnAt_; // guarded by mutex_: the Return the hold began with
    std::uint64_t holdCatchUp_ = 0; // guarded by mutex_: the catch-up the hook took the hold before
    std::uint64_t pickerKeysPosted_ = 0;  // guarded by mutex_
    std::uint64_t pickerKeysHandled_ = 0; // guarded by mutex_
    std::uint64_t keptReturn_ = 0; // guarded by mutex_: the picker key the Return's hold waits for
    bool awaitsInsertion_ =
        false; // guarded by mutex_: that hold waits for an insertion's first run
    std::condition_variable caughtUp_;
};

} // namespace tavlo
