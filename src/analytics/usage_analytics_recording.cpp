// What the engine counts, and which signals it makes of it.
#include <algorithm>
#include <type_traits>
#include <variant>

#include "analytics/usage_analytics.h"

namespace tavlo {
namespace {

// The first-success counter for a delay in seconds.
AnalyticsPickerMetric firstSuccessMetric(double seconds) {
    // A bound belongs to the band above it: 0.99 counts as under 1 s, exactly 1 as 1 to 3 s, and
    // exactly 30 falls into the last band.
    if (seconds < 1) {
        return AnalyticsPickerMetric::firstSuccessUnder1s;
    }
    if (seconds < 3) {
        return AnalyticsPickerMetric::firstSuccess1to3s;
    }
    if (seconds < 10) {
        return AnalyticsPickerMetric::firstSuccess3to10s;
    }
    if (seconds < 30) {
        return AnalyticsPickerMetric::firstSuccess10to30s;
    }
    return AnalyticsPickerMetric::firstSuccess30sPlus;
}

template <class K> void add(std::map<K, std::int64_t> &counts, K key, std::int64_t amount) {
    auto &count = counts[key];
    count = saturatingSum(count, amount);
}

// The counters a closing session adds to its day's picker metrics.
void addOutcome(std::map<AnalyticsPickerMetric, std::int64_t> &metrics,
                const UsageAnalytics::PickerSession &session, AnalyticsPickerEnd end) {
    // An entry added with 0 still appears, so the three sums are present after the first close.
    add(metrics, AnalyticsPickerMetric::closed, 1);
    add(metrics, endMetric(end), 1);
    add(metrics, AnalyticsPickerMetric::insertions, session.insertions);
    add(metrics, AnalyticsPickerMetric::copies, session.copies);
    add(metrics, AnalyticsPickerMetric::failedAttempts, session.failedAttempts);
    // Failed attempts are not use: a session with two failures and no insertion or copy adds 2 to
    // failedAttempts and 1 to closedWithoutUse.
    if (session.insertions + session.copies == 0) {
        add(metrics, AnalyticsPickerMetric::closedWithoutUse, 1);
    }
    // Exactly one of the four search counters goes up per close: no search reported, last query
    // empty, last query with results, last query without.
    if (!session.hasQuery) {
        add(metrics, AnalyticsPickerMetric::finalSearchNotEvaluated, 1);
    } else if (!*session.hasQuery) {
        add(metrics, AnalyticsPickerMetric::finalSearchEmpty, 1);
    } else if (session.hasResults) {
        add(metrics, AnalyticsPickerMetric::finalSearchResults, 1);
    } else {
        add(metrics, AnalyticsPickerMetric::finalSearchNoResults, 1);
    }
    if (session.firstSuccess) {
        add(metrics, firstSuccessMetric(*session.firstSuccess), 1);
    }
}

} // namespace

// Must run before anything is recorded or sent, since the recording methods, flush and flushNow
// return early until `isRunning_` is set. It then gives due dates to whatever the previous run
// left behind.
void UsageAnalytics::start(bool isExistingInstallation, bool hasInsertions) {
    if (isRunning_) {
        return;
    }
    isRunning_ = true;
    // `hasStarted` is stored with the state, so this block runs on the first start of an
    // installation and not on each launch.
    if (!state_.hasStarted) {
        state_.hasStarted = true;
        // Sent whatever the consent: it says only that an installation exists.
        if (!isExistingInstallation) {
            enqueueSignal(makeQueuedSignal(UsageEvent::firstRun, std::nullopt, std::nullopt));
        }
        // Insertions made earlier mark the milestone without a signal, so the next one is not
        // reported as the first.
        if (hasInsertions) {
            state_.milestones.insert(UsageEvent::firstInsertion);
        }
        persistState();
    }
    // flush clears the due dates before it sends, so a run that ended during a send leaves signals
    // without one. A single priority signal makes the whole queue due in 5 seconds, otherwise it
    // waits an hour; a stored due date is kept.
    if (!state_.pending.empty()) {
        const bool hasPriority =
            std::any_of(state_.pending.begin(), state_.pending.end(),
                        [](const auto &entry) { return isPrioritySignal(entry.signal.type); });
        const auto now = dependencies_.clock.now();
        if (hasPriority) {
            if (!state_.promptDue) {
                state_.promptDue = now + kPromptDelay;
            }
        } else if (!state_.routineDue) {
            state_.routineDue = now + kRoutineDelay;
        }
    }
    // Counts and routine entries carried over need a due date even when `pending` is empty.
    if (state_.daily || (state_.routine && !state_.routine->empty())) {
        ensureRoutineDue();
    }
    persistState();
    scheduleFlushTimer();
}

void UsageAnalytics::recordMilestone(UsageEvent event) {
    if (!isRunning_) {
        return;
    }
    if (!state_.milestones.insert(event).second) {
        return;
    }
    // A milestone reached without consent is marked, and so never sent, also after consent.
    if (hasConsent()) {
        enqueueSignal(makeQueuedSignal(event, std::nullopt, std::nullopt));
        ensurePromptDue();
    }
    // Needed for the case without consent, where the mark has not been stored yet.
    persistState();
}

void UsageAnalytics::recordInsertion() {
    if (!isRunning_) {
        return;
    }
    recordMilestone(UsageEvent::firstInsertion);
    if (!hasConsent()) {
        return;
    }
    ensureDailyBucket();
    const auto today = dayKey(dependencies_.clock.now());
    // At most one snapshot per UTC day, taken at an insertion. Without a provider the day is not
    // marked, so a provider set later that day still gets its snapshot.
    if (state_.lastConfigurationDay != today && configuration_) {
        auto payload = actionPayload();
        payload.configuration = configuration_();
        enqueueRoutine(UsageEvent::configuration, std::move(payload), 1);
        state_.lastConfigurationDay = today;
    }
    state_.lastActiveDay = today;
    if (state_.daily) {
        state_.daily->insertions = saturatingSum(state_.daily->insertions, 1);
    }
    ensureRoutineDue();
}

UsagePayload UsageAnalytics::actionPayload() const {
    auto payload = basePayload(true);
    // The day is part of the payload, so enqueueRoutine merges equal events only within one UTC
    // day.
    payload.day = dayKey(dependencies_.clock.now());
    payload.schemaVersion = kSchemaVersion;
    return payload;
}

// On return `daily` holds a bucket for today and the running release, which is why callers
// dereference it without a test. Counts of different releases stay apart: after an update from
// build 41 to 42 on the same day, the next event rolls the stored bucket of 41 and starts one for
// 42.
void UsageAnalytics::ensureDailyBucket() {
    const auto today = dayKey(dependencies_.clock.now());
    const auto &bucket = state_.daily;
    if (bucket && bucket->day == today && bucket->version == release_.version &&
        bucket->build == release_.build && bucket->channel == release_.channel &&
        bucket->systemVersion == systemVersion_) {
        return;
    }
    rollDaily();
    UsageDailyCounts fresh;
    fresh.day = today;
    fresh.version = release_.version;
    fresh.build = release_.build;
    fresh.channel = release_.channel;
    fresh.systemVersion = systemVersion_;
    state_.daily = std::move(fresh);
}

// Turns the bucket into one dailyUsage signal in `pending` and leaves no bucket behind. flush and
// flushNow call it as well, so one day can give several such signals, each with the counts since
// the previous roll. It sets no due date.
void UsageAnalytics::rollDaily() {
    if (!state_.daily) {
        return;
    }
    auto bucket = std::move(*state_.daily);
    state_.daily.reset();
    // Filled from the bucket and not from basePayload, since a stored bucket may have been counted
    // under an earlier release or system version.
    UsagePayload payload;
    payload.version = bucket.version;
    payload.build = bucket.build;
    payload.channel = bucket.channel;
    payload.systemVersion = bucket.systemVersion;
    payload.day = bucket.day;
    payload.insertions = bucket.insertions;
    payload.pickerOpens = bucket.pickerOpens;
    payload.features = bucket.features;
    payload.pickerMetrics = bucket.pickerMetrics;
    payload.schemaVersion = kSchemaVersion;
    enqueueSignal(makeQueuedSignal(UsageEvent::dailyUsage, std::move(payload),
                                   static_cast<double>(bucket.insertions)));
    persistState();
}

void UsageAnalytics::recordPickerOpen() {
    if (!isRunning_ || !hasConsent()) {
        return;
    }
    ensureDailyBucket();
    state_.daily->pickerOpens = saturatingSum(state_.daily->pickerOpens, 1);
    ensureRoutineDue();
}

// Ignores sessions it does not know. A session is created only when its opening was heard with
// consent, so a picker already open when consent is given counts no features.
void UsageAnalytics::recordFeature(AnalyticsFeature feature, std::string_view session) {
    const auto found = sessions_.find(session);
    if (found == sessions_.end()) {
        return;
    }
    // A feature counts at most once per picker session.
    if (!found->second.features.insert(feature).second) {
        return;
    }
    ensureDailyBucket();
    auto &features = state_.daily->features;
    // The map stays absent until a feature is counted, so a day without features is sent without
    // it.
    if (!features) {
        features.emplace();
    }
    add(*features, feature, 1);
    ensureRoutineDue();
}

// Session totals reach the day's bucket here, under the day of closing. A picker opened at 23:59
// and closed at 00:01 UTC counts as opened on the first day and as closed on the second, so the
// two numbers of one bucket need not agree.
void UsageAnalytics::closePickerSession(std::string_view session, AnalyticsPickerEnd end) {
    const auto found = sessions_.find(session);
    if (found == sessions_.end()) {
        return;
    }
    const auto closing = std::move(found->second);
    // Erased at once, so a second close of the same session finds nothing and counts nothing.
    sessions_.erase(found);
    ensureDailyBucket();
    auto metrics =
        state_.daily->pickerMetrics.value_or(std::map<AnalyticsPickerMetric, std::int64_t>{});
    addOutcome(metrics, closing, end);
    state_.daily->pickerMetrics = std::move(metrics);
    ensureRoutineDue();
}

void UsageAnalytics::recordSettingsPane(AnalyticsPane pane) {
    const auto today = dayKey(dependencies_.clock.now());
    // A pane counts once per UTC day. The set of seen panes is part of the stored state, so a
    // restart does not count them again.
    if (state_.viewedPanesDay != today) {
        state_.viewedPanesDay = today;
        state_.viewedPanes = std::set<AnalyticsPane>{};
    }
    // The day and the set are read as separate optional fields, so a stored state may have today's
    // day but no set.
    if (!state_.viewedPanes) {
        state_.viewedPanes.emplace();
    }
    if (!state_.viewedPanes->insert(pane).second) {
        return;
    }
    auto payload = actionPayload();
    payload.pane = pane;
    enqueueRoutine(UsageEvent::settingsViewed, std::move(payload), 1);
}

void UsageAnalytics::recordAction(const UsageAnalyticsAction &action) {
    if (!isRunning_ || !hasConsent()) {
        return;
    }
    std::visit(
        [this](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            // The chain has no final else: an action type without a branch here is ignored, with
            // no error from the compiler.
            if constexpr (std::is_same_v<T, UsageAnalyticsAction::PickerOpened>) {
                // A repeated opening is not counted again and leaves the running session with its
                // start time and counters.
                if (sessions_.contains(value.sessionID)) {
                    return;
                }
                PickerSession session;
                session.started = dependencies_.clock.now();
                sessions_.emplace(value.sessionID, std::move(session));
                recordPickerOpen();
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::Feature>) {
                recordFeature(value.feature, value.sessionID);
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::Search>) {
                const auto found = sessions_.find(value.sessionID);
                if (found == sessions_.end()) {
                    return;
                }
                // The latest report replaces the earlier one, so closing judges the final search.
                // A query that was typed and cleared ends as finalSearchEmpty, though the search
                // feature stays counted.
                found->second.hasQuery = value.hasQuery;
                found->second.hasResults = value.hasResults;
                if (value.hasQuery) {
                    recordFeature(AnalyticsFeature::search, value.sessionID);
                }
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::Selection>) {
                const auto found = sessions_.find(value.sessionID);
                if (found == sessions_.end()) {
                    return;
                }
                auto &session = found->second;
                if (!value.succeeded) {
                    // The features of a failed attempt are not counted.
                    session.failedAttempts += 1;
                    return;
                }
                (value.copied ? session.copies : session.insertions) += 1;
                // Only the first success is timed: opened at 10.0 s and first used at 12.4 s gives
                // 2.4, counted in firstSuccess1to3s. A wall clock set back in between would give a
                // negative time, hence the floor of 0.
                if (!session.firstSuccess) {
                    const std::chrono::duration<double> elapsed =
                        dependencies_.clock.now() - session.started;
                    session.firstSuccess = std::max(0.0, elapsed.count());
                }
                for (const auto feature : value.features) {
                    recordFeature(feature, value.sessionID);
                }
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::PickerClosed>) {
                closePickerSession(value.sessionID, value.end);
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::Customization>) {
                // A count of 0 would queue a signal for no change, and a negative one would lower
                // the sum of a merged entry.
                if (value.count <= 0) {
                    return;
                }
                auto payload = actionPayload();
                payload.customization = value.collection;
                payload.action = value.change;
                payload.source = value.source;
                enqueueRoutine(UsageEvent::customizationChanged, std::move(payload), value.count);
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::Settings>) {
                recordSettingsPane(value.pane);
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::OnboardingStep>) {
                // Repeated views of a step on one day merge into one entry with a higher count; a
                // replay stays apart, because `isReplay` is compared too.
                auto payload = actionPayload();
                payload.step = value.step;
                payload.isReplay = value.replay;
                payload.flowVersion = kFlowVersion;
                enqueueRoutine(UsageEvent::onboardingStepViewed, std::move(payload), 1);
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::TutorialTask>) {
                auto payload = actionPayload();
                payload.tutorialTask = value.task;
                payload.isReplay = value.replay;
                payload.flowVersion = kFlowVersion;
                enqueueRoutine(UsageEvent::tutorialTaskCompleted, std::move(payload), 1);
            }
        },
        action.value);
}

} // namespace tavlo
