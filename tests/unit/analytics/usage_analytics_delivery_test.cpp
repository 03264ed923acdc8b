// How the engine sends: queue capacity and eviction, routine merging, batches, back-off, quit.
#include "unit/analytics/allowed_wire_keys.h"
#include "unit/analytics/usage_analytics_fixture.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using UsageAnalyticsDeliveryTest = UsageAnalyticsFixture;
using A = UsageAnalyticsAction;

// Everything but the source is fixed and count stays unset, so two calls with the same source
// describe the same routine signal and can merge.
UsagePayload routinePayload(const UsageAnalytics &engine, AnalyticsSource source) {
    auto payload = engine.basePayload(true);
    payload.day = "2026-01-01";
    payload.customization = AnalyticsCustomization::favorites;
    payload.action = AnalyticsChange::add;
    payload.source = source;
    return payload;
}

TEST_F(UsageAnalyticsDeliveryTest,
       TheFirstRunLeavesFiveSecondsAfterTheFirstStartWhateverTheConsent) {
    storeKnownInstallation();
    // Consent is off here, yet the first run must still go out. The other events in these tests
    // are recorded with consent on.
    startEngine(false);
    // The two steps, 4900 ms and 100 ms, add up to exactly five seconds, which catches a send that
    // is early as well as one that is late.
    queue.advance(4900ms);
    EXPECT_EQ(transport.requestCount(), 0u);
    queue.advance(100ms);
    ASSERT_EQ(transport.requestCount(), 1u);
    // The body is compared as text, so key order and number formatting count too. The first run
    // carries neither the system version nor device keys, and with no value set it has no
    // floatValue.
    EXPECT_EQ(transport.lastRequest().body,
              R"([{"appID":"3f2504e0-4f89-11d3-9a0c-0305e82c3301",)"
              R"("clientUser":"ba8e790ed3bd01250cc3ff27cc4d05095dff433e2a21118eae172c0b952e4b89",)"
              R"("type":"App.firstRun","isTestMode":false,)"
              R"("payload":{"Tavlo.version":"2.1","Tavlo.build":345,"Tavlo.channel":"release",)"
              R"("TelemetryDeck.AppInfo.version":"2.1","TelemetryDeck.AppInfo.buildNumber":"345",)"
              R"("TelemetryDeck.AppInfo.versionAndBuildNumber":"2.1 345"}}])");
    EXPECT_FALSE(engine->hasFlushTimer()) << "no timer while a delivery is in flight";

    // 202 counts as success just like the 200 used elsewhere: the entry leaves the queue and the
    // failure count stays at zero.
    transport.respondToLast(202);
    EXPECT_TRUE(engine->state().pending.empty());
    EXPECT_FALSE(engine->hasFlushTimer());
    EXPECT_EQ(engine->state().deliveryFailures, 0);
    // A full day without a second request shows that nothing was rescheduled after the delivery.
    queue.advance(24h);
    EXPECT_EQ(transport.requestCount(), 1u);
}

