/*
 * Builds the Linux and Qt adapters and hands them out as one DesktopServices value. Impl owns the
 * long-lived adapters and fills that value with references to them and with maker functions, which
 * build the insertion stack and the picker window when called. The two wrapper classes each own
 * such a stack and forward the capability's calls to it. Declaration order in Impl matters, since
 * later members use earlier ones and are destroyed before them. At the end the background work is
 * stopped first, then Impl unhooks its callbacks, then the members go.
 */
#include "app/system_desktop_services.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include <unistd.h>

#include "accessibility/accessibility_trust_poller.h"
#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_identity.h"
#include "accessibility/workspace.h"
#include "app/restart/process_relauncher.h"
#include "catalog/emoji_availability.h"
#include "catalog/emoji_catalog.h"
#include "foundation/executor.h"
#include "foundation/uuid.h"
#include "input/event_tap_access_verifier.h"
#include "input/synthetic_key_ledger.h"
#include "personal/emoji_customization.h"
#include "personal/emoji_usage_memory.h"
#include "personal/skin_tone_preference.h"
#include "personal/trigger_character_option.h"
#include "picker/emoji_picker_data_sources.h"
#include "picker_ui/popover_manager.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/popover_window.h"
#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/autostart/system_launch_at_login_service.h"
#include "platform/linux/dbus/system_accessibility_permission_checker.h"
#include "platform/linux/insertion/system_emoji_insertion.h"
#include "platform/linux/workspace/system_outside_click_monitor.h"
#include "platform/linux/workspace/system_workspace.h"
#include "platform/linux/x11/x11_keyboard_access_probe.h"
#include "platform/linux/x11/x11_keyboard_hook.h"
#include "platform/linux/x11/x11_keyboard_layouts.h"
#include "platform/linux/x11/x11_window_stack_keeper.h"
#include "platform/qt/clipboard/system_pasteboard.h"
#include "platform/qt/screens/compositor_probe.h"
#include "platform/qt/screens/system_motion_preference.h"
#include "platform/qt/screens/system_screen_provider.h"
#include "platform/qt/text_editing/own_process_accessibility.h"

namespace tavlo {

namespace {

constexpr auto kTrustQueueName = "io.orvane.tavlo.accessibility-trust";
constexpr auto kEventTapAccessQueueName = "io.orvane.tavlo.event-tap-access";

// Takes a variable into account only if it holds an absolute path. With XDG_CONFIG_HOME unset or
// relative and HOME=/home/user the result is /home/user/.config/autostart; with neither usable it
// is /.config/autostart. The folder is not created or checked here.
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
    // The closures look up the frontmost application, emoji availability, skin tone and trigger
    // character when they are called, so a changed setting applies without rebuilding the stack.
    // The inputs parameter ends with this constructor, so a capture has to bind to the object that
    // a member refers to, never to inputs itself.
    explicit OwnedSystemEmojiInsertion(EmojiInsertionInputs inputs)
        : syntheticKeys_(inputs.syntheticKeys), insertion_(SystemEmojiInsertion::Dependencies{
              inputs.accessibility,
              [&workspace = inputs.workspace] { return workspace.frontmostApplication(); },
              inputs.mainQueue, inputs.clock, inputs.debugLog, inputs.syntheticKeys,
              inputs.usageMemory,
              [&catalog = inputs.catalog]() -> const EmojiAvailability & {
                  return catalog.availability().value();
              },
              [&defaults = inputs.userDefaults] { return storedSkinTonePreference(defaults); },
              [&defaults = inputs.userDefaults] { return triggerCharacter(defaults); },
              std::move(inputs.didInsert),
              SystemFocusedElementChangeObserver::hidesDocumentUntilRequestedTest(
                  inputs.accessibility, inputs.workspace),
              inputs.keysOnlyWindow}) {}

