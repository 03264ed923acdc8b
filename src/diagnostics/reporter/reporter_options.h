#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "diagnostics/crash_report.h"

namespace tavlo {

// What the reporter is started with. Everything it may send passes the two filters first: a
// breadcrumb the before-breadcrumb filter drops is never kept, and an error, crash or hang report
// the before-send filter drops never reaches the disk or the network. User feedback is the user's
// own message and is sent whatever the before-send filter says.
struct ReporterOptions {
    std::string dsn; // empty or invalid: the reporter keeps nothing and sends nothing
    std::string releaseName;
    std::string dist;
    std::string environment;
    // Where the outbox and crash records live; created with owner-only access when missing.
    std::filesystem::path cacheDirectory;
    // Where user feedback waits, in an outbox of its own, so that withdrawing the consent to
    // diagnostic data, which empties the outbox, never deletes feedback already taken. None: with
    // the reports, and discarded with them.
    std::optional<std::filesystem::path> feedbackDirectory;
    std::chrono::milliseconds shutdownTimeInterval{2000};
    bool sendsPersonalData = false;
    bool crashHandlerEnabled = false;
    bool automaticSessionsEnabled = false;
    bool hangDetectionEnabled = false;
    std::chrono::milliseconds hangThreshold{5000};
    std::size_t maximumBreadcrumbs = 50;
    double tracesSampleRate = 0;
    std::function<std::optional<CrashReportBreadcrumb>(const CrashReportBreadcrumb &)>
        beforeBreadcrumb;
    std::function<std::optional<CrashReport>(CrashReport)> beforeSend;
};

} // namespace tavlo
