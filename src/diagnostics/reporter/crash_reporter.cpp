/*
 * Turns errors, hangs, sessions, user feedback and the crashes of earlier runs into envelopes
 * stored on disk, which the senders then upload. Errors, hangs and stored crashes go through
 * write(), which applies the before-send filter; sessions and feedback go straight to
 * writeEnvelope(), which stores the envelope and wakes its sender. A set options_ means running,
 * and mutex_ guards it together with the shared scope and the outboxes. That mutex is not
 * recursive, so a method releases it before calling another that takes it. New options take effect
 * only after close() and another start().
 */
#include "diagnostics/reporter/crash_reporter.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <sys/utsname.h>
#include <unistd.h>

#include "debug_log/debug_log.h"
#include "diagnostics/reporter/crash_record.h"
#include "diagnostics/reporter/envelope.h"
#include "diagnostics/reporter/hang_detector.h"
#include "foundation/file_io.h"
#include "foundation/thread_start.h"
#include "foundation/uuid.h"

namespace tavlo {

namespace {

// Upper bound handed to readFile() for one record. A full record is far smaller: with 8-byte
// alignment, a 408-byte header, 512 modules of 184 bytes, 3256 bytes of crash and 536 of stack
// make 98408 bytes.
constexpr std::uintmax_t kLargestCrashRecord = 1024 * 1024;

// Chosen by the preprocessor, so it names the target the binary was built for.
std::string architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

// Contexts that captureError() and stored crashes start from. When uname() fails, "os" still
// carries its name and only the kernel version is left out.
std::map<std::string, CrashReportContext> runtimeContexts() {
    std::map<std::string, CrashReportContext> contexts;
    utsname names{};
    CrashReportContext os{{"name", std::string("Linux")}};
    if (::uname(&names) == 0) {
        os["kernel_version"] = std::string(names.release);
    }
    contexts["os"] = std::move(os);
    contexts["device"] = {{"arch", architecture()}};
    return contexts;
}

} // namespace

// The copied Services holds references and raw pointers, so the uploader, the clock and the
// optional services must outlive the reporter.
CrashReporter::CrashReporter(Services services) : services_(services) {}

// Also needed for the watchdog: destroying a std::thread that is still joinable ends the process.
// After an explicit close() this finds nothing left to stop.
CrashReporter::~CrashReporter() { close(); }

// A relative XDG_CACHE_HOME is ignored: with "cache" there and HOME=/home/u, the root is
// /home/u/.cache. Without a usable HOME either, the system's temporary folder serves. The path is
// only computed here, not created.
std::filesystem::path CrashReporter::cacheDirectory(std::string_view bundleIdentifier,
                                                    std::string_view name) {
    std::filesystem::path root;
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
        root = cache;
    } else if (const char *home = std::getenv("HOME"); home && *home) {
        root = std::filesystem::path(home) / ".cache";
    } else {
        root = std::filesystem::temp_directory_path();
    }
    return root / std::string(bundleIdentifier) / std::string(name);
}

void CrashReporter::discardStored(const std::filesystem::path &directory) {
    std::error_code error;
    // With the error_code overload, a folder that is missing or cannot be opened gives an empty
    // loop instead of an exception.
    for (const auto &file : std::filesystem::directory_iterator(directory, error)) {
        const auto extension = file.path().extension();
        if (extension == EnvelopeOutbox::kExtension || extension == kCrashRecordExtension) {
            // Ignored on purpose: a file that cannot be removed does not keep the others from
            // being deleted.
            std::error_code removeError;
            std::filesystem::remove(file.path(), removeError);
        }
    }
}

