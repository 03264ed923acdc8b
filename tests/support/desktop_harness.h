#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/main_queue.h"

extern char **environ;

namespace tavlo {

// A main queue for tests against the real desktop: posted and delayed tasks run when the test
// pumps. `post` may be called from any thread.
class PumpedMainQueue final : public MainQueue {
public:
    void post(std::function<void()> task) override {
        const std::lock_guard lock(state_->mutex);
        state_->tasks.emplace(std::chrono::steady_clock::time_point{}, std::move(task));
    }
    ScheduledTask postAfter(std::chrono::nanoseconds delay, std::function<void()> task) override {
        const std::lock_guard lock(state_->mutex);
        const auto key = std::make_pair(std::chrono::steady_clock::now() + delay, ++state_->next);
        state_->delayed.emplace(key, std::move(task));
        return ScheduledTask(std::make_unique<Cancel>(state_, key));
    }
    // Runs every task that is due.
    void runDue() {
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard lock(state_->mutex);
                if (!state_->tasks.empty()) {
                    task = std::move(state_->tasks.begin()->second);
                    state_->tasks.erase(state_->tasks.begin());
                } else if (!state_->delayed.empty() && state_->delayed.begin()->first.first <=
                                                           std::chrono::steady_clock::now()) {
                    task = std::move(state_->delayed.begin()->second);
                    state_->delayed.erase(state_->delayed.begin());
                } else {
                    return;
                }
            }
            task();
        }
    }

private:
    using Key = std::pair<std::chrono::steady_clock::time_point, std::uint64_t>;
    struct State {
        std::mutex mutex;
        std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> tasks;
        std::map<Key, std::function<void()>> delayed;
        std::uint64_t next = 0;
    };
    struct Cancel final : ScheduledTask::Canceller {
        Cancel(std::weak_ptr<State> state, Key key) : state(std::move(state)), key(key) {}
        void cancel() override {
            if (const auto locked = state.lock()) {
                std::function<void()> dropped;
                const std::lock_guard lock(locked->mutex);
                if (const auto found = locked->delayed.find(key); found != locked->delayed.end()) {
                    dropped = std::move(found->second);
                    locked->delayed.erase(found);
                }
            }
        }
        std::weak_ptr<State> state;
        Key key;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// One target application: commands go to its stdin, its stdout lines are collected.
class TargetProcess {
public:
    explicit TargetProcess(const std::string &path) : TargetProcess(std::vector<std::string>{path}) {}
    // `command` with `environment` ("NAME=value") over the test's own.
    explicit TargetProcess(const std::vector<std::string> &command,
                           const std::vector<std::string> &environment = {}) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char *> argv;
        for (const auto &word : command) {
            argv.push_back(const_cast<char *>(word.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const auto name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const auto &own : environment) {
                replaced = replaced || own.rfind(name, 0) == 0;
            }
            if (!replaced) {
                variables.push_back(text);
            }
        }
        std::vector<char *> envp;
        for (auto &variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ~TargetProcess() {
        if (pid_ > 0) {
            send("quit");
            for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds{20});
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        ::close(input_);
        ::close(output_);
    }
    TargetProcess(const TargetProcess &) = delete;
    TargetProcess &operator=(const TargetProcess &) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    void send(const std::string &command) const {
        const auto line = command + "\n";
        (void)!::write(input_, line.data(), line.size());
    }
    // Collects what the process printed so far; true when a line starting with `prefix` arrived.
    bool sawLine(const std::string &prefix) {
        collect();
        for (std::size_t i = consumed_; i < lines_.size(); ++i) {
            if (lines_[i].rfind(prefix, 0) == 0) {
                consumed_ = i + 1;
                return true;
            }
        }
        return false;
    }
    // Sleeps on the process's output until a line starting with `prefix` arrives; false when
    // `patience` passes first. For measuring: it wakes as soon as the line is written.
    bool waitForLine(const std::string &prefix, std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!sawLine(prefix)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd readable{output_, POLLIN, 0};
            ::poll(&readable, 1, static_cast<int>(left.count()));
        }
        return true;
    }

    // The last line starting with `prefix` printed so far, whether `sawLine` took it or not.
    [[nodiscard]] std::optional<std::string> lastLine(const std::string &prefix) {
        collect();
        for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
            if (line->rfind(prefix, 0) == 0) {
                return *line;
            }
        }
        return std::nullopt;
    }

private:
    void collect() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;) {
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            lines_.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    std::size_t consumed_ = 0;
};

inline bool hasDesktop() {
    const char *display = std::getenv("DISPLAY");
    const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return display && *display && bus && *bus;
}

// Waits for `done` with generous patience, running `pump` in between; never a fixed sleep.
inline bool waitUntil(const std::function<void()> &pump, const std::function<bool()> &done,
                      std::chrono::milliseconds patience = std::chrono::seconds{10}) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        pump();
        if (done()) {
            return true;
        }
        ::poll(nullptr, 0, 5);
    }
    pump();
    return done();
}

