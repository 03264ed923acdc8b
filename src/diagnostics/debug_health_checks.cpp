/*
 * Builds the health checks of the debug report from a snapshot, the logged events and the trigger
 * sessions. healthChecks fixes the order: permission, Wayland, unclean exit, keystrokes, emoji
 * data, sessions, ignored triggers and logged problems, where the Wayland, unclean exit and
 * ignored entries appear only when they apply. The helpers need the event list oldest first, since
 * they take the last matching event as the current state. None of them changes its input.
 */
#include <chrono>
#include <cstddef>
#include <optional>

#include "accessibility/desktop_session.h"
#include "diagnostics/debug_report.h"

namespace tavlo {

namespace {

using Status = DebugHealthCheck::Status;

double secondsBetween(WallTime from, WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The previous run ended without an orderly quit: the newest launch is followed by the marker.
std::optional<DebugHealthCheck> uncleanExitCheck(const DebugSnapshot &snapshot,
                                                 const std::vector<DebugEvent> &events) {
    std::optional<std::size_t> launch;
    // Counts down with an unsigned index: the test sees i before the decrement, so index 0 is
    // still visited and an empty list ends at once.
    for (std::size_t i = events.size(); i-- > 0;) {
        if (events[i].name == "app.launch") {
            launch = i;
            break;
        }
    }
    if (!launch) {
        return std::nullopt;
    }
    bool found = false;
    // Only events from the newest launch on count, so a marker belonging to an earlier launch is
    // not reported again.
    for (std::size_t i = *launch; i < events.size() && !found; ++i) {
        found = events[i].name == "app.uncleanExit";
    }
    if (!found) {
        return std::nullopt;
    }
    std::string summary = "Previous launch ended unexpectedly";
    // The event just before the launch is taken as the last one of the previous run: with the
    // launch at index 7 it is index 6. A launch at index 0 has no predecessor, and the time is
    // left out.
    if (*launch > 0) {
        summary += " (last event " +
                   DebugReport::eventTime(events[*launch - 1].date, snapshot.timeZone) + ")";
    }
    return DebugHealthCheck{Status::failed, "Unclean exit", std::move(summary)};
}

bool isTapEvent(const DebugEvent &event) {
    // Without a dot, find gives npos and substr keeps the whole name, so a bare "tap" matches as
    // well, while "tape.x" does not.
    return std::string_view(event.name).substr(0, event.name.find('.')) == "tap";
}

DebugHealthCheck keystrokeCheck(const DebugSnapshot &snapshot,
                                const std::vector<DebugEvent> &events) {
    const DebugEvent *lastTap = nullptr;
    const DebugEvent *lastDisabled = nullptr;
    std::size_t disabledCount = 0;
    for (const auto &event : events) {
        if (!isTapEvent(event)) {
            continue;
        }
        lastTap = &event;
        if (event.name == "tap.disabled") {
            lastDisabled = &event;
            ++disabledCount;
        }
    }
    std::string label = "Keystrokes";
    std::string detail;
    if (lastDisabled) {
        const auto reason = debugEventValue(*lastDisabled, "reason").value_or("unknown");
        const auto ago =
            DebugReport::duration(secondsBetween(lastDisabled->date, snapshot.generatedAt));
        detail = " (disabled " + std::to_string(disabledCount) +
                 "\u00D7 recently, last: " + reason + ", " + ago + " ago)";
        // The count goes into label and detail even if monitoring has since recovered: three
        // "tap.disabled" and then a "tap.start" give a passed check labelled "Keystrokes · off
        // 3×".
        label = "Keystrokes \u00B7 off " + std::to_string(disabledCount) + "\u00D7";
    }
    const std::string_view lastName = lastTap ? std::string_view(lastTap->name) : "";
    // These values stand when no tap event was logged.
    Status status = Status::attention;
    std::string text = "Keystroke monitoring not started";
    if (lastName == "tap.start") {
        status = Status::passed;
        text = "Keystroke monitoring running";
    } else if (lastName == "tap.disabled") {
        status = Status::failed;
        text = "Keystroke monitoring disabled by the system, recovering";
    } else if (lastName == "tap.createFailed") {
        status = Status::failed;
        text = "Keystroke monitoring could not start";
    } else if (lastName == "tap.restartRequested") {
        status = Status::failed;
        text = "Keystroke monitoring gave up; Tavlo asked to restart";
    } else if (lastName == "tap.stop") {
        text = "Keystroke monitoring stopped";
    }
    return {status, std::move(label), text + detail};
}

DebugHealthCheck problemsCheck(const std::vector<DebugEvent> &events) {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const auto &event : events) {
        errors += event.level == DebugEvent::Level::error ? 1 : 0;
        warnings += event.level == DebugEvent::Level::warning ? 1 : 0;
    }
    if (errors + warnings == 0) {
        return {Status::passed, "No problems", "No problems logged"};
    }
    std::string label;
    if (errors > 0) {
        label = plural(errors, "error", "errors");
    }
    if (warnings > 0) {
        // The separator is added only after an errors part: 2 errors and 1 warning give "2 errors,
        // 1 warning", a warning alone just "1 warning".
        label += (label.empty() ? "" : ", ") + plural(warnings, "warning", "warnings");
    }
    // One error is enough for failed, however many warnings there are.
    return {errors > 0 ? Status::failed : Status::attention, label,
            label + " logged (see Timeline)"};
}

} // namespace

std::vector<DebugHealthCheck> DebugReport::healthChecks(const DebugSnapshot &snapshot,
                                                        const std::vector<DebugEvent> &events,
                                                        const DebugTriggerSessions &sessions) {
    std::vector<DebugHealthCheck> checks;
    checks.push_back(
        snapshot.isAccessibilityTrusted
            ? DebugHealthCheck{Status::passed, "Accessibility", "Accessibility permission granted"}
            : DebugHealthCheck{Status::failed, "Accessibility",
                               "Accessibility permission not granted"});
    if (snapshot.isWaylandSession) {
        checks.push_back({Status::attention, "Wayland", std::string(kWaylandSessionNotice)});
    }
    if (auto unclean = uncleanExitCheck(snapshot, events)) {
        checks.push_back(std::move(*unclean));
    }
    checks.push_back(keystrokeCheck(snapshot, events));
    if (snapshot.emojiCount < 1) {
        checks.push_back({Status::failed, "Emoji data", "Emoji data missing"});
    } else {
        checks.push_back({Status::passed, "Emoji data",
                          "Emoji data loaded (" +
                              groupedCount(snapshot.emojiCount, snapshot.mac.locale) + " emoji)"});
    }

    std::size_t opened = 0;
    std::size_t inserted = 0;
    for (const auto &entry : sessions.entries()) {
        using Kind = DebugTriggerSessions::Outcome::Kind;
        // Still open and closed sessions count as opened. Of five entries with two that did not
        // open and one inserted, the labels read "3 sessions" and "2 ignored", and the summary
        // says 1 inserted.
        opened += entry.outcome.kind != Kind::didNotOpen ? 1 : 0;
        inserted += entry.outcome.kind == Kind::inserted ? 1 : 0;
    }
    // Cannot wrap below zero, because opened grows by at most one per entry.
    const auto ignored = sessions.entries().size() - opened;
    const auto sessionWord = std::string(opened == 1 ? "session" : "sessions");
    checks.push_back({Status::passed, std::to_string(opened) + " " + sessionWord,
                      std::to_string(opened) + " picker " + sessionWord + " recorded (" +
                          std::to_string(inserted) + " inserted)"});
    if (ignored > 0) {
        checks.push_back({Status::attention, std::to_string(ignored) + " ignored",
                          std::to_string(ignored) + " typed " +
                              (ignored == 1 ? "trigger was" : "triggers were") +
                              " ignored (see Timeline)"});
    }
    checks.push_back(problemsCheck(events));
    return checks;
}

} // namespace tavlo
