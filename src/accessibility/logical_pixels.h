#pragma once

#include <span>
#include <vector>

#include "accessibility/accessibility_geometry.h"

namespace tavlo {

// One screen as the X server sees it: its frame in device pixels, and how many device pixels make
// one logical pixel of the toolkit. The screen's top-left corner has the same coordinates in both
// spaces; inside it, logical distances are device distances divided by the ratio.
struct DevicePixelScreen {
    ScreenRect device;
    double ratio = 1;
    friend bool operator==(const DevicePixelScreen &, const DevicePixelScreen &) = default;
};

// X, RandR and the accessibility bus give device pixels; windows and screens of the views are in
// logical pixels. The platform adapters convert what they read here, once, so everything past them
// is logical. A point belongs to the screen whose device frame holds it, else to the nearest one; a
// rectangle to the screen of its centre (else the nearest), and its size shrinks by that screen's
// ratio. Without screens, and for the null rectangle, nothing changes.
[[nodiscard]] ScreenPoint logicalPoint(ScreenPoint device,
                                       std::span<const DevicePixelScreen> screens);
[[nodiscard]] ScreenRect logicalRect(const ScreenRect &device,
                                     std::span<const DevicePixelScreen> screens);

// The desktop's screens in both pixel spaces, read when asked (screens come and go). Main thread.
class LogicalPixelMapping {
public:
    virtual ~LogicalPixelMapping() = default;
    [[nodiscard]] virtual std::vector<DevicePixelScreen> devicePixelScreens() const = 0;

    [[nodiscard]] ScreenPoint toLogical(ScreenPoint device) const {
        return logicalPoint(device, devicePixelScreens());
    }
    [[nodiscard]] ScreenRect toLogical(const ScreenRect &device) const {
        return logicalRect(device, devicePixelScreens());
    }
};

} // namespace tavlo
