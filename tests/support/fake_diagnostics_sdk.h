/*
 * Each override appends its own name to the shared `calls` list, and those with arguments also
 * store a copy in a typed member. Order across methods is therefore read from `calls`, while the
 * nth "capture" there matches the nth entry of `captures`, and likewise for breadcrumbs and
 * flushes. Nothing is locked, so calls must not overlap between threads.
 */
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/diagnostics_client.h"

namespace tavlo {

// Records every reporter call in order; tests read `calls` and the captured values.
class FakeDiagnosticsSDK final : public DiagnosticsSDK {
public:
    struct Capture {
        DiagnosticsError error;
        DiagnosticsTags tags;
        std::map<std::string, DiagnosticsContext> contexts;
        std::optional<std::vector<std::string>> fingerprint;
    };

    void start(const DiagnosticsStartOptions &options) override {
        calls.push_back("start");
        // A second start overwrites these options, while `calls` keeps both entries.
        startedWith = options;
    }
    void startSession() override { calls.push_back("startSession"); }
    void addBreadcrumb(const CrashReportBreadcrumb &breadcrumb) override {
        calls.push_back("addBreadcrumb");
        breadcrumbs.push_back(breadcrumb);
    }
    void capture(const DiagnosticsError &error, const DiagnosticsTags &tags,
                 const std::map<std::string, DiagnosticsContext> &contexts,
                 const std::optional<std::vector<std::string>> &fingerprint) override {
        calls.push_back("capture");
        captures.push_back({error, tags, contexts, fingerprint});
    }
    void endSession() override { calls.push_back("endSession"); }
    void flush(std::chrono::milliseconds timeout) override {
        calls.push_back("flush");
        // The timeout is only noted: flush returns at once without waiting.
        flushTimeouts.push_back(timeout);
    }
    void close() override { calls.push_back("close"); }

    std::vector<std::string> calls;
    std::optional<DiagnosticsStartOptions> startedWith;
    std::vector<CrashReportBreadcrumb> breadcrumbs;
    std::vector<Capture> captures;
    std::vector<std::chrono::milliseconds> flushTimeouts;
};

} // namespace tavlo
