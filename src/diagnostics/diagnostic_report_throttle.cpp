/*
 * Limits reports per key by remembering the uptime at which each key was last let through.
 */
#include "diagnostics/diagnostic_report_throttle.h"

namespace tavlo {

bool DiagnosticReportThrottle::shouldReport(std::string_view key) {
    const auto now = clock_.uptime();
    const auto last = lastReported_.find(key);
    if (last != lastReported_.end()) {
        const auto elapsed = now - last->second;
        // Exactly 300 seconds is enough; a refusal leaves the stored time unchanged.
        if (elapsed < kInterval) {
            return false;
        }
        last->second = now;
        return true;
    }
    lastReported_.emplace(std::string(key), now);
    return true;
}

} // namespace tavlo
