#include "accessibility/accessible_application_match.h"

#include <algorithm>

namespace tavlo {

namespace {

// Whether `outer` holds `inner`, each edge allowed `slack` pixels the wrong way.
bool holds(const ScreenRect &outer, const ScreenRect &inner, double slack) {
    return inner.minX() >= outer.minX() - slack && inner.minY() >= outer.minY() - slack &&
           inner.maxX() <= outer.maxX() + slack && inner.maxY() <= outer.maxY() + slack;
}

ScreenRect grown(const ScreenRect &rect, const WindowInsets &by) {
    return {rect.x - by.left, rect.y - by.top, rect.width + by.left + by.right,
            rect.height + by.top + by.bottom};
}

ScreenRect shrunk(const ScreenRect &rect, const WindowInsets &by) {
    return {rect.x + by.left, rect.y + by.top, rect.width - by.left - by.right,
            rect.height - by.top - by.bottom};
}

} // namespace

std::int32_t accessibilityProcess(const FrontmostWindowFacts &window) {
    if (window.clientProcess && *window.clientProcess > 0) {
        return *window.clientProcess;
    }
    return window.declaredProcess;
}

bool showsWindow(const AccessibleWindowFacts &element, const FrontmostWindowFacts &window) {
    if (element.name != window.title || !element.extents || !window.area ||
        element.extents->width <= 0 || element.extents->height <= 0) {
        return false;
    }
    return holds(*element.extents, shrunk(*window.area, window.shadow), kWindowEdgeSlack) &&
           holds(grown(*window.area, window.decorations), *element.extents, kWindowEdgeSlack);
}

std::optional<std::size_t>
matchingAccessibleApplication(const FrontmostWindowFacts &window,
                              std::span<const std::optional<std::int32_t>> processes,
                              const std::function<std::vector<AccessibleWindowFacts>(std::size_t)> &windowsOf) {
    const auto process = accessibilityProcess(window);
    if (process > 0) {
        for (std::size_t i = 0; i < processes.size(); ++i) {
            if (processes[i] == process) {
                return i;
            }
        }
    }
    const auto ownsWindows = [&](const std::optional<std::int32_t> &candidate) {
        return candidate && std::find(window.windowOwners.begin(), window.windowOwners.end(),
                                      *candidate) != window.windowOwners.end();
    };
    std::vector<std::size_t> showing;
    std::vector<std::size_t> showingActive;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (ownsWindows(processes[i]) || !windowsOf) {
            continue;
        }
        bool shows = false;
        bool active = false;
        for (const auto &element : windowsOf(i)) {
            if (showsWindow(element, window)) {
                shows = true;
                active = active || element.active;
            }
        }
        if (shows) {
            showing.push_back(i);
        }
        if (active) {
            showingActive.push_back(i);
        }
    }
    if (showing.size() == 1) {
        return showing.front();
    }
    if (showingActive.size() == 1) {
        return showingActive.front();
    }
    return std::nullopt;
}

} // namespace tavlo
