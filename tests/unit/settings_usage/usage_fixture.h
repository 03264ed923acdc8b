#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "debug_log/debug_log.h"
#include "foundation/user_defaults.h"
#include "personal/emoji_usage_memory.h"
#include "personal/history_calendar.h"
#include "personal/insertion_history.h"
#include "settings/usage/usage_formats.h"
#include "support/manual_clock.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo::testing_usage {

// Local noon of a day in Berlin, where weeks start on Monday.
inline WallTime berlin(int year, int month, int day, int hour = 12) {
    const HistoryCalendar calendar("de_DE", "Europe/Berlin");
    return *calendar.date(year, month, day) + std::chrono::hours{hour};
}

// A history and a usage memory on a fixed calendar (de_DE, Berlin), figures in English.
class UsageFixture {
public:
    UsageFixture() { reload(); }

    // New stores over what the defaults hold now, as at the next start.
    void reload() {
        history = std::make_unique<InsertionHistory>(
            defaults, clock, std::make_unique<HistoryCalendar>("de_DE", "Europe/Berlin"), log);
        memory =
            std::make_unique<EmojiUsageMemory>(EmojiUsageMemory::Config{}, defaults, clock, log);
    }

    // Records into both stores, as an insertion does, then returns the clock to `now`.
    void insert(WallTime when, std::string_view hexcode, int times = 1,
                std::optional<std::string_view> app = std::nullopt) {
        const auto now = clock.now();
        clock.setWallTime(when);
        for (int i = 0; i < times; ++i) {
            history->record(testing_personal::makeEmoji(hexcode), app);
            memory->record(Emoji::idForHexcode(hexcode), std::nullopt);
        }
        clock.setWallTime(now);
    }

    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    std::unique_ptr<InsertionHistory> history;
    std::unique_ptr<EmojiUsageMemory> memory;
    UsageFormats formats{"en_US", "Europe/Berlin"};
};

} // namespace tavlo::testing_usage
