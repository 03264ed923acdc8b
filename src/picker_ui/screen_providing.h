#pragma once

#include <optional>
#include <vector>

#include "accessibility/accessibility_geometry.h"
#include "picker_ui/popover_placement.h"

namespace tavlo {

// One screen as the desktop reports it, in top-left coordinates (y down): its whole frame and the
// part not covered by panels and docks.
struct ScreenGeometry {
    ScreenRect frame;
    ScreenRect visibleFrame;
    friend bool operator==(const ScreenGeometry &, const ScreenGeometry &) = default;
};

// The desktop's screens in the order it lists them; empty when it reports none. Main thread.
class ScreenProviding {
public:
    virtual ~ScreenProviding() = default;
    [[nodiscard]] virtual std::vector<ScreenGeometry> screens() const = 0;
};

// The screens in y-up coordinates, flipped at `flipHeight`: the maximum y (top-left coordinates) of
// the first screen whose top-left corner is the origin, else of the first screen; 0 without screens.
struct ScreenDisplays {
    std::vector<PopoverPlacement::Display> displays;
    std::optional<PopoverPlacement::Display> menuBarDisplay;
    double flipHeight = 0;
};

[[nodiscard]] ScreenDisplays screenDisplays(const std::vector<ScreenGeometry> &screens);

// Between y-up screen frames and top-left ones, at a flip height.
[[nodiscard]] inline ScreenRect topLeftRect(const ScreenFrame &frame, double flipHeight) {
    return {frame.x, flipHeight - frame.maxY(), frame.width, frame.height};
}
[[nodiscard]] inline ScreenFrame yUpFrame(const ScreenRect &rect, double flipHeight) {
    return {rect.x, flipHeight - (rect.y + rect.height), rect.width, rect.height};
}

} // namespace tavlo
