#include "input/held_key_replay.h"

namespace tavlo {

void HeldKeyReplay::takeFromKeyboardGrab(KeyCode keyCode, bool press) {
    if (press) {
        downThroughGrab_.insert(keyCode);
    } else {
        downThroughGrab_.erase(keyCode);
    }
    held_.push_back({{keyCode, press}, true, false});
}

void HeldKeyReplay::takeFromHeldKeyboard(KeyCode keyCode, bool press) {
    held_.push_back({{keyCode, press}, false, false});
}

void HeldKeyReplay::putBackFirst(KeyCode keyCode, bool down) {
    held_.insert(held_.begin(), {{{keyCode, true}, false, down}, {{keyCode, false}, false, false}});
}

std::vector<HeldKeyReplay::KeyEvent> HeldKeyReplay::take() {
    // Marked here, not as the keys come: a key whose release has not come through the grab by now
    // is down on the core keyboard, whether it came up on a held keyboard or is still down.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        if (it->throughGrab && it->event.press && downThroughGrab_.erase(it->event.keyCode) > 0) {
            it->releaseFirst = true; // its latest press through the grab
        }
    }
    downThroughGrab_.clear();
    std::vector<KeyEvent> events;
    events.reserve(held_.size() + 1);
    for (const auto &key : held_) {
        if (key.releaseFirst) {
            events.push_back({key.event.keyCode, false});
        }
        events.push_back(key.event);
    }
    held_.clear();
    return events;
}

} // namespace tavlo
