/*
 * Exercises the composition root from construction to quit, with fakes for time, queues, glyph
 * measurement, desktop services and HTTP. A test stores defaults if it needs them, builds a Run on
 * a temporary folder, drains the main queue and the background executor in turn, and then judges
 * the result by the log, the files on disk and what the fakes recorded. Nothing moves until a
 * queue is run or advanced, so the order of those calls decides which start-up work has happened
 * by the time of a check. Two runs in one test share the same folder, which is how a later launch
 * meets what an earlier one left.
 */
#include "app/app_model.h"

#include <algorithm>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "accessibility/focus_tracker.h"
#include "app/input_pipeline.h"
#include "app/onboarding_flow.h"
#include "app/onboarding_windows.h"
#include "app/restart/app_restart_manager.h"
#include "app/usage_analytics_flow.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"
#include "debug_log/debug_log_store.h"
#include "foundation/file_io.h"
#include "foundation/lzfse.h"
#include "foundation/notification_hub.h"
#include "input/command_shortcut_keys.h"
#include "input/keystroke_consumption.h"
#include "input/trigger_session.h"
#include "onboarding/accessibility_settings_opening.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/insertion_history.h"
#include "search/emoji_search_engine.h"
#include "support/fake_desktop_services.h"
#include "support/fake_emoji_glyph_probe.h"
#include "support/fake_http_transport.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/manual_serial_queue.h"

namespace tavlo {

namespace {

using namespace std::chrono_literals;

// Release metadata that the model accepts. Tests copy it and change or add a single entry, so a
// refusal or a changed behaviour can be traced to that entry.
InfoDictionary validInfo() {
    return {{"CFBundleShortVersionString", std::string("1.4.2")},
            {"CFBundleVersion", std::string("42")},
            {"TavloReleaseDisplayLabel", std::string("1.4.2 (42)")},
            {"TavloReleaseChannel", std::string("beta")},
            {"TavloUpdateFeedURL", std::string("https://updates.example.com/beta.xml")},
            {"TavloStableDownloadURL", std::string("https://example.com/download")}};
}

// Owns whatever has to outlive a run: the clock, the queues, the glyph probe and a temporary
// folder holding resources, settings, cache and debug log. The model is not built here, so that a
// test can first put defaults or damaged files in place.
class AppModelTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-model-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, which is why it gets the
        // writable buffer and why root_ is taken from the pattern only afterwards. A fatal failure
        // here keeps the test body from running.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(resources());
        // The catalog data is copied instead of used in place, so that the Dutch language file
        // below can be added without touching the shared test data.
        for (const auto &file :
             std::filesystem::directory_iterator(std::filesystem::path(TAVLO_CATALOG_TEST_DATA))) {
            std::filesystem::copy_file(file.path(), resources() / file.path().filename());
        }
        // Dutch words for the grinning face, to show that a secondary language was activated.
        std::ofstream(resources() / "search-language-nl.lzfse", std::ios::binary)
            << Lzfse::encode(R"({"1F600": ["grijnzend gezicht", ["lachebekje"], ["grijnzend"]]})");
    }
    [[nodiscard]] std::filesystem::path resources() const { return root_ / "resources"; }
    [[nodiscard]] std::filesystem::path defaultsFile() const {
        return root_ / "config" / "defaults.json";
    }
    // Stores values as an earlier run would have left them.
    void storeDefaults(const std::vector<std::pair<std::string, DefaultsValue>> &values) {
        // No queue is handed over, so the values are in the file by the time this returns and a
        // Run built next can load them.
        JsonFileUserDefaults defaults(defaultsFile());
        for (const auto &[key, value] : values) {
            defaults.set(key, value);
        }
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // One run of the program up to a running composition root.
    struct Run {
        // Builds the model at once but does not start it: the start-up work stays posted on the
        // main queue. A refusal by make is kept in the model member, so tests look at has_value()
        // before using it. Without a defaults queue the settings are written as they are set; with
        // a manual one they stay pending until something forces the write.
        Run(AppModelTest &test, InfoDictionary info, SerialQueue *defaultsQueue = nullptr,
            DesktopServices *desktop = nullptr, HttpTransport *transport = nullptr,
            bool isPreviewRun = false)
            : log(test.clock_), store(log, test.clock_, test.logQueue_, test.root_ / "DebugLog"),
              model(AppModel::make({test.clock_,
                                    test.mainQueue_,
                                    hub,
                                    log,
                                    store,
                                    test.background_,
                                    1,
                                    test.probe_,
                                    defaultsQueue,
                                    desktop,
                                    {},
                                    transport,
                                    nullptr,
                                    [this] { ++freeMemoryReleases; }},
                                   {test.defaultsFile(), std::move(info), isPreviewRun,
                                    test.resources(), test.root_ / "cache",
                                    OperatingSystemVersion{12, 0, 0}})) {}
        // Lets the posted start-up work and the measurement it starts run to the end.
        void bootstrap(AppModelTest &test) {
            // Three steps, because the work hops between queues: the main queue runs the start-up,
            // which hands the measurement to the background, and the results come back through the
            // main queue. Work that the last step sends to the background again is still pending
            // on return; tests that need it run both once more.
            test.mainQueue_.runUntilIdle();
            test.background_.runAll();
            test.mainQueue_.runUntilIdle();
        }
        [[nodiscard]] std::vector<std::string> search(std::string_view query) {
            std::vector<std::string> ids;
            // At most ten results, reduced to their ids in the order the engine ranks them.
            for (const auto &result : model.value()->searchEngine().search(query, 10)) {
                ids.push_back(result.emoji.id);
            }
            return ids;
        }
        // Members are initialised in this order, whatever the constructor's list says. The model
        // receives the hub, the log, the store and a lambda that touches this counter, so it comes
        // last: built after them and destroyed before them.
        int freeMemoryReleases = 0;
        NotificationHub hub;
        DebugLog log;
        DebugLogStore store;
        Expected<std::unique_ptr<AppModel>, std::string> model;
    };

    // Names in the order they were logged, which lets tests compare whole start-up sequences or
    // look at the latest event.
    std::vector<std::string> loggedNames(const DebugLog &log) const {
        std::vector<std::string> names;
        for (const auto &event : log.snapshot()) {
            names.push_back(event.name);
        }
        return names;
    }

    // Every text of the catalog counts as drawable except the red heart.
    void drawEverythingButTheHeart(AppModel &model) {
        // Fills the probe that the measurement asks, so it has to be called before the background
        // work runs. The heart is left out to give searches one emoji that exists in the catalog
        // but must not be offered.
        for (const auto &emoji : model.vocabulary().emojis()) {
            if (emoji.id != "emoji_2764") {
                probe_.drawable.insert(emoji.unicode);
            }
        }
    }

    // The clock stands first because the queues below are built on it. They share one time, yet
    // each holds its own work: advancing the main queue does not run what waits on a defaults or
    // log queue.
    ManualClock clock_;
    ManualMainQueue mainQueue_{clock_};
    ManualSerialQueue logQueue_{clock_};
    SteppedExecutor background_;
    FakeEmojiGlyphProbe probe_;
    std::filesystem::path root_;
};

} // namespace

