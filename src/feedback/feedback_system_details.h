#pragma once

#include <string>
#include <string_view>

#include "feedback/feedback_submission.h"

namespace tavlo {

// The processor architecture this program was built for: "x86_64", "arm64", ...
[[nodiscard]] std::string_view feedbackArchitecture();

// The facts of the running system for a form showing the given version summary: the system as
// the debug report describes it (distribution and kernel) and the architecture.
[[nodiscard]] FeedbackSystemDetails currentFeedbackSystemDetails(std::string versionSummary);

} // namespace tavlo
