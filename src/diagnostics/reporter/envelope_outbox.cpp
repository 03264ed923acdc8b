#include "diagnostics/reporter/envelope_outbox.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "foundation/file_io.h"

namespace tavlo {

namespace {

constexpr std::size_t kSequenceDigits = 20;

std::optional<std::uint64_t> sequenceOf(const std::filesystem::path &path) {
    if (path.extension() != EnvelopeOutbox::kExtension) {
        return std::nullopt;
    }
    const auto stem = path.stem().string();
    std::uint64_t sequence = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), sequence);
    if (error != std::errc{} || end != stem.data() + stem.size()) {
        return std::nullopt;
    }
    return sequence;
}

std::string fileNameFor(std::uint64_t sequence) {
    std::array<char, kSequenceDigits + 1> digits{};
    std::snprintf(digits.data(), digits.size(), "%020llu",
                  static_cast<unsigned long long>(sequence));
    return std::string(digits.data()) + EnvelopeOutbox::kExtension;
}

} // namespace

EnvelopeOutbox::EnvelopeOutbox(std::filesystem::path directory, std::size_t maximumCount,
                               std::uintmax_t maximumBytes)
    : directory_(std::move(directory)), maximumCount_(maximumCount), maximumBytes_(maximumBytes) {
    (void)createPrivateDirectories(directory_);
    const std::lock_guard lock(mutex_);
    for (const auto &entry : entriesLocked()) {
        nextSequence_ = std::max(nextSequence_, *sequenceOf(entry.path) + 1);
    }
}

std::vector<EnvelopeOutbox::Entry> EnvelopeOutbox::entriesLocked() const {
    std::vector<std::pair<std::uint64_t, Entry>> found;
    std::error_code error;
    for (const auto &file : std::filesystem::directory_iterator(directory_, error)) {
        std::error_code sizeError;
        if (!file.is_regular_file(sizeError)) {
            continue;
        }
        if (const auto sequence = sequenceOf(file.path())) {
            found.push_back({*sequence, {file.path(), file.file_size(sizeError)}});
        }
    }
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
    if (envelope.size() > maximumBytes_) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    auto entries = entriesLocked();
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

void EnvelopeOutbox::remove(const std::filesystem::path &path) {
    const std::lock_guard lock(mutex_);
    std::error_code error;
    std::filesystem::remove(path, error);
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
