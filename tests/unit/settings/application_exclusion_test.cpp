/*
 * Exercises turning chosen desktop files into excluded applications. Real files are written below
 * a temporary folder, examine sorts them into accepted applications and refusal texts, and
 * addApplications also puts the accepted ones into a store and returns the refusals as one
 * message. The tests cover how an identifier is derived, which files are refused, and what happens
 * when an application is already in the store.
 */
#include "settings/application_exclusion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "support/manual_clock.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

const std::string kEntry = "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=gnome-text-editor %U\n";

class ApplicationExclusionTest : public testing::Test {
protected:
    // Writes the file before returning its full path, so the path can be examined at once. The
    // relative path matters, because the folders in it can become part of the identifier.
    [[nodiscard]] std::filesystem::path file(const std::string &relative,
                                             const std::string &content) const {
        folder.write(relative, content);
        return folder.path() / relative;
    }
    [[nodiscard]] std::vector<std::string> storedIds() const {
        std::vector<std::string> ids;
        for (const auto &application : store.applications().value()) {
            ids.push_back(application.bundleIdentifier);
        }
        return ids;
    }

    // Declaration order matters here: the log takes the clock, and the store takes defaults, hub
    // and log, so those must be constructed before it and destroyed after it.
    TemporaryFolder folder;
    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    DisabledApplicationStore store{defaults, hub, log, "en_US"};
    // This is the application's own identity, and an entry that carries it is refused.
    ApplicationExclusion exclusion{{"io.orvane.tavlo", "Tavlo"}};
};

TEST_F(ApplicationExclusionTest, AnEntryBelowAnApplicationsFolderIsNamedByItsDesktopFileId) {
    const auto path = file("share/applications/kde/org.kde.kate.desktop",
                           "[Desktop Entry]\nName=Kate\nExec=kate\n");
    const auto outcome = exclusion.examine({path});
    ASSERT_EQ(outcome.accepted.size(), 1U);
    // The identifier is the path below the applications folder with slashes turned into hyphens
    // and the suffix removed, so kde/org.kde.kate.desktop becomes kde-org.kde.kate.
    EXPECT_EQ(outcome.accepted[0].bundleIdentifier, "kde-org.kde.kate");
    EXPECT_EQ(outcome.accepted[0].displayName, "Kate");
    EXPECT_EQ(outcome.accepted[0].bundlePath, path.string());
    EXPECT_TRUE(outcome.refusals.empty());
}

TEST_F(ApplicationExclusionTest, AnEntryElsewhereIsNamedByItsFileAndFallsBackToItsFileName) {
    const auto path = file("Desktop/org.example.Tool.desktop", "[Desktop Entry]\nExec=tool\n");
    const auto outcome = exclusion.examine({path});
    ASSERT_EQ(outcome.accepted.size(), 1U);
    // Without an applications folder above it, the parent folder stays out of the identifier. The
    // entry has no Name, so the display name comes from the file name too.
    EXPECT_EQ(outcome.accepted[0].bundleIdentifier, "org.example.Tool");
    EXPECT_EQ(outcome.accepted[0].displayName, "org.example.Tool");
}

TEST_F(ApplicationExclusionTest, MixedChoiceAddsTheGoodOnesAndRefusesTheRestInOrder) {
    const auto editor = file("applications/org.gnome.TextEditor.desktop", kEntry);
    const auto self = file("applications/io.orvane.tavlo.desktop", "[Desktop Entry]\nName=Tavlo\n");
    const auto script = file("Tool.sh", "#!/bin/sh\nrm -rf ~\n");
    const auto notAnEntry = file("applications/notes.desktop", "just text\n");
    const auto kate = file("applications/org.kde.kate.desktop", "[Desktop Entry]\nName=Kate\n");

    const auto message =
        exclusion.addApplications({editor, self, script, notAnEntry, kate}, store);
    // Refusals follow the order of choice, are joined by line breaks without one at the end, and
    // do not keep the good entries from being added.
    EXPECT_EQ(message, "Tavlo cannot disable itself.\nTool.sh has no bundle identifier.\n"
                       "notes.desktop has no bundle identifier.");
    // Kate was chosen last but is listed first, so the store does not keep the order of choice.
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"org.kde.kate", "org.gnome.TextEditor"}));
}

TEST_F(ApplicationExclusionTest, RefusesWhatIsNoRegularSmallFile) {
    const auto folderEntry = folder.path() / "applications" / "folder.desktop";
    std::filesystem::create_directories(folderEntry);
    const auto fifo = folder.path() / "applications" / "pipe.desktop";
    // Opening a pipe for reading normally blocks until a writer appears, so a careless read would
    // hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The entry at the front is valid and the padding is a comment line, so only the size, which
    // exceeds the limit by the length of kEntry, can cause the refusal.
    const auto huge = file("applications/huge.desktop",
                           kEntry + std::string(ApplicationExclusion::kMaxEntryBytes, '#'));
    const auto missing = folder.path() / "applications" / "gone.desktop";

    const auto outcome = exclusion.examine({folderEntry, fifo, huge, missing});
    EXPECT_TRUE(outcome.accepted.empty());
    EXPECT_EQ(outcome.refusals,
              (std::vector<std::string>{"folder.desktop has no bundle identifier.",
                                        "pipe.desktop has no bundle identifier.",
                                        "huge.desktop has no bundle identifier.",
                                        "gone.desktop has no bundle identifier."}));
}

TEST_F(ApplicationExclusionTest, ALinkToAnEntryCounts) {
    // The target has another name, another suffix and no applications folder above it, so the
    // expected identifier can come only from the link's own path, while the content is read
    // through the link.
    const auto target = file("elsewhere/target.txt", kEntry);
    const auto link = folder.path() / "applications" / "org.gnome.TextEditor.desktop";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);
    const auto outcome = exclusion.examine({link});
    ASSERT_EQ(outcome.accepted.size(), 1U);
    EXPECT_EQ(outcome.accepted[0].bundleIdentifier, "org.gnome.TextEditor");
}

TEST_F(ApplicationExclusionTest, AnAlreadyExcludedApplicationIsRewrittenWithoutMessage) {
    // The stored record has an outdated name and no path. Adding the same identifier must replace
    // both and leave a single record.
    store.add({"org.gnome.TextEditor", "Old Name", std::nullopt});
    const auto path = file("applications/org.gnome.TextEditor.desktop", kEntry);
    EXPECT_EQ(exclusion.addApplications({path}, store), "");
    ASSERT_EQ(store.applications().value().size(), 1U);
    EXPECT_EQ(store.applications().value()[0].displayName, "Text Editor");
    EXPECT_EQ(store.applications().value()[0].bundlePath, path.string());
}

TEST_F(ApplicationExclusionTest, DropsAreAcceptedOnlyWithADesktopFileAmongThem) {
    EXPECT_TRUE(ApplicationExclusion::mayAccept({"/a/b.txt", "/usr/share/applications/x.desktop"}));
    // The last path ends in "desktop" but lacks the dot, so it has no matching suffix. One desktop
    // file among the paths is enough, as the first check shows.
    EXPECT_FALSE(ApplicationExclusion::mayAccept({"/a/b.txt", "/a/desktop"}));
    EXPECT_FALSE(ApplicationExclusion::mayAccept({}));
}

} // namespace
} // namespace tavlo