// A whole session as it reaches the service: the first run, the first insertion, the day's use and
// snapshot, sent in one batch at quit.
TEST_F(UsageAnalyticsDeliveryTest, ARecordedSessionLeavesAsExactlyTheseSignals) {
    storeKnownInstallation();
    // This local reference hides the fixture's engine pointer, which the previous test uses
    // directly.
    auto &engine = startEngine(true);
    // Two fields are set so that their encoding shows up in the snapshot: the bucket becomes "2-5"
    // and the language "de". The rest must appear with default values.
    engine.setConfigurationProvider([] {
        AnalyticsConfiguration configuration;
        configuration.favoritesCountBucket = AnalyticsCountBucket::twoToFive;
        configuration.searchLanguages = "de";
        return configuration;
    });
    post(A::PickerOpened{"S"});
    post(A::Search{"S", true, true});
    // The selection comes 1.5 seconds after the picker opened, which puts it in the
    // firstSuccess1to3s bucket expected below. Moving the clock alone changes the time without
    // running timers.
    clock.advance(1500ms);
    post(A::Selection{"S", true, false, {AnalyticsFeature::keyboardSelection}});
    engine.recordInsertion();
    post(A::PickerClosed{"S", AnalyticsPickerEnd::selectionFinished});
    // Work is left on the queue after this call, so the queue has to run until idle before the
    // request can be inspected.
    engine.flushNow();
    queue.runUntilIdle();

    ASSERT_EQ(transport.requestCount(), 1u);
    constexpr std::string_view kSignalHead =
        R"({"appID":"3f2504e0-4f89-11d3-9a0c-0305e82c3301",)"
        R"("clientUser":"ba8e790ed3bd01250cc3ff27cc4d05095dff433e2a21118eae172c0b952e4b89",)";
    constexpr std::string_view kBuild =
        R"("Tavlo.version":"2.1","Tavlo.build":345,"Tavlo.channel":"release",)";
    constexpr std::string_view kAppInfo =
        R"("TelemetryDeck.AppInfo.version":"2.1","TelemetryDeck.AppInfo.buildNumber":"345",)"
        R"("TelemetryDeck.AppInfo.versionAndBuildNumber":"2.1 345")";
    constexpr std::string_view kDevice =
        R"(,"TelemetryDeck.Device.operatingSystem":"Linux",)"
        R"("TelemetryDeck.Device.systemVersion":"12.0.0","TelemetryDeck.Device.systemMajorVersion":"12",)"
        R"("TelemetryDeck.Device.systemMajorMinorVersion":"12.0")";
    // The expected body is assembled in sending order, and the shared fragments carry their own
    // commas. Moving a fragment means checking the separators around it.
    std::string expected = "[";
    expected += std::string(kSignalHead) +
                R"("type":"App.firstRun","isTestMode":false,"payload":{)" + std::string(kBuild) +
                std::string(kAppInfo) + "}},";
    // Unlike the first run, this signal includes the system version, so the device keys derived
    // from it follow the app information: 12.0.0 gives major 12 and major-minor 12.0.
    expected += std::string(kSignalHead) +
                R"("type":"Usage.firstInsertion","isTestMode":false,"payload":{)" +
                std::string(kBuild) + R"("Tavlo.systemVersion":"12.0.0",)" + std::string(kAppInfo) +
                std::string(kDevice) + "}},";
    // One search and one keyboard selection give a count of 1 for each feature. Copies and failed
    // attempts are written even at 0, whereas the success-time buckets that were not hit are
    // missing.
    expected += std::string(kSignalHead) +
                R"("type":"Usage.daily","isTestMode":false,"payload":{)" + std::string(kBuild) +
                R"("Tavlo.systemVersion":"12.0.0","Tavlo.day":"2026-01-01","Tavlo.insertions":1,)"
                R"("Tavlo.pickerOpens":1,"Tavlo.schemaVersion":2,)"
                R"("Tavlo.feature.search":1,"Tavlo.feature.keyboardSelection":1,)"
                R"("Tavlo.picker.closed":1,"Tavlo.picker.insertions":1,"Tavlo.picker.copies":0,)"
                R"("Tavlo.picker.failedAttempts":0,"Tavlo.picker.finalSearchResults":1,)"
                R"("Tavlo.picker.firstSuccess1to3s":1,"Tavlo.picker.endSelectionFinished":1,)" +
                std::string(kAppInfo) + std::string(kDevice) + R"(},"floatValue":1},)";
    // The snapshot shares the day and schema version with the daily signal but has its own count.
    // The configuration fields are flattened into the payload, each with the Tavlo prefix, instead
    // of being nested.
    expected +=
        std::string(kSignalHead) +
        R"("type":"Configuration.daily","isTestMode":false,"payload":{)" + std::string(kBuild) +
        R"("Tavlo.systemVersion":"12.0.0","Tavlo.day":"2026-01-01","Tavlo.schemaVersion":2,)"
        R"("Tavlo.count":1,"Tavlo.favoritesCountBucket":"2-5","Tavlo.aliasesCountBucket":"0",)"
        R"("Tavlo.hiddenEmojiCountBucket":"0","Tavlo.excludedAppsCountBucket":"0",)"
        R"("Tavlo.customTriggerEnabled":false,"Tavlo.customSkinToneEnabled":false,)"
        R"("Tavlo.searchLanguages":"de","Tavlo.emptySearchBehavior":"favorites",)"
        R"("Tavlo.theme":"system","Tavlo.launchAtLoginState":"unknown",)"
        R"("Tavlo.menuBarVisible":true,)" +
        std::string(kAppInfo) + std::string(kDevice) + R"(},"floatValue":1}])";
    EXPECT_EQ(transport.lastRequest().body, expected);
}

