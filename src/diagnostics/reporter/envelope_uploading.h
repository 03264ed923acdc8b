#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlo {

// What became of one upload.
struct EnvelopeUploadResult {
    int status = 0; // 0: no answer (network failure, timeout, cancelled)
    std::optional<std::chrono::seconds> retryAfter;
    std::string reason; // short and free of personal data, for the debug log
};

// Told, on the uploading thread, each time bytes of an upload or its answer moved.
using UploadProgress = std::function<void()>;

// Posts one envelope and waits for the answer. Only https is used, except for loopback addresses.
// `stallTimeout` bounds the time without any byte moving (connecting included), not the whole
// upload: a large envelope on a slow line goes on as long as it moves. Blocking, called on the
// reporter's sending thread; returns soon after `cancelled` turns true.
class EnvelopeUploading {
public:
    virtual ~EnvelopeUploading() = default;
    [[nodiscard]] virtual EnvelopeUploadResult
    upload(const std::string &url, const std::vector<std::pair<std::string, std::string>> &headers,
           const std::string &body, std::chrono::milliseconds stallTimeout,
           const std::atomic<bool> &cancelled, const UploadProgress &onProgress) = 0;
};

} // namespace tavlo
