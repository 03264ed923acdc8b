/*
 * Decides whether the form may be sent and words its texts, all from the arguments alone.
 * canSendFeedback and showsEmailError both rest on isValidEmail, so they agree on what an address
 * is.
 */
#include "feedback/feedback_form_rules.h"

#include <algorithm>

#include "foundation/text.h"

namespace tavlo {

bool FeedbackFormRules::isValidEmail(std::string_view email) {
    const auto scalars = codePoints(trimmedWhitespace(email));
    if (std::any_of(scalars.begin(), scalars.end(), [](char32_t c) { return isWhitespace(c); })) {
        return false;
    }
    const auto at = scalars.find(U'@');
    if (at == std::u32string::npos || at == 0 ||
        scalars.find(U'@', at + 1) != std::u32string::npos) {
        return false;
    }
    // The domain needs a full stop with at least one character before and after it; it may hold
    // more full stops.
    const auto domain = std::u32string_view(scalars).substr(at + 1);
    // Skips the first and last character: "b.c" is checked at index 1 and passes, ".c" and "b."
    // fail. Written as index + 1 because size() - 1 would wrap round for an empty domain.
    for (std::size_t index = 1; index + 1 < domain.size(); ++index) {
        if (domain[index] == U'.') {
            return true;
        }
    }
    return false;
}

bool FeedbackFormRules::showsEmailError(std::string_view email) {
    // An empty field shows no error, yet with replies on it still blocks sending.
    return !trimmedWhitespace(email).empty() && !isValidEmail(email);
}

bool FeedbackFormRules::canSendFeedback(const SendState &state) {
    return state.phase == FeedbackPhase::editing && state.category.has_value() &&
           !trimmedWhitespace(state.message).empty() &&
           (!state.allowsReplies || isValidEmail(state.email)) && !state.isImportingAttachments;
}

std::string FeedbackFormRules::sentMessage(bool allowsReplies, std::string_view email) {
    std::string text = "It's on its way to the Tavlo team.";
    if (allowsReplies) {
        text += " We'll reply to " + trimmedWhitespace(email) + ".";
    }
    return text;
}

std::string_view FeedbackFormRules::messagePlaceholder(std::optional<FeedbackCategory> category) {
    // An empty optional equals no category, so it falls through to the last text.
    if (category == FeedbackCategory::bug) {
        return "What happened, and in which app? What were you expecting instead? What are the "
               "steps to reproduce the issue?";
    }
    if (category == FeedbackCategory::idea) {
        return "What would you like Tavlo to do?";
    }
    return "What's on your mind?";
}

std::string FeedbackFormRules::versionSummary(std::string_view displayLabel, std::int64_t build) {
    return std::string(displayLabel) + " (Build " + std::to_string(build) + ")";
}

} // namespace tavlo
