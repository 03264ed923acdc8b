// The crash handler in a small program that crashes the hard ways: the record it leaves must be
// whole and readable every time.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "diagnostics/reporter/crash_record.h"
#include "foundation/file_io.h"
#include "support/temporary_folder.h"

extern char **environ;

namespace tavlo {
namespace {

// Runs the helper in `mode` and returns how it ended and what its record holds.
struct Run {
    int signal = 0;
    CrashRecordReading reading;
};

Run crashHelper(const std::filesystem::path &record, const std::string &mode) {
    std::vector<char *> argv{const_cast<char *>(TAVLO_CRASH_HELPER),
                             const_cast<char *>(record.c_str()), const_cast<char *>(mode.c_str()),
                             nullptr};
    pid_t helper = -1;
    EXPECT_EQ(::posix_spawn(&helper, TAVLO_CRASH_HELPER, nullptr, nullptr, argv.data(), environ),
              0);
    int status = 0;
    EXPECT_EQ(::waitpid(helper, &status, 0), helper);
    Run run{WIFSIGNALED(status) ? WTERMSIG(status) : 0, UnreadableCrashRecord{"no file"}};
    if (const auto bytes = readFile(record, 1024 * 1024)) {
        run.reading = readCrashRecord(*bytes);
    }
    return run;
}

TEST(CrashHandler, TwoThreadsCrashingTogetherLeaveOneWholeRecordEveryTime) {
    TemporaryFolder folder;
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) {
        const auto record = folder.path() / (std::to_string(run) + ".crash");
        const auto result = crashHelper(record, "two-threads");
        EXPECT_EQ(result.signal, SIGSEGV) << "run " << run;
        const auto *report = std::get_if<CrashReport>(&result.reading);
        ASSERT_TRUE(report) << "run " << run << ": "
                            << std::get<UnreadableCrashRecord>(result.reading).reason;
        ASSERT_TRUE(report->exception);
        EXPECT_EQ(report->exception->type, "SIGSEGV") << "run " << run;
        EXPECT_GE(report->exception->frames.size(), 2U) << "run " << run;
    }
}

TEST(CrashHandler, AStackOverflowOnAWorkerThreadIsRecorded) {
    TemporaryFolder folder;
    const auto record = folder.path() / "overflow.crash";
    const auto result = crashHelper(record, "worker-overflow");
    EXPECT_EQ(result.signal, SIGSEGV);
    const auto *report = std::get_if<CrashReport>(&result.reading);
    ASSERT_TRUE(report) << std::get<UnreadableCrashRecord>(result.reading).reason;
    ASSERT_TRUE(report->exception);
    EXPECT_EQ(report->exception->type, "SIGSEGV");
    ASSERT_FALSE(report->exception->frames.empty());
    EXPECT_NE(report->exception->frames[0].module.find("crash_helper"), std::string::npos);
}

} // namespace
} // namespace tavlo
