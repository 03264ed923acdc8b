/*
 * Maps each category to its tag value and its title, and tag values back to categories. Parsing
 * tries rawValue on each listed category, so the spellings are kept in one place and a category
 * absent from that list is not recognised.
 */
#include "feedback/feedback_category.h"

namespace tavlo {

std::string_view rawValue(FeedbackCategory category) {
    switch (category) {
    case FeedbackCategory::bug:
        return "bug";
    case FeedbackCategory::idea:
        return "idea";
    case FeedbackCategory::other:
        return "other";
    }
    return "other";
}

std::optional<FeedbackCategory> parseFeedbackCategory(std::string_view raw) {
    for (const auto category : kAllFeedbackCategories) {
        // The match is exact: "bug" is found, "Bug" is not.
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

std::string_view title(FeedbackCategory category) {
    switch (category) {
    case FeedbackCategory::bug:
        return "Bug";
    case FeedbackCategory::idea:
        return "Idea";
    case FeedbackCategory::other:
        return "Something else";
    }
    return "Something else";
}

} // namespace tavlo
