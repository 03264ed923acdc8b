#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/release_metadata.h"
#include "foundation/expected.h"
#include "foundation/signal.h"
#include "foundation/user_defaults.h"

namespace tavlo {

class Clock;
class DebugLog;
class DebugLogStore;
class MainQueue;
class NotificationHub;

// The composition root: builds every long-lived service in a fixed order, because later services
// take earlier ones and the launch has to be in the debug log before anything else logs, and owns
// them for the life of the process. The process-wide pieces (clock, main queue, notification hub,
// debug log and its store) are made by the program's entry and handed in. Main thread.
class AppModel {
public:
    static constexpr auto kDebugLogFlushInterval = std::chrono::seconds{5};

    struct Dependencies {
        const Clock &clock;
        MainQueue &mainQueue;
        NotificationHub &notifications;
        DebugLog &debugLog;
        DebugLogStore &debugLogStore;
    };
    struct Configuration {
        std::filesystem::path defaultsFile;
        InfoDictionary infoDictionary;
        bool isPreviewRun = false;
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

    // Runs before the program quits; calls `done` when finished. Nothing needs flushing yet.
    void prepareForTermination(std::function<void()> done);
    // Answers a reopen of the running program (a second launch).
    void handleReopenRequest();

private:
    AppModel(Dependencies dependencies, std::unique_ptr<JsonFileUserDefaults> userDefaults,
             ReleaseMetadata releaseMetadata, bool isPreviewRun);
    void startDebugLog();
    void observeNotifications();

    Dependencies dependencies_;
    std::unique_ptr<JsonFileUserDefaults> userDefaults_;
    ReleaseMetadata releaseMetadata_;
    bool isPreviewRun_ = false;
    Connection reopenConnection_;
};

} // namespace tavlo