bool CrashReporter::start(ReporterOptions options) {
    if (isRunning()) {
        return true;
    }
    // Checked before anything is built, so a bad DSN leaves the reporter's state untouched.
    auto dsn = ReporterDsn::parse(options.dsn);
    if (!dsn) {
        logDropped("reporter", "invalid endpoint");
        return false;
    }
    // Made whole first and published with the options at once: a thread capturing meanwhile finds
    // the reporter either stopped or ready to write.
    const auto onDropped = [this](std::string_view reason) { logDropped("envelope", reason); };
    auto outbox = std::make_unique<EnvelopeOutbox>(options.cacheDirectory);
    // The sender is given the outbox object itself, not the unique_ptr; moving the pointer into
    // its member below leaves that object at the same address.
    auto sender = std::make_unique<EnvelopeSender>(*outbox, services_.uploader, *dsn,
                                                   services_.timing, onDropped);
    std::unique_ptr<EnvelopeOutbox> feedbackOutbox;
    std::unique_ptr<EnvelopeSender> feedbackSender;
    if (options.feedbackDirectory) {
        feedbackOutbox = std::make_unique<EnvelopeOutbox>(*options.feedbackDirectory);
        feedbackSender = std::make_unique<EnvelopeSender>(*feedbackOutbox, services_.uploader, *dsn,
                                                          services_.timing, onDropped);
    }
    // Copied now because `options` is moved from below.
    const bool crashHandlerEnabled = options.crashHandlerEnabled;
    const bool hangDetectionEnabled = options.hangDetectionEnabled;
    {
        const std::lock_guard lock(mutex_);
        options_ = std::move(options);
        dsn_ = *dsn;
        discarding_ = false;
        breadcrumbs_.clear();
        session_.reset();
        outbox_ = std::move(outbox);
        sender_ = std::move(sender);
        feedbackOutbox_ = std::move(feedbackOutbox);
        feedbackSender_ = std::move(feedbackSender);
    }
    if (feedbackSender_) {
        feedbackSender_->wake();
    }
    if (crashHandlerEnabled) {
        // Must come before the handler is installed: it removes every crash record in the outbox
        // folder, and would take this run's new record with them.
        reportStoredCrashes();
        installCrashHandler();
    }
    if (hangDetectionEnabled && services_.mainQueue) {
        startWatchdog();
    }
    // Envelopes left by an earlier run need this wake, since nothing new may have been stored
    // above.
    sender_->wake();
    return true;
}

// Stays true after discardPending(), which keeps options_; start() then changes nothing until
// close() has run.
bool CrashReporter::isRunning() const {
    const std::lock_guard lock(mutex_);
    return options_.has_value();
}

// Takes mutex_ itself, so callers must not hold it. When the reporter is stopped, only the level
// is filled in.
CrashReport CrashReporter::baseReport() const {
    const std::lock_guard lock(mutex_);
    CrashReport report;
    report.level = "error";
    if (options_) {
        report.release = options_->releaseName;
        report.dist = options_->dist;
        report.environment = options_->environment;
    }
    return report;
}

void CrashReporter::startSession() {
    ReporterSessionUpdate update;
    {
        const std::lock_guard lock(mutex_);
        if (!options_ || discarding_) {
            return;
        }
        session_ = Session{makeUuidV4(), services_.clock.now(), 0};
        update = {session_->id,
                  true,
                  session_->started,
                  session_->started,
                  "ok",
                  0,
                  std::nullopt,
                  options_->releaseName,
                  options_->environment};
    }
    // Outside the block because writeEnvelope() locks mutex_ again. The event id is empty: a
    // session update belongs to no event.
    writeEnvelope({}, {sessionItem(update)});
}

void CrashReporter::endSession() {
    ReporterSessionUpdate update;
    {
        const std::lock_guard lock(mutex_);
        if (!options_ || !session_ || discarding_) {
            return;
        }
        const auto now = services_.clock.now();
        // The duration is in fractional seconds: a session ended 90500 ms after its start reports
        // 90.5.
        update = {session_->id,
                  false,
                  session_->started,
                  now,
                  "exited",
                  session_->errors,
                  std::chrono::duration<double>(now - session_->started).count(),
                  options_->releaseName,
                  options_->environment};
        // Makes a second endSession() return at the check above instead of reporting the same
        // session twice.
        session_.reset();
    }
    writeEnvelope({}, {sessionItem(update)});
}

void CrashReporter::addBreadcrumb(const CrashReportBreadcrumb &breadcrumb) {
    std::optional<CrashReportBreadcrumb> kept;
    {
        const std::lock_guard lock(mutex_);
        if (!options_ || discarding_) {
            return;
        }
        // Runs with mutex_ held, unlike the before-send filter, so this callback must not call
        // back into a reporter method that locks it.
        kept = options_->beforeBreadcrumb ? options_->beforeBreadcrumb(breadcrumb) : breadcrumb;
        if (!kept) {
            return;
        }
        breadcrumbs_.push_back(*kept);
        // Trimmed after the push, so a maximum of 0 leaves the ring empty, and a maximum of 3
        // drops the oldest when a fourth arrives.
        while (breadcrumbs_.size() > options_->maximumBreadcrumbs) {
            breadcrumbs_.pop_front();
        }
    }
    // The crash writer gets its own feed, since a signal handler cannot lock mutex_ to read the
    // ring. It receives the filtered breadcrumb, not the original.
    if (crashHandlerInstalled_ && services_.crashCapture) {
        services_.crashCapture->recordBreadcrumb(*kept);
    }
}

