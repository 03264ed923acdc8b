#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/crash_report.h"
#include "diagnostics/diagnostic_event.h"
#include "diagnostics/diagnostics_start_options.h"
#include "foundation/clock.h"

namespace tavlo {

// The error of one report: a diagnostic event, or a disabled keyboard tap.
using DiagnosticsError = std::variant<DiagnosticEvent, KeystrokeTapDisabled>;
using DiagnosticsTags = std::map<std::string, std::string>;
using DiagnosticsContext = std::map<std::string, std::string>;

// The reporter itself, one call per operation: the crash handler, the hang watchdog, the outbox
// and the sender implement it. Main thread.
class DiagnosticsSDK {
public:
    virtual ~DiagnosticsSDK() = default;
    virtual void start(const DiagnosticsStartOptions &options) = 0;
    virtual void startSession() = 0;
    virtual void addBreadcrumb(const CrashReportBreadcrumb &breadcrumb) = 0;
    // The scope applies to this one report only.
    virtual void capture(const DiagnosticsError &error, const DiagnosticsTags &tags,
                         const std::map<std::string, DiagnosticsContext> &contexts,
                         const std::optional<std::vector<std::string>> &fingerprint) = 0;
    virtual void endSession() = 0;
    // Blocks for at most the timeout.
    virtual void flush(std::chrono::milliseconds timeout) = 0;
    virtual void close() = 0;
};

// What the diagnostic-data session calls. Main thread.
class DiagnosticsClient {
public:
    virtual ~DiagnosticsClient() = default;
    [[nodiscard]] virtual bool isStarted() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void addBreadcrumb(DiagnosticEvent event) = 0;
    virtual void capture(const DiagnosticsError &error, const std::string &feature,
                         const DiagnosticsContext &context) = 0;
};

// Keeps the start options and whether it started the reporter; every call while not started is
// ignored. Reports carry the fingerprint ["tavlo", raw value] for diagnostic events, the tags
// "feature" and "channel", and one context "tavlo". Main thread.
class CrashReportingDiagnosticsClient final : public DiagnosticsClient {
public:
    // None without a crash-reporting endpoint.
    [[nodiscard]] static std::unique_ptr<CrashReportingDiagnosticsClient>
    make(const DiagnosticsReleaseFacts &facts, std::unique_ptr<DiagnosticsSDK> sdk,
         const Clock &clock);

    CrashReportingDiagnosticsClient(DiagnosticsStartOptions options,
                                    std::unique_ptr<DiagnosticsSDK> sdk, const Clock &clock);

    [[nodiscard]] bool isStarted() const override { return isStarted_; }
    void start() override;
    void stop() override;
    void addBreadcrumb(DiagnosticEvent event) override;
    void capture(const DiagnosticsError &error, const std::string &feature,
                 const DiagnosticsContext &context) override;

    [[nodiscard]] const DiagnosticsStartOptions &startOptions() const { return startOptions_; }

private:
    DiagnosticsStartOptions startOptions_;
    std::unique_ptr<DiagnosticsSDK> sdk_;
    const Clock &clock_;
    bool isStarted_ = false;
};

} // namespace tavlo
