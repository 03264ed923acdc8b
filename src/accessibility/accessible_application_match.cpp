/*
 * Picks the accessible application that belongs to the frontmost window, or none when the choice
 * stays open. The evidence is tried from strong to weak: the connection's process, then the
 * sandbox instance, then the title and place of an active element. Once a connection claims the
 * window's sandbox instance, that way alone decides: a claim that fails there does not fall
 * through to the looks.
 */
#include "accessibility/accessible_application_match.h"

#include <algorithm>

namespace tavlo {

namespace {

// What Qt puts between a window's own title and the application's name.
constexpr std::string_view kTitleSeparator = " \xE2\x80\x94 ";

[[nodiscard]] bool hasActiveElementShowing(const std::vector<AccessibleWindowFacts> &elements,
                                           const FrontmostWindowFacts &window) {
    return std::any_of(elements.begin(), elements.end(), [&](const AccessibleWindowFacts &element) {
        return element.active && showsWindow(element, window);
    });
}

[[nodiscard]] bool hasActiveElement(const std::vector<AccessibleWindowFacts> &elements) {
    return std::any_of(elements.begin(), elements.end(),
                       [](const AccessibleWindowFacts &element) { return element.active; });
}

// The single index for which `holds` is true; none for none or several.
template <class Holds>
[[nodiscard]] std::optional<std::size_t> single(const std::vector<std::size_t> &indices, Holds holds) {
    std::optional<std::size_t> found;
    for (const auto i : indices) {
        if (holds(i)) {
            if (found) {
                return std::nullopt;
            }
            found = i;
        }
    }
    return found;
}

} // namespace

std::int32_t accessibilityProcess(const FrontmostWindowFacts &window) {
    // A client process of 0 or below counts as untold. The declared one is returned unchecked, so
    // the result may be 0, which the matcher takes as no process.
    if (window.clientProcess && *window.clientProcess > 0) {
        return *window.clientProcess;
    }
    return window.declaredProcess;
}

bool titlesWindow(std::string_view name, std::string_view title) {
    if (title == name) {
        return true;
    }
    // Sizes are in bytes, and the separator takes five. For the name "Notes", the title "Notes —
    // Kate" has 14 bytes against 5 + 5 = 10 and passes; "Notes — " has exactly 10 and fails, since
    // something must follow the separator.
    return title.size() > name.size() + kTitleSeparator.size() && title.starts_with(name) &&
           title.substr(name.size()).starts_with(kTitleSeparator);
}

bool showsWindow(const AccessibleWindowFacts &element, const FrontmostWindowFacts &window) {
    // An element without extents cannot be placed, so a fitting title alone does not count.
    if (!element.extents || !titlesWindow(element.name, window.title)) {
        return false;
    }
    const auto pixels = applicationPixels(window.geometry, *element.extents, {});
    return pixels && standsAtWindow(*pixels, *element.extents);
}

std::optional<ApplicationMatch> matchingAccessibleApplication(
    const FrontmostWindowFacts &window, std::span<const std::optional<std::int32_t>> processes,
    const std::function<std::optional<SandboxIdentity>(std::size_t)> &sandboxOf,
    const std::function<std::vector<AccessibleWindowFacts>(std::size_t)> &windowsOf,
    const std::function<bool(std::size_t)> &launchedWithWindow) {
    const auto process = accessibilityProcess(window);
    if (process > 0) {
        for (std::size_t i = 0; i < processes.size(); ++i) {
            // A connection whose process is unknown holds no value and so equals no number.
            if (processes[i] == process) {
                return ApplicationMatch{i, ApplicationMatchBasis::process};
            }
        }
    }
    std::vector<std::optional<SandboxIdentity>> sandboxes(processes.size());
    std::vector<std::size_t> sameInstance;
    std::vector<std::size_t> unsandboxed;
    const auto ownsWindows = [&](const std::optional<std::int32_t> &candidate) {
        return candidate && std::find(window.windowOwners.begin(), window.windowOwners.end(),
                                      *candidate) != window.windowOwners.end();
    };
    for (std::size_t i = 0; i < processes.size(); ++i) {
        // These were already compared by process above, so neither a sandbox claim nor looks may
        // bring them back.
        if (ownsWindows(processes[i])) {
            continue;
        }
        const auto sandbox = sandboxOf ? sandboxOf(i) : std::nullopt;
        // The first test matters: two empty optionals compare equal, so without it a connection
        // outside a sandbox would match a window outside one. A connection in another sandbox
        // lands in neither list.
        if (sandbox && sandbox == window.sandbox) {
            sameInstance.push_back(i);
        } else if (!sandbox) {
            unsandboxed.push_back(i);
        }
    }
    const auto elementsOf = [&](std::size_t i) {
        return windowsOf ? windowsOf(i) : std::vector<AccessibleWindowFacts>{};
    };
    // Without a way to ask about the launch, every claim counts as unproven and the sandbox way
    // yields nothing.
    const auto claimedFalsely = [&](std::size_t i) {
        return !launchedWithWindow || !launchedWithWindow(i);
    };
    if (std::any_of(sameInstance.begin(), sameInstance.end(), claimedFalsely)) {
        return std::nullopt;
    }
    if (sameInstance.size() == 1) {
        return ApplicationMatch{sameInstance.front(), ApplicationMatchBasis::sandbox};
    }
    if (!sameInstance.empty()) {
        // With claimants 2 and 5, an active element in 5 alone gives 5; active elements in both,
        // or in neither, give no match.
        const auto active = single(sameInstance, [&](std::size_t i) { return hasActiveElement(elementsOf(i)); });
        return active ? std::optional(ApplicationMatch{*active, ApplicationMatchBasis::activeInSandbox})
                      : std::nullopt;
    }
    // By its looks only a proxy that tells no sandbox, for a window in none or in one that no
    // connection tells.
    const auto showing =
        single(unsandboxed, [&](std::size_t i) { return hasActiveElementShowing(elementsOf(i), window); });
    return showing ? std::optional(ApplicationMatch{*showing, ApplicationMatchBasis::looks}) : std::nullopt;
}

} // namespace tavlo
