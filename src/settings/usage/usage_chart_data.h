#pragma once

#include <optional>
#include <string>
#include <vector>

#include "personal/insertion_history.h"

namespace tavlo {

class UsageFormats;

// The bars of the usage chart and everything drawn from them: one bar per day of the current week
// or month (days to come drawn faded, without a tooltip), or one per month of the last twelve for
// "All Time"; the caption under the bars, each bar's height and tooltip, and the spoken summary.
// Plain value, built on the main thread from the insertion history.
struct UsageChartData {
    enum class Unit { day, month };

    static constexpr double kHeight = 32;    // points: the bar area
    static constexpr double kTick = 2;       // points: a bar without insertions
    static constexpr double kWidestBar = 14; // points
    static constexpr int kMonthsShown = 12;

    std::vector<InsertionHistory::DatedTotal> bars; // oldest first
    Unit unit = Unit::month;
    WallTime today;
    std::optional<WallTime> firstDay; // the oldest stored day
    std::string caption;              // the period's own caption

    [[nodiscard]] static UsageChartData make(WallTime now, UsagePeriod period,
                                             const InsertionHistory &history,
                                             const UsageFormats &formats);

    // The largest total, at least 1.
    [[nodiscard]] std::int64_t scale() const;
    [[nodiscard]] double barHeight(std::int64_t total) const;
    [[nodiscard]] bool isFuture(const InsertionHistory::DatedTotal &bar,
                                const InsertionHistory &history) const;
    [[nodiscard]] std::string barLabel(const InsertionHistory::DatedTotal &bar,
                                       const UsageFormats &formats) const;
    // Empty for a bar in the future.
    [[nodiscard]] std::string tooltip(const InsertionHistory::DatedTotal &bar,
                                      const InsertionHistory &history,
                                      const UsageFormats &formats) const;
    // "Since March 10" when the history starts after the first bar, else the caption.
    [[nodiscard]] std::string captionText(const UsageFormats &formats) const;
    // "42 inserted, most in Tuesday, March 10 with 9", or "No emojis inserted".
    [[nodiscard]] std::string summary(const UsageFormats &formats) const;
};

} // namespace tavlo
