#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "diagnostics/diagnostics_start_options.h"

namespace tavlo {

// What the reporter is started with when it runs for one piece of feedback only: it keeps its
// files apart from the diagnostics reporter's and collects nothing of its own. A plain value.
struct FeedbackStartOptions {
    static constexpr auto kShutdownTimeInterval = std::chrono::milliseconds{2000};
    static constexpr std::string_view kCacheFolderName = "FeedbackReporter";

    std::string dsn;
    std::string releaseName; // identifier@version+build
    std::string dist;        // the build in decimal
    std::string environment; // "debug", "beta" or "production"
    std::string cacheDirectoryPath;
    std::chrono::milliseconds shutdownTimeInterval = kShutdownTimeInterval;
    bool sendsPersonalData = false;
    bool crashHandlerEnabled = false;
    bool automaticSessionsEnabled = false;
    bool logsEnabled = false;
    bool instrumentationHooksEnabled = false;
    bool automaticBreadcrumbsEnabled = false;

    // None without a crash-reporting endpoint. The cache folder is
    // <cachesFolder>/<bundle identifier>/FeedbackReporter; it is not created here.
    [[nodiscard]] static std::optional<FeedbackStartOptions>
    make(const DiagnosticsReleaseFacts &facts, const std::filesystem::path &cachesFolder,
         std::chrono::milliseconds shutdownTimeInterval = kShutdownTimeInterval);

    friend bool operator==(const FeedbackStartOptions &, const FeedbackStartOptions &) = default;
};

} // namespace tavlo
