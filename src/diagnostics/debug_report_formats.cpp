/*
 * Turns raw values into the short texts a report shows: moments, spans, counts and event fields.
 * The functions keep no state between calls and can be used in any order; the locale and time zone
 * work is left to ICU objects built anew for each call. An ICU failure never leaves these
 * functions as an error: a fixed or plain text takes its place.
 */
#include <cstdint>
#include <cstdio>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "diagnostics/debug_report.h"
#include "foundation/text.h"

namespace tavlo {

namespace {

std::unique_ptr<icu::TimeZone> makeZone(std::string_view identifier) {
    // An unknown identifier gives ICU's "Etc/Unknown", which behaves as UTC.
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
            icu::StringPiece(identifier.data(), static_cast<std::int32_t>(identifier.size())))));
}

// Whole milliseconds since 1970, halves away from zero, computed on integers so that 0.9996 s
// past a second reliably becomes the next second.
std::int64_t roundedMilliseconds(WallTime date) {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    constexpr std::int64_t kNanosPerMilli = 1'000'000;
    auto millis = nanos / kNanosPerMilli;
    const auto rest = nanos % kNanosPerMilli;
    // Doubling the remainder tests for a half without fractions: 1,500,000 ns leaves 500,000,
    // doubled 1,000,000, so 1 becomes 2. The remainder takes the sign of the dividend, so times
    // before 1970 reach the second branch.
    if (rest * 2 >= kNanosPerMilli) {
        ++millis;
    } else if (rest * 2 <= -kNanosPerMilli) {
        --millis;
    }
    return millis;
}

std::string toUtf8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string DebugReport::eventTime(WallTime date, std::string_view timeZone) {
    // Rounding comes before the split so that a carry reaches every larger unit: 59.9996 s becomes
    // 60,000 ms, hence 60 whole seconds and .000, and the minute advances.
    const auto millis = roundedMilliseconds(date);
    const auto wholeSeconds = millis / 1000;
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, so ownership is released to it.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        makeZone(timeZone).release(), icu::Locale("en_US_POSIX"), status));
    if (U_FAILURE(status) || !calendar) {
        return "00-00 00:00:00.000";
    }
    calendar->setTime(static_cast<UDate>(wholeSeconds) * 1000.0, status);
    // ICU calls do nothing once the status holds a failure, so the single check after the reads
    // also covers setTime.
    const auto field = [&](UCalendarDateFields which) { return calendar->get(which, status); };
    // ICU counts months from 0.
    const int month = field(UCAL_MONTH) + 1;
    const int day = field(UCAL_DATE);
    const int hour = field(UCAL_HOUR_OF_DAY);
    const int minute = field(UCAL_MINUTE);
    const int second = field(UCAL_SECOND);
    if (U_FAILURE(status)) {
        return "00-00 00:00:00.000";
    }
    char text[40];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d.%03d", month, day, hour, minute,
                  second, static_cast<int>(millis % 1000));
    return text;
}

std::string DebugReport::dateTime(WallTime date, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd HH:mm:ss zzz"),
                                 icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) {
        return {};
    }
    format.adoptTimeZone(makeZone(timeZone).release());
    icu::UnicodeString text;
    // The fraction is passed on unrounded, unlike in eventTime; the pattern has no place for it.
    const auto millis = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
    format.format(static_cast<UDate>(millis), text);
    return toUtf8(text);
}

std::string DebugReport::duration(double seconds) {
    // NaN fails the comparison and counts as 0; fractions are cut, so 59.9 gives "59s".
    const auto whole = seconds > 0 ? static_cast<std::int64_t>(seconds) : std::int64_t{0};
    if (whole < 60) {
        return std::to_string(whole) + "s";
    }
    if (whole < 3600) {
        return std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
    }
    if (whole < 86400) {
        return std::to_string(whole / 3600) + "h " + std::to_string(whole % 3600 / 60) + "m";
    }
    // Only the two largest units are kept: 90,061 s is 1d 1h 1m 1s and gives "1d 1h".
    return std::to_string(whole / 86400) + "d " + std::to_string(whole % 86400 / 3600) + "h";
}

std::string DebugReport::groupedCount(std::int64_t count, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    // The view may lack a terminating null, which icu::Locale needs, hence the temporary string.
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(std::string(locale).c_str()), status));
    if (U_FAILURE(status) || !format) {
        return std::to_string(count);
    }
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(count), text);
    return toUtf8(text);
}

std::string DebugReport::fieldText(const DebugEvent::Field &field,
                                   const DebugReportOptions &options) {
    // A withheld length overrides the user's choice, because the value itself is then no longer
    // there to show.
    if (!field.isSensitive || (options.includesSearchQueries && !field.withheldLength)) {
        return field.value;
    }
    const auto length = field.withheldLength.value_or(graphemeCount(field.value));
    return "\u2039" + std::to_string(length) + " chars\u203A";
}

} // namespace tavlo
