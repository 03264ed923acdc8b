#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/clock.h"

namespace tavlo {

// Day, week and month arithmetic in one calendar, locale and time zone (ICU), fixed when it is
// made: the history counts days as the user saw them at start-up and does not follow later changes
// of the desktop's settings. Every computation the calendar cannot do gives nothing. Main thread.
class HistoryCalendar {
public:
    struct DayComponents {
        int year = 0;
        int month = 0; // 1-based
        int day = 0;
    };

    // `localeId` chooses the calendar system and first weekday ("" = the process's default locale),
    // `timeZoneId` an IANA zone ("" = the system's zone).
    HistoryCalendar(std::string_view localeId, std::string_view timeZoneId);
    ~HistoryCalendar();
    HistoryCalendar(const HistoryCalendar &) = delete;
    HistoryCalendar &operator=(const HistoryCalendar &) = delete;

    // The user's calendar as of now.
    [[nodiscard]] static std::unique_ptr<HistoryCalendar> current();

    [[nodiscard]] std::optional<DayComponents> components(WallTime date) const;
    [[nodiscard]] std::optional<WallTime> date(int year, int month, int day) const;
    [[nodiscard]] std::optional<WallTime> startOfDay(WallTime date) const;
    [[nodiscard]] std::optional<WallTime> startOfWeek(WallTime date) const;
    [[nodiscard]] std::optional<WallTime> startOfMonth(WallTime date) const;
    [[nodiscard]] std::optional<WallTime> addingDays(WallTime date, int days) const;
    [[nodiscard]] std::optional<WallTime> addingWeeks(WallTime date, int weeks) const;
    [[nodiscard]] std::optional<WallTime> addingMonths(WallTime date, int months) const;
    // Whole calendar days from the day of `from` to the day of `to` (negative when `to` is
    // earlier).
    [[nodiscard]] std::optional<int> daysBetween(WallTime from, WallTime to) const;

    [[nodiscard]] std::string timeZoneId() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo
