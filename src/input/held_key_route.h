#pragma once

namespace tavlo {

// Where a key event taken from a held keyboard goes. The key kept for the picker (a Return) stays
// the picker's until it comes up: its auto-repeat reaches nobody, and its release goes on in its
// place (the core keyboard had its press). A press of the program's own, taken from the device
// its keys and the replay come through, goes on at once, ahead of the held keys; everything else
// is held while the hold stands, and goes on at once while the keyboards stay grabbed only for the
// kept key's sake. A release on that device whose press is not held (pressed before the hold, or
// one of the program's own) goes on at once too: holding it would keep a key down for the keys
// the program posts meanwhile.
enum class HeldKeyRoute {
    drop,        // a kept key's repeat
    hold,        // replayed, in order, when the hold ends
    passOn,      // posted now, as the user's
    passOnOurs,  // posted now, as the program's own
};

struct HeldKeyArrival {
    bool press = false;
    bool keptKey = false;        // the kept key, still down
    bool fromReplayDevice = false;
    bool ours = false;           // a press the program has just posted, by the ledger
    bool holding = false;        // the hold stands (false: only the kept key keeps the grabs)
    bool pressHeld = false;      // a release whose press is among the held keys
};

[[nodiscard]] HeldKeyRoute routeHeldKey(const HeldKeyArrival &arrival);

} // namespace tavlo
