/*
 * Turns the desktop's screen list into y-up displays in the same order, so one index finds the
 * menu-bar display in both lists.
 */
#include "picker_ui/screen_providing.h"

namespace tavlo {

ScreenDisplays screenDisplays(const std::vector<ScreenGeometry> &screens) {
    ScreenDisplays result;
    if (screens.empty()) {
        return result;
    }
    std::size_t menuBarIndex = 0;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        if (screens[index].frame.x == 0 && screens[index].frame.y == 0) {
            menuBarIndex = index;
            break;
        }
    }
    // A menu-bar screen 1080 high at y 0 puts the flip at 1080 for all screens.
    result.flip = ScreenFlip{screens[menuBarIndex].frame.maxY()};
    for (const auto &screen : screens) {
        result.displays.push_back(
            {result.flip.toYUp(screen.frame), result.flip.toYUp(screen.visibleFrame)});
    }
    result.menuBarDisplay = result.displays[menuBarIndex];
    return result;
}

} // namespace tavlo
