// Real files and threads behind the accessibility logic: the installed .desktop files and the
// background timer.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include "platform/linux/workspace/system_workspace.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

namespace fs = std::filesystem;

// The workspace reads the entries off the main thread and picks up an application installed later.
TEST(DesktopEntries, WorkspacePicksUpNewlyInstalledApplications) {
    const TemporaryFolder home("home");
    home.write("applications/org.example.Editor.desktop", "[Desktop Entry]\nName=Editor\n");
    const auto *oldHome = std::getenv("XDG_DATA_HOME");
    const auto *oldDirs = std::getenv("XDG_DATA_DIRS");
    // The values are copied because setenv may invalidate what getenv returned. After that the old
    // pointers serve only as null checks, telling a variable that was unset from one that was
    // empty.
    const std::string savedHome = oldHome ? oldHome : "";
    const std::string savedDirs = oldDirs ? oldDirs : "";
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home.path() / "none").c_str(), 1);
    {
        // The inner block ends the workspace before the variables are restored. The queue refers
        // to the clock, so the clock is declared first and destroyed last.
        ManualClock clock;
        ManualMainQueue queue{clock};
        SystemWorkspace workspace(queue);
        const auto has = [&](std::string_view id) {
            // The list is fetched anew on each call, so polling this lambda can see a later
            // refresh.
            const auto &entries = workspace.desktopEntries();
            return std::any_of(entries.begin(), entries.end(),
                               [&](const DesktopEntry &entry) { return entry.id == id; });
        };
        // No waiting here: the first query must already include what was installed before the
        // workspace was built.
        EXPECT_TRUE(has("org.example.Editor"));
        EXPECT_FALSE(has("org.example.Paint"));
        // A coarse file clock may keep the folder's time: move it on explicitly.
        home.write("applications/org.example.Paint.desktop", "[Desktop Entry]\nName=Paint\n");
        // This has to follow the write, because creating the file sets the folder's time itself.
        fs::last_write_time(home.path() / "applications",
                            fs::file_time_type::clock::now() + std::chrono::seconds{5});
        EXPECT_TRUE(eventually([&] { return has("org.example.Paint"); }));
    }
    // A variable that was unset before is removed again, not left as an empty string.
    oldHome ? ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    oldDirs ? ::setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1) : ::unsetenv("XDG_DATA_DIRS");
}

TEST(DesktopEntries, FirstFolderWinsAndOversizedFilesAreSkipped) {
    const TemporaryFolder home("home");
    const TemporaryFolder system("system");
    home.write("applications/org.example.Editor.desktop", "[Desktop Entry]\nName=My Editor\n");
    system.write("applications/org.example.Editor.desktop", "[Desktop Entry]\nName=Editor\n");
    // The subfolder becomes part of the id: kde/org.kde.kate.desktop is expected as
    // kde-org.kde.kate.
    system.write("applications/kde/org.kde.kate.desktop",
                 "[Desktop Entry]\nName=Kate\nStartupWMClass=kate\n");
    // The header is valid and the padding is one long comment line, so only the size, just over 70
    // KiB, can rule this file out.
    system.write("applications/huge.desktop",
                 "[Desktop Entry]\nName=Huge\n" + std::string(70 * 1024, '#'));
    system.write("applications/notes.txt", "[Desktop Entry]\nName=Notes\n");
    const auto entries = readDesktopEntries({home.path().string(), system.path().string()});
    // Keyed by id, so the comparison doesn't depend on the order in which entries are returned.
    std::map<std::string, std::string> names;
    for (const auto &entry : entries) {
        names[entry.id] = entry.name.value_or("");
    }
    // Comparing the whole map also proves that huge.desktop and notes.txt gave no entry.
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"org.example.Editor", "My Editor"},
                                                         {"kde-org.kde.kate", "Kate"}}));
}

} // namespace
} // namespace tavlo
