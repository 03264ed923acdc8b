/*
 * Checks how installed desktop entries are matched against the built-in list of recommended
 * applications. The fixture lays out a temporary home folder, system folder and bin folder, the
 * tests write desktop files into them, and load() runs the search over the real files. Further
 * tests cover the choice of search folders, the list itself and the parser for a single entry.
 */
#include "onboarding/recommended_applications.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "onboarding/installed_application_entry.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

// A smallest valid entry. The extra text lands inside the main group, after Exec, so it can add
// keys such as Hidden or TryExec and must end its own lines.
std::string entry(std::string_view name, std::string_view extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=true\n" +
           std::string(extra);
}

// A home and a system data folder, plus a bin folder for TryExec.
class RecommendedApplicationsTree : public testing::Test {
protected:
    // Must stay declared before the three paths, whose initializers call folder.path().
    TemporaryFolder folder;
    std::filesystem::path home = folder.path() / "home/applications";
    std::filesystem::path system = folder.path() / "usr/share/applications";
    std::filesystem::path bin = folder.path() / "bin";

    void SetUp() override {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(system);
        std::filesystem::create_directories(bin);
    }
    void put(const std::filesystem::path &directory, std::string_view file,
             const std::string &text) const {
        // The folder writes by relative path, so the absolute target is first made relative to its
        // root.
        folder.write((directory / file).lexically_relative(folder.path()), text);
    }
    [[nodiscard]] std::vector<DisabledApplication> load() const {
        // The order is the priority: home comes before system, as the test on repeated ids relies
        // on.
        const std::vector directories{home, system};
        // The bin folder stands in for the program search path, so TryExec results do not depend
        // on what the machine has installed.
        return loadRecommendedApplications(directories, bin.string());
    }
    void makeExecutable(std::string_view name) const {
        folder.write((bin / name).lexically_relative(folder.path()), "#!/bin/sh\n");
        // The file has to exist before its permissions can change. Without the execute bit it
        // would not count as a program that TryExec can find.
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }
};

// The entry is valid but not on the recommended list, so an installed application alone is not
// enough.
TEST_F(RecommendedApplicationsTree, NothingInstalledGivesNothing) {
    put(system, "org.gnome.TextEditor.desktop", entry("Text Editor"));
    EXPECT_TRUE(load().empty());
}

// Sorting ignores case: kitty comes before Postman, while plain byte order would put the capital P
// first. The id of an entry in a subfolder joins the path parts with a hyphen, so
// snaps/postman-app.desktop becomes snaps-postman-app.
TEST_F(RecommendedApplicationsTree, FindsListedApplicationsByIdOrWindowClassSortedByName) {
    put(system, "code.desktop", entry("Visual Studio Code"));
    put(system, "kitty.desktop", entry("kitty"));
    put(system, "org.gnome.Terminal.desktop", entry("Terminal"));
    // A snap-style id that only its window class ties to the list.
    put(system, "snaps/postman-app.desktop", entry("Postman", "StartupWMClass=Postman\n"));
    const auto found = load();
    ASSERT_EQ(found.size(), 4U);
    EXPECT_EQ(found[0].displayName, "kitty");
    EXPECT_EQ(found[1].displayName, "Postman");
    EXPECT_EQ(found[1].bundleIdentifier, "snaps-postman-app");
    EXPECT_EQ(found[2].displayName, "Terminal");
    EXPECT_EQ(found[2].bundleIdentifier, "org.gnome.Terminal");
    EXPECT_EQ(found[3].displayName, "Visual Studio Code");
    EXPECT_EQ(found[3].bundlePath, (system / "code.desktop").string());
}

