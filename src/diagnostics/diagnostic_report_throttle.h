#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "foundation/clock.h"

namespace tavlo {

// At most one error report per key (a diagnostic event's raw value, or "tap.disabled") every 300
// seconds of uptime, measured from the last report let through, not from the last attempt.
// Clearing (when reporting stops) forgets every key. Main thread.
class DiagnosticReportThrottle {
public:
    static constexpr auto kInterval = std::chrono::seconds{300};

    explicit DiagnosticReportThrottle(const Clock &clock) : clock_(clock) {}
    DiagnosticReportThrottle(const DiagnosticReportThrottle &) = delete;
    DiagnosticReportThrottle &operator=(const DiagnosticReportThrottle &) = delete;

    // Whether a report may go now; when it may, the time is noted. An uptime that went backwards
    // counts as too soon.
    [[nodiscard]] bool shouldReport(std::string_view key);
    void clear() { lastReported_.clear(); }
    [[nodiscard]] std::size_t keyCount() const { return lastReported_.size(); }

private:
    const Clock &clock_;
    std::map<std::string, MonotonicTime, std::less<>> lastReported_;
};

} // namespace tavlo
