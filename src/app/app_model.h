#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/release_metadata.h"
#include "foundation/expected.h"
#include "foundation/signal.h"
#include "foundation/user_defaults.h"

namespace tavlo {

class Clock;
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
class SearchVocabulary;

// The composition root: builds every long-lived service in a fixed order, because later services
// take earlier ones and the launch has to be in the debug log before anything else logs, and owns
// them for the life of the process. The process-wide pieces (clock, main queue, notification hub,
// debug log and its store) are made by the program's entry and handed in. Main thread.
class AppModel {
public:
    static constexpr auto kDebugLogFlushInterval = std::chrono::seconds{5};
    static constexpr double kUsageHalfLifeDays = 30.0;
    static constexpr int kMaxRememberedEmojis = 500;
    static constexpr std::string_view kSearchLanguagesEnabledKey = "searchLanguagesEnabled";
    static constexpr std::string_view kSearchLanguagesKey = "searchLanguages";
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
    };
    struct Configuration {
        std::filesystem::path defaultsFile;
        InfoDictionary infoDictionary;
        bool isPreviewRun = false;
        // The bundled data files; absent: only the few built-in emoji are known.
        std::optional<std::filesystem::path> resourceDirectory;
        // Where the measured availability is kept between runs; absent: measured every start.
        std::optional<std::filesystem::path> cacheDirectory;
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
    [[nodiscard]] bool isPreviewRun() const { return isPreviewRun_; }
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
    // Whether the start-up work posted by `make` has run.
    [[nodiscard]] bool hasBootstrapped() const { return hasBootstrapped_; }

    // Runs before the program quits: writes the defaults still pending; calls `done` when finished.
    void prepareForTermination(std::function<void()> done);
    // Answers a reopen of the running program (a second launch).
    void handleReopenRequest();

    // The start-up work that may take time: the availability measurement, then the secondary
    // search languages. Runs once; posted to the main queue at the end of construction.
    void bootstrap();

private:
    AppModel(Dependencies dependencies, std::unique_ptr<JsonFileUserDefaults> userDefaults,
             ReleaseMetadata releaseMetadata, Configuration configuration);
    void startDebugLog();
    void makeSearchEngine();
    void observeNotifications();
    void activateSearchLanguages();

    // Declared in the order they are built; each takes only members above it.
    Dependencies dependencies_;
    std::unique_ptr<JsonFileUserDefaults> userDefaults_;
    ReleaseMetadata releaseMetadata_;
    bool isPreviewRun_ = false;
    std::unique_ptr<DisabledApplicationStore> disabledApplicationStore_;
    std::unique_ptr<EmojiUsageMemory> usageMemory_;
    std::unique_ptr<InsertionHistory> insertionHistory_;
    std::unique_ptr<EmojiAvailabilityMeasurement> availabilityMeasurement_;
    std::unique_ptr<SearchVocabulary> vocabulary_;
    std::unique_ptr<EmojiCatalog> catalog_;
    std::unique_ptr<FavoriteEmojiStore> favoriteEmojiStore_;
    std::unique_ptr<HiddenEmojiStore> hiddenEmojiStore_;
    std::unique_ptr<CustomAliasStore> customAliasStore_;
    std::unique_ptr<EmojiSearchEngine> searchEngine_;
    bool hasBootstrapped_ = false;
    Connection reopenConnection_;
    // Posted work holds this weakly and does nothing once the model is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
