// What the engine counts: first run, milestones, UTC day buckets, picker sessions and routine
// views.
#include "unit/analytics/usage_analytics_fixture.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using UsageAnalyticsRecordingTest = UsageAnalyticsFixture;
using Metrics = std::map<AnalyticsPickerMetric, std::int64_t>;
using Features = std::map<AnalyticsFeature, std::int64_t>;
using M = AnalyticsPickerMetric;
using F = AnalyticsFeature;
using A = UsageAnalyticsAction;

// Consent is on here, so the missing `start` is the sole reason that nothing is counted. Direct
// calls, posted actions and a forced flush are each tried, because they reach the engine by
// different routes. The storage key stays absent too: with consent on, construction has nothing to
// purge and writes nothing.
TEST_F(UsageAnalyticsRecordingTest, NothingIsRecordedBeforeStart) {
    auto &engine = makeEngine(true);
    engine.recordInsertion();
    engine.recordMilestone(UsageEvent::onboardingCompleted);
    post(A::PickerOpened{"S"});
    post(A::Settings{AnalyticsPane::general});
    engine.flushNow();
    EXPECT_TRUE(engine.state().milestones.empty());
    EXPECT_TRUE(engine.state().pending.empty());
    EXPECT_FALSE(engine.state().daily);
    EXPECT_TRUE(engine.sessions().empty());
    EXPECT_FALSE(defaults.value(kStorageKey).has_value());
}

// One combination of stored consent and the two arguments of `start`. `pending` and
// `firstInsertionMarked` describe the state right after `start`, before the test records an
// insertion of its own.
struct FirstStartCase {
    std::string_view name;
    bool consent;
    bool isExistingInstallation;
    bool hasInsertions;
    std::vector<std::string> pending;
    bool firstInsertionMarked;
};
class UsageAnalyticsFirstStartTest : public UsageAnalyticsFixture,
                                     public testing::WithParamInterface<FirstStartCase> {};
// The first-run signal depends on the installation being new, not on consent. Earlier insertions
// mark the first-insertion milestone without queueing a signal for it, so the insertion recorded
// later in the test cannot pass for the first one.
TEST_P(UsageAnalyticsFirstStartTest, QueuesTheFirstRunForANewInstallationOnly) {
    const auto &row = GetParam();
    auto &engine = makeEngine(row.consent);
    engine.start(row.isExistingInstallation, row.hasInsertions);

    EXPECT_TRUE(engine.state().hasStarted);
    EXPECT_EQ(pendingTypes(), row.pending);
    EXPECT_EQ(engine.state().milestones.contains(UsageEvent::firstInsertion),
              row.firstInsertionMarked);
    // The prompt date and the flush timer belong to the queued first run. An existing installation
    // queues nothing, so it must not get a date that would wake the engine for an empty queue.
    if (!row.pending.empty()) {
        EXPECT_EQ(engine.state().promptDue, at(5s));
        EXPECT_FALSE(engine.state().pending[0].signal.payload.systemVersion)
            << "the first run never carries the system version";
        EXPECT_TRUE(engine.hasFlushTimer());
    } else {
        EXPECT_FALSE(engine.state().promptDue);
    }
    engine.recordInsertion();
    // The milestone signal needs both conditions: consent at the time of the insertion, and no
    // insertion before the start. `earlierInsertions` has consent but fails the second, so
    // `App.firstRun` stays last in its queue; `newBeforeAnyChoice` fails the first.
    const bool sendsFirstInsertion = row.consent && !row.hasInsertions;
    // The emptiness check comes first because `back()` on an empty vector is undefined, and the
    // queue of `existingWithInsertions` is still empty at this point.
    EXPECT_EQ(!engine.state().pending.empty() &&
                  engine.state().pending.back().signal.type == UsageEvent::firstInsertion,
              sendsFirstInsertion);
}
// `newBeforeAnyChoice` is the row to keep in mind when changing consent handling: consent is off,
// yet `App.firstRun` is still queued. The two rows with earlier insertions differ in the
// installation flag alone, which shows that marking the milestone and queueing the first run are
// decided separately.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsageAnalyticsFirstStartTest,
    testing::Values(FirstStartCase{"newWithConsent", true, false, false, {"App.firstRun"}, false},
                    FirstStartCase{
                        "newBeforeAnyChoice", false, false, false, {"App.firstRun"}, false},
                    FirstStartCase{"existingInstallation", true, true, false, {}, false},
                    FirstStartCase{"earlierInsertions", true, false, true, {"App.firstRun"}, true},
                    FirstStartCase{"existingWithInsertions", true, true, true, {}, true}),
    [](const auto &row) { return std::string(row.param.name); });

// Covers two ways to start twice. The second engine reads `hasStarted` from the state the first
// one stored, and then `start` is called twice on that same engine. The one `App.firstRun` in the
// queue is the signal from the first engine, carried over through `defaults`. The reference from
// `startEngine` is not kept, since `makeEngine` destroys that engine.
TEST_F(UsageAnalyticsRecordingTest, ASecondStartOfTheSameStateQueuesNoFirstRun) {
    startEngine(true, false);
    auto &again = makeEngine(true, false);
    again.start(false, false);
    again.start(false, false);
    EXPECT_EQ(pendingTypes(), std::vector<std::string>{"App.firstRun"});
}

// Marking a milestone and sending it are separate steps. Without consent the mark is still set,
// which uses the milestone up: after consent is granted, neither a new insertion nor a direct
// `recordMilestone` call queues it. Dropping the mark would report a later insertion as the first.
TEST_F(UsageAnalyticsRecordingTest, AMilestoneWithoutConsentIsMarkedAndNeverSent) {
    auto &engine = startEngine(false, false);
    engine.recordInsertion();
    EXPECT_TRUE(engine.state().milestones.contains(UsageEvent::firstInsertion));
    EXPECT_FALSE(engine.state().daily) << "nothing is counted without consent";

    consent->setUsageAnalyticsEnabled(true);
    engine.recordInsertion();
    engine.recordMilestone(UsageEvent::firstInsertion);
    EXPECT_EQ(pendingTypes(), std::vector<std::string>{"App.firstRun"});
    // Two insertions were recorded, but the one made before consent is not added afterwards, so
    // the day holds 1.
    EXPECT_EQ(engine.state().daily->insertions, 1);
}

// The milestone set removes the duplicate, so two calls leave one signal. Unlike the first run, a
// milestone carries the system version. Automatic flushing is off, so the queue can be inspected
// although the prompt date has passed.
TEST_F(UsageAnalyticsRecordingTest, AMilestoneWithConsentIsQueuedOnceWithTheSystemVersion) {
    auto &engine = startEngine(true, false);
    clock.advance(10s);
    engine.recordMilestone(UsageEvent::onboardingCompleted);
    engine.recordMilestone(UsageEvent::onboardingCompleted);
    EXPECT_EQ(pendingTypes(), (std::vector<std::string>{"App.firstRun", "Onboarding.completed"}));
    EXPECT_EQ(engine.state().pending[1].signal.payload.systemVersion, "12.0.0");
    // The first run set the date to 5 s after the start. The milestone comes at 10 s and would
    // give 15 s if it replaced the date; keeping the earlier one stops a run of new signals from
    // pushing a flush back again and again.
    EXPECT_EQ(engine.state().promptDue, at(5s)) << "an earlier prompt date stays";
}

