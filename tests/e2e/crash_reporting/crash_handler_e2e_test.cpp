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

// How a run of the crashing program ended, and what its record holds.
struct Run {
    int signal = 0;
    CrashRecordReading reading;
};

// Runs the crashing program in `mode` and waits for its end.
Run runCrashingProgram(const std::filesystem::path &record, const std::string &mode) {
    std::vector<char *> argv{const_cast<char *>(TAVLO_CRASHING_PROGRAM),
                             const_cast<char *>(record.c_str()), const_cast<char *>(mode.c_str()),
                             nullptr};
    pid_t program = -1;
    EXPECT_EQ(
        ::posix_spawn(&program, TAVLO_CRASHING_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    EXPECT_EQ(::waitpid(program, &status, 0), program);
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
        const auto result = runCrashingProgram(record, "two-threads");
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
    const auto result = runCrashingProgram(record, "worker-overflow");
    EXPECT_EQ(result.signal, SIGSEGV);
    const auto *report = std::get_if<CrashReport>(&result.reading);
    ASSERT_TRUE(report) << std::get<UnreadableCrashRecord>(result.reading).reason;
    ASSERT_TRUE(report->exception);
    EXPECT_EQ(report->exception->type, "SIGSEGV");
    ASSERT_FALSE(report->exception->frames.empty());
    EXPECT_NE(report->exception->frames[0].module.find("tavlo_crashing_program"),
              std::string::npos);
}

// Consent withdrawn while a worker's crash is being written: the removal of the handler leaves that
// record in place, and the crash ends the process.
TEST(CrashHandler, RemovingTheHandlerDuringACrashKeepsItsRecord) {
    TemporaryFolder folder;
    const auto record = folder.path() / "uninstall.crash";
    const auto result = runCrashingProgram(record, "uninstall-while-writing");
    EXPECT_EQ(result.signal, SIGSEGV);
    const auto *report = std::get_if<CrashReport>(&result.reading);
    ASSERT_TRUE(report) << std::get<UnreadableCrashRecord>(result.reading).reason;
    EXPECT_EQ(report->release, "crashing-program@1");
}

} // namespace
} // namespace tavlo
