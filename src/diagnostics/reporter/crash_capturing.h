#pragma once

#include <filesystem>
#include <vector>

#include "diagnostics/crash_report.h"

namespace tavlo {

// The process's fatal-signal handler, which the platform provides. Installed, it keeps the file at
// `recordPath` open and, on a crash, writes a crash record into it (see crash_record.h) and lets
// the signal's default action run. Main thread, except the handler itself.
class CrashCapturing {
public:
    virtual ~CrashCapturing() = default;
    // The modules loaded now, with their build ids; the handler writes them with every record.
    [[nodiscard]] virtual std::vector<CrashReportImage> loadedModules() const = 0;
    // False when the record file cannot be prepared; the process then runs without the handler.
    virtual bool install(const std::filesystem::path &recordPath,
                         const std::vector<CrashReportImage> &modules,
                         const CrashReport &facts) = 0;
    // Copies the breadcrumb into the ring a crash record takes its breadcrumbs from.
    virtual void recordBreadcrumb(const CrashReportBreadcrumb &breadcrumb) = 0;
    // Restores the previous handlers and removes the record file, which holds no crash. A crash
    // being written on another thread meanwhile is finished first and keeps its record.
    virtual void uninstall() = 0;
};

} // namespace tavlo
