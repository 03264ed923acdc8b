/*
 * Derives the reporter's start options from the release facts, or gives none when the endpoint is
 * absent or empty. Settings not assigned here keep the defaults declared in the struct.
 */
#include "diagnostics/diagnostics_start_options.h"

namespace tavlo {

std::optional<DiagnosticsStartOptions>
DiagnosticsStartOptions::make(const DiagnosticsReleaseFacts &facts,
                              std::chrono::milliseconds shutdownTimeInterval) {
    if (!facts.crashReportingDSN || facts.crashReportingDSN->empty()) {
        return std::nullopt;
    }
    DiagnosticsStartOptions options;
    options.dsn = *facts.crashReportingDSN;
    const auto identifier =
        facts.bundleIdentifier.empty() ? std::string("io.orvane.tavlo") : facts.bundleIdentifier;
    options.dist = std::to_string(facts.build);
    // Version 1.2.0 with build 34 gives a name ending in "@1.2.0+34", the same build text as in
    // dist.
    options.releaseName = identifier + "@" + facts.version + "+" + options.dist;
    options.channel = facts.channel;
    options.environment = facts.channel == "release" ? "production" : facts.channel;
    options.shutdownTimeInterval = shutdownTimeInterval;
    return options;
}

} // namespace tavlo