TEST_F(AppModelTest, LogsTheLaunchWithVersionBuildAndChannel) {
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    const auto events = run.log.snapshot();
    ASSERT_FALSE(events.empty());
    // Position zero matters: the launch has to come before whatever loading the catalog or the
    // settings may report.
    EXPECT_EQ(events[0].name, "app.launch");
    EXPECT_EQ(events[0].level, DebugEvent::Level::info);
    EXPECT_EQ(events[0].fields,
              (std::vector<DebugEvent::Field>{{"version", "1.4.2", false, std::nullopt},
                                              {"build", "42", false, std::nullopt},
                                              {"channel", "beta", false, std::nullopt}}));
    EXPECT_TRUE(std::filesystem::exists(root_ / "DebugLog" / "running"));
    // The store flushes every five seconds from here on, on its own queue.
    logQueue_.advance(5s);
    EXPECT_TRUE(std::filesystem::exists(root_ / "DebugLog" / "events.jsonl"));
}

// A regular file where the settings folder belongs: no save can succeed, and the log says so once.
TEST_F(AppModelTest, AFailedDefaultsSaveIsLoggedOnce) {
    std::filesystem::create_directories(root_);
    ASSERT_TRUE(writeFileAtomically(root_ / "config", "not a folder"));
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &defaults = run.model.value()->userDefaults();
    defaults.set("first", true);
    defaults.set("second", true);
    // Collected from the whole log, not just from after the two calls: the launch writes its build
    // number as well, so the single report may already stem from that write.
    std::vector<DebugEvent> failures;
    for (const auto &event : run.log.snapshot()) {
        if (event.name == "data.defaultsSaveFailed") {
            failures.push_back(event);
        }
    }
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].level, DebugEvent::Level::error);
    EXPECT_EQ(failures[0].fields,
              (std::vector<DebugEvent::Field>{{"error", "unwritable", false, std::nullopt}}));
}

TEST_F(AppModelTest, QuitWritesTheDefaultsStillPending) {
    // This queue is not advanced anywhere in the test, so "theme" can reach the file only if the
    // termination itself forces the pending write.
    ManualSerialQueue defaultsQueue(clock_);
    Run run(*this, validInfo(), &defaultsQueue);
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    run.model.value()->userDefaults().set("theme", std::string("dark"));
    // A separate reader of the file, because asking the model's own defaults would show the value
    // in memory and prove nothing about the disk.
    EXPECT_FALSE(JsonFileUserDefaults(defaultsFile()).string("theme")) << "written a moment later";
    bool done = false;
    run.model.value()->prepareForTermination([&done] { done = true; });
    // No queue was run in between, so the callback must have been called inside
    // prepareForTermination, after the write that the next line looks for.
    EXPECT_TRUE(done);
    EXPECT_EQ(JsonFileUserDefaults(defaultsFile()).string("theme"), "dark");
}

TEST_F(AppModelTest, RelaunchWritesTheDefaultsStillPending) {
    ManualSerialQueue defaultsQueue(clock_);
    FakeDesktopServices desktop;
    std::optional<int> exitStatus;
    // Stands in for ending the process. The file is checked inside the hook, since in the program
    // nothing written after this point would count; a check after relaunchApplication() would also
    // pass if the write came too late.
    desktop.services().relaunchHooks.exitProcess = [&](int status) {
        exitStatus = status;
        EXPECT_EQ(JsonFileUserDefaults(defaultsFile()).string("theme"), "dark")
            << "written before the process ends";
    };
    Run run(*this, validInfo(), &defaultsQueue, &desktop.services());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &model = *run.model.value();
    model.userDefaults().set("theme", std::string("dark"));
    ASSERT_FALSE(JsonFileUserDefaults(defaultsFile()).string("theme")) << "written a moment later";
    ASSERT_NE(model.restartManager(), nullptr);
    model.restartManager()->relaunchApplication();
    // An empty optional would mean the hook was not reached, so this proves both that the process
    // end was asked for and that it was asked for with status 0.
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(AppModelTest, InvalidMetadataStopsBeforeTheLogStarts) {
    auto info = validInfo();
    info["TavloReleaseChannel"] = std::string("nightly");
    Run run(*this, info);
    ASSERT_FALSE(run.model.has_value());
    // The inner message names the bad value, the outer one the step that failed; both have to
    // reach the caller, because the log stays empty in this case.
    EXPECT_EQ(run.model.error(), "Invalid release metadata: Invalid release channel: nightly.");
    EXPECT_TRUE(run.log.snapshot().empty());
    // The folder is missing altogether, so a launch refused for its metadata leaves no trace that
    // the next one could take for an unclean exit.
    EXPECT_FALSE(std::filesystem::exists(root_ / "DebugLog"));
}

TEST_F(AppModelTest, RunThatDidNotStopIsReportedAfterTheNextLaunch) {
    {
        // Goes out of scope without prepareForTermination, which is what a crash looks like to the
        // next run on the same folder.
        Run crashed(*this, validInfo());
        ASSERT_TRUE(crashed.model.has_value());
    }
    Run next(*this, validInfo());
    ASSERT_TRUE(next.model.has_value());
    const auto events = next.log.snapshot();
    ASSERT_GE(events.size(), 2u);
    // The new launch is logged first and the report about the previous run second, so the error
    // stands within the run that found it.
    EXPECT_EQ(events[0].name, "app.launch");
    EXPECT_EQ(events[1].name, "app.uncleanExit");
    EXPECT_EQ(events[1].level, DebugEvent::Level::error);
    EXPECT_TRUE(events[1].fields.empty());
}

TEST_F(AppModelTest, DamagedDefaultsAreMovedAsideLoggedAndReplacedByDefaults) {
    std::filesystem::create_directories(root_ / "config");
    // The first pair is complete and the text breaks off after it. The check for
    // "triggerCharacter" below shows that such a file is given up as a whole instead of being used
    // up to the damage.
    std::ofstream(root_ / "config" / "defaults.json") << "{\"triggerCharacter\": \":\", broken";
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value());
    EXPECT_FALSE(run.model.value()->userDefaults().value("triggerCharacter").has_value());
    const auto names = loggedNames(run.log);
    ASSERT_GE(names.size(), 2u);
    // Only the first two names are compared; the catalog events that follow are the business of
    // another test.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2),
              (std::vector<std::string>{"app.launch", "data.defaultsUnreadable"}));
    const auto event = run.log.snapshot()[1];
    EXPECT_EQ(event.level, DebugEvent::Level::warning);
    ASSERT_EQ(event.fields.size(), 2u);
    EXPECT_EQ(event.fields[0].value, "unparsable");
    // The second field holds just a file name, and the file lies beside the settings it was moved
    // away from, so a person reading the log can find it.
    const auto keptAs = root_ / "config" / event.fields[1].value;
    ASSERT_TRUE(std::filesystem::exists(keptAs)) << keptAs;
    // The launch's own first write (the build number) starts a fresh file and leaves the damaged
    // one alone.
    EXPECT_TRUE(std::filesystem::exists(root_ / "config" / "defaults.json"));
    EXPECT_TRUE(std::filesystem::exists(keptAs));
    // Read back from disk: the text "42" of CFBundleVersion arrives as the integer 42, which shows
    // that the fresh file is valid and in use.
    EXPECT_EQ(JsonFileUserDefaults(root_ / "config" / "defaults.json")
                  .integer("UpdateService.lastLaunchedBuild"),
              42);
}

