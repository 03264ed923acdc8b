#pragma once

#include "accessibility/accessibility_geometry.h"

#include <functional>

namespace tavlo {

// Reports every left, middle or right button press anywhere on the desktop, the program's own windows
// included, with the pointer position in screen coordinates (top-left origin). The popover manager
// starts it while the picker shows and decides itself whether a click was outside. Main thread; the
// handler runs on the main thread.
class OutsideClickMonitoring {
public:
    using Handler = std::function<void(ScreenPoint position)>;
    virtual ~OutsideClickMonitoring() = default;
    // Does nothing while already started: the first handler stays.
    virtual void start(Handler handler) = 0;
    virtual void stop() = 0;
};

} // namespace tavlo
