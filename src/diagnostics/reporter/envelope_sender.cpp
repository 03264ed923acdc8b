#include "diagnostics/reporter/envelope_sender.h"

#include "diagnostics/reporter/envelope.h"
#include "diagnostics/reporter/upload_retry.h"
#include "foundation/file_io.h"

namespace tavlo {

EnvelopeSender::EnvelopeSender(EnvelopeOutbox &outbox, EnvelopeUploading &uploader, ReporterDsn dsn,
                               Timing timing, RefusalHandler onRefused)
    : outbox_(outbox), uploader_(uploader), dsn_(std::move(dsn)), timing_(timing),
      onRefused_(std::move(onRefused)) {
    thread_ = std::thread([this] { run(); });
}

EnvelopeSender::~EnvelopeSender() { stop(); }

void EnvelopeSender::wake() {
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

bool EnvelopeSender::flush(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    woken_ = true;
    flushRequested_ = true;
    changed_.notify_all();
    while (!outbox_.isEmpty() && !stopping_ &&
           changed_.wait_until(lock, deadline) == std::cv_status::no_timeout) {
    }
    flushRequested_ = false;
    return outbox_.isEmpty();
}

void EnvelopeSender::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cancelled_ = true;
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void EnvelopeSender::run() {
    int failures = 0;
    bool paused = false;
    auto pausedUntil = std::chrono::steady_clock::now();
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Content-Type", "application/x-sentry-envelope"},
        {"X-Sentry-Auth", dsn_.authHeader(std::string(kReporterClientName) + "/" +
                                          std::string(kReporterClientVersion))}};
    const auto url = dsn_.envelopeURL();
    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (paused) {
                // New envelopes wait behind the failed one; a flush asks for one more try now.
                changed_.wait_until(lock, pausedUntil,
                                    [this] { return stopping_ || flushRequested_; });
                paused = !flushRequested_ && std::chrono::steady_clock::now() < pausedUntil;
                flushRequested_ = false;
            } else if (outbox_.isEmpty()) {
                changed_.wait(lock, [this] { return stopping_ || woken_; });
            }
            if (stopping_) {
                return;
            }
            woken_ = false;
            if (paused) {
                continue;
            }
        }
        const auto entry = outbox_.oldest();
        if (!entry) {
            changed_.notify_all(); // flush waits for this
            continue;
        }
        const auto body = readFile(entry->path);
        if (!body) {
            outbox_.remove(entry->path);
            continue;
        }
        const auto result =
            uploader_.upload(url, headers, *body, timing_.uploadTimeout, cancelled_);
        if (cancelled_) {
            return;
        }
        switch (uploadVerdict(result)) {
        case UploadVerdict::delivered:
            failures = 0;
            outbox_.remove(entry->path);
            break;
        case UploadVerdict::refused:
            failures = 0;
            if (onRefused_) {
                onRefused_(result);
            }
            outbox_.remove(entry->path);
            break;
        case UploadVerdict::retry:
            ++failures;
            paused = true;
            pausedUntil = std::chrono::steady_clock::now() +
                          retryDelay(failures, result.retryAfter, timing_.retryBase);
            break;
        }
        changed_.notify_all();
    }
}

} // namespace tavlo
