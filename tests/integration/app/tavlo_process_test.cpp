// Runs the real program in temporary XDG folders on the offscreen platform.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavlo {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The deferred quit answers within one second; the rest is process teardown on a loaded machine.
constexpr auto kStartTimeout = 20s;

std::string readText(const std::filesystem::path &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

// Event names in file order, with levels.
std::vector<std::string> loggedEvents(const std::filesystem::path &directory) {
    std::vector<std::string> events;
    for (const auto *name : {"events.1.jsonl", "events.jsonl"}) {
        std::istringstream stream(readText(directory / name));
        for (std::string line; std::getline(stream, line);) {
            const auto nameAt = line.find("\"name\":\"");
            const auto levelAt = line.find("\"level\":\"");
            if (nameAt == std::string::npos || levelAt == std::string::npos) {
                continue;
            }
            const auto nameStart = nameAt + 8;
            const auto levelStart = levelAt + 9;
            events.push_back(line.substr(nameStart, line.find('"', nameStart) - nameStart) + "/" +
                             line.substr(levelStart, line.find('"', levelStart) - levelStart));
        }
    }
    return events;
}

// The program's own lifecycle events, without the data files' and measurements' events.
// The program's start and end; the window requests of the start-up decision are left out, since a
// quick quit may come before or after them.
std::vector<std::string> appEvents(const std::vector<std::string> &events) {
    std::vector<std::string> kept;
    for (const auto &event : events) {
        if (event.rfind("app.", 0) == 0 && event.rfind("app.windowUnavailable", 0) != 0) {
            kept.push_back(event);
        }
    }
    return kept;
}

class TavloProcessTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const auto *folder : {"home", "config", "state", "runtime", "cache", "empty"}) {
            std::filesystem::create_directories(root_ / folder);
        }
        std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        for (const auto pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    pid_t start(const std::string &outputName,
                const std::filesystem::path &resources = TAVLO_RESOURCES_DIR) {
        const auto output = root_ / outputName;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("HOME", (root_ / "home").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
            ::setenv("TAVLO_RESOURCES", resources.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::unsetenv("TAVLO_PREVIEW");
            ::unsetenv("TAVLO_CRASH_DSN");
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::execl(TAVLO_EXECUTABLE, TAVLO_EXECUTABLE, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        children_.push_back(pid);
        return pid;
    }

    // Ready once it listens for later launches (SIGTERM is watched by then), its availability
    // measurement has stored its answer (the start-up work is done, so a quit is not held up by
    // it) and, when asked, once the debug log store has put its running marker down.
    [[nodiscard]] bool waitUntilReady(pid_t pid, bool withMarker = true,
                                      bool afterStartUpWork = true) {
        const auto socketPath = (root_ / "runtime" / "io.orvane.tavlo" / "instance").string();
        const auto deadline = SteadyClock::now() + kStartTimeout;
        while (SteadyClock::now() < deadline) {
            if (::waitpid(pid, nullptr, WNOHANG) != 0) {
                return false;
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
            const bool connected =
                ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected && (!afterStartUpWork || std::filesystem::exists(availabilityCache())) &&
                (!withMarker || std::filesystem::exists(logDirectory() / "running"))) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    struct Exit {
        bool exited = false;
        int status = -1;
        SteadyClock::duration after{};
    };
    Exit waitForExit(pid_t pid, std::chrono::seconds timeout) {
        const auto begin = SteadyClock::now();
        while (SteadyClock::now() - begin < timeout) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(children_, pid);
                return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                        SteadyClock::now() - begin};
            }
            std::this_thread::sleep_for(5ms);
        }
        return {};
    }

    // Waits, through the store's periodic flushes, until `event` ("name/level") reaches the files.
    [[nodiscard]] bool waitForLoggedEvent(const std::string &event) {
        const auto deadline = SteadyClock::now() + kStartTimeout;
        while (SteadyClock::now() < deadline) {
            const auto events = loggedEvents(logDirectory());
            if (std::find(events.begin(), events.end(), event) != events.end()) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    [[nodiscard]] std::filesystem::path availabilityCache() const {
        return root_ / "cache" / "io.orvane.tavlo" / "emoji-availability.json";
    }
    [[nodiscard]] std::filesystem::path logDirectory() const {
        return root_ / "state" / "io.orvane.tavlo" / "DebugLog";
    }
    [[nodiscard]] std::string output(const std::string &name) const {
        return readText(root_ / name);
    }

    std::filesystem::path root_;
    std::vector<pid_t> children_;
};

struct QuitSignalCase {
    std::string_view name;
    int signalNumber;
};
void PrintTo(const QuitSignalCase &row, std::ostream *out) { *out << row.name; }
class TavloProcessQuitTest : public TavloProcessTest,
                             public testing::WithParamInterface<QuitSignalCase> {};

} // namespace

TEST_P(TavloProcessQuitTest, QuitsInOrder) {
    const auto pid = start("run.txt");
    ASSERT_TRUE(waitUntilReady(pid)) << output("run.txt");
    ASSERT_EQ(::kill(pid, GetParam().signalNumber), 0);
    const auto exit = waitForExit(pid, 10s);
    ASSERT_TRUE(exit.exited) << output("run.txt");
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(appEvents(loggedEvents(logDirectory())),
              (std::vector<std::string>{"app.launch/info", "app.terminate/info"}));
    EXPECT_FALSE(std::filesystem::exists(logDirectory() / "running"));
    EXPECT_EQ(std::filesystem::status(logDirectory()).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(logDirectory() / "events.jsonl").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
INSTANTIATE_TEST_SUITE_P(Rows, TavloProcessQuitTest,
                         testing::Values(QuitSignalCase{"terminate", SIGTERM},
                                         QuitSignalCase{"interrupt", SIGINT},
                                         QuitSignalCase{"hangUp", SIGHUP}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TavloProcessTest, KilledRunIsReportedOnTheNextStart) {
    const auto killed = start("killed.txt");
    ASSERT_TRUE(waitUntilReady(killed)) << output("killed.txt");
    ASSERT_TRUE(std::filesystem::exists(logDirectory() / "running"));
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    const auto killedExit = waitForExit(killed, 10s);
    ASSERT_FALSE(killedExit.exited);
    ASSERT_GT(killedExit.after, SteadyClock::duration::zero());

    const auto next = start("next.txt");
    // The killed run's marker is still there, so only the socket tells that this run is up.
    ASSERT_TRUE(waitUntilReady(next, false)) << output("next.txt");
    ASSERT_EQ(::kill(next, SIGTERM), 0);
    ASSERT_TRUE(waitForExit(next, 10s).exited) << output("next.txt");
    // The killed run's own launch reaches the files only if its first flush came before the kill,
    // which a slow machine may allow; the next run's events are there either way.
    const auto events = appEvents(loggedEvents(logDirectory()));
    ASSERT_GE(events.size(), 3u);
    ASSERT_LE(events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
              (std::vector<std::string>{"app.launch/info", "app.uncleanExit/error",
                                        "app.terminate/info"}));
    if (events.size() == 4) {
        EXPECT_EQ(events.front(), "app.launch/info");
    }
}

TEST_F(TavloProcessTest, SecondLaunchSignalsTheFirstAndLeaves) {
    const auto first = start("first.txt");
    ASSERT_TRUE(waitUntilReady(first)) << output("first.txt");
    const auto second = start("second.txt");
    const auto secondExit = waitForExit(second, 10s);
    ASSERT_TRUE(secondExit.exited) << output("second.txt");
    EXPECT_EQ(secondExit.status, 0) << output("second.txt");
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first instance keeps running";

    ASSERT_EQ(::kill(first, SIGTERM), 0);
    ASSERT_TRUE(waitForExit(first, 10s).exited);
    EXPECT_EQ(appEvents(loggedEvents(logDirectory())),
              (std::vector<std::string>{"app.launch/info", "app.terminate/info"}));
}

TEST_F(TavloProcessTest, StartLoadsTheCatalogAndMeasuresWhatTheSystemDraws) {
    const auto pid = start("run.txt");
    ASSERT_TRUE(waitUntilReady(pid)) << output("run.txt");
    ASSERT_TRUE(waitForLoggedEvent("data.emojiAvailabilityPrepared/info")) << output("run.txt");
    // Without a crash-report address the upload library is never loaded, and without a sound
    // played neither is the sound backend.
    const auto maps = readText("/proc/" + std::to_string(pid) + "/maps");
    for (const auto *library :
         {"libcurl", "libQt6Multimedia", "libpulse", "libtavlo_sound_effects"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit(pid, 10s).exited) << output("run.txt");
    // Loaded in this order, before the measurement, and nothing went wrong on the way; without a
    // desktop the accessibility trust is missing (the log names the check), so the first run waits
    // for it and shows the onboarding window (which logs nothing).
    EXPECT_EQ(loggedEvents(logDirectory()),
              (std::vector<std::string>{
                  "app.launch/info", "data.popularityLoaded/info", "data.emojibaseLoaded/info",
                  "data.keywordsLoaded/info", "permissions.accessibility/info",
                  "permissions.checkFailed/info", "data.emojiAvailabilityPrepared/info",
                  "app.terminate/info"}));
    EXPECT_EQ(output("run.txt").find("resources"), std::string::npos) << output("run.txt");
    // The measured answer is kept for the next start.
    EXPECT_NE(readText(availabilityCache()).find("\"supported\""), std::string::npos);
}

// The first start measures every emoji; a quit meanwhile drops the shares not yet begun instead
// of waiting for the whole measurement.
TEST_F(TavloProcessTest, QuitDuringTheFirstMeasurementEndsInOrder) {
    const auto pid = start("run.txt");
    ASSERT_TRUE(waitUntilReady(pid, true, false)) << output("run.txt");
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const auto exit = waitForExit(pid, 10s);
    ASSERT_TRUE(exit.exited) << output("run.txt");
    EXPECT_EQ(exit.status, 0);
    const auto events = loggedEvents(logDirectory());
    EXPECT_EQ(appEvents(events),
              (std::vector<std::string>{"app.launch/info", "app.terminate/info"}));
}

// The program still runs with its few built-in emoji, and says why.
TEST_F(TavloProcessTest, ResourcesFolderWithoutTheCatalogIsNamedAndTheBuiltInEmojiServe) {
    const auto pid = start("run.txt", root_ / "empty");
    ASSERT_TRUE(waitUntilReady(pid)) << output("run.txt");
    ASSERT_TRUE(waitForLoggedEvent("data.emojiAvailabilityPrepared/info")) << output("run.txt");
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit(pid, 10s).exited) << output("run.txt");
    const auto text = output("run.txt");
    EXPECT_NE(text.find("TAVLO_RESOURCES is set to " + (root_ / "empty").string() +
                        ", which holds no emojibase-en.json."),
              std::string::npos)
        << text;
    const auto events = loggedEvents(logDirectory());
    for (const auto *expected : {"data.emojibaseMissing/error", "data.catalogFallback/error",
                                 "data.emojiAvailabilityPrepared/info", "app.terminate/info"}) {
        EXPECT_NE(std::find(events.begin(), events.end(), expected), events.end()) << expected;
    }
}

} // namespace tavlo