// Four entries fail for different reasons: a TryExec program that is not found, Hidden=true, a
// Type other than Application, and keys with no [Desktop Entry] header above them. Zed passes
// because makeExecutable puts its program into the bin folder.
TEST_F(RecommendedApplicationsTree, SkipsHiddenOtherTypesAndFailingTryExec) {
    put(system, "code.desktop", entry("Code", "TryExec=code-not-here\n"));
    put(system, "kitty.desktop", entry("kitty", "Hidden=true\n"));
    put(system, "hyper.desktop", "[Desktop Entry]\nType=Link\nName=Hyper\nURL=x\n");
    put(system, "dbeaver.desktop", "Name=DBeaver\nType=Application\n");
    put(system, "zed.desktop", entry("Zed", "TryExec=zed\n"));
    makeExecutable("zed");
    const auto found = load();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].bundleIdentifier, "zed");
}

// The hidden kitty in home also blocks the visible one in system. Skipping hidden entries before
// settling repeated ids would bring the system kitty back.
TEST_F(RecommendedApplicationsTree, TheFirstDirectoryDecidesAnIdEvenWhenItHidesIt) {
    put(home, "kitty.desktop", entry("kitty", "Hidden=true\n"));
    put(system, "kitty.desktop", entry("kitty"));
    put(home, "code.desktop", entry("My Code"));
    put(system, "code.desktop", entry("Visual Studio Code"));
    const auto found = load();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].displayName, "My Code");
    EXPECT_EQ(found[0].bundlePath, (home / "code.desktop").string());
}

// Cursor has no Name key, so the name from the recommended list is used. Code and Zed are both
// called Editor, and the tie leaves code ahead of zed.
TEST_F(RecommendedApplicationsTree,
       AnEntryWithoutNameKeepsTheListedNameAndEqualNamesKeepListOrder) {
    put(system, "cursor.desktop", "[Desktop Entry]\nType=Application\nExec=cursor\n");
    put(system, "code.desktop", entry("Editor"));
    put(system, "zed.desktop", entry("Editor"));
    const auto found = load();
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found[0].displayName, "Cursor");
    EXPECT_EQ(found[1].bundleIdentifier, "code");
    EXPECT_EQ(found[2].bundleIdentifier, "zed");
}

// The arguments are the data home, the colon-separated data folders and the user's home. Relative
// and empty parts are dropped, so "/a:relative::/b" leaves /a and /b. Null for the first two gives
// the standard defaults, the first of them built from the home folder.
TEST(RecommendedApplications, DirectoriesFollowTheDataVariables) {
    EXPECT_EQ(applicationDirectories("/d/home", "/a:relative::/b", "/h"),
              (std::vector<std::filesystem::path>{"/d/home/applications", "/a/applications",
                                                  "/b/applications"}));
    EXPECT_EQ(applicationDirectories(nullptr, nullptr, "/h"),
              (std::vector<std::filesystem::path>{"/h/.local/share/applications",
                                                  "/usr/local/share/applications",
                                                  "/usr/share/applications"}));
}

TEST(RecommendedApplications, ListHasNoRowOfAnotherSystem) {
    for (const auto &row : recommendedApplicationRows()) {
        EXPECT_NE(row.displayName, "Xcode");
        EXPECT_NE(row.displayName, "iTerm");
        EXPECT_FALSE(row.desktopFileIds.empty()) << row.displayName;
    }
}

// Spaces around the key and the value are trimmed, and the translated Name[de] does not replace
// Name. The type stays empty because the one Type line belongs to the action group. Text without
// the main group gives no entry at all.
TEST(InstalledApplicationEntry, ReadsOnlyTheMainGroup) {
    const auto parsed = parseInstalledApplicationEntry(
        "# c\n[Desktop Entry]\nName = Code \nName[de]=Kode\nHidden=true\n"
        "[Desktop Action new]\nName=New Window\nType=Other\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, "Code");
    EXPECT_TRUE(parsed->hidden);
    EXPECT_EQ(parsed->type, "");
    EXPECT_FALSE(parseInstalledApplicationEntry("Name=x\n"));
}

} // namespace
} // namespace tavlo
