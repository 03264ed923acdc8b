/*
 * Sorts a flat list of events into trigger sessions in one forward pass. The constructor hands
 * each event with its position to a GroupingPass, which remembers the latest focus events, the
 * open session and the one that ended last, and decides from these where the event belongs. finish
 * closes what is still open, orders the entries and hands them over with the set of claimed
 * positions. Events must arrive oldest first, since each decision rests only on what came before.
 */
#include "diagnostics/debug_trigger_sessions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavlo {

namespace {

using Entry = DebugTriggerSessions::Entry;
using IndexedEvent = DebugTriggerSessions::IndexedEvent;
using Outcome = DebugTriggerSessions::Outcome;

constexpr std::array<std::string_view, 6> kSessionEventPrefixes{"trigger", "anchor", "popover",
                                                                "search",  "insert", "picker"};
constexpr std::string_view kUnknown = "unknown";

// The field and application are copies from the moment of the trigger, so later focus changes do
// not alter the session.
struct OpenSession {
    IndexedEvent opening;
    std::optional<DebugEvent> field;
    std::optional<DebugEvent> appEvent;
    std::vector<IndexedEvent> events;
};

// The first non-empty component of a dotted name (".insert" has the prefix "insert").
std::string_view namePrefix(std::string_view name) {
    std::size_t start = 0;
    while (start < name.size()) {
        const auto dot = name.find('.', start);
        const auto end = dot == std::string_view::npos ? name.size() : dot;
        if (end > start) {
            return name.substr(start, end - start);
        }
        start = end + 1;
    }
    return {};
}

// The fallback stands in only for a missing key; a field with an empty value stays empty.
std::string valueOr(const DebugEvent &event, std::string_view key, std::string_view fallback) {
    return debugEventValue(event, key).value_or(std::string(fallback));
}

// The application's version only when the remembered application event names the same application.
std::optional<std::string> appVersion(const std::string &app,
                                      const std::optional<DebugEvent> &appEvent) {
    if (!appEvent || debugEventValue(*appEvent, "bundleID") != app) {
        return std::nullopt;
    }
    return debugEventValue(*appEvent, "version");
}

class GroupingPass {
public:
    void apply(IndexedEvent indexed) {
        // This refers into the event, so each branch must finish with the name, and with the
        // index, before moving the event away.
        const auto &name = indexed.event.name;
        // A launch starts a new run: nothing remembered from the previous one may leak into its
        // sessions.
        if (name == "app.launch") {
            closeSession(std::nullopt, {Outcome::Kind::closed, "Tavlo stopped"});
            appEvent_.reset();
            fieldEvent_.reset();
            lastEnded_.reset();
        } else if (name == "focus.app") {
            appEvent_ = indexed.event;
            // The remembered text field belonged to the application that had focus before.
            fieldEvent_.reset();
        } else if (name == "focus.element") {
            fieldEvent_ = indexed.event;
        } else if (name == "focus.none") {
            fieldEvent_.reset();
        } else if (name == "trigger.start") {
            // Only one session can be open, so an earlier one without an end is closed before
            // open_ is replaced.
            closeSession(std::nullopt, {Outcome::Kind::closed, "no end recorded"});
            lastEnded_.reset();
            consumed_.insert(indexed.index);
            // An end without an open session fails this test, falls through to the last branch and
            // stays unclaimed.
            open_ = OpenSession{std::move(indexed), fieldEvent_, appEvent_, {}};
        } else if (name == "trigger.end" && open_) {
            const auto reason = valueOr(indexed.event, "reason", kUnknown);
            const auto kind = debugEventValue(indexed.event, "inserted") == "true"
                                  ? Outcome::Kind::inserted
                                  : Outcome::Kind::closed;
            consumed_.insert(indexed.index);
            lastEnded_ = closeSession(std::move(indexed), {kind, reason});
        } else if (name == "trigger.suppressed") {
            // An ignored trigger becomes an entry at once and leaves any open session open, but
            // insertion steps that follow no longer join the session that ended before it.
            lastEnded_.reset();
            consumed_.insert(indexed.index);
            auto app = valueOr(indexed.event, "app", kUnknown);
            auto version = appVersion(app, appEvent_);
            auto reason = valueOr(indexed.event, "reason", kUnknown);
            entries_.push_back(Entry{std::move(indexed),
                                     std::move(app),
                                     std::move(version),
                                     fieldEvent_,
                                     {},
                                     std::nullopt,
                                     {Outcome::Kind::didNotOpen, std::move(reason)}});
        } else {
            // An open session takes precedence, even for insertion steps. With none open, only
            // insertion steps can still join the last ended one.
            const auto prefix = namePrefix(name);
            if (open_ && DebugTriggerSessions::isSessionEventPrefix(prefix)) {
                consumed_.insert(indexed.index);
                open_->events.push_back(std::move(indexed));
            } else if (lastEnded_ && prefix == "insert") {
                // Insertion finishes after its session has ended; its steps still belong there.
                consumed_.insert(indexed.index);
                entries_[*lastEnded_].events.push_back(std::move(indexed));
            }
        }
    }

    void finish(std::vector<Entry> &entries, std::set<std::size_t> &consumed) {
        closeSession(std::nullopt, {Outcome::Kind::stillOpen, {}});
        // Entries are appended when they close; the report wants them by opening.
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
            return a.opening.index < b.opening.index;
        });
        entries = std::move(entries_);
        consumed = std::move(consumed_);
    }

private:
    // Returns the position of the new entry, or none if no session was open, which lets callers
    // close unconditionally.
    std::optional<std::size_t> closeSession(std::optional<IndexedEvent> end, Outcome outcome) {
        if (!open_) {
            return std::nullopt;
        }
        auto app = valueOr(open_->opening.event, "app", kUnknown);
        auto version = appVersion(app, open_->appEvent);
        entries_.push_back(Entry{std::move(open_->opening), std::move(app), std::move(version),
                                 std::move(open_->field), std::move(open_->events), std::move(end),
                                 std::move(outcome)});
        open_.reset();
        return entries_.size() - 1;
    }

    std::vector<Entry> entries_;
    std::set<std::size_t> consumed_;
    std::optional<OpenSession> open_;
    std::optional<DebugEvent> appEvent_;
    std::optional<DebugEvent> fieldEvent_;
    // A position rather than a pointer, because appending may move the entries in memory.
    std::optional<std::size_t> lastEnded_; // position in the unsorted entries
};

} // namespace

std::optional<std::string> debugEventValue(const DebugEvent &event, std::string_view key) {
    for (const auto &field : event.fields) {
        if (field.key == key) {
            return field.value;
        }
    }
    return std::nullopt;
}

// Insertion steps can follow the end: with the opening at 0, the end at 2 and a step at 3, the
// result is 3. The inner events are in log order, so the last has the highest index.
std::size_t DebugTriggerSessions::Entry::lastIndex() const {
    const auto endIndex = end ? end->index : opening.index;
    const auto innerIndex = events.empty() ? opening.index : events.back().index;
    return std::max(endIndex, innerIndex);
}

DebugTriggerSessions::DebugTriggerSessions(const std::vector<DebugEvent> &events) {
    GroupingPass pass;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The event is copied, so the entries do not depend on the caller's list.
        pass.apply(IndexedEvent{i, events[i]});
    }
    pass.finish(entries_, consumedIndices_);
}

bool DebugTriggerSessions::isSessionEventPrefix(std::string_view prefix) {
    return std::find(kSessionEventPrefixes.begin(), kSessionEventPrefixes.end(), prefix) !=
           kSessionEventPrefixes.end();
}

} // namespace tavlo