// A file that cannot be read at all would otherwise be replaced by the first save.
TEST_F(AppModelTest, UnreadableDefaultsAreMovedAsideToo) {
    // A directory at the path of the settings file is something that exists but cannot be read as
    // a file, whatever rights the test runs with.
    std::filesystem::create_directories(root_ / "config" / "defaults.json");
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value());
    const auto event = run.log.snapshot()[1];
    EXPECT_EQ(event.name, "data.defaultsUnreadable");
    ASSERT_EQ(event.fields.size(), 2u);
    EXPECT_EQ(event.fields[0].value, "unreadable");
    // Moved as it is, still a directory, under the name that the log gives.
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "config" / event.fields[1].value));
    run.model.value()->userDefaults().set("theme", std::string("dark"));
    // With the obstacle out of the way the path is free again, and the next save can create an
    // ordinary file there.
    EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "config" / "defaults.json"));
}

TEST_F(AppModelTest, LoadsTheCatalogAfterTheLaunchAndMeasuresOnlyOnceStarted) {
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &model = *run.model.value();
    const auto emojiCount = std::to_string(model.vocabulary().emojis().size());
    // Exact equality, so it also shows that the measurement has logged nothing yet and that the
    // settings loaded without a complaint.
    EXPECT_EQ(loggedNames(run.log),
              (std::vector<std::string>{"app.launch", "data.popularityLoaded",
                                        "data.emojibaseLoaded", "data.keywordsLoaded"}));
    // Index 2 is "data.emojibaseLoaded" in the list above; its first field is the number of emojis
    // as text.
    EXPECT_EQ(run.log.snapshot()[2].fields[0].value, emojiCount);
    EXPECT_EQ(model.catalog().allEmojis().value().size(), model.vocabulary().emojis().size());
    // Construction lays nothing out; the measurement starts with the posted start-up work.
    EXPECT_FALSE(model.hasBootstrapped());
    EXPECT_TRUE(probe_.probed().empty());
    // Done after the probe was found unused and before the queue runs, since the measurement reads
    // this set once it starts.
    drawEverythingButTheHeart(model);

    mainQueue_.runUntilIdle();
    EXPECT_TRUE(model.hasBootstrapped());
    EXPECT_EQ(model.catalog().preparation().value(), EmojiCatalog::Preparation::running);
    // The measurement has started but its background part has not run, so this is the only time
    // that passes between start and end: 1500 ms, logged as "1.500" seconds.
    mainQueue_.advance(1500ms);
    background_.runAll();
    mainQueue_.runUntilIdle();
    EXPECT_EQ(model.catalog().preparation().value(), EmojiCatalog::Preparation::finished);
    const auto prepared = run.log.snapshot().back();
    EXPECT_EQ(prepared.name, "data.emojiAvailabilityPrepared");
    EXPECT_EQ(prepared.level, DebugEvent::Level::info);
    EXPECT_EQ(prepared.fields,
              (std::vector<DebugEvent::Field>{{"duration", "1.500", false, std::nullopt}}));
    EXPECT_TRUE(std::filesystem::exists(root_ / "cache" / "emoji-availability.json"));

    // A second start-up pass measures nothing again.
    const auto layouts = probe_.probed().size();
    // Called directly, past the posted start-up. The number of probed texts must stay as it was,
    // and the last log entry must still be the one of the first measurement.
    model.bootstrap();
    background_.runAll();
    mainQueue_.runUntilIdle();
    EXPECT_EQ(probe_.probed().size(), layouts);
    EXPECT_EQ(loggedNames(run.log).back(), "data.emojiAvailabilityPrepared");
}

TEST_F(AppModelTest, SearchFollowsTheMeasurementAndTheStoredPersonalLists) {
    // One emoji in each list, so that the searches below can tell the effect of the favourites
    // from that of the hidden ones.
    storeDefaults({{"favoriteEmojiIDs", std::vector<std::string>{"emoji_1f44b"}},
                   {"hiddenEmojiIDs", std::vector<std::string>{"emoji_1f431"}}});
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    // Searched before the probe knows any drawable text and before the measurement ran.
    auto &model = *run.model.value();
    // Until measured, nothing counts as drawable.
    EXPECT_TRUE(run.search("grinning").empty());
    drawEverythingButTheHeart(model);
    run.bootstrap(*this);

    EXPECT_EQ(run.search("grinning"), std::vector<std::string>{"emoji_1f600"});
    // An empty query lists the favourites, here the one that was stored.
    EXPECT_EQ(run.search(""), std::vector<std::string>{"emoji_1f44b"});
    EXPECT_TRUE(run.search("cat").empty()) << "hidden";
    EXPECT_TRUE(run.search("heart").empty()) << "not drawable";
    EXPECT_EQ(model.favoriteEmojiStore().favorites().value().size(), 1u);
    // A change of the hidden list reaches the next search.
    model.hiddenEmojiStore().unhide({"emoji_1f431"});
    EXPECT_EQ(run.search("cat"), std::vector<std::string>{"emoji_1f431"});
}

TEST_F(AppModelTest, HandsBackFreeMemoryOnceTheStartUpWorkIsDone) {
    // A secondary language is enabled to lengthen the start-up work by a further background round,
    // the typo catalogue built from its words.
    storeDefaults(
        {{"searchLanguagesEnabled", true}, {"searchLanguages", std::vector<std::string>{"nl"}}});
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    drawEverythingButTheHeart(*run.model.value());
    mainQueue_.runUntilIdle();
    // Measured and the language built; the typo catalogue for that language not yet.
    background_.runAll();
    mainQueue_.runUntilIdle();
    // The first round has ended, yet work is still outstanding. Handing memory back now would be
    // too early, because the next round uses memory again.
    EXPECT_EQ(run.freeMemoryReleases, 0);
    background_.runAll();
    mainQueue_.runUntilIdle();
    // Exactly one release after the second round. A higher count would mean that it follows single
    // pieces of work instead of the end of them all.
    EXPECT_EQ(run.freeMemoryReleases, 1);
    EXPECT_FALSE(run.search("lachebekje").empty());
}

