#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/expected.h"

namespace tavlo {

// Why a file found in the outbox cannot be taken as an envelope.
enum class OutboxFileError {
    unopenable,      // gone, unreadable, or a symbolic link (never followed)
    notARegularFile, // a folder, a device, a pipe
    tooLarge,        // beyond the outbox's byte bound
    unreadable,      // reading failed part way
};
[[nodiscard]] std::string_view rawValue(OutboxFileError error);

// The envelopes waiting to be sent, one file each in one folder, named by a sequence number so
// that the oldest goes first, across runs too. Bounded in count and bytes: a new envelope pushes
// out the oldest ones until it fits, and one larger than the whole byte bound is refused. Files are
// written whole (beside, then renamed), so a crash never leaves half an envelope. The folder is
// not trusted: anything with an envelope's name is listed, and `read` takes only regular files
// within the byte bound, never through a link. Any thread.
class EnvelopeOutbox {
public:
    static constexpr std::size_t kMaximumCount = 40;
    static constexpr std::uintmax_t kMaximumBytes = 16ULL * 1024 * 1024;
    static constexpr const char *kExtension = ".envelope";

    struct Entry {
        std::filesystem::path path;
        std::uintmax_t size = 0;
    };

    explicit EnvelopeOutbox(std::filesystem::path directory,
                            std::size_t maximumCount = kMaximumCount,
                            std::uintmax_t maximumBytes = kMaximumBytes);

    // False when the envelope is refused or cannot be written.
    bool add(const std::string &envelope);
    [[nodiscard]] std::optional<Entry> oldest() const;
    [[nodiscard]] std::vector<Entry> entries() const;
    [[nodiscard]] Expected<std::string, OutboxFileError>
    read(const std::filesystem::path &path) const;
    // False when the file is still there (a read-only folder, an immutable file).
    bool remove(const std::filesystem::path &path);
    void removeAll();
    [[nodiscard]] bool isEmpty() const { return entries().empty(); }
    [[nodiscard]] const std::filesystem::path &directory() const { return directory_; }
    // How many envelopes were pushed out to make room since construction.
    [[nodiscard]] std::size_t evictedCount() const;

private:
    [[nodiscard]] std::vector<Entry> entriesLocked() const;

    const std::filesystem::path directory_;
    const std::size_t maximumCount_;
    const std::uintmax_t maximumBytes_;
    mutable std::mutex mutex_;
    std::uint64_t nextSequence_ = 0; // guarded by mutex_
    std::size_t evicted_ = 0;        // guarded by mutex_
};

} // namespace tavlo
