/*
 * Tests the cases in a fixed order, the kept key first, then two exceptions for the replay device,
 * then the hold.
 */
#include "input/held_key_route.h"

namespace tavlo {

HeldKeyRoute routeHeldKey(const HeldKeyArrival &arrival) {
    if (arrival.keptKey) {
        if (arrival.press) {
            return HeldKeyRoute::drop;
        }
        return arrival.holding ? HeldKeyRoute::hold : HeldKeyRoute::passOn;
    }
    if (arrival.fromReplayDevice && arrival.press && arrival.ours) {
        return HeldKeyRoute::passOnOurs;
    }
    if (arrival.fromReplayDevice && !arrival.press && !arrival.pressHeld) {
        return HeldKeyRoute::passOn;
    }
    // A replay-device press that is not ours also ends here.
    return arrival.holding ? HeldKeyRoute::hold : HeldKeyRoute::passOn;
}

} // namespace tavlo
