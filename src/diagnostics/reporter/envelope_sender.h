#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "diagnostics/reporter/dsn.h"
#include "diagnostics/reporter/envelope_outbox.h"
#include "diagnostics/reporter/envelope_uploading.h"

namespace tavlo {

// Sends the outbox on a thread of its own, oldest envelope first, one at a time; an envelope that
// fails for a passing reason stays first in line and is tried again after a growing pause.
// `flush` waits until the outbox is empty or the time is up, whichever comes first; `stop`
// cancels an upload in flight and joins. Any thread.
class EnvelopeSender {
public:
    struct Timing {
        std::chrono::milliseconds uploadTimeout{15'000};
        std::chrono::milliseconds retryBase{1'000};
    };
    // Told, on the sending thread, of each envelope dropped after an answer that will not change.
    using RefusalHandler = std::function<void(const EnvelopeUploadResult &)>;

    EnvelopeSender(EnvelopeOutbox &outbox, EnvelopeUploading &uploader, ReporterDsn dsn,
                   Timing timing, RefusalHandler onRefused = {});
    ~EnvelopeSender();
    EnvelopeSender(const EnvelopeSender &) = delete;
    EnvelopeSender &operator=(const EnvelopeSender &) = delete;

    // Something new is in the outbox: send now, even during a pause.
    void wake();
    // True when the outbox emptied in time.
    bool flush(std::chrono::milliseconds timeout);
    void stop();

private:
    void run();

    EnvelopeOutbox &outbox_;
    EnvelopeUploading &uploader_;
    const ReporterDsn dsn_;
    const Timing timing_;
    const RefusalHandler onRefused_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;          // guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_
    bool flushRequested_ = false; // guarded by mutex_
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

} // namespace tavlo
