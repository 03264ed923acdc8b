/*
 * Drains the outbox through the uploader on one background thread. The loop in run picks the
 * oldest unfinished file, reads and checks it, uploads it, and turns the verdict into a removal or
 * a pause. Callers steer it through flags and one condition variable that works both ways: they
 * wake the thread, and the thread signals after dealing with an envelope so that flush looks
 * again. Locks nest in one order, this class's mutex_ before the outbox's own, and mutex_ is not
 * held during an upload. The outbox and uploader are held by reference and must outlive the
 * sender.
 */
#include "diagnostics/reporter/envelope_sender.h"

#include "diagnostics/reporter/envelope.h"
#include "diagnostics/reporter/upload_retry.h"
#include "foundation/file_io.h"
#include "foundation/thread_start.h"

namespace tavlo {

EnvelopeSender::EnvelopeSender(EnvelopeOutbox &outbox, EnvelopeUploading &uploader, ReporterDsn dsn,
                               Timing timing, DropHandler onDropped)
    : outbox_(outbox), uploader_(uploader), dsn_(std::move(dsn)), timing_(timing),
      onDropped_(std::move(onDropped)) {
    // Started in the body, once the members that run uses are initialised.
    thread_ = startThread([this] { run(); });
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
    // Fixed once, so that repeated wake-ups do not stretch the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    woken_ = true;
    flushRequested_ = true;
    changed_.notify_all();
    // A signal only prompts another look at the outbox. Waiting releases mutex_, which the sending
    // thread needs to get on.
    while (hasUnsentLocked() && !stopping_ &&
           changed_.wait_until(lock, deadline) == std::cv_status::no_timeout) {
    }
    // Withdrawn here, so that a request the thread never took up does not cut a later pause short.
    flushRequested_ = false;
    // Looked up afresh, so an envelope finished right at the deadline still counts. Files in
    // finished_ count as done although they are still on disk.
    return !hasUnsentLocked();
}

bool EnvelopeSender::hasUnsent() const {
    const std::lock_guard lock(mutex_);
    return hasUnsentLocked();
}

bool EnvelopeSender::hasUnsentLocked() const {
    for (const auto &entry : outbox_.entries()) {
        if (!finished_.contains(entry.path)) {
            return true;
        }
    }
    return false;
}

std::optional<EnvelopeOutbox::Entry> EnvelopeSender::nextEntry() {
    const std::lock_guard lock(mutex_);
    for (auto &entry : outbox_.entries()) {
        if (!finished_.contains(entry.path)) {
            return std::move(entry);
        }
    }
    return std::nullopt;
}

std::optional<std::string> EnvelopeSender::refusalOf(const std::string &body) const {
    const auto envelope = Envelope::parse(body);
    if (!envelope) {
        return "not an envelope";
    }
    const auto &header = envelope->header;
    // The type is checked before the conversion, so a missing or non-string dsn ends up as
    // "addressed elsewhere" like one that does not parse.
    const auto address = header.contains("dsn") && header["dsn"].is_string()
                             ? ReporterDsn::parse(header["dsn"].get<std::string>())
                             : std::nullopt;
    if (!address || *address != dsn_) {
        return "addressed elsewhere";
    }
    return std::nullopt;
}

// Takes mutex_ itself, so the caller must not hold it. Progress grows even when the file stays,
// since the envelope is dealt with either way.
bool EnvelopeSender::finish(const std::filesystem::path &path) {
    ++progress_;
    if (outbox_.remove(path)) {
        return true;
    }
    const std::lock_guard lock(mutex_);
    finished_.insert(path);
    return false;
}

void EnvelopeSender::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // stopping_ ends a wait in run, while this ends an upload in flight; the thread may be in
    // either when stop is called.
    cancelled_ = true;
    changed_.notify_all();
    // No longer joinable after the first stop, so the destructor may call it again.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void EnvelopeSender::run() {
    int failures = 0;
    int stuckFiles = 0;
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
            } else if (!hasUnsentLocked()) {
                // woken_ remembers a wake that came before this wait began, which a bare
                // notification would lose.
                changed_.wait(lock, [this] { return stopping_ || woken_; });
            }
            if (stopping_) {
                return;
            }
            // Cleared before nextEntry looks at the folder, so a wake that comes after that look
            // sets it again and brings another pass.
            woken_ = false;
            if (paused) {
                continue;
            }
        }
        const auto entry = nextEntry();
        if (!entry) {
            changed_.notify_all(); // flush waits for this
            continue;
        }
        // An envelope that will not go out (or went) is finished; when its file stays, sending
        // pauses, so that a folder that refuses deletion never turns into a loop of uploads.
        const auto finishOrPause = [&](const std::filesystem::path &path) {
            if (finish(path)) {
                stuckFiles = 0;
                return;
            }
            // Counted apart from upload failures: with a 1 s base, files that stay one after
            // another pause sending for 1, 2, then 4 s.
            ++stuckFiles;
            paused = true;
            pausedUntil = std::chrono::steady_clock::now() +
                          retryDelay(stuckFiles, std::nullopt, timing_.retryBase);
        };
        const auto body = outbox_.read(entry->path);
        auto refusal = body ? refusalOf(*body)
                            : std::optional<std::string>(std::string(rawValue(body.error())));
        if (refusal) {
            if (onDropped_) {
                onDropped_("outbox file " + *refusal);
            }
            finishOrPause(entry->path);
            changed_.notify_all();
            continue;
        }
        const auto result = uploader_.upload(url, headers, *body, timing_.uploadTimeout, cancelled_,
                                             [this] { ++progress_; });
        // Checked before the verdict, so a cancelled upload is not counted as a failure and its
        // file stays in the outbox.
        if (cancelled_) {
            return;
        }
        switch (uploadVerdict(result)) {
        case UploadVerdict::delivered:
            failures = 0;
            finishOrPause(entry->path);
            break;
        case UploadVerdict::refused:
            // The service did answer, so the run of failures ends and the next retry pause starts
            // from the base again.
            failures = 0;
            if (onDropped_) {
                onDropped_("refused with status " + std::to_string(result.status));
            }
            finishOrPause(entry->path);
            break;
        case UploadVerdict::retry:
            // The file is neither removed nor put in finished_, so nextEntry finds it again after
            // the pause.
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
