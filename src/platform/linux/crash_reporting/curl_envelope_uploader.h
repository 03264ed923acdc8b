#pragma once

#include "diagnostics/reporter/envelope_uploading.h"

namespace tavlo {

// Uploads over HTTPS with libcurl: no cookies, no redirects followed, plain http refused except to
// loopback addresses. Any one thread at a time per call; calls on different threads are fine.
class CurlEnvelopeUploader final : public EnvelopeUploading {
public:
    CurlEnvelopeUploader();
    [[nodiscard]] EnvelopeUploadResult
    upload(const std::string &url, const std::vector<std::pair<std::string, std::string>> &headers,
           const std::string &body, std::chrono::milliseconds stallTimeout,
           const std::atomic<bool> &cancelled, const UploadProgress &onProgress) override;
};

// Whether the URL may be used: https anywhere, http only to 127.0.0.1, localhost or [::1].
[[nodiscard]] bool isPermittedUploadURL(const std::string &url);

} // namespace tavlo
