/*
 * Builds small emoji values and turns emoji lists, hub notifications and log snapshots into plain
 * vectors that tests can compare. ReportedActions subscribes when it is built and collects from
 * then on, so it has to exist before the actions a test wants to see.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ports/usage_analytics_action.h"
#include "debug_log/debug_log.h"
#include "catalog/emoji.h"
#include "foundation/notification_hub.h"
#include "foundation/signal.h"

namespace tavlo::testing_personal {

inline Emoji makeEmoji(std::string_view hexcode, std::optional<std::int64_t> order = std::nullopt) {
    Emoji emoji(std::string(hexcode), "?", std::string(hexcode));
    emoji.order = order;
    return emoji;
}

inline std::vector<std::string> idsOf(const std::vector<Emoji> &emojis) {
    std::vector<std::string> ids;
    for (const auto &emoji : emojis) {
        ids.push_back(emoji.id);
    }
    return ids;
}

// A customization action as a comparable value.
struct Reported {
    AnalyticsCustomization collection;
    AnalyticsChange change;
    AnalyticsSource source;
    int count;
    friend bool operator==(const Reported &, const Reported &) = default;
};

// Collects the customization actions posted on a hub.
class ReportedActions {
public:
    // The slot captures this, so the object must stay at one address while it is connected.
    // Members are initialised in declaration order, so the list exists before the slot can run.
    // Actions of other kinds are skipped.
    explicit ReportedActions(NotificationHub &hub)
        : connection_(hub.usageAnalyticsAction.connect([this](const UsageAnalyticsAction &action) {
              if (const auto *change =
                      std::get_if<UsageAnalyticsAction::Customization>(&action.value)) {
                  all.push_back(
                      {change->collection, change->change, change->source, change->count});
              }
          })) {}

    std::vector<Reported> all;

private:
    Connection connection_;
};

// Matches the whole name and keeps snapshot order; without a match the vector is empty.
inline std::vector<DebugEvent> eventsNamed(const DebugLog &log, std::string_view name) {
    std::vector<DebugEvent> found;
    for (auto &event : log.snapshot()) {
        if (event.name == name) {
            found.push_back(std::move(event));
        }
    }
    return found;
}

} // namespace tavlo::testing_personal
