#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/crash_report.h"
#include "diagnostics/reporter/reporter_feedback.h"
#include "foundation/clock.h"
#include "foundation/json.h"

namespace tavlo {

// One item of an envelope: its header (type, length and type-specific fields) and its bytes.
struct EnvelopeItem {
    OrderedJson header;
    std::string payload;
};

// The unit the reporting service accepts: a JSON header line, then each item as a header line and
// its payload. Serialised with explicit lengths, so payloads may hold any bytes.
struct Envelope {
    OrderedJson header;
    std::vector<EnvelopeItem> items;

    [[nodiscard]] std::string serialize() const;
    // None when the text is not a complete envelope (a header, and every item whole).
    [[nodiscard]] static std::optional<Envelope> parse(std::string_view text);
};

// Who sends: the name and version the reporter gives itself in envelopes and uploads.
inline constexpr std::string_view kReporterClientName = "tavlo.reporter";
inline constexpr std::string_view kReporterClientVersion = "1.0";

// "2026-12-16T14:30:00.123Z", whatever the locale.
[[nodiscard]] std::string isoTimestamp(WallTime time);
// A fresh event id: 32 lower-case hexadecimal digits.
[[nodiscard]] std::string makeEventId();

[[nodiscard]] OrderedJson envelopeHeader(const std::string &eventId, const std::string &dsn,
                                         WallTime sentAt);
// The event payload of an error, crash or hang report that has passed the before-send filter.
[[nodiscard]] EnvelopeItem eventItem(const CrashReport &report, const std::string &eventId,
                                     WallTime timestamp);

// A reporter session as the service tracks release health.
struct ReporterSessionUpdate {
    std::string sessionId;
    bool isInitial = false;
    WallTime started;
    WallTime timestamp;
    std::string status; // "ok", "exited", "crashed", "abnormal"
    int errors = 0;
    std::optional<double> durationSeconds;
    std::string release;
    std::string environment;
};
[[nodiscard]] EnvelopeItem sessionItem(const ReporterSessionUpdate &session);

// The user feedback item and one attachment item per attached file.
struct ReporterFeedbackFacts {
    std::string release;
    std::string dist;
    std::string environment;
    std::map<std::string, std::string> tags;
};
[[nodiscard]] EnvelopeItem feedbackItem(const ReporterFeedback &feedback,
                                        const ReporterFeedbackFacts &facts,
                                        const std::string &eventId, WallTime timestamp);
[[nodiscard]] EnvelopeItem attachmentItem(const ReporterAttachment &attachment);

} // namespace tavlo
