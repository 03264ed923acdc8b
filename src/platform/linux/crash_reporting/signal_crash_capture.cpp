#include "platform/linux/crash_reporting/signal_crash_capture.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include "diagnostics/reporter/crash_record.h"
#include "platform/linux/crash_reporting/loaded_modules.h"

namespace tavlo {

namespace {

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// Everything the handler touches is static and ready before it can run.
int gRecordFile = -1;
struct sigaction gPreviousActions[kFatalSignals.size()];
alignas(16) unsigned char gAlternateStack[kAlternateStackSize];
CrashRecordCrash gCrash;
void *gFrames[kCrashRecordMaximumFrames + 8];
std::atomic<bool> gHandling{false};
// The breadcrumb ring: the main thread fills a slot, then publishes the count.
CrashRecordBreadcrumb gRing[kCrashRecordBreadcrumbs];
std::atomic<std::uint64_t> gRingCount{0};

void writeAll(int file, const void *bytes, std::size_t size) {
    const auto *data = static_cast<const char *>(bytes);
    while (size > 0) {
        const auto written = ::write(file, data, size);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::uintptr_t faultingInstruction(void *context) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(
        static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

void handleFatalSignal(int signal, siginfo_t *info, void *context) {
    // A second crash while writing (another thread, or the handler itself) only ends the process.
    if (!gHandling.exchange(true) && gRecordFile >= 0) {
        std::memcpy(gCrash.magic, kCrashRecordCrashMagic, sizeof gCrash.magic);
        gCrash.signal = signal;
        gCrash.code = info ? info->si_code : 0;
        gCrash.faultAddress =
            info ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info->si_addr)) : 0;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        gCrash.crashedAtMilliseconds =
            static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
        // The walk starts in this handler; the faulting instruction is where the stack begins.
        const int walked = ::backtrace(gFrames, static_cast<int>(std::size(gFrames)));
        const auto pc = faultingInstruction(context);
        int first = 0;
        for (int i = 0; i < walked; ++i) {
            if (reinterpret_cast<std::uintptr_t>(gFrames[i]) == pc) {
                first = i;
                break;
            }
        }
        std::uint32_t count = 0;
        for (int i = first; i < walked && count < kCrashRecordMaximumFrames; ++i) {
            gCrash.frames[count++] = reinterpret_cast<std::uintptr_t>(gFrames[i]);
        }
        gCrash.frameCount = count;
        const auto published = gRingCount.load(std::memory_order_acquire);
        const auto kept = published < kCrashRecordBreadcrumbs ? published : kCrashRecordBreadcrumbs;
        for (std::uint64_t i = 0; i < kept; ++i) {
            gCrash.breadcrumbs[i] = gRing[(published - kept + i) % kCrashRecordBreadcrumbs];
        }
        gCrash.breadcrumbCount = static_cast<std::uint32_t>(kept);
        gCrash.checksum = crashRecordChecksum(&gCrash, offsetof(CrashRecordCrash, checksum));
        writeAll(gRecordFile, &gCrash, sizeof gCrash);
        ::fsync(gRecordFile);
    }
    // The action was reset on entry: the signal, pending until this returns, ends the process as
    // it would have without us (a fault also recurs when the instruction runs again).
    ::raise(signal);
}

} // namespace

SignalCrashCapture::~SignalCrashCapture() { uninstall(); }

std::vector<CrashReportImage> SignalCrashCapture::loadedModules() const {
    return tavlo::loadedModules();
}

bool SignalCrashCapture::install(const std::filesystem::path &recordPath,
                                 const std::vector<CrashReportImage> &modules,
                                 const CrashReport &facts) {
    if (installed_) {
        uninstall();
    }
    const int file =
        ::open(recordPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, 0600);
    if (file < 0) {
        return false;
    }
    const auto prefix = crashRecordPrefix(modules, facts, std::chrono::system_clock::now());
    writeAll(file, prefix.data(), prefix.size());
    // backtrace() loads the unwinder on first use, which allocates: do it now, not in the handler.
    void *warmUp[4];
    (void)::backtrace(warmUp, 4);
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof gAlternateStack;
    ::sigaltstack(&stack, nullptr);
    gRecordFile = file;
    gHandling = false;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_sigaction = handleFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i], &action, &gPreviousActions[i]);
    }
    recordPath_ = recordPath;
    installed_ = true;
    return true;
}

void SignalCrashCapture::recordBreadcrumb(const CrashReportBreadcrumb &breadcrumb) {
    const auto index = gRingCount.load(std::memory_order_relaxed);
    auto &slot = gRing[index % kCrashRecordBreadcrumbs];
    slot.timestampMilliseconds = breadcrumb.timestamp
                                     ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                           breadcrumb.timestamp->time_since_epoch())
                                           .count()
                                     : 0;
    slot.isError = breadcrumb.level == "error" ? 1 : 0;
    copyCrashRecordText(slot.message, sizeof slot.message, breadcrumb.message.value_or(""));
    gRingCount.store(index + 1, std::memory_order_release);
}

void SignalCrashCapture::uninstall() {
    if (!installed_) {
        return;
    }
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        ::sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
    }
    ::close(gRecordFile);
    gRecordFile = -1;
    std::error_code error;
    std::filesystem::remove(recordPath_, error); // a run without a crash leaves no record
    gRingCount = 0;
    installed_ = false;
}

} // namespace tavlo
