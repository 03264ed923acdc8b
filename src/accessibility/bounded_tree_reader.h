#pragma once

#include "accessibility/accessibility_element.h"
#include "foundation/clock.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

namespace tavlo {

// Single element reads that never run past a deadline, for walks through trees of applications that
// may hang: each read gets at most 0.02 s (or its share of the time left), the element's default
// timeout is restored afterwards whatever happened, and a value that arrives late is dropped.
// Thread: the caller's (main thread for the desktop adapter).
class BoundedTreeReader {
public:
    static constexpr AccessibilitySeconds kPerReadTimeoutCap{0.02};

    BoundedTreeReader(const Clock &clock, MonotonicTime deadline) : clock_(clock), deadline_(deadline) {}

    [[nodiscard]] MonotonicTime deadline() const { return deadline_; }
    [[nodiscard]] bool hasExpired() const { return clock_.uptime() >= deadline_; }

    // Runs `read` on `element` under the bounded timeout. `share` scales the remaining time before the
    // cap (frame reads use half). `read` returns an optional or a pointer-like value.
    template <class Read>
    [[nodiscard]] auto read(AccessibilityElement &element, Read &&read, double share = 1.0) const
        -> std::optional<std::decay_t<decltype(read(element))>> {
        const auto remaining = std::chrono::duration_cast<AccessibilitySeconds>(deadline_ - clock_.uptime());
        if (remaining.count() <= 0) {
            return std::nullopt;
        }
        // The platform takes a float; a value that rounds to nothing is no time at all.
        const auto timeout = static_cast<float>(std::min(remaining.count() * share, kPerReadTimeoutCap.count()));
        if (!(timeout > 0) || !std::isfinite(timeout)) {
            return std::nullopt;
        }
        if (!element.setMessagingTimeout(AccessibilitySeconds{timeout})) {
            return std::nullopt;
        }
        auto value = read(element);
        element.setMessagingTimeout(kDefaultMessagingTimeout);
        if (clock_.uptime() >= deadline_) {
            return std::nullopt;
        }
        return value;
    }

    [[nodiscard]] AccessibilityElementRef parent(AccessibilityElement &element) const {
        return read(element, [](const AccessibilityElement &e) { return e.parent(); }).value_or(nullptr);
    }
    [[nodiscard]] std::optional<std::string> url(AccessibilityElement &element) const {
        return read(element, [](const AccessibilityElement &e) { return e.url(); }).value_or(std::nullopt);
    }
    [[nodiscard]] std::optional<std::string> stringAttribute(AccessibilityElement &element,
                                                             std::string_view name) const {
        return read(element, [name](const AccessibilityElement &e) { return e.stringAttribute(name); })
            .value_or(std::nullopt);
    }

    // A node found by a bounded search, and whether it lies inside the marked branch.
    struct Match {
        AccessibilityElementRef element;
        bool isInsideMarkedBranch = false;
    };

private:
    const Clock &clock_;
    MonotonicTime deadline_;
};

} // namespace tavlo
