/*
 * Forwards debug-log events and disabled-tap notifications to the diagnostics client while
 * reporting runs. The handler installed by start() maps a log event on the logging thread and
 * hands the result to record() on the main thread, which adds a breadcrumb and, for error events
 * the throttle lets through, a report. Every stop, and every start with a client, advances
 * generation_, so events still queued from an earlier run no longer match and are dropped.
 */
#include "diagnostics/diagnostic_data_session.h"

#include <array>
#include <mutex>
#include <string_view>

namespace tavlo {

namespace {

// Also the raw value of DiagnosticEvent::tapDisabled, but that event has no feature, so record()
// never spends this throttle key.
constexpr std::string_view kTapDisabledKey = "tap.disabled";
constexpr std::array<std::string_view, 3> kTapDisabledReasons{"timeout", "user input",
                                                              "creation failure"};

} // namespace

DiagnosticDataSession::DiagnosticDataSession(bool diagnosticDataEnabled,
                                             DiagnosticsClient *diagnosticsClient,
                                             NotificationHub &notifications, DebugLog &debugLog,
                                             const Clock &clock, MainQueue &mainQueue)
    : diagnosticsClient_(diagnosticsClient), debugLog_(debugLog), mainQueue_(mainQueue),
      mainThread_(std::this_thread::get_id()), throttle_(clock),
      alive_(std::make_shared<Alive>(Alive{this})) {
    if (diagnosticDataEnabled) {
        start();
    }
    // Connected whatever the consent is; shouldReport() drops the notification while the client is
    // not started.
    tapDisabledConnection_ = notifications.keystrokeTapWasDisabled.connect(
        [this](const std::string &reason) { reportTapDisabled(reason); });
}

DiagnosticDataSession::~DiagnosticDataSession() {
    // Goes first, so that tasks still in the queue find no session when they lock their weak
    // pointer.
    alive_.reset();
    debugLog_.setDiagnosticsHandler({});
}

void DiagnosticDataSession::applyDiagnosticDataConsent(bool enabled) {
    if (enabled) {
        start();
    } else {
        stop();
    }
}

void DiagnosticDataSession::start() {
    if (!diagnosticsClient_) {
        return;
    }
    diagnosticsClient_->start();
    const auto generation = ++generation_;
    std::weak_ptr<Alive> weak = alive_;
    // The handler captures the queue and not `this`, so it can run without touching a session that
    // is gone.
    auto &queue = mainQueue_;
    const auto mainThread = mainThread_;
    // Called on the recording thread after the log released its lock.
    debugLog_.setDiagnosticsHandler(
        [weak, generation, &queue, mainThread](const DebugEvent &debugEvent) {
            const auto event = diagnosticEventFor(debugEvent);
            if (!event) {
                return;
            }
            if (std::this_thread::get_id() == mainThread) {
                if (const auto alive = weak.lock()) {
                    alive->session->record(*event, generation);
                }
                return;
            }
            queue.post([weak, generation, event = *event] {
                if (const auto alive = weak.lock()) {
                    alive->session->record(event, generation);
                }
            });
        });
    diagnosticsClient_->addBreadcrumb(DiagnosticEvent::started);
}

void DiagnosticDataSession::stop() {
    // Example: a first start hands out 1, this makes it 2 and the next start hands out 3, so an
    // event carrying 1 is ignored.
    ++generation_; // events already on their way to the main thread are dropped
    debugLog_.setDiagnosticsHandler({});
    // After a new start, the first error of each kind may be reported at once.
    throttle_.clear();
    if (diagnosticsClient_) {
        diagnosticsClient_->stop();
    }
}

void DiagnosticDataSession::record(DiagnosticEvent event, std::uint64_t generation) {
    if (generation != generation_ || !diagnosticsClient_ || !diagnosticsClient_->isStarted()) {
        return;
    }
    diagnosticsClient_->addBreadcrumb(event);
    // reportsError() is asked first, so breadcrumb-only events leave no entry in the throttle.
    if (!reportsError(event) || !shouldReport(rawValue(event))) {
        return;
    }
    diagnosticsClient_->capture(event, std::string(feature(event)),
                                {{"code", std::string(rawValue(event))}});
}

bool DiagnosticDataSession::shouldReport(std::string_view key) {
    // Asked before the throttle, which would otherwise note a time for a report that is not sent.
    // reportTapDisabled() also relies on this check when it uses the client pointer.
    if (!diagnosticsClient_ || !diagnosticsClient_->isStarted()) {
        return false;
    }
    return throttle_.shouldReport(key);
}

void DiagnosticDataSession::reportTapDisabled(const std::optional<std::string> &reason) {
    if (!shouldReport(kTapDisabledKey)) {
        return;
    }
    // Only a listed reason is passed on; other text, or no reason, is reported as "unknown".
    std::string reported = "unknown";
    for (const auto known : kTapDisabledReasons) {
        if (reason && *reason == known) {
            reported = *reason;
        }
    }
    diagnosticsClient_->capture(KeystrokeTapDisabled{}, "keystroke-monitor",
                                {{"reason", reported}});
}

} // namespace tavlo
