/*
 * Produces repeatable usage data from a table of emoji, a list of application ids and a small
 * number generator. Each simulated insertion picks a day, an emoji and an application, and is
 * counted by day and also in a total for its emoji. The day counts and the totals are then written
 * as two JSON texts under the keys of the two stores. Both come from the same draws, so an emoji's
 * total equals the sum of its day counts.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "catalog/emoji.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "personal/emoji_usage_memory.h"
#include "personal/history_calendar.h"
#include "personal/insertion_history.h"

namespace tavlo::test {

// Thirty everyday emoji with their names, for panes that show a history.
inline std::vector<Emoji> seededUsageEmojis() {
    // Order matters: seedUsageHistory favours low indexes, so when this list is passed on as it
    // is, the upper rows tend to become the most used.
    const std::vector<std::pair<const char *, const char *>> rows{
        {"1F602", "face with tears of joy"},
        {"2764", "red heart"},
        {"1F44D", "thumbs up"},
        {"1F62D", "loudly crying face"},
        {"1F64F", "folded hands"},
        {"1F60A", "smiling face with smiling eyes"},
        {"1F525", "fire"},
        {"1F389", "party popper"},
        {"1F680", "rocket"},
        {"2705", "check mark button"},
        {"1F914", "thinking face"},
        {"1F60D", "smiling face with heart-eyes"},
        {"1F440", "eyes"},
        {"1F973", "partying face"},
        {"1F4AF", "hundred points"},
        {"1F605", "grinning face with sweat"},
        {"1F64C", "raising hands"},
        {"1F44F", "clapping hands"},
        {"1F60E", "smiling face with sunglasses"},
        {"1F622", "crying face"},
        {"1F917", "smiling face with open hands"},
        {"1F609", "winking face"},
        {"1F600", "grinning face"},
        {"1F31F", "glowing star"},
        {"1F4A1", "light bulb"},
        {"1F60C", "relieved face"},
        {"1F621", "enraged face"},
        {"1F634", "sleeping face"},
        {"1F37B", "clinking beer mugs"},
        {"2615", "hot beverage"},
    };
    std::vector<Emoji> emojis;
    for (const auto &[hexcode, label] : rows) {
        // Each row holds one code point in hexadecimal: "1F602" is parsed as 128514 and turned
        // into text. A sequence of several code points would not fit here, since the parse stops
        // at the first character that is not a hex digit.
        const auto text = fromCodePoint(static_cast<char32_t>(std::stoul(hexcode, nullptr, 16)));
        emojis.emplace_back(hexcode, text, label);
    }
    return emojis;
}

inline const std::vector<std::string> &seededUsageApps() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. Earlier entries are drawn more often.
    static const std::vector<std::string> apps{"org.gnome.TextEditor",
                                               "org.mozilla.firefox",
                                               "org.telegram.desktop",
                                               "com.slack.Slack",
                                               "org.kde.kate",
                                               "thunderbird",
                                               "org.gnome.Nautilus",
                                               "code",
                                               "signal-desktop",
                                               "org.gnome.Calendar",
                                               "gimp",
                                               "libreoffice-writer"};
    return apps;
}

// Writes a history of `insertions` emoji insertions spread over the `days` days up to `now` (more
// of them recent, a few emoji and applications used far more than the rest) straight into the
// stored values of the usage memory and the insertion history, so that stores made afterwards load
// it. Deterministic.
inline void seedUsageHistory(UserDefaults &defaults, const HistoryCalendar &calendar, WallTime now,
                             std::span<const Emoji> emojis, int insertions, int days) {
    // With insertions above zero, emojis must not be empty and days must be positive, since both
    // serve as the divisor when a number is drawn.
    const auto &apps = seededUsageApps();
    std::map<std::string, std::map<std::string, std::int64_t>> emojiByDay;
    std::map<std::string, std::map<std::string, std::int64_t>> appsByDay;
    std::map<std::string, std::pair<std::int64_t, WallTime>> usage;
    // A fixed start value: the same arguments give the same draws on each run.
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    const auto next = [&state](std::uint64_t bound) {
        // Unsigned arithmetic wraps around by definition, so the overflow is intended. The result
        // uses the upper bits because the low bits of such a generator repeat in short cycles.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % bound;
    };
    // The smaller of two draws leans towards zero. For 12 applications, index 0 comes up with a
    // chance of 23 in 144, index 11 with 1 in 144.
    const auto skewed = [&](std::size_t count) {
        const auto a = next(count);
        const auto b = next(count);
        return static_cast<std::size_t>(std::min(a, b));
    };
    for (int i = 0; i < insertions; ++i) {
        // The same lean towards zero makes recent days more frequent; for 365 days the result lies
        // between 0 and 364 days back.
        const auto back = static_cast<int>(std::min(next(static_cast<std::uint64_t>(days)),
                                                    next(static_cast<std::uint64_t>(days))));
        const auto when = calendar.addingDays(now, -back).value_or(now);
        char key[16];
        const auto parts = calendar.components(when).value_or(HistoryCalendar::DayComponents{});
        // Zero padding makes the map's text order match the date order: "2026-03-09" sorts before
        // "2026-03-11".
        std::snprintf(key, sizeof key, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
        const auto &emoji = emojis[skewed(emojis.size())];
        ++emojiByDay[key][emoji.id];
        ++appsByDay[key][apps[skewed(apps.size())]];
        auto &record = usage[emoji.id];
        ++record.first;
        // Days are drawn in no particular order, so the latest one has to be kept explicitly; a
        // new record starts at the clock's epoch.
        record.second = std::max(record.second, when);
    }
    auto history = Json::object();
    for (const auto &[day, counts] : emojiByDay) {
        auto emojiJson = Json::object();
        for (const auto &[id, count] : counts) {
            emojiJson[id] = count;
        }
        auto appJson = Json::object();
        // The lookup finds an entry for each day here, because the loop above adds to both maps
        // under the same key.
        for (const auto &[app, count] : appsByDay[day]) {
            appJson[app] = count;
        }
        history[day] = Json{{"emoji", emojiJson}, {"apps", appJson}};
    }
    defaults.setDataText(InsertionHistory::kStorageKey, history.dump());
    auto records = Json::object();
    for (const auto &[id, record] : usage) {
        records[id] = Json{{"count", record.first},
                           {"lastUsedDate", secondsSinceReferenceDate(record.second)}};
    }
    defaults.setDataText(EmojiUsageMemory::kStorageKey, records.dump());
}

} // namespace tavlo::test
