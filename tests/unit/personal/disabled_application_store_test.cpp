/*
 * Checks the store of applications in which the user has turned the program off. The tests add and
 * remove entries over in-memory defaults, then compare the observable list, the saved JSON and the
 * analytics actions posted to the hub. The bundle identifier decides whether two entries are the
 * same, while the display name decides the order. Reports count real changes to the list, so
 * replacing an entry is saved but not reported.
 */
#include "personal/disabled_application_store.h"

#include <gtest/gtest.h>

#include "foundation/json.h"
#include "foundation/user_defaults.h"
#include "personal/stored_value_backup.h"
#include "support/manual_clock.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo {
namespace {

using testing_personal::eventsNamed;
using testing_personal::Reported;
using testing_personal::ReportedActions;

constexpr auto kExclusions = AnalyticsCustomization::appExclusions;

// Leaving out the path means it is not known, which is how the store tells such entries from those
// with a saved path.
DisabledApplication app(std::string id, std::string name,
                        std::optional<std::string> path = std::nullopt) {
    return {std::move(id), std::move(name), std::move(path)};
}

class DisabledApplicationStoreTest : public testing::Test {
protected:
    std::unique_ptr<DisabledApplicationStore> makeStore() {
        // The fixed locale keeps the name order the same on machines with other language settings.
        return std::make_unique<DisabledApplicationStore>(defaults, hub, log, "en_US");
    }
    // Keeps the order of the list, so a comparison checks sorting as well as content.
    static std::vector<std::string> idsOf(const DisabledApplicationStore &store) {
        std::vector<std::string> ids;
        for (const auto &application : store.applications().value()) {
            ids.push_back(application.bundleIdentifier);
        }
        return ids;
    }

    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    // Records from the moment the fixture is built. Tests clear it after their own preparation, so
    // that the comparison covers just the step under test.
    ReportedActions reported{hub};
};

// Alpha and alpha differ in case alone, which counts as a tie, so the identifier puts
// org.alpha.one first. Byte order would instead put the accented name last, after gamma.
TEST_F(DisabledApplicationStoreTest, ListsByLocalizedNameThenIdentifier) {
    auto store = makeStore();
    store->add(app("org.gamma", "gamma"));
    store->add(app("org.beta", "Beta"));
    store->add(app("org.zeta", "\u00C9diteur")); // accented capital sorts with E, not after z
    store->add(app("org.alpha.two", "alpha"));
    store->add(app("org.alpha.one", "Alpha"));
    EXPECT_EQ(idsOf(*store), (std::vector<std::string>{"org.alpha.one", "org.alpha.two", "org.beta",
                                                       "org.zeta", "org.gamma"}));
}

// The third add has a known identifier, so the entry takes the new name and path and the list
// stays at two. Three adds give two reports, one for each new identifier.
TEST_F(DisabledApplicationStoreTest, AddingAListedIdentifierReplacesItSilently) {
    auto store = makeStore();
    store->add(app("org.gnome.TextEditor", "Text Editor"));
    store->add(app("org.kde.kate", "Kate"));
    store->add(app("org.gnome.TextEditor", "Editor",
                   "/usr/share/applications/org.gnome.TextEditor.desktop"));
    EXPECT_EQ(store->applications().value(),
              (std::vector<DisabledApplication>{
                  app("org.gnome.TextEditor", "Editor",
                      "/usr/share/applications/org.gnome.TextEditor.desktop"),
                  app("org.kde.kate", "Kate")}));
    EXPECT_EQ(
        reported.all,
        (std::vector<Reported>{{kExclusions, AnalyticsChange::add, AnalyticsSource::settings, 1},
                               {kExclusions, AnalyticsChange::add, AnalyticsSource::settings, 1}}));
}

// Unlike alias keys, identifiers keep their case: Kate with a capital is a different application.
TEST_F(DisabledApplicationStoreTest, IdentifiersCompareExactly) {
    auto store = makeStore();
    store->add(app("org.kde.kate", "Kate"));
    EXPECT_TRUE(store->isDisabled("org.kde.kate"));
    EXPECT_FALSE(store->isDisabled("org.kde.Kate"));
}

TEST_F(DisabledApplicationStoreTest, AddingSeveralCountsOnlyTheNewOnes) {
    auto store = makeStore();
    // An empty list is not an edit: nothing is saved and nothing is reported.
    store->add({}, AnalyticsSource::onboarding);
    EXPECT_FALSE(defaults.value(DisabledApplicationStore::kStorageKey));
    EXPECT_TRUE(reported.all.empty());

    store->add(app("org.kde.kate", "Kate"));
    reported.all.clear();
    // Kate is already listed, so the report counts 1 although two applications are passed.
    store->add({app("org.kde.kate", "Kate"), app("org.gimp.GIMP", "GIMP")},
               AnalyticsSource::onboarding);
    EXPECT_EQ(idsOf(*store), (std::vector<std::string>{"org.gimp.GIMP", "org.kde.kate"}));
    EXPECT_EQ(reported.all, (std::vector<Reported>{{kExclusions, AnalyticsChange::add,
                                                    AnalyticsSource::onboarding, 1}}));
}

// Within one call the last entry for an identifier wins, so the name ends as Kate Editor. It still
// counts as one addition, and one element is saved.
TEST_F(DisabledApplicationStoreTest, AnApplicationGivenTwiceIsListedOnce) {
    auto store = makeStore();
    store->add({app("org.kde.kate", "Kate"), app("org.kde.kate", "Kate Editor")},
               AnalyticsSource::onboarding);
    EXPECT_EQ(store->applications().value(),
              std::vector<DisabledApplication>{app("org.kde.kate", "Kate Editor")});
    EXPECT_EQ(reported.all, (std::vector<Reported>{{kExclusions, AnalyticsChange::add,
                                                    AnalyticsSource::onboarding, 1}}));
    const auto stored = parseJson(*defaults.dataText(DisabledApplicationStore::kStorageKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1U);
}

TEST_F(DisabledApplicationStoreTest, RemovingRewritesAndReportsWhatWasRemoved) {
    auto store = makeStore();
    store->add({app("a", "A"), app("b", "B"), app("c", "C")}, AnalyticsSource::onboarding);
    reported.all.clear();
    // Removes the saved value so that its return shows that a write took place.
    defaults.remove(DisabledApplicationStore::kStorageKey);

    // Differs from adding an empty list, which does not write. Code that waits for changes in the
    // defaults can see a write here even though the list is the same.
    store->remove({});
    EXPECT_TRUE(defaults.value(DisabledApplicationStore::kStorageKey)); // rewritten unchanged
    EXPECT_TRUE(reported.all.empty());

    // The unknown identifier is ignored, so the count is 2 and not 3.
    store->remove({"a", "c", "unknown"});
    EXPECT_EQ(idsOf(*store), std::vector<std::string>{"b"});
    EXPECT_EQ(reported.all, (std::vector<Reported>{{kExclusions, AnalyticsChange::remove,
                                                    AnalyticsSource::settings, 2}}));
}

// Entries saved without a path load as having none, and they are written back without the
// bundlePath key rather than with a null. The texts are compared as parsed JSON, so spacing does
// not matter.
TEST_F(DisabledApplicationStoreTest, StoresPathsOnlyWhenKnown) {
    defaults.setDataText(DisabledApplicationStore::kStorageKey,
                         R"([{"bundleIdentifier":"org.kde.kate","displayName":"Kate"}])");
    auto store = makeStore();
    EXPECT_EQ(store->applications().value(),
              std::vector<DisabledApplication>{app("org.kde.kate", "Kate")});
    store->add(app("org.gimp.GIMP", "GIMP", "/usr/bin/gimp"));
    EXPECT_EQ(
        *parseJson(*defaults.dataText(DisabledApplicationStore::kStorageKey)),
        Json::parse(
            R"([{"bundleIdentifier":"org.gimp.GIMP","displayName":"GIMP","bundlePath":"/usr/bin/gimp"},)"
            R"({"bundleIdentifier":"org.kde.kate","displayName":"Kate"}])"));
}

// Damage is judged by field. GIMP has no displayName and is dropped, while Inkscape's path is a
// number, so the path alone is lost and the entry stays. One event is logged for the load.
TEST_F(DisabledApplicationStoreTest, ADamagedElementLeavesTheOtherExclusions) {
    const std::string original =
        R"([{"bundleIdentifier":"org.kde.kate","displayName":"Kate"},)"
        R"({"bundleIdentifier":"org.gimp.GIMP"},)"
        R"({"bundleIdentifier":"org.inkscape","displayName":"Inkscape","bundlePath":7}])";
    defaults.setDataText(DisabledApplicationStore::kStorageKey, original);
    auto store = makeStore();
    EXPECT_EQ(store->applications().value(),
              (std::vector<DisabledApplication>{app("org.inkscape", "Inkscape"),
                                                app("org.kde.kate", "Kate")}));
    EXPECT_EQ(eventsNamed(log, "data.exclusionsLoadFailed").size(), 1U);

    // The removal rewrites the stored list, after which the text as it was loaded must be found
    // under the backup key.
    store->remove({"org.kde.kate"});
    EXPECT_EQ(
        defaults.dataText(StoredValueBackup::backupKey(DisabledApplicationStore::kStorageKey)),
        original);
}

// On load the first of two equal identifiers wins, the opposite of a repeat inside one add.
TEST_F(DisabledApplicationStoreTest, AStoredRepeatLoadsOnce) {
    defaults.setDataText(DisabledApplicationStore::kStorageKey,
                         R"([{"bundleIdentifier":"org.kde.kate","displayName":"Kate"},)"
                         R"({"bundleIdentifier":"org.kde.kate","displayName":"Kate 2"}])");
    auto store = makeStore();
    EXPECT_EQ(store->applications().value(),
              std::vector<DisabledApplication>{app("org.kde.kate", "Kate")});
    store->remove({"org.kde.kate"});
    // A second copy kept out of sight would leave the application disabled after its removal.
    EXPECT_FALSE(store->isDisabled("org.kde.kate"));
}

} // namespace
} // namespace tavlo
