#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "accessibility/accessibility_geometry.h"

namespace tavlo {

// Rectangles of the picker's window geometry. Two spaces never mix, so each has its own type:
// `ScreenFrame` is in screen coordinates with y growing upward (origin at the bottom-left corner of
// the primary display), the space placement and layout compute in; `LocalFrame` is window-local
// with y growing downward (origin at the window's top-left corner), the space views draw in.
// Accessibility caret rectangles (`ScreenRect`, y down) are converted once at the entrance, and the
// Qt window frame once at the exit. Plain values.
template <class Space> struct BasicRect {
    double x = 0, y = 0, width = 0, height = 0;

    [[nodiscard]] double minX() const { return x; }
    [[nodiscard]] double minY() const { return y; }
    [[nodiscard]] double maxX() const { return x + width; }
    [[nodiscard]] double maxY() const { return y + height; }
    [[nodiscard]] double midX() const { return x + width / 2; }
    [[nodiscard]] double midY() const { return y + height / 2; }
    [[nodiscard]] bool isEmpty() const { return width <= 0 || height <= 0; }

    // Half-open: the maximum edges are outside.
    [[nodiscard]] bool contains(double px, double py) const {
        return minX() <= px && px < maxX() && minY() <= py && py < maxY();
    }
    // Closed on every edge, for hit tests of points given in whole pixels.
    [[nodiscard]] bool containsInclusive(double px, double py) const {
        return minX() <= px && px <= maxX() && minY() <= py && py <= maxY();
    }
    [[nodiscard]] bool intersects(const BasicRect &other) const {
        return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX() &&
               minY() < other.maxY() && other.minY() < maxY();
    }
    [[nodiscard]] BasicRect insetBy(double dx, double dy) const {
        return {x + dx, y + dy, width - 2 * dx, height - 2 * dy};
    }
    [[nodiscard]] BasicRect unionWith(const BasicRect &other) const {
        const auto left = std::min(minX(), other.minX());
        const auto bottom = std::min(minY(), other.minY());
        const auto right = std::max(maxX(), other.maxX());
        const auto top = std::max(maxY(), other.maxY());
        return {left, bottom, right - left, top - bottom};
    }

    friend bool operator==(const BasicRect &, const BasicRect &) = default;
};

struct ScreenSpaceYUp {};
struct WindowLocalSpace {};

using ScreenFrame = BasicRect<ScreenSpaceYUp>;
using LocalFrame = BasicRect<WindowLocalSpace>;

struct FrameSize {
    double width = 0, height = 0;
    friend bool operator==(const FrameSize &, const FrameSize &) = default;
};

struct FramePoint {
    double x = 0, y = 0;
    friend bool operator==(const FramePoint &, const FramePoint &) = default;
};

// min(max(v, lo), hi), where callers form hi as max(lo, edge - extent) so it never falls below lo.
[[nodiscard]] inline double clampToRange(double value, double lo, double hi) {
    return std::min(std::max(value, lo), hi);
}

// The one conversion between the desktop's top-left coordinates (`ScreenRect`, y down) and the
// y-up `ScreenFrame`s: y is mirrored at `height`. Which height is chosen does not matter as long as
// every frame of a layout is converted with the same one, so the screens pass theirs along with
// the displays, and nothing derives it again. Plain value.
struct ScreenFlip {
    double height = 0;

    [[nodiscard]] ScreenFrame toYUp(const ScreenRect &rect) const {
        return {rect.x, height - (rect.y + rect.height), rect.width, rect.height};
    }
    [[nodiscard]] ScreenRect toTopLeft(const ScreenFrame &frame) const {
        return {frame.x, height - frame.maxY(), frame.width, frame.height};
    }
    friend bool operator==(const ScreenFlip &, const ScreenFlip &) = default;
};

// A screen frame seen from the window frame `window`: origin at the window's top-left, y down.
[[nodiscard]] inline LocalFrame localFrame(const ScreenFrame &frame, const ScreenFrame &window) {
    return {frame.minX() - window.minX(), window.maxY() - frame.maxY(), frame.width, frame.height};
}

} // namespace tavlo
