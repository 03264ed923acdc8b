#pragma once

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accessibility/desktop_session.h"
#include "analytics/usage_analytics.h"
#include "app/release_metadata.h"
#include "foundation/expected.h"
#include "foundation/signal.h"
#include "foundation/user_defaults.h"

namespace tavlo {

class AppRestartManager;
class Clock;
class CommandShortcutKeys;
class EmojiInserting;
class FocusTracker;
class HttpTransport;
class InputPipeline;
class KeysOnlyWindow;
class MenuBarApplicationMonitor;
class PickerUpdateOffer;
class SyntheticKeyLedger;
class SystemFocusedElementProvider;
class TypingKeyboard;
class UpdateDriver;
class UpdateService;
class UsageAnalyticsFlow;
class DiagnosticsFlow;
class FeedbackFlow;
struct DebugSnapshotProvider;
struct FeedbackSubmission;
enum class FeedbackSubmitOutcome;
struct DesktopServices;
struct Emoji;
class CustomAliasStore;
class DebugLog;
class DebugLogStore;
class SerialQueue;
class DisabledApplicationStore;
class EmojiAvailabilityMeasurement;
class EmojiCatalog;
class EmojiGlyphProbing;
class EmojiSearchEngine;
class EmojiUsageMemory;
class Executor;
class FavoriteEmojiStore;
class HiddenEmojiStore;
class InsertionHistory;
class MainQueue;
class NotificationHub;
class OnboardingFlow;
class SearchVocabulary;
class SettingsNavigation;

// The composition root: builds every long-lived service in a fixed order, because later services
// take earlier ones and the launch has to be in the debug log before anything else logs, and owns
// them for the life of the process. The process-wide pieces (clock, main queue, notification hub,
// debug log and its store) are made by the program's entry and handed in. Main thread.
class AppModel {
public:
    static constexpr auto kDebugLogFlushInterval = std::chrono::seconds{5};
    static constexpr double kUsageHalfLifeDays = 30.0;
    static constexpr int kMaxRememberedEmojis = 500;
    // The measurement is cut into this many shares per background thread, so that a quit that
    // drops the shares not yet begun waits only for short ones.
    static constexpr std::size_t kAvailabilitySharesPerThread = 16;

    struct Dependencies {
        const Clock &clock;
        MainQueue &mainQueue;
        NotificationHub &notifications;
        DebugLog &debugLog;
        DebugLogStore &debugLogStore;
        // Background work: secondary-language index builds and the availability measurement.
        Executor &background;
        std::size_t backgroundThreadCount;
        // Lays emoji out for the availability measurement, from the background threads; it must
        // outlive `background`'s work.
        const EmojiGlyphProbing &glyphProbe;
        // Where the defaults file is written, a moment after a burst of changes; it must outlive
        // the model. Absent: every change is written at once, on the calling thread.
        SerialQueue *defaultsQueue = nullptr;
        // The desktop the input pipeline runs on; absent: no pipeline is built (the keyboard and
        // the focused field are never watched).
        DesktopServices *desktop = nullptr;
        // The update driver for this build's feed; absent or answering null: nothing is checked.
        std::function<std::unique_ptr<UpdateDriver>(const ReleaseMetadata &)> makeUpdateDriver;
        // What usage analytics sends with; absent: it never runs.
        HttpTransport *httpTransport = nullptr;
        // Where the availability measurement runs (in order, then the thread ends, so that the
        // fonts it loaded go with it); it must outlive its work. Absent: `background`.
        Executor *measurementThread = nullptr;
        // Returns the allocator's free memory to the system; called once, when start-up work is
        // done. Absent: nothing is returned.
        std::function<void()> releaseFreeMemory;
    };
    struct Configuration {
        std::filesystem::path defaultsFile;
        InfoDictionary infoDictionary;
        bool isPreviewRun = false;
        // The bundled data files; absent: only the few built-in emoji are known.
        std::optional<std::filesystem::path> resourceDirectory;
        // Where the measured availability is kept between runs; absent: measured every start.
        std::optional<std::filesystem::path> cacheDirectory;
        // The running system's version, as usage analytics reports it.
        OperatingSystemVersion operatingSystem{};
        // On Wayland only applications running under XWayland are served: said and logged once.
        DesktopSessionType desktopSession = DesktopSessionType::x11;
    };

    // Builds everything. Invalid release metadata stops the start before anything else is built;
    // the error is the message to stop with ("Invalid release metadata: ...").
    [[nodiscard]] static Expected<std::unique_ptr<AppModel>, std::string>
    make(Dependencies dependencies, Configuration configuration);
    AppModel(const AppModel &) = delete;
    AppModel &operator=(const AppModel &) = delete;
    ~AppModel();

