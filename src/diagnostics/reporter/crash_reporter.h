#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diagnostics/crash_report.h"
#include "diagnostics/reporter/crash_capturing.h"
#include "diagnostics/reporter/dsn.h"
#include "diagnostics/reporter/envelope.h"
#include "diagnostics/reporter/envelope_outbox.h"
#include "diagnostics/reporter/envelope_sender.h"
#include "diagnostics/reporter/envelope_uploading.h"
#include "diagnostics/reporter/reporter_feedback.h"
#include "diagnostics/reporter/reporter_options.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"

namespace tavlo {

class DebugLog;

// What one error report carries beyond the reporter's own facts; it applies to that report only.
struct ReportScope {
    std::map<std::string, std::string> tags;
    std::map<std::string, CrashReportContext> contexts;
    std::optional<std::vector<std::string>> fingerprint;
};

// The process's crash and error reporter, speaking the envelope protocol of hosted crash-reporting
// services. Started with options, it keeps a breadcrumb ring and a shared scope of tags, writes
// every report (error, crash, hang, session, user feedback) as an envelope into its outbox folder,
// and sends the outbox on a thread of its own. Reports pass the before-send filter before they are
// written; crash records left by the previous run become reports at start. Only one start runs at
// a time: a second start while running is ignored. Main thread, except where a method says else.
class CrashReporter {
public:
    struct Services {
        EnvelopeUploading &uploader;
        const Clock &clock;
        MainQueue *mainQueue = nullptr;         // needed for hang detection
        CrashCapturing *crashCapture = nullptr; // needed for the crash handler
        DebugLog *debugLog = nullptr;           // where dropped reports are logged
        EnvelopeSender::Timing timing{};
        std::chrono::milliseconds watchdogInterval{250};
    };

    static constexpr const char *kCrashRecordExtension = ".crash";
    static constexpr const char *kHangExceptionType = "AppHang";
    static constexpr const char *kHangExceptionValue = "Main thread blocked";

    explicit CrashReporter(Services services);
    ~CrashReporter();
    CrashReporter(const CrashReporter &) = delete;
    CrashReporter &operator=(const CrashReporter &) = delete;

    // False, and nothing running, when the DSN is not a usable one.
    bool start(ReporterOptions options);
    [[nodiscard]] bool isRunning() const;

    void startSession();
    void endSession();
    // Passes the before-breadcrumb filter first; keeps the newest `maximumBreadcrumbs`.
    void addBreadcrumb(const CrashReportBreadcrumb &breadcrumb);
    // Tags of the shared scope go with every later error report and user feedback.
    void setTag(const std::string &key, const std::string &value);
    void removeTag(const std::string &key);

    // An error report with a scope for this report only. Any thread, also while the main thread
    // starts, closes or empties the reporter: the report is then stored whole or not at all.
    void captureError(const CrashReportException &exception, const ReportScope &scope);
    // The user's feedback with its attachments, in one envelope; sent whatever the before-send
    // filter says, since the user chose to send it. Kept in the feedback outbox when the options
    // name one. Returns the feedback's event id, or none when not running or when it is larger
    // than the outbox may hold.
    std::optional<std::string> captureFeedback(const ReporterFeedback &feedback);

    // Waits for the outboxes to empty, at most `timeout`; true when they did.
    bool flush(std::chrono::milliseconds timeout);
    // Whether anything is still to be sent; asks without waiting or hurrying a retry pause.
    [[nodiscard]] bool hasUnsent() const;
    // Grows while this run's uploads move or envelopes are finished (see EnvelopeSender).
    [[nodiscard]] std::uint64_t deliveryProgress() const;
    // Stops sending (an upload in flight is cancelled), the watchdog and the crash handler; what is
    // left in the outboxes waits for the next start.
    void close();
    // Consent withdrawn: every report waiting is deleted unsent, and nothing more is kept or sent
    // until the reporter is closed and started again. Feedback in its own outbox is the user's,
    // not diagnostic data: it stays and goes on being sent.
    void discardPending();

    // The reporter's folder for the given purpose under the user's cache folder
    // ($XDG_CACHE_HOME, else ~/.cache): "<cache>/<identifier>/<name>".
    [[nodiscard]] static std::filesystem::path cacheDirectory(std::string_view bundleIdentifier,
                                                              std::string_view name);
    // Deletes every envelope and crash record in the folder, unsent. Any thread.
    static void discardStored(const std::filesystem::path &directory);

    // Test access: the facts every report of this run starts from.
    [[nodiscard]] CrashReport baseReport() const;

private:
    void write(const CrashReport &report);
    bool writeEnvelope(const std::string &eventId, std::vector<EnvelopeItem> items,
                       bool isFeedback = false);
    void reportStoredCrashes();
    void installCrashHandler();
    void startWatchdog();
    void stopWatchdog();
    void logDropped(std::string_view what, std::string_view reason);

    Services services_;
    mutable std::mutex mutex_;
    std::optional<ReporterOptions> options_;        // guarded by mutex_; set while running
    std::optional<ReporterDsn> dsn_;                // guarded by mutex_
    bool discarding_ = false;                       // guarded by mutex_
    std::deque<CrashReportBreadcrumb> breadcrumbs_; // guarded by mutex_
    std::map<std::string, std::string> tags_;       // guarded by mutex_
    struct Session {
        std::string id;
        WallTime started;
        int errors = 0;
    };
    std::optional<Session> session_; // guarded by mutex_
    // Set by start() and taken by close() under mutex_, on the main thread only: other threads
    // use them under mutex_, the main thread also without it.
    std::unique_ptr<EnvelopeOutbox> outbox_;
    std::unique_ptr<EnvelopeSender> sender_;
    std::unique_ptr<EnvelopeOutbox> feedbackOutbox_; // when the options name a feedback folder
    std::unique_ptr<EnvelopeSender> feedbackSender_;
    bool crashHandlerInstalled_ = false;

    struct WatchdogState {
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<WatchdogState> watchdogState_;
    std::thread watchdog_;
    std::mutex watchdogMutex_;
    std::condition_variable watchdogWake_;
    bool watchdogStopping_ = false; // guarded by watchdogMutex_
};

} // namespace tavlo