// Works while stopped too: start() leaves tags_ alone, so tags set before it go with the new run's
// reports, while close() clears them.
void CrashReporter::setTag(const std::string &key, const std::string &value) {
    const std::lock_guard lock(mutex_);
    tags_[key] = value;
}

void CrashReporter::removeTag(const std::string &key) {
    const std::lock_guard lock(mutex_);
    tags_.erase(key);
}

// Gathers the report under one lock, so its tags and breadcrumbs belong to the same moment, then
// hands it to write() for filtering and storing. The running check is made after baseReport()
// because the reporter may close between the two locks.
void CrashReporter::captureError(const CrashReportException &exception, const ReportScope &scope) {
    auto report = baseReport();
    {
        const std::lock_guard lock(mutex_);
        if (!options_ || discarding_) {
            return;
        }
        // Counted before the filter runs, so the session's total includes errors that the
        // before-send filter drops later.
        if (session_) {
            ++session_->errors;
        }
        report.exception = exception;
        report.fingerprint = scope.fingerprint;
        // A copy, so the scope's tags win for this report only: shared feature=sync with scope
        // feature=app sends app, and the next report has sync again.
        auto tags = tags_;
        for (const auto &[key, value] : scope.tags) {
            tags[key] = value;
        }
        if (!tags.empty()) {
            report.tags = std::move(tags);
        }
        auto contexts = runtimeContexts();
        // Replaces a context of the same name as a whole; its keys are not merged with those of
        // the runtime context.
        for (const auto &[name, context] : scope.contexts) {
            contexts[name] = context;
        }
        report.contexts = std::move(contexts);
        if (!breadcrumbs_.empty()) {
            report.breadcrumbs =
                std::vector<CrashReportBreadcrumb>(breadcrumbs_.begin(), breadcrumbs_.end());
        }
    }
    write(report);
}

std::optional<std::string> CrashReporter::captureFeedback(const ReporterFeedback &feedback) {
    ReporterFeedbackFacts facts;
    {
        const std::lock_guard lock(mutex_);
        if (!options_ || discarding_) {
            return std::nullopt;
        }
        facts = {options_->releaseName, options_->dist, options_->environment, tags_};
    }
    // Made once and used both in the feedback item and in the envelope header, and returned to the
    // caller as the feedback's id.
    const auto eventId = makeEventId();
    std::vector<EnvelopeItem> items{feedbackItem(feedback, facts, eventId, services_.clock.now())};
    for (const auto &attachment : feedback.attachments) {
        items.push_back(attachmentItem(attachment));
    }
    // Bypasses write(), and with it the before-send filter; `true` asks for the feedback outbox.
    // An id is returned only once the envelope is stored, which does not yet mean sent.
    if (!writeEnvelope(eventId, std::move(items), true)) {
        return std::nullopt;
    }
    return eventId;
}

// The filter is copied under the lock and called outside it, so a slow filter holds up no other
// thread and may itself use the reporter. writeEnvelope() checks the state again, since the
// reporter may have closed or begun discarding meanwhile.
void CrashReporter::write(const CrashReport &report) {
    std::function<std::optional<CrashReport>(CrashReport)> beforeSend;
    {
        const std::lock_guard lock(mutex_);
        if (!options_ || discarding_) {
            return;
        }
        beforeSend = options_->beforeSend;
    }
    auto filtered = beforeSend ? beforeSend(report) : std::optional<CrashReport>(report);
    if (!filtered) {
        return;
    }
    const auto eventId = makeEventId();
    writeEnvelope(eventId, {eventItem(*filtered, eventId, services_.clock.now())});
}

