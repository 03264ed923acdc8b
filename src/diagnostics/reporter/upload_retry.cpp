/*
 * Sorts upload outcomes into done, dropped or retried, and works out how long a retry waits.
 */
#include "diagnostics/reporter/upload_retry.h"

#include <algorithm>

namespace tavlo {

namespace {

constexpr auto kLongestBackoff = std::chrono::milliseconds{std::chrono::minutes{5}};
constexpr auto kLongestRequestedWait = std::chrono::milliseconds{std::chrono::hours{1}};

} // namespace

UploadVerdict uploadVerdict(const EnvelopeUploadResult &result) {
    if (result.status >= 200 && result.status < 300) {
        return UploadVerdict::delivered;
    }
    if (result.status == 0 || result.status == 408 || result.status == 429 ||
        result.status >= 500) {
        return UploadVerdict::retry;
    }
    return UploadVerdict::refused;
}

std::chrono::milliseconds retryDelay(int failures, std::optional<std::chrono::seconds> retryAfter,
                                     std::chrono::milliseconds base) {
    auto delay = base;
    // With a 1 s base the ninth failure gives 256 s; the tenth doubles to 512 s and is cut to 300
    // s below.
    for (int step = 1; step < failures && delay < kLongestBackoff; ++step) {
        delay *= 2;
    }
    // A base above five minutes is kept as it is.
    delay = std::min(delay, std::max(base, kLongestBackoff));
    if (retryAfter) {
        const auto requested =
            std::min(std::chrono::milliseconds{*retryAfter}, kLongestRequestedWait);
        // The service can lengthen the pause but not shorten it.
        delay = std::max(delay, requested);
    }
    return delay;
}

} // namespace tavlo