// Exercises one action of nearly every kind so that their payloads can be checked together against
// the list of permitted keys.
TEST_F(UsageAnalyticsDeliveryTest, NoKeyOutsideTheListLeavesInAFullDayOfUse) {
    storeKnownInstallation();
    auto &engine = startEngine(true);
    engine.setConfigurationProvider([] { return AnalyticsConfiguration{}; });
    post(A::PickerOpened{"S"});
    post(A::Search{"S", true, true});
    post(A::Feature{"S", AnalyticsFeature::emojiMenu});
    post(A::Selection{"S", true, false, {AnalyticsFeature::keyboardSelection}});
    engine.recordInsertion();
    post(A::PickerClosed{"S", AnalyticsPickerEnd::selectionFinished});
    post(A::Customization{AnalyticsCustomization::customAliases, AnalyticsChange::retarget,
                          AnalyticsSource::emojiMenu, 1});
    post(A::Settings{AnalyticsPane::usage});
    post(A::OnboardingStep{AnalyticsOnboardingStep::privacy, false});
    post(A::TutorialTask{AnalyticsTutorialTask::summon, false});
    // Recorded last but sent third: milestones travel ahead of the daily signals and the routine
    // ones.
    engine.recordMilestone(UsageEvent::onboardingCompleted);
    engine.flushNow();
    queue.runUntilIdle();

    ASSERT_EQ(transport.requestCount(), 1u);
    const auto sent = body(0);
    // The order is milestones, then the rolled day and its snapshot, then routine signals as they
    // were recorded. The lookup of sent[3] below depends on it.
    EXPECT_EQ(sentTypes(0),
              (std::vector<std::string>{
                  "App.firstRun", "Usage.firstInsertion", "Onboarding.completed", "Usage.daily",
                  "Configuration.daily", "Customization.changed", "Settings.viewed",
                  "Onboarding.stepViewed", "Onboarding.tutorialTaskCompleted"}));
    // Comparing with an empty set, not just testing emptiness, makes a failure print the offending
    // keys.
    EXPECT_EQ(testing_keys::unexpectedKeys(sent), std::set<std::string>{});
    const auto &daily = sent[3]["payload"];
    EXPECT_EQ(daily["Tavlo.insertions"], 1);
    EXPECT_EQ(daily["Tavlo.pickerOpens"], 1);
    EXPECT_EQ(daily["Tavlo.feature.search"], 1);
    EXPECT_EQ(daily["Tavlo.feature.emojiMenu"], 1);
    EXPECT_EQ(daily["Tavlo.feature.keyboardSelection"], 1);
    EXPECT_EQ(daily["Tavlo.picker.endSelectionFinished"], 1);
    // The clock did not move between opening and selecting, so the success falls under one second,
    // in contrast to the 1.5 seconds of the session test.
    EXPECT_EQ(daily["Tavlo.picker.firstSuccessUnder1s"], 1);
    EXPECT_EQ(daily["Tavlo.day"], "2026-01-01");
    for (const auto &signal : sent) {
        EXPECT_EQ(signal["clientUser"], kClientUser);
        EXPECT_EQ(signal["appID"], kLowerAppID);
    }
}

