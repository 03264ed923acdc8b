/*
 * Puts ICU's number, date, plural and relative-day formatters behind one object with a fixed
 * locale and time zone. The constructor makes all but the date formats and resets any that fails
 * to null, which the methods test for before they take a plain fallback. Date formats are made on
 * first use and kept by skeleton. The const date methods therefore change shared state, which is
 * why calls must stay on one thread.
 */
#include "settings/usage/usage_formats.h"

#include <cstdio>
#include <map>

#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace tavlo {

namespace {

std::string toUtf8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU's UDate is a double holding milliseconds since 1970; anything finer is cut off.
UDate udate(WallTime time) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

} // namespace

// Holds all the ICU objects, so that the class's header needs no ICU include. A null pointer
// stands for a formatter that could not be made.
struct UsageFormats::Impl {
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::NumberFormat> integers;
    std::unique_ptr<icu::NumberFormat> percents;
    std::unique_ptr<icu::PluralRules> plurals;
    std::unique_ptr<icu::RelativeDateTimeFormatter> relative;
    std::unique_ptr<icu::DateIntervalFormat> range;
    std::map<std::string, std::unique_ptr<icu::DateFormat>, std::less<>> dates; // by skeleton

    // A skeleton names only the fields wanted, such as "dMMMM" for day and full month; ICU picks
    // their order and punctuation for the locale. The map owns the format returned, and the
    // pointer stays valid because entries are not removed.
    const icu::DateFormat *dateFormat(std::string_view skeleton) {
        if (const auto found = dates.find(skeleton); found != dates.end()) {
            return found->second.get();
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
            icu::UnicodeString::fromUTF8(std::string(skeleton)), locale, status));
        if (U_FAILURE(status) || !format) {
            // The null is stored like a real format, so a skeleton that failed is not tried again
            // on each call.
            format.reset();
        } else if (zone) {
            // A new format uses the default zone. Without this, a time near midnight could be
            // shown as the neighbouring day.
            format->setTimeZone(*zone);
        }
        // Taken before the move below, which leaves `format` empty.
        auto *raw = format.get();
        dates.emplace(std::string(skeleton), std::move(format));
        return raw;
    }

    std::string date(std::string_view skeleton, WallTime time) {
        const auto *format = dateFormat(skeleton);
        if (format == nullptr) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch());
            return std::to_string(seconds.count());
        }
        icu::UnicodeString text;
        format->format(udate(time), text);
        return toUtf8(text);
    }
};

UsageFormats::UsageFormats(std::string_view localeId, std::string_view timeZoneId)
    : impl_(std::make_unique<Impl>()) {
    impl_->locale =
        localeId.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeId).c_str());
    // For an identifier it does not know, ICU returns a zone that behaves like GMT, not null.
    impl_->zone.reset(
        timeZoneId.empty()
            ? icu::TimeZone::createDefault()
            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(std::string(timeZoneId))));
    UErrorCode status = U_ZERO_ERROR;
    impl_->integers.reset(icu::NumberFormat::createInstance(impl_->locale, status));
    if (U_FAILURE(status)) {
        impl_->integers.reset();
    }
    // ICU functions do nothing when handed a status that already failed. Without a reset before
    // each one, a single failure would take all the later formatters with it.
    status = U_ZERO_ERROR;
    impl_->percents.reset(icu::NumberFormat::createPercentInstance(impl_->locale, status));
    if (U_FAILURE(status)) {
        impl_->percents.reset();
    } else {
        // Makes the formatter round to whole percents: 0.256 reads "26%" in English.
        impl_->percents->setMaximumFractionDigits(0);
    }
    status = U_ZERO_ERROR;
    impl_->plurals.reset(icu::PluralRules::forLocale(impl_->locale, status));
    if (U_FAILURE(status)) {
        impl_->plurals.reset();
    }
    status = U_ZERO_ERROR;
    // The null number format lets ICU use the locale's default one. The capitalization suits text
    // placed after another word, as in "Used yesterday".
    impl_->relative = std::make_unique<icu::RelativeDateTimeFormatter>(
        impl_->locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE,
        status);
    if (U_FAILURE(status)) {
        impl_->relative.reset();
    }
    status = U_ZERO_ERROR;
    // The same skeleton as `dayAndMonth`, so the range and its fallback show the same fields.
    impl_->range.reset(icu::DateIntervalFormat::createInstance(icu::UnicodeString("dMMMM"),
                                                               impl_->locale, status));
    if (U_FAILURE(status)) {
        impl_->range.reset();
    } else if (impl_->zone) {
        impl_->range->setTimeZone(*impl_->zone);
    }
}

