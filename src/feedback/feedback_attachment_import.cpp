/*
 * Turns chosen paths into attachments and joins them to the form's list, returning the first
 * broken rule as an error instead of a partial result. Loading checks the count, then takes each
 * file through type, size and running total before reading it. Merging applies the bounds on count
 * and total again, because a load knows only the files of its own call.
 */
#include "feedback/feedback_attachment_import.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tavlo {

namespace {

using Kind = FeedbackAttachmentLoadError::Kind;

Unexpected<FeedbackAttachmentLoadError> failure(Kind kind, std::string displayName = {}) {
    return makeUnexpected(FeedbackAttachmentLoadError{kind, std::move(displayName)});
}

} // namespace

Expected<std::optional<std::string>, FeedbackAttachmentLoadError>
FeedbackAttachmentImport::imageContentType(const FeedbackAttachmentFiles &files,
                                           const std::filesystem::path &file,
                                           const std::string &displayName) {
    if (const auto byContent = files.typeByContent(file); byContent && byContent->isImage) {
        // An image type without a MIME type still succeeds: the result then holds an empty
        // optional, which is not the same as an error.
        return byContent->mimeType;
    }
    if (const auto byExtension = files.typeByExtension(file); byExtension && byExtension->isImage) {
        return byExtension->mimeType;
    }
    return failure(Kind::unsupportedFileType, displayName);
}

Expected<std::vector<FeedbackAttachment>, FeedbackAttachmentLoadError>
FeedbackAttachmentImport::load(const FeedbackAttachmentFiles &files,
                               std::span<const std::filesystem::path> paths) {
    if (paths.size() > kMaxFeedbackScreenshots) {
        return failure(Kind::tooManyFiles);
    }
    std::vector<FeedbackAttachment> loaded;
    std::uint64_t total = 0;
    for (const auto &path : paths) {
        auto name = path.filename().string();
        auto type = imageContentType(files, path, name);
        if (!type) {
            return makeUnexpected(type.error());
        }
        // The size decides before a byte is read, so a huge file costs nothing.
        const auto size = files.size(path);
        if (!size) {
            return failure(Kind::unreadableFile, std::move(name));
        }
        if (*size > kMaxFeedbackScreenshotBytes) {
            return failure(Kind::fileTooLarge, std::move(name));
        }
        // Cannot overflow: at this point each size is at most 10'000'000 and there are at most 10
        // files, so the sum stays within 100'000'000.
        total += *size;
        if (total > kMaxFeedbackScreenshotBytesInAll) {
            return failure(Kind::tooLargeInAll, std::move(name));
        }
        // The bound is passed again because the file may have grown since its size was asked;
        // growth beyond it is reported as an unreadable file. The total above counts the sizes
        // asked for, while merge counts the bytes actually held.
        auto data = files.read(path, kMaxFeedbackScreenshotBytes);
        if (!data) {
            return failure(Kind::unreadableFile, std::move(name));
        }
        loaded.push_back(
            FeedbackAttachment::make(std::move(name), std::move(*data), std::move(type.value())));
    }
    return loaded;
}

Expected<std::vector<FeedbackAttachment>, FeedbackAttachmentLoadError>
FeedbackAttachmentImport::merge(const std::vector<FeedbackAttachment> &current,
                                std::vector<FeedbackAttachment> incoming) {
    auto merged = current;
    for (auto &attachment : incoming) {
        // Searches the merged list, so repeats within incoming are dropped too: current a with
        // incoming a, b, b gives a, b. The entry already there stays, with its id.
        if (std::find(merged.begin(), merged.end(), attachment) == merged.end()) {
            merged.push_back(std::move(attachment));
        }
    }
    // Counted after duplicates are gone: 9 current and 2 incoming, one of them a repeat, make 10
    // and pass.
    if (merged.size() > kMaxFeedbackScreenshots) {
        return failure(Kind::tooManyFiles);
    }
    // The message names the first attachment that does not fit beside the ones before it.
    std::uint64_t total = 0;
    for (const auto &attachment : merged) {
        total += attachment.data.size();
        if (total > kMaxFeedbackScreenshotBytesInAll) {
            return failure(Kind::tooLargeInAll, attachment.filename);
        }
    }
    return merged;
}

} // namespace tavlo