namespace {

// One row of stored language settings with the languages expected to be active. An empty optional
// leaves the key out of the file, which is a different case from storing false or an empty list.
struct SearchLanguagesCase {
    std::string_view name;
    std::optional<bool> enabled;
    std::optional<std::vector<std::string>> codes;
    std::vector<std::string> active;
};
// GoogleTest finds this by argument lookup and prints the row's name in its messages; without it a
// failed row would be shown as raw bytes.
void PrintTo(const SearchLanguagesCase &row, std::ostream *out) { *out << row.name; }

class AppModelSearchLanguagesTest : public AppModelTest,
                                    public testing::WithParamInterface<SearchLanguagesCase> {};

} // namespace

TEST_P(AppModelSearchLanguagesTest, ActivatesTheStoredLanguagesAtStart) {
    const auto &row = GetParam();
    std::vector<std::pair<std::string, DefaultsValue>> values;
    // Tests whether the optional holds a value, not the value itself, so a stored false is written
    // to the file as well.
    if (row.enabled) {
        values.emplace_back("searchLanguagesEnabled", *row.enabled);
    }
    if (row.codes) {
        values.emplace_back("searchLanguages", *row.codes);
    }
    storeDefaults(values);
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &model = *run.model.value();
    drawEverythingButTheHeart(model);
    run.bootstrap(*this);
    // The language build runs on the background executor too.
    background_.runAll();
    mainQueue_.runUntilIdle();

    EXPECT_EQ(model.vocabulary().activeLanguageCodes(), row.active);
    // Start-up work done, the free memory it left is handed back, once.
    EXPECT_EQ(run.freeMemoryReleases, 1);
    const auto names = loggedNames(run.log);
    const auto activated = std::find(names.begin(), names.end(), "data.languagesActive");
    // The event appears exactly when a language became active; an empty list is not logged as an
    // activation.
    EXPECT_EQ(activated != names.end(), !row.active.empty());
    // The Dutch word comes from the file that SetUp writes, so it finds something only if the
    // words really reached the search, not just the list of codes.
    EXPECT_EQ(run.search("lachebekje").empty(), row.active.empty());
}

// The first row shrinks xx, nl, nl to a single nl: the unknown code is dropped and the repeated
// one counts once. The other rows end without a language, each for a different reason. The lambda
// turns the row's name into a test name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppModelSearchLanguagesTest,
    testing::Values(
        SearchLanguagesCase{"enabledUnknownAndRepeatedCodesDropped", true,
                            std::vector<std::string>{"xx", "nl", "nl"},
                            std::vector<std::string>{"nl"}},
        SearchLanguagesCase{"disabledLoadsNothing", false, std::vector<std::string>{"nl"}, {}},
        SearchLanguagesCase{
            "absentSwitchCountsAsOff", std::nullopt, std::vector<std::string>{"nl"}, {}},
        SearchLanguagesCase{"enabledWithoutKnownCodes", true, std::vector<std::string>{"xx"}, {}},
        SearchLanguagesCase{"enabledWithoutList", true, std::nullopt, {}}),
    [](const auto &row) { return std::string(row.param.name); });

// At quit the model goes while the background threads may still be preparing the typo catalogue
// and the English base forms; that work ends afterwards without reaching into the model.
TEST_F(AppModelTest, BackgroundWorkStillRunningAtQuitTouchesNothingOfTheGoneModel) {
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    // Without work left in the executor the rest of the test would prove nothing, so this stops
    // it.
    ASSERT_GT(background_.pendingCount(), 0u);
    // Destroys the model alone; the hub, the log and the store of the run live on, as do the
    // queues of the fixture.
    run.model.value().reset();
    // The count shows that the work really ran after the model was gone and was not just
    // discarded. The main queue then runs whatever that work sent back.
    EXPECT_GT(background_.runAll(), 0u);
    mainQueue_.runUntilIdle();
}

TEST_F(AppModelTest, PreparationForTerminationFinishesAtOnce) {
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value());
    bool done = false;
    run.model.value()->prepareForTermination([&] { done = true; });
    // Checked without running a queue, so the callback has to come from within the call even when
    // nothing is pending.
    EXPECT_TRUE(done);
}

} // namespace tavlo

