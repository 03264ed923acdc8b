#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "feedback/feedback_submission.h"

namespace tavlo {

// The operating system as the feedback names it: the distribution's PRETTY_NAME from os-release
// text (else NAME and VERSION_ID, else "Linux"), then ", Linux " and the kernel release when one
// is known. Any thread.
[[nodiscard]] std::string feedbackOperatingSystem(std::string_view osRelease,
                                                  std::string_view kernelRelease);

// The processor architecture this program was built for: "x86_64", "arm64", ...
[[nodiscard]] std::string_view feedbackArchitecture();

// The facts of the running system for a form showing the given version summary; reads
// /etc/os-release (or /usr/lib/os-release) and the kernel release.
[[nodiscard]] FeedbackSystemDetails currentFeedbackSystemDetails(std::string versionSummary,
                                                                 const std::filesystem::path &root = "/");

} // namespace tavlo
