#pragma once

#include <optional>
#include <string>
#include <vector>

#include "feedback/feedback_attachment.h"
#include "feedback/feedback_category.h"

namespace tavlo {

// The facts about the program and the machine that go with every piece of feedback.
struct FeedbackSystemDetails {
    std::string versionSummary;  // "1.4 (Build 120)"
    std::string operatingSystem; // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0"
    std::string architecture;    // "x86_64"
    friend bool operator==(const FeedbackSystemDetails &, const FeedbackSystemDetails &) = default;
};

// One piece of feedback on its way from the form to the reporter. A plain value: what it holds is
// fixed when the form builds it. Any thread.
struct FeedbackSubmission {
    FeedbackCategory category = FeedbackCategory::other;
    std::string message;
    std::optional<std::string> email; // only when the user asked for replies
    FeedbackSystemDetails systemDetails;
    std::vector<FeedbackAttachment> attachments; // in the order they are sent

    // The one text the reporting service receives as the message: "Category: <title>", an empty
    // line, the message unchanged, an empty line, then "App Context:" and one line each for the
    // version, the operating system and the architecture; no newline at the end. The e-mail and
    // the attachments travel as fields of their own.
    [[nodiscard]] std::string composedMessage() const;

    friend bool operator==(const FeedbackSubmission &, const FeedbackSubmission &) = default;
};

} // namespace tavlo