    void insert(const Emoji *emoji, std::optional<std::string> query,
                std::optional<std::string> application,
                const std::optional<FocusedElementIdentity> &target, TriggerTextEvidence evidence,
                Completion completion) override {
        // Keys held behind the Return that asked for it go once it is over, even if no run of
        // the synthesiser ever held them.
        insertion_.inserting().insert(
            emoji, std::move(query), std::move(application), target, evidence,
            [&keys = syntheticKeys_, completion = std::move(completion)](bool inserted) {
                // The ledger is told first, for a failed insertion as well as a successful one, so
                // the caller's completion already finds the insertion marked as finished. The
                // closure refers to the ledger and not to this object, so the ledger must outlive
                // a pending insertion.
                keys.insertionFinished();
                // Callers may pass an empty completion; calling it unchecked would throw.
                if (completion) {
                    completion(inserted);
                }
            });
    }
    void cancelQueuedInsertions() override { insertion_.inserting().cancelQueuedInsertions(); }

private:
    // Borrowed, and the same ledger that the insertion stack was given, so both act on one record
    // of keys.
    SyntheticKeyLedger &syntheticKeys_;
    SystemEmojiInsertion insertion_;
};

// The picker window on Qt, kept by the composition root through its capability. The clipboard,
// screens, motion setting and glyph cache live as long as the manager.
class OwnedPopoverManager final : public PopoverManaging, public PickerInteractionSource {
public:
    // The manager is built from this object's own clipboard, screens, glyph cache and stacking
    // keeper, so those must exist before it. The motion preference is borrowed from the caller and
    // must outlive this object.
    OwnedPopoverManager(PopoverManagerInputs inputs, MotionPreference &motion)
        : customization_(inputs.favorites, inputs.hiddenEmojis, inputs.customAliases,
                         AnalyticsSource::emojiMenu),
          motion_(motion),
          manager_(PopoverManager::Dependencies{
              inputs.insertion, pasteboard_, customization_, inputs.debugLog, inputs.clock,
              inputs.mainQueue, dataSources(inputs), inputs.frontmostBundleIdentifier,
              inputs.outsideClickMonitor, inputs.notifications, screens_, motion_,
              inputs.userDefaults, &inputs.updateOffer,
              PopoverWindow::factory({glyphs_, motion_, inputs.mainQueue, inputs.userDefaults,
                                      [&catalog = inputs.catalog,
                                       &defaults = inputs.userDefaults](const Emoji &emoji) {
                                          // The skin tone is read from the defaults for each emoji
                                          // asked about, so a new preference shows at the next
                                          // lookup.
                                          return catalog.displayUnicode(
                                              emoji, storedSkinTonePreference(defaults));
                                      },
                                      &desktopHasCompositor, &stacking_}),
              &makeUuidV4}) {}

    // This override and those after it hand their arguments straight to the manager, so picker
    // behaviour is changed there and not here.
    void show(const TriggerAnchor &anchor, const std::string &query,
              const std::optional<FocusedElementIdentity> &origin,
              TriggerTextEvidence evidence) override {
        manager_.show(anchor, query, origin, evidence);
    }
    void hide() override { manager_.hide(); }
    bool handleKey(NavigationKey key, ModifierFlags flags) override {
        return manager_.handleKey(key, flags);
    }
    void recordPickerEnd(AnalyticsPickerEnd end) override { manager_.recordPickerEnd(end); }
    bool canCopyFocusedEmoji() const override { return manager_.canCopyFocusedEmoji(); }
    bool copyFocusedEmoji() override { return manager_.copyFocusedEmoji(); }
    void handleModifierFlags(ModifierFlags flags) override { manager_.handleModifierFlags(flags); }
    bool isShowingEmojiMenu() const override { return manager_.isShowingEmojiMenu(); }
    void setOnInsertionStarted(std::function<void()> callback) override {
        manager_.setOnInsertionStarted(std::move(callback));
    }
    void setOnInsertionFailed(std::function<void()> callback) override {
        manager_.setOnInsertionFailed(std::move(callback));
    }
    void setOnSessionEndRequested(std::function<void()> callback) override {
        manager_.setOnSessionEndRequested(std::move(callback));
    }
    Signal<EmojiPickerInteraction> &pickerInteraction() override {
        return manager_.pickerInteraction();
    }

private:
    // Static because it runs while manager_ is still being initialised: it can touch nothing but
    // the inputs. The closures capture the catalog by reference and the search function by value.
    static EmojiPickerDataSources dataSources(const PopoverManagerInputs &inputs) {
        EmojiPickerDataSources sources;
        sources.search = [search = inputs.search](std::string_view query, int limit) {
            // A negative limit becomes 0. Converted directly, -1 would turn into the largest
            // size_t and in effect lift the limit.
            return search(query, static_cast<std::size_t>(std::max(limit, 0)));
        };
        // This source and the next return references into the catalog's current value: nothing is
        // copied, and a later call sees whatever the catalog holds by then.
        sources.availability = [&catalog = inputs.catalog]() -> const EmojiAvailability & {
            return catalog.availability().value();
        };
        sources.catalogue = [&catalog = inputs.catalog]() -> const std::vector<Emoji> & {
            return catalog.allEmojis().value();
        };
        // Has to follow the assignment of sources.catalogue, which it receives as an argument;
        // placed earlier it would be given an empty function.
        sources.favorites = emptySearchFavoritesSource(inputs.userDefaults, sources.catalogue);
        sources.visibleEmojis = browserVisibility(inputs.userDefaults, inputs.hiddenEmojis);
        return sources;
    }

    // Keep manager_ last among these members. Its initialiser uses the others, and as the last one
    // declared it is destroyed first, while they still exist.
    StoredEmojiCustomization customization_;
    SystemWindowStackKeeper stacking_;
    SystemPasteboard pasteboard_;
    SystemScreenProvider screens_;
    MotionPreference &motion_;
    EmojiGlyphCache glyphs_;
    PopoverManager manager_;
};

} // namespace

