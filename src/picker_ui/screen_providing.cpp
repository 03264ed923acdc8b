#include "picker_ui/screen_providing.h"

namespace tavlo {

ScreenDisplays screenDisplays(const std::vector<ScreenGeometry> &screens) {
    ScreenDisplays result;
    if (screens.empty()) {
        return result;
    }
    const ScreenGeometry *primary = &screens.front();
    for (const auto &screen : screens) {
        if (screen.frame.x == 0 && screen.frame.y == 0) {
            primary = &screen;
            break;
        }
    }
    result.flipHeight = primary->frame.maxY();
    for (const auto &screen : screens) {
        result.displays.push_back({yUpFrame(screen.frame, result.flipHeight),
                                   yUpFrame(screen.visibleFrame, result.flipHeight)});
    }
    for (const auto &display : result.displays) {
        if (display.frame.x == 0 && display.frame.y == 0) {
            result.menuBarDisplay = display;
            break;
        }
    }
    if (!result.menuBarDisplay) {
        result.menuBarDisplay = result.displays.front();
    }
    return result;
}

} // namespace tavlo