// Follows one bucket from opening to closing. The first insertion of a day opens it and takes a
// configuration snapshot, later ones that day raise the count, and the first insertion of the next
// day turns the old bucket into a `Usage.daily` signal before it is counted itself. Nothing closes
// the bucket at midnight on its own here; the next count does.
TEST_F(UsageAnalyticsRecordingTest, InsertionsOfOneUtcDayShareABucketAndOneSnapshot) {
    auto &engine = startEngine(true, false);
    int snapshots = 0;
    // Counts the calls to the provider, so the test sees how often a snapshot is taken and not
    // just how many signals result. Two insertions on one day must ask for it once.
    engine.setConfigurationProvider([&] {
        ++snapshots;
        return AnalyticsConfiguration{};
    });
    // 23:59 UTC is the last minute of the starting day, so both insertions belong to 2026-01-01
    // and the next minute is enough to cross into a new day.
    clock.advance(23h + 59min);
    engine.recordInsertion();
    engine.recordInsertion();
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(engine.state().daily->day, "2026-01-01");
    EXPECT_EQ(engine.state().daily->insertions, 2);
    EXPECT_EQ(engine.state().lastActiveDay, "2026-01-01");
    EXPECT_EQ(routineTypes(), std::vector<std::string>{"Configuration.daily"});
    // A routine signal gets a date one hour ahead, far longer than the 5 s of the prompt queue.
    // Here that is 00:59 on the following day.
    EXPECT_EQ(engine.state().routineDue, clock.now() + 1h);

    clock.advance(1min); // UTC midnight
    engine.recordInsertion();

    EXPECT_EQ(snapshots, 2);
    // The order is that of queueing: the first run at the start, the milestone at the first
    // insertion, and the daily signal when the third insertion closes the bucket. The insertion
    // that triggers the roll is not part of the closed day, so that one reports 2 and the new one
    // begins at 1.
    EXPECT_EQ(pendingTypes(),
              (std::vector<std::string>{"App.firstRun", "Usage.firstInsertion", "Usage.daily"}));
    const auto &daily = engine.state().pending.back().signal;
    // The payload names the day that was counted, not the day on which the signal was made, which
    // is already 2026-01-02.
    EXPECT_EQ(daily.payload.day, "2026-01-01");
    EXPECT_EQ(daily.payload.insertions, 2);
    EXPECT_EQ(daily.payload.pickerOpens, 0);
    EXPECT_EQ(daily.payload.schemaVersion, 2);
    EXPECT_EQ(daily.payload.systemVersion, "12.0.0");
    // The insertion count is repeated as the signal's float value, so the two must stay equal.
    EXPECT_EQ(daily.floatValue, 2.0);
    EXPECT_EQ(engine.state().daily->day, "2026-01-02");
    EXPECT_EQ(engine.state().daily->insertions, 1);
    EXPECT_EQ(routineTypes(),
              (std::vector<std::string>{"Configuration.daily", "Configuration.daily"}))
        << "the second day's snapshot differs by its day, so it is not merged";
}

// The insertion opens a day bucket, but without a provider there is nothing to snapshot.
// `lastConfigurationDay` must then stay unset: marking the day as done would record a
// configuration report that was not made.
TEST_F(UsageAnalyticsRecordingTest, WithoutAProviderNoSnapshotIsTakenAndTheDayStaysOpen) {
    auto &engine = startEngine(true, false);
    engine.recordInsertion();
    EXPECT_TRUE(routineTypes().empty());
    EXPECT_FALSE(engine.state().lastConfigurationDay);
}

TEST(UsageAnalyticsDayKey, UsesTheUtcCalendar) {
    // 1767225600 is midnight UTC on 2026-01-01, so one second less must still give the last day of
    // 2025. A key built from local time would fail on one side of this pair in most time zones.
    EXPECT_EQ(UsageAnalytics::dayKey(WallTime(std::chrono::seconds{1767225600 - 1})), "2025-12-31");
    EXPECT_EQ(UsageAnalytics::dayKey(WallTime(std::chrono::seconds{1767225600})), "2026-01-01");
    // 951782400 is 11,016 whole days after the epoch. The year 2000 is divisible by 400 and so has
    // a 29 February, although most century years do not.
    EXPECT_EQ(UsageAnalytics::dayKey(WallTime(std::chrono::seconds{951782400})), "2000-02-29");
    EXPECT_EQ(UsageAnalytics::dayKey(WallTime(std::chrono::seconds{0})), "1970-01-01");
}