TEST_F(UsageAnalyticsDeliveryTest, APriorityEntryEvictsTheOldestRoutineEntryFirst) {
    auto &engine = startEngine(true, false);
    // Sending and acknowledging the first run empties the queue, so the counts below start from
    // zero.
    engine.flush();
    transport.respondToLast(200);
    // Daily signals added this way go to pending, not to routine. With the 50 routine entries that
    // follow, the total reaches the capacity of 200.
    for (int i = 0; i < 150; ++i) {
        engine.enqueueSignal(
            engine.makeQueuedSignal(UsageEvent::dailyUsage, std::nullopt, double(i)));
    }
    for (int i = 0; i < 50; ++i) {
        engine.enqueueRoutine(
            UsageEvent::settingsViewed,
            [&] {
                auto p = engine.basePayload(true);
                p.count = std::nullopt;
                // Each entry needs its own day. With equal payloads the 50 recordings would merge
                // into one and the queue would not be full.
                p.day = "d" + std::to_string(i);
                return p;
            }(),
            1);
    }
    ASSERT_EQ(engine.state().routine->size(), 50u);

    engine.enqueueSignal(
        engine.makeQueuedSignal(UsageEvent::onboardingCompleted, std::nullopt, {}));

    // The routine entry d0 made room: 150 pending plus the new one is 151, and 50 routine minus
    // one is 49. The daily signals in pending were spared although they are not priorities either.
    EXPECT_EQ(engine.state().pending.size(), 151u);
    EXPECT_EQ(engine.state().routine->size(), 49u);
    EXPECT_EQ(engine.state().routine->front().signal.payload.day, "d1");
}

TEST_F(UsageAnalyticsDeliveryTest,
       AFullPendingQueueEvictsRoutineTypesThenPrioritiesButNeverTheFirstRun) {
    auto &engine = startEngine(true, false); // pending: App.firstRun
    // The first run sits at index 0, the 100 insertions at 1 to 100, and the 99 daily signals at
    // 101 to 199, with values 0 to 98.
    for (int i = 0; i < 100; ++i) {
        engine.enqueueSignal(engine.makeQueuedSignal(UsageEvent::firstInsertion, std::nullopt, {}));
    }
    for (int i = 0; i < 99; ++i) {
        engine.enqueueSignal(
            engine.makeQueuedSignal(UsageEvent::dailyUsage, std::nullopt, double(i)));
    }
    ASSERT_EQ(engine.state().pending.size(), 200u);

    engine.enqueueSignal(
        engine.makeQueuedSignal(UsageEvent::onboardingCompleted, std::nullopt, {}));
    EXPECT_EQ(engine.state().pending.size(), 200u);
    // Index 101 held the daily signal with value 0. Once that is removed the next one, with value
    // 1, moves into its place.
    EXPECT_EQ(engine.state().pending[101].signal.floatValue, 1.0) << "the oldest daily went first";

    // 98 daily signals are left, so the first 98 rounds evict those. The last round finds none and
    // already takes the oldest insertion, leaving 99 insertions and 100 completions behind the
    // first run.
    for (int i = 0; i < 99; ++i) {
        engine.enqueueSignal(
            engine.makeQueuedSignal(UsageEvent::onboardingCompleted, std::nullopt, {}));
    }
    // Every entry is now a priority signal: the oldest that is not the first run goes.
    const auto secondID = engine.state().pending[1].id;
    engine.enqueueSignal(
        engine.makeQueuedSignal(UsageEvent::onboardingCompleted, std::nullopt, {}));
    // The first run keeps index 0 although it is the oldest entry of all, and the entry behind it
    // is the one that goes.
    EXPECT_EQ(engine.state().pending[0].signal.type, UsageEvent::firstRun);
    EXPECT_NE(engine.state().pending[1].id, secondID);
}

TEST_F(UsageAnalyticsDeliveryTest, AQueueOfFirstRunsDropsTheNewSignal) {
    auto &engine = startEngine(true, false);
    // Together with the first run queued at start this makes 200 entries, none of which may be
    // evicted.
    for (int i = 0; i < 199; ++i) {
        engine.enqueueSignal(engine.makeQueuedSignal(UsageEvent::firstRun, std::nullopt, {}));
    }
    // This is a copy, not a reference, so the comparison below would notice a replaced or
    // reordered entry as well as a changed size.
    const auto before = engine.state().pending;
    engine.enqueueSignal(engine.makeQueuedSignal(UsageEvent::firstInsertion, std::nullopt, {}));
    EXPECT_EQ(engine.state().pending, before);
}

