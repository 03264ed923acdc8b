/*
 * Derives the options of a feedback-only reporter from those of the diagnostics reporter, with a
 * cache folder of its own.
 */
#include "feedback/feedback_start_options.h"

namespace tavlo {

std::optional<FeedbackStartOptions>
FeedbackStartOptions::make(const DiagnosticsReleaseFacts &facts,
                           const std::filesystem::path &cachesFolder,
                           std::chrono::milliseconds shutdownTimeInterval) {
    // The same endpoint, release, distribution and environment as the diagnostics reporter.
    const auto diagnostics = DiagnosticsStartOptions::make(facts, shutdownTimeInterval);
    if (!diagnostics) {
        return std::nullopt;
    }
    // The collection switches are not set here and keep their defaults, all false.
    FeedbackStartOptions options;
    options.dsn = diagnostics->dsn;
    options.releaseName = diagnostics->releaseName;
    options.dist = diagnostics->dist;
    options.environment = diagnostics->environment;
    // An empty path component adds no folder, so without the fallback the cache would land
    // directly under cachesFolder.
    const auto identifier =
        facts.bundleIdentifier.empty() ? std::string("io.orvane.tavlo") : facts.bundleIdentifier;
    options.cacheDirectoryPath = (cachesFolder / identifier / kCacheFolderName).string();
    options.shutdownTimeInterval = shutdownTimeInterval;
    return options;
}

} // namespace tavlo
