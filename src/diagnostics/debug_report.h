#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "debug_log/debug_log.h"
#include "diagnostics/debug_snapshot.h"
#include "diagnostics/debug_trigger_sessions.h"
#include "foundation/clock.h"

namespace tavlo {

// Turns a snapshot and the debug log's events (oldest first) into one Markdown document: header,
// health checks, environment, settings, and a timeline in which each trigger session is drawn as a
// box. Every time is shown in the snapshot's time zone. Sensitive values appear only when the user
// includes search queries and the value is still held in memory; otherwise only their length.
// Pure and total: absent data has fixed texts, no events give the fixed empty timeline. Any thread.
class DebugReport {
public:
    DebugReport() = delete;

    [[nodiscard]] static std::string render(const DebugSnapshot &snapshot,
                                            const std::vector<DebugEvent> &events,
                                            const DebugReportOptions &options);

    [[nodiscard]] static std::vector<DebugHealthCheck>
    healthChecks(const DebugSnapshot &snapshot, const std::vector<DebugEvent> &events,
                 const DebugTriggerSessions &sessions);

    // "MM-dd HH:mm:ss.SSS", 18 characters, milliseconds rounded half away from zero.
    [[nodiscard]] static std::string eventTime(WallTime date, std::string_view timeZone);
    // "yyyy-MM-dd HH:mm:ss zzz" in the POSIX locale.
    [[nodiscard]] static std::string dateTime(WallTime date, std::string_view timeZone);
    // "59s", "1m 0s", "1h 0m", "1d 1h"; negative intervals are 0s.
    [[nodiscard]] static std::string duration(double seconds);
    // The count with the locale's digit grouping ("3,790" in en_US).
    [[nodiscard]] static std::string groupedCount(std::int64_t count, std::string_view locale);
    // The field's text for the report: its value, or "‹N chars›" for a sensitive value that is
    // withheld or not to be shown.
    [[nodiscard]] static std::string fieldText(const DebugEvent::Field &field,
                                               const DebugReportOptions &options);
};

} // namespace tavlo
