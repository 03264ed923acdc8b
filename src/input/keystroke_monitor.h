#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "input/event_tap_hosting.h"
#include "input/keystroke_consumption.h"
#include "input/keystroke_handoff.h"
#include "input/typed_trigger_tracker.h"

namespace tavlo {

class DebugLog;
class NotificationHub;
class RestartManaging;
class SyntheticKeyLedger;

// Where a key went: a key is either the picker's (swallowed) or the application's, never both; or
// another client's that holds the whole keyboard (a password prompt, a menu), which is neither.
enum class KeyDestination { picker, application, otherClient };

// Receives the user's keystrokes on the main thread, in the order the hook saw them.
class KeystrokeMonitorDelegate {
public:
    virtual ~KeystrokeMonitorDelegate() = default;
    // `destination` is the hook's decision for this very key: a navigation key that reached the
    // application is an ordinary key for the session. A key another client took comes without its
    // characters: it may be part of a password.
    virtual void handleKeyDown(const std::string &characters, KeyCode keyCode, ModifierFlags flags,
                               KeyDestination destination) = 0;
    // A key that types nothing and is none of the editing and navigation keys: a dead key, Compose,
    // Home, a function key. What it did to the field cannot be told from the keys.
    virtual void handleCharacterlessKey() {}
    virtual void handleFlagsChanged(ModifierFlags flags) = 0;
    // The screen saver or locker took over: nothing typed now may be kept.
    virtual void handleCapturePaused() = 0;
};

// Main thread, except where a member says otherwise.
class KeystrokeMonitoring {
public:
    virtual ~KeystrokeMonitoring() = default;
    // The delegate and the snapshot it publishes; null detaches. Set before the first key arrives.
    virtual void setDelegate(KeystrokeMonitorDelegate *delegate,
                             std::shared_ptr<const KeystrokeConsumptionSnapshot> snapshot) = 0;
    virtual void setRestartManager(RestartManaging *restartManager) = 0;
    // The delegate republished its snapshot: re-derive which keys the hook must hold back.
    virtual void consumptionStateChanged(const KeystrokeConsumptionState &state) = 0;
    // The session is locked: the hook observes and swallows nothing until unlocked.
    virtual void setCapturePaused(bool paused) = 0;
    // A key the picker took (`KeyDestination::picker`) that the session did not act on: it goes to
    // the application after all, ahead of the keys typed after it.
    virtual void handBack(KeyCode keyCode) = 0;
    virtual void stop() = 0;
};

// Turns the hook's events into keystrokes for the trigger session and decides on the hook's thread,
// from the published snapshot, which keys the picker swallows. Every key reaches the session with
// that decision, so the session never acts on a key the application also got. Our own synthesised
// keys pass untouched. The picker's keys are grabbed only while the published state may swallow
// them or while the hook itself reads a trigger being typed (`TypedTriggerTracker`), before the
// session has read it: then a navigation key waits for the session to handle the keys typed
// before it, at most `KeystrokeHandoff::kHoldLimit` from the key's arrival. No other key ever
// waits for the main thread. Where the next key may start a trigger, only the keys that type the
// trigger character are grabbed (the hook finds them in its keymap), and such a key goes on at
// once: it keeps a burst behind it until the picker's keys are grabbed. A hook that fails is
// restarted after 1 s and 2 s; a third failure within 30 s of the previous one asks for a
// relaunch. A key another program holds stays unswallowed (logged once): a relaunch could not
// cure that.
class KeystrokeMonitor final : public KeystrokeMonitoring {
public:
    static constexpr auto kDisableWindow = std::chrono::seconds{30};
    static constexpr int kMaxAutomaticRestarts = 2;
    // A key that waited this long for the main thread, or took it this long, is logged
    // ("tap.keyLate"): the session saw it late, and what it decided may differ from the user's
    // view.
    static constexpr auto kLateKeyThreshold = std::chrono::milliseconds{150};

    struct Dependencies {
        std::unique_ptr<EventTapHosting> host;
        std::unique_ptr<EventTapRecoveryScheduling> recoveryScheduler;
        std::function<bool()> isProcessTrusted; // the accessibility permission check
        MainQueue &mainQueue;
        const Clock &clock;
        NotificationHub &notifications;
        DebugLog &debugLog;
        SyntheticKeyLedger *ledger =
            nullptr; // our own synthesised keys; none: every key is the user's
    };

    // Starts the hook at once when the process is trusted.
    explicit KeystrokeMonitor(Dependencies dependencies);
    ~KeystrokeMonitor() override;
    KeystrokeMonitor(const KeystrokeMonitor &) = delete;
    KeystrokeMonitor &operator=(const KeystrokeMonitor &) = delete;

