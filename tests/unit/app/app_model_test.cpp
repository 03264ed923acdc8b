#include "app/app_model.h"

#include <fstream>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/debug_log.h"
#include "app/debug_log_store.h"
#include "foundation/notification_hub.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {

namespace {

using namespace std::chrono_literals;

InfoDictionary validInfo() {
    return {{"CFBundleShortVersionString", std::string("1.4.2")},
            {"CFBundleVersion", std::string("42")},
            {"TavloReleaseDisplayLabel", std::string("1.4.2 (42)")},
            {"TavloReleaseChannel", std::string("beta")},
            {"TavloUpdateFeedURL", std::string("https://updates.example.com/beta.xml")},
            {"TavloStableDownloadURL", std::string("https://example.com/download")}};
}

class AppModelTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-model-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // One run of the program up to a running composition root.
    struct Run {
        Run(AppModelTest &test, InfoDictionary info)
            : log(test.clock_),
              store(log, test.clock_, test.mainQueue_, test.executor_, test.root_ / "DebugLog"),
              model(AppModel::make(
                  {test.clock_, test.mainQueue_, hub, log, store},
                  {test.root_ / "config" / "defaults.json", std::move(info), false})) {}
        NotificationHub hub;
        DebugLog log;
        DebugLogStore store;
        Expected<std::unique_ptr<AppModel>, std::string> model;
    };

    std::vector<std::string> loggedNames(const DebugLog &log) const {
        std::vector<std::string> names;
        for (const auto &event : log.snapshot()) {
            names.push_back(event.name);
        }
        return names;
    }

    ManualClock clock_;
    ManualMainQueue mainQueue_{clock_};
    InlineExecutor executor_;
    std::filesystem::path root_;
};

} // namespace

TEST_F(AppModelTest, LogsTheLaunchWithVersionBuildAndChannel) {
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value()) << run.model.error();
    const auto events = run.log.snapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "app.launch");
    EXPECT_EQ(events[0].level, DebugEvent::Level::info);
    EXPECT_EQ(events[0].fields,
              (std::vector<DebugEvent::Field>{{"version", "1.4.2", false, std::nullopt},
                                              {"build", "42", false, std::nullopt},
                                              {"channel", "beta", false, std::nullopt}}));
    EXPECT_TRUE(std::filesystem::exists(root_ / "DebugLog" / "running"));
    // The store flushes every five seconds from here on.
    mainQueue_.advance(5s);
    EXPECT_TRUE(std::filesystem::exists(root_ / "DebugLog" / "events.jsonl"));
}

TEST_F(AppModelTest, InvalidMetadataStopsBeforeTheLogStarts) {
    auto info = validInfo();
    info["TavloReleaseChannel"] = std::string("nightly");
    Run run(*this, info);
    ASSERT_FALSE(run.model.has_value());
    EXPECT_EQ(run.model.error(), "Invalid release metadata: Invalid release channel: nightly.");
    EXPECT_TRUE(run.log.snapshot().empty());
    EXPECT_FALSE(std::filesystem::exists(root_ / "DebugLog"));
}

TEST_F(AppModelTest, RunThatDidNotStopIsReportedAfterTheNextLaunch) {
    {
        Run crashed(*this, validInfo());
        ASSERT_TRUE(crashed.model.has_value());
    }
    Run next(*this, validInfo());
    ASSERT_TRUE(next.model.has_value());
    const auto events = next.log.snapshot();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].name, "app.launch");
    EXPECT_EQ(events.back().name, "app.uncleanExit");
    EXPECT_EQ(events.back().level, DebugEvent::Level::error);
    EXPECT_TRUE(events.back().fields.empty());
}

TEST_F(AppModelTest, DamagedDefaultsAreMovedAsideLoggedAndReplacedByDefaults) {
    std::filesystem::create_directories(root_ / "config");
    std::ofstream(root_ / "config" / "defaults.json") << "{\"triggerCharacter\": \":\", broken";
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value());
    EXPECT_FALSE(run.model.value()->userDefaults().value("triggerCharacter").has_value());
    EXPECT_EQ(loggedNames(run.log),
              (std::vector<std::string>{"app.launch", "data.defaultsUnreadable"}));
    const auto event = run.log.snapshot().back();
    EXPECT_EQ(event.level, DebugEvent::Level::warning);
    ASSERT_EQ(event.fields.size(), 2u);
    EXPECT_EQ(event.fields[0].value, "unparsable");
    const auto keptAs = root_ / "config" / event.fields[1].value;
    ASSERT_TRUE(std::filesystem::exists(keptAs)) << keptAs;
    EXPECT_FALSE(std::filesystem::exists(root_ / "config" / "defaults.json"));
    // The next write starts a fresh file and leaves the damaged one alone.
    run.model.value()->userDefaults().set("triggerCharacter", std::string(";"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "config" / "defaults.json"));
    EXPECT_TRUE(std::filesystem::exists(keptAs));
}

// A file that cannot be read at all would otherwise be replaced by the first save.
TEST_F(AppModelTest, UnreadableDefaultsAreMovedAsideToo) {
    std::filesystem::create_directories(root_ / "config" / "defaults.json");
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value());
    const auto event = run.log.snapshot().back();
    EXPECT_EQ(event.name, "data.defaultsUnreadable");
    ASSERT_EQ(event.fields.size(), 2u);
    EXPECT_EQ(event.fields[0].value, "unreadable");
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "config" / event.fields[1].value));
    run.model.value()->userDefaults().set("theme", std::string("dark"));
    EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "config" / "defaults.json"));
}

TEST_F(AppModelTest, PreparationForTerminationFinishesAtOnce) {
    Run run(*this, validInfo());
    ASSERT_TRUE(run.model.has_value());
    bool done = false;
    run.model.value()->prepareForTermination([&] { done = true; });
    EXPECT_TRUE(done);
}

} // namespace tavlo
