/*
 * An upload first reports its progress, then records its arguments and picks its answer under one
 * lock, so the order of `uploads_` is also the order in which queued answers are handed out. The
 * mutex guards both containers, while the step count is atomic because it is read outside the
 * lock.
 */
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/reporter/envelope_uploading.h"

namespace tavlo {

// Records every upload and answers with the queued results in turn, then with 200; each upload
// reports `progressSteps` moves of bytes first. Any thread.
class FakeEnvelopeUploader final : public EnvelopeUploading {
public:
    struct Upload {
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };

    EnvelopeUploadResult upload(const std::string &url,
                                const std::vector<std::pair<std::string, std::string>> &headers,
                                const std::string &body, std::chrono::milliseconds,
                                const std::atomic<bool> &,
                                const UploadProgress &onProgress) override {
        // Runs before the lock is taken, so a callback may call `uploads()` or `answerNext`
        // without deadlocking; it won't find this upload listed yet.
        for (int step = 0; step < progressSteps && onProgress; ++step) {
            onProgress();
        }
        const std::lock_guard lock(mutex_);
        uploads_.push_back({url, headers, body});
        // With a single 503 queued, the first upload gets 503 and the second gets 200.
        if (answers_.empty()) {
            return {200, std::nullopt, "ok"};
        }
        auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    void answerNext(EnvelopeUploadResult result) {
        const std::lock_guard lock(mutex_);
        answers_.push_back(std::move(result));
    }
    // Returns a copy, so the test can walk it while other threads keep uploading.
    [[nodiscard]] std::vector<Upload> uploads() const {
        const std::lock_guard lock(mutex_);
        return uploads_;
    }

    std::atomic<int> progressSteps{0};

private:
    mutable std::mutex mutex_;
    std::deque<EnvelopeUploadResult> answers_;
    std::vector<Upload> uploads_;
};

} // namespace tavlo
