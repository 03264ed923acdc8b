/*
 * Builds attachments and words the errors of loading them. The debug report goes through the same
 * factory as other files, so it too gets a fresh id. The error texts take their numbers from the
 * shared bounds, so a changed bound changes its message too.
 */
#include "feedback/feedback_attachment.h"

#include <utility>

#include "foundation/uuid.h"

namespace tavlo {

FeedbackAttachment FeedbackAttachment::make(std::string filename, std::vector<std::uint8_t> data,
                                            std::optional<std::string> contentType) {
    return FeedbackAttachment{makeUuidV4(), std::move(filename), std::move(data),
                              std::move(contentType)};
}

FeedbackAttachment FeedbackAttachment::debugInfo(std::string_view report) {
    return make(std::string(kDebugInfoFilename),
                std::vector<std::uint8_t>(report.begin(), report.end()),
                std::string(kDebugInfoContentType));
}

namespace {

// Whole megabytes, rounded down, so that the bound shown is never above the real one.
std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes / 1'000'000) + " MB"; }

} // namespace

std::string FeedbackAttachmentLoadError::errorDescription() const {
    switch (kind) {
    case Kind::unsupportedFileType:
        return displayName + " is not a supported image file.";
    case Kind::unreadableFile:
        return "Tavlo couldn't read " + displayName + ".";
    case Kind::fileTooLarge:
        // Megabytes are decimal here: 10'000'000 bytes are shown as "10 MB".
        return displayName + " is larger than " + megabytes(kMaxFeedbackScreenshotBytes) + ".";
    case Kind::tooManyFiles:
        return "Feedback can take at most " + std::to_string(kMaxFeedbackScreenshots) +
               " screenshots.";
    case Kind::tooLargeInAll:
        return displayName + " doesn't fit: screenshots can take at most " +
               megabytes(kMaxFeedbackScreenshotBytesInAll) + " in all.";
    }
    // Reached only when kind holds a value outside the enumeration. Without a default case, the
    // compiler can warn when a new kind has no text.
    return "Tavlo couldn't read " + displayName + ".";
}

} // namespace tavlo
