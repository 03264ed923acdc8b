/*
 * Does day, week and month arithmetic through one ICU calendar that the constructor configures and
 * that then serves as a template. A computation clones it, sets a time or date fields on the clone
 * and reads the answer back, so no query disturbs the next. ICU reports errors through a status
 * code, which the computations turn into an empty result.
 */
#include "personal/history_calendar.h"

#include <cmath>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace tavlo {
namespace {

// ICU's UDate is a double counting milliseconds since the Unix epoch.
UDate toUDate(WallTime time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

WallTime fromUDate(UDate date) {
    return WallTime(std::chrono::duration_cast<WallClock::duration>(
        std::chrono::duration<double, std::milli>(date)));
}

} // namespace

struct HistoryCalendar::Impl {
    std::unique_ptr<icu::Calendar> calendar;

    // A fresh copy per computation: ICU calendars are stateful and the queries are const.
    [[nodiscard]] std::unique_ptr<icu::Calendar> at(WallTime time) const {
        std::unique_ptr<icu::Calendar> copy(calendar->clone());
        UErrorCode status = U_ZERO_ERROR;
        copy->setTime(toUDate(time), status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        return copy;
    }

    [[nodiscard]] static std::optional<WallTime> timeOf(const icu::Calendar &calendar) {
        UErrorCode status = U_ZERO_ERROR;
        const auto date = calendar.getTime(status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        return fromUDate(date);
    }

    // Truncates to the start of the day, then to the first day of the field's enclosing period.
    [[nodiscard]] std::optional<WallTime> startOf(WallTime time,
                                                  std::optional<UCalendarDateFields> period) const {
        auto cal = at(time);
        if (!cal) {
            return std::nullopt;
        }
        // ICU functions do nothing when handed a status that already failed, so one check after
        // several calls is enough.
        UErrorCode status = U_ZERO_ERROR;
        if (period == UCAL_WEEK_OF_YEAR) {
            const int weekday = cal->get(UCAL_DAY_OF_WEEK, status);
            // Days since the week began, with ICU numbering Sunday 1 to Saturday 7. In a week
            // starting on Monday (2), Wednesday (4) gives (4 - 2 + 7) % 7 = 2 and Sunday (1) gives
            // 6. Adding 7 keeps the remainder from going negative.
            const int offset = (weekday - static_cast<int>(cal->getFirstDayOfWeek(status)) + 7) % 7;
            cal->add(UCAL_DATE, -offset, status);
        } else if (period == UCAL_MONTH) {
            cal->set(UCAL_DATE, 1);
        }
        // The extended year is one continuous number without eras, so together with the day of the
        // year it names the day completely.
        const int year = cal->get(UCAL_EXTENDED_YEAR, status);
        const int dayOfYear = cal->get(UCAL_DAY_OF_YEAR, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        // Rebuilding from the day fields lets ICU resolve a midnight that a time-zone change skips.
        cal->clear();
        // Clearing also unset the time of day, so these two fields alone stand for the start of
        // the day.
        cal->set(UCAL_EXTENDED_YEAR, year);
        cal->set(UCAL_DAY_OF_YEAR, dayOfYear);
        return timeOf(*cal);
    }

    [[nodiscard]] std::optional<WallTime> adding(WallTime time, UCalendarDateFields field,
                                                 int amount) const {
        auto cal = at(time);
        if (!cal) {
            return std::nullopt;
        }
        UErrorCode status = U_ZERO_ERROR;
        // ICU shortens the day where the target month lacks it: one month after 31 January is the
        // last day of February. Adding days keeps the local time of day across a clock change.
        cal->add(field, amount, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        return timeOf(*cal);
    }
};

HistoryCalendar::HistoryCalendar(std::string_view localeId, std::string_view timeZoneId)
    : impl_(std::make_unique<Impl>()) {
    const auto locale =
        localeId.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeId).c_str());
    // ICU answers an unknown zone id with a zone that behaves as GMT instead of failing.
    std::unique_ptr<icu::TimeZone> zone(
        timeZoneId.empty()
            ? icu::TimeZone::createDefault()
            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(std::string(timeZoneId))));
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes ownership of the zone even when creation fails, hence the release.
    impl_->calendar.reset(icu::Calendar::createInstance(zone.release(), locale, status));
    if (U_FAILURE(status) || !impl_->calendar) {
        // The failed status must be reset, or the fallback call would do nothing. The GMT zone is
        // cloned because ICU would otherwise take ownership of its shared instance.
        status = U_ZERO_ERROR;
        impl_->calendar.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(),
                                                            icu::Locale::getRoot(), status));
    }
}

HistoryCalendar::~HistoryCalendar() = default;

std::unique_ptr<HistoryCalendar> HistoryCalendar::current() {
    return std::make_unique<HistoryCalendar>("", "");
}

std::optional<HistoryCalendar::DayComponents> HistoryCalendar::components(WallTime date) const {
    auto cal = impl_->at(date);
    if (!cal) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts months from 0, so January is shifted to 1 here and `date` shifts it back.
    DayComponents parts{cal->get(UCAL_EXTENDED_YEAR, status), cal->get(UCAL_MONTH, status) + 1,
                        cal->get(UCAL_DATE, status)};
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return parts;
}

std::optional<WallTime> HistoryCalendar::date(int year, int month, int day) const {
    std::unique_ptr<icu::Calendar> cal(impl_->calendar->clone());
    cal->clear();
    // Strict mode makes 30 February fail when the time is computed, where a lenient calendar would
    // roll it into March. Only the clone is affected.
    cal->setLenient(false);
    cal->set(UCAL_EXTENDED_YEAR, year);
    cal->set(UCAL_MONTH, month - 1);
    cal->set(UCAL_DATE, day);
    return Impl::timeOf(*cal);
}

std::optional<WallTime> HistoryCalendar::startOfDay(WallTime date) const {
    return impl_->startOf(date, std::nullopt);
}
std::optional<WallTime> HistoryCalendar::startOfWeek(WallTime date) const {
    return impl_->startOf(date, UCAL_WEEK_OF_YEAR);
}
std::optional<WallTime> HistoryCalendar::startOfMonth(WallTime date) const {
    return impl_->startOf(date, UCAL_MONTH);
}

std::optional<WallTime> HistoryCalendar::addingDays(WallTime date, int days) const {
    return impl_->adding(date, UCAL_DATE, days);
}
std::optional<WallTime> HistoryCalendar::addingWeeks(WallTime date, int weeks) const {
    return impl_->adding(date, UCAL_WEEK_OF_YEAR, weeks);
}
std::optional<WallTime> HistoryCalendar::addingMonths(WallTime date, int months) const {
    return impl_->adding(date, UCAL_MONTH, months);
}

std::optional<int> HistoryCalendar::daysBetween(WallTime from, WallTime to) const {
    // Both ends are cut to their day first, so 23:00 on Monday to 01:00 on Tuesday counts as 1.
    const auto start = startOfDay(from);
    const auto end = startOfDay(to);
    if (!start || !end) {
        return std::nullopt;
    }
    auto cal = impl_->at(*start);
    if (!cal) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Counts calendar days instead of dividing by 24 hours, so a 23-hour day between two midnights
    // still counts as one.
    const int days = cal->fieldDifference(toUDate(*end), UCAL_DATE, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return days;
}

std::string HistoryCalendar::timeZoneId() const {
    icu::UnicodeString id;
    impl_->calendar->getTimeZone().getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

} // namespace tavlo