bool CrashReporter::writeEnvelope(const std::string &eventId, std::vector<EnvelopeItem> items,
                                  bool isFeedback) {
    const auto sentAt = services_.clock.now();
    {
        // Held while the envelope is stored: close() and discardPending() cannot take the outbox
        // or its sender from under a thread that is writing.
        const std::lock_guard lock(mutex_);
        if (!options_ || discarding_ || !outbox_) {
            return false;
        }
        // Without a feedback outbox, feedback shares the general one and its sender.
        const bool apart = isFeedback && feedbackOutbox_;
        const Envelope envelope{envelopeHeader(eventId, options_->dsn, sentAt), std::move(items)};
        if ((apart ? *feedbackOutbox_ : *outbox_).add(envelope.serialize())) {
            (apart ? *feedbackSender_ : *sender_).wake();
            return true;
        }
    }
    // Reached only when the outbox refused the envelope; a stopped or discarding reporter returned
    // above without logging.
    logDropped("envelope", "not stored");
    return false;
}

void CrashReporter::reportStoredCrashes() {
    std::error_code error;
    // Collected first, because the loop below removes records and writes envelopes in this same
    // folder, and a directory iterator need not reflect changes made during the walk.
    std::vector<std::filesystem::path> records;
    for (const auto &file : std::filesystem::directory_iterator(outbox_->directory(), error)) {
        if (file.path().extension() == kCrashRecordExtension) {
            records.push_back(file.path());
        }
    }
    for (const auto &path : records) {
        const auto bytes = readFile(path, kLargestCrashRecord);
        std::error_code removeError;
        // Removed before it is parsed, so a damaged record, or one whose handling fails, is not
        // met again at every start.
        std::filesystem::remove(path, removeError);
        if (!bytes) {
            logDropped("crash record", "unreadable");
            continue;
        }
        const auto reading = readCrashRecord(*bytes);
        if (const auto *unreadable = std::get_if<UnreadableCrashRecord>(&reading)) {
            logDropped("crash record", unreadable->reason);
            continue;
        }
        if (const auto *crash = std::get_if<CrashReport>(&reading)) {
            auto report = *crash;
            // The record holds no contexts, so they are taken from the running process.
            report.contexts = runtimeContexts();
            write(report);
        }
    }
}

void CrashReporter::installCrashHandler() {
    if (!services_.crashCapture) {
        return;
    }
    // The module list is filtered like any report before it reaches the disk.
    auto facts = baseReport();
    // The loaded modules travel as the report's images, which lets the ordinary before-send filter
    // see them.
    facts.images = services_.crashCapture->loadedModules();
    std::function<std::optional<CrashReport>(CrashReport)> beforeSend;
    std::filesystem::path directory;
    {
        const std::lock_guard lock(mutex_);
        beforeSend = options_->beforeSend;
    }
    // Applied now because the filter cannot run in a signal handler. A filter that returns nothing
    // leaves this run without a crash handler.
    auto filtered = beforeSend ? beforeSend(facts) : std::optional<CrashReport>(facts);
    if (!filtered) {
        return;
    }
    // Process id and milliseconds since the epoch, such as 4242-1700000000123.crash. Lying in the
    // outbox folder with this extension is what lets the next start find it.
    const auto path = outbox_->directory() /
                      (std::to_string(::getpid()) + "-" +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          services_.clock.now().time_since_epoch())
                                          .count()) +
                       kCrashRecordExtension);
    // A failure is logged but does not fail start(): the other reports work without the handler.
    crashHandlerInstalled_ = services_.crashCapture->install(path, filtered->images, *filtered);
    if (!crashHandlerInstalled_) {
        logDropped("crash handler", "record file not prepared");
    }
}

void CrashReporter::startWatchdog() {
    // New for each start, so a late answer to a ping from an earlier run cannot count for this
    // one.
    watchdogState_ = std::make_shared<WatchdogState>();
    {
        const std::lock_guard lock(watchdogMutex_);
        watchdogStopping_ = false;
    }
    // Copied here so that the thread need not read options_, which mutex_ guards.
    const auto threshold = options_->hangThreshold;
    watchdog_ = startThread([this, threshold, state = watchdogState_] {
        HangDetector detector(threshold);
        std::unique_lock lock(watchdogMutex_);
        while (!watchdogStopping_) {
            // Reads and clears the answer in one step, so one arriving at the same moment is
            // either seen now or kept for the next round.
            if (state->answered.exchange(false)) {
                detector.answered();
            }
            const auto now = services_.clock.uptime();
            if (!detector.isWaiting()) {
                detector.pingSent(now);
                // Captures the shared state and not `this`, since the task may run after the
                // reporter is gone. No further ping is posted while one is waiting, so a blocked
                // main queue does not fill up with them.
                services_.mainQueue->post([state] { state->answered = true; });
            } else if (detector.shouldReportHang(now)) {
                // Released while the report is written, so that stopWatchdog() can set its flag
                // without waiting for the disk.
                lock.unlock();
                captureError({kHangExceptionType, kHangExceptionValue, {}},
                             {{}, {{"tavlo", {{"feature", std::string("app")}}}}, std::nullopt});
                lock.lock();
            }
            // The predicate is tested before sleeping, so a stop requested while the lock was
            // released above ends the loop at once although its notification was missed.
            watchdogWake_.wait_for(lock, services_.watchdogInterval,
                                   [this] { return watchdogStopping_; });
        }
    });
}