// A change of build or system during a day rolls the bucket on the next count.
struct VersionChangeCase {
    // `change` edits the release and system version in place, starting from the values the first
    // engine ran with, so a row names just the one field it alters.
    std::string_view name;
    std::function<void(UsageAnalyticsRelease &, OperatingSystemVersion &)> change;
};
class UsageAnalyticsVersionChangeTest : public UsageAnalyticsFixture,
                                        public testing::WithParamInterface<VersionChangeCase> {};
// The counters pass from the first engine to the second through the stored state, as they would
// when the app is updated and launched again on the same day. A bucket is tied to its day,
// version, build, channel and system, so that a daily signal does not mix counts from two of them.
// `first` must not be used after the second `makeEngine`, which destroys its engine.
TEST_P(UsageAnalyticsVersionChangeTest, RollsTheBucketAndOpensOneForTheSameDay) {
    auto &first = startEngine(true, false);
    first.recordInsertion();
    auto changed = release();
    OperatingSystemVersion os{12, 0, 0};
    GetParam().change(changed, os);

    auto &second = makeEngine(true, false, changed, os);
    second.start(false, false);
    second.recordInsertion();

    // The closed bucket reports the release and system it was counted under, not those of the
    // running engine. In the `version` row the second engine runs 2.2, yet the rolled signal says
    // 2.1.
    const auto &rolled = second.state().pending.back().signal;
    EXPECT_EQ(rolled.type, UsageEvent::dailyUsage);
    EXPECT_EQ(rolled.payload.version, "2.1");
    EXPECT_EQ(rolled.payload.build, 345);
    EXPECT_EQ(rolled.payload.systemVersion, "12.0.0");
    EXPECT_EQ(rolled.payload.insertions, 1);
    // Both buckets carry the same day, so a day can produce more than one `Usage.daily`. The two
    // insertions are split between them, 1 and 1, with none lost or counted twice.
    EXPECT_EQ(second.state().daily->day, "2026-01-01");
    EXPECT_EQ(second.state().daily->insertions, 1);
}
// Each row changes a single field, so a comparison that leaves one of the four out fails exactly
// one row.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsageAnalyticsVersionChangeTest,
    testing::Values(VersionChangeCase{"version", [](auto &r, auto &) { r.version = "2.2"; }},
                    VersionChangeCase{"build", [](auto &r, auto &) { r.build = 346; }},
                    VersionChangeCase{"channel", [](auto &r, auto &) { r.channel = "beta"; }},
                    VersionChangeCase{"system", [](auto &, auto &os) { os.minorVersion = 1; }}),
    [](const auto &row) { return std::string(row.param.name); });

// One picker session's actions, seconds apart, and the day's counters they leave.
struct SessionCase {
    std::string_view name;
    std::vector<std::pair<std::chrono::milliseconds, A::Case>> actions;
    Metrics metrics;
    std::optional<Features> features;
};
class UsageAnalyticsSessionTest : public UsageAnalyticsFixture,
                                  public testing::WithParamInterface<SessionCase> {};
// The session is opened at the starting time and closed right after the last action. Its outcome
// reaches the day's counters on closing, so they are read after that, and the session must then be
// gone from the engine. With one session in the day, the counters equal that session's outcome.
TEST_P(UsageAnalyticsSessionTest, AddsTheSessionOutcomeToTheDay) {
    auto &engine = startEngine(true, false);
    post(A::PickerOpened{"S"});
    for (const auto &[delay, action] : GetParam().actions) {
        clock.advance(delay);
        post(action);
    }
    // Every row ends this way, which is why `endOther` is 1 in each expected map.
    post(A::PickerClosed{"S", AnalyticsPickerEnd::other});
    ASSERT_TRUE(engine.state().daily);
    EXPECT_EQ(engine.state().daily->pickerOpens, 1);
    EXPECT_EQ(engine.state().daily->pickerMetrics, GetParam().metrics);
    EXPECT_EQ(engine.state().daily->features, GetParam().features);
    EXPECT_TRUE(engine.sessions().empty());
}

// The first flag is success and the second tells a copy from an insertion. A selection with
// success false counts as a failed attempt instead.
const auto kOk = [](std::set<F> features = {}) {
    return A::Selection{"S", true, false, std::move(features)};
};
const auto kCopy = [](std::set<F> features = {}) {
    return A::Selection{"S", true, true, std::move(features)};
};

