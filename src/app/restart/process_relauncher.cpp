/*
 * Finds the running executable and starts it again from a detached /bin/sh that waits first. Both
 * launch functions check their arguments, build a short script, either a fixed sleep or a loop
 * that watches the old process, and hand it to one spawn helper. The hooks at the end tie this to
 * the current process: launchDetached has to run before exitProcess, because the child waits for
 * the caller's own process id to disappear.
 */
#include "app/restart/process_relauncher.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

extern char **environ;

namespace tavlo {

std::string currentExecutablePath() {
    std::vector<char> buffer(4096);
    const auto length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

namespace {

constexpr auto kExitCheckInterval = std::chrono::milliseconds{50};
constexpr auto kLongestExitWait = std::chrono::seconds{10};

// Seconds with three decimals, with a dot whatever the locale.
[[nodiscard]] std::string secondsText(std::chrono::milliseconds duration) {
    // 50 ms leaves the remainder "50", padded to "050", which gives "0.050"; 1500 ms gives
    // "1.500". The duration must not be negative, since the padding would count the minus sign as
    // a digit.
    auto fraction = std::to_string(duration.count() % 1000);
    return std::to_string(duration.count() / 1000) + "." + std::string(3 - fraction.size(), '0') +
           fraction;
}

// Runs `script` under /bin/sh in a session of its own; the script sees `path` only as "$1", so
// nothing of it becomes shell text.
Expected<void, std::string> spawnScript(const std::string &script, const std::string &path) {
    // The second "sh" becomes $0, which makes the path $1. argv points into these strings, so the
    // vector must stay unchanged until posix_spawn returns.
    std::vector<std::string> arguments{"sh", "-c", script, "sh", path};
    std::vector<char *> argv;
    for (auto &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        return makeUnexpected(std::string("posix_spawnattr_init failed"));
    }
    // Its own session, so the child outlives this process's terminal and process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int status = posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number instead of setting errno. Success means that the shell
    // was started; a later failure of the exec inside the script is not reported here.
    if (status != 0) {
        return makeUnexpected(std::string(std::strerror(status)));
    }
    return {};
}

} // namespace

Expected<void, std::string> launchDetachedAfterDelay(const std::string &path,
                                                     std::chrono::milliseconds delay) {
    if (path.empty()) {
        return makeUnexpected(std::string("the executable path is unknown"));
    }
    return spawnScript("sleep " + secondsText(delay) + "; exec \"$1\"", path);
}

Expected<void, std::string> launchDetachedAfterExit(const std::string &path, int oldProcess,
                                                    std::chrono::milliseconds limit) {
    if (path.empty()) {
        return makeUnexpected(std::string("the executable path is unknown"));
    }
    // With 0, kill -0 would test the shell's own process group, which exists, and the loop would
    // run to its limit.
    if (oldProcess <= 0) {
        return makeUnexpected(std::string("no process to wait for"));
    }
    // A limit of 10 s at 50 ms makes 200 checks; 20 ms divides to 0 and is raised to 1. The loop
    // ends when kill -0, which tests for the process without signalling it, fails or when the
    // count is reached.
    const auto checks = std::max<std::int64_t>(1, limit / kExitCheckInterval);
    // Only numbers become shell text here.
    const std::string script = "n=0; while kill -0 " + std::to_string(oldProcess) +
                               " 2>/dev/null && [ $n -lt " + std::to_string(checks) +
                               " ]; do sleep " + secondsText(kExitCheckInterval) +
                               "; n=$((n+1)); done; exec \"$1\"";
    return spawnScript(script, path);
}

RelaunchHooks systemRelaunchHooks(std::function<void()> stopDebugLogStore) {
    RelaunchHooks hooks;
    hooks.executablePath = &currentExecutablePath;
    hooks.launchDetached = [](const std::string &path) {
        // The process id is read when the hook runs, and the limit counts from the launch, not
        // from the exit.
        return launchDetachedAfterExit(path, static_cast<int>(::getpid()), kLongestExitWait);
    };
    hooks.stopDebugLogStore = std::move(stopDebugLogStore);
    hooks.exitProcess = [](int status) { std::exit(status); };
    return hooks;
}

} // namespace tavlo
