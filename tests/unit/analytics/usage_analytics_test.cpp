// Construction, the stored state, identity and consent of the usage-analytics engine.
#include "personal/stored_value_backup.h"
#include "unit/analytics/usage_analytics_fixture.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using UsageAnalyticsTest = UsageAnalyticsFixture;

// `std::nullopt` is an ID that is not configured and an empty string one that is configured
// without content. Both must prevent an engine.
struct AppIDCase {
    std::string_view name;
    std::optional<std::string> appID;
};
class UsageAnalyticsAppIDTest : public UsageAnalyticsFixture,
                                public testing::WithParamInterface<AppIDCase> {};
// Calls `make` directly, because `makeEngine` expects an engine to come back. An unusable app ID
// gives null before any state is stored, so a build without one leaves no trace in the defaults.
TEST_P(UsageAnalyticsAppIDTest, NoEngineWithoutAUuidAppID) {
    TelemetryConsentStore store(defaults);
    auto given = release();
    given.telemetryDeckAppID = GetParam().appID;
    EXPECT_EQ(UsageAnalytics::make({defaults, clock, queue, hub, store, transport, log},
                                   {given, {12, 0, 0}, true}),
              nullptr);
    EXPECT_TRUE(defaults.observeAll([](const std::string &) {}).connected());
    EXPECT_FALSE(defaults.value(kStorageKey).has_value()) << "nothing is written";
}
// `tooShort` has the right groups and hyphens, but its last group holds 11 digits instead of 12,
// so a check of the general shape alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsageAnalyticsAppIDTest,
    testing::Values(AppIDCase{"absent", std::nullopt}, AppIDCase{"empty", std::string()},
                    AppIDCase{"notAUuid", std::string("my-app")},
                    AppIDCase{"tooShort", std::string("3F2504E0-4F89-11D3-9A0C-0305E82C330")}),
    [](const auto &row) { return std::string(row.param.name); });

// The ID is lowered before it goes into the storage key, so a change of letter case in the
// configuration does not lose the stored state. The mode ends the key, which keeps the state of
// test runs apart from production.
TEST_F(UsageAnalyticsTest, AnUpperCaseAppIDIsKeptLowerCaseAndTheKeyNamesTheMode) {
    auto &engine = makeEngine();
    EXPECT_EQ(engine.appID(), kLowerAppID);
    EXPECT_EQ(engine.storageKey(), kStorageKey);

    auto testMode = release();
    testMode.telemetryDeckTestMode = true;
    EXPECT_EQ(makeEngine(true, true, testMode).storageKey(),
              "usageAnalytics.state.v1.3f2504e0-4f89-11d3-9a0c-0305e82c3301.test");
}

// Zero parts are written out too, so a system without a minor version reads "15.0.0" and not "15".
TEST_F(UsageAnalyticsTest, TheSystemVersionIsThreeNumbers) {
    EXPECT_EQ(makeEngine(true, true, std::nullopt, {15, 0, 0}).systemVersion(), "15.0.0");
    EXPECT_EQ(makeEngine(true, true, std::nullopt, {24, 4, 1}).systemVersion(), "24.4.1");
}

// The new installation ID is 36 characters long, a UUID's 32 digits and 4 hyphens. It exists in
// memory alone until the first change is stored, so an engine that is made and dropped before that
// leaves no identity behind.
TEST_F(UsageAnalyticsTest, NoStoredStateGivesAFreshStateAndWritesNothingUntilSomethingChanges) {
    auto &engine = makeEngine(true);
    EXPECT_FALSE(engine.state().hasStarted);
    EXPECT_EQ(engine.state().installationID.size(), 36u);
    EXPECT_TRUE(engine.state().pending.empty());
    EXPECT_FALSE(defaults.value(kStorageKey).has_value());
    EXPECT_FALSE(engine.hasFlushTimer()) << "construction starts nothing";
}

// The purge is written even when there was nothing to remove. `hasStarted` stays false in it, so a
// later `start` still counts as the first.
TEST_F(UsageAnalyticsTest, ConstructionWithConsentOffPurgesAndWritesAtOnce) {
    makeEngine(false);
    const auto stored = storedState();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["hasStarted"], false);
    EXPECT_FALSE(transport.requestCount());
}

