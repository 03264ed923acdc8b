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

// The screens in y-up coordinates. The menu-bar display is the first screen whose top-left corner
// is the origin, else the first screen; the flip mirrors y at its bottom edge (top-left
// coordinates), so it lies at the y-up origin as well. Every conversion of this layout, in and out,
// uses `flip`. Empty, without a menu-bar display and with a flip at 0 without screens.
struct ScreenDisplays {
    std::vector<PopoverPlacement::Display> displays;
    std::optional<PopoverPlacement::Display> menuBarDisplay;
    ScreenFlip flip;
};

[[nodiscard]] ScreenDisplays screenDisplays(const std::vector<ScreenGeometry> &screens);

} // namespace tavlo
