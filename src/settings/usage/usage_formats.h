#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/clock.h"

namespace tavlo {

// The Usage pane's numbers and dates in one locale and time zone (ICU), fixed when it is made:
// grouped integers, whole percents, month and day names, a day range, and relative days
// ("yesterday", "3 days ago"). A format ICU cannot make gives a plain fallback (the number's
// digits, an ISO date), never an error. Main thread.
class UsageFormats {
public:
    // `localeId` "" = the process's default locale; `timeZoneId` "" = the system's zone.
    UsageFormats(std::string_view localeId, std::string_view timeZoneId);
    ~UsageFormats();
    UsageFormats(const UsageFormats &) = delete;
    UsageFormats &operator=(const UsageFormats &) = delete;

    [[nodiscard]] std::string integer(std::int64_t value) const;
    // Rounded to a whole percent: 0.02 -> "2%".
    [[nodiscard]] std::string percent(double fraction) const;
    // "March".
    [[nodiscard]] std::string wideMonth(WallTime date) const;
    // "March 2026".
    [[nodiscard]] std::string monthAndYear(WallTime date) const;
    // "March 10".
    [[nodiscard]] std::string dayAndMonth(WallTime date) const;
    // "Tuesday, March 10".
    [[nodiscard]] std::string weekdayDayAndMonth(WallTime date) const;
    // "March 9 – 15".
    [[nodiscard]] std::string dayRange(WallTime from, WallTime through) const;
    // How long ago a day was, middle of a sentence: 0 "today", 1 "yesterday", 2 "2 days ago",
    // 7..13 "last week", then weeks, months and years.
    [[nodiscard]] std::string daysAgo(int days) const;
    // Whether `count` takes the singular form in this locale ("1 time", "2 times").
    [[nodiscard]] bool isSingular(std::int64_t count) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo
