#pragma once

#include "foundation/main_queue.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace tavlo::e2e {

// A main queue the test thread pumps: tasks posted from any thread and delayed tasks run in `runDue`.
class PumpedQueue final : public MainQueue {
public:
    void post(std::function<void()> task) override {
        const std::lock_guard lock(state_->mutex);
        state_->ready.push_back(std::move(task));
    }
    [[nodiscard]] ScheduledTask postAfter(std::chrono::nanoseconds delay, std::function<void()> task) override {
        const std::lock_guard lock(state_->mutex);
        const Key key{std::chrono::steady_clock::now() + delay, ++state_->next};
        state_->delayed.emplace(key, std::move(task));
        return ScheduledTask(std::make_unique<Cancel>(state_, key));
    }
    void runDue() {
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard lock(state_->mutex);
                if (!state_->ready.empty()) {
                    task = std::move(state_->ready.front());
                    state_->ready.erase(state_->ready.begin());
                } else if (!state_->delayed.empty() &&
                           state_->delayed.begin()->first.first <= std::chrono::steady_clock::now()) {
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
        std::vector<std::function<void()>> ready;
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

// A target application in its own process: commands on stdin, its output lines collected.
class Target {
public:
    explicit Target(const std::string &path) {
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
        std::vector<char *> argv{const_cast<char *>(path.c_str()), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ~Target() {
        if (pid_ > 0) {
            send("quit");
            for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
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
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    void send(const std::string &command) const {
        const auto line = command + "\n";
        (void)!::write(input_, line.data(), line.size());
    }
    // True once a line starting with `prefix` was printed (each line is matched once).
    bool sawLine(const std::string &prefix) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;) {
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            lines_.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        for (auto i = consumed_; i < lines_.size(); ++i) {
            if (lines_[i].rfind(prefix, 0) == 0) {
                consumed_ = i + 1;
                return true;
            }
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    std::size_t consumed_ = 0;
};

// Types as a user does: key events from the server's own keyboard device ("Xvfb keyboard"), which
// receivers cannot tell from a physical keyboard, never from the XTEST device.
class HardwareKeyboard {
public:
    HardwareKeyboard() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        int count = 0;
        XIDeviceInfo *info = XIQueryDevice(display_, XIAllDevices, &count);
        int id = 0;
        for (int i = 0; i < count; ++i) {
            if (info[i].use == XISlaveKeyboard && std::strstr(info[i].name, "XTEST") == nullptr) {
                id = info[i].deviceid;
                break;
            }
        }
        XIFreeDeviceInfo(info);
        device_ = id != 0 ? XOpenDevice(display_, static_cast<XID>(id)) : nullptr;
    }
    ~HardwareKeyboard() {
        if (device_ != nullptr) {
            XCloseDevice(display_, device_);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    HardwareKeyboard(const HardwareKeyboard &) = delete;
    HardwareKeyboard &operator=(const HardwareKeyboard &) = delete;

    [[nodiscard]] bool isAvailable() const { return device_ != nullptr; }

    void press(KeySym keysym, bool shift = false) {
        const auto code = XKeysymToKeycode(display_, keysym);
        const auto shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
        if (shift) {
            XTestFakeDeviceKeyEvent(display_, device_, shiftCode, True, nullptr, 0, CurrentTime);
        }
        XTestFakeDeviceKeyEvent(display_, device_, code, True, nullptr, 0, CurrentTime);
        XTestFakeDeviceKeyEvent(display_, device_, code, False, nullptr, 0, CurrentTime);
        if (shift) {
            XTestFakeDeviceKeyEvent(display_, device_, shiftCode, False, nullptr, 0, CurrentTime);
        }
        XSync(display_, False);
    }
    // Letters, digits, space and ":".
    void type(std::string_view text) {
        for (const char c : text) {
            if (c == ':') {
                press(XK_semicolon, true);
            } else {
                press(static_cast<KeySym>(static_cast<unsigned char>(c)));
            }
        }
    }

private:
    Display *display_;
    XDevice *device_ = nullptr;
};

} // namespace tavlo::e2e
