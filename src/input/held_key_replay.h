#pragma once

#include <set>
#include <vector>

#include "input/key_code_map.h"

namespace tavlo {

// The user's keys the keyboard hook holds back, and the key events that post them again through
// XTEST, in order, when the hold ends. They are held either by grabbing the whole keyboard (right
// after a kept Return) or by grabbing each physical keyboard. Neither hold shows them to the hook
// as they are typed: the server sends no raw key event to the client whose grab takes the key. So
// each key comes back only through its replay, the user's and never one of ours, and is reported
// then.
//
// Each key goes out with the modifiers that were down when it was typed. The core keyboard, whose
// state the application reads with each key, may show otherwise when the hold ends: a modifier
// pressed through the keyboard's grab behind the letters is down on it already, one let go on a
// held keyboard is still down, the user may hold a modifier or let it go since. Measured on the X
// server: a release through XTEST lets go of the key on the core keyboard whichever device holds
// it; a press through XTEST of a key the core keyboard has down changes nothing there (and one of
// a key the XTEST keyboard has down counts as a repeat); a release on any keyboard lets go on the
// core one, also while the XTEST keyboard still holds the key. So the replay first sets the
// modifiers to those of the first held key, releases any key before posting its press again, and
// afterwards presses back a modifier the user still holds and releases keys of XTEST that no
// keyboard of the user's holds.
class HeldKeyReplay {
public:
    struct KeyEvent {
        KeyCode keyCode = 0;
        bool press = false;
        // One of the user's keys, reported when it comes back; otherwise a key that only sets the
        // core keyboard's state around them, which the hook skips when it comes back.
        bool typed = true;
        friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
    };
    // The keyboards as the hold ends, with every held key read.
    struct Keyboards {
        std::set<KeyCode> core;      // down on the core keyboard
        std::set<KeyCode> xtest;     // down on the XTEST keyboard
        std::set<KeyCode> physical;  // down on a keyboard of the user's
        std::set<KeyCode> modifiers; // bound to a modifier other than a lock
    };
    struct Replay {
        std::vector<KeyEvent> events;
        std::set<KeyCode> xtestAfter; // down on the XTEST keyboard once they are posted
    };

    // A key event held back, in the order the user typed it.
    void hold(KeyCode keyCode, bool press);
    // A key kept before the hold began and handed back: pressed and released ahead of every held
    // key.
    void putBackFirst(KeyCode keyCode);
    [[nodiscard]] bool empty() const { return held_.empty(); }
    // Forgets them (the connection they would go out on is lost).
    void clear();
    // The events to post, in order; the held keys are gone afterwards. With `releaseLeftovers`,
    // keys down on the XTEST keyboard or the core one that no keyboard of the user's holds are
    // released too (not while a run of the synthesiser, whose keys those may be, still goes on).
    [[nodiscard]] Replay take(const Keyboards &now, bool releaseLeftovers);

private:
    std::vector<KeyEvent> held_;
};

} // namespace tavlo
