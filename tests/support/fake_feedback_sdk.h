#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "feedback/feedback_client.h"

namespace tavlo {

// Records every reporter call in order; tests read `calls` and what was captured, and set the
// answers of start, capture and flush.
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
        return captureSucceeds;
    }
    bool flush(std::chrono::milliseconds timeout) override {
        calls.push_back("flush");
        flushTimeouts.push_back(timeout);
        return flushSucceeds;
    }
    void discardPending() override { calls.push_back("discardPending"); }
    void close() override { calls.push_back("close"); }

    bool startSucceeds = true;
    bool captureSucceeds = true;
    bool flushSucceeds = true;
    std::vector<std::string> calls;
    std::optional<FeedbackStartOptions> startedWith;
    std::vector<FeedbackSubmission> captured;
    std::vector<std::chrono::milliseconds> flushTimeouts;
};

} // namespace tavlo