// Must be called without mutex_: the thread may be inside captureError() waiting for it, and
// join() would then not return. Does nothing more when no watchdog was started.
void CrashReporter::stopWatchdog() {
    {
        const std::lock_guard lock(watchdogMutex_);
        watchdogStopping_ = true;
    }
    watchdogWake_.notify_all();
    if (watchdog_.joinable()) {
        watchdog_.join();
    }
}

bool CrashReporter::flush(std::chrono::milliseconds timeout) {
    if (!isRunning() || !sender_) {
        return false;
    }
    // The two outboxes send side by side, so they share the time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool empty = true;
    if (feedbackSender_) {
        empty = feedbackSender_->flush(timeout);
    }
    // With 3000 ms given and 1200 used by feedback, 1800 are left; an overrun turns negative and
    // is raised to 0 below.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The sender's flush stands before `&& empty`, so the general outbox gets its turn even when
    // feedback did not finish.
    return sender_->flush(std::max(left, std::chrono::milliseconds{0})) && empty;
}

bool CrashReporter::hasUnsent() const {
    return (sender_ && sender_->hasUnsent()) || (feedbackSender_ && feedbackSender_->hasUnsent());
}

// Useful only for comparing two readings in one run: each start makes new senders, and a stopped
// reporter gives 0.
std::uint64_t CrashReporter::deliveryProgress() const {
    return (sender_ ? sender_->progress() : 0) +
           (feedbackSender_ ? feedbackSender_->progress() : 0);
}

void CrashReporter::close() {
    // The watchdog goes first, since its thread reports through the members taken down below.
    stopWatchdog();
    if (crashHandlerInstalled_ && services_.crashCapture) {
        services_.crashCapture->uninstall();
        crashHandlerInstalled_ = false;
    }
    // Taken out under the lock, stopped outside it: a sending thread that reports meanwhile finds
    // the reporter closed instead of waiting for its own end. Senders go before their outboxes.
    std::unique_ptr<EnvelopeOutbox> outbox;
    std::unique_ptr<EnvelopeOutbox> feedbackOutbox;
    // Declared after the outboxes because locals are destroyed in reverse order, which gives the
    // order named above.
    std::unique_ptr<EnvelopeSender> sender;
    std::unique_ptr<EnvelopeSender> feedbackSender;
    {
        const std::lock_guard lock(mutex_);
        options_.reset();
        dsn_.reset();
        session_.reset();
        breadcrumbs_.clear();
        tags_.clear();
        discarding_ = false;
        outbox = std::move(outbox_);
        feedbackOutbox = std::move(feedbackOutbox_);
        sender = std::move(sender_);
        feedbackSender = std::move(feedbackSender_);
    }
    if (sender) {
        sender->stop();
    }
    if (feedbackSender) {
        feedbackSender->stop();
    }
}

void CrashReporter::discardPending() {
    {
        const std::lock_guard lock(mutex_);
        if (!options_) {
            return;
        }
        discarding_ = true;
    }
    // A thread writing stored its envelope before the flag was set (removed below) or finds it.
    if (sender_) {
        // Stopped before the outbox is emptied, so the sender is not working on envelopes while
        // they are deleted.
        sender_->stop(); // an upload in flight is cancelled too
    }
    if (outbox_) {
        outbox_->removeAll();
    }
}

// Takes no lock of the reporter, so it can be called from the senders' callback as well as from
// the methods above. Without a debug log, drops go unrecorded.
void CrashReporter::logDropped(std::string_view what, std::string_view reason) {
    if (services_.debugLog) {
        services_.debugLog->record("diagnostics.reportDropped", DebugEvent::Level::warning,
                                   {{"what", std::string(what)}, {"reason", std::string(reason)}});
    }
}

} // namespace tavlo
