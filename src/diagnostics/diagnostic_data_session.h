#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "debug_log/debug_log.h"
#include "diagnostics/diagnostic_event.h"
#include "diagnostics/diagnostic_report_throttle.h"
#include "diagnostics/diagnostics_client.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "foundation/notification_hub.h"
#include "foundation/signal.h"

namespace tavlo {

// Ties crash and error reporting to the user's consent. While reporting, every debug event that
// maps to a diagnostic event becomes a breadcrumb, and error events also a report, at most one per
// kind every 300 seconds of uptime; a disabled keyboard tap is reported the same way. Without a
// client (no crash-reporting endpoint) it only keeps its books. The composition root wires the
// consent store's diagnostic-data callback to `applyDiagnosticDataConsent` and the application's
// quit to `handleWillTerminate`. Main thread, except the handler it installs in the debug log.
class DiagnosticDataSession {
public:
    DiagnosticDataSession(bool diagnosticDataEnabled, DiagnosticsClient *diagnosticsClient,
                          NotificationHub &notifications, DebugLog &debugLog, const Clock &clock,
                          MainQueue &mainQueue);
    ~DiagnosticDataSession();
    DiagnosticDataSession(const DiagnosticDataSession &) = delete;
    DiagnosticDataSession &operator=(const DiagnosticDataSession &) = delete;

    void applyDiagnosticDataConsent(bool enabled);
    void start();
    // Blocks for at most the reporter's flush time when it was running.
    void stop();
    void handleWillTerminate() { stop(); }

    // A forwarded event; one forwarded by a handler of an earlier start or stop is ignored.
    void record(DiagnosticEvent event, std::uint64_t generation);
    [[nodiscard]] bool shouldReport(std::string_view key);
    void reportTapDisabled(const std::optional<std::string> &reason);

    [[nodiscard]] std::uint64_t generation() const { return generation_; }
    [[nodiscard]] DiagnosticsClient *diagnosticsClient() const { return diagnosticsClient_; }

private:
    struct Alive {
        DiagnosticDataSession *session;
    };

    DiagnosticsClient *diagnosticsClient_;
    DebugLog &debugLog_;
    MainQueue &mainQueue_;
    const std::thread::id mainThread_;
    std::uint64_t generation_ = 0;
    DiagnosticReportThrottle throttle_;
    // Handlers and posted tasks hold this weakly: a session gone does nothing.
    std::shared_ptr<Alive> alive_;
    Connection tapDisabledConnection_;
};

} // namespace tavlo
