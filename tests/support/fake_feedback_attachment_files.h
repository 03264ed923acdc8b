/*
 * Every query looks its path up in one table, and an unknown path answers nullopt throughout. The
 * two types, the bytes and the reported size are independent, so a test can make them disagree,
 * for instance a PNG by extension that is something else by content. Paths match as written,
 * without touching the disk: "a/./b" and "a/b" are different entries.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "feedback/feedback_attachment_files.h"

namespace tavlo {

// Files answered from a table: each path has its type by content and by extension, its bytes (or
// none: unreadable) and optionally a size that differs from its bytes (a huge file without the
// memory). Tests add files with `add`.
class FakeFeedbackAttachmentFiles final : public FeedbackAttachmentFiles {
public:
    struct File {
        std::optional<FeedbackFileType> byContent;
        std::optional<FeedbackFileType> byExtension;
        // An empty vector is a readable file of size 0; nullopt is a file that exists in the table
        // but can't be read.
        std::optional<std::vector<std::uint8_t>> data;
        std::optional<std::uint64_t> reportedSize;
    };

    static FeedbackFileType image(std::string mime) { return {std::move(mime), true}; }
    static FeedbackFileType other(std::string mime) { return {std::move(mime), false}; }

    // Adding the same path again replaces the earlier entry.
    void add(const std::filesystem::path &path, File file) { files_[path] = std::move(file); }
    void addPng(const std::filesystem::path &path, std::vector<std::uint8_t> data) {
        add(path, {image("image/png"), image("image/png"), std::move(data), std::nullopt});
    }

    std::optional<FeedbackFileType>
    typeByContent(const std::filesystem::path &file) const override {
        const auto found = files_.find(file);
        return found == files_.end() ? std::nullopt : found->second.byContent;
    }
    std::optional<FeedbackFileType>
    typeByExtension(const std::filesystem::path &file) const override {
        const auto found = files_.find(file);
        return found == files_.end() ? std::nullopt : found->second.byExtension;
    }
    std::optional<std::uint64_t> size(const std::filesystem::path &file) const override {
        const auto found = files_.find(file);
        if (found == files_.end()) {
            return std::nullopt;
        }
        // Wins over the real byte count, even for unreadable data. With 3 bytes and a reported
        // size of 5000000000, `size` says 5000000000, yet `read` with a limit of 10 still returns
        // the 3 bytes.
        if (found->second.reportedSize) {
            return found->second.reportedSize;
        }
        return found->second.data ? std::optional<std::uint64_t>(found->second.data->size())
                                  : std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path &file,
                                                  std::uint64_t maxBytes) const override {
        // Counts attempts, including those that fail below.
        ++readCount;
        const auto found = files_.find(file);
        // The limit is inclusive and checked against the stored bytes: 10 bytes pass with
        // `maxBytes` 10 and give nullopt with 9, never a truncated result.
        if (found == files_.end() || !found->second.data || found->second.data->size() > maxBytes) {
            return std::nullopt;
        }
        return found->second.data;
    }

    // Mutable because `read` is const; it is a plain int, so concurrent reads would race.
    mutable int readCount = 0;

private:
    std::map<std::filesystem::path, File> files_;
};

} // namespace tavlo
