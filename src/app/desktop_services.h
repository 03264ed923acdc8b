#pragma once

#include "accessibility/application_identity.h"
#include "app/restart/app_restart_manager.h"
#include "input/command_shortcut_keys.h"
#include "input/typing_keyboard.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

class AccessibilityBusWatching;
class AccessibilityPermissionChecking;
class CustomAliasStore;
class FavoriteEmojiStore;
class HiddenEmojiStore;
class NotificationHub;
class PickerUpdateOffer;
class Clock;
class DebugLog;
class EmojiCatalog;
class EmojiUsageMemory;
class KeysOnlyWindow;
class MainQueue;
class SyntheticKeyLedger;
class UserDefaults;
class AccessibilityPlatform;
class AccessibilityTrustPolling;
class EmojiInserting;
class EventTapAccessVerifying;
class EventTapHosting;
class LaunchAtLoginServicing;
class MotionPreference;
class FocusedElementProviding;
class OutsideClickMonitoring;
class PopoverManaging;
class Workspace;
struct Emoji;
struct SearchResult;

// What the picker window is built from: the insertion it hands the chosen emoji to, the search it
// runs, and the frontmost application for its analytics and customization.
struct PopoverManagerInputs {
    EmojiInserting &insertion;
    std::function<std::vector<SearchResult>(std::string_view query, std::size_t limit)> search;
    std::function<std::optional<std::string>()> frontmostBundleIdentifier;
    OutsideClickMonitoring &outsideClickMonitor;
    // The shared stores and services the picker reads and edits.
    const EmojiCatalog &catalog;
    EmojiUsageMemory &usageMemory;
    FavoriteEmojiStore &favorites;
    HiddenEmojiStore &hiddenEmojis;
    CustomAliasStore &customAliases;
    PickerUpdateOffer &updateOffer;
    UserDefaults &userDefaults;
    NotificationHub &notifications;
    MainQueue &mainQueue;
    const Clock &clock;
    DebugLog &debugLog;
};

// What the emoji insertion is built from. `didInsert` is the composition root's insertion recorder:
// the emoji and the bundle identifier of the application that received it.
struct EmojiInsertionInputs {
    AccessibilityPlatform &accessibility;
    // The insertion's own provider, with a resolution memo apart from the input pipeline's.
    FocusedElementProviding &focusedElementProvider;
    Workspace &workspace;
    // Keys the synthesiser posts are noted here, so the keyboard hook lets them pass.
    SyntheticKeyLedger &syntheticKeys;
    const EmojiCatalog &catalog;
    EmojiUsageMemory &usageMemory;
    UserDefaults &userDefaults;
    MainQueue &mainQueue;
    const Clock &clock;
    DebugLog &debugLog;
    std::function<void(const Emoji &emoji, const std::optional<std::string> &application)> didInsert;
    // Where the trigger session last saw a trigger from the keys alone: its insertion's keys go there only.
    const KeysOnlyWindow *keysOnlyWindow = nullptr;
};

// The desktop under the input pipeline: the accessibility bus, the window manager, the keyboard
// hook, and the makers of the picker window and the insertion. The program passes the Linux ones
// (system_desktop_services.h); tests pass fakes. Each maker is the one place where the concrete
// class is chosen. Main thread; everything outlives the composition root.
struct DesktopServices {
    AccessibilityPlatform &accessibility;
    Workspace &workspace;
    const AccessibilityPermissionChecking &permissionChecker;
    // Polls the permission checker once a second on a queue of its own.
    AccessibilityTrustPolling &trustPoller;
    // Learns by trying whether the keyboard hook can be set up; absent: never asked.
    EventTapAccessVerifying *accessVerifier = nullptr;
    OutsideClickMonitoring &outsideClickMonitor;
    // A new keyboard hook for each keystroke monitor; `layoutChanged` runs on the hook's thread. The
    // hook reports the user's keys to `ledger` quickly enough for the synthesiser's BackSpaces.
    std::function<std::unique_ptr<EventTapHosting>(std::function<void()> layoutChanged, SyntheticKeyLedger &ledger)>
        makeEventTapHost;
    CommandShortcutKeys::LayoutReader readShortcutLayouts;
    TypingKeyboard::Reader readTypingKeyboard;
    // How a relaunch starts the program again and ends this copy.
    RelaunchHooks relaunchHooks;
    std::function<std::unique_ptr<EmojiInserting>(EmojiInsertionInputs)> makeEmojiInsertion;
    std::function<std::unique_ptr<PopoverManaging>(PopoverManagerInputs)> makePopoverManager;
    // Starting the program at login; the settings and onboarding windows make their controllers
    // over it.
    LaunchAtLoginServicing *launchAtLogin = nullptr;
    // The bus as a whole; absent: a restarted bus is never followed.
    AccessibilityBusWatching *accessibilityBus = nullptr;
    // The desktop's wish for less motion, one for every window of the program; absent: full motion.
    MotionPreference *motion = nullptr;
    // The installed applications' desktop entries, as the workspace keeps them (read in the
    // background); absent: none known.
    std::function<const std::vector<DesktopEntry> &()> desktopEntries{};
};

} // namespace tavlo
