#pragma once

#include "app/desktop_services.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

class AccessibilityBusRecovery;
class AppRestartManager;
class Clock;
class CommandShortcutKeys;
class CursorPositionObserver;
class DebugLog;
class DisabledApplicationStore;
class EmojiInserting;
class FocusTracker;
class MainQueue;
class NotificationHub;
class PopoverManaging;
class SyntheticKeyLedger;
class SystemFocusPollScheduler;
class SystemFocusedElementChangeObserver;
class SystemFocusedElementProvider;
class TriggerAnchorResolver;
class TriggerSession;
class TriggerTextObserver;
class TypingKeyboard;
class UserDefaults;
struct DesktopServices;
struct SearchResult;

// The path from a key typed in another application to the picker and back: focus tracking, trigger
// detection, the trigger session with its keyboard hook, the picker, and the restart manager that
// holds the accessibility trust. Built once, in this order, with every callback edge in place;
// nothing is started except the trust poll, the hook-access verifier and the layout observation.
// `FocusTracker::start()` starts the rest. Main thread.
class InputPipeline {
public:
    using SearchFunction = std::function<std::vector<SearchResult>(std::string_view, std::size_t)>;

    struct Inputs {
        DesktopServices &desktop;
        // What the picker window is built from: the insertion, the search and the shared stores.
        PopoverManagerInputs picker;
        DisabledApplicationStore &disabledApplicationStore;
        // The shared keyboard models: the copy and settings shortcuts, and typo costs for search.
        CommandShortcutKeys &commandShortcutKeys;
        TypingKeyboard &typingKeyboard;
        // Our own synthesised keys, which the keyboard hook lets pass.
        SyntheticKeyLedger &syntheticKeys;
        UserDefaults &userDefaults;
        MainQueue &mainQueue;
        const Clock &clock;
        NotificationHub &notifications;
        DebugLog &debugLog;
        // One of the program's own windows has the keyboard outside a field that takes the trigger.
        std::function<bool()> isTypingClosedToTrigger;
        // Writes the defaults still pending; a relaunch calls it before the process ends.
        std::function<void()> writePendingDefaults;
        // Where the session records the window of a trigger known from the keys alone.
        KeysOnlyWindow *keysOnlyWindow = nullptr;
    };

    explicit InputPipeline(Inputs inputs);
    ~InputPipeline();
    InputPipeline(const InputPipeline &) = delete;
    InputPipeline &operator=(const InputPipeline &) = delete;

    [[nodiscard]] FocusTracker &tracker() { return *tracker_; }
    [[nodiscard]] AppRestartManager &restartManager() { return *restartManager_; }
    [[nodiscard]] TriggerSession &triggerSession() { return *triggerSession_; }
    [[nodiscard]] PopoverManaging &popoverManager() { return *popoverManager_; }

    // The desktop's screen lock: nothing typed is observed while it holds.
    void setScreenLocked(bool locked);
    // The keyboard layout changed (the hook heard it); main thread.
    void keyboardLayoutChanged();

private:
    class DisabledApplicationAdapter;

    Inputs inputs_;
    std::unique_ptr<SystemFocusedElementProvider> focusedElementProvider_;
    std::unique_ptr<TriggerTextObserver> textObserver_;
    std::unique_ptr<TriggerAnchorResolver> anchorResolver_;
    std::unique_ptr<AppRestartManager> restartManager_;
    std::unique_ptr<AccessibilityBusRecovery> busRecovery_; // with a bus to watch
    std::unique_ptr<CursorPositionObserver> cursorObserver_;
    std::unique_ptr<PopoverManaging> popoverManager_;
    std::unique_ptr<TriggerSession> triggerSession_;
    std::unique_ptr<SystemFocusedElementChangeObserver> focusedElementChangeObserver_;
    std::unique_ptr<SystemFocusPollScheduler> pollScheduler_;
    std::unique_ptr<DisabledApplicationAdapter> disabledApplications_;
    std::unique_ptr<FocusTracker> tracker_;
    // Hook-thread reports hold this weakly and do nothing once the pipeline is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tavlo
