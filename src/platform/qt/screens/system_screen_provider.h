#pragma once

#include "accessibility/logical_pixels.h"
#include "picker_ui/screen_providing.h"

namespace tavlo {

// The desktop's screens from Qt, in its order (the primary first): the whole geometry and the
// available geometry, which leaves out panels and docks. Main thread.
class SystemScreenProvider final : public ScreenProviding {
public:
    [[nodiscard]] std::vector<ScreenGeometry> screens() const override;
};

// The same screens in device pixels with Qt's ratio of each (a scaled desktop, QT_SCALE_FACTOR):
// Qt keeps a screen's top-left corner and divides its size. Main thread.
class SystemLogicalPixelMapping final : public LogicalPixelMapping {
public:
    [[nodiscard]] std::vector<DevicePixelScreen> devicePixelScreens() const override;
};

} // namespace tavlo
