#include "app/app_model.h"
#include "app/search_assembly/search_engine_assembly.h"

#include <cstdio>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "debug_log/debug_log.h"
#include "debug_log/debug_log_store.h"
#include "catalog/emoji_availability_measurement.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_language.h"
#include "catalog/search_vocabulary.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "foundation/notification_hub.h"
#include "personal/custom_alias_store.h"
#include "personal/disabled_application_store.h"
#include "personal/emoji_usage_memory.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/history_calendar.h"
#include "personal/insertion_history.h"
#include "personal/empty_search_behavior.h"
#include "platform/linux/hunspell/system_english_lemmatizer.h"
#include "platform/linux/hunspell/system_word_lemmatizer.h"
#include "search/search_providers.h"
#include "search/emoji_search_engine.h"

namespace tavlo {

namespace {

// Seconds with millisecond resolution: start-up steps take from milliseconds to seconds.
std::string secondsText(MonotonicClock::duration duration) {
    return debugDecimalDescription(std::chrono::duration<double>(duration).count(), 3);
}

} // namespace

Expected<std::unique_ptr<AppModel>, std::string> AppModel::make(Dependencies dependencies,
                                                                Configuration configuration) {
    // The user defaults come first: every later service reads them. Settings navigation and the
    // theme controller join them here once they exist.
    auto userDefaults =
        dependencies.defaultsQueue != nullptr
            ? std::make_unique<JsonFileUserDefaults>(std::move(configuration.defaultsFile),
                                                     *dependencies.defaultsQueue)
            : std::make_unique<JsonFileUserDefaults>(std::move(configuration.defaultsFile));

    auto releaseMetadata = ReleaseMetadata::make(configuration.infoDictionary);
    if (!releaseMetadata) {
        return makeUnexpected(releaseMetadataFailureMessage(releaseMetadata.error()));
    }
    std::unique_ptr<AppModel> model(new AppModel(dependencies, std::move(userDefaults),
                                                 std::move(*releaseMetadata),
                                                 std::move(configuration)));
    // The slow start-up work runs once the program is up, never inside construction.
    dependencies.mainQueue.post([alive = std::weak_ptr<bool>(model->alive_), raw = model.get()] {
        if (!alive.expired()) {
            raw->bootstrap();
        }
    });
    return model;
}

AppModel::AppModel(Dependencies dependencies, std::unique_ptr<JsonFileUserDefaults> userDefaults,
                   ReleaseMetadata releaseMetadata, Configuration configuration)
    : dependencies_(dependencies), userDefaults_(std::move(userDefaults)),
      releaseMetadata_(std::move(releaseMetadata)), isPreviewRun_(configuration.isPreviewRun) {
    startDebugLog();
    auto &defaults = *userDefaults_;
    auto &log = dependencies_.debugLog;
    auto &hub = dependencies_.notifications;

    // Still to be built before the exclusions, as their subsystems arrive: the update service.
    disabledApplicationStore_ = std::make_unique<DisabledApplicationStore>(defaults, hub, log);

    // Still to be built here: the consent store; outside a preview run, usage analytics and the
    // crash-reporting diagnostics and feedback clients; the diagnostic-data session.

    usageMemory_ = std::make_unique<EmojiUsageMemory>(
        EmojiUsageMemory::Config{kUsageHalfLifeDays, kMaxRememberedEmojis}, defaults,
        dependencies_.clock, log);
    insertionHistory_ = std::make_unique<InsertionHistory>(defaults, dependencies_.clock,
                                                           HistoryCalendar::current(), log);

    // The catalog and its vocabulary are built where they are first needed: the favorites, hidden
    // and alias stores resolve their stored ids against its emoji list.
    availabilityMeasurement_ = std::make_unique<EmojiAvailabilityMeasurement>(
        dependencies_.glyphProbe, dependencies_.background,
        dependencies_.backgroundThreadCount * kAvailabilitySharesPerThread, dependencies_.mainQueue,
        configuration.cacheDirectory, log);
    vocabulary_ = std::make_unique<SearchVocabulary>(
        SearchVocabulary::Sources::load(
            configuration.resourceDirectory, log,
            searchWordLemmatizers(log)),
        log, dependencies_.mainQueue, dependencies_.background);
    catalog_ = std::make_unique<EmojiCatalog>(*vocabulary_, log, availabilityMeasurement_->step());

    // The vocabulary's list never changes after construction, so the stores may keep views of it.
    const std::span<const Emoji> emojis = vocabulary_->emojis();
    favoriteEmojiStore_ = std::make_unique<FavoriteEmojiStore>(defaults, hub, emojis);
    hiddenEmojiStore_ = std::make_unique<HiddenEmojiStore>(defaults, hub, emojis);
    customAliasStore_ = std::make_unique<CustomAliasStore>(defaults, hub, emojis, log);
    makeSearchEngine();

    // Still to be built here, in this order, as their subsystems arrive: the insertion side; the
    // input pipeline with the restart manager and its 1-second trust poll; recommended exclusions
    // and the onboarding state; the picker update offer; the tray application monitor. Then the
    // theme controller starts.

    observeNotifications();
}

AppModel::~AppModel() = default;

void AppModel::startDebugLog() {
    auto &log = dependencies_.debugLog;
    const bool previousRunEndedUncleanly = dependencies_.debugLogStore.start(
        std::chrono::duration_cast<std::chrono::milliseconds>(kDebugLogFlushInterval));
    log.record("app.launch", DebugEvent::Level::info,
               {{"version", releaseMetadata_.version},
                {"build", std::to_string(releaseMetadata_.build)},
                {"channel", std::string(rawValue(releaseMetadata_.channel))}});
    if (previousRunEndedUncleanly) {
        log.record("app.uncleanExit", DebugEvent::Level::error);
    }
    // The defaults were read before the store started; recorded now so the problem reaches the
    // files.
    if (const auto &problem = userDefaults_->loadProblem()) {
        DebugFields fields{{"error", problem->error}};
        if (!problem->keptAs.empty()) {
            fields.emplace_back("keptAs", problem->keptAs.filename().string());
        }
        log.record("data.defaultsUnreadable", DebugEvent::Level::warning, fields);
    }
    // Once per failure, not once per change: a full disk would otherwise flood the ring.
    userDefaults_->setSaveFailureHandler([&log](std::string_view error) {
        log.record("data.defaultsSaveFailed", DebugEvent::Level::error, {{"error", std::string(error)}});
    });
}

void AppModel::makeSearchEngine() {
    // The typing keyboard's proximity joins with the input pipeline
    // (`setKeyboardProximityProvider(typingKeyboardProximity(...))`); until then typo costs use the
    // built-in QWERTY table.
    searchEngine_ = tavlo::makeSearchEngine({*catalog_, *usageMemory_, *userDefaults_, *hiddenEmojiStore_,
                                             *favoriteEmojiStore_, *customAliasStore_, dependencies_.debugLog,
                                             dependencies_.background, dependencies_.mainQueue});
}

void AppModel::observeNotifications() {
    // "usageAnalyticsAction", "openSettingsRequested" and "customAliasRequested" are observed
    // before this one once their receivers exist.
    reopenConnection_ = dependencies_.notifications.applicationReopenRequested.connect(
        [this] { handleReopenRequest(); });
}

void AppModel::bootstrap() {
    if (hasBootstrapped_) {
        return;
    }
    hasBootstrapped_ = true;
    const auto started = dependencies_.clock.uptime();
    const std::weak_ptr<bool> alive = alive_;
    catalog_->prepareAvailability([this, alive, started] {
        if (alive.expired()) {
            return;
        }
        dependencies_.debugLog.record(
            "data.emojiAvailabilityPrepared", DebugEvent::Level::info,
            {{"duration", secondsText(dependencies_.clock.uptime() - started)}});
        activateSearchLanguages();
        // Usage analytics starts and the start-up decision about the focus tracker is taken here
        // once they exist.
    });
}

void AppModel::activateSearchLanguages() {
    if (!userDefaults_->boolValue(kSearchLanguagesEnabledKey).value_or(false)) {
        return;
    }
    const auto stored =
        userDefaults_->stringList(kSearchLanguagesKey).value_or(std::vector<std::string>{});
    auto codes = SearchLanguage::sanitizedCodes(stored);
    if (!codes.empty()) {
        vocabulary_->activateLanguages(std::move(codes));
    }
}

void AppModel::prepareForTermination(std::function<void()> done) {
    userDefaults_->flush();
    // Usage analytics flushes here once it exists; the quit does not wait for its send.
    done();
}

void AppModel::handleReopenRequest() {
    // Opens settings, or resumes onboarding, once those windows exist. Until then there is no
    // window to bring forward.
}

} // namespace tavlo