TEST_F(UsageAnalyticsDeliveryTest, RoutineKeepsOnlyWhatFitsBesidePending) {
    auto &engine = startEngine(true, false);
    // The first run plus 189 daily signals make 190, leaving room for ten routine entries.
    for (int i = 0; i < 189; ++i) {
        engine.enqueueSignal(engine.makeQueuedSignal(UsageEvent::dailyUsage, std::nullopt, {}));
    }
    ASSERT_EQ(engine.state().pending.size(), 190u);
    for (int i = 0; i < 15; ++i) {
        auto p = engine.basePayload(true);
        // Different days keep the recordings from merging, and they also show afterwards which
        // ones survived.
        p.day = "d" + std::to_string(i);
        engine.enqueueRoutine(UsageEvent::settingsViewed, p, 1);
    }
    ASSERT_EQ(engine.state().routine->size(), 10u);
    // Fifteen recordings compete for ten places, so the five oldest, d0 to d4, are dropped and d5
    // to d14 remain in order.
    EXPECT_EQ(engine.state().routine->front().signal.payload.day, "d5");
    EXPECT_EQ(engine.state().routine->back().signal.payload.day, "d14");
}

TEST_F(UsageAnalyticsDeliveryTest, EqualRoutineRecordingsMergeAndMoveToTheEnd) {
    auto &engine = startEngine(true, false);
    engine.enqueueRoutine(UsageEvent::customizationChanged,
                          routinePayload(engine, AnalyticsSource::settings), 1);
    // An unrelated entry in between makes the move visible: without it the merged entry would be
    // last anyway.
    engine.enqueueRoutine(UsageEvent::settingsViewed, engine.basePayload(true), 1);
    const auto firstID = engine.state().routine->front().id;
    engine.enqueueRoutine(UsageEvent::customizationChanged,
                          routinePayload(engine, AnalyticsSource::settings), 2);

    ASSERT_EQ(routineTypes(),
              (std::vector<std::string>{"Settings.viewed", "Customization.changed"}));
    // This refers to an entry inside the list, so it is read before the recordings further down
    // change that list.
    const auto &merged = engine.state().routine->back();
    EXPECT_EQ(merged.id, firstID);
    // The counts 1 and 2 add up to 3, and floatValue follows. Since the counts differ, they cannot
    // be part of what makes two recordings equal. The entry also keeps its first id.
    EXPECT_EQ(merged.signal.payload.count, 3);
    EXPECT_EQ(merged.signal.floatValue, 3.0);

    engine.enqueueRoutine(UsageEvent::customizationChanged,
                          routinePayload(engine, AnalyticsSource::emojiMenu), 1);
    auto otherDay = routinePayload(engine, AnalyticsSource::settings);
    otherDay.day = "2026-01-02";
    engine.enqueueRoutine(UsageEvent::customizationChanged, otherDay, 1);
    EXPECT_EQ(engine.state().routine->size(), 4u) << "another source or day is another signal";
    // The clock has not moved during the test, so the due time is one hour from the start for
    // every recording made here.
    EXPECT_EQ(engine.state().routineDue, at(1h));
}

TEST_F(UsageAnalyticsDeliveryTest, ABatchTakesPrioritiesFirstAndTheRestFollowsFiveSecondsLater) {
    auto &engine = startEngine(true);
    engine.flush();
    transport.respondToLast(200);
    // The values 0 to 39 number the daily signals, so the checks below can tell which of them went
    // into which batch.
    for (int i = 0; i < 40; ++i) {
        engine.enqueueSignal(
            engine.makeQueuedSignal(UsageEvent::dailyUsage, std::nullopt, double(i)));
    }
    for (int i = 0; i < 30; ++i) {
        engine.enqueueSignal(
            engine.makeQueuedSignal(UsageEvent::onboardingCompleted, std::nullopt, {}));
    }
    engine.flush();

    ASSERT_EQ(transport.requestCount(), 2u);
    const auto first = body(1);
    // Of the 70 entries, 50 fit into a batch: the 30 completions take indexes 0 to 29, although
    // they were queued later, and daily signals 0 to 19 fill indexes 30 to 49.
    ASSERT_EQ(first.size(), 50u);
    EXPECT_EQ(first[29]["type"], "Onboarding.completed");
    EXPECT_EQ(first[30]["type"], "Usage.daily");
    EXPECT_EQ(first[30]["floatValue"], 0);
    EXPECT_EQ(first[49]["floatValue"], 19);

    transport.respondToLast(200);
    EXPECT_EQ(engine.state().pending.size(), 20u);
    // A remainder does not wait for the usual hour. The next batch is due five seconds after the
    // success.
    EXPECT_EQ(engine.state().routineDue, clock.now() + 5s);
    queue.advance(5s);
    ASSERT_EQ(transport.requestCount(), 3u);
    EXPECT_EQ(body(2).size(), 20u);
    // The second batch picks up at value 20, so nothing was skipped or sent twice.
    EXPECT_EQ(body(2)[0]["floatValue"], 20);
}

