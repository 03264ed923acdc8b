#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// The release facts the crash reporter is started with. The composition root fills them from the
// release metadata (which sits above this folder).
struct DiagnosticsReleaseFacts {
    std::optional<std::string> crashReportingDSN; // absent: nothing is ever reported
    std::string bundleIdentifier;                 // empty: "io.orvane.tavlo"
    std::string version;
    std::int64_t build = 0;
    std::string channel; // "debug", "beta" or "release"
};

// Everything the reporter is started with: a crash handler and hang detection, nothing collected
// automatically. A plain value.
struct DiagnosticsStartOptions {
    static constexpr auto kShutdownTimeInterval = std::chrono::milliseconds{2000};
    static constexpr auto kHangThreshold = std::chrono::milliseconds{5000};

    std::string dsn;
    std::string releaseName; // identifier@version+build
    std::string dist;        // the build in decimal
    std::string environment; // "debug", "beta" or "production"
    std::string channel;     // "debug", "beta" or "release": a tag and context value only
    std::chrono::milliseconds shutdownTimeInterval = kShutdownTimeInterval;
    bool sendsPersonalData = false;
    bool crashHandlerEnabled = true;
    bool automaticSessionsEnabled = false;
    bool logsEnabled = false;
    bool instrumentationHooksEnabled = false;
    bool automaticBreadcrumbsEnabled = false;
    bool networkBreadcrumbsEnabled = false;
    bool performanceTracingEnabled = false;
    bool networkTrackingEnabled = false;
    bool fileTracingEnabled = false;
    bool dataHooksEnabled = false;
    bool databaseTracingEnabled = false;
    bool failedRequestCaptureEnabled = false;
    bool hangDetectionEnabled = true;
    std::chrono::milliseconds hangThreshold = kHangThreshold;
    double tracingSampleRate = 0;

    // None without a crash-reporting endpoint.
    [[nodiscard]] static std::optional<DiagnosticsStartOptions>
    make(const DiagnosticsReleaseFacts &facts,
         std::chrono::milliseconds shutdownTimeInterval = kShutdownTimeInterval);

    friend bool operator==(const DiagnosticsStartOptions &,
                           const DiagnosticsStartOptions &) = default;
};

} // namespace tavlo
