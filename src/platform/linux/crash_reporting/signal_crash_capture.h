#pragma once

#include "diagnostics/reporter/crash_capturing.h"

namespace tavlo {

// The handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. Everything it needs is made ready at
// install: the open record file (already holding the modules), an alternate signal stack so that a
// stack overflow is caught too, and the unwinder loaded. In the handler it only fills a static
// record, walks the stack, writes and syncs the file, and raises the signal again under its default
// action: no allocation, no lock. One per process. Main thread, except the handler.
class SignalCrashCapture final : public CrashCapturing {
public:
    SignalCrashCapture() = default;
    ~SignalCrashCapture() override;
    SignalCrashCapture(const SignalCrashCapture &) = delete;
    SignalCrashCapture &operator=(const SignalCrashCapture &) = delete;

    [[nodiscard]] std::vector<CrashReportImage> loadedModules() const override;
    bool install(const std::filesystem::path &recordPath,
                 const std::vector<CrashReportImage> &modules, const CrashReport &facts) override;
    void recordBreadcrumb(const CrashReportBreadcrumb &breadcrumb) override;
    void uninstall() override;

private:
    std::filesystem::path recordPath_;
    bool installed_ = false;
};

} // namespace tavlo