TEST_F(UsageAnalyticsDeliveryTest, EntriesAddedDuringADeliveryStayQueued) {
    auto &engine = startEngine(true);
    queue.advance(5s);
    ASSERT_EQ(transport.requestCount(), 1u);
    // The first run is still unanswered at this point. A success must remove the entries that were
    // in the request, not whatever is pending when the answer arrives.
    engine.recordMilestone(UsageEvent::onboardingCompleted);
    transport.respondToLast(200);
    EXPECT_EQ(pendingTypes(), std::vector<std::string>{"Onboarding.completed"});
    queue.advance(5s);
    EXPECT_EQ(transport.requestCount(), 2u);
}

TEST_F(UsageAnalyticsDeliveryTest, FailuresBackOffFromOneMinuteToOneHourAndASuccessResets) {
    auto &engine = startEngine(true);
    // The delay is 60 seconds doubled for each earlier failure and capped at an hour: the sixth
    // gives 60 × 32 = 1920, and the seventh would give 60 × 64 = 3840 but is cut to 3600.
    const std::vector<std::chrono::seconds> expected{60s,  120s,  240s,  480s,
                                                     960s, 1920s, 3600s, 3600s};
    queue.advance(5s);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(transport.requestCount(), i + 1);
        transport.fail(i, HttpFailure::timedOut);
        const auto now = clock.now();
        EXPECT_EQ(engine.state().retryAfter, now + expected[i]) << "failure " << i + 1;
        EXPECT_EQ(engine.state().promptDue, engine.state().retryAfter);
        // The stored count stops at 6 while the failures go on. That is enough, because the delay
        // has reached its cap by then.
        EXPECT_EQ(engine.failures(), std::min<std::int64_t>(i + 1, 6));
        EXPECT_EQ(engine.state().deliveryFailures, engine.failures());
        // Stopping one second short and then taking that second pins the exact moment of the
        // retry. It also brings in the request that the next round expects.
        queue.advance(expected[i] - 1s);
        EXPECT_EQ(transport.requestCount(), i + 1) << "nothing before the back-off ends";
        queue.advance(1s);
    }
    // Eight failures lead to a ninth request. Its success clears the count, the back-off and the
    // queue together.
    transport.respondToLast(200);
    EXPECT_EQ(engine.failures(), 0);
    EXPECT_FALSE(engine.state().retryAfter);
    EXPECT_TRUE(engine.state().pending.empty());
}

TEST_F(UsageAnalyticsDeliveryTest, TheFailureCountAndBackOffSurviveARestart) {
    startEngine(true);
    queue.advance(5s);
    transport.respondToLast(500);
    transport.respondToLast(500); // answered already: ignored
    // A second engine is built on the stored state. Its count is read before start, so it must
    // have been restored during construction, and 1 rather than 2 shows that the repeated answer
    // was not counted.
    auto &again = makeEngine(true);
    EXPECT_EQ(again.failures(), 1);
    again.start(false, false);
    // No time passed between the failure and the restart, so 59 seconds plus one reach the
    // original 60-second limit. A start must not bring the send forward to five seconds.
    queue.advance(59s);
    EXPECT_EQ(transport.requestCount(), 1u);
    queue.advance(1s);
    EXPECT_EQ(transport.requestCount(), 2u);
}

