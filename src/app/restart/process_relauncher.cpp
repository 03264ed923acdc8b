#include "app/restart/process_relauncher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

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

Expected<void, std::string> launchDetachedAfterDelay(const std::string &path, std::chrono::milliseconds delay) {
    if (path.empty()) {
        return makeUnexpected(std::string("the executable path is unknown"));
    }
    // The shell sees the path only as "$1"; nothing of it becomes shell text.
    const auto seconds = std::to_string(delay.count() / 1000) + "." + [&] {
        auto fraction = std::to_string(delay.count() % 1000);
        return std::string(3 - fraction.size(), '0') + fraction;
    }();
    const std::string script = "sleep " + seconds + "; exec \"$1\"";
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
    if (status != 0) {
        return makeUnexpected(std::string(std::strerror(status)));
    }
    return {};
}

RelaunchHooks systemRelaunchHooks(std::function<void()> stopDebugLogStore) {
    RelaunchHooks hooks;
    hooks.executablePath = &currentExecutablePath;
    hooks.launchDetached = [](const std::string &path) {
        return launchDetachedAfterDelay(path, std::chrono::milliseconds{100});
    };
    hooks.stopDebugLogStore = std::move(stopDebugLogStore);
    hooks.exitProcess = [](int status) { std::exit(status); };
    return hooks;
}

} // namespace tavlo
