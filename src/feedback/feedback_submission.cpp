/*
 * Builds the message text by appending the submission's parts in a fixed order; an empty part
 * still keeps its label.
 */
#include "feedback/feedback_submission.h"

namespace tavlo {

std::string FeedbackSubmission::composedMessage() const {
    std::string text = "Category: ";
    text += title(category);
    text += "\n\n";
    text += message;
    text += "\n\nApp Context:\nVersion/build: ";
    text += systemDetails.versionSummary;
    text += "\nOperating system: ";
    text += systemDetails.operatingSystem;
    text += "\nArchitecture: ";
    text += systemDetails.architecture;
    return text;
}

} // namespace tavlo
