// The relaunch child as a real process: a detached shell that runs the executable path as it is.
#include "app/restart/process_relauncher.h"
#include "support/temporary_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tavlo {
namespace {

namespace fs = std::filesystem;


TEST(ProcessRelauncher, RunsAPathWithSpacesAndQuotesAsItIs) {
    const TemporaryFolder folder;
    const auto marker = folder.path() / "ran";
    const auto program = folder.path() / "my \"odd\" $(app) dir" / "tavlo; echo x";
    folder.write(program.lexically_relative(folder.path()),
                 "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    const auto launched =
        launchDetachedAfterDelay(program.string(), std::chrono::milliseconds{100});
    ASSERT_TRUE(launched) << launched.error();
    EXPECT_TRUE(eventually([&] { return fs::exists(marker); }));
}

// The fresh copy starts only once the old process is gone (it would otherwise find the single-instance
// lock still held and quit).
TEST(ProcessRelauncher, StartsTheNewCopyOnlyAfterTheOldProcessExited) {
    const TemporaryFolder folder;
    const auto verdict = folder.path() / "verdict";
    pid_t old = 0;
    std::vector<std::string> sleepArguments{"sleep", "0.4"};
    std::vector<char *> argv{sleepArguments[0].data(), sleepArguments[1].data(), nullptr};
    ASSERT_EQ(posix_spawn(&old, "/bin/sleep", nullptr, nullptr, argv.data(), environ), 0);
    const auto program = folder.path() / "tavlo";
    folder.write("tavlo", "#!/bin/sh\nif kill -0 " + std::to_string(old) + " 2>/dev/null; then echo alive > '" +
                              verdict.string() + "'; else echo gone > '" + verdict.string() + "'; fi\n");
    fs::permissions(program, fs::perms::owner_all);
    const auto launched = launchDetachedAfterExit(program.string(), old, std::chrono::seconds{10});
    ASSERT_TRUE(launched) << launched.error();
    ::waitpid(old, nullptr, 0); // the old process ends and is reaped, as its parent would
    ASSERT_TRUE(eventually([&] { return fs::exists(verdict) && fs::file_size(verdict) > 0; }));
    std::ifstream file(verdict);
    std::string word;
    file >> word;
    EXPECT_EQ(word, "gone");
    EXPECT_FALSE(launchDetachedAfterExit(program.string(), 0, std::chrono::seconds{1}));
}

TEST(ProcessRelauncher, FindsItsOwnExecutable) {
    const auto path = currentExecutablePath();
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).filename(), "tavlo_app_restart_integration_tests");
    EXPECT_FALSE(launchDetachedAfterDelay("", std::chrono::milliseconds{0}));
}

} // namespace
} // namespace tavlo