// The second engine must come up with a state equal to the first one's, including the queue, the
// day and the viewed panes. `before` has to be a copy, because `makeEngine` destroys the engine
// that `first` refers to.
TEST_F(UsageAnalyticsTest, TheStateIsStoredAsDataAndReadBackWhole) {
    storeKnownInstallation();
    auto &first = startEngine();
    post(UsageAnalyticsAction::Settings{AnalyticsPane::search});
    first.recordInsertion();
    const auto before = first.state();
    ASSERT_TRUE(std::holds_alternative<DefaultsData>(*defaults.value(kStorageKey)));
    const auto stored = storedState();
    ASSERT_TRUE(stored);
    // Dates are seconds since 2001-01-01 UTC: 2026-01-01 is 788,918,400 s after it, plus 5 s.
    EXPECT_EQ((*stored)["promptDue"], 788918405.0);
    EXPECT_EQ((*stored)["viewedPanes"], Json::parse(R"(["search"])"));

    auto &second = makeEngine();
    EXPECT_EQ(second.state(), before);
    EXPECT_EQ(second.state().installationID, kInstallationID);
}

// Absent optional keys are a normal state, not damage. The missing backup shows that the text was
// decoded and not set aside.
TEST_F(UsageAnalyticsTest, AStateWithoutTheOptionalKeysDecodes) {
    storeKnownInstallation();
    auto &engine = makeEngine();
    EXPECT_EQ(engine.state().installationID, kInstallationID);
    EXPECT_FALSE(engine.state().daily);
    EXPECT_FALSE(engine.state().routine);
    EXPECT_FALSE(defaults.value(StoredValueBackup::backupKey(kStorageKey)));
}

// `store` puts the damaged value in place before an engine exists, as decoding happens during
// construction.
struct UnreadableCase {
    std::string_view name;
    std::function<void(UserDefaults &)> store;
};
class UsageAnalyticsUnreadableTest : public UsageAnalyticsFixture,
                                     public testing::WithParamInterface<UnreadableCase> {};
// Decoding is all or nothing: the known installation ID in some rows, or the milestone in
// `missingHasStarted`, must not survive into the fresh state. Construction with consent on does
// not write, so the unreadable value stays under its own key until the first change. That write
// first preserves the old value under the backup key and then replaces it, so the user's data is
// not lost to a decoding error.
TEST_P(UsageAnalyticsUnreadableTest, StartsFreshButKeepsTheBytesUnderTheBackupKey) {
    GetParam().store(defaults);
    const auto original = defaults.value(kStorageKey);
    auto &engine = makeEngine(true);

    EXPECT_NE(engine.state().installationID, kInstallationID);
    EXPECT_TRUE(engine.state().milestones.empty());
    EXPECT_TRUE(engine.state().pending.empty());
    const auto events = log.snapshot();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "data.analyticsStateUnreadable");

    engine.start(false, false); // the first write
    EXPECT_EQ(defaults.value(StoredValueBackup::backupKey(kStorageKey)), original);
    EXPECT_NE(defaults.value(kStorageKey), original);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, UsageAnalyticsUnreadableTest,
    testing::Values(
        UnreadableCase{
            "malformedJson",
            [](UserDefaults &d) { d.setDataText(UsageAnalyticsFixture::kStorageKey, "{\"inst"); }},
        UnreadableCase{
            "notData",
            [](UserDefaults &d) { d.set(UsageAnalyticsFixture::kStorageKey, std::string("{}")); }},
        UnreadableCase{"missingHasStarted",
                       [](UserDefaults &d) {
                           // `hasStarted` is required, unlike `daily` and `routine`. Guessing it
                           // as false could report a first run for an installation that has long
                           // been in use.
                           d.setDataText(
                               UsageAnalyticsFixture::kStorageKey,
                               R"({"installationID":"00000000-0000-4000-8000-000000000000",)"
                               R"("milestones":["Usage.firstInsertion"],"pending":[]})");
                       }},
        UnreadableCase{"dateBeyondTheClock",
                       [](UserDefaults &d) {
                           // A finite number and valid JSON, but far beyond any date. It must be
                           // refused before conversion, as casting a floating-point value that
                           // does not fit an integer type is undefined.
                           d.setDataText(
                               UsageAnalyticsFixture::kStorageKey,
                               R"({"installationID":"00000000-0000-4000-8000-000000000000",)"
                               R"("hasStarted":true,"milestones":[],"pending":[],)"
                               R"("promptDue":1e300})");
                       }},
        // Inside ±3,000 years, but beyond what the clock's nanoseconds hold.
        UnreadableCase{"dateBeyondTheNanosecondClock",
                       [](UserDefaults &d) {
                           // 8e10 s is about 2,500 years. In nanoseconds that is 8e19, while a
                           // signed 64-bit count ends near 9.2e18, or about 292 years.
                           d.setDataText(
                               UsageAnalyticsFixture::kStorageKey,
                               R"({"installationID":"00000000-0000-4000-8000-000000000000",)"
                               R"("hasStarted":true,"milestones":[],"pending":[],)"
                               R"("promptDue":8e10})");
                       }},
        UnreadableCase{"unknownSignalType",
                       [](UserDefaults &d) {
                           // The rest of this state is well formed. One pending signal of an
                           // unknown type makes the whole state unreadable; it is not skipped on
                           // its own.
                           d.setDataText(
                               UsageAnalyticsFixture::kStorageKey,
                               R"({"installationID":"00000000-0000-4000-8000-000000000000",)"
                               R"("hasStarted":true,"milestones":[],"pending":[{"id":)"
                               R"("11111111-1111-4111-8111-111111111111","signal":{"appID":"a",)"
                               R"("clientUser":"b","type":"App.secondRun","isTestMode":false,)"
                               R"("payload":{"Tavlo.version":"1","Tavlo.build":1,)"
                               R"("Tavlo.channel":"debug"}}}]})");
                       }}),
    [](const auto &row) { return std::string(row.param.name); });

