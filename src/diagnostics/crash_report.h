#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/diagnostic_event.h"
#include "foundation/clock.h"

namespace tavlo {

// One crash-reporter breadcrumb as the reporter holds it; ours carry only category "tavlo", a
// level, a diagnostic event's raw value and a timestamp.
struct CrashReportBreadcrumb {
    std::string category;
    std::string level; // "info", "error", or whatever the reporter recorded
    std::optional<std::string> message;
    std::optional<WallTime> timestamp;
    std::string type;
    std::map<std::string, std::string> data;
    friend bool operator==(const CrashReportBreadcrumb &, const CrashReportBreadcrumb &) = default;
};

struct CrashReportFrame {
    std::uint64_t instructionAddress = 0;
    std::string function;
    std::string module; // path of the module the address lies in
    friend bool operator==(const CrashReportFrame &, const CrashReportFrame &) = default;
};

struct CrashReportException {
    std::string type;  // "SIGSEGV", "DiagnosticEvent", "KeystrokeTapDisabled", ...
    std::string value; // the message
    std::vector<CrashReportFrame> frames;
    friend bool operator==(const CrashReportException &, const CrashReportException &) = default;
};

struct CrashReportThread {
    std::string name;
    bool crashed = false;
    std::vector<CrashReportFrame> frames;
    friend bool operator==(const CrashReportThread &, const CrashReportThread &) = default;
};

struct CrashReportImage {
    std::string codeFile; // path of the loaded module
    std::string buildId;
    std::uint64_t imageAddress = 0;
    std::uint64_t imageSize = 0;
    friend bool operator==(const CrashReportImage &, const CrashReportImage &) = default;
};

using CrashReportContextValue = std::variant<std::string, double, bool>;
using CrashReportContext = std::map<std::string, CrashReportContextValue>;

// Everything one error, crash or hang report may hold before the before-send scrub decides what
// leaves the machine. Absent and empty differ: the scrub sets "none" where the reporter expects it.
struct CrashReport {
    std::string level; // "error", "fatal"
    std::string release;
    std::string dist;
    std::string environment;
    std::optional<std::vector<std::string>> fingerprint;
    std::optional<std::map<std::string, std::string>> user;
    std::optional<std::string> serverName;
    std::optional<std::map<std::string, std::string>> request;
    std::optional<std::string> transaction;
    std::optional<std::map<std::string, std::string>> extra;
    std::optional<std::string> message; // free-form log message
    std::optional<std::vector<CrashReportBreadcrumb>> breadcrumbs;
    std::optional<std::map<std::string, std::string>> tags;
    std::optional<std::map<std::string, CrashReportContext>> contexts;
    std::optional<CrashReportException> exception;
    std::vector<CrashReportThread> threads;
    std::vector<CrashReportImage> images;
    // When it happened, if not now: a crash is reported at the next start.
    std::optional<WallTime> timestamp;
    friend bool operator==(const CrashReport &, const CrashReport &) = default;
};

} // namespace tavlo
