#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavlo {

// What a piece of feedback is about. The raw value travels as the "feedback_category" tag; the
// title is what the user picks and what the composed message names.
enum class FeedbackCategory { bug, idea, other };

inline constexpr std::array<FeedbackCategory, 3> kAllFeedbackCategories{
    FeedbackCategory::bug, FeedbackCategory::idea, FeedbackCategory::other};

[[nodiscard]] std::string_view rawValue(FeedbackCategory category);
[[nodiscard]] std::optional<FeedbackCategory> parseFeedbackCategory(std::string_view raw);
// "Bug", "Idea", "Something else".
[[nodiscard]] std::string_view title(FeedbackCategory category);

} // namespace tavlo
