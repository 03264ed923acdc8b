/*
 * Renders a debug snapshot and its events as one Markdown text. render groups the events into
 * trigger sessions once and hands the same sessions to the health checks and the timeline, then
 * joins header, checks, environment, settings and timeline with blank lines. The timeline turns
 * loose events and sessions into rows that carry an event index, sorts them by it, and only then
 * draws the box edges that depend on the final order. Session indices are positions in the event
 * list, so both must come from the same list.
 */
#include "diagnostics/debug_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace tavlo {

namespace {

using Entry = DebugTriggerSessions::Entry;
using Kind = DebugTriggerSessions::Outcome::Kind;

// The box is drawn in this column: the event time is 18 characters wide, followed by a blank and
// the level marker.
constexpr std::size_t kBoxColumn = 20;
// As wide as kBoxColumn, so a line without a time puts its box edge under the edges of the timed
// lines: 18 characters of time, a blank and a marker also make 20.
const std::string kIndent(20, ' ');

// One entry of the timeline, possibly several lines long. The index is the position in the event
// list that it sorts by; the session is empty for an event outside all sessions.
struct TimelineRow {
    std::size_t index = 0;
    std::optional<std::size_t> session;
    std::vector<std::string> lines;
};

std::string joined(const std::vector<std::string> &parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

// Replaces the code point at `column` (counted in code points, not bytes: markers such as "✗" take
// three bytes). A shorter line is left alone.
void replaceColumn(std::string &line, std::size_t column, std::string_view replacement) {
    std::size_t byte = 0;
    for (std::size_t seen = 0; byte < line.size(); ++seen) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(line[byte]);
        // The lead byte tells the length of the UTF-8 sequence. In a line with 18 ASCII
        // characters, a blank and "✗", column 20 starts at byte 22, since the marker takes bytes
        // 19 to 21.
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        // A sequence cut off at the end of the line must not carry the replacement or the index
        // past it.
        length = std::min(length, line.size() - byte);
        if (seen == column) {
            line.replace(byte, length, replacement);
            return;
        }
        byte += length;
    }
}

std::string levelMarker(DebugEvent::Level level) {
    switch (level) {
    case DebugEvent::Level::info:
        return " ";
    case DebugEvent::Level::warning:
        return "!";
    case DebugEvent::Level::error:
        return "\u2717";
    }
    return " ";
}

std::string statusSymbol(DebugHealthCheck::Status status) {
    switch (status) {
    case DebugHealthCheck::Status::passed:
        return "\u2713";
    case DebugHealthCheck::Status::attention:
        return "!";
    case DebugHealthCheck::Status::failed:
        return "\u2717";
    }
    return "!";
}

std::string valueOrUnknown(const DebugEvent &event, std::string_view key) {
    return debugEventValue(event, key).value_or("unknown");
}

// The event's name followed by its fields, "key=value", in field order.
std::string eventText(const DebugEvent &event, const DebugReportOptions &options) {
    std::string text = event.name;
    for (const auto &field : event.fields) {
        // fieldText gets the options for each field, so the query switch also applies to lines
        // other than the queries line.
        text += " " + field.key + "=" + DebugReport::fieldText(field, options);
    }
    return text;
}

std::string fieldSummary(const std::optional<DebugEvent> &field) {
    if (!field) {
        return "not recorded";
    }
    // Anything but "true", a missing value included, reads as not editable.
    const auto editable = debugEventValue(*field, "editable") == "true";
    return valueOrUnknown(*field, "role") + " \u00B7 " + (editable ? "editable" : "not editable") +
           " \u00B7 text via " + valueOrUnknown(*field, "text") + " \u00B7 anchor via " +
           valueOrUnknown(*field, "anchor");
}

// What was typed during the session, consecutive repeats dropped.
std::vector<std::string> queries(const Entry &entry, const DebugReportOptions &options) {
    // The opening event comes first, and later queries are taken from "trigger.update" events; the
    // pointers refer into the entry, which outlives them.
    std::vector<const DebugEvent *> sources{&entry.opening.event};
    for (const auto &inner : entry.events) {
        if (inner.event.name == "trigger.update") {
            sources.push_back(&inner.event);
        }
    }
    std::vector<std::string> texts;
    for (const auto *event : sources) {
        const auto field = std::find_if(event->fields.begin(), event->fields.end(),
                                        [](const auto &f) { return f.key == "query"; });
        if (field == event->fields.end()) {
            continue;
        }
        std::string text;
        // The typed text is shown only when queries are included and no length was withheld.
        // Otherwise fieldText is called with queries excluded, even if the caller's options
        // include them.
        if (options.includesSearchQueries && !field->withheldLength) {
            text = "\"" + field->value + "\"";
        } else {
            text = DebugReport::fieldText(
                DebugEvent::Field{field->key, field->value, true, field->withheldLength},
                DebugReportOptions{false});
        }
        // Compares the rendered texts: a, ab, ab, a becomes a, ab, a. Two different queries that
        // render alike when redacted also count as a repeat.
        if (texts.empty() || texts.back() != text) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

// Lays out one session as rows. The header row sorts at the opening event and holds the summary
// lines; the other events follow as rows of their own, so loose events can be sorted in between
// them.
std::vector<TimelineRow> sessionRows(const Entry &entry, std::size_t session,
                                     const std::string &timeZone,
                                     const DebugReportOptions &options) {
    const auto time = DebugReport::eventTime(entry.opening.event.date, timeZone);
    const auto appText = entry.app + (entry.appVersion ? " " + *entry.appVersion : "");
    const auto fieldLine = "field: " + fieldSummary(entry.field);

    // An ignored trigger has just its header and field line, with no duration, queries or inner
    // events.
    if (entry.outcome.kind == Kind::didNotOpen) {
        return {{entry.opening.index,
                 session,
                 {time + "  \u250C trigger ignored \u00B7 " + appText + " \u00B7 " +
                      entry.outcome.reason,
                  kIndent + "\u2502 " + fieldLine}}};
    }

    std::string outcomeText = "still open";
    if (entry.outcome.kind == Kind::inserted) {
        outcomeText = "inserted";
    } else if (entry.outcome.kind == Kind::closed) {
        outcomeText = "closed: " + entry.outcome.reason;
    }
    std::string durationText;
    // Only an end event gives a duration, to one decimal: 1.26 seconds become "1.3s".
    if (entry.end) {
        const auto seconds =
            std::chrono::duration<double>(entry.end->event.date - entry.opening.event.date).count();
        char text[64];
        std::snprintf(text, sizeof text, "%.1fs", seconds);
        durationText = std::string(" \u00B7 ") + text;
    }

    TimelineRow opening{entry.opening.index, session, {}};
    opening.lines.push_back(time + "  \u250C session \u00B7 " + appText + " \u00B7 " + outcomeText +
                            durationText);
    opening.lines.push_back(kIndent + "\u2502 " + fieldLine);
    opening.lines.push_back(kIndent +
                            "\u2502 opened by: " + valueOrUnknown(entry.opening.event, "source") +
                            " \u00B7 evidence: " + valueOrUnknown(entry.opening.event, "evidence"));
    if (const auto typed = queries(entry, options); !typed.empty()) {
        opening.lines.push_back(kIndent + "\u2502 queries: " + joined(typed, " \u2192 "));
    }

    std::vector<TimelineRow> rows{std::move(opening)};
    for (const auto &inner : entry.events) {
        if (inner.event.name == "trigger.update") {
            continue; // shown on the queries line
        }
        // The marker fills column 19, which leaves the edge at column 20 whatever the level.
        rows.push_back(
            {inner.index,
             session,
             {DebugReport::eventTime(inner.event.date, timeZone) + " " +
              levelMarker(inner.event.level) + "\u2502 " + eventText(inner.event, options)}});
    }
    if (entry.end) {
        rows.push_back({entry.end->index,
                        session,
                        {DebugReport::eventTime(entry.end->event.date, timeZone) +
                         "  \u2502 ended: " + valueOrUnknown(entry.end->event, "reason")}});
    } else if (entry.outcome.kind == Kind::closed) {
        // A session can be closed without an end event. The reason then gets an untimed row at the
        // last index, and as the timeline's sort is stable, it stays behind the session's rows
        // already added with that index.
        rows.push_back({entry.lastIndex(), session, {kIndent + "\u2502 " + entry.outcome.reason}});
    }
    return rows;
}

std::string header(const DebugSnapshot &snapshot, const DebugReportOptions &options) {
    const auto &app = snapshot.application;
    return "# Tavlo Debug Info\nTavlo " + app.version + " (" + std::to_string(app.build) +
           ") \u00B7 " + app.channel + " \u00B7 " + snapshot.mac.operatingSystem + " \u00B7 " +
           snapshot.mac.architecture + "\nGenerated " +
           DebugReport::dateTime(snapshot.generatedAt, snapshot.timeZone) +
           " \u00B7 search queries: " + (options.includesSearchQueries ? "included" : "redacted");
}

std::string statusSection(const std::vector<DebugHealthCheck> &checks) {
    std::vector<std::string> lines{"## Health checks"};
    for (const auto &check : checks) {
        lines.push_back(statusSymbol(check.status) + " " + check.summary);
    }
    return joined(lines, "\n");
}

std::string environment(const DebugSnapshot &snapshot) {
    const auto &app = snapshot.application;
    const auto &system = snapshot.mac;
    // Uptime runs to the snapshot's time, so it agrees with the "Generated" line however late the
    // text is rendered.
    const auto uptime =
        std::chrono::duration<double>(snapshot.generatedAt - app.launchedAt).count();
    std::vector<std::string> lines{
        "## Environment",
        "### Tavlo",
        "- bundle: " + app.bundleIdentifier,
        "- configuration: " + app.configuration,
        "- launched: " + DebugReport::dateTime(app.launchedAt, snapshot.timeZone) + " (up " +
            DebugReport::duration(uptime) + ")",
        "",
        "### System",
        "- locale: " + system.locale,
        "- preferred languages: " + joined(system.preferredLanguages, ", "),
        "- input source: " + system.inputSource,
        "- appearance: " + system.appearance,
        "- thermal state: " + system.thermalState,
        "",
        "### Displays",
        "Rects in this report are in points from the top-left of the menu bar display.",
        "",
        "| # | frame | visible frame | scale | menu bar |",
        "|---|---|---|---|---|",
    };
    for (std::size_t i = 0; i < snapshot.displays.size(); ++i) {
        const auto &display = snapshot.displays[i];
        lines.push_back("| " + std::to_string(i) + " | " + debugRectDescription(display.frame) +
                        " | " + debugRectDescription(display.visibleFrame) + " | " +
                        debugNumberDescription(display.scale) + "\u00D7 | " +
                        (display.hasMenuBar ? "yes" : "") + " |");
    }
    return joined(lines, "\n");
}

std::string settings(const DebugSnapshot &snapshot) {
    std::vector<std::string> lines{"## Settings"};
    for (const auto &setting : snapshot.settings) {
        lines.push_back("- " + setting.name + ": " + setting.value);
    }
    return joined(lines, "\n");
}

std::string timeline(const std::vector<DebugEvent> &events, const DebugTriggerSessions &sessions,
                     const std::string &timeZone, const DebugReportOptions &options) {
    if (events.empty()) {
        return "## Timeline\nNo events recorded.";
    }
    std::vector<TimelineRow> rows;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Events a session has taken in are left to sessionRows; adding them here too would show
        // them twice.
        if (sessions.consumedIndices().count(i) == 0) {
            // Two blanks after the marker keep column 20 free for a box edge and start the text at
            // column 22, level with the text inside boxes.
            rows.push_back({i,
                            std::nullopt,
                            {DebugReport::eventTime(events[i].date, timeZone) + " " +
                             levelMarker(events[i].level) + "  " + eventText(events[i], options)}});
        }
    }
    const auto &entries = sessions.entries();
    for (std::size_t s = 0; s < entries.size(); ++s) {
        auto sessionPart = sessionRows(entries[s], s, timeZone, options);
        std::move(sessionPart.begin(), sessionPart.end(), std::back_inserter(rows));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TimelineRow &a, const TimelineRow &b) { return a.index < b.index; });

    // Close each box on the last line of the session's last row.
    for (std::size_t s = 0; s < entries.size(); ++s) {
        // Searching from the end finds the session's last row in sorted order, so this has to
        // follow the sort. Loose rows have no session and never compare equal to a number.
        const auto last = std::find_if(rows.rbegin(), rows.rend(),
                                       [s](const TimelineRow &row) { return row.session == s; });
        if (last != rows.rend() && !last->lines.empty()) {
            replaceColumn(last->lines.back(), kBoxColumn, "\u2514");
        }
    }
    // True for an index between a session's opening and its last index: with 4 and 9, 6 is inside
    // and 10 is not. A still open session has no upper end, so every later index is inside.
    const auto insideSomeBox = [&entries](std::size_t index) {
        return std::any_of(entries.begin(), entries.end(), [index](const Entry &entry) {
            if (index < entry.opening.index) {
                return false;
            }
            return entry.outcome.kind == Kind::stillOpen || index <= entry.lastIndex();
        });
    };

    // The code fence keeps the spacing, on which the column drawing depends, when the Markdown is
    // displayed.
    std::vector<std::string> lines{"## Timeline (times in " + timeZone + ")", "```"};
    for (auto &row : rows) {
        // Session rows already have their edge. A loose event inside a box gets one in place of
        // its blank at column 20, so the box runs on past it and no text shifts.
        const bool drawnOnBox = !row.session && insideSomeBox(row.index);
        for (auto &line : row.lines) {
            if (drawnOnBox) {
                replaceColumn(line, kBoxColumn, "\u2502");
            }
            lines.push_back(std::move(line));
        }
    }
    lines.push_back("```");
    return joined(lines, "\n");
}

} // namespace

std::string DebugReport::render(const DebugSnapshot &snapshot,
                                const std::vector<DebugEvent> &events,
                                const DebugReportOptions &options) {
    const DebugTriggerSessions sessions(events);
    return joined({header(snapshot, options),
                   statusSection(healthChecks(snapshot, events, sessions)), environment(snapshot),
                   settings(snapshot), timeline(events, sessions, snapshot.timeZone, options)},
                  "\n\n") +
           "\n";
}

} // namespace tavlo
