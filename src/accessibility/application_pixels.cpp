/*
 * Works out how the coordinates an application reports map onto device pixels. Each quarter scale
 * is tried against the window's area without its shadow and with its decorations, and the fit with
 * the thinnest even border wins; a measured ratio is the fallback. The resulting scale and pair of
 * matching origins then serve to convert rectangles, to check that an element stands at the
 * window, and to tell whether a page already counts in device pixels.
 */
#include "accessibility/application_pixels.h"

#include <cmath>

namespace tavlo {

namespace {

constexpr double kScaleStep = 0.25;
// Reported positions and sizes are whole logical pixels: off by up to half a pixel each, a little
// more where a toolkit rounds its window's corner and its size apart.
constexpr double kRoundingSlack = 2;

[[nodiscard]] bool isFinite(const ScreenRect &rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
           std::isfinite(rect.height);
}

[[nodiscard]] ScreenRect grown(const ScreenRect &rect, const WindowInsets &by) {
    return {rect.x - by.left, rect.y - by.top, rect.width + by.left + by.right,
            rect.height + by.top + by.bottom};
}

[[nodiscard]] ScreenRect shrunk(const ScreenRect &rect, const WindowInsets &by) {
    return {rect.x + by.left, rect.y + by.top, rect.width - by.left - by.right,
            rect.height - by.top - by.bottom};
}

// The border `device` keeps around `reported` at `scale`, the same on every side; none when the
// sides disagree beyond rounding or the border is wider than a toolkit keeps.
[[nodiscard]] std::optional<double> evenBorder(const ScreenRect &device, const ScreenRect &reported,
                                               double scale) {
    // What is left over on each side, in device pixels: a 1620x1220 area reported as 800x600
    // leaves 10 and 10 at scale 2, but 110 and 85 at 1.75, which is refused.
    const auto byWidth = (device.width - scale * reported.width) / 2;
    const auto byHeight = (device.height - scale * reported.height) / 2;
    if (std::fabs(byWidth - byHeight) > scale) {
        return std::nullopt;
    }
    const auto border = (byWidth + byHeight) / 2;
    // Up to one logical pixel below zero passes, since a size rounded up can exceed the area.
    if (border < -scale || border > kLargestWindowBorder * scale) {
        return std::nullopt;
    }
    return border;
}

struct Fit {
    double scale;
    double border;
    ScreenRect device;
};

} // namespace

ScreenRect ApplicationPixels::toDevice(const ScreenRect &reported) const {
    if (reported.isNull() || !isFinite(reported)) {
        return reported;
    }
    return {deviceOrigin.x + scale * (reported.x - reportedOrigin.x),
            deviceOrigin.y + scale * (reported.y - reportedOrigin.y), scale * reported.width,
            scale * reported.height};
}

std::optional<ApplicationPixels> applicationPixels(const WindowGeometry &window,
                                                   const ScreenRect &reported,
                                                   const ToolkitUnits &hint) {
    if (!window.area || !isFinite(reported) || !(reported.width > 0) || !(reported.height > 0)) {
        return std::nullopt;
    }
    const ScreenRect candidates[] = {shrunk(*window.area, window.shadow),
                                     grown(*window.area, window.decorations)};
    std::optional<Fit> best;
    for (const auto &device : candidates) {
        if (!(device.width > 0) || !(device.height > 0)) {
            continue;
        }
        for (auto scale = kSmallestScale; scale <= kLargestScale; scale += kScaleStep) {
            const auto border = evenBorder(device, reported, scale);
            // Small windows can fit several scales: 80x80 reported as 40x40 leaves 5 at 1.75 and 0
            // at 2, so 2 wins. The strict comparison keeps the earlier candidate on a tie.
            if (border && (!best || std::fabs(*border) < std::fabs(best->border))) {
                best = Fit{scale, *border, device};
            }
        }
    }
    if (!best) {
        // A scale between the quarters, as measured.
        const auto &device = candidates[0];
        // An undecorated 1100x880 window reported as 1000x800 fits no quarter; the widths give 1.1
        // and the heights confirm it. A width of zero or less falls below kSmallestScale.
        const auto scale = device.width / reported.width;
        if (scale >= kSmallestScale && scale <= kLargestScale &&
            std::fabs(device.height - scale * reported.height) <= scale + 1) {
            best = Fit{scale, 0, device};
        }
    }
    if (!best) {
        return std::nullopt;
    }
    // A negative border is rounding; left in, it would move the origin outside the window.
    const auto border = std::max(best->border, 0.0);
    ApplicationPixels pixels{best->scale,
                             {reported.x, reported.y},
                             {best->device.x + border, best->device.y + border},
                             false};
    if (reported.x == 0 && reported.y == 0) {
        const bool atScreenCorner = std::fabs(pixels.deviceOrigin.x) <= pixels.scale &&
                                    std::fabs(pixels.deviceOrigin.y) <= pixels.scale;
        pixels.windowRelative = atScreenCorner ? hint.windowRelative : true;
    }
    return pixels;
}

bool standsAtWindow(const ApplicationPixels &pixels, const ScreenRect &reported) {
    if (pixels.windowRelative) {
        return reported.x == 0 && reported.y == 0;
    }
    // toDevice maps reportedOrigin onto deviceOrigin by construction, which would prove nothing,
    // so the position is scaled about (0, 0) instead: at scale 2, (50, 25) passes for a window
    // within 4 pixels of (100, 50) on each axis.
    const auto slack = kRoundingSlack * pixels.scale;
    return std::fabs(pixels.scale * reported.x - pixels.deviceOrigin.x) <= slack &&
           std::fabs(pixels.scale * reported.y - pixels.deviceOrigin.y) <= slack;
}

bool pageInDevicePixels(const WindowGeometry &window, const ApplicationPixels &pixels,
                        const ScreenRect &page, const ToolkitUnits &hint) {
    if (!window.area || pixels.scale == 1 || !isFinite(page)) {
        return false;
    }
    const auto content = shrunk(*window.area, window.shadow);
    const auto slack = kRoundingSlack * pixels.scale;
    const auto within = [&](const ScreenRect &rect) {
        return rect.width > 0 && rect.height > 0 && rect.minX() >= content.minX() - slack &&
               rect.minY() >= content.minY() - slack && rect.maxX() <= content.maxX() + slack &&
               rect.maxY() <= content.maxY() + slack;
    };
    const auto spans = [&](const ScreenRect &rect) {
        return std::fabs(rect.width - content.width) <= slack;
    };
    const auto scaled = pixels.toDevice(page);
    // In a 1600-wide window at scale 2, a page reported 1600 wide would become 3200, so only the
    // raw reading fits and the answer is true.
    if (within(page) != within(scaled)) {
        return within(page);
    }
    // Both readings fit here. A page reported 800 wide in that same window spans it only once
    // scaled, so the answer is false.
    if (within(page) && spans(page) != spans(scaled)) {
        return spans(page);
    }
    return hint.pagesInDevicePixels;
}

} // namespace tavlo
