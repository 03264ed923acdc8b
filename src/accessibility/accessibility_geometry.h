#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tavlo {

// A screen rectangle: origin at the top-left of the primary display, y growing downwards.
struct ScreenRect {
    double x = 0, y = 0, width = 0, height = 0;

    // The "no rectangle" value: infinite origin, zero size.
    [[nodiscard]] static ScreenRect null() {
        constexpr auto inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    [[nodiscard]] bool isNull() const { return std::isinf(x) && std::isinf(y) && x > 0 && y > 0; }
    [[nodiscard]] double minX() const { return x; }
    [[nodiscard]] double minY() const { return y; }
    [[nodiscard]] double maxX() const { return x + width; }
    [[nodiscard]] double maxY() const { return y + height; }
    [[nodiscard]] ScreenRect insetBy(double dx, double dy) const {
        return {x + dx, y + dy, width - 2 * dx, height - 2 * dy};
    }
    // Interiors overlap; rectangles that only touch do not intersect.
    [[nodiscard]] bool intersects(const ScreenRect &other) const {
        return width > 0 && height > 0 && other.width > 0 && other.height > 0 && minX() < other.maxX() &&
               other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
    }
    friend bool operator==(const ScreenRect &, const ScreenRect &) = default;
};

struct ScreenPoint {
    double x = 0, y = 0;
    friend bool operator==(const ScreenPoint &, const ScreenPoint &) = default;
};

// A range of text in UTF-16 code units, as every offset at the element interface is.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// Error codes of element reads, with the values the debug log has always shown.
using AccessibilityErrorCode = std::int32_t;
inline constexpr AccessibilityErrorCode kAXErrorSuccess = 0;
inline constexpr AccessibilityErrorCode kAXErrorFailure = -25200;
inline constexpr AccessibilityErrorCode kAXErrorInvalidUIElement = -25202;
inline constexpr AccessibilityErrorCode kAXErrorCannotComplete = -25204;
inline constexpr AccessibilityErrorCode kAXErrorAttributeUnsupported = -25205;
inline constexpr AccessibilityErrorCode kAXErrorNotImplemented = -25208;
inline constexpr AccessibilityErrorCode kAXErrorAPIDisabled = -25211;
inline constexpr AccessibilityErrorCode kAXErrorNoValue = -25212;

} // namespace tavlo
