/*
 * Assembles the stores, clock, queue, formats and callbacks that a usage settings view needs, and
 * hands them over through dependencies(). The constructor sets the date, seeds the defaults if
 * asked, and creates the two stores last. Callbacks in the result point back to this object, so it
 * must outlive any view built from them.
 */
#pragma once

#include <memory>

#include <QApplication>

#include "debug_log/debug_log.h"
#include "foundation/user_defaults.h"
#include "personal/emoji_usage_memory.h"
#include "personal/history_calendar.h"
#include "personal/insertion_history.h"
#include "settings/usage/usage_apps.h"
#include "settings/usage/usage_formats.h"
#include "settings/usage/usage_most_used.h"
#include "settings/usage/view/usage_settings_view.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/seeded_usage_history.h"

namespace tavlo::test {

// The Usage pane over real stores on a fixed calendar (en_US weeks, Berlin), as the program wires
// it; `seed` writes a history before the stores load.
class UsagePaneWorld {
public:
    explicit UsagePaneWorld(int insertions = 0, int days = 365) {
        // Comes first because the seeding counts its days back from this time.
        clock.setWallTime(*calendar().date(2026, 3, 11) + std::chrono::hours{15});
        // With no insertions the defaults stay empty and days has no effect.
        if (insertions > 0) {
            seedUsageHistory(defaults, calendar(), clock.now(), emojis, insertions, days);
        }
        // The stores are pointers filled here, not members built in the initialisers, since those
        // would run before the seeding.
        history = std::make_unique<InsertionHistory>(
            defaults, clock, std::make_unique<HistoryCalendar>("en_US", "Europe/Berlin"), log);
        memory =
            std::make_unique<EmojiUsageMemory>(EmojiUsageMemory::Config{}, defaults, clock, log);
    }

    static const HistoryCalendar &calendar() {
        static const HistoryCalendar shared("en_US", "Europe/Berlin");
        return shared;
    }

    UsageSettingsView::Dependencies dependencies() {
        return {*memory,
                *history,
                clock,
                queue,
                defaults,
                formats,
                [this](std::string_view id) { return index.find(id); },
                [](const Emoji &emoji) { return emoji.unicode; },
                names,
                [](const std::string &) {
                    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
                },
                [this](QWidget *) { return confirmAnswer; }};
    }

    // Declaration order counts: the queue and the log are built from the clock, and the index from
    // emojis. Destruction runs in reverse, so the stores go before the defaults, log and clock
    // they were given.
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    std::vector<Emoji> emojis = seededUsageEmojis();
    UsageEmojiIndex index{emojis};
    UsageFormats formats{"en_US", "Europe/Berlin"};
    // Only two ids have a name; the others give no value, so a test can also show applications
    // whose name is unknown.
    ApplicationNameCache names{[](std::string_view id) -> std::optional<std::string> {
        if (id == "org.gnome.TextEditor") {
            return "Text Editor";
        }
        if (id == "org.mozilla.firefox") {
            return "Firefox";
        }
        return std::nullopt;
    }};
    std::unique_ptr<InsertionHistory> history;
    std::unique_ptr<EmojiUsageMemory> memory;
    bool confirmAnswer = true;
};

} // namespace tavlo::test
