/*
 * Starts a desktop settings program as a child process and keeps track of it, while the switching
 * on itself is left to the checker. Candidates are tried in order: each is looked up on PATH and
 * spawned, until one starts. The child's pid is the state these methods share: opening stores it,
 * the running check clears it once the child is gone, and the destructor polls it a last time.
 * Every wait is a poll with WNOHANG, so the caller is not held up.
 */
#include "platform/linux/dbus/system_accessibility_settings.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/dbus/system_accessibility_permission_checker.h"

extern char **environ;

namespace tavlo {

namespace {

// The program's full path on PATH; empty when it is not there.
std::string findOnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = folders.find(':');
        const auto folder = folders.substr(0, colon);
        // An empty entry, as between the colons of "/usr/bin::/bin", would mean the current
        // directory; it is skipped.
        if (!folder.empty()) {
            const auto candidate = std::filesystem::path(folder) / program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate.string();
            }
        }
        // With no colon left, substr above took the whole rest, so the last folder has been tried
        // by now.
        if (colon == std::string_view::npos) {
            return {};
        }
        folders.remove_prefix(colon + 1);
    }
}

} // namespace

std::vector<SystemAccessibilitySettings::Command> SystemAccessibilitySettings::defaultCommands() {
    return {
        {"gnome-control-center", "universal-access"},
        {"systemsettings", "kcm_access"},
        {"xfce4-accessibility-settings"},
        {"mate-at-properties"},
        {"cinnamon-settings", "accessibility"},
    };
}

SystemAccessibilitySettings::SystemAccessibilitySettings(
    const SystemAccessibilityPermissionChecker &checker, std::vector<Command> commands)
    : checker_(checker), commands_(std::move(commands)) {}

SystemAccessibilitySettings::~SystemAccessibilitySettings() {
    // The settings program stays open for the user; only its zombie is collected.
    if (child_ > 0) {
        ::waitpid(child_, nullptr, WNOHANG);
    }
}

bool SystemAccessibilitySettings::enableAssistiveTechnologies() {
    return checker_.setAssistiveTechnologyEnabled(true);
}

bool SystemAccessibilitySettings::openSettings() {
    for (const auto &command : commands_) {
        if (command.empty()) {
            continue;
        }
        const auto program = findOnPath(command.front());
        if (program.empty()) {
            continue;
        }
        std::vector<char *> argv;
        // The argument array needs writable pointers, so it points into this copy, which must stay
        // unresized until the spawn returns.
        std::vector<std::string> arguments(command);
        for (auto &argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        // A nonzero result is an error number; the next candidate is then tried.
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
            // A settings program opened before is the user's now; only its exit is collected.
            if (child_ > 0) {
                ::waitpid(child_, nullptr, WNOHANG);
            }
            child_ = pid;
            return true;
        }
    }
    return false;
}

bool SystemAccessibilitySettings::isSettingsRunning() const {
    if (child_ <= 0) {
        return false;
    }
    const auto result = ::waitpid(child_, nullptr, WNOHANG);
    if (result == 0) {
        return true;
    }
    // The child was collected or cannot be waited for. Its pid may be given to another process, so
    // it is forgotten.
    child_ = -1;
    return false;
}

} // namespace tavlo