// The stored bucket matches the fixture's day, version, build, channel and system, so the next
// insertion adds to it instead of rolling it. Both counters start at the largest 64-bit value,
// where one more would overflow, which is undefined for signed integers. `pickerMetrics` is stored
// as a flat list of alternating names and counts, not as an object.
TEST_F(UsageAnalyticsTest, StoredCountersStopAtTheLargestCountInsteadOfOverflowing) {
    defaults.setDataText(kStorageKey,
                         R"({"installationID":"00000000-0000-4000-8000-000000000000",)"
                         R"("hasStarted":true,"milestones":["Usage.firstInsertion"],"pending":[],)"
                         R"("daily":{"day":"2026-01-01","version":"2.1","build":345,)"
                         R"("channel":"release","systemVersion":"12.0.0",)"
                         R"("insertions":9223372036854775807,"pickerOpens":0,)"
                         R"("pickerMetrics":["closed",9223372036854775807]}})");
    auto &engine = startEngine(true, false);
    engine.recordInsertion();
    post(UsageAnalyticsAction::PickerOpened{"S"});
    post(UsageAnalyticsAction::PickerClosed{"S", AnalyticsPickerEnd::other});
    EXPECT_EQ(engine.state().daily->insertions, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(engine.state().daily->pickerMetrics->at(AnalyticsPickerMetric::closed),
              std::numeric_limits<std::int64_t>::max());
}

// Consent is off, so construction purges the state, yet the installation ID survives and the
// client user stays the same. The first run is queued with the hash and the lower-case app ID
// already in it.
TEST_F(UsageAnalyticsTest, TheClientUserHashesTheInstallationAndTheAppID) {
    storeKnownInstallation();
    auto &engine = startEngine(false);
    EXPECT_EQ(engine.clientUser(), kClientUser);
    ASSERT_EQ(engine.state().pending.size(), 1u);
    EXPECT_EQ(engine.state().pending[0].signal.clientUser, kClientUser);
    EXPECT_EQ(engine.state().pending[0].signal.appID, kLowerAppID);
}

// Fills each part of the state first, so that an empty one afterwards is the work of the
// withdrawal. The milestone marks stay, or a first insertion could be reported twice, and so does
// the back-off, so that switching consent off and on does not get round the server's delay.
TEST_F(UsageAnalyticsTest, WithdrawalKeepsOnlyFirstRunAndTheViewedPanes) {
    auto &engine = startEngine(true, false);
    post(UsageAnalyticsAction::PickerOpened{"S"});
    post(UsageAnalyticsAction::Settings{AnalyticsPane::about});
    engine.recordInsertion();
    engine.flush(); // moves the routine signals and the day into `pending`
    // Posted after the flush, so it stays in the routine list while the earlier signals sit in
    // `pending`.
    post(UsageAnalyticsAction::Customization{AnalyticsCustomization::favorites,
                                             AnalyticsChange::add, AnalyticsSource::settings, 1});
    transport.respondToLast(500); // leaves everything queued, with a back-off
    clock.advance(1h);
    // The flush moved the day out, so this opens a new bucket for the withdrawal to clear.
    engine.recordInsertion();
    ASSERT_FALSE(routineTypes().empty());
    const auto retryAfter = engine.state().retryAfter;

    consent->setUsageAnalyticsEnabled(false);

    const auto &s = engine.state();
    EXPECT_EQ(pendingTypes(), std::vector<std::string>{"App.firstRun"});
    EXPECT_FALSE(s.routine);
    EXPECT_FALSE(s.daily);
    EXPECT_FALSE(s.routineDue);
    EXPECT_FALSE(s.lastActiveDay);
    EXPECT_FALSE(s.lastConfigurationDay);
    EXPECT_EQ(s.viewedPanes, std::set<AnalyticsPane>{AnalyticsPane::about});
    EXPECT_EQ(s.retryAfter, retryAfter);
    EXPECT_TRUE(s.milestones.contains(UsageEvent::firstInsertion));
    EXPECT_TRUE(engine.sessions().empty());
    EXPECT_EQ(storedState()->at("pending").size(), 1u) << "the purge is stored";
}

// Here the first run has been accepted already, so the purge leaves an empty queue. The date set
// by the milestone must go with it, or the engine would wake with nothing to send.
TEST_F(UsageAnalyticsTest, WithdrawalClearsThePromptDateWhenNothingWaits) {
    auto &engineRef = startEngine(true, false);
    ASSERT_EQ(pendingTypes(), std::vector<std::string>{"App.firstRun"});
    engineRef.flush();
    transport.respondToLast(200);
    ASSERT_TRUE(engineRef.state().pending.empty());
    EXPECT_FALSE(engineRef.state().promptDue);

    engineRef.recordInsertion();
    ASSERT_EQ(pendingTypes(), std::vector<std::string>{"Usage.firstInsertion"});
    consent->setUsageAnalyticsEnabled(false);
    EXPECT_TRUE(engineRef.state().pending.empty());
    EXPECT_FALSE(engineRef.state().promptDue) << "nothing left to send";
}

// Withdrawal during a request does three things: it cancels the request, purges the queue and
// raises the generation, by which an answer to an older request can be told apart. The first run
// was part of the cancelled batch but survives the purge, so it needs a new date and goes out
// again alone.
TEST_F(UsageAnalyticsTest, AnAnswerAfterAWithdrawalChangesNothing) {
    auto &engine = startEngine(true);
    engine.recordInsertion();
    queue.advance(5s);
    ASSERT_EQ(transport.requestCount(), 1u);
    EXPECT_EQ(sentTypes(0),
              (std::vector<std::string>{"App.firstRun", "Usage.firstInsertion", "Usage.daily"}));
    ASSERT_TRUE(engine.isSending());
    const auto generation = engine.generation();

    // Now it is 6 s after the start, so the new date is 6 + 5 = 11 s. The queue steps below stop
    // at 10 s, where nothing is sent yet, and then reach 11 s.
    clock.advance(1s);
    consent->setUsageAnalyticsEnabled(false);

    EXPECT_EQ(engine.state().promptDue, at(11s))
        << "the first run waiting without a date gets one 5 s ahead";
    EXPECT_EQ(engine.generation(), generation + 1);
    EXPECT_FALSE(engine.isSending());
    EXPECT_TRUE(transport.isCancelled(0));
    transport.answerDespiteCancel(0, 200);
    EXPECT_EQ(pendingTypes(), std::vector<std::string>{"App.firstRun"})
        << "the surviving first run is sent again";
    EXPECT_EQ(engine.failures(), 0);
    queue.advance(4s);
    EXPECT_EQ(transport.requestCount(), 1u);
    queue.advance(1s);
    EXPECT_EQ(transport.requestCount(), 2u);
    EXPECT_EQ(sentTypes(1), std::vector<std::string>{"App.firstRun"});
}

// A sender whose answers the test gives, also after a cancellation, to play a late answer.
class ScriptedSender final : public UsageAnalyticsSending {
public:
    struct Delivery final : UsageAnalyticsSending::Delivery {
        // Does nothing, so the stored completion can still be called after the engine has
        // cancelled.
        void cancel() override {}
    };
    [[nodiscard]] std::unique_ptr<UsageAnalyticsSending::Delivery>
    send(std::vector<TelemetryDeckSignal> signals, Completion completion) override {
        // A batch and its completion share an index, so `completions[0]` answers `batches[0]`.
        batches.push_back(std::move(signals));
        completions.push_back(std::move(completion));
        return std::make_unique<Delivery>();
    }
    std::vector<std::vector<TelemetryDeckSignal>> batches;
    std::vector<Completion> completions;
};

struct LateAnswerCase {
    std::string_view name;
    bool accepted;
};
class UsageAnalyticsLateAnswerTest : public UsageAnalyticsFixture,
                                     public testing::WithParamInterface<LateAnswerCase> {};
// Both answers would leave a mark if they were heeded: an acceptance would remove the first run
// from the queue, and a refusal would count as a failure and start a back-off. The state must
// equal the copy taken right after the purge in either case.
TEST_P(UsageAnalyticsLateAnswerTest, AnAnswerFromBeforeAWithdrawalIsIgnored) {
    storeConsent(true);
    TelemetryConsentStore store(defaults);
    auto sender = std::make_unique<ScriptedSender>();
    // Taken before the sender moves into the engine, which then owns it. The reference is good for
    // as long as the engine lives.
    auto &scripted = *sender;
    auto engine = UsageAnalytics::make({defaults, clock, queue, hub, store, transport, log},
                                       {release(), {12, 0, 0}, true}, std::move(sender));
    engine->start(false, false);
    engine->recordInsertion();
    queue.advance(5s);
    ASSERT_EQ(scripted.batches.size(), 1u);

    store.setUsageAnalyticsEnabled(false);
    const auto purged = engine->state();
    scripted.completions[0](GetParam().accepted);

    EXPECT_EQ(engine->state(), purged);
    EXPECT_EQ(engine->failures(), 0);
    EXPECT_FALSE(engine->isSending());
    // The purge at 5 s gave the first run a date 5 s ahead, so it is due again at 10 s.
    queue.advance(5s);
    ASSERT_EQ(scripted.batches.size(), 2u) << "the surviving first run is sent again";
    EXPECT_EQ(scripted.batches[1].size(), 1u);
    // Ends the engine while `store` still exists, since it clears its callback there. `scripted`
    // dangles from here on.
    engine.reset();
}
INSTANTIATE_TEST_SUITE_P(Rows, UsageAnalyticsLateAnswerTest,
                         testing::Values(LateAnswerCase{"accepted", true},
                                         LateAnswerCase{"refused", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// Compares whole states, so neither the purged signal nor a new one may appear when consent
// returns. New counts need a new action.
TEST_F(UsageAnalyticsTest, GrantingConsentAgainRestoresNothing) {
    auto &engine = startEngine(true, false);
    post(UsageAnalyticsAction::Settings{AnalyticsPane::general});
    consent->setUsageAnalyticsEnabled(false);
    const auto purged = engine.state();
    consent->setUsageAnalyticsEnabled(true);
    EXPECT_EQ(engine.state(), purged);
}

// Tries each route back into a destroyed engine: the consent callback, the hub subscription and
// the queued timer. The first run was due after 5 s, so 2 h would have fired its flush had the
// timer outlived the engine.
TEST_F(UsageAnalyticsTest, AGoneEngineLeavesNoCallbackBehind) {
    startEngine(true);
    engine.reset();
    consent->setUsageAnalyticsEnabled(false); // must not reach the dead engine
    hub.usageAnalyticsAction.notify(UsageAnalyticsAction{UsageAnalyticsAction::Settings{}});
    queue.advance(2h);
    EXPECT_EQ(transport.requestCount(), 0u);
}

} // namespace
} // namespace tavlo