// A whole file's text; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The catalog writes some emoji with the emoji presentation selector (U+FE0F), which shows the same
// picture: texts are compared without it.
inline std::string withoutSelector(std::string text) {
    for (auto at = text.find("\xEF\xB8\x8F"); at != std::string::npos;
         at = text.find("\xEF\xB8\x8F")) {
        text.erase(at, 3);
    }
    return text;
}

// What a shell command prints on standard output; empty when it cannot start.
inline std::string commandOutput(const std::string &command) {
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

// The text a test page mirrors into its title as "[text]", read from the active window; none while
// the title holds no such text.
inline std::optional<std::string> activeWindowMirroredText() {
    const auto title = commandOutput("xdotool getactivewindow getwindowname 2>/dev/null");
    const auto open = title.find('[');
    const auto close = title.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    return title.substr(open + 1, close - open - 1);
}

// Whether a window of `pid` is the active one, after asking the window manager for each of its
// visible windows (toolkits map helper windows too, which cannot be activated).
inline bool activateWindowOfProcess(pid_t pid) {
    const auto activePid = [] {
        return commandOutput("xdotool getactivewindow getwindowpid 2>/dev/null");
    };
    const auto wanted = std::to_string(pid) + "\n";
    if (activePid() == wanted) {
        return true;
    }
    std::istringstream windows(commandOutput("xdotool search --onlyvisible --pid " +
                                             std::to_string(pid) + " 2>/dev/null"));
    for (std::string window; std::getline(windows, window);) {
        (void)commandOutput("xdotool windowactivate --sync " + window + " 2>/dev/null");
        if (activePid() == wanted) {
            return true;
        }
    }
    return false;
}

// Switches from the active window away and back, as a user switching windows does: it is
// minimised and activated again. An application that announced no focus for the field its window
// opened with (GTK 4) announces its window then, and a reader of the accessibility bus that found
// no focus in it looks again at once rather than after its growing pause. False when no window
// was active or it did not come back.
inline bool switchAwayAndBack() {
    auto window = commandOutput("xdotool getactivewindow 2>/dev/null");
    window = window.substr(0, window.find('\n'));
    if (window.empty()) {
        return false;
    }
    // A window manager that does not minimise would leave --sync waiting.
    (void)commandOutput("timeout 5 xdotool windowminimize --sync " + window + " 2>/dev/null");
    (void)commandOutput("timeout 5 xdotool windowactivate --sync " + window + " 2>/dev/null");
    return commandOutput("xdotool getactivewindow 2>/dev/null") == window + "\n";
}

// Waits with `pump` until `done` holds, switching away and back each time `quiet` passes without
// it (switchAwayAndBack).
inline bool waitSwitchingBackWhenQuiet(
    const std::function<bool(const std::function<bool()> &, std::chrono::milliseconds)> &pump,
    const std::function<bool()> &done, std::chrono::milliseconds quiet, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (pump(done, std::max(std::min(quiet, left), std::chrono::milliseconds{0}))) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        (void)switchAwayAndBack();
    }
}

// Asks the window manager to activate the window with this exact title.
inline bool activateWindow(const std::string &title) {
    const auto command =
        "xdotool search --name '^" + title + "$' windowactivate --sync >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace tavlo