TEST_F(UsageAnalyticsDeliveryTest, FlushNowDuringABackOffStoresButSendsNothing) {
    auto &engine = startEngine(true);
    queue.advance(5s);
    transport.respondToLast(503);
    post(A::PickerOpened{"S"});
    ASSERT_TRUE(engine.state().daily);

    // The day is closed and queued behind the first run, and the result is stored, although no
    // request may leave yet.
    engine.flushNow();
    queue.runUntilIdle();

    EXPECT_EQ(transport.requestCount(), 1u);
    EXPECT_FALSE(engine.state().daily) << "the day was rolled";
    EXPECT_FALSE(storedState()->contains("daily"));
    EXPECT_EQ(pendingTypes(), (std::vector<std::string>{"App.firstRun", "Usage.daily"}));

    // The first failure set a delay of 60 seconds, so 61 puts the clock past it. Advancing the
    // queue instead would let the timer send, and the test would no longer show what flushNow
    // does.
    clock.advance(61s); // the back-off has passed; the timer has not fired yet
    engine.flushNow();
    queue.runUntilIdle();
    EXPECT_EQ(transport.requestCount(), 2u) << "sent at once, without waiting for a due date";
}

TEST_F(UsageAnalyticsDeliveryTest, FlushNowBeforeStartDoesNothing) {
    auto &engine = makeEngine(true);
    engine.flushNow();
    queue.advance(1h);
    EXPECT_EQ(transport.requestCount(), 0u);
    // Not even an empty state may be written by an engine that was never started.
    EXPECT_FALSE(defaults.value(kStorageKey).has_value());
}

TEST_F(UsageAnalyticsDeliveryTest, AnEmptyQueueAtFlushTimeSendsNothingAndStopsTheTimer) {
    auto &engine = startEngine(false);
    queue.advance(5s);
    transport.respondToLast(200);
    // Consent is switched on only after the first run has gone, so the settings signal is the one
    // entry that can hold a timer.
    consent->setUsageAnalyticsEnabled(true);
    post(A::Settings{AnalyticsPane::about});
    EXPECT_TRUE(engine.hasFlushTimer());
    consent->setUsageAnalyticsEnabled(false); // purges the routine entry and its due date
    EXPECT_FALSE(engine.state().routineDue);
    EXPECT_FALSE(engine.hasFlushTimer());

    // Called directly, with nothing to send, the flush must neither make a request nor leave a due
    // date behind.
    engine.flush();

    EXPECT_EQ(transport.requestCount(), 1u);
    EXPECT_FALSE(engine.state().promptDue);
    EXPECT_FALSE(engine.hasFlushTimer());
    // Two hours is longer than the one-hour routine delay, so a leftover timer would have shown
    // itself.
    queue.advance(2h);
    EXPECT_EQ(transport.requestCount(), 1u);
}

TEST_F(UsageAnalyticsDeliveryTest, WithoutConsentAFlushSendsWhatIsPendingButRollsNothing) {
    auto &engine = startEngine(true, false);
    engine.flush();
    transport.respondToLast(200);
    post(A::PickerOpened{"S"});
    ASSERT_TRUE(engine.state().daily);
    // Consent lapses without the purge reaching the day (a state stored by an older build).
    engine.recordMilestone(UsageEvent::onboardingCompleted);
    // The callback has to be removed before consent is switched off. Otherwise the change would
    // trigger the purge and the open day would be gone before the flush.
    consent->setOnUsageAnalyticsChanged({});
    consent->setUsageAnalyticsEnabled(false);
    engine.flush();
    ASSERT_EQ(transport.requestCount(), 2u);
    // The milestone was recorded while consent was still given, so it may leave. The open day
    // would need rolling first, which requires consent.
    EXPECT_EQ(sentTypes(1), std::vector<std::string>{"Onboarding.completed"});
    EXPECT_TRUE(engine.state().daily) << "the day is neither rolled nor sent";
}

TEST_F(UsageAnalyticsDeliveryTest, RoutineSignalsWaitAnHourForTheirFlush) {
    auto &engine = startEngine(true);
    queue.advance(5s);
    transport.respondToLast(200);
    post(A::Settings{AnalyticsPane::general});
    EXPECT_EQ(engine.state().routineDue, clock.now() + 1h);
    // One second before the hour nothing may be sent, and the next second must bring the request.
    queue.advance(1h - 1s);
    EXPECT_EQ(transport.requestCount(), 1u);
    queue.advance(1s);
    ASSERT_EQ(transport.requestCount(), 2u);
    EXPECT_EQ(sentTypes(1), std::vector<std::string>{"Settings.viewed"});
    // Once the last routine entry is delivered the list itself is unset, not kept as an empty one.
    EXPECT_FALSE(engine.state().routine);
}

} // namespace
} // namespace tavlo
