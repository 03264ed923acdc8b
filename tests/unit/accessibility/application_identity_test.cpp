/*
 * Checks how an application is identified from what its window declares, from desktop entries and
 * from the files it is installed with. The first tests turn window facts into an identifier and
 * parse the desktop entries used for that. The folder tests then create marker files one by one to
 * find the point at which an installation is recognised as Chromium or Gecko. The observer's
 * predicates are built on fakes, so they show how a process number leads to the toolkit name or to
 * the folder.
 */
#include "accessibility/application_identity.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "accessibility/application_bundle_tests.h"
#include "accessibility/focused_element_change_observer.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"
#include "support/fake_workspace.h"

namespace tavlo {
namespace {

// Each entry holds the id, the path, the shown name and, where known, the window class it
// announces. Only the second has a class, and it differs from the id in its capital letter, so a
// test can tell which of the two was returned.
const std::vector<DesktopEntry> kEntries{
    {"org.gnome.TextEditor", "/usr/share/applications/org.gnome.TextEditor.desktop", "Text Editor", std::nullopt},
    {"firefox-esr", "/usr/share/applications/firefox-esr.desktop", "Firefox ESR", "Firefox-esr"},
    {"kde-org.kde.kate", "/usr/share/applications/kde/org.kde.kate.desktop", "Kate", std::nullopt},
};

struct IdentityCase {
    std::string_view name;
    ApplicationWindowFacts facts;
    std::optional<std::string> expected;
};

class BundleIdentifierTest : public testing::TestWithParam<IdentityCase> {};

// An id declared by the window comes first, then an entry whose announced class fits, then the
// bare class. "Firefox-esr" thus yields the entry's id "firefox-esr", while "org.kde.kate.desktop"
// just loses its suffix and does not become the listed "kde-org.kde.kate". Blank ids count as
// absent, and with no facts there is no identifier.
TEST_P(BundleIdentifierTest, FollowsTheOneRule) {
    EXPECT_EQ(bundleIdentifier(GetParam().facts, kEntries), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BundleIdentifierTest,
    testing::Values(
        IdentityCase{"gtkApplicationId", {"org.gnome.TextEditor", std::nullopt, "gnome-text-editor", "Gnome-text-editor"},
                     "org.gnome.TextEditor"},
        IdentityCase{"kdeDesktopFileWithSuffix", {std::nullopt, "org.kde.kate.desktop", "kate", "kate"}, "org.kde.kate"},
        IdentityCase{"startupWMClassMatch", {std::nullopt, std::nullopt, "Navigator", "Firefox-esr"}, "firefox-esr"},
        IdentityCase{"windowClassAlone", {std::nullopt, std::nullopt, "target_qt", "target_qt"}, "target_qt"},
        IdentityCase{"blankIdsAreIgnored", {"  ", "", "xterm", "XTerm"}, "XTerm"},
        IdentityCase{"nothingKnown", {}, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ApplicationIdentity, MatchingEntryGivesNameAndPath) {
    const auto *entry = matchingDesktopEntry({std::nullopt, std::nullopt, "Navigator", "Firefox-esr"}, kEntries);
    // Stops the test here when nothing matched, since the next line dereferences the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "Firefox ESR");
    EXPECT_EQ(matchingDesktopEntry({std::nullopt, std::nullopt, "x", "Unknown"}, kEntries), nullptr);
}

// The text holds three traps: a translated name, spaces around the equals sign and after the
// value, and a second Name in a later group. Without the main group there is no entry at all.
TEST(ApplicationIdentity, ParsesOnlyTheMainGroup) {
    const auto entry = parseDesktopEntry("# comment\n[Desktop Entry]\nName=Kate\nName[de]=Kate DE\n"
                                         "StartupWMClass = kate \nExec=kate %U\n[Desktop Action new]\nName=New\n",
                                         "org.kde.kate", "/x/org.kde.kate.desktop");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Kate");
    EXPECT_EQ(entry->startupWMClass, "kate");
    EXPECT_EQ(parseDesktopEntry("Name=Nothing\n", "a", "b"), std::nullopt);
}

// A subfolder becomes a prefix joined by a hyphen, as "kde/" turns into "kde-". A different
// suffix, or a suffix with no name before it, gives no id.
TEST(ApplicationIdentity, DesktopFileIdsFromPaths) {
    EXPECT_EQ(desktopFileId("kde/org.kde.kate.desktop"), "kde-org.kde.kate");
    EXPECT_EQ(desktopFileId("firefox-esr.desktop"), "firefox-esr");
    EXPECT_EQ(desktopFileId("readme.txt"), std::nullopt);
    EXPECT_EQ(desktopFileId(".desktop"), std::nullopt);
}

class InstallationFolderTest : public testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not see each other's
        // marker files, whose presence or absence decides the results.
        folder = std::filesystem::temp_directory_path() /
                 ("tavlo-bundle-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The temporary stream closes at the end of the statement, so the file exists before the next
    // check looks for it.
    void touch(const std::string &name) { std::ofstream(folder / name) << "x"; }
    std::filesystem::path folder;
};

TEST_F(InstallationFolderTest, RecognisesChromiumResources) {
    touch("resources.pak");
    touch("icudtl.dat");
    // Resources and ICU data alone are not enough; a V8 snapshot has to be there too. The test
    // further down uses snapshot_blob.bin in its place.
    EXPECT_FALSE(installationIsChromium(folder));
    touch("v8_context_snapshot.bin");
    EXPECT_TRUE(installationIsChromium(folder));
    EXPECT_TRUE(installationSupportsEnhancedAccessibility(folder));
    FakeWorkspace workspace;
    // Links process 5 to the folder prepared above. Process 6 has no folder and must give false.
    workspace.folders[5] = folder.string();
    const auto supports = SystemFocusedElementChangeObserver::applicationSupportsEnhancedAccessibility(workspace);
    EXPECT_TRUE(supports(5));
    EXPECT_FALSE(supports(6)); // no such process
}

TEST_F(InstallationFolderTest, RecognisesGecko) {
    touch("libxul.so");
    EXPECT_FALSE(installationIsGecko(folder));
    touch("omni.ja");
    EXPECT_TRUE(installationIsGecko(folder));
}

TEST_F(InstallationFolderTest, ChromiumIsKnownByItsToolkitOrItsResources) {
    touch("resources.pak");
    touch("icudtl.dat");
    touch("snapshot_blob.bin");
    // Never created, so in the checks that use it only the toolkit's name can decide. With the
    // real folder, a foreign name such as "gtk" does not overrule the files.
    const auto elsewhere = folder / "absent";
    EXPECT_TRUE(
        applicationIsChromium(std::string("Chromium"), std::nullopt)); // an Electron application
    EXPECT_TRUE(applicationIsChromium(std::nullopt, folder));          // bus not answering yet
    EXPECT_TRUE(applicationIsChromium(std::string("gtk"), folder));
    EXPECT_FALSE(applicationIsChromium(std::string("chromium"), elsewhere)); // the name is exact
    EXPECT_FALSE(applicationIsChromium(std::string("Gecko"), elsewhere));
    EXPECT_FALSE(applicationIsChromium(std::nullopt, std::nullopt));
}

// The workspace has no folders, so the answers for 5 and 6 rest on the toolkit name alone, and 7
// has neither source.
TEST(HidesDocumentUntilRequested, AsksTheApplicationThenLooksAtItsFolder) {
    FakeAccessibilityPlatform platform;
    FakeWorkspace workspace;
    auto electron = FakeAccessibilityElement::make(1, "AXApplication");
    electron->toolkit = "Chromium";
    auto editor = FakeAccessibilityElement::make(2, "AXApplication");
    editor->toolkit = "gtk";
    platform.applications[5] = electron;
    platform.applications[6] = editor;
    const auto hides =
        SystemFocusedElementChangeObserver::hidesDocumentUntilRequestedTest(platform, workspace);
    EXPECT_TRUE(hides(5));
    EXPECT_FALSE(hides(6));
    EXPECT_FALSE(hides(7)); // not on the bus, nothing installed
}

// A folder that does not exist must yield false instead of an exception from the file system.
TEST_F(InstallationFolderTest, MissingFolderIsNothing) {
    EXPECT_FALSE(installationSupportsEnhancedAccessibility(folder / "absent"));
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// "Icon=wrong" stands before the main group, so a search that ignored groups would return it, and
// one that kept the last value would return "second". A key ahead of any group header does not
// count either.
TEST(DesktopEntryValue, ReadsTheFirstValueOfTheMainGroupOnly) {
    const auto text = "[Desktop Action new]\nIcon=wrong\n[Desktop Entry]\nName=Editor\n"
                      "Icon=org.gnome.TextEditor\nIcon=second\n";
    EXPECT_EQ(desktopEntryValue(text, "Icon"), "org.gnome.TextEditor");
    EXPECT_EQ(desktopEntryValue(text, "Exec"), std::nullopt);
    EXPECT_EQ(desktopEntryValue("Icon=outside", "Icon"), std::nullopt);
}

} // namespace
} // namespace tavlo
