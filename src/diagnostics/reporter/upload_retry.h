#pragma once

#include <chrono>
#include <optional>

#include "diagnostics/reporter/envelope_uploading.h"

namespace tavlo {

// What the sender does with an envelope after one upload.
enum class UploadVerdict {
    delivered, // 2xx: gone from the outbox
    refused,   // any other answer the service gives for good (400, 401, 403, 413, ...): dropped
    retry      // no answer, 408, 429 or 5xx: kept, tried again after a pause
};

[[nodiscard]] UploadVerdict uploadVerdict(const EnvelopeUploadResult &result);

// The pause before the next try after `failures` failed uploads in a row (1 or more): 1 s,
// doubling up to 5 minutes; a longer wait the service asked for wins, up to an hour.
[[nodiscard]] std::chrono::milliseconds
retryDelay(int failures, std::optional<std::chrono::seconds> retryAfter,
           std::chrono::milliseconds base = std::chrono::seconds{1});

} // namespace tavlo