// Time ranges include their lower bound: 1000 ms falls in 1 to 3 s, 3000 ms in 3 to 10 s. In
// `failureThenCopyThenInsert` the actions come at 200, 2200 and 11,200 ms; the failure sets no
// first success, so 2200 ms decides, and its `pointerSelection` is not counted. A feature counts
// once per session, even when both a search and a selection report it. An empty query is no use of
// search. Actions for "T" leave "S" untouched, so closing "T" does not end it as dismissed.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsageAnalyticsSessionTest,
    testing::Values(SessionCase{"noSearchNoUse",
                                {},
                                {{M::closed, 1},
                                 {M::closedWithoutUse, 1},
                                 {M::insertions, 0},
                                 {M::copies, 0},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchNotEvaluated, 1},
                                 {M::endOther, 1}},
                                std::nullopt},
                    SessionCase{"emptyQuery",
                                {{0ms, A::Search{"S", false, true}}},
                                {{M::closed, 1},
                                 {M::closedWithoutUse, 1},
                                 {M::insertions, 0},
                                 {M::copies, 0},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchEmpty, 1},
                                 {M::endOther, 1}},
                                std::nullopt},
                    SessionCase{"queryWithoutResults",
                                {{0ms, A::Search{"S", true, false}}},
                                {{M::closed, 1},
                                 {M::closedWithoutUse, 1},
                                 {M::insertions, 0},
                                 {M::copies, 0},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchNoResults, 1},
                                 {M::endOther, 1}},
                                Features{{F::search, 1}}},
                    SessionCase{"insertAfterHalfASecond",
                                {{0ms, A::Search{"S", true, true}},
                                 {500ms, kOk({F::keyboardSelection, F::search})}},
                                {{M::closed, 1},
                                 {M::insertions, 1},
                                 {M::copies, 0},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchResults, 1},
                                 {M::firstSuccessUnder1s, 1},
                                 {M::endOther, 1}},
                                Features{{F::search, 1}, {F::keyboardSelection, 1}}},
                    SessionCase{"exactlyOneSecond",
                                {{1000ms, kOk()}},
                                {{M::closed, 1},
                                 {M::insertions, 1},
                                 {M::copies, 0},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchNotEvaluated, 1},
                                 {M::firstSuccess1to3s, 1},
                                 {M::endOther, 1}},
                                std::nullopt},
                    SessionCase{"exactlyThreeSeconds",
                                {{3000ms, kOk()}},
                                {{M::closed, 1},
                                 {M::insertions, 1},
                                 {M::copies, 0},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchNotEvaluated, 1},
                                 {M::firstSuccess3to10s, 1},
                                 {M::endOther, 1}},
                                std::nullopt},
                    SessionCase{"exactlyTenSeconds",
                                {{10000ms, kOk()}},
                                {{M::closed, 1},
                                 {M::insertions, 1},
                                 {M::copies, 0},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchNotEvaluated, 1},
                                 {M::firstSuccess10to30s, 1},
                                 {M::endOther, 1}},
                                std::nullopt},
                    SessionCase{"exactlyThirtySeconds",
                                {{30000ms, kCopy()}},
                                {{M::closed, 1},
                                 {M::insertions, 0},
                                 {M::copies, 1},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchNotEvaluated, 1},
                                 {M::firstSuccess30sPlus, 1},
                                 {M::endOther, 1}},
                                std::nullopt},
                    SessionCase{"failureThenCopyThenInsert",
                                {{200ms, A::Selection{"S", false, false, {F::pointerSelection}}},
                                 {2000ms, kCopy({F::copy})},
                                 {9000ms, kOk({F::copy, F::keepOpen})}},
                                {{M::closed, 1},
                                 {M::insertions, 1},
                                 {M::copies, 1},
                                 {M::failedAttempts, 1},
                                 {M::finalSearchNotEvaluated, 1},
                                 {M::firstSuccess1to3s, 1},
                                 {M::endOther, 1}},
                                Features{{F::keepOpen, 1}, {F::copy, 1}}},
                    SessionCase{
                        "featureTwiceCountsOnce",
                        {{0ms, A::Feature{"S", F::emojiMenu}},
                         {0ms, A::Feature{"S", F::emojiMenu}},
                         {0ms, A::Search{"S", true, true}},
                         {0ms, A::Search{"S", true, true}},
                         {0ms, A::Feature{"S", F::expandedBrowser}}},
                        {{M::closed, 1},
                         {M::closedWithoutUse, 1},
                         {M::insertions, 0},
                         {M::copies, 0},
                         {M::failedAttempts, 0},
                         {M::finalSearchResults, 1},
                         {M::endOther, 1}},
                        Features{{F::search, 1}, {F::expandedBrowser, 1}, {F::emojiMenu, 1}}},
                    SessionCase{"actionsOfAnotherSessionIgnored",
                                {{0ms, A::Feature{"T", F::emojiMenu}},
                                 {0ms, kOk()},
                                 {0ms, A::PickerClosed{"T", AnalyticsPickerEnd::dismissed}}},
                                {{M::closed, 1},
                                 {M::insertions, 1},
                                 {M::copies, 0},
                                 {M::failedAttempts, 0},
                                 {M::finalSearchNotEvaluated, 1},
                                 {M::firstSuccessUnder1s, 1},
                                 {M::endOther, 1}},
                                std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// Each way of ending a picker session has its own metric, and together the five must add up to
// `closed`. The ten opening actions give 5 opens, because an ID that is already open is not
// counted again. The close of an ID that was not opened adds nothing, so `endDismissed` stays at 1
// and `closed` at 5.
TEST_F(UsageAnalyticsRecordingTest, EndKindsCountTheirOwnMetricAndSessionsAddUp) {
    auto &engine = startEngine(true, false);
    const std::vector<std::pair<AnalyticsPickerEnd, M>> ends{
        {AnalyticsPickerEnd::selectionFinished, M::endSelectionFinished},
        {AnalyticsPickerEnd::dismissed, M::endDismissed},
        {AnalyticsPickerEnd::typingContinued, M::endTypingContinued},
        {AnalyticsPickerEnd::focusChanged, M::endFocusChanged},
        {AnalyticsPickerEnd::other, M::endOther}};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const auto id = "S" + std::to_string(i);
        post(A::PickerOpened{id});
        post(A::PickerOpened{id}); // the same session once
        post(A::PickerClosed{id, ends[i].first});
    }
    post(A::PickerClosed{"never-opened", AnalyticsPickerEnd::dismissed});
    const auto &metrics = *engine.state().daily->pickerMetrics;
    EXPECT_EQ(engine.state().daily->pickerOpens, 5);
    EXPECT_EQ(metrics.at(M::closed), 5);
    for (const auto &[end, metric] : ends) {
        EXPECT_EQ(metrics.at(metric), 1) << rawValue(metric);
    }
}