// Must stay at one address: its closures capture this, and members hold pointers and references to
// one another. SystemDesktopServices therefore keeps it on the heap behind a unique_ptr.
struct SystemDesktopServices::Impl {
    Impl(MainQueue &mainQueue, DebugLog &, std::function<void()> stopDebugLogStore)
        : accessibility(&pixels), workspace(mainQueue, &pixels),
          trustPoller(permissionChecker, SystemAccessibilityTrustPoller::kInterval, trustQueue),
          accessVerifier(&x11::probeKeyboardHookAccess, accessQueue),
          outsideClicks(mainQueue, &pixels),
          services{ownAccessibility, workspace, permissionChecker, trustPoller, &accessVerifier,
                   outsideClicks,
                   [](std::function<void()> layoutChanged,
                      SyntheticKeyLedger &ledger) -> std::unique_ptr<EventTapHosting> {
                       // The ledger comes from the caller and is passed on by address, so the host
                       // and the insertion stack can work with the same one.
                       return makeSystemEventTapHost({std::move(layoutChanged), &ledger});
                   },
                   &x11::readCommandShortcutLayouts, &x11::readTypingKeyboardLayout,
                   systemRelaunchHooks(std::move(stopDebugLogStore)),
                   // The insertion and the picker window: each maker names the one class used.
                   [](EmojiInsertionInputs inputs) -> std::unique_ptr<EmojiInserting> {
                       return std::make_unique<OwnedSystemEmojiInsertion>(std::move(inputs));
                   },
                   [this](PopoverManagerInputs inputs) -> std::unique_ptr<PopoverManaging> {
                       // Uses the motion preference owned by Impl, so the maker must not be
                       // called, nor a picker made by it kept, once Impl is gone.
                       return std::make_unique<OwnedPopoverManager>(std::move(inputs), motion);
                   },
                   &launchAtLogin, &accessibility, &motion,
                   [this]() -> const std::vector<DesktopEntry> & {
                       return workspace.desktopEntries();
                   }} {
        // A sandboxed application's accessible connection may show another process than its window,
        // and every application counts its own pixels, measured against its window.
        accessibility.readFrontmostWindowWith(
            [this](std::int32_t process) { return workspace.frontmostWindowFacts(process); },
            [this](std::int32_t process) { return workspace.frontmostWindowGeometry(process); });
    }
    // The two window readers call into workspace, which is declared after accessibility and so is
    // destroyed before it. Clearing them here, while both still exist, keeps accessibility from
    // calling a workspace that is gone.
    ~Impl() { accessibility.readFrontmostWindowWith(nullptr, nullptr); }

    // X and the accessibility bus count device pixels; the adapters hand on logical ones.
    SystemLogicalPixelMapping pixels;
    // Takes the address of pixels, so it comes after it. The permission checker and
    // ownAccessibility below both refer to this connection and go before it.
    AtspiAccessibility accessibility;
    // Our own windows are read in-process, never over the bus (the tutorial field, the feedback
    // message).
    OwnProcessAccessibility ownAccessibility{accessibility, static_cast<std::int32_t>(::getpid())};
    SystemWorkspace workspace;
    // Trust also needs our own accessibility connection: while it is being rebuilt after the
    // registry or the bus restarted, nothing can be read.
    SystemAccessibilityPermissionChecker permissionChecker{
        [this] { return accessibility.isConnected(); }};
    // The queues outlive the poller and the verifier that post to them, and are drained before the
    // checker their last poll still reads goes.
    SerialExecutor trustQueue{kTrustQueueName};
    // The probe has a queue of its own, so a slow answer from the X server does not hold up the
    // trust polls.
    SerialExecutor accessQueue{kEventTapAccessQueueName};
    SystemAccessibilityTrustPoller trustPoller;
    SystemEventTapAccessVerifier accessVerifier;
    SystemOutsideClickMonitor outsideClicks;
    // The installed program: the one running when installed, where this build installs otherwise.
    SystemLaunchAtLoginService launchAtLogin{
        autostartFolder(), SystemLaunchAtLoginService::programToStart(currentExecutablePath(),
                                                                      TAVLO_INSTALLED_PROGRAM)};
    // Read once, without blocking, and followed for the program's life.
    SystemMotionPreference motion;
    // Filled by position in the constructor, so the values there must follow the field order of
    // DesktopServices. It comes last because it refers to the members above, and none of them may
    // go while it is in use.
    DesktopServices services;
};

SystemDesktopServices::SystemDesktopServices(MainQueue &mainQueue, DebugLog &debugLog,
                                             std::function<void()> stopDebugLogStore)
    : impl_(std::make_unique<Impl>(mainQueue, debugLog, std::move(stopDebugLogStore))) {}

// This body runs while the whole of Impl is still alive. Stopping the poller, the verifier and the
// click monitor here comes before Impl's destructor clears the window readers and before any
// adapter is destroyed.
SystemDesktopServices::~SystemDesktopServices() {
    impl_->trustPoller.stop();
    impl_->accessVerifier.stop();
    impl_->outsideClicks.stop();
}

// The same object on each call, owned by this one; the reference and the makers in it are valid no
// longer than this object.
DesktopServices &SystemDesktopServices::services() { return impl_->services; }

} // namespace tavlo
