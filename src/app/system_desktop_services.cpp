#include "app/system_desktop_services.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "accessibility/accessibility_trust_poller.h"
#include "accessibility/focused_element_identity.h"
#include "accessibility/repeating_timer.h"
#include "accessibility/workspace.h"
#include "catalog/emoji_availability.h"
#include "catalog/emoji_catalog.h"
#include "personal/emoji_usage_memory.h"
#include "personal/skin_tone_preference.h"
#include "personal/trigger_character_option.h"
#include "app/interim_popover_manager.h"
#include "app/restart/process_relauncher.h"
#include "foundation/executor.h"
#include "input/event_tap_access_verifier.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/autostart/system_launch_at_login_service.h"
#include "platform/linux/dbus/system_accessibility_permission_checker.h"
#include "platform/linux/insertion/system_emoji_insertion.h"
#include "platform/linux/workspace/system_outside_click_monitor.h"
#include "platform/linux/workspace/system_workspace.h"
#include "platform/linux/x11/x11_keyboard_access_probe.h"
#include "platform/linux/x11/x11_keyboard_hook.h"
#include "platform/linux/x11/x11_keyboard_layouts.h"

namespace tavlo {

namespace {

constexpr auto kTrustQueueName = "io.orvane.tavlo.accessibility-trust";
constexpr auto kEventTapAccessQueueName = "io.orvane.tavlo.event-tap-access";

std::filesystem::path autostartFolder() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "autostart";
    }
    const char *home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && home[0] == '/' ? home : "/") / ".config" /
           "autostart";
}

// The Linux insertion stack, kept by the composition root through its capability.
class OwnedSystemEmojiInsertion final : public EmojiInserting {
public:
    explicit OwnedSystemEmojiInsertion(EmojiInsertionInputs inputs)
        : insertion_(SystemEmojiInsertion::Dependencies{
              inputs.accessibility,
              [&workspace = inputs.workspace] { return workspace.frontmostApplication(); },
              inputs.mainQueue, inputs.clock, inputs.debugLog, inputs.syntheticKeys,
              inputs.usageMemory,
              [&catalog = inputs.catalog]() -> const EmojiAvailability & {
                  return catalog.availability().value();
              },
              [&defaults = inputs.userDefaults] { return storedSkinTonePreference(defaults); },
              [&defaults = inputs.userDefaults] { return triggerCharacter(defaults); },
              std::move(inputs.didInsert)}) {}

    void insert(const Emoji *emoji, std::optional<std::string> query,
                std::optional<std::string> application,
                const std::optional<FocusedElementIdentity> &target, TriggerTextEvidence evidence,
                Completion completion) override {
        insertion_.inserting().insert(emoji, std::move(query), std::move(application), target,
                                      evidence, std::move(completion));
    }
    void cancelQueuedInsertions() override { insertion_.inserting().cancelQueuedInsertions(); }

private:
    SystemEmojiInsertion insertion_;
};

} // namespace

struct SystemDesktopServices::Impl {
    Impl(MainQueue &mainQueue, DebugLog &debugLog, std::function<void()> stopDebugLogStore)
        : workspace(mainQueue), trustPoller(permissionChecker, SystemAccessibilityTrustPoller::kInterval,
                                            trustQueue, timers),
          accessVerifier(&x11::probeKeyboardHookAccess, accessQueue), outsideClicks(mainQueue),
          services{accessibility,
                   workspace,
                   permissionChecker,
                   trustPoller,
                   &accessVerifier,
                   outsideClicks,
                   [](std::function<void()> layoutChanged) -> std::unique_ptr<EventTapHosting> {
                       return makeSystemEventTapHost({std::move(layoutChanged)});
                   },
                   &x11::readCommandShortcutLayouts,
                   &x11::readTypingKeyboardLayout,
                   systemRelaunchHooks(std::move(stopDebugLogStore)),
                   // The insertion and the picker window: each maker names the one class used.
                   [](EmojiInsertionInputs inputs) -> std::unique_ptr<EmojiInserting> {
                       return std::make_unique<OwnedSystemEmojiInsertion>(std::move(inputs));
                   },
                   [&debugLog](PopoverManagerInputs inputs) -> std::unique_ptr<PopoverManaging> {
                       return std::make_unique<InterimPopoverManager>(std::move(inputs), debugLog);
                   },
                   &launchAtLogin} {}

    AtspiAccessibility accessibility;
    SystemWorkspace workspace;
    SystemAccessibilityPermissionChecker permissionChecker;
    // The queues outlive the poller and the verifier that post to them, and are drained before the
    // checker their last poll still reads goes.
    SerialExecutor trustQueue{kTrustQueueName};
    SerialExecutor accessQueue{kEventTapAccessQueueName};
    ThreadRepeatingTimerFactory timers;
    SystemAccessibilityTrustPoller trustPoller;
    SystemEventTapAccessVerifier accessVerifier;
    SystemOutsideClickMonitor outsideClicks;
    // The installed program when installed, the build's otherwise: whichever runs now.
    SystemLaunchAtLoginService launchAtLogin{autostartFolder(), currentExecutablePath()};
    DesktopServices services;
};

SystemDesktopServices::SystemDesktopServices(MainQueue &mainQueue, DebugLog &debugLog,
                                             std::function<void()> stopDebugLogStore)
    : impl_(std::make_unique<Impl>(mainQueue, debugLog, std::move(stopDebugLogStore))) {}

SystemDesktopServices::~SystemDesktopServices() {
    impl_->trustPoller.stop();
    impl_->accessVerifier.stop();
    impl_->outsideClicks.stop();
}

DesktopServices &SystemDesktopServices::services() { return impl_->services; }

} // namespace tavlo