    void setDelegate(KeystrokeMonitorDelegate *delegate,
                     std::shared_ptr<const KeystrokeConsumptionSnapshot> snapshot) override;
    void setRestartManager(RestartManaging *restartManager) override {
        restartManager_ = restartManager;
    }
    void consumptionStateChanged(const KeystrokeConsumptionState &state) override;
    void setCapturePaused(bool paused) override;
    void handBack(KeyCode keyCode) override;
    void stop() override;

    // The swallow rule. Navigation keys are the picker's only plain or with Shift: with any other
    // modifier they are the application's shortcuts (Ctrl+Return sends, Alt+Left moves by word),
    // and the session follows them as ordinary keys. Any thread.
    [[nodiscard]] static bool shouldConsume(KeyCode keyCode, ModifierFlags flags,
                                            const KeystrokeConsumptionState &state);
    // Exactly the keys (with exact modifiers) the rule swallows in `state`: navigation keys plain
    // and with Shift, the two shortcuts with Ctrl alone; every navigation key plain and with Shift
    // while a trigger is being typed.
    [[nodiscard]] static std::set<SwallowedKey>
    swallowedKeys(const KeystrokeConsumptionState &state, bool triggerUnderWay = false);

    // Hook thread.
    EventDisposition handleTapEvent(const TapEvent &event);
    void handleTapCreationFailure();
    // Main thread.
    void handleTapDisabled(const std::string &reason);

    [[nodiscard]] bool isMonitoringRequested() const { return isMonitoringRequested_; }
    [[nodiscard]] int tapDisableCount() const { return tapDisableCount_; }

private:
    void startHost();
    void restartTap(std::uint64_t generation);
    void deliverKeyDown(const TapEvent &event, KeyDestination destination);
    void postToDelegate(std::function<void(KeystrokeMonitorDelegate &)> call);
    [[nodiscard]] KeystrokeMonitorDelegate *currentDelegate() const;
    void recordGrabRefused(const TapEvent &event);
    [[nodiscard]] bool shouldConsume(const TapEvent &event) const;
    [[nodiscard]] std::shared_ptr<const KeystrokeConsumptionSnapshot> currentSnapshot() const;
    void awaitKeysBefore(const TapEvent &event, MonotonicTime arrivedAt);
    // `number`: the key's number among those handed to the main thread.
    void followTypedTrigger(const TapEvent &event, KeyDestination destination, std::uint64_t number,
                            MonotonicTime arrivedAt);
    void applyGrabsLocked(const KeystrokeConsumptionState &state, bool triggerUnderWay);
    void scheduleTypedTriggerEnd();
    void endIdleTypedTrigger();
    void recordLateKey(MonotonicTime::duration queued, MonotonicTime::duration handling,
                       KeyDestination destination);

    std::unique_ptr<EventTapHosting> host_;
    std::unique_ptr<EventTapRecoveryScheduling> recoveryScheduler_;
    std::function<bool()> isProcessTrusted_;
    MainQueue &mainQueue_;
    const Clock &clock_;
    NotificationHub &notifications_;
    DebugLog &debugLog_;
    SyntheticKeyLedger *ledger_;
    RestartManaging *restartManager_ = nullptr;

    mutable std::mutex delegateMutex_;
    KeystrokeMonitorDelegate *delegate_ = nullptr;                 // guarded by delegateMutex_
    std::shared_ptr<const KeystrokeConsumptionSnapshot> snapshot_; // guarded by delegateMutex_
    std::set<SwallowedKey> refusedGrabsLogged_;                    // hook thread only
    bool keysGoToOtherClient_ = false; // hook thread only: the last key went to another's grab
    KeystrokeHandoff handoff_;
    // The hook's thread reads keys into it, the main thread its republished states; each sets the
    // grabs that follow under the lock, so the last one set follows the latest of both.
    std::mutex triggerMutex_;
    TypedTriggerTracker typedTrigger_; // guarded by triggerMutex_
    bool grabsFollowTrigger_ = false;  // guarded by triggerMutex_: the grabs last set hold its keys
    // guarded by triggerMutex_: the grabs last set hold the keys that type the trigger character
    bool grabsArmed_ = false;
    ScheduledTask typedTriggerEnd_; // main thread

    // Main thread.
    int tapDisableCount_ = 0;
    std::optional<MonotonicTime> lastTapDisableTime_;
    std::uint64_t monitoringGeneration_ = 0;
    bool isMonitoringRequested_ = true;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // main-queue work checks it first
};

} // namespace tavlo