// Consent is checked when an action arrives, so what happened without it is not made up for later.
// Withdrawal drops the open sessions at once, and granting consent again does not bring them back.
TEST_F(UsageAnalyticsRecordingTest, ActionsWithoutConsentAreIgnoredAndWithdrawalDropsOpenSessions) {
    auto &engine = startEngine(false, false);
    post(A::PickerOpened{"S"});
    post(A::Settings{AnalyticsPane::general});
    EXPECT_TRUE(engine.sessions().empty());
    EXPECT_FALSE(engine.state().daily);
    EXPECT_TRUE(routineTypes().empty());

    consent->setUsageAnalyticsEnabled(true);
    post(A::PickerOpened{"S"});
    ASSERT_EQ(engine.sessions().size(), 1u);
    consent->setUsageAnalyticsEnabled(false);
    EXPECT_TRUE(engine.sessions().empty());
    consent->setUsageAnalyticsEnabled(true);
    // The ID is unknown by now, so the close is ignored like that of a session that was not
    // opened. Withdrawal had cleared the day as well, so an absent bucket proves that this close
    // did not start one.
    post(A::PickerClosed{"S", AnalyticsPickerEnd::dismissed});
    EXPECT_FALSE(engine.state().daily) << "the dropped session is not counted";
}

// The panes already reported are kept as a set together with the day they belong to. Three posts
// on the first day give two signals, since `search` is in the set by the third. A view on a new
// day starts the set afresh, so `search` is reported again and `general`, not viewed that day, is
// no longer listed. Without automatic flushing the signals stay in the routine list for counting.
TEST_F(UsageAnalyticsRecordingTest, ASettingsPaneIsReportedOncePerUtcDay) {
    auto &engine = startEngine(true, false);
    post(A::Settings{AnalyticsPane::search});
    post(A::Settings{AnalyticsPane::general});
    post(A::Settings{AnalyticsPane::search});
    EXPECT_EQ(routineTypes(), (std::vector<std::string>{"Settings.viewed", "Settings.viewed"}));
    EXPECT_EQ(engine.state().routine->at(0).signal.payload.pane, AnalyticsPane::search);
    EXPECT_EQ(engine.state().routine->at(0).signal.payload.count, 1);

    clock.advance(24h);
    post(A::Settings{AnalyticsPane::search});
    EXPECT_EQ(routineTypes().size(), 3u);
    EXPECT_EQ(engine.state().viewedPanesDay, "2026-01-02");
    EXPECT_EQ(engine.state().viewedPanes, std::set<AnalyticsPane>{AnalyticsPane::search});
}

