#include "input/late_focus_wait.h"

namespace tavlo {

void LateFocusWait::seen(const KeyboardPlace &place, MonotonicTime now) {
    if (place_ == place) {
        return;
    }
    place_ = place;
    since_ = now;
    keysKept_ = false;
}

bool LateFocusWait::keyTyped(const KeyboardPlace &place, MonotonicTime now) {
    seen(place, now);
    keysKept_ = now < endsAt();
    return keysKept_;
}

bool LateFocusWait::takeReadableFocus(const KeyboardPlace &place, MonotonicTime now) {
    const bool read = isPending(now) && place_ == place;
    keysKept_ = false;
    return read;
}

MonotonicTime LateFocusWait::endsAt() const {
    return since_ + std::chrono::duration_cast<MonotonicTime::duration>(kWait);
}

} // namespace tavlo
