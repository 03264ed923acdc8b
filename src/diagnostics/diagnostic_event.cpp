/*
 * Translates debug events into a closed set of diagnostic events and answers questions about them
 * from one table. Lookups by event use the enum value as an index, while lookups by text scan the
 * raw values. The feature column decides more than a tag: a non-empty one makes the event an
 * error, with the breadcrumb level to match. Nothing here changes after it is built, so the
 * functions can run on the logging thread.
 */
#include "diagnostics/diagnostic_event.h"

#include <algorithm>
#include <string>

namespace tavlo {

namespace {

// A row's position must equal its event's enum value, because row() indexes by that value and does
// not compare the event field.
struct Row {
    DiagnosticEvent event;
    std::string_view rawValue;
    std::string_view feature; // empty: a breadcrumb only
};

// One table for raw values and report attributes, in case order.
constexpr std::array<Row, kDiagnosticEventCount> kRows{{
    {DiagnosticEvent::started, "diagnostics.started", ""},
    {DiagnosticEvent::tapStarted, "tap.start", ""},
    {DiagnosticEvent::tapStopped, "tap.stop", ""},
    {DiagnosticEvent::tapDisabled, "tap.disabled", ""},
    {DiagnosticEvent::tapRestartRequested, "tap.restartRequested", "keystroke-monitor"},
    {DiagnosticEvent::insertionRequested, "insert.request", ""},
    {DiagnosticEvent::insertionReplaced, "insert.replaced", ""},
    {DiagnosticEvent::insertionDispatched, "insert.dispatched", ""},
    {DiagnosticEvent::insertionAborted, "insert.aborted", "insertion"},
    {DiagnosticEvent::insertionCancelled, "insert.cancelled", ""},
    {DiagnosticEvent::insertionSkipped, "insert.skipped", ""},
    {DiagnosticEvent::insertionRefused, "insert.refused", ""},
    {DiagnosticEvent::restartFailed, "app.restartFailed", "app"},
    {DiagnosticEvent::patternInvalid, "trigger.patternInvalid", "trigger"},
    {DiagnosticEvent::usageSaveFailed, "data.usageSaveFailed", "local-data"},
    {DiagnosticEvent::choiceLoadFailed, "data.choiceLoadFailed", "local-data"},
    {DiagnosticEvent::usageLoadFailed, "data.usageLoadFailed", "local-data"},
    {DiagnosticEvent::historySaveFailed, "data.historySaveFailed", "local-data"},
    {DiagnosticEvent::historyLoadFailed, "data.historyLoadFailed", "local-data"},
}};

// Example: tapStopped has the value 2 and so gets the third row, "tap.stop". A value outside the
// enum would index past the table.
const Row &row(DiagnosticEvent event) { return kRows[static_cast<std::size_t>(event)]; }

} // namespace

std::string_view rawValue(DiagnosticEvent event) { return row(event).rawValue; }

// The raw values are distinct, so the first match is the only one.
std::optional<DiagnosticEvent> parseDiagnosticEvent(std::string_view raw) {
    const auto found =
        std::find_if(kRows.begin(), kRows.end(), [raw](const Row &r) { return r.rawValue == raw; });
    if (found == kRows.end()) {
        return std::nullopt;
    }
    return found->event;
}

const std::array<DiagnosticEvent, kDiagnosticEventCount> &allDiagnosticEvents() {
    // Built once on the first call; the language makes this initialization thread-safe, and the
    // returned reference stays valid afterwards.
    static const auto events = [] {
        std::array<DiagnosticEvent, kDiagnosticEventCount> all{};
        for (std::size_t i = 0; i < kRows.size(); ++i) {
            all[i] = kRows[i].event;
        }
        return all;
    }();
    return events;
}

std::optional<DiagnosticEvent> diagnosticEventFor(const DebugEvent &debugEvent) {
    if (debugEvent.name == "insert.result") {
        // A sensitive "result" would be something the user typed; only the plain one names an
        // outcome.
        const auto result =
            std::find_if(debugEvent.fields.begin(), debugEvent.fields.end(), [](const auto &field) {
                return field.key == "result" && !field.isSensitive;
            });
        if (result == debugEvent.fields.end()) {
            return std::nullopt;
        }
        // "aborted" becomes "insert.aborted" and is accepted. "request" also parses, as
        // "insert.request", but is no outcome and is turned down by the second test.
        const auto event = parseDiagnosticEvent("insert." + result->value);
        if (!event || !isInsertionResult(*event)) {
            return std::nullopt;
        }
        return event;
    }
    // An outcome logged under its own name is refused, so one insertion is not counted both that
    // way and through "insert.result". The started event is added by the session itself.
    const auto event = parseDiagnosticEvent(debugEvent.name);
    if (!event || isInsertionResult(*event) || *event == DiagnosticEvent::started) {
        return std::nullopt;
    }
    return event;
}

// tapDisabled is therefore only info as a breadcrumb; its error report takes a separate path in
// the session.
BreadcrumbLevel breadcrumbLevel(DiagnosticEvent event) {
    return reportsError(event) ? BreadcrumbLevel::error : BreadcrumbLevel::info;
}

bool reportsError(DiagnosticEvent event) { return !row(event).feature.empty(); }

std::string_view feature(DiagnosticEvent event) { return row(event).feature; }

// A new outcome needs a case here as well as a table row. Without the case, diagnosticEventFor()
// would refuse it as a result and accept it as an event name.
bool isInsertionResult(DiagnosticEvent event) {
    switch (event) {
    case DiagnosticEvent::insertionReplaced:
    case DiagnosticEvent::insertionDispatched:
    case DiagnosticEvent::insertionAborted:
    case DiagnosticEvent::insertionCancelled:
    case DiagnosticEvent::insertionSkipped:
    case DiagnosticEvent::insertionRefused:
        return true;
    default:
        return false;
    }
}

} // namespace tavlo