// These actions need no picker session and go to the routine list in the order they are posted.
// The customization with a count of 0 leaves no entry, so the later checks can rely on positions 0
// to 2.
TEST_F(UsageAnalyticsRecordingTest, CustomizationsOnboardingStepsAndTutorialTasksCarryTheirValues) {
    auto &engine = startEngine(true, false);
    post(A::Customization{AnalyticsCustomization::favorites, AnalyticsChange::add,
                          AnalyticsSource::settings, 0});
    EXPECT_TRUE(routineTypes().empty()) << "a count of 0 makes no signal";
    post(A::Customization{AnalyticsCustomization::hiddenEmoji, AnalyticsChange::remove,
                          AnalyticsSource::emojiMenu, 3});
    post(A::OnboardingStep{AnalyticsOnboardingStep::tryIt, true});
    post(A::TutorialTask{AnalyticsTutorialTask::browse, false});

    ASSERT_EQ(routineTypes(),
              (std::vector<std::string>{"Customization.changed", "Onboarding.stepViewed",
                                        "Onboarding.tutorialTaskCompleted"}));
    const auto &routine = *engine.state().routine;
    const auto &customization = routine[0].signal;
    EXPECT_EQ(customization.payload.customization, AnalyticsCustomization::hiddenEmoji);
    EXPECT_EQ(customization.payload.action, AnalyticsChange::remove);
    EXPECT_EQ(customization.payload.source, AnalyticsSource::emojiMenu);
    EXPECT_EQ(customization.payload.count, 3);
    // The float value repeats the count, as it repeats the insertions in a daily signal.
    EXPECT_EQ(customization.floatValue, 3.0);
    EXPECT_EQ(customization.payload.day, "2026-01-01");
    EXPECT_EQ(customization.payload.schemaVersion, 2);
    EXPECT_EQ(customization.payload.systemVersion, "12.0.0");
    // The flag posted with a step or task comes back as `isReplay`. The two posts use opposite
    // values, so a constant or swapped flag would fail one of them.
    const auto &step = routine[1].signal.payload;
    EXPECT_EQ(step.step, AnalyticsOnboardingStep::tryIt);
    EXPECT_EQ(step.isReplay, true);
    EXPECT_EQ(step.flowVersion, 1);
    const auto &task = routine[2].signal.payload;
    EXPECT_EQ(task.tutorialTask, AnalyticsTutorialTask::browse);
    EXPECT_EQ(task.isReplay, false);
    EXPECT_EQ(task.flowVersion, 1);
}

} // namespace
} // namespace tavlo
