/*
 * Starts one program for a test, captures what it prints, and takes its whole process group down
 * again when the object is destroyed. The constructor merges the environment, redirects the
 * standard streams and spawns; a failed start shows only as a pid of -1, so callers check it
 * before relying on the process. A separate helper builds a Chromium command line that can be
 * passed in as the command.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tavlo::e2e {

// An application started with its own arguments and environment in a process group of its own, so
// its helpers (Chromium's renderers, D-Bus services it starts) end with it. Its output goes to a
// log file that a failing test prints.
class ApplicationProcess {
public:
    ApplicationProcess(const std::vector<std::string> &command,
                       const std::vector<std::string> &environment,
                       const std::filesystem::path &log)
        : log_(log) {
        std::vector<std::string> variables = environment;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            // The name keeps its '=': "HOME=/root" gives "HOME=", which an own "HOME=/tmp/x"
            // replaces but an own "HOMEPAGE=y" does not.
            const auto name = text.substr(0, text.find('=') + 1);
            const bool replaced =
                std::any_of(environment.begin(), environment.end(),
                            [&](const std::string &own) { return own.starts_with(name); });
            if (!replaced) {
                variables.emplace_back(text);
            }
        }
        std::vector<char *> argv;
        for (const auto &word : command) {
            argv.push_back(const_cast<char *>(word.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char *> envp;
        // The pointers are taken only once `variables` is complete: growing the vector afterwards
        // could move the strings and leave them dangling.
        for (auto &variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Runs after the open above, so both streams share one file offset and do not overwrite
        // each other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's pid its group id as well, which lets the destructor signal the
        // group as -pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
        // posix_spawn does not search PATH, so the first word has to be a path to the executable.
        if (posix_spawn(&pid_, argv.front(), &actions, &attributes, argv.data(), envp.data()) !=
            0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ApplicationProcess() {
        // After a failed start -pid_ would be 1, and the signals below would go to process 1.
        if (pid_ <= 0) {
            return;
        }
        ::kill(-pid_, SIGTERM);
        // Up to 100 polls of 20 ms give the application about 2 s to exit on SIGTERM. SIGKILL then
        // ends helpers that outlived it, and the last wait reaps it if the loop did not.
        for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
            ::poll(nullptr, 0, 20);
        }
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ApplicationProcess(const ApplicationProcess &) = delete;
    ApplicationProcess &operator=(const ApplicationProcess &) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] std::string output() const {
        // Opened anew on each call, so it returns what has been written so far, even while the
        // application runs.
        std::ifstream stream(log_);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
};

// Chromium with a fresh profile in `profile`, showing `page` as an application window, with nothing
// of its own that would open on the first start; `extraFlags` come before the page.
inline std::vector<std::string> chromiumCommand(const std::string &executable,
                                                const std::filesystem::path &profile,
                                                const std::filesystem::path &page,
                                                const std::vector<std::string> &extraFlags = {}) {
    std::vector<std::string> command{executable,
                                     "--user-data-dir=" + profile.string(),
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-default-apps",
                                     "--disable-extensions",
                                     "--disable-sync",
                                     "--disable-gpu",
                                     "--disable-breakpad",
                                     "--password-store=basic",
                                     "--disable-features=Translate,MediaRouter"};
    if (::geteuid() == 0) {
        command.emplace_back("--no-sandbox"); // the sandbox refuses to run as root
    }
    command.insert(command.end(), extraFlags.begin(), extraFlags.end());
    command.push_back("--app=file://" + page.string());
    return command;
}

} // namespace tavlo::e2e