namespace tavlo {
namespace {

// One row of stored onboarding state and system trust, with the expected start-up. A completed
// version of 0 means that nothing is stored, as on a first run; waitsForTrust says whether the
// model keeps an observer for the permission.
struct StartUpCase {
    std::string_view name;
    std::int64_t completedVersion;
    bool trusted;
    bool trackerStarts;
    bool waitsForTrust;
    std::vector<std::string> windows; // asked for, in order
};

class AppModelStartUpTest : public AppModelTest, public testing::WithParamInterface<StartUpCase> {};

// These runs attach no real windows, so a request for one ends up in the log as
// "app.windowUnavailable" with the window's name in the first field. The log thereby serves as the
// list of requests, in order.
std::vector<std::string> windowsAskedFor(const DebugLog &log) {
    std::vector<std::string> windows;
    for (const auto &event : log.snapshot()) {
        if (event.name == "app.windowUnavailable") {
            windows.push_back(event.fields.front().value);
        }
    }
    return windows;
}

TEST_P(AppModelStartUpTest, StartsKeystrokeMonitoringAsOnboardingAndTrustDecide) {
    const auto &row = GetParam();
    if (row.completedVersion > 0) {
        storeDefaults({{"onboardingCompletedVersion", row.completedVersion}});
    }
    FakeDesktopServices desktop;
    desktop.checker.trusted = row.trusted;
    // The trust answer is set before this line because the model already asks for it while it is
    // being built.
    Run run(*this, validInfo(), nullptr, &desktop.services());
    auto &model = *run.model.value();
    ASSERT_NE(model.tracker(), nullptr);
    EXPECT_FALSE(model.tracker()->hasStarted()) << "nothing starts before the bootstrap";
    run.bootstrap(*this);
    EXPECT_EQ(model.tracker()->hasStarted(), row.trackerStarts);
    EXPECT_EQ(model.onboardingAccessibilityObserverID().has_value(), row.waitsForTrust);
    EXPECT_EQ(windowsAskedFor(run.log), row.windows);
}

// Trust decides on a first run: without it the tracker waits and an observer is kept. Once
// onboarding is done the tracker starts in either case, and a missing permission leads to the
// settings window instead of a wait.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppModelStartUpTest,
    testing::Values(StartUpCase{"firstRunWithoutPermission", 0, false, false, true, {"onboarding"}},
                    StartUpCase{"firstRunWithPermission", 0, true, true, false, {"onboarding"}},
                    StartUpCase{"setUpWithPermission", 1, true, true, false, {}},
                    StartUpCase{"setUpPermissionRevoked", 1, false, true, false, {"settings"}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AppModelTest, PermissionGrantedDuringFirstRunStartsTheTrackerOnce) {
    FakeDesktopServices desktop;
    Run run(*this, validInfo(), nullptr, &desktop.services());
    auto &model = *run.model.value();
    run.bootstrap(*this);
    ASSERT_FALSE(model.tracker()->hasStarted());
    // The observer's identity is kept so that the next check can tell "still the same observer"
    // from "removed and registered anew".
    const auto waiting = *model.onboardingAccessibilityObserverID();

    // A poll without trust must neither end the wait nor start the tracker. The report takes
    // effect through the main queue, hence the run after it.
    desktop.poller.report(false);
    mainQueue_.runUntilIdle();
    EXPECT_EQ(model.onboardingAccessibilityObserverID(), waiting) << "false keeps waiting";

    desktop.poller.report(true);
    mainQueue_.runUntilIdle();
    EXPECT_TRUE(model.tracker()->hasStarted());
    EXPECT_FALSE(model.onboardingAccessibilityObserverID().has_value());
    // The first request comes from the start-up, the second from the permission being granted,
    // which brings the onboarding window up again.
    EXPECT_EQ(windowsAskedFor(run.log), (std::vector<std::string>{"onboarding", "onboarding"}));
    // The keyboard hook starts with the tracker.
    EXPECT_EQ(desktop.hosts.size(), 1u);

    // Trust goes and comes back. An observer left over from the first run would ask for the
    // onboarding window a third time here.
    desktop.poller.report(false);
    mainQueue_.runUntilIdle();
    desktop.poller.report(true);
    mainQueue_.runUntilIdle();
    EXPECT_EQ(windowsAskedFor(run.log).size(), 2u) << "the waiting observer is gone";
}

// Trust lost for a moment stops the keyboard hook; the first poll that finds every condition met
// again starts a hook, whatever a check made at that instant would answer.
TEST_F(AppModelTest, TheHookStartsAgainOnTheFirstTrustedPoll) {
    // With onboarding done and trust given, the start-up alone gets the hook running, which is the
    // state that the loop below takes away and restores.
    storeDefaults({{"onboardingCompletedVersion", std::int64_t{1}}});
    FakeDesktopServices desktop;
    desktop.checker.trusted = true;
    Run run(*this, validInfo(), nullptr, &desktop.services());
    run.bootstrap(*this);
    ASSERT_FALSE(desktop.hosts.empty());
    ASSERT_TRUE(desktop.hosts.back()->running);
    // Each condition that can fail is tried on its own, because the return of the hook must not
    // depend on which of them was lost. The trace names the condition in a failure message.
    for (const auto check : {TrustCheck::busConnection, TrustCheck::accessibilityEnabled,
                             TrustCheck::registry, TrustCheck::inputExtensions}) {
        SCOPED_TRACE(std::string(trustCheckName(check)));
        desktop.poller.report(TrustAnswer{false, check});
        mainQueue_.runUntilIdle();
        // back() is the latest host, whether a restart reuses the old one or adds another.
        EXPECT_FALSE(desktop.hosts.back()->running);
        // The checker, asked directly now, would still say no: only the poll's answer counts.
        desktop.checker.trusted = false;
        desktop.poller.report(true);
        mainQueue_.runUntilIdle();
        EXPECT_TRUE(desktop.hosts.back()->running);
        // Put back so that the next round starts from the same state as the first: the hook
        // running and the checker agreeing.
        desktop.checker.trusted = true;
    }
}

// The accessibility adapter asks the key ledger when a grab of ours last held a key back, to tell an
// application's report of that grab from a real focus move; once the model is gone it hears of none.
TEST_F(AppModelTest, TheAccessibilityAdapterHearsWhenAGrabLastHeldAKey) {
    // Declared outside the inner scope so that the callbacks stored in it outlive the model that
    // installed them.
    FakeDesktopServices desktop;
    {
        Run run(*this, validInfo(), nullptr, &desktop.services());
        run.bootstrap(*this);
        ASSERT_TRUE(desktop.accessibility.sinceOwnKeyGrab);
        // No grab has held a key back so far, so there is no time to report.
        EXPECT_EQ(desktop.accessibility.sinceOwnKeyGrab(), std::nullopt);
        ASSERT_TRUE(desktop.accessibility.keyboardFocusWindow);
    }
    // The callback is still set and can still be called after the model's end. It must then answer
    // with nothing instead of reaching for the key ledger that went with the model.
    ASSERT_TRUE(desktop.accessibility.sinceOwnKeyGrab);
    EXPECT_EQ(desktop.accessibility.sinceOwnKeyGrab(), std::nullopt);
}

TEST_F(AppModelTest, TrustAtStartIsLoggedBeforeTheBootstrap) {
    FakeDesktopServices desktop;
    desktop.checker.trusted = true;
    Run run(*this, validInfo(), nullptr, &desktop.services());
    // Stays false if the event is missing altogether, so both a missing entry and a wrong value
    // fail the test.
    bool logged = false;
    for (const auto &event : run.log.snapshot()) {
        if (event.name == "permissions.accessibility") {
            logged = event.fields.front().value == "true";
        }
    }
    EXPECT_TRUE(logged);
    // Shows that the entry above was written during construction, not by the start-up work, which
    // is still waiting on the main queue.
    EXPECT_FALSE(run.model.value()->hasBootstrapped());
}

TEST_F(AppModelTest, InsertionRecorderKeepsHistoryAndPostsTheSelection) {
    FakeDesktopServices desktop;
    Run run(*this, validInfo(), nullptr, &desktop.services());
    auto &model = *run.model.value();
    std::vector<std::string> selected;
    const auto connection = run.hub.emojiPickerDidSelect.connect(
        [&](const Emoji &emoji) { selected.push_back(emoji.id); });
    const auto &emojis = model.vocabulary().emojis();
    ASSERT_GE(emojis.size(), 2u);
    ASSERT_TRUE(desktop.didInsert);
    // Plays the part of the inserter reporting a finished insertion, with the application that
    // received it. The second identifier is our own.
    desktop.didInsert(emojis[0], std::string("org.gnome.TextEditor"));
    desktop.didInsert(emojis[1], std::string("io.orvane.tavlo"));
    EXPECT_EQ(selected, (std::vector<std::string>{emojis[0].id, emojis[1].id}));
    // Two insertions, but one counted application. The selection signal and the emoji counts below
    // still cover both, so leaving out our own window affects nothing but the count by
    // application.
    EXPECT_EQ(model.insertionHistory().appCounts(std::nullopt),
              (std::map<std::string, std::int64_t>{{"org.gnome.TextEditor", 1}}))
        << "an insertion into our own window counts without an application";
    EXPECT_EQ(model.insertionHistory().emojiCounts(std::nullopt).size(), 2u);
}

TEST_F(AppModelTest, PickerSearchesTheEngineAndItsCallbacksReachTheSession) {
    FakeDesktopServices desktop;
    Run run(*this, validInfo(), nullptr, &desktop.services());
    ASSERT_NE(desktop.popover, nullptr);
    ASSERT_TRUE(desktop.search);
    EXPECT_EQ(desktop.search("grinning", 5).size(),
              run.model.value()->searchEngine().search("grinning", 5).size());
    // Both callbacks are in place right after construction; the start-up work has not run in this
    // test.
    EXPECT_TRUE(desktop.popover->onInsertionStarted);
    EXPECT_TRUE(desktop.popover->onSessionEndRequested);
}

TEST_F(AppModelTest, LayoutChangeHeardByTheHookMovesTheShortcutKeysAndTheTypingKeyboard) {
    storeDefaults({{"onboardingCompletedVersion", std::int64_t{1}}});
    FakeDesktopServices desktop;
    desktop.checker.trusted = true;
    Run run(*this, validInfo(), nullptr, &desktop.services());
    auto &model = *run.model.value();
    run.bootstrap(*this);
    ASSERT_EQ(desktop.layoutChanges.size(), 1u) << "the hook starts with the tracker";
    // Taken once and loaded twice: the same shared snapshot has to show the new key later, because
    // its holder does not ask for another one.
    const auto snapshot = model.inputPipeline()->triggerSession().consumptionSnapshot();
    EXPECT_EQ(snapshot->load().shortcutKeyCodes.copy, CommandShortcutKeyCodes::kDefaultCopy);
    // A baseline, because the start may already have read the keyboard; only the one further read
    // caused by the change is of interest.
    const auto reads = desktop.typingKeyboardReads;

    // A layout where "c" sits on another key.
    desktop.layouts.current = CommandKeyCharacters{{{60, "c"}, {59, ","}}};
    desktop.layoutChanges.front()(); // on the hook's thread, in the program
    // The callback only passes the news on; the key codes and the typing keyboard change when the
    // main queue runs.
    mainQueue_.runUntilIdle();
    // In the new layout "c" sits on key 60, so the copy shortcut has to move there from its
    // default.
    EXPECT_EQ(snapshot->load().shortcutKeyCodes.copy, 60);
    EXPECT_EQ(desktop.typingKeyboardReads, reads + 1);
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// Has the form of a UUID, which the model demands before it sets analytics up; the row
// "idNotAUuid" below shows the opposite.
constexpr std::string_view kAnalyticsAppID = "8C1A3E2F-4B5D-4E6F-9A0B-1C2D3E4F5A6B";

InfoDictionary infoWithAnalytics() {
    auto info = validInfo();
    info["TavloTelemetryDeckAppID"] = std::string(kAnalyticsAppID);
    return info;
}

// The signals of one sent batch, as the service reads them.
std::vector<OrderedJson> sentSignals(const HttpRequest &request) {
    const auto body = parseOrderedJson(request.body);
    if (!body || !body->is_array()) {
        // ADD_FAILURE records the failure and carries on, since the fatal assertions of GoogleTest
        // cannot be used in a function that returns a value. The empty list then makes the
        // caller's own checks fail in a controlled way.
        ADD_FAILURE() << "not a JSON array: " << request.body;
        return {};
    }
    return std::vector<OrderedJson>(body->begin(), body->end());
}
std::vector<std::string> sentTypes(const HttpRequest &request) {
    std::vector<std::string> types;
    for (const auto &signal : sentSignals(request)) {
        // A signal without a type yields an empty text and keeps its place, so positions here
        // match those of the batch.
        types.push_back(signal.value("type", ""));
    }
    return types;
}
bool contains(const std::vector<std::string> &names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One row with the three conditions for analytics and whether they should exist. An empty appID
// leaves the entry out of the metadata, as in a build without analytics.
struct AnalyticsPresenceCase {
    std::string_view name;
    std::optional<std::string> appID;
    bool hasTransport;
    bool isPreviewRun;
    bool runs;
};
void PrintTo(const AnalyticsPresenceCase &row, std::ostream *out) { *out << row.name; }

class AppModelAnalyticsPresenceTest : public AppModelTest,
                                      public testing::WithParamInterface<AnalyticsPresenceCase> {};

TEST_P(AppModelAnalyticsPresenceTest, RunsOnlyWithAValidAppIDATransportAndOutsideAPreview) {
    const auto &row = GetParam();
    auto info = validInfo();
    if (row.appID) {
        info["TavloTelemetryDeckAppID"] = *row.appID;
    }
    FakeHttpTransport transport;
    Run run(*this, info, nullptr, nullptr, row.hasTransport ? &transport : nullptr,
            row.isPreviewRun);
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &analytics = run.model.value()->usageAnalytics();
    // The flow object is there in each row; what may be missing is the analytics inside it.
    EXPECT_EQ(analytics.analytics() != nullptr, row.runs);
    // Every call is safe either way.
    analytics.recordInsertion(false);
    analytics.flushNow();
    mainQueue_.advance(5s);
    // Consent is not stored in any row, so even the row with working analytics must send nothing
    // in the five seconds that normally bring a batch out.
    EXPECT_EQ(transport.requestCount(), 0u);
}

// The first row meets the conditions; the others each break a single one, with a missing and a
// malformed identifier as separate rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppModelAnalyticsPresenceTest,
    testing::Values(
        AnalyticsPresenceCase{"validID", std::string(kAnalyticsAppID), true, false, true},
        AnalyticsPresenceCase{"noID", std::nullopt, true, false, false},
        AnalyticsPresenceCase{"idNotAUuid", std::string("my-app"), true, false, false},
        AnalyticsPresenceCase{"noTransport", std::string(kAnalyticsAppID), false, false, false},
        AnalyticsPresenceCase{"previewRun", std::string(kAnalyticsAppID), true, true, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AppModelTest, NewInstallationWithConsentSendsTheFirstRunThenTheFirstInsertion) {
    // No onboarding key is stored, which is what makes this a new installation; compare the rows
    // that add one and then send no first run.
    storeDefaults({{"telemetryConsent.usageAnalytics", true},
                   {"favoriteEmojiIDs", std::vector<std::string>{"emoji_1f44b"}}});
    FakeDesktopServices desktop;
    desktop.launchAtLogin.currentStatus = LaunchAtLoginRegistrationStatus::enabled;
    FakeHttpTransport transport;
    Run run(*this, infoWithAnalytics(), nullptr, &desktop.services(), &transport);
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &model = *run.model.value();
    ASSERT_NE(model.usageAnalytics().analytics(), nullptr);
    EXPECT_FALSE(model.usageAnalytics().analytics()->isRunning()) << "starts with the bootstrap";
    run.bootstrap(*this);
    ASSERT_TRUE(model.usageAnalytics().analytics()->isRunning());

    // Signals are gathered for five seconds before a batch leaves, so the first run is not sent by
    // the start-up itself.
    mainQueue_.advance(5s);
    ASSERT_EQ(transport.requestCount(), 1u);
    EXPECT_EQ(transport.request(0).url, "https://nom.telemetrydeck.com/v2/");
    EXPECT_EQ(sentTypes(transport.request(0)), std::vector<std::string>{"App.firstRun"});
    // Ends the first request with success, so that the second batch holds just what was recorded
    // later.
    transport.respond(0, 200);

    // One insertion into our own window counts for nothing; the next one, into another
    // application, is the first.
    const auto &emoji = model.vocabulary().emojis().front();
    desktop.didInsert(emoji, std::string("io.orvane.tavlo"));
    // Asked of the state and not of the transport, since a milestone marked too early would
    // silently use up the real first insertion.
    EXPECT_FALSE(model.usageAnalytics().analytics()->state().milestones.contains(
        UsageEvent::firstInsertion));
    desktop.didInsert(emoji, std::string("org.gnome.TextEditor"));
    mainQueue_.advance(5s);
    ASSERT_EQ(transport.requestCount(), 2u);
    const auto types = sentTypes(transport.request(1));
    EXPECT_EQ(types.front(), "Usage.firstInsertion");
    ASSERT_TRUE(contains(types, "Configuration.daily")) << "the day's snapshot";
    for (const auto &signal : sentSignals(transport.request(1))) {
        // The values follow from the set-up: one stored favourite gives "1", no excluded
        // application gives "0", the login state comes from the fake, and the system version is
        // the 12.0.0 that Run passes in.
        if (signal.value("type", "") == "Configuration.daily") {
            const auto &payload = signal["payload"];
            EXPECT_EQ(payload.value("Tavlo.favoritesCountBucket", ""), "1");
            EXPECT_EQ(payload.value("Tavlo.excludedAppsCountBucket", ""), "0");
            EXPECT_EQ(payload.value("Tavlo.launchAtLoginState", ""), "enabled");
            EXPECT_EQ(payload.value("TelemetryDeck.Device.systemVersion", ""), "12.0.0");
        }
    }
}

// Defaults as an installation in use before would have left them, with consent refused or absent.
struct ConsentOffCase {
    std::string_view name;
    std::vector<std::pair<std::string, DefaultsValue>> stored;
};
void PrintTo(const ConsentOffCase &row, std::ostream *out) { *out << row.name; }

class AppModelAnalyticsConsentOffTest : public AppModelTest,
                                        public testing::WithParamInterface<ConsentOffCase> {};

// An installation in use before: without consent, insertions and the quit send nothing.
TEST_P(AppModelAnalyticsConsentOffTest, SendsNothingForAnInstallationInUseBefore) {
    storeDefaults(GetParam().stored);
    FakeDesktopServices desktop;
    FakeHttpTransport transport;
    Run run(*this, infoWithAnalytics(), nullptr, &desktop.services(), &transport);
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &model = *run.model.value();
    run.bootstrap(*this);
    ASSERT_TRUE(model.usageAnalytics().analytics()->isRunning());
    desktop.didInsert(model.vocabulary().emojis().front(), std::string("org.gnome.TextEditor"));
    // Far beyond the five seconds of a batch, so a send that was merely delayed would show up.
    mainQueue_.advance(2h);
    bool done = false;
    model.prepareForTermination([&done] { done = true; });
    // The send at quit starts from the main queue, as the quit test further down shows, so the
    // queue has to run before an absent request means anything.
    mainQueue_.runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(transport.requestCount(), 0u);
    EXPECT_TRUE(
        model.usageAnalytics().analytics()->state().milestones.contains(UsageEvent::firstInsertion))
        << "the milestone is marked, so it is never sent later";
}

// The rows reach "in use before" in two ways, by a completed onboarding or by a step stored
// halfway through it, and "no consent" in two ways, by a stored false or by no entry.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppModelAnalyticsConsentOffTest,
    testing::Values(ConsentOffCase{"consentWithdrawn",
                                   {{"telemetryConsent.usageAnalytics", false},
                                    {"onboardingCompletedVersion", std::int64_t{1}}}},
                    ConsentOffCase{"consentNeverGiven",
                                   {{"onboardingCompletedVersion", std::int64_t{1}}}},
                    ConsentOffCase{"onboardingStepStored",
                                   {{"telemetryConsent.usageAnalytics", false},
                                    {"onboardingStep", std::string("privacy")}}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AppModelTest, QuitStoresTheDayAndStartsASendWithoutWaitingForIt) {
    storeDefaults({{"telemetryConsent.usageAnalytics", true},
                   {"onboardingCompletedVersion", std::int64_t{1}}});
    FakeDesktopServices desktop;
    FakeHttpTransport transport;
    // Holds the settings back, so that the state found in the file later can have come only from
    // the quit.
    ManualSerialQueue defaultsQueue(clock_);
    Run run(*this, infoWithAnalytics(), &defaultsQueue, &desktop.services(), &transport);
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &model = *run.model.value();
    run.bootstrap(*this);
    desktop.didInsert(model.vocabulary().emojis().front(), std::string("org.gnome.TextEditor"));
    // The first-insertion milestone goes out after five seconds, with the day so far.
    mainQueue_.advance(5s);
    ASSERT_EQ(transport.requestCount(), 1u);
    // Completes the first send; without an answer it would still be under way when the quit starts
    // its own.
    transport.respond(0, 200);
    // A later insertion opens a new day bucket, which only the quit sends.
    desktop.didInsert(model.vocabulary().emojis().front(), std::string("org.gnome.TextEditor"));

    bool done = false;
    model.prepareForTermination([&done] { done = true; });
    EXPECT_TRUE(done) << "the quit does not wait for the send";
    // Still the first request: the quit has only queued its send, which starts once the main queue
    // runs again.
    EXPECT_EQ(transport.requestCount(), 1u);
    const auto key = model.usageAnalytics().analytics()->storageKey();
    // Read from the file with a separate object, before the queue runs. If the process ended right
    // here, the day's counts would still be there for the next launch.
    const auto stored = JsonFileUserDefaults(defaultsFile()).dataText(key);
    ASSERT_TRUE(stored.has_value()) << "the state reached the file before the quit";
    EXPECT_NE(stored->find("Usage.daily"), std::string::npos) << *stored;

    // Lets the queued send start. It is not answered, and nothing in the quit depends on an
    // answer.
    mainQueue_.runUntilIdle();
    ASSERT_EQ(transport.requestCount(), 2u);
    EXPECT_TRUE(contains(sentTypes(transport.request(1)), "Usage.daily"));
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// The program's windows for the reopen answer: the onboarding window and one other window that
// may be in front.
class ReopenWindows final : public OnboardingWindows, public AccessibilitySettingsOpening {
public:
    void showOnboarding() override {
        // Becomes visible as a real window would, so a later question about it gets a matching
        // answer; presentOnboarding() only brings forward what is already up and changes no state.
        onboardingVisible = true;
        actions.emplace_back("show onboarding");
    }
    void presentOnboarding() override { actions.emplace_back("bring onboarding forward"); }
    [[nodiscard]] bool isOnboardingVisible() const override { return onboardingVisible; }
    // The class plays both parts, so it can hand itself out and no second fake has to be kept
    // alive.
    [[nodiscard]] AccessibilitySettingsOpening &accessibilitySettings() override { return *this; }
    [[nodiscard]] std::unique_ptr<AccessibilityPermissionGuidePresenting>
    makeGuidePanel(AccessibilityPermissionGuideModel &, std::function<void()>) override {
        // No guide panel: the reopen answer does not need one.
        return nullptr;
    }
    bool enableAssistiveTechnologies() override { return false; }
    bool openSettings() override { return false; }
    [[nodiscard]] bool isSettingsRunning() const override { return false; }

    bool onboardingVisible = false;
    std::vector<std::string> actions;
};

// One row of what is open at a second launch and the single action expected. A completed version
// of 0 stands for a set-up still in progress and is not stored.
struct ReopenCase {
    std::string_view name;
    std::int64_t completedVersion;
    bool onboardingVisible;
    bool otherWindowInFront; // settings or feedback, perhaps behind other applications
    std::vector<std::string> actions;
};

class AppModelReopenTest : public AppModelTest, public testing::WithParamInterface<ReopenCase> {};

TEST_P(AppModelReopenTest, SecondLaunchBringsTheRightWindowForward) {
    const auto &row = GetParam();
    if (row.completedVersion > 0) {
        storeDefaults({{"onboardingCompletedVersion", row.completedVersion}});
    }
    Run run(*this, validInfo());
    auto &model = *run.model.value();
    ReopenWindows windows;
    windows.onboardingVisible = row.onboardingVisible;
    // The windows object is declared after the run and so dies before it. That is why the flow is
    // given it here and told to let go of it at the end of the test.
    model.onboardingFlow().setWindows(&windows);
    model.setSettingsPresenter([&windows] { windows.actions.emplace_back("open settings"); });
    model.setFrontWindowProvider([&windows, &row]() -> std::function<void()> {
        // The onboarding window counts as a front window too when it is up.
        if (!row.otherWindowInFront && !windows.onboardingVisible) {
            // An empty function is the provider's way of saying that no window is in front.
            return {};
        }
        return [&windows] { windows.actions.emplace_back("bring front window forward"); };
    });

    // Stands for the signal of a second launch. The answer is expected within the call, so the
    // actions are checked without running a queue.
    run.hub.applicationReopenRequested.notify();
    EXPECT_EQ(windows.actions, row.actions);
    model.onboardingFlow().setWindows(nullptr);
}

// The order of precedence the rows spell out: a visible onboarding window wins even over another
// open window, then comes the other window, and with nothing open the choice is onboarding while
// setting up and settings afterwards.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppModelReopenTest,
    testing::Values(
        ReopenCase{"settingUpNothingOpen", 0, false, false, {"show onboarding"}},
        ReopenCase{"settingUpOnboardingBehindOthers", 0, true, false, {"bring onboarding forward"}},
        ReopenCase{"settingUpOnboardingAndFeedback", 0, true, true, {"bring onboarding forward"}},
        ReopenCase{"settingUpOnlyFeedbackOpen", 0, false, true, {"bring front window forward"}},
        ReopenCase{"readyNothingOpen", 1, false, false, {"open settings"}},
        ReopenCase{"readySettingsBehindOthers", 1, false, true, {"bring front window forward"}},
        ReopenCase{"readyOnboardingReopened", 1, true, false, {"bring onboarding forward"}}),
    [](const auto &row) { return std::string(row.param.name); });

// The desktop entries are read on the worker, never on the calling (GUI) thread, and only until the
// onboarding is done.
TEST(OnboardingRecommendedApplications, LooksForInstalledApplicationsOffTheMainThreadUntilDone) {
    InMemoryUserDefaults defaults;
    ManualClock clock;
    ManualMainQueue mainQueue{clock};
    SteppedExecutor worker;
    int scans = 0;
    const auto installed = [&scans] {
        ++scans;
        return std::vector<DisabledApplication>{{"code", "Visual Studio Code", std::nullopt}};
    };
    std::vector<std::vector<DisabledApplication>> delivered;
    const auto deliver = [&delivered](std::vector<DisabledApplication> found) {
        delivered.push_back(std::move(found));
    };

    // An empty optional means "not known yet": the scan is waiting on the worker and the list will
    // come through deliver.
    EXPECT_EQ(lookUpRecommendedApplications(defaults, worker, mainQueue, installed, deliver),
              std::nullopt);
    EXPECT_EQ(scans, 0);
    // One task was posted; running it performs the scan but does not deliver, because the result
    // still has to cross to the main queue.
    ASSERT_EQ(worker.runAll(), 1U);
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(delivered.empty()); // the answer goes through the main queue
    mainQueue.runUntilIdle();
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(delivered.front().size(), 1U);

    defaults.set(OnboardingState::kCompletedVersionKey, std::int64_t{1});
    const auto done =
        lookUpRecommendedApplications(defaults, worker, mainQueue, installed, deliver);
    // With onboarding completed the answer is present at once and empty. That differs from the
    // empty optional above, after which a caller would go on waiting for a delivery.
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->empty());
    // Nothing was posted and the scan count stays at 1, so a finished onboarding costs no further
    // reading of desktop entries.
    EXPECT_EQ(worker.pendingCount(), 0U);
    EXPECT_EQ(scans, 1);
}

TEST_F(AppModelTest, TheOnboardingPlansItsApplicationsStepWhenTheLookupArrives) {
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    auto &state = run.model.value()->onboardingFlow().state();
    // True straight after construction: the lookup is already under way before the start-up work
    // runs.
    EXPECT_TRUE(state.isLookingUpRecommendedApplications().value());
    run.bootstrap(*this);
    // The run of both queues completes the lookup and delivers its list, after which the flow can
    // plan the step, whether or not applications were found.
    EXPECT_FALSE(state.isLookingUpRecommendedApplications().value());
}

} // namespace
} // namespace tavlo