    [[nodiscard]] const ReleaseMetadata &releaseMetadata() const { return releaseMetadata_; }
    [[nodiscard]] UserDefaults &userDefaults() { return *userDefaults_; }
    [[nodiscard]] const Clock &clock() const { return dependencies_.clock; }
    [[nodiscard]] MainQueue &mainQueue() { return dependencies_.mainQueue; }
    [[nodiscard]] bool isPreviewRun() const { return isPreviewRun_; }
    [[nodiscard]] DesktopSessionType desktopSession() const { return desktopSession_; }
    // The user's privacy choices, and usage analytics when this run may send.
    [[nodiscard]] UsageAnalyticsFlow &usageAnalytics() { return *usageAnalytics_; }
    // Crash and error reporting and the diagnostic-data session.
    [[nodiscard]] DiagnosticsFlow &diagnostics() { return *diagnostics_; }
    [[nodiscard]] DebugLog &debugLog() { return dependencies_.debugLog; }
    [[nodiscard]] DebugLogStore &debugLogStore() { return dependencies_.debugLogStore; }
    [[nodiscard]] DisabledApplicationStore &disabledApplicationStore() {
        return *disabledApplicationStore_;
    }
    [[nodiscard]] EmojiUsageMemory &usageMemory() { return *usageMemory_; }
    [[nodiscard]] InsertionHistory &insertionHistory() { return *insertionHistory_; }
    [[nodiscard]] SearchVocabulary &vocabulary() { return *vocabulary_; }
    [[nodiscard]] EmojiCatalog &catalog() { return *catalog_; }
    [[nodiscard]] FavoriteEmojiStore &favoriteEmojiStore() { return *favoriteEmojiStore_; }
    [[nodiscard]] HiddenEmojiStore &hiddenEmojiStore() { return *hiddenEmojiStore_; }
    [[nodiscard]] CustomAliasStore &customAliasStore() { return *customAliasStore_; }
    [[nodiscard]] EmojiSearchEngine &searchEngine() { return *searchEngine_; }
    // The input pipeline and its parts; absent without a desktop.
    [[nodiscard]] InputPipeline *inputPipeline() { return inputPipeline_.get(); }
    [[nodiscard]] FocusTracker *tracker();
    [[nodiscard]] AppRestartManager *restartManager();
    [[nodiscard]] TypingKeyboard &typingKeyboard() { return *typingKeyboard_; }
    [[nodiscard]] UpdateService &updateService() { return *updateService_; }
    [[nodiscard]] PickerUpdateOffer &pickerUpdateOffer() { return *pickerUpdateOffer_; }
    [[nodiscard]] MenuBarApplicationMonitor &menuApplicationMonitor() {
        return *menuApplicationMonitor_;
    }
    [[nodiscard]] OnboardingFlow &onboardingFlow() { return *onboardingFlow_; }
    // The version of the first-run onboarding the user completed; 0 before the first completion.
    [[nodiscard]] std::int64_t onboardingCompletedVersion() const;
    [[nodiscard]] const std::optional<std::string> &onboardingAccessibilityObserverID() const {
        return onboardingAccessibilityObserverID_;
    }
    // Whether the start-up work posted by `make` has run.
    [[nodiscard]] bool hasBootstrapped() const { return hasBootstrapped_; }

    // Runs before the program quits: writes the defaults still pending; calls `done` when finished.
    void prepareForTermination(std::function<void()> done);
    // Answers a reopen of the running program (a second launch).
    void handleReopenRequest();
    // The window flows. A window that is not part of the program yet is named in the debug log
    // ("app.windowUnavailable") instead.
    void openSettings();
    void openSettings(const Emoji &customAliasOf);
    void showOnboarding();
    void startAccessibilityPermissionGuide();
    void showFeedback();
    // Shows the feedback window; installed by the window's flow once the program has windows.
    void setFeedbackPresenter(std::function<void()> present) {
        presentFeedback_ = std::move(present);
    }
    [[nodiscard]] FeedbackFlow &feedback() { return *feedback_; }
    // Hands a finished feedback to the crash reporter; `done` hears how it went, on the main
    // thread, once a feedback-only run has ended (never blocking the caller).
    void submitFeedback(const FeedbackSubmission &submission,
                        std::function<void(FeedbackSubmitOutcome)> done);
    // The snapshot source of every debug report, built on first use.
    [[nodiscard]] DebugSnapshotProvider &debugSnapshotProvider();
    // The Markdown debug report as of now.
    [[nodiscard]] std::string debugReport(bool includesSearchQueries);
    // The settings navigation every request to the settings window goes through.
    [[nodiscard]] SettingsNavigation &settingsNavigation() { return *settingsNavigation_; }
    // Shows the settings window; installed by the window's flow once the program has windows.
    void setSettingsPresenter(std::function<void()> present) {
        presentSettings_ = std::move(present);
    }
    // The frontmost program window on screen, for the reopen answer: its bring-forward action,
    // empty when none is up (panels never count). None until the program has windows.
    using FrontWindowFinder = std::function<std::function<void()>()>;
    void setFrontWindowProvider(FrontWindowFinder frontWindow) {
        frontWindow_ = std::move(frontWindow);
    }

