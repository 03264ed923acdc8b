/*
 * Tests a handle on a process through a forked child, which a pipe keeps alive until the test lets
 * it end, and through the test process itself.
 */
#include "foundation/process_handle.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavlo {
namespace {

TEST(ProcessHandle, ReadsItsProcessWhileItRunsAndNothingAfterwards) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child waits in read until every write end is closed, so it must close its own copy too.
    // It leaves through _exit to skip the exit handlers inherited from the test program.
    if (child == 0) {
        char byte = 0;
        ::close(pipe[1]);
        (void)::read(pipe[0], &byte, 1);
        ::_exit(0);
    }
    ::close(pipe[0]);
    auto handle = ProcessHandle::open(child);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->process(), child);
    EXPECT_TRUE(handle->isRunning());
    const auto stat = handle->readProcFile("stat", 4096);
    ASSERT_TRUE(stat);
    EXPECT_TRUE(stat->starts_with(std::to_string(child) + " ("));
    const int root = handle->openRoot();
    EXPECT_GE(root, 0);
    ::close(root);

    ::close(pipe[1]);
    // Reaping the child removes its process entry, so from here on its number can no longer be
    // opened.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(handle->isRunning());
    EXPECT_EQ(handle->readProcFile("stat", 4096), std::nullopt);
    EXPECT_FALSE(ProcessHandle::open(child).has_value()) << "an ended process is not opened";

    // Moving out of the optional leaves it engaged, so the emptied handle can still be asked.
    const auto moved = std::move(*handle);
    EXPECT_FALSE(moved.isRunning());
    EXPECT_FALSE(handle->isRunning()) << "a moved-from handle holds nothing";
}

TEST(ProcessHandle, NoProcessHasNone) {
    EXPECT_FALSE(ProcessHandle::open(0).has_value());
    EXPECT_FALSE(ProcessHandle::open(-1).has_value());
}

TEST(ProcessHandle, AFileLargerThanAskedIsNotRead) {
    const auto handle = ProcessHandle::open(static_cast<std::int32_t>(::getpid()));
    ASSERT_TRUE(handle);
    // Content beyond the limit gives no result at all, not the first 4 bytes.
    EXPECT_EQ(handle->readProcFile("stat", 4), std::nullopt);
    EXPECT_TRUE(handle->readProcFile("mountinfo", 4 * 1024 * 1024));
}

} // namespace
} // namespace tavlo
