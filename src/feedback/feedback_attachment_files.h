#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlo {

// What the platform says about one file type.
struct FeedbackFileType {
    std::optional<std::string> mimeType; // the preferred MIME type; absent when the type has none
    bool isImage = false;                // the type is an image type or inherits one
};

// How the form's screenshots are typed and read. The desktop implementation asks the shared MIME
// database; tests answer from tables. Any thread: files are read off the main thread.
class FeedbackAttachmentFiles {
public:
    virtual ~FeedbackAttachmentFiles() = default;
    // The type the file's content shows; absent when the file cannot be looked at.
    [[nodiscard]] virtual std::optional<FeedbackFileType>
    typeByContent(const std::filesystem::path &file) const = 0;
    // The type the file name's extension stands for; absent when there is none.
    [[nodiscard]] virtual std::optional<FeedbackFileType>
    typeByExtension(const std::filesystem::path &file) const = 0;
    // The size in bytes; absent when the file cannot be reached.
    [[nodiscard]] virtual std::optional<std::uint64_t>
    size(const std::filesystem::path &file) const = 0;
    // The whole content; absent when it cannot be read or holds more than `maxBytes`.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>>
    read(const std::filesystem::path &file, std::uint64_t maxBytes) const = 0;
};

} // namespace tavlo
