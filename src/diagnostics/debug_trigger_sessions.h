#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "debug_log/debug_log.h"

namespace tavlo {

// The value of the first field with this key, in the event's field order; none without one.
[[nodiscard]] std::optional<std::string> debugEventValue(const DebugEvent &event,
                                                         std::string_view key);

// Groups the flat debug log into trigger sessions: each time the trigger was typed, its opening,
// queries, placement and insertion steps and its end become one entry with its application, text
// field and verdict. Pure: reads names and a handful of fields, never dates; events that fit no
// session stay outside every entry. An empty log gives no entries. Any thread.
class DebugTriggerSessions {
public:
    struct IndexedEvent {
        std::size_t index = 0; // position in the grouped array
        DebugEvent event;
        friend bool operator==(const IndexedEvent &, const IndexedEvent &) = default;
    };

    struct Outcome {
        enum class Kind { inserted, closed, didNotOpen, stillOpen };
        Kind kind = Kind::stillOpen;
        std::string reason; // empty for stillOpen
        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    struct Entry {
        IndexedEvent opening; // "trigger.start", or "trigger.suppressed" of an ignored trigger
        std::string app;
        std::optional<std::string> appVersion;
        std::optional<DebugEvent> field;
        std::vector<IndexedEvent> events;
        std::optional<IndexedEvent> end;
        Outcome outcome;

        // The highest position the entry covers.
        [[nodiscard]] std::size_t lastIndex() const;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    explicit DebugTriggerSessions(const std::vector<DebugEvent> &events);

    [[nodiscard]] const std::vector<Entry> &entries() const { return entries_; }
    [[nodiscard]] const std::set<std::size_t> &consumedIndices() const { return consumedIndices_; }

    // Name prefixes of the events that join an open session.
    [[nodiscard]] static bool isSessionEventPrefix(std::string_view prefix);

private:
    std::vector<Entry> entries_;
    std::set<std::size_t> consumedIndices_;
};

} // namespace tavlo
