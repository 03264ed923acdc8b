#include "app/app_model.h"

#include <utility>

#include "app/debug_log.h"
#include "app/debug_log_store.h"
#include "foundation/notification_hub.h"

namespace tavlo {

Expected<std::unique_ptr<AppModel>, std::string> AppModel::make(Dependencies dependencies,
                                                                Configuration configuration) {
    // The user defaults come first: every later service reads them. Settings navigation and the
    // theme controller join them here once they exist.
    auto userDefaults =
        std::make_unique<JsonFileUserDefaults>(std::move(configuration.defaultsFile));

    auto releaseMetadata = ReleaseMetadata::make(configuration.infoDictionary);
    if (!releaseMetadata) {
        return makeUnexpected(releaseMetadataFailureMessage(releaseMetadata.error()));
    }
    return std::unique_ptr<AppModel>(new AppModel(dependencies, std::move(userDefaults),
                                                  std::move(*releaseMetadata),
                                                  configuration.isPreviewRun));
}

AppModel::AppModel(Dependencies dependencies, std::unique_ptr<JsonFileUserDefaults> userDefaults,
                   ReleaseMetadata releaseMetadata, bool isPreviewRun)
    : dependencies_(dependencies), userDefaults_(std::move(userDefaults)),
      releaseMetadata_(std::move(releaseMetadata)), isPreviewRun_(isPreviewRun) {
    startDebugLog();

    // Still to be built here, in this order, as their subsystems arrive: the update service; the
    // excluded-application store; the consent store; outside a preview run, usage analytics and the
    // crash-reporting diagnostics and feedback clients; the diagnostic-data session (it installs
    // the debug log's diagnostics handler while consent holds); usage memory (30-day half-life, at
    // most 500 emoji) and insertion history; the favorites store; the search engine; the insertion
    // side; the input pipeline with the restart manager and its 1-second trust poll; recommended
    // exclusions and the onboarding state; the picker update offer; the tray application monitor.
    // Then the theme controller starts and the bootstrap task is posted to the main queue.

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
}

void AppModel::observeNotifications() {
    // "usageAnalyticsAction", "openSettingsRequested" and "customAliasRequested" are observed
    // before this one once their receivers exist.
    reopenConnection_ = dependencies_.notifications.applicationReopenRequested.connect(
        [this] { handleReopenRequest(); });
}

void AppModel::prepareForTermination(std::function<void()> done) {
    // Usage analytics flushes here once it exists; the quit does not wait for its send.
    done();
}

void AppModel::handleReopenRequest() {
    // Opens settings, or resumes onboarding, once those windows exist. Until then there is no
    // window to bring forward.
}

} // namespace tavlo
