#include "input/typed_trigger_tracker.h"

namespace tavlo {

TypedTriggerTracker::TypedTriggerTracker(DebugLog &debugLog) : detector_(debugLog, ":") {}

bool TypedTriggerTracker::keyDown(const TypedKey &key, const KeystrokeConsumptionState &state,
                                  std::uint64_t handledKeys, MonotonicTime at) {
    (void)expire(at);
    follow(state, handledKeys);
    if (!state.acceptsTrigger || state.triggerCharacter.empty()) {
        return false;
    }
    mirror(key, state.namedKeys);
    const auto &trigger = detector_.triggerCharacter();
    // Most keys are typed far from any trigger: the expression runs only where one may stand.
    const bool active = typed_.text().find(trigger) != std::string::npos &&
                        detector_.detect(typed_.text()).isActive;
    wordStartsNext_ =
        !active && (typed_.empty() || detector_.detect(typed_.text() + trigger).isActive);
    if (!active) {
        isUnderWay_ = false;
        return false;
    }
    if (!isUnderWay_) {
        isUnderWay_ = true;
        firstKey_ = key.number;
        sawSessionOpen_ = false;
    }
    lastKeyAt_ = at;
    return true;
}

// What the keys alone cannot show: the focus moved, the field takes no trigger, the trigger
// character changed, or the session the trigger opened has ended. A session seen open before the
// main thread had read the trigger's first key is an earlier one (its end is the word boundary
// typed before this trigger) and says nothing about this trigger.
void TypedTriggerTracker::follow(const KeystrokeConsumptionState &state,
                                 std::uint64_t handledKeys) {
    triggerStart_ = state.acceptsTrigger ? state.triggerStart : TriggerStart::nowhere;
    if (focusRevision_ != state.focusRevision || !state.acceptsTrigger) {
        focusRevision_ = state.focusRevision;
        forget();
    }
    if (!state.triggerCharacter.empty() && state.triggerCharacter != detector_.triggerCharacter()) {
        detector_.setTriggerCharacter(state.triggerCharacter);
        forget();
    }
    if (!isUnderWay_ || handledKeys < firstKey_) {
        return;
    }
    if (state.isSessionActive) {
        sawSessionOpen_ = true;
    } else if (sawSessionOpen_) {
        forget();
    }
}

// The field's text as the keys leave it, as far as they tell; whatever may change it unseen
// empties the mirror, and a trigger typed next counts as the start of a word.
void TypedTriggerTracker::mirror(const TypedKey &key, const KeyCodeMap &namedKeys) {
    const bool chord =
        hasModifier(key.flags, kCommandModifier | kOptionModifier | kControlModifier);
    if (const auto navigation = namedKeys.navigationKey(key.keyCode)) {
        // An arrow the picker took moves in the picker: the field and its trigger stay.
        if (!(key.swallowed && isArrowKey(*navigation) && !chord)) {
            forget();
        }
        return;
    }
    if (chord || key.keyCode == namedKeys.tab || key.keyCode == namedKeys.forwardDelete) {
        forget();
    } else if (key.keyCode == namedKeys.deleteKey) {
        typed_.removeLastCharacter();
    } else if (key.characters.empty()) {
        forget(); // Home, End, Page Up, a dead key...
    } else {
        typed_.append(key.characters);
    }
}

void TypedTriggerTracker::published(const KeystrokeConsumptionState &state,
                                    std::uint64_t handledKeys) {
    follow(state, handledKeys);
}

bool TypedTriggerTracker::expire(MonotonicTime now) {
    if (!isUnderWay_ || now - lastKeyAt_ < kIdleLimit) {
        return false;
    }
    forget();
    return true;
}

bool TypedTriggerTracker::mayStartNext() const {
    switch (triggerStart_) {
    case TriggerStart::inField:
        return wordStartsNext_;
    case TriggerStart::afterTypedText:
        return wordStartsNext_ && !typed_.empty();
    case TriggerStart::nowhere:
        break;
    }
    return false;
}

bool TypedTriggerTracker::isUnderWay(MonotonicTime now) const {
    return isUnderWay_ && now - lastKeyAt_ < kIdleLimit;
}

std::optional<MonotonicTime> TypedTriggerTracker::endsAt() const {
    if (!isUnderWay_) {
        return std::nullopt;
    }
    return lastKeyAt_ + kIdleLimit;
}

void TypedTriggerTracker::forget() {
    typed_.clear();
    isUnderWay_ = false;
    sawSessionOpen_ = false;
    wordStartsNext_ = true; // nothing known of what stands before the caret
}

} // namespace tavlo
