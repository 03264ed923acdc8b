#pragma once

#include <optional>

#include "foundation/property.h"
#include "picker_ui/picker_geometry.h"
#include "picker_ui/spring_curve.h"

namespace tavlo {

// The geometry the picker's views draw from, written by the panel after each layout: the compact
// and expanded surfaces, the capsule width, the menu's room. Window-local frames (origin top-left, y
// down). Writes of an equal value notify nobody. A write made inside `withAnimation` carries that
// animation: observers read `animation()` while they are notified and animate from the old to the
// new value with it; outside, changes apply at once. One per panel, for the panel's life. Main thread.
class PickerPresentation {
public:
    static constexpr LocalFrame kInitialCompactFrame{2, 2, 270, 96};
    static constexpr LocalFrame kInitialExpandedFrame{2, 2, 308, 350};
    static constexpr double kInitialCapsuleWidth = 270;

    [[nodiscard]] const Property<bool> &isExpanded() const { return isExpanded_; }
    [[nodiscard]] const Property<LocalFrame> &compactFrame() const { return compactFrame_; }
    [[nodiscard]] const Property<LocalFrame> &expandedFrame() const { return expandedFrame_; }
    [[nodiscard]] const Property<double> &capsuleWidth() const { return capsuleWidth_; }
    [[nodiscard]] const Property<LocalFrame> &menuFrame() const { return menuFrame_; }
    [[nodiscard]] const Property<bool> &menuHangsBelowCapsule() const {
        return menuHangsBelowCapsule_;
    }
    // Reported by the menu view; observed by nobody, read by the panel's pointer handling.
    [[nodiscard]] const std::optional<LocalFrame> &menuSurfaceFrame() const {
        return menuSurfaceFrame_;
    }

    void setExpanded(bool expanded) { isExpanded_.set(expanded); }
    void setCompactFrame(const LocalFrame &frame) { compactFrame_.set(frame); }
    void setExpandedFrame(const LocalFrame &frame) { expandedFrame_.set(frame); }
    void setCapsuleWidth(double width) { capsuleWidth_.set(width); }
    void setMenuFrame(const LocalFrame &frame) { menuFrame_.set(frame); }
    void setMenuHangsBelowCapsule(bool hangs) { menuHangsBelowCapsule_.set(hangs); }
    void setMenuSurfaceFrame(std::optional<LocalFrame> frame) { menuSurfaceFrame_ = frame; }

    // The animation of the change being notified; instant outside `withAnimation`.
    [[nodiscard]] const PickerAnimation &animation() const { return animation_; }
    template <class Body> void withAnimation(const PickerAnimation &animation, Body &&body) {
        const auto previous = animation_;
        animation_ = animation;
        body();
        animation_ = previous;
    }

private:
    Property<bool> isExpanded_{false};
    Property<LocalFrame> compactFrame_{kInitialCompactFrame};
    Property<LocalFrame> expandedFrame_{kInitialExpandedFrame};
    Property<double> capsuleWidth_{kInitialCapsuleWidth};
    Property<LocalFrame> menuFrame_{};
    Property<bool> menuHangsBelowCapsule_{true};
    std::optional<LocalFrame> menuSurfaceFrame_;
    PickerAnimation animation_;
};

} // namespace tavlo
