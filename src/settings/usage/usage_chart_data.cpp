/*
 * Fills a chart value from the insertion history and derives labels, heights and the summary from
 * its bars. The unit set along with the bars decides later how a bar's date is worded and whether
 * it can count as future. The scale is worked out from the bars on each call, so heights follow
 * whatever they hold at that moment.
 */
#include "settings/usage/usage_chart_data.h"

#include <algorithm>

#include "personal/history_calendar.h"
#include "settings/usage/usage_formats.h"

namespace tavlo {

UsageChartData UsageChartData::make(WallTime now, UsagePeriod period,
                                    const InsertionHistory &history, const UsageFormats &formats) {
    const auto &calendar = history.calendar();
    UsageChartData chart;
    chart.today = now;
    if (const auto oldest = history.oldestRecordedDate()) {
        chart.firstDay = calendar.startOfDay(*oldest);
    }
    if (period != UsagePeriod::allTime) {
        const auto start = startDate(period, now, calendar);
        // Each calendar step may come back empty, and the next one runs only if it did not. The
        // end is where the next period starts, so one day is taken off: a week from March 9 ends
        // at March 16, and its last bar is March 15.
        const auto end = !start                        ? std::nullopt
                         : period == UsagePeriod::week ? calendar.addingWeeks(*start, 1)
                                                       : calendar.addingMonths(*start, 1);
        const auto lastDay = end ? calendar.addingDays(*end, -1) : std::nullopt;
        if (start && lastDay) {
            chart.bars = history.dailyTotals(*start, *lastDay);
            chart.unit = Unit::day;
            chart.caption = period == UsagePeriod::month ? formats.wideMonth(*start)
                                                         : formats.dayRange(*start, *lastDay);
            return chart;
        }
    }
    // Reached for all time, and also for a week or month whose dates could not be worked out.
    chart.bars = history.monthlyTotals(kMonthsShown);
    chart.unit = Unit::month;
    chart.caption = "Last " + std::to_string(kMonthsShown) + " months";
    return chart;
}

std::int64_t UsageChartData::scale() const {
    std::int64_t largest = 0;
    for (const auto &bar : bars) {
        largest = std::max(largest, bar.total);
    }
    // `barHeight` divides by this, so no bars or only zero totals must not give 0.
    return largest < 2 ? 1 : largest;
}

double UsageChartData::barHeight(std::int64_t total) const {
    if (total <= 0) {
        return kTick;
    }
    // With a largest total of 50, a bar of 25 is 16 points high. A bar of 1 would be 0.64 and is
    // raised to 3, so that it stands out from the 2-point tick of an empty bar.
    return std::max(static_cast<double>(total) * kHeight / static_cast<double>(scale()), kTick + 1);
}

bool UsageChartData::isFuture(const InsertionHistory::DatedTotal &bar,
                              const InsertionHistory &history) const {
    if (unit != Unit::day) {
        return false;
    }
    const auto startOfToday = history.calendar().startOfDay(today);
    // A bar dated exactly at the start of today is not future. If that start cannot be found, no
    // bar is.
    return startOfToday && bar.date > *startOfToday;
}

std::string UsageChartData::barLabel(const InsertionHistory::DatedTotal &bar,
                                     const UsageFormats &formats) const {
    return unit == Unit::day ? formats.weekdayDayAndMonth(bar.date)
                             : formats.monthAndYear(bar.date);
}

std::string UsageChartData::tooltip(const InsertionHistory::DatedTotal &bar,
                                    const InsertionHistory &history,
                                    const UsageFormats &formats) const {
    if (isFuture(bar, history)) {
        return {};
    }
    return barLabel(bar, formats) + ": " + formats.integer(bar.total);
}

std::string UsageChartData::captionText(const UsageFormats &formats) const {
    // Strictly later: a history that begins on the first bar's own date keeps the caption.
    if (firstDay && !bars.empty() && *firstDay > bars.front().date) {
        return "Since " + formats.dayAndMonth(*firstDay);
    }
    return caption;
}

// Totals of 3, 9 and 9 give a sum of 21 and name the first 9 as the top bar.
std::string UsageChartData::summary(const UsageFormats &formats) const {
    std::int64_t sum = 0;
    const InsertionHistory::DatedTotal *top = nullptr;
    for (const auto &bar : bars) {
        sum += bar.total;
        // The earlier of equal bars stays on top.
        if (top == nullptr || bar.total > top->total) {
            top = &bar;
        }
    }
    // Covers a chart without bars as well as one whose totals are all zero.
    if (top == nullptr || top->total <= 0) {
        return "No emojis inserted";
    }
    return std::to_string(sum) + " inserted, most in " + barLabel(*top, formats) + " with " +
           std::to_string(top->total);
}

} // namespace tavlo
