// Real files and threads behind the accessibility logic: the installed .desktop files and the
// background timer.
#include "accessibility/repeating_timer.h"
#include "platform/linux/workspace/system_workspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>

namespace tavlo {
namespace {

namespace fs = std::filesystem;

class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string &suffix = "") {
        path_ = fs::temp_directory_path() / ("tavlo-a11y-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix);
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    [[nodiscard]] const fs::path &path() const { return path_; }
    void write(const fs::path &relative, const std::string &content) const {
        fs::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative) << content;
    }

private:
    fs::path path_;
};

// Polls `done` until it holds or the patience runs out; no fixed sleep.
bool eventually(const std::function<bool()> &done, std::chrono::milliseconds patience = std::chrono::seconds{10}) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        ::poll(nullptr, 0, 5);
    }
    return done();
}

TEST(DesktopEntries, FirstFolderWinsAndOversizedFilesAreSkipped) {
    const TemporaryFolder home("home");
    const TemporaryFolder system("system");
    home.write("applications/org.example.Editor.desktop", "[Desktop Entry]\nName=My Editor\n");
    system.write("applications/org.example.Editor.desktop", "[Desktop Entry]\nName=Editor\n");
    system.write("applications/kde/org.kde.kate.desktop", "[Desktop Entry]\nName=Kate\nStartupWMClass=kate\n");
    system.write("applications/huge.desktop", "[Desktop Entry]\nName=Huge\n" + std::string(70 * 1024, '#'));
    system.write("applications/notes.txt", "[Desktop Entry]\nName=Notes\n");
    const auto entries = readDesktopEntries({home.path().string(), system.path().string()});
    std::map<std::string, std::string> names;
    for (const auto &entry : entries) {
        names[entry.id] = entry.name.value_or("");
    }
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"org.example.Editor", "My Editor"},
                                                         {"kde-org.kde.kate", "Kate"}}));
}

TEST(ThreadRepeatingTimer, TicksUntilDropped) {
    ThreadRepeatingTimerFactory factory;
    std::atomic<int> ticks{0};
    auto timer = factory.start(std::chrono::milliseconds{5}, [&] { ++ticks; });
    EXPECT_TRUE(eventually([&] { return ticks.load() >= 3; }));
    timer.reset();
    const auto after = ticks.load();
    eventually([] { return false; }, std::chrono::milliseconds{30});
    EXPECT_EQ(ticks.load(), after);
}

} // namespace
} // namespace tavlo
