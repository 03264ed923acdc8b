#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feedback/feedback_category.h"

namespace tavlo {

// Where the feedback form stands: the user fills it in, the submission is being handed over, or
// the thank-you view is shown.
enum class FeedbackPhase { editing, sending, sent };

// The form's rules that depend on its state alone, as pure functions so they can be read and
// tested apart from the form. Any thread.
class FeedbackFormRules {
public:
    FeedbackFormRules() = delete;

    // The trimmed text matches [^@\s]+@[^@\s]+\.[^@\s]+ as a whole: something, one at sign,
    // something with a full stop that has at least one character on each side.
    [[nodiscard]] static bool isValidEmail(std::string_view email);
    // Some text is typed and it is no valid address.
    [[nodiscard]] static bool showsEmailError(std::string_view email);

    struct SendState {
        FeedbackPhase phase = FeedbackPhase::editing;
        std::optional<FeedbackCategory> category;
        std::string_view message;
        bool allowsReplies = true;
        std::string_view email;
        // Screenshots still being read: sending now would leave them behind.
        bool isImportingAttachments = false;
    };
    // Editing, a category, a message that is not only white space, a valid address unless
    // replies are off, and no screenshot still being read.
    [[nodiscard]] static bool canSendFeedback(const SendState &state);

    // The thank-you line; with replies it names the trimmed address.
    [[nodiscard]] static std::string sentMessage(bool allowsReplies, std::string_view email);
    // The message editor's placeholder for the chosen category.
    [[nodiscard]] static std::string_view
    messagePlaceholder(std::optional<FeedbackCategory> category);
    // "<display label> (Build <build>)".
    [[nodiscard]] static std::string versionSummary(std::string_view displayLabel,
                                                    std::int64_t build);
};

} // namespace tavlo
