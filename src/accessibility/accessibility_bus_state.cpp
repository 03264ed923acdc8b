#include "accessibility/accessibility_bus_state.h"

#include <utility>

namespace tavlo {

AccessibilityBusState::AccessibilityBusState(AccessibilityBusProbing &probe) : probe_(probe) {}

std::optional<bool> AccessibilityBusState::enabled() {
    bool watching = false;
    {
        const std::lock_guard lock(watchMutex_);
        if (!watching_) {
            // Notices hold the shared part, not this object, so a late one finds it still there.
            const std::weak_ptr<Shared> weak = shared_;
            watching_ = probe_.watch(
                [weak](bool value) {
                    if (const auto shared = weak.lock()) {
                        const std::lock_guard sharedLock(shared->mutex);
                        shared->enabled = value;
                        ++shared->generation;
                    }
                },
                [weak] {
                    if (const auto shared = weak.lock()) {
                        const std::lock_guard sharedLock(shared->mutex);
                        shared->enabled.reset();
                        ++shared->generation;
                    }
                });
        }
        watching = watching_;
    }
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        if (watching && shared_->enabled) {
            return shared_->enabled;
        }
        generation = shared_->generation;
    }
    // The read runs unlocked: its reply may queue behind a notice that needs the lock.
    const auto read = probe_.readEnabled();
    if (watching && read) {
        const std::lock_guard lock(shared_->mutex);
        // A notice that came during the read is newer than the read.
        if (shared_->generation == generation) {
            shared_->enabled = read;
        }
    }
    return read;
}

bool AccessibilityBusState::busAnswers() { return probe_.connectionOpen() || probe_.connect(); }

void AccessibilityBusState::enabledSet(bool enabled) {
    const std::lock_guard lock(shared_->mutex);
    shared_->enabled = enabled;
    ++shared_->generation;
}

} // namespace tavlo
