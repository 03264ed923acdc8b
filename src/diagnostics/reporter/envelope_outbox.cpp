/*
 * Keeps queued envelopes as files in one folder and limits how much waits there. No list is held
 * in memory: entriesLocked reads the folder anew on each call, and adding, listing, taking the
 * oldest and clearing all start from that listing. The number in a file's name sets its place in
 * the queue, and the constructor carries the numbering on from files already there. The mutex
 * covers the listing and the counters, while read works without it, on a descriptor of its own. A
 * path handed out earlier may therefore be gone by the time it is read, which comes back as an
 * error.
 */
#include "diagnostics/reporter/envelope_outbox.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_io.h"

namespace tavlo {

namespace {

// The largest 64-bit number, 18446744073709551615, has 20 digits. The width must agree with the
// one in the format string below.
constexpr std::size_t kSequenceDigits = 20;

std::optional<std::uint64_t> sequenceOf(const std::filesystem::path &path) {
    if (path.extension() != EnvelopeOutbox::kExtension) {
        return std::nullopt;
    }
    const auto stem = path.stem().string();
    std::uint64_t sequence = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), sequence);
    // from_chars stops at the first other character without an error, so 12ab would pass as 12 if
    // the end were not compared too.
    if (error != std::errc{} || end != stem.data() + stem.size()) {
        return std::nullopt;
    }
    return sequence;
}

std::string fileNameFor(std::uint64_t sequence) {
    // The extra byte holds the terminator that snprintf writes after the 20 digits.
    std::array<char, kSequenceDigits + 1> digits{};
    std::snprintf(digits.data(), digits.size(), "%020llu",
                  static_cast<unsigned long long>(sequence));
    return std::string(digits.data()) + EnvelopeOutbox::kExtension;
}

} // namespace

std::string_view rawValue(OutboxFileError error) {
    switch (error) {
    case OutboxFileError::unopenable:
        return "unopenable";
    case OutboxFileError::notARegularFile:
        return "not a regular file";
    case OutboxFileError::tooLarge:
        return "too large";
    case OutboxFileError::unreadable:
        return "unreadable";
    }
    return "unreadable";
}

EnvelopeOutbox::EnvelopeOutbox(std::filesystem::path directory, std::size_t maximumCount,
                               std::uintmax_t maximumBytes)
    : directory_(std::move(directory)), maximumCount_(maximumCount), maximumBytes_(maximumBytes) {
    (void)createPrivateDirectories(directory_);
    const std::lock_guard lock(mutex_);
    for (const auto &entry : entriesLocked()) {
        // With files 3 and 8 present the next number is 9, so new envelopes line up behind old
        // ones. The result needs no check before the dereference, because entriesLocked lists only
        // names that sequenceOf accepts.
        nextSequence_ = std::max(nextSequence_, *sequenceOf(entry.path) + 1);
    }
}

// The caller must hold mutex_. A folder that cannot be opened gives an empty list rather than an
// error.
std::vector<EnvelopeOutbox::Entry> EnvelopeOutbox::entriesLocked() const {
    std::vector<std::pair<std::uint64_t, Entry>> found;
    std::error_code error;
    for (const auto &file : std::filesystem::directory_iterator(directory_, error)) {
        // Whatever bears an envelope's name is listed as itself (a link is not followed), so that
        // the sender sees it, and deletes it when it is no envelope.
        std::error_code statusError;
        const auto status = file.symlink_status(statusError);
        if (statusError) {
            continue;
        }
        if (const auto sequence = sequenceOf(file.path())) {
            std::error_code sizeError;
            // Anything but a regular file is listed with size 0, so it takes up a place in the
            // count but none of the byte bound.
            const auto size =
                std::filesystem::is_regular_file(status) ? file.file_size(sizeError) : 0;
            found.push_back({*sequence, {file.path(), sizeError ? 0 : size}});
        }
    }
    // Directory iteration has no set order. Comparing numbers rather than names puts 7.envelope
    // before 10.envelope.
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Entry> entries;
    entries.reserve(found.size());
    for (auto &[sequence, entry] : found) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool EnvelopeOutbox::add(const std::string &envelope) {
    // Checked before the eviction below, so that an envelope that can never fit does not cost any
    // waiting ones.
    if (envelope.size() > maximumBytes_) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    auto entries = entriesLocked();
    // Both totals start as if the new envelope were already stored: with 40 files waiting and a
    // maximum of 40, count is 41 and the oldest file goes.
    std::uintmax_t bytes = envelope.size();
    for (const auto &entry : entries) {
        bytes += entry.size;
    }
    auto count = entries.size() + 1;
    std::error_code error;
    for (auto oldest = entries.begin();
         oldest != entries.end() && (count > maximumCount_ || bytes > maximumBytes_); ++oldest) {
        std::filesystem::remove(oldest->path, error);
        bytes -= oldest->size;
        --count;
        ++evicted_;
    }
    // The number is used up even when the write fails. A gap does no harm, since the order only
    // needs numbers that grow.
    const auto path = directory_ / fileNameFor(nextSequence_++);
    return writeFileAtomically(path, envelope).has_value();
}

std::optional<EnvelopeOutbox::Entry> EnvelopeOutbox::oldest() const {
    const std::lock_guard lock(mutex_);
    auto entries = entriesLocked();
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries.front();
}

std::vector<EnvelopeOutbox::Entry> EnvelopeOutbox::entries() const {
    const std::lock_guard lock(mutex_);
    return entriesLocked();
}

Expected<std::string, OutboxFileError>
EnvelopeOutbox::read(const std::filesystem::path &path) const {
    // Non-blocking, so that a pipe put in the folder cannot hold the sender.
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        return makeUnexpected(OutboxFileError::unopenable);
    }
    const auto close = [file] { ::close(file); };
    struct stat facts {};
    // Asking the descriptor rather than the path ties the type and size to the very file read
    // below, even if the path is replaced meanwhile.
    if (::fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        close();
        return makeUnexpected(OutboxFileError::notARegularFile);
    }
    if (static_cast<std::uintmax_t>(facts.st_size) > maximumBytes_) {
        close();
        return makeUnexpected(OutboxFileError::tooLarge);
    }
    std::string bytes;
    std::array<char, 64 * 1024> buffer{};
    while (true) {
        const auto got = ::read(file, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            close();
            return makeUnexpected(OutboxFileError::unreadable);
        }
        if (got == 0) {
            break;
        }
        // The file may have grown since fstat.
        if (bytes.size() + static_cast<std::size_t>(got) > maximumBytes_) {
            close();
            return makeUnexpected(OutboxFileError::tooLarge);
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close();
    return bytes;
}

bool EnvelopeOutbox::remove(const std::filesystem::path &path) {
    const std::lock_guard lock(mutex_);
    std::error_code error;
    std::filesystem::remove(path, error);
    // Gone is gone, whoever removed it.
    std::error_code statusError;
    // The link itself is looked at, so one whose target is missing still counts as present. A
    // status that cannot be determined is not not_found either and gives false.
    return std::filesystem::symlink_status(path, statusError).type() ==
           std::filesystem::file_type::not_found;
}

void EnvelopeOutbox::removeAll() {
    const std::lock_guard lock(mutex_);
    std::error_code error;
    for (const auto &entry : entriesLocked()) {
        std::filesystem::remove(entry.path, error);
    }
}

std::size_t EnvelopeOutbox::evictedCount() const {
    const std::lock_guard lock(mutex_);
    return evicted_;
}

} // namespace tavlo
