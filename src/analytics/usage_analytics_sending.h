#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "analytics/telemetry_deck_signal.h"

namespace tavlo {

// Sends one batch of analytics signals and answers whether the whole batch was accepted. It keeps
// no queue and retries nothing: what to send, and what to do after a failure, is the caller's.
// Main thread.
class UsageAnalyticsSending {
public:
    // A batch on its way; cancelling or dropping it stops the send, and its completion never runs.
    class Delivery {
    public:
        virtual ~Delivery() = default;
        virtual void cancel() = 0;
    };
    // True only when the service accepted the whole batch.
    using Completion = std::function<void(bool accepted)>;

    virtual ~UsageAnalyticsSending() = default;
    // `completion` runs once on the main thread, normally later; a batch that cannot be sent at all
    // (empty, not encodable, no valid endpoint) is answered with false before `send` returns.
    [[nodiscard]] virtual std::unique_ptr<Delivery> send(std::vector<TelemetryDeckSignal> signals,
                                                         Completion completion) = 0;
};

} // namespace tavlo
