#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "feedback/feedback_attachment.h"
#include "feedback/feedback_attachment_files.h"
#include "foundation/expected.h"

namespace tavlo {

// The rules for attaching screenshots: which files count as images, reading them all or nothing,
// and merging them into the form's list without duplicates and within the bounds. Any thread
// (reading is meant for a background thread; merging for the form's).
class FeedbackAttachmentImport {
public:
    FeedbackAttachmentImport() = delete;

    // The file's image type: the type of its content when that is an image, else the type of its
    // extension when that is an image (so a text file named .png passes), else
    // `unsupportedFileType` naming `displayName`. The value is the preferred MIME type.
    [[nodiscard]] static Expected<std::optional<std::string>, FeedbackAttachmentLoadError>
    imageContentType(const FeedbackAttachmentFiles &files, const std::filesystem::path &file,
                     const std::string &displayName);

    // Reads the files, in order, into attachments named by their last path component. All or
    // nothing: the first file that is no image, cannot be read or is too large ends the call with
    // its error. More files than a form takes, or more bytes than it takes in all, fail before
    // anything more is read.
    [[nodiscard]] static Expected<std::vector<FeedbackAttachment>, FeedbackAttachmentLoadError>
    load(const FeedbackAttachmentFiles &files, std::span<const std::filesystem::path> paths);

    // `current` followed by those of `incoming` that equal no attachment before them. All or
    // nothing: a result over the bounds of count or bytes is an error and nothing is added.
    [[nodiscard]] static Expected<std::vector<FeedbackAttachment>, FeedbackAttachmentLoadError>
    merge(const std::vector<FeedbackAttachment> &current, std::vector<FeedbackAttachment> incoming);
};

} // namespace tavlo
