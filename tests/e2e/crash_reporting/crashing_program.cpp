// A small program with Tavlo's crash handler and thread start, crashing in the ways that lose a
// report most easily: `tavlo_crashing_program <record> two-threads` faults on two
// threads at the same moment; `tavlo_crashing_program <record> worker-overflow` overflows the stack
// of a worker thread.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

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

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: tavlo_crashing_program <record> two-threads|worker-overflow\n");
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
    if (mode == "worker-overflow") {
        auto worker = tavlo::startThread([] { std::printf("%d\n", recurse(0)); });
        worker.join();
    }
    return 4;
}
