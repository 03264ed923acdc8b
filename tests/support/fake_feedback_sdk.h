#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feedback/feedback_client.h"

namespace tavlo {

// Records every reporter call in order; tests read `calls` and what was captured, set the answers
// of start and capture, and play the outbox with `unsent` and `progress`.
class FakeFeedbackSDK final : public FeedbackSDK {
public:
    bool start(const FeedbackStartOptions &options) override {
        calls.push_back("start");
        startedWith = options;
        return startSucceeds;
    }
    bool capture(const FeedbackSubmission &submission) override {
        calls.push_back("capture");
        captured.push_back(submission);
        if (captureSucceeds) {
            ++unsent;
        }
        return captureSucceeds;
    }
    bool hasUnsent() const override { return unsent > 0; }
    std::uint64_t deliveryProgress() const override { return progress; }
    void close() override {
        calls.push_back("close");
        ++*closes;
    }

    bool startSucceeds = true;
    bool captureSucceeds = true;
    int unsent = 0;
    std::uint64_t progress = 0;
    std::vector<std::string> calls;
    std::optional<FeedbackStartOptions> startedWith;
    std::vector<FeedbackSubmission> captured;
    // Outlives the fake, for owners that delete it.
    std::shared_ptr<int> closes = std::make_shared<int>(0);
};

} // namespace tavlo
