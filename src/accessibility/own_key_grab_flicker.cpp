/*
 * Weighs a focus event's flags and its time since the own key grab first, and calls
 * `sameTopLevelWindow` only when these leave a flicker possible; a missing callback counts as a
 * real move.
 */
#include "accessibility/own_key_grab_flicker.h"

namespace tavlo {

bool isOwnKeyGrabFlicker(const FocusEventAtField &event,
                         const std::function<bool()> &sameTopLevelWindow) {
    if (!event.fieldFocused || !event.fieldEditable || event.gainedEditable) {
        return false;
    }
    const bool soonAfterGrab = event.sinceOwnKeyGrab &&
                               *event.sinceOwnKeyGrab >= std::chrono::nanoseconds::zero() &&
                               *event.sinceOwnKeyGrab <= kOwnKeyGrabFlickerWindow;
    if (!soonAfterGrab && !event.gainedIsItemCell) {
        return false;
    }
    return sameTopLevelWindow && sameTopLevelWindow();
}

} // namespace tavlo
