#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/reporter/envelope_outbox.h"

namespace tavlo {

// One file sent with a piece of feedback: a screenshot or the debug report. Two attachments are
// equal when name, bytes and content type are; the id only tells list rows apart, so the same file
// attached twice compares equal. A plain value; any thread.
struct FeedbackAttachment {
    static constexpr std::string_view kDebugInfoFilename = "tavlo-debug-info.md";
    static constexpr std::string_view kDebugInfoContentType = "text/markdown";

    std::string id; // a fresh random UUID per attachment made
    std::string filename;
    std::vector<std::uint8_t> data;
    std::optional<std::string> contentType; // a MIME type; absent when not known

    // A fresh id for the given file.
    [[nodiscard]] static FeedbackAttachment make(std::string filename,
                                                 std::vector<std::uint8_t> data,
                                                 std::optional<std::string> contentType);
    // The Markdown debug report as "tavlo-debug-info.md", "text/markdown"; an empty report gives
    // an attachment without bytes.
    [[nodiscard]] static FeedbackAttachment debugInfo(std::string_view report);

    friend bool operator==(const FeedbackAttachment &left, const FeedbackAttachment &right) {
        return left.filename == right.filename && left.data == right.data &&
               left.contentType == right.contentType;
    }
};

// Why files could not be attached. The first two name the file as the user sees it; the bounds
// keep a form (and the one envelope it becomes) small enough to send and to hold in memory.
struct FeedbackAttachmentLoadError {
    enum class Kind {
        unsupportedFileType,
        unreadableFile,
        fileTooLarge,
        tooManyFiles,
        tooLargeInAll
    };
    Kind kind = Kind::unreadableFile;
    std::string displayName; // the file that did not fit; empty for too many files

    // "x.pdf is not a supported image file.", "Tavlo couldn't read x.png.", ...
    [[nodiscard]] std::string errorDescription() const;
    friend bool operator==(const FeedbackAttachmentLoadError &,
                           const FeedbackAttachmentLoadError &) = default;
};

// The bounds on the screenshots of one form: every file is held whole in memory and all of them
// travel in one envelope. A screenshot of a whole 5K screen is well below the per-file bound.
inline constexpr std::size_t kMaxFeedbackScreenshots = 10;
inline constexpr std::uint64_t kMaxFeedbackScreenshotBytes = 10'000'000;
// The outbox refuses an envelope beyond its byte bound, and a refused one could never be sent: the
// screenshots in all stay below that bound by room for the message, the debug report and the
// envelope's own lines.
inline constexpr std::uint64_t kFeedbackEnvelopeReserveBytes = 1024 * 1024;
inline constexpr std::uint64_t kMaxFeedbackScreenshotBytesInAll =
    EnvelopeOutbox::kMaximumBytes - kFeedbackEnvelopeReserveBytes;

} // namespace tavlo
