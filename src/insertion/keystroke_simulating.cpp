/*
 * Presses BackSpace a counted number of times and then types the text, asking again before each
 * step whether the run may go on.
 */
#include "insertion/keystroke_simulating.h"

namespace tavlo {

bool postCountedBackspaces(KeystrokeSimulating &simulator, const Clock &clock, int count,
                           std::string_view text, const std::function<bool()> &shouldContinue,
                           const std::stop_token &stop,
                           const std::function<void(int posted)> &onPosted) {
    if (count < 0) {
        return false;
    }
    const auto mayGoOn = [&] { return !stop.stop_requested() && shouldContinue(); };
    if (!mayGoOn()) {
        return false;
    }
    for (int posted = 0; posted < count; ++posted) {
        // Taken before the check, so a key the user presses while `shouldContinue` runs still gets
        // the press refused.
        const auto checkedAt = clock.uptime();
        if (!mayGoOn() || !simulator.postDeletion(checkedAt)) {
            return false;
        }
        if (onPosted) {
            onPosted(posted + 1);
        }
    }
    if (!mayGoOn()) {
        return false;
    }
    // `postText` presses BackSpace once for an empty text, which would delete one character too
    // many.
    if (text.empty()) {
        return true;
    }
    return !stop.stop_requested() && simulator.postText(text);
}

} // namespace tavlo
