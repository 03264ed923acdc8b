#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "debug_log/debug_log.h"

namespace tavlo {

// The closed vocabulary of what the program tells the crash reporter about its own running. Only
// the dotted raw value travels: no field value or free text of a debug event reaches the reporter.
// The order of the cases is fixed; a case's position is its error code in reports.
enum class DiagnosticEvent {
    started,
    tapStarted,
    tapStopped,
    tapDisabled,
    tapRestartRequested,
    insertionRequested,
    insertionReplaced,
    insertionDispatched,
    insertionAborted,
    insertionCancelled,
    insertionSkipped,
    insertionRefused,
    restartFailed,
    patternInvalid,
    usageSaveFailed,
    choiceLoadFailed,
    usageLoadFailed,
    historySaveFailed,
    historyLoadFailed,
};

inline constexpr std::size_t kDiagnosticEventCount = 19;

enum class BreadcrumbLevel { info, error };

[[nodiscard]] std::string_view rawValue(DiagnosticEvent event);
// Exact, case-sensitive.
[[nodiscard]] std::optional<DiagnosticEvent> parseDiagnosticEvent(std::string_view raw);
[[nodiscard]] const std::array<DiagnosticEvent, kDiagnosticEventCount> &allDiagnosticEvents();

// The debug event that stands for a diagnostic event, or none. Reads the name and, for
// "insert.result", the first plain "result" field; level and date play no part. The six insertion
// outcomes are reached only through "insert.result", and "diagnostics.started" never comes from
// the log. Any thread.
[[nodiscard]] std::optional<DiagnosticEvent> diagnosticEventFor(const DebugEvent &debugEvent);

[[nodiscard]] BreadcrumbLevel breadcrumbLevel(DiagnosticEvent event);
// Whether the event is also reported as an error (throttled by the diagnostic-data session).
[[nodiscard]] bool reportsError(DiagnosticEvent event);
// The "feature" tag of its report; empty for events that do not report.
[[nodiscard]] std::string_view feature(DiagnosticEvent event);
[[nodiscard]] bool isInsertionResult(DiagnosticEvent event);

// The error reported when the system disables the keyboard tap; the reason travels in the report's
// context.
struct KeystrokeTapDisabled {
    friend bool operator==(KeystrokeTapDisabled, KeystrokeTapDisabled) = default;
};

} // namespace tavlo
