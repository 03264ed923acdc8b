// A small program with Tavlo's crash handler and thread start, crashing in the ways that lose a
// report most easily: `tavlo_crashing_program <record> two-threads` faults on two
// threads at the same moment; `tavlo_crashing_program <record> worker-overflow` overflows the stack
// of a worker thread; `tavlo_crashing_program <record> uninstall-while-writing` removes the handler
// while a worker's crash is being written.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "diagnostics/crash_report.h"
#include "foundation/thread_start.h"
#include "platform/linux/crash_reporting/signal_crash_capture.h"

namespace {

std::atomic<int> gReady{0};
volatile int *volatile gNowhere = nullptr;

[[noreturn]] void faultWhenBothAreReady() {
    gReady.fetch_add(1);
    while (gReady.load() < 2) {
    }
    *gNowhere = 1;
    std::abort();
}

volatile bool gNeverTrue = false;

// Every call keeps its own frame, so the recursion really runs the stack out.
int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (gNeverTrue) {
        return depth;
    }
    return recurse(depth + 1) + frame[0];
}

long currentThread() { return static_cast<long>(::syscall(SYS_gettid)); }

// Whether a thread of this process is inside system call `call`, with `descriptor` as its first
// argument when one is given, as the kernel shows it.
bool isInSystemCall(long thread, long call, int descriptor = -1) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string number;
    std::string first;
    file >> number >> first;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0x%x", descriptor);
    return number == std::to_string(call) && (descriptor < 0 || first == wanted);
}

// The descriptor this process holds the file at `path` open with.
int descriptorOf(const char *path) {
    std::error_code error;
    const auto wanted = std::filesystem::canonical(path, error);
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted && !unreadable) {
            return std::atoi(entry.path().filename().c_str());
        }
    }
    return -1;
}

// A worker's crash is being written while the main thread removes the handler, as a withdrawn
// consent does. The handler's writes go to a full pipe, so the worker stays inside it until the
// main thread is asleep inside uninstall() (waiting for it) or back from it; only then does the
// pipe drain and the worker go on.
[[noreturn]] void uninstallWhileWriting(tavlo::SignalCrashCapture &capture, const char *record) {
    const int recordFile = descriptorOf(record);
    int pipeEnds[2];
    if (recordFile < 0 || ::pipe2(pipeEnds, O_NONBLOCK) != 0) {
        std::fprintf(stderr, "the record file could not be redirected\n");
        std::exit(5);
    }
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
    const std::string filler(4096, 'x');
    while (::write(pipeEnds[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipeEnds[0], F_SETFL, 0);
    ::fcntl(pipeEnds[1], F_SETFL, 0);
    ::dup2(pipeEnds[1], recordFile);
    const long mainThread = currentThread();
    std::atomic<long> crashing{0};
    std::atomic<bool> uninstalled{false};
    auto crasher = tavlo::startThread([&] {
        crashing = currentThread();
        *gNowhere = 1;
    });
    while (crashing == 0 || !isInSystemCall(crashing, SYS_write, recordFile)) {
        ::sched_yield();
    }
    auto drainer = tavlo::startThread([&] {
        while (!uninstalled && !isInSystemCall(mainThread, SYS_clock_nanosleep) &&
               !isInSystemCall(mainThread, SYS_nanosleep)) {
            ::sched_yield();
        }
        char bytes[4096];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
    });
    capture.uninstall();
    uninstalled = true;
    for (;;) {
        ::pause();
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavlo_crashing_program <record> "
                             "two-threads|worker-overflow|uninstall-while-writing\n");
        return 2;
    }
    tavlo::SignalCrashCapture capture;
    tavlo::CrashReport facts;
    facts.release = "crashing-program@1";
    if (!capture.install(argv[1], capture.loadedModules(), facts)) {
        std::fprintf(stderr, "the record file could not be prepared\n");
        return 3;
    }
    const std::string_view mode = argv[2];
    if (mode == "two-threads") {
        auto other = tavlo::startThread([] { faultWhenBothAreReady(); });
        faultWhenBothAreReady();
    }
    if (mode == "uninstall-while-writing") {
        uninstallWhileWriting(capture, argv[1]);
    }
    if (mode == "worker-overflow") {
        auto worker = tavlo::startThread([] { std::printf("%d\n", recurse(0)); });
        worker.join();
    }
    return 4;
}
