#pragma once

#include <set>
#include <vector>

#include "input/key_code_map.h"

namespace tavlo {

// The user's keys the keyboard hook holds back, and the key events that post them again, in order,
// when the hold ends. They are held either by grabbing the whole keyboard (right after a kept
// Return) or by grabbing each physical keyboard. Neither hold shows them to the hook as they are
// typed: the server sends no raw key event to the client whose grab takes the key. So each key
// comes back only through its replay, the user's and never one of ours, and is reported then.
//
// A press taken through the keyboard's grab leaves the key down on the core keyboard until its
// release also comes through that grab. If the release comes instead while the physical keyboards
// are held (the hold changes over with the key down), or later, the core keyboard still has the key
// down when the press is replayed and drops it as a second press: the replay releases it first.
class HeldKeyReplay {
public:
    struct KeyEvent {
        KeyCode keyCode = 0;
        bool press = false;
        friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
    };

    void takeFromKeyboardGrab(KeyCode keyCode, bool press);
    void takeFromHeldKeyboard(KeyCode keyCode, bool press);
    // A key kept before the hold began and handed back: pressed and released ahead of every held
    // key, released first when the core keyboard still has it down (`down`).
    void putBackFirst(KeyCode keyCode, bool down);
    [[nodiscard]] bool empty() const { return held_.empty(); }
    // The events to post, in order; the held keys are gone afterwards.
    [[nodiscard]] std::vector<KeyEvent> take();

private:
    struct Held {
        KeyEvent event;
        bool throughGrab = false;
        bool releaseFirst = false; // a press the core keyboard still has down
    };
    std::vector<Held> held_;
    std::set<KeyCode>
        downThroughGrab_; // pressed through the keyboard's grab, not released through it
};

} // namespace tavlo
