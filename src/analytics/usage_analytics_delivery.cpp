// The queues, due dates, timer, batches and back-off of the engine.
#include <algorithm>

#include "analytics/usage_analytics.h"

namespace tavlo {
namespace {

std::size_t routineSize(const UsageAnalyticsState &state) {
    return state.routine ? state.routine->size() : 0;
}

// min(3600, 60 × 2^n) seconds for n failures before this one.
std::chrono::seconds backOff(std::int64_t failures) {
    // Gives 60, 120, 240, 480, 960 and 1920 seconds for 0 to 5 earlier failures. The sixth
    // doubling makes 3840, which the final min cuts to 3600. The bound in the loop stops the
    // doubling there, so a large count cannot overflow.
    auto delay = UsageAnalytics::kFirstBackOff;
    for (std::int64_t i = 0; i < failures && delay < UsageAnalytics::kLongestBackOff; ++i) {
        delay *= 2;
    }
    return std::min(delay, std::chrono::seconds{UsageAnalytics::kLongestBackOff});
}

} // namespace

// Makes room first, as `pending` and `routine` share one capacity of 200. Entries give way in this
// order: the oldest routine entry, the oldest pending signal without priority, the oldest priority
// signal other than a first-run one. It neither stores the state nor sets a due date; that is left
// to the caller.
void UsageAnalytics::enqueueSignal(UsageQueuedSignal entry) {
    auto &pending = state_.pending;
    while (pending.size() + routineSize(state_) >= kQueueCapacity) {
        if (routineSize(state_) > 0) {
            state_.routine->erase(state_.routine->begin());
            continue;
        }
        auto victim = std::find_if(pending.begin(), pending.end(), [](const auto &queued) {
            return !isPrioritySignal(queued.signal.type);
        });
        if (victim == pending.end()) {
            victim = std::find_if(pending.begin(), pending.end(), [](const auto &queued) {
                return queued.signal.type != UsageEvent::firstRun;
            });
        }
        if (victim == pending.end()) {
            return; // a queue of first-run signals only: the new one is dropped
        }
        pending.erase(victim);
    }
    pending.push_back(std::move(entry));
}

void UsageAnalytics::enqueueRoutine(UsageEvent event, UsagePayload payload, std::int64_t count) {
    if (!state_.routine) {
        state_.routine.emplace();
    }
    auto &routine = *state_.routine;
    // The count is taken out on both sides of the comparison, so entries match on everything else
    // in the payload. Counts of 3 and 2 for the same change on the same day become one entry with
    // count 5 and float value 5.0.
    payload.count.reset();
    const auto match = std::find_if(routine.begin(), routine.end(), [&](const auto &queued) {
        if (queued.signal.type != event) {
            return false;
        }
        auto queuedPayload = queued.signal.payload;
        queuedPayload.count.reset();
        return queuedPayload == payload;
    });
    // The merged entry keeps its ID but moves to the back, so the trimming below treats it as the
    // newest.
    if (match != routine.end()) {
        auto merged = std::move(*match);
        routine.erase(match);
        const auto sum = saturatingSum(merged.signal.payload.count.value_or(0), count);
        merged.signal.payload = std::move(payload);
        merged.signal.payload.count = sum;
        merged.signal.floatValue = static_cast<double>(sum);
        routine.push_back(std::move(merged));
    } else {
        payload.count = count;
        routine.push_back(makeQueuedSignal(event, std::move(payload), static_cast<double>(count)));
    }
    // With 195 pending and 7 routine entries the room is 5 and the 2 oldest routine entries go.
    // With 200 pending the room is 0 and the new entry goes too. Testing for a full queue first
    // keeps the unsigned subtraction from wrapping.
    const auto room = state_.pending.size() >= kQueueCapacity
                          ? std::size_t{0}
                          : kQueueCapacity - state_.pending.size();
    if (routine.size() > room) {
        routine.erase(routine.begin(),
                      routine.begin() + static_cast<std::ptrdiff_t>(routine.size() - room));
    }
    ensureRoutineDue();
}

void UsageAnalytics::ensurePromptDue() {
    // A due date already set stays, so a run of milestones cannot keep pushing delivery back: one
    // at 0 s and another at 3 s both go out at 5 s.
    if (!state_.promptDue) {
        state_.promptDue = dependencies_.clock.now() + kPromptDelay;
    }
    persistState();
    scheduleFlushTimer();
}

void UsageAnalytics::ensureRoutineDue() {
    if (!state_.routineDue) {
        state_.routineDue = dependencies_.clock.now() + kRoutineDelay;
    }
    persistState();
    scheduleFlushTimer();
}

// Takes the earlier of the two due dates and postpones it to `retryAfter` if that is later. A
// back-off alone gives no date.
std::optional<WallTime> UsageAnalytics::nextDueDate() const {
    std::optional<WallTime> due;
    for (const auto &candidate : {state_.promptDue, state_.routineDue}) {
        if (candidate && (!due || *candidate < *due)) {
            due = candidate;
        }
    }
    if (!due) {
        return std::nullopt;
    }
    if (state_.retryAfter && *state_.retryAfter > *due) {
        return state_.retryAfter;
    }
    return due;
}

// Replaces the previous timer, so at most one is set. None is set while a batch is out;
// handleDeliveryResult calls this again once it has cleared `sending_`.
void UsageAnalytics::scheduleFlushTimer() {
    timerTask_.cancel();
    if (!isRunning_ || !automaticallyFlush_ || sending_) {
        return;
    }
    const auto due = nextDueDate();
    if (!due) {
        return;
    }
    const auto delay = std::max(
        std::chrono::nanoseconds::zero(),
        std::chrono::duration_cast<std::chrono::nanoseconds>(*due - dependencies_.clock.now()));
    const std::weak_ptr<bool> alive = alive_;
    timerTask_ = dependencies_.mainQueue.postAfter(delay, [this, alive] {
        if (!alive.expired()) {
            flushIfDue();
        }
    });
}

void UsageAnalytics::flushIfDue() {
    const auto due = nextDueDate();
    if (!due || *due > dependencies_.clock.now()) {
        return;
    }
    flush();
}

void UsageAnalytics::flush() {
    if (!isRunning_ || sending_) {
        return;
    }
    // Without consent the day bucket and the routine queue stay untouched, and only what is
    // already in `pending` goes out.
    if (hasConsent()) {
        rollDaily();
        if (state_.routine) {
            // Detached before re-queuing, so enqueueSignal neither counts these entries twice nor
            // evicts from the list being walked.
            auto routine = std::move(*state_.routine);
            state_.routine.reset();
            for (auto &entry : routine) {
                enqueueSignal(std::move(entry));
            }
        }
    }
    state_.promptDue.reset();
    state_.routineDue.reset();
    if (state_.pending.empty()) {
        persistState();
        scheduleFlushTimer();
        return;
    }
    // Milestones first, then the rest, each in queue order.
    std::vector<const UsageQueuedSignal *> ordered;
    for (const bool priority : {true, false}) {
        for (const auto &entry : state_.pending) {
            if (isPrioritySignal(entry.signal.type) == priority && ordered.size() < kBatchSize) {
                ordered.push_back(&entry);
            }
        }
    }
    std::vector<std::string> ids;
    std::vector<TelemetryDeckSignal> batch;
    for (const auto *entry : ordered) {
        ids.push_back(entry->id);
        batch.push_back(entry->signal);
    }
    const auto generation = generation_;
    // Stored with the batch still in `pending`: signals leave the queue only once accepted, so a
    // process that ends during the send still has them at the next start.
    persistState();

    // The sender may answer before `send` returns (a batch it cannot send); `sending_` tells
    // whether the answer is still outstanding when the handle comes back.
    sending_ = true;
    timerTask_.cancel();
    const std::weak_ptr<bool> alive = alive_;
    auto delivery = sender_->send(std::move(batch),
                                  [this, alive, ids = std::move(ids), generation](bool accepted) {
                                      if (!alive.expired()) {
                                          handleDeliveryResult(accepted, ids, generation);
                                      }
                                  });
    if (sending_ && generation == generation_) {
        delivery_ = std::move(delivery);
    }
}

void UsageAnalytics::handleDeliveryResult(bool accepted, const std::vector<std::string> &batchIDs,
                                          std::int64_t generation) {
    // Consent was withdrawn meanwhile: whatever the answer says, it changes nothing.
    if (generation != generation_) {
        return;
    }
    sending_ = false;
    delivery_.reset();
    const auto now = dependencies_.clock.now();
    if (accepted) {
        // Matched by ID and not by position, as signals may be added or evicted while the batch is
        // out.
        std::erase_if(state_.pending, [&](const UsageQueuedSignal &entry) {
            return std::find(batchIDs.begin(), batchIDs.end(), entry.id) != batchIDs.end();
        });
        failures_ = 0;
        state_.retryAfter.reset();
        if (!state_.pending.empty()) {
            state_.routineDue = now + kFollowUpDelay;
        }
    } else {
        // The wait is taken from the count before it is raised, so the first failure waits 60
        // seconds. The count stops at 6, where the wait has reached its maximum.
        const auto wait = backOff(failures_);
        failures_ = std::min(failures_ + 1, kMaxFailures);
        state_.retryAfter = now + wait;
        // flush cleared both due dates, so the retry needs one of its own or no timer would be set
        // for it.
        state_.promptDue = state_.retryAfter;
    }
    state_.deliveryFailures = failures_;
    persistState();
    scheduleFlushTimer();
}

void UsageAnalytics::flushNow() {
    if (!isRunning_) {
        return;
    }
    // Rolled and stored before the delivery is posted, so the day's counts are kept even if that
    // delivery never runs.
    if (hasConsent()) {
        rollDaily();
    }
    persistState();
    if (!automaticallyFlush_) {
        return;
    }
    const std::weak_ptr<bool> alive = alive_;
    dependencies_.mainQueue.post([this, alive] {
        if (alive.expired()) {
            return;
        }
        // flush does not look at `retryAfter` itself, so the back-off has to be tested here.
        if (state_.retryAfter && *state_.retryAfter > dependencies_.clock.now()) {
            return;
        }
        flush();
    });
}

} // namespace tavlo
