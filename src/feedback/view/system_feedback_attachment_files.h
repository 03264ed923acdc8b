#pragma once

#include <QString>

#include "feedback/feedback_attachment.h"
#include "feedback/feedback_attachment_files.h"

namespace tavlo {

// Types files with the shared MIME database (by content: magic numbers; by extension: the glob
// patterns) and reads them with the standard library. An image type is one named image/... or
// inheriting one. Any thread: the MIME database may be asked from several threads.
class SystemFeedbackAttachmentFiles final : public FeedbackAttachmentFiles {
public:
    [[nodiscard]] std::optional<FeedbackFileType>
    typeByContent(const std::filesystem::path &file) const override;
    [[nodiscard]] std::optional<FeedbackFileType>
    typeByExtension(const std::filesystem::path &file) const override;
    [[nodiscard]] std::optional<std::uint64_t>
    size(const std::filesystem::path &file) const override;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>>
    read(const std::filesystem::path &file, std::uint64_t maxBytes) const override;
};

// The detail line of a screenshot row: its MIME type ("image file" without one), " • ", and its
// size as a file byte count in the user's locale (decimal units; zero spelled out). Main thread.
[[nodiscard]] QString feedbackAttachmentMetadata(const FeedbackAttachment &attachment);

} // namespace tavlo
