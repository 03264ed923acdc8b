#pragma once

#include <functional>

#include "accessibility/accessibility_geometry.h"

namespace tavlo {

// The desktop window that carries one picker panel, as the panel's logic drives it. It never takes
// the keyboard focus. Frames are in top-left screen coordinates (the desktop's own). Main thread.
class PopoverPanelWindowing {
public:
    virtual ~PopoverPanelWindowing() = default;
    [[nodiscard]] virtual bool isOnScreen() const = 0;
    virtual void setFrame(const ScreenRect &frame) = 0;
    // Raises the window without activating it.
    virtual void orderFront() = 0;
    // Alpha from 0 to 1 in 0.1 s (ease-out) and, unless `reduceMotion`, the content slides up 12
    // points into place in 0.18 s.
    virtual void animateIn(bool reduceMotion) = 0;
    // Alpha to 0 in 0.09 s (ease-in), then the window is ordered out and `completion` runs.
    virtual void fadeOut(std::function<void()> completion) = 0;
    // Lays the content out now, so a frame applied just before is in place for the next step.
    virtual void layoutPass() = 0;
    // The pointer moved over the panel: show the arrow cursor.
    virtual void setArrowCursor() = 0;
};

} // namespace tavlo
