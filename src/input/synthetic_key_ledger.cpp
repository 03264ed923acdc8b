#include "input/synthetic_key_ledger.h"

#include <algorithm>
#include <utility>

namespace tavlo {

void SyntheticKeyLedger::dropExpiredLocked(MonotonicTime now) {
    std::erase_if(entries_, [now](const Entry &entry) {
        return now - entry.postedAt > kEntryLifetime ||
               (entry.rawSeenAt && now - *entry.rawSeenAt > kGrabbedTwinWindow);
    });
}

void SyntheticKeyLedger::recordPress(KeyCode keyCode) {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    dropExpiredLocked(now);
    entries_.push_back({keyCode, now, std::nullopt});
}

bool SyntheticKeyLedger::matchRawPress(KeyCode keyCode) {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    dropExpiredLocked(now);
    const auto it = std::find_if(entries_.begin(), entries_.end(), [keyCode](const Entry &entry) {
        return entry.keyCode == keyCode && !entry.rawSeenAt;
    });
    if (it == entries_.end()) {
        return false;
    }
    it->rawSeenAt = now;
    return true;
}

bool SyntheticKeyLedger::matchGrabbedPress(KeyCode keyCode) {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    dropExpiredLocked(now);
    const auto it = std::find_if(entries_.begin(), entries_.end(), [keyCode](const Entry &entry) {
        return entry.keyCode == keyCode;
    });
    if (it == entries_.end()) {
        return false;
    }
    entries_.erase(it);
    return true;
}

void SyntheticKeyLedger::recordUserPress() {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    lastUserPress_ = now;
}

void SyntheticKeyLedger::recordGrabbedKey() {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    lastGrabbedKey_ = now;
}

std::optional<MonotonicTime::duration> SyntheticKeyLedger::sinceGrabbedKey() const {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    if (!lastGrabbedKey_) {
        return std::nullopt;
    }
    return now - *lastGrabbedKey_;
}

void SyntheticKeyLedger::handBackKey(KeyCode keyCode) {
    const std::lock_guard lock(mutex_);
    handedBack_.push_back(keyCode);
    if (hookWake_) {
        hookWake_();
    }
}

std::vector<KeyCode> SyntheticKeyLedger::takeHandedBackKeys() {
    const std::lock_guard lock(mutex_);
    return std::exchange(handedBack_, {});
}

bool SyntheticKeyLedger::claimDeletion(std::optional<MonotonicTime> fieldCheckedAt) {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    const bool inRun = lastDeletion_ && now - *lastDeletion_ <= kDeletionRunGap;
    if (inRun && lastUserPress_ && *lastUserPress_ > *lastDeletion_) {
        return false;
    }
    // The same clock stamps both, so a key stamped at the very moment the check began counts as
    // after.
    if (fieldCheckedAt && lastUserPress_ && *lastUserPress_ >= *fieldCheckedAt) {
        return false;
    }
    lastDeletion_ = now;
    return true;
}

void SyntheticKeyLedger::setHookWake(std::function<void()> wake) {
    {
        const std::lock_guard lock(mutex_);
        hookWake_ = std::move(wake);
    }
    caughtUp_.notify_all();
}

bool SyntheticKeyLedger::catchUpWithHook(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (!hookWake_) {
        return false;
    }
    const auto request = ++catchUpRequested_;
    // Called under the lock: the hook clears its wake under the same lock before its thread ends,
    // and the wake only signals that thread.
    hookWake_();
    return caughtUp_.wait_for(lock, patience, [&] {
        return catchUpDone_ >= request || !hookWake_;
    }) && catchUpDone_ >= request;
}

std::uint64_t SyntheticKeyLedger::catchUpRequested() const {
    const std::lock_guard lock(mutex_);
    return catchUpRequested_;
}

void SyntheticKeyLedger::hookCaughtUp(std::uint64_t request) {
    {
        const std::lock_guard lock(mutex_);
        catchUpDone_ = std::max(catchUpDone_, request);
    }
    caughtUp_.notify_all();
}

void SyntheticKeyLedger::holdUserKeys(std::chrono::milliseconds patience) {
    {
        const std::lock_guard lock(mutex_);
        const auto now = clock_.uptime();
        // A run inside a standing one holds within its bound, also once that has passed; an
        // outermost run, or one after a focus move ended the hold, holds on its own terms (within
        // a kept Return's hold that still stands).
        if (holdDepth_ == 0 || !holdAskedAt_) {
            if (const auto end = holdEndLocked(); !end || now >= *end) {
                keptReturnAt_.reset();
            }
            runHoldStartedAt_ = now;
        }
        ++holdDepth_;
        holdAskedAt_ = now;
        keptReturn_ = 0; // the insertion a kept Return starts: its own limit applies
        awaitsInsertion_ = false;
        holdCatchUp_ = catchUpRequested_ + 1; // the one asked right below
    }
    // The hook takes the hold before it reports the catch-up.
    (void)catchUpWithHook(patience);
}

void SyntheticKeyLedger::releaseUserKeys() {
    const std::lock_guard lock(mutex_);
    if (holdDepth_ > 0 && --holdDepth_ > 0) {
        return;
    }
    if (holdAskedAt_) {
        endHoldLocked();
    }
}

void SyntheticKeyLedger::holdUserKeysForReturn() {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    holdAskedAt_ = now;
    keptReturn_ = pickerKeysPosted_; // the hook posted the Return just before it asks
    keptReturnAt_ = now;
    awaitsInsertion_ = false;
    if (holdDepth_ == 0) {
        holdCatchUp_ = catchUpDone_;
    }
}

void SyntheticKeyLedger::pickerKeyPosted() {
    const std::lock_guard lock(mutex_);
    ++pickerKeysPosted_;
}

void SyntheticKeyLedger::pickerKeyHandled() {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    const auto end = holdEndLocked();
    ++pickerKeysHandled_;
    if (!end || now >= *end || pickerKeysHandled_ != keptReturn_) {
        return; // not the kept Return, or its hold is over
    }
    restartHoldLocked(now); // the limit counts from now
}

void SyntheticKeyLedger::insertionRequested() {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    const auto end = holdEndLocked();
    if (!end || now >= *end || holdDepth_ > 0) {
        return; // no Return's hold stands, or a run already holds the keys
    }
    awaitsInsertion_ = true;
    restartHoldLocked(now);
}

void SyntheticKeyLedger::insertionFinished() {
    const std::lock_guard lock(mutex_);
    if (!awaitsInsertion_ || holdDepth_ > 0) {
        return; // a run took the hold over, or none was awaited
    }
    endHoldLocked();
}

void SyntheticKeyLedger::focusMayMove() {
    const std::lock_guard lock(mutex_);
    if (holdAskedAt_) {
        endHoldLocked();
    }
}

// Both under the lock, as in catchUpWithHook: the wake only signals the hook's thread, which reads
// the new end.
void SyntheticKeyLedger::restartHoldLocked(MonotonicTime now) {
    holdAskedAt_ = now;
    if (hookWake_) {
        hookWake_();
    }
}

void SyntheticKeyLedger::endHoldLocked() {
    holdAskedAt_.reset();
    keptReturnAt_.reset();
    keptReturn_ = 0;
    awaitsInsertion_ = false;
    if (hookWake_) {
        hookWake_();
    }
}

std::optional<MonotonicTime> SyntheticKeyLedger::holdEndLocked() const {
    if (!holdAskedAt_) {
        return std::nullopt;
    }
    using Duration = MonotonicTime::duration;
    const auto after = [](MonotonicTime from, auto bound) {
        return from + std::chrono::duration_cast<Duration>(bound);
    };
    if (holdDepth_ == 0 && pickerKeysHandled_ < keptReturn_ && keptReturnAt_) {
        return after(*keptReturnAt_, kReturnHandlingLimit); // the session's word on the Return
    }
    auto end = after(*holdAskedAt_, kHoldLimit);
    if (holdDepth_ > 0) {
        end = after(runHoldStartedAt_, kRunHoldCap);
    } else if (awaitsInsertion_) {
        end = after(*holdAskedAt_, kReturnHoldCap); // the first run of the Return's insertion
    }
    if (keptReturnAt_) {
        end = std::min(end, after(*keptReturnAt_, kReturnHoldCap));
    }
    return end;
}

bool SyntheticKeyLedger::runHolds() const {
    const std::lock_guard lock(mutex_);
    return holdDepth_ > 0;
}

std::optional<MonotonicTime> SyntheticKeyLedger::userKeysHeldUntil() const {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    const auto end = holdEndLocked();
    if (!end || now >= *end) {
        return std::nullopt;
    }
    return end;
}

bool SyntheticKeyLedger::userKeysWait() const {
    const auto now = clock_.uptime();
    const std::lock_guard lock(mutex_);
    const auto end = holdEndLocked();
    return end && now < *end && hookWake_ && catchUpDone_ >= holdCatchUp_;
}

std::size_t SyntheticKeyLedger::pendingCount() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace tavlo
