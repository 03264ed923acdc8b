#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "diagnostics/reporter/dsn.h"
#include "diagnostics/reporter/envelope_outbox.h"
#include "diagnostics/reporter/envelope_uploading.h"

namespace tavlo {

// Sends the outbox on a thread of its own, oldest envelope first, one at a time; an envelope that
// fails for a passing reason stays first in line and is tried again after a growing pause. Only
// what the outbox reads as a regular file within its bound, parses as a whole envelope and is
// addressed to this sender's DSN goes out; anything else is deleted unsent. A file that cannot be
// deleted after it was sent or dropped is never taken again in this run, and sending pauses as
// after a failure. `flush` waits until nothing is left to send or the time is up, whichever comes
// first; `stop` cancels an upload in flight and joins. Any thread.
class EnvelopeSender {
public:
    struct Timing {
        // The longest an upload may go without a byte moving.
        std::chrono::milliseconds uploadTimeout{15'000};
        std::chrono::milliseconds retryBase{1'000};
    };
    // Told, on the sending thread, of each envelope dropped unsent or after an answer that will
    // not change, with a short reason for the debug log.
    using DropHandler = std::function<void(std::string_view reason)>;

    EnvelopeSender(EnvelopeOutbox &outbox, EnvelopeUploading &uploader, ReporterDsn dsn,
                   Timing timing, DropHandler onDropped = {});
    ~EnvelopeSender();
    EnvelopeSender(const EnvelopeSender &) = delete;
    EnvelopeSender &operator=(const EnvelopeSender &) = delete;

    // Something new is in the outbox: send now, even during a pause.
    void wake();
    // True when the outbox emptied in time.
    bool flush(std::chrono::milliseconds timeout);
    void stop();
    // Whether something in the outbox is still to be sent; unlike `flush`, never hurries a pause.
    [[nodiscard]] bool hasUnsent() const;
    // Grows whenever bytes of an upload move or an envelope is finished; those who wait for the
    // outbox to empty tell a slow line from a dead one by it.
    [[nodiscard]] std::uint64_t progress() const { return progress_.load(); }

private:
    void run();
    // The oldest file not yet finished in this run.
    [[nodiscard]] std::optional<EnvelopeOutbox::Entry> nextEntry();
    [[nodiscard]] bool hasUnsentLocked() const;
    // Why the bytes may not go out, or none when they may.
    [[nodiscard]] std::optional<std::string> refusalOf(const std::string &body) const;
    // Removes the file; false (and remembered as finished) when it stays.
    bool finish(const std::filesystem::path &path);

    EnvelopeOutbox &outbox_;
    EnvelopeUploading &uploader_;
    const ReporterDsn dsn_;
    const Timing timing_;
    const DropHandler onDropped_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;          // guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_
    bool flushRequested_ = false; // guarded by mutex_
    // Sent or dropped, but the file stayed: never taken again in this run.
    std::set<std::filesystem::path> finished_; // guarded by mutex_
    std::atomic<bool> cancelled_{false};
    std::atomic<std::uint64_t> progress_{0};
    std::thread thread_;
};

} // namespace tavlo
