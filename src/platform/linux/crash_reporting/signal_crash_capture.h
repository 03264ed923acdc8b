#pragma once

#include "diagnostics/reporter/crash_capturing.h"

namespace tavlo {

// The handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. Everything it needs is made ready at
// install: the record file, new and synced with the modules, an alternate signal stack for the
// main thread so that a stack overflow is caught too (other threads get theirs where they start),
// and the unwinder loaded. In the handler the first crashing thread writes and syncs what it knows
// without a walk (signal, faulting instruction, breadcrumbs), then walks the stack as far as it
// stays inside the loaded modules, appends it, and ends the process with the signal's default
// action; a thread crashing meanwhile waits for that end. No allocation, no lock. One per process.
// Main thread, except the handler.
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
