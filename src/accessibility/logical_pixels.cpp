/*
 * Converts device-pixel points and rectangles to logical ones by picking a single screen and
 * scaling the offset from that screen's corner. Points choose the screen by their own position,
 * rectangles by their centre, and both share the same search and scaling.
 */
#include "accessibility/logical_pixels.h"

#include <algorithm>
#include <cmath>

namespace tavlo {

namespace {

// Right and bottom edges are excluded, so where one screen ends at x 1920 and the next begins
// there, 1920 belongs to the second.
[[nodiscard]] bool holds(const ScreenRect &frame, ScreenPoint point) {
    return frame.minX() <= point.x && point.x < frame.maxX() && frame.minY() <= point.y &&
           point.y < frame.maxY();
}

// Distance to the nearest edge, zero along an axis where the point lies within the frame's span;
// gaps of 3 and 4 give 5.
[[nodiscard]] double distance(const ScreenRect &frame, ScreenPoint point) {
    const auto dx = std::max({frame.minX() - point.x, point.x - frame.maxX(), 0.0});
    const auto dy = std::max({frame.minY() - point.y, point.y - frame.maxY(), 0.0});
    return std::hypot(dx, dy);
}

// Earlier screens win ties, as the desktop lists its primary first.
[[nodiscard]] const DevicePixelScreen *screenFor(ScreenPoint point,
                                                 std::span<const DevicePixelScreen> screens) {
    const DevicePixelScreen *nearest = nullptr;
    auto nearestDistance = 0.0;
    for (const auto &screen : screens) {
        if (holds(screen.device, point)) {
            return &screen;
        }
        const auto candidate = distance(screen.device, point);
        if (nearest == nullptr || candidate < nearestDistance) {
            nearest = &screen;
            nearestDistance = candidate;
        }
    }
    return nearest;
}

[[nodiscard]] ScreenPoint scaled(ScreenPoint point, const DevicePixelScreen &screen) {
    // A zero or negative ratio counts as 1, which avoids division by zero. With a corner at 100
    // and ratio 2, x 300 becomes 100 + 200 / 2 = 200.
    const auto ratio = screen.ratio > 0 ? screen.ratio : 1;
    return {screen.device.x + (point.x - screen.device.x) / ratio,
            screen.device.y + (point.y - screen.device.y) / ratio};
}

} // namespace

ScreenPoint logicalPoint(ScreenPoint device, std::span<const DevicePixelScreen> screens) {
    const auto *screen = screenFor(device, screens);
    return screen != nullptr ? scaled(device, *screen) : device;
}

ScreenRect logicalRect(const ScreenRect &device, std::span<const DevicePixelScreen> screens) {
    if (device.isNull()) {
        return device;
    }
    // One screen serves the whole rectangle, so a rectangle across two screens has its origin and
    // size scaled by the same ratio.
    const auto *screen =
        screenFor({device.x + device.width / 2, device.y + device.height / 2}, screens);
    if (screen == nullptr) {
        return device;
    }
    const auto ratio = screen->ratio > 0 ? screen->ratio : 1;
    const auto origin = scaled({device.x, device.y}, *screen);
    return {origin.x, origin.y, device.width / ratio, device.height / ratio};
}

} // namespace tavlo