    // What every completed insertion leaves behind: the history entry (without an application when
    // it went into one of our own windows) and "emojiPickerDidSelect".
    void recordInsertion(const Emoji &emoji, const std::optional<std::string> &application);

    // The start-up work that may take time: the availability measurement (the secondary search
    // languages are built from construction on). Runs once; posted to the main queue at the end
    // of construction.
    void bootstrap();

private:
    AppModel(Dependencies dependencies, std::unique_ptr<JsonFileUserDefaults> userDefaults,
             ReleaseMetadata releaseMetadata, Configuration configuration);
    void startDebugLog();
    void makeSearchEngine();
    void observeNotifications();
    [[nodiscard]] std::vector<std::string> activeSearchLanguageCodes() const;
    // Hands freed memory back once the start-up work (availability, languages, typo catalogue)
    // is done.
    void releaseMemoryAfterStartUp();
    void makeInputPipeline(DesktopServices &desktop);
    void decideStartUp();
    void accessibilityTrustArrived(bool trusted);
    void windowUnavailable(std::string_view window);

    // Declared in the order they are built; each takes only members above it.
    Dependencies dependencies_;
    std::unique_ptr<JsonFileUserDefaults> userDefaults_;
    ReleaseMetadata releaseMetadata_;
    bool isPreviewRun_ = false;
    DesktopSessionType desktopSession_ = DesktopSessionType::x11;
    std::unique_ptr<UpdateService> updateService_;
    std::unique_ptr<DisabledApplicationStore> disabledApplicationStore_;
    std::unique_ptr<UsageAnalyticsFlow> usageAnalytics_;
    std::unique_ptr<DiagnosticsFlow> diagnostics_;
    std::unique_ptr<FeedbackFlow> feedback_;
    std::unique_ptr<DebugSnapshotProvider> debugSnapshotProvider_;
    std::function<void()> presentFeedback_;
    std::unique_ptr<EmojiUsageMemory> usageMemory_;
    std::unique_ptr<InsertionHistory> insertionHistory_;
    std::unique_ptr<EmojiAvailabilityMeasurement> availabilityMeasurement_;
    std::unique_ptr<SearchVocabulary> vocabulary_;
    std::unique_ptr<EmojiCatalog> catalog_;
    std::unique_ptr<FavoriteEmojiStore> favoriteEmojiStore_;
    std::unique_ptr<HiddenEmojiStore> hiddenEmojiStore_;
    std::unique_ptr<CustomAliasStore> customAliasStore_;
    std::unique_ptr<TypingKeyboard> typingKeyboard_;
    std::unique_ptr<EmojiSearchEngine> searchEngine_;
    std::unique_ptr<PickerUpdateOffer> pickerUpdateOffer_;
    std::unique_ptr<CommandShortcutKeys> commandShortcutKeys_;
    std::unique_ptr<SyntheticKeyLedger> syntheticKeys_;
    std::unique_ptr<KeysOnlyWindow> keysOnlyWindow_;
    std::unique_ptr<SystemFocusedElementProvider> insertionFocusedElementProvider_;
    std::unique_ptr<EmojiInserting> emojiInsertion_;
    std::unique_ptr<InputPipeline> inputPipeline_;
    std::unique_ptr<OnboardingFlow> onboardingFlow_;
    std::unique_ptr<MenuBarApplicationMonitor> menuApplicationMonitor_;
    std::unique_ptr<SettingsNavigation> settingsNavigation_;
    std::function<void()> presentSettings_;
    FrontWindowFinder frontWindow_;
    std::optional<std::string> onboardingAccessibilityObserverID_;
    bool hasBootstrapped_ = false;
    bool hasPreparedAvailability_ = false;
    bool hasReleasedStartUpMemory_ = false;
    Connection openSettingsConnection_;
    Connection customAliasConnection_;
    Connection reopenConnection_;
    // Posted work holds this weakly and does nothing once the model is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
