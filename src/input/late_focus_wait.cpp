#include "input/late_focus_wait.h"

namespace tavlo {

namespace {

// Kate maps a second top-level window as it starts and moves the keyboard there, sometimes before
// its editor can be read: the keys stay kept across the windows of one process, and the field's own
// text tells whether they went there.
bool sameApplication(const std::optional<KeyboardPlace> &kept, const KeyboardPlace &place) {
    return kept && (kept->processIdentifier > 0 ? kept->processIdentifier == place.processIdentifier
                                                : *kept == place);
}

} // namespace

void LateFocusWait::seen(const KeyboardPlace &place, MonotonicTime now) {
    if (sameApplication(place_, place)) {
        place_ = place;
        return;
    }
    place_ = place;
    since_ = now;
    keysKept_ = false;
}

bool LateFocusWait::keyTyped(const KeyboardPlace &place, MonotonicTime now, KeptKey key) {
    seen(place, now);
    const bool continues = keysKept_;
    keysKept_ = now < endsAt();
    if (!keysKept_) {
        return false;
    }
    if (!continues) {
        keysWindow_ = place.window;
        keysInOneWindow_ = true;
        keptText_.clear();
    } else if (keysWindow_ != place.window) {
        keysInOneWindow_ = false;
    }
    if (key.deletes) {
        keptText_.removeLastCharacter();
    } else {
        keptText_.append(key.characters);
    }
    return true;
}

bool LateFocusWait::wereTypedIn(const KeyboardPlace &place) const {
    return keysKept_ && keysInOneWindow_ && keysWindow_ == place.window;
}

bool LateFocusWait::takeReadableFocus(const KeyboardPlace &place, MonotonicTime now) {
    const bool read = isPending(now) && sameApplication(place_, place);
    keysKept_ = false;
    return read;
}

MonotonicTime LateFocusWait::endsAt() const {
    return since_ + std::chrono::duration_cast<MonotonicTime::duration>(kWait);
}

} // namespace tavlo
