#include "platform/linux/crash_reporting/signal_crash_capture.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "diagnostics/reporter/crash_record.h"
#include "diagnostics/reporter/crash_record_gate.h"
#include "platform/linux/crash_reporting/loaded_modules.h"

namespace tavlo {

namespace {

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAlternateStackSize = 64 * 1024;
// A thread that crashes while another writes the record waits for the process to end; should the
// writer hang, the waiting thread ends it after this long.
constexpr long kLongestWaitForWriterSeconds = 10;

// Everything the handler touches is static and ready before it can run.
int gRecordFile = -1;
struct sigaction gPreviousActions[kFatalSignals.size()];
alignas(16) unsigned char gAlternateStack[kAlternateStackSize];
CrashRecordCrash gCrash;
CrashRecordStack gStack;
void *gFrames[kCrashRecordMaximumFrames + 8];
// Which thread writes the record, and whether the handler is being removed.
CrashRecordGate gGate;
// The address ranges of the modules loaded at install, where the walk may go.
struct ModuleRange {
    std::uintptr_t begin;
    std::uintptr_t end;
};
ModuleRange gModules[kCrashRecordMaximumModules];
std::size_t gModuleCount = 0;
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
    if (context == nullptr) {
        return 0;
    }
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(
        static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.pc);
#else
    return 0;
#endif
}

// In a module loaded at install, or in one loaded since: the loader answers that without a lock.
bool inKnownModule(std::uintptr_t address) {
    for (std::size_t i = 0; i < gModuleCount; ++i) {
        if (address >= gModules[i].begin && address < gModules[i].end) {
            return true;
        }
    }
    dl_find_object found{};
    return ::_dl_find_object(reinterpret_cast<void *>(address), &found) == 0;
}

struct Walk {
    int count = 0;
};

// A frame outside every known module means the stack is smashed or the code was generated: the
// unwinder would follow garbage from there, so the walk ends.
_Unwind_Reason_Code visitFrame(_Unwind_Context *context, void *data) {
    auto &walk = *static_cast<Walk *>(data);
    const auto address = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
    if (address == 0 || !inKnownModule(address) ||
        walk.count >= static_cast<int>(std::size(gFrames))) {
        return _URC_END_OF_STACK;
    }
    gFrames[walk.count++] = reinterpret_cast<void *>(address);
    return _URC_NO_REASON;
}

long currentThread() { return static_cast<long>(::syscall(SYS_gettid)); }

// Ends the process with the signal's own default action once the handler returns.
void endWithDefaultAction(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // The signal is blocked while its handler runs: it stays pending until the handler returns,
    // and a fault also recurs when the instruction runs again.
    ::raise(signal);
}

void writeCrash(int signal, const siginfo_t *info, void *context) {
    std::memcpy(gCrash.magic, kCrashRecordCrashMagic, sizeof gCrash.magic);
    gCrash.signal = signal;
    gCrash.code = info ? info->si_code : 0;
    gCrash.faultAddress =
        info ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info->si_addr)) : 0;
    const auto pc = faultingInstruction(context);
    gCrash.instructionAddress = pc;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    gCrash.crashedAtMilliseconds =
        static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    const auto published = gRingCount.load(std::memory_order_acquire);
    const auto kept = published < kCrashRecordBreadcrumbs ? published : kCrashRecordBreadcrumbs;
    for (std::uint64_t i = 0; i < kept; ++i) {
        gCrash.breadcrumbs[i] = gRing[(published - kept + i) % kCrashRecordBreadcrumbs];
    }
    gCrash.breadcrumbCount = static_cast<std::uint32_t>(kept);
    gCrash.checksum = crashRecordChecksum(&gCrash, offsetof(CrashRecordCrash, checksum));
    // What is known without walking reaches the disk first: the walk may fault on a smashed stack.
    writeAll(gRecordFile, &gCrash, sizeof gCrash);
    ::fsync(gRecordFile);

    // The walk starts in this handler; the faulting instruction is where the stack begins.
    Walk walk;
    _Unwind_Backtrace(visitFrame, &walk);
    int first = walk.count;
    for (int i = 0; i < walk.count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(gFrames[i]) == pc) {
            first = i;
            break;
        }
    }
    std::memcpy(gStack.magic, kCrashRecordStackMagic, sizeof gStack.magic);
    std::uint32_t count = 0;
    for (int i = first; i < walk.count && count < kCrashRecordMaximumFrames; ++i) {
        gStack.frames[count++] = reinterpret_cast<std::uintptr_t>(gFrames[i]);
    }
    if (count == 0 && pc != 0) {
        gStack.frames[count++] = pc;
    }
    gStack.frameCount = count;
    gStack.checksum = crashRecordChecksum(&gStack, offsetof(CrashRecordStack, checksum));
    writeAll(gRecordFile, &gStack, sizeof gStack);
    ::fsync(gRecordFile);
}

// Waits, without a lock, as long as a writer may take to end the process.
void waitForWriter() {
    const timespec pause{0, 10'000'000};
    for (long waited = 0; waited < kLongestWaitForWriterSeconds * 100; ++waited) {
        ::nanosleep(&pause, nullptr);
    }
}

void handleFatalSignal(int signal, siginfo_t *info, void *context) {
    switch (gGate.enter(currentThread())) {
    case CrashRecordGate::Entry::writer:
        if (gRecordFile >= 0) {
            writeCrash(signal, info, context);
        }
        gGate.written();
        endWithDefaultAction(signal);
        return;
    case CrashRecordGate::Entry::writingAgain:
        // A fault while writing: what was synced stays; end now.
    case CrashRecordGate::Entry::closed:
        // The handler is being removed: the signal ends the process without a record.
        endWithDefaultAction(signal);
        return;
    case CrashRecordGate::Entry::anotherWriter:
        break;
    }
    // Another thread writes the record and will end the process; this one must not end it first.
    waitForWriter();
    endWithDefaultAction(signal);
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
    // A fresh file of our own: never one that is there already, nor the target of a link.
    const int file = ::open(recordPath.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
    if (file < 0) {
        return false;
    }
    const auto prefix = crashRecordPrefix(modules, facts, std::chrono::system_clock::now());
    writeAll(file, prefix.data(), prefix.size());
    ::fsync(file);
    gModuleCount = 0;
    for (const auto &module : modules) {
        if (gModuleCount == std::size(gModules)) {
            break;
        }
        gModules[gModuleCount++] = {
            static_cast<std::uintptr_t>(module.imageAddress),
            static_cast<std::uintptr_t>(module.imageAddress + module.imageSize)};
    }
    // The unwinder may allocate on first use (its caches of frame tables): do it now, not in the
    // handler.
    Walk warmUp;
    _Unwind_Backtrace(visitFrame, &warmUp);
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof gAlternateStack;
    ::sigaltstack(&stack, nullptr);
    gRecordFile = file;
    gGate.open();
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_sigaction = handleFatalSignal;
        // No SA_RESETHAND: a second thread's fault must reach the handler and wait, not end the
        // process while the first one writes.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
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
    installed_ = false;
    // A crash being written when the handler goes (consent withdrawn meanwhile) finishes first and
    // keeps its record, the file and the handlers it needs; the process ends with it. Should its
    // writer hang, the wait ends as a crashing thread's would.
    long looks = 0;
    const bool noCrash = gGate.close([&looks] {
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
        return ++looks < kLongestWaitForWriterSeconds * 100;
    });
    if (!noCrash) {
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
}

} // namespace tavlo