// Defined here because the unique_ptr can only destroy a complete `Impl`.
UsageFormats::~UsageFormats() = default;

std::string UsageFormats::integer(std::int64_t value) const {
    if (!impl_->integers) {
        return std::to_string(value);
    }
    icu::UnicodeString text;
    impl_->integers->format(static_cast<int64_t>(value), text);
    return toUtf8(text);
}

std::string UsageFormats::percent(double fraction) const {
    if (!impl_->percents) {
        char text[32];
        // ICU's percent format multiplies by 100 itself; the fallback has to do it by hand.
        std::snprintf(text, sizeof text, "%.0f%%", fraction * 100);
        return text;
    }
    icu::UnicodeString text;
    impl_->percents->format(fraction, text);
    return toUtf8(text);
}

std::string UsageFormats::wideMonth(WallTime date) const { return impl_->date("MMMM", date); }

std::string UsageFormats::monthAndYear(WallTime date) const { return impl_->date("yMMMM", date); }

std::string UsageFormats::dayAndMonth(WallTime date) const { return impl_->date("dMMMM", date); }

std::string UsageFormats::weekdayDayAndMonth(WallTime date) const {
    return impl_->date("EEEEdMMMM", date);
}

std::string UsageFormats::dayRange(WallTime from, WallTime through) const {
    if (!impl_->range) {
        return dayAndMonth(from) + " - " + dayAndMonth(through);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::DateInterval interval(udate(from), udate(through));
    icu::UnicodeString text;
    icu::FieldPosition position;
    // ICU prints a month shared by both days once, while the fallbacks name it on both sides.
    impl_->range->format(&interval, text, position, status);
    if (U_FAILURE(status)) {
        return dayAndMonth(from) + " - " + dayAndMonth(through);
    }
    return toUtf8(text);
}

std::string UsageFormats::daysAgo(int days) const {
    if (!impl_->relative) {
        return days == 0 ? "today" : std::to_string(days) + " days ago";
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // A negative number of days reads as today too.
    if (days <= 0) {
        impl_->relative->format(UDAT_DIRECTION_THIS, UDAT_ABSOLUTE_DAY, text, status);
        return U_SUCCESS(status) ? toUtf8(text) : std::string("today");
    }
    // The largest unit that fits, as a named phrase where the language has one ("last week").
    double offset = -days;
    auto unit = UDAT_REL_UNIT_DAY;
    // Tested from the largest unit down, as 400 days would pass the smaller tests too. A month is
    // taken as 30 days and a year as 365, and the integer division drops the rest: 20 days become
    // -2 weeks, 45 days -1 month, 364 days -12 months. The minus sign puts the offset in the past.
    if (days >= 365) {
        offset = -(days / 365);
        unit = UDAT_REL_UNIT_YEAR;
    } else if (days >= 30) {
        offset = -(days / 30);
        unit = UDAT_REL_UNIT_MONTH;
    } else if (days >= 7) {
        offset = -(days / 7);
        unit = UDAT_REL_UNIT_WEEK;
    }
    impl_->relative->format(offset, unit, text, status);
    if (U_FAILURE(status)) {
        return std::to_string(days) + " days ago";
    }
    return toUtf8(text);
}

bool UsageFormats::isSingular(std::int64_t count) const {
    if (!impl_->plurals) {
        return count == 1;
    }
    // The category follows the language, not the number 1: English has "one" for 1 only, French
    // for 0 as well.
    return impl_->plurals->select(static_cast<int32_t>(count)) == icu::UnicodeString("one");
}

} // namespace tavlo
